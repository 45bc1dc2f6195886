#!/usr/bin/python3
"""Direct Coulomb sums in double precision with numpy, to check the
program's potential values.

  coulomb_sum.py CHARGES POINTS EPS

CHARGES: lines "x y z q"; POINTS: lines "x y z value" (the program's value
at that point). The reference at a point is 561 sum(q / (EPS max(r, 0.5)))
in kT/e. Prints "max_relative R" (the largest |value - reference| /
|reference| over points whose reference is at least 0.1 kT/e in size) and
"max_scaled S" (the largest difference over all points divided by the sum
of the sizes of the point's terms, which stays meaningful where the terms
cancel).
"""
import sys

import numpy as np


def main():
    charges = np.loadtxt(sys.argv[1], ndmin=2)
    points = np.loadtxt(sys.argv[2], ndmin=2)
    eps = float(sys.argv[3])
    q = charges[:, 3]
    relative = 0.0
    scaled = 0.0
    for x, y, z, ours in points:
        r = np.sqrt(((charges[:, :3] - np.array([x, y, z])) ** 2).sum(axis=1))
        terms = 561.0 * q / (eps * np.maximum(r, 0.5))
        ref = float(terms.sum())
        if abs(ref) >= 0.1:
            relative = max(relative, abs(ours - ref) / abs(ref))
        scaled = max(scaled, abs(ours - ref) / float(np.abs(terms).sum()))
    print('points %d' % len(points))
    print('max_relative %.3g' % relative)
    print('max_scaled %.3g' % scaled)


if __name__ == '__main__':
    main()
