#!/usr/bin/python3
"""Per-residue B-factor maxima of the first model of a PDB file, read with
gemmi, as the B-factor colouring groups them: for an amino acid the largest
B over N, CA, C ("backbone") and over the side-chain atoms after the O (for
glycine the O itself); for a nucleotide over its 11 sugar-phosphate atoms;
for any other residue over all its atoms. Hydrogens are left out, and only
the first conformer is read.

Output, one line per residue: chain, number, name, backbone max, side max
("-" when the residue has no such atom)."""
import sys

import gemmi

BACKBONE = {"N", "CA", "C"}
SUGAR_PHOSPHATE = {"P", "OP1", "OP2", "O1P", "O2P", "O5'", "C5'", "C4'", "O4'", "C3'", "O3'", "C2'", "C1'",
                   "O5*", "C5*", "C4*", "O4*", "C3*", "O3*", "C2*", "C1*"}


def fmt(values):
    return "%.2f" % max(values) if values else "-"


st = gemmi.read_structure(sys.argv[1])
st.remove_alternative_conformations()
for chain in st[0]:
    for res in chain:
        atoms = [a for a in res if a.element != gemmi.Element("H")]
        info = gemmi.find_tabulated_residue(res.name)
        if res.het_flag == "A" and info is not None and info.is_amino_acid():
            backbone = [a.b_iso for a in atoms if a.name in BACKBONE]
            if res.name == "GLY":
                side = [a.b_iso for a in atoms if a.name == "O"]
            else:
                side = [a.b_iso for a in atoms if a.name not in BACKBONE and a.name not in ("O", "OXT")]
        elif res.het_flag == "A" and info is not None and info.is_nucleic_acid():
            backbone = [a.b_iso for a in atoms if a.name in SUGAR_PHOSPHATE]
            side = backbone
        else:
            backbone = side = [a.b_iso for a in atoms]
        print(chain.name, res.seqid.num, res.name, fmt(backbone), fmt(side))
