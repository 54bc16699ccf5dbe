#!/usr/bin/env python3
"""Writes a picture pair as binary PPM files: screenshot-like (flat areas,
text-like strokes) or photo-like (smooth noise), with a given share of the
pixels of picture 2 changed. usage: make_pair.py KIND W H PERCENT A.ppm B.ppm"""
import random
import sys

kind, w, h, percent, out_a, out_b = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6]
rng = random.Random(7)
row_bytes = []
if kind == "screen":
    for y in range(h):
        row = bytearray(w * 3)
        band = (y // 40) % 5
        for x in range(0, w, 1):
            if (y % 40) > 28 or (x // 240) % 4 == 0:
                c = (240, 240, 240)
            elif band == 1 and (x * 7 + y * 3) % 11 < 3:
                c = (20, 20, 20)
            else:
                c = (200 - band * 20, 210, 230 - band * 10)
            row[3 * x:3 * x + 3] = bytes(c)
        row_bytes.append(row)
else:
    prev = [128] * (w * 3)
    for y in range(h):
        row = bytearray(w * 3)
        v = [100, 120, 140]
        for x in range(w):
            for c in range(3):
                v[c] = max(0, min(255, (v[c] + prev[3 * x + c]) // 2 + rng.randint(-6, 6)))
                row[3 * x + c] = v[c]
        prev = list(row)
        row_bytes.append(row)

def write(path, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for r in rows:
            f.write(r)

write(out_a, row_bytes)
changed = []
for r in row_bytes:
    r = bytearray(r)
    for x in range(w):
        if rng.random() * 100 < percent:
            r[3 * x + rng.randrange(3)] ^= 0x21
    changed.append(r)
write(out_b, changed)
