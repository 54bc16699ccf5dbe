#!/usr/bin/env python3
"""Writes two PNG pictures for the golden outputs: a screenshot-like picture
with flat areas, strokes and a soft gradient, and a copy with changed boxes,
faint noise (which tolerances and thresholds accept) and anti-aliased edges.
Deterministic; large enough that the image data spans several compression
segments. usage: make_pair.py W H A.png B.png"""
import random
import struct
import sys
import zlib

w, h, out_a, out_b = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
rng = random.Random(11)


def pixel(x, y):
    if (y // 48) % 6 == 0:
        return (245, 245, 245)
    if (x * 5 + y * 3) % 17 < 2 and (y // 48) % 6 == 2:
        return (30, 30, 40)
    return ((x * 255) // w, (y * 255) // h, 160 + (x + y) % 40)


a = [bytearray(w * 3) for _ in range(h)]
for y in range(h):
    row = a[y]
    for x in range(w):
        row[3 * x:3 * x + 3] = bytes(pixel(x, y))
b = [bytearray(r) for r in a]
for _ in range(12):  # changed boxes
    bx, by = rng.randrange(w - 60), rng.randrange(h - 40)
    colour = bytes((rng.randrange(256), rng.randrange(256), rng.randrange(256)))
    for y in range(by, by + rng.randrange(5, 40)):
        for x in range(bx, bx + rng.randrange(5, 60)):
            b[y][3 * x:3 * x + 3] = colour
for _ in range(w * h // 50):  # faint noise
    x, y, c = rng.randrange(w), rng.randrange(h), rng.randrange(3)
    b[y][3 * x + c] = max(0, min(255, b[y][3 * x + c] + rng.choice((-3, -2, 2, 3))))
for y in range(h // 3, h // 3 + 30):  # a grey anti-aliased edge beside a dark stroke
    for x in (w // 2, w // 2 + 1):
        a[y][3 * x:3 * x + 3] = bytes((20, 20, 20))
        b[y][3 * x:3 * x + 3] = bytes((20, 20, 20))
    b[y][3 * (w // 2 + 2):3 * (w // 2 + 2) + 3] = bytes((128, 128, 128))


def write(path, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


write(out_a, a)
write(out_b, b)
