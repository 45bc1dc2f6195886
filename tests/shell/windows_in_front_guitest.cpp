// The program's windows as a user meets them, with real keys and clicks
// (xdotool under Xvfb, through the program's own event loop), on a screen of
// 1280 x 1024 and one of 1024 x 768:
// - whatever order the tables are opened in (Layers Infos before or after
//   the Control Panel, Surface Infos beside Layers Infos, a load's log while
//   Layers Infos is up, the Align window, the Ramachandran plot), none opens
//   under the toolbar, the Control Panel or another table, each lies whole
//   on the screen, and the 3D view stands beside the Control Panel;
// - a pick tool started from the toolbar leaves the tables over the 3D view,
//   and Escape over the view ends it with its button drawn up again;
// - after two loads Alt+W closes the log in front, one at a time, and the
//   Control Panel stays; Shift+Alt+W closes all layers whatever is in front;
// - the Mutate and Torsion buttons come up again when Escape ends their edit
//   (after the Accept/Discard question) or their layer closes, and the
//   rotamer arrows stand after a long status text (the phi/psi read-out),
//   where a click still steps the rotamer;
// - typed over the 3D view, where the view's own key handling runs the
//   command: Alt+O opening a file that gives three loading notes in a row
//   leaves no ghost of the taller second note behind the shorter third one,
//   and Alt+D's dialog has working pop-ups (press, drag, release), its list
//   gone once the button is up; Prefs > Stereo Display chosen right after
//   Prefs > 3D Lights leaves no grey block where the menu lay.
// - with up to nine layers, a plain click on the Control Panel's layer
//   pop-up keeps the current layer even where the list has to move to lie
//   on the screen, and a double-click there (seventh, eighth or ninth layer
//   current) changes no display mark and puts the pointer back; Layers
//   Infos, grown by a row per load, stays in front of the logs it meets,
//   and no new log hides an older one whole; an Option-click on a chain's
//   5' nucleotide (no phosphorus) centres on it;
// - a report narrowed to fit the free space, and a log of 1,200 lines
//   whose last line is the longest, scroll sideways to their last column
//   and down to their last line, and draw no text over their scroll bars;
//   the log's size box narrows it below the width it opened at and widens
//   it up to the screen's edge;
// - a click brings its window to the front (the 3D view too, over the logs
//   reaching beyond it; a report it would hide whole stays over it), the
//   Window menu's Text item brings every text window to the front in turn,
//   and keys act on the window in front wherever the pointer rests (over
//   another window, the view or the menu bar), but for the view's own keys
//   (arrows, Tab), which act in the view typed over it.
// Screenshots go to the test's output folder for a person to look at.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "model/paths.h"
#include "shell/event_loop.h"
#include "shell/load_front_end.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "shell/toolbar.h"
#include "support/gui_support.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/standard_file.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "toolbox/dialogs.h"
#include "ui/alerts.h"
#include "ui/dialog_utils.h"
#include "ui/window_slots.h"
#include "view/display_window.h"
#include "support/test_output.h"

namespace fs = std::filesystem;

namespace {

struct ScreenSize {
  int width, height;
};

void XdoRun(const std::string& args) { std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

std::string PointerTo(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.15"; }

// Chooses a menu item with real clicks: the title in the bar, then the item.
void ClickMenuItem(int16_t menu, int16_t item) {
  Widget title = XtNameToWidget(GetTopLevelShell(), ("*title" + std::to_string(menu)).c_str());
  int x = 0, y = 0;
  ASSERT_TRUE(WidgetPoint(title, &x, &y)) << "menu " << menu;
  XdoRun(PointerTo(x, y) + " click 1");
  Widget w = ScriptMenuItemWidget(menu, item);
  ASSERT_TRUE(TurnUntil([w] { return Viewable(w); }, 5)) << "item " << item;
  TurnFor(100);
  ASSERT_TRUE(WidgetPoint(w, &x, &y, 0.3));
  XdoRun(PointerTo(x, y) + " click 1");
  TurnFor(300);
}

// The screen point of (h, v) in a program window.
void GlobalPoint(void* window, int h, int v, int* x, int* y) {
  Rect r{0, 0, 0, 0};
  GetWindowContentGlobal(static_cast<WindowPtr>(window), &r);
  *x = r.left + h;
  *y = r.top + v;
}

// A key with Alt (the command key) typed with the pointer over the
// toolbar's status band, where no window's own key rules apply.
void CommandKey(const std::string& key, const std::string& held = "") {
  int x = 0, y = 0;
  GlobalPoint(gToolbarSlot.window, 300, 47, &x, &y);
  const std::string down = held.empty() ? "" : " keydown " + held;
  const std::string up = held.empty() ? "" : " keyup " + held;
  XdoRun(PointerTo(x, y) + down + " keydown alt key " + key + " keyup alt" + up);
  TurnFor(400);
}

Rect ContentRect(const WindowSlot& s) {
  Rect r{0, 0, 0, 0};
  if (s.window && s.window != kDisplayWindowOpen) GetWindowContentGlobal(static_cast<WindowPtr>(s.window), &r);
  return r;
}

Rect ViewRect() {
  Rect r{0, 0, 0, 0};
  int x = 0, y = 0;
  if (!WidgetPoint(gDisplayArea, &x, &y, 0, 0)) return r;
  Dimension w = 0, h = 0;
  XtVaGetValues(gDisplayArea, XmNwidth, &w, XmNheight, &h, nullptr);
  SetRect(&r, x, y, x + w, y + h);
  return r;
}

bool Meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const Rect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

struct Named {
  const char* name;
  WindowSlot* slot;
};
const Named kTables[] = {{"Control Panel", &gControlPanelSlot}, {"Layers Infos", &gLayerInfoSlot},
                         {"Surface Infos", &gSurfaceInfoSlot},  {"EDM Infos", &gMapInfoSlot},
                         {"Align", &gAlignSlot},                {"Ramachandran", &gRamaSlot}};

// The top-level X window holding a widget's window.
Window TopLevelOf(Display* d, Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

// The place of a top-level window in the screen's stack, 0 at the bottom.
int StackPlace(Window top) {
  Display* d = GetLatitudeDisplay();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  int place = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i)
      if (children[i] == top) place = static_cast<int>(i);
    if (children) XFree(children);
  }
  return place;
}

int StackPlaceOfSlot(const WindowSlot& s) {
  Widget canvas = GetWindowCanvasWidget(static_cast<WindowPtr>(s.window));
  if (!canvas || !XtIsRealized(canvas)) return -1;
  return StackPlace(TopLevelOf(GetLatitudeDisplay(), XtWindow(canvas)));
}

int StackPlaceOfView() {
  if (!gDisplayArea || !XtIsRealized(gDisplayArea)) return -1;
  return StackPlace(TopLevelOf(GetLatitudeDisplay(), XtWindow(gDisplayArea)));
}

int OpenTextWindowCount() {
  int n = 0;
  for (const WindowSlot& s : gTextWindows) n += s.window != nullptr;
  return n;
}

class WindowsInFront : public ::testing::TestWithParam<ScreenSize> {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
    ASSERT_TRUE(UseScreenOfSize(GetParam().width, GetParam().height));
    const std::string size = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);
    box_ = std::make_unique<ProgramSandbox>("windows_in_front_" + size);
    box_->Export();
    shots_ = TestOutputDir() + "/windows_in_front";
    fs::create_directories(shots_);
    shotStem_ = shots_ + "/" + size + "_";
    ScriptSetModalTimeout(10000);  // an unexpected alert fails the test, never hangs it
    gShowLoadLog = 1;
    ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb"), SharedStructure("pept.pdb")}),
              kRunEventLoop);
    ASSERT_EQ(gLastLayer, 1);
    Settle();
  }
  void TearDown() override {
    XdoRun("keyup shift keyup alt mouseup 1");
    for (const ShownDialog& shown : ScriptDialogLog())
      if (shown.timedOut)
        ADD_FAILURE() << "An alert or dialog nobody answered (id " << shown.id << "): "
                      << (shown.texts.empty() ? std::string() : shown.texts.front());
    ScriptSetModalTimeout(0);
    if (!LatitudeStarted()) return;
    ScriptClearAnswers();
    ShutDownTalmira();
    StopLatitude();
  }
  void Shot(const std::string& name) {
    std::system(("import -window root '" + shotStem_ + name + ".png' 2>/dev/null").c_str());
  }
  // Every table and text window closed, each back at its start-up place.
  void CloseTablesAndTexts() {
    for (const Named& t : kTables) DisposeWindowRef(t.slot);
    for (int i = 0; i < kTextWindowCount; ++i)
      if (gTextWindows[i].window) CloseTextWindow(i);
    for (WindowSlot* s : {&gControlPanelSlot, &gLayerInfoSlot, &gSurfaceInfoSlot, &gMapInfoSlot, &gAlignSlot,
                          &gRamaSlot}) {
      int top = 0, left = 0;
      if (DefaultWindowPlace(*s, top, left)) {
        s->top = top;
        s->left = left;
      }
    }
    for (WindowSlot& s : gTextWindows) {
      int top = 0, left = 0;
      if (DefaultWindowPlace(s, top, left)) {
        s.top = top;
        s.left = left;
      }
    }
    Settle();
  }
  // No table under the toolbar, the Control Panel or another table; every
  // table and text window whole on the screen; text windows off the
  // tables; the 3D view beside the Control Panel.
  void ExpectNothingHidden() {
    int screenW = 0, screenH = 0;
    GetScreenSize(&screenW, &screenH);
    EXPECT_EQ(screenW, GetParam().width);
    std::vector<std::pair<std::string, Rect>> tables = {{"toolbar", ContentRect(gToolbarSlot)}};
    for (const Named& t : kTables)
      if (t.slot->window) tables.push_back({t.name, ContentRect(*t.slot)});
    std::vector<std::pair<std::string, Rect>> texts;
    for (int i = 0; i < kTextWindowCount; ++i)
      if (gTextWindows[i].window) texts.push_back({"text window " + std::to_string(i), ContentRect(gTextWindows[i])});
    for (size_t i = 0; i < tables.size(); ++i) {
      const Rect& r = tables[i].second;
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= screenW && r.bottom <= screenH)
          << tables[i].first << " off the screen at " << Text(r);
      for (size_t j = i + 1; j < tables.size(); ++j)
        EXPECT_FALSE(Meet(r, tables[j].second))
            << tables[i].first << " " << Text(r) << " and " << tables[j].first << " " << Text(tables[j].second);
      for (const auto& [name, t] : texts)
        EXPECT_FALSE(Meet(r, t)) << name << " " << Text(t) << " over " << tables[i].first << " " << Text(r);
    }
    for (const auto& [name, t] : texts)
      EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= screenW && t.bottom <= screenH) << name << " " << Text(t);
    if (gControlPanelSlot.window) {
      EXPECT_FALSE(Meet(ViewRect(), ContentRect(gControlPanelSlot)))
          << "the view " << Text(ViewRect()) << " and the Control Panel " << Text(ContentRect(gControlPanelSlot));
    }
  }
  std::unique_ptr<ProgramSandbox> box_;
  std::string shots_, shotStem_;
};

