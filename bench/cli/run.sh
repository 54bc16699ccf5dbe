#!/usr/bin/env bash
# Batch against single runs: 40 screenshot-sized pairs (1920x1080, about 5%
# of the pixels differing) compared by one `quirn-extract --batch` and by 40
# runs of quirn-extract one after another, in the same run of this script,
# rounds alternating. Prints the best times, their ratio, the processor
# time each took (user and system, which a busy machine disturbs less than
# the elapsed time), and peak memory: the batch's against one single run's,
# and a batch of twice the pairs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/bench/bin"
work="$top/build/bench-cli"
pairs=${QUIRN_BENCH_PAIRS:-40}
rounds=${QUIRN_BENCH_RUNS:-3}
mkdir -p "$work"
cd "$work"

# Four distinct pairs, repeated: each pair is decoded and encoded in full.
if [ ! -f base/3-a.png ]; then
  mkdir -p base
  for i in 0 1 2 3; do
    python3 "$top/bench/e2e/make_pair.py" screen 1920 1080 5 base/$i-a.ppm base/$i-b.ppm
    convert base/$i-a.ppm -roll +$((i * 37))+$((i * 11)) -define png:color-type=2 base/$i-a.png
    convert base/$i-b.ppm -roll +$((i * 37))+$((i * 11)) -define png:color-type=2 base/$i-b.png
    rm -f base/$i-a.ppm base/$i-b.ppm
  done
fi
make_tree() {  # count folder
  [ -f "$2/one/$(( $1 - 1 )).png" ] && return
  rm -rf "$2"
  mkdir -p "$2/one" "$2/two"
  for n in $(seq 0 $(( $1 - 1 ))); do
    cp base/$((n % 4))-a.png "$2/one/$n.png"
    cp base/$((n % 4))-b.png "$2/two/$n.png"
  done
}
make_tree "$pairs" trees
make_tree $((pairs * 2)) trees2

singles() {
  for n in $(seq 0 $((pairs - 1))); do
    "$bin/quirn-extract" trees/one/$n.png trees/two/$n.png single-$n.png
  done
}
seconds() { /usr/bin/time -f "%e %M %U %S" -o time.txt "$@" >/dev/null 2>&1; cat time.txt; }

best_single=999999 best_batch=999999 cpu_single=999999 cpu_batch=999999
for _ in $(seq "$rounds"); do
  read -r t _ u s < <(seconds bash -c "$(declare -f singles); bin='$bin' pairs=$pairs; singles")
  best_single=$(python3 -c "print(min($best_single, $t))")
  cpu_single=$(python3 -c "print(min($cpu_single, $u + $s))")
  read -r t _ u s < <(seconds "$bin/quirn-extract" --batch trees/one trees/two out)
  best_batch=$(python3 -c "print(min($best_batch, $t))")
  cpu_batch=$(python3 -c "print(min($cpu_batch, $u + $s))")
done
cmp -s single-0.png out/0.png || { echo "batch output differs from a single run's" >&2; exit 1; }

read -r _ peak_single _ < <(seconds "$bin/quirn-extract" trees/one/0.png trees/two/0.png single-0.png)
read -r _ peak_batch _ < <(seconds "$bin/quirn-extract" --batch trees/one trees/two out)
read -r _ peak_batch2 _ < <(seconds "$bin/quirn-extract" --batch trees2/one trees2/two out2)
cores=$(nproc)
python3 - <<PY
print("$pairs pairs of 1920x1080 on $cores cores (best of $rounds)")
print("  %d single runs one after another %8.2f s" % ($pairs, $best_single))
print("  one --batch run                  %8.2f s   %.2f x faster" % ($best_batch, $best_single / $best_batch))
print("  processor time: single runs %.2f s, batch %.2f s (%.2f x)" % ($cpu_single, $cpu_batch, $cpu_single / $cpu_batch))
print("  load average when done: %s" % open("/proc/loadavg").read().split()[0])
print("  peak memory: single run %.1f MB, batch of %d %.1f MB (%.2f x), batch of %d %.1f MB (%.2f x)" % (
    $peak_single / 1024, $pairs, $peak_batch / 1024, $peak_batch / $peak_single,
    2 * $pairs, $peak_batch2 / 1024, $peak_batch2 / $peak_single))
PY
