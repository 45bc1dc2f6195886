#!/usr/bin/python3
"""Symmetry mates and fractional coordinates of a PDB file by gemmi, for the
symmetry tests: the first model's atoms (every ATOM/HETATM line, alternate
locations included) in file order.

  FRAC i fx fy fz        fractional coordinates of atom i
  OP triplet             an operator of the CRYST1 space group (not x,y,z)
  MATE i x y z           atom i of that operator's mate, moved by whole cells
                         by the rounded cells between its centre and the
                         source's box centre, then to the position among the
                         27 around that whose centre is nearest
"""
import math
import sys

import gemmi

OFFSETS = [(0, 0, 0), (1, -1, 0), (1, -1, 1), (0, -1, 1), (-1, -1, 1), (-1, -1, 0),
           (-1, -1, -1), (0, -1, -1), (1, -1, -1), (1, 0, -1), (1, 0, 0), (1, 0, 1),
           (0, 0, 1), (-1, 0, 1), (-1, 0, 0), (-1, 0, -1), (0, 0, -1), (0, 1, -1),
           (1, 1, -1), (1, 1, 0), (1, 1, 1), (0, 1, 1), (-1, 1, 1), (-1, 1, 0),
           (-1, 1, -1), (0, 1, 0), (0, -1, 0)]

try:
    st = gemmi.read_structure(sys.argv[1])
except RuntimeError:
    # Old entries carry their name and line number in columns 73-80, where
    # gemmi reads the segment, element and charge: read columns 1-72 alone.
    with open(sys.argv[1]) as f:
        text = ''.join(line.rstrip('\n')[:72] + '\n' for line in f)
    st = gemmi.read_pdb_string(text)
    st.setup_entities()
# The cell alone, as the program knows it from CRYST1 (gemmi would otherwise
# fractionalise through the file's rounded SCALE records).
c = st.cell
cell = gemmi.UnitCell(c.a, c.b, c.c, c.alpha, c.beta, c.gamma)
atoms = []
for ch in st[0]:
    for res in ch:
        for a in res:
            atoms.append((a.serial, a.pos))
atoms.sort(key=lambda t: t[0])
positions = [p for _, p in atoms]
for i, p in enumerate(positions):
    f = cell.fractionalize(p)
    print('FRAC %d %.9f %.9f %.9f' % (i, f.x, f.y, f.z))

lo = [min(p[k] for p in [(q.x, q.y, q.z) for q in positions]) for k in range(3)]
hi = [max(p[k] for p in [(q.x, q.y, q.z) for q in positions]) for k in range(3)]
centre = gemmi.Position(*[(lo[k] + hi[k]) / 2 for k in range(3)])

sg = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
for op in sg.operations():
    if op.triplet() == 'x,y,z':
        continue
    moved = cell.orthogonalize(gemmi.Fractional(*op.apply_to_xyz(cell.fractionalize(centre).tolist())))
    # whole cells between the operator's position and the source, rounded,
    # then the 27 positions around that
    apart = cell.fractionalize(centre) - cell.fractionalize(moved)
    base = [math.floor(v + 0.5) for v in (apart.x, apart.y, apart.z)]  # halves round up
    best, best_d, best_moved = None, None, 0
    for o in [tuple(b + k for b, k in zip(base, off)) for off in OFFSETS]:
        shift = cell.orthogonalize(gemmi.Fractional(*o))
        d = (moved + shift).dist(centre) ** 2
        cells = sum(abs(v) for v in o)
        # of equal distances the fewest cells moved wins, then the earlier
        if best_d is None or d < best_d - 1e-6 or (d <= best_d + 1e-6 and cells < best_moved):
            best, best_d, best_moved = o, min(d, best_d if best_d is not None else d), cells
    print('OP %s' % op.triplet())
    for i, p in enumerate(positions):
        f = op.apply_to_xyz(cell.fractionalize(p).tolist())
        q = cell.orthogonalize(gemmi.Fractional(f[0] + best[0], f[1] + best[1], f[2] + best[2]))
        print('MATE %d %.6f %.6f %.6f' % (i, q.x, q.y, q.z))
