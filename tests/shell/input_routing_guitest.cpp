// Real keys and clicks (xdotool under Xvfb, through the program's own event
// loop) in the running program with 1ubq and a small peptide: modifiers
// count only while held (a Shift released or a capital typed over the 3D
// view changes no later command), the Return that ends a file box does not
// reach the view, Control+click chooses a menu item, Alt+Z undoes a pick
// made just before, a click brings a window to the front for Alt+W, the
// view is drawn still after a pick tool's dialog took the button's release,
// and the file box opened from a dialog takes the keyboard. A screenshot
// goes to out/input_routing.png.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/rama_window.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "view/display_window.h"
#include "view/scene_primitives.h"
#include "view/window_projection.h"

namespace fs = std::filesystem;

namespace {

int Sh(const std::string& command) { return std::system(command.c_str()); }
void Xdo(const std::string& args) { Sh("xdotool " + args + " >/dev/null 2>&1"); }

std::string At(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1"; }

// A click at (x, y) with these keys held ("ctrl", "shift", "" none).
void ClickAt(int x, int y, const std::string& held = "") {
  if (held.empty()) Xdo(At(x, y) + " click 1");
  else Xdo(At(x, y) + " keydown " + held + " click 1 keyup " + held);
}

// The middle of the 3D view.
void ViewPoint(int* x, int* y) { ASSERT_TRUE(WidgetPoint(gDisplayArea, x, y)); }

// Chooses a menu item with real clicks: the title in the bar, the cascade
// items down to the item's menu, then the item with `held` keys down.
// path: the (menu, item) pairs from the bar menu down, the last one chosen.
void ClickMenu(int16_t barMenu, const std::vector<std::pair<int16_t, int16_t>>& path, const std::string& held = "") {
  Widget title = XtNameToWidget(GetTopLevelShell(), ("*title" + std::to_string(barMenu)).c_str());
  int x = 0, y = 0;
  ASSERT_TRUE(WidgetPoint(title, &x, &y)) << "menu " << barMenu;
  ClickAt(x, y);
  for (size_t i = 0; i < path.size(); ++i) {
    Widget item = ScriptMenuItemWidget(path[i].first, path[i].second);
    ASSERT_TRUE(TurnUntil([item] { return Viewable(item); }, 5)) << "item " << path[i].second;
    TurnFor(100);
    ASSERT_TRUE(WidgetPoint(item, &x, &y, 0.3));
    ClickAt(x, y, i + 1 == path.size() ? held : "");
  }
}

std::vector<uint32_t> GroupFlags() {
  std::vector<uint32_t> flags;
  for (int l = 0; l <= gLastLayer; ++l)
    if (IsLoadedLayer(l))
      for (const auto& g : gLayer[l].groups) flags.push_back(g->flags & kGroupShown);
  return flags;
}

void CloseTextWindows() {
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowKind(i)) CloseTextWindow(i);
}

// The screen point of the first atom of a group of layer 0 in the view.
bool AtomOnScreen(int group, int* x, int* y) {
  if (group >= gLayer[0].groupCount() || gLayer[0].groups[group]->coords.size() < 3) return false;
  int wx = 0, wy = 0;
  if (!ProjectPointToWindowWide(gLayer[0].groups[group]->coords.data(), wx, wy)) return false;
  int ox = 0, oy = 0;
  if (!WidgetPoint(gDisplayArea, &ox, &oy, 0, 0)) return false;
  *x = ox + wx;
  *y = oy + wy;
  return true;
}

class InputRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sh("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
    box_ = std::make_unique<ProgramSandbox>("input_routing");
    box_->Export();
    ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb"), SharedStructure("pept.pdb")}),
              kRunEventLoop);
    ASSERT_EQ(gLastLayer, 1);
    Settle();
    CloseTextWindows();  // the loading log
    ScriptClearDialogLog();
    ScriptSetModalTimeout(8000);  // a box nobody answers ends the test's wait
    ClearAlertLog();
    Settle();
  }
  void TearDown() override {
    SetStandardFileShownHook(nullptr);
    ScriptSetModalShownHook(nullptr);
    ScriptSetModalTimeout(0);
    Xdo("keyup shift keyup ctrl keyup alt keyup Return mouseup 1");
    if (!LatitudeStarted()) return;
    ScriptClearAnswers();
    SetAlertPresenter(AlertPresenter{});
    ShutDownTalmira();
    StopLatitude();
  }
  std::unique_ptr<ProgramSandbox> box_;
};

