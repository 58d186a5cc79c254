#!/usr/bin/env bash
# Reads the ELF headers of the built programs back and checks the hardening a
# Debian package gets: PIE, full RELRO, a stack that cannot run code, stack
# canaries, stack clash probes and fortified libc calls.
#
# Usage: check_hardening.sh release|sanitized BINARY...
set -uo pipefail

build=$1
shift
if [ "$build" = sanitized ]; then
  echo "SKIP: sanitizer build; its runtime replaces the libc calls and stack checks under test"
  exit 77
fi
if ! command -v readelf >/dev/null; then
  echo "FAIL: readelf not found: install the Debian package binutils" >&2
  exit 1
fi

failed=0
fail() {
  echo "FAIL: $1: $2" >&2
  failed=1
  this_failed=1
}

for binary in "$@"; do
  [ -n "$binary" ] || continue
  name=$(basename "$binary")
  this_failed=0
  if [ ! -f "$binary" ]; then
    fail "$name" "not built ($binary)"
    continue
  fi
  header=$(readelf --file-header --wide "$binary") || { fail "$name" "not an ELF file"; continue; }
  segments=$(readelf --program-headers --wide "$binary")
  dynamic=$(readelf --dynamic --wide "$binary")
  symbols=$(readelf --dyn-syms --wide "$binary")

  grep -Eq '^ *Type: +DYN' <<<"$header" \
    || fail "$name" "not position-independent (ELF type is not DYN; link with -pie)"
  grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" \
    || fail "$name" "no PIE flag in the dynamic section (link with -pie)"
  grep -Eq '^ *GNU_RELRO ' <<<"$segments" \
    || fail "$name" "no GNU_RELRO segment (link with -z relro)"
  grep -Eq '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" \
    || fail "$name" "only partial RELRO: no BIND_NOW (link with -z now)"
  stack=$(grep -E '^ *GNU_STACK ' <<<"$segments")
  if [ -z "$stack" ]; then
    fail "$name" "no GNU_STACK header, so the stack is executable (link with -z noexecstack)"
  elif grep -Eq '\bRWE\b' <<<"$stack"; then
    fail "$name" "executable stack (GNU_STACK is RWE; link with -z noexecstack)"
  fi
  grep -Eq '\b__stack_chk_fail\b' <<<"$symbols" \
    || fail "$name" "no stack protector (__stack_chk_fail missing; compile with -fstack-protector-strong)"
  grep -Eq '\b__[a-z0-9_]+_chk\b' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" \
    || fail "$name" "no fortified libc call (no __*_chk symbol; compile with -O2 -D_FORTIFY_SOURCE=2)"
  # Stack clash probes leave no mark in the ELF headers; the compiler's
  # record of its options in each unit's debug information tells.
  units=$(readelf --debug-dump=info --dwarf-depth=1 "$binary" 2>/dev/null | grep -E 'DW_AT_producer.*GNU C\+\+')
  if [ -z "$units" ]; then
    fail "$name" "no C++ unit in the debug information to read the options from (build with -g)"
  elif grep -vq -- '-fstack-clash-protection' <<<"$units"; then
    fail "$name" "a unit built without stack clash probes (compile with -fstack-clash-protection)"
  fi
  [ "$this_failed" -eq 0 ] && echo "ok: $name: PIE, full RELRO, non-executable stack, stack protector, stack clash probes, fortified calls"
done
exit "$failed"
