#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, has lintian look at it,
# installs it with apt-get and checks what the system then holds: exactly the
# package's files, stripped programs, the renderer drawing what the build's
# draws, man pages that man finds, valid desktop entry and metainfo, and the
# window showing its picture on an X server of its own. Then purges the
# package and checks that nothing of it is left.
#
# A velmora-simulator installed before the test is removed first, as the
# package cannot be installed beside it.
#
# Installing needs root or sudo without a password; with neither the test is
# skipped (exit status 77).
#
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
package=velmora-simulator
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "SKIP: installing the package needs root or sudo without a password"
  exit 77
fi
for tool in lintian dpkg-shlibdeps Xvfb import convert desktop-file-validate appstreamcli man readelf; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/deps.sh"
done

# The dpkg lock may be held for a while by another apt run.
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=120 "$@"
}
is_installed() {
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"
}

work=$(mktemp -d)
# apt reads a local package as its own unprivileged user.
chmod 755 "$work"
xvfb='' simulator='' installed=''
cleanup() {
  local status=$?
  if [ -n "$simulator" ]; then kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  # A failed run must not leave the package on the system.
  if [ -n "$installed" ]; then apt_get remove --purge -y "$package" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The package and its control fields.
deb=$("$source_dir/scripts/package.sh" "$build" "$work" | tail -n 1)
[ "$deb" = "$work/${package}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "scripts/package.sh made '$deb'"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
# The first two are what only the window's run time shows; the Qt and
# libUEMF libraries come from dpkg-shlibdeps and prove that it ran.
for dependency in fonts-ipafont-gothic 'fonts-liberation|fonts-liberation2' \
  libqt6widgets6 libqt6gui6 libuemf0 libc6; do
  grep -qxF "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $(field Depends)"
done

# lintian is the slow part, so it runs once; its warnings are shown, errors fail.
lint_status=0
lint=$(lintian "$deb" 2>"$work/lintian.err") || lint_status=$?
[ -z "$lint" ] || echo "$lint"
if grep -q '^E:' <<<"$lint"; then fail "lintian reports errors"; fi
[ "$lint_status" -eq 0 ] || fail "lintian failed with status $lint_status: $(cat "$work/lintian.err")"

if is_installed; then
  echo "removing the installed $package $(dpkg-query -W -f='${Version}' "$package") first"
  apt_get remove --purge -y "$package" >/dev/null
fi
installed=1
apt_get install -y "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
is_installed || fail "$package is not installed after apt-get install"
[ "$(dpkg-query -W -f='${Version}' "$package")" = "$version" ] || fail "another version is installed"

expected=$(LC_ALL=C sort <<LIST
/usr/bin/velmora-render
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
/usr/share/man/man1/velmora-render.1.gz
/usr/share/man/man1/velmora-simulator.1.gz
/usr/share/metainfo/io.github.velmora.VelmoraSimulator.metainfo.xml
LIST
)
listed=$(dpkg -L "$package")
files=$(while read -r path; do [ -d "$path" ] || echo "$path"; done <<<"$listed" | LC_ALL=C sort)
[ "$files" = "$expected" ] ||
  fail "dpkg -L lists other files:$(diff <(echo "$expected") <(echo "$files") || true)"
while read -r path; do [ -f "$path" ] || fail "$path is listed but not there"; done <<<"$files"

# The files come from the sources unchanged, the man pages only compressed.
cmp -s /usr/share/applications/velmora-simulator.desktop "$source_dir/resources/velmora-simulator.desktop" ||
  fail "the installed desktop entry differs from resources/"
cmp -s /usr/share/metainfo/io.github.velmora.VelmoraSimulator.metainfo.xml \
  "$source_dir/resources/io.github.velmora.VelmoraSimulator.metainfo.xml" ||
  fail "the installed metainfo differs from resources/"
for page in velmora-render velmora-simulator; do
  cmp -s <(zcat "/usr/share/man/man1/$page.1.gz") "$source_dir/resources/$page.1" ||
    fail "$page.1.gz does not unpack to resources/$page.1"
done

for program in velmora-render velmora-simulator; do
  sections=$(readelf -S --wide "/usr/bin/$program")
  if grep -qE '\.symtab|\.debug_' <<<"$sections"; then fail "/usr/bin/$program is not stripped"; fi
done
out=$(/usr/bin/velmora-render --version)
[ "$out" = "velmora-render $version" ] || fail "--version printed '$out'"
/usr/bin/velmora-render --size 64x48 --method xor --png "$work/installed.png"
"$build/bin/velmora-render" --size 64x48 --method xor --png "$work/built.png"
cmp -s "$work/installed.png" "$work/built.png" || fail "the installed renderer draws another PNG"

for page in velmora-render velmora-simulator; do
  located=$(env -u MANPATH man -w "$page") || fail "man does not find $page"
  [ "$located" = "/usr/share/man/man1/$page.1.gz" ] || fail "man finds $page at $located"
  warnings=$(env -u MANPATH MANWIDTH=80 man --warnings "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done

desktop=$(desktop-file-validate /usr/share/applications/velmora-simulator.desktop 2>&1) ||
  fail "desktop-file-validate: $desktop"
if grep -qE 'error:|warning:' <<<"$desktop"; then fail "desktop-file-validate: $desktop"; fi
metainfo=$(appstreamcli validate --no-net --strict /usr/share/metainfo/io.github.velmora.VelmoraSimulator.metainfo.xml 2>&1) ||
  fail "appstreamcli validate: $metainfo"

# The installed window on an X server of the test's own, on the first display
# from 401 up that nobody uses; the window tests take the ones below.
display=''
for n in $(seq 401 499); do
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    if [ -S "/tmp/.X11-unix/X$n" ] || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
    sleep 0.1
  done
  # Another server may have taken the number meanwhile; this one then ends.
  if [ -S "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb" 2>/dev/null; then display=:$n; break; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=''
done
[ -n "$display" ] || fail "no X server could be started on the displays 401 to 499: $(cat "$work/xvfb.log")"

env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  /usr/bin/velmora-simulator >"$work/simulator.log" 2>&1 &
simulator=$!
# The colour-merge picture at start is mostly the sheets' dark blue.
count=0
for _ in $(seq 60); do
  kill -0 "$simulator" 2>/dev/null ||
    fail "velmora-simulator ended before showing its picture: $(cat "$work/simulator.log")"
  if DISPLAY=$display import -window root png:"$work/screen.png" 2>/dev/null; then
    count=$(convert "$work/screen.png" -format %c histogram:info:- |
      awk '/ #000079 /{sub(":", "", $1); print $1}')
    count=${count:-0}
    [ "$count" -gt 10000 ] && break
  fi
  sleep 0.5
done
[ "$count" -gt 10000 ] ||
  fail "the screen shows $count pixels of #000079, not the picture: $(cat "$work/simulator.log")"
kill "$simulator"
wait "$simulator" 2>/dev/null || true
simulator=''

apt_get remove --purge -y "$package" >/dev/null
installed=''
# Purged, dpkg forgets the package, or at most keeps it as not installed;
# a removal that left its configuration behind would show here.
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
case $status in '' | *not-installed) ;; *) fail "after purging dpkg has $package as '$status'" ;; esac
while read -r path; do [ ! -e "$path" ] || fail "$path is left after purging"; done <<<"$files"
[ ! -e /usr/share/doc/$package ] || fail "/usr/share/doc/$package is left after purging"
echo "installed, ran and purged $(basename "$deb"): $(wc -l <<<"$files") files; the window showed $count pixels of #000079"
