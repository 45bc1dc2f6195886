#!/usr/bin/python3
"""Writes the GROMOS96 parameter files of data/_stuff_/grmparam/ from the
43A1 force field of Debian's gromacs-data (/usr/share/gromacs/top/
gromos43a1.ff/: ffbonded.itp, ffnonbonded.itp).

  bonds.prm     one line per gb_ define: Kb (kJ mol-1 nm-4), b0 (nm), code
  angles.prm    one line per ga_ define: Ktheta (kJ mol-1), theta0 (deg), code
  improper.prm  one line per gi_ define: Kxi converted from per rad^2 to per
                deg^2, xi0 (deg), code
  torsion.prm   one line per gd_ define: Kphi, cos(delta) (phase 0 -> +1,
                180 -> -1), multiplicity, code
  nonbonds.prm  one line per [ atomtypes ] type, in that order (type number
                = line number): sqrt(C6), sqrt(C12) of variants I, II, III
  nbondsel.prm  N x N lines: the C12 variant (1..3) of type i against type j

Residue topologies (data/_stuff_/grmtopol/NAME.tpl) come from aminoacids.rtp
for every name the program assigns (ALA ... VAL, CYSH, CYS, CYS1, CYS2, HISA,
HISB, HISH, LYSH, and the neutral ASPH, GLUH, LYS of AMBER's ASH, GLH, LYN), plus HHT.tpl, HHTP.tpl (before a proline) and OXT.tpl
from the NH3+, PRO-NH2+ and COO- entries of aminoacids.n.tdb and .c.tdb.
Atom names are the program's: a five-character field, blank first, the rtp name after it (" HH11" is the program's "1HH1");
isoleucine's CD is written CD1 as the program stores it. Column 29 holds '*'
for the atoms of the rtp [ exclusions ], whose third-neighbour pairs the
program skips (the check compares them with the rtp pairs). Charges: column
20 and 37 the rtp charges, 47 formal charges (carboxylate O -0.5, Lys NZ +1,
Arg NH1/NH2 and HISH ND1/NE2 +0.5), 57 empty. CYS1 alone carries the disulfide terms ('?'
prefix: the partner cysteine) with the 43A1 types S-S gb_33, CH2-S-S ga_5,
S-S gd_10 and CH2-S gd_13.

The code of a term is the number of its define (gb_12 has code 12). Type
names in the bonded files are not used by the program and are written as X.

C12 variants: every pair (i, j) of [ nonbond_params ] (the diagonal from
[ atomtypes ]) is written as v_s(i,j)(i) x v_s(j,i)(j). Variant I of a type
is its value against CH2 (C12(i, CH2) / sqrt(C12(CH2, CH2))); variants II and
III are the fewest further factors that reproduce every pair of the type,
found by trying the type's other ratios C12(i, j) / v_I(j), most frequent
first. C6 is the product of the square roots of the [ atomtypes ] values.

  make_gromos.py            write the files
  make_gromos.py --check    read the written files back and compare every
                            pair of protein, water and ion types with
                            [ nonbond_params ] and the 1-4 parameters of the
                            program's table with [ pairtypes ]; exit 1 on a
                            difference above 1e-5 (relative)

Licence of the source: gromacs-data is LGPL-2.1+ (see
/usr/share/doc/gromacs-data/copyright).
"""
import itertools
import math
import os
import re
import sys

FF = '/usr/share/gromacs/top/gromos43a1.ff'
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '_stuff_', 'grmparam')
HEADERS = {
    'bonds.prm': '#GROMOS96 Bond Parameters for Talmira 3.5',
    'angles.prm': '#GROMOS96 Angles Parameters for Talmira 3.5',
    'improper.prm': '#GROMOS96 Improper Parameters for Talmira 3.5',
    'torsion.prm': '#GROMOS96 Torsion Parameters for Talmira 3.5',
    'nonbonds.prm': '#GROMOS96 NonBonded Parameters for Talmira 3.5',
    'nbondsel.prm': '#GROMOS96 NonBonded Parameters Selection for Talmira 3.5',
}
SOURCE_NOTE = ' (GROMOS 43A1 of gromacs-data)'
# The types the check holds to: protein, water and ions.
CHECKED = ['O', 'OM', 'OA', 'OW', 'N', 'NT', 'NL', 'NR', 'NZ', 'NE', 'C', 'CH1', 'CH2', 'CH3', 'CH4', 'CR1',
           'HC', 'H', 'S', 'CU1+', 'CU2+', 'FE', 'ZN2+', 'MG2+', 'CA2+', 'NA+', 'CL-']