// Window menu keys: Alt+, the Control Panel, Alt+I Layers Infos, Alt+L the
// Align window, Alt+R the Ramachandran plot.
void OpenPanel() { CommandKey("comma"); }
void OpenLayersInfos() { CommandKey("i"); }
void OpenAlign() { CommandKey("l"); }
void OpenRama() { CommandKey("r"); }

// Surface Infos for the peptide: its name clicked in Layers Infos makes it
// current, then Tools > Compute Molecular Surface (by cavity, which opens
// Surface Infos).
void OpenSurfaceInfos() {
  ASSERT_NE(gLayerInfoSlot.window, nullptr);
  int x = 0, y = 0;
  GlobalPoint(gLayerInfoSlot.window, 30, 16 + 11 + 5, &x, &y);
  XdoRun(PointerTo(x, y) + " click 1");
  ASSERT_TRUE(TurnUntil([] { return gCurrentLayer == 1; }, 10));
  gSurfaceColoring = 0;
  ClickMenuItem(kToolsMenuId, 2);
  ASSERT_TRUE(TurnUntil([] { return gSurfaceInfoSlot.window != nullptr; }, 120)) << "Surface Infos opens";
}

// A load while Layers Infos is up: File > the first recent file, whose log
// opens.
void LoadARecentFile() {
  const int before = gLastLayer;
  ClickMenuItem(kFileMenuId, 23);
  ASSERT_TRUE(TurnUntil([before] { return gLastLayer == before + 1 && OpenTextWindowCount() > 0; }, 60));
}

// The ubiquitin made current by a click on its name in Layers Infos.
void MakeUbiquitinCurrent() {
  ASSERT_NE(gLayerInfoSlot.window, nullptr);
  int x = 0, y = 0;
  GlobalPoint(gLayerInfoSlot.window, 30, 16 + 5, &x, &y);
  XdoRun(PointerTo(x, y) + " click 1");
  ASSERT_TRUE(TurnUntil([] { return gCurrentLayer == 0; }, 10));
}

// Tools > Compute Energy (Force Field) on the ubiquitin: its report, a
// text window of 120 columns, opens with the tables up.
void OpenEnergyReport() {
  MakeUbiquitinCurrent();
  if (::testing::Test::HasFatalFailure()) return;
  const int before = OpenTextWindowCount();
  ScriptAnswerDialog(157, {1});
  ClickMenuItem(kToolsMenuId, 7);
  ASSERT_TRUE(TurnUntil([before] { return OpenTextWindowCount() > before; }, 60)) << "the energy report opens";
}

// Tools > Build Crystallographic Symmetry… on the ubiquitin (it has a
// cell): the list of the symmetry operators in a text window.
void OpenOperatorList() {
  MakeUbiquitinCurrent();
  if (::testing::Test::HasFatalFailure()) return;
  const int before = OpenTextWindowCount();
  ClickMenuItem(kToolsMenuId, 15);
  ASSERT_TRUE(TurnUntil([before] { return OpenTextWindowCount() > before; }, 20)) << "the operator list opens";
}

TEST_P(WindowsInFront, TablesOpenWholeInAnyOrder) {
  struct Row {
    const char* name;
    std::vector<void (*)()> steps;
  };
  const Row rows[] = {
      {"layers_then_panel", {OpenLayersInfos, OpenPanel}},
      {"panel_then_layers", {OpenPanel, OpenLayersInfos}},
      {"surface_with_layers", {OpenPanel, OpenLayersInfos, OpenSurfaceInfos}},
      {"log_with_layers", {OpenPanel, OpenLayersInfos, LoadARecentFile}},
      {"every_table", {OpenLayersInfos, OpenAlign, OpenRama, OpenPanel, OpenSurfaceInfos}},
      // Large text windows with four tables up: each goes where the screen
      // is free, made smaller where the free space is.
      {"reports_with_tables",
       {OpenLayersInfos, OpenAlign, OpenRama, OpenPanel, OpenSurfaceInfos, OpenEnergyReport, OpenOperatorList}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CloseTablesAndTexts();
    for (auto step : row.steps) {
      step();
      if (HasFatalFailure()) return;
    }
    Settle();
    Shot(row.name);
    ExpectNothingHidden();
  }
}

// A pick tool's button raises the view for picking, but the tables stay
// over it; Escape over the view ends the tool and its button comes up.
TEST_P(WindowsInFront, APickToolLeavesTheTablesOverTheView) {
  CloseTablesAndTexts();
  OpenLayersInfos();
  OpenSurfaceInfos();
  if (HasFatalFailure()) return;
  OpenAlign();
  OpenRama();
  OpenPanel();
  Settle();
  // The view in front of them all, as a click on it would put it.
  RaiseDisplayWindow(gDisplayWindowSlot.window);
  TurnFor(300);
  // The distance tool: the first pick tool, at h 143 to 175 of the toolbar.
  int x = 0, y = 0;
  GlobalPoint(gToolbarSlot.window, 159, 19, &x, &y);
  XdoRun(PointerTo(x, y) + " click 1");
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickDistance; }, 10));
  Settle();
  Shot("pick_tool");
  const int view = StackPlaceOfView();
  ASSERT_GE(view, 0);
  for (const Named& t : kTables) {
    if (!t.slot->window) continue;
    EXPECT_GT(StackPlaceOfSlot(*t.slot), view) << t.name << " under the 3D view";
  }
  EXPECT_GT(StackPlaceOfSlot(gToolbarSlot), view);
}

