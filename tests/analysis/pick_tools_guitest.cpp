// The pick tools under Xvfb: clicks sent to the 3D view's drawing area go
// through its input actions to the pick dispatcher. Atoms are clicked where
// the view draws them (checked in the picture), a click on empty space
// beeps and keeps the step, hidden layers, hidden groups, hidden side
// chains and the slab keep atoms from being picked, the current layer is
// tried first, polar hydrogens only when no atom is near; the toolbar's
// buttons start and end tools, Escape gives the toolbar back its tool, the
// prompt line shows the prompt, and H-bonds are added and removed with the
// atoms picked in either order.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/analysis_services.h"
#include "analysis/layer_alignment.h"
#include "analysis/support_analysis.h"
#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/display_dialogs.h"
#include "shell/analysis_commands.h"
#include "shell/command_menus.h"
#include "shell/menus.h"
#include "shell/view_link.h"
#include "support/check_faults.h"
#include "support/gui_support.h"
#include "toolbox/dialog_script.h"
#include "toolbox/quickdraw.h"
#include "view/color_index.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "view/display_window.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/ribbon_builder.h"
#include "view/ribbon_profiles.h"
#include "view/scene_buffers.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"
#include "view/window_projection.h"

namespace {

constexpr int kWidth = 420, kHeight = 320;

class PickTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    ASSERT_TRUE(OpenDisplayForTest(kWidth, kHeight));
    InstallViewLinks();
    InstallAnalysisServices();
    InstallCommandMenus();
    InstallAnalysisCommands();
    layer_ = AddUbiquitin(1, 8);
    gCurrentLayer = layer_;
    Render();
  }
  void TearDown() override {
    EndPickTool();
    gViewHooks = ViewHooks{};
    CloseDisplayForTest();
  }

  // Centres and fits the view on what is displayed, then draws a frame so
  // that the projection of picking is the one of the picture.
  void Render() {
    CenterViewOnDisplayed();
    RedrawDisplayWindow();
    PumpDisplay(40);
  }

  Display* Dpy() { return DisplayConnection(); }

  void Click(int x, int y, unsigned state = 0) {
    SendDisplayButton(ButtonPress, Button1, x, y, state);
    SendDisplayButton(ButtonRelease, Button1, x, y, state | Button1Mask);
    XFlush(Dpy());
    PumpDisplay(60);
  }
  void SendKey(KeySym sym) {
    SendDisplayKeyStroke(sym, 0);
    XFlush(Dpy());
    PumpDisplay(40);
  }

  // Where atom a of group g of the layer is drawn.
  bool WindowPoint(int layer, int g, int a, int& x, int& y) {
    return ProjectPointToWindowWide(gLayer[layer].groups[g]->atom(a), x, y);
  }
  void ClickAtom(int layer, int g, int a, unsigned state = 0) {
    int x = 0, y = 0;
    ASSERT_TRUE(WindowPoint(layer, g, a, x, y));
    Click(x, y, state);
  }

  // True when no atom of the visible layers among the first atomLimit of
  // each group is drawn within the hit box of (x, y).
  bool ClearOfAtoms(int x, int y, int atomLimit) {
    for (int l = 0; l <= gLastLayer; ++l) {
      if (!(gLayer[l].flags & kLayerVisible)) continue;
      for (auto& g : gLayer[l].groups)
        for (int a = 0; a < g->atomCount && a < atomLimit; ++a) {
          int ax = 0, ay = 0;
          if (ProjectPointToWindowWide(g->atom(a), ax, ay) && std::abs(ax - x) <= 3 && std::abs(ay - y) <= 3)
            return false;
        }
    }
    return true;
  }

  int layer_ = 0;
};

