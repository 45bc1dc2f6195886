// The unit cell of the current map slot as three grid-step vectors and the
// eight corner offsets of one grid cell, fractional and Cartesian crystal
// coordinates, layers read in fractional coordinates, and whole-cell shifts
// of a layer. The cell always comes from gMapSlots[gCurrentMap] (a CRYST1
// record or a map file filled it), so all of this works without a map.
#pragma once

#include "model/point.h"

// Corner offsets of one grid cell, rebuilt by every ComputeCellVectors:
// 0 origin, 1 b, 2 a+b, 3 a, 4 c, 5 b+c, 6 a+b+c, 7 a+c (the a, b, c grid
// steps): corners 0-3 are the bottom face in cyclic order, 4-7 the top face.
extern double gCellCorners[8][3];

// Rebuilds gCellCorners from the current map slot. A slot without grid data
// gets 16 intervals per edge and the spacing edge / 16 written into it. The
// a step lies along x, the b step in the x-y plane (gamma from a) and the c
// step makes alpha with b and beta with a, on the side of positive z. A
// cell no direction can satisfy shows "Bad Unit Cell parameters" and keeps
// what was computed. Each step is doubled along an axis with coarse
// contouring on. False (nothing changed) when there is no current slot.
bool ComputeCellVectors();

// The grid-step vectors of the last ComputeCellVectors and their triple
// product a . (b x c).
Point3 CellStepA();
Point3 CellStepB();
Point3 CellStepC();
double CellStepVolume();

// The crystal-space vector of whole cells along a, b and c, from the last
// ComputeCellVectors.
Point3 CellTranslation(int cellsA, int cellsB, int cellsC);

// Crystal-space point of fractional coordinates of the current cell (as the
// last ComputeCellVectors left it), and the way back. CartesianToFractional
// gives (0, 0, 0) for a degenerate cell.
Point3 FractionalToCartesian(double fx, double fy, double fz);
Point3 CartesianToFractional(const Point3& p);
// The same with the triple product of the grid steps made once by the caller.
Point3 CartesianToFractional(const Point3& p, double tripleProduct);

// Replaces every atom coordinate and polar-hydrogen position of a layer read
// as fractional coordinates by its Cartesian point, mapped into the layer's
// frame. Labels and box corners stay (the loader makes the box afterwards).
void ConvertLayerFromFractional(int layer);

// Translates a layer by whole cells: each sign character is '+' (one cell
// forward along that edge), '-' (one back) or anything else (no move along
// it). The shift is the crystal-space vector taken into the layer's stored
// coordinates through its frame. Unless boxOnly, atoms, polar hydrogens and
// label points move; the eight box corners always do.
void ShiftLayerByCellVectors(int layer, char signA, char signB, char signC, bool boxOnly);

// The same with whole-cell counts along a, b and c (the mate search's
// final move).
void ShiftLayerByCells(int layer, int cellsA, int cellsB, int cellsC, bool boxOnly);
