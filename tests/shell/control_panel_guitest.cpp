// The Control Panel under Xvfb: clicks and drags in its columns (one table
// row each, on layers made without the loader), the title row, chain and
// secondary-structure runs, the anchor of Shift-clicks, the undo record,
// SetPanelCells in both orders and clamped, the scroll range and each
// layer's own scroll position; then 1ubq in the panel through the event
// loop: a drag down "show", the colour column answered in the Color Picker
// (OK and Cancel), the layer pop-up, a scroll-bar arrow, red names and
// swatches in the pixels, and a screenshot (build/control_panel.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/load_front_end.h"
#include "shell/text_windows.h"
#include "shell/undo.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

constexpr uint16_t kShift = shiftKey, kCommand = cmdKey, kOption = optionKey;
// The h of a click in each column, and the v of a group row's middle.
constexpr int kChainH = 5, kStructureH = 20, kNameH = 40, kShowH = 75, kSideH = 95, kLabelH = 115,
              kRibbonH = 150, kColorH = 170;
int RowV(int row) { return 68 + 12 * row + 6; }

class ControlPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    MakeShellSandbox("control_panel");
    InstallTextWindows();
    InstallControlPanel();
    UpdateColorIndices();
    gShowLoadLog = 0;
    ClearAlertLog();
  }
  void TearDown() override {
    ScriptReleaseMouse();
    DisposeWindowRef(&gControlPanelSlot);
    for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
    CloseAllLayers();
    DisposeWindowRef(&gToolbarSlot);
  }
  // Two layers of 12 groups: chains A (0-5) and B (6-11), a helix on 2-4,
  // every group shown.
  void MakeFixture() {
    MakeLayers(2, 12);
    for (int l = 0; l < 2; ++l)
      for (int g = 0; g < 12; ++g) {
        GroupRecord& G = *gLayer[l].groups[g];
        G.chain = g < 6 ? 'A' : 'B';
        G.flags = kGroupShown | (g >= 2 && g <= 4 ? kGroupHelix : 0);
        std::snprintf(G.resName, sizeof G.resName, "ALA");
        std::snprintf(G.resNumText, sizeof G.resNumText, "%d", g + 1);
      }
    gCurrentLayer = 0;
    ASSERT_EQ(OpenControlPanel(0), 0);
  }
  WindowPtr Window() { return static_cast<WindowPtr>(gControlPanelSlot.window); }
  Point Global(int h, int v) {
    Point p;
    SetPt(&p, h, v);
    GrafPtr keep;
    GetPort(&keep);
    SetPort(Window());
    LocalToGlobal(&p);
    SetPort(keep);
    return p;
  }
  // A click at h, v; with a path, the button stays down while the pointer
  // visits those v and is released at the last.
  void Click(int h, int v, uint16_t modifiers, std::vector<int> path = {}) {
    if (path.empty()) {
      ScriptSetMouse(Global(h, v), false);
    } else {
      ScriptSetMouse(Global(h, v), true);
      auto steps = std::make_shared<std::vector<int>>(path);
      auto at = std::make_shared<size_t>(0);
      ScriptSetMouseStep([this, h, steps, at] {
        if (*at < steps->size()) ScriptSetMouse(Global(h, (*steps)[(*at)++]), true);
        else ScriptSetMouse(Global(h, steps->back()), false);
      });
    }
    ControlPanelClick(h, v, gCurrentLayer, modifiers);
    ScriptSetMouseStep(nullptr);
  }
  std::vector<int> With(int layer, uint32_t bit) {
    std::vector<int> rows;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g)
      if (gLayer[layer].groups[g]->flags & bit) rows.push_back(g);
    return rows;
  }
  static std::vector<int> Range(int a, int b) {
    std::vector<int> r;
    for (int i = a; i <= b; ++i) r.push_back(i);
    return r;
  }
};

