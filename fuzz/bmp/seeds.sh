#!/usr/bin/env bash
# Prints the seed folder of BmpFuzzer or DibFuzzer (the argument), making the
# seeds first: BMP files of several kinds and icons written by ImageMagick
# for the plug-in; for the host's copy the same pictures as the blocks a plug-in
# hands back (choice byte, information block length, information block,
# pixel rows), with top-down, core-header and 4-bit run-length variants; and
# for the plug-in the hostile ones (fuzz/hostile-seeds.sh).
set -euo pipefail
target=${1:-BmpFuzzer}
top=$(cd "$(dirname "$0")/../.." && pwd)
base="$top/build/fuzz-seeds"
if [ ! -f "$base/.bmp-done" ] && command -v convert >/dev/null && command -v python3 >/dev/null; then
  mkdir -p "$base/BmpFuzzer" "$base/DibFuzzer"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  src=(rose: -resize 13x9!)
  convert "${src[@]}" bmp3:"$tmp/rgb24.bmp"
  convert "${src[@]}" -colors 200 -type palette bmp3:"$tmp/pal8.bmp"
  convert "${src[@]}" -colors 200 -type palette -compress RLE bmp3:"$tmp/rle8.bmp"
  convert "${src[@]}" -colors 12 -type palette bmp3:"$tmp/pal4.bmp"
  convert "${src[@]}" -type bilevel bmp3:"$tmp/mono.bmp"
  convert "${src[@]}" bmp2:"$tmp/core.bmp"
  convert "${src[@]}" -define bmp:subtype=RGB565 bmp:"$tmp/rgb565.bmp"
  convert "${src[@]}" -alpha set bmp:"$tmp/argb32.bmp"
  convert "${src[@]}" bmp:"$tmp/v5.bmp"
  # Icons for the plug-in alone: a DIB entry, and a PNG entry beside a DIB one.
  convert rose: -resize 16x16! -alpha set ico:"$base/BmpFuzzer/dib-entry.ico"
  convert rose: -resize 256x256! -define icon:auto-resize=256,16 ico:"$base/BmpFuzzer/png-entry.ico"
  python3 - "$tmp" "$base" <<'PY'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]

def blocks(name, info, pixels):
    for choice in (1, 3):  # pixel handle delivered; two bitmap formats
        path = os.path.join(dst, 'DibFuzzer', '%s-%d' % (name, choice))
        open(path, 'wb').write(bytes([choice]) + struct.pack('<H', len(info)) + info + pixels)

def rle4(info, pixels):
    # Encoded runs of one pixel pair each, an end of line after every row
    # and an end of picture: the simplest 4-bit run-length block.
    size, width, height = struct.unpack_from('<Iii', info)
    stride = ((width * 4 + 31) // 32) * 4
    out = bytearray()
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        x = 0
        while x < width:
            n = min(2, width - x)
            out += bytes([n, row[x // 2]])
            x += 2
        out += b'\0\0'
    out += b'\0\1'
    head = bytearray(info)
    struct.pack_into('<I', head, 16, 2)
    struct.pack_into('<I', head, 20, len(out))
    return bytes(head), bytes(out)

for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), 'rb').read()
    open(os.path.join(dst, 'BmpFuzzer', name), 'wb').write(data)
    off = struct.unpack_from('<I', data, 10)[0]
    info, pixels = data[14:off], data[off:]
    stem = name[:-4]
    blocks(stem, info, pixels)
    size = struct.unpack_from('<I', info)[0]
    if size >= 40 and struct.unpack_from('<I', info, 16)[0] == 0:
        width, height, planes, bits = struct.unpack_from('<iiHH', info, 4)
        stride = ((width * bits + 31) // 32) * 4
        rows = [pixels[y * stride:(y + 1) * stride] for y in range(height)]
        head = bytearray(info)
        struct.pack_into('<i', head, 8, -height)
        blocks(stem + '-topdown', bytes(head), b''.join(reversed(rows)))
        if bits == 4:
            blocks(stem + '-rle4', *rle4(info, pixels))

# Run-length blocks written by hand: literals with their pad, moves, runs
# past the row end, in both kinds.
def rle_block(name, bits, compression, width, height, codes):
    colours = 1 << bits
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, len(codes), 0, 0, colours, 0)
    info += b''.join(struct.pack('<BBBB', i * 16 % 256, i * 7 % 256, 255 - i, 0) for i in range(colours))
    blocks(name, info, bytes(codes))
rle_block('rle4-literal-move', 4, 2, 9, 4, [3, 0x12, 0, 3, 0x56, 0x70, 0, 2, 2, 1, 4, 0xAB, 0, 0, 12, 0xF0, 0, 1])
rle_block('rle8-literal-move', 8, 1, 11, 5, [2, 9, 0, 2, 3, 1, 0, 3, 200, 100, 50, 0, 0, 0, 14, 255, 0, 2, 0, 2, 1, 1])
PY
  touch "$base/.bmp-done"
fi
[ "$target" = BmpFuzzer ] && "$top/fuzz/hostile-seeds.sh" bmp "$base/BmpFuzzer"
[ -d "$base/$target" ] && echo "$base/$target"
exit 0
