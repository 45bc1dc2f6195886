// The program's windows as a user meets them on a 1280 x 1024 screen, with
// the program started in this process and driven through its menus:
// - every window, opened the way a user opens it, lies wholly on the screen
//   and misses the menu bar and the toolbar; Layers Infos stays off the
//   Control Panel. One screenshot per window goes to
//   out/tests/shell/windows_<name>.png for a person to look at;
// - after each edit of a table (remove residues scrolled to the end, add
//   water, add OXT, close a layer, reorder the Align rows then close) the
//   Control Panel's scroll range fits the current layer's groups, its rows
//   are drawn down to the last group and blank below it, and the Align
//   window shows one row for each structure layer, in the row order;
// - with real clicks (xdotool): a Control-click on a cavity of Surface Infos
//   selects its lining residues and the Layers Infos count follows; a
//   Surface Infos of more cavity rows than the screen holds scrolls, its
//   rows follow the scroll bar, and a Control-click after scrolling hits
//   the cavity under the pointer;
// - residues that differ only by their insertion code (1orc's 56 and 56E)
//   read differently in the Control Panel, the Align window's hover name
//   and the labels;
// - a matrix chosen with "Matrix =" in Prefs > Alignments… (real clicks)
//   goes into the user's matrix folder, is read from there, and Cancel
//   takes the copy away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/group_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/pick_state.h"
#include "analysis/substitution_matrix.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/info_windows.h"
#include "shell/key_handler.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "ui/alerts.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"
#include "ui/window_slots.h"
#include "view/amino_acid_geometry.h"

namespace {

constexpr int kWindowMenu = 145, kBuildMenu = 137, kToolsMenu = 131;

std::string ShotPath(const std::string& name) {
  return TestOutputDir() + "/windows_" + name + ".png";
}

void Screenshot(const std::string& name) {
  std::system(("import -window root " + ShotPath(name) + " 2>/dev/null").c_str());
}

Rect GlobalRect(void* window) {
  Rect r{0, 0, 0, 0};
  if (window && window != kDisplayWindowOpen) GetWindowContentGlobal(static_cast<WindowPtr>(window), &r);
  return r;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Names with a "/" are paths; others are shared structures.
void StartWith(const std::vector<std::string>& names) {
  ScriptSetModalTimeout(10000);  // an unexpected alert fails the test, never hangs it
  std::vector<std::string> args = {"-new"};
  for (const std::string& n : names) args.push_back(n.find('/') == std::string::npos ? SharedStructure(n) : n);
  // 1A8O's HETATM groups have no CONECT records: its load says so in a note.
  if (std::find(names.begin(), names.end(), "1A8O.pdb") != names.end()) ScriptAnswerAlert(kNoteAlertId, 1);
  ASSERT_EQ(StartTalmiraInProcess(args), kRunEventLoop);
  ASSERT_EQ(gLastLayer, static_cast<int>(names.size()) - 1);
  Settle();
  EXPECT_EQ(ScriptQueuedAnswerCount(), 0) << "the note was shown";
  ScriptClearAnswers();
}

void Quit(InProcessProgramGuard& guard) {
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

TEST(Windows, EveryWindowOpensOnTheScreenClearOfMenuBarAndToolbar) {
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_places");
  box.Export();
  gShowLoadLog = 1;
  StartWith({"1ubq.pdb", "1A8O.pdb"});
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  ASSERT_EQ(screenW, 1280);
  ASSERT_EQ(screenH, 1024);
  const int menuBar = GetMBarHeight();
  ASSERT_GT(menuBar, 0);
  const Rect toolbar = GlobalRect(gToolbarSlot.window);
  ASSERT_GT(toolbar.bottom, toolbar.top);

  struct Row {
    const char* name;
    std::function<void()> open;
    WindowSlot* slot;
  };
  const Row rows[] = {
      {"loading_log", [] {}, &gTextWindows[0]},
      {"control_panel", [] { ChooseMenuCommand(kWindowMenu, 2); }, &gControlPanelSlot},
      {"align", [] { ChooseMenuCommand(kWindowMenu, 3); }, &gAlignSlot},
      {"layers_infos", [] { ChooseMenuCommand(kWindowMenu, 4); }, &gLayerInfoSlot},
      {"ramachandran", [] { ChooseMenuCommand(kWindowMenu, 6); }, &gRamaSlot},
  };
  for (const Row& row : rows) {
    row.open();
    Settle();
    ASSERT_NE(row.slot->window, nullptr) << row.name;
    const Rect r = GlobalRect(row.slot->window);
    SCOPED_TRACE(std::string(row.name) + " at " + Describe(r));
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, screenW);
    EXPECT_GE(r.top, menuBar) << "over the menu bar";
    EXPECT_LE(r.bottom, screenH);
    EXPECT_FALSE(Overlap(r, toolbar)) << "over the toolbar " << Describe(toolbar);
    EXPECT_EQ(row.slot->top, r.top) << "the slot remembers where the window is";
    EXPECT_EQ(row.slot->left, r.left);
    Screenshot(row.name);
  }
  // Layers Infos opened after the Control Panel stands beside it, leaving
  // the panel's layer and colour pop-ups free.
  EXPECT_FALSE(Overlap(GlobalRect(gLayerInfoSlot.window), GlobalRect(gControlPanelSlot.window)))
      << Describe(GlobalRect(gLayerInfoSlot.window)) << " " << Describe(GlobalRect(gControlPanelSlot.window));
  Quit(guard);
}

// How many pixels of the rectangle (window-local) differ from white.
int InkPixels(void* window, const Rect& local) {
  std::vector<RGBColor> pixels;
  if (!ScriptReadScreenPixels(static_cast<WindowPtr>(window), local, &pixels)) return -1;
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](const RGBColor& c) {
    return c.red < 0xE000 || c.green < 0xE000 || c.blue < 0xE000;
  }));
}

