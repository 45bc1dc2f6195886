// The flat and solid ribbons through the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/frames.h"
#include "view/color_index.h"
#include "view/ribbon_builder.h"
#include "view/ribbon_profiles.h"
#include "view/scene_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"

namespace {

int LoadWithRibbons(const std::string& name, bool waters = false) {
  ResetSceneState();
  gLoadIgnoreSolvent = waters ? 0 : 1;
  const int first = gLastLayer + 1;
  if (LoadStructureFile(StructurePath(name), nullptr) < 1) return -1;
  for (auto& g : gLayer[first].groups) g->flags |= kGroupRibbon;
  gRibbonSettings->quality = 2;
  gRibbonSettings->strandCount = 1;
  return first;
}

int Lines(int layer) {
  SceneRecording rec(kTargetOpenGL);
  BuildFlatRibbon(layer);
  for (const auto& p : rec.primitives)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(p.a[k]) || !std::isfinite(p.b[k])) return -1;
  return rec.CountOf(RecordedPrimitive::kLine);
}

// Residues of a one-chain layer the flat ribbon draws: every amino acid,
// but the last group of the layer is never drawn (ubiquitin's last residue
// is followed by its OXT pseudo-group, so it is).
int DrawnResidues(int layer) {
  int n = 0;
  for (const auto& g : gLayer[layer].groups) n += g->code >= 'A' && g->code <= 'Y' && g->atomCount >= 4;
  const auto& last = *gLayer[layer].groups.back();
  return last.code >= 'A' && last.code <= 'Y' && last.atomCount >= 4 ? n - 1 : n;
}

TEST(FlatRibbon, PiecesPerResidueByQualityAndLineCount) {
  const int layer = LoadWithRibbons("1ubq.pdb");
  ASSERT_GE(layer, 0);
  // One run: every residue but the last is drawn, each with its steps and,
  // after the first, one connecting line.
  const int drawn = DrawnResidues(layer);
  struct Case {
    uint16_t quality, strands;
    int linesPerPiece;
  } cases[] = {{1, 1, 1}, {2, 1, 1}, {2, 3, 3}, {2, 21, 21}, {2, 25, 21}, {2, 0, 0}, {2, 65535, 21}};
  for (const Case& c : cases) {
    gRibbonSettings->quality = c.quality;
    gRibbonSettings->strandCount = c.strands;
    const int steps = c.quality == 1 ? 3 : 6;
    EXPECT_EQ(Lines(layer), c.linesPerPiece * (steps * drawn + drawn - 1)) << c.quality << " " << c.strands;
  }
  // While the view is dragged, only the motion line count.
  gRibbonSettings->strandCount = 5;
  gRibbonSettings->motionStrandCount = 2;
  gInMotion = 1;
  EXPECT_EQ(Lines(layer), 2 * (6 * drawn + drawn - 1));
  gInMotion = 0;
}

TEST(FlatRibbon, MiddleLineLiesHalfwayAndHiddenResiduesBreakTheLine) {
  const int layer = LoadWithRibbons("1ubq.pdb");
  ASSERT_GE(layer, 0);
  gRibbonSettings->strandCount = 3;
  SceneRecording rec(kTargetOpenGL);
  BuildFlatRibbon(layer);
  // Per residue the three lines follow each other: 6 pieces (plus the
  // connector after the first residue) each.
  const auto& p = rec.primitives;
  ASSERT_GT(p.size(), 100u);
  for (size_t i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[6 + i].a[k], (p[i].a[k] + p[12 + i].a[k]) / 2, 1e-4);  // control points are single precision
  // Hiding a residue in the middle: it and its connector go.
  const int drawn = DrawnResidues(layer);
  gRibbonSettings->strandCount = 1;
  gLayer[layer].groups[30]->flags &= ~kGroupRibbon;
  EXPECT_EQ(Lines(layer), 6 * (drawn - 1) + (drawn - 1 - 2));
}