// Alt+W after two loads closes the logs, the one in front first, and the
// Control Panel stays; Shift+Alt+W with Layers Infos in front closes all
// layers, as the File menu shows.
TEST_P(WindowsInFront, AltWClosesTheLogInFront) {
  ASSERT_NE(gControlPanelSlot.window, nullptr);
  ASSERT_EQ(OpenTextWindowCount(), 2) << "one log per load";
  Shot("two_logs");
  // The second load's log is in front, over the Control Panel.
  EXPECT_GT(StackPlaceOfSlot(gTextWindows[1]), StackPlaceOfSlot(gControlPanelSlot));
  EXPECT_EQ(FrontWindow(), gTextWindows[1].window);
  CommandKey("w");
  EXPECT_EQ(OpenTextWindowCount(), 1);
  EXPECT_EQ(gTextWindows[1].window, nullptr) << "the log in front went first";
  EXPECT_NE(gControlPanelSlot.window, nullptr);
  CommandKey("w");
  EXPECT_EQ(OpenTextWindowCount(), 0);
  EXPECT_NE(gControlPanelSlot.window, nullptr);
  EXPECT_EQ(gLastLayer, 1);

  OpenLayersInfos();
  ASSERT_EQ(FrontWindow(), gLayerInfoSlot.window);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // were there a question about unsaved changes
  CommandKey("w", "shift");
  ASSERT_TRUE(TurnUntil([] { return gLastLayer < 0; }, 10)) << "Shift+Alt+W closes all layers";

  // A text left open where the view stood (a help text stands for an old
  // log), then a load from the File menu: the new view opens behind the
  // texts, so a click on the old text lands on it and Alt+W closes it, not
  // the layer.
  ASSERT_EQ(OpenDataTextFile("CtrlPanl.hlp"), 0);
  const int help = FindTextWindowSlot(FrontWindow());
  ASSERT_GE(help, 0);
  MoveWindow(static_cast<WindowPtr>(gTextWindows[help].window), gDisplayWindowSlot.left + 40,
             gDisplayWindowSlot.top + 40, true);
  Settle();
  LoadARecentFile();
  if (HasFatalFailure()) return;
  Settle();
  Shot("view_behind_texts");
  ASSERT_GE(StackPlaceOfView(), 0);
  for (int i = 0; i < kTextWindowCount; ++i) {
    if (!gTextWindows[i].window) continue;
    EXPECT_GT(StackPlaceOfSlot(gTextWindows[i]), StackPlaceOfView()) << "text window " << i << " over the view";
  }
  const Rect view = ViewRect(), text = ContentRect(gTextWindows[help]);
  Rect over;
  ASSERT_TRUE(SectRect(&view, &text, &over)) << "the text " << Text(text) << " over the view " << Text(view);
  // A point of that part that no other text window covers.
  int cx = -1, cy = -1;
  for (int i = 1; i < 8 && cx < 0; ++i)
    for (int j = 1; j < 8 && cx < 0; ++j) {
      const int x = over.left + (over.right - over.left) * j / 8, y = over.top + (over.bottom - over.top) * i / 8;
      bool covered = false;
      for (int t = 0; t < kTextWindowCount; ++t) {
        if (t == help || !gTextWindows[t].window) continue;
        Rect o = ContentRect(gTextWindows[t]);
        o.top = static_cast<int16_t>(o.top - kTitleBarHeight);
        covered = covered || (x >= o.left && x < o.right && y >= o.top && y < o.bottom);
      }
      if (!covered) {
        cx = x;
        cy = y;
      }
    }
  ASSERT_GE(cx, 0) << "the text shows over the view";
  // A click on a line of text acts on the line: on a help line, the note
  // naming what a line must hold, which the user closes (the answer to a
  // question that did not come goes first).
  ScriptClearAnswers();
  ScriptAnswerAlert(kNoteAlertId, 1);
  XdoRun(PointerTo(cx, cy) + " click 1");
  TurnFor(300);
  EXPECT_EQ(FrontWindow(), gTextWindows[help].window) << "the click lands on the text";
  const int texts = OpenTextWindowCount();
  CommandKey("w");
  EXPECT_EQ(gTextWindows[help].window, nullptr) << "Alt+W closes the text";
  EXPECT_EQ(OpenTextWindowCount(), texts - 1);
  EXPECT_EQ(gLastLayer, 0) << "the layer stays";
}

// A window and the title bar above it.
Rect FramedRect(const WindowSlot& s) {
  Rect r = ContentRect(s);
  r.top = static_cast<int16_t>(r.top - kTitleBarHeight);
  return r;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Two nucleotides of a DNA chain cut from the NMR entry: the chain's 5'
// nucleotide begins with O5' and has no phosphorus.
std::string WriteDinucleotideFile(const std::string& folder) {
  std::ifstream in(SharedStructure("1LCD.pdb"));
  const std::string path = folder + "/dna_5prime.pdb";
  std::ofstream out(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ENDMDL", 0) == 0) break;
    const bool wanted = line.rfind("ATOM", 0) == 0 && line.size() > 26 && line[21] == 'B' &&
                        (line.substr(22, 4) == "   1" || line.substr(22, 4) == "   2");
    if (wanted) out << line << "\n";
  }
  out << "END\n";
  return path;
}

// A structure file loaded as the next layer, as the command line loads it.
void LoadLayer(const std::string& path) {
  const int before = gLastLayer;
  gPath = path;
  OpenMoleculeFile(100, 0, 1);
  ASSERT_EQ(gLastLayer, before + 1) << path;
  Settle();
}

// Layers Infos in front of every log it meets, and no log hiding another
// whole.
void ExpectEveryRowAndLogInSight() {
  ASSERT_NE(gLayerInfoSlot.window, nullptr);
  const Rect infos = FramedRect(gLayerInfoSlot);
  const int infosPlace = StackPlaceOfSlot(gLayerInfoSlot);
  for (int i = 0; i < kTextWindowCount; ++i) {
    if (!gTextWindows[i].window) continue;
    const Rect t = FramedRect(gTextWindows[i]);
    if (Meet(infos, t)) {
      EXPECT_GT(infosPlace, StackPlaceOfSlot(gTextWindows[i]))
          << "log " << i << " " << Text(t) << " over Layers Infos " << Text(infos);
    }
    for (int j = 0; j < kTextWindowCount; ++j) {
      if (j == i || !gTextWindows[j].window) continue;
      if (StackPlaceOfSlot(gTextWindows[i]) > StackPlaceOfSlot(gTextWindows[j])) {
        EXPECT_FALSE(Inside(FramedRect(gTextWindows[j]), t))
            << "log " << i << " " << Text(t) << " hides log " << j << " " << Text(FramedRect(gTextWindows[j]));
      }
    }
  }
}

// Press and release typed for real while the program turns (the program
// tracks the press itself).
// An xdotool script run in the background while the program turns, until
// the script has ended (the program tracks presses itself, so it must turn
// while they are typed).
void XdoWhileTurning(const std::string& commands) {
  const std::string done = TestOutputDir() + "/xdotool_done";
  fs::remove(done);
  std::system(("(xdotool " + commands + "; touch '" + done + "') >/dev/null 2>&1 &").c_str());
  TurnUntil([&done] { return fs::exists(done); }, 20);
  TurnFor(200);
}

void ClickWhileTurning(int x, int y, const std::string& held = "") {
  const std::string down = held.empty() ? "" : " keydown " + held;
  const std::string up = held.empty() ? "" : " keyup " + held;
  XdoWhileTurning("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3" + down +
                  " mousedown 1 sleep 0.4 mouseup 1" + up);
  Settle();
}

// A plain click on the Control Panel's layer pop-up with the last layer
// current: the list opens on it, under the pointer, and would begin above
// the screen's top; it keeps the layer.
void PlainClickKeepsTheLastLayer() {
  gPendingCurrentLayer = gLastLayer;
  Settle();
  ASSERT_EQ(gCurrentLayer, gLastLayer);
  int x = 0, y = 0;
  GlobalPoint(gControlPanelSlot.window, 100, 8, &x, &y);
  ASSERT_LT(y - 1 - 12 * gLastLayer - 6, 0) << "the list has to move to lie on the screen";
  ClickWhileTurning(x, y);
  EXPECT_EQ(gCurrentLayer, gLastLayer) << "a plain click keeps the current layer";
}

// The flags of every group of every layer: the display marks among them.
std::vector<uint32_t> EveryGroupsFlags() {
  std::vector<uint32_t> flags;
  for (int l = 0; l <= gLastLayer; ++l)
    for (const auto& g : gLayer[l].groups) flags.push_back(g->flags);
  return flags;
}

// A double-click on the Control Panel's layer pop-up with the given layer
// current, where the list has to move (and the pointer with it) to lie on
// the screen: the second click acts on nothing or on the pop-up again, so
// the layer and every display mark stay, and the pointer is back where it
// was.
void DoubleClickKeepsEveryMark(int layer) {
  gPendingCurrentLayer = layer;
  ASSERT_TRUE(TurnUntil([layer] { return gCurrentLayer == layer && gRedrawFlags == 0; }, 10));
  const std::vector<uint32_t> before = EveryGroupsFlags();
  int x = 0, y = 0;
  GlobalPoint(gControlPanelSlot.window, 100, 8, &x, &y);
  ASSERT_LT(y - 1 - 12 * layer - 6, 0) << "the list has to move to lie on the screen";
  XdoWhileTurning("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click --repeat 2 --delay 120 1");
  TurnUntil([] { return gRedrawFlags == 0; }, 10);
  EXPECT_EQ(gCurrentLayer, layer) << "the layer stays";
  EXPECT_TRUE(EveryGroupsFlags() == before) << "a display mark changed";
  Window root = 0, child = 0;
  int px = -1, py = -1, wx = 0, wy = 0;
  unsigned mask = 0;
  Display* d = GetLatitudeDisplay();
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask);
  EXPECT_EQ(px, x) << "the pointer goes back";
  EXPECT_EQ(py, y) << "the pointer goes back";
}

