// Reference frames: the mappings of points and directions into and out of a
// frame, frame construction, copy, swap, inversion and rotation, and the
// application of a frame to a layer.
//
// + TransformLayer leaves atoms without a position (coordinates above 9e80)
//   as they are: mapped through a rotation they could come out as ordinary
//   numbers and be drawn and written as real atoms.
#include "model/frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/disulfides.h"
#include "model/group_kinds.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"

namespace {

constexpr int kCentre = 3;
constexpr int kTranslation = 4;

// (x, y, z) M as a row vector.
Point3 TimesAxes(double x, double y, double z, const ReferenceFrame& f) {
  const auto& m = f.m;
  return {x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
          x * m[0][2] + y * m[1][2] + z * m[2][2]};
}

template <typename Turn>
void TurnAxisRows(ReferenceFrame& frame, Turn turn) {
  for (int row = 0; row < 3; ++row) {
    double* a = frame.m[row];
    const Point3 t = turn(a[0], a[1], a[2]);
    StorePoint(a, t);
  }
}

}  // namespace

Point3 MapPointToFrame(double x, double y, double z, const ReferenceFrame& frame) {
  const auto& c = frame.m[kCentre];
  const auto& t = frame.m[kTranslation];
  return TimesAxes(x - c[0], y - c[1], z - c[2], frame) + Point3(t);
}

Point3 MapPointToFrame(const Point3& p, const ReferenceFrame& frame) {
  return MapPointToFrame(p.x, p.y, p.z, frame);
}

Point3 MapVectorToFrame(double x, double y, double z, const ReferenceFrame& frame) {
  return TimesAxes(x, y, z, frame);
}

Point3 MapVectorToFrame(const Point3& v, const ReferenceFrame& frame) {
  return TimesAxes(v.x, v.y, v.z, frame);
}

Point3 MapPointFromFrame(double x, double y, double z, const ReferenceFrame& frame) {
  const auto& m = frame.m;
  const auto& c = m[kCentre];
  const auto& t = m[kTranslation];
  const double dx = x - t[0], dy = y - t[1], dz = z - t[2];
  return {m[0][0] * dx + m[0][1] * dy + m[0][2] * dz + c[0],
          m[1][0] * dx + m[1][1] * dy + m[1][2] * dz + c[1],
          m[2][0] * dx + m[2][1] * dy + m[2][2] * dz + c[2]};
}

Point3 MapPointFromFrame(const Point3& p, const ReferenceFrame& frame) {
  return MapPointFromFrame(p.x, p.y, p.z, frame);
}

void MapPointToFrameOut(double* out, double x, double y, double z, const ReferenceFrame& frame) {
  StorePoint(out, MapPointToFrame(x, y, z, frame));
}

void MapVectorToFrameOut(double* out, double x, double y, double z, const ReferenceFrame& frame) {
  StorePoint(out, MapVectorToFrame(x, y, z, frame));
}

void MapFloatPointToFrame(double* out, float x, float y, float z, const ReferenceFrame& frame) {
  StorePoint(out, MapPointToFrame(x, y, z, frame));
}

void MapFloatVectorToFrame(double* out, float x, float y, float z, const ReferenceFrame& frame) {
  StorePoint(out, MapVectorToFrame(x, y, z, frame));
}

std::array<float, 3> MapFloatPointFromFrame(float x, float y, float z, const ReferenceFrame& frame) {
  const Point3 p = MapPointFromFrame(x, y, z, frame);
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

void SetIdentityFrame(ReferenceFrame& frame) {
  frame = ReferenceFrame{};
  frame.m[0][0] = frame.m[1][1] = frame.m[2][2] = 1.0;
}

void SetFrameRow(ReferenceFrame& frame, int row, float x, float y, float z) {
  if (row < 0 || row > kTranslation) return;
  frame.m[row][0] = x;
  frame.m[row][1] = y;
  frame.m[row][2] = z;
}

void CopyFrame(ReferenceFrame& destination, const ReferenceFrame& source) { destination = source; }

void SwapFrames(ReferenceFrame& a, ReferenceFrame& b) { std::swap(a, b); }

void InvertFrame(ReferenceFrame& destination, const ReferenceFrame& source) {
  ReferenceFrame f = source;
  std::swap(f.m[0][1], f.m[1][0]);
  std::swap(f.m[0][2], f.m[2][0]);
  std::swap(f.m[1][2], f.m[2][1]);
  for (int j = 0; j < 3; ++j) std::swap(f.m[kCentre][j], f.m[kTranslation][j]);
  destination = f;
}

ReferenceFrame ComposeFrames(const ReferenceFrame& first, const ReferenceFrame& second) {
  // (p - c1) M1 + t1 then (q - c2) M2 + t2: centre c1, axes M1 M2,
  // translation (t1 - c2) M2 + t2.
  ReferenceFrame out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += first.m[i][k] * second.m[k][j];
      out.m[i][j] = sum;
    }
  for (int j = 0; j < 3; ++j) {
    double sum = second.m[kTranslation][j];
    for (int k = 0; k < 3; ++k) sum += (first.m[kTranslation][k] - second.m[kCentre][k]) * second.m[k][j];
    out.m[kCentre][j] = first.m[kCentre][j];
    out.m[kTranslation][j] = sum;
  }
  return out;
}