// The Control Panel and the Align window against the model.
void ExpectWindowsFollowTheModel(const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(IsLoadedLayer(gCurrentLayer));
  const WindowSlot& panel = gControlPanelSlot;
  ASSERT_NE(panel.window, nullptr);
  auto* bar = static_cast<ControlHandle>(panel.scrollBar2);
  const int groups = gLayer[gCurrentLayer].groupCount();
  EXPECT_EQ(GetControlMaximum(bar), std::max(0, groups - panel.visibleCount)) << groups << " groups";
  const int scroll = GetControlValue(bar);
  EXPECT_LE(scroll, GetControlMaximum(bar));
  // Rows are 12 pixels from v 68, names from h 26: the last group's row has
  // ink, the row below it none.
  const int lastRow = groups - 1 - scroll;
  if (lastRow >= 0 && lastRow < panel.visibleCount) {
    Rect name;
    SetRect(&name, 26, 68 + 12 * lastRow + 1, 62, 68 + 12 * lastRow + 11);
    EXPECT_GT(InkPixels(panel.window, name), 0) << "the last group's name is drawn";
  }
  if (lastRow + 1 < panel.visibleCount) {
    Rect below;
    SetRect(&below, 26, 68 + 12 * (lastRow + 1) + 1, 62, std::min<int>(68 + 12 * (lastRow + 2), panel.bounds.bottom));
    EXPECT_EQ(InkPixels(panel.window, below), 0) << "nothing drawn below the last group";
  }
  // The Align window: every structure layer once, in row order.
  ASSERT_NE(gAlignSlot.window, nullptr);
  const int rows = CountStructureLayers();
  std::vector<int> shown;
  for (int row = 0; row < rows; ++row) {
    const int layer = gAlignRowOrder[row];
    ASSERT_TRUE(IsLoadedLayer(layer)) << "row " << row;
    EXPECT_EQ(gLayer[layer].alignRow, row);
    shown.push_back(layer);
  }
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(std::unique(shown.begin(), shown.end()), shown.end()) << "a layer on two rows";
  EXPECT_EQ(gReferenceLayer, gAlignRowOrder[0]);
  uint32_t longest = 0;
  for (int l = 0; l <= gLastLayer; ++l) longest = std::max(longest, gLayer[l].alignLength);
  EXPECT_EQ(GetControlMaximum(static_cast<ControlHandle>(gAlignSlot.scrollBar)),
            std::max(0, static_cast<int>(longest) - gAlignSlot.visibleCount));
}

