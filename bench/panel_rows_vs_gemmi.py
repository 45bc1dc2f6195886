#!/usr/bin/python3
"""Compares the Control Panel's rows (the groups of the first layer the
loader makes of a file: chain, number, residue name) with gemmi's residue
order of the first model, for every structure in tests/data/structures,
and prints the blocks that differ. The panel's rows are the layer's groups
in order, so the loader's driver prints them; the terminal pseudo-groups
(HHT, OXT) the program adds are dropped before comparing. Informative only.

    /usr/bin/python3 bench/panel_rows_vs_gemmi.py [out/bench/load_driver]
"""
import difflib
import gzip
import os
import subprocess
import sys
import tempfile

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
STRUCTURES = os.path.join(HERE, '..', 'tests', 'data', 'structures')


def program_rows(driver, path):
    out = subprocess.run([driver, '--residues', '--keep-solvent', path], capture_output=True, text=True).stdout
    rows, layers = [], 0
    for line in out.splitlines():
        if line.startswith('layer'):
            layers += 1
        elif line.startswith('  group') and layers == 1:
            fields = line[10:].split()  # the chain is the character at 8
            rows.append((line[8].strip(), fields[0].rstrip('_'), fields[1]))
    return [r for r in rows if r[2] not in ('HHT', 'OXT')], len(rows)


def main():
    driver = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', 'out', 'bench', 'load_driver')
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(os.listdir(STRUCTURES)):
            if not name.endswith(('.pdb', '.ent', '.pdb.gz')):
                continue
            path = os.path.join(STRUCTURES, name)
            if name.endswith('.gz'):
                path = os.path.join(tmp, name[:-3])
                with gzip.open(os.path.join(STRUCTURES, name)) as f, open(path, 'wb') as g:
                    g.write(f.read())
            ours, all_rows = program_rows(driver, path)
            try:
                st = gemmi.read_structure(path)
            except RuntimeError as e:
                print(f'{name}: gemmi refuses it ({e})')
                continue
            theirs = [(ch.name, f'{r.seqid.num}{r.seqid.icode.strip()}', r.name) for ch in st[0] for r in ch]
            blocks = [op for op in difflib.SequenceMatcher(a=ours, b=theirs, autojunk=False).get_opcodes()
                      if op[0] != 'equal']
            print(f'{name}: panel {len(ours)} rows (+{all_rows - len(ours)} pseudo-groups), '
                  f'gemmi {len(theirs)} residues, {len(blocks)} differing blocks')
            for tag, i1, i2, j1, j2 in blocks[:4]:
                print(f'    {tag}: panel {ours[i1:i2][:2]}{"..." if i2 - i1 > 2 else ""} ({i2 - i1}), '
                      f'gemmi {theirs[j1:j2][:2]}{"..." if j2 - j1 > 2 else ""} ({j2 - j1})')


if __name__ == '__main__':
    main()
