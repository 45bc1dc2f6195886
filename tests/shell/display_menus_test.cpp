// The Display menu and its submenus through the menu dispatch: layer
// display bits over the current layer or (Shift) every layer, the global
// switches, saved views and the Views menu, the six orientations and the
// label kind.
#include <gtest/gtest.h>

#include <string>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/command_menus.h"
#include "shell/hardware_stereo.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/shell_services.h"
#include "shell/toolbar.h"
#include "support/check_faults.h"
#include "support_shell.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"

namespace {

bool SameFrame(const ReferenceFrame& a, const ReferenceFrame& b) {
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (a.m[r][k] != b.m[r][k]) return false;
  return true;
}

std::string ViewsItem(int item) {
  std::string text;
  GetMenuItemText(GetMenu(kViewsMenuId), static_cast<int16_t>(item), &text);
  return text;
}

class DisplayMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("display_menus");
    LoadMenusHeadless();
    InstallCommandMenus();
    MakeLayers(3, 2);
    gCurrentLayer = 1;
    RebuildViewsMenu(-1);
    ClearAlertLog();
    gRedrawFlags = 0;
  }
};

TEST_F(DisplayMenusTest, LayerBitsToggleOnTheCurrentLayerOrEveryLayerWithShift) {
  struct Case {
    int item;
    uint32_t flag, dirty;
  } cases[] = {
      {9, kLayerCaTrace, 0x21},      {10, kLayerShowCarbonyl, 0x21},  {11, kLayerSideChainMode, 0x21},
      {12, kLayerShowSurface, 0x1},  {13, kLayerShowForces, 0x1},     {15, kLayerShowHydrogens, 0x21},
      {16, kLayerShowHBonds, 0x21},
  };
  for (const Case& c : cases) {
    // Layers that differ stay different: each bit flips on its own.
    gLayer[0].flags |= c.flag;
    gLayer[1].flags &= ~c.flag;
    gLayer[2].flags &= ~c.flag;
    gRedrawFlags = 0;
    ChooseMenuCommand(kDisplayMenuId, c.item);
    EXPECT_TRUE(gLayer[1].flags & c.flag) << c.item;
    EXPECT_TRUE(gLayer[0].flags & c.flag) << c.item;
    EXPECT_FALSE(gLayer[2].flags & c.flag) << c.item;
    EXPECT_EQ(gRedrawFlags, c.dirty) << c.item;
    ChooseMenuCommand(kDisplayMenuId, c.item, shiftKey);
    EXPECT_FALSE(gLayer[0].flags & c.flag) << c.item;
    EXPECT_FALSE(gLayer[1].flags & c.flag) << c.item;
    EXPECT_TRUE(gLayer[2].flags & c.flag) << c.item;
  }
}

TEST_F(DisplayMenusTest, HBondDistancesRedrawTheViewOnlyWhereHBondsShow) {
  for (int l = 0; l < 3; ++l) gLayer[l].flags &= ~(kLayerShowHBonds | kLayerShowHBondDistances);
  gLayer[2].flags |= kLayerShowHBonds;
  ChooseMenuCommand(kDisplayMenuId, 17);
  EXPECT_TRUE(gLayer[1].flags & kLayerShowHBondDistances);
  EXPECT_EQ(gRedrawFlags, 0x20u) << "the current layer shows no H-bonds";
  gRedrawFlags = 0;
  ChooseMenuCommand(kDisplayMenuId, 17, shiftKey);
  for (int l : {0, 2}) EXPECT_TRUE(gLayer[l].flags & kLayerShowHBondDistances) << l;
  EXPECT_FALSE(gLayer[1].flags & kLayerShowHBondDistances);
  EXPECT_EQ(gRedrawFlags, 0x21u);
}

