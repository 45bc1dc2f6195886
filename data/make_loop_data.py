#!/usr/bin/python3
"""Writes the phi/psi libraries of the loop search into data/_stuff_/:

tinyloop.txt   loops of up to 5 residues: at most 7 pairs per residue letter
smalloop.txt   6 to 8 residues: at most 12 pairs
initloop.txt   9 residues and more: at most 25 pairs

Sources: the distinct protein chains (first model, each sequence once) of
../shared/data/structures and of the Debian packages python-biopython-doc
(usr/share/doc/python-biopython-doc/Tests/PDB/: 2XHE, 7DDO, 7CFN, 6WQA, 4ZHL,
4CUP, 2OFG, 1A7G) and apbs-data (usr/share/apbs/examples/actin-dimer/UHBD/
prot3.pdb), read with python3-gemmi.

Rule: the phi/psi of every residue with both defined (peptide links of at
most 2 A) fall into 20 x 20 degree cells; a letter's pairs are the
circular means of its most populated cells (at least 2 residues; ties by
phi, then psi), at most 7, 12 or 25 of them, most populated first. B, J, O,
U, X and Z get none.

File: line 1 "#INIT_LOOP ...", then one line per letter A..Z: the letter, a
blank, the count in 4 columns and a blank, then "%6.1f%6.1f" per pair.

  /usr/bin/python3 data/make_loop_data.py            # writes the libraries
  /usr/bin/python3 data/make_loop_data.py --check    # reads them back; gemmi's
      phi/psi against mkdssp's on 1ubq; the libraries as this script makes them
"""
import argparse
import glob
import math
import os
import subprocess
import sys
import tempfile

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '_stuff_')
SHARED = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'shared', 'data', 'structures')
BIOPYTHON = '/usr/share/doc/python-biopython-doc/Tests/PDB'
APBS = '/usr/share/apbs/examples/actin-dimer/UHBD/prot3.pdb'
LIBRARIES = (('tinyloop.txt', 7), ('smalloop.txt', 12), ('initloop.txt', 25))
NO_PAIRS = 'BJOUXZ'
CELL = 20.0


def sources():
    paths = sorted(glob.glob(os.path.join(SHARED, '*.pdb')) + glob.glob(os.path.join(SHARED, '*.pdb.gz')) +
                   glob.glob(os.path.join(SHARED, '*.ent')))
    for code in ('2XHE', '7DDO', '7CFN', '6WQA', '4ZHL', '4CUP', '2OFG', '1A7G'):
        found = sorted(glob.glob(os.path.join(BIOPYTHON, code + '.*')))
        found = [p for p in found if p.endswith(('.cif.gz', '.pdb.gz'))]
        if not found:
            sys.exit('missing %s in %s (install python-biopython-doc)' % (code, BIOPYTHON))
        paths.append(found[0])
    if not os.path.exists(APBS):
        sys.exit('missing %s (install apbs-data)' % APBS)
    paths.append(APBS)
    return paths


def chains(paths):
    """(path, chain name, residues) of every distinct protein chain."""
    seen = set()
    for path in paths:
        try:
            st = gemmi.read_structure(path)
        except Exception:
            continue
        st.setup_entities()
        if len(st) == 0:
            continue
        for chain in st[0]:
            polymer = chain.get_polymer()
            if polymer.check_polymer_type() not in (gemmi.PolymerType.PeptideL, gemmi.PolymerType.Unknown):
                continue
            seq = gemmi.one_letter_code([r.name for r in polymer])
            if len(seq) < 3 or seq.count('X') > len(seq) // 2 or seq in seen:
                continue
            seen.add(seq)
            yield path, chain.name, polymer


def linked(a, b):
    c, n = a.find_atom('C', '*'), b.find_atom('N', '*')
    return bool(c and n and c.pos.dist(n.pos) <= 2.0)


def phi_psi(polymer):
    """(letter, phi, psi) of every residue with both torsions defined."""
    out = []
    for i in range(1, len(polymer) - 1):
        prev, res, nxt = polymer[i - 1], polymer[i], polymer[i + 1]
        if not (linked(prev, res) and linked(res, nxt)):
            continue
        phi, psi = gemmi.calculate_phi_psi(prev, res, nxt)
        if math.isnan(phi) or math.isnan(psi):
            continue
        letter = gemmi.find_tabulated_residue(res.name)
        code = letter.one_letter_code.upper() if letter and letter.is_amino_acid() else 'X'
        out.append((code, math.degrees(phi), math.degrees(psi)))
    return out


def circular_mean(angles):
    s = sum(math.sin(math.radians(a)) for a in angles)
    c = sum(math.cos(math.radians(a)) for a in angles)
    return math.degrees(math.atan2(s, c))


