#!/usr/bin/env bash
# Writes JPEG files of many kinds into DIR, made by libjpeg-turbo's cjpeg
# and by ImageMagick: every sampling the encoders offer, odd sizes, restart
# intervals, optimised tables, low and high quality, one scan per component,
# and (named left-*) progressive and arithmetic-coded files.
set -euo pipefail
dir=$1
convert=${CONVERT:-convert}
cjpeg=${CJPEG:-cjpeg}
mkdir -p "$dir"
cd "$dir"

"$convert" rose: rose.ppm  # 70 x 46, a photo
"$convert" -seed 7 -size 123x77 plasma:fractal +noise Gaussian noise.ppm  # a noisy photo-like picture
for size in 1x1 17x9 33x65; do
  "$convert" rose: -resize "$size!" "rose-$size.ppm"
done
printf '0;\n1;\n2;\n' > scans-each.txt
printf '0;\n1 2;\n' > scans-two.txt

c() {  # c NAME SOURCE CJPEG-OPTIONS...
  local name=$1 source=$2
  shift 2
  "$cjpeg" "$@" -outfile "$name.jpg" "$source"
}
c 420 rose.ppm -sample 2x2
c 422 rose.ppm -sample 2x1
c 440 noise.ppm -sample 1x2
c 411 noise.ppm -sample 4x1
c 444 rose.ppm -sample 1x1
c sampling-mixed noise.ppm -sample 2x1,1x2,1x1
c grey rose.ppm -grayscale
c rgb noise.ppm -rgb
c 1x1 rose-1x1.ppm
c 1x1-444 rose-1x1.ppm -sample 1x1
c 17x9-422 rose-17x9.ppm -sample 2x1
c 33x65-420 rose-33x65.ppm
c 33x65-grey rose-33x65.ppm -grayscale
c restart-row noise.ppm -restart 1
c restart-block noise.ppm -restart 1B
c restart-5-blocks-odd rose-33x65.ppm -restart 5B
c optimize noise.ppm -optimize
c q100 noise.ppm -quality 100
c q100-444-optimize noise.ppm -quality 100 -sample 1x1 -optimize
c q10 rose.ppm -quality 10 -baseline
c scans-each rose-33x65.ppm -scans scans-each.txt
c scans-each-mixed noise.ppm -sample 2x1,1x2,1x1 -scans scans-each.txt -restart 3B
c scans-two noise.ppm -scans scans-two.txt -optimize
"$convert" noise.ppm -quality 95 -sampling-factor 2x1 im-422.jpg
"$convert" rose.ppm -quality 90 -colorspace CMYK im-cmyk.jpg

c left-progressive noise.ppm -progressive
c left-arithmetic noise.ppm -arithmetic
c left-progressive-arithmetic rose.ppm -progressive -arithmetic
rm -f ./*.ppm ./*.txt
touch made
