#!/usr/bin/python3
"""Superposes point pairs with gemmi. Each file named on the command line
holds lines "x1 y1 z1 x2 y2 z2" (the reference point, then the moving
point); for each file one line is printed: gemmi's RMSD after the fit, the
rotation row by row and the translation that carry the moving points onto
the reference points."""
import sys

import gemmi

for name in sys.argv[1:]:
    reference, moving = [], []
    with open(name) as f:
        for line in f:
            v = [float(t) for t in line.split()]
            if len(v) == 6:
                reference.append(gemmi.Position(*v[:3]))
                moving.append(gemmi.Position(*v[3:]))
    r = gemmi.superpose_positions(reference, moving)
    m = r.transform.mat.tolist()
    t = r.transform.vec
    print('%.10f' % r.rmsd, ' '.join('%.10f' % x for row in m for x in row),
          '%.10f %.10f %.10f' % (t.x, t.y, t.z))
