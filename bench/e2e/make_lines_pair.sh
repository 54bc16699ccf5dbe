#!/usr/bin/env bash
# Writes a pair of pictures of a document window as a PNG pair: a table of
# thin one-pixel rules on a flat light page, with dark anti-aliased text in
# its cells and a few coloured bars, as wide as a 4K screen. In picture 2
# one cell's text differs and a rule lies one pixel lower. Pictures like
# this are where a deflate segment gains most from the rows before it.
# usage: make_lines_pair.sh W H A.png B.png
set -euo pipefail
w=$1 h=$2 out_a=$3 out_b=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The drawing as an ImageMagick script: rules, bars and cell texts, the
# same on every run. The last argument changes picture 2.
python3 - "$w" "$h" "$work" <<'PYEOF'
import random, sys
w, h, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
words = ["total", "count", "width", "12.5", "0.998", "pixels", "agree", "row", "ok", "failed", "n/a", "2026-12-17"]
for variant in "ab":
    rng = random.Random(5)
    draw = []
    cell_w, cell_h = 160, 22
    for y in range(60, h - 20, cell_h):
        yy = y + 1 if (variant == "b" and y == 60 + 40 * cell_h) else y
        draw.append("-fill '#c8c8c8' -draw 'line 20,%d %d,%d'" % (yy, w - 20, yy))
    for x in range(20, w - 20, cell_w):
        draw.append("-fill '#c8c8c8' -draw 'line %d,60 %d,%d'" % (x, x, h - 20))
    for i in range(12):
        x = 20 + rng.randrange(0, (w - 200) // cell_w) * cell_w + 4
        y = 60 + rng.randrange(0, (h - 100) // cell_h) * cell_h + 4
        colour = rng.choice(["#4a90d9", "#e8a33d", "#6bbf59"])
        draw.append("-fill '%s' -draw 'rectangle %d,%d %d,%d'" % (colour, x, y, x + rng.randrange(30, 150), y + 14))
    texts = []
    for r, y in enumerate(range(60, h - 40, cell_h)):
        for c, x in enumerate(range(20, w - 180, cell_w)):
            if rng.random() < 0.35:
                continue
            text = " ".join(rng.choice(words) for _ in range(rng.randint(1, 2)))
            if variant == "b" and r == 17 and c == 5:
                text = "changed"
            texts.append("-annotate +%d+%d '%s'" % (x + 5, y + 16, text))
    open("%s/%s.args" % (work, variant), "w").write(" ".join(draw + ["-fill '#202020'"] + texts))
PYEOF
render() {  # variant output
  eval convert -size "${w}x${h}" "xc:'#f6f6f6'" -fill "'#2d2d30'" -draw "'rectangle 0,0 $w,40'" \
    -font DejaVu-Sans -pointsize 12 -stroke none "$(cat "$work/$1.args")" -define png:color-type=2 \
    -depth 8 "'$2'"
}
render a "$out_a"
render b "$out_b"
