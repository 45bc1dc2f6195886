// Layers Infos, Surface Infos and EDM Infos under Xvfb: one table of clicks
// per window (title band, rows, modifiers, below the last row), the water
// toggle, the height that follows the layer count, the sigma prompt and the
// Color Picker answered by script, help icons, and a screenshot of the
// three windows (build/info_windows.png) with three layers, two map slots
// and five cavities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/prompts.h"
#include "shell/info_windows.h"
#include "shell/text_windows.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

// The row helpers give a v in the window's own pixels: 15 for the title band, 11 for each row
// above, then 5 to land inside the row. LayerRowV(2) is 15 + 22 + 5 = 42. A row number one past
// the last gives a point below the table, which the "below the last" cases use.
int LayerRowV(int row) { return 15 + 11 * row + 5; }
int CavityRowV(int row) { return 15 + 11 * row + 5; }
// A map takes 22 pixels, two rows of 11 with one for each contour level, so both indices count
// from 0. MapRowV(1, 1), the second row of the second map, is 15 + 22 + 11 + 4 = 52.
int MapRowV(int map, int level) { return 15 + 22 * map + 11 * level + 4; }

// Each test calls the click handlers directly with window coordinates, so the click tables need no
// open window and no real mouse. State lives in the program's globals, which is why TearDown
// disposes of the windows and closes the layers, and why MakeFixture is run again for each table
// row.
class InfoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    MakeShellSandbox("info_windows");
    InstallTextWindows();
    InstallInfoWindows();
    UpdateColorIndices();
    ClearAlertLog();
    ScriptSetMouse(Point{}, false);  // the button is up for every click
  }
  void TearDown() override {
    // Drops scripted answers that a test queued but did not use, so that they cannot answer a
    // dialog of the next test.
    ScriptClearAnswers();
    for (WindowSlot* s : {&gLayerInfoSlot, &gSurfaceInfoSlot, &gMapInfoSlot}) DisposeWindowRef(s);
    for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
    CloseAllLayers();
    ScriptReleaseMouse();
  }
  // Three layers; layer 1 holds two water groups and five cavities.
  void MakeFixture() {
    MakeLayers(3, 4);
    // The toggles below start from these flags: layer 0 has to be visible for its "vis" click to
    // turn it off. Setting them here also undoes what the previous table row changed.
    for (int l = 0; l < 3; ++l) gLayer[l].flags = kEmptyLayerFlags;
    gLayer[1].groups[2]->flags |= kGroupSolvent | kGroupShown;
    gLayer[1].groups[3]->flags |= kGroupSolvent | kGroupShown;
    // The count holds the index of the last cavity, not the number of them: 4 goes with five
    // records. The two must be changed together.
    gLayer[1].cavityCount = 4;
    gLayer[1].cavities.resize(5);
    for (int c = 0; c < 5; ++c) {
      CavityRecord& r = gLayer[1].cavities[c];
      // Array index and row run opposite ways: cavity 4 is on row 0 and cavity 3 on row 1. A
      // handler that took the row for an array index would change the wrong cavity and fail the
      // checks.
      r.row = 4 - c;  // drawn in the order their rows say, not array order
      r.area = 1000.4f * (c + 1);
      r.volume = c == 4 ? 3e12f : 500.6f * c;
      r.flags = kCavityShown;
      // The factor keeps the five reds distinct and within 16 bits; the largest is 13000 * 4 =
      // 52000, the value the Cancel case looks for.
      r.color = RGBColor{static_cast<uint16_t>(13000 * c), 30000, 50000};
    }
    gCurrentLayer = 1;
    gMapCount = 2;
    for (int m = 0; m < 2; ++m) {
      ResetMapSlotDefaults(gMapSlots[m]);
      gMapSlots[m].name = m == 0 ? "2fofc.ccp4" : "fofc_difference.map";
      gMapSlots[m].level1On = 1;
      gMapSlots[m].level2On = 1;
    }
  }
  std::string root_;
};

