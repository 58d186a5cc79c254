#!/usr/bin/env bash
# Builds the Debian packages with scripts/package.sh (dpkg-buildpackage from
# the source tree), has lintian --pedantic look at the .changes, runs the
# packages' autopkgtests (debian/tests) on this system, and checks what the
# system then holds: exactly each package's files, stripped programs with
# their debugging symbols in the -dbgsym packages, the renderer drawing what
# the build's draws, man pages that man finds, valid desktop entry and
# metainfo. Then purges the packages and checks that nothing of them is left.
#
# Packages of the same names installed before the test are removed first.
#
# Installing needs root or sudo without a password; with neither the test is
# skipped (exit status 77).
#
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
packages=(velmora-simulator velmora-render)
arch=$(dpkg --print-architecture)
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "SKIP: installing the packages needs root or sudo without a password"
  exit 77
fi
for tool in dpkg-buildpackage lintian autopkgtest desktop-file-validate appstreamcli man readelf; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/deps.sh"
done

# The dpkg lock may be held for a while by another apt run.
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=120 "$@"
}
installed_version() {
  dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p'
}
purge_all() {
  local present=() p
  for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
    [ -z "$(installed_version "$p")" ] || present+=("$p")
  done
  [ ${#present[@]} -eq 0 ] || apt_get remove --purge -y "${present[@]}" >/dev/null
}

work=$(mktemp -d)
# apt reads local packages as its own unprivileged user.
chmod 755 "$work"
installed=''
cleanup() {
  local status=$?
  # A failed run must not leave the packages on the system.
  if [ -n "$installed" ]; then purge_all >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The packages: two programs, each with its debugging symbols.
changes=$("$source_dir/scripts/package.sh" "$work" | tail -n 1)
[ "$changes" = "$work/velmora-simulator_${version}_$arch.changes" ] ||
  fail "scripts/package.sh made '$changes'"
declare -A deb
for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
  # debhelper names the debugging symbols' packages .ddeb.
  for ext in deb ddeb; do
    [ ! -f "$work/${p}_${version}_$arch.$ext" ] || deb[$p]=$work/${p}_${version}_$arch.$ext
  done
  [ -n "${deb[$p]:-}" ] || fail "no package $p beside $(basename "$changes"): $(ls "$work")"
  grep -qF " $(basename "${deb[$p]}")" "$changes" || fail "$(basename "$changes") does not list $p"
done
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
for p in "${packages[@]}"; do
  [ "$(field "$p" Package)" = "$p" ] || fail "Package: $(field "$p" Package)"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p's Version: $(field "$p" Version)"
  [ "$(field "$p" Section)" = graphics ] || fail "$p's Section: $(field "$p" Section)"
  [ "$(field "$p" Priority)" = optional ] || fail "$p's Priority: $(field "$p" Priority)"
  [ -n "$(field "$p" Maintainer)" ] || fail "$p has no Maintainer"
  [ -n "$(field "$p" Homepage)" ] || fail "$p has no Homepage"
done
depends() { field "$1" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//'; }
# Fonts and the like are what only the programs' run time shows; the
# libraries come from dpkg-shlibdeps and prove that it ran. The renderer
# sets the printed sheets' captions in Liberation Sans and needs neither the
# widgets nor the window's Japanese font.
for want in "velmora-simulator fonts-ipafont-gothic fonts-liberation|fonts-liberation2 libqt6widgets6 libqt6gui6 libuemf0 libc6" \
  "velmora-render fonts-liberation|fonts-liberation2 libqt6gui6 libqt6core6 libuemf0 libdxflib3 libgif7 libc6"; do
  read -r p wanted <<<"$want"
  list=$(depends "$p")
  for dependency in $wanted; do
    grep -qxF "$dependency" <<<"$list" || fail "$p's Depends lacks $dependency: $(field "$p" Depends)"
  done
done
for unwanted in libqt6widgets6 fonts-ipafont-gothic libxcb1; do
  if grep -qxF "$unwanted" <<<"$(depends velmora-render)"; then
    fail "velmora-render depends on $unwanted: $(field velmora-render Depends)"
  fi
done

# lintian is slow, so it runs once; its output is shown, and errors and
# warnings fail (debian/*.lintian-overrides says why a tag is overridden).
lint_status=0
lint=$(lintian --pedantic --info "$changes" 2>"$work/lintian.err") || lint_status=$?
[ -z "$lint" ] || echo "$lint"
if grep -qE '^[EW]:' <<<"$lint"; then fail "lintian reports errors or warnings"; fi
[ "$lint_status" -eq 0 ] || fail "lintian failed with status $lint_status: $(cat "$work/lintian.err")"

purge_all
installed=1
# The packages' own tests on this system (the null testbed): autopkgtest
# installs the packages and what the tests depend on, and runs debian/tests
# from a copy of debian/, all a test reads of the source.
mkdir "$work/tests-source"
cp -r "$source_dir/debian" "$work/tests-source/"
autopkgtest_status=0
autopkgtest --output-dir "$work/autopkgtest" "$work/tests-source/" \
  "${deb[velmora-simulator]}" "${deb[velmora-render]}" -- null >"$work/autopkgtest.log" 2>&1 ||
  autopkgtest_status=$?
summary=$(cat "$work/autopkgtest/summary" 2>/dev/null || true)
echo "autopkgtest:"
echo "$summary"
if [ "$autopkgtest_status" -ne 0 ]; then
  cat "$work/autopkgtest.log" >&2
  fail "autopkgtest failed with status $autopkgtest_status"
fi
for t in render window; do
  grep -qE "^$t +PASS" <<<"$summary" || fail "autopkgtest did not pass $t"
done

# apt takes a local package by its name ending in .deb only.
mkdir "$work/install"
for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
  cp "${deb[$p]}" "$work/install/${p}_${version}_$arch.deb"
done
apt_get install -y "$work"/install/*.deb >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
  [ "$(installed_version "$p")" = "$version" ] || fail "$p $version is not installed after apt-get install"
done

files_of() {
  while read -r path; do [ -d "$path" ] || echo "$path"; done < <(dpkg -L "$1") | LC_ALL=C sort
}
expect() {
  local p=$1 expected files
  expected=$(LC_ALL=C sort)
  files=$(files_of "$p")
  [ "$files" = "$expected" ] ||
    fail "dpkg -L $p lists other files:$(diff <(echo "$expected") <(echo "$files") || true)"
  while read -r path; do [ -f "$path" ] || fail "$path is listed but not there"; done <<<"$files"
}
expect velmora-simulator <<LIST
/usr/bin/velmora-simulator
/usr/share/applications/velmora-simulator.desktop
/usr/share/doc/velmora-simulator/changelog.gz
/usr/share/doc/velmora-simulator/copyright
/usr/share/icons/hicolor/128x128/apps/velmora-simulator.png
/usr/share/icons/hicolor/16x16/apps/velmora-simulator.png
/usr/share/icons/hicolor/24x24/apps/velmora-simulator.png
/usr/share/icons/hicolor/256x256/apps/velmora-simulator.png
/usr/share/icons/hicolor/32x32/apps/velmora-simulator.png
/usr/share/icons/hicolor/48x48/apps/velmora-simulator.png
/usr/share/icons/hicolor/64x64/apps/velmora-simulator.png
/usr/share/icons/hicolor/scalable/apps/velmora-simulator.svg
/usr/share/man/man1/velmora-simulator.1.gz
/usr/share/metainfo/io.github.velmora.velmora_simulator.metainfo.xml
LIST
expect velmora-render <<LIST
/usr/bin/velmora-render
/usr/share/doc/velmora-render/changelog.gz
/usr/share/doc/velmora-render/copyright
/usr/share/man/man1/velmora-render.1.gz
LIST

# The files come from the sources unchanged, the man pages only compressed.
cmp -s /usr/share/applications/velmora-simulator.desktop "$source_dir/resources/velmora-simulator.desktop" ||
  fail "the installed desktop entry differs from resources/"
cmp -s /usr/share/metainfo/io.github.velmora.velmora_simulator.metainfo.xml \
  "$source_dir/resources/io.github.velmora.velmora_simulator.metainfo.xml" ||
  fail "the installed metainfo differs from resources/"
for p in "${packages[@]}"; do
  cmp -s <(zcat "/usr/share/man/man1/$p.1.gz") "$source_dir/resources/$p.1" ||
    fail "$p.1.gz does not unpack to resources/$p.1"
  cmp -s "/usr/share/doc/$p/copyright" "$source_dir/debian/copyright" ||
    fail "/usr/share/doc/$p/copyright differs from debian/copyright"
done

# Stripped programs, whose debugging information the -dbgsym package holds
# under the program's build id, where gdb looks for it.
for p in "${packages[@]}"; do
  sections=$(readelf -S --wide "/usr/bin/$p")
  if grep -qE '\.symtab|\.debug_' <<<"$sections"; then fail "/usr/bin/$p is not stripped"; fi
  id=$(readelf -n "/usr/bin/$p" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || fail "/usr/bin/$p has no build id"
  debug=/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  grep -qxF "$debug" <<<"$(files_of "$p-dbgsym")" || fail "$p-dbgsym has no $debug"
  readelf -S --wide "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "$debug has no debugging information"
done

out=$(/usr/bin/velmora-render --version)
[ "$out" = "velmora-render $version" ] || fail "--version printed '$out'"
/usr/bin/velmora-render --size 64x48 --method xor --png "$work/installed.png"
"$build/bin/velmora-render" --size 64x48 --method xor --png "$work/built.png"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed renderer draws another PNG"

for p in "${packages[@]}"; do
  located=$(env -u MANPATH man -w "$p") || fail "man does not find $p"
  [ "$located" = "/usr/share/man/man1/$p.1.gz" ] || fail "man finds $p at $located"
  warnings=$(env -u MANPATH MANWIDTH=80 man --warnings "$p" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$p.1: $warnings"
done

desktop=$(desktop-file-validate /usr/share/applications/velmora-simulator.desktop 2>&1) ||
  fail "desktop-file-validate: $desktop"
if grep -qE 'error:|warning:|hint:' <<<"$desktop"; then fail "desktop-file-validate: $desktop"; fi
metainfo=$(appstreamcli validate --no-net --pedantic --strict \
  /usr/share/metainfo/io.github.velmora.velmora_simulator.metainfo.xml 2>&1) ||
  fail "appstreamcli validate: $metainfo"
if grep -qE '^[EWIP]:' <<<"$metainfo"; then fail "appstreamcli validate: $metainfo"; fi

all_files=$(for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do files_of "$p"; done)
purge_all
installed=''
# Purged, dpkg forgets a package, or at most keeps it as not installed; a
# removal that left its configuration behind would show here.
for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case $status in '' | *not-installed) ;; *) fail "after purging dpkg has $p as '$status'" ;; esac
  [ ! -e "/usr/share/doc/$p" ] || fail "/usr/share/doc/$p is left after purging"
done
while read -r path; do [ ! -e "$path" ] || fail "$path is left after purging"; done <<<"$all_files"
sizes=$(for p in "${packages[@]}" "${packages[@]/%/-dbgsym}"; do
  printf '%s %s KiB; ' "$p" "$(dpkg-deb -f "${deb[$p]}" Installed-Size)"; done)
echo "built, linted, tested, installed and purged $(basename "$changes"): ${sizes% }"
