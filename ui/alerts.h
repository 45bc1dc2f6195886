// The shell's side of the alert service (model/alerts.h): the fixed message
// table, the Toolbox presenter that shows notes and questions in the alert
// boxes of the resource text, and the colour picker wrapper.
#pragma once

#include <cstdint>
#include <string>

// Alert boxes of the resource text.
constexpr int16_t kNoteAlertId = 199;         // one OK button, text "^0^1^2^3"
constexpr int16_t kQuestionYesAlertId = 196;  // item 1 "Yes" (default), item 2 "No"
constexpr int16_t kQuestionNoAlertId = 195;   // item 1 "No" (default), item 2 "Yes"

// The fixed text of a message number (taken as unsigned 16-bit): 1 to 38 and
// 99 have texts, every other number gives "Completion".
std::string GetMessageText(int number);

// Which answer a question alert gives for the item that ended it: 1 for
// Yes. In the Yes-default box item 1 is Yes; in the No-default box item 1
// is No and item 2 Yes.
int QuestionAnswerForItem(bool defaultYes, int item);

// Installs the Toolbox presenter of notes, questions, the progress box and
// the colour picker; the shell's start-up calls it once the Toolbox layer
// is started. Until then (and in headless tools) the model's fallback holds.
void InstallAlertPresenter();
