// The two primitives and the target switch: what reaches a target, in which
// coordinates and colours, and the slab and progress bookkeeping they share.
#include "view/scene_primitives.h"

#include <gtest/gtest.h>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/gl_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"

namespace {

constexpr double kNowhere = 9e99;

TEST(ScenePrimitives, AtomsWithoutPositionAndNonDrawingTargetsEmitNothing) {
  struct Case {
    int target;
    double x, y, z;
    int expected;  // primitives of one cylinder to (0,0,0) plus one sphere
  };
  const Case cases[] = {
      {kTargetOpenGL, 1, 2, 3, 2},
      {kTargetPovRay, 1, 2, 3, 2},
      {kTargetOpenGL, kNowhere, kNowhere, kNowhere, 0},
      {kTargetPovRay, kNowhere, kNowhere, kNowhere, 0},
      {kTargetPovRay, 1, -9e80, 3, 0},   // y at the limit counts as no position
      {kTargetPovRay, 1, 2, 9e99, 2},    // z is not tested
      {kTargetDensityFit, 1, 2, 3, 0},
      {kTargetSurface, 1, 2, 3, 0},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    const int recorded = c.target <= kTargetPovRay ? c.target : kTargetOpenGL;
    SceneRecording rec(recorded);
    gOutputTarget = c.target;
    const double p[3] = {c.x, c.y, c.z};
    const double origin[3] = {0, 0, 0};
    EmitCylinder(p, origin);
    EmitSphere(p);
    EXPECT_EQ(static_cast<int>(rec.primitives.size()), c.expected) << "target " << c.target << " x " << c.x;
  }
}

TEST(ScenePrimitives, PointsReachTheTargetInViewCoordinates) {
  ResetSceneState();
  RotateFrameZ(gViewFrame, M_PI / 2);  // x goes to y
  gViewFrame.m[4][2] = -10;             // then 10 A away
  SceneRecording rec(kTargetPovRay);
  const double p[3] = {1, 0, 0};
  EmitSphere(p);
  ASSERT_EQ(rec.primitives.size(), 1u);
  EXPECT_NEAR(rec.primitives[0].a[0], 0, 1e-12);
  EXPECT_NEAR(rec.primitives[0].a[1], 1, 1e-12);
  EXPECT_NEAR(rec.primitives[0].a[2], -10, 1e-12);
}

// A sphere of a uniformly coloured group shows its element colour unless
// "same color as bonds for C atoms" (carbon only) or "and others" (every
// atom) is on; space-filled spheres take the group colour.
TEST(ScenePrimitives, SphereColourFollowsElementAndTheBondColourSettings) {
  struct Case {
    uint8_t carbonsLikeBonds, others, spaceFill;
    int element;
    bool groupColour;  // else the element's colour
  };
  const Case cases[] = {
      {0, 0, 0, 6, false}, {1, 0, 0, 6, true},  {1, 0, 0, 7, false},
      {1, 1, 0, 7, true},  {0, 1, 0, 16, true}, {0, 0, 1, 8, true},
  };
  const RGBColor orange{65535, 32768, 0};
  for (const Case& c : cases) {
    for (int target : {kTargetOpenGL, kTargetPovRay}) {
      ResetSceneState();
      gCarbonsLikeBonds = c.carbonsLikeBonds;
      gCaSizeOthers = c.others;
      gSpaceFill = c.spaceFill;
      const int32_t group = Color2Index(orange);
      SceneRecording rec(target);
      UseGroupColorForTarget(group);
      gCurrentColorIndex = group;
      gCurrentElement = c.element;
      const double p[3] = {0, 0, 0};
      EmitSphere(p);
      ASSERT_EQ(rec.primitives.size(), 1u);
      const RecordedPrimitive& s = rec.primitives[0];
      const int entry = ElementColorEntry(c.element);
      const std::string what = "element " + std::to_string(c.element) + " target " + std::to_string(target);
      if (target == kTargetPovRay) {
        EXPECT_EQ(s.colorIndex, c.groupColour ? group : gColorIndices[entry]) << what;
      } else {
        RGBColor rgb;
        Index2Color(group, rgb);
        const float* want = c.groupColour ? nullptr : gGlElementColors[entry];
        EXPECT_FLOAT_EQ(s.glColor[0], want ? want[0] : rgb.red / 65535.0f) << what;
        EXPECT_FLOAT_EQ(s.glColor[2], want ? want[2] : rgb.blue / 65535.0f) << what;
        // The next sphere is in the group colour again.
        EXPECT_FLOAT_EQ(gGlSphereColor[1], rgb.green / 65535.0f) << what;
      }
      EXPECT_EQ(gCurrentColorIndex, group) << what;
      EXPECT_EQ(gColorByElement, 0) << what;
    }
  }
}

TEST(ScenePrimitives, SlabLimitsAreInside) {
  ResetSceneState();
  gSlabOn = 1;
  gSlabNear = -2;
  gSlabFar = 3;
  struct Case {
    double z;
    bool outside;
  };
  for (const Case& c : {Case{-2, false}, Case{3, false}, Case{0, false}, Case{-2.0001, true}, Case{3.0001, true}}) {
    const double p[3] = {5, 5, c.z};
    EXPECT_EQ(OutsideSlab(p), c.outside) << c.z;
  }
  gSlabOn = 0;
  const double far[3] = {0, 0, 100};
  EXPECT_FALSE(OutsideSlab(far));
}

TEST(ScenePrimitives, OneAtomGroupsAreAnchoredAtTheirOnlyAtom) {
  GroupRecord g;
  std::vector<AtomInfo> infos;
  ResizeGroupAtoms(g, infos, 1, 0);
  EXPECT_EQ(GroupAnchorAtom(g), 0);
  ResizeGroupAtoms(g, infos, 4, 0);
  EXPECT_EQ(GroupAnchorAtom(g), 1);
}

TEST(ScenePrimitives, ExportWorkCountsGroupsAndRibbons) {
  ResetSceneState();
  for (int layer = 0; layer < 3; ++layer) {
    std::vector<ResidueFixture> groups(100);
    for (int i = 0; i < 100; ++i) {
      groups[i].group = std::make_unique<GroupRecord>();
      if (layer == 1 && i < 30) groups[i].group->flags |= kGroupRibbon;
    }
    AddLayer(std::move(groups));
  }
  gLayer[1].flags |= kLayerHasRibbon;
  gLayer[2].flags &= ~kLayerVisible;  // hidden layers do not count
  gGroupsEmitted = 7;
  InitPovProgress();
  EXPECT_EQ(gPovWorkTotal, 320);
  EXPECT_EQ(gGroupsEmitted, 0);
  EXPECT_GE(gPovProgressDeadline, 120u);
}

}  // namespace
