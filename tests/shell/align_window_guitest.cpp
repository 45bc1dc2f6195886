// The Align window under Xvfb: what a point hits (only drawn cells), the
// clicks on its controls (plot toggle, help and preview icons, names), the
// similarity marks, row drags, the hover text with the backbone RMS, drag
// selections with their modifiers, and the window with three real layers
// driven through the event loop: a drag selection, the plot toggled, a
// screenshot (build/align.png) for a person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/substitution_matrix.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/load_front_end.h"
#include "shell/text_windows.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace {

// The v of the middle of a row (-1: the raw sequence) and the h of a
// column's cell, with the plot hidden.
int RowV(int row) { return AlignPlotHeight() + (row < 0 ? 7 : 28 + 10 * row); }
int CellH(int column) { return 88 + 10 * column + 5; }

class AlignWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    MakeShellSandbox("align_window");
    InstallTextWindows();
    InstallAlignWindow();
    UpdateColorIndices();
    gShowLoadLog = 0;
    gReopenControlPanel = 0;
    gModellingSettings->alignPlot = 0;
    ClearAlertLog();
  }
  void TearDown() override {
    ScriptReleaseMouse();
    DisposeWindowRef(&gAlignSlot);
    for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
    CloseAllLayers();
    DisposeWindowRef(&gToolbarSlot);
    gModellingSettings->alignPlot = 0;
  }
  // Layer 0 the raw sequence "ACDEFG"; layers 1 and 2 structures
  // "ACDKFG" and "AC-EFG" (a gap in column 2); layer 3 "GGG".
  void MakeFixture() {
    const char* rows[] = {"ACDEFG", "ACDKFG", "ACEFG", "GGG"};
    const int columns[][6] = {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}, {0, 1, 2}};
    MakeLayers(4, 0);
    for (int l = 0; l < 4; ++l) {
      LayerRecord& L = gLayer[l];
      const std::string seq = rows[l];
      for (size_t i = 0; i < seq.size(); ++i) {
        GroupRecord& g = AppendGroup(L);
        g.code = seq[i];
        g.chain = 'A';
        std::snprintf(g.resName, sizeof g.resName, "%s", ThreeLetterName(seq[i]));
        const std::string number = std::to_string(i + 1);
        std::memcpy(g.resNumText, number.c_str(), number.size() + 1);
        g.alignColumn = static_cast<uint32_t>(columns[l][i]);
        ResizeGroupAtoms(g, L.atomInfos.back(), 4, 0);
        for (int a = 0; a < 4; ++a)
          for (int k = 0; k < 3; ++k) g.atom(a)[k] = columns[l][i] * 3.8 + a + k + (l == 2 ? 0.5 : 0);
      }
      L.alignLength = 6;
      L.alignRow = l - 1;
    }
    gLayer[0].flags |= kLayerRawSequence;
    gCurrentLayer = 1;
    BuildAlignmentRowOrder();
    ASSERT_EQ(gReferenceLayer, 1);
    ASSERT_EQ(OpenAlignWindow(0), 0);
  }
  WindowPtr Window() { return static_cast<WindowPtr>(gAlignSlot.window); }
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
  std::vector<int> Selected(int layer) {
    std::vector<int> out;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g)
      if (gLayer[layer].groups[g]->flags & kGroupSelected) out.push_back(g);
    return out;
  }
  // A drag over cells of a row from column a to column b.
  void Drag(int row, int a, int b, bool shift, bool control, bool option) {
    auto step = std::make_shared<int>(a);
    ScriptSetMouse(Global(CellH(a), RowV(row)), true);
    ScriptSetMouseStep([this, row, b, step] {
      if (*step < b) ++*step;
      ScriptSetMouse(Global(CellH(*step), RowV(row)), *step < b);
    });
    TrackAlignSelection(CellH(a), RowV(row), shift, control, option);
    ScriptSetMouseStep(nullptr);
  }
};

TEST_F(AlignWindow, OnlyDrawnCellsAreHit) {
  MakeFixture();
  struct Row {
    const char* what;
    int h, v;
    int layer, column;
  } rows[] = {
      {"the first cell of the raw row", CellH(0), RowV(-1), 0, 0},
      {"a residue of the reference row", CellH(3), RowV(0), 1, 3},
      {"the gap of the second row", CellH(2), RowV(1), 2, 2},
      {"left of the first cell", 87, RowV(0), 1, -1},
      {"the first pixel of the first cell", 88, RowV(0), 1, 0},
      {"between the raw row and the first structure row", CellH(1), RowV(-1) + 12, -1, -1},
      {"below the last row", CellH(1), RowV(3) + 12, -1, -1},
  };
  for (const Row& r : rows) {
    const AlignHit hit = AlignHitAt(r.h, r.v);
    EXPECT_EQ(hit.layer, r.layer) << r.what;
    EXPECT_EQ(hit.column, r.column) << r.what;
  }
  EXPECT_EQ(AlignHitAt(CellH(2), RowV(1)).group, kNotAligned) << "a gap holds no group";
  // With the plot shown the rows move down by 150 and the plot hits nothing.
  gModellingSettings->alignPlot = 1;
  ASSERT_EQ(OpenAlignWindow(0), 0);
  EXPECT_EQ(AlignHitAt(CellH(1), 60).layer, -1);
  EXPECT_EQ(AlignHitAt(CellH(1), RowV(0)).layer, 1);
}