TEST_P(WindowsInFront, ManyLayersKeepTheirPopUpsInfosAndLogsInSight) {
  // Layers Infos while two logs are up, then loads that each open a log:
  // the table grows under the logs placed beside it while it was short.
  OpenLayersInfos();
  ASSERT_NE(gLayerInfoSlot.window, nullptr);
  ASSERT_NE(gControlPanelSlot.window, nullptr);
  const std::string dna = WriteDinucleotideFile(box_->root);
  const int dnaLayer = gLastLayer + 1;
  for (const std::string& file : {dna, SharedStructure("pept.pdb"), SharedStructure("pept.pdb"),
                                  SharedStructure("pept.pdb")}) {
    LoadLayer(file);
    if (HasFatalFailure()) return;
    ExpectEveryRowAndLogInSight();
  }
  ASSERT_EQ(gLastLayer, 5);
  Shot("six_layers");
  PlainClickKeepsTheLastLayer();
  if (HasFatalFailure()) return;

  // Seven, then nine layers (no more logs: the text windows would run out),
  // with a double-click on the pop-up: with the seventh current its second
  // click would otherwise land on the title row of a column, with the ninth
  // on the first group's row.
  gShowLoadLog = 0;
  LoadLayer(SharedStructure("pept.pdb"));
  if (HasFatalFailure()) return;
  DoubleClickKeepsEveryMark(6);
  if (HasFatalFailure()) return;
  for (int i = 0; i < 2; ++i) {
    LoadLayer(SharedStructure("pept.pdb"));
    if (HasFatalFailure()) return;
  }
  ExpectEveryRowAndLogInSight();
  PlainClickKeepsTheLastLayer();
  if (HasFatalFailure()) return;
  DoubleClickKeepsEveryMark(8);
  if (HasFatalFailure()) return;
  // The moved list still chooses by a drag: its first row, at the top.
  {
    int x = 0, y = 0;
    GlobalPoint(gControlPanelSlot.window, 100, 8, &x, &y);
    XdoWhileTurning("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.3 mousedown 1 sleep 0.4 mousemove " + std::to_string(x) + " 7 sleep 0.4 mouseup 1");
    Settle();
    EXPECT_EQ(gCurrentLayer, 0) << "the first row chosen by a drag";
  }

  // Option-click on the 5' nucleotide's name in the Control Panel: the
  // view centres on an atom the nucleotide has.
  gPendingCurrentLayer = dnaLayer;
  Settle();
  ASSERT_EQ(gCurrentLayer, dnaLayer);
  const GroupRecord& first = *gLayer[dnaLayer].groups[0];
  ASSERT_GT(first.atomCount, 1);
  ASSERT_TRUE(IsUnplaced(first.atom(1)[0])) << "the 5' nucleotide has no phosphorus";
  const double before[3] = {gViewFrame.m[3][0], gViewFrame.m[3][1], gViewFrame.m[3][2]};
  int x = 0, y = 0;
  GlobalPoint(gControlPanelSlot.window, 40, 68 + 6, &x, &y);
  ClickWhileTurning(x, y, "alt");
  EXPECT_EQ(gCenterLayer, dnaLayer);
  EXPECT_EQ(gCenterGroup, 0);
  ASSERT_GE(gCenterAtom, 0);
  ASSERT_LT(gCenterAtom, first.atomCount);
  const double* atom = first.atom(gCenterAtom);
  EXPECT_FALSE(IsUnplaced(atom[0]));
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(gViewFrame.m[3][k], atom[k]) << "the view's centre, axis " << k;
  EXPECT_FALSE(before[0] == atom[0] && before[1] == atom[1] && before[2] == atom[2]) << "the centre moved";
  Shot("nine_layers");
}

// The share of dark pixels in a rectangle of a window.
double DarkShare(void* window, const Rect& r) {
  std::vector<RGBColor> px;
  if (!ScriptReadScreenPixels(static_cast<WindowPtr>(window), r, &px) || px.empty()) return -1;
  const auto dark = std::count_if(px.begin(), px.end(), [](const RGBColor& c) {
    return c.red < 0x6000 && c.green < 0x6000 && c.blue < 0x6000;
  });
  return static_cast<double>(dark) / static_cast<double>(px.size());
}

// A log of 1,200 lines whose last line is longer than the screen is wide
// (its width must come from every line, not the first thousand).
constexpr int kLongLogLastLine = 190;
std::string WriteLongLog(const std::string& folder) {
  const std::string path = folder + "/long_log.txt";
  std::ofstream out(path);
  for (int i = 1; i < 1200; ++i) out << "note " << i << ": a line of the log of ordinary width\n";
  std::string last = "last line, ";
  while (static_cast<int>(last.size()) < kLongLogLastLine - 5) last += "wide ";
  last.resize(kLongLogLastLine - 5);
  out << last << "(end)\n";
  return path;
}

