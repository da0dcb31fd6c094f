// The launcher's JSON against node's JSON.parse and JSON.stringify on the same documents in the
// same sitting: bench_json writes its documents into a temporary folder and times its own reader and
// writers; this script times node on those files and prints both and their ratio (node's time
// over ours: above 1 means ours is faster). The two take turns, RUNS rounds of each (5 unless
// --runs says otherwise), and each figure is the median of its rounds, so that a busy spell of
// the machine weighs on one round of both rather than on all of one side.
// With --cpu both sides count the CPU time they used (node's own helper threads included) instead
// of the time that passed, which holds better on a machine shared with other work.
// Usage: node bench/launcher/json_vs_node.mjs [--cpu] [--runs N] [build/bench/bench_json]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchArgs, clockFor, median } from './bench_cli.mjs';

const { cpu, runs, bin } = benchArgs(process.argv.slice(2), 5);
const dir = mkdtempSync(join(tmpdir(), 'zorbel-json-vs-node-'));
const names = ['tables', 'pack', 'lobby'];
const units = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };

// One round of ours: microseconds per document for each of doc/op.
const oursOnce = () => {
  const out = execFileSync(bin, ['--benchmark_format=json', '--benchmark_filter=^BM_(parse|parseOrdered|compact|indented|pyDump)/'], {
    env: { ...process.env, ZORBEL_JSON_DOCS: dir },
    maxBuffer: 64 << 20,
  });
  const got = {};
  for (const b of JSON.parse(out).benchmarks) {
    const m = /^BM_(\w+)\/doc:(\d)$/.exec(b.name);
    if (m) got[`${names[+m[2]]}/${m[1]}`] = (cpu ? b.cpu_time : b.real_time) * units[b.time_unit];
  }
  return got;
};

const clock = clockFor(cpu);

// Microseconds per round of fn, over about half a second after a warm-up.
const time = (fn) => {
  for (let i = 0; i < 3; i++) fn();
  let n = 0;
  const t0 = clock();
  let t = t0;
  while (t - t0 < 500_000) {
    fn();
    n++;
    t = clock();
  }
  return (t - t0) / n;
};

// One round of node on the documents ours wrote: microseconds per document for each of doc/op.
const nodeOnce = () => {
  const got = {};
  for (const name of names) {
    const text = readFileSync(join(dir, `${name}.json`), 'utf8');
    const lines = name === 'lobby' ? text.split('\n').filter((l) => l) : [text];
    const vals = lines.map((l) => JSON.parse(l));
    got[`${name}/parse`] = time(() => lines.forEach((l) => JSON.parse(l)));
    got[`${name}/compact`] = time(() => vals.forEach((v) => JSON.stringify(v)));
    got[`${name}/indented`] = time(() => vals.forEach((v) => JSON.stringify(v, null, 1)));
  }
  return got;
};

try {
  const ours = [];
  const node = [];
  for (let r = 0; r < runs; r++) {
    ours.push(oursOnce());
    node.push(nodeOnce());
  }
  const med = (rounds, key) => median(rounds.map((g) => g[key]));

  console.log(`${cpu ? 'CPU' : 'elapsed'} time, median of ${runs} round${runs > 1 ? 's' : ''} each`);
  console.log('doc      bytes     op            ours (us)   node (us)   node/ours');
  for (const name of names) {
    const bytes = Buffer.byteLength(readFileSync(join(dir, `${name}.json`)));
    // pyDump (keys sorted) has no node counterpart; it is held against the plain compact form.
    const pairs = [['parse', 'parse'], ['parseOrdered', 'parse'], ['compact', 'compact'], ['indented', 'indented'], ['pyDump', 'compact']];
    for (const [op, nodeOp] of pairs) {
      const us = med(ours, `${name}/${op}`);
      const theirs = med(node, `${name}/${nodeOp}`);
      console.log(
        `${name.padEnd(8)} ${String(bytes).padEnd(9)} ${op.padEnd(13)} ${us.toFixed(1).padStart(10)} ${theirs.toFixed(1).padStart(11)} ${(theirs / us).toFixed(2).padStart(11)}`,
      );
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
