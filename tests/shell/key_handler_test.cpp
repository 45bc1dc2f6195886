// The keyboard handler on small layers: each key over each kind of window
// against the state and dirty bits it leaves, with recording hooks for the
// services it calls. Windows are stand-in markers: the handler only
// compares them with the window slots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/mutation.h"
#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/idle.h"
#include "shell/key_handler.h"
#include "shell/undo.h"
#include "support_shell.h"
#include "toolbox/events.h"
#include "view/mouse_drags.h"

namespace {

// Markers standing for the windows.
char gDisplayMarker, gToolbarMarker, gPanelMarker, gAlignMarker, gRamaMarker, gEdmMarker;
WindowPtr W(char& marker) { return reinterpret_cast<WindowPtr>(&marker); }


std::vector<int> With(int layer, uint32_t bit) {
  std::vector<int> out;
  for (int g = 0; g < gLayer[layer].groupCount(); ++g)
    if (gLayer[layer].groups[g]->flags & bit) out.push_back(g);
  return out;
}

class KeyHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("key_handler");
    MakeLayers(3, 4);
    gCurrentLayer = gPendingCurrentLayer = 1;
    gCenterLayer = 1;
    gCenterGroup = 0;
    gReopenControlPanel = gReopenLayerInfo = 0;
    gDisplayWindowSlot.window = W(gDisplayMarker);
    gToolbarSlot.window = W(gToolbarMarker);
    gControlPanelSlot.window = W(gPanelMarker);
    gAlignSlot.window = W(gAlignMarker);
    gRamaSlot.window = W(gRamaMarker);
    gMapInfoSlot.window = W(gEdmMarker);
    gToolbarTool = 3;
    gRockAndRollOn = 0;
    gStereoOn = 0;
    gTypeAheadDigits.clear();
    gMutationActive = 0;
    gPickTool = gPickStep = kNoPickTool;
    ClearAlertLog();
    ClearUndo();
    gRedrawFlags = 0;
    // The windows are markers, not windows: nothing may draw into them when
    // a key runs the idle service (an earlier test of the same run may have
    // installed the windows' redraws).
    for (int i = 0; i < kIdleOrderCount; ++i) {
      keptServices_[i] = GetRedrawService(kIdleOrder[i]);
      SetRedrawService(kIdleOrder[i], nullptr);
    }
  }
  void TearDown() override {
    for (int i = 0; i < kIdleOrderCount; ++i) SetRedrawService(kIdleOrder[i], keptServices_[i]);
    for (WindowSlot* s : {&gDisplayWindowSlot, &gToolbarSlot, &gControlPanelSlot, &gAlignSlot, &gRamaSlot,
                          &gMapInfoSlot})
      s->window = nullptr;
    for (auto& m : gMapSlots) m = MapSlot{};
  }
  RedrawService keptServices_[kIdleOrderCount] = {};
};

struct Mods {
  bool shift = false, control = false, option = false;
};
constexpr Mods kNone{}, kShift{true, false, false}, kControl{false, true, false}, kOption{false, false, true};

void Type(WindowPtr w, char c, Mods m = kNone) { HandleKeyDown(w, c, m.shift, m.control, m.option); }

