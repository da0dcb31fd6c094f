// The launcher's JSON against node's JSON.parse and JSON.stringify on the same documents in the
// same run: bench_json writes its documents into a temporary folder and times its own reader and
// writers; this script times node on those files and prints both and their ratio (node's time
// over ours: above 1 means ours is faster).
// Usage: node bench/launcher/json_vs_node.mjs build/bench/bench_json
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const bin = process.argv[2] ?? 'build/bench/bench_json';
const dir = mkdtempSync(join(tmpdir(), 'zorbel-json-vs-node-'));
const names = ['tables', 'pack', 'lobby'];

try {
  const out = execFileSync(bin, ['--benchmark_format=json', '--benchmark_filter=^BM_(parse|parseOrdered|compact|indented|pyDump)/'], {
    env: { ...process.env, ZORBEL_JSON_DOCS: dir },
    maxBuffer: 64 << 20,
  });
  const ours = {};
  for (const b of JSON.parse(out).benchmarks) {
    const m = /^BM_(\w+)\/doc:(\d)$/.exec(b.name);
    if (m) ours[`${names[+m[2]]}/${m[1]}`] = b.real_time * { ns: 1e-3, us: 1, ms: 1e3 }[b.time_unit];
  }

  // Microseconds per round of fn, over about half a second after a warm-up.
  const time = (fn) => {
    for (let i = 0; i < 3; i++) fn();
    let n = 0;
    const t0 = process.hrtime.bigint();
    let t = t0;
    while (t - t0 < 500_000_000n) {
      fn();
      n++;
      t = process.hrtime.bigint();
    }
    return Number(t - t0) / 1e3 / n;
  };

  const rows = [];
  for (const name of names) {
    const text = readFileSync(join(dir, `${name}.json`), 'utf8');
    const lines = name === 'lobby' ? text.split('\n').filter((l) => l) : [text];
    const vals = lines.map((l) => JSON.parse(l));
    const node = {
      parse: time(() => lines.forEach((l) => JSON.parse(l))),
      compact: time(() => vals.forEach((v) => JSON.stringify(v))),
      indented: time(() => vals.forEach((v) => JSON.stringify(v, null, 1))),
    };
    // pyDump (keys sorted) has no node counterpart; it is held against the plain compact form.
    const pairs = [['parse', 'parse'], ['parseOrdered', 'parse'], ['compact', 'compact'], ['indented', 'indented'], ['pyDump', 'compact']];
    for (const [op, nodeOp] of pairs) {
      const us = ours[`${name}/${op}`];
      rows.push({ doc: name, bytes: text.length, op, ours_us: us, node_us: node[nodeOp], ratio: node[nodeOp] / us });
    }
  }
  console.log('doc      bytes     op            ours (us)   node (us)   node/ours');
  for (const r of rows)
    console.log(
      `${r.doc.padEnd(8)} ${String(r.bytes).padEnd(9)} ${r.op.padEnd(13)} ${r.ours_us.toFixed(1).padStart(10)} ${r.node_us.toFixed(1).padStart(11)} ${r.ratio.toFixed(2).padStart(11)}`,
    );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
