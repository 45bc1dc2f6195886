#!/usr/bin/python3
"""Writes the phi/psi libraries and the loop database of the loop searches
into data/_stuff_/:

tinyloop.txt   loops of up to 5 residues: at most 7 pairs per residue letter
smalloop.txt   6 to 8 residues: at most 12 pairs
initloop.txt   9 residues and more: at most 25 pairs
_loopDB_       backbone chains (N, CA, C and O of every residue)

Sources: the distinct protein chains (first model, each sequence once) of
tests/data/structures and of the Debian packages python-biopython-doc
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

Database (all numbers big-endian): a 16-byte header (0, version 26, number
of chain records, residue count of the longest chain), then per chain: an
8-byte name (4-character structure code, chain character or "_", NUL, two
zero bytes), the residue count n, the resolution (single precision, 0 when
the file gives none), the n one-letter codes padded with zero bytes to a
multiple of 8, 12 single-precision reals per residue (N, CA, C, O) and the
end marker -1. A chain is the longest run of its residues that have N, CA,
C and O and are linked by peptide bonds (C-N at most 2 A), whose N-CA,
CA-C and C=O bonds and whose link to the residue before (C-N) are within
0.15 A of their usual lengths (a fetched loop is built from them as they
are), at least 6 residues, each sequence once; names are unique (a
repeated code and chain is left out).

  /usr/bin/python3 data/make_loop_data.py            # writes the libraries
  /usr/bin/python3 data/make_loop_data.py --check    # reads them back; gemmi's
      phi/psi against mkdssp's on 1ubq; the libraries as this script makes them
"""
import argparse
import glob
import math
import os
import struct
import subprocess
import sys
import tempfile

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '_stuff_')
SHARED = os.path.join(os.path.dirname(HERE), 'tests', 'data', 'structures')
BIOPYTHON = '/usr/share/doc/python-biopython-doc/Tests/PDB'
APBS = '/usr/share/apbs/examples/actin-dimer/UHBD/prot3.pdb'
DATABASE = '_loopDB_'
DB_VERSION = 26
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


# The usual backbone lengths (A) and how far a residue of the database may
# stray from them.
BACKBONE = (('N', 'CA', 1.458), ('CA', 'C', 1.525), ('C', 'O', 1.231))
PEPTIDE_CN = 1.329
BACKBONE_TOLERANCE = 0.15


def sound_backbone(res, prev):
    """Whether the residue's backbone bonds, and its link to prev (when
    given), have their usual lengths."""
    for a, b, length in BACKBONE:
        if abs(res.find_atom(a, '*').pos.dist(res.find_atom(b, '*').pos) - length) > BACKBONE_TOLERANCE:
            return False
    if prev is not None:
        cn = prev.find_atom('C', '*').pos.dist(res.find_atom('N', '*').pos)
        if abs(cn - PEPTIDE_CN) > BACKBONE_TOLERANCE:
            return False
    return True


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


def structure_code(path, st):
    name = (st.name or '').strip()
    if len(name) != 4 or not name.isalnum():
        name = os.path.basename(path).split('.')[0]
        if name.lower().startswith('pdb') and len(name) == 7:
            name = name[3:]
        name = (name + '____')[:4]
    return name.upper()


