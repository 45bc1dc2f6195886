#!/usr/bin/python3
"""The force field against GROMACS (gromos43a1), term by term and in speed.

The program opens the structure and computes its energy as a user does
(bench/build_energy_bench --dump: its start-up settings and services, its
loader, Tools > Compute Energy's preparation: terminal groups, polar and
aromatic hydrogens, the file's own where it has them, topologies; the
default charge set, NH3+ / COO- termini) and writes its energies and
atoms. Then `gmx pdb2gmx -ff gromos43a1 -water none -ignh` builds the same
protein from the program's heavy atoms (every residue under the topology
the program gave it: HISA/HISB/HISH, ASPH, GLUH, LYS or LYSH ...; chain
pieces split where the program put terminal groups, all of them in one
molecule so that a disulfide between two pieces is made), the program's
coordinates replace gmx's by residue and atom name, `gmx grompp` makes the
run input
(plain cut-off beyond the molecule) and the energies are evaluated from
`gmx dump -s` (its parameters, charges, pairs and exclusions, on the
program's coordinates at full precision) with numpy: `gmx mdrun -rerun` stops on this machine's
virtual CPUs ("compiled to use the rdtscp CPU instruction"), so the numpy
evaluator stands in for it. Terms: bonds, angles, torsions, impropers,
Lennard-Jones (with 1-4 pairs), Coulomb (with 1-4 pairs).

  bench/build_energy_bench.py [--program out/bench/build_energy_bench]
                              [--source 1ubq.pdb] [--copies 1] [--time]
                              [--first F] [--residues N] [--check PERCENT]
                              [--charge-set N] [--variant KIND]
                              [--add-hydrogens]

--residues N compares residues F (default 1) to N of the first chain only
(a carboxylate oxygen OXT is added to the last of them but with --variant
no-oxt); --check exits 1 when a term differs by more than PERCENT (the test
suite runs it so). --variant prepares the file as other programs leave
them: no-oxt (every OXT left out), no-o (the carbonyl O of the first chain's
middle residue and of its last residue left out, the OXT kept), amber (Asp,
Glu and Lys protonated under AMBER's names ASH with HD2, GLH with HE2, LYN
without HZ3).
--add-hydrogens runs Build > Add Hydrogens on the opened file before the
energy, as a user who adds hydrogens first does.
--time also times one energy evaluation of the numpy evaluator (best of 3)
on 1 and 8 copies against the program's (bench/build_energy_bench).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(ROOT, 'tests', 'data', 'structures')
KE = 138.935458

MDP = """integrator = md
nsteps = 0
cutoff-scheme = Verlet
pbc = xyz
coulombtype = Cut-off
coulomb-modifier = None
vdw-modifier = None
rcoulomb = {cut}
rvdw = {cut}
rlist = {cut}
verlet-buffer-tolerance = -1
"""


def run(args, cwd, stdin=None):
    r = subprocess.run(args, cwd=cwd, input=stdin, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('%s failed:\n%s' % (' '.join(args), r.stderr[-2000:]))
    return r.stdout


def read_ours(path):
    """Energies by term; atoms as (residue, topology, name, x, y, z) with
    None after each chain piece."""
    energies, atoms = {}, []
    for line in open(path):
        f = line.split()
        if f[0] == 'atom':
            atoms.append((int(f[1]), f[2], f[3], float(f[4]), float(f[5]), float(f[6])))
        elif f[0] == 'end':
            atoms.append(None)
        else:
            energies[f[0]] = float(f[1])
    return energies, atoms


def parse_dump(text):
    """Charges, types, LJ matrix, interaction lists and exclusions."""
    lines = text.split('\n')
    atnr = int(re.search(r'atnr=(\d+)', text).group(1))
    functypes = {}
    for m in re.finditer(r'functype\[(\d+)\]=(\w+), (.*)', text):
        values = dict((k, float(v)) for k, v in re.findall(r'(\w+)=\s*([-+0-9.eE]+)', m.group(3)))
        functypes[int(m.group(1))] = (m.group(2), values)
    q, types = [], []
    for m in re.finditer(r'atom\[\s*\d+\]=\{type=\s*(\d+),.*?q=\s*([-+0-9.eE]+)', text):
        types.append(int(m.group(1)))
        q.append(float(m.group(2)))
    lists = {}
    for m in re.finditer(r'^\s+\d+ type=(\d+) \((\w+)\)\s+([\d ]+)$', text, re.M):
        lists.setdefault(m.group(2), []).append((int(m.group(1)), [int(x) for x in m.group(3).split()]))
    excls = {}
    body = text[text.index('excls:'):]
    for m in re.finditer(r'excls\[(\d+)\]\[num=\d+\]=\{([^}]*)\}', body):
        excls[int(m.group(1))] = [int(x) for x in m.group(2).replace('\n', ' ').replace(',', ' ').split()]
    c6 = np.zeros((atnr, atnr))
    c12 = np.zeros((atnr, atnr))
    for i in range(atnr):
        for j in range(atnr):
            _, v = functypes[i * atnr + j]
            c6[i, j], c12[i, j] = v['c6'], v['c12']
    x = []
    for m in re.finditer(r'^\s+x\[\s*\d+\]=\{\s*([-+0-9.eE]+),\s*([-+0-9.eE]+),\s*([-+0-9.eE]+)\}', text, re.M):
        x.append([float(m.group(k)) for k in (1, 2, 3)])
    del lines
    return np.array(q), np.array(types), c6, c12, functypes, lists, excls, np.array(x)


def dihedral(p1, p2, p3, p4):
    b1, b2, b3 = p2 - p1, p3 - p2, p4 - p3
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    # IUPAC sign: positive when looking along b2 the far bond turns clockwise.
    y = (b2 / np.linalg.norm(b2, axis=-1)[..., None] * np.cross(n1, n2)).sum(-1)
    return np.degrees(np.arctan2(y, (n1 * n2).sum(-1)))


class Evaluator:
    def __init__(self, dump_text):
        (self.q, self.types, self.c6, self.c12, self.functypes, self.lists, excls, self.x) = parse_dump(dump_text)
        n = len(self.q)
        self.mask = np.ones((n, n), dtype=bool)
        for i, partners in excls.items():
            self.mask[i, partners] = False
        np.fill_diagonal(self.mask, False)
        self.iu = np.triu_indices(n, 1)
        self.keep = self.mask[self.iu]
        self.pi, self.pj = self.iu[0][self.keep], self.iu[1][self.keep]
        self.pc6 = self.c6[self.types[self.pi], self.types[self.pj]]
        self.pc12 = self.c12[self.types[self.pi], self.types[self.pj]]
        self.pq = KE * self.q[self.pi] * self.q[self.pj]
        self.terms = {}
        for kind, entries in self.lists.items():
            idx = np.array([a for _, a in entries])
            par = [self.functypes[t][1] for t, _ in entries]
            self.terms[kind] = (idx, par)

    def energies(self, x):
        e = {}
        idx, par = self.terms['G96BONDS']
        b2 = ((x[idx[:, 0]] - x[idx[:, 1]]) ** 2).sum(1)
        e['bonds'] = (0.25 * np.array([p['cbA'] for p in par]) * (b2 - np.array([p['b0A'] for p in par])) ** 2).sum()
        idx, par = self.terms['G96ANGLES']
        u, v = x[idx[:, 0]] - x[idx[:, 1]], x[idx[:, 2]] - x[idx[:, 1]]
        c = (u * v).sum(1) / np.sqrt((u * u).sum(1) * (v * v).sum(1))
        e['angles'] = (0.5 * np.array([p['ctA'] for p in par]) * (c - np.array([p['thA'] for p in par])) ** 2).sum()
        idx, par = self.terms['PDIHS']
        phi = dihedral(*(x[idx[:, k]] for k in range(4)))
        mult = np.array([p['mult'] for p in par])
        e['torsions'] = (np.array([p['cpA'] for p in par]) *
                         (1 + np.cos(np.radians(mult * phi - np.array([p['phiA'] for p in par]))))).sum()
        idx, par = self.terms['IDIHS']
        xi = dihedral(*(x[idx[:, k]] for k in range(4)))
        d = (xi - np.array([p['xiA'] for p in par]) + 180) % 360 - 180
        e['impropers'] = (0.5 * np.array([p['cxA'] for p in par]) * np.radians(d) ** 2).sum()
        idx, par = self.terms['LJ14']
        r = np.sqrt(((x[idx[:, 0]] - x[idx[:, 1]]) ** 2).sum(1))
        lj14 = (np.array([p['c12A'] for p in par]) / r ** 12 - np.array([p['c6A'] for p in par]) / r ** 6).sum()
        c14 = (KE * self.q[idx[:, 0]] * self.q[idx[:, 1]] / r).sum()
        r2 = ((x[self.pi] - x[self.pj]) ** 2).sum(1)
        r6 = r2 ** 3
        e['lj'] = (self.pc12 / (r6 * r6) - self.pc6 / r6).sum() + lj14
        e['coulomb'] = (self.pq / np.sqrt(r2)).sum() + c14
        e['total'] = sum(e[k] for k in ('bonds', 'angles', 'torsions', 'impropers', 'lj', 'coulomb'))
        return e


def fragment(source, first, residues, path, oxt=True):
    """Residues first..residues of the first chain, with an OXT on the last
    one (in the carboxyl plane, opposite the bisector of C-O and C-CA)
    unless oxt is false."""
    lines, chain, last = [], None, {}
    for line in open(source):
        if not line.startswith('ATOM'):
            continue
        chain = line[21] if chain is None else chain
        number = int(line[22:26])
        if line[21] != chain or number > residues:
            break
        if number < first or line[12:16].strip() == 'OXT':
            continue
        lines.append(line.rstrip('\n'))
        if number == residues:
            last[line[12:16].strip()] = np.array([float(line[30 + 8 * k:38 + 8 * k]) for k in range(3)])
    if oxt:
        c, o, ca = last['C'], last['O'], last['CA']
        u = (o - c) / np.linalg.norm(o - c) + (ca - c) / np.linalg.norm(ca - c)
        x = c - 1.25 * u / np.linalg.norm(u)
        tail = lines[-1]
        lines.append('ATOM  %5d  OXT%s%8.3f%8.3f%8.3f%s' % (int(tail[6:11]) + 1, tail[16:30], x[0], x[1], x[2],
                                                            tail[54:66] + '           O'))
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\nTER\nEND\n')
    return path


def place(a, b, c, bond, angle, torsion):
    """The point at `bond` from a, at `angle` degrees to b at a and the
    dihedral `torsion` degrees with b and c."""
    bc = b - c
    n = np.cross(a - b, bc)
    n /= np.linalg.norm(n)
    u = (a - b) / np.linalg.norm(a - b)
    m = np.cross(n, u)
    t, p = np.radians(angle), np.radians(torsion)
    d = np.array([-np.cos(t), np.sin(t) * np.cos(p), np.sin(t) * np.sin(p)])
    return a + bond * (d[0] * u + d[1] * m + d[2] * n)


def variant(source, kind, path):
    """The file as other programs leave them (see --variant)."""
    lines = [l.rstrip('\n') for l in open(source)]
    atoms = [l for l in lines if l.startswith('ATOM')]
    name = lambda l: l[12:16].strip()
    key = lambda l: (l[21], l[22:27])
    out = []
    if kind == 'no-oxt':
        out = [l for l in lines if not (l.startswith('ATOM') and name(l) == 'OXT')]
    elif kind == 'no-o':
        chain = [key(l) for l in atoms if l[21] == atoms[0][21]]
        residues = list(dict.fromkeys(chain))
        drop = {residues[len(residues) // 2], residues[-1]}
        out = [l for l in lines if not (l.startswith('ATOM') and name(l) == 'O' and key(l) in drop)]
    elif kind == 'amber':
        xyz = lambda l: np.array([float(l[30 + 8 * k:38 + 8 * k]) for k in range(3)])
        by = {}
        for l in atoms:
            by.setdefault(key(l), {})[name(l)] = xyz(l)
        renamed = {'ASP': 'ASH', 'GLU': 'GLH', 'LYS': 'LYN'}
        for l in lines:
            if not l.startswith('ATOM') or l[17:20] not in renamed:
                out.append(l)
                continue
            residue = l[17:20]
            if residue == 'LYS' and name(l) == 'HZ3':
                continue
            l = l[:17] + renamed[residue] + l[20:]
            out.append(l)
            carrier = {'ASP': ('OD2', 'CG', 'OD1', 'HD2'), 'GLU': ('OE2', 'CD', 'OE1', 'HE2')}.get(residue)
            if carrier and name(l) == carrier[0]:
                r = by[key(l)]
                h = place(r[carrier[0]], r[carrier[1]], r[carrier[2]], 0.98, 109.5, 180.0)
                field = (' ' + carrier[3] if l[12] == ' ' else carrier[3]).ljust(4)  # as the file writes names
                out.append('%s%s%s%8.3f%8.3f%8.3f%s' % (l[:12], field, l[16:30], h[0], h[1], h[2],
                                                        l[54:66].ljust(12) + '           H'))
    else:
        sys.exit('unknown variant %s' % kind)
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    return path


# The residue names written for pdb2gmx: it reads histidines by these (its
# aminoacids.r2b), and asks for the protonation of Lys, Asp and Glu, which
# it is then told (gmx_answers).
GMX_RESIDUE = {'HISA': 'HISD', 'HISB': 'HISE', 'LYSH': 'LYS', 'CYSH': 'CYS', 'CYS1': 'CYS', 'CYS2': 'CYS',
               'ASPH': 'ASP', 'GLUH': 'GLU'}


def gmx_answers(work, pdb, topology_of, carboxylate):
    """The answers to pdb2gmx's questions (-lys -asp -glu -ter), in the order
    it asks them: for each residue, the option naming the topology the
    program chose; for each chain end, the terminus the program made (NH3+
    or NH2+ at a start; COO- at an end with a terminal oxygen, none at an end
    the program left as it was, before a cap).

    Every chain piece goes into one molecule (-merge all), so that a
    disulfide across a chain break or between two chains is made as the
    program makes it. pdb2gmx names the residue of a protonation question by
    its place in the chain it is processing (1, 2, ... from the chain's
    first residue), not by its number in the file: the chains it announces
    ("Processing chain N ... R residues") take the file's residues in order,
    and the place is looked up there."""
    args = ['gmx', '-quiet', 'pdb2gmx', '-f', pdb, '-o', 'q.gro', '-p', 'q.top', '-ff', 'gromos43a1', '-water',
            'none', '-ignh', '-chainsep', 'ter', '-merge', 'all', '-lys', '-asp', '-glu', '-ter']
    r = subprocess.run(args, cwd=work, input='0\n' * 100000, capture_output=True, text=True)
    numbers = []  # the file's residue numbers in order
    for line in open(os.path.join(work, pdb)):
        if line.startswith('ATOM'):
            number = int(line[22:26])
            if not numbers or numbers[-1] != number:
                numbers.append(number)
    answers, chain_start, taken = [], 0, 0
    for m in re.finditer(r'Processing chain \d+ .*?, (\d+) residues\)|Which .* for residue (\d+)\n((?:\d+\. .*\n)+)|'
                         r'Select (start|end) terminus type for \S+?-(\d+)\n((?: *\d+: .*\n)+)', r.stdout):
        if m.group(1):
            chain_start = taken
            taken += int(m.group(1))
        elif m.group(2):
            place = chain_start + int(m.group(2)) - 1
            number = numbers[place] if place < len(numbers) else None
            options = dict((name, k) for k, name in re.findall(r'^(\d+)\. .*\((\w+)\)$', m.group(3), re.M))
            answers.append(options.get(topology_of.get(number), '0'))
        else:
            options = dict((name.strip(), k) for k, name in re.findall(r'^ *(\d+): (.*)$', m.group(6), re.M))
            wanted = 'None' if m.group(4) == 'end' and int(m.group(5)) not in carboxylate else None
            answers.append(options.get(wanted, '0'))
    return args[:6] + ['p.gro', '-p', 'p.top'] + args[9:], '\n'.join(answers) + '\n'


CHAIN_LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'


def prepare(program, source, copies, work, charge_set=0, add_hydrogens=False):
    ours_path = os.path.join(work, 'ours.txt')
    r = subprocess.run([program, '--dump', ours_path, '--charge-set', str(charge_set), '--copies', str(copies),
                        '--temp', work] + (['--add-hydrogens'] if add_hydrogens else []) + [source],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('%s failed:\n%s' % (program, r.stderr[-2000:]))
    ours, atoms = read_ours(ours_path)
    # The protein as the program prepared it: its heavy atoms, its residues
    # under the topologies it chose, a TER where it ended a chain piece.
    pdb = os.path.join(work, 'in.pdb')
    piece, serial = 0, 0
    topology_of = dict((a[0], a[1]) for a in atoms if a is not None)
    with open(pdb, 'w') as f:
        for a in atoms:
            if a is None:
                f.write('TER\n')
                piece += 1
                continue
            number, topology, name, x, y, z = a
            if name.startswith('H'):
                continue
            residue = GMX_RESIDUE.get(topology, topology)
            name = {'O1': 'O', 'O2': 'OXT'}.get(name, name)
            serial += 1
            f.write('ATOM  %5d %-4s %-4s%s%4d    %8.3f%8.3f%8.3f  1.00  0.00\n' %
                    (serial % 100000, name if len(name) == 4 else ' ' + name, residue,
                     CHAIN_LETTERS[piece % len(CHAIN_LETTERS)], number % 10000, 10 * x, 10 * y, 10 * z))
        f.write('END\n')
    carboxylate = set(a[0] for a in atoms if a is not None and a[2] == 'O2')
    args, answers = gmx_answers(work, pdb, topology_of, carboxylate)
    run(args, work, answers)
    gro = open(os.path.join(work, 'p.gro')).read().split('\n')
    count = int(gro[1])
    ours_by = {}
    for a in atoms:
        if a is not None:
            ours_by[(a[0] % 100000, a[2])] = a[3:]
    out, missing, used, exact = [], [], set(), []
    for line in gro[2:2 + count]:
        key = (int(line[0:5]), line[10:15].strip())
        if key not in ours_by:
            missing.append(key)
            out.append(line)
            continue
        used.add(key)
        x, y, z = ours_by[key]
        exact.append((x, y, z))
        out.append(line[:20] + '%13.8f%13.8f%13.8f' % (x, y, z))  # gro takes the precision from the first line
    extra = [k for k in ours_by if k not in used]
    if missing or extra:
        sys.exit('atoms of gmx without a counterpart: %s; atoms of ours without one in gmx: %s' %
                 (missing[:10], extra[:10]))
    span = max(max(abs(a[3]), abs(a[4]), abs(a[5])) for a in atoms if a is not None)
    box = 4 * span + 10
    with open(os.path.join(work, 'ours.gro'), 'w') as f:
        f.write('\n'.join(gro[:2] + out) + '\n%10.5f%10.5f%10.5f\n' % (box, box, box))
    with open(os.path.join(work, 'e.mdp'), 'w') as f:
        f.write(MDP.format(cut=box / 2.1))
    run(['gmx', '-quiet', 'grompp', '-f', 'e.mdp', '-c', 'ours.gro', '-p', 'p.top', '-o', 'e.tpr', '-maxwarn', '2'],
        work)
    dump = run(['gmx', '-quiet', 'dump', '-s', 'e.tpr'], work)
    # The energies are evaluated on the program's coordinates as it wrote
    # them (gmx dump rounds its positions to six digits).
    evaluator = Evaluator(dump)
    evaluator.x = np.array(exact)
    return ours, evaluator


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', default=os.path.join(ROOT, 'out', 'bench', 'build_energy_bench'))
    parser.add_argument('--source', default=os.path.join(SHARED, '1ubq.pdb'))
    parser.add_argument('--copies', type=int, default=1)
    parser.add_argument('--time', action='store_true')
    parser.add_argument('--residues', type=int, default=0)
    parser.add_argument('--first', type=int, default=1)
    parser.add_argument('--charge-set', type=int, default=0)
    parser.add_argument('--check', type=float, default=0)
    parser.add_argument('--variant', choices=('no-oxt', 'no-o', 'amber'))
    parser.add_argument('--add-hydrogens', action='store_true')
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix='talma_gmx_') as work:
        if args.residues:
            args.source = fragment(args.source, args.first, args.residues, os.path.join(work, 'fragment.pdb'),
                                   args.variant != 'no-oxt')
        if args.variant:
            args.source = variant(args.source, args.variant, os.path.join(work, 'variant.pdb'))
        ours, ev = prepare(args.program, args.source, args.copies, work, args.charge_set, args.add_hydrogens)
        theirs = ev.energies(ev.x)
        worst = 0
        print('%-10s %14s %14s %9s' % ('term', 'ours', 'gmx/numpy', 'diff %'))
        for k in ('bonds', 'angles', 'torsions', 'impropers', 'lj', 'coulomb', 'total'):
            d = 100 * (ours[k] - theirs[k]) / max(abs(theirs[k]), 1e-9)
            print('%-10s %14.3f %14.3f %9.3f' % (k, ours[k], theirs[k], d))
            if k != 'total':
                worst = max(worst, abs(d))
        print('largest term difference: %.3f %%' % worst)
        if args.check and worst > args.check:
            return 1
        if args.time:
            timings = {}
            for copies in (1, 8):
                if copies != args.copies:
                    _, ev = prepare(args.program, args.source, copies, work, args.charge_set)
                best = 1e30
                for _ in range(3):
                    start = time.perf_counter()
                    ev.energies(ev.x)
                    best = min(best, time.perf_counter() - start)
                timings[copies] = (best, len(ev.q))
            out = subprocess.run([args.program, '--temp', work, args.source], capture_output=True, text=True, check=True).stdout
            print(out, end='')
            mine = [float(v) for v in re.search(r'ours ([\d.]+) ([\d.]+)', out).groups()]
            for k, copies in enumerate((1, 8)):
                print('%d cop%s (%d atoms): ours %.4f s, numpy evaluator %.4f s, ratio %.2f (target <= 1.0)' %
                      (copies, 'y' if copies == 1 else 'ies', timings[copies][1], mine[k], timings[copies][0],
                       mine[k] / timings[copies][0]))
        return 0


if __name__ == '__main__':
    sys.exit(main())
