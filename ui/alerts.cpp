// Notes, questions and the message table. The presenter shows every note in
// the note box ALRT 199 (the stop variant when the note is fatal) and every
// yes/no question in ALRT 196 (Yes default) or ALRT 195 (No default), with
// the common key filter of the modal dialogs. The message table is built
// into the program: progress titles and a few fixed alert texts by number.
//
// Departures from the classic alert code, each on purpose:
// + Esc answers No in both questions. The No-default box names its No button
//   as the box's cancel item, so Esc presses No there too (it used to press
//   item 2, which is Yes in that box, so Esc meant "go ahead").
// + Texts are not cut to 255 characters: the note box grows to show the
//   whole text (a long path in a message stays readable), and only a text
//   taller than the screen is cut, at a character boundary with an ellipsis.
// + In the above/below stereo mode every note, numbered or not, erases the
//   3D view before it and redraws it after, as the view would hide it.
#include "ui/alerts.h"

#include "model/alerts.h"
#include "toolbox/color_picker.h"
#include "toolbox/cursors.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "ui/dialog_utils.h"
#include "ui/progress.h"

namespace {

struct MessageEntry {
  int number;
  const char* text;
};

// « and » in 15 and 16 are the program's own guillemets.
constexpr MessageEntry kMessages[] = {
    {1, "Cannot move anything because no layer is marked as 'can move' in the control Panel"},
    {2, "Enlargement (%)"},
    {3, "Rotation"},
    {4, "Translation"},
    {5, "Reading PDB file..."},
    {6, "Cannot open the PDB file..."},
    {7, "Save Pict As..."},
    {8, "Cannot create the image preview"},
    {9, "Cannot add the image preview (not enough memory)"},
    {10, "Out of memory. Reduce the display window size."},
    {11, "Impossible to create the display window..."},
    {12, "Sorry, Talmira needs a 256 color monitor."},
    {13, "In order to optimize the display speed, the screen depth will be set to 256 colors. The current "
         "setting will be restored at the end of the session."},
    {14, "Talmira needs System 7 (or greater),  Color QuickDraw, and a PowerMac or a FPU+ Mac."},
    {15, "Sorry, «Talmira» runs only on PowerMacs, WinNT,95, SGI and RedHatLinux"},
    {16, "You should use «Talmira fpu+» on this Macintosh."},
    {17, "Creating POV files..."},
    {18, "Saving PDB file..."},
    {19, "Computing H-bonds (intermolecular only)"},
    {20, "Computing putative H-bonds (intermolecular)"},
    {21, "Rendering with QuickDraw3D..."},
    {22, "Computing Structural Alignment..."},
    {23, "Processing Surface..."},
    {24, "Reconstructing Sidechains..."},
    {25, "Building Backbone..."},
    {26, "Evaluating Clashes..."},
    {27, "Fixing Sidechains..."},
    {28, "Generating Loops..."},
    {29, "Processing Files..."},
    {30, "Deriving Potential..."},
    {31, "Loading File and Deriving Potential..."},
    {32, "Progress..."},
    {33, "Computing Electrostatic Potential..."},
    {34, "Heating"},
    {35, "Annealing"},
    {36, "Equilibrating"},
    {37, "Saving picture ..."},
    {38, "Preparing for PB computation ..."},
    {99, "Assigning Parent Groups"},
};

}  // namespace

std::string GetMessageText(int number) {
  const int n = number & 0xFFFF;
  for (const MessageEntry& m : kMessages)
    if (m.number == n) return m.text;
  return "Completion";
}

int QuestionAnswerForItem(bool defaultYes, int item) {
  if (defaultYes) return item == 1 ? 1 : 0;
  return item == 2 ? 1 : 0;
}

namespace {

void PresentNote(const std::string& text, bool fatal) {
  InitCursor();
  ParamText(text, "", "", "");
  if (fatal) {
    // The model ends the program once the stop box is dismissed.
    StopAlert(kNoteAlertId, nullptr);
    return;
  }
  BeginModalOverDisplay();
  NoteAlert(kNoteAlertId, nullptr);
  EndModalOverDisplay();
}

int PresentQuestion(const std::string& text, bool defaultYes) {
  // The questions erase the 3D view in above/below stereo but leave its
  // redraw to the caller's next redraw.
  if (AboveBelowStereo() && gModalDisplayHooks.erase) gModalDisplayHooks.erase();
  InitCursor();
  ParamText(text, "", "", "");
  int16_t item = CautionAlert(defaultYes ? kQuestionYesAlertId : kQuestionNoAlertId, DialogKeyFilter);
  if (item < 1) return defaultYes ? 1 : 0;  // no box could be shown: the default answer
  return QuestionAnswerForItem(defaultYes, item);
}

bool PresentColorPicker(Point where, const std::string& prompt, const RGBColor& in, RGBColor& out) {
  bool ok = GetColor(where, prompt, &in, &out);
  if (gModalDisplayHooks.recreateGlContext) gModalDisplayHooks.recreateGlContext();
  return ok;
}

}  // namespace

void InstallAlertPresenter() {
  AlertPresenter p;
  p.note = PresentNote;
  p.question = PresentQuestion;
  p.progress = [](int message, long total, long done) {
    return UpdateProgressWindow(message, static_cast<double>(total), static_cast<double>(done));
  };
  p.close_progress = CloseProgressWindow;
  p.pick_color = PresentColorPicker;
  SetAlertPresenter(std::move(p));
}