TEST_F(InfoWindows, LayerInfoClicks) {
  struct Row {
    const char* what;
    int h, v;
    uint16_t modifiers;
    int result;
    std::function<void()> check;
  };
  // The result is 0 when the click acted on a row and -1 when it did not. The h picks the column
  // and the v the layer; the checks read the globals, since the handler reports nothing else.
  const Row rows[] = {
      {"the title band over \"vis\" does nothing", 95, 12, 0, -1,
       [] { EXPECT_TRUE(gLayer[0].flags & kLayerVisible); }},
      {"\"vis\" of layer 0 toggles it", 95, LayerRowV(0), 0, 0,
       [] {
         EXPECT_FALSE(gLayer[0].flags & kLayerVisible);
         EXPECT_TRUE(gLayer[1].flags & kLayerVisible);
       }},
      {"Shift on \"Hbnd\" of a layer showing H-bonds hides them everywhere", 275, LayerRowV(2), shiftKey, 0,
       [] {
         for (int l = 0; l < 3; ++l) EXPECT_FALSE(gLayer[l].flags & kLayerShowHBonds) << l;
       }},
      {"\"HOH\" hides the layer's water and keeps the current layer", 365, LayerRowV(1), 0, 0,
       [] {
         EXPECT_FALSE(gLayer[1].groups[2]->flags & kGroupShown);
         EXPECT_FALSE(gLayer[1].groups[3]->flags & kGroupShown);
         EXPECT_EQ(gPendingCurrentLayer, 1);
       }},
      {"a name makes its layer current", 30, LayerRowV(2), 0, 0, [] { EXPECT_EQ(gPendingCurrentLayer, 2); }},
      {"\"Sel\" does nothing", 432, LayerRowV(0), 0, -1, nullptr},
      {"below the last layer nothing happens", 95, LayerRowV(3), 0, -1,
       [] { EXPECT_EQ(gRedrawFlags, 0u); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeFixture();
    // MakeFixture sets only gCurrentLayer. The pending layer must start equal to it (1), so that
    // the "HOH" case can show it unchanged and the name case can show it becoming 2.
    gPendingCurrentLayer = gCurrentLayer;
    // Cleared after the fixture, so a bit found later was set by the click; the last case relies
    // on this to show that no redraw was asked for.
    gRedrawFlags = 0;
    EXPECT_EQ(LayerInfoClick(r.h, r.v, r.modifiers), r.result);
    if (r.check) r.check();
  }
}

TEST_F(InfoWindows, LayersInfosGrowsWithTheLayers) {
  MakeLayers(10, 1);
  ASSERT_EQ(OpenLayerInfo(), 0);
  // The expected height is 23 + 11 per layer: 133 for ten layers, 144 for eleven.
  EXPECT_EQ(gLayerInfoSlot.bounds.bottom, 133) << "layers 0 to 9";
  EXPECT_EQ(gLayerInfoSlot.bounds.right, 460);
  MakeLayers(11, 1);
  const int top = gLayerInfoSlot.top;
  FitLayerInfoWindow();
  EXPECT_EQ(gLayerInfoSlot.bounds.bottom, 144);
  EXPECT_EQ(gLayerInfoSlot.top, top) << "far from the bottom of the screen: not moved";
  // With eleven layers the window is 144 high, so from 874 it ends at 1018 and still fits a screen
  // of 1024. It is closed and opened again to be placed at this new top.
  gLayerInfoSlot.top = 1024 - 150;
  DisposeWindowRef(&gLayerInfoSlot);
  ASSERT_EQ(OpenLayerInfo(), 0);
  MakeLayers(12, 1);
  FitLayerInfoWindow();
  // Twelve layers need 155 pixels, which from 874 would end at 1029, past the screen. From 864 the
  // window ends at 1019.
  EXPECT_EQ(gLayerInfoSlot.top, 1024 - 160) << "moved up 10 pixels";
}

TEST_F(InfoWindows, SurfaceInfoClicks) {
  const RGBColor picked{65535, 0, 65535};
  struct Row {
    const char* what;
    int h, v;
    uint16_t modifiers;
    std::function<void()> setUp;
    int result;
    std::function<void()> check;
  };
  // Lists the rows of the visible cavities in array order, so the untouched fixture gives {4, 3,
  // 2, 1, 0}, and hiding the one on row 1 gives {4, 3, 2, 0}.
  auto shown = [] {
    std::vector<int> rows;
    for (const CavityRecord& c : gLayer[1].cavities)
      if (c.flags & kCavityShown) rows.push_back(c.row);
    return rows;
  };
  const Row rows[] = {
      {"the title band does nothing", 30, 10, 0, nullptr, -1, [&] { EXPECT_EQ(shown().size(), 5u); }},
      {"\"vis\" toggles the cavity on that row", 30, CavityRowV(1), 0, nullptr, 0,
       [&] { EXPECT_EQ(shown(), (std::vector<int>{4, 3, 2, 0})) << "cavity 3 is on row 1"; }},
      {"Shift on a visible cavity hides all five", 30, CavityRowV(3), shiftKey, nullptr, 0,
       [&] { EXPECT_TRUE(shown().empty()); }},
      {"the colour picked goes to that cavity", 262, CavityRowV(0), 0,
       [&] { QueuePickedColors({picked}); },
       0, [&] { EXPECT_TRUE(SameColor(gLayer[1].cavities[4].color, picked)); }},
      {"Cancel leaves it", 262, CavityRowV(0), 0,
       [&] { QueuePickedColors({std::nullopt}); },
       0, [&] { EXPECT_EQ(gLayer[1].cavities[4].color.red, 4 * 13000); }},
      {"below the last cavity nothing happens", 30, CavityRowV(5), 0, nullptr, -1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeFixture();
    // The colour must be queued before the click, because the picker is answered from the queue
    // while the handler runs. An empty optional stands for Cancel.
    if (r.setUp) r.setUp();
    EXPECT_EQ(SurfaceInfoClick(r.h, r.v, r.modifiers), r.result);
    if (r.check) r.check();
  }
}

// On a screen too short for their rows (Layers Infos of 20 layers, EDM
// Infos of 6 maps) the windows scroll: a bar at the table's right, and a
// click finds its row from the first row shown.
TEST_F(InfoWindows, WindowsOfMoreRowsThanTheScreenHoldsScroll) {
  // The screen size is global and the loop below changes it, so both values are put back at the
  // end.
  const int savedHeight = gScreenHeight, savedWidth = gScreenWidth;
  struct Row {
    const char* what;
    int screenHeight;
    WindowSlot* slot;
    std::function<void()> setUp;
    std::function<int()> open;
    // The rows are more than the screen holds: 20 layers need 23 + 220 = 243 pixels against 200,
    // and 6 maps need 15 + 132 = 147 against 120.
    int rows, rowHeight, width;
    std::function<int(int v)> clickFirstRow;  // the row a click on the top row shown chose
  } rows[] = {
      {"Layers Infos, 20 layers", 200, &gLayerInfoSlot, [] { MakeLayers(20, 1); }, [] { return OpenLayerInfo(); }, 20,
       11, 460,
       [](int v) {
         // The -1 is a marker: it survives if the click chooses no row, which is how the check
         // below the rows shown gets its -1. The map case does the same with gCurrentMap.
         gPendingCurrentLayer = -1;
         LayerInfoClick(30, v, 0);
         return gPendingCurrentLayer;
       }},
      {"EDM Infos, 6 maps", 120, &gMapInfoSlot,
       [this] {
         MakeFixture();
         gMapCount = 6;
         for (int m = 0; m < 6; ++m) ResetMapSlotDefaults(gMapSlots[m]);
       },
       [] { return OpenEdmInfo(); }, 6, 22, 390,
       [](int v) {
         gCurrentMap = -1;
         EdmInfoClick(40, v, 0);
         return gCurrentMap;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gScreenWidth = 1280;
    gScreenHeight = r.screenHeight;
    // At the very top of the screen the window cannot gain room by moving up, so scrolling is the
    // only way to fit.
    r.slot->top = 0;
    r.slot->left = 100;
    r.setUp();
    ASSERT_EQ(r.open(), 0);
    Rect global;
    GetWindowContentGlobal(static_cast<WindowPtr>(r.slot->window), &global);
    EXPECT_LE(global.bottom, r.screenHeight) << "the window ends on the screen";
    EXPECT_EQ(global.right - global.left, r.width + 15) << "the table and its bar";
    auto* bar = static_cast<ControlHandle>(r.slot->scrollBar2);
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(r.slot->visibleCount, r.rows);
    // The bar's value is the first row shown, so its maximum is the number of rows that do not
    // fit. The last row then sits at the bottom of the table when the bar is at its end.
    EXPECT_EQ(GetControlMaximum(bar), r.rows - r.slot->visibleCount);
    EXPECT_EQ(r.clickFirstRow(15 + 4), 0);
    // Only the control's value is changed, with no redraw in between: the click has to find its
    // row from the bar itself.
    SetControlValue(bar, GetControlMaximum(bar));
    EXPECT_EQ(r.clickFirstRow(15 + 4), r.rows - r.slot->visibleCount) << "the top row shown after scrolling";
    EXPECT_EQ(r.clickFirstRow(15 + r.rowHeight * r.slot->visibleCount + 2), -1) << "below the rows shown";
    // On the full screen the rows fit again: the bar goes, the width follows.
    gScreenHeight = 1024;
    if (r.slot == &gLayerInfoSlot) FitLayerInfoWindow();
    else FitEdmInfoWindow();
    EXPECT_EQ(r.slot->scrollBar2, nullptr);
    GetWindowContentGlobal(static_cast<WindowPtr>(r.slot->window), &global);
    EXPECT_EQ(global.right - global.left, r.width);
    EXPECT_EQ(r.slot->visibleCount, r.rows);
    DisposeWindowRef(r.slot);
  }
  gScreenHeight = savedHeight;
  gScreenWidth = savedWidth;
}

TEST_F(InfoWindows, EdmInfoClicks) {
  struct Row {
    const char* what;
    int h, v;
    uint16_t modifiers;
    std::function<void()> setUp;
    int result;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"the title band does nothing", 140, 10, 0, nullptr, -1, [] { EXPECT_TRUE(gMapSlots[0].level1On); }},
      {"the second row of map 2 at \"vis\" switches its second level off", 140, MapRowV(1, 1), 0, nullptr, 0,
       [] {
         // The row within the map chooses the level here, so the first level must stay on. The
         // columns that belong to the whole map, such as "corY" and "cell", take a click on either
         // row.
         EXPECT_FALSE(gMapSlots[1].level2On);
         EXPECT_TRUE(gMapSlots[1].level1On);
         // Both bits, 0x1 and 0x40, have to be set; others may be set as well.
         EXPECT_EQ(gRedrawFlags & 0x41, 0x41u);
       }},
      {"\"dot\" on the first row", 170, MapRowV(0, 0), 0, [] { gMapSlots[0].level1Dotted = 0; }, 0,
       [] { EXPECT_TRUE(gMapSlots[0].level1Dotted); }},
      {"\"corY\" from either row", 285, MapRowV(1, 0), 0, nullptr, 0, [] { EXPECT_TRUE(gMapSlots[1].coarse[1]); }},
      {"\"cell\"", 345, MapRowV(0, 1), 0, nullptr, 0, [] { EXPECT_TRUE(gMapSlots[0].drawCell); }},
      {"a name makes its map current without redrawing the view", 40, MapRowV(1, 0), 0, nullptr, 0,
       [] {
         EXPECT_EQ(gCurrentMap, 1);
         EXPECT_EQ(gRedrawFlags, 0u);
       }},
      {"Control on a name opens its contour dialog", 40, MapRowV(0, 1), controlKey,
       [] { ScriptAnswerDialog(kMapContourDialogId, {1}); }, 0,
       [] {
         EXPECT_EQ(gCurrentMap, 0);
         EXPECT_EQ(gRedrawFlags & 0x41, 0x41u);
       }},
      {"a sigma typed is stored", 210, MapRowV(0, 1), 0,
       [] { ScriptAnswerDialog(kRealPromptId, {1}, {{4, "2.5"}}); },
       0, [] { EXPECT_FLOAT_EQ(gMapSlots[0].level2, 2.5f); }},
      {"an emptied sigma keeps the level", 210, MapRowV(0, 0), 0,
       // The prompt takes the emptied field only where the caller lets it
       // keep the value.
       [] { ScriptAnswerDialog(kRealPromptId, {1}, {{4, ""}}); },
       0, [] { EXPECT_NE(gMapSlots[0].level1, static_cast<float>(kKeepValue)); }},
      {"below the last map nothing happens", 140, MapRowV(2, 0), 0, nullptr, -1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeFixture();
    gCurrentMap = 0;
    if (r.setUp) r.setUp();
    // Cleared after setUp, so that only the click's own redraw requests are checked. The name case
    // needs this to expect exactly 0.
    gRedrawFlags = 0;
    EXPECT_EQ(EdmInfoClick(r.h, r.v, r.modifiers), r.result);
    if (r.check) r.check();
  }
}

TEST_F(InfoWindows, HelpIconsOpenTheirTextsAndTheWindowsDrawTheirTables) {
  MakeFixture();
  // Apart on the screen, for the picture.
  gLayerInfoSlot.top = 100;
  gLayerInfoSlot.left = 500;
  gSurfaceInfoSlot.top = 250;
  gSurfaceInfoSlot.left = 500;
  gMapInfoSlot.top = 400;
  gMapInfoSlot.left = 500;
  ASSERT_EQ(OpenLayerInfo(), 0);
  ASSERT_EQ(OpenSurfaceInfo(1), 0);
  ASSERT_EQ(OpenEdmInfo(), 0);
  // The 4 is cavityCount, the last index: 44 + 26 = 70, the same as the band of 15 and five rows
  // of 11.
  EXPECT_EQ(gSurfaceInfoSlot.bounds.bottom, 11 * 4 + 26);
  EXPECT_EQ(gMapInfoSlot.bounds.bottom, 22 * 2 + 15);
  for (auto [click, name] : std::vector<std::pair<std::function<int()>, std::string>>{
           {[] { return LayerInfoClick(5, 5, 0); }, "LayerInf.hlp"},
           {[] { return SurfaceInfoClick(5, 5, 0); }, "CavitInf.hlp"},
           {[] { return EdmInfoClick(5, 5, 0); }, "XtalInf.hlp"}}) {
    // A click on the help icon in the title band opens a text but chooses no row, hence -1 here
    // too.
    EXPECT_EQ(click(), -1);
    bool found = false;
    for (int i = 0; i < kTextWindowCount; ++i)
      found = found || gTextWindowData[i].path.ends_with("/" + name);
    EXPECT_TRUE(found) << name;
  }
  // The help texts are closed before the tables are drawn, so they do not cover the windows in the
  // screenshot.
  for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
  gLayer[1].groups[0]->flags |= kGroupSelected;
  DrawLayerInfo();
  DrawSurfaceInfo();
  DrawEdmInfo();
  // The current layer's row is red; a huge volume shows "*".
  std::vector<RGBColor> px;
  Rect name;
  // Row 1 covers v 26 to 36, so this rectangle holds the start of the current layer's name and
  // nothing of the rows next to it.
  SetRect(&name, 10, LayerRowV(1) - 5, 60, LayerRowV(1) + 5);
  ASSERT_TRUE(ScriptReadPortPixels(static_cast<GrafPtr>(gLayerInfoSlot.window), name, &px));
  // One red pixel is enough, since much of the rectangle is background around the letters.
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](const RGBColor& c) { return SameColor(c, gRedColor); }));
  ScriptPump(200);
  const std::string shot = TestOutputDir() + "/info_windows.png";
  // Removes the picture of an earlier run, so that a capture that fails leaves no file rather than
  // an old one. The result of the import command is not checked: the picture is for a person to
  // look at.
  std::remove(shot.c_str());
  std::system(("import -window root " + shot + " 2>/dev/null").c_str());
}

}  // namespace
