#!/usr/bin/env bash
# End-to-end benchmark: quirn-extract against a small libpng program doing
# the same job, an ImageMagick command line, and odiff (the npm package
# odiff-bin, diff image only, installed here into build/), on a 3840x2160
# screenshot-like pair (5% of pixels differing), a 1920x1080 photo-like
# pair (30%) and a 3840x2160 screenshot of text in four panes, one of them
# scrolled by a line (2%), made here as PNG files. Programs take turns; each figure is the
# median of the runs (peak memory: the largest). Prints times, peak memory
# and file sizes with quirn-extract's ratios to each peer (quirn-extract at
# its default, at --level 1 and with --smallest), the targets, then
# quirn-extract pinned to one core, whose files must be byte-identical.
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

# quirn-extract three ways: the default (the window's file), --level 1 and
# --smallest; every peer with its own defaults beyond the job's settings.
quirn_ways=("quirn:" "quirn-l1:--level 1" "quirn-small:--smallest")
verdict() {  # text -> prints it, remembers a miss
  echo "  $1"
  case "$1" in *"NOT met"*) missed=1 ;; esac
}
missed=0
printf '%-7s %-14s %8s %8s %9s %9s %10s %9s %10s\n' pair program seconds "q/this" "peak MB" "q/this" "x picture" "file KB" "q/this"
for pair in screen photo text; do
  read -r w h < <(identify -format "%w %h\n" "$pair-a.png")
  raw_kb=$(python3 -c "print($w*$h*3/1024)")
  programs=(quirn quirn-l1 quirn-small libpng imagemagick)
  [ -n "$odiff" ] && programs+=(odiff)
  rm -f runs-*.txt
  for _ in $(seq "$runs"); do
    for way in "${quirn_ways[@]}"; do
      # shellcheck disable=SC2086
      run_once "${way%%:*}" "$bin/quirn-extract" ${way#*:} "$pair-a.png" "$pair-b.png" "$pair-${way%%:*}.png"
    done
    run_once libpng "$peer" "$pair-a.png" "$pair-b.png" "$pair-libpng.png"
    run_once imagemagick "$magick_extract" "$pair-a.png" "$pair-b.png" "$pair-imagemagick.png"
    # Threshold 0: every differing pixel counts, as in the extraction.
    [ -n "$odiff" ] && run_once odiff "$odiff" -t 0 "$pair-a.png" "$pair-b.png" "$pair-odiff.png"
  done
  read -r tq mq < <(summary runs-quirn.txt)
  fq=$(stat -c %s "$pair-quirn.png")
  declare -A T F
  for p in "${programs[@]}"; do
    read -r t m < <(summary "runs-$p.txt")
    f=$(stat -c %s "$pair-$p.png")
    T[$p]=$t
    F[$p]=$f
    python3 -c "print('%-7s %-14s %8.3f %8.2f %9.1f %9.2f %10.2f %9d %10.3f' % ('$pair', '$p', $t, $tq/$t, $m/1024, $mq/$m, $m/$raw_kb, $f/1024, $fq/$f))"
  done
  # The same pixels every way: ImageMagick compares the colours.
  for way in quirn-l1 quirn-small libpng; do
    ae=$(compare -metric AE "$pair-quirn.png" "$pair-$way.png" null: 2>&1 || true)
    [ "$ae" = 0 ] || echo "  $way: $ae pixels differ from quirn's"
  done
  verdict "$(python3 -c "r=${F[quirn]}/${F[libpng]}; print('default file %.4f x libpng\'s: %s' % (r, 'met' if r <= 1.0 else 'NOT met'))")"
  if [ -n "$odiff" ]; then
    verdict "$(python3 -c "t=${T[quirn-l1]}/${T[odiff]}; f=${F[quirn-l1]}/${F[odiff]}; print('--level 1: %.2f x odiff\'s time, file %.3f x odiff\'s: %s' % (t, f, 'met' if t <= 0.6 and f <= 1.0 else 'NOT met'))")"
    if [ "$pair" != screen ]; then
      # The default's file must be no larger than libpng's, whose own time
      # says what reaching that size costs.
      verdict "$(python3 -c "t=${T[quirn]}/${T[odiff]}; l=${T[libpng]}/${T[odiff]}; print('default: %.2f x odiff\'s time (libpng, whose file is the bar, %.2f x): %s' % (t, l, 'met' if t <= 1.0 else 'NOT met'))")"
    fi
  fi
  others=$(for p in libpng imagemagick odiff; do if [ -n "${F[$p]:-}" ]; then echo "${F[$p]}"; fi; done | sort -n | head -1)
  verdict "$(python3 -c "f=${F[quirn-small]}/$others; t=${T[quirn-small]}/${T[imagemagick]}; print('--smallest: file %.3f x the smallest peer\'s, %.2f x ImageMagick\'s time: %s' % (f, t, 'met' if f <= 1.0 and t < 1.0 else 'NOT met'))")"
  # Pinned to one core the output must not change, at any setting. The
  # one-core time over the cores is the bound of the parallel default.
  rm -f runs-pinned.txt
  for _ in $(seq "$runs"); do run_once pinned taskset -c 0 "$bin/quirn-extract" "$pair-a.png" "$pair-b.png" "$pair-pinned.png"; done
  read -r tp _ < <(summary runs-pinned.txt)
  same="byte-identical"
  cmp -s "$pair-quirn.png" "$pair-pinned.png" || same="DIFFERENT"
  for way in "quirn-l1:--level 1" "quirn-small:--smallest"; do
    # shellcheck disable=SC2086
    taskset -c 0 "$bin/quirn-extract" ${way#*:} "$pair-a.png" "$pair-b.png" "$pair-pinned.png"
    cmp -s "$pair-${way%%:*}.png" "$pair-pinned.png" || same="DIFFERENT (${way#*:})"
  done
  cores=$(nproc)
  python3 -c "print('%-7s on one core (taskset -c 0): %.3f s; default %.2f x that over %d cores; files at every setting %s' % ('$pair', $tp, $tq/($tp/$cores), $cores, '$same'))"
  [ "$same" = byte-identical ] || missed=1
  unset T F
done
[ "$missed" = 0 ] && echo "every target met" || echo "some targets NOT met: the figures above say by how much"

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