// A window's size box dragged sideways to the screen's column toX, with
// real press, move and release while the program turns.
void DragSizeBoxTo(const WindowSlot& s, int toX) {
  int x = 0, y = 0;
  GlobalPoint(s.window, s.bounds.right - 5, s.bounds.bottom - 5, &x, &y);
  XdoWhileTurning("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                  std::to_string(toX) + " " + std::to_string(y) + " sleep 0.3 mouseup 1");
}

TEST_P(WindowsInFront, ANarrowedReportScrollsToItsLastColumnAndLine) {
  const std::string log = WriteLongLog(box_->root);
  const struct {
    const char* name;
    std::function<void()> open;
  } rows[] = {
      {"report", [] { OpenLayersInfos(); OpenAlign(); OpenRama(); OpenPanel(); OpenEnergyReport(); }},
      {"long_log", [&log] { ASSERT_EQ(OpenTextFileWindow(log), 0); }},
  };
  int slot = -1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CloseTablesAndTexts();
    row.open();
    if (HasFatalFailure()) return;
    Settle();
    slot = FindTextWindowSlot(FrontWindow());
    ASSERT_GE(slot, 0);
    const WindowSlot& s = gTextWindows[slot];
    const TextWindowData& d = gTextWindowData[slot];
    const int width = s.bounds.right, height = s.bounds.bottom;
    Shot(std::string(row.name) + "_narrowed");
    ASSERT_LT(width, d.width * 7 + 25) << "the text is wider than its window";
    ASSERT_NE(s.scrollBar, nullptr) << "a sideways scroll bar";
    ASSERT_GT(d.lineCount, 0u);

    // The sideways bar's right arrow held until the text stops: its last
    // column shows left of the scroll bar.
    auto* bar = static_cast<ControlHandle>(s.scrollBar);
    const int most = GetControlMaximum(bar);
    int x = 0, y = 0;
    GlobalPoint(s.window, width - 15 - 8, height - 7, &x, &y);
    for (int tries = 0; tries < 20 && d.firstColumn < most; ++tries) {
      XdoRun(PointerTo(x, y) + " click --repeat 20 --delay 20 1");
      TurnFor(300);
    }
    EXPECT_EQ(d.firstColumn, most);
    EXPECT_GE(d.firstColumn + (width - 15 - 10) / 7, d.width) << "every column reached";
    // The end key with the pointer anywhere (here over the toolbar): the
    // last line shows above the sideways bar.
    int tx = 0, ty = 0;
    GlobalPoint(gToolbarSlot.window, 300, 47, &tx, &ty);
    // On a busy machine the program may take the key late: pressed again
    // (the end stays the end) until the text got there.
    for (int tries = 0; tries < 3 && d.firstLine != d.maxFirstLine; ++tries) {
      XdoRun(PointerTo(tx, ty) + " key End");
      TurnUntil([&d] { return d.firstLine == d.maxFirstLine; }, 4);
    }
    EXPECT_EQ(d.firstLine, d.maxFirstLine);
    EXPECT_GE(d.firstLine + s.visibleCount, d.lineCount) << "the last line reached";
    EXPECT_LE(9 + 10 * static_cast<int>(d.lineCount - 1 - d.firstLine) + 2, height - 15) << "above the sideways bar";
    Settle();
    Shot(std::string(row.name) + "_last_column");
    // Text shows in the text area; none runs over the scroll bars: their
    // tracks look the same with the text's first columns and lines shown,
    // where its long lines reach past the window's edge.
    Rect area, right, bottom;
    SetRect(&area, 0, 0, width - 15, height - 15);
    SetRect(&right, width - 13, 20, width - 2, height - 40);
    SetRect(&bottom, 20, height - 13, width - 40, height - 2);
    EXPECT_GT(DarkShare(s.window, area), 0.0) << "text is drawn";
    const double rightShare = DarkShare(s.window, right), bottomShare = DarkShare(s.window, bottom);
    ScrollTextColumns(slot, -most);
    ScrollTextWindow(slot, -static_cast<int64_t>(d.maxFirstLine));
    TurnFor(300);
    EXPECT_EQ(d.firstColumn, 0);
    EXPECT_NEAR(DarkShare(s.window, right), rightShare, 0.03) << "the scroll bar holds no text";
    EXPECT_NEAR(DarkShare(s.window, bottom), bottomShare, 0.03) << "the sideways bar holds no text";
  }

  // The log, the last row: as wide as its last line; its size box narrows
  // it below the width it opened at, and widens it no further than the
  // screen's edge.
  const WindowSlot& s = gTextWindows[slot];
  EXPECT_EQ(gTextWindowData[slot].width, kLongLogLastLine) << "the width comes from every line";
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  const int opened = s.bounds.right;
  DragSizeBoxTo(s, ContentRect(s).right - 5 - 150);
  EXPECT_EQ(s.bounds.right, opened - 150) << "narrowed below the width it opened at";
  DragSizeBoxTo(s, screenW - 1);
  Shot("long_log_widened");
  EXPECT_EQ(ContentRect(s).right, screenW) << "widened to the screen's edge and no further";
  EXPECT_EQ(s.bounds.right, ContentRect(s).right - ContentRect(s).left);
}

// Keys act on the window in front, wherever the pointer rests; a click
// brings its window to the front, the 3D view over the logs it lay
// behind too.
// A point of the 3D view where the view itself is on top.
bool ViewPointInSight(int* x, int* y) {
  Display* d = GetLatitudeDisplay();
  if (!gDisplayArea || !XtIsRealized(gDisplayArea)) return false;
  const Window view = TopLevelOf(d, XtWindow(gDisplayArea));
  const Rect r = ViewRect();
  for (int i = 7; i >= 1; --i)
    for (int j = 7; j >= 1; --j) {
      const int px = r.left + (r.right - r.left) * j / 8, py = r.top + (r.bottom - r.top) * i / 8;
      int tx = 0, ty = 0;
      Window child = 0;
      XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), px, py, &tx, &ty, &child);
      if (child == view) {
        *x = px;
        *y = py;
        return true;
      }
    }
  return false;
}