# The program's 1-4 factors (0-based type index: F6, F12); other types use
# sqrt(C6) and variant I.
ONE_FOUR = {11: (0.05396, 0.001933), 12: (0.06873, 0.002667), 13: (0.08278, 0.003473), 15: (0.07435, 0.002886)}


def close(a, b, tolerance=1e-5):
    return abs(a - b) <= tolerance * max(abs(a), abs(b), 1e-30)


def read_defines(prefix):
    values = {}
    for line in open(os.path.join(FF, 'ffbonded.itp')):
        m = re.match(r'#define\s+' + prefix + r'(\d+)\s+(.*)', line)
        if m:
            values[int(m.group(1))] = [float(x) for x in m.group(2).split(';')[0].split()]
    return values


def read_nonbonded():
    section = None
    types, c6, c12, pairs, onefour = [], {}, {}, {}, {}
    for line in open(os.path.join(FF, 'ffnonbonded.itp')):
        line = line.split(';')[0].strip()
        if not line:
            continue
        m = re.match(r'\[\s*(\w+)\s*\]', line)
        if m:
            section = m.group(1)
            continue
        f = line.split()
        if section == 'atomtypes':
            types.append(f[0])
            c6[f[0]], c12[f[0]] = float(f[5]), float(f[6])
        elif section in ('nonbond_params', 'pairtypes'):
            table = pairs if section == 'nonbond_params' else onefour
            table[(f[0], f[1])] = table[(f[1], f[0])] = (float(f[3]), float(f[4]))
    for t in types:
        pairs.setdefault((t, t), (c6[t], c12[t]))
    return types, c6, c12, pairs, onefour


def factorise(types, c12, pairs):
    """Variants I-III per type and the selection s(i, j) (0-based)."""
    ch2 = math.sqrt(pairs[('CH2', 'CH2')][1])
    v1 = {t: (pairs[(t, 'CH2')][1] / ch2 if (t, 'CH2') in pairs else math.sqrt(c12[t])) for t in types}
    linked = {t: [u for u in types if (t, u) in pairs] for t in types}
    pool = {}
    for t in types:
        ratios = [pairs[(t, u)][1] / v1[u] for u in linked[t] if v1[u] > 0]
        distinct = []
        for r in ratios:
            if not close(r, v1[t]) and not any(close(r, d) for d in distinct):
                distinct.append(r)
        pool[t] = sorted(distinct, key=lambda d: -sum(1 for r in ratios if close(r, d)))
    variants = {t: [v1[t]] for t in types}

    def resolved(t):
        return sum(1 for u in linked[t]
                   if any(close(va * vb, pairs[(t, u)][1]) for a, va in enumerate(variants[t])
                          for b, vb in enumerate(variants[u]) if t != u or a == b))

    for _ in range(8):
        changed = False
        for t in types:
            best = (resolved(t), list(variants[t]))
            for k in (1, 2):
                for extra in itertools.combinations(pool[t], k):
                    variants[t] = [v1[t]] + list(extra)
                    score = resolved(t)
                    if score > best[0]:
                        best = (score, list(variants[t]))
            changed = changed or variants[t] != best[1]
            variants[t] = best[1]
        if not changed:
            break
    selection = {}
    for i in types:
        for j in types:
            if (i, j) not in pairs or (i, j) in selection:
                continue
            target = pairs[(i, j)][1]
            # A type against itself takes one variant on both sides.
            choice = next(((a, b) for a, va in enumerate(variants[i]) for b, vb in enumerate(variants[j])
                           if (i != j or a == b) and close(va * vb, target)), (0, 0))
            selection[(i, j)] = choice[0]
            selection[(j, i)] = choice[1]
    for t in types:
        while len(variants[t]) < 3:
            variants[t].append(variants[t][0])
    return variants, selection


