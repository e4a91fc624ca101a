#!/usr/bin/env bash
# Regenerates the application icons from one drawing (ImageMagick + Python).
# The outputs are committed; run this only after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 512 px master: a billiard ball on table felt.
convert -size 512x512 xc:none \
  -fill '#0e5a3a' -draw 'roundrectangle 16,16 495,495 96,96' \
  -fill '#13794e' -draw 'roundrectangle 40,40 471,471 76,76' \
  -fill '#0b0f14' -draw 'circle 256,262 256,92' \
  -fill '#2a3440' -draw 'circle 214,200 214,176' \
  -fill '#f7f3e8' -draw 'circle 256,262 256,176' \
  -fill '#0b0f14' -font DejaVu-Sans-Bold -pointsize 132 -gravity center -annotate +0+8 'B' \
  "PNG32:$tmp/master.png"

for s in 16 24 32 48 64 128 256 512; do
  convert "$tmp/master.png" -resize ${s}x${s} -strip "PNG32:$tmp/$s.png"
done
cp "$tmp/32.png" 32x32.png
cp "$tmp/128.png" 128x128.png
cp "$tmp/256.png" 128x128@2x.png

python3 - "$tmp" <<'PY'
import struct, sys, os
tmp = sys.argv[1]
def png(s): return open(os.path.join(tmp, f"{s}.png"), "rb").read()

# Windows icon: six PNG-compressed 32-bit images, 32x32 first.
sizes = [32, 16, 24, 48, 64, 256]
images = [png(s) for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("icon.ico", "wb").write(out + b"".join(images))

# macOS icon: PNG entries.
entries = [(b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)]
body = b"".join(t + struct.pack(">I", 8 + len(png(s))) + png(s) for t, s in entries)
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
