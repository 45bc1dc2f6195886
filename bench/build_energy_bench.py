#!/usr/bin/python3
"""The force field against GROMACS (gromos43a1), term by term and in speed.

The program prepares the structure (terminal groups, polar and aromatic
hydrogens, topologies; the default charge set, NH3+ / COO- termini) and
writes its energies and atoms (bench/build_energy_bench --dump). Then
`gmx pdb2gmx -ff gromos43a1 -water none -ignh` builds the same protein (the
histidines as the program chose them), the program's coordinates replace
gmx's by residue and atom name, `gmx grompp` makes the run input
(plain cut-off beyond the molecule) and the energies are evaluated from
`gmx dump -s` with numpy: `gmx mdrun -rerun` stops on this machine's
virtual CPUs ("compiled to use the rdtscp CPU instruction"), so the numpy
evaluator stands in for it. Terms: bonds, angles, torsions, impropers,
Lennard-Jones (with 1-4 pairs), Coulomb (with 1-4 pairs).

  bench/build_energy_bench.py [--program out/bench/build_energy_bench]
                              [--source 1ubq.pdb] [--copies 1] [--time]
                              [--first F] [--residues N] [--check PERCENT]
                              [--charge-set N]

--residues N compares residues F (default 1) to N of the first chain only
(a carboxylate oxygen OXT is added to the last of them); --check exits 1 when
a term differs by more than PERCENT (the test suite runs it so).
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
    energies, atoms = {}, []
    for line in open(path):
        f = line.split()
        if f[0] == 'atom':
            atoms.append((int(f[1]), f[2], float(f[3]), float(f[4]), float(f[5])))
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


def fragment(source, first, residues, path):
    """Residues first..residues of the first chain, with an OXT on the last
    one (in the carboxyl plane, opposite the bisector of C-O and C-CA)."""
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
    c, o, ca = last['C'], last['O'], last['CA']
    u = (o - c) / np.linalg.norm(o - c) + (ca - c) / np.linalg.norm(ca - c)
    oxt = c - 1.25 * u / np.linalg.norm(u)
    tail = lines[-1]
    lines.append('ATOM  %5d  OXT%s%8.3f%8.3f%8.3f%s' % (int(tail[6:11]) + 1, tail[16:30], oxt[0], oxt[1], oxt[2],
                                                        tail[54:66] + '           O'))
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\nTER\nEND\n')
    return path


def prepare(program, source, copies, work, charge_set=0):
    ours_path = os.path.join(work, 'ours.txt')
    subprocess.run([program, '--dump', ours_path, '--charge-set', str(charge_set), '--copies', str(copies), '--temp',
                    work, source], check=True, capture_output=True)
    ours, atoms = read_ours(ours_path)
    # The protein as the program holds it (heavy atoms, its residue names).
    pdb = os.path.join(work, 'in.pdb')
    src = os.path.join(work, 'copies.pdb') if copies > 1 else source
    # Histidines by the tautomer the program chose (HISD: H on ND1, HISE: on
    # NE2), written into the residue names that pdb2gmx keeps.
    ring = {}
    for number, name, *_ in atoms:
        if name in ('HD1', 'HE2'):
            ring.setdefault(number, set()).add(name)
    his = {number: 'HISH' if len(names) == 2 else 'HISD' if 'HD1' in names else 'HISE'
           for number, names in ring.items()}
    chain_index = {}
    with open(pdb, 'w') as f:
        for line in open(src):
            if line.startswith('ATOM'):
                number = int(line[22:26]) + 1000 * chain_index.setdefault(line[21], len(chain_index))
                if line[17:20] in ('HIS', 'HID', 'HIE', 'HIP') and number in his:
                    line = line[:17] + his[number] + line[21:]
                elif line[17:20] == 'CYX':
                    line = line[:17] + 'CYS' + line[20:]
                f.write(line)
            elif line.startswith('TER'):
                f.write(line)
        f.write('END\n')
    run(['gmx', '-quiet', 'pdb2gmx', '-f', pdb, '-o', 'p.gro', '-p', 'p.top', '-ff', 'gromos43a1', '-water', 'none',
         '-ignh', '-chainsep', 'ter'], work)
    gro = open(os.path.join(work, 'p.gro')).read().split('\n')
    count = int(gro[1])
    ours_by = {}
    for number, name, x, y, z in atoms:
        ours_by[(number, name)] = (x, y, z)
    out, missing, chain_of = [], [], 0
    last = None
    for line in gro[2:2 + count]:
        number, name = int(line[0:5]), line[10:15].strip()
        if last is not None and number < last:
            chain_of += 1
        last = number
        key = (number + 1000 * chain_of, name)
        if key not in ours_by:
            missing.append(key)
            out.append(line)
            continue
        x, y, z = ours_by[key]
        out.append(line[:20] + '%10.5f%10.5f%10.5f' % (x, y, z))  # gro takes the precision from the first line
    if missing:
        sys.exit('atoms of gmx without a counterpart: %s' % missing[:10])
    span = max(max(abs(a[2]), abs(a[3]), abs(a[4])) for a in atoms)
    box = 4 * span + 10
    with open(os.path.join(work, 'ours.gro'), 'w') as f:
        f.write('\n'.join(gro[:2] + out) + '\n%10.5f%10.5f%10.5f\n' % (box, box, box))
    with open(os.path.join(work, 'e.mdp'), 'w') as f:
        f.write(MDP.format(cut=box / 2.1))
    run(['gmx', '-quiet', 'grompp', '-f', 'e.mdp', '-c', 'ours.gro', '-p', 'p.top', '-o', 'e.tpr', '-maxwarn', '2'],
        work)
    dump = run(['gmx', '-quiet', 'dump', '-s', 'e.tpr'], work)
    return ours, Evaluator(dump)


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
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix='talma_gmx_') as work:
        if args.residues:
            args.source = fragment(args.source, args.first, args.residues, os.path.join(work, 'fragment.pdb'))
        ours, ev = prepare(args.program, args.source, args.copies, work, args.charge_set)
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
