#!/usr/bin/env bash
# usage: check_exports.sh LIBRARY [NAME...]
# With names: the library defines every one of them as a dynamic symbol and nothing
# else. Without names (the library's functions have not landed yet): it defines none.
set -euo pipefail
lib=$1
shift
# Version nodes (absolute symbols) are not functions; "@VERSION" suffixes are dropped.
exported=$(nm -D --defined-only "$lib" | awk 'NF >= 3 && $2 != "A" {sub(/@.*/, "", $3); print $3}' | sort -u)
if [ $# -eq 0 ]; then
  if [ -n "$exported" ]; then
    echo "$(basename "$lib") exports names the check does not list yet:"
    echo "$exported"
    exit 1
  fi
  echo "$(basename "$lib"): nothing is exported yet"
  exit 0
fi
expected=$(printf '%s\n' "$@" | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$exported"))
extra=$(comm -13 <(echo "$expected") <(echo "$exported"))
status=0
if [ -n "$missing" ]; then
  echo "missing exports in $lib:"
  echo "$missing"
  status=1
fi
if [ -n "$extra" ]; then
  echo "unexpected exports in $lib:"
  echo "$extra"
  status=1
fi
[ $status -eq 0 ] && echo "$(basename "$lib"): exports ok ($# names)"
exit $status
