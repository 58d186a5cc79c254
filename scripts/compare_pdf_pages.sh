#!/usr/bin/env bash
# Renders a table of printed pages with two builds of velmora-render and
# compares them as poppler draws them, where their bytes may rightly differ
# (another PDF writer, another creation date): the same page sizes, the
# caption's words at the same places (to 0.01 pt), and the pages at 150 dpi
# with no pixel turned from dark to light or back (grey differing by half or
# more), counting the pixels that differ at all, which the antialiased
# edges of the text and of a few holes may: up to BOUND a page (default
# 2500; the text alone, some 40 glyphs, accounts for most of them).
#
# Usage: scripts/compare_pdf_pages.sh OLD_RENDER NEW_RENDER [BOUND]
# Needs poppler-utils and ImageMagick's compare.
set -euo pipefail
old=$1
new=$2
bound=${3:-2500}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# arguments of one PDF
settings=(
  "--page A4 --sheet fixed --rotation 14 --density 30"
  "--page A4"
  "--page A4 --bare"
  "--page A3 --pattern square --method xor"
  "--page Letter --sheet moving --rotation 33"
  "--pitch-mm 4"
  "--pitch-mm 0.1 --density 80"
  "--pitch-mm 1 --density 10 --bare --sheet fixed"
  "--pitch-mm 3.175 --ratio 7 --rotation 3"
)
failed=0
for s in "${settings[@]}"; do
  for side in old new; do
    render=$old
    [ "$side" = new ] && render=$new
    # shellcheck disable=SC2086
    "$render" $s --pdf "$out/$side.pdf"
    pdfinfo "$out/$side.pdf" | grep -E '^(Pages|Page size):' >"$out/$side.info"
    pdftotext -bbox "$out/$side.pdf" - 2>/dev/null | awk -F'"' '/<word / { print $2, $4, $6, $8, $9 }' >"$out/$side.words"
    rm -f "$out/$side"-*.pgm
    pdftoppm -gray -r 150 "$out/$side.pdf" "$out/$side"
  done
  line="$s:"
  if ! cmp -s "$out/old.info" "$out/new.info"; then
    line+=" page sizes differ ($(tr '\n' ' ' <"$out/old.info")/ $(tr '\n' ' ' <"$out/new.info"))"
    failed=1
  fi
  # The same words in the same order, each box's edges within 0.01 pt.
  words=$(paste -d' ' "$out/old.words" "$out/new.words" | awk '
    { if ($5 != $10) bad = 1; for (i = 1; i <= 4; i++) { d = $i - $(i + 5); if (d < 0) d = -d; if (d > m) m = d } }
    END { printf "%d %.4f %d", NR, m, bad }')
  read -r count shift bad <<<"$words"
  if [ "$(wc -l <"$out/old.words")" != "$(wc -l <"$out/new.words")" ] || [ "$bad" != 0 ] ||
    awk -v m="$shift" 'BEGIN { exit !(m > 0.01) }'; then
    line+=" words differ;"
    failed=1
  fi
  line+=" $count words within $shift pt;"
  for page in "$out"/old-*.pgm; do
    other=${page/old-/new-}
    read -r w h <<<"$(identify -format '%w %h' "$page")"
    differing=$(compare -metric AE "$page" "$other" null: 2>&1 || true)
    flipped=$(compare -metric AE -fuzz 50% "$page" "$other" null: 2>&1 || true)
    line+=" page ${page##*-} ${w}x${h}: $differing differing, $flipped flipped;"
    if [ "$flipped" != 0 ] || [ "$differing" -gt "$bound" ]; then failed=1; fi
  done
  echo "$line"
done
[ "$failed" -eq 0 ] && echo "Every page alike: sizes, words and pixels within the bound"
exit "$failed"