void SelectLast(int count) {
  auto& groups = gLayer[gCurrentLayer].groups;
  for (auto& g : groups) g->flags &= ~kGroupSelected;
  for (int i = std::max(0, static_cast<int>(groups.size()) - count); i < static_cast<int>(groups.size()); ++i)
    groups[static_cast<size_t>(i)]->flags |= kGroupSelected;
}

void ScrollPanelToEnd() {
  auto* bar = static_cast<ControlHandle>(gControlPanelSlot.scrollBar2);
  SetControlValue(bar, GetControlMaximum(bar));
  gRedrawFlags |= kRedrawPanelRows;
  Settle();
}

void CloseCurrentLayerWithDelete() {
  gLayer[gCurrentLayer].unsavedChanges = 0;  // no "discard the changes?" question
  HandleKeyDown(static_cast<WindowPtr>(gControlPanelSlot.window), 0x7F, false, false, false);
}

TEST(Windows, ControlPanelAndAlignRowsFollowEveryEditOfTheGroups) {
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_rows");
  box.Export();
  gShowLoadLog = 0;
  StartWith({"1ubq.pdb", "1A8O.pdb", "pept.pdb"});
  ChooseMenuCommand(kWindowMenu, 2);
  ChooseMenuCommand(kWindowMenu, 3);
  gPendingCurrentLayer = 0;
  Settle();
  ExpectWindowsFollowTheModel("at start");

  struct Edit {
    const char* what;
    std::function<void()> act;
  };
  const Edit edits[] = {
      {"remove the last 30 residues, scrolled to the end",
       [] {
         ScrollPanelToEnd();
         SelectLast(30);
         ChooseMenuCommand(kBuildMenu, 15);
       }},
      {"add water",
       [] {
         ChooseMenuCommand(kBuildMenu, 12);
         gPicks[0].layer = gCurrentLayer;
         gPicks[0].group = 3;
         gPicks[0].atom = 1;
         PickAddWater();
       }},
      {"add OXT", [] { ChooseMenuCommand(kBuildMenu, 5); }},
      {"switch to the longer layer", [] { gPendingCurrentLayer = 1; }},
      {"remove residues of the longer layer, then switch back",
       [] {
         ScrollPanelToEnd();
         SelectLast(40);
         ChooseMenuCommand(kBuildMenu, 15);
         Settle();
         gPendingCurrentLayer = 0;
       }},
      {"drag the third layer to the top row", [] { MoveAlignRow(2, -1); }},
      {"close the first layer", [] { CloseCurrentLayerWithDelete(); }},
      {"close another layer", [] { CloseCurrentLayerWithDelete(); }},
  };
  for (const Edit& e : edits) {
    e.act();
    Settle();
    ExpectWindowsFollowTheModel(e.what);
  }
  EXPECT_EQ(gLastLayer, 0);
  Screenshot("rows_after_edits");
  Quit(guard);
}

// --- Closing an aligned layer ---------------------------------------------------------

// 1A8O fitted onto ubiquitin by sequence, each with gaps, then 1A8O closed
// as the user closes it: no alignment column is left that only gaps hold
// (the next sequence fitted would be aligned into them), the Align window's
// scroll range fits what is left, and the window is one row shorter.
struct CloseWay {
  const char* what;
  void (*close)();
};

const CloseWay kCloseWays[] = {
    {"File > Close with the toolbar in front",
     [] {
       gLayer[gCurrentLayer].unsavedChanges = 0;
       SelectWindow(static_cast<WindowPtr>(gToolbarSlot.window));
       ChooseMenuCommand(kFileMenuId, 13);
     }},
    {"the Delete key", CloseCurrentLayerWithDelete},
};

