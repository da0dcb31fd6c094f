// The story tree's steps without a page: breadth first, shortest step kept, loops and ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';

const SRC = process.env.ZORBEL_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
const T = await import(path.join(SRC, 'web', 'tree.js'));

test('story steps', () => {
  const nodes = {
    38: [39, 40, 0, 0],
    39: [41, 9999, 0, 0],
    40: [41, 0, 0, 0],
    41: [38, 42, 500, 0],  // back to the start, on to 42, a node that is no entry
    42: [0, 0, 0, 0],
  };
  const byId = (id) => (nodes[id] ? { id, successors: nodes[id] } : null);
  const steps = T.storySteps(38, byId);
  assert.deepEqual([...steps.entries()], [[38, 1], [39, 2], [40, 2], [41, 3], [42, 4]]);
  assert.equal(T.chipKind(38, 3, steps), 'back');  // the loop
  assert.equal(T.chipKind(41, 2, steps), 'on');
  assert.equal(T.chipKind(40, 2, steps), 'back');  // sideways at the same step
  assert.equal(T.chipKind(9999, 2, steps), 'end');
  assert.deepEqual([...T.storySteps(9999, byId).keys()], []);
  assert.deepEqual([...T.storySteps(7, byId).keys()], []);
});