TEST_F(PickTools, AtomsArePickedWhereTheViewDrawsThem) {
  const TgaPicture picture = Snapshot("pick_atoms.tga");
  ASSERT_EQ(picture.width, kWidth);
  const RGBColor background = picture.At(2, 2);
  for (int g : {0, 3, 7}) {
    int x = 0, y = 0;
    ASSERT_TRUE(WindowPoint(layer_, g, 1, x, y));
    ASSERT_TRUE(x >= 1 && y >= 1 && x < kWidth - 1 && y < kHeight - 1);
    // The CA is drawn at (or right next to) its projection.
    bool drawn = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) drawn = drawn || !SameColor(picture.At(x + dx, y + dy), background);
    EXPECT_TRUE(drawn) << "group " << g;
  }

  // The distance tool from its toolbar button, then two atoms.
  gToolbarTool = 3;
  ClickToolbarButton(150);
  EXPECT_EQ(gPickTool, kPickDistance);
  EXPECT_EQ(gToolbarTool, 0);
  EXPECT_EQ(gPromptText, "Pick one atom (or hit 'esc')");
  ClickAtom(layer_, 0, 1);
  EXPECT_EQ(gPickStep, 1);
  EXPECT_EQ(gPicks[0].group, 0u);
  EXPECT_EQ(gPicks[0].atom, 1u);
  EXPECT_EQ(gPromptText, "Pick 2nd atom");
  ClickAtom(layer_, 3, 1);
  EXPECT_EQ(gPickStep, 0);
  ASSERT_EQ(gLayer[layer_].labelCount(), 1);
  const DistanceLabel& label = gLayer[layer_].labels[0];
  EXPECT_NEAR(label.distance,
              Distance(Point3(gLayer[layer_].groups[0]->atom(1)), Point3(gLayer[layer_].groups[3]->atom(1))), 1e-4);
  EXPECT_EQ(label.group2, 3u);

  // The label is drawn: its dashed yellow line appears in the picture.
  auto yellow = [](const TgaPicture& p) {
    int n = 0;
    for (const RGBColor& c : p.pixels) n += c.red > 0xF000 && c.green > 0xE000 && c.blue < 0x2000 ? 1 : 0;
    return n;
  };
  RedrawDisplayWindow();
  PumpDisplay(40);
  EXPECT_GT(yellow(Snapshot("pick_label.tga")), yellow(picture) + 20);

  // Escape ends the tool and gives the toolbar back the rotation tool.
  SendKey(XK_Escape);
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(gPickStep, kNoPickTool);
  EXPECT_EQ(gToolbarTool, 3);
  EXPECT_EQ(gPromptText, "        Move All");
}

