#!/usr/bin/env bash
# Prints the seed folder of BmpFuzzer, making it first: BMP files of several
# kinds written by ImageMagick, each behind a 0 byte (the plug-in path), and
# the same pictures split into information and pixel blocks behind a 1 byte
# (the host's row copy).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="$top/build/fuzz-seeds/BmpFuzzer"
if [ ! -f "$dir/.done" ] && command -v convert >/dev/null && command -v python3 >/dev/null; then
  mkdir -p "$dir"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  src="rose: -resize 13x9!"
  convert $src bmp3:"$tmp/rgb24.bmp"
  convert $src -colors 200 -type palette bmp3:"$tmp/pal8.bmp"
  convert $src -colors 200 -type palette -compress RLE bmp3:"$tmp/rle8.bmp"
  convert $src -colors 12 -type palette bmp3:"$tmp/pal4.bmp"
  convert $src -type bilevel bmp3:"$tmp/mono.bmp"
  convert $src bmp2:"$tmp/core.bmp"
  convert $src -define bmp:subtype=RGB565 bmp:"$tmp/rgb565.bmp"
  convert $src -alpha set bmp:"$tmp/argb32.bmp"
  python3 - "$tmp" "$dir" <<'PY'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), 'rb').read()
    open(os.path.join(dst, 'plugin-' + name), 'wb').write(b'\0' + data)
    off = struct.unpack_from('<I', data, 10)[0]
    info, pixels = data[14:off], data[off:]
    open(os.path.join(dst, 'host-' + name), 'wb').write(b'\1' + struct.pack('<H', len(info)) + info + pixels)
# Run-length blocks written by hand (ImageMagick writes no RLE4): runs,
# literals with their pad, moves, line and picture ends.
def rle_seed(name, bits, compression, width, height, codes):
    colours = 1 << bits
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, 0, 0, 0, colours, 0)
    info += b''.join(struct.pack('<BBBB', i * 16 % 256, i * 7 % 256, 255 - i, 0) for i in range(colours))
    open(os.path.join(dst, 'host-' + name), 'wb').write(b'\1' + struct.pack('<H', len(info)) + info + bytes(codes))
rle_seed('rle4-runs', 4, 2, 9, 4, [3, 0x12, 0, 3, 0x56, 0x70, 0, 0, 0, 2, 2, 1, 4, 0xAB, 0, 0, 9, 0xF0, 0, 1])
rle_seed('rle4-literal', 4, 2, 7, 2, [0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 7, 0xCD, 0, 1])
rle_seed('rle8-moves', 8, 1, 11, 5, [2, 9, 0, 2, 3, 1, 0, 3, 200, 100, 50, 0, 0, 0, 11, 255, 0, 2, 0, 2, 1, 1, 0, 1])
PY
  touch "$dir/.done"
fi
[ -d "$dir" ] && echo "$dir"