TEST_P(WindowsInFront, KeysActOnTheWindowInFront) {
  ASSERT_NE(gControlPanelSlot.window, nullptr);
  ASSERT_EQ(OpenTextWindowCount(), 2);
  // The keys of the view's own typed over the view with a log in front, as
  // after every load: Right and Left step the centred residue, Tab the drag
  // tool; the log stays in front.
  {
    WindowPtr log = FrontWindow();
    ASSERT_GE(FindTextWindowSlot(log), 0) << "a log in front";
    int kx = 0, ky = 0;
    ASSERT_TRUE(ViewPointInSight(&kx, &ky));
    gCenterLayer = 0;
    gCenterGroup = 10;
    const int tool = gToolbarTool;
    const struct {
      const char* key;
      std::function<bool()> acted;
    } keys[] = {{"Right", [] { return gCenterGroup == 11; }},
                {"Left", [] { return gCenterGroup == 10; }},
                {"Tab", [tool] { return gToolbarTool == (tool >= 3 || tool < 1 ? 1 : tool + 1); }}};
    for (const auto& k : keys) {
      SCOPED_TRACE(k.key);
      XdoRun(PointerTo(kx, ky) + " key " + k.key);
      EXPECT_TRUE(TurnUntil(k.acted, 5)) << "the view acts on the key";
      EXPECT_EQ(FrontWindow(), log);
    }
  }
  // A click in the Control Panel (between its header and its rows), then
  // one on the first log: Alt+W closes that log, the panel stays.
  int x = 0, y = 0;
  GlobalPoint(gControlPanelSlot.window, 150, 40, &x, &y);
  XdoRun(PointerTo(x, y) + " click 1");
  TurnFor(300);
  EXPECT_EQ(FrontWindow(), gControlPanelSlot.window);
  const Rect log0 = ContentRect(gTextWindows[0]);
  int lx = log0.left + 30, ly = log0.top + 5;
  for (int t = 1; t < kTextWindowCount; ++t)  // a point of the log no other covers
    if (gTextWindows[t].window && StackPlaceOfSlot(gTextWindows[t]) > StackPlaceOfSlot(gTextWindows[0])) {
      const Rect o = FramedRect(gTextWindows[t]);
      if (lx >= o.left && lx < o.right && ly >= o.top && ly < o.bottom) ly = log0.bottom - 5;
    }
  ScriptAnswerAlert(kNoteAlertId, 1);  // the note a click on a log line gives
  XdoRun(PointerTo(lx, ly) + " click 1");
  TurnFor(300);
  EXPECT_EQ(FrontWindow(), gTextWindows[0].window) << "the click brings the log to the front";
  CommandKey("w");
  EXPECT_EQ(gTextWindows[0].window, nullptr) << "Alt+W closes the log in front";
  EXPECT_NE(gControlPanelSlot.window, nullptr);

  // A long text in front (a structure file); End and Home typed with the
  // pointer over the Control Panel, over the 3D view and over the menu bar
  // scroll it, not the panel.
  ASSERT_EQ(OpenTextFileWindow(SharedStructure("1ubq.pdb")), 0);
  const int help = FindTextWindowSlot(FrontWindow());
  ASSERT_GE(help, 0);
  Settle();
  ASSERT_GT(gTextWindowData[help].maxFirstLine, 0u);
  int px = 0, py = 0, vx = 0, vy = 0;
  GlobalPoint(gControlPanelSlot.window, 150, 40, &px, &py);
  const Rect view = ViewRect();
  vx = view.right - 20;
  vy = view.bottom - 20;
  Widget title = XtNameToWidget(GetTopLevelShell(), ("*title" + std::to_string(kFileMenuId)).c_str());
  int mx = 0, my = 0;
  ASSERT_TRUE(WidgetPoint(title, &mx, &my));
  mx += 300;  // the bar right of the titles
  const struct {
    const char* where;
    int x, y;
  } places[] = {{"over the Control Panel", px, py}, {"over the 3D view", vx, vy}, {"over the menu bar", mx, my}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    XdoRun(PointerTo(place.x, place.y) + " key End");
    TurnFor(400);
    EXPECT_EQ(gTextWindowData[help].firstLine, gTextWindowData[help].maxFirstLine) << "End";
    XdoRun(PointerTo(place.x, place.y) + " key Home");
    TurnFor(400);
    EXPECT_EQ(gTextWindowData[help].firstLine, 0u) << "Home";
    EXPECT_EQ(FrontWindow(), gTextWindows[help].window);
  }
  // Alt+O over the menu bar: the open box comes up (and is cancelled).
  bool asked = false;
  SetStandardFileShownHook([&] {
    asked = true;
    PressStandardFileButton(false);
  });
  XdoRun(PointerTo(mx, my) + " keydown alt key o keyup alt");
  TurnUntil([&] { return asked; }, 10);
  SetStandardFileShownHook(nullptr);
  EXPECT_TRUE(asked) << "Alt+O over the menu bar";

  // The text over the 3D view, reaching beyond its right edge; a click on
  // the view beside it, or on the view's toolbar, brings the view in front
  // of the text (a part of the text stays in sight), and Alt+W then closes
  // the current layer.
  // The window's width follows its text and the room it found when it
  // opened, which differ from one checkout's folder to another: it goes
  // where its right edge stands 60 pixels beyond the view's, whatever that
  // width.
  const Rect before = FramedRect(gTextWindows[help]);
  const int width = before.right - before.left;
  MoveWindow(static_cast<WindowPtr>(gTextWindows[help].window), view.right + 60 - width, view.top + 60, false);
  Settle();
  const Rect text = FramedRect(gTextWindows[help]);
  ASSERT_TRUE(Meet(text, view));
  ASSERT_GE(std::min<int>(text.right, GetParam().width) - view.right, 40)
      << "the text reaches beyond the view (text " << text.left << " to " << text.right << ", view to " << view.right
      << ")";
  int bx = 0, by = 0;
  GlobalPoint(gToolbarSlot.window, 300, 47, &bx, &by);  // beside the status band: a click there does nothing else
  const struct {
    const char* what;
    bool onView;
  } clicks[] = {{"the toolbar", false}, {"the view", true}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.what);
    SelectWindow(static_cast<WindowPtr>(gTextWindows[help].window));
    Settle();
    ASSERT_GT(StackPlaceOfSlot(gTextWindows[help]), StackPlaceOfView());
    int cx = bx, cy = by;
    if (click.onView) {
      ASSERT_TRUE(ViewPointInSight(&cx, &cy));
    }
    XdoRun(PointerTo(cx, cy) + " click 1");
    TurnFor(400);
    Settle();
    EXPECT_GT(StackPlaceOfView(), StackPlaceOfSlot(gTextWindows[help])) << "the view in front of the text";
    EXPECT_EQ(KeyWindow(), gDisplayWindowSlot.window);
  }
  Shot("view_clicked");
  const int layers = gLastLayer;
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // were there a question about unsaved changes
  CommandKey("w");
  TurnUntil([layers] { return gLastLayer < layers; }, 10);
  EXPECT_EQ(gLastLayer, layers - 1) << "Alt+W closes the current layer";
  EXPECT_NE(gTextWindows[help].window, nullptr) << "the text behind the view stays";

  // A short report wholly inside the view's area (the panel's help, made
  // small) and a click in the view beside it: the report stays over the
  // view, in sight, while the text reaching beyond the view goes behind it.
  ASSERT_EQ(OpenDataTextFile("CtrlPanl.hlp"), 0);
  const int report = FindTextWindowSlot(FrontWindow());
  ASSERT_GE(report, 0);
  TextWindowGrown(report, 300, 150);
  MoveWindow(static_cast<WindowPtr>(gTextWindows[report].window), view.left + 30, view.top + 30, true);
  Settle();
  const Rect reportRect = ContentRect(gTextWindows[report]);
  ASSERT_TRUE(Inside(FramedRect(gTextWindows[report]), view)) << Text(reportRect) << " in " << Text(view);
  std::vector<RGBColor> shown, after;
  ASSERT_TRUE(ScriptReadRootPixels(reportRect, &shown));
  int rx = 0, ry = 0;
  ASSERT_TRUE(ViewPointInSight(&rx, &ry));
  XdoRun(PointerTo(rx, ry) + " click 1");
  TurnFor(400);
  Shot("report_over_view");
  EXPECT_EQ(KeyWindow(), gDisplayWindowSlot.window) << "the click is the view's";
  EXPECT_GT(StackPlaceOfSlot(gTextWindows[report]), StackPlaceOfView()) << "the report stays over the view";
  EXPECT_LT(StackPlaceOfSlot(gTextWindows[help]), StackPlaceOfView()) << "the text reaching beyond goes behind";
  ASSERT_TRUE(ScriptReadRootPixels(reportRect, &after));
  const Rect none{0, 0, 0, 0};
  EXPECT_GE(SameShareOutside(reportRect, shown, after, none), 0.98) << "the report shows as before";

  // Window > Text, chosen once per open text window, brings each to the
  // front in turn, over the view; Alt+W then closes the text in front.
  const int texts = OpenTextWindowCount();
  std::vector<void*> fronts;
  for (int i = 0; i < texts; ++i) {
    ClickMenuItem(kWindMenuId, 12);
    const int t = FindTextWindowSlot(FrontWindow());
    ASSERT_GE(t, 0) << "a text window in front";
    EXPECT_GT(StackPlaceOfSlot(gTextWindows[t]), StackPlaceOfView()) << "text window " << t << " over the view";
    if (std::find(fronts.begin(), fronts.end(), gTextWindows[t].window) == fronts.end())
      fronts.push_back(gTextWindows[t].window);
  }
  EXPECT_EQ(static_cast<int>(fronts.size()), texts) << "every text window came to the front";
  const int layersLeft = gLastLayer;
  CommandKey("w");
  EXPECT_EQ(OpenTextWindowCount(), texts - 1) << "Alt+W closes the text in front";
  EXPECT_EQ(gLastLayer, layersLeft);
  // Window > Toolbar brings the view up with it, as a click on the toolbar.
  ClickMenuItem(kWindMenuId, 1);
  EXPECT_EQ(KeyWindow(), gDisplayWindowSlot.window);
  if (gTextWindows[help].window) {
    EXPECT_LT(StackPlaceOfSlot(gTextWindows[help]), StackPlaceOfView()) << "the view over the text again";
  }
}

// The pixels of a toolbar cell (window coordinates) as X shows them.
std::vector<RGBColor> ToolbarCell(int left, int top, int right, int bottom) {
  Rect r;
  SetRect(&r, left, top, right, bottom);
  std::vector<RGBColor> px;
  ScriptReadScreenPixels(static_cast<WindowPtr>(gToolbarSlot.window), r, &px);
  return px;
}

// The pick tools' buttons: tool i at h 143 + 32 i, rows 3 to 35.
std::vector<RGBColor> ToolButton(int tool) { return ToolbarCell(143 + 32 * tool, 3, 175 + 32 * tool, 35); }

