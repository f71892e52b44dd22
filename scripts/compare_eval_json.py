#!/usr/bin/env python3
"""Compares two folders of evaluation results (one JSON file per recording, same names):
every number within tol (default 1e-3), every other value equal, the same keys and list
lengths. Exit status 0 when every file agrees.

Folders come from the example host over the kit's held-out recordings, e.g.
  while IFS='|' read -r id wav ref; do
    pron_eval_wav -c <kit>/eval.cfg -g en -m 3 -r "$ref" "$wav" > out/$id.json
  done < <kit>/heldout/utterances.txt
"""
import json, os, sys

def walk(a, b, path, tol, diffs):
    if isinstance(a, dict) and isinstance(b, dict):
        if a.keys() != b.keys():
            diffs.append(f"{path}: keys {sorted(a.keys() ^ b.keys())}")
        for k in a.keys() & b.keys():
            walk(a[k], b[k], f"{path}.{k}", tol, diffs)
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            diffs.append(f"{path}: length {len(a)} vs {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            walk(x, y, f"{path}[{i}]", tol, diffs)
    elif isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        if abs(a - b) > tol:
            diffs.append(f"{path}: {a} vs {b}")
    elif a != b:
        diffs.append(f"{path}: {a!r} vs {b!r}")

def main():
    if len(sys.argv) < 3:
        sys.exit("usage: compare_json.py before_dir after_dir [tol=1e-3]")
    da, db = sys.argv[1], sys.argv[2]
    tol = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-3
    names = sorted(f for f in os.listdir(da) if f.endswith(".json"))
    bad = 0
    for n in names:
        with open(os.path.join(da, n)) as fa, open(os.path.join(db, n)) as fb:
            ta, tb = fa.read(), fb.read()
        if not ta.strip() or not tb.strip():
            print(f"{n}: EMPTY"); bad += 1; continue
        diffs = []
        walk(json.loads(ta), json.loads(tb), "", tol, diffs)
        ja = json.loads(ta)
        print(f"{n}: score {ja.get('score')} {'same' if not diffs else f'{len(diffs)} differences'}"
              + (" (byte-identical)" if ta == tb else ""))
        for d in diffs[:5]:
            print("   ", d)
        bad += bool(diffs)
    print(f"{len(names)} files, {bad} differ")
    sys.exit(1 if bad or not names else 0)

main()
