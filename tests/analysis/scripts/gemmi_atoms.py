#!/usr/bin/python3
"""Reads a saved layer file with gemmi and prints, for its first model:
atoms|hydrogens|largest absolute coordinate."""
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
atoms = hydrogens = 0
farthest = 0.0
for ch in st[0]:
    for res in ch:
        for a in res:
            atoms += 1
            if a.element.name == 'H':
                hydrogens += 1
            farthest = max(farthest, abs(a.pos.x), abs(a.pos.y), abs(a.pos.z))
print('%d|%d|%.3f' % (atoms, hydrogens, farthest))