int ChainAGroup(int layer, int number) {
  for (int i = 0; i < gLayer[layer].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[layer].groups[i];
    if (std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// Escape typed for real over the middle of the 3D view.
void EscapeOverTheView() {
  int x = 0, y = 0;
  ASSERT_TRUE(WidgetPoint(gDisplayArea, &x, &y));
  XdoRun(PointerTo(x, y) + " key Escape");
  TurnFor(500);
}

TEST(ToolButtons, ComeUpWhenTheirEditEndsAndTheArrowsKeepClearOfTheStatus) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  ProgramSandbox box("tool_buttons");
  box.Export();
  ScriptSetModalTimeout(10000);
  gShowLoadLog = 0;
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb"), SharedStructure("pept.pdb"),
                                   SharedStructure("pept.pdb")}),
            kRunEventLoop);
  InProcessProgramGuard guard;
  Settle();
  SelectWindow(static_cast<WindowPtr>(gToolbarSlot.window));
  Settle();
  const std::vector<RGBColor> mutateUp = ToolButton(7), torsionUp = ToolButton(8);
  const int lys = ChainAGroup(0, 48);
  ASSERT_GE(lys, 0);

  struct Row {
    const char* what;
    int tool;
    std::function<void()> begin;
    std::function<void()> end;  // real keys, or what closes the layer
  };
  const Row rows[] = {
      {"Escape ends a mutation after Discard", 7,
       [lys] {
         StartAlignMutation(0, lys);
         gRedrawFlags |= kRedrawRotamerStatus;  // the status line the Mutate tool shows
       },
       [] {
         ScriptAnswerAlert(197, 2);  // Discard
         EscapeOverTheView();
       }},
      {"Escape ends a torsion edit after Accept", 8,
       [lys] {
         gTorsionLayer = 0;
         gTorsionGroup = lys;
         gTorsionHetBond = 0;
         BeginTorsionEdit();
       },
       [] {
         ScriptAnswerAlert(197, 1);  // Accept
         EscapeOverTheView();
       }},
      {"the Mutate button ends a mutation after Discard", 7,
       [lys] {
         StartAlignMutation(0, lys);
         gRedrawFlags |= kRedrawRotamerStatus;
       },
       [] {
         ScriptAnswerAlert(197, 2);  // Discard
         int x = 0, y = 0;
         GlobalPoint(gToolbarSlot.window, 143 + 32 * 7 + 16, 19, &x, &y);
         XdoRun(PointerTo(x, y) + " click 1");
         TurnFor(300);
       }},
      {"closing its layer ends a torsion edit", 8,
       [] {
         gTorsionLayer = 2;
         gTorsionGroup = 3;  // the peptide's Trp4
         gTorsionHetBond = 0;
         BeginTorsionEdit();
       },
       [] {
         CloseLayer(2);
         gPendingCurrentLayer = 0;
       }},
      {"closing its layer ends a mutation", 7, [] { StartAlignMutation(1, 2); },
       [] {
         CloseLayer(1);
         gPendingCurrentLayer = 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<RGBColor>& up = row.tool == 7 ? mutateUp : torsionUp;
    row.begin();
    Settle();
    ASSERT_TRUE(row.tool == 7 ? gMutationActive != 0 : gTorsionActive != 0);
    EXPECT_FALSE(ToolButton(row.tool) == up) << "the button is drawn pressed while the edit runs";
    row.end();
    Settle();
    EXPECT_EQ(gMutationActive, 0);
    EXPECT_EQ(gTorsionActive, 0);
    EXPECT_TRUE(ToolButton(row.tool) == up) << "the button is drawn up once the edit ended";
    // The edit's status line and arrows went with it: no red is left in the
    // status band nor where the rotamer and torsion arrows stood, above, in
    // and below the band.
    EXPECT_FALSE(gResultText.starts_with("R: ") || gResultText.starts_with("rotamer") ||
                 gResultText.starts_with("torsion"))
        << gResultText;
    const std::vector<RGBColor> marks = ToolbarCell(223, 0, 500, kToolbarHeight);
    const RGBColor red{65535, 0, 0};
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [&](const RGBColor& c) { return SameColor(c, red); }), 0)
        << "red pixels left where the arrows stood" << [&] {
             std::string at;
             for (size_t i = 0; i < marks.size() && at.size() < 120; ++i)
               if (SameColor(marks[i], red))
                 at += " (" + std::to_string(223 + i % 277) + "," + std::to_string(i / 277) + ")";
             return at;
           }();
  }

  // A mutation, then the phi/psi read-out's long line in the status band:
  // the rotamer arrows stand after its end, and a click on them steps the
  // rotamer.
  StartAlignMutation(0, lys);
  Settle();
  ASSERT_TRUE(gMutationActive);
  ASSERT_GT(gRotamerCount, 1);
  gResultText = "w = -179.9  phi = -157.6  psi = 170.1";
  DrawPromptLine();
  TurnFor(200);
  GrafPtr keep;
  GetPort(&keep);
  SetPort(static_cast<WindowPtr>(gToolbarSlot.window));
  TextSize(10);
  const int textEnd = 195 + 28 + StringWidth(gResultText);
  SetPort(keep);
  const int arrows = RotamerArrowsLeft();
  EXPECT_GT(arrows, textEnd) << "the arrows start after the text";
  // The text's last characters are red on the band, and nothing else is
  // drawn over them.
  std::system(("import -window root '" + TestOutputDir() + "/rotamer_arrows.png' 2>/dev/null").c_str());
  const int index = gRotamerIndex;
  int x = 0, y = 0;
  GlobalPoint(gToolbarSlot.window, arrows + 20, 43, &x, &y);
  XdoRun(PointerTo(x, y) + " click 1");
  ASSERT_TRUE(TurnUntil([index] { return gRotamerIndex != index; }, 10)) << "the forward arrow steps the rotamer";
  ScriptAnswerAlert(197, 2);
  EscapeOverTheView();
  Settle();
  EXPECT_EQ(gMutationActive, 0);

  ScriptSetModalTimeout(0);
  ScriptClearAnswers();
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

Rect BoxOnScreen(WindowPtr w) {
  Rect r{0, 0, 0, 0};
  GetWindowContentGlobal(w, &r);
  return r;
}

// The peptide with a side-chain atom missing and an unknown residue on ATOM
// lines: its load gives three notes (treated as HETATM, no CONECT, side
// chain rebuilt), the second taller than the third.
std::string WriteThreeNotesFile(const std::string& folder) {
  std::ifstream in(SharedStructure("pept.pdb"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const bool trp4Cd1 = line.rfind("ATOM", 0) == 0 && line.size() > 26 && line.substr(17, 3) == "TRP" &&
                         line.substr(22, 4) == "   4" && line.substr(12, 4) == " CD1";
    if (!trp4Cd1) lines.push_back(line);
  }
  size_t last = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("ATOM", 0) == 0 || lines[i].rfind("HETATM", 0) == 0) last = i;
  const std::vector<std::string> unknown = {
      "ATOM    900  C1  XYZ B  50      10.000  10.000  10.000  1.00 20.00           C",
      "ATOM    901  C2  XYZ B  50      11.500  10.000  10.000  1.00 20.00           C",
      "ATOM    902  O3  XYZ B  50      12.200  11.100  10.000  1.00 20.00           O"};
  lines.insert(lines.begin() + static_cast<long>(last) + 1, unknown.begin(), unknown.end());
  const std::string path = folder + "/notes.pdb";
  std::ofstream out(path);
  for (const std::string& l : lines) out << l << "\n";
  return path;
}

void PostReturn() {
  EventRecord e{};
  e.what = keyDown;
  e.message = '\r';
  ScriptPostEvent(e);
}

