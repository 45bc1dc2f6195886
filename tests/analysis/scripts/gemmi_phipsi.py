#!/usr/bin/python3
"""Prints omega, phi and psi in degrees, from gemmi, of every residue of the
first model whose three angles gemmi defines: "chain:number[icode] omega
phi psi". Omega is the peptide torsion before the residue."""
import math
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
st.setup_entities()
for chain in st[0]:
    polymer = chain.get_polymer()
    for i, res in enumerate(polymer):
        prev = chain.previous_residue(res)
        nxt = chain.next_residue(res)
        if prev is None or nxt is None:
            continue
        phi, psi = gemmi.calculate_phi_psi(prev, res, nxt)
        omega = gemmi.calculate_omega(prev, res)
        if any(math.isnan(a) for a in (phi, psi, omega)):
            continue
        icode = res.seqid.icode.strip()
        print('%s:%d%s %.4f %.4f %.4f' % (chain.name, res.seqid.num, icode,
                                          math.degrees(omega), math.degrees(phi), math.degrees(psi)))