TEST(FlatRibbon, NothingForSingleOrUnlinkedGroupsAndNoNaNOnHostileLayers) {
  int layer = LoadWithRibbons("1ubq.pdb");
  ASSERT_GE(layer, 0);
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupLinkedNext;
  EXPECT_EQ(Lines(layer), 0);
  // Coincident alpha carbons and unplaced atoms.
  layer = LoadWithRibbons("1ubq.pdb");
  auto& groups = gLayer[layer].groups;
  for (int k = 0; k < 3; ++k) groups[10]->atom(1)[k] = groups[11]->atom(1)[k];
  for (int k = 0; k < 3; ++k) groups[20]->atom(3)[k] = groups[20]->atom(1)[k];
  groups[40]->atom(0)[0] = kNoPosition;
  EXPECT_GT(Lines(layer), 0);
  // Waters, ions, DNA, HET groups, several models: lines stay finite.
  for (const char* name : {"1LCD.pdb", "HEM.pdb", "4oz7.pdb", "1A8O.pdb", "pept.pdb"}) {
    layer = LoadWithRibbons(name, true);
    ASSERT_GE(layer, 0) << name;
    EXPECT_GE(Lines(layer), 0) << name;
  }
  // A layer of one group.
  layer = LoadWithRibbons("1ubq.pdb");
  gLayer[layer].groups.resize(1);
  EXPECT_EQ(Lines(layer), 0);
}

// ---------------------------------------------------------------------------
// The solid ribbon

using Kind = RecordedPrimitive::Kind;

struct Solid {
  std::vector<RecordedPrimitive> pieces;  // tubes and caps in order
  int tubes = 0, startCaps = 0, endCaps = 0;
  bool finite = true;
};

Solid BuildSolid(int layer) {
  EXPECT_EQ(InitRibbonProfiles(), 1);
  Solid out;
  SceneRecording rec(kTargetOpenGL);
  BuildSolidRibbon(layer);
  for (const auto& p : rec.primitives) {
    EXPECT_TRUE(p.kind == Kind::kRibbonTube || p.kind == Kind::kRibbonCap);
    for (int k = 0; k < 3; ++k) out.finite &= std::isfinite(p.a[k]) && std::isfinite(p.b[k]);
    out.tubes += p.kind == Kind::kRibbonTube;
    out.startCaps += p.kind == Kind::kRibbonCap && !p.isEnd;
    out.endCaps += p.kind == Kind::kRibbonCap && p.isEnd;
  }
  out.pieces = rec.primitives;
  return out;
}

bool Same(const double a[3], const double b[3]) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-9;
}

// Open ends of the solid ribbon: a tube that neither continues the previous
// one nor starts at a start cap, or a tube left without a following tube or
// an end cap at its far ring. A piece lost on the way shows as an open end.
int OpenEnds(const std::vector<RecordedPrimitive>& pieces) {
  int open = 0;
  const RecordedPrimitive* last = nullptr;  // the previous tube
  bool capped = false;                     // an end cap closed it
  const RecordedPrimitive* startCap = nullptr;
  for (const auto& p : pieces) {
    if (p.kind == Kind::kRibbonCap) {
      if (p.isEnd && last && Same(p.a, last->b)) capped = true;
      if (!p.isEnd) startCap = &p;
      continue;
    }
    const bool continues = last && Same(p.a, last->b);
    const bool started = startCap && Same(startCap->a, p.a);
    if (!continues && !started) ++open;
    if (last && !continues && !capped) ++open;
    last = &p;
    capped = false;
    startCap = nullptr;
  }
  if (last && !capped) ++open;
  return open;
}

int LoadSolid(const std::string& name, bool waters = false) {
  const int layer = LoadWithRibbons(name, waters);
  if (layer >= 0) {
    AssignSecondaryStructure(layer);
    gRibbonSettings->solid = 1;
  }
  return layer;
}

// Residues that end a helix or strand with arrows on.
int ArrowEnds(int layer) {
  int n = 0;
  const auto& groups = gLayer[layer].groups;
  auto cls = [](const GroupRecord& g) { return g.flags & kGroupHelix ? 0 : g.flags & kGroupStrand ? 1 : 2; };
  for (size_t i = 0; i + 1 < groups.size(); ++i) {
    const int c = cls(*groups[i]);
    const bool arrow = c == 0 ? gRibbonSettings->helixArrow : c == 1 ? gRibbonSettings->strandArrow : 0;
    n += arrow && c != cls(*groups[i + 1]) && groups[i]->atomCount >= 4;
  }
  return n;
}

