#!/usr/bin/env bash
# Draws the console's desktop icon (256 x 256 PNG) with ImageMagick, in the
# colours of its splash: a screen split into play windows. The result is
# committed; run this again after a change here.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#0b1e3f' -draw 'roundrectangle 8,24 248,200 18,18' \
  -fill '#e8a33d' -draw 'rectangle 26,42 122,120' \
  -fill '#3fa7d6' -draw 'rectangle 130,42 230,120' \
  -fill '#59c36a' -draw 'rectangle 26,128 230,164' \
  -fill '#d65a5a' -draw 'rectangle 26,170 230,182' \
  -fill white -draw 'circle 74,81 74,99' -fill '#e8a33d' -draw 'polygon 69,71 69,91 85,81' \
  -fill white -draw 'rectangle 142,58 218,64' -draw 'rectangle 142,74 204,80' -draw 'rectangle 142,90 212,96' \
  -fill '#0b1e3f' -draw 'rectangle 116,200 140,224' -draw 'roundrectangle 72,222 184,236 6,6' \
  quorvel.png
