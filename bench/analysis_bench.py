#!/usr/bin/python3
"""The gemmi side of bench/analysis_bench: times gemmi on the same inputs
as the program and prints one line "name seconds" per measurement.

  analysis_bench.py fit POINTS.bin        superpose_positions on the pairs
                                          (float64 x1 y1 z1 x2 y2 z2 rows)
  analysis_bench.py chains FILE.pdb R     contacts between chains within R
  analysis_bench.py layers A.pdb B.pdb R  contacts between the two files
  analysis_bench.py selection FILE.pdb R EVERY
                                          atoms within R of the atoms of
                                          every EVERY-th residue

Each time is the best of three runs; reading the inputs is not timed."""
import sys
import time

import gemmi
import numpy


def best(run):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def fit(path):
    rows = numpy.fromfile(path, dtype=numpy.float64).reshape(-1, 6)
    reference = [gemmi.Position(*r[:3]) for r in rows]
    moving = [gemmi.Position(*r[3:]) for r in rows]
    print('fit', best(lambda: gemmi.superpose_positions(reference, moving)))


# The tiled files carry a placeholder cell of 999 A; searched as crystals
# they would cost gemmi a grid over the whole cell, so they are searched as
# plain models, as the program does.
NO_CELL = gemmi.UnitCell()


def chain_contacts(st, radius):
    ns = gemmi.NeighborSearch(st[0], NO_CELL, radius).populate()
    cs = gemmi.ContactSearch(radius)
    cs.ignore = gemmi.ContactSearch.Ignore.SameChain
    return cs.find_contacts(ns)


def chains(path, radius):
    st = gemmi.read_structure(path)
    print('chains', best(lambda: chain_contacts(st, radius)))


def layers(path_a, path_b, radius):
    a = gemmi.read_structure(path_a)
    b = gemmi.read_structure(path_b)
    # Both files in one model, the second one's chains renamed, so that the
    # contacts between chains take in the contacts between the files.
    model = a[0]
    for i, ch in enumerate(b[0]):
        ch.name = 'x%d' % i
        model.add_chain(ch)
    print('layers', best(lambda: chain_contacts(a, radius)))


def selection(path, radius, every):
    st = gemmi.read_structure(path)
    centres = [at.pos for ch in st[0] for i, res in enumerate(ch) if i % every == 0 for at in res]

    def run():
        ns = gemmi.NeighborSearch(st[0], NO_CELL, radius).populate()
        for p in centres:
            ns.find_atoms(p, '\0', radius=radius)
    print('selection', best(run))


if __name__ == '__main__':
    kind = sys.argv[1]
    if kind == 'fit':
        fit(sys.argv[2])
    elif kind == 'chains':
        chains(sys.argv[2], float(sys.argv[3]))
    elif kind == 'layers':
        layers(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif kind == 'selection':
        selection(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]))
