#!/usr/bin/env python3
"""ppm_up4.py FROM TO: every PPM picture of FROM enlarged four times into TO (what a model would
give, made without one: the kill tests' picture sets)."""
import os
import sys

src, dst = sys.argv[1], sys.argv[2]
for n in os.listdir(src):
    b = open(os.path.join(src, n), 'rb').read()
    i = 0
    for _ in range(3):
        i = b.index(b'\n', i) + 1
    w, h = map(int, b.split(b'\n')[1].split())
    rows = [b''.join(b[i + (y * w + x) * 3:i + (y * w + x) * 3 + 3] * 4 for x in range(w)) * 4 for y in range(h)]
    open(os.path.join(dst, n), 'wb').write(b'P6\n%d %d\n255\n' % (4 * w, 4 * h) + b''.join(rows))
