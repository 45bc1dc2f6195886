"""Counts an independent reader (gemmi) gives for a structure file, in the
terms the program's loader uses: first model only, first alternate
conformer, no waters, no hydrogens, caps (ACE) left out.

Prints one line per chain: "chain <id> residues <n> atoms <n>"."""
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
st.setup_entities()
st.remove_alternative_conformations()
st.remove_hydrogens()
st.remove_waters()
model = st[0]
counts = {}
for chain in model:
    residues = atoms = 0
    for res in chain:
        if res.name == "ACE":
            continue
        residues += 1
        atoms += len(res)
    if residues == 0:
        continue
    name = chain.name if chain.name else " "
    r, a = counts.get(name, (0, 0))
    counts[name] = (r + residues, a + atoms)
for name, (r, a) in sorted(counts.items()):
    print(f"chain {name} residues {r} atoms {a}")