def libraries():
    cells = {}
    for _, _, polymer in chains(sources()):
        for code, phi, psi in phi_psi(polymer):
            if code in NO_PAIRS or not 'A' <= code <= 'Z':
                continue
            key = (int(math.floor((phi + 180) / CELL)) % 18, int(math.floor((psi + 180) / CELL)) % 18)
            cells.setdefault(code, {}).setdefault(key, []).append((phi, psi))
    ranked = {}
    for code, by_cell in cells.items():
        order = sorted((c for c in by_cell.items() if len(c[1]) >= 2), key=lambda c: (-len(c[1]), c[0]))
        ranked[code] = [(circular_mean([p for p, _ in m]), circular_mean([q for _, q in m])) for _, m in order]
    texts = {}
    for name, limit in LIBRARIES:
        lines = ['#INIT_LOOP phi/psi library (%s pairs per letter at most) written by data/make_loop_data.py' % limit]
        for code in 'ABCDEFGHIJKLMNOPQRSTUVWXYZ':
            pairs = ranked.get(code, [])[:limit]
            lines.append('%c %4d ' % (code, len(pairs)) + ''.join('%6.1f%6.1f' % p for p in pairs))
        texts[name] = '\n'.join(lines) + '\n'
    return texts


def read_library(text):
    """The pairs per letter as the program reads them ("%c %d", then 12
    characters per pair from column 8)."""
    lines = text.split('\n')
    if not lines[0].startswith('#INIT_LOOP'):
        raise ValueError('first line')
    out = {}
    for k, code in enumerate('ABCDEFGHIJKLMNOPQRSTUVWXYZ'):
        line = lines[1 + k]
        count = int(line[2:6])
        pairs = []
        for p in range(min(count, 25)):
            field = line[7 + 12 * p:19 + 12 * p]
            if len(field) < 12:
                raise ValueError('line %s too short' % code)
            pairs.append((float(field[:6]), float(field[6:])))
        out[code] = pairs
    return out


def dssp_angles(path):
    """phi/psi per (chain, number) from mkdssp's classic output."""
    with tempfile.TemporaryDirectory(prefix='talma_dssp_') as work:
        out = os.path.join(work, 'x.dssp')
        r = subprocess.run(['mkdssp', '--output-format', 'dssp', path, out], capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit('mkdssp failed: ' + r.stderr[-500:])
        angles, started = {}, False
        for line in open(out):
            if line.startswith('  #  RESIDUE'):
                started = True
                continue
            if started and len(line) > 115 and line[13] != '!':
                angles[(line[11], int(line[5:10]))] = (float(line[103:109]), float(line[109:115]))
        return angles


def check():
    failures = []
    texts = libraries()
    for name, limit in LIBRARIES:
        path = os.path.join(OUT, name)
        text = open(path).read()
        if text != texts[name]:
            failures.append('%s differs from what the script makes' % name)
        lib = read_library(text)
        for code, pairs in lib.items():
            if len(pairs) > limit or (code in NO_PAIRS and pairs):
                failures.append('%s: %s has %d pairs' % (name, code, len(pairs)))
            for phi, psi in pairs:
                if not (-180 <= phi <= 180 and -180 <= psi <= 180):
                    failures.append('%s: %s pair (%s, %s)' % (name, code, phi, psi))
        if not lib['G'] or not lib['P']:
            failures.append('%s: no pairs for G or P' % name)
    # The torsions the libraries come from, against mkdssp.
    ubq = os.path.join(SHARED, '1ubq.pdb')
    theirs = dssp_angles(ubq)
    st = gemmi.read_structure(ubq)
    st.setup_entities()
    compared = 0
    for chain in st[0]:
        polymer = chain.get_polymer()
        for i in range(1, len(polymer) - 1):
            phi, psi = gemmi.calculate_phi_psi(polymer[i - 1], polymer[i], polymer[i + 1])
            key = (chain.name, polymer[i].seqid.num)
            if key not in theirs:
                continue
            for ours, ref in ((math.degrees(phi), theirs[key][0]), (math.degrees(psi), theirs[key][1])):
                if abs((ours - ref + 180) % 360 - 180) > 0.1:
                    failures.append('1ubq %s: %.1f against mkdssp %.1f' % (key, ours, ref))
            compared += 1
    if compared < 70:
        failures.append('only %d residues of 1ubq compared with mkdssp' % compared)
    for f in failures:
        print(f)
    print('%d residues compared with mkdssp; %d failures' % (compared, len(failures)))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    if args.check:
        return check()
    os.makedirs(OUT, exist_ok=True)
    for name, text in libraries().items():
        with open(os.path.join(OUT, name) + '.tmp', 'w') as f:
            f.write(text)
        os.replace(os.path.join(OUT, name) + '.tmp', os.path.join(OUT, name))
    return 0


if __name__ == '__main__':
    sys.exit(main())
