// Crystallographic symmetry operators written as text ("-X+1/2,Y,-Z"),
// their terms, applying them to points and layers through fractional
// coordinates of the layer's crystal cell (its CRYST1 record), symmetry mates moved to the lattice
// position nearest their source, and the space-group and cell-shift files
// of the Tools menu (_stuff_/crystsym.txt, _stuff_/crystmov.txt).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/crystal.h"
#include "model/point.h"
#include "model/reference_frame.h"

// What a symmetry or cell command says when the layer has no crystal cell.
inline constexpr const char* kNoLayerCellText =
    "No cell size infos were available. Click on a CRYST1 line of the PDB file to load them.";

// Why the layer's cell gives no symmetry copies or cell shifts: empty when
// it gives them; kNoLayerCellText when the layer has no CRYST1 record; a
// note naming the layer when its CRYST1 line holds the placeholder cell
// 1 x 1 x 1 A of a structure that is no crystal; a note naming the layer
// and the reason when its cell no longer describes its atoms
// (LayerRecord.cellLost); a note naming the layer and what is wrong when
// its CRYST1 line holds a cell no crystal can have (Cryst1CellFault).
std::string LayerCellRefusal(int layer);

// One term of an operator component: value times the fractional coordinate
// named by variable ('X', 'Y', 'Z' in either case), or the constant value
// when variable is a blank.
struct SymmetryTerm {
  double value = 0;
  char variable = ' ';
};
using SymmetryTermList = std::vector<SymmetryTerm>;

// The new fractional x, y and z of an operator.
struct SymmetryOperator {
  SymmetryTermList axis[3];
};

// Parses one component: signed terms, each a letter X, Y or Z with an
// optional factor ("2X", "1/2X"), or a constant ("1", "1/2", "12/3",
// "0.25"); blanks anywhere. False, with terms emptied, for anything else:
// an empty component, a sign with no term after it, a fraction without a
// denominator or over zero, two terms without a sign between them, any
// other character.
bool ParseSymmetryTerm(std::string_view component, SymmetryTermList& terms);
// Splits the text at its first two commas and parses the three components;
// false when there are fewer than two commas or a component is refused.
bool ParseSymmetryOperator(std::string_view text, SymmetryOperator& op);
// True for x, y, z without any constant.
bool IsIdentityOperator(const SymmetryOperator& op);

// The point taken out of the frame into crystal space, moved by the
// operator in fractional coordinates of the cell and mapped back into the
// frame. An unusable cell leaves the point where it is.
Point3 ApplySymmetryToPoint(const Point3& point, const ReferenceFrame& frame,
                            const SymmetryOperator& op, const CrystalCell& cell);

// Smallest squared box-centre distance of the running mate search.
extern double gBestMateDistance;
// Squared distance from the reference point to the mate layer's box centre
// (midpoint of box corners 0 and 1). When below gBestMateDistance by more
// than rounding (1e-6) it becomes the new best and the result is 0;
// otherwise 99999.9.
double CompareMateCentre(int mate, const Point3& reference);

// Applies the operator, in the source layer's CRYST1 cell, to every atom,
// polar hydrogen, label point and box corner of the mate layer (a fresh
// copy of the source's file that the caller loaded; it takes the source's
// CRYST1 record), then moves it by whole cells to the position, among all
// 27 within one cell of where the operator put it, whose box centre lies
// nearest the source's box centre; equal distances keep the earlier
// position. Returns 0, or 1 after an alert when the operator cannot be
// read or the source layer has no usable cell. The current map slot plays
// no part.
int BuildSymmetryMate(int source, int mate, std::string_view operatorText);
// The operator on one layer in place, in its own CRYST1 cell, without the
// lattice search.
int ApplySymmetryToLayer(int layer, std::string_view operatorText);

// The space group of a CRYST1 line (columns 56-66), blanks trimmed.
std::string Cryst1SpaceGroup(std::string_view cryst1);
// True when a "/" line of the symmetry-operator file names the group, by
// number or by one of its symbols (compared without blanks, case ignored).
bool SpaceGroupLineNames(std::string_view line, std::string_view group);
// The operators of one space group from the text of the symmetry-operator
// file: the block after the "/" line that names the group by number or by
// one of its symbols (compared without blanks, case ignored), up to the
// next "/" line. Empty when no block names it.
std::vector<std::string> FindSpaceGroupOperators(std::string_view fileText, std::string_view group);
// The same read from _stuff_/crystsym.txt of the installation.
std::vector<std::string> ReadSpaceGroupOperators(std::string_view group);

// A cell-shift line (crystmov.txt): its first three characters, each '+',
// '-' or '0', one per cell edge a, b, c. False for any other line.
bool ParseCellShiftLine(std::string_view line, char signs[3]);
