#!/usr/bin/python3
"""Reads a saved layer file with gemmi and prints, for its first model:
residues read twice (the same chain and number appearing as two residues)|
hydrogens not within 1.45 A (an S-H) of a heavy atom of their own residue|
pairs of atoms closer than 0.5 A|then, for the first residue of each chain,
its name and the number of hydrogens within 1.3 A of its N (name:count,
comma separated)."""
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
model = st[0]
twice = strays = 0
starts = []
for ch in model:
    seen = set()
    for res in ch:
        key = (res.seqid.num, res.seqid.icode)
        if key in seen:
            twice += 1
        seen.add(key)
        heavy = [a for a in res if a.element.name not in ('H', 'D')]
        for a in res:
            if a.element.name in ('H', 'D') and not any(a.pos.dist(h.pos) <= 1.45 for h in heavy):
                strays += 1
    first = ch[0] if len(ch) else None
    if first is not None:
        n = first.find_atom('N', '*')
        count = 0
        if n:
            count = sum(1 for a in first if a.element.name == 'H' and a.pos.dist(n.pos) <= 1.3)
        starts.append('%s:%d' % (first.name, count))
ns = gemmi.NeighborSearch(model, st.cell, 5).populate()
close = 0
for ch in model:
    for res in ch:
        for a in res:
            for m in ns.find_atoms(a.pos, '\0', radius=0.5):
                if m.to_cra(model).atom.serial > a.serial:
                    close += 1
print('%d|%d|%d|%s' % (twice, strays, close, ','.join(starts)))