TEST_F(ControlPanel, ClicksAndDragsSwitchTheColumnsBits) {
  struct Row {
    const char* what;
    std::function<void()> setUp;
    int h, v;
    uint16_t modifiers;
    std::vector<int> path;
    std::function<void()> check;
  };
  auto all = Range(0, 11);
  const Row rows[] = {
      {"a drag down \"show\" hides every row passed, back up leaves them hidden", nullptr, kShowH, RowV(2), 0,
       {RowV(4), RowV(6), RowV(3)},
       [&] {
         std::vector<int> shown = {0, 1, 7, 8, 9, 10, 11};
         EXPECT_EQ(With(0, kGroupShown), shown);
       }},
      {"a drag above the first row stops at row 0", nullptr, kShowH, RowV(3), 0, {RowV(1), 40, 20},
       [&] { EXPECT_EQ(With(0, kGroupShown), Range(4, 11)); }},
      {"Shift in \"side\" sets the whole column", nullptr, kSideH, RowV(5), kShift, {},
       [&] {
         EXPECT_EQ(With(0, kGroupSideChainShown), all);
         EXPECT_TRUE(With(1, kGroupSideChainShown).empty());
       }},
      {"Shift-Command in \"side\" sets it in every layer", nullptr, kSideH, RowV(5), kShift | kCommand, {},
       [&] { EXPECT_EQ(With(1, kGroupSideChainShown), all); }},
      {"the title row's \"labl\" with nothing selected clears every label",
       [&] {
         for (auto& g : gLayer[0].groups) g->flags |= kGroupLabelShown;
       },
       kLabelH, 50, 0, {}, [&] { EXPECT_TRUE(With(0, kGroupLabelShown).empty()); }},
      {"the title row's \"ribn\" gives the selected groups a ribbon",
       [&] { gLayer[0].groups[3]->flags |= kGroupSelected; }, kRibbonH, 50, 0, {},
       [&] {
         EXPECT_EQ(With(0, kGroupRibbon), std::vector<int>{3});
         EXPECT_TRUE(gLayer[0].flags & kLayerHasRibbon);
       }},
      {"a chain letter selects the chain", [&] { gLayer[0].groups[0]->flags |= kGroupSelected; }, kChainH,
       RowV(7), 0, {}, [&] { EXPECT_EQ(With(0, kGroupSelected), Range(6, 11)); }},
      {"Command on a chain letter adds it to the selection", [&] { gLayer[0].groups[0]->flags |= kGroupSelected; },
       kChainH, RowV(7), kCommand, {},
       [&] {
         std::vector<int> want = {0};
         for (int g = 6; g < 12; ++g) want.push_back(g);
         EXPECT_EQ(With(0, kGroupSelected), want);
       }},
      {"Option on a chain letter marks it with the scratch bit and shows it", nullptr, kChainH, RowV(1), kOption, {},
       [&] {
         EXPECT_TRUE(With(0, kGroupSelected).empty());
         EXPECT_EQ(With(0, 0x20000), Range(0, 5));
       }},
      {"a helix letter selects the helix run", nullptr, kStructureH, RowV(3), 0, {},
       [&] { EXPECT_EQ(With(0, kGroupSelected), Range(2, 4)); }},
      {"Shift-click in the name column extends from the anchor", [&] { gPanelAnchorRow = -1; }, kNameH, RowV(2), 0, {},
       [&] {
         EXPECT_EQ(gPanelAnchorRow, 2);
         EXPECT_EQ(With(0, kGroupSelected), std::vector<int>{2});
         ScriptSetMouse(Global(kNameH, RowV(6)), false);
         ControlPanelClick(kNameH, RowV(6), 0, kShift);
         EXPECT_EQ(With(0, kGroupSelected), Range(2, 6));
       }},
      {"a click beyond the last row does nothing", nullptr, kShowH, RowV(12), 0, {},
       [&] {
         EXPECT_EQ(With(0, kGroupShown), all);
         EXPECT_EQ(gRedrawFlags, 0u);
       }},
      {"a click right of the colour column does nothing", nullptr, 180, RowV(1), 0, {},
       [&] { EXPECT_EQ(gRedrawFlags, 0u); }},
      {"a click in the header above the rows does nothing", nullptr, kShowH, 66, 0, {},
       [&] {
         EXPECT_EQ(With(0, kGroupShown), all);
         EXPECT_EQ(gUndoKind, 0);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeFixture();
    if (r.setUp) r.setUp();
    gRedrawFlags = 0;
    gUndoKind = 0;
    Click(r.h, r.v, r.modifiers, r.path);
    r.check();
    DisposeWindowRef(&gControlPanelSlot);
  }
}

TEST_F(ControlPanel, ColumnChangesRecordTheirUndo) {
  MakeFixture();
  gLayer[0].groups[1]->flags |= kGroupLabelShown;
  Click(kLabelH, RowV(4), 0);
  EXPECT_EQ(gUndoKind, 6);
  EXPECT_EQ(gRedoKind, 0);
  EXPECT_EQ(gUndoFlagMask, kGroupLabelShown);
  EXPECT_EQ(gUndoLayer, 0);
  EXPECT_EQ(With(0, kGroupLabelShown), (std::vector<int>{1, 4}));
  // The record keeps the bits outside the groups' flags: a command that
  // writes the scratch bit in between does not change what Undo restores.
  for (auto& g : gLayer[0].groups) g->flags |= kGroupScratch;
  UndoLastOperation();
  EXPECT_EQ(With(0, kGroupLabelShown), std::vector<int>{1}) << "the bits before the change";
  RedoLastOperation();
  EXPECT_EQ(With(0, kGroupLabelShown), (std::vector<int>{1, 4}));
}

TEST_F(ControlPanel, ColourColumnTakesThePickedColourOrByAtomType) {
  MakeFixture();
  const RGBColor green{0, 65535, 0};
  QueuePickedColors({green});
  Click(kColorH, RowV(2), 0, {RowV(3), RowV(4)});
  const int32_t index = Color2Index(&green);
  for (int g = 0; g < 12; ++g) {
    const bool painted = g >= 2 && g <= 4;
    EXPECT_EQ(gLayer[0].groups[g]->sideChainColor == index, painted) << g;
    EXPECT_EQ(gLayer[0].groups[g]->backboneColor == index, painted) << g;
  }
  // Option: the whole column; Cancel gives "by atom type" everywhere, no
  // group keeps a placeholder.
  QueuePickedColors({std::nullopt});
  Click(kColorH, RowV(0), kOption);
  const int32_t background = Color2Index(&gBackgroundColor);
  for (const auto& g : gLayer[0].groups) EXPECT_EQ(g->sideChainColor, background);
  for (const auto& g : gLayer[1].groups) EXPECT_NE(g->sideChainColor, -1);
}

TEST_F(ControlPanel, CellsScrollRangeAndEachLayersScroll) {
  MakeLayers(2, 300);
  gCurrentLayer = 0;
  ASSERT_EQ(OpenControlPanel(0), 0);
  SetPanelCells(kShowH, 7, 3, 0, 0);
  EXPECT_EQ(With(0, kGroupShown).size(), 0u);
  for (auto& g : gLayer[0].groups) g->flags |= kGroupShown;
  SetPanelCells(kShowH, 290, 5000, 0, 0);
  SetPanelCells(kShowH, -40, 1, 0, 0);
  EXPECT_EQ(With(0, kGroupShown), Range(2, 289)) << "both ends clamped into the layer";
  EXPECT_EQ(PanelCellValue(kShowH, 2, 0), 1);
  EXPECT_EQ(PanelCellValue(kShowH, 300, 0), 0);
  EXPECT_EQ(PanelCellValue(kColorH, 2, 0), -1);

  const int visible = gControlPanelSlot.visibleCount;
  auto* bar = static_cast<ControlHandle>(gControlPanelSlot.scrollBar2);
  EXPECT_EQ(GetControlMaximum(bar), 300 - visible);
  SetPanelScrollValue(120);
  gPendingCurrentLayer = 1;
  ServiceIdle();
  EXPECT_EQ(gCurrentLayer, 1);
  EXPECT_EQ(PanelScrollValue(), 0) << "a layer never shown starts at its top";
  SetPanelScrollValue(40);
  gPendingCurrentLayer = 0;
  ServiceIdle();
  EXPECT_EQ(PanelScrollValue(), 120) << "the first layer's place is back";
  gPendingCurrentLayer = 1;
  ServiceIdle();
  EXPECT_EQ(PanelScrollValue(), 40);
  EXPECT_EQ(gPanelAnchorRow, -1) << "the anchor belongs to the layer left";
}

TEST_F(ControlPanel, UbiquitinInThePanelThroughTheEventLoop) {
  gPath = SharedStructure("1ubq.pdb");
  ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1);
  gPath = SharedStructure("1A8O.pdb");
  ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1);
  // Real alerts and the real Color Picker from here on, answered by script.
  InstallAlertPresenter();
  ScriptSetModalTimeout(5000);
  gCurrentLayer = 0;
  ASSERT_EQ(OpenControlPanel(0), 0);
  ServiceIdle();
  ScriptPump(100);

  // A drag down "show" through the event loop's dispatch.
  ScriptSetMouse(Global(kShowH, RowV(1)), true);
  int steps = 0;
  ScriptSetMouseStep([&] {
    ++steps;
    if (steps == 2) ScriptSetMouse(Global(kShowH, RowV(5)), true);
    if (steps == 4) ScriptSetMouse(Global(kShowH, RowV(5)), false);
  });
  gEvent = EventRecord{};
  gEvent.what = mouseDown;
  gEvent.where = Global(kShowH, RowV(1));
  HandleMouseDown();
  ScriptSetMouseStep(nullptr);
  EXPECT_EQ(With(0, kGroupShown).front(), 0);
  for (int g = 1; g <= 5; ++g) EXPECT_FALSE(gLayer[0].groups[g]->flags & kGroupShown) << g;

  // The colour column through the Color Picker: OK paints, Cancel gives "-".
  const RGBColor red{65535, 0, 0};
  ScriptAnswerColorPicker(red);
  Click(kColorH, RowV(7), 0, {RowV(8)});
  EXPECT_EQ(gLayer[0].groups[7]->sideChainColor, Color2Index(&red));
  ScriptAnswerColorPicker(std::nullopt);
  Click(kColorH, RowV(9), 0);
  EXPECT_EQ(gLayer[0].groups[9]->sideChainColor, Color2Index(&gBackgroundColor));

  // A selected group's name is red; the painted swatch is red.
  gLayer[0].groups[3]->flags |= kGroupSelected;
  DrawControlPanelRows(0, 0, 0);
  std::vector<RGBColor> px;
  Rect name;
  SetRect(&name, 26, 68 + 12 * 3, 60, 80 + 12 * 3);
  ASSERT_TRUE(ScriptReadPortPixels(Window(), name, &px));
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](const RGBColor& c) { return SameColor(c, gRedColor); }));
  Rect swatch;
  SetRect(&swatch, 168, 68 + 12 * 7 + 3, 174, 68 + 12 * 7 + 7);
  ASSERT_TRUE(ScriptReadPortPixels(Window(), swatch, &px));
  for (const RGBColor& c : px) EXPECT_TRUE(SameColor(c, red));

  // A scroll-bar arrow moves one row.
  auto* bar = static_cast<ControlHandle>(gControlPanelSlot.scrollBar2);
  Rect b;
  GetControlBounds(bar, &b);
  ScriptSetMouse(Global((b.left + b.right) / 2, b.bottom - 5), false);
  gEvent.where = Global((b.left + b.right) / 2, b.bottom - 5);
  HandleMouseDown();
  EXPECT_EQ(PanelScrollValue(), 1);

  // The layer pop-up: the second name chosen makes that layer current.
  ScriptSetMouse(Global(40, 6 + 12), false);
  ControlPanelClick(40, 6, 0, 0);
  ServiceIdle();
  EXPECT_EQ(gCurrentLayer, 1);
  gPendingCurrentLayer = 0;
  ServiceIdle();
  DrawControlPanelHeader(0);
  DrawControlPanelRows(0, 0, 0);
  ScriptPump(200);
  const std::string shot = TestOutputDir() + "/control_panel.png";
  std::remove(shot.c_str());
  std::system(("import -window root " + shot + " 2>/dev/null").c_str());
  SetAlertPresenter(AlertPresenter{});
  ScriptSetModalTimeout(0);
}

}  // namespace
