"""Applies a transformation to a structure with gemmi, independently of the
program, and compares the result with the file the program saved.

Usage: gemmi_transform.py original.pdb saved.pdb m1 ... m12 reverse
The twelve numbers are the Matrix dialog's: X' = m1 X + m4 Y + m7 Z + m10,
Y' = m2 X + m5 Y + m8 Z + m11, Z' = m3 X + m6 Y + m9 Z + m12; with reverse
set (1) the inverse transformation is applied. Prints the number of atoms
compared and the largest distance between the two, in Angstrom."""
import sys

import gemmi

original, saved = sys.argv[1], sys.argv[2]
m = [float(v) for v in sys.argv[3:15]]
reverse = sys.argv[15] == "1"
rotation = gemmi.Mat33([[m[0], m[3], m[6]], [m[1], m[4], m[7]], [m[2], m[5], m[8]]])
transform = gemmi.Transform(rotation, gemmi.Vec3(m[9], m[10], m[11]))
if reverse:
    transform = transform.inverse()


def atoms(path):
    st = gemmi.read_structure(path)
    st.remove_alternative_conformations()
    st.remove_hydrogens()
    st.remove_waters()
    out = {}
    for chain in st[0]:
        for res in chain:
            for atom in res:
                out[(chain.name, res.seqid.num, res.seqid.icode, atom.name)] = atom.pos
    return out


before = atoms(original)
after = atoms(saved)
worst = 0.0
compared = 0
for key, pos in before.items():
    if key not in after:
        continue
    moved = gemmi.Position(transform.apply(pos))
    worst = max(worst, moved.dist(after[key]))
    compared += 1
print(compared, "%.6f" % worst)
