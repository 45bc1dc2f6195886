/*
 * Gives tests two ways to run the program. StartTalmiraInProcess runs it inside the test process,
 * where TurnUntil, TurnFor and Settle drive its event loop and the test reads its globals
 * directly. StartProgram runs it as a child, and the ProgramRun it returns goes to WaitForProgram
 * or StopProgram, which set its pid to -1 once the child is reaped. The sandbox helpers change
 * globals of the test process, so they belong before either kind of start.
 */
#include "support_shell.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/preferences.h"
#include "resources/embedded.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/scripted.h"

std::string MakeShellSandbox(const std::string& name) {
  namespace fs = std::filesystem;
  // ctest runs the cases of one program side by side: each gets its own folder.
  std::string folder = name;
  // Outside a running test there is no test info and the folder is the bare name; inside one it
  // becomes, for example, "text_windows-LongFileScrollsToItsLastLine".
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) folder += std::string("-") + info->name();
  const fs::path root = fs::path(TestOutputDir()) / "test-sandbox" / folder;
  // Files left by an earlier run would otherwise be taken for results of this one.
  fs::remove_all(root);
  for (const char* sub : {"usrstuff", "download", "temp"}) fs::create_directories(root / sub);
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gUserDir = (root / "usrstuff").string();
  gDownloadDir = (root / "download").string();
  gTempDir = (root / "temp").string();
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  // -1 means no layer is loaded, in line with the records just reset.
  gLastLayer = -1;
  InitApplicationState(1280, 1024);
  return root.string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The root stands in single quotes in the script, so it may hold blanks but no single quote.
// argv.txt gets its name only after job.copy is written, so a test that sees argv.txt can read
// both. The script waits for root/release without a limit: the test has to create that file to let
// it end.
std::string WriteJobStandIn(const std::string& root) {
  const std::string script = root + "/stand-in";
  WriteText(script,
            "#!/bin/sh\n"
            "rec='" + root + "'\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$rec/argv.tmp\"\n"
            "for last in \"$@\"; do :; done\n"
            "cat \"$last\" > \"$rec/job.copy\"\n"
            "mv \"$rec/argv.tmp\" \"$rec/argv.txt\"\n"
            "while [ ! -e \"$rec/release\" ]; do sleep 0.05; done\n"
            "touch \"$rec/finished\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

void MakeLayers(int count, int groupsEach) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  // A count of 0 gives -1, no layer; a count above kMaxLayers would write past the records reset
  // above.
  gLastLayer = count - 1;
  gCurrentLayer = 0;
  for (int i = 0; i < count; ++i) {
    SetLayerName(gLayer[i], "L" + std::to_string(i));
    gLayer[i].cryst1.clear();  // a reset slot keeps its last file's cell
    for (int g = 0; g < groupsEach; ++g) InsertGroup(gLayer[i], g, std::make_unique<GroupRecord>(), {});
  }
}

// The resource text has to be loaded before the menu bar is built from it.
void LoadMenusHeadless() {
  std::string error;
  LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error);
  SetUpMenuBar();
}

void ChooseMenuCommand(int menu, int item, uint16_t modifiers) {
  gEventModifiers = modifiers;
  // The menu goes in the high 16 bits and the item in the low ones: menu 2, item 5 is 0x20005.
  // Clearing the modifiers afterwards keeps them from the next command.
  DoMenuCommand((menu << 16) | item);
  gEventModifiers = 0;
}

std::string SharedStructure(const std::string& name) {
  const std::string path = std::string(TALMA_SHARED_DIR) + "/data/structures/" + name;
  // Records a failure without leaving the test, which a function that returns a value could not do
  // with a fatal check.
  if (::access(path.c_str(), R_OK) != 0) ADD_FAILURE() << "missing test structure " << path;
  return path;
}

std::string TalmiraBinary() { return std::string(TALMA_BINARY_DIR) + "/shell/talmira"; }

int StartTalmiraInProcess(const std::vector<std::string>& args) {
  // The X server resets when its last client leaves, and refuses new
  // clients meanwhile: a connection of the test's own keeps it up.
  static Display* keep = XOpenDisplay(nullptr);
  (void)keep;
  if (LatitudeStarted()) StopLatitude();
  std::vector<std::string> all = {"talmira"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Taken only once the list is complete, since a later insertion could move the strings and leave
  // these pointers dangling. The closing null is not counted in argc: one argument gives argc 2
  // and three entries.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(all.size());
  return StartTalmira(argc, argv.data());
}

InProcessProgramGuard::~InProcessProgramGuard() {
  if (!armed_) return;
  ScriptClearAnswers();
  SetAlertPresenter(AlertPresenter{});  // questions of the shutdown take their default answers
  ShutDownTalmira();
  if (LatitudeStarted()) StopLatitude();
}

ProgramRun StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& outputStem) {
  ProgramRun run;
  run.outPath = outputStem + ".out";
  run.errPath = outputStem + ".err";
  std::vector<std::string> environment = env;
  // Read before the fork. Nothing else is inherited, so directory variables set by
  // ProgramSandbox::Export reach this child only when the caller lists them in env.
  for (const char* keep : {"PATH", "HOME", "DISPLAY", "XAUTHORITY"})
    if (const char* v = std::getenv(keep)) environment.push_back(std::string(keep) + "=" + v);
  const std::string binary = TalmiraBinary();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(run.outPath.c_str(), "w", stdout);
    std::freopen(run.errPath.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffers copied from the
    // test process, and 127 is the shell's status for a command that cannot be run.
    _exit(127);
  }
  run.pid = pid;
  return run;
}

