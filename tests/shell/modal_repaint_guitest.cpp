// The program's windows stay painted while a modal box is up, in the running
// program under Xvfb: a loading note at start-up finds the 3D view and the
// Control Panel drawn; with the Open file box, a settings dialog or the
// progress box up, a part of the 3D view uncovered meanwhile shows what it
// showed before the box opened. Alert boxes are as tall as their message.
// Screenshots stay beside the test output for a person.
#include <gtest/gtest.h>
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/display_dialogs.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/file_dialogs.h"
#include "view/display_window.h"

namespace fs = std::filesystem;

namespace {

std::string OutputDir() {
  const std::string dir = TestOutputDir() + "/modal_repaint";
  fs::create_directories(dir);
  return dir;
}

void PostKey(char c) {
  EventRecord e;
  e.what = keyDown;
  e.message = static_cast<uint8_t>(c);
  e.modifiers = 0;
  ScriptPostEvent(e);
}

// A widget's rectangle on the screen, grown by margin on every side.
Rect WidgetRectOnScreen(Widget widget, int margin = 0) {
  Rect r;
  SetRect(&r, 0, 0, 0, 0);
  if (!widget || !XtIsRealized(widget)) return r;
  Display* dpy = XtDisplay(widget);
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(dpy, XtWindow(widget), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  Dimension w = 0, h = 0;
  XtVaGetValues(widget, XmNwidth, &w, XmNheight, &h, nullptr);
  SetRect(&r, x - margin, y - margin, x + w + margin, y + h + margin);
  return r;
}

// The drawing area of the 3D view on the screen.
Rect ViewRect() { return WidgetRectOnScreen(gDisplayArea); }

std::vector<RGBColor> Screen(const Rect& r) {
  std::vector<RGBColor> px;
  ScriptReadRootPixels(r, &px);
  return px;
}

// What a box lets through while it is up, as its own loop serves it.
void LetTheBoxRun(int ms) {
  for (int t = 0; t < ms; t += 50) {
    ScriptPump(50);
    ServeWindowsWhileModal();
  }
}

// Maps a plain X window over part of the screen and takes it away again,
// so that whatever lay under it is exposed while the box is up.
void CoverAndUncover(const Rect& r) {
  Display* dpy = XtDisplay(gDisplayArea);
  XSetWindowAttributes a;
  a.override_redirect = True;
  a.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
  Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), r.left, r.top, r.right - r.left, r.bottom - r.top, 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(dpy, w);
  XSync(dpy, False);
  ScriptPump(100);
  XDestroyWindow(dpy, w);
  XSync(dpy, False);
}

size_t CountNot(const std::vector<RGBColor>& px, const RGBColor& colour) {
  size_t n = 0;
  for (const RGBColor& c : px)
    if (!SameColor(c, colour)) ++n;
  return n;
}

Rect WindowRectOnScreen(WindowPtr w) {
  Rect r;
  GetWindowPortBounds(w, &r);
  Point tl;
  SetPt(&tl, r.left, r.top);
  GrafPtr keep;
  GetPort(&keep);
  SetPort(w);
  LocalToGlobal(&tl);
  SetPort(keep);
  OffsetRect(&r, tl.h - r.left, tl.v - r.top);
  return r;
}

void Shot(const std::string& name) {
  std::system(("import -window root '" + OutputDir() + "/" + name + ".png' 2>/dev/null").c_str());
}

// A top-level window of another program on the screen, by its title.
bool FindWindowRect(Display* dpy, Window parent, const std::string& title, Rect* out) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (title == name) {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child)) {
          SetRect(out, x, y, x + a.width, y + a.height);
          found = true;
        }
      }
      XFree(name);
    }
    if (!found) found = FindWindowRect(dpy, children[i], title, out);
  }
  if (children) XFree(children);
  return found;
}

// Pixels of a screen rectangle that differ from its commonest colour: 0
// for a window left blank.
size_t InkPixels(const Rect& r) {
  std::vector<RGBColor> px;
  if (!ScriptReadRootPixels(r, &px) || px.empty()) return 0;
  std::vector<std::pair<uint32_t, size_t>> counts;
  auto key = [](const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); };
  for (const RGBColor& c : px) {
    const uint32_t k = key(c);
    auto it = std::find_if(counts.begin(), counts.end(), [k](auto& e) { return e.first == k; });
    if (it == counts.end()) counts.push_back({k, 1});
    else ++it->second;
    if (counts.size() > 64) break;
  }
  size_t most = 0;
  for (auto& e : counts) most = std::max(most, e.second);
  size_t total = 0;
  for (auto& e : counts) total += e.second;
  return total - most;
}

