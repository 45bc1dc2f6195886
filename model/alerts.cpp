// The alert, progress and colour-picker service: a presenter installed by the shell, and a
// headless fallback that logs every text so tests can read it.
#include "model/alerts.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

AlertPresenter gPresenter;
std::vector<LoggedAlert> gLog;
std::deque<int> gQueuedAnswers;
std::deque<std::optional<RGBColor>> gQueuedColors;
bool gFatalThrows = false;
// Innermost live hold, or null; enclosing holds are reached through each hold's outer_.
AlertHold* gHold = nullptr;

// The log keeps the latest texts only: a long session (or a fuzzing run)
// must not grow it without end.
constexpr size_t kLogLimit = 4096;

void Log(LoggedAlert::Kind kind, const std::string& text) {
  // Dropping the oldest 2048 texts in one go keeps the shift of the vector rare: once full, the
  // next one comes 2048 texts later.
  if (gLog.size() >= kLogLimit) gLog.erase(gLog.begin(), gLog.begin() + kLogLimit / 2);
  gLog.push_back({kind, text});
}

// The first source that applies answers: hold, presenter, queued answer, default. A held question
// returns before the queue is looked at, so it uses up no answer queued for a later one.
int Ask(const std::string& text, bool default_yes) {
  if (gHold) {
    gHold->Take(text);
    return default_yes ? 1 : 0;
  }
  Log(default_yes ? LoggedAlert::kQuestionYes : LoggedAlert::kQuestionNo, text);
  if (gPresenter.question) return gPresenter.question(text, default_yes);
  if (!gQueuedAnswers.empty()) {
    int answer = gQueuedAnswers.front();
    gQueuedAnswers.pop_front();
    return answer ? 1 : 0;
  }
  std::fprintf(stderr, "talmira: question (answered %s): %s\n", default_yes ? "Yes" : "No", text.c_str());
  return default_yes ? 1 : 0;
}

}  // namespace

void ShowAlert(const std::string& text, bool fatal) {
  if (gHold && !fatal) {
    gHold->Take(text);
    return;
  }
  Log(fatal ? LoggedAlert::kFatal : LoggedAlert::kNote, text);
  if (gPresenter.note) {
    gPresenter.note(text, fatal);
  } else {
    std::fprintf(stderr, "talmira: %s\n", text.c_str());
  }
  if (fatal) {
    // A fatal call never returns normally, even when a presenter showed the note. The throw
    // unwinds the callers' locals, while std::exit leaves them undestroyed.
    if (gFatalThrows) throw FatalAlert{text};
    std::exit(1);
  }
}

void ShowAlertWithNumber(const std::string& text, long number) {
  ShowAlert(text + "  (" + std::to_string(number) + ")");
}

int ConfirmAlert(const std::string& text) { return Ask(text, true); }
int ConfirmAlertDefaultNo(const std::string& text) { return Ask(text, false); }

int UpdateProgress(int message, long total, long done) {
  // 0 means "not cancelled", so a long operation under a hold runs to its end.
  if (gHold) return 0;
  if (gPresenter.progress) return gPresenter.progress(message, total, done);
  return 0;
}

void CloseProgress() {
  if (gHold) return;
  if (gPresenter.close_progress) gPresenter.close_progress();
}

bool PickColor(Point where, const std::string& prompt, const RGBColor& color_in, RGBColor& color_out) {
  if (gHold) return false;
  Log(LoggedAlert::kColorPicker, prompt);
  if (gPresenter.pick_color) return gPresenter.pick_color(where, prompt, color_in, color_out);
  if (gQueuedColors.empty()) return false;
  const std::optional<RGBColor> answer = gQueuedColors.front();
  gQueuedColors.pop_front();
  // A queued nullopt is already popped here, so a cancel uses up its entry and leaves color_out
  // untouched.
  if (!answer) return false;
  color_out = *answer;
  return true;
}

void SetAlertPresenter(AlertPresenter presenter) { gPresenter = std::move(presenter); }
const std::vector<LoggedAlert>& AlertLog() { return gLog; }
void ClearAlertLog() { gLog.clear(); }
void QueueQuestionAnswers(std::vector<int> answers) {
  // Replaces answers still waiting from an earlier call instead of adding to them.
  gQueuedAnswers.assign(answers.begin(), answers.end());
}
void QueuePickedColors(std::vector<std::optional<RGBColor>> answers) {
  gQueuedColors.assign(answers.begin(), answers.end());
}
void SetFatalAlertsThrow(bool on) { gFatalThrows = on; }

// Holds form a stack linked through outer_, so they must be destroyed in reverse order of
// creation. Ending an outer hold first would let the inner destructor set gHold back to a dead
// object.
AlertHold::AlertHold() : outer_(gHold) { gHold = this; }
AlertHold::~AlertHold() { gHold = outer_; }