TEST(SolidRibbon, OneClosedTubeWithArrowsFollowsTheCaTrace) {
  const int layer = LoadSolid("1ubq.pdb");
  ASSERT_GE(layer, 0);
  const int drawn = DrawnResidues(layer);
  for (uint16_t quality : {1, 2}) {
    gRibbonSettings->quality = quality;
    const int steps = quality == 1 ? 3 : 6;
    gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 0;
    Solid plain = BuildSolid(layer);
    // Steps per residue, a bridge between residues, the tip; capped at the
    // start, at the end and both ends of the tip.
    EXPECT_EQ(plain.tubes, steps * drawn + drawn - 1 + 1) << quality;
    EXPECT_EQ(plain.startCaps, 2);
    EXPECT_EQ(plain.endCaps, 2);
    EXPECT_EQ(OpenEnds(plain.pieces), 0);
    EXPECT_TRUE(plain.finite);

    // With arrows each helix or strand end gives up its last step to an
    // arrowhead from an enlarged ring, capped at its flat back.
    gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 1;
    const int arrows = ArrowEnds(layer);
    ASSERT_GE(arrows, 5);  // one helix and five strands
    Solid arrowed = BuildSolid(layer);
    EXPECT_EQ(arrowed.tubes, plain.tubes - arrows) << quality;
    EXPECT_EQ(arrowed.startCaps, 2 + arrows);
    EXPECT_EQ(arrowed.endCaps, 2 + arrows);
    EXPECT_EQ(OpenEnds(arrowed.pieces), 0);
    int heads = 0;
    for (size_t i = 0; i + 1 < arrowed.pieces.size(); ++i) {
      const RecordedPrimitive& t = arrowed.pieces[i];
      const RecordedPrimitive& c = arrowed.pieces[i + 1];
      if (t.kind != Kind::kRibbonTube || c.kind != Kind::kRibbonCap || c.isEnd || !Same(t.a, c.a)) continue;
      if (t.structureClass == 2) continue;  // the chain start
      ++heads;
      const bool helix = t.structureClass == 0;
      const double w = helix ? 3.0 * 1.65 : 2.0 * 1.75;
      EXPECT_GT(t.ringSize[0], w / 2 - 1e-3);
      EXPECT_LT(t.ringSize[1], t.ringSize[0] / 1.5);  // down to the next residue's ring
    }
    EXPECT_EQ(heads, arrows);
  }

  // The centre of every ring lies near the CA trace (the helix axis lies
  // 2.3 A inside the trace).
  gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 0;
  gRibbonSettings->quality = 2;
  const Solid s = BuildSolid(layer);
  std::vector<Point3> trace;
  for (const auto& g : gLayer[layer].groups)
    if (g->atomCount >= 4 && g->code <= 'Y') trace.push_back(MapPointToFrame(g->atom(1)[0], g->atom(1)[1], g->atom(1)[2], gViewFrame));
  double largest = 0;
  for (const auto& p : s.pieces) {
    if (p.kind != Kind::kRibbonTube) continue;
    double nearest = 1e9;
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
      const Point3 a = trace[i], b = trace[i + 1];
      const double ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
      const double ap[3] = {p.a[0] - a.x, p.a[1] - a.y, p.a[2] - a.z};
      const double t = std::clamp((ab[0] * ap[0] + ab[1] * ap[1] + ab[2] * ap[2]) /
                                      (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]),
                                  0.0, 1.0);
      const double d[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
      nearest = std::min(nearest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    largest = std::max(largest, nearest);
  }
  std::printf("1ubq: largest distance of the solid ribbon's centre spline from the CA trace %.2f A\n", largest);
  EXPECT_LT(largest, 3.0);
}

TEST(SolidRibbon, HiddenResidueEndsTheTubeAndTheNextStartsAgain) {
  const int layer = LoadSolid("1ubq.pdb");
  ASSERT_GE(layer, 0);
  gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 0;
  auto& groups = gLayer[layer].groups;
  groups[30]->flags &= ~kGroupRibbon;
  groups[30]->ribbonColor = 11;
  groups[29]->ribbonColor = 7;
  const Solid s = BuildSolid(layer);
  // Residue 29 caps its last ring (the next one is hidden); the hidden
  // residue only bridges to its first ring and caps it, in residue 29's
  // colour; residue 31 starts a new capped tube.
  EXPECT_EQ(s.startCaps, 3);
  EXPECT_EQ(s.endCaps, 4);
  EXPECT_EQ(OpenEnds(s.pieces), 0);
  for (const auto& p : s.pieces) EXPECT_NE(p.colorIndex, 11);
  // A ribbon colour equal to the background: the carbon colour.
  SceneRecording rec(kTargetOpenGL);
  const int32_t background = Color2Index(gBackgroundColor);
  for (auto& g : groups) g->ribbonColor = background;
  BuildSolidRibbon(layer);
  ASSERT_FALSE(rec.primitives.empty());
  for (const auto& p : rec.primitives) EXPECT_EQ(p.colorIndex, gColorIndices[0]);
}

TEST(SolidRibbon, NothingForUnlinkedGroupsAndNoNaNOnHostileLayers) {
  int layer = LoadSolid("1ubq.pdb");
  ASSERT_GE(layer, 0);
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupLinkedNext;
  EXPECT_TRUE(BuildSolid(layer).pieces.empty());
  gLayer[layer].groups.resize(1);
  EXPECT_TRUE(BuildSolid(layer).pieces.empty());
  // The chain-end tip needs a size: a strand of no width or height ends
  // without one.
  layer = LoadSolid("1ubq.pdb");
  gRibbonSettings->strandWidth = gRibbonSettings->strandHeight = 0;
  EXPECT_TRUE(BuildSolid(layer).finite);

  struct Case {
    const char* name;
    bool waters;
    bool closed;  // no open ends expected
  } cases[] = {{"1ubq.pdb", false, true}, {"1LCD.pdb", true, true}, {"HEM.pdb", true, true},
               {"4oz7.pdb", true, true}, {"1A8O.pdb", true, true}, {"pept.pdb", true, true}};
  for (const Case& c : cases) {
    layer = LoadSolid(c.name, c.waters);
    ASSERT_GE(layer, 0) << c.name;
    const Solid s = BuildSolid(layer);
    EXPECT_TRUE(s.finite) << c.name;
    EXPECT_EQ(OpenEnds(s.pieces), 0) << c.name;
  }
  // Coincident alpha carbons, an oxygen on its CA, an unplaced atom, a coil
  // of no width: finite, and the layer's groups are left as they were.
  layer = LoadSolid("1ubq.pdb");
  auto& groups = gLayer[layer].groups;
  for (int k = 0; k < 3; ++k) groups[10]->atom(1)[k] = groups[11]->atom(1)[k];
  for (int k = 0; k < 3; ++k) groups[20]->atom(3)[k] = groups[20]->atom(1)[k];
  groups[40]->atom(0)[0] = kNoPosition;
  std::vector<uint32_t> flags;
  for (const auto& g : groups) flags.push_back(g->flags);
  EXPECT_TRUE(BuildSolid(layer).finite);
  gRibbonSettings->coilWidth = 0;
  gRibbonSettings->quality = 2;
  EXPECT_TRUE(BuildSolid(layer).finite);
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i]->flags, flags[i]);
}