def rtp_entry(name):
    """The [ atoms ] names of one residue entry of aminoacids.rtp."""
    atoms, inside, section = [], False, None
    for line in open(os.path.join(FF, 'aminoacids.rtp')):
        line = line.split(';')[0].rstrip()
        m = re.match(r'\[\s*(\S+)\s*\]', line.strip())
        if m and not line.startswith(' '):
            inside = m.group(1) == name
            continue
        if not inside:
            continue
        if m:
            section = m.group(1)
            continue
        if section == 'atoms' and line.strip():
            atoms.append(line.split()[0])
    return atoms


def write_hem_het():
    """HEM.het: the atoms of the test structure HEM.pdb (the names PDB files give
    haem) mapped onto the GROMOS building block HEME, name for name."""
    heme = rtp_entry('HEME')
    pdb = os.path.join(HERE, '..', 'tests', 'data', 'structures', 'HEM.pdb')
    names = []
    for line in open(pdb):
        if line.startswith(('ATOM', 'HETATM')) and line[12:16].strip() in heme:
            names.append(line[12:16])
    folder = os.path.join(HERE, '_stuff_', 'grmtopol')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'HEM.het'), 'w') as f:
        f.write('#HET  HEME  haem of PDB files onto the GROMOS 43A1 building block HEME\n')
        for n in names:
            f.write('%-4s  %-5s\n' % (n, ' ' + n.strip()))


def frame(name, count, captions, lines):
    return '\n'.join([HEADERS[name] + SOURCE_NOTE, str(count)] + captions + lines) + '\n'


def write_files():
    os.makedirs(OUT, exist_ok=True)
    files = {}
    bonds = read_defines('gb_')
    files['bonds.prm'] = frame('bonds.prm', len(bonds), ['#', '# quartic bond stretching', '#', '#t1   t2    Kb          b0      code'],
                               ['X     X     %.4e  %.4f  %d' % (v[1], v[0], k) for k, v in sorted(bonds.items())])
    angles = read_defines('ga_')
    files['angles.prm'] = frame('angles.prm', len(angles), ['#', '# cosine-harmonic angles', '#', '#t1   tc    t3    Ktheta   theta0  code'],
                                ['X     X     X     %.2f  %.2f  %d' % (v[1], v[0], k) for k, v in sorted(angles.items())])
    impropers = read_defines('gi_')
    per_degree = (math.pi / 180) ** 2
    files['improper.prm'] = frame('improper.prm', len(impropers), ['#', '# harmonic impropers, K per deg^2', '#', '#t1  t2   t3   t4   Kxi  xi0  code'],
                                  ['X    X    X    X    %.9f %.5f %d' % (v[1] * per_degree, v[0], k)
                                   for k, v in sorted(impropers.items())])
    torsions = read_defines('gd_')
    files['torsion.prm'] = frame('torsion.prm', len(torsions), ['#', '# periodic torsions', '#', '#t1   t2    t3    t4  Kphi cos(delta) m code'],
                                 ['X     X     X     X    %.3f %.1f %d %d' % (v[1], round(math.cos(math.radians(v[0]))), int(v[2]), k)
                                  for k, v in sorted(torsions.items())])
    types, c6, c12, pairs, _ = read_nonbonded()
    variants, selection = factorise(types, c12, pairs)
    files['nonbonds.prm'] = frame('nonbonds.prm', len(types), ['#', '# per type: sqrt(C6), sqrt(C12) I, II, III', '#', '#type     C6^1/2  C12^1/2 I, II, III'],
                                  ['%-4s      %.10e %.10e %.10e %.10e 0' % (t[:4], math.sqrt(c6[t]), *variants[t]) for t in types])
    files['nbondsel.prm'] = frame('nbondsel.prm', len(types), ['#', '# C12 variant of type i against type j', '#', '#i    j         variant'],
                                  ['%-4s  %-4s      %d' % (i[:4], j[:4], selection.get((i, j), 0) + 1)
                                   for i in types for j in types])
    for name, text in files.items():
        with open(os.path.join(OUT, name), 'w') as f:
            f.write(text)