bool IsIdentityFrame(const ReferenceFrame& frame) {
  ReferenceFrame identity;
  SetIdentityFrame(identity);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j)
      if (frame.m[i][j] != identity.m[i][j]) return false;
  return true;
}

bool IsNearIdentityFrame(const ReferenceFrame& frame, double tolerance) {
  for (int row = 0; row < 5; ++row)
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(frame.m[row][k] - (row == k ? 1.0 : 0.0)) <= tolerance)) return false;
  return true;
}

void RotateFrameX(ReferenceFrame& frame, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  TurnAxisRows(frame, [=](double a0, double a1, double a2) {
    return Point3(a0, c * a1 - s * a2, s * a1 + c * a2);
  });
}

void RotateFrameY(ReferenceFrame& frame, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  TurnAxisRows(frame, [=](double a0, double a1, double a2) {
    return Point3(c * a0 + s * a2, a1, c * a2 - s * a0);
  });
}

void RotateFrameZ(ReferenceFrame& frame, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  TurnAxisRows(frame, [=](double a0, double a1, double a2) {
    return Point3(c * a0 - s * a1, s * a0 + c * a1, a2);
  });
}

namespace {

void MapStoredPoint(double* p, const ReferenceFrame& frame) {
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
  StorePoint(p, MapPointToFrame(p[0], p[1], p[2], frame));
}

// True when every group holding an atom with a position is among moved.
bool MovesEveryPlacedGroup(const LayerRecord& L, const std::vector<uint8_t>& moved) {
  for (size_t k = 0; k < L.groups.size(); ++k) {
    if (k < moved.size() && moved[k]) continue;
    const std::vector<double>& c = L.groups[k]->coords;
    for (size_t i = 0; i + 2 < c.size(); i += 3)
      if (!IsUnplaced(c[i]) && !IsUnplaced(c[i + 1]) && !IsUnplaced(c[i + 2])) return false;
  }
  return true;
}

// The layer's frame, which maps its file coordinates to where they are,
// followed by the move.
void AddMoveToLayerFrame(LayerRecord& L, const ReferenceFrame& move) {
  L.frame = (L.flags & kLayerFrameMoved) ? ComposeFrames(L.frame, move) : move;
  L.flags |= kLayerFrameMoved;
}

// A rigid move of every placed atom made on top of the layer's frame,
// added to the cell move, which is kept in file coordinates (the frame
// taken off before it and put back after it), so that moves of the frame
// leave it as it is.
void AddMoveToCell(LayerRecord& L, const ReferenceFrame& move) {
  ReferenceFrame back;
  InvertFrame(back, L.frame);
  const ReferenceFrame inFile = ComposeFrames(ComposeFrames(L.frame, move), back);
  // Kept centred at the origin, the one way its record is written.
  L.cellMove = CentredAtOrigin(L.cellMoved ? ComposeFrames(L.cellMove, inFile) : inFile);
  L.cellMoved = true;
  // Moved back (an undo, the reverse transformation): in its cell again.
  if (IsNearIdentityFrame(L.cellMove, 1e-9)) {
    SetIdentityFrame(L.cellMove);
    L.cellMoved = false;
  }
}

}  // namespace

std::vector<uint8_t> GroupsMovedWith(const LayerRecord& layer, const std::vector<uint8_t>& selected) {
  std::vector<uint8_t> moved(layer.groups.size(), 0);
  for (size_t g = 0; g < moved.size() && g < selected.size(); ++g) moved[g] = selected[g] ? 1 : 0;
  // A pseudo-group goes where its residue goes, and only there: chosen
  // alone, its atoms would leave the N or C they stand on.
  for (int g = 0; g < layer.groupCount(); ++g) {
    const int residue = TerminalGroupResidue(layer, g);
    if (residue >= 0 && static_cast<size_t>(g) < moved.size())
      moved[static_cast<size_t>(g)] =
          static_cast<size_t>(residue) < selected.size() && selected[static_cast<size_t>(residue)] ? 1 : 0;
  }
  return moved;
}