class ClosingAnAlignedLayer : public ::testing::TestWithParam<CloseWay> {};

TEST_P(ClosingAnAlignedLayer, LeavesNoColumnOfGapsAlone) {
  const CloseWay& way = GetParam();
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_close_aligned");
  box.Export();
  gShowLoadLog = 0;
  StartWith({"1ubq.pdb", "1A8O.pdb"});
  ChooseMenuCommand(kWindowMenu, 2);
  ChooseMenuCommand(kWindowMenu, 3);
  int pairs = 0;
  FitBySequenceAlignment(0, 1, -1, pairs);
  ASSERT_GT(pairs, 0);
  SetAlignScrollRange();
  gRedrawFlags |= kRedrawAlign;
  gPendingCurrentLayer = 1;
  Settle();
  // The columns ubiquitin's residues hold, and how many there are.
  auto columns = [] {
    std::set<uint32_t> held;
    for (const auto& g : gLayer[0].groups)
      if (g->alignColumn != kNotAligned) held.insert(g->alignColumn);
    return held;
  };
  ASSERT_LT(columns().size(), static_cast<size_t>(gLayer[0].alignLength)) << "ubiquitin has no gap to compress";
  const Rect before = GlobalRect(gAlignSlot.window);

  way.close();
  Settle();
  ASSERT_EQ(gLastLayer, 0) << way.what << " closed no layer";
  const std::set<uint32_t> held = columns();
  EXPECT_EQ(held.size(), static_cast<size_t>(gLayer[0].alignLength)) << "columns only gaps hold";
  EXPECT_EQ(held.empty() ? 0u : *held.rbegin() + 1, gLayer[0].alignLength);
  ExpectWindowsFollowTheModel(way.what);
  const Rect after = GlobalRect(gAlignSlot.window);
  EXPECT_LT(after.bottom - after.top, before.bottom - before.top) << "the Align window kept the closed layer's row";
  Screenshot(std::string("close_aligned_") + (way.close == CloseCurrentLayerWithDelete ? "delete" : "file_close"));
  Quit(guard);
}

