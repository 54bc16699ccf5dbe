#!/usr/bin/env bash
# A set: one 1920x1080 base and 20 variants with small local changes, cut
# into pieces three ways in the same run of this script, rounds alternating:
# one `quirn-extract --base --crop` run, 20 single quirn-extract runs (full
# pictures, as before sets), and the ImageMagick pipeline a user would
# script (compare for the changed pixels, then the variant with that mask
# as its alpha, -trim to the piece with its page offset). Prints the best
# times and their ratios, the total bytes each writes, and the --base run's
# peak memory against one raw picture. The same set run again with
# --layers and with --atlas shows what each adds to it (target: at most
# 10 % more time).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${QUIRN_BENCH_BIN:-"$top/build/bench/bin"}
work="$top/build/bench-sets"
count=20
rounds=${QUIRN_BENCH_RUNS:-3}
mkdir -p "$work"
cd "$work"

if [ ! -f variants/v$((count - 1)).png ]; then
  rm -rf variants
  mkdir -p variants
  python3 "$top/bench/e2e/make_pair.py" screen 1920 1080 0 base.ppm unused.ppm
  convert base.ppm -define png:color-type=2 base.png
  rm -f base.ppm unused.ppm
  for n in $(seq 0 $((count - 1))); do
    x=$((40 + n * 91)) y=$((60 + (n * 53) % 900))
    convert base.png -fill "rgb($((n * 12)),90,200)" -draw "rectangle $x,$y $((x + 60 + n)),$((y + 40))" \
      -fill "rgb(250,$((n * 10)),20)" -draw "circle $((x + 30)),$((y + 20)) $((x + 38)),$((y + 20))" \
      -define png:color-type=2 variants/v$n.png
  done
fi

seconds() { /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1; cat time.txt; }
bytes() { du -cb "$@" | tail -n 1 | cut -f1; }

set_run() { rm -rf pieces; "$bin/quirn-extract" --base base.png --out-dir pieces --reverse --crop variants/*.png "$@"; }
layers_run() { set_run --layers set.psd; }
atlas_run() { set_run --atlas atlas.png; }
singles() {
  rm -rf singles; mkdir -p singles
  for n in $(seq 0 $((count - 1))); do "$bin/quirn-extract" --reverse variants/v$n.png base.png singles/v$n.png; done
}
magick() {
  rm -rf magick; mkdir -p magick
  for n in $(seq 0 $((count - 1))); do
    compare variants/v$n.png base.png -compose src -highlight-color white -lowlight-color black magick/mask$n.png || true
    convert variants/v$n.png \( magick/mask$n.png -colorspace gray \) -alpha off -compose copy_opacity -composite \
      -trim magick/v$n.png
    rm -f magick/mask$n.png
  done
}
export -f set_run layers_run atlas_run singles magick
export bin count

# The program's own memory with its plug-ins loaded: a run on two 1 x 1
# pictures. Whatever a set holds comes on top of it.
convert -size 1x1 xc:red tiny1.png
convert -size 1x1 xc:blue tiny2.png
read -r _ program_kib < <(seconds "$bin/quirn-extract" tiny1.png tiny2.png tiny3.png)

best_set=999999 best_single=999999 best_magick=999999 peak_set=0 best_layers=999999 best_atlas=999999
for _ in $(seq "$rounds"); do
  read -r t m < <(seconds bash -c set_run)
  best_set=$(python3 -c "print(min($best_set, $t))")
  peak_set=$m
  read -r t _ < <(seconds bash -c layers_run)
  best_layers=$(python3 -c "print(min($best_layers, $t))")
  read -r t _ < <(seconds bash -c atlas_run)
  best_atlas=$(python3 -c "print(min($best_atlas, $t))")
  read -r t _ < <(seconds bash -c singles)
  best_single=$(python3 -c "print(min($best_single, $t))")
  read -r t _ < <(seconds bash -c magick)
  best_magick=$(python3 -c "print(min($best_magick, $t))")
done
raw_kib=$((1920 * 1080 * 3 / 1024))
jobs=$(nproc)
echo "set of $count variants, 1920x1080, best of $rounds rounds"
printf '  --base --crop, one run   %6.2f s  %9d bytes  peak %d KiB = %.1f raw pictures (limit jobs + 2 = %d)\n' \
  "$best_set" "$(bytes pieces)" "$peak_set" "$(python3 -c "print($peak_set / $raw_kib)")" $((jobs + 2))
printf '  the program alone %d KiB = %.1f raw pictures; the pictures a run must hold (the base and one\n' \
  "$program_kib" "$(python3 -c "print($program_kib / $raw_kib)")"
printf '  variant a job) and the program: %.1f raw pictures\n' \
  "$(python3 -c "print($jobs + 1 + $program_kib / $raw_kib)")"
printf '  %d single runs            %6.2f s  %9d bytes  ratio set/singles %.2f\n' \
  "$count" "$best_single" "$(bytes singles)" "$(python3 -c "print($best_set / $best_single)")"
printf '  ImageMagick compare+trim %6.2f s  %9d bytes  ratio set/ImageMagick %.2f\n' \
  "$best_magick" "$(bytes magick)" "$(python3 -c "print($best_set / $best_magick)")"
for extra in layers atlas; do
  best=best_$extra file=set.psd
  [ $extra = atlas ] && file="atlas.png atlas.json"
  # shellcheck disable=SC2086
  printf '  --base --crop --%-7s %6.2f s  %9d bytes  ratio to the set alone %.2f (target <= 1.10: %s)\n' \
    "$extra" "${!best}" "$(bytes $file)" "$(python3 -c "print(${!best} / $best_set)")" \
    "$(python3 -c "print('met' if ${!best} <= 1.10 * $best_set else 'missed')")"
done
