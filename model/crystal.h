// Crystal cells. The unit cell of the current map slot as three grid-step
// vectors and the eight corner offsets of one grid cell (what the contour
// engine and density fitting draw and sample by), with fractional and
// Cartesian coordinates of that cell; and the crystal cell of a layer, its
// CRYST1 record, by which layers are read in fractional coordinates,
// shifted by whole cells and copied by symmetry operators. The two are kept
// apart on purpose: the current slot may hold a map of another crystal or a
// potential's grid box, which says nothing about the layer's lattice.
#pragma once

#include <string>
#include <string_view>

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

// A crystal cell by its whole edges: a along x, b in the x-y plane (gamma
// from a), c on the side of positive z, the usual PDB orthogonalisation.
class CrystalCell {
 public:
  // An unusable cell (no edge or no volume) until Set succeeds.
  CrystalCell() = default;
  // From a, b, c (Angstrom), alpha, beta, gamma (degrees); false, leaving
  // the cell unusable, for a cell no crystal can have (CrystalCellFault).
  bool Set(const double cell[6]);
  bool Usable() const { return volume_ != 0; }
  Point3 EdgeA() const { return a_; }
  Point3 EdgeB() const { return b_; }
  Point3 EdgeC() const { return c_; }
  Point3 ToCartesian(const Point3& fraction) const { return a_ * fraction.x + b_ * fraction.y + c_ * fraction.z; }
  // (0, 0, 0) for an unusable cell.
  Point3 ToFractional(const Point3& p) const;
  Point3 Translation(int cellsA, int cellsB, int cellsC) const;

 private:
  Point3 a_, b_, c_;
  double volume_ = 0;
};

// No crystal repeats itself over less than this (Angstrom): translation-
// related atoms are atoms of one element, and none lie this close.
constexpr double kShortestCrystalRepeat = 1.0;
// Why no crystal can have the cell a, b, c (Angstrom), alpha, beta, gamma
// (degrees), in words for a note ("the edge a is 0.010 A long, ..."); empty
// when one can. Refused: a number that is not finite and positive, an edge
// longer than the CRYST1 columns can write (99999.999), an angle of 180
// degrees or more, angles that close no volume, and an edge or any other
// translation of the lattice (a + b when gamma is near 180) shorter than
// kShortestCrystalRepeat, which also bounds the volume from below.
std::string CrystalCellFault(const double cell[6]);
// The same for the cell of a CRYST1 line; "it has no six numbers" when the
// line holds none.
std::string Cryst1CellFault(std::string_view cryst1);

// The six numbers of a CRYST1 line as a usable cell; false when the line
// has none (missing fields, no volume).
bool CrystalCellOfCryst1(std::string_view cryst1, CrystalCell& cell);
// The crystal cell of a layer: its CRYST1 record. False when the layer has
// none, one without a usable cell, or a cell that no longer describes its
// atoms (LayerRecord.cellLost).
bool LayerCrystalCell(int layer, CrystalCell& cell);

// True for the cell 1 x 1 x 1 A that files of structures that are no
// crystal (NMR, electron microscopy) carry in their CRYST1 line: it
// describes no lattice and gives no symmetry.
bool IsPlaceholderCell(std::string_view cryst1);
// True when the layer's coordinates are where its file put them: no whole
// layer was moved since (its axis points are where the load put them, its
// frame moves nothing, no move of all its groups is on record in its
// cell move and its cell is not lost), so its CRYST1 cell describes them. Edits of some groups and
// symmetry copies keep a layer in its cell.
bool LayerInCellFrame(int layer);

// Replaces every atom coordinate and polar-hydrogen position of a layer read
// as fractional coordinates of its CRYST1 cell by its Cartesian point,
// mapped into the layer's frame. Labels and box corners stay (the loader
// makes the box afterwards). Nothing moves when the layer has no cell.
void ConvertLayerFromFractional(int layer);

// Translates a layer by whole cells of its CRYST1 cell: each sign character
// is '+' (one cell forward along that edge), '-' (one back) or anything else
// (no move along it). The shift is the crystal-space vector taken into the
// layer's stored coordinates through its frame. Unless boxOnly, atoms,
// polar hydrogens and label points move; the eight box corners always do.
// Nothing moves when the layer has no cell.
void ShiftLayerByCellVectors(int layer, char signA, char signB, char signC, bool boxOnly);

// The same with whole-cell counts along a, b and c of the given cell (the
// mate search's final move).
void ShiftLayerByCells(int layer, const CrystalCell& cell, int cellsA, int cellsB, int cellsC, bool boxOnly);
