#!/usr/bin/env bash
# Visual-testing benchmark: quirn-extract --threshold 0.1 --antialiasing
# against odiff (npm odiff-bin, --threshold 0.1 --antialiasing) and
# pixelmatch 8 (npm, its own command line under node: threshold 0.1,
# anti-aliased pixels detected, its default) on the 3840x2160 screenshot
# pairs of bench/e2e, made with its scripts; then the kernels against the
# exact comparison on the same pairs. Programs take turns; each figure is
# the median of the runs. odiff and pixelmatch write their difference
# picture, quirn-extract its extraction; with --shift 1 quirn-extract's
# time is printed as well (no peer has that option). odiff's threshold is
# a YIQ distance (the scale of pixelmatch before version 8), so the same
# number does not give the same decisions, and its counts differ.
# Most of quirn-extract's time goes to compressing its output at level 9,
# the window's format; the kernel lines show the comparison alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/bench/bin"
kernel="$top/build/bench/bench/visual/visual-kernel"
work="$top/build/bench-visual"
mkdir -p "$work"
cd "$work"
runs=${QUIRN_BENCH_RUNS:-5}

npm_tool() {  # prefix package -> installs it once into build/PREFIX
  local dir="$top/build/$1"
  [ -d "$dir/node_modules/${2%@*}" ] && return 0
  command -v npm >/dev/null || return 1
  mkdir -p "$dir"
  npm install --silent --no-audit --no-fund --prefix "$dir" "$2" >/dev/null 2>&1
}

odiff=""
if npm_tool odiff odiff-bin@4.5.0; then
  odiff=$(find "$top/build/odiff/node_modules/@odiff" -maxdepth 2 -type f -name odiff -perm -u+x 2>/dev/null | head -1)
  [ -n "$odiff" ] || odiff=$(find "$top/build/odiff/node_modules/odiff-bin/bin" -type f -name odiff 2>/dev/null | head -1)
fi
[ -n "$odiff" ] || echo "odiff: skipped (npm missing or the package did not install)"
pixelmatch=""
npm_tool pixelmatch pixelmatch@8 && pixelmatch="$top/build/pixelmatch/node_modules/.bin/pixelmatch"
[ -n "$pixelmatch" ] || echo "pixelmatch: skipped (npm missing or the package did not install)"

if [ ! -f screen-a.png ]; then
  python3 "$top/bench/e2e/make_pair.py" screen 3840 2160 5 screen-a.ppm screen-b.ppm
  convert screen-a.ppm -define png:color-type=2 screen-a.png
  convert screen-b.ppm -define png:color-type=2 screen-b.png
  rm -f screen-a.ppm screen-b.ppm
fi
[ -f text-a.png ] || "$top/bench/e2e/make_text_pair.sh" 3840 2160 text-a.png text-b.png

run_once() {  # name command...: appends the seconds to runs-NAME.txt
  local name=$1
  shift
  /usr/bin/time -f "%e" -o time.txt "$@" >"out-$name.txt" 2>&1 || true
  cat time.txt >> "runs-$name.txt"
}
median() { python3 -c "import statistics,sys; print('%.3f' % statistics.median(float(l.split()[0]) for l in open(sys.argv[1]) if l.strip()[:1].isdigit()))" "$1"; }

printf '%-7s %-22s %8s %9s %s\n' pair program seconds "quirn/it" "differing pixels"
for pair in screen text; do
  rm -f runs-*.txt
  for _ in $(seq "$runs"); do
    run_once quirn "$bin/quirn-extract" --stats --threshold 0.1 --antialiasing "$pair-a.png" "$pair-b.png" "$pair-quirn.png"
    run_once shift "$bin/quirn-extract" --stats --threshold 0.1 --antialiasing --shift 1 "$pair-a.png" "$pair-b.png" "$pair-shift.png"
    [ -n "$odiff" ] && run_once odiff "$odiff" --threshold 0.1 --antialiasing "$pair-a.png" "$pair-b.png" "$pair-odiff.png"
    [ -n "$pixelmatch" ] && run_once pixelmatch "$pixelmatch" "$pair-a.png" "$pair-b.png" "$pair-pixelmatch.png" 0.1
  done
  tq=$(median runs-quirn.txt)
  for p in quirn shift odiff pixelmatch; do
    [ -f "runs-$p.txt" ] || continue
    t=$(median "runs-$p.txt")
    found=$(grep -o 'differing=[0-9]*\|different pixels: [0-9]*\|[0-9]* ([0-9.]*%) pixels\|Found [0-9]* different' "out-$p.txt" | head -1 || true)
    label=$p
    [ "$p" = shift ] && label="quirn --shift 1"
    [ "$p" = quirn ] && label="quirn-extract"
    python3 -c "print('%-7s %-22s %8.3f %9.2f %s' % ('$pair', '$label', $t, $tq/$t, '$found'))"
  done
  "$kernel" "$pair-a.png" "$pair-b.png" 9
done

# Other work on the machine stretches the times: the load says how quiet it was.
echo "load average when done: $(cut -d' ' -f1 /proc/loadavg)"