TEST_F(PickTools, EmptySpaceAndHiddenAtomsOnlyBeep) {
  ClickToolbarButton(150);
  ASSERT_EQ(gPickTool, kPickDistance);
  ClickAtom(layer_, 0, 1);
  ASSERT_EQ(gPickStep, 1);
  const PickRecord first = gPicks[0];

  struct Case {
    const char* what;
    void (*hide)(int layer);
    void (*show)(int layer);
  } cases[] = {
      {"hidden layer", [](int l) { gLayer[l].flags &= ~kLayerVisible; }, [](int l) { gLayer[l].flags |= kLayerVisible; }},
      {"hidden group", [](int l) { gLayer[l].groups[5]->flags &= ~(kGroupShown | kGroupSideChainShown); },
       [](int l) { gLayer[l].groups[5]->flags |= kGroupShown | kGroupSideChainShown; }},
      {"behind the slab",
       [](int) {
         gSlabOn = 1;
         gSlabNear = 1e6;
         gSlabFar = 2e6;
       },
       [](int) { gSlabOn = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int x = 0, y = 0;
    ASSERT_TRUE(WindowPoint(layer_, 5, 1, x, y));
    c.hide(layer_);
    const int beeps = ScriptBeepCount();
    Click(x, y);
    EXPECT_EQ(ScriptBeepCount(), beeps + 1);
    EXPECT_EQ(gPickStep, 1);
    c.show(layer_);
  }
  // Empty space: a corner of the window.
  const int beeps = ScriptBeepCount();
  Click(2, 2);
  EXPECT_EQ(ScriptBeepCount(), beeps + 1);
  EXPECT_EQ(gPickStep, 1);
  EXPECT_EQ(gPicks[0].group, first.group);

  // With side chains hidden only N, CA, C and O can be picked: a side-chain
  // atom drawn away from every backbone atom beeps.
  for (auto& g : gLayer[layer_].groups) g->flags &= ~kGroupSideChainShown;
  Render();
  int x = -1, y = -1;
  for (int g = 0; g < gLayer[layer_].groupCount() && x < 0; ++g)
    for (int a = 4; a < gLayer[layer_].groups[g]->atomCount && x < 0; ++a) {
      int sx = 0, sy = 0;
      if (!WindowPoint(layer_, g, a, sx, sy) || !ClearOfAtoms(sx, sy, 4)) continue;
      x = sx;
      y = sy;
    }
  ASSERT_GE(x, 0) << "no side-chain atom drawn clear of the backbone";
  const int before = ScriptBeepCount();
  Click(x, y);
  EXPECT_EQ(ScriptBeepCount(), before + 1);
  EXPECT_EQ(gPickStep, 1);
  ClickAtom(layer_, 2, 1);
  EXPECT_EQ(gPickStep, 0);
  EXPECT_EQ(gPicks[1].atom, 1u);
}

TEST_F(PickTools, CurrentLayerFirstAndHydrogensLast) {
  // A second copy of the same residues at the same place.
  const int copy = AddUbiquitin(1, 8);
  Render();
  ClickToolbarButton(240);  // the label tool
  ASSERT_EQ(gPickTool, kPickLabel);
  for (int current : {copy, layer_}) {
    gCurrentLayer = current;
    ClickAtom(layer_, 4, 1);
    EXPECT_EQ(gPicks[0].layer, current);
  }
  EXPECT_NE(gResultText.find(": "), std::string::npos);

  // A polar hydrogen 1.6 A across the screen from Thr 7's N: picked only
  // when clicked away from every heavy atom.
  gLayer[copy].flags &= ~kLayerVisible;
  LayerRecord& L = gLayer[layer_];
  PolarHydrogen h;
  h.group = 6;
  h.atom = 0;
  const Point3 n(L.groups[6]->atom(0));
  int x = -1, y = -1;
  Point3 place;
  for (const Point3 step : {Point3(1.6, 0, 0), Point3(0, 1.6, 0), Point3(-1.6, 0, 0), Point3(0, -1.6, 0)}) {
    place = MapPointFromFrame(MapPointToFrame(n, gViewFrame) + step, gViewFrame);
    int hx = 0, hy = 0;
    if (ProjectPointToWindowWide(&place.x, hx, hy) && ClearOfAtoms(hx, hy, 1000)) {
      x = hx;
      y = hy;
      break;
    }
  }
  ASSERT_GE(x, 0) << "no place for the hydrogen clear of the atoms";
  StorePoint(h.coords, place);
  L.polarHydrogens.push_back(h);
  CountModelEdit(layer_);  // an edit made here by hand counts as a command's would
  L.flags |= kLayerShowHydrogens;
  // A hydrogen farther from its carrier than any bond: the reference check
  // says so after the pick, and of that alone (the label on the hydrogen
  // names its group).
  CheckFaultCapture madeUpHydrogen;
  Click(x, y);
  EXPECT_EQ(gPicks[0].atom, kPolarHydrogenAtom);
  EXPECT_EQ(gPicks[0].group, 6u);
  EXPECT_EQ(Point3(gPicks[0].point), place);
  EXPECT_EQ(gResultText.substr(gResultText.size() - 2), " H");
  for (const std::string& line : madeUpHydrogen.lines())
    EXPECT_NE(line.find("from its carrier"), std::string::npos) << line;
}

TEST_F(PickTools, ButtonsStartAndEndToolsAndThePromptIsDrawn) {
  gToolbarTool = 1;
  ClickToolbarButton(180);  // angle
  EXPECT_EQ(gPickTool, kPickAngle);
  ClickToolbarButton(180);  // the same button ends it
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(gToolbarTool, 1);
  ClickToolbarButton(150);
  ClickToolbarButton(250);  // another tool replaces the running one
  EXPECT_EQ(gPickTool, kPickLabel);
  EXPECT_EQ(gToolbarTool, 0);
  for (int h : {36, 140, 431, 500}) {
    ClickToolbarButton(h);  // gaps and beyond the buttons do nothing
    EXPECT_EQ(gPickTool, kPickLabel);
  }

  // The settings button runs the display-window dialog (the GL's pixel
  // budget decides its warning picture); without a layer it does nothing.
  EXPECT_GT(DisplayPixelBudget(), 0);
  ScriptClearDialogLog();
  ScriptAnswerDialog(kDisplayWindowDialogId, {2});
  ClickToolbarButton(20);
  auto windowDialogs = [] {
    return std::count_if(ScriptDialogLog().begin(), ScriptDialogLog().end(),
                         [](const ShownDialog& d) { return d.id == kDisplayWindowDialogId; });
  };
  EXPECT_EQ(windowDialogs(), 1);
  const int last = gLastLayer;
  gLastLayer = -1;
  ClickToolbarButton(20);
  EXPECT_EQ(windowDialogs(), 1);
  gLastLayer = last;

  // The prompt in red on the grey band of the toolbar.
  DrawPromptLine();
  PumpDisplay(20);
  std::vector<RGBColor> pixels;
  Rect box;
  SetRect(&box, 43, 39, 195, 51);
  ASSERT_TRUE(ScriptReadPortPixels(static_cast<GrafPtr>(gToolbarSlot.window), box, &pixels));
  int grey = 0, red = 0;
  for (const RGBColor& c : pixels) {
    grey += SameColor(c, RGBColor{0xC000, 0xC000, 0xC000}) ? 1 : 0;
    red += SameColor(c, RGBColor{65535, 0, 0}) ? 1 : 0;
  }
  EXPECT_GT(grey, 500);
  EXPECT_GT(red, 30);
  EXPECT_FALSE(gRedrawFlags & kRedrawPromptLine);
}

TEST_F(PickTools, HBondsAreAddedAndRemovedInEitherOrder) {
  LayerRecord& L = gLayer[layer_];
  L.hbonds.clear();
  ASSERT_TRUE(DoAnalysisMenuRow(kBuildMenuId, 11));  // Add H-Bond...
  ASSERT_EQ(gPickTool, kPickAddHBond);
  ClickAtom(layer_, 1, 3);  // O of Gln 2
  ClickAtom(layer_, 5, 0);  // N of Lys 6
  EXPECT_EQ(gPickTool, kNoPickTool);
  ASSERT_EQ(L.hbondCount(), 1);
  EXPECT_EQ(L.hbonds[0].group1, 1u);
  EXPECT_EQ(L.hbonds[0].atom2, 0u);

  ASSERT_TRUE(DoAnalysisMenuRow(kBuildMenuId, 17));  // Remove H-Bond..., the other order
  ClickAtom(layer_, 5, 0);
  ClickAtom(layer_, 1, 3);
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_EQ(gPickTool, kNoPickTool);
}

TEST_F(PickTools, FitMenuRowsFitShowTheRmsAndUnfit) {
  ASSERT_TRUE(SetUpMenuBar());
  // A second copy of the residues, turned and shifted: the reference is
  // layer 0, the current layer the copy.
  const int copy = AddUbiquitin(1, 8);
  for (auto& g : gLayer[copy].groups)
    for (int a = 0; a < g->atomCount; ++a) {
      double* p = g->atom(a);
      const double x = p[0];
      p[0] = -p[1] + 7;
      p[1] = x - 3;
    }
  for (int l : {layer_, copy})
    for (auto& g : gLayer[l].groups) g->flags |= kGroupSelected;
  const Point3 moved(gLayer[copy].groups[2]->atom(1));
  gReferenceLayer = layer_;
  gCurrentLayer = copy;
  // The RMS dialog answered OK with its settings as they stand.
  ScriptClearDialogLog();
  auto asked = [] {
    return std::count_if(ScriptDialogLog().begin(), ScriptDialogLog().end(),
                         [](const ShownDialog& d) { return d.id == kRmsDialogId; });
  };
  ScriptAnswerDialog(kRmsDialogId, {1});
  gMeasureDecimals = 2;
  ClearAlertLog();
  EXPECT_EQ(DoMenuCommand((kFitMenuId << 16) | 7), 1);  // Fit Selected Residues...
  EXPECT_EQ(asked(), 1);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_LT(Distance(Point3(gLayer[copy].groups[2]->atom(1)), Point3(gLayer[layer_].groups[2]->atom(1))), 1e-4);
  EXPECT_EQ(gResultText, "nb atoms involved: 32    RMS: 0.00 \xC3\x85");
  EXPECT_TRUE(gLayer[copy].flags & kLayerFrameMoved);

  ScriptAnswerDialog(kRmsDialogId, {1});
  DoMenuCommand((kToolsMenuId << 16) | 11);  // Calculate RMS Deviation...
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(gResultText.substr(0, 21), "nb atoms involved: 8 ");  // the CA setting again

  DoMenuCommand((kFitMenuId << 16) | 11);  // UnFit Current Layer
  EXPECT_LT(Distance(Point3(gLayer[copy].groups[2]->atom(1)), moved), 1e-4);
  EXPECT_FALSE(gLayer[copy].flags & kLayerFrameMoved);

  // Unfit (other follow): the current layer goes back to its file
  // coordinates and the others move with it, keeping their own placement:
  // an UnFit of another layer still returns it to its file.
  const int third = AddUbiquitin(1, 8);
  for (auto& g : gLayer[third].groups) {
    for (int a = 0; a < g->atomCount; ++a) g->atom(a)[2] += 6;
    g->flags |= kGroupSelected;
  }
  const Point3 thirdFile(gLayer[third].groups[2]->atom(1));
  gCurrentLayer = third;
  ScriptAnswerDialog(kRmsDialogId, {1});
  DoMenuCommand((kFitMenuId << 16) | 7);
  gCurrentLayer = copy;
  ScriptAnswerDialog(kRmsDialogId, {1});
  DoMenuCommand((kFitMenuId << 16) | 7);
  ASSERT_TRUE(gLayer[third].flags & kLayerFrameMoved);
  const double apart = Distance(Point3(gLayer[copy].groups[0]->atom(0)), Point3(gLayer[third].groups[5]->atom(2)));
  DoMenuCommand((kFitMenuId << 16) | 12);
  EXPECT_LT(Distance(Point3(gLayer[copy].groups[2]->atom(1)), moved), 1e-4);
  EXPECT_FALSE(gLayer[copy].flags & kLayerFrameMoved);
  EXPECT_NEAR(Distance(Point3(gLayer[copy].groups[0]->atom(0)), Point3(gLayer[third].groups[5]->atom(2))), apart,
              1e-4);
  gCurrentLayer = third;
  DoMenuCommand((kFitMenuId << 16) | 11);
  EXPECT_LT(Distance(Point3(gLayer[third].groups[2]->atom(1)), thirdFile), 1e-4);
  gCurrentLayer = copy;

  // Cancel in the RMS dialog fits nothing.
  ScriptAnswerDialog(kRmsDialogId, {2});
  DoMenuCommand((kFitMenuId << 16) | 7);
  EXPECT_LT(Distance(Point3(gLayer[copy].groups[2]->atom(1)), moved), 1e-4);
  EXPECT_EQ(asked(), 5);
}

// Fit > Raw Sequence gives a mutant sequence of ubiquitin the template's
// columns; Generate Structural Alignment aligns a superposed copy residue
// by residue and, for a copy far away, says so and keeps the alignment.
TEST_F(PickTools, FitMenuAlignsARawSequenceAndCopies) {
  ASSERT_TRUE(SetUpMenuBar());
  const int copy = AddUbiquitin(1, 76), full = AddUbiquitin(1, 76);
  gReferenceLayer = full;
  ClearAlertLog();
  DoMenuCommand((kFitMenuId << 16) | 1);
  ASSERT_EQ(AlertLog().size(), 1u) << "no raw sequence loaded";

  const std::string box = MakeSandbox("fit_raw_sequence");
  std::string letters;
  for (const auto& g : gLayer[full].groups)
    if (IsAlignable(*g)) letters += g->code;
  std::string mutant = letters.substr(0, 40) + "W" + letters.substr(40);
  mutant[5] = 'W';
  std::ofstream(box + "/mutant.fasta") << ">mutant\n" << mutant << "\n";
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadStructureFile(box + "/mutant.fasta", nullptr), 1);
  gLoadAsRawSequence = 0;
  RemoveSandbox(box);
  const int raw = gLastLayer;
  for (int l = 0; l <= gLastLayer; ++l) ResetLayerAlignment(l);
  ClearAlertLog();
  DoMenuCommand((kFitMenuId << 16) | 1);
  EXPECT_TRUE(AlertLog().empty());
  uint32_t cursor = 0;
  std::string row;
  const uint32_t length = std::max(gLayer[raw].alignLength, gLayer[full].alignLength);
  for (uint32_t c = 0; c < length; ++c) row += AlignmentCharAt(raw, c, cursor);
  EXPECT_NE(row.find(mutant.substr(0, 20)), std::string::npos) << row;
  EXPECT_EQ(gLayer[raw].groups[10]->alignColumn, gLayer[full].groups[10]->alignColumn);
  EXPECT_EQ(gLayer[raw].groups[60]->alignColumn, gLayer[full].groups[59]->alignColumn);
  EXPECT_EQ(CheckAlignmentOrder(raw), 0);

  // The copy lies on the template: the structural alignment pairs every residue.
  for (auto& g : gLayer[copy].groups) g->alignColumn = kNotAligned;
  DoMenuCommand((kFitMenuId << 16) | 9);
  EXPECT_TRUE(AlertLog().empty());
  for (int g = 0; g < gLayer[copy].groupCount(); ++g)
    EXPECT_EQ(gLayer[copy].groups[g]->alignColumn, gLayer[full].groups[g]->alignColumn) << g;
  // Moved far away it cannot be aligned: the alert, and the alignment it had.
  for (auto& g : gLayer[copy].groups)
    for (int a = 0; a < g->atomCount; ++a) g->atom(a)[0] += 40;
  CountModelEdit(copy);  // an edit made here by hand counts as a command's would
  const std::vector<uint32_t> before = [&] {
    std::vector<uint32_t> c;
    for (const auto& g : gLayer[copy].groups) c.push_back(g->alignColumn);
    return c;
  }();
  DoMenuCommand((kFitMenuId << 16) | 9);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "These structures seem to be too badly superimposed to compute a strucural alignment");
  for (size_t g = 0; g < before.size(); ++g) EXPECT_EQ(gLayer[copy].groups[g]->alignColumn, before[g]) << g;
}