INSTANTIATE_TEST_SUITE_P(Windows, ClosingAnAlignedLayer, ::testing::ValuesIn(kCloseWays),
                         [](const ::testing::TestParamInfo<CloseWay>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// --- Real clicks in the info windows ------------------------------------------------

void Xdo(const std::string& args) { std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

// The screen point of a window-local point.
std::pair<int, int> ScreenPoint(void* window, int h, int v) {
  const Rect r = GlobalRect(window);
  return {r.left + h, r.top + v};
}

// A click at a window-local point, with these keys held ("ctrl", "" none),
// then the loop turns until the program has dealt with it.
void ClickIn(void* window, int h, int v, const std::string& held = "") {
  const auto [x, y] = ScreenPoint(window, h, v);
  const std::string at = "mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 ";
  Xdo(at + (held.empty() ? "click 1" : "keydown " + held + " click 1 keyup " + held));
  TurnFor(600);
  Settle();
}

std::vector<RGBColor> ScreenPixels(void* window, const Rect& local) {
  std::vector<RGBColor> pixels;
  EXPECT_TRUE(ScriptReadScreenPixels(static_cast<WindowPtr>(window), local, &pixels));
  return pixels;
}

bool SamePixels(const std::vector<RGBColor>& a, const std::vector<RGBColor>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RGBColor& x, const RGBColor& y) {
           return x.red == y.red && x.green == y.green && x.blue == y.blue;
         });
}

// Cavity rows are 11 pixels from v 15; "area" lies at h 60 to 140 (a
// click there acts only with Control), the swatch at h 258 to 270.
int CavityRowMiddle(int shownRow) { return 15 + 11 * shownRow + 5; }

std::set<int> SelectedGroups(int layer) {
  std::set<int> out;
  for (size_t g = 0; g < gLayer[layer].groups.size(); ++g)
    if (gLayer[layer].groups[g]->flags & kGroupSelected) out.insert(static_cast<int>(g));
  return out;
}

// The groups lining a piece of the surface: those owning a vertex of one
// of its triangles.
std::set<int> LiningGroups(int layer, uint32_t patch) {
  std::set<int> out;
  const LayerRecord& L = gLayer[layer];
  for (const SurfaceTriangle& t : L.surfaceTriangles)
    if (t.patch == patch)
      for (int32_t v : t.vertex) out.insert(static_cast<int>(L.surfaceVertices[static_cast<size_t>(v)].group));
  return out;
}

TEST(Windows, SurfaceInfosScrollsAndItsControlClicksSelectTheCavityUnderThePointer) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_cavities");
  box.Export();
  gShowLoadLog = 0;
  StartWith({"1ubq.pdb"});
  ChooseMenuCommand(kWindowMenu, 4);  // Layers Infos
  Settle();
  ASSERT_NE(gLayerInfoSlot.window, nullptr);
  // Surface Infos away from the other windows, so the screen shows it whole.
  gSurfaceInfoSlot.left = 900;
  gSurfaceInfoSlot.top = 300;
  gSurfaceColoring = 0;  // by cavity: the surface opens Surface Infos
  ChooseMenuCommand(kToolsMenu, 2);
  ASSERT_TRUE(TurnUntil([] { return gSurfaceInfoSlot.window != nullptr; }, 120)) << "Surface Infos opens";
  Settle();
  LayerRecord& L = gLayer[0];
  ASSERT_GE(L.cavityCount, 0);
  ASSERT_EQ(L.cavities.size(), static_cast<size_t>(L.cavityCount) + 1);
  EXPECT_EQ(gSurfaceInfoSlot.scrollBar2, nullptr) << "1ubq's few cavity rows fit";

  // A Control-click on the first cavity row selects the residues lining it;
  // the Layers Infos "Sel" cell shows their count as a fresh drawing does.
  Rect sel;
  SetRect(&sel, 430, 16, 460, 25);
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  gRedrawFlags |= kRedrawLayerInfo;
  Settle();
  const std::vector<RGBColor> none = ScreenPixels(gLayerInfoSlot.window, sel);
  const int cavity = L.cavities[0].row == 0 ? 0 : -1;
  ASSERT_EQ(cavity, 0);
  ClickIn(gSurfaceInfoSlot.window, 100, CavityRowMiddle(0), "ctrl");
  EXPECT_EQ(SelectedGroups(0), LiningGroups(0, 0));
  ASSERT_GT(CountSelectedGroups(0), 0);
  const std::vector<RGBColor> shown = ScreenPixels(gLayerInfoSlot.window, sel);
  EXPECT_FALSE(SamePixels(shown, none)) << "the count changed from 0";
  DrawLayerInfo();
  Settle();
  EXPECT_TRUE(SamePixels(shown, ScreenPixels(gLayerInfoSlot.window, sel))) << "the count shown is not stale";
  Screenshot("cavity_selection");

  // The same surface cut into three pieces for each residue (by the
  // residue of each triangle's first vertex): 228 cavity rows, more than a
  // 1024-line screen holds. Each row its own colour, none shown.
  uint32_t last = 0;
  for (size_t t = 0; t < L.surfaceTriangles.size(); ++t) {
    SurfaceTriangle& tri = L.surfaceTriangles[t];
    tri.patch = 3 * L.surfaceVertices[static_cast<size_t>(tri.vertex[0])].group + static_cast<uint32_t>(t % 3);
    last = std::max(last, tri.patch);
  }
  L.cavityCount = static_cast<int32_t>(last);
  L.cavities.assign(last + 1, CavityRecord{});
  for (uint32_t c = 0; c <= last; ++c) {
    L.cavities[c].row = static_cast<int32_t>(c);
    L.cavities[c].color = RGBColor{static_cast<uint16_t>(c * 281 % 65536), static_cast<uint16_t>(65535 - c * 200),
                                   static_cast<uint16_t>(c % 2 ? 0 : 40000)};
  }
  DisposeWindowRef(&gSurfaceInfoSlot);
  ChooseMenuCommand(kWindowMenu, 8);  // Surface Infos again
  Settle();
  WindowSlot& s = gSurfaceInfoSlot;
  ASSERT_NE(s.window, nullptr);
  const Rect r = GlobalRect(s.window);
  SCOPED_TRACE("Surface Infos at " + Describe(r));
  EXPECT_GE(r.top, GetMBarHeight());
  EXPECT_LE(r.bottom, 1024);
  EXPECT_LE(r.right, 1280);
  auto* bar = static_cast<ControlHandle>(s.scrollBar2);
  ASSERT_NE(bar, nullptr) << "a scroll bar for rows that do not fit";
  ASSERT_LT(s.visibleCount, static_cast<int>(last) + 1);
  EXPECT_GE(15 + 11 * s.visibleCount, r.bottom - r.top - 11) << "the window's height is used";
  EXPECT_EQ(GetControlMaximum(bar), static_cast<int>(last) + 1 - s.visibleCount);
  Rect barRect;
  GetControlBounds(bar, &barRect);
  EXPECT_GE(barRect.left, 270) << "the bar stands right of the colour column";
  EXPECT_LE(barRect.right, r.right - r.left + 1);

  // Every row shown has its cavity's colour in the swatch.
  auto expectRowsFollowTheBar = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const int first = GetControlValue(bar);
    for (int k = 0; k < s.visibleCount; ++k) {
      Rect swatch;
      SetRect(&swatch, 262, 15 + 11 * k + 4, 266, 15 + 11 * k + 7);
      const std::vector<RGBColor> px = ScreenPixels(s.window, swatch);
      ASSERT_FALSE(px.empty());
      const RGBColor want = L.cavities[static_cast<size_t>(first + k)].color;
      // 24-bit screen: compare the top 8 bits of each component.
      EXPECT_EQ(px[0].red >> 8, want.red >> 8) << "row " << k << " shows cavity " << first + k;
      EXPECT_EQ(px[0].green >> 8, want.green >> 8) << "row " << k;
      EXPECT_EQ(px[0].blue >> 8, want.blue >> 8) << "row " << k;
    }
  };
  expectRowsFollowTheBar("at the top");

  // A click in the page area below the thumb scrolls down by a page.
  ClickIn(s.window, barRect.left + 8, barRect.bottom - 24);
  EXPECT_GT(GetControlValue(bar), 0) << "the page area scrolls";
  expectRowsFollowTheBar("after a page down");
  // The thumb dragged to the bottom of the bar shows the last rows.
  {
    const int thumbTop = barRect.top + 16 + (barRect.bottom - barRect.top - 48) * GetControlValue(bar) /
                                                 std::max(1, static_cast<int>(GetControlMaximum(bar)));
    const auto [fx, fy] = ScreenPoint(s.window, barRect.left + 8, thumbTop + 8);
    const auto [tx, ty] = ScreenPoint(s.window, barRect.left + 8, barRect.bottom + 40);
    std::system(("(xdotool mousemove " + std::to_string(fx) + " " + std::to_string(fy) + " sleep 0.3 mousedown 1 " +
                 "sleep 0.4 mousemove " + std::to_string(tx) + " " + std::to_string((fy + ty) / 2) + " sleep 0.3 " +
                 "mousemove " + std::to_string(tx) + " " + std::to_string(ty) + " sleep 0.4 mouseup 1 >/dev/null 2>&1 &)")
                    .c_str());
    TurnFor(2500);
    Settle();
  }
  ASSERT_EQ(GetControlValue(bar), GetControlMaximum(bar)) << "the thumb at the bottom";
  expectRowsFollowTheBar("at the bottom");

  // A Control-click on the third row from the bottom hits that cavity:
  // its lining residues are selected, and it alone is shown.
  const int shownRow = s.visibleCount - 3;
  const int hit = GetControlValue(bar) + shownRow;
  for (CavityRecord& c : L.cavities) c.flags = 0;
  ClickIn(s.window, 100, CavityRowMiddle(shownRow), "ctrl");
  for (int c = 0; c <= static_cast<int>(last); ++c)
    EXPECT_EQ(L.cavities[static_cast<size_t>(c)].flags & kCavityShown, c == hit ? kCavityShown : 0u) << "cavity " << c;
  EXPECT_EQ(SelectedGroups(0), LiningGroups(0, static_cast<uint32_t>(hit)));
  // Its "vis" cell has the tick, the rows around it none.
  for (int k : {shownRow - 1, shownRow, shownRow + 1}) {
    Rect vis;
    SetRect(&vis, 28, 15 + 11 * k + 1, 42, 15 + 11 * k + 10);
    const std::vector<RGBColor> px = ScreenPixels(s.window, vis);
    const bool ink = std::any_of(px.begin(), px.end(), [](const RGBColor& c) { return c.red < 0x8000; });
    EXPECT_EQ(ink, k == shownRow) << "shown row " << k;
  }
  // A plain click on "vis" of the top row toggles the cavity shown there.
  const int top = GetControlValue(bar);
  ClickIn(s.window, 35, CavityRowMiddle(0));
  EXPECT_TRUE(L.cavities[static_cast<size_t>(top)].flags & kCavityShown) << "cavity " << top;
  Screenshot("surface_infos_scrolled");
  Quit(guard);
}

