// The dialog log and the queues of scripted answers (see
// toolbox/dialog_script.h). Dialogs and alerts take their answers in
// ModalDialog; the file dialogs and the colour picker in their own calls.
#include "toolbox/dialog_script.h"

#include <deque>

#include "toolbox/dialog_private.h"

namespace {

struct DialogAnswer {
  int16_t id = 0;
  std::vector<int16_t> hits;
  std::vector<std::pair<int16_t, std::string>> texts;
};
struct AlertAnswer {
  int16_t id = 0;
  int16_t item = 0;
};

std::vector<ShownDialog> gLog;
std::deque<DialogAnswer> gDialogAnswers;
std::deque<AlertAnswer> gAlertAnswers;
std::deque<std::optional<std::string>> gFileAnswers;
std::deque<std::optional<RGBColor>> gColorAnswers;
int gTimeoutMs = 0;
std::function<void(WindowPtr)> gShownHook;

// A function's own static: test programs set it before any other global of
// this file is sure to be built.
std::function<void(const ShownDialog&)>& UnansweredHandler() {
  static std::function<void(const ShownDialog&)> handler;
  return handler;
}

}  // namespace

const std::vector<ShownDialog>& ScriptDialogLog() { return gLog; }
void ScriptClearDialogLog() { gLog.clear(); }

void ScriptAnswerDialog(int16_t id, std::vector<int16_t> hits, std::vector<std::pair<int16_t, std::string>> texts) {
  gDialogAnswers.push_back({id, std::move(hits), std::move(texts)});
}
void ScriptAnswerAlert(int16_t id, int16_t item) { gAlertAnswers.push_back({id, item}); }
void ScriptAnswerFileDialog(std::optional<std::string> path) { gFileAnswers.push_back(std::move(path)); }
void ScriptAnswerColorPicker(std::optional<RGBColor> color) { gColorAnswers.push_back(color); }

void ScriptClearAnswers() {
  gDialogAnswers.clear();
  gAlertAnswers.clear();
  gFileAnswers.clear();
  gColorAnswers.clear();
}

int ScriptQueuedAnswerCount() {
  return static_cast<int>(gDialogAnswers.size() + gAlertAnswers.size() + gFileAnswers.size() +
                          gColorAnswers.size());
}

void ScriptSetModalTimeout(int milliseconds) { gTimeoutMs = milliseconds < 0 ? 0 : milliseconds; }
int ScriptModalTimeoutMs() { return gTimeoutMs; }
void ScriptSetModalShownHook(std::function<void(WindowPtr)> hook) { gShownHook = std::move(hook); }
void CallModalShownHook(WindowPtr dialog) {
  if (gShownHook) gShownHook(dialog);
}

void ScriptSetUnansweredModalHandler(std::function<void(const ShownDialog&)> handler) {
  UnansweredHandler() = std::move(handler);
}

// Called when the dialog's wait for input found none: the program's own
// queued events (updates, activates) do not answer a dialog.
bool ModalWouldWaitUnanswered() {
  return UnansweredHandler() && !gShownHook && gTimeoutMs == 0 && gDialogAnswers.empty() && gAlertAnswers.empty();
}

void ReportUnansweredModal(const ShownDialog& shown) {
  if (UnansweredHandler()) UnansweredHandler()(shown);
}

int LogShownDialog(ShownDialog entry) {
  gLog.push_back(std::move(entry));
  return static_cast<int>(gLog.size()) - 1;
}

ShownDialog* LoggedDialog(int index) {
  return index >= 0 && index < static_cast<int>(gLog.size()) ? &gLog[index] : nullptr;
}

bool TakeScriptedDialogAnswer(int16_t id, std::vector<int16_t>* hits,
                              std::vector<std::pair<int16_t, std::string>>* texts) {
  if (gDialogAnswers.empty()) return false;
  const DialogAnswer& a = gDialogAnswers.front();
  if (a.id != 0 && a.id != id) return false;
  *hits = a.hits;
  *texts = a.texts;
  gDialogAnswers.pop_front();
  return true;
}

bool TakeScriptedAlertAnswer(int16_t id, int16_t* item) {
  if (gAlertAnswers.empty()) return false;
  const AlertAnswer& a = gAlertAnswers.front();
  if (a.id != 0 && a.id != id) return false;
  *item = a.item;
  gAlertAnswers.pop_front();
  return true;
}

bool TakeScriptedFileAnswer(std::optional<std::string>* path) {
  if (gFileAnswers.empty()) return false;
  *path = gFileAnswers.front();
  gFileAnswers.pop_front();
  return true;
}

bool TakeScriptedColorAnswer(std::optional<RGBColor>* color) {
  if (gColorAnswers.empty()) return false;
  *color = gColorAnswers.front();
  gColorAnswers.pop_front();
  return true;
}