// A run that never started also gives -1. A program ended by a signal gives 128 plus its number,
// so SIGTERM (15) reads as 143.
int WaitForProgram(ProgramRun& run, int seconds) {
  if (run.pid <= 0) return -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(run.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      StopProgram(run);
      return -1;
    }
    usleep(20 * 1000);
  }
  run.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void StopProgram(ProgramRun& run) {
  if (run.pid <= 0) return;
  kill(run.pid, SIGTERM);
  int status = 0;
  // Up to 100 waits of 20 ms, about two seconds, for an orderly end. If the child is reaped here,
  // the waitpid below finds no child and returns -1 instead of 0, so SIGKILL is not sent.
  for (int i = 0; i < 100 && waitpid(run.pid, &status, WNOHANG) == 0; ++i) usleep(20 * 1000);
  if (waitpid(run.pid, &status, WNOHANG) == 0) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
  }
  run.pid = -1;
}

// The predicate is tested before the first turn, and the time only between turns.
bool TurnUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    RunEventLoopOnce();
  }
  return true;
}

void TurnFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The limit lies beyond the end: 2500 ms gives 2 + 5 = 7 seconds.
  TurnUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms / 1000 + 5);
}

bool Viewable(Widget w) {
  // An unrealized widget has no window to ask the X server about.
  if (!w || !XtIsRealized(w)) return false;
  XWindowAttributes a;
  return XGetWindowAttributes(GetLatitudeDisplay(), XtWindow(w), &a) && a.map_state == IsViewable;
}

bool WidgetPoint(Widget w, int* x, int* y, double fx, double fy) {
  // When this fails, x and y are left as they were.
  if (!Viewable(w)) return false;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  Display* d = GetLatitudeDisplay();
  Window child = 0;
  return XTranslateCoordinates(d, XtWindow(w), DefaultRootWindow(d), static_cast<int>(width * fx),
                               static_cast<int>(height * fy), x, y, &child);
}

double SameShareOutside(const Rect& r, const std::vector<RGBColor>& a, const std::vector<RGBColor>& b,
                        const Rect& skip) {
  const int w = r.right - r.left;
  // Pictures that cannot be compared count as 0, as do those lying wholly inside skip, so a test
  // asking for a high share fails on them.
  if (a.size() != b.size() || a.empty() || w <= 0) return 0;
  size_t same = 0, counted = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    Point p;
    // With rows of 5 pixels, index 7 is column 2 of row 1.
    SetPt(&p, r.left + static_cast<int>(i % w), r.top + static_cast<int>(i / w));
    if (PtInRect(p, &skip)) continue;
    ++counted;
    if (SameColor(a[i], b[i])) ++same;
  }
  return counted ? static_cast<double>(same) / static_cast<double>(counted) : 0;
}

void Settle(int seconds, int pumpMs) {
  // The answer is not looked at: if the time runs out, the pumping and the quiet phase still
  // follow.
  TurnUntil([] { return gRedrawFlags == 0; }, seconds);
  ScriptPump(pumpMs);
  // Then the loop turns until it has had nothing to do for 300 ms (no
  // event, no redraw asked for, nothing from the X server), at most a
  // second: late exposures and the program's own timers are handled.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto quietSince = start;
  while (Clock::now() - start < std::chrono::seconds(1) &&
         Clock::now() - quietSince < std::chrono::milliseconds(300)) {
    RunEventLoopOnce();
    if (gEvent.what != nullEvent || gRedrawFlags != 0 || XPending(GetLatitudeDisplay()) > 0) quietSince = Clock::now();
  }
}

// Only sleeps between tests, without turning the event loop, so it suits conditions that another
// process brings about.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(20 * 1000);
  }
  return true;
}

void WriteQuietPreferences(const std::string& userDir) {
  // Also resets the state of the test process, where the splash setting then stays off.
  InitApplicationState(1280, 1024);
  gShowSplash = 0;
  WritePreferences(userDir + "/Default.prf");
}

ProgramSandbox::ProgramSandbox(const std::string& name) {
  root = TestOutputDir() + "/test-sandbox/" + PerTestName(name);
  std::filesystem::remove_all(root);
  user = root + "/usrstuff";
  download = root + "/download";
  temp = root + "/temp";
  for (const std::string& d : {user, download, temp}) std::filesystem::create_directories(d);
  WriteQuietPreferences(user);
}

void ProgramSandbox::Export() const {
  setenv("TALMA_BASE", (std::string(TALMA_SOURCE_DIR) + "/data").c_str(), 1);
  setenv("TALMA_USRSTUFF", user.c_str(), 1);
  setenv("TALMA_DOWNLOAD", download.c_str(), 1);
  setenv("TALMA_TEMP", temp.c_str(), 1);
}

Point ToolbarGlobal(int h, int v) {
  GrafPtr keep;
  GetPort(&keep);
  // LocalToGlobal works in the current port, so the toolbar's is set for the call and the caller's
  // put back. The toolbar window must be open.
  SetPort(static_cast<GrafPtr>(gToolbarSlot.window));
  Point p;
  SetPt(&p, h, v);
  LocalToGlobal(&p);
  SetPort(keep);
  return p;
}