TEST_F(AlignWindow, ControlsNamesAndCells) {
  MakeFixture();
  const int heightBefore = gAlignSlot.bounds.bottom;
  uint32_t group = 0;
  // The plot toggle reopens the window 150 pixels taller though no energy
  // could be computed.
  ScriptSetMouse(Global(15, 5), false);
  EXPECT_EQ(AlignWindowClick(15, 5, &group), -1);
  EXPECT_EQ(gModellingSettings->alignPlot, 1);
  EXPECT_EQ(gAlignSlot.bounds.bottom, heightBefore + 150);
  EXPECT_EQ(AlignWindowClick(15, 155, &group), -1);
  EXPECT_EQ(gModellingSettings->alignPlot, 0);
  // Help and preview open text windows.
  EXPECT_EQ(AlignWindowClick(5, 5, &group), -1);
  EXPECT_TRUE(gTextWindowData[0].path.ends_with("/AlignWnd.hlp"));
  EXPECT_EQ(AlignWindowClick(5, 20, &group), -1);
  EXPECT_TRUE(gTextWindowData[1].path.ends_with("/AlignPrv1.txt"));
  std::string line;
  ReadTextWindowLine(1, 0, line);
  EXPECT_EQ(line, "") << "the alignment text starts with an empty line";
  ReadTextWindowLine(1, 1, line);
  EXPECT_EQ(line.substr(0, 10), "L0        ");
  EXPECT_NE(line.find("ACDEFG"), std::string::npos) << line;
  // A name clicked without moving makes its layer current.
  ScriptSetMouse(Global(30, RowV(1)), false);
  EXPECT_EQ(AlignWindowClick(30, RowV(1), &group), -1);
  EXPECT_EQ(gPendingCurrentLayer, 2);
  // A residue cell hands its layer and group to the selection drag.
  EXPECT_EQ(AlignWindowClick(CellH(3), RowV(1), &group), 2);
  EXPECT_EQ(group, 2u) << "column 3 is the third group of \"AC-EFG\"";
}

TEST_F(AlignWindow, SimilarityMarksCompareTheRawSequenceWithTheReference) {
  MakeFixture();
  // Identical letters '|', and E against K, which the built-in matrix
  // scores 0: '.'.
  ASSERT_EQ(MatrixScore('E', 'K'), 0);
  EXPECT_EQ(AlignSimilarityLine(0, 6), "|||.||");
  EXPECT_EQ(AlignSimilarityLine(2, 3), "|.|") << "from a scrolled column";
}

TEST_F(AlignWindow, RowDragsReorderTheRowsAndTheReference) {
  MakeFixture();
  struct Row {
    int layer, target;
    std::vector<int> order;
  } rows[] = {
      {3, -1, {3, 1, 2}},  // the third row to the top: the others move down
      {1, 2, {2, 3, 1}},   // the top row to the bottom
      {2, 0, {1, 2, 3}},   // after row 0: its own place, nothing moves
  };
  for (const Row& r : rows) {
    MakeFixture();
    MoveAlignRow(r.layer, r.target);
    std::vector<int> order(gAlignRowOrder, gAlignRowOrder + 3);
    EXPECT_EQ(order, r.order) << r.layer << " to " << r.target;
    EXPECT_EQ(gReferenceLayer, r.order[0]) << "the top row is the reference";
  }
  // The same by dragging a name with the mouse.
  MakeFixture();
  ScriptSetMouse(Global(30, RowV(2)), true);
  int polls = 0;
  ScriptSetMouseStep([&] {
    if (++polls == 2) ScriptSetMouse(Global(30, RowV(0) - 4), true);
    if (polls == 4) ScriptSetMouse(Global(30, RowV(0) - 4), false);
  });
  uint32_t group = 0;
  EXPECT_EQ(AlignWindowClick(30, RowV(2), &group), -1);
  ScriptSetMouseStep(nullptr);
  EXPECT_EQ(gAlignRowOrder[0], 3);
}

