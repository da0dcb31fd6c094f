// The launcher's JSON against node's by the document's size: bench_json's BM_sized reads each
// document with the plain reader and writes the value back as an answer is written (1 KiB to
// 100 MiB of the large pack's records, 50 MiB of small objects, 16 MiB of numbers) and writes the
// texts into a temporary folder; this script times node's JSON.parse and JSON.stringify on the same
// texts and prints MB/s of both, node's time over ours (above 1: ours is faster), the time of our
// first request (the one after an idle spell, which faults its memory in; the figures are of the
// requests of a burst after it), and with the heap set up as the pages' server's what the bench process
// held resident beyond what it held before the requests: right after them (busy) and once the heap
// has handed back its free memory as the idle launcher has it do (kept); RSS: all it held then. The two take turns, RUNS rounds each (3 unless
// --runs says otherwise); each figure is the median of its rounds. --cpu counts CPU time on both
// sides (node's helper threads included) instead of the time that passed.
// Usage: node bench/launcher/json_sizes_vs_node.mjs [--cpu] [--runs N] [build/bench/bench_json]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchArgs, clockFor, median } from './bench_cli.mjs';

const { cpu, runs, bin } = benchArgs(process.argv.slice(2), 3);
const dir = mkdtempSync(join(tmpdir(), 'zorbel-json-sizes-'));
const units = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };
const shapes = ['pack', 'small objects', 'numbers'];

// One round of ours: per document (shape-kib) and op, microseconds, bytes and the memory figures.
const oursOnce = () => {
  const out = execFileSync(bin, ['--benchmark_format=json', '--benchmark_filter=^BM_sized/'], {
    env: { ...process.env, ZORBEL_JSON_DOCS: dir },
    maxBuffer: 64 << 20,
  });
  const got = {};
  for (const b of JSON.parse(out).benchmarks) {
    const m = /^BM_sized\/shape:(\d)\/kib:(\d+)\/write:(\d)$/.exec(b.name);
    if (!m) continue;
    got[`${m[1]}-${m[2]}/${m[3] === '1' ? 'write' : 'parse'}`] = {
      us: (cpu ? b.cpu_time : b.real_time) * units[b.time_unit],
      first: b.first_ms,
      busy: b.busy_MiB,
      kept: b.kept_MiB,
      rss: b.rss_MiB,
    };
  }
  return got;
};

const clock = clockFor(cpu);

// Microseconds per call of fn: at least two calls and about half a second, after one to warm up.
const time = (fn) => {
  fn();
  let n = 0;
  const t0 = clock();
  let t = t0;
  while (n < 2 || t - t0 < 500_000) {
    fn();
    n++;
    t = clock();
  }
  return (t - t0) / n;
};

const nodeOnce = (keys) => {
  const got = {};
  for (const key of keys) {
    const text = readFileSync(join(dir, `sized-${key}.json`), 'utf8');
    got[`${key}/parse`] = time(() => JSON.parse(text));
    const value = JSON.parse(text);
    got[`${key}/write`] = time(() => JSON.stringify(value));
  }
  return got;
};

try {
  const ours = [];
  const node = [];
  for (let r = 0; r < runs; r++) {
    const o = oursOnce();
    ours.push(o);
    node.push(nodeOnce([...new Set(Object.keys(o).map((k) => k.split('/')[0]))]));
  }
  const keys = [...new Set(Object.keys(ours[0]).map((k) => k.split('/')[0]))];
  console.log(`${cpu ? 'CPU' : 'elapsed'} time, median of ${runs} round${runs > 1 ? 's' : ''} each; MB/s are 10^6 bytes a second`);
  console.log('document        bytes       op     ours MB/s  node MB/s  node/ours  first ms  busy MiB  kept MiB  RSS MiB');
  for (const key of keys) {
    const [shape, kib] = key.split('-');
    const bytes = Buffer.byteLength(readFileSync(join(dir, `sized-${key}.json`)));
    for (const op of ['parse', 'write']) {
      const us = median(ours.map((g) => g[`${key}/${op}`].us));
      const theirs = median(node.map((g) => g[`${key}/${op}`]));
      const kept = median(ours.map((g) => g[`${key}/${op}`].kept));
      const first = median(ours.map((g) => g[`${key}/${op}`].first));
      const busy = median(ours.map((g) => g[`${key}/${op}`].busy));
      const rss = median(ours.map((g) => g[`${key}/${op}`].rss));
      console.log(
        `${shapes[+shape].padEnd(15)} ${String(bytes).padEnd(11)} ${op.padEnd(6)} ${(bytes / us).toFixed(0).padStart(9)} ${(bytes / theirs).toFixed(0).padStart(10)} ${(theirs / us).toFixed(2).padStart(10)} ${first.toFixed(1).padStart(9)} ${busy.toFixed(1).padStart(9)} ${kept.toFixed(1).padStart(9)} ${rss.toFixed(1).padStart(8)}`,
      );
    }
    void kib;
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