TEST(Windows, ResiduesWithInsertionCodesReadWithTheirCodes) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_insertions");
  box.Export();
  gShowLoadLog = 0;
  StartWith({std::string(TALMA_SHARED_DIR) + "/data/faults/insertions.pdb"});
  ChooseMenuCommand(kWindowMenu, 2);
  ChooseMenuCommand(kWindowMenu, 3);
  gPendingCurrentLayer = 0;
  Settle();
  const LayerRecord& L = gLayer[0];
  ASSERT_EQ(L.groupCount(), 8);
  std::vector<std::string> numbers;
  for (const auto& g : L.groups) numbers.push_back(ResidueNumberText(*g));
  EXPECT_EQ(numbers, (std::vector<std::string>{"55", "56", "56A", "56B", "56C", "56D", "56E", "57"}));
  const GroupRecord& lys56 = *L.groups[1];
  const GroupRecord& lys56e = *L.groups[6];

  // The Control Panel: the name cells of LYS 56 and LYS 56E differ (rows
  // are 12 pixels from v 68, names from h 26), each has ink.
  auto nameCell = [](int row) {
    Rect r;
    SetRect(&r, 26, 68 + 12 * row + 1, 66, 68 + 12 * row + 11);
    return ScreenPixels(gControlPanelSlot.window, r);
  };
  const std::vector<RGBColor> cell56 = nameCell(1), cell56e = nameCell(6);
  EXPECT_FALSE(SamePixels(cell56, cell56e)) << "56 and 56E look alike in the Control Panel";
  for (const auto* cell : {&cell56, &cell56e})
    EXPECT_TRUE(std::any_of(cell->begin(), cell->end(), [](const RGBColor& c) { return c.red < 0x8000; }));

  // The Align window: the pointer resting on a residue names it.
  const int plot = AlignPlotHeight();
  for (const auto& [column, wanted] : std::vector<std::pair<int, std::string>>{{6, "LYS56E"}, {1, "LYS56"}, {2, "ASP56A"}}) {
    const std::string want = wanted;  // a lambda captures a variable, not a binding
    const auto [x, y] = ScreenPoint(gAlignSlot.window, 88 + 10 * column + 5, plot + 28);
    Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousemove " + std::to_string(x + 1) +
        " " + std::to_string(y));
    ASSERT_TRUE(TurnUntil([&] { return AlignStatusText().ends_with(": " + want); }, 10))
        << "hover over column " << column << " shows \"" << AlignStatusText() << "\"";
  }
  Settle();
  Screenshot("insertion_codes");

  // The 3D labels in every notation carry the code.
  for (int notation = 0; notation <= 5; ++notation) {
    const std::string a = AminoLabelText(lys56, notation), b = AminoLabelText(lys56e, notation);
    EXPECT_TRUE(b.ends_with("56E")) << b;
    EXPECT_NE(a, b) << "notation " << notation;
  }
  Xdo("mousemove 5 600");
  Quit(guard);
}

