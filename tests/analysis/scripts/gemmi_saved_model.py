#!/usr/bin/python3
"""Reads a saved layer file with gemmi and prints, for its first model:
hydrogens|longest C-OXT bond|atoms with occupancy 0|C-N links under 2 A
(-1 for the bond when there is no OXT)."""
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
model = st[0]
hydrogens = zero = links = 0
longest = -1.0
for ch in model:
    previous = None
    for res in ch:
        for a in res:
            if a.element.name == 'H':
                hydrogens += 1
            if a.occ <= 0.0:
                zero += 1
        oxt, c = res.find_atom('OXT', '*'), res.find_atom('C', '*')
        if oxt and c:
            longest = max(longest, oxt.pos.dist(c.pos))
        n = res.find_atom('N', '*')
        if previous is not None and n:
            pc = previous.find_atom('C', '*')
            if pc and pc.pos.dist(n.pos) < 2.0:
                links += 1
        previous = res
print('%d|%.3f|%d|%d' % (hydrogens, longest, zero, links))
