#!/usr/bin/env bash
# usage: jobs_option_test.sh CHECKOUT ENKIT_CORPUS
# build_kit and enkit_corpus take --jobs as a whole number from 1 and refuse anything else
# at once with status 2 (a fraction was cut to its whole part, 0 failed minutes later).
set -uo pipefail
script=$(realpath "$1")/tools/enkit/build_kit
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
expect() {  # expected-status command...
  local want=$1 got
  shift
  "$@" >"$work/out" 2>"$work/err"
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "$* gave status $got, want $want: $(cat "$work/err")"
    status=1
  fi
}
for bad in 0 00 1.5 -1 abc ''; do
  expect 2 "$script" --print-key --tools "$work/tools" --jobs "$bad"
  grep -q "build_kit: --jobs wants a whole number from 1" "$work/err" || { echo "build_kit --jobs '$bad': $(cat "$work/err")"; status=1; }
  # Accepted, the program would build a whole corpus: the time limit ends that at once.
  expect 2 timeout 10 "$corpus" --out "$work/corpus" --jobs "$bad"
  [ ! -e "$work/corpus" ] || { echo "enkit_corpus --jobs '$bad' wrote $work/corpus"; status=1; }
done
expect 0 "$script" --print-key --tools "$work/tools" --jobs 3
exit $status