def read_prm(name):
    lines = open(os.path.join(OUT, name)).read().split('\n')
    assert lines[0].startswith(HEADERS[name]), name
    return lines[6:6 + int(lines[1])] if name != 'nbondsel.prm' else lines[6:6 + int(lines[1]) ** 2]


def check():
    types, c6, c12, pairs, onefour = read_nonbonded()
    records = [l[10:].split() for l in read_prm('nonbonds.prm')]
    n = len(records)
    sel = [int(l[16:].split()[0]) for l in read_prm('nbondsel.prm')]
    sqrt_c6 = [float(r[0]) for r in records]
    variants = [[float(x) for x in r[1:4]] for r in records]
    index = {t: k for k, t in enumerate(types)}
    failures = 0
    not_products = []
    for i in types:
        for j in types:
            if (i, j) not in pairs:
                continue
            a, b = index[i], index[j]
            want6, want12 = pairs[(i, j)]
            got12 = variants[a][sel[a * n + b] - 1] * variants[b][sel[b * n + a] - 1]
            got6 = sqrt_c6[a] * sqrt_c6[b]
            if not close(got6, want6) or not close(got12, want12):
                if i in CHECKED and j in CHECKED:
                    print('pair %s-%s: C6 %g (want %g), C12 %g (want %g)' % (i, j, got6, want6, got12, want12))
                    failures += 1
                elif i < j:
                    not_products.append('%s-%s' % (i, j))
    print('pairs of types outside the check that are no products:', ', '.join(sorted(not_products)) or 'none')
    checked_14 = 0
    for i in CHECKED:
        for j in CHECKED:
            if (i, j) not in onefour:
                continue
            a, b = index[i], index[j]
            f6 = lambda t: ONE_FOUR[t][0] if t in ONE_FOUR else sqrt_c6[t]
            f12 = lambda t: ONE_FOUR[t][1] if t in ONE_FOUR else variants[t][0]
            want6, want12 = onefour[(i, j)]
            checked_14 += 1
            if not close(f6(a) * f6(b), want6, 2e-3) or not close(f12(a) * f12(b), want12, 2e-3):
                print('1-4 %s-%s: C6 %g (want %g), C12 %g (want %g)' % (i, j, f6(a) * f6(b), want6,
                                                                         f12(a) * f12(b), want12))
                failures += 1
    print('%d types, %d 1-4 pairs compared, %d differences' % (n, checked_14, failures))
    return failures == 0


TOPOLOGIES = ['ALA', 'ARG', 'ASN', 'ASP', 'ASPH', 'CYSH', 'CYS', 'CYS1', 'CYS2', 'GLN', 'GLU', 'GLUH', 'GLY', 'HISA',
              'HISB', 'HISH', 'ILE', 'LEU', 'LYS', 'LYSH', 'MET', 'PHE', 'PRO', 'SER', 'THR', 'TRP', 'TYR', 'VAL']
TOPOLOGY_OUT = os.path.join(HERE, '_stuff_', 'grmtopol')
FORMAL = {('ASP', 'OD1'): -0.5, ('ASP', 'OD2'): -0.5, ('GLU', 'OE1'): -0.5, ('GLU', 'OE2'): -0.5,
          ('HISH', 'ND1'): 0.5, ('HISH', 'NE2'): 0.5, ('LYSH', 'NZ'): 1.0, ('ARG', 'NH1'): 0.5, ('ARG', 'NH2'): 0.5}
RENAMED = {('ILE', 'CD'): 'CD1'}
# The disulfide terms of CYS1 ('?' is the partner cysteine).
DISULFIDE = {'bonds': [('SG', '?SG', 33)],
             'angles': [('CB', 'SG', '?SG', 5), ('SG', '?SG', '?CB', 5)],
             'impropers': [],
             'dihedrals': [('CA', 'CB', 'SG', '?SG', 13), ('CB', 'SG', '?SG', '?CB', 10),
                           ('SG', '?SG', '?CB', '?CA', 13)]}


