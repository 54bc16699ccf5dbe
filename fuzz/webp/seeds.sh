#!/usr/bin/env bash
# Prints the seed folder of WebpFuzzer, making it first: WebP pictures of
# several kinds written by ImageMagick, and the hostile ones made from them
# (fuzz/hostile-seeds.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="$top/build/fuzz-seeds/WebpFuzzer"
if [ ! -f "$dir/.done" ] && command -v convert >/dev/null; then
  mkdir -p "$dir"
  src="rose: -resize 23x17!"
  convert $src -quality 80 "$dir/lossy.webp"
  convert $src -define webp:lossless=true "$dir/lossless.webp"
  convert $src -alpha set -channel A -evaluate set 50% +channel -quality 70 "$dir/lossy-alpha.webp"
  touch "$dir/.done"
fi
"$top/fuzz/hostile-seeds.sh" webp "$dir" "$dir/lossless.webp"
[ -d "$dir" ] && echo "$dir"