// The program in a process of its own, as a user starts it: the second
// file's note comes up while the first file is loaded but not yet drawn.
TEST(ModalRepaint, ALoadingNoteAtStartUpFindsTheViewAndThePanelDrawn) {
  ASSERT_TRUE(StartKitForTests());
  ProgramSandbox box("modal_repaint_start");
  const std::vector<std::string> env = {"TALMA_BASE=" + std::string(TALMA_SOURCE_DIR) + "/data",
                                        "TALMA_USRSTUFF=" + box.user, "TALMA_DOWNLOAD=" + box.download,
                                        "TALMA_TEMP=" + box.temp};
  ProgramRun run =
      StartProgram({"-new", SharedStructure("1ubq.pdb"), SharedStructure("1A8O.pdb")}, env, box.root + "/run");
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  Rect view, panel;
  // The note about 1A8O's HETATM group is up once its load has begun.
  const bool up = WaitUntil(
      [&] {
        return fs::exists(box.temp + "/inputlog2.txt") &&
               FindWindowRect(dpy, DefaultRootWindow(dpy), "Talmira accellerated with OpenGL", &view) &&
               FindWindowRect(dpy, DefaultRootWindow(dpy), "Control Panel", &panel);
      },
      30);
  ScriptPump(3000);
  Shot("loading_note");
  size_t viewInk = 0, panelInk = 0;
  if (up) {
    // Below the note, and the panel's rows left of its scroll bar.
    Rect lower = view;
    lower.top = static_cast<int16_t>(view.top + (view.bottom - view.top) * 6 / 10);
    viewInk = InkPixels(lower);
    Rect rows = panel;
    rows.top = static_cast<int16_t>(panel.top + 60);
    rows.right = static_cast<int16_t>(panel.right - 24);
    rows.bottom = static_cast<int16_t>(panel.bottom - 20);
    panelInk = InkPixels(rows);
  }
  XCloseDisplay(dpy);
  StopProgram(run);
  ASSERT_TRUE(up) << ReadText(run.errPath);
  EXPECT_GT(viewInk, 1000u) << "ubiquitin drawn in the 3D view behind the note";
  EXPECT_GT(panelInk, 2000u) << "the Control Panel's rows drawn behind the note";
}

// Each row opens a box over the 3D view, uncovers a part of the view while
// the box is up and compares the view with its picture from just before.
TEST(ModalRepaint, ThePartOfTheViewUncoveredBehindABoxShowsWhatItShowedBefore) {
  ProgramSandbox box("modal_repaint_boxes");
  box.Export();
  ScriptSetModalTimeout(8000);
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  InProcessProgramGuard guard;
  Settle();

  struct Row {
    const char* what;
    std::function<void(std::function<void(const Rect& boxRect)> whileUp)> open;
  };
  const Row rows[] = {
      {"the Open file box",
       [](auto whileUp) {
         SetStandardFileShownHook([whileUp] {
           whileUp(WidgetRectOnScreen(XtParent(CurrentStandardFileWidget()), 30));  // with its frame
           PressStandardFileButton(false);
         });
         // As File > Open PDB File… asks: the view is held while the box is up.
         const uint32_t busy = gDrawingBusy;
         gDrawingBusy |= 1;
         int64_t size = 0;
         AskFileToOpen(true, 0, &size);
         gDrawingBusy = busy;
         SetStandardFileShownHook(nullptr);
       }},
      {"a settings dialog (Prefs > Ribbons…)",
       [](auto whileUp) {
         ScriptSetModalShownHook([whileUp](WindowPtr dialog) {
           whileUp(WindowRectOnScreen(dialog));
           PostKey(0x1B);  // Esc: Cancel
         });
         RunRibbonsDialog();
         ScriptSetModalShownHook(nullptr);
       }},
      {"the progress box of a long job",
       [](auto whileUp) {
         const uint32_t busy = gDrawingBusy;
         gDrawingBusy |= 1;  // the job holds the view, as a load or a surface does
         UpdateProgress(18, 100, 10);
         Rect r;
         SetRect(&r, 90, 70, 460, 170);  // the box and its frame
         whileUp(r);
         UpdateProgress(18, 100, 60);
         CloseProgress();
         gDrawingBusy = busy;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Settle();
    const Rect view = ViewRect();
    ASSERT_GT(view.right - view.left, 100);
    const std::vector<RGBColor> before = Screen(view);
    ASSERT_GT(CountNot(before, gBackgroundColor), 2000u) << "ubiquitin drawn before the box";
    // The uncovered part: the middle of the view, where the molecule is.
    const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
    Rect hole;
    SetRect(&hole, cx - 250, cy - 150, cx + 250, cy + 250);
    bool ran = false;
    double same = 0;
    row.open([&](const Rect& boxRect) {
      ran = true;
      CoverAndUncover(hole);
      LetTheBoxRun(600);
      same = SameShareOutside(view, before, Screen(view), boxRect);
      Shot(std::string("box_") + std::to_string(&row - rows));
    });
    EXPECT_TRUE(ran);
    EXPECT_GE(same, 0.98) << "the view behind the box as it was";
  }

  ScriptSetModalTimeout(0);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

TEST(ModalRepaint, AlertBoxesAreAsTallAsTheirMessage) {
  ASSERT_TRUE(StartKitForTests());
  ScriptResetEvents();
  ScriptClearAnswers();
  InstallAlertPresenter();
  ScriptSetModalTimeout(4000);
  struct Row {
    const char* what;
    std::string text;
    int height = 0;
  };
  std::string tenLines;
  for (int i = 1; i <= 10; ++i) tenLines += "Line " + std::to_string(i) + " of the message.\n";
  Row rows[] = {{"one line", "In Development"}, {"ten lines", tenLines}};
  for (Row& row : rows) {
    ScriptSetModalShownHook([&row](WindowPtr dialog) {
      Rect r;
      GetWindowPortBounds(dialog, &r);
      row.height = r.bottom - r.top;
      PostKey('\r');
    });
    ShowAlert(row.text);
    ScriptSetModalShownHook(nullptr);
  }
  // The note box is 193 pixels tall as drawn up; one line needs far less,
  // ten lines about nine lines more than one.
  EXPECT_GT(rows[0].height, 60) << "room for the icon and the button";
  EXPECT_LT(rows[0].height, 120) << rows[0].what;
  EXPECT_GT(rows[1].height, rows[0].height + 9 * 12) << rows[1].what;
  ScriptSetModalTimeout(0);
  SetAlertPresenter(AlertPresenter{});
}

}  // namespace
