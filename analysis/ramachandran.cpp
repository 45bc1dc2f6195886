// The Ramachandran zones, the outlier selection and loop scores, the
// omega/phi/psi export and the plot's drawing, hit test and drag step.
#include "analysis/ramachandran.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/residue_torsions.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "view/color_schemes.h"

// Tests phi/psi pairs against a fixed table of polygons and uses the answer to select residues and
// to score loops; the same angles are also exported as text and drawn as a plot. Angles pass the
// Defined test before a zone test, which goes from IsRamaOutlier through RamaZones to
// InsideRamaZone. For the plot, angles become window coordinates in a RamaPlotPoints, and drawing
// and hit testing read those instead of measuring again. RefreshRamaPlotPoints therefore has to
// bring gRamaPlotBuffer up to date before either uses it. Both go through ShownOnPlot, so a
// residue that is not drawn cannot be hit.
RamaPlotPoints gRamaPlotBuffer;

namespace {

// Anything from 999 up counts as undefined, as do NaN and infinity, so a caller needs this one
// test before it does arithmetic on an angle.
bool Defined(double angle) { return std::isfinite(angle) && angle < 999.0; }

std::vector<RamaZone> MakeZones() {
  struct Row {
    int16_t kind, lowest;
    std::vector<std::pair<int16_t, int16_t>> v;
  };
  // InsideRamaZone relies on vertex 0 having the highest psi and on the second number indexing the
  // lowest. In the first row that index is 2, the vertex at psi 90, so the zone spans psi 90 to
  // 180. Adding or moving a vertex means checking this index again.
  const Row rows[] = {
      {2, 2, {{-170, 180}, {-160, 120}, {-130, 90}, {-70, 100}, {-40, 135}, {-70, 180}, {-170, 180}}},
      {1, 6, {{-180, 180}, {-180, 80}, {-150, 50}, {-170, 30}, {-160, -60}, {-125, -95}, {-30, -100}, {0, -90},
              {0, -50}, {-60, 30}, {-60, 75}, {-20, 100}, {-15, 150}, {-40, 180}, {-180, 180}}},
      {2, 4, {{-120, 20}, {-130, -10}, {-100, -50}, {-70, -70}, {-30, -70}, {-30, -40}, {-80, 20}, {-120, 20}}},
      {1, 4, {{65, 100}, {30, 90}, {35, 40}, {60, 0}, {70, -10}, {90, -10}, {85, 20}, {65, 100}}},
      {2, 3, {{55, 60}, {50, 55}, {60, 20}, {70, 15}, {72, 30}, {65, 58}, {55, 60}}},
      {1, 2, {{-180, -160}, {-180, -180}, {-50, -180}, {-50, -160}, {-180, -160}}},
      {1, 3, {{170, 180}, {160, 155}, {175, 90}, {180, 90}, {180, 180}, {170, 180}}},
  };
  std::vector<RamaZone> zones;
  for (const Row& r : rows) zones.push_back(RamaZone{r.kind, r.lowest, r.v});
  return zones;
}

bool IsGly(const GroupRecord& g) { return g.code == 'G'; }
bool IsPro(const GroupRecord& g) { return g.code == 'P'; }

// The plot settings' skipping of glycines and prolines.
bool SkippedByPlot(const GroupRecord& g) { return (gRamaIgnoreGly && IsGly(g)) || (gRamaIgnorePro && IsPro(g)); }

}  // namespace

const std::vector<RamaZone>& RamaZones() {
  static const std::vector<RamaZone> zones = MakeZones();
  return zones;
}

