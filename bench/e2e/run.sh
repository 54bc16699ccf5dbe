#!/usr/bin/env bash
# End-to-end benchmark: quirn-extract against a small libpng program doing
# the same job, an ImageMagick command line, and odiff (the npm package
# odiff-bin, diff image only, installed here into build/), on a 3840x2160
# screenshot-like pair (5% of pixels differing), a 1920x1080 photo-like
# pair (30%) and a 3840x2160 screenshot of text in four panes, one of them
# scrolled by a line (2%), made here as PNG files. Programs take turns; each figure is the
# median of the runs (peak memory: the largest). Prints times, peak memory
# and file sizes with quirn-extract's ratios to each peer, then quirn-extract
# pinned to one core, whose file must be byte-identical.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/bench/bin"
peer="$top/build/bench/bench/e2e/libpng-extract"
work="$top/build/bench-e2e"
mkdir -p "$work"
cd "$work"
runs=${QUIRN_BENCH_RUNS:-5}

magick_extract="$top/bench/e2e/magick_extract.sh"

# odiff from npm, once, into build/odiff.
odiff=""
odiff_dir="$top/build/odiff"
if command -v npm >/dev/null; then
  if [ ! -x "$odiff_dir/node_modules/.bin/odiff" ]; then
    mkdir -p "$odiff_dir"
    npm install --silent --no-audit --no-fund --prefix "$odiff_dir" odiff-bin@4.5.0 >/dev/null 2>&1 || true
  fi
  # The platform package holds the native program; the wrapper only starts it.
  odiff=$(find "$odiff_dir/node_modules/@odiff" -maxdepth 2 -type f -name odiff -perm -u+x 2>/dev/null | head -1)
  [ -n "$odiff" ] || odiff=$(find "$odiff_dir/node_modules/odiff-bin/bin" -type f -name odiff 2>/dev/null | head -1)
fi
[ -n "$odiff" ] || echo "odiff: skipped (npm missing or the package did not install)"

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
[ -f text-a.png ] || "$top/bench/e2e/make_text_pair.sh" 3840 2160 text-a.png text-b.png

# One run: appends "seconds peakKB" to the program's file. odiff exits 22
# when the pictures differ, which they do.
run_once() {  # name command...
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1 || true
  cat time.txt >> "runs-$name.txt"
}

summary() {  # file -> "median_seconds peak_kb"
  python3 - "$1" <<'EOF'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip() and line.split()[0][0].isdigit()]
print("%.3f %d" % (statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows)))
EOF
}

printf '%-7s %-14s %8s %8s %9s %9s %10s %9s %10s\n' pair program seconds "q/this" "peak MB" "q/this" "x picture" "file KB" "q/this"
for pair in screen photo text; do
  read -r w h < <(identify -format "%w %h\n" "$pair-a.png")
  raw_kb=$(python3 -c "print($w*$h*3/1024)")
  programs=(quirn libpng imagemagick)
  [ -n "$odiff" ] && programs+=(odiff)
  rm -f runs-*.txt
  for _ in $(seq "$runs"); do
    run_once quirn "$bin/quirn-extract" "$pair-a.png" "$pair-b.png" "$pair-quirn.png"
    run_once libpng "$peer" "$pair-a.png" "$pair-b.png" "$pair-libpng.png"
    run_once imagemagick "$magick_extract" "$pair-a.png" "$pair-b.png" "$pair-imagemagick.png"
    # Threshold 0: every differing pixel counts, as in the extraction.
    [ -n "$odiff" ] && run_once odiff "$odiff" -t 0 "$pair-a.png" "$pair-b.png" "$pair-odiff.png"
  done
  read -r tq mq < <(summary runs-quirn.txt)
  fq=$(stat -c %s "$pair-quirn.png")
  for p in "${programs[@]}"; do
    read -r t m < <(summary "runs-$p.txt")
    f=$(stat -c %s "$pair-$p.png")
    python3 -c "print('%-7s %-14s %8.3f %8.2f %9.1f %9.2f %10.2f %9d %10.3f' % ('$pair', '$p', $t, $tq/$t, $m/1024, $mq/$m, $m/$raw_kb, $f/1024, $fq/$f))"
  done
  # Pinned to one core the output must not change.
  rm -f runs-pinned.txt
  for _ in $(seq "$runs"); do run_once pinned taskset -c 0 "$bin/quirn-extract" "$pair-a.png" "$pair-b.png" "$pair-pinned.png"; done
  read -r tp _ < <(summary runs-pinned.txt)
  same=$(cmp -s "$pair-quirn.png" "$pair-pinned.png" && echo "byte-identical" || echo "DIFFERENT")
  python3 -c "print('%-7s quirn-extract on one core (taskset -c 0): %.3f s, %.2f x the unpinned time; file %s' % ('$pair', $tp, $tp/$tq, '$same'))"
done

# Other work on the machine stretches the times (and the parallel runs the
# most): the load says how quiet the machine was.
echo "load average when done: $(cut -d' ' -f1 /proc/loadavg)"

# Instruction counts do not depend on what else the machine is doing.
if [ "${QUIRN_BENCH_CALLGRIND:-0}" = 1 ]; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,; }
  iq=$(count "$bin/quirn-extract" photo-a.png photo-b.png photo-q.png)
  il=$(count "$peer" photo-a.png photo-b.png photo-l.png)
  python3 -c "print('photo    instructions: quirn %d, libpng %d, ratio %.3f' % ($iq, $il, $iq/$il))"
fi