TEST_F(KeyHandlerTest, TabCyclesToolsLayersAndTheSoloLayer) {
  struct Row {
    const char* what;
    char* window;
    Mods mods;
    int toolBefore;
    int toolAfter;
    DragHandler drag;
  };
  const Row rows[] = {
      {"next tool after rotate", &gDisplayMarker, kNone, 3, 1, TranslateDrag},
      {"next tool over the toolbar", &gToolbarMarker, kNone, 1, 2, ZoomDrag},
      {"next tool from none", &gDisplayMarker, kNone, 0, 1, TranslateDrag},
      {"previous tool", &gDisplayMarker, kShift, 2, 1, TranslateDrag},
      {"previous tool wraps", &gDisplayMarker, kShift, 1, 3, RotateDrag},
      {"previous tool from none stays in range", &gPanelMarker, kShift, 0, 3, RotateDrag},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gToolbarTool = r.toolBefore;
    gRedrawFlags = 0;
    Type(W(*r.window), '\t', r.mods);
    EXPECT_EQ(gToolbarTool, r.toolAfter);
    EXPECT_EQ(gMotionHandler, r.drag);
    EXPECT_EQ(gRedrawFlags, kRedrawToolbar);
  }

  // Over the Control Panel: the next layer, after the last layer 0.
  gToolbarTool = 2;
  gCurrentLayer = 2;
  gRedrawFlags = 0;
  Type(W(gPanelMarker), '\t');
  EXPECT_EQ(gPendingCurrentLayer, 0);
  EXPECT_EQ(gToolbarTool, 2);
  EXPECT_EQ(gRedrawFlags, 0x26u);

  // Control-Tab: no "cyc" layer changes nothing; one shows it alone every time.
  gCurrentLayer = 1;
  for (int l = 0; l < 3; ++l) gLayer[l].flags = (gLayer[l].flags | kLayerVisible) & ~kLayerCycle;
  gRedrawFlags = 0;
  Type(W(gDisplayMarker), '\t', kControl);
  EXPECT_EQ(gRedrawFlags, 0u);
  for (int l = 0; l < 3; ++l) EXPECT_TRUE(gLayer[l].flags & kLayerVisible);
  gLayer[0].flags |= kLayerCycle;
  for (int time = 0; time < 2; ++time) {
    Type(W(gDisplayMarker), '\t', kControl);
    EXPECT_TRUE(gLayer[0].flags & kLayerVisible);
    EXPECT_FALSE(gLayer[1].flags & kLayerVisible);
    EXPECT_FALSE(gLayer[2].flags & kLayerVisible);
    EXPECT_EQ(gPendingCurrentLayer, 0);
  }
  gLayer[2].flags |= kLayerCycle;
  Type(W(gDisplayMarker), '\t', kControl);
  EXPECT_TRUE(gLayer[2].flags & kLayerVisible);
  EXPECT_FALSE(gLayer[0].flags & kLayerVisible);
}

TEST_F(KeyHandlerTest, NothingWithoutTheToolbarOrTheDisplayWindow) {
  for (WindowSlot* closed : {&gToolbarSlot, &gDisplayWindowSlot}) {
    void* saved = closed->window;
    closed->window = nullptr;
    gRockAndRollOn = 1;
    Type(W(gDisplayMarker), '\t');
    Type(W(gDisplayMarker), '5');
    EXPECT_EQ(gToolbarTool, 3);
    EXPECT_TRUE(gTypeAheadDigits.empty());
    EXPECT_EQ(gRockAndRollOn, 1) << "the animation keeps running";
    closed->window = saved;
  }
}

TEST_F(KeyHandlerTest, RockAndRollStopsOnAnyKeyAndAngleBracketsToggleIt) {
  Type(W(gDisplayMarker), '<');
  EXPECT_EQ(gRockAndRollOn, 1);
  Type(W(gDisplayMarker), '>');
  EXPECT_EQ(gRockAndRollOn, 1) << "stopped by the key, toggled on again";
  Type(W(gDisplayMarker), 'x');
  EXPECT_EQ(gRockAndRollOn, 0);
}

TEST_F(KeyHandlerTest, DigitsAndLettersFeedTheTypeAhead) {
  Type(W(gPanelMarker), '1');
  Type(W(gPanelMarker), '2');
  EXPECT_EQ(gTypeAheadDigits, "12");
  gTypeAheadTick -= 31;  // more than half a second later
  Type(W(gPanelMarker), '3');
  EXPECT_EQ(gTypeAheadDigits, "3");
  gTypeAheadDigits.clear();
  for (int i = 0; i < 17; ++i) Type(W(gPanelMarker), static_cast<char>('0' + i % 10));
  EXPECT_EQ(gTypeAheadDigits, "6") << "the first sixteen were a full buffer";

  gRedrawFlags = 0;
  Type(W(gDisplayMarker), 'b');
  EXPECT_EQ(gTypeAheadChain, 'B');
  EXPECT_EQ(gRedrawFlags, kRedrawPanelHeader);
  Type(W(gDisplayMarker), 'C');
  EXPECT_EQ(gTypeAheadChain, 'C');
}

