// The ribbon builder (see view/ribbon_builder.h). Everything lives in fixed
// local storage: four control blocks, the spline state and the saved line
// ends; nothing is allocated per residue.
#include "view/ribbon_builder.h"

#include <algorithm>
#include <cmath>

#include "model/group_kinds.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/displayed_atoms.h"
#include "view/ribbon_profiles.h"
#include "view/scene_primitives.h"

namespace {

struct Block {
  double centre[3];
  double plus[3];
  double minus[3];
};

struct Walk {
  const LayerRecord* record = nullptr;
  int count = 0;
  double previousAcross[3] = {0, 0, 0};
  bool havePrevious = false;
};

const GroupRecord* GroupAt(const Walk& w, int i) {
  return i >= 0 && i < w.count ? w.record->groups[i].get() : nullptr;
}

// An amino acid whose four backbone atoms are placed.
bool Usable(const GroupRecord* g) {
  if (!g || !IsAminoAcidGroup(*g) || g->coords.size() < 12) return false;
  for (int k = 0; k < 4; ++k)
    if (!AtomHasPosition(g->atom(k))) return false;
  return true;
}

// Group i carries the link bit to group i + 1 and both can carry a ribbon;
// the last group of the layer is never linked.
bool Linked(const Walk& w, int i) {
  const GroupRecord* g = GroupAt(w, i);
  return i + 1 < w.count && g && (g->flags & kGroupLinkedNext) && Usable(g) && Usable(GroupAt(w, i + 1));
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Norm(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

int StructureClass(const GroupRecord& g) {
  if (g.flags & kGroupHelix) return 0;
  if (g.flags & kGroupStrand) return 1;
  return 2;
}

// The guide block of consecutive groups g, h (flat widths: half).
void Guide(Walk& w, const GroupRecord& g, const GroupRecord& h, bool first, Block& out) {
  const double* cag = g.atom(1);
  const double* cah = h.atom(1);
  const double* oh = h.atom(3);
  double a[3], b[3], c[3], d[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = cah[k] - cag[k];
    b[k] = oh[k] - cag[k];
    out.centre[k] = (cag[k] + cah[k]) / 2;
  }
  Cross(a, b, c);
  Cross(c, a, d);
  const double cn = Norm(c), dn = Norm(d);
  double across[3];
  const bool defined = cn > 1e-9 && dn > 1e-9 && std::isfinite(cn) && std::isfinite(dn);
  const int cls = StructureClass(h);
  const RibbonSettings& s = *gRibbonSettings;
  if (defined) {
    for (int k = 0; k < 3; ++k) across[k] = d[k] / dn;
    if (cls == 0)
      for (int k = 0; k < 3; ++k) out.centre[k] += 1.75 * c[k] / cn;
  } else if (w.havePrevious) {
    std::copy_n(w.previousAcross, 3, across);
  } else {
    across[0] = 1, across[1] = 0, across[2] = 0;
  }
  if (!first && w.havePrevious) {
    const double dot = across[0] * w.previousAcross[0] + across[1] * w.previousAcross[1] + across[2] * w.previousAcross[2];
    if (dot < 0)
      for (double& v : across) v = -v;
  }
  std::copy_n(across, 3, w.previousAcross);
  w.havePrevious = true;
  const double width = (cls == 0 ? s.helixWidth : cls == 1 ? s.strandWidth : s.coilWidth) / 2.0;
  for (int k = 0; k < 3; ++k) {
    out.plus[k] = out.centre[k] + width * across[k];
    out.minus[k] = out.centre[k] - width * across[k];
  }
}

// The block moved so that its centre lies on p.
void MovedOnto(const Block& from, const double p[3], Block& out) {
  for (int k = 0; k < 3; ++k) {
    const double shift = p[k] - from.centre[k];
    out.centre[k] = p[k];
    out.plus[k] = from.plus[k] + shift;
    out.minus[k] = from.minus[k] + shift;
  }
}

bool PassesSlab(const GroupRecord& g) { return !gSlabOn || !OutsideSlab(g.atom(1)); }

}  // namespace

void BuildFlatRibbon(int layer) {
  if (layer < 0 || layer >= kMaxLayers || !gRibbonSettings) return;
  if (gOutputTarget != kTargetOpenGL && gOutputTarget != kTargetPovRay) return;
  Walk w;
  w.record = &gLayer[layer];
  w.count = w.record->groupCount();
  if (w.count < 2) return;
  SetRibbonSplineBasis();
  const RibbonSettings& s = *gRibbonSettings;
  const int total = std::min<int>(s.strandCount, kMaxRibbonLines);
  const int lines = gInMotion ? std::min<int>(total, s.motionStrandCount) : total;
  const int32_t background = Color2Index(gBackgroundColor);
  const int32_t savedColor = gCurrentColorIndex;

  Block blocks[4];
  double ends[kMaxRibbonLines][3];
  int state = 1, runStart = 0, i = 0;
  bool previousDrawn = false;
  int32_t previousColor = 0;
  while (true) {
    if (state == 1) {
      while (i < w.count - 1 && !Linked(w, i)) ++i;
      if (i >= w.count - 1) break;
      runStart = i;
      previousDrawn = false;
    }
    if (i >= w.count - 1) break;
    const GroupRecord& gi = *GroupAt(w, i);
    const GroupRecord& gn = *GroupAt(w, i + 1);
    if (i == runStart) {
      Guide(w, gi, gn, true, blocks[2]);
      MovedOnto(blocks[2], gi.atom(1), blocks[1]);
      MovedOnto(blocks[2], gi.atom(0), blocks[0]);
      state = -1;
    }
    if (!Linked(w, i) || !Linked(w, i + 1)) {
      if (state < 0 && !Linked(w, i + 1)) MovedOnto(blocks[2], gn.atom(2), blocks[3]);
      else MovedOnto(blocks[2], gi.atom(3), blocks[3]);
      state += 1;
    } else {
      Guide(w, gn, *GroupAt(w, i + 2), false, blocks[3]);
    }
    int32_t color = gi.ribbonColor;
    if (color == background && !gColorIndices.empty()) color = gColorIndices[0];
    gCurrentColorIndex = color;

    const bool drawn = (gi.flags & kGroupRibbon) && PassesSlab(gi);
    if (drawn) {
      const RibbonSegmentKind kind = i == runStart       ? kSplineFirst
                                     : i == runStart + 1 ? kSplineSecond
                                     : state == 0        ? kSplinePenultimate
                                     : state == 1        ? kSplineLast
                                                         : kSplineMiddle;
      for (int line = 0; line < lines; ++line) {
        double control[4][3];
        const double f = total > 1 ? static_cast<double>(line) / (total - 1) : 0;
        for (int b = 0; b < 4; ++b)
          for (int k = 0; k < 3; ++k)
            control[b][k] = total == 1 ? blocks[b].centre[k]
                                : blocks[b].plus[k] + f * (blocks[b].minus[k] - blocks[b].plus[k]);
        const double* rows[4] = {control[0], control[1], control[2], control[3]};
        RibbonSpline spline;
        double point[3], next[3];
        spline.Start(kind, rows, point);
        if (previousDrawn) {
          gCurrentColorIndex = previousColor;
          EmitLine(ends[line], point, false);
          gCurrentColorIndex = color;
        }
        for (int step = 0; step < gRibbonStepsPerResidue; ++step) {
          spline.Step(next);
          EmitLine(point, next, false);
          std::copy_n(next, 3, point);
        }
        std::copy_n(point, 3, ends[line]);
      }
    }
    previousDrawn = drawn;
    previousColor = color;
    blocks[0] = blocks[1];
    blocks[1] = blocks[2];
    blocks[2] = blocks[3];
    ++i;
    if (i >= w.count - 1) break;
  }
  gCurrentColorIndex = savedColor;
}
