// How every part of the program tells the user something: notes, questions
// and the progress box. The model and the other subsystems call these
// functions only; the shell installs a presenter that shows Toolbox alerts
// and the "Completion" window. Without one (headless tools and tests) texts
// are written to standard error, questions take their default answer unless
// a test queued one, and every text is kept in a log that tests read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/values.h"

// A note with one OK button. With fatal set the program ends at once after
// the user dismissed it, without the quit clean-up.
void ShowAlert(const std::string& text, bool fatal = false);
// The text, two blanks and the number in parentheses: "text  (12)".
void ShowAlertWithNumber(const std::string& text, long number);
// Yes/No questions; 1 means Yes. The first has Yes as default, the second No.
int ConfirmAlert(const std::string& text);
int ConfirmAlertDefaultNo(const std::string& text);
// The progress box: message number, total and amount done. Returns 1 when the
// user asks to cancel (the mouse button held down, or a click on the box
// since the previous call), else 0.
int UpdateProgress(int message, long total, long done);
// Closes the progress box when it is open; long operations call it at the end.
void CloseProgress();
// The colour picker: the prompt above the colours, starting at color_in; at
// where (v, h), or at the default place for (-1, -1). Returns true on OK
// with the chosen colour in color_out, false on Cancel (color_out unchanged).
bool PickColor(Point where, const std::string& prompt, const RGBColor& color_in, RGBColor& color_out);

// What the shell installs. Any member left empty keeps the headless behaviour.
struct AlertPresenter {
  std::function<void(const std::string& text, bool fatal)> note;
  // default_yes tells which button is the default. Returns 1 for Yes.
  std::function<int(const std::string& text, bool default_yes)> question;
  std::function<int(int message, long total, long done)> progress;
  std::function<void()> close_progress;
  std::function<bool(Point where, const std::string& prompt, const RGBColor& color_in,
                     RGBColor& color_out)>
      pick_color;
};
void SetAlertPresenter(AlertPresenter presenter);

// One shown text: what kind of alert and its full text.
struct LoggedAlert {
  enum Kind { kNote, kFatal, kQuestionYes, kQuestionNo, kColorPicker } kind;
  std::string text;
};
// Every alert and question shown since the last ClearAlertLog(), the latest
// 4096 at most.
const std::vector<LoggedAlert>& AlertLog();
void ClearAlertLog();
// Answers the next questions (1 Yes, 0 No) without a presenter, in order.
void QueueQuestionAnswers(std::vector<int> answers);
// Answers the next colour pickers without a presenter, in order: a colour
// for OK, nullopt for Cancel. With none queued the picker is cancelled.
void QueuePickedColors(std::vector<std::optional<RGBColor>> answers);
// While an AlertHold lives, the notes and questions of the program go to it
// instead of the user and the log, questions take their default answers,
// the progress box and the colour picker stay closed: the debug build's
// checks read a file as the program does, unseen. Holds nest; a fatal
// alert is never held.
class AlertHold {
 public:
  AlertHold();
  ~AlertHold();
  AlertHold(const AlertHold&) = delete;
  AlertHold& operator=(const AlertHold&) = delete;

  // The texts of the notes and questions held, in order.
  const std::vector<std::string>& texts() const { return texts_; }
  void Take(const std::string& text) { texts_.push_back(text); }

 private:
  std::vector<std::string> texts_;
  AlertHold* outer_;
};

// Headless fatal alerts end the program with status 1 unless this is set, in
// which case they throw FatalAlert (for tests of fatal paths).
struct FatalAlert {
  std::string text;
};
void SetFatalAlertsThrow(bool on);