// Shift pressed and released, or a capital typed, over the view: the next
// menu command made with a plain click acts as without Shift. File > Open
// PDB File… shows the open box (not the mmCIF choice), Save > Layer… writes
// the one current layer (not a project of all of them).
TEST_F(InputRouting, ModifiersCountOnlyWhileHeld) {
  int vx = 0, vy = 0;
  ViewPoint(&vx, &vy);
  struct Row {
    const char* what;
    std::string keys;  // typed over the view first
    bool save;         // Save > Layer…, else File > Open PDB File…
  } rows[] = {
      {"Shift pressed and released, then Open PDB File", "keydown shift sleep 0.1 keyup shift", false},
      {"a capital typed, then Open PDB File", "type Q", false},
      {"Shift pressed and released, then Save Layer", "keydown shift sleep 0.1 keyup shift", true},
      {"a capital typed, then Save Layer", "type Q", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptClearDialogLog();
    ClearAlertLog();
    const std::string out = box_->root + "/layer_" + std::to_string(&r - rows) + ".pdb";
    gPendingCurrentLayer = 1;  // the peptide: no lysine in it
    Settle();
    Xdo(At(vx, vy) + " " + r.keys);
    TurnFor(400);
    bool shown = false;
    SetStandardFileShownHook([&] {
      shown = true;
      if (r.save) {
        SetStandardFileText(out);
        PressStandardFileButton(true);
      } else {
        PressStandardFileButton(false);
      }
    });
    if (r.save) ClickMenu(129, {{129, 18}, {141, 1}});
    else ClickMenu(129, {{129, 1}});
    ASSERT_TRUE(TurnUntil([&] { return shown || !AlertLog().empty(); }, 10));
    TurnFor(300);
    SetStandardFileShownHook(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;
    if (r.save) {
      const std::string text = ReadText(out);
      EXPECT_NE(text.find("ATOM"), std::string::npos);
      // pept.pdb is the current layer: 1ubq's residues are not in the file.
      EXPECT_EQ(text.find("LYS"), std::string::npos) << "a whole project was written";
    }
  }
}

// A name typed in a file box and Return, with the pointer over the part of
// the view the box covers: the box does its job, and the key's release,
// which reaches the view once the box has gone, hides nothing.
TEST_F(InputRouting, ReturnInAFileBoxStaysThere) {
  const std::string pdb = SharedStructure("pept.pdb");
  struct Row {
    const char* what;
    int16_t barMenu;
    std::vector<std::pair<int16_t, int16_t>> path;
    std::string typed;
    bool newLayersShown;  // a layer it loads shows every group
  } rows[] = {
      {"Open PDB File", 129, {{129, 1}}, pdb, true},
      {"Open Text File", 129, {{129, 5}}, pdb, true},
      {"Save Layer", 129, {{129, 18}, {141, 1}}, box_->root + "/saved.pdb", true},
      {"Open Surface TALMA", 129, {{129, 9}, {139, 1}}, pdb, true},
      {"Load Raw Sequence to Model", 134, {{134, 1}}, pdb, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every group shown, one selected: Return in the view would hide all
    // but that one.
    for (int l = 0; l <= gLastLayer; ++l)
      for (auto& g : gLayer[l].groups) g->flags = (g->flags | kGroupShown) & ~kGroupSelected;
    gLayer[gCurrentLayer].groups[0]->flags |= kGroupSelected;
    gRedrawFlags |= kRedrawDisplay;
    Settle();
    const std::vector<uint32_t> before = GroupFlags();
    ScriptAnswerAlert(kNoteAlertId, 1);  // a file of the wrong kind is refused with a note
    bool shown = false;
    SetStandardFileShownHook([&] {
      shown = true;
      Widget box = CurrentStandardFileWidget();
      int bx = 0, by = 0;
      WidgetPoint(XtParent(box), &bx, &by);
      int vx = 0, vy = 0;
      WidgetPoint(gDisplayArea, &vx, &vy);
      // A point of the view under the box, else the box's middle.
      const int x = std::clamp(vx, bx - 200, bx + 200), y = std::clamp(vy, by - 150, by + 150);
      SetStandardFileText("");
      Xdo(At(x, y) + " type --delay 5 '" + r.typed + "'");
      // Return held down a while: the box goes first, the key repeats, and
      // the release comes over the view or a window opened under the pointer.
      Sh("(xdotool keydown Return sleep 0.8 keyup Return >/dev/null 2>&1 &)");
    });
    ClickMenu(r.barMenu, r.path);
    ASSERT_TRUE(TurnUntil([&] { return shown; }, 10));
    SetStandardFileShownHook(nullptr);
    TurnFor(1500);
    Settle();
    ScriptClearAnswers();
    const std::vector<uint32_t> after = GroupFlags();
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the groups shown stay shown";
    if (r.newLayersShown) {
      for (size_t i = before.size(); i < after.size(); ++i) EXPECT_NE(after[i], 0u) << "group " << i << " of a new layer";
    }
    CloseTextWindows();
  }
  EXPECT_GT(ReadText(box_->root + "/saved.pdb").size(), 0u);
}

// Control held while Select > All is chosen with the mouse, in the ways a
// person does it: the item is chosen (every group selected) and the menu
// is gone.
TEST_F(InputRouting, ControlClickChoosesAMenuItem) {
  struct Row {
    const char* what;
    std::string onTitle, onItem;  // xdotool actions at the title, then at the item
  } rows[] = {
      {"Control for the item's click", "click 1", "keydown ctrl click 1 keyup ctrl"},
      {"Control from the title's click on", "keydown ctrl click 1", "click 1 keyup ctrl"},
      {"press on the title, Control, release on the item", "mousedown 1", "keydown ctrl mouseup 1 keyup ctrl"},
  };
  Widget title = XtNameToWidget(GetTopLevelShell(), "*title135");
  Widget item = ScriptMenuItemWidget(135, 2);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int l = 0; l <= gLastLayer; ++l)
      for (auto& g : gLayer[l].groups) g->flags &= ~kGroupSelected;
    int x = 0, y = 0;
    ASSERT_TRUE(WidgetPoint(title, &x, &y));
    Xdo(At(x, y) + " " + r.onTitle);
    ASSERT_TRUE(TurnUntil([item] { return Viewable(item); }, 5)) << "the menu opens";
    TurnFor(200);
    ASSERT_TRUE(WidgetPoint(item, &x, &y, 0.3));
    Xdo(At(x, y) + " " + r.onItem);
    TurnFor(600);
    int selected = 0;
    for (const auto& g : gLayer[gCurrentLayer].groups) selected += (g->flags & kGroupSelected) != 0;
    EXPECT_EQ(selected, gLayer[gCurrentLayer].groupCount());
    EXPECT_FALSE(Viewable(item)) << "the menu closed";
    if (Viewable(item)) Xdo("key Escape key Escape");
  }
}

// The view centred on an atom with the toolbar's pick, then Alt+Z typed
// over the view at once: the pick is undone.
TEST_F(InputRouting, AltZUndoesAPickMadeJustBefore) {
  gCurrentLayer = 0;
  gPendingCurrentLayer = 0;
  Settle();
  const Point button = ToolbarGlobal(143 + 5 * 32 + 16, 20);
  ClickAt(button.h, button.v);
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickViewCenter; }, 5));
  const ReferenceFrame before = gViewFrame;
  int x = 0, y = 0;
  ASSERT_TRUE(AtomOnScreen(30, &x, &y));
  Xdo(At(x, y) + " click 1 keydown alt key z keyup alt");
  TurnFor(800);
  Settle();
  EXPECT_EQ(gPickTool, kNoPickTool) << "the pick was taken";
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(gViewFrame.m[3][k], before.m[3][k], 1e-9) << "undone";
}

