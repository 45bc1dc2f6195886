// The common key rule of modal dialogs and question alerts, on item lists
// shaped like the program's dialogs: OK 1, Cancel 2, the outline user item 3.
#include <gtest/gtest.h>

#include "ui/alerts.h"
#include "ui/dialog_keys.h"

namespace {

DialogKeyItem Button(const char* title, bool enabled = true) { return {true, false, enabled, title}; }
DialogKeyItem Text(const char* title) { return {false, true, true, title}; }

constexpr int kReturn = 13, kEnter = 3, kEscape = 27, kTab = 9;

}  // namespace

TEST(DialogKeys, PressesTheItemsTheRuleNames) {
  const std::vector<DialogKeyItem> settings = {Button("OK"), Button("Cancel"), Text(""),
                                               Button("Colors", true), DialogKeyItem{true, false, true, "cancel"},
                                               Button("Open", true)};
  std::vector<DialogKeyItem> dimmedOk = settings;
  dimmedOk[0].enabled = false;
  dimmedOk[1].enabled = false;
  const std::vector<DialogKeyItem> leadingBlank = {Button("OK"), Button(" Cancel"), Text("")};
  std::vector<DialogKeyItem> cancelDimmed = leadingBlank;
  cancelDimmed[1].enabled = false;
  std::vector<DialogKeyItem> cancelDisabledInList = leadingBlank;
  cancelDisabledInList[1].disabledInList = true;

  struct Row {
    const char* what;
    const std::vector<DialogKeyItem>* items;
    int ch;
    bool command;
    int expected;
  };
  const Row rows[] = {
      {"Return presses the default", &settings, kReturn, false, 1},
      {"Enter presses the default", &settings, kEnter, false, 1},
      {"Esc presses the cancel item", &settings, kEscape, false, 2},
      {"Return with the default dimmed does nothing", &dimmedOk, kReturn, false, 0},
      {"Esc with the cancel item dimmed does nothing", &dimmedOk, kEscape, false, 0},
      {"typing is left to the text field", &settings, 'c', false, 0},
      {"Tab is left to the dialog", &settings, kTab, false, 0},
      {"Command-c presses the first title with a capital C", &settings, 'c', true, 2},
      {"Command-C the same", &settings, 'C', true, 2},
      {"Command-o presses OK before Open", &settings, 'o', true, 1},
      {"a leading blank is skipped", &leadingBlank, 'c', true, 2},
      {"a dimmed match is passed over", &cancelDimmed, 'c', true, 0},
      {"an item disabled in the list is passed over", &cancelDisabledInList, 'c', true, 0},
      {"a static text never answers", &settings, 'x', true, 0},
      {"Command-period is left to the dialog", &settings, '.', true, 0},
      {"Command-Return is not Return", &settings, kReturn, true, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(DecideDialogKey(r.ch, r.command, 1, 2, *r.items), r.expected) << r.what;
  // "cancel" written in small letters answers no Command key: with the
  // capital Cancel dimmed, Command-c falls through to nothing.
  std::vector<DialogKeyItem> onlySmall = settings;
  onlySmall[1].enabled = false;
  EXPECT_EQ(DecideDialogKey('c', true, 1, 2, onlySmall), 4);  // "Colors"
  onlySmall[3].enabled = false;
  EXPECT_EQ(DecideDialogKey('c', true, 1, 2, onlySmall), 0);
}

// The two question boxes: item 1 is the default; the Yes-default box has
// Yes 1 and No 2, the No-default box No 1 and Yes 2, and both name their No
// button as the cancel item.
TEST(QuestionAlerts, AnswerEachKeyWithEachDefault) {
  const std::vector<DialogKeyItem> yesDefault = {Button("Yes"), Button("No"), Text("^0^1")};
  const std::vector<DialogKeyItem> noDefault = {Button("No"), Button("Yes"), Text("^0^1")};
  struct Row {
    bool defaultYes;
    int ch;
    bool command;
    int answer;  // 1 Yes, 0 No, -1 the box stays up
  };
  const Row rows[] = {
      {true, kReturn, false, 1}, {true, kEnter, false, 1}, {true, kEscape, false, 0},
      {true, 'y', true, 1},      {true, 'n', true, 0},     {true, 'Y', true, 1},
      {true, 'q', true, -1},     {true, '.', true, -1},    {false, kReturn, false, 0},
      {false, kEnter, false, 0}, {false, kEscape, false, 0}, {false, 'y', true, 1},
      {false, 'n', true, 0},     {false, 'N', true, 0},    {false, '.', true, -1},
  };
  for (const Row& r : rows) {
    const auto& items = r.defaultYes ? yesDefault : noDefault;
    const int cancel = r.defaultYes ? 2 : 1;
    const int item = DecideDialogKey(r.ch, r.command, 1, cancel, items);
    const int answer = item == 0 ? -1 : QuestionAnswerForItem(r.defaultYes, item);
    EXPECT_EQ(answer, r.answer) << (r.defaultYes ? "Yes" : "No") << " default, key " << r.ch
                                << (r.command ? " with Command" : "");
  }
}
