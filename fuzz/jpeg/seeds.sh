#!/usr/bin/env bash
# Prints the seed folder of JpegFuzzer, making it first: JPEG pictures of
# several kinds written by ImageMagick, and the hostile ones made from them
# (fuzz/hostile-seeds.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="$top/build/fuzz-seeds/JpegFuzzer"
if [ ! -f "$dir/.done" ] && command -v convert >/dev/null; then
  mkdir -p "$dir"
  src="rose: -resize 23x17!"
  convert $src -quality 80 -sampling-factor 2x2 "$dir/420.jpg"
  convert $src -quality 95 -sampling-factor 1x1 "$dir/444.jpg"
  convert $src -quality 80 -interlace Plane "$dir/progressive.jpg"
  convert $src -colorspace Gray "$dir/grey.jpg"
  convert $src -colorspace CMYK "$dir/cmyk.jpg"
  { printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00II\x2a\x00\x08\x00\x00\x00'
    printf '\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00'
    tail -c +3 "$dir/444.jpg"; } > "$dir/exif7.jpg"
  touch "$dir/.done"
fi
"$top/fuzz/hostile-seeds.sh" jpeg "$dir" "$dir/444.jpg"
[ -d "$dir" ] && echo "$dir"
