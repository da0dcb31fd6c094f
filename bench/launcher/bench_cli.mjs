// What the launcher's node-side benchmarks share: their options, the median of rounds and the clock.

// --cpu, --runs N (default `runs`) and the benchmark program (default build/bench/bench_json).
export const benchArgs = (argv, defaultRuns) => {
  const args = [...argv];
  const flag = (name) => {
    const at = args.indexOf(name);
    if (at >= 0) args.splice(at, 1);
    return at >= 0;
  };
  const option = (name, def) => {
    const at = args.indexOf(name);
    if (at < 0) return def;
    const v = args[at + 1];
    args.splice(at, 2);
    return v;
  };
  const cpu = flag('--cpu');
  const runs = Number(option('--runs', String(defaultRuns)));
  if (!Number.isInteger(runs) || runs < 1) throw new Error('--runs takes a whole number above 0');
  return { cpu, runs, bin: args[0] ?? 'build/bench/bench_json' };
};

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// A clock in microseconds: this process's CPU time with cpu, otherwise the time that passed.
export const clockFor = (cpu) =>
  cpu
    ? () => {
        const u = process.cpuUsage();
        return u.user + u.system;
      }
    : () => Number(process.hrtime.bigint()) / 1e3;