void NoteGroupsMoved(int layer, const std::vector<uint8_t>& moved) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  MarkLayerChanged(layer);
  PlaceHydrogensAcrossMove(layer, moved);
  for (size_t g = 0; g < moved.size() && g < L.groups.size(); ++g)
    if (moved[g] && L.groups[g]->code == 'C') {
      const ThiolHydrogens thiols(layer);
      FindDisulfides(layer);
      thiols.GiveBack();
      return;
    }
}

int TransformLayer(int layer, const ReferenceFrame& frame, int flags) {
  if (layer < 0 || layer >= kMaxLayers) return 1;
  LayerRecord& L = gLayer[layer];
  const bool selectedOnly = flags & kTransformSelectedOnly;
  std::vector<uint8_t> moved;
  if (selectedOnly) {
    std::vector<uint8_t> selected(L.groups.size(), 0);
    bool any = false;
    for (size_t g = 0; g < L.groups.size(); ++g) {
      selected[g] = (L.groups[g]->flags & kGroupSelected) ? 1 : 0;
      any = any || selected[g];
    }
    if (!any) {
      ShowAlert("Nothing has been selected. Only Selected Groups are transformed");
      return 1;
    }
    moved = GroupsMovedWith(L, selected);
  }
  auto chosen = [&](uint32_t group) { return group < L.groups.size() && (!selectedOnly || moved[group]); };
  ReferenceFrame f = frame;
  if (IsTypedRotationFrame(f)) {
    f = NearestRotationFrame(f);
    if (flags & kTransformInverse) InvertFrame(f, f);
  } else if ((flags & kTransformInverse) && !InverseMappingFrame(frame, f)) {
    // The transpose would undo only a rotation: a scale or shear needs its
    // own inverse, and a flattening has none.
    ShowAlert("This transformation flattens the atoms: it has no inverse, and nothing was moved.");
    return 1;
  }

  bool anyMoved = false;
  auto map = [&](double* p) {
    const double was[3] = {p[0], p[1], p[2]};
    MapStoredPoint(p, f);
    anyMoved = anyMoved || p[0] != was[0] || p[1] != was[1] || p[2] != was[2];
  };
  for (uint32_t g = 0; g < L.groups.size(); ++g) {
    if (!chosen(g)) continue;
    std::vector<double>& coords = L.groups[g]->coords;
    for (size_t i = 0; i + 2 < coords.size(); i += 3) map(&coords[i]);
  }
  for (PolarHydrogen& h : L.polarHydrogens)
    if (!selectedOnly || chosen(h.group)) map(h.coords);

  // Groups the transformation left where they were (the identity) are no
  // edit: nothing a save writes changed.
  if (selectedOnly && anyMoved) {
    std::vector<DistanceLabel>().swap(L.labels);
    ComputeBoundingBox(layer);
    // A rigid move of every group that has a place moves the layer out of
    // its crystal cell, unless the caller says the atoms stay in the
    // crystal; maps, surfaces and UnFit keep following the frame alone.
    if (!(flags & kTransformInCrystal) && MovesEveryPlacedGroup(L, moved)) {
      if (IsRigidFrame(f)) AddMoveToCell(L, f);
      else L.cellLost = "the transformation applied to all its groups was not a rotation and a translation";
    }
    NoteGroupsMoved(layer, moved);
  } else if (!selectedOnly) {
    for (auto& p : L.axisPoints) MapStoredPoint(p, f);
  }
  return 0;
}

ReferenceFrame CrystalFrameOfLayer(const LayerRecord& layer) {
  return layer.cellMoved ? ComposeFrames(layer.cellMove, layer.frame) : layer.frame;
}

int MoveWholeLayer(int layer, const ReferenceFrame& move) {
  // A move within the file's rounding (the inverse of a fit onto the
  // layer's own place) leaves the layer as its save would write it.
  const ChangeMarkWatch watch(layer);
  if (TransformLayer(layer, move, 0) != 0) return 1;
  AddMoveToLayerFrame(gLayer[layer], move);
  if (watch.Changed()) MarkLayerChanged(layer);
  return 0;
}


namespace {

bool RowsWithin(const ReferenceFrame& frame, double tolerance) {
  for (const auto& row : frame.m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  const Point3 x(frame.m[0]), y(frame.m[1]), z(frame.m[2]);
  const Point3 rows[3] = {x, y, z};
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j)
      if (std::fabs(Dot(rows[i], rows[j]) - (i == j ? 1.0 : 0.0)) > tolerance) return false;
  return std::fabs(Dot(Cross(x, y), z) - 1.0) <= tolerance;
}

}  // namespace