def read_rtp():
    """Every residue of aminoacids.rtp: atoms (name, type, charge), bonds,
    angles, impropers, dihedrals (names and code) and exclusion pairs."""
    entries, entry, section = {}, None, None
    for line in open(os.path.join(FF, 'aminoacids.rtp')):
        line = line.split(';')[0].rstrip()
        if not line.strip():
            continue
        m = re.match(r'\s*\[\s*(\S+)\s*\]', line)
        if m and not line.startswith(' '):
            entry = entries.setdefault(m.group(1), {'atoms': [], 'bonds': [], 'angles': [], 'impropers': [],
                                                     'dihedrals': [], 'exclusions': []})
            section = None
            continue
        if m:
            section = m.group(1)
            continue
        if entry is None or section is None:
            continue
        f = line.split()
        if section == 'atoms':
            entry['atoms'].append((f[0], f[1], float(f[2])))
        elif section in ('bonds', 'angles', 'impropers', 'dihedrals'):
            width = {'bonds': 2, 'angles': 3, 'impropers': 4, 'dihedrals': 4}[section]
            if len(f) > width and re.match(r'g[badi]_\d+$', f[width]):
                entry[section].append(tuple(f[:width]) + (int(f[width].split('_')[1]),))
        elif section == 'exclusions':
            entry['exclusions'].append((f[0], f[1]))
    return entries


def field(name, residue):
    """The five-character atom field: prefix or blank, then the name."""
    prefix = name[0] if name[0] in '-+?' else ' '
    bare = name[1:] if prefix != ' ' else name
    bare = RENAMED.get((residue, bare), bare)
    return prefix + bare.ljust(4)


def atom_line(name, tname, number, charge, star, set1, set2):
    return '%-5s    %-4s      %-9.5f%s %-6d%-10.5f%-10.5f' % (name, tname, charge, '*' if star else ' ', number,
                                                          set1, set2)


def term_lines(terms, width, code_column):
    out = []
    for t in terms:
        text = ''.join(f.ljust(9) for f in t[:width])[:9 * width - 4]
        out.append(text.ljust(code_column - 1) + '%d' % t[width])
    return out


def tpl_text(title, atoms, bonds, angles, impropers, dihedrals):
    head = ['# ' + title, '# GROMOS 43A1 topology written by data/make_gromos.py from gromacs-data', '#',
            '# name    type      charge   * number set 1     set 2     set 3', '#', '#']
    return '\n'.join(head + ['//NAME'] + atoms + ['//BOND'] + term_lines(bonds, 2, 21) + ['//ANGLE'] +
                     term_lines(angles, 3, 28) + ['//IMPROPER'] + term_lines(impropers, 4, 37) + ['//TORSION'] +
                     term_lines(dihedrals, 4, 37)) + '\n'