TEST(SolidRibbon, TipTapersForwardFromTheLastRing) {
  const int layer = LoadSolid("1ubq.pdb");
  ASSERT_GE(layer, 0);
  gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 0;
  const Solid s = BuildSolid(layer);
  // The last three pieces: the tip tube and its two caps; the tube before
  // them ends where the tip starts.
  ASSERT_GE(s.pieces.size(), 5u);
  const size_t n = s.pieces.size();
  const RecordedPrimitive& tip = s.pieces[n - 3];
  ASSERT_EQ(tip.kind, Kind::kRibbonTube);
  EXPECT_EQ(s.pieces[n - 2].kind, Kind::kRibbonCap);
  EXPECT_EQ(s.pieces[n - 1].isEnd, 1);
  const RecordedPrimitive* before = nullptr;
  for (size_t i = 0; i + 3 < n; ++i)
    if (s.pieces[i].kind == Kind::kRibbonTube) before = &s.pieces[i];
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(Same(before->b, tip.a));
  double along = 0, length = 0, step = 0;
  for (int k = 0; k < 3; ++k) {
    along += (tip.b[k] - tip.a[k]) * (before->b[k] - before->a[k]);
    length += (tip.b[k] - tip.a[k]) * (tip.b[k] - tip.a[k]);
    step += (before->b[k] - before->a[k]) * (before->b[k] - before->a[k]);
  }
  EXPECT_NEAR(std::sqrt(length), 1.5, 1e-6);
  EXPECT_GT(along / std::sqrt(length * step), 0.5);
  // Ubiquitin ends in a coil: the tip keeps the ring's size.
  EXPECT_EQ(tip.structureClass, 2);
  EXPECT_NEAR(tip.ringSize[1], tip.ringSize[0], 1e-4);
}

