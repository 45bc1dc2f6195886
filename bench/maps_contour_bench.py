#!/usr/bin/python3
"""The gemmi and skimage side of bench/maps_contour_bench.

  write PDB PATH N     gemmi's density of the structure on an N^3 grid
  time PATH LEVEL      seconds of gemmi.read_ccp4_map + setup, and of
                       skimage.measure.marching_cubes at LEVEL
"""
import sys
import time

import gemmi


def write(pdb, path, n):
    st = gemmi.read_structure(pdb)
    st.setup_entities()
    calc = gemmi.DensityCalculatorX()
    calc.d_min = 2.0
    calc.grid.unit_cell = st.cell
    calc.grid.spacegroup = gemmi.find_spacegroup_by_name(st.spacegroup_hm)
    calc.grid.set_size(n, n, n)
    calc.grid.fill(0)
    calc.add_model_density_to_grid(st[0])
    calc.grid.symmetrize_sum()
    m = gemmi.Ccp4Map()
    m.grid = calc.grid
    m.update_ccp4_header(2, True)
    m.write_ccp4_map(path)


def timing(path, level):
    import numpy
    from skimage import measure
    best_read = 1e9
    for _ in range(3):
        t = time.perf_counter()
        m = gemmi.read_ccp4_map(path)
        m.setup(float('nan'))
        best_read = min(best_read, time.perf_counter() - t)
    g = m.grid
    a = numpy.array(g, copy=False)
    spacing = (g.unit_cell.a / g.nu, g.unit_cell.b / g.nv, g.unit_cell.c / g.nw)
    best_cubes = 1e9
    for _ in range(2):
        t = time.perf_counter()
        verts, faces, _, _ = measure.marching_cubes(a, level, spacing=spacing)
        best_cubes = min(best_cubes, time.perf_counter() - t)
    print('read %.6f' % best_read)
    print('cubes %.6f' % best_cubes)
    print('triangles %d' % len(faces))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        timing(sys.argv[2], float(sys.argv[3]))
