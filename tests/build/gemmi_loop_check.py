"""Reads a rebuilt loop from a layer saved by the program, with gemmi.

  gemmi_loop_check.py torsions SAVED FIRST LAST
      SAVED: a structure file, or a text of lines 'NUMBER RESNAME ATOM X Y Z'
      (chain A) carrying full precision; per residue FIRST..LAST of chain A: 'res NUMBER PHI PSI' (degrees), then
      'closure CN ANGLE1 ANGLE2': the C(LAST)-N(LAST+1) distance and the
      CA-C-N and C-N-CA angles of that peptide bond, then 'omegas FIRST
      CLOSING': omega of the peptides FIRST-1 to FIRST and LAST to LAST+1.
  gemmi_loop_check.py source SAVED.pdb FIRST LAST NAME
      finds the chain NAME (four-character structure code and chain letter)
      among the loop database's sources (data/make_loop_data.py), slides
      residues FIRST..LAST of chain A over it and prints 'fit RMSD MAXDEV
      POSITION OMEGA' for the stretch whose N, CA, C superpose best, OMEGA
      being the source's omega of the peptide that leads into that stretch
      (999 at the start of the chain).
"""
import math
import os
import sys

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), 'data'))
import make_loop_data  # noqa: E402


def read_backbone_text(path):
    """A structure from lines 'NUMBER RESNAME ATOM X Y Z' (chain A)."""
    st = gemmi.Structure()
    st.add_model(gemmi.Model('1'))
    chain = gemmi.Chain('A')
    current = None
    for line in open(path):
        number, name, atom_name, x, y, z = line.split()
        if current is None or current.seqid.num != int(number):
            if current is not None:
                chain.add_residue(current)
            current = gemmi.Residue()
            current.name = name
            current.seqid = gemmi.SeqId(int(number), ' ')
        atom = gemmi.Atom()
        atom.name = atom_name
        atom.element = gemmi.Element(atom_name[0])
        atom.pos = gemmi.Position(float(x), float(y), float(z))
        current.add_atom(atom)
    if current is not None:
        chain.add_residue(current)
    st[0].add_chain(chain)
    return st


def residues(path, first, last):
    st = read_backbone_text(path) if path.endswith('.txt') else gemmi.read_structure(path)
    chain = st[0]['A']
    found = {}
    for res in chain:
        if first <= res.seqid.num <= last + 1 and res.seqid.num not in found:
            found[res.seqid.num] = res
    return found


def torsions(path, first, last):
    res = residues(path, first - 1, last)
    for n in range(first, last + 1):
        phi, psi = gemmi.calculate_phi_psi(res.get(n - 1), res[n], res.get(n + 1))
        print('res %d %.4f %.4f' % (n, math.degrees(phi), math.degrees(psi)))
    a, b = res[last], res[last + 1]
    c, n_, ca_a, ca_b = a['C'][0].pos, b['N'][0].pos, a['CA'][0].pos, b['CA'][0].pos
    print('closure %.4f %.4f %.4f' % (c.dist(n_), math.degrees(gemmi.calculate_angle(ca_a, c, n_)),
                                      math.degrees(gemmi.calculate_angle(c, n_, ca_b))))
    print('omegas %.4f %.4f' % (math.degrees(gemmi.calculate_omega(res[first - 1], res[first])),
                                math.degrees(gemmi.calculate_omega(a, b))))


def backbone(res):
    return [res[a][0].pos for a in ('N', 'CA', 'C')]


def source(path, first, last, name):
    res = residues(path, first, last)
    loop = [p for n in range(first, last + 1) for p in backbone(res[n])]
    code, letter = name[:4], name[4]
    for src in make_loop_data.sources():
        try:
            st = gemmi.read_structure(src)
        except Exception:
            continue
        st.setup_entities()  # as the database's writer reads it: polymers of chains without entities
        if make_loop_data.structure_code(src, st) != code:
            continue
        for chain in st[0]:
            if (chain.name[:1] if chain.name.strip() else '_') != letter:
                continue
            polymer = [r for r in chain.get_polymer() if all(r.find_atom(a, '*') for a in ('N', 'CA', 'C'))]
            count = last - first + 1
            best = None
            for start in range(len(polymer) - count + 1):
                target = [p for r in polymer[start:start + count] for p in backbone(r)]
                sup = gemmi.superpose_positions(target, loop)
                # The transform moves the second list onto the first.
                moved = [gemmi.Position(sup.transform.apply(p)) for p in loop]
                worst = max(m.dist(t) for m, t in zip(moved, target))
                if best is None or sup.rmsd < best[0]:
                    omega = 999.0
                    if start > 0:
                        omega = math.degrees(gemmi.calculate_omega(polymer[start - 1], polymer[start]))
                    best = (sup.rmsd, worst, start, omega)
            if best:
                print('fit %.5f %.5f %d %.4f' % best)
                return 0
    print('no source for %s' % name)
    return 1


def main():
    mode, path = sys.argv[1], sys.argv[2]
    first, last = int(sys.argv[3]), int(sys.argv[4])
    if mode == 'torsions':
        torsions(path, first, last)
        return 0
    return source(path, first, last, sys.argv[5])


if __name__ == '__main__':
    sys.exit(main())
