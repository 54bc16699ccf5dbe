#!/usr/bin/env bash
# The extraction of quirn-extract's normal mode (background white) as one
# ImageMagick command line: a mask of the pixels whose difference has any
# intensity, white painted through it, written with ImageMagick's own
# compression defaults (as its users run it); RGB, as Quirn writes.
# Further arguments (such as -quality 90) go before the output name.
# usage: magick_extract.sh A.png B.png OUT.png [ARG...]
set -euo pipefail
convert "$1" \( -size "$(identify -format %wx%h "$1")" xc:white \) \
  \( "$1" "$2" -compose difference -composite -colorspace gray -threshold 0 \) \
  -compose over -composite -define png:color-type=2 "${@:4}" "$3"