TEST_F(AlignWindow, HoverNamesTheResidueWithItsRms) {
  MakeFixture();
  AlignWindowHover(CellH(3), RowV(1), true);
  EXPECT_EQ(AlignStatusText(), "L2 (A): GLU3  rms: 0.866");
  AlignWindowHover(CellH(0), RowV(0), true);
  EXPECT_EQ(AlignStatusText(), "L1 (A): ALA1") << "the reference itself: no rms";
  AlignWindowHover(CellH(2), RowV(1), true);
  EXPECT_EQ(AlignStatusText(), "") << "a gap ends the flash and clears the strip";
  AlignWindowHover(40, RowV(1), true);
  EXPECT_EQ(AlignStatusText(), "");
  // "*" armed: a glycine keeps the request, another residue starts the
  // mutation.
  gMutationLayer = gMutationGroup = -1;
  gAlignMutateArmed = 1;
  AlignWindowHover(CellH(0), RowV(2), true);
  EXPECT_EQ(gAlignMutateArmed, 1);
  AlignWindowHover(CellH(3), RowV(0), true);
  EXPECT_EQ(gAlignMutateArmed, 0);
  EXPECT_EQ(gMutationLayer, 1);
  EXPECT_EQ(gMutationGroup, 3);
}

TEST_F(AlignWindow, DragsSelectPositionsAndColumns) {
  struct Row {
    const char* what;
    int row, a, b;
    bool shift, control;
    std::function<void()> setUp;
    std::vector<int> layer2, layer1;
  } rows[] = {
      {"a drag selects the residues passed", 1, 1, 4, false, false, nullptr, {1, 2, 3}, {}},
      {"with Shift the same columns in the other layers", 1, 1, 4, true, false, nullptr, {1, 2, 3}, {1, 2, 3, 4}},
      {"a plain drag deselects the rest", 1, 3, 4, false, false,
       [] { gLayer[2].groups[0]->flags |= kGroupSelected; }, {2, 3}, {}},
      {"with Control a selected start deselects", 1, 1, 2, false, true,
       [] {
         for (auto& g : gLayer[2].groups) g->flags |= kGroupSelected;
       },
       {0, 2, 3, 4}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeFixture();
    if (r.setUp) r.setUp();
    Drag(r.row, r.a, r.b, r.shift, r.control, false);
    EXPECT_EQ(Selected(2), r.layer2);
    EXPECT_EQ(Selected(1), r.layer1);
    EXPECT_EQ(gPendingCurrentLayer, 2);
    EXPECT_EQ(gAlignSelectionLayer, 2);
  }
  // Option centres the view on the first residue and selects nothing.
  MakeFixture();
  Drag(1, 3, 4, false, false, true);
  EXPECT_TRUE(Selected(2).empty());
  EXPECT_EQ(gCenterLayer, 2);
  EXPECT_EQ(gCenterGroup, 2);
}

TEST_F(AlignWindow, ThreeLayersThroughTheEventLoop) {
  for (const char* name : {"1ubq.pdb", "1ubq.pdb", "1A8O.pdb"}) {
    gPath = SharedStructure(name);
    ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1) << name;
  }
  gPath = TestOutputDir() + "/test-sandbox/align_seq.fasta";
  WriteText(gPath, ">ubiquitin, two residues changed\nMQIFVRTATGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG\n");
  gLoadAsRawSequence = 1;
  ASSERT_EQ(OpenMoleculeFile(100, 0, 1), 1);
  gLoadAsRawSequence = 0;
  gCurrentLayer = 1;
  BuildAlignmentRowOrder();
  gAlignSlot.top = 600;
  ASSERT_EQ(OpenAlignWindow(0), 0);
  ServiceIdle();
  ScriptPump(100);
  // K6R and L8A: no identity mark there (a matrix may add its own).
  const std::string marks = AlignSimilarityLine(0, 10);
  ASSERT_EQ(marks.size(), 10u);
  for (size_t c = 0; c < marks.size(); ++c) EXPECT_EQ(marks[c] == '|', c != 5 && c != 7) << c;

  // A drag over residues 5 to 9 of the second row, dispatched as a click.
  const int row = 1;
  ScriptSetMouse(Global(CellH(4), RowV(row)), true);
  int col = 4;
  ScriptSetMouseStep([&] {
    if (col < 8) ++col;
    ScriptSetMouse(Global(CellH(col), RowV(row)), col < 8);
  });
  gEvent = EventRecord{};
  gEvent.what = mouseDown;
  gEvent.where = Global(CellH(4), RowV(row));
  HandleMouseDown();
  ScriptSetMouseStep(nullptr);
  const int layer = gAlignRowOrder[row];
  EXPECT_EQ(Selected(layer), (std::vector<int>{4, 5, 6, 7, 8}));

  // The pointer resting over a residue names it in the status strip.
  ScriptSetMouse(Global(CellH(2), RowV(2)), false);
  AdjustCursor();
  EXPECT_NE(AlignStatusText().find("1A8O"), std::string::npos) << AlignStatusText();

  // The plot toggled on: the window grows upward, the rows stay.
  ScriptSetMouse(Global(15, 5), false);
  gEvent.where = Global(15, 5);
  HandleMouseDown();
  EXPECT_EQ(gModellingSettings->alignPlot, 1);
  ServiceIdle();
  ScriptPump(200);
  DrawAlignWindow(0, gAlignSlot.visibleCount);
  const std::string shot = TestOutputDir() + "/align.png";
  std::remove(shot.c_str());
  std::system(("import -window root " + shot + " 2>/dev/null").c_str());
}

}  // namespace
