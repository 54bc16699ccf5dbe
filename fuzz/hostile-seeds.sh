#!/usr/bin/env bash
# Adds the hostile pictures of one format to a seed folder, as the format
# plug-in tests make them (tests/spi/make-hostile-pictures.py): thousands of
# scans, a thousand frames, half a file, sizes the data cannot hold.
#   fuzz/hostile-seeds.sh KIND DIR [GOOD]
# KIND is bmp, jpeg, gif, tiff or webp; GOOD a good picture of that kind,
# which the edited ones start from (BMP's are made from nothing).
set -euo pipefail
kind=$1 dir=$2 good=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
[ ! -f "$dir/.hostile-done" ] && [ -d "$dir" ] && command -v python3 >/dev/null || exit 0
source=()
if [ -n "$good" ]; then
  [ -f "$good" ] || exit 0
  source=("--$kind" "$good")
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$top/tests/spi/make-hostile-pictures.py" "$tmp" "${source[@]}"
cp "$tmp/$kind"-* "$dir/"
touch "$dir/.hostile-done"
