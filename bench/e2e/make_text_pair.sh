#!/usr/bin/env bash
# Writes a screenshot of text as a PNG pair, 8 bits a sample as screens
# give them: four editor panes of code-like text in an anti-aliased
# monospace font on a dark background.
# In picture 2 the second pane is scrolled by one line, as when a file
# changes between two runs of a program under test.
# usage: make_text_pair.sh W H A.png B.png
set -euo pipefail
w=$1 h=$2 out_a=$3 out_b=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lines of made-up code, the same on every run.
python3 - "$work/lines.txt" <<'EOF'
import random, sys
rng = random.Random(11)
words = ["const", "auto", "return", "if", "for", "std::vector<int>", "value", "count", "FBuffer",
         "Width", "Height", "row", "pixel", "static_cast<int>", "nullptr", "true", "bytes", "size"]
lines = []
depth = 0
for _ in range(2000):
    kind = rng.random()
    if kind < 0.12:
        lines.append("")
        continue
    text = " ".join(rng.choice(words) for _ in range(rng.randint(2, 9)))
    if kind < 0.25:
        text = "// " + text
    elif kind < 0.4:
        text += " {"
    else:
        text += ";"
    lines.append("    " * depth + text)
    if text.endswith("{"):
        depth = min(depth + 1, 5)
    elif depth and rng.random() < 0.2:
        depth -= 1
        lines.append("    " * depth + "}")
open(sys.argv[1], "w").write("\n".join(line[:118] for line in lines) + "\n")
EOF

pane_width=$((w / 4))
rows=$((h / 14 + 1))
pane() {  # first-line -> text, with ImageMagick's escapes doubled
  sed -n "$1,$(($1 + rows))p" "$work/lines.txt" | sed 's/%/%%/g; s/\\/\\\\/g'
}
render() {  # second-pane-first-line output
  local args=() i
  for i in 0 1 2 3; do
    local first=$((1 + i * 400))
    [ "$i" = 1 ] && first=$1
    args+=(-annotate "+$((i * pane_width + 10))+20" "$(pane "$first")")
  done
  convert -size "${w}x${h}" xc:'#1e1e1e' -font DejaVu-Sans-Mono -pointsize 11 -fill '#d4d4d4' "${args[@]}" \
    -fill '#3c3c3c' -draw "rectangle $((pane_width - 5)),0 $((pane_width + 5)),$h" \
    -draw "rectangle $((2 * pane_width - 5)),0 $((2 * pane_width + 5)),$h" \
    -draw "rectangle $((3 * pane_width - 5)),0 $((3 * pane_width + 5)),$h" \
    -depth 8 -define png:color-type=2 "$2"
}
render 401 "$out_a"
render 402 "$out_b"