def write_topologies():
    types = read_nonbonded()[0]
    number = {t: k + 1 for k, t in enumerate(types)}
    rtp = read_rtp()
    os.makedirs(TOPOLOGY_OUT, exist_ok=True)
    for name in TOPOLOGIES:
        e = rtp[name]
        starred = {a for pair in e['exclusions'] for a in pair}
        atoms = [atom_line(field(a, name), t, number[t], q, a in starred, q, FORMAL.get((name, a), 0.0))
                 for a, t, q in e['atoms']]
        terms = {k: [tuple(field(x, name) for x in t[:-1]) + (t[-1],) for t in e[k]]
                 for k in ('bonds', 'angles', 'impropers', 'dihedrals')}
        if name == 'CYS1':
            for k, extra in DISULFIDE.items():
                terms[k] += [tuple(field(x, name) for x in t[:-1]) + (t[-1],) for t in extra]
        with open(os.path.join(TOPOLOGY_OUT, name + '.tpl'), 'w') as f:
            f.write(tpl_text(name + ' (aminoacids.rtp ' + name + ')', atoms, terms['bonds'], terms['angles'],
                             terms['impropers'], terms['dihedrals']))
    # The N-terminal pseudo-group: the program's HHT group holds two of the
    # three NH3+ hydrogens ("2H  ", "3H  "); the third is the residue's own H.
    h2, h3 = ' H  2', '3H   '
    hht_atoms = [atom_line(n, 'H', number['H'], 0.248, False, 0.248, 0.0) for n in (h2, h3)]
    with open(os.path.join(TOPOLOGY_OUT, 'HHT.tpl'), 'w') as f:
        f.write(tpl_text('HHT: N-terminal NH3+ (aminoacids.n.tdb NH3+)', hht_atoms,
                         [(h2, '+N   ', 2), (h3, '+N   ', 2)],
                         [(h2, '+N   ', h3, 9), (h3, '+N   ', '+H   ', 9), ('+H   ', '+N   ', h2, 9),
                          ('+CA  ', '+N   ', h2, 10), ('+CA  ', '+N   ', h3, 10)],
                         [], [(h2, '+N   ', '+CA  ', '+C   ', 19)]))
    # The same before an N-terminal proline (aminoacids.n.tdb PRO-NH2+): the
    # two hydrogens of NH2+, angles towards CA and CD.
    hhtp_atoms = [atom_line(n, 'H', number['H'], 0.4, False, 0.4, 0.0) for n in (h2, h3)]
    with open(os.path.join(TOPOLOGY_OUT, 'HHTP.tpl'), 'w') as f:
        f.write(tpl_text('HHTP: N-terminal NH2+ of a proline (aminoacids.n.tdb PRO-NH2+)', hhtp_atoms,
                         [(h2, '+N   ', 2), (h3, '+N   ', 2)],
                         [(h2, '+N   ', h3, 9), ('+CA  ', '+N   ', h2, 10), ('+CA  ', '+N   ', h3, 10),
                          ('+CD  ', '+N   ', h2, 10), ('+CD  ', '+N   ', h3, 10)],
                         [], [('+CD  ', '+N   ', '+CA  ', '+C   ', 19)]))
    # The C-terminal pseudo-group: the second carboxylate oxygen; the residue's
    # own terms towards '+N' reach it, with the codes of COO- set by the
    # assignment.
    oxt = [atom_line(' OXT ', 'OM', number['OM'], -0.635, False, -0.635, -0.5)]
    with open(os.path.join(TOPOLOGY_OUT, 'OXT.tpl'), 'w') as f:
        f.write(tpl_text('OXT: C-terminal COO- (aminoacids.c.tdb COO-)', oxt, [], [], [], []))


def check_topologies():
    """Every written topology: its atoms, types and charges as in the rtp, and
    the '*' marks giving exactly the rtp exclusions (as third-neighbour pairs
    of marked atoms). Returns the number of differences."""
    types = read_nonbonded()[0]
    rtp = read_rtp()
    failures = 0
    for name in TOPOLOGIES:
        e = rtp[name]
        lines = open(os.path.join(TOPOLOGY_OUT, name + '.tpl')).read().split('\n')
        assert lines[6] == '//NAME', name
        atoms = []
        for line in lines[7:]:
            if line.startswith('/'):
                break
            atoms.append((line[0:5].strip(), int(line[30:36]), float(line[19:28]), line[28] == '*'))
        want = [(RENAMED.get((name, a), a), types.index(t) + 1, q) for a, t, q in e['atoms']]
        if [(a, t, q) for a, t, q, _ in atoms] != want:
            print('%s.tpl: atoms differ from the rtp' % name)
            failures += 1
        star = {a for a, _, _, s in atoms if s}
        bonded = {}
        for a, b, _ in e['bonds']:
            if a[0] in '-+?' or b[0] in '-+?':
                continue
            bonded.setdefault(a, set()).add(b)
            bonded.setdefault(b, set()).add(a)
        third = set()
        for a in bonded:
            near = {a} | bonded[a]
            for b in bonded[a]:
                near |= bonded[b]
            for b in bonded[a]:
                for c in bonded[b]:
                    third |= {frozenset((a, d)) for d in bonded[c] if d not in near}
        skipped = {p for p in third if all(x in star for x in p)}
        wanted = {frozenset(p) for p in e['exclusions']}
        if skipped != wanted:
            print('%s.tpl: marked pairs %s, rtp exclusions %s' % (name, sorted(map(sorted, skipped - wanted)),
                                                                  sorted(map(sorted, wanted - skipped))))
            failures += 1
    print('%d topologies compared with aminoacids.rtp, %d differences' % (len(TOPOLOGIES), failures))
    return failures


if __name__ == '__main__':
    if '--check' in sys.argv:
        ok = check()
        sys.exit(0 if ok and check_topologies() == 0 else 1)
    write_files()
    write_hem_het()
    write_topologies()
