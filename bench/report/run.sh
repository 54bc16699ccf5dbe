#!/usr/bin/env bash
# What --report costs: a batch of 1000 screenshot-sized pairs (1920x1080,
# about 5% of the pixels differing, so that every pair gets a card) with and
# without --report, rounds alternating; then how long headless Chromium
# takes to open the report (the load event). Prints the best times, the
# processor time (user and system, which a busy machine disturbs less than
# the elapsed time) and their ratios. QUIRN_BENCH_PAIRS and QUIRN_BENCH_RUNS
# change the count and the rounds; QUIRN_BENCH_LEVEL=N gives both batches
# --level N (a quicker batch, in which the report's share is larger).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/bench/bin"
work="$top/build/bench-report"
pairs=${QUIRN_BENCH_PAIRS:-1000}
rounds=${QUIRN_BENCH_RUNS:-2}
level=()
[ -z "${QUIRN_BENCH_LEVEL:-}" ] || level=(--level "$QUIRN_BENCH_LEVEL")
mkdir -p "$work"
cd "$work"

# Four distinct pairs, linked into the trees: each pair is decoded and
# encoded in full, and the trees take little room.
if [ ! -f base/3-a.png ]; then
  mkdir -p base
  for i in 0 1 2 3; do
    python3 "$top/bench/e2e/make_pair.py" screen 1920 1080 5 base/$i-a.ppm base/$i-b.ppm
    convert base/$i-a.ppm -roll +$((i * 37))+$((i * 11)) -define png:color-type=2 base/$i-a.png
    convert base/$i-b.ppm -roll +$((i * 37))+$((i * 11)) -define png:color-type=2 base/$i-b.png
    rm -f base/$i-a.ppm base/$i-b.ppm
  done
fi
if [ ! -f "trees/one/$((pairs - 1)).png" ] || [ -f "trees/one/$pairs.png" ]; then
  rm -rf trees
  mkdir -p trees/one trees/two
  for n in $(seq 0 $((pairs - 1))); do
    ln base/$((n % 4))-a.png "trees/one/$n.png"
    ln base/$((n % 4))-b.png "trees/two/$n.png"
  done
fi

seconds() { /usr/bin/time -f "%e %U %S" -o time.txt "$@" >/dev/null 2>&1 || true; cat time.txt; }

best_plain=999999 best_report=999999 cpu_plain=999999 cpu_report=999999
for _ in $(seq "$rounds"); do
  rm -rf out-plain out-report
  read -r t u s < <(seconds "$bin/quirn-extract" --batch "${level[@]}" trees/one trees/two out-plain)
  best_plain=$(python3 -c "print(min($best_plain, $t))")
  cpu_plain=$(python3 -c "print(min($cpu_plain, $u + $s))")
  read -r t u s < <(seconds "$bin/quirn-extract" --batch "${level[@]}" trees/one trees/two out-report \
    --report out-report/report.html)
  best_report=$(python3 -c "print(min($best_report, $t))")
  cpu_report=$(python3 -c "print(min($cpu_report, $u + $s))")
done
cmp -s out-plain/0.png out-report/0.png || { echo "the report changed an output" >&2; exit 1; }
cards=$(grep -c '<article class="card"' out-report/report.html)
size=$(du -sm out-report/report-files | cut -f1)
page=$(du -k out-report/report.html | cut -f1)
load=$(node "$top/bench/report/load-time.mjs" "$work/out-report/report.html")
cores=$(nproc)
python3 - <<PY
print("$pairs pairs of 1920x1080 on $cores cores (best of $rounds), $cards cards, ${level[*]:-default level}")
print("  --batch                %8.2f s   processor %8.2f s" % ($best_plain, $cpu_plain))
print("  --batch --report       %8.2f s   processor %8.2f s" % ($best_report, $cpu_report))
print("  the report adds        %7.1f %%   processor %7.1f %%" % (
    100 * ($best_report / $best_plain - 1), 100 * ($cpu_report / $cpu_plain - 1)))
print("  page %d KB, pictures %d MB; Chromium's load event after %s" % ($page, $size, "$load"))
print("  load average when done: %s" % open("/proc/loadavg").read().split()[0])
PY