// Finds the edge crossing this psi on either side of the polygon and asks whether the point lies
// between them. For (-100, 120) in the first zone the edges are (-170, 180) to (-160, 120) and
// (-40, 135) to (-70, 100); their cross products are 3600 and -1650, so the point is inside. Both
// angles must be defined, since converting NaN to an integer has no defined result.
bool InsideRamaZone(const RamaZone& zone, double phi, double psi) {
  const auto& v = zone.vertices;
  const int last = static_cast<int>(v.size()) - 1;
  if (last < 2 || zone.lowest < 0 || zone.lowest > last) return false;
  // Within this range the lowest vertex itself stops both searches below, so k and l end on real
  // vertices.
  if (psi > v[0].second || psi < v[zone.lowest].second) return false;
  int k = 0;
  while (k <= last && v[k].second > psi) ++k;
  int l = last;
  while (l >= 0 && v[l].second > psi) --l;
  if (k > last || l < 0) return false;
  // At the very top k is 0 and the edge shrinks to one point. Its cross product is then 0, which
  // counts as outside.
  const int g = k == 0 ? 0 : k - 1;
  const int m = l == last ? last : l + 1;
  const int64_t px = static_cast<int64_t>(phi), py = static_cast<int64_t>(psi);
  // The sign tells on which side of the line a to b the point lies. Both edges are passed upper
  // vertex first, so opposite signs mean that the point is between them. Whole degrees in 64 bits
  // keep the products exact.
  auto cross = [&](int a, int b) {
    const int64_t ax = v[a].first - px, ay = v[a].second - py, bx = v[b].first - px, by = v[b].second - py;
    return ax * by - bx * ay;
  };
  const int64_t c1 = cross(g, k), c2 = cross(m, l);
  return (c1 < 0 && c2 > 0) || (c1 > 0 && c2 < 0);
}

// With minKind 1 the core and the allowed zones all count; with 2 a point that is merely in an
// allowed zone is an outlier.
bool IsRamaOutlier(double phi, double psi, int minKind) {
  for (const RamaZone& z : RamaZones())
    if (z.kind >= minKind && InsideRamaZone(z, phi, psi)) return false;
  return true;
}

void CheckRamaZones(int first, int last, int minKind, int select) {
  if (!select) return;  // the counting form is ScoreLoopRamaZones
  for (int l = std::max(0, first); l <= last && l <= gLastLayer && l < kMaxLayers; ++l) {
    if (!IsLoadedLayer(l)) continue;
    LayerRecord& L = gLayer[l];
    for (int i = 0; i < L.groupCount(); ++i) {
      GroupRecord& g = *L.groups[i];
      double phi, psi;
      GetPhiPsi(l, i, phi, psi);
      // A group lacking either angle is not judged by the zones and ends up deselected, unless the
      // proline rule below marks it.
      bool mark = Defined(phi) && Defined(psi) && IsRamaOutlier(phi, psi, minKind);
      // This overrides the zones: a proline at phi -120, psi 130 lies in a core zone and is still
      // selected.
      if (IsPro(g) && (!Defined(phi) || phi < -90 || phi > -40)) mark = true;
      if (mark) g.flags |= kGroupSelected;
      else g.flags &= ~kGroupSelected;
    }
  }
}

RamaLoopScores ScoreLoopRamaZones(int layer, int loopStart, int loopLength, const std::string& fragment) {
  RamaLoopScores s;
  if (!IsLoadedLayer(layer)) return s;
  const int n = gLayer[layer].groupCount();
  // The loop's first and last groups are left out: loopStart 10 with loopLength 6 scores groups 11
  // to 14.
  const int begin = std::max(0, loopStart + 1), end = std::min(n, loopStart + loopLength - 1);
  for (int i = begin; i < end; ++i) {
    const GroupRecord& g = *gLayer[layer].groups[i];
    double phi, psi;
    GetPhiPsi(layer, i, phi, psi);
    const bool outlier = Defined(phi) && Defined(psi) && IsRamaOutlier(phi, psi, kRamaAllowed);
    if (outlier && !IsGly(g) && !IsPro(g)) {
      ++s.bad;
      // Counted from the unclamped start, so the letters stay aligned when the loop begins before
      // the layer: with loopStart -3 the first group scored is 0 and its letter is fragment[2].
      const size_t k = static_cast<size_t>(i - (loopStart + 1));
      if (k < fragment.size() && fragment[k] == 'G') ++s.badGly;
    }
    // Prolines are scored by phi alone. A phi of -90 raises weakPro and bad; -110 raises badPro as
    // well.
    if (IsPro(g) && (phi < -80 || phi > -35)) {
      ++s.weakPro;
      ++s.bad;
      if (phi < -100 || phi > -50) ++s.badPro;
    }
  }
  return s;
}

