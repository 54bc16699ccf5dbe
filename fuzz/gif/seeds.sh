#!/usr/bin/env bash
# Prints the seed folder of GifFuzzer, making it first: GIF pictures of
# several kinds written by ImageMagick, and the hostile ones made from them
# (fuzz/hostile-seeds.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir="$top/build/fuzz-seeds/GifFuzzer"
if [ ! -f "$dir/.done" ] && command -v convert >/dev/null; then
  mkdir -p "$dir"
  src="rose: -resize 23x17!"
  convert $src -colors 16 "$dir/plain.gif"
  convert $src -colors 200 -interlace GIF "$dir/interlaced.gif"
  convert $src -alpha set -channel A -fx 'i<8?0:1' +channel -colors 8 "$dir/transparent.gif"
  convert -delay 10 $src \( $src -flop \) -colors 32 -loop 0 "$dir/animated.gif"
  convert $src -type bilevel "$dir/mono.gif"
  touch "$dir/.done"
fi
"$top/fuzz/hostile-seeds.sh" gif "$dir" "$dir/plain.gif"
[ -d "$dir" ] && echo "$dir"