TEST_F(DisplayMenusTest, GlobalSwitchesAndStereo) {
  gSlabOn = 0;
  gShowAxis = 0;
  gDither3D = 0;
  ChooseMenuCommand(kDisplayMenuId, 5);
  ChooseMenuCommand(kDisplayMenuId, 7);
  ChooseMenuCommand(kDisplayMenuId, 22);
  EXPECT_EQ(gSlabOn, 1);
  EXPECT_EQ(gShowAxis, 1);
  EXPECT_EQ(gDither3D, 1);

  // Side-by-side stereo needs nothing outside.
  gStereoOn = 0;
  gStereoHardware = 0;
  gStereoMode = 3;
  ChooseMenuCommand(kDisplayMenuId, 6);
  EXPECT_EQ(gStereoOn, 1);
  EXPECT_EQ(gStereoMode, 0);
  ChooseMenuCommand(kDisplayMenuId, 6);
  EXPECT_EQ(gStereoOn, 0);

  // Hardware stereo without an X server to switch the video mode: said,
  // and stereo stays off.
  gStereoHardware = 1;
  ChooseMenuCommand(kDisplayMenuId, 6);
  EXPECT_EQ(gStereoOn, 0);
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Sorry, there is no connection to the X server to change the video mode.");
  EXPECT_FALSE(InHardwareStereo());
  gStereoOn = 1;

  // Leaving a full-viewport mode goes through the switch, which (never
  // entered here) only turns stereo off.
  gStereoMode = 2;
  ChooseMenuCommand(kDisplayMenuId, 6);
  EXPECT_EQ(gStereoOn, 0);
  EXPECT_FALSE(InHardwareStereo());
}

TEST_F(DisplayMenusTest, OrientationsTurnFromTheFrontFrame) {
  RotateFrameY(gViewFrame, 0.3);  // some free rotation first
  const ReferenceFrame free = gViewFrame;
  gViewOrientation = 0;
  gUndoKind = 2;

  // Front while at Front: nothing, not even a redraw.
  ChooseMenuCommand(kViewMenuId, 1);
  EXPECT_EQ(gRedrawFlags, 0u);
  EXPECT_EQ(gUndoKind, 2);

  ChooseMenuCommand(kViewMenuId, 2);  // Top
  EXPECT_EQ(gViewOrientation, 1);
  EXPECT_EQ(gUndoKind, 0) << "a turn cannot be undone";
  EXPECT_TRUE(gRedrawFlags & kRedrawDisplay);
  ReferenceFrame top = free;
  RotateFrameX(top, 3.14159265358979323846 / 2);
  EXPECT_TRUE(SameFrame(gViewFrame, top));

  gRedrawFlags = 0;
  ChooseMenuCommand(kViewMenuId, 2);  // Top again
  EXPECT_EQ(gRedrawFlags, 0u);

  ChooseMenuCommand(kViewMenuId, 4);  // Left: from the Front frame, not from Top
  ReferenceFrame left = free;
  RotateFrameY(left, 3.14159265358979323846 / 2);
  EXPECT_TRUE(SameFrame(gViewFrame, left));

  ChooseMenuCommand(kViewMenuId, 1);  // Front brings back the frame before Top
  EXPECT_TRUE(SameFrame(gViewFrame, free));
  EXPECT_EQ(gViewOrientation, 0);
}

TEST_F(DisplayMenusTest, ResetThenFrontKeepsTheIdentity) {
  ChooseMenuCommand(kViewMenuId, 6);  // Back
  ChooseMenuCommand(kViewsMenuId, 3);  // Reset
  ReferenceFrame identity;
  SetIdentityFrame(identity);
  EXPECT_TRUE(SameFrame(gViewFrame, identity));
  EXPECT_EQ(gViewOrientation, 0);
  ChooseMenuCommand(kViewMenuId, 1);  // Front: already there
  EXPECT_TRUE(SameFrame(gViewFrame, identity)) << "no stale Front frame comes back";
}