TEST_F(KeyHandlerTest, AlignWindowKeysInsertGapsOrBeep) {
  struct Row {
    char key;
    Mods mods;
    int kind;
    bool said;
  };
  // With no residue picked in the Align window, the gap in the current
  // layer says so; the gaps of every layer, of the structures and of the raw
  // sequence, anchored on the raw sequence, find none loaded and do nothing.
  const Row rows[] = {
      {'A', kShift, 0, false},  {'\b', kShift, 0, false}, {' ', kControl, 0, true},
      {'Q', kNone, -1, false},
      {'A', kNone, 1, false},   // no raw sequence loaded
      {'\b', kNone, 5, false},  // a structure that is not the reference: a beep
  };
  std::vector<bool> said, expected;
  for (const Row& r : rows) {
    ClearAlertLog();
    gAlignSelectionKind = r.kind;
    Type(W(gAlignMarker), r.key, r.mods);
    said.push_back(!AlertLog().empty());
    expected.push_back(r.said);
    if (!AlertLog().empty()) {
      EXPECT_EQ(AlertLog().back().text,
                "Before inserting or deleting a gap, you must select an aa in the align window by clicking on it");
    }
  }
  EXPECT_EQ(said, expected);
  // Over another window a capital is a chain letter.
  Type(W(gDisplayMarker), 'Q');
  EXPECT_EQ(gTypeAheadChain, 'Q');
}

TEST_F(KeyHandlerTest, ReturnShowsTheSelectionAndUndoBringsTheRestBack) {
  for (int g : {1, 2}) gLayer[1].groups[g]->flags |= kGroupSelected;
  for (auto& g : gLayer[1].groups) g->flags |= kGroupShown;
  gLayer[1].groups[3]->flags &= ~kGroupShown;

  struct Row {
    const char* what;
    Mods mods;
    std::vector<int> shown;
  };
  const Row rows[] = {
      {"plain: only the selection", kNone, {1, 2}},
      {"Control: the selection added", kControl, {0, 1, 2}},
      {"Control-Shift: the selection hidden", {true, true, false}, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int g = 0; g < 4; ++g) {
      auto& f = gLayer[1].groups[g]->flags;
      f = g == 3 ? f & ~kGroupShown : f | kGroupShown;
    }
    gRedrawFlags = 0;
    Type(W(gDisplayMarker), '\r', r.mods);
    EXPECT_EQ(With(1, kGroupShown), r.shown);
    EXPECT_EQ(gRedrawFlags, 0x2Bu);
    EXPECT_EQ(gUndoKind, 6);
    UndoLastOperation();
    EXPECT_EQ(With(1, kGroupShown), (std::vector<int>{0, 1, 2}));
  }
  // Over the Align window every layer; Enter toggles without an undo.
  gLayer[2].groups[0]->flags |= kGroupSelected;
  gLayer[2].groups[0]->flags &= ~kGroupShown;
  Type(W(gAlignMarker), '\r');
  EXPECT_TRUE(gLayer[2].groups[0]->flags & kGroupShown);
  EXPECT_EQ(gUndoLayer, kUndoAllLayers);
  ClearUndo();
  Type(W(gDisplayMarker), 0x03);
  EXPECT_EQ(With(1, kGroupShown), std::vector<int>{}) << "both selected groups were shown";
  EXPECT_EQ(gUndoKind, 0);
}

