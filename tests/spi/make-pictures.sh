#!/usr/bin/env bash
# Writes the pictures of the format plug-in tests into DIR, all made by
# ImageMagick, each with ImageMagick's own reading of it beside it as
# NAME.ppm (8-bit RGB, the frame a viewer shows: the first of an animation,
# the largest of an icon, a photo turned as its EXIF orientation says).
#
# Beside them, in DIR/hostile, the pictures of make-hostile-pictures.py:
# made to cost a decoder time and memory (thousands of scans, a thousand
# frames, sizes the data cannot hold).
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
convert=${CONVERT:-convert}
identify=${IDENTIFY:-identify}
mkdir -p "$dir"
cd "$dir"

photo="rose:"  # 70 x 46, a photo with edges and smooth areas
"$convert" $photo -quality 90 -sampling-factor 1x1 jpeg-444.jpg
# Chroma halved, at a size where edges are not most of the picture.
"$convert" $photo -resize 400% -quality 90 -sampling-factor 2x2 jpeg-420.jpg
"$convert" $photo -quality 90 -sampling-factor 1x1 -interlace Plane jpeg-progressive.jpg
"$convert" $photo -quality 90 -colorspace Gray jpeg-grey.jpg
"$convert" $photo -quality 90 -sampling-factor 1x1 -colorspace CMYK jpeg-cmyk.jpg
# The same 4:4:4 photo behind an EXIF block with each orientation but the
# plain one (6: the camera was turned a quarter clockwise).
for o in 2 3 4 5 6 7 8; do
  {
    printf '\xff\xd8\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08'
    printf "\\x00\\x01\\x01\\x12\\x00\\x03\\x00\\x00\\x00\\x01\\x00\\x0$o\\x00\\x00\\x00\\x00\\x00\\x00"
    tail -c +3 jpeg-444.jpg
  } > jpeg-exif$o.jpg
done

# A palette picture with a transparent block (index of the transparent
# colour in a graphic control block), and a two-frame animation.
"$convert" $photo -alpha set -channel A -fx '(i>10&&i<30&&j>10&&j<25)?0:1' +channel -colors 32 gif-transparent.gif
"$convert" -delay 20 $photo \( $photo -flip \) -colors 32 -loop 0 gif-animated.gif
# Two thousand frames: a decoder that walks them all takes long and holds
# much; one that reads the first alone does not.
"$convert" -delay 4 $photo -colors 16 -duplicate 1999 -loop 0 gif-many.gif

"$convert" $photo -depth 8 -compress None tiff-8.tif
"$convert" $photo -blur 0x1.2 -depth 16 -compress None tiff-16.tif
"$convert" $photo -depth 8 -compress LZW tiff-lzw.tif

# Three sizes with partial alpha; the largest (48 x 48) is the one to show.
"$convert" $photo -resize 48x48! -alpha set -channel A -fx '(i+j)/94' +channel \
  -define icon:auto-resize=16,48,32 icon-alpha.ico

"$convert" $photo -define webp:lossless=true webp-lossless.webp

for f in *.jpg *.gif *.tif *.ico *.webp; do
  frame=0
  if [ "${f##*.}" = ico ]; then
    frame=$("$identify" -format '%p %w\n' "$f" | sort -k2 -n | tail -1 | cut -d' ' -f1)
  fi
  "$convert" "$f[$frame]" -auto-orient -depth 8 "ppm:${f%.*}.ppm"
done
python3 "$here/make-hostile-pictures.py" hostile --jpeg jpeg-444.jpg --gif gif-animated.gif --tiff tiff-8.tif \
  --webp webp-lossless.webp
touch made