TEST_F(DisplayMenusTest, ViewsSaveRestoreAndDelete) {
  RotateFrameX(gViewFrame, 0.5);
  gZoom = 2.5;
  gCameraDistance = 40;
  gFieldOfView = 20;
  const ReferenceFrame saved = gViewFrame;
  // Without a display the name prompt cannot open: as on Cancel, each view
  // is named by its place (the typed names are tried under Xvfb in
  // menu_dialogs_guitest.cpp).
  ChooseMenuCommand(kViewsMenuId, 1);
  ASSERT_EQ(gLayer[1].savedViewCount(), 1);
  EXPECT_EQ(gLayer[1].savedViews[0].name, "View 1");
  EXPECT_EQ(gViewsMenuCount, 1);
  EXPECT_EQ(ViewsItem(5), "View 1");
  ChooseMenuCommand(kViewsMenuId, 1);
  EXPECT_EQ(gLayer[1].savedViews[1].name, "View 2");
  ChooseMenuCommand(kViewsMenuId, 1);
  EXPECT_EQ(gLayer[1].savedViews[2].name, "View 3");
  EXPECT_EQ(CountMenuItems(GetMenu(kViewsMenuId)), 7);

  // Restore.
  SetIdentityFrame(gViewFrame);
  gZoom = 1;
  gViewOrientation = 3;
  ChooseMenuCommand(kViewsMenuId, 5);
  EXPECT_TRUE(SameFrame(gViewFrame, saved));
  EXPECT_EQ(gZoom, 2.5);
  EXPECT_EQ(gCameraDistance, 40);
  EXPECT_EQ(gViewOrientation, 0);

  // An item beyond the layer's views (the menu of another layer) does nothing.
  gCurrentLayer = 0;
  gZoom = 1;
  ChooseMenuCommand(kViewsMenuId, 5);
  ChooseMenuCommand(kViewsMenuId, 5, controlKey);
  EXPECT_EQ(gZoom, 1);
  gCurrentLayer = 1;

  // Delete with Control or Option; the last one frees the array.
  ChooseMenuCommand(kViewsMenuId, 2);
  EXPECT_EQ(AlertLog().back().text,
            "To delete a view, simply select it while maintaining the Control or option key down.");
  ChooseMenuCommand(kViewsMenuId, 6, controlKey);
  EXPECT_EQ(gLayer[1].savedViewCount(), 2);
  EXPECT_EQ(ViewsItem(6), "View 3");
  ChooseMenuCommand(kViewsMenuId, 5, optionKey);
  ChooseMenuCommand(kViewsMenuId, 5, controlKey);
  EXPECT_EQ(gLayer[1].savedViewCount(), 0);
  EXPECT_EQ(gLayer[1].savedViews.capacity(), 0u);
  EXPECT_EQ(gViewsMenuCount, 0);
  EXPECT_EQ(CountMenuItems(GetMenu(kViewsMenuId)), 4) << "the menu ends with its separator";
}

TEST_F(DisplayMenusTest, LabelKindAndClearingLabels) {
  gLabelKind = 1;
  ChooseMenuCommand(kLabelKindMenuId, 1);
  EXPECT_EQ(gRedrawFlags, 0u) << "the kind in force: nothing to redraw";
  ChooseMenuCommand(kLabelKindMenuId, 3, shiftKey);
  EXPECT_EQ(gLabelKind, 3);
  EXPECT_EQ(gRedrawFlags, kRedrawDisplay);

  // Labels made up for the count alone name no atom the layers hold; the
  // reference check says so after each command, which is not what this
  // test looks at.
  CheckFaultCapture madeUpLabels;
  for (int l = 0; l < 3; ++l) gLayer[l].labels.resize(2);
  ChooseMenuCommand(kLabelKindMenuId, 7);
  EXPECT_EQ(gLayer[1].labelCount(), 0);
  EXPECT_EQ(gLayer[0].labelCount(), 2);
  ChooseMenuCommand(kLabelKindMenuId, 7, shiftKey);
  EXPECT_EQ(gLayer[0].labelCount() + gLayer[2].labelCount(), 0);
  EXPECT_EQ(gLabelKind, 3);
}

}  // namespace