TEST_F(PickTools, BuildRowsEditTheLayerThroughMenusAndClicks) {
  ASSERT_TRUE(SetUpMenuBar());
  LayerRecord& L = gLayer[layer_];
  const int count = L.groupCount();
  ClearAlertLog();
  DoMenuCommand((kBuildMenuId << 16) | 5);  // Add C-terminal Oxygen (OXT)
  ASSERT_EQ(L.groupCount(), count + 1);
  EXPECT_TRUE(L.groups[count]->flags & kGroupOXT);

  // Add H2O, then the CA of Phe 4.
  DoMenuCommand((kBuildMenuId << 16) | 12);
  EXPECT_EQ(gPickTool, kPickAddWater);
  ClickAtom(layer_, 3, 1);
  ASSERT_EQ(L.groupCount(), count + 2);
  const GroupRecord& water = *L.groups[count + 1];
  const double toCa = Distance(Point3(water.atom(0)), Point3(L.groups[3]->atom(1)));
  EXPECT_GE(toCa, 2.6 - 1e-9);
  EXPECT_LE(toCa, 3.2 + 1e-9);
  EXPECT_TRUE(water.flags & kGroupSelected);

  // Break Backbone at the N of Val 5.
  DoMenuCommand((kBuildMenuId << 16) | 6);
  ClickAtom(layer_, 4, 0);
  EXPECT_FALSE(L.groups[4]->flags & kGroupLinkedPrev);
  EXPECT_FALSE(L.groups[3]->flags & kGroupLinkedNext);
  EXPECT_EQ(gPickTool, kNoPickTool);

  // Remove Selected Residues: the water goes.
  DoMenuCommand((kBuildMenuId << 16) | 15);
  EXPECT_EQ(L.groupCount(), count + 1);
  EXPECT_TRUE(AlertLog().empty());

  // The OXT is drawn where it was put.
  RedrawDisplayWindow();
  PumpDisplay(40);
  const TgaPicture after = Snapshot("pick_edits.tga");
  ASSERT_EQ(after.width, kWidth);
  int x = 0, y = 0;
  ASSERT_TRUE(WindowPoint(layer_, count, 0, x, y));
  bool drawn = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      drawn = drawn || !SameColor(after.At(x + dx, y + dy), after.At(2, 2));
  EXPECT_TRUE(drawn);
}

