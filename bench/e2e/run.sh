#!/usr/bin/env bash
# End-to-end benchmark: quirn-extract against a small libpng program doing
# the same job on libpng's defaults, an ImageMagick command line, and odiff
# (the npm package odiff-bin, diff image only, installed here into build/),
# on four pairs made here as PNG files: a 3840x2160 screenshot-like pair (5%
# of pixels differing), a 1920x1080 photo-like pair (30%), a 3840x2160
# screenshot of text in four panes, one of them scrolled by a line (2%), and
# a 3840x2160 table of thin rules and text on a flat page (one cell and one
# rule changed). Programs take turns; each time is the median of the runs,
# each peak memory (/usr/bin/time's maximum resident size) the largest.
# Prints every figure with quirn-extract's ratio to each peer (at its
# default, in reverse, at --level 1, with --smallest, and in visual mode
# against odiff --antialiasing), then each target with its verdict and, for
# a target missed, the measured figures that say why; last, quirn-extract
# pinned to one core, whose files must be byte-identical.
# QUIRN_EXTRACT names another quirn-extract to measure (an older build, say);
# QUIRN_BENCH_RUNS the number of runs (default 5); QUIRN_BENCH_PAIRS the pairs;
# QUIRN_BENCH_PINNED=0 leaves out the one-core runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
quirn=${QUIRN_EXTRACT:-$top/build/bench/bin/quirn-extract}
peer="$top/build/bench/bench/e2e/libpng-extract"
work="$top/build/bench-e2e"
mkdir -p "$work"
cd "$work"
runs=${QUIRN_BENCH_RUNS:-5}
pairs=(${QUIRN_BENCH_PAIRS:-screen photo text lines})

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
"$quirn" check-a.png check-b.png check-q.png
"$magick_extract" check-a.png check-b.png check-m.png
convert check-q.png -alpha off ppm:check-q.ppm  # compare colours: quirn's background is transparent
convert check-m.png -alpha off ppm:check-m.ppm
diff_pixels=$(compare -metric AE check-q.ppm check-m.ppm null: 2>&1 || true)
echo "ImageMagick line vs quirn-extract on a 64x48 pair: $diff_pixels differing pixels"
# What quirn-extract holds for itself (code, libraries, plug-ins) beside
# the pictures: its peak on that small pair.
/usr/bin/time -f "%M" -o time.txt "$quirn" check-a.png check-b.png check-q.png
own_kb=$(cat time.txt)
echo "quirn-extract's own memory (peak on the 64x48 pair): $((own_kb / 1024)) MB"

make_png screen 3840 2160 5 screen
make_png photo 1920 1080 30 photo
[ -f text-a.png ] || "$top/bench/e2e/make_text_pair.sh" 3840 2160 text-a.png text-b.png
[ -f lines-a.png ] || "$top/bench/e2e/make_lines_pair.sh" 3840 2160 lines-a.png lines-b.png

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

# quirn-extract seven ways: the default (the window's file), reverse,
# --level 1, --smallest and visual mode, and for the reasons of a miss
# --level 0 (no compression) and visual mode at --level 1; every peer with
# its own defaults beyond the job's settings.
quirn_ways=("quirn:" "quirn-rev:--reverse" "quirn-l1:--level 1" "quirn-small:--smallest"
  "quirn-vis:--threshold 0.1 --antialiasing" "quirn-l0:--level 0" "quirn-vis1:--level 1 --threshold 0.1 --antialiasing")
