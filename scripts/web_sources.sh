#!/usr/bin/env bash
# Fetches and unpacks Debian's sources of the C libraries the web edition's
# file writers compile to WebAssembly (zlib, giflib, dxflib), of the very
# Debian versions of the development packages installed for the native
# build (scripts/deps.sh), so that both link the same code, into the folder given (the web build's
# _debian-sources by default). Kept when present: a second run does nothing.
#
# apt-get reads deb-src lines of our own, made from the system's Debian deb
# lines, with package lists and downloads in that folder, so the system's
# apt state is neither read for sources nor changed. apt checks the lists'
# signatures against the system's Debian keyring and every file against the
# signed lists; dpkg-source unpacks them with Debian's patches applied.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build-web/_debian-sources}")
# Source package, and the binary package whose version it must have.
packages=(zlib giflib dxflib)
declare -A binary=([zlib]=zlib1g-dev [giflib]=libgif-dev [dxflib]=libdxflib-dev)

done_all=1
for p in "${packages[@]}"; do [ -f "$dir/$p.unpacked" ] || done_all=0; done
[ "$done_all" -eq 1 ] && exit 0

apt_dir=$dir/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
# The system's Debian stanzas (deb822 or one-line), as source stanzas.
list=$apt_dir/sources.list.d/debian.sources
: >"$list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -q 'debian' "$f" || continue
  sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$list"
  echo >>"$list"
done
one_line=$apt_dir/sources.list
: >"$one_line"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  grep -E '^deb[[:space:]].*debian' "$f" | sed -e 's/^deb[[:space:]]/deb-src /' >>"$one_line" || true
done
if [ ! -s "$list" ] && [ ! -s "$one_line" ]; then
  echo "web_sources.sh: no Debian deb lines in /etc/apt to take the sources from" >&2
  exit 1
fi

apt=(apt-get -q -o "Dir::Etc::SourceList=$one_line" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
     -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# apt downloads as its own unprivileged user when run as root; that user
# cannot write into a build folder, so root downloads here as itself.
if [ "$(id -u)" -eq 0 ]; then apt+=(-o APT::Sandbox::User=root); fi
"${apt[@]}" update
cd "$dir"
for p in "${packages[@]}"; do
  [ -f "$p.unpacked" ] && continue
  rm -rf "$p" "$p".*
  mkdir "$p.tmp"
  version=$(dpkg-query -W -f '${source:Version}' "${binary[$p]}")
  (cd "$p.tmp" && "${apt[@]}" source "$p=$version")
  # The unpacked tree is the only folder apt-get source leaves.
  tree=$(find "$p.tmp" -mindepth 1 -maxdepth 1 -type d)
  mv "$tree" "$p"
  # The release unpacked, as Debian names it (upstream version, revision).
  basename "$(ls "$p.tmp"/*.dsc)" .dsc >"$p.unpacked"
  rm -rf "$p.tmp"
done
