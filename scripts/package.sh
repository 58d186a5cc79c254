#!/usr/bin/env bash
# Builds the Debian source package and the binary packages velmora-simulator,
# velmora-render and their -dbgsym with dpkg-buildpackage from a copy of the
# source tree (debian/ says what goes into them), and prints the path of the
# .changes file, which lists them, as the last line.
#
# Usage: package.sh [OUTPUT_DIR]
#
# OUTPUT_DIR defaults to build-deb/ in the source tree. The packages, the
# source package (.dsc and .tar.xz), the .changes and the .buildinfo go there, replacing those of an earlier
# run of the same version; the build itself happens in a temporary
# directory, so the tree and its build folders are left as they were. It is
# a full build of the programs: scripts/build.sh's builds are not reused,
# as a package must be made from the source alone.
set -euo pipefail
fail() { echo "package.sh: $*" >&2; exit 1; }

source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source_dir/build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in dpkg-buildpackage dpkg-checkbuilddeps dh; do
  command -v "$tool" >/dev/null || fail "$tool not found: install it with scripts/deps.sh"
done
(cd "$source_dir" && dpkg-checkbuilddeps) || fail "build dependencies are missing: run scripts/deps.sh"

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The directory's name is the same in every run: the build path that is
# left in the debugging information is mapped to "." by dpkg's flags, but
# two runs with the same name also leave nothing else to tell them apart.
tree=$work/velmora-simulator-$version
mkdir "$tree"
# What a fresh clone holds, plus any change not yet committed; without git,
# the tree without its build folders.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$source_dir" --exclude='./.git' --exclude='./build*' --exclude='./obj-*' -cf - . |
    tar -xf - -C "$tree"
fi

# Every file dated as the changelog's entry: dpkg clamps only the dates
# later than that, so a checkout older than the entry would otherwise put
# its own dates into the packages.
timestamp=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
find "$tree" -exec touch -h -d "@$timestamp" {} +

# Source and binaries, so that lintian sees debian/ too. -J: as many jobs as
# processors, unless DEB_BUILD_OPTIONS says otherwise.
(cd "$tree" && dpkg-buildpackage -us -uc -J"$(nproc)") >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log" >&2; fail "dpkg-buildpackage failed (the end of its output is above)"; }

changes=$work/velmora-simulator_${version}_$(dpkg --print-architecture).changes
[ -f "$changes" ] || { tail -n 30 "$work/build.log" >&2; fail "dpkg-buildpackage made no $(basename "$changes")"; }
# The files the .changes lists (the packages, the source package and the
# .buildinfo), then itself.
files=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes")
[ -n "$files" ] || fail "$(basename "$changes") lists no files"
for f in $files; do
  mv -f "$work/$f" "$out/$f"
  chmod 644 "$out/$f"
done
mv -f "$changes" "$out/"
chmod 644 "$out/$(basename "$changes")"
echo "$out/$(basename "$changes")"
