#!/usr/bin/env bash
# Prints the seed folder of TiffFuzzer, making it first: TIFF pictures of
# several kinds written by ImageMagick, and the hostile ones made from them
# (fuzz/hostile-seeds.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="$top/build/fuzz-seeds/TiffFuzzer"
if [ ! -f "$dir/.done" ] && command -v convert >/dev/null; then
  mkdir -p "$dir"
  src="rose: -resize 23x17!"
  convert $src -compress None "$dir/rgb8.tif"
  convert $src -compress LZW "$dir/lzw.tif"
  convert $src -depth 16 -compress Zip "$dir/rgb16-zip.tif"
  convert $src -colors 16 -type palette -compress RLE "$dir/palette-packbits.tif"
  convert $src -colorspace Gray -compress JPEG "$dir/grey-jpeg.tif"
  convert $src -alpha set -channel A -evaluate set 50% +channel "$dir/alpha.tif"
  convert $src -type bilevel -compress Group4 "$dir/group4.tif"
  convert $src -endian MSB -colorspace CMYK "$dir/cmyk-msb.tif"
  touch "$dir/.done"
fi
"$top/fuzz/hostile-seeds.sh" tiff "$dir" "$dir/rgb8.tif"
[ -d "$dir" ] && echo "$dir"
