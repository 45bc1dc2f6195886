#!/usr/bin/python3
"""Cross-checks of the map tests with python3-gemmi and python3-skimage.

  dump PATH...        for each CCP4 map: its header as gemmi reads it (after
                      setup()) and every value of its stored box, x fastest
  place PATH I J K... orthogonal positions of grid points (I, J, K)
  write PATH          a small map in a non-orthogonal cell, written by gemmi
  density PDB PATH    gemmi's DensityCalculatorX map of the structure
  density_box PDB PATH  the same map over the model and 5 A around it
  cubes PATH LEVEL    skimage marching cubes of the map: area, vertex count
  origin_pair PDB START ORIGIN  the density_box map twice: placed by its
                      start words (START), and with start words 0 and the
                      position in ORIGIN, as electron-microscopy maps are
                      written (ORIGIN)
"""
import math
import sys

import gemmi


def dump(path):
    m = gemmi.read_ccp4_map(path)
    start = [m.header_i32(5), m.header_i32(6), m.header_i32(7)]
    counts = [m.header_i32(1), m.header_i32(2), m.header_i32(3)]
    axes = [m.header_i32(17), m.header_i32(18), m.header_i32(19)]
    arms = m.header_float(55)
    m.setup(float('nan'))
    g = m.grid
    # Start and extent along x, y, z.
    first = [0, 0, 0]
    extent = [0, 0, 0]
    for pos, axis in enumerate(axes):
        first[axis - 1] = start[pos]
        extent[axis - 1] = counts[pos]
    c = g.unit_cell
    print('cell %.6f %.6f %.6f %.6f %.6f %.6f' % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    print('grid %d %d %d' % (g.nu, g.nv, g.nw))
    print('first %d %d %d' % tuple(first))
    print('extent %d %d %d' % tuple(extent))
    print('arms %.9g' % arms)
    values = []
    for k in range(extent[2]):
        for j in range(extent[1]):
            for i in range(extent[0]):
                values.append('%.9g' % g.get_value(first[0] + i, first[1] + j, first[2] + k))
    print('values ' + ' '.join(values))


def place(path, indices):
    m = gemmi.read_ccp4_map(path)
    m.setup(float('nan'))
    g = m.grid
    for n in range(0, len(indices) - 2, 3):
        i, j, k = indices[n:n + 3]
        p = g.unit_cell.orthogonalize(gemmi.Fractional(i / g.nu, j / g.nv, k / g.nw))
        print('%.6f %.6f %.6f' % (p.x, p.y, p.z))


def write(path):
    g = gemmi.FloatGrid(10, 12, 14)
    g.set_unit_cell(gemmi.UnitCell(20.0, 24.0, 28.0, 80.0, 95.0, 110.0))
    g.spacegroup = gemmi.find_spacegroup_by_name('P 1')
    for k in range(14):
        for j in range(12):
            for i in range(10):
                g.set_value(i, j, k, math.sin(0.7 * i) + math.cos(0.4 * j) * (k - 6) / 6.0)
    m = gemmi.Ccp4Map()
    m.grid = g
    m.update_ccp4_header(2, True)
    m.write_ccp4_map(path)


def density(pdb, path):
    st = gemmi.read_structure(pdb)
    st.setup_entities()
    calc = gemmi.DensityCalculatorX()
    calc.d_min = 2.0
    calc.rate = 1.5
    calc.set_grid_cell_and_spacegroup(st)
    calc.put_model_density_on_grid(st[0])
    m = gemmi.Ccp4Map()
    m.grid = calc.grid
    m.update_ccp4_header(2, True)
    m.write_ccp4_map(path)


def density_box(pdb, path):
    """The same density written only over the model and 5 A around it, so
    that every atom lies inside the map without symmetry wrapping."""
    st = gemmi.read_structure(pdb)
    st.setup_entities()
    calc = gemmi.DensityCalculatorX()
    calc.d_min = 2.0
    calc.rate = 1.5
    calc.set_grid_cell_and_spacegroup(st)
    calc.put_model_density_on_grid(st[0])
    m = gemmi.Ccp4Map()
    m.grid = calc.grid
    m.update_ccp4_header(2, True)
    m.set_extent(st.calculate_fractional_box(margin=5))
    m.write_ccp4_map(path)


def origin_pair(pdb, start_path, origin_path):
    st = gemmi.read_structure(pdb)
    st.setup_entities()
    calc = gemmi.DensityCalculatorX()
    calc.d_min = 2.0
    calc.rate = 1.5
    calc.set_grid_cell_and_spacegroup(st)
    calc.put_model_density_on_grid(st[0])
    m = gemmi.Ccp4Map()
    m.grid = calc.grid
    m.update_ccp4_header(2, True)
    m.set_extent(st.calculate_fractional_box(margin=5))
    m.write_ccp4_map(start_path)
    # After set_extent the grid is the box: the cell's grid intervals are
    # the header's NX, NY, NZ (words 8-10).
    cell = m.grid.unit_cell
    axes = [m.header_i32(17), m.header_i32(18), m.header_i32(19)]
    start = [0, 0, 0]
    for pos, axis in enumerate(axes):
        start[axis - 1] = m.header_i32(5 + pos)
    intervals = [m.header_i32(8), m.header_i32(9), m.header_i32(10)]
    p = cell.orthogonalize(gemmi.Fractional(*[start[k] / intervals[k] for k in range(3)]))
    for w in (5, 6, 7):
        m.set_header_i32(w, 0)
    m.set_header_float(50, p.x)
    m.set_header_float(51, p.y)
    m.set_header_float(52, p.z)
    m.write_ccp4_map(origin_path)
    print('origin %.6f %.6f %.6f' % (p.x, p.y, p.z))


def cubes(path, level):
    import numpy
    from skimage import measure
    m = gemmi.read_ccp4_map(path)
    m.setup(float('nan'))
    g = m.grid
    a = numpy.array(g, copy=False)  # indexed [u][v][w]
    spacing = (g.unit_cell.a / g.nu, g.unit_cell.b / g.nv, g.unit_cell.c / g.nw)
    verts, faces, _, _ = measure.marching_cubes(a, level, spacing=spacing)
    print('area %.6f' % measure.mesh_surface_area(verts, faces))
    print('vertices %d' % len(verts))


if __name__ == '__main__':
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'dump':
        for p in args:
            dump(p)
    elif command == 'place':
        place(args[0], [int(a) for a in args[1:]])
    elif command == 'write':
        write(args[0])
    elif command == 'density':
        density(args[0], args[1])
    elif command == 'density_box':
        density_box(args[0], args[1])
    elif command == 'origin_pair':
        origin_pair(args[0], args[1], args[2])
    elif command == 'cubes':
        cubes(args[0], float(args[1]))