// The file is opened for appending, so repeated exports add to it. A layer that is not loaded
// returns 1 without an alert.
int WritePhiPsiFile(int layer, const std::string& path) {
  if (!IsLoadedLayer(layer)) return 1;
  FileHandle f(std::fopen(path.c_str(), "a"));
  if (!f) {
    ShowAlert("Cannot open file");
    return 1;
  }
  // Has to run before the loop, which takes the S or H letter from the groups' strand and helix
  // flags.
  AssignSecondaryStructure(layer);
  const LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    // The plot's glycine and proline settings apply to the export too.
    if (!(g.flags & kGroupSelected) || SkippedByPlot(g)) continue;
    double omega = kUndefinedAngle, phi, psi;
    if (GetOmega(layer, i, omega) != 0) continue;
    GetPhiPsi(layer, i, phi, psi);
    if (!Defined(omega) || !Defined(phi) || !Defined(psi)) continue;
    const char ss = (g.flags & kGroupStrand) ? 'S' : (g.flags & kGroupHelix) ? 'H' : ' ';
    const std::string line = L.name + "\t" + std::string(g.resName, strnlen(g.resName, 3)) + "\t" + ss + "\t" +
                             FormatReal(omega, 3) + "\t" + FormatReal(phi, 3) + "\t" + FormatReal(psi, 3) + "\n";
    std::fputs(line.c_str(), f.get());
  }
  // The lines may still sit in the stream's buffer, so a full disk can first show up at this
  // flush.
  if (std::fflush(f.get()) != 0) {
    ShowAlert("Cannot open file");
    return 1;
  }
  return 0;
}

// --- Plot

int RamaX(double phi, int width) { return static_cast<int>((phi + 180.0) * width / 360.0) + kRamaMargin; }
// Psi grows upwards but v grows downwards, hence 180 - psi. With height 360, psi 180 gives 40, psi
// 0 gives 220 and psi -180 gives 400.
int RamaY(double psi, int height) { return static_cast<int>((180.0 - psi) * height / 360.0) + kRamaMargin; }

void ComputeRamaPlotPoints(int layer, int windowWidth, int windowHeight, RamaPlotPoints& p) {
  p = RamaPlotPoints{};
  if (!IsLoadedLayer(layer)) return;
  const int n = gLayer[layer].groupCount();
  p.layer = layer;
  p.groupCount = n;
  // The size is raised to the minimum before the margins come off: a window 300 wide leaves 220,
  // and one of 100 or less leaves 20.
  p.width = std::max(kRamaMinWindowSize, windowWidth) - 2 * kRamaMargin;
  p.height = std::max(kRamaMinWindowSize, windowHeight) - 2 * kRamaMargin;
  // -1 cannot be mistaken for a position, as an angle from -180 to 180 lands at the margin, 40, or
  // beyond.
  p.x.assign(static_cast<size_t>(n), -1);
  p.y.assign(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    double phi, psi;
    GetPhiPsi(layer, i, phi, psi);
    if (Defined(phi)) p.x[static_cast<size_t>(i)] = static_cast<int16_t>(RamaX(phi, p.width));
    if (Defined(psi)) p.y[static_cast<size_t>(i)] = static_cast<int16_t>(RamaY(psi, p.height));
  }
}

// The empty buffer has layer -1, so the next refresh for a loaded layer computes it anew.
void FreeRamaPlotBuffer() { gRamaPlotBuffer = RamaPlotPoints{}; }

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kYellow{0xFFFF, 0xFFFF, 0},
    kBlue{0, 0, 0xFFFF};

bool Plotted(const RamaPlotPoints& p, int i) {
  return p.x[static_cast<size_t>(i)] >= 0 && p.y[static_cast<size_t>(i)] >= 0;
}

// The groups the plot shows: selected, not skipped, both angles defined.
bool ShownOnPlot(const RamaPlotPoints& p, int i) {
  // The index has to fit both the layer as it is now and the stored points, since groups may have
  // been added or removed after the points were computed.
  if (!IsLoadedLayer(p.layer) || i >= gLayer[p.layer].groupCount() || i >= p.groupCount) return false;
  const GroupRecord& g = *gLayer[p.layer].groups[i];
  return (g.flags & kGroupSelected) && !SkippedByPlot(g) && Plotted(p, i);
}