verdict() {  # text -> prints it, remembers a miss
  echo "  $1"
  case "$1" in *"NOT met"*) missed=1 ;; esac
}
why() { echo "    why: $1"; }
py() { python3 -c "$1"; }
missed=0
printf '%-7s %-14s %8s %8s %9s %9s %10s %9s %10s\n' pair program seconds "q/this" "peak MB" "q/this" "x picture" "file KB" "q/this"
for pair in "${pairs[@]}"; do
  read -r w h < <(identify -format "%w %h\n" "$pair-a.png")
  raw_kb=$(py "print($w*$h*3/1024)")
  programs=(quirn quirn-rev quirn-l1 quirn-small quirn-vis quirn-l0 quirn-vis1 libpng libpng-rev imagemagick)
  [ -n "$odiff" ] && programs+=(odiff odiff-aa)
  rm -f runs-*.txt
  for _ in $(seq "$runs"); do
    for way in "${quirn_ways[@]}"; do
      # shellcheck disable=SC2086
      run_once "${way%%:*}" "$quirn" ${way#*:} "$pair-a.png" "$pair-b.png" "$pair-${way%%:*}.png"
    done
    run_once libpng "$peer" "$pair-a.png" "$pair-b.png" "$pair-libpng.png"
    run_once libpng-rev "$peer" --reverse "$pair-a.png" "$pair-b.png" "$pair-libpng-rev.png"
    run_once imagemagick "$magick_extract" "$pair-a.png" "$pair-b.png" "$pair-imagemagick.png"
    if [ -n "$odiff" ]; then
      # Threshold 0: every differing pixel counts, as in the extraction.
      run_once odiff "$odiff" -t 0 "$pair-a.png" "$pair-b.png" "$pair-odiff.png"
      run_once odiff-aa "$odiff" --antialiasing "$pair-a.png" "$pair-b.png" "$pair-odiff-aa.png"
    fi
  done
  # ImageMagick's smallest ways, for the file sizes alone.
  for q in 90 91; do "$magick_extract" "$pair-a.png" "$pair-b.png" "$pair-im$q.png" -quality "$q"; done
  read -r tq mq < <(summary runs-quirn.txt)
  declare -A T M F
  for p in "${programs[@]}"; do
    read -r t m < <(summary "runs-$p.txt")
    # odiff writes no picture when it finds the pictures alike.
    f=$(stat -c %s "$pair-$p.png" 2>/dev/null || echo 0)
    T[$p]=$t
    M[$p]=$m
    F[$p]=$f
    # Each program against the quirn-extract way that does its job.
    case $p in
      libpng-rev) q=quirn-rev ;;
      odiff-aa) q=quirn-vis ;;
      quirn-vis1) q=quirn-vis ;;
      *) q=quirn ;;
    esac
    read -r tqq mqq < <(summary "runs-$q.txt")
    fqq=$(stat -c %s "$pair-$q.png")
    py "print('%-7s %-14s %8.3f %8.2f %9.1f %9.2f %10.2f %9d %10s' % ('$pair', '$p', $t, $tqq/$t, $m/1024, $mqq/$m, $m/$raw_kb, $f/1024, '%.3f' % ($fqq/$f) if $f else 'no file'))"
  done
  for q in 90 91; do F[im$q]=$(stat -c %s "$pair-im$q.png"); done
  py "print('%-7s %-14s %s' % ('$pair', 'imagemagick', 'files at -quality 90 and 91: %d KB, %d KB' % (${F[im90]}/1024, ${F[im91]}/1024)))"
  # The same pixels every way: ImageMagick compares the colours.
  for way in quirn-l1 quirn-small libpng; do
    ae=$(compare -metric AE "$pair-quirn.png" "$pair-$way.png" null: 2>&1 || true)
    [ "$ae" = 0 ] || echo "  $way: $ae pixels differ from quirn's"
  done
  ae=$(compare -metric AE "$pair-quirn-rev.png" "$pair-libpng-rev.png" null: 2>&1 || true)
  [ "$ae" = 0 ] || echo "  reverse: $ae pixels differ from libpng's"

  # The targets, each with the figures that explain a miss.
  # The targets of time against odiff are for screenshots of text and
  # lines; the made-up screen pair's fine repeating detail needs zlib's
  # deepest search to reach libpng's file, and the photo's time is held
  # against libpng's.
  flat=0
  case $pair in text | lines) flat=1 ;; esac
  r=$(py "print('%.4f' % (${F[quirn]}/${F[libpng]}))")
  verdict "default file $r x libpng's: $(py "print('met' if $r <= 1.0 else 'NOT met')")"
  py "exit(0 if $r <= 1.0 else 1)" || why "IDAT data: quirn $(py "print(${F[quirn]})") B against libpng's $(py "print(${F[libpng]})") B; --smallest reaches $(py "print('%.4f' % (${F[quirn-small]}/${F[libpng]}))") x"
  if [ "$pair" = screen ]; then
    r=$(py "print('%.4f' % (${F[quirn-rev]}/${F[libpng-rev]}))")
    verdict "reverse: file $r x libpng's: $(py "print('met' if $r <= 1.0 else 'NOT met')")"
  fi
  t=$(py "print('%.2f' % (${T[quirn]}/${T[libpng]}))")
  if [ "$pair" = photo ]; then
    verdict "default: $t x libpng's time: $(py "print('met' if $t <= 0.6 else 'NOT met')")"
    py "exit(0 if $t <= 0.6 else 1)" || why "--level 1 (decoding, comparing and the quickest compression) alone takes $(py "print('%.2f' % (${T[quirn-l1]}/${T[libpng]}))") x libpng's time; only zlib 9 with Z_FILTERED (libpng's own way) stays within libpng's file where the quicker ways do not"
  else
    echo "  default: $t x libpng's time (no target)"
  fi
  if [ -n "$odiff" ]; then
    t=$(py "print('%.2f' % (${T[quirn]}/${T[odiff]}))")
    if [ "$flat" = 1 ]; then
      verdict "default: $t x odiff's time: $(py "print('met' if $t <= 1.25 else 'NOT met')")"
      py "exit(0 if $t <= 1.25 else 1)" || why "libpng, whose file is the bar, takes $(py "print('%.2f' % (${T[libpng]}/${T[odiff]}))") x odiff's time"
    else
      echo "  default: $t x odiff's time (no target; libpng $(py "print('%.2f' % (${T[libpng]}/${T[odiff]}))") x)"
    fi
    verdict "$(py "t=${T[quirn-l1]}/${T[odiff]}; f=${F[quirn-l1]}/${F[odiff]}; print('--level 1: %.2f x odiff\'s time, file %.3f x odiff\'s: %s' % (t, f, 'met' if t <= 0.6 and f <= 1.0 else 'NOT met'))")"
    py "exit(0 if ${T[quirn-l1]} <= 0.6 * ${T[odiff]} else 1)" || why "--level 0 (the same work with the pixels stored uncompressed) takes $(py "print('%.2f' % (${T[quirn-l0]}/${T[odiff]}))") x odiff's time"
    verdict "$(py "t=${T[quirn-vis]}/${T[odiff-aa]}; print('--threshold 0.1 --antialiasing: %.2f x odiff --antialiasing\'s time: %s' % (t, 'met' if t <= 1.0 else 'NOT met'))")"
    if ! py "exit(0 if ${T[quirn-vis]} <= ${T[odiff-aa]} else 1)"; then
      written="wrote $((${F[odiff-aa]} / 1024)) KB"
      [ "${F[odiff-aa]}" = 0 ] && written="wrote no picture (its threshold, a YIQ distance, found the pictures alike)"
      why "odiff --antialiasing $written; quirn-extract writes its output at level 9 (the window's file), and at --level 1 takes $(py "print('%.2f' % (${T[quirn-vis1]}/${T[odiff-aa]}))") x odiff's time"
    fi
  fi
  others=$(for p in libpng imagemagick odiff im90 im91; do if [ "${F[$p]:-0}" != 0 ]; then echo "${F[$p]}"; fi; done | sort -n | head -1)
  verdict "$(py "f=${F[quirn-small]}/$others; t=${T[quirn-small]}/${T[imagemagick]}; print('--smallest: file %.3f x the smallest peer\'s, %.2f x ImageMagick\'s time: %s' % (f, t, 'met' if f <= 1.0 and t < 1.0 else 'NOT met'))")"
  py "exit(0 if ${T[quirn-small]} < ${T[imagemagick]} else 1)" || why "--smallest takes $(py "print('%.1f' % (${T[quirn-small]}/${T[quirn]}))") x the default's time for a file $(py "print('%.3f' % (${F[quirn-small]}/${F[quirn]}))") x the default's"
  for way in quirn:3.0 quirn-small:3.5; do
    p=${way%%:*} bound=${way#*:}
    x=$(py "print('%.2f' % (${M[$p]}/$raw_kb))")
    verdict "peak memory, $p: $x x one raw picture: $(py "print('met' if $x <= $bound else 'NOT met')") (bound $bound)"
    py "exit(0 if $x <= $bound else 1)" || why "the two decoded pictures and quirn-extract's own $((own_kb / 1024)) MB alone are $(py "print('%.2f' % ((2*$raw_kb + $own_kb)/$raw_kb))") x"
  done
  # Pinned to one core the output must not change, at any setting. The
  # one-core time over the cores is the bound of the parallel default.
  if [ "${QUIRN_BENCH_PINNED:-1}" = 0 ]; then
    unset T M F
    continue
  fi
  rm -f runs-pinned.txt
  for _ in $(seq "$runs"); do run_once pinned taskset -c 0 "$quirn" "$pair-a.png" "$pair-b.png" "$pair-pinned.png"; done
  read -r tp _ < <(summary runs-pinned.txt)
  same="byte-identical"
  cmp -s "$pair-quirn.png" "$pair-pinned.png" || same="DIFFERENT"
  for way in "quirn-l1:--level 1" "quirn-small:--smallest"; do
    # shellcheck disable=SC2086
    taskset -c 0 "$quirn" ${way#*:} "$pair-a.png" "$pair-b.png" "$pair-pinned.png"
    cmp -s "$pair-${way%%:*}.png" "$pair-pinned.png" || same="DIFFERENT (${way#*:})"
  done
  cores=$(nproc)
  py "print('%-7s on one core (taskset -c 0): %.3f s; default %.2f x that over %d cores; files at every setting %s' % ('$pair', $tp, $tq/($tp/$cores), $cores, '$same'))"
  [ "$same" = byte-identical ] || missed=1
  unset T M F
done
[ "$missed" = 0 ] && echo "every target met" || echo "some targets NOT met: the figures above say by how much"

# Other work on the machine stretches the times (and the parallel runs the
# most): the load says how quiet the machine was.
echo "load average when done: $(cut -d' ' -f1 /proc/loadavg)"

# Instruction counts do not depend on what else the machine is doing.
if [ "${QUIRN_BENCH_CALLGRIND:-0}" = 1 ]; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,; }
  iq=$(count "$quirn" photo-a.png photo-b.png photo-q.png)
  il=$(count "$peer" photo-a.png photo-b.png photo-l.png)
  python3 -c "print('photo    instructions: quirn %d, libpng %d, ratio %.3f' % ($iq, $il, $iq/$il))"
fi
