#!/usr/bin/env bash
# usage: build_kit_relative_tools_test.sh CHECKOUT
# tools/enkit/build_kit gives the same cache key for a tools folder named relative to the
# working folder as for the same folder named absolutely: the key reads the compilers from
# the folder's CMake cache, which a relative name lost once the key's work left the
# working folder.
set -euo pipefail
script=$(realpath "$1")/tools/enkit/build_kit
[ -x "$script" ] || { echo "missing $script"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
relative=$("$script" --print-key --tools tools 2>"$work/relative.err")
absolute=$("$script" --print-key --tools "$work/tools" 2>"$work/absolute.err")
status=0
if [ -s "$work/relative.err" ]; then
  echo "build_kit --tools tools complained:"
  cat "$work/relative.err"
  status=1
fi
if [ "$relative" != "$absolute" ]; then
  echo "keys differ: relative $(head -n 1 <<<"$relative"), absolute $(head -n 1 <<<"$absolute")"
  diff <(echo "$relative") <(echo "$absolute") || true
  status=1
fi
[ $status -ne 0 ] || echo "one key for both names: $(head -n 1 <<<"$absolute")"
exit $status
