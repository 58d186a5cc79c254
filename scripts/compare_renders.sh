#!/usr/bin/env bash
# Renders a table of settings with two builds of velmora-render and checks
# that every EMF and SVG comes out byte for byte the same and every PNG
# with the same pixels (byte for byte where the two builds' PNG writers
# agree; read by Python's PIL where they do not): the check to run before
# and after a change that must not change any picture.
#
# Usage: scripts/compare_renders.sh OLD_RENDER NEW_RENDER
set -euo pipefail
old=$1
new=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# rotation ratio density pattern method size
settings=(
  "10 0 40 hex merge 698x621"
  "10 0 40 hex xor 698x621"
  "0 30 80 hex merge 698x621"
  "0 30 80 hex xor 1024x1024"
  "10 0 80 square merge 698x621"
  "90 0 16 hex merge 500x700"
  "360 30 10 square xor 333x211"
  "180 15 64 hex merge 1000x1000"
  "45 7 57 square merge 257x257"
  "300 22 33 hex xor 2160x2160"
  "1 29 79 square xor 698x621"
  "200 3 80 hex merge 2160x2160"
  "17 0 70 hex merge 1x1"
  "359 30 80 square merge 4000x4000"
)
failed=0
n=0
pixels_only=0
for s in "${settings[@]}"; do
  read -r rotation ratio density pattern method size <<<"$s"
  for side in old new; do
    render=$old
    [ "$side" = new ] && render=$new
    "$render" --rotation "$rotation" --ratio "$ratio" --density "$density" --pattern "$pattern" \
      --method "$method" --size "$size" --png "$out/$side.png" --emf "$out/$side.emf" \
      --svg "$out/$side.svg"
  done
  for ext in png emf svg; do
    if ! cmp -s "$out/old.$ext" "$out/new.$ext"; then
      if [ "$ext" = png ] && /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(f) for f in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.convert("RGB").tobytes() == b.convert("RGB").tobytes() else 1)
' "$out/old.png" "$out/new.png"; then
        pixels_only=$((pixels_only + 1))
        continue
      fi
      echo "DIFFERS: $ext for $s"
      failed=1
    fi
  done
  n=$((n + 1))
done
[ "$failed" -eq 0 ] && echo "all $n settings: EMF and SVG byte-identical, PNG pixel-identical" \
  "($pixels_only of the PNGs in other bytes)"
exit "$failed"
