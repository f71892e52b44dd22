#!/usr/bin/env bash
# usage: check_exports.sh LIBRARY REGEX
# Fails when the library defines a dynamic symbol the pattern does not allow.
set -euo pipefail
lib=$1
pattern=$2
extra=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E "$pattern" || true)
if [ -n "$extra" ]; then
  echo "unexpected exports in $lib:"
  echo "$extra"
  exit 1
fi
echo "$(basename "$lib"): exports ok"
