#!/usr/bin/env bash
# What running the plug-ins in a plug-in host costs: quirn-extract on two
# 3840x2160 24-bit BMPs (a screenshot-like pair, about 5% of the pixels
# differing), read by ifbmp.spi from the plugins folder beside the program,
# with and without --isolate-plugins, defaults otherwise. Runs take turns;
# prints each median, the ratio isolated / in-process and the difference.
# Natively (the Release tree of tools/build bench) and, where Wine is
# installed, the x86_64 Windows program under wine64 (tools/build
# release-win64, built here when missing) and the i686 one where this
# machine runs 32-bit code (QUIRN_BENCH_WIN32=0 leaves it out).
# QUIRN_BENCH_RUNS sets the runs of each (default 5).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work="$top/build/bench-isolate"
runs=${QUIRN_BENCH_RUNS:-5}
mkdir -p "$work"
cd "$work"

if [ ! -f b.bmp ]; then
  python3 "$top/bench/e2e/make_pair.py" screen 3840 2160 5 a.ppm b.ppm
  convert a.ppm BMP3:a.bmp
  convert b.ppm BMP3:b.bmp
  rm -f a.ppm b.ppm
fi

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
seconds() { /usr/bin/time -f "%e" -o time.txt "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; cat time.txt; }

measure() {  # name, then the command that runs quirn-extract
  local name=$1
  shift
  local inproc=() isolated=()
  for _ in $(seq "$runs"); do
    inproc+=("$(seconds "$@" a.bmp b.bmp out-inproc.png)")
    isolated+=("$(seconds "$@" --isolate-plugins a.bmp b.bmp out-isolated.png)")
  done
  cmp -s out-inproc.png out-isolated.png || { echo "$name: the isolated run wrote another file" >&2; exit 1; }
  local a b
  a=$(median "${inproc[@]}")
  b=$(median "${isolated[@]}")
  python3 -c "print('%-26s in-process %6.2f s   isolated %6.2f s   ratio %.2f x   (+%.2f s)' % ('$name', $a, $b, $b / $a, $b - $a))"
}

echo "two 3840x2160 BMPs, median of $runs runs each, on $(nproc) cores"
"$top/tools/build" bench >/dev/null
measure "native" "$top/build/bench/bin/quirn-extract"

[ -x /usr/lib/wine/wine64 ] || exit 0
"$top/tools/build" release-win64 >/dev/null
export WINEPREFIX=$top/build/wineprefix HOME=$top/build/wineprefix-home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
"$top/tools/wine-server" start
measure "x86_64 under wine64" /usr/lib/wine/wine64 "$top/build/release-win64/bin/quirn-extract.exe"
if [ "${QUIRN_BENCH_WIN32:-1}" != 0 ] && [ -x /usr/lib/wine/wine ] && "$top/tools/can-run-i686" >/dev/null 2>&1; then
  "$top/tools/build" release-win32 >/dev/null
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  export WINEPREFIX=$top/build/wineprefix32 HOME=$top/build/wineprefix32-home
  "$top/tools/wine-server" --win32 start
  measure "i686 under wine" /usr/lib/wine/wine "$top/build/release-win32/bin/quirn-extract.exe"
fi