def database():
    """The bytes of the loop database and its records as (name, codes, points)."""
    records = []
    names, seen = set(), set()
    for path in sources():
        try:
            st = gemmi.read_structure(path)
        except Exception:
            continue
        st.setup_entities()
        if len(st) == 0:
            continue
        code = structure_code(path, st)
        resolution = st.resolution if st.resolution and st.resolution > 0 else 0.0
        for chain in st[0]:
            polymer = chain.get_polymer()
            if polymer.check_polymer_type() not in (gemmi.PolymerType.PeptideL, gemmi.PolymerType.Unknown):
                continue
            seq = gemmi.one_letter_code([r.name for r in polymer])
            if seq in seen:
                continue
            seen.add(seq)
            letter = chain.name[:1] if chain.name.strip() else '_'
            name = code + letter
            best, run = [], []
            for i, res in enumerate(polymer):
                atoms = [res.find_atom(a, '*') for a in ('N', 'CA', 'C', 'O')]
                if not all(atoms):
                    run = []
                    continue
                if run and not linked(polymer[i - 1], res):
                    run = []
                if not sound_backbone(res, polymer[i - 1] if run else None):
                    run = []
                    if not sound_backbone(res, None):
                        continue
                info = gemmi.find_tabulated_residue(res.name)
                one = info.one_letter_code.upper() if info and info.is_amino_acid() else 'X'
                run.append((one if 'A' <= one <= 'Z' else 'X', [c for a in atoms for c in (a.pos.x, a.pos.y, a.pos.z)]))
                if len(run) > len(best):
                    best = list(run)
            if len(best) < 6 or name in names:
                continue
            names.add(name)
            records.append((name, resolution, ''.join(c for c, _ in best), [p for _, p in best]))
    out = bytearray(struct.pack('>iiii', 0, DB_VERSION, len(records), max((len(r[2]) for r in records), default=0)))
    for name, resolution, codes, points in records:
        out += name.encode('ascii') + bytes(3)
        out += struct.pack('>if', len(codes), resolution)
        out += codes.encode('ascii') + bytes((8 - len(codes) % 8) % 8)
        for residue in points:
            out += struct.pack('>12f', *residue)
        out += struct.pack('>i', -1)
    return bytes(out), records


def read_database(data):
    """The records of a database file, checking its layout."""
    version, count, longest = struct.unpack_from('>iii', data, 4)
    if version != DB_VERSION:
        raise ValueError('version %d' % version)
    at, records = 16, []
    for _ in range(count):
        name = data[at:at + 8]
        n, value = struct.unpack_from('>if', data, at + 8)
        if not 0 < n <= longest or name[5] != 0:
            raise ValueError('record at %d' % at)
        codes = data[at + 16:at + 16 + n].decode('ascii')
        pad = (8 - n % 8) % 8
        first = at + 16 + n + pad
        points = [struct.unpack_from('>12f', data, first + 48 * k) for k in range(n)]
        end = first + 48 * n
        if struct.unpack_from('>i', data, end)[0] != -1:
            raise ValueError('no end marker at %d' % end)
        records.append((name[:5].decode('ascii'), value, codes, points))
        at = end + 4
    if at != len(data):
        raise ValueError('%d bytes after the last record' % (len(data) - at))
    return records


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
    # The database: its layout read back, unique names, what the script makes.
    made, _ = database()
    data = open(os.path.join(OUT, DATABASE), 'rb').read()
    if data != made:
        failures.append('%s differs from what the script makes' % DATABASE)
    try:
        records = read_database(data)
        names = [r[0] for r in records]
        if len(set(names)) != len(names):
            failures.append('%s: repeated chain names' % DATABASE)
        if not any(r[0] == '1UBQA' and r[2].startswith('MQIFVKTLTGK') for r in records):
            failures.append('%s: no 1UBQ chain A' % DATABASE)
        if len(records) < 10:
            failures.append('%s: only %d chains' % (DATABASE, len(records)))
        for name, _, _, points in records:
            for k, p in enumerate(points):
                n, ca, c, o = (p[3 * j:3 * j + 3] for j in range(4))
                lengths = [math.dist(n, ca), math.dist(ca, c), math.dist(c, o)]
                if k > 0:
                    lengths.append(math.dist(points[k - 1][6:9], n) - PEPTIDE_CN)
                ideal = [length for _, _, length in BACKBONE] + ([0.0] if k > 0 else [])
                if any(abs(x - y) > BACKBONE_TOLERANCE + 1e-3 for x, y in zip(lengths, ideal)):
                    failures.append('%s: residue %d of %s has a backbone bond off its length' % (DATABASE, k + 1, name))
                    break
    except (ValueError, struct.error) as e:
        failures.append('%s: %s' % (DATABASE, e))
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
    files = {name: text.encode('ascii') for name, text in libraries().items()}
    files[DATABASE] = database()[0]
    for name, data in files.items():
        with open(os.path.join(OUT, name) + '.tmp', 'wb') as f:
            f.write(data)
        os.replace(os.path.join(OUT, name) + '.tmp', os.path.join(OUT, name))
    return 0


if __name__ == '__main__':
    sys.exit(main())
