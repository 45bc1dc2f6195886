// Shared by the shell's tests: a private per-user, download and temporary
// folder set as the program's directories, the program's state put back to
// its start value, and simple layers without the loader.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/values.h"

// A fresh folder under the build tree; the directory globals point into it
// (usrstuff/, download/, temp/), and the state is as after start-up.
std::string MakeShellSandbox(const std::string& name);
// The whole text of a file ("" when missing).
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Writes root/stand-in, a stand-in for an outside job program: it writes its
// arguments one per line in brackets to root/argv.txt and a copy of the
// file named last to root/job.copy, waits for root/release to appear, then
// touches root/finished. Returns its path.
std::string WriteJobStandIn(const std::string& root);
// Makes layers 0..count-1 with groupsEach empty groups each, named L0, L1...
void MakeLayers(int count, int groupsEach = 1);
// Loads the program's resource text and builds the menu bar (no display
// needed: menus are records until the bar is drawn).
void LoadMenusHeadless();
// Chooses a menu item through DoMenuCommand, as the menu bar does, with
// these modifier keys held.
void ChooseMenuCommand(int menu, int item, uint16_t modifiers = 0);
// A shared structure file's path.
std::string SharedStructure(const std::string& name);
// The built program.
std::string TalmiraBinary();
// Starts the program in this process as main does, with these arguments
// (without the program name), after stopping a Toolbox layer left running
// and keeping the X server up between the two; StartTalmira's answer.
int StartTalmiraInProcess(const std::vector<std::string>& args);

// Shuts down a program started in this process when the test leaves before
// doing so itself (a failed ASSERT): queued dialog answers are forgotten,
// alerts go back to standard error, the program is shut down and the
// Toolbox layer stopped, so no box of it is left open for a later test's
// alert to wait on. Release() once the test has shut the program down.
class InProcessProgramGuard {
 public:
  InProcessProgramGuard() = default;
  ~InProcessProgramGuard();
  InProcessProgramGuard(const InProcessProgramGuard&) = delete;
  InProcessProgramGuard& operator=(const InProcessProgramGuard&) = delete;
  void Release() { armed_ = false; }

 private:
  bool armed_ = true;
};

// A run of the built program in a process of its own, its standard output
// and error going to files.
struct ProgramRun {
  int pid = -1;
  std::string outPath, errPath;
};
// Starts the program with these arguments (without the program name) and
// an environment of exactly these "NAME=value" entries plus PATH, HOME,
// DISPLAY and XAUTHORITY.
ProgramRun StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& outputStem);
// The exit status, or -1 when it did not end within the time (it is then
// killed).
int WaitForProgram(ProgramRun& run, int seconds);
// Ends a running program (SIGTERM, then SIGKILL).
void StopProgram(ProgramRun& run);
// Waits until the predicate holds; false when the time ran out.
bool WaitUntil(const std::function<bool()>& done, int seconds);
// Turns the program's event loop (of a program started in this process)
// until the predicate holds; false when the time ran out.
bool TurnUntil(const std::function<bool()>& done, int seconds = 20);
// Turns the program's event loop for about ms milliseconds.
void TurnFor(int ms);
// Whether the widget's window is on the screen (realized and viewable).
bool Viewable(Widget w);
// The screen point at (fx, fy) of a widget's size (0.5, 0.5: the middle);
// false when the widget is not on the screen.
bool WidgetPoint(Widget w, int* x, int* y, double fx = 0.5, double fy = 0.5);
// The share of pixels that are the same in two pictures of the screen
// rectangle r (rows of r's width), leaving out those inside `skip`.
double SameShareOutside(const Rect& r, const std::vector<RGBColor>& a, const std::vector<RGBColor>& b,
                        const Rect& skip);
// Lets every redraw asked for happen: turns the loop until none is pending
// (at most seconds), pumps X for pumpMs and turns the loop until it has been
// idle for 300 ms (at most one more second).
void Settle(int seconds = 20, int pumpMs = 200);
// The program's per-user, download and temporary folders under a fresh
// folder of the build tree, with quiet preferences; Export() sets the
// program's directory variables to them.
struct ProgramSandbox {
  std::string root, user, download, temp;
  explicit ProgramSandbox(const std::string& name);
  void Export() const;
};
// Writes "Default.prf" into the per-user folder with the default settings
// but without the start-up picture (which waits for a click).
void WriteQuietPreferences(const std::string& userDir);
// The screen point of (h, v) in the toolbar window of the running program.
Point ToolbarGlobal(int h, int v);