TEST(KeysOverTheView, BoxesOpenedByAKeyCloseWithoutAGhostAndTheirPopUpsWork) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  ProgramSandbox box("keys_over_the_view");
  box.Export();
  ScriptSetModalTimeout(15000);
  gShowLoadLog = 0;
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  InProcessProgramGuard guard;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (gTextWindows[i].window) CloseTextWindow(i);
  Settle();
  const std::string shots = TestOutputDir() + "/windows_in_front";
  fs::create_directories(shots);
  const Rect view = ViewRect();
  ASSERT_GT(view.right - view.left, 200);
  std::vector<RGBColor> before;
  ASSERT_TRUE(ScriptReadRootPixels(view, &before));
  int vx = 0, vy = 0;
  ASSERT_TRUE(WidgetPoint(gDisplayArea, &vx, &vy, 0.5, 0.85));

  // Alt+O over the view, the file named in the box, three notes.
  const std::string notes = WriteThreeNotesFile(box.root);
  SetStandardFileShownHook([&] {
    SetStandardFileText(notes);
    PressStandardFileButton(true);
  });
  int shown = 0;
  Rect second{0, 0, 0, 0}, third{0, 0, 0, 0};
  double same = -1;
  ScriptSetModalShownHook([&](WindowPtr dialog) {
    ++shown;
    if (shown == 2) second = BoxOnScreen(dialog);
    if (shown == 3) {
      third = BoxOnScreen(dialog);
      for (int t = 0; t < 1500; t += 50) {  // as long as a user reads the note
        ScriptPump(50);
        ServeWindowsWhileModal();
      }
      Rect strip;
      SectRect(&second, &view, &strip);
      std::vector<RGBColor> now, then;
      if (ScriptReadRootPixels(strip, &now)) {
        const int w = view.right - view.left;
        for (int y = strip.top; y < strip.bottom; ++y)
          for (int x = strip.left; x < strip.right; ++x)
            then.push_back(before[static_cast<size_t>(y - view.top) * w + (x - view.left)]);
        same = SameShareOutside(strip, then, now, third);
      }
      std::system(("import -window root '" + shots + "/third_note.png' 2>/dev/null").c_str());
    }
    PostReturn();
  });
  XdoRun(PointerTo(vx, vy) + " keydown alt key o keyup alt");
  ASSERT_TRUE(TurnUntil([] { return gLastLayer == 1; }, 60));
  Settle();
  SetStandardFileShownHook(nullptr);
  ScriptSetModalShownHook(nullptr);
  ASSERT_EQ(shown, 3) << "three notes in a row";
  ASSERT_GT(second.bottom - second.top, third.bottom - third.top) << "the second note is the taller";
  EXPECT_GE(same, 0.98) << "the part of the view the second note covered shows the view again";

  // Alt+D over the view: the dialog's Reference pop-up chosen by press,
  // drag and release. Pictures of the screen before the press and after
  // the release are taken meanwhile; the list's place must look as before.
  const std::string press = shots + "/popup_before.png", release = shots + "/popup_after.png";
  fs::remove(press);
  fs::remove(release);
  Rect field{0, 0, 0, 0};
  int shownBoxes = 0;
  ScriptSetModalShownHook([&](WindowPtr dialog) {
    if (++shownBoxes > 1) {  // the note the RMS of the chosen layers may give
      PostReturn();
      return;
    }
    field = GetDialogItemRect(dialog, 11);
    Point tl, br;
    SetPt(&tl, field.left, field.top);
    SetPt(&br, field.right, field.bottom);
    GrafPtr keep;
    GetPort(&keep);
    SetPort(dialog);
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    SetPort(keep);
    SetRect(&field, tl.h, tl.v, br.h, br.v);
    const int x = (field.left + field.right) / 2, y = (field.top + field.bottom) / 2;
    // The second row of the list: rows of 12 pixels below a 1-pixel frame.
    const int row2 = field.top + 1 + 12 + 6;
    const std::string script = "(import -window root '" + press + "'; xdotool mousemove " + std::to_string(x) + " " +
                               std::to_string(y) + " sleep 0.3 mousedown 1 sleep 0.5 mousemove " + std::to_string(x) +
                               " " + std::to_string(row2) + " sleep 0.6 mouseup 1 sleep 0.8; import -window root '" +
                               release + "'; xdotool key Return) >/dev/null 2>&1 &";
    std::system(script.c_str());
  });
  gFitReferenceLayer = 0;
  gFitMovingLayer = 1;
  for (int l = 0; l <= gLastLayer; ++l)  // the RMS is over the selected groups
    for (auto& g : gLayer[l].groups) g->flags |= kGroupSelected;
  XdoRun(PointerTo(vx, vy) + " keydown alt key d keyup alt");
  ASSERT_TRUE(TurnUntil([&] { return fs::exists(release) && !ModalDialogActive(); }, 30));
  Settle();
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(gFitReferenceLayer, 1) << "the second row chosen by the drag";
  // The list lay under the field: 2 rows of 12 pixels.
  Rect list;
  SetRect(&list, field.left, field.bottom + 2, field.right, field.top + 26);
  std::vector<RGBColor> a, b;
  auto read = [](const std::string& png, const Rect& r, std::vector<RGBColor>* out) {
    const std::string ppm = png + ".ppm";
    std::system(("convert '" + png + "' -crop " + std::to_string(r.right - r.left) + "x" +
                 std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top) +
                 " -depth 8 '" + ppm + "' 2>/dev/null")
                    .c_str());
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    for (int i = 0; i < w * h && in; ++i) {
      unsigned char rgb[3];
      in.read(reinterpret_cast<char*>(rgb), 3);
      out->push_back(RGBColor{static_cast<uint16_t>(rgb[0] * 257), static_cast<uint16_t>(rgb[1] * 257),
                              static_cast<uint16_t>(rgb[2] * 257)});
    }
    fs::remove(ppm);
  };
  read(press, list, &a);
  read(release, list, &b);
  ASSERT_GT(list.bottom, list.top) << "the field " << Text(field);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  Rect none{0, 0, 0, 0};
  EXPECT_GE(SameShareOutside(list, a, b, none), 0.95) << "the list is gone once the button is up";

  // A plain click (press and release, no move) on the Moving field, which
  // shows the second layer (the current one): the list opens on that
  // layer, highlighted under the pointer with the first layer's row above
  // it, and the value stays. The picture is taken while the button is held.
  const std::string held = shots + "/popup_held.png";
  fs::remove(held);
  Point at{};
  int boxes = 0;
  ScriptSetModalShownHook([&](WindowPtr dialog) {
    if (++boxes > 1) {  // the note the RMS of the chosen layers may give
      PostReturn();
      return;
    }
    Rect f = GetDialogItemRect(dialog, 12);
    SetPt(&at, static_cast<int16_t>(f.left + 3), static_cast<int16_t>((f.top + f.bottom) / 2));
    GrafPtr keep;
    GetPort(&keep);
    SetPort(dialog);
    LocalToGlobal(&at);
    SetPort(keep);
    const std::string script = "(xdotool mousemove " + std::to_string(at.h + 40) + " " + std::to_string(at.v) +
                               " sleep 0.3 mousedown 1 sleep 0.6; import -window root '" + held +
                               "'; xdotool mouseup 1 sleep 0.5 key Return) >/dev/null 2>&1 &";
    std::system(script.c_str());
  });
  gPendingCurrentLayer = 1;  // the dialog's Moving field shows the current layer
  Settle();
  ASSERT_EQ(gCurrentLayer, 1);
  XdoRun(PointerTo(vx, vy) + " keydown alt key d keyup alt");
  ASSERT_TRUE(TurnUntil([&] { return fs::exists(held) && !ModalDialogActive(); }, 30));
  Settle();
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(gFitMovingLayer, 1) << "a click keeps the value";
  // The list's left column, from 24 pixels above the click to 8 below: the
  // highlighted row (dark) at the click, the first row (light) 12 pixels
  // above it, the list's frame (dark) above that.
  Rect column;
  SetRect(&column, at.h, at.v - 24, at.h + 1, at.v + 8);
  std::vector<RGBColor> px;
  read(held, column, &px);
  ASSERT_EQ(px.size(), 32u);
  auto dark = [&](int dy) { return px[static_cast<size_t>(24 + dy)].red < 0x4000; };
  auto light = [&](int dy) { return px[static_cast<size_t>(24 + dy)].red > 0xC000; };
  EXPECT_TRUE(dark(0)) << "the current row is highlighted under the pointer";
  EXPECT_TRUE(light(-12)) << "the first layer's row above it";
  EXPECT_TRUE(dark(-19) || dark(-20) || dark(-18)) << "the list's top frame";

  // Prefs > 3D Lights (OK), then at once Prefs > Stereo Display: while the
  // stereo dialog is up, the part of the view the menu covered shows the
  // view again.
  Settle();
  std::vector<RGBColor> still;
  ASSERT_TRUE(ScriptReadRootPixels(view, &still));
  Rect pane{0, 0, 0, 0}, dialogRect{0, 0, 0, 0};
  double paneSame = -1;
  ScriptSetModalShownHook([&](WindowPtr dialog) {
    if (pane.right > pane.left) {
      dialogRect = BoxOnScreen(dialog);
      for (int t = 0; t < 1500; t += 50) {
        ScriptPump(50);
        ServeWindowsWhileModal();
      }
      Rect strip;
      SectRect(&pane, &view, &strip);
      std::vector<RGBColor> now, then;
      if (ScriptReadRootPixels(strip, &now)) {
        const int w = view.right - view.left;
        for (int y = strip.top; y < strip.bottom; ++y)
          for (int x = strip.left; x < strip.right; ++x)
            then.push_back(still[static_cast<size_t>(y - view.top) * w + (x - view.left)]);
        paneSame = SameShareOutside(strip, then, now, dialogRect);
      }
      std::system(("import -window root '" + shots + "/stereo_after_lights.png' 2>/dev/null").c_str());
    }
    PostReturn();
  });
  ClickMenuItem(kPrefsMenuId, 26);
  ASSERT_TRUE(TurnUntil([] { return !ModalDialogActive(); }, 20));
  Widget stereo = ScriptMenuItemWidget(kPrefsMenuId, 27);
  Widget title = XtNameToWidget(GetTopLevelShell(), ("*title" + std::to_string(kPrefsMenuId)).c_str());
  ASSERT_TRUE(WidgetPoint(title, &vx, &vy));
  XdoRun(PointerTo(vx, vy) + " click 1");
  ASSERT_TRUE(TurnUntil([stereo] { return Viewable(stereo); }, 5));
  TurnFor(100);
  {
    Widget menuPane = XtParent(stereo);
    int px = 0, py = 0;
    ASSERT_TRUE(WidgetPoint(menuPane, &px, &py, 0, 0));
    Dimension pw = 0, ph = 0;
    XtVaGetValues(menuPane, XmNwidth, &pw, XmNheight, &ph, nullptr);
    SetRect(&pane, px, py, px + pw, py + ph);
  }
  ASSERT_TRUE(WidgetPoint(stereo, &vx, &vy, 0.3));
  XdoRun(PointerTo(vx, vy) + " click 1");
  ASSERT_TRUE(TurnUntil([&] { return paneSame >= -0.5 && !ModalDialogActive(); }, 20));
  ScriptSetModalShownHook(nullptr);
  EXPECT_GE(paneSame, 0.98) << "the view where the Prefs menu lay, behind the stereo dialog";

  ScriptSetModalTimeout(0);
  ScriptClearAnswers();
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsInFront,
                         ::testing::Values(ScreenSize{1280, 1024}, ScreenSize{1024, 768}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
