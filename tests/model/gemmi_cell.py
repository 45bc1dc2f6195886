#!/usr/bin/python3
"""What another program makes of a saved file's crystal cell, by gemmi:
"CRYSTAL 0" when the file gives no crystal cell, else "CRYSTAL 1" and, for
each operator of its space group, where the copy of its first atom lies in
the unit cell:

  IMAGE triplet x y z

Several files are described one after another, in the order given.
"""
import math
import sys

import gemmi


def describe(path):
    st = gemmi.read_structure(path)
    if not st.cell.is_crystal():
        print('CRYSTAL 0')
        return
    print('CRYSTAL 1')
    first = st[0][0][0][0].pos
    sg = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
    for op in sg.operations():
        f = op.apply_to_xyz(st.cell.fractionalize(first).tolist())
        p = st.cell.orthogonalize(gemmi.Fractional(*[v - math.floor(v) for v in f]))
        print('IMAGE %s %.4f %.4f %.4f' % (op.triplet(), p.x, p.y, p.z))


for path in sys.argv[1:]:
    describe(path)
