#!/usr/bin/env bash
# usage: build_kit_key_test.sh CHECKOUT
# The cache key of tools/enkit/build_kit names every Debian package the kit is made
# from: the packages of the files it checks for ("need FILE PACKAGE") and the owners of
# the texts the corpus tool reads by default (every file of /usr/share/common-licenses
# and the fortunes), so that a new version of any of them builds a new kit.
set -euo pipefail
script=$1/tools/enkit/build_kit
[ -f "$script" ] || { echo "missing $script"; exit 1; }
command -v dpkg-query >/dev/null || { echo "dpkg-query is missing"; exit 1; }
keyed=$(sed -n '/^packages=(/,/)/p' "$script" | tr '()' '  ' | tr -s ' \t' '\n' | grep -v '^packages=$' |
  grep -v '^$' | sort -u)
[ -n "$keyed" ] || { echo "no packages=(...) list in $script"; exit 1; }
wanted=$(awk '$1 == "need" && NF == 3 {print $3}' "$script")
texts=(/usr/share/games/fortunes/fortunes)
for f in /usr/share/common-licenses/*; do [ -f "$f" ] && texts+=("$f"); done
[ ${#texts[@]} -gt 1 ] || { echo "no text in /usr/share/common-licenses"; exit 1; }
for f in "${texts[@]}"; do
  owner=$(dpkg-query -S "$(realpath "$f")" 2>/dev/null | head -n 1 | cut -d: -f1) ||
    { echo "no package owns $f"; exit 1; }
  wanted+=$'\n'$owner
done
missing=$(comm -23 <(sort -u <<<"$wanted") <(echo "$keyed"))
if [ -n "$missing" ]; then
  echo "build_kit's cache key lacks the packages:"
  echo "$missing"
  exit 1
fi
echo "build_kit's cache key covers $(wc -l <<<"$keyed") packages"
