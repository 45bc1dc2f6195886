#!/usr/bin/python3
"""Writes OUT with two models of IN: its first model, and that model turned
by 12 degrees about an axis through its centre. Then prints, from gemmi, the
backbone deviation of every residue between the two models as they stand
(no superposition): the RMS over N, CA, C and O, as "chain:number[icode]
rms", for residues with all four atoms. Arguments: IN OUT."""
import math
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
st.remove_empty_chains()
while len(st) > 1:
    del st[1]
first = st[0]
centre = first.calculate_center_of_mass()
ax, ay, az = (v / 3.0 for v in (1.0, 2.0, 2.0))  # a unit axis
c, s, t = math.cos(math.radians(12)), math.sin(math.radians(12)), 1 - math.cos(math.radians(12))
turn = [[c + ax * ax * t, ax * ay * t - az * s, ax * az * t + ay * s],
        [ay * ax * t + az * s, c + ay * ay * t, ay * az * t - ax * s],
        [az * ax * t - ay * s, az * ay * t + ax * s, c + az * az * t]]
second = first.clone()
second.name = "2"
for chain in second:
    for res in chain:
        for atom in res:
            p = (atom.pos.x - centre.x, atom.pos.y - centre.y, atom.pos.z - centre.z)
            q = [sum(turn[i][j] * p[j] for j in range(3)) for i in range(3)]
            atom.pos = gemmi.Position(q[0] + centre.x, q[1] + centre.y, q[2] + centre.z)
st.add_model(second)
st.setup_entities()
st.write_pdb(sys.argv[2])

# What the file holds, read back as any reader would.
st = gemmi.read_structure(sys.argv[2])
first, second = st[0], st[1]
for chain in first:
    other = second.find_chain(chain.name)
    for res in chain:
        partner = other[str(res.seqid.num) + res.seqid.icode.strip()]
        if len(partner) == 0:
            continue
        partner = partner[0]
        total, count = 0.0, 0
        for name in ('N', 'CA', 'C', 'O'):
            a, b = res.find_atom(name, '*'), partner.find_atom(name, '*')
            if a is None or b is None:
                break
            total += a.pos.dist(b.pos) ** 2
            count += 1
        if count == 4:
            print('%s:%d%s %.5f' % (chain.name, res.seqid.num, res.seqid.icode.strip(), math.sqrt(total / 4)))
