#!/usr/bin/python3
"""Reads minimisation jobs written by the program with outside tools.

Usage: minimize_jobs_check.py CHARMM_JOB AMBER_JOB GROMOS_JOB WORKDIR

The PDB part of the CHARMM and AMBER jobs (up to their first END line) is
read with gemmi; the first POSITION block of the GROMOS job, cut out with
its TITLE as a GROMOS96 file, is converted to PDB with `gmx editconf` and
its atoms compared by residue number and name with the AMBER job's PDB
part. Prints key=value lines.
"""
import os
import subprocess
import sys

import gemmi


def pdb_part(path):
    lines = []
    for line in open(path):
        if line.rstrip('\n') == 'END':
            break
        lines.append(line)
    return ''.join(lines) + 'END\n'


def atoms(structure):
    out = {}
    for chain in structure[0]:
        for res in chain:
            for atom in res:
                out[(chain.name, res.seqid.num, atom.name)] = atom.pos
    return out


def main():
    charmm, amber, gromos, work = sys.argv[1:5]
    for name, path in (('charmm', charmm), ('amber', amber)):
        st = gemmi.read_pdb_string(pdb_part(path))
        n_res = sum(len(ch) for ch in st[0])
        n_atoms = sum(len(r) for ch in st[0] for r in ch)
        print('%s_residues=%d' % (name, n_res))
        print('%s_atoms=%d' % (name, n_atoms))
        print('%s_chains=%s' % (name, ''.join(ch.name for ch in st[0])))
    text = open(gromos).read().split('\n')
    start = text.index('TITLE')
    end = text.index('END', text.index('POSITION'))
    block = text[start:end + 1]
    g96 = os.path.join(work, 'chain.g96')
    with open(g96, 'w') as f:
        f.write('\n'.join(block) + '\n')
    out = os.path.join(work, 'chain.pdb')
    run = subprocess.run(['gmx', '-quiet', 'editconf', '-f', g96, '-o', out],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print('gmx_status=%d' % run.returncode)
    if run.returncode != 0:
        sys.stderr.write(run.stdout[-2000:])
        return
    converted = gemmi.read_structure(out)
    print('gmx_atoms=%d' % sum(len(r) for ch in converted[0] for r in ch))
    reference = {}
    for (chain, num, name), pos in atoms(gemmi.read_pdb_string(pdb_part(amber))).items():
        reference[(num, name)] = pos
    matched, worst = 0, 0.0
    for (chain, num, name), pos in atoms(converted).items():
        ref = reference.get((num, name))
        if ref is None:
            continue
        matched += 1
        worst = max(worst, pos.dist(ref))
    print('gmx_matched=%d' % matched)
    print('gmx_max_deviation=%.4f' % worst)


if __name__ == '__main__':
    main()
