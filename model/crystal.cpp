// Unit cell of the current map slot: grid-step vectors, the corner offsets
// of one grid cell, fractional <-> Cartesian crystal coordinates; and a
// layer's own crystal cell (its CRYST1 record) for layers read in fractional
// coordinates and whole-cell shifts. The orthogonalisation is the usual PDB
// one: a along x, b in the x-y plane, c on the side of positive z.
//
// + Coarse contouring doubles the steps in gCellCorners only; fractional
//   coordinates and whole-cell shifts always use the single grid step, so a
//   cell shift with coarse contouring on still moves by one cell.
// + A slot whose interval counts or cell volume are zero gives no division:
//   the fractional mapping answers the origin and shifts do nothing.
// + A whole-cell shift of a moved layer (frame not the identity) is the
//   crystal-space cell vector turned by the layer's frame.
// + Layers move by their own CRYST1 cell, never by the current map slot's:
//   that slot may hold a potential's grid box or another crystal's map.
#include "model/crystal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/pdb_columns.h"

#include "model/alerts.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/map_slots.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/state.h"

double gCellCorners[8][3];

namespace {

// Single grid steps of the last ComputeCellVectors and the intervals they
// divide the cell edges into.
Point3 gStepA, gStepB, gStepC;
int gIntervals[3] = {16, 16, 16};

MapSlot* CurrentSlot() {
  if (gCurrentMap < 0 || gCurrentMap >= kMapSlotCount) return nullptr;
  return &gMapSlots[gCurrentMap];
}

void MoveCoordinate(double* p, const Point3& d) {
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
  p[0] += d.x;
  p[1] += d.y;
  p[2] += d.z;
}

// Adds d to every point of the layer that moves with it by whole cells.
void MoveLayerPoints(LayerRecord& L, const Point3& d, bool boxOnly) {
  if (!boxOnly) {
    for (auto& g : L.groups)
      for (size_t i = 0; i + 2 < g->coords.size(); i += 3) MoveCoordinate(&g->coords[i], d);
    for (PolarHydrogen& h : L.polarHydrogens) MoveCoordinate(h.coords, d);
    for (DistanceLabel& label : L.labels) {
      MoveCoordinate(label.point1, d);
      MoveCoordinate(label.point2, d);
    }
  }
  for (auto& c : L.boxCorners) MoveCoordinate(c, d);
}

int CellsOf(char sign) { return sign == '+' ? 1 : sign == '-' ? -1 : 0; }

}  // namespace

bool ComputeCellVectors() {
  MapSlot* slot = CurrentSlot();
  if (!slot) return false;
  if (slot->data.empty()) {
    for (int k = 0; k < 3; ++k) {
      slot->intervals[k] = 16;
      slot->spacing[k] = slot->cell[k] / 16.0;
    }
  }
  for (int k = 0; k < 3; ++k) gIntervals[k] = slot->intervals[k];

  constexpr double kPi = 3.141592653589793;
  const double t = (slot->cell[5] - 90.0) * kPi / 180.0;
  gStepA = Point3(slot->spacing[0], 0, 0);
  gStepB = Point3(-std::sin(t), std::cos(t), 0) * slot->spacing[1];
  // The a and b steps as reference directions; when a spacing is zero use
  // the unit axes so that the angles still place c.
  const Point3 refA = slot->spacing[0] != 0 ? gStepA : Point3(1, 0, 0);
  const Point3 refB = slot->spacing[1] != 0 ? gStepB : Point3(-std::sin(t), std::cos(t), 0);
  gStepC = PlaceAtomByTwoAngles(Point3(0, 0, 0), refA, refB, slot->spacing[2], slot->cell[4],
                                slot->cell[3]);
  if (gStepC.x > 999.9) ShowAlert("Bad Unit Cell parameters");

  Point3 a = gStepA, b = gStepB, c = gStepC;
  if (slot->coarse[0]) a = a * 2.0;
  if (slot->coarse[1]) b = b * 2.0;
  if (slot->coarse[2]) c = c * 2.0;
  const Point3 corners[8] = {Point3(0, 0, 0), b, a + b, a, c, b + c, a + b + c, a + c};
  for (int i = 0; i < 8; ++i) StorePoint(gCellCorners[i], corners[i]);
  return true;
}

Point3 CellStepA() { return gStepA; }
Point3 CellStepB() { return gStepB; }
Point3 CellStepC() { return gStepC; }
double CellStepVolume() { return Dot(gStepA, Cross(gStepB, gStepC)); }

Point3 CellTranslation(int cellsA, int cellsB, int cellsC) {
  return gStepA * (static_cast<double>(cellsA) * gIntervals[0]) +
         gStepB * (static_cast<double>(cellsB) * gIntervals[1]) +
         gStepC * (static_cast<double>(cellsC) * gIntervals[2]);
}

