#!/bin/sh
# Writes the held-out native recordings (pocketsphinx-testdata: LibriVox 5, cards 5) as
# a Kaldi-style data folder for corpus_eval: OUT/wav.scp with absolute paths, OUT/text
# from the package's transcripts ("<s> words </s> (name)" lines).
#   heldout_folder.sh OUT_DIR [TESTDATA_DIR]
set -eu
out=${1:?usage: heldout_folder.sh OUT_DIR [TESTDATA_DIR]}
data=${2:-/usr/share/pocketsphinx/test/data}
for f in "$data/librivox/transcription" "$data/cards/cards.transcription"; do
    [ -r "$f" ] || { echo "heldout_folder.sh: $f missing (install pocketsphinx-testdata)" >&2; exit 2; }
done
mkdir -p "$out"
: >"$out/wav.scp"
: >"$out/text"
# Ids: librivox<4-digit number>, cards<3-digit number>, as in the kit's held-out folder.
sed -n 's/^<s> \(.*[^ ]\) *<\/s> (\(.*\))$/\2 \1/p' "$data/librivox/transcription" |
while read -r name words; do
    id=librivox${name##*-}
    echo "$id $data/librivox/$name.wav" >>"$out/wav.scp"
    echo "$id $words" >>"$out/text"
done
sed -n 's/^<s> \(.*[^ ]\) *<\/s> (\(.*\))$/\2 \1/p' "$data/cards/cards.transcription" |
while read -r name words; do
    echo "cards$name $data/cards/$name.wav" >>"$out/wav.scp"
    echo "cards$name $words" >>"$out/text"
done
[ "$(wc -l <"$out/wav.scp")" -eq 10 ] || { echo "heldout_folder.sh: expected 10 recordings" >&2; exit 2; }
