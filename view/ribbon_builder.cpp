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

// Walks a layer's groups and turns each run of linked amino acids into a clamped cubic spline,
// drawn as parallel lines or as a swept tube. A window of four control blocks slides along the
// run: each residue covers one segment and brings in one new block, either a guide between two
// alpha carbons or, near the end of the run, a copy moved onto a backbone atom. Steps per residue,
// spline state and cross-sections come from the ribbon profile code. Both builders change the
// global current colour per residue and put it back at the end.
struct Block {
  double centre[3];
  double plus[3];
  double minus[3];
};

// The record is borrowed from the layer table. previousAcross outlives a run, so a degenerate
// first guide of a later run takes the last direction of the run before it.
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

// The guide block of consecutive groups g, h; the edges lie widthScale
// times the class width off the centre (the flat ribbon: half).
void Guide(Walk& w, const GroupRecord& g, const GroupRecord& h, bool first, Block& out, double widthScale = 0.5) {
  // a runs between the alpha carbons and b from the first of them to the second group's oxygen; c
  // is normal to their plane and d lies along the part of b square to a. For a = (1,0,0) and b =
  // (1,1,0), c is (0,0,1) and d is (0,1,0), so the ribbon spreads towards the oxygen.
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
  // Both lengths are divisors below; a guide that fails this test keeps an unlifted centre and
  // borrows its direction.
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
  // Carbonyl oxygens of neighbouring strand residues point to opposite sides, which would make the
  // plus and minus edges swap at each guide. Turning round a direction that opposes the previous
  // one keeps each edge on its own side.
  if (!first && w.havePrevious) {
    const double dot = across[0] * w.previousAcross[0] + across[1] * w.previousAcross[1] + across[2] * w.previousAcross[2];
    if (dot < 0)
      for (double& v : across) v = -v;
  }
  std::copy_n(across, 3, w.previousAcross);
  w.havePrevious = true;
  const double width = (cls == 0 ? s.helixWidth : cls == 1 ? s.strandWidth : s.coilWidth) * widthScale;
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

// Residues of the run that starts at group start: it and every group the
// link chain reaches. Each is one segment of the run's spline.
int RunResidues(const Walk& w, int start) {
  int k = start;
  while (Linked(w, k)) ++k;
  return k - start + 1;
}

}  // namespace

