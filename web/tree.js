// The story tree's pure parts: the steps of a news story and the kind of each successor chip.

const END = 9999;

// node id -> step (1 for the start), breadth first; byId(id) gives the node or nothing. A node is
// skipped when it is 0, the end, reached already or no entry; the first (shortest) step stays.
export function storySteps(start, byId) {
  const steps = new Map();
  let level = [start];
  for (let step = 1; level.length; step++) {
    const next = [];
    for (const id of level) {
      if (!id || id === END || steps.has(id) || !byId(id)) continue;
      steps.set(id, step);
      for (const x of byId(id).successors || []) next.push(x);
    }
    level = next;
  }
  return steps;
}

// A successor chip of a node at the given step: "end", "back" (a loop: the successor stands at this
// step or an earlier one) or "on".
export function chipKind(x, step, steps) {
  if (x === END) return 'end';
  return steps.has(x) && steps.get(x) <= step ? 'back' : 'on';
}