bool IsRigidFrame(const ReferenceFrame& frame) { return RowsWithin(frame, 1e-4); }

bool IsTypedRotationFrame(const ReferenceFrame& frame) {
  for (const auto& row : frame.m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  // Rounding moves each coefficient of the rotation by h at most, a row or
  // column of three by sqrt(3) h, and the nine together by 3 h; the nearest
  // rotation lies no further than the rotation that was rounded.
  const double h = kShownMatrixRounding + 1e-12;
  for (int i = 0; i < 3; ++i) {
    double row = 0, column = 0;
    for (int j = 0; j < 3; ++j) {
      if (std::fabs(frame.m[i][j]) > 1 + h) return false;
      row += frame.m[i][j] * frame.m[i][j];
      column += frame.m[j][i] * frame.m[j][i];
    }
    if (std::fabs(std::sqrt(row) - 1) > std::sqrt(3.0) * h || std::fabs(std::sqrt(column) - 1) > std::sqrt(3.0) * h)
      return false;
  }
  const ReferenceFrame nearest = NearestRotationFrame(frame);
  if (!RowsWithin(nearest, 1e-9)) return false;  // a reflection, or no polar factor
  double distance = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) distance += (frame.m[i][j] - nearest.m[i][j]) * (frame.m[i][j] - nearest.m[i][j]);
  return distance <= 9 * h * h;
}

bool ShowsAsSameMatrix(const ReferenceFrame& a, const ReferenceFrame& b) {
  // The dialog shows the translation of the frame centred at the origin.
  const ReferenceFrame x = CentredAtOrigin(a), y = CentredAtOrigin(b);
  for (int row : {0, 1, 2, kTranslation})
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(x.m[row][k] - y.m[row][k]) <= kShownMatrixRounding + 1e-9)) return false;
  return true;
}

bool InverseMappingFrame(const ReferenceFrame& frame, ReferenceFrame& out) {
  const auto& m = frame.m;
  for (const auto& row : m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  double cofactor[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      cofactor[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
    }
  const double det = m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
  double lengths = 1;
  for (int i = 0; i < 3; ++i) lengths *= std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
  if (!(std::fabs(det) > 1e-9 * lengths) || !std::isfinite(det)) return false;
  // p' = (p - c) M + t is undone by p = (p' - t) M^-1 + c: the inverse's
  // axis rows are those of M^-1 (the cofactors transposed over the
  // determinant), its centre t and its translation c.
  ReferenceFrame inverse;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inverse.m[i][j] = cofactor[j][i] / det;
  for (int k = 0; k < 3; ++k) {
    inverse.m[kCentre][k] = m[kTranslation][k];
    inverse.m[kTranslation][k] = m[kCentre][k];
  }
  out = inverse;
  return true;
}

ReferenceFrame CentredAtOrigin(const ReferenceFrame& frame) {
  ReferenceFrame out = frame;
  const auto& c = frame.m[kCentre];
  const Point3 shift = TimesAxes(c[0], c[1], c[2], frame);
  for (int k = 0; k < 3; ++k) out.m[kCentre][k] = 0;
  out.m[kTranslation][0] = frame.m[kTranslation][0] - shift.x;
  out.m[kTranslation][1] = frame.m[kTranslation][1] - shift.y;
  out.m[kTranslation][2] = frame.m[kTranslation][2] - shift.z;
  return out;
}

ReferenceFrame NearestRotationFrame(const ReferenceFrame& frame) {
  // Newton's iteration for the polar factor, R := (R + R^-T) / 2, converges
  // quadratically from a matrix this close to a rotation.
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = frame.m[i][j];
  for (int step = 0; step < 20; ++step) {
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (!(std::fabs(det) > 1e-12)) break;
    // The inverse transposed is the cofactor matrix over the determinant.
    double next[3][3];
    double change = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        const double cofactor = r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1];
        next[i][j] = 0.5 * (r[i][j] + cofactor / det);
        change = std::max(change, std::fabs(next[i][j] - r[i][j]));
      }
    std::memcpy(r, next, sizeof r);
    if (change < 1e-15) break;
  }
  ReferenceFrame out = frame;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] = r[i][j];
  return out;
}

int UndoLayerFrame(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  if (!(L.flags & kLayerFrameMoved)) return 0;
  if (!IsRigidFrame(L.frame)) {
    ShowAlert("The transformation of layer \"" + L.name +
              "\" is not a rotation and a translation; it cannot be undone. Nothing was moved.");
    return 1;
  }
  TransformLayer(layer, L.frame, kTransformInverse);
  L.flags &= ~kLayerFrameMoved;
  SetIdentityFrame(L.frame);
  MarkLayerChanged(layer);
  return 0;
}
