#!/usr/bin/python3
"""Lists the atoms of a PDB file as gemmi reads them, one line each:
serial|name|residue|chain|number|insertion|x|y|z|occupancy|B|element
for the first model, alternate locations included."""
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
for ch in st[0]:
    for res in ch:
        for a in res:
            print('%d|%s|%s|%s|%d|%s|%.3f|%.3f|%.3f|%.2f|%.2f|%s' % (
                a.serial, a.name, res.name, ch.name, res.seqid.num,
                res.seqid.icode, a.pos.x, a.pos.y, a.pos.z, a.occ, a.b_iso,
                a.element.name))
