// Scripted use of the modal parts of the layer, for tests: answers queued
// for the next dialog, alert, file dialog and colour picker, and a log of
// every one shown with its resource id, the ParamText strings of the moment
// and the texts it showed, so that a test can check the exact wording.
//
// An answer queued for a resource id is taken only by a dialog or alert of
// that id (0: by any); a mismatch leaves the answer queued and the dialog
// waits for input as usual. Without an answer, modal dialogs take the
// events in the queue (ScriptPostEvent) or the user's input; with a modal
// timeout set, a dialog that receives nothing for that long ends with its
// cancel item (an alert with its default item, a file dialog or the colour
// picker with Cancel), and the log says so.
//
// With an unanswered-modal handler set (the tests set one), a dialog or
// alert that would wait for input with nothing to answer it (no queued
// answer or event, no shown hook, no modal timeout) is not left waiting: the
// handler is told at once and the dialog ends as on a timeout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/types.h"

struct ShownDialog {
  enum Kind { kDialog, kAlert, kNoteAlert, kCautionAlert, kStopAlert, kOpenFile, kSaveFile, kColorPicker };
  Kind kind = kDialog;
  int16_t id = 0;                  // DLOG or ALRT id (0 for the others)
  std::string params[4];           // the ParamText strings when it was shown
  std::vector<std::string> texts;  // static texts as shown, ^0 to ^3 replaced
  std::string prompt;              // file dialogs and colour picker
  std::string defaultName;         // the name the save dialog proposed
  std::vector<int16_t> hits;       // items reported, in order
  std::string answer;              // the chosen path, or the colour as "r g b"
  bool cancelled = false;
  bool scripted = false;           // answered by a queued answer
  bool timedOut = false;           // ended by the modal timeout
  bool unanswered = false;         // ended because nothing could answer it
};

const std::vector<ShownDialog>& ScriptDialogLog();
void ScriptClearDialogLog();

// The next dialog of id sets the edit texts (item, text) and reports the
// hits, one per ModalDialog call.
void ScriptAnswerDialog(int16_t id, std::vector<int16_t> hits,
                        std::vector<std::pair<int16_t, std::string>> texts = {});
// The next alert of id ends with item.
void ScriptAnswerAlert(int16_t id, int16_t item);
// The next file dialog chooses path; nullopt cancels.
void ScriptAnswerFileDialog(std::optional<std::string> path);
// The next colour picker ends with OK and the colour; nullopt cancels.
void ScriptAnswerColorPicker(std::optional<RGBColor> color);
// Forgets every queued answer.
void ScriptClearAnswers();
int ScriptQueuedAnswerCount();
// 0 (the start) waits for input without end.
void ScriptSetModalTimeout(int milliseconds);
// Called once for each dialog or alert ModalDialog runs, as soon as it is on
// the screen, so a test can look at it (pixels, a screenshot) and answer it
// with posted events as a user would. Null: none.
void ScriptSetModalShownHook(std::function<void(WindowPtr dialog)> hook);
// Called with the log entry of a dialog or alert that nothing can answer
// (see above), which then ends. Null (the start): such a dialog waits for
// the user.
void ScriptSetUnansweredModalHandler(std::function<void(const ShownDialog& shown)> handler);