// A click made with the real pointer (xdotool) on a solid ribbon, next to
// a residue's alpha carbon, picks that residue, whether the ribbon is drawn
// from buffers or by the builder in immediate mode.
TEST_F(PickTools, AClickOnTheRibbonPicksItsResidue) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  ASSERT_EQ(InitRibbonProfiles(), 1);
  LayerRecord& L = gLayer[layer_];
  AssignSecondaryStructure(layer_);
  const int32_t magenta = Color2Index(RGBColor{65535, 0, 65535});
  for (auto& g : L.groups) {
    g->flags = (g->flags & ~kGroupSideChainShown) | kGroupRibbon;
    g->ribbonColor = magenta;
  }
  L.flags |= kLayerHasRibbon;
  gRibbonSettings->solid = 1;
  gRibbonSettings->coilWidth = gRibbonSettings->coilHeight = 1.5f;  // wide enough to be clicked
  gZoom *= 1.5;
  auto isRibbon = [](const RGBColor& c) { return c.red > 0x5000 && c.blue > 0x5000 && c.green < c.red / 2; };
  for (bool buffers : {true, false}) {
    SCOPED_TRACE(buffers ? "from buffers" : "immediate mode");
    SetSceneBuffersEnabled(buffers);
    RedrawDisplayWindow();
    PumpDisplay(40);
    const TgaPicture picture = Snapshot(buffers ? "pick_ribbon_buffers.tga" : "pick_ribbon_immediate.tga");
    ASSERT_EQ(picture.width, kWidth);
    int clicked = 0;
    for (int g = 1; g + 1 < L.groupCount(); ++g) {
      // A ribbon pixel within the hit box of the CA and of no atom of
      // another residue.
      int cx = 0, cy = 0;
      ASSERT_TRUE(WindowPoint(layer_, g, 1, cx, cy));
      int x = -1, y = -1;
      for (int dy = -2; dy <= 2 && x < 0; ++dy)
        for (int dx = -2; dx <= 2 && x < 0; ++dx) {
          const int px = cx + dx, py = cy + dy;
          if (px < 0 || py < 0 || px >= kWidth || py >= kHeight || !isRibbon(picture.At(px, py))) continue;
          bool alone = true;
          for (int h = 0; h < L.groupCount() && alone; ++h)
            for (int a = 0; a < 4 && alone; ++a) {
              int ax = 0, ay = 0;
              if (h != g && WindowPoint(layer_, h, a, ax, ay) && std::abs(ax - px) <= 3 && std::abs(ay - py) <= 3)
                alone = false;
            }
          if (alone) x = px, y = py;
        }
      if (x < 0) continue;
      SCOPED_TRACE("residue " + std::to_string(g));
      ClickToolbarButton(150);  // the distance tool
      ASSERT_EQ(gPickTool, kPickDistance);
      Window child = 0;
      int rootX = 0, rootY = 0;
      XTranslateCoordinates(Dpy(), XtWindow(gDisplayArea), DefaultRootWindow(Dpy()), x, y, &rootX, &rootY, &child);
      const std::string command = "xdotool mousemove " + std::to_string(rootX) + " " + std::to_string(rootY) + " click 1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      for (int i = 0; i < 10 && gPickStep != 1; ++i) PumpDisplay(30);
      EXPECT_EQ(gPickStep, 1);
      EXPECT_EQ(gPicks[0].group, static_cast<uint32_t>(g));
      SendKey(XK_Escape);
      ++clicked;
    }
    EXPECT_GE(clicked, 3) << "ribbon pixels clicked";
  }
  SetSceneBuffersEnabled(true);
}

}  // namespace
