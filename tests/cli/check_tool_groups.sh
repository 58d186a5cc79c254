#!/usr/bin/env bash
# The groups of tools/ include one way only: files/ nothing of tools/ outside
# itself, encoders/ files/ and itself, cli/ any of them. Prints every include
# that goes the wrong way, names a tools header by a path that is not there,
# or names one beside it without its group, as the compiler would still find.
#
# Usage: check_tool_groups.sh TOOLS_DIR
set -uo pipefail

tools=$1
declare -A allowed=([files]="files" [encoders]="files encoders" [cli]="files encoders cli")
failed=0
for group in files encoders cli; do
  for source in "$tools/$group"/*.h "$tools/$group"/*.cpp; do
    while IFS=: read -r line included; do
      if [[ "$included" != */* && -f "$tools/$group/$included" ]]; then
        echo "FAIL: ${source#"$tools"/}:$line includes $included, to be written as $group/$included"
        failed=1
        continue
      fi
      target=${included%%/*}
      # Headers of the core and of libraries are not the groups' concern.
      [ -n "${allowed[$target]+set}" ] || continue
      if [[ " ${allowed[$group]} " != *" $target "* ]]; then
        echo "FAIL: ${source#"$tools"/}:$line includes $included, but $group/ may not include $target/"
        failed=1
      elif [ ! -f "$tools/$included" ]; then
        echo "FAIL: ${source#"$tools"/}:$line includes $included, which is not in tools/"
        failed=1
      fi
    done < <(grep -no '^#include "[^"]*"' "$source" | sed 's/#include "\(.*\)"/\1/')
  done
done
[ "$failed" -eq 0 ] && echo "tools/ groups include one way only"
exit "$failed"
