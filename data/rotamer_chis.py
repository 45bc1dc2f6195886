#!/usr/bin/python3
"""Turns the rotamer pickles of Debian's pymol-data into the plain chi table
that rotolib_builder reads (data/rotamer_chis.txt).

Source files (package pymol-data, /usr/share/pymol/data/chempy/sidechains/):
  sc_bb_ind.pkl  backbone-independent rotamers: {residue: [{(a1,a2,a3,a4): chi
                 in degrees, ..., 'FREQ': fraction}, ...]}
  sc_bb_dep.pkl  phi/psi-dependent rotamers: {(residue, phi, psi): [same]}

Classes written:
  c (coil)   the backbone-independent rotamers with their frequencies; a
             residue outside helix and strand may sit anywhere in phi/psi.
  h (helix)  phi/psi bins around the alpha helix (phi -70..-50, psi -50..-30)
  s (strand) phi/psi bins around the beta strand (phi -140..-100,
             psi 120..140)
For helix and strand, every rotamer of each bin is assigned to the nearest
backbone-independent rotamer (its rotameric state); a state's class frequency
is its mean frequency over the bins (0 in a bin that lacks it) and its chi
angles the frequency-weighted circular mean over the bins. Only states seen in
at least one bin are kept, and each class is normalised to 100 percent.

Run by hand (pymol-data installed):  /usr/bin/python3 data/rotamer_chis.py
"""
import math
import os
import pickle
import sys

SOURCE = '/usr/share/pymol/data/chempy/sidechains'
HERE = os.path.dirname(os.path.abspath(__file__))

HELIX_BINS = [(phi, psi) for phi in (-70, -60, -50) for psi in (-50, -40, -30)]
STRAND_BINS = [(phi, psi) for phi in (-140, -130, -120, -110, -100)
               for psi in (120, 130, 140)]

# The chi whose last atom is one of two equivalent atoms (a flat carboxylate
# or ring) repeats every 180 degrees.
HALF_TURN_CHI = {('PHE', 2), ('TYR', 2), ('ASP', 2), ('GLU', 3)}

CHI_FIRST_ATOM = {'N': 1, 'CA': 2, 'CB': 3, 'CG': 4}


def chis_of(residue, rotamer):
    """The chi angles of one pickle entry, chi1 first."""
    chis = {}
    for key, value in rotamer.items():
        if key == 'FREQ':
            continue
        chis[CHI_FIRST_ATOM[key[0]]] = float(value)
    if sorted(chis) != list(range(1, len(chis) + 1)):
        sys.exit('%s: unexpected chi set %s' % (residue, sorted(chis)))
    return [chis[i] for i in range(1, len(chis) + 1)]


def angle_diff(residue, index, a, b):
    period = 180.0 if (residue, index + 1) in HALF_TURN_CHI else 360.0
    d = (a - b) % period
    return min(d, period - d)


def nearest_state(residue, chis, states):
    best, best_d = None, None
    for i, state in enumerate(states):
        d = sum(angle_diff(residue, k, chis[k], state[k]) ** 2
                for k in range(len(chis)))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def circular_mean(residue, index, values, weights, reference):
    """Weighted mean of angles, taken near the reference angle so that a
    half-turn-periodic chi averages its equivalent values correctly."""
    period = 180.0 if (residue, index + 1) in HALF_TURN_CHI else 360.0
    sx = sy = 0.0
    for v, w in zip(values, weights):
        # bring v within half a period of the reference before averaging
        v = reference + ((v - reference + period / 2) % period - period / 2)
        sx += w * math.cos(math.radians(v))
        sy += w * math.sin(math.radians(v))
    m = math.degrees(math.atan2(sy, sx))
    return (m + 180.0) % 360.0 - 180.0 if m != 180.0 else 180.0


def class_rotamers(residue, states, dep, bins):
    present = [b for b in bins if (residue,) + b in dep]
    if not present:
        return []
    freq = [0.0] * len(states)
    members = [[] for _ in states]
    for b in present:
        for rotamer in dep[(residue,) + b]:
            chis = chis_of(residue, rotamer)
            s = nearest_state(residue, chis, states)
            freq[s] += rotamer['FREQ'] / len(present)
            members[s].append((chis, rotamer['FREQ']))
    out = []
    for s, state in enumerate(states):
        if not members[s]:
            continue
        chis = [circular_mean(residue, k, [m[0][k] for m in members[s]],
                              [m[1] for m in members[s]], state[k])
                for k in range(len(state))]
        out.append((freq[s], s, chis))
    return out


def normalised(rows):
    total = sum(r[0] for r in rows)
    rows = [(100.0 * f / total, s, chis) for f, s, chis in rows]
    return sorted(rows, key=lambda r: (-r[0], r[1]))


def main():
    with open(os.path.join(SOURCE, 'sc_bb_ind.pkl'), 'rb') as f:
        ind = pickle.load(f)
    with open(os.path.join(SOURCE, 'sc_bb_dep.pkl'), 'rb') as f:
        dep = pickle.load(f)
    lines = ['# Side-chain rotamers by residue and secondary-structure class,',
             '# made by data/rotamer_chis.py from pymol-data sc_bb_ind.pkl and',
             '# sc_bb_dep.pkl. Columns: residue, class (c coil, h helix,',
             '# s strand), probability in percent within the class, chi1...',
             '# in degrees.']
    for residue in sorted(ind):
        states = [chis_of(residue, r) for r in ind[residue]]
        coil = normalised([(r['FREQ'], i, states[i])
                           for i, r in enumerate(ind[residue])])
        classes = [('c', coil),
                   ('h', normalised(class_rotamers(residue, states, dep,
                                                   HELIX_BINS))),
                   ('s', normalised(class_rotamers(residue, states, dep,
                                                   STRAND_BINS)))]
        for name, rows in classes:
            for percent, _, chis in rows:
                lines.append('%s %s %7.3f %s' % (
                    residue, name, percent,
                    ' '.join('%7.1f' % c for c in chis)))
    out = os.path.join(HERE, 'rotamer_chis.txt')
    tmp = out + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, out)
    print('wrote', out, len(lines) - 5, 'rotamers')


if __name__ == '__main__':
    main()
