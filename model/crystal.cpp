// Unit cell of the current map slot: grid-step vectors, the corner offsets
// of one grid cell, fractional <-> Cartesian crystal coordinates, layers
// read in fractional coordinates and whole-cell shifts. The orthogonalisation
// is the usual PDB one: a along x, b in the x-y plane, c on the side of
// positive z.
//
// + Coarse contouring doubles the steps in gCellCorners only; fractional
//   coordinates and whole-cell shifts always use the single grid step, so a
//   cell shift with coarse contouring on still moves by one cell.
// + A slot whose interval counts or cell volume are zero gives no division:
//   the fractional mapping answers the origin and shifts do nothing.
// + A whole-cell shift of a moved layer (frame not the identity) is the
//   crystal-space cell vector turned by the layer's frame.
#include "model/crystal.h"

#include <cmath>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/map_slots.h"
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

void ConvertLayerFromFractional(int layer) {
  if (layer < 0 || layer >= kMaxLayers || !ComputeCellVectors()) return;
  LayerRecord& L = gLayer[layer];
  auto convert = [&](double* p) {
    if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
    StorePoint(p, MapPointToFrame(FractionalToCartesian(p[0], p[1], p[2]), L.frame));
  };
  for (auto& g : L.groups)
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3) convert(&g->coords[i]);
  for (PolarHydrogen& h : L.polarHydrogens) convert(h.coords);
}

void ShiftLayerByCells(int layer, int cellsA, int cellsB, int cellsC, bool boxOnly) {
  if (layer < 0 || layer >= kMaxLayers || !ComputeCellVectors()) return;
  const Point3 shift = CellTranslation(cellsA, cellsB, cellsC);
  if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(shift.z)) return;
  LayerRecord& L = gLayer[layer];
  MoveLayerPoints(L, MapVectorToFrame(shift, L.frame), boxOnly);
}

void ShiftLayerByCellVectors(int layer, char signA, char signB, char signC, bool boxOnly) {
  ShiftLayerByCells(layer, CellsOf(signA), CellsOf(signB), CellsOf(signC), boxOnly);
}