// The shape of the ribbon on real chains, for both qualities, flat and
// solid (a flat coil profile, where a turned cross-section shows as a
// bow-tie): every point within 5.5 A of the CA trace, no step between
// successive points more than twice the median step (a fold-back or a
// jump at a chain end, a straight piece at a residue boundary), and no
// cross-section turned by more than 90 degrees from the one before it.
double DistanceToTrace(const double p[3], const std::vector<std::array<double, 6>>& trace) {
  double best = 1e9;
  for (const auto& s : trace) {
    double d[3], w[3];
    for (int k = 0; k < 3; ++k) {
      d[k] = s[3 + k] - s[k];
      w[k] = p[k] - s[k];
    }
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = dd > 0 ? std::clamp((w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(w[0] - t * d[0], w[1] - t * d[1], w[2] - t * d[2]));
  }
  return best;
}

double Span(const double a[3], const double b[3]) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

TEST(RibbonShape, FollowsTheTraceSmoothlyWithoutTwistsOnSharedStructures) {
  for (const char* name : {"1ubq.pdb", "1A8O.pdb", "1orc.pdb", "rnase_frag.pdb"}) {
    const int layer = LoadSolid(name);
    ASSERT_GE(layer, 0) << name;
    std::vector<std::array<double, 6>> trace;
    const auto& groups = gLayer[layer].groups;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if ((groups[i]->flags & kGroupLinkedNext) && groups[i]->code <= 'Y' && groups[i + 1]->code <= 'Y' &&
          groups[i]->atomCount >= 4 && groups[i + 1]->atomCount >= 4)
        trace.push_back({groups[i]->atom(1)[0], groups[i]->atom(1)[1], groups[i]->atom(1)[2],
                         groups[i + 1]->atom(1)[0], groups[i + 1]->atom(1)[1], groups[i + 1]->atom(1)[2]});
    ASSERT_GT(trace.size(), 10u) << name;
    gRibbonSettings->helixArrow = gRibbonSettings->strandArrow = 0;
    gRibbonSettings->coilShape = 0;  // the flat box profile
    for (uint16_t quality : {1, 2}) {
      for (bool solid : {false, true}) {
        SCOPED_TRACE(std::string(name) + " quality " + std::to_string(quality) + (solid ? " solid" : " flat"));
        gRibbonSettings->quality = quality;
        // Pieces in order: the flat ribbon's centre line, or the solid
        // ribbon's tubes without the closing tips.
        std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> steps;
        double worstTwist = 0;
        if (solid) {
          const Solid built = BuildSolid(layer);
          ASSERT_TRUE(built.finite);
          for (size_t i = 0; i < built.pieces.size(); ++i) {
            const RecordedPrimitive& t = built.pieces[i];
            if (t.kind != Kind::kRibbonTube) continue;
            const bool tip = i + 1 < built.pieces.size() && built.pieces[i + 1].kind == Kind::kRibbonCap &&
                             !built.pieces[i + 1].isEnd && Same(built.pieces[i + 1].a, t.a);
            if (tip) continue;
            steps.push_back({{t.a[0], t.a[1], t.a[2]}, {t.b[0], t.b[1], t.b[2]}});
            const double* u = t.ringSide[0];
            const double* v = t.ringSide[1];
            const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                                  (std::hypot(u[0], u[1], u[2]) * std::hypot(v[0], v[1], v[2]));
            worstTwist = std::max(worstTwist, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / 3.141592653589793);
          }
        } else {
          gRibbonSettings->strandCount = 1;
          SceneRecording rec(kTargetOpenGL);
          BuildFlatRibbon(layer);
          for (const auto& p : rec.primitives)
            if (p.kind == Kind::kLine) steps.push_back({{p.a[0], p.a[1], p.a[2]}, {p.b[0], p.b[1], p.b[2]}});
        }
        ASSERT_GT(steps.size(), 50u);
        std::vector<double> lengths;
        double farthest = 0;
        for (const auto& [a, b] : steps) {
          farthest = std::max({farthest, DistanceToTrace(a.data(), trace), DistanceToTrace(b.data(), trace)});
          const double length = Span(a.data(), b.data());
          if (length > 1e-6) lengths.push_back(length);  // the joins between residues meet
        }
        EXPECT_LT(farthest, 5.5) << "farthest point from the CA trace";
        std::vector<double> sorted = lengths;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        const double longest = *std::max_element(lengths.begin(), lengths.end());
        EXPECT_LE(longest, 2 * median) << "longest step " << longest << " A, median " << median << " A";
        EXPECT_LE(worstTwist, 90.0) << "largest turn of a cross-section";
      }
    }
  }
}

}  // namespace
