#!/usr/bin/env bash
# Installs the build into a fresh prefix with `cmake --install` and checks
# what lands there: exactly the expected files, programs that run from the
# prefix, man pages that man finds and formats without a warning, and the
# icons at their sizes.
#
# Usage: check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=$(cat <<'LIST'
bin/velmora-render
bin/velmora-simulator
share/applications/velmora-simulator.desktop
share/icons/hicolor/128x128/apps/velmora-simulator.png
share/icons/hicolor/16x16/apps/velmora-simulator.png
share/icons/hicolor/24x24/apps/velmora-simulator.png
share/icons/hicolor/256x256/apps/velmora-simulator.png
share/icons/hicolor/32x32/apps/velmora-simulator.png
share/icons/hicolor/48x48/apps/velmora-simulator.png
share/icons/hicolor/64x64/apps/velmora-simulator.png
share/icons/hicolor/scalable/apps/velmora-simulator.svg
share/man/man1/velmora-render.1
share/man/man1/velmora-simulator.1
share/metainfo/io.github.velmora.velmora_simulator.metainfo.xml
LIST
)
found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$found" = "$(echo "$expected" | LC_ALL=C sort)" ] ||
  fail "installed files differ from the list:$(diff <(echo "$expected" | LC_ALL=C sort) <(echo "$found") || true)"

for p in velmora-render velmora-simulator; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not executable"
done
out=$("$prefix/bin/velmora-render" --version)
[ "$out" = "velmora-render $version" ] || fail "--version printed '$out'"
work=$(mktemp -d -p "$prefix")
"$prefix/bin/velmora-render" --size 64x48 --method xor --png "$work/installed.png"
"$build/bin/velmora-render" --size 64x48 --method xor --png "$work/built.png"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed renderer draws another PNG"

for page in velmora-render velmora-simulator; do
  located=$(MANPATH="$prefix/share/man" man -w "$page") || fail "man does not find $page"
  [ "$located" = "$prefix/share/man/man1/$page.1" ] || fail "man finds $page at $located"
  warnings=$(MANPATH="$prefix/share/man" MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  text=$(MANPATH="$prefix/share/man" MANWIDTH=80 man "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section"
  done
done
text=$(MANPATH="$prefix/share/man" MANWIDTH=80 man velmora-render 2>/dev/null)
for section in OPTIONS "EXIT STATUS" EXAMPLES "FILES WRITTEN"; do
  grep -q "^$section" <<<"$text" || fail "velmora-render.1 has no $section"
done

for side in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${side}x${side}/apps/velmora-simulator.png
  size=$(identify -format '%wx%h' "$icon") || fail "cannot read $icon"
  [ "$size" = "${side}x${side}" ] || fail "$icon is $size"
done
echo "installed $(echo "$found" | wc -l) files into a fresh prefix; all as expected"
