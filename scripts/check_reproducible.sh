#!/usr/bin/env bash
# Builds the Debian packages twice with scripts/package.sh, the second time
# in another time zone and locale, with another umask and from another
# temporary directory, and checks that every package comes out with the
# same bytes. Where one differs, it names the files inside that differ.
#
# Usage: check_reproducible.sh [WORK_DIR]
#
# Two full builds of the programs: some 7 minutes of processor time, so it
# is not part of scripts/test.sh.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"

"$source_dir/scripts/package.sh" "$work/first" | tail -n 1
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  "$source_dir/scripts/package.sh" "$work/second") | tail -n 1

failed=0
n=0
for first in "$work"/first/*.deb; do
  name=$(basename "$first")
  second=$work/second/$name
  n=$((n + 1))
  if [ ! -f "$second" ]; then echo "only the first build made $name"; failed=1; continue; fi
  if cmp -s "$first" "$second"; then continue; fi
  failed=1
  echo "DIFFERS: $name"
  for side in first second; do
    mkdir -p "$work/unpacked/$side/$name"
    dpkg-deb -R "$work/$side/$name" "$work/unpacked/$side/$name"
  done
  diff -r -q "$work/unpacked/first/$name" "$work/unpacked/second/$name" || true
done
[ "$n" -gt 0 ] || { echo "no packages were built"; exit 1; }
[ "$failed" -eq 0 ] && echo "all $n packages byte-identical in two builds: $(cd "$work/first" && ls ./*.deb | tr '\n' ' ')"
exit "$failed"
