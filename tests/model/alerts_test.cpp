// The headless alert service: texts are logged, questions take their default
// or a queued answer, fatal alerts can be caught in tests.
#include "model/alerts.h"

#include <gtest/gtest.h>

#include <string>

// Calls the alert functions directly and reads back the global log they fill, so each test that
// reads the log clears it first. The presenter and the throw switch are global too, and the tests
// that set them put them back.
TEST(Alerts, NotesAndNumbersAreLoggedWithTheirExactText) {
  ClearAlertLog();
  ShowAlert("Cannot open file");
  ShowAlertWithNumber("Too many atoms in residue", 76);
  ASSERT_EQ(AlertLog().size(), 2u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot open file");
  EXPECT_EQ(AlertLog()[1].text, "Too many atoms in residue  (76)");
}

TEST(Alerts, TheLogKeepsTheLatestTextsOnly) {
  ClearAlertLog();
  AlertPresenter silent;
  silent.note = [](const std::string&, bool) {};
  SetAlertPresenter(silent);
  for (int i = 0; i < 10000; ++i) ShowAlert("note " + std::to_string(i));
  SetAlertPresenter(AlertPresenter{});
  // The log may drop old texts in blocks: after 10000 notes anything from 2048 to 4096 entries is
  // accepted, with the newest last.
  EXPECT_LE(AlertLog().size(), 4096u);
  EXPECT_GE(AlertLog().size(), 2048u);
  EXPECT_EQ(AlertLog().back().text, "note 9999");
  ClearAlertLog();
}

TEST(Alerts, QuestionsTakeQueuedAnswersThenTheirDefault) {
  ClearAlertLog();
  QueueQuestionAnswers({0, 1});
  // The queued 0 and 1 go first and override the defaults 1 and 0; with the queue empty, the next
  // two questions return those defaults.
  EXPECT_EQ(ConfirmAlert("Save?"), 0);
  EXPECT_EQ(ConfirmAlertDefaultNo("Discard?"), 1);
  EXPECT_EQ(ConfirmAlert("Save?"), 1);
  EXPECT_EQ(ConfirmAlertDefaultNo("Discard?"), 0);
  EXPECT_EQ(AlertLog()[1].kind, LoggedAlert::kQuestionNo);
}

TEST(Alerts, FatalAlertThrowsWhenTestsAskForIt) {
  SetFatalAlertsThrow(true);
  EXPECT_THROW(ShowAlert("Cannot read the rotamer library", true), FatalAlert);
  SetFatalAlertsThrow(false);
}
