"""Reads a saved layer with gemmi and prints, per residue of the first
model: chain, number, name, the CA-CB distance, the N-CA-CB angle, the
chiral volume at CA (negative for L), and phi, psi and omega in degrees
(999 when undefined); and 'odd <number> <atom>' for an atom whose element
gemmi does not know or that does not match its name."""
import math
import sys

import gemmi

st = gemmi.read_structure(sys.argv[1])
st.setup_entities()
model = st[0]
for chain in model:
    polymer = chain.get_polymer()
    for i, res in enumerate(polymer):
        ca, cb, n, c = (res.find_atom(a, '*') for a in ('CA', 'CB', 'N', 'C'))
        cacb = ca.pos.dist(cb.pos) if ca and cb else 0.0
        ncacb = math.degrees(gemmi.calculate_angle(n.pos, ca.pos, cb.pos)) if n and ca and cb else 0.0
        chiral = 0.0
        if ca and cb and n and c:
            a, b, d = n.pos - ca.pos, c.pos - ca.pos, cb.pos - ca.pos
            chiral = a.dot(b.cross(d))
        prev = polymer[i - 1] if i > 0 else None
        nxt = polymer[i + 1] if i + 1 < len(polymer) else None
        phi, psi = gemmi.calculate_phi_psi(prev, res, nxt)
        omega = gemmi.calculate_omega(res, nxt) if nxt else float('nan')
        deg = lambda a: 999.0 if math.isnan(a) else math.degrees(a)
        print('res', chain.name, res.seqid.num, res.name, '%.4f' % cacb, '%.3f' % ncacb, '%.4f' % chiral,
              '%.4f' % deg(phi), '%.4f' % deg(psi), '%.4f' % deg(omega))
        for atom in res:
            if atom.element.name == 'X' or atom.element.name != atom.name.strip()[0]:
                print('odd', res.seqid.num, atom.name)
