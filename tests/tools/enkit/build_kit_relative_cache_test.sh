#!/usr/bin/env bash
# usage: build_kit_relative_cache_test.sh CHECKOUT
# With YK_EN_KIT_CACHE named relative to the working folder, the link tools/enkit/build_kit
# makes to a kit of its cache (here one already there, so nothing is built) leads to
# that kit from wherever the link lies.
set -euo pipefail
script=$(realpath "$1")/tools/enkit/build_kit
[ -x "$script" ] || { echo "missing $script"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
key=$("$script" --print-key --tools "$work/tools" | sed -n 1p)
mkdir -p "cache/en-kit-$key"
echo "# stand-in" >"cache/en-kit-$key/eval.cfg"
touch "cache/en-kit-$key/complete"
YK_EN_KIT_CACHE=cache "$script" --tools "$work/tools" --link out/en_kit
if [ ! -f out/en_kit/eval.cfg ]; then
  echo "out/en_kit -> $(readlink out/en_kit) does not lead to the kit"
  exit 1
fi
echo "out/en_kit -> $(readlink out/en_kit)"
