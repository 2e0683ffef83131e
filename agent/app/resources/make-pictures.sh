#!/usr/bin/env bash
# Draws the agent's pictures with ImageMagick: the background shown while
# nothing plays, the start-up picture (both 1280 x 720 JPEG, stretched to the
# screen) and the preview panel's button. The results are committed; run this
# again after a change here. The pictures hold no words but the name
# Quorvel: the agent writes its texts over them in its own language
# (tsgagentform.cpp, tsplashform.cpp), at places of these 1280 x 720.
set -euo pipefail
cd "$(dirname "$0")"
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# A screen split into play windows, faint, on a night-blue ground; nowhere
# black, so a black screen always means that players cover it.
convert -size 1280x720 gradient:'#0b1e3f'-'#163e6e' \
  -fill none -stroke '#2c5d94' -strokewidth 3 \
  -draw 'roundrectangle 740,170 1180,470 12,12' \
  -draw 'line 960,170 960,380' -draw 'line 740,380 1180,380' -draw 'line 740,430 1180,430' \
  -fill '#2c5d94' -stroke none -draw 'rectangle 945,470 975,520' -draw 'roundrectangle 880,515 1040,530 5,5' \
  -fill white -font "$sans" -pointsize 84 -annotate +110+330 'Quorvel' \
  -quality 88 background.jpg

convert -size 1280x720 gradient:'#0b1e3f'-'#1d4f8a' \
  -fill '#0a1426' -draw 'roundrectangle 740,170 1180,470 12,12' \
  -fill '#e8a33d' -draw 'rectangle 756,186 952,364' \
  -fill '#3fa7d6' -draw 'rectangle 968,186 1164,364' \
  -fill '#59c36a' -draw 'rectangle 756,380 1164,422' \
  -fill '#d65a5a' -draw 'rectangle 756,436 1164,454' \
  -fill '#0a1426' -draw 'rectangle 945,470 975,520' -draw 'roundrectangle 880,515 1040,530 5,5' \
  -fill white -draw 'circle 854,275 854,310' -fill '#e8a33d' -draw 'polygon 843,255 843,295 875,275' \
  -fill white -font "$sans" -pointsize 84 -annotate +110+330 'Quorvel' \
  -quality 88 splash.jpg

# The preview panel's button: end the preview.
convert -size 32x32 xc:none \
  -fill '#c0392b' -draw 'roundrectangle 1,1 30,30 6,6' \
  -stroke white -strokewidth 4 -draw 'line 10,10 21,21' -draw 'line 21,10 10,21' \
  endpreview.png