TEST_F(KeyHandlerTest, ArrowsStepResiduesAndWrap) {
  struct Row {
    const char* what;
    char key;
    int from;
    int to;
  };
  const Row rows[] = {
      {"left on group 0 wraps", 0x1C, 0, 3},
      {"right on the last wraps", 0x1D, 3, 0},
      {"right", 0x1D, 1, 2},
      {"a group beyond a shrunk layer starts again", 0x1D, 40, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gCenterGroup = r.from;
    Type(W(gDisplayMarker), r.key);
    EXPECT_EQ(gCenterGroup, r.to);
  }
  // A molecule of a MOL file: its groups hidden, the new one shown.
  gLayer[1].flags |= kLayerLongGroupNames;
  for (auto& g : gLayer[1].groups) g->flags |= kGroupShown;
  gCenterGroup = 0;
  Type(W(gRamaMarker), 0x1D);
  EXPECT_EQ(With(1, kGroupShown), std::vector<int>{1});
  // No centred layer: nothing.
  gCenterLayer = -1;
  Type(W(gDisplayMarker), 0x1D);
  EXPECT_EQ(gCenterGroup, 1);
}

TEST_F(KeyHandlerTest, UpAndDownChangeContourLevelsOfTheCurrentMap) {
  gCurrentMap = 0;
  gResultText.clear();
  Type(W(gDisplayMarker), 0x1E);
  EXPECT_TRUE(gResultText.empty()) << "no grid in the slot";
  gMapSlots[0].data.assign(8, 0.f);
  gMapSlots[0].level1 = 1.0f;
  gMapSlots[0].level2 = 2.0f;
  Type(W(gDisplayMarker), 0x1E);
  Type(W(gEdmMarker), 0x1F, kShift);
  EXPECT_FLOAT_EQ(gMapSlots[0].level1, 1.05f);
  EXPECT_FLOAT_EQ(gMapSlots[0].level2, 1.95f);
  gMapSlots[0].kind = 3;  // a potential map: both levels move apart
  Type(W(gDisplayMarker), 0x1E);
  EXPECT_FLOAT_EQ(gMapSlots[0].level1, 1.30f);
  EXPECT_FLOAT_EQ(gMapSlots[0].level2, 1.70f);
  EXPECT_EQ(gResultText, "sigma: 1.30") << "the prompt line shows the level";
}

// Typed over the 3D view, only the keys with a rule of the view's own go to
// the view whatever window is in front; every other key (End scrolling the
// text in front, Return, letters) stays with the window in front.
TEST_F(KeyHandlerTest, OnlyTheViewsOwnKeysActInTheViewOverAnyFrontWindow) {
  const struct {
    const char* what;
    char key;
    Mods mods;
    bool grid;
    bool view;
  } rows[] = {
      {"Tab: the next tool", '\t', kNone, false, true},
      {"Shift-Tab acts alike everywhere", '\t', kShift, false, false},
      {"Control-Tab acts alike everywhere", '\t', kControl, false, false},
      {"Left steps the residue", 0x1C, kNone, false, true},
      {"Right steps the residue", 0x1D, kShift, false, true},
      {"Up without a grid: a result list's line", 0x1E, kNone, false, false},
      {"Up with a grid: the contour level", 0x1E, kNone, true, true},
      {"Down with a grid", 0x1F, kShift, true, true},
      {"End scrolls the window in front", 0x04, kNone, true, false},
      {"Return", 0x0D, kNone, false, false},
      {"a letter", 'a', kNone, false, false},
  };
  gCurrentMap = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gMapSlots[0].data.assign(r.grid ? 8 : 0, 0.f);
    EXPECT_EQ(KeyActsInTheView(r.key, r.mods.shift, r.mods.control), r.view);
  }
}

TEST_F(KeyHandlerTest, DeleteAsksBeforeClosingAChangedLayer) {
  gLayer[1].unsavedChanges = 1;
  QueueQuestionAnswers({0});
  Type(W(gDisplayMarker), 0x7F);
  EXPECT_TRUE(IsLoadedLayer(1)) << "No keeps the layer";
  ASSERT_EQ(AlertLog().size(), 1u);
  QueueQuestionAnswers({1});
  Type(W(gPanelMarker), 0x7F);
  EXPECT_EQ(gLastLayer, 1) << "Yes closes it";
  // Option: every layer, after one question.
  gLayer[0].unsavedChanges = 1;
  QueueQuestionAnswers({1});
  Type(W(gDisplayMarker), 0x7F, kOption);
  EXPECT_EQ(gLastLayer, -1);
  EXPECT_EQ(gToolbarTool, 0);
}

TEST_F(KeyHandlerTest, EscapeEndsThePickToolAndStarStepsRotamers) {
  gPickTool = 0;
  gPickStep = 1;
  Type(W(gDisplayMarker), 0x1B);
  EXPECT_EQ(gPickTool, kNoPickTool);
  gRedrawFlags = 0;

  // "*" without rotamers or browsing changes nothing; over the Align window
  // it arms the mutation.
  Type(W(gDisplayMarker), '*');
  EXPECT_EQ(gRedrawFlags, 0u);
  Type(W(gAlignMarker), '*');
  EXPECT_EQ(gAlignMutateArmed, 1);
  gAlignMutateArmed = 0;
  gMutationActive = 1;
  gRotamerCount = 0;
  Type(W(gDisplayMarker), '*', kShift);
  EXPECT_EQ(gRedrawFlags, 0u) << "no rotamers: nothing";
}

}  // namespace