// A text window clicked (it comes to the front), then Alt+W typed over it:
// that window closes, not the one that was in front.
TEST_F(InputRouting, ClickedWindowIsTheOneAltWCloses) {
  // ATOM lines of 1ubq: a click on one centres on its atom.
  std::string atoms;
  for (const std::string& line : {std::string(ReadText(SharedStructure("1ubq.pdb")))}) {
    size_t at = line.find("\nATOM");
    for (int n = 0; n < 40 && at != std::string::npos; ++n) {
      const size_t end = line.find('\n', at + 1);
      atoms += line.substr(at + 1, end - at);
      at = end;
    }
  }
  const std::string notes = box_->root + "/atoms.txt";
  WriteText(notes, atoms);
  ScriptAnswerFileDialog(notes);
  ASSERT_TRUE(ScriptChooseMenuItem(129, 5));  // Open Text File…
  ASSERT_TRUE(TurnUntil([] { return FindTextWindowSlot(FrontWindow()) >= 0; }, 10));
  const int slot = FindTextWindowSlot(FrontWindow());
  WindowPtr text = static_cast<WindowPtr>(gTextWindows[slot].window);
  SelectWindow(static_cast<WindowPtr>(gToolbarSlot.window));
  Settle();
  ASSERT_NE(FrontWindow(), text);
  Rect content;
  GetWindowContentGlobal(text, &content);
  const int x = content.left + 20, y = content.bottom - 20;
  ClickAt(x, y);
  TurnFor(400);
  EXPECT_EQ(FrontWindow(), text) << "the click brought it to the front";
  EXPECT_TRUE(AlertLog().empty());
  Xdo(At(x, y) + " keydown alt key w keyup alt");
  TurnFor(800);
  EXPECT_EQ(TextWindowKind(slot), 0) << "the clicked window closed";
  EXPECT_EQ(gLastLayer, 1) << "no layer closed";
}