Point3 FractionalToCartesian(double fx, double fy, double fz) {
  return gStepA * (fx * gIntervals[0]) + gStepB * (fy * gIntervals[1]) +
         gStepC * (fz * gIntervals[2]);
}

Point3 CartesianToFractional(const Point3& p) { return CartesianToFractional(p, CellStepVolume()); }

Point3 CartesianToFractional(const Point3& p, double volume) {
  if (volume == 0 || !std::isfinite(volume)) return {};
  if (gIntervals[0] == 0 || gIntervals[1] == 0 || gIntervals[2] == 0) return {};
  // Cramer's rule on the grid steps, then grid units to cell fractions.
  const double u = Dot(p, Cross(gStepB, gStepC)) / volume;
  const double v = Dot(gStepA, Cross(p, gStepC)) / volume;
  const double w = Dot(gStepA, Cross(gStepB, p)) / volume;
  return {u / gIntervals[0], v / gIntervals[1], w / gIntervals[2]};
}

namespace {

// The edges of a cell as vectors, a along x, b in the x-y plane; false when
// the numbers or angles make no cell with a volume.
bool CellEdgeVectors(const double cell[6], Point3& a, Point3& b, Point3& c) {
  // The longest edge a CRYST1 line holds in its fixed columns; a longer one
  // ("1e30" fits them too) is damage, and would throw copies out of sight.
  constexpr double kLongestEdge = 99999.999;
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(cell[k]) || cell[k] <= 0 || (k >= 3 && cell[k] >= 180) || (k < 3 && cell[k] > kLongestEdge))
      return false;
  constexpr double kDegree = std::numbers::pi / 180;
  const double ca = std::cos(cell[3] * kDegree), cb = std::cos(cell[4] * kDegree);
  const double cg = std::cos(cell[5] * kDegree), sg = std::sin(cell[5] * kDegree);
  // The squared volume of the unit cell over a b c: no cell without it.
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(v2 > 1e-9) || !(sg > 0)) return false;
  a = Point3(cell[0], 0, 0);
  b = Point3(cell[1] * cg, cell[1] * sg, 0);
  c = Point3(cell[2] * cb, cell[2] * (ca - cb * cg) / sg, cell[2] * std::sqrt(v2) / sg);
  const double volume = Dot(a, Cross(b, c));
  return std::isfinite(volume) && volume > 0;
}

// The shortest translation of the lattice the three edges span. The basis
// is reduced (each vector shortened by whole multiples of the shorter ones,
// and the longest replaced by a sum of all three when that is shorter)
// until nothing shortens it; in three dimensions such a basis holds the
// shortest translation.
double ShortestLatticeTranslation(Point3 a, Point3 b, Point3 c) {
  Point3 v[3] = {a, b, c};
  const auto norm = [](const Point3& p) { return Dot(p, p); };
  for (int pass = 0; pass < 1000; ++pass) {
    std::sort(v, v + 3, [&](const Point3& p, const Point3& q) { return norm(p) < norm(q); });
    if (!(norm(v[0]) > 0)) return 0;
    bool shorter = false;
    for (int i = 1; i < 3; ++i)
      for (int j = 0; j < i; ++j) {
        const double k = std::round(Dot(v[i], v[j]) / norm(v[j]));
        const Point3 w = v[i] - v[j] * k;
        if (k != 0 && norm(w) < norm(v[i]) * (1 - 1e-12)) {
          v[i] = w;
          shorter = true;
        }
      }
    for (const double s0 : {-1.0, 1.0})
      for (const double s1 : {-1.0, 1.0}) {
        const Point3 w = v[2] + v[0] * s0 + v[1] * s1;
        if (norm(w) < norm(v[2]) * (1 - 1e-12)) {
          v[2] = w;
          shorter = true;
        }
      }
    if (!shorter) break;
  }
  double shortest = norm(v[0]);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k)
        if (i != 0 || j != 0 || k != 0) shortest = std::min(shortest, norm(v[0] * i + v[1] * j + v[2] * k));
  return std::sqrt(shortest);
}

}  // namespace