TEST(Windows, AMatrixChosenInTheAlignmentSettingsGoesToTheUsersFolder) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  InProcessProgramGuard guard;
  ProgramSandbox box("windows_matrix");
  box.Export();
  gShowLoadLog = 0;
  StartWith({"1ubq.pdb"});
  ASSERT_EQ(gMatrixFileName, "default.txt");
  // A matrix of 7s with 7 + row on the diagonal: W-W 24 (the built-in 12).
  std::string text = "# a user's matrix\n   A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V\n";
  const char* letters = "ARNDCQEGHILKMFPSTWYV";
  for (int r = 0; r < 20; ++r) {
    text += letters[r];
    for (int c = 0; c < 20; ++c) {
      const std::string cell = std::to_string(c == r ? 7 + r : 7);
      text += std::string(3 - cell.size(), ' ') + cell;
    }
    text += "\n";
  }
  const std::string chosen = box.root + "/my_matrix.txt";
  std::ofstream(chosen) << text;
  const std::string copy = box.user + "/matrix/my_matrix.txt";
  const std::string installed = PathFor(kPathMatrix, "my_matrix.txt");
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Row {
    const char* what;
    int16_t end;  // 1 OK, 2 Cancel
    bool kept;
  } rows[] = {
      {"Matrix =, then Cancel: the copy goes, the built-in matrix stays", 2, false},
      {"Matrix =, then OK: the copy stays and is the matrix in use", 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptAnswerFileDialog(chosen);
    bool shown = false;
    // "Matrix =" clicked, the file box answered by the script, then the
    // end button clicked.
    ScriptSetModalShownHook([&](WindowPtr d) {
      if (shown) return;
      shown = true;
      if (r.end == 1) Screenshot("alignment_settings");
      std::string clicks = "xdotool";
      for (int16_t item : {int16_t(25), r.end}) {
        const Rect rect = GetDialogItemRect(d, item);
        Rect global;
        GetWindowContentGlobal(d, &global);
        clicks += " mousemove " + std::to_string(global.left + (rect.left + rect.right) / 2) + " " +
                  std::to_string(global.top + (rect.top + rect.bottom) / 2) + " sleep 0.3 click 1 sleep 1.5";
      }
      std::system(("(" + clicks + " >/dev/null 2>&1 &)").c_str());
    });
    ChooseMenuCommand(kPrefsMenuId, 21);
    ScriptSetModalShownHook(nullptr);
    Settle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ScriptQueuedAnswerCount(), 0) << "the file box was asked for";
    ScriptClearAnswers();
    EXPECT_EQ(std::filesystem::exists(copy), r.kept);
    if (r.kept) {
      EXPECT_EQ(read(copy), text);
    }
    EXPECT_FALSE(std::filesystem::exists(installed)) << "nothing is written into the installation";
    EXPECT_EQ(gMatrixFileName, r.kept ? "my_matrix.txt" : "default.txt");
    EXPECT_EQ(MatrixScore('W', 'W'), r.kept ? 24 : 12);
  }
  // Next time (the start-up read) the matrix comes from the user's folder.
  ResetSubstitutionMatrix();
  EXPECT_EQ(ReadSubstitutionMatrix(gMatrixFileName), 0);
  EXPECT_EQ(MatrixScore('W', 'W'), 24);
  Quit(guard);
}

}  // namespace