void BuildFlatRibbon(int layer) {
  if (layer < 0 || layer >= kMaxLayers || !gRibbonSettings) return;
  if (gOutputTarget != kTargetOpenGL && gOutputTarget != kTargetPovRay) return;
  Walk w;
  w.record = &gLayer[layer];
  w.count = w.record->groupCount();
  if (w.count < 2) return;
  // Has to come before the first segment: it sets the step count and the step matrix that
  // spline.Start relies on.
  SetRibbonSplineBasis();
  const RibbonSettings& s = *gRibbonSettings;
  const int total = std::min<int>(s.strandCount, kMaxRibbonLines);
  const int lines = gInMotion ? std::min<int>(total, s.motionStrandCount) : total;
  const int32_t background = Color2Index(gBackgroundColor);
  const int32_t savedColor = gCurrentColorIndex;

  Block blocks[4];
  double ends[kMaxRibbonLines][3];
  int state = 1, runStart = 0, runResidues = 1, i = 0;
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
      runResidues = RunResidues(w, runStart);
      Guide(w, gi, gn, true, blocks[2]);
      // The run opens with blocks on the N and alpha carbon of its first residue, both spread like
      // the first guide, so the clamped spline begins at N.
      MovedOnto(blocks[2], gi.atom(1), blocks[1]);
      MovedOnto(blocks[2], gi.atom(0), blocks[0]);
      state = -1;
    }
    // The guides run out near the end of a run. For linked groups 0, 1 and 2 with more groups
    // behind them, residue 0 adds the guide of 1 and 2, residue 1 a block on the C of group 2
    // (state -1 to 0), and residue 2 one on its own O (state 1, which starts the next search).
    // That gives six blocks, N, CA, two guides, C and O, for three segments.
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

    // A residue that is not drawn still moves the window on, so the curve of its neighbours does
    // not depend on what is shown.
    const bool drawn = (gi.flags & kGroupRibbon) && PassesSlab(gi);
    if (drawn) {
      double basis[16];
      ClampedSplineBasis(i - runStart, runResidues, basis);
      for (int line = 0; line < lines; ++line) {
        double control[4][3];
        // Spacing follows total, so a line keeps its place when motion draws fewer. With total 5,
        // f runs 0, 0.25, 0.5, 0.75, 1 from the plus edge to the minus edge; a single line follows
        // the centre.
        const double f = total > 1 ? static_cast<double>(line) / (total - 1) : 0;
        for (int b = 0; b < 4; ++b)
          for (int k = 0; k < 3; ++k)
            control[b][k] = total == 1 ? blocks[b].centre[k]
                                : blocks[b].plus[k] + f * (blocks[b].minus[k] - blocks[b].plus[k]);
        const double* rows[4] = {control[0], control[1], control[2], control[3]};
        RibbonSpline spline;
        double point[3], next[3];
        spline.Start(basis, rows, point);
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

// ---------------------------------------------------------------------------
// The solid ribbon

namespace {

struct ClassShape {
  int shape;
  double width, height;
  double arrowWidth, arrowHeight;  // Angstrom
  bool arrow;
};

ClassShape ShapeOf(int cls) {
  const RibbonSettings& s = *gRibbonSettings;
  if (cls == 0)
    return {s.helixShape, s.helixWidth, s.helixHeight, s.helixWidth * s.helixArrowWidth / 100.0,
            s.helixHeight * s.helixArrowHeight / 100.0, s.helixArrow != 0};
  if (cls == 1)
    return {s.strandShape, s.strandWidth, s.strandHeight, s.strandWidth * s.strandArrowWidth / 100.0,
            s.strandHeight * s.strandArrowHeight / 100.0, s.strandArrow != 0};
  return {s.coilShape, s.coilWidth, s.coilHeight, s.coilWidth, s.coilHeight, false};
}

// What the solid ribbon carries from one residue to the next. A work ring
// that could not be placed (coincident or collinear points, a width of 0)
// is marked invalid, and nothing is drawn from it.
struct Solid {
  // Borrowed from the shared slots. 4 and 5 are the near and far ring of the current step, 6 is
  // the previous residue's last far ring, 7 the arrow base and 8 its copy for the next residue.
  RibbonRing* ring[kRibbonRingCount] = {};
  bool valid[kRibbonRingCount] = {};
  bool tubeOpen = false;
  int previousClass = 2;
  int32_t previousColor = 0;
  double behind[3] = {0, 0, 0};  // the spline point before the current one
};

void Tube(const Solid& s, int a, int b, int cls) {
  if (s.valid[a] && s.valid[b]) EmitRibbonTube(*s.ring[a], *s.ring[b], cls);
}

void Cap(const Solid& s, int slot, int cls, int isEnd) {
  if (s.valid[slot]) EmitRibbonCap(*s.ring[slot], cls, isEnd);
}

// Ring 5 still holds the far end of the last residue drawn. The global colour is left changed, so
// the callers set it afterwards.
void CloseTube(Solid& s) {
  if (!s.tubeOpen) return;
  gCurrentColorIndex = s.previousColor;
  Cap(s, 5, s.previousClass, 1);
  if (s.valid[5]) EmitRibbonTip(*s.ring[5], s.previousClass);
  s.tubeOpen = false;
}

// One residue of the solid ribbon: the tube pieces along its stretch of
// the spline, the bridge from the previous residue and the caps.
void DrawSolidResidue(Solid& s, const Block blocks[4], const double basis[16], const GroupRecord& gi,
                      const GroupRecord& gn, int32_t color) {
  const int steps = gRibbonStepsPerResidue;
  // A residue without the ribbon flag behind an open tube gets one step: it draws the bridge and a
  // cap in the previous colour, skips the slab test and leaves the tube closed.
  const int n = (gi.flags & kGroupRibbon) ? steps : s.tubeOpen ? 1 : 0;
  const int cls = StructureClass(gi);
  const bool drawn = n > 0 && (n == 1 || PassesSlab(gi));
  if (drawn) {
    const double* edgeRows[4] = {blocks[0].plus, blocks[1].plus, blocks[2].plus, blocks[3].plus};
    const double* centreRows[4] = {blocks[0].centre, blocks[1].centre, blocks[2].centre, blocks[3].centre};
    RibbonSpline edge, centre;
    double e[3], c[3], e2[3], c2[3];
    // Edge and centre share the basis: the cross-sections stand across the
    // ribbon without turning between residues.
    edge.Start(basis, edgeRows, e);
    centre.Start(basis, centreRows, c);
    const ClassShape shape = ShapeOf(cls);
    const bool arrowHere = StructureClass(gn) != cls && shape.arrow;
    const bool arrowBehind = cls != s.previousClass && s.previousClass != 2 && ShapeOf(s.previousClass).arrow;
    for (int k = 0; k < n;) {
      edge.Step(e2);
      centre.Step(c2);
      // A new tube has no point behind its first one, so it is mirrored from the next: c = 2 and
      // c2 = 5 on one axis give -1. Ring placing takes the direction of travel from it.
      if (!s.tubeOpen && k == 0)
        for (int a = 0; a < 3; ++a) s.behind[a] = 2 * c[a] - c2[a];
      s.valid[4] = PlaceRibbonRing(c, e, *s.ring[4], s.behind, shape.shape, shape.width, shape.height);
      // The next step places ring 4 from the same three points as this ring 5, so neighbouring
      // pieces meet without a gap.
      s.valid[5] = PlaceRibbonRing(c2, e2, *s.ring[5], c, shape.shape, shape.width, shape.height);
      // An arrow replaces the last step. With 6 steps it acts at k = 4: ring 7 is placed at the
      // far end, the body is capped there and the extra ++k ends the loop after this piece. The
      // next residue draws the head from that ring, by then in slot 8, to its own first ring. With
      // fewer than 3 steps, k would jump past the bridge at 0.
      if (arrowHere && k == steps - 2) {
        s.valid[7] = PlaceRibbonRing(c2, e2, *s.ring[7], c, shape.shape, shape.arrowWidth, shape.arrowHeight);
        Cap(s, 5, cls, 1);
        ++k;
      }
      if (k == 0) {
        if (s.tubeOpen) {
          gCurrentColorIndex = s.previousColor;
          if (arrowBehind) {
            Tube(s, 8, 4, s.previousClass);
            Cap(s, 8, s.previousClass, 0);
          } else {
            Tube(s, 6, 4, s.previousClass);
          }
          gCurrentColorIndex = color;
        } else {
          Cap(s, 4, cls, 0);
        }
      }
      if (n == 1) {
        gCurrentColorIndex = s.previousColor;
        Cap(s, 4, cls, 1);
        gCurrentColorIndex = color;
      } else {
        Tube(s, 4, 5, cls);
      }
      if (k == steps - 1 && !(gn.flags & kGroupRibbon)) Cap(s, 5, cls, 1);
      // behind must take the old c before c moves on; in the other order the two would coincide
      // and the next ring could not be placed.
      std::copy_n(c, 3, s.behind);
      std::copy_n(e2, 3, e);
      std::copy_n(c2, 3, c);
      ++k;
    }
    *s.ring[6] = *s.ring[5];
    // The next residue overwrites rings 4, 5 and 7, so the end ring and the arrow base are kept in
    // 6 and 8 along with their flags.
    s.valid[6] = s.valid[5];
    *s.ring[8] = *s.ring[7];
    s.valid[8] = s.valid[7];
  }
  s.tubeOpen = drawn && n != 1;
  s.previousClass = cls;
  s.previousColor = color;
}

}  // namespace

void EmitRibbonTip(const RibbonRing& ring, int structureClass) {
  if (!gRibbonSettings) return;
  const RibbonSettings& st = *gRibbonSettings;
  double grow = 1, shrink = 1;
  if (structureClass == 0 || structureClass == 1) {
    const bool helix = structureClass == 0;
    const double largest = helix ? std::max(st.helixWidth, st.helixHeight) : std::max(st.strandWidth, st.strandHeight);
    // A profile of no size has no tip to taper to.
    if (!(largest > 1e-6)) return;
    // A profile 4 wide and 1 high is scaled by 0.125, giving a tip of 0.5 by 0.125.
    shrink = 0.5 / largest;
    if (helix ? st.helixArrow : st.strandArrow)
      grow = (helix ? std::max(st.helixArrowWidth, st.helixArrowHeight)
                    : std::max(st.strandArrowWidth, st.strandArrowHeight)) /
             100.0;
  }
  // Entries 10, 5 and 11 are the centre, up point and side point. In the unplaced profile up is +y
  // and side is -x, so up x side is +z; on a placed ring it points along the travel.
  const double* centre = ring.P(10);
  const double up[3] = {ring.P(5)[0] - centre[0], ring.P(5)[1] - centre[1], ring.P(5)[2] - centre[2]};
  const double side[3] = {ring.P(11)[0] - centre[0], ring.P(11)[1] - centre[1], ring.P(11)[2] - centre[2]};
  double travel[3];
  Cross(up, side, travel);
  const double length = Norm(travel);
  if (!(length > 1e-12) || !std::isfinite(length)) return;
  RibbonRing base = ring, tip = ring;
  for (int k = 0; k < 12; ++k)
    for (int a = 0; a < 3; ++a) {
      const double d = ring.points[k][a] - centre[a];
      base.points[k][a] = centre[a] + static_cast<float>(d * grow);
      tip.points[k][a] = centre[a] + 1.5 * travel[a] / length + static_cast<float>(d * shrink);
    }
  EmitRibbonTube(base, tip, structureClass);
  EmitRibbonCap(base, structureClass, 0);
  EmitRibbonCap(tip, structureClass, 1);
}

void BuildSolidRibbon(int layer) {
  if (layer < 0 || layer >= kMaxLayers || !gRibbonSettings) return;
  if (gOutputTarget != kTargetOpenGL && gOutputTarget != kTargetPovRay) return;
  Solid s;
  for (int k = 4; k < kRibbonRingCount; ++k)
    if (!(s.ring[k] = RibbonRingSlot(k))) return;
  Walk w;
  w.record = &gLayer[layer];
  w.count = w.record->groupCount();
  if (w.count < 2) return;
  SetRibbonSplineBasis();
  const int32_t background = Color2Index(gBackgroundColor);
  const int32_t savedColor = gCurrentColorIndex;

  // The layer's last group is never linked (Linked), so every run ends
  // inside the layer without touching the group's link bit.
  Block blocks[4];
  int state = 1, runStart = 0, runResidues = 1, i = 0;
  while (i < w.count) {
    if (state == 1) {
      // Returning to state 1 means a run has ended, so its tube is closed before the search goes
      // on; on the first pass nothing is open.
      CloseTube(s);
      while (i < w.count && !Linked(w, i)) ++i;
      if (i >= w.count) break;
      runStart = i;
    }
    // A tube still open at the layer's last group is ended by the CloseTube after the loop, from
    // the previous residue's far ring.
    if (i == w.count - 1 && s.tubeOpen) break;
    const GroupRecord& gi = *GroupAt(w, i);
    const GroupRecord& gn = i + 1 < w.count ? *GroupAt(w, i + 1) : gi;
    if (i == runStart) {
      runResidues = RunResidues(w, runStart);
      // The plus edge gives the rings their direction here; their size comes from ShapeOf.
      Guide(w, gi, gn, true, blocks[2], 1.0);
      MovedOnto(blocks[2], gi.atom(1), blocks[1]);
      MovedOnto(blocks[2], gi.atom(0), blocks[0]);
      state = -1;
    }
    if (!Linked(w, i) || !Linked(w, i + 1)) {
      if (state < 0 && !Linked(w, i + 1)) MovedOnto(blocks[2], gn.atom(2), blocks[3]);
      else MovedOnto(blocks[2], gi.atom(3), blocks[3]);
      state += 1;
    } else {
      Guide(w, gn, *GroupAt(w, i + 2), false, blocks[3], 1.0);
    }
    int32_t color = gi.ribbonColor;
    if (color == background && !gColorIndices.empty()) color = gColorIndices[0];
    gCurrentColorIndex = color;
    double basis[16];
    ClampedSplineBasis(i - runStart, runResidues, basis);
    DrawSolidResidue(s, blocks, basis, gi, gn, color);
    blocks[0] = blocks[1];
    blocks[1] = blocks[2];
    blocks[2] = blocks[3];
    ++i;
  }
  CloseTube(s);
  gCurrentColorIndex = savedColor;
}