// The neighbour tool's pick asks for the radius in a dialog that comes up
// while the button is down; once it is answered the view is drawn still.
TEST_F(InputRouting, ViewIsStillAfterAPickToolsDialog) {
  gCurrentLayer = 0;
  gPendingCurrentLayer = 0;
  Settle();
  const Point button = ToolbarGlobal(143 + 4 * 32 + 16, 20);
  ClickAt(button.h, button.v);
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickNeighbors; }, 5));
  int x = 0, y = 0;
  ASSERT_TRUE(AtomOnScreen(30, &x, &y));
  bool asked = false;
  ScriptSetModalShownHook([&](WindowPtr) {
    asked = true;
    Xdo("key Return");
  });
  Xdo(At(x, y) + " click 1");
  ASSERT_TRUE(TurnUntil([&] { return asked && !ModalDialogActive(); }, 10));
  ScriptSetModalShownHook(nullptr);
  TurnFor(500);
  Settle();
  EXPECT_EQ(gInMotion, 0) << "the next frame is the full one";
  Sh("import -window root " + TestOutputDir() + "/input_routing.png 2>/dev/null");
}

// Prefs > Alignments… > Matrix =: the file box typed into for real takes
// the name.
TEST_F(InputRouting, FileBoxFromADialogTakesTheKeyboard) {
  std::string typed;
  bool shown = false;
  SetStandardFileShownHook([&] {
    shown = true;
    Widget box = CurrentStandardFileWidget();
    int bx = 0, by = 0;
    WidgetPoint(XtParent(box), &bx, &by);
    Xdo(At(bx, by) + " type --delay 5 BLOSUM62");
    TurnFor(300);
    char* value = XmTextFieldGetString(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT));
    typed = value ? value : "";
    XtFree(value);
    PressStandardFileButton(false);
  });
  // The Alignments box up for real: "Matrix =" (item 25) clicked.
  bool clicked = false;
  ScriptSetModalShownHook([&](WindowPtr dialog) {
    if (clicked) return;
    clicked = true;
    int16_t kind = 0;
    ControlHandle control = nullptr;
    Rect r;
    GetDialogItem(dialog, 25, &kind, &control, &r);
    Rect content;
    GetWindowContentGlobal(dialog, &content);
    ClickAt(content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2);
  });
  ScriptSetModalTimeout(3000);  // the Alignments box is left by its Cancel
  ASSERT_TRUE(ScriptChooseMenuItem(133, 21));  // Prefs > Alignments…
  ASSERT_TRUE(TurnUntil([&] { return shown && !ModalDialogActive(); }, 15));
  SetStandardFileShownHook(nullptr);
  ScriptSetModalShownHook(nullptr);
  EXPECT_TRUE(typed.ends_with("BLOSUM62")) << typed;
}

