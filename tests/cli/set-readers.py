#!/usr/bin/python3
"""A set's layered file and atlas as readers that no one here wrote see them.

psd FILE.psd OUTDIR
    psd-tools: one line per layer, bottom up (name, left, top, width,
    height, visible), and the layer's pixels as OUTDIR/layer-N.png (RGBA);
    the merged picture as OUTDIR/merged.png.
atlas NAME.json
    Python's json: the sheet (image, width, height, format, scale), then one
    line per frame (name, frame x y w h, rotated, trimmed, spriteSourceSize
    x y w h, sourceSize w h), in the table's order.

Lines are tab-separated UTF-8.
"""
import json
import sys


def psd(psd_file, out_dir):
    from psd_tools import PSDImage

    document = PSDImage.open(psd_file)
    for n, layer in enumerate(document):
        line(layer.name, layer.left, layer.top, layer.width, layer.height, int(layer.visible))
        layer.topil().convert("RGBA").save(f"{out_dir}/layer-{n}.png")
    document.topil().convert("RGBA").save(f"{out_dir}/merged.png")


def atlas(table_file):
    with open(table_file, encoding="utf-8") as f:
        table = json.load(f)
    meta = table["meta"]
    line(meta["image"], meta["size"]["w"], meta["size"]["h"], meta["format"], meta["scale"])
    for name, frame in table["frames"].items():
        box, placed, source = frame["frame"], frame["spriteSourceSize"], frame["sourceSize"]
        line(name, box["x"], box["y"], box["w"], box["h"], int(frame["rotated"]), int(frame["trimmed"]),
             placed["x"], placed["y"], placed["w"], placed["h"], source["w"], source["h"])


def line(*values):
    print("\t".join(str(v) for v in values))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    {"psd": psd, "atlas": atlas}[sys.argv[1]](*sys.argv[2:])