std::string CrystalCellFault(const double cell[6]) {
  static const char* const kNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(cell[k]) || cell[k] <= 0)
      return std::string("its ") + (k < 3 ? "edge " : "angle ") + kNames[k] + " is no positive number";
  for (int k = 3; k < 6; ++k)
    if (cell[k] >= 180) return std::string("its angle ") + kNames[k] + " is " + FormatReal(cell[k], 2) + " degrees";
  for (int k = 0; k < 3; ++k)
    if (cell[k] < kShortestCrystalRepeat)
      return std::string("its edge ") + kNames[k] + " is " + FormatReal(cell[k], 3) +
             " A long, and no crystal repeats itself within " + FormatReal(kShortestCrystalRepeat, 1) + " A";
  Point3 a, b, c;
  if (!CellEdgeVectors(cell, a, b, c)) {
    if (cell[0] > 99999.999 || cell[1] > 99999.999 || cell[2] > 99999.999)
      return "an edge is longer than a CRYST1 line can write";
    return "its angles " + FormatReal(cell[3], 2) + ", " + FormatReal(cell[4], 2) + " and " + FormatReal(cell[5], 2) +
           " degrees enclose no volume";
  }
  const double shortest = ShortestLatticeTranslation(a, b, c);
  if (!(shortest >= kShortestCrystalRepeat))
    return "its angles " + FormatReal(cell[3], 2) + ", " + FormatReal(cell[4], 2) + " and " + FormatReal(cell[5], 2) +
           " degrees make its lattice repeat itself within " + FormatReal(shortest, 3) +
           " A, and no crystal repeats itself within " + FormatReal(kShortestCrystalRepeat, 1) + " A";
  return {};
}

std::string Cryst1CellFault(std::string_view cryst1) {
  double numbers[6];
  if (!ParseCryst1Columns(cryst1, numbers)) return "it has no six numbers";
  return CrystalCellFault(numbers);
}

bool CrystalCell::Set(const double cell[6]) {
  *this = CrystalCell();
  Point3 a, b, c;
  if (!CrystalCellFault(cell).empty() || !CellEdgeVectors(cell, a, b, c)) return false;
  a_ = a;
  b_ = b;
  c_ = c;
  volume_ = Dot(a, Cross(b, c));
  return true;
}

Point3 CrystalCell::ToFractional(const Point3& p) const {
  if (volume_ == 0) return {};
  return {Dot(p, Cross(b_, c_)) / volume_, Dot(a_, Cross(p, c_)) / volume_, Dot(a_, Cross(b_, p)) / volume_};
}

Point3 CrystalCell::Translation(int cellsA, int cellsB, int cellsC) const {
  return a_ * static_cast<double>(cellsA) + b_ * static_cast<double>(cellsB) + c_ * static_cast<double>(cellsC);
}

bool CrystalCellOfCryst1(std::string_view cryst1, CrystalCell& cell) {
  double numbers[6];
  cell = CrystalCell();
  return ParseCryst1Columns(cryst1, numbers) && cell.Set(numbers);
}

bool LayerCrystalCell(int layer, CrystalCell& cell) {
  cell = CrystalCell();
  if (layer < 0 || layer >= kMaxLayers || !gLayer[layer].cellLost.empty()) return false;
  return CrystalCellOfCryst1(gLayer[layer].cryst1, cell);
}

bool IsPlaceholderCell(std::string_view cryst1) {
  double numbers[6];
  if (!ParseCryst1Columns(cryst1, numbers)) return false;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(numbers[k] - 1.0) > 0.001) return false;
  return true;
}

bool LayerInCellFrame(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return false;
  const LayerRecord& L = gLayer[layer];
  if (!L.cellLost.empty()) return false;
  // Rounding of a move and its undo leaves far less than this (Angstrom).
  constexpr double kTolerance = 1e-4;
  // The tips of +x, +y, +z and the origin tell the whole move.
  static const double kStart[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(L.axisPoints[i][k] - kStart[i][k]) <= kTolerance)) return false;
  if ((L.flags & kLayerFrameMoved) && !IsNearIdentityFrame(L.frame, kTolerance)) return false;
  return !L.cellMoved || IsNearIdentityFrame(L.cellMove, kTolerance);
}

void ConvertLayerFromFractional(int layer) {
  CrystalCell cell;
  if (!LayerCrystalCell(layer, cell)) return;
  LayerRecord& L = gLayer[layer];
  auto convert = [&](double* p) {
    if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
    StorePoint(p, MapPointToFrame(cell.ToCartesian(Point3(p)), L.frame));
  };
  for (auto& g : L.groups)
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3) convert(&g->coords[i]);
  for (PolarHydrogen& h : L.polarHydrogens) convert(h.coords);
}

void ShiftLayerByCells(int layer, const CrystalCell& cell, int cellsA, int cellsB, int cellsC, bool boxOnly) {
  if (layer < 0 || layer >= kMaxLayers || !cell.Usable()) return;
  const Point3 shift = cell.Translation(cellsA, cellsB, cellsC);
  if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(shift.z)) return;
  LayerRecord& L = gLayer[layer];
  MoveLayerPoints(L, MapVectorToFrame(shift, CrystalFrameOfLayer(L)), boxOnly);
}

void ShiftLayerByCellVectors(int layer, char signA, char signB, char signC, bool boxOnly) {
  CrystalCell cell;
  if (!LayerCrystalCell(layer, cell)) return;
  ShiftLayerByCells(layer, cell, CellsOf(signA), CellsOf(signB), CellsOf(signC), boxOnly);
}