// A real drag of a residue's mark in the Ramachandran plot turns the
// C-terminal part whole (its OXT stays on its carbon), and Alt+Z typed over
// the plot puts every atom back where it was, the carbonyl O the drag
// placed again included.
TEST_F(InputRouting, PlotDragAndAltZPutEveryAtomBack) {
  gCurrentLayer = 0;
  gPendingCurrentLayer = 0;
  gMoveCTerminal = 1;
  for (auto& group : gLayer[0].groups) group->flags |= kGroupSelected;  // the plot marks the selection
  Settle();
  ASSERT_EQ(OpenRamaPlot(0), 0);
  TurnFor(500);
  RefreshRamaPlotPoints(0);
  const RamaPlotPoints& p = gRamaPlotBuffer;
  int g = -1;
  for (int k = 10; k < p.groupCount && g < 0; ++k)
    if (p.x[k] >= 0 && p.y[k] >= 0 && RamaGroupsAt(0, p, p.x[k], p.y[k], nullptr) == k) g = k;
  ASSERT_GE(g, 0);
  LayerRecord& L = gLayer[0];
  int oxt = -1;
  for (int k = 0; k < L.groupCount(); ++k)
    if (L.groups[k]->flags & kGroupOXT) oxt = k;
  ASSERT_GT(oxt, g);
  auto all = [&] {
    std::vector<double> v;
    for (const auto& group : L.groups) v.insert(v.end(), group->coords.begin(), group->coords.end());
    return v;
  };
  const std::vector<double> before = all();
  // The mark and an empty corner of the plot, on the screen.
  Display* d = GetLatitudeDisplay();
  Window plot = XtWindow(GetWindowCanvasWidget(static_cast<WindowPtr>(gRamaSlot.window)));
  Window child = 0;
  int fromX = 0, fromY = 0, toX = 0, toY = 0;
  ASSERT_TRUE(XTranslateCoordinates(d, plot, DefaultRootWindow(d), p.x[g], p.y[g], &fromX, &fromY, &child));
  ASSERT_TRUE(XTranslateCoordinates(d, plot, DefaultRootWindow(d), RamaX(-150, p.width), RamaY(-165, p.height),
                                    &toX, &toY, &child));
  // The drag runs while the program turns its loop.
  Sh("(xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " sleep 0.3 mousedown 1 sleep 0.5 " +
     "mousemove " + std::to_string((fromX + toX) / 2) + " " + std::to_string((fromY + toY) / 2) + " sleep 0.4 " +
     "mousemove " + std::to_string(toX) + " " + std::to_string(toY) + " sleep 0.5 mouseup 1 >/dev/null 2>&1 &)");
  TurnFor(3000);
  Settle();
  const std::vector<double> dragged = all();
  ASSERT_NE(dragged, before) << "the drag turned the residue";
  EXPECT_LT(Distance(Point3(L.groups[oxt]->atom(0)), Point3(L.groups[oxt - 1]->atom(2))), 1.5);
  Xdo(At(toX, toY) + " keydown alt key z keyup alt");
  TurnFor(800);
  Settle();
  const std::vector<double> now = all();
  ASSERT_EQ(now.size(), before.size());
  double worst = 0;
  for (size_t k = 0; k < now.size(); ++k)
    if (!IsUnplaced(before[k])) worst = std::max(worst, std::fabs(now[k] - before[k]));
  EXPECT_LT(worst, 1e-6) << "every atom is back";
}

}  // namespace