void DrawCentred(const std::string& s, int h, int v) {
  MoveTo(h - StringWidth(s) / 2, v);
  DrawString(s);
}

}  // namespace

// Compares layer, group count and plot size only. Angles that changed within the same layer go
// unnoticed, so after such a change the points need ComputeRamaPlotPoints or FreeRamaPlotBuffer.
void RefreshRamaPlotPoints(int layer) {
  const RamaPlotPoints& p = gRamaPlotBuffer;
  int w = 300, h = 300;
  if (gRamaSlot.window) {
    Rect r;
    GetWindowPortBounds(static_cast<WindowPtr>(gRamaSlot.window), &r);
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  // These sizes must follow the same formula as ComputeRamaPlotPoints, or the comparison would
  // fail and rebuild the points on each call.
  const int pw = std::max(kRamaMinWindowSize, w) - 2 * kRamaMargin;
  const int ph = std::max(kRamaMinWindowSize, h) - 2 * kRamaMargin;
  if (!IsLoadedLayer(layer)) {
    FreeRamaPlotBuffer();
    return;
  }
  if (p.layer != layer || p.groupCount != gLayer[layer].groupCount() || p.width != pw || p.height != ph)
    ComputeRamaPlotPoints(layer, w, h, gRamaPlotBuffer);
}

// Paints from back to front: background, frame and ticks, zones, then marks. The points must have
// been computed for the same window size, or the marks would not line up with the frame.
void DrawRamaPlot(int layer, const RamaPlotPoints& p, int windowWidth, int windowHeight) {
  const int W = std::max(kRamaMinWindowSize, windowWidth) - 2 * kRamaMargin;
  const int H = std::max(kRamaMinWindowSize, windowHeight) - 2 * kRamaMargin;
  const bool black = gRamaBlackBackground != 0;
  const RGBColor& ink = black ? kWhite : kBlack;
  Rect all;
  SetRect(&all, 0, 0, windowWidth, windowHeight);
  RGBForeColor(black ? &kBlack : &kWhite);
  PaintRect(&all);
  RGBForeColor(&ink);
  if (black) {
    MoveTo(windowWidth - 1, 0);
    LineTo(windowWidth - 1, windowHeight - 1);
    LineTo(0, windowHeight - 1);
  }
  // Help button (a boxed '?') and the N/C toggle below it.
  Rect help;
  SetRect(&help, 0, 0, 11, 11);
  FrameRect(&help);
  TextFont(kFontIDGeneva);
  TextSize(9);
  MoveTo(3, 9);
  DrawString("?");
  MoveTo(2, 22);
  DrawString(gMoveCTerminal ? "C" : "N");
  MoveTo(9, 0);
  LineTo(9, 25);
  MoveTo(0, 25);
  LineTo(9, 25);
  if (IsLoadedLayer(layer)) {
    TextSize(12);
    MoveTo(4, windowHeight - 4);
    DrawString(gLayer[layer].name.substr(0, 8));
  }
  // Frame, axes through phi 0 and psi 0, the axis names.
  const int x0 = kRamaMargin, y0 = kRamaMargin, x1 = x0 + W, y1 = y0 + H;
  Rect frame;
  // QuickDraw rectangles exclude their right and bottom edges; the extra 1 puts the frame's lines
  // exactly on x1 and y1, where phi 180 and psi -180 fall.
  SetRect(&frame, x0, y0, x1 + 1, y1 + 1);
  FrameRect(&frame);
  MoveTo(x0, y0 + H / 2);
  LineTo(x1, y0 + H / 2);
  MoveTo(x0 + W / 2, y0);
  LineTo(x0 + W / 2, y1);
  TextSize(9);
  MoveTo(W / 2 + 34, H + 72);
  DrawString("Phi");
  MoveTo(2, H / 2 + 44);
  DrawString("Psi");
  // Ticks every 30 degrees (every 60 on a small plot) with their labels.
  const int step = W <= 269 ? 2 : 1;
  for (int t = 0; t <= 12; t += step) {
    const int deg = -180 + 30 * t;
    // One counter serves both axes: t = 0 is phi -180 at the left and psi 180 at the top.
    const int x = RamaX(deg, W), y = RamaY(-deg, H);
    MoveTo(x, y0);
    LineTo(x, y0 + 5);
    MoveTo(x, y1);
    LineTo(x, y1 - 5);
    MoveTo(x0, y);
    LineTo(x0 + 5, y);
    MoveTo(x1, y);
    LineTo(x1 - 5, y);
    const std::string phiLabel = std::to_string(deg), psiLabel = std::to_string(-deg);
    DrawCentred(phiLabel, x, y1 + 14);
    DrawCentred(phiLabel, x, y0 - 4);
    MoveTo(x0 - 3 - StringWidth(psiLabel), y + 3);
    DrawString(psiLabel);
    MoveTo(x1 + 3, y + 3);
    DrawString(psiLabel);
  }
  // Regions.
  if (gRamaDisplayMode != 0) {
    for (const RamaZone& z : RamaZones()) {
      if (z.kind < gRamaDisplayMode) continue;
      RGBForeColor(z.kind == kRamaCore ? &kYellow : &kBlue);
      MoveTo(RamaX(z.vertices[0].first, W), RamaY(z.vertices[0].second, H));
      // The first LineTo stays on the starting point; the repeated last vertex closes the outline.
      for (const auto& [phi, psi] : z.vertices) LineTo(RamaX(phi, W), RamaY(psi, H));
    }
  }
  // One mark per shown residue in its colour: a square for glycine, a cross
  // for any other.
  if (!IsLoadedLayer(layer) || p.layer != layer) return;
  const int s = W > 269 ? 2 : 1;
  for (int i = 0; i < p.groupCount; ++i) {
    if (!ShownOnPlot(p, i)) continue;
    const GroupRecord& g = *gLayer[layer].groups[i];
    RGBColor c = ink;
    const int32_t index = TargetColor(g, gColorTarget);
    if (index != -1) Index2Color(index, &c);
    if (c.red == gBackgroundColor.red && c.green == gBackgroundColor.green && c.blue == gBackgroundColor.blue) c = ink;
    RGBForeColor(&c);
    const int x = p.x[static_cast<size_t>(i)], y = p.y[static_cast<size_t>(i)];
    if (IsGly(g)) {
      Rect r;
      // The extra 1 makes the square span the same 2s + 1 pixels as the cross.
      SetRect(&r, x - s, y - s, x + s + 1, y + s + 1);
      FrameRect(&r);
    } else {
      MoveTo(x - s, y);
      LineTo(x + s, y);
      MoveTo(x, y - s);
      LineTo(x, y + s);
    }
  }
  RGBForeColor(&ink);
}

int RamaGroupsAt(int layer, const RamaPlotPoints& p, int h, int v, std::string* names) {
  if (names) names->clear();
  if (!IsLoadedLayer(layer) || p.layer != layer) return -1;
  int first = -1, found = 0;
  for (int i = 0; i < p.groupCount && found < 20; ++i) {
    if (!ShownOnPlot(p, i)) continue;
    // A square test on each axis, so a mark 2 pixels across and 2 down is still hit.
    if (std::abs(p.x[static_cast<size_t>(i)] - h) > 2 || std::abs(p.y[static_cast<size_t>(i)] - v) > 2) continue;
    const GroupRecord& g = *gLayer[layer].groups[i];
    if (names) {
      *names += g.chain;
      if (g.chain != ' ') *names += ": ";
      *names += std::string(g.resName, strnlen(g.resName, 4));
      *names += ResidueNumberText(g);
      *names += "   ";
    }
    if (first < 0) first = i;
    ++found;
  }
  return first;
}

// The inverse of RamaX and RamaY, taking the plot's size without margins. With width 220, h 150
// gives phi 0. Sizes below 1 are raised to avoid dividing by zero.
void RamaAnglesAt(int h, int v, int width, int height, double& phi, double& psi) {
  width = std::max(1, width);
  height = std::max(1, height);
  phi = std::clamp((h - kRamaMargin) * 360.0 / width - 180.0, -180.0, 180.0);
  psi = std::clamp(180.0 - (v - kRamaMargin) * 360.0 / height, -180.0, 180.0);
}
