#!/usr/bin/env bash
# End-to-end benchmark: quirn-extract against an ImageMagick command line and
# against a small libpng program doing the same job, on a 3840x2160
# screenshot-like pair (5% of pixels differing) and a 1920x1080 photo-like
# pair (30%), made here as PNG files. Prints times, ratios and peak memory.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/bench/bin"
peer="$top/build/bench/bench/e2e/libpng-extract"
work="$top/build/bench-e2e"
mkdir -p "$work"
cd "$work"
runs=${QUIRN_BENCH_RUNS:-3}

magick_extract="$top/bench/e2e/magick_extract.sh"

# Best wall time (s) and peak resident memory (KB) of a command over $runs runs.
measure() {
  local best=999999 peak=0 t m
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1
    read -r t m < time.txt
    best=$(python3 -c "print(min($best, $t))")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  echo "$best $peak"
}

make_png() {  # kind w h percent name
  [ -f "$5-a.png" ] && return
  python3 "$top/bench/e2e/make_pair.py" "$1" "$2" "$3" "$4" "$5-a.ppm" "$5-b.ppm"
  convert "$5-a.ppm" -define png:color-type=2 "$5-a.png"
  convert "$5-b.ppm" -define png:color-type=2 "$5-b.png"
  rm -f "$5-a.ppm" "$5-b.ppm"
}

# The ImageMagick line gives the same pixels as quirn-extract: checked on a small pair.
make_png photo 64 48 30 check
"$bin/quirn-extract" check-a.png check-b.png check-q.png
"$magick_extract" check-a.png check-b.png check-m.png
convert check-q.png -alpha off ppm:check-q.ppm  # compare colours: quirn's background is transparent
convert check-m.png -alpha off ppm:check-m.ppm
diff_pixels=$(compare -metric AE check-q.ppm check-m.ppm null: 2>&1 || true)
echo "ImageMagick line vs quirn-extract on a 64x48 pair: $diff_pixels differing pixels"

make_png screen 3840 2160 5 screen
make_png photo 1920 1080 30 photo
printf '%-8s %-14s %8s %8s %10s %10s\n' pair program seconds ratio "peak MB" "x picture"
for pair in screen photo; do
  size=$(identify -format "%w %h" "$pair-a.png")
  raw_kb=$(python3 -c "w,h=map(int,'$size'.split()); print(w*h*3/1024)")
  read -r tq mq < <(measure "$bin/quirn-extract" "$pair-a.png" "$pair-b.png" "$pair-q.png")
  read -r tl ml < <(measure "$peer" "$pair-a.png" "$pair-b.png" "$pair-l.png")
  read -r tm mm < <(measure "$magick_extract" "$pair-a.png" "$pair-b.png" "$pair-m.png")
  for row in "quirn-extract $tq $mq" "libpng $tl $ml" "imagemagick $tm $mm"; do
    set -- $row
    python3 -c "print('%-8s %-14s %8.3f %8.2f %10.1f %10.2f' % ('$pair', '$1', $2, $2/$tq, $3/1024, $3/$raw_kb))"
  done
  python3 -c "print('%-8s quirn/libpng time %.2f, quirn/imagemagick time %.2f, sizes quirn %d libpng %d' % ('$pair', $tq/$tl, $tq/max($tm,1e-9), $(stat -c %s "$pair-q.png"), $(stat -c %s "$pair-l.png")))"
done

# Instruction counts do not depend on what else the machine is doing.
if [ "${QUIRN_BENCH_CALLGRIND:-0}" = 1 ]; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,; }
  iq=$(count "$bin/quirn-extract" photo-a.png photo-b.png photo-q.png)
  il=$(count "$peer" photo-a.png photo-b.png photo-l.png)
  python3 -c "print('photo    instructions: quirn %d, libpng %d, ratio %.3f' % ($iq, $il, $iq/$il))"
fi
