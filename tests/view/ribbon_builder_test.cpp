// The flat ribbon through the recording back end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/ribbon_builder.h"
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

}  // namespace
