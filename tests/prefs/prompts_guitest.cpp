// The value prompts under Xvfb, answered through the scripted mode as a
// user would answer them: what they show, what OK and Cancel give back,
// the text they refuse (with the note, the prompt staying open), the keys,
// and the placement and 3D-view erasing of the above/below stereo mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/dialog_runner.h"
#include "prefs/prompts.h"
#include "support/gui_support.h"
#include "ui/dialog_utils.h"
#include "support_prefs.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {

// Adds nothing to the shared fixture; the name of its own gives these tests a separate suite, so a
// filter such as Prompts.* runs them alone.
class Prompts : public PrefsDialogTest {};

// Both ends belong to the range unless excluded is set: Range(0, 100, true) takes 100 and refuses
// 0. With keeps set, an emptied field is an answer, giving kKeepValue, instead of a refusal.
RealRange Range(double minimum, double maximum, bool excluded = false, bool keeps = false) {
  RealRange r;
  r.minimum = minimum;
  r.maximum = maximum;
  r.minimumExcluded = excluded;
  r.emptyKeeps = keeps;
  return r;
}

// Runs one prompt per row with the same two scripted clicks, OK then Cancel. An accepted text
// closes the prompt at OK, so the log holds only hit 1; a refused one holds both hits and one
// note.
TEST_F(Prompts, AskRealShowsItsTextsAndTakesOrRefusesWhatIsTyped) {
  const RealRange width = Range(0, 100, true);
  struct Row {
    const char* what;
    std::string typed;
    RealRange range;
    int result;
    // A kept value comes back as kKeepValue in the variable itself with result 0, so a caller that
    // allows empty fields has to test for it before using the number.
    double value;      // after the prompt (it starts at 2)
    const char* note;  // "" when none
  } rows[] = {
      {"a number", "2.5", width, 0, 2.5, ""},
      {"blanks around it", " 7 ", width, 0, 7, ""},
      {"an exponent", "1.5e1", width, 0, 15, ""},
      {"an emptied field keeps where the caller allows", "", Range(-360, 360, false, true), 0, kKeepValue, ""},
      {"an emptied field elsewhere", "", width, 1, 2,
       "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"letters", "abc", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"a letter O for a zero", "1O", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"not a number", "nan", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"beyond every double", "1e999", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"above the range", "100.5", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"the excluded minimum", "0", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"shown as 0.000", "0.0004", width, 1, 2, "\"Line Width (wireframe rendering)\" must be a number above 0 and up to 100."},
      {"the smallest shown above 0", "0.001", width, 0, 0.001, ""},
      {"the maximum itself", "100", width, 0, 100, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both logs start empty for each row; otherwise at(0) and the count of notes below would pick
    // up earlier rows.
    ScriptClearDialogLog();
    ClearAlertLog();
    // A refused entry leaves the prompt open: the script then cancels it.
    ScriptAnswerDialog(kRealPromptId, {1, 2}, {{4, r.typed}});
    // Queued for every row, though only refused ones show the note; ScriptClearAnswers at the end
    // of the pass drops what an accepted row left over.
    ScriptAnswerAlert(199, 1);
    // Starts at 2, which no accepted row gives, so finding 2 afterwards proves that a refused text
    // never reached the caller's variable.
    double value = 2;
    EXPECT_EQ(AskReal("Line Width (wireframe rendering)", "=", value, r.range), r.result);
    EXPECT_DOUBLE_EQ(value, r.value);
    std::vector<std::string> notes = NotesShown();
    if (*r.note) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], r.note);
      EXPECT_EQ(ShownDialogs(kRealPromptId).at(0).hits, (std::vector<int16_t>{1, 2}));
    } else {
      EXPECT_TRUE(notes.empty());
      EXPECT_EQ(ShownDialogs(kRealPromptId).at(0).hits, (std::vector<int16_t>{1}));
    }
    ScriptClearAnswers();
  }
  // The log was cleared at the start of each row, so this is the last row's prompt; the label and
  // the sign passed to AskReal appear as its first two parameters.
  std::vector<ShownDialog> shown = ShownDialogs(kRealPromptId);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].params[0], "Line Width (wireframe rendering)");
  EXPECT_EQ(shown[0].params[1], "=");
}

TEST_F(Prompts, CancelLeavesTheValueAndTheFieldShowsThreeDecimals) {
  // 55 lies inside the range, so it is Cancel, not a refusal, that keeps it from being stored.
  ScriptAnswerDialog(kRealPromptId, {2}, {{4, "55"}});
  double value = 12.5;
  EXPECT_EQ(AskReal("Selection of AA with % Accessible Surface", ">=", value, Range(0, 100)), 1);
  EXPECT_DOUBLE_EQ(value, 12.5);
  // What the field showed when the prompt opened, read by a user's eyes:
  // the hook runs once the box is on the screen.
  std::string shownText;
  // The prompt does not return until it is answered, so the hook both reads the field and posts
  // the Esc that ends it. The value is still 12.5 from the cancelled prompt above, hence "12.500".
  ScriptSetModalShownHook([&](WindowPtr w) {
    shownText = GetDialogItemCString(w, 4);
    EventRecord e{};
    e.what = keyDown;
    e.message = kEscapeChar;
    ScriptPostEvent(e);
  });
  EXPECT_EQ(AskReal("Curve smoothing factor", "nb of aa to average", value, Range(1, 1000)), 1);
  // The hook holds a reference to a local string, so it has to be removed before this test
  // returns.
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(shownText, "12.500");
}

// Sends real key events instead of scripted hits. The value starts at 1 and its text is selected
// on opening, so typing replaces it: "4" and Enter give 4, not digits added to the old text.
TEST_F(Prompts, KeysAnswerThePromptAsAUserTypesThem) {
  struct Row {
    const char* what;
    std::string keys;
    uint16_t lastModifiers;
    int result;
    double value;
  } rows[] = {
      {"typing over the selected value and Return", std::string("3.5") + char(kReturnChar), 0, 0, 3.5},
      {"Enter", std::string("4") + char(kEnterChar), 0, 0, 4},
      {"Esc", std::string("9") + char(kEscapeChar), 0, 1, 1},
      {"Command-O presses OK", "6o", cmdKey, 0, 6},
      {"Command-C presses Cancel", "6c", cmdKey, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptSetModalShownHook([&](WindowPtr) {
      for (size_t i = 0; i < r.keys.size(); ++i) {
        EventRecord e{};
        e.what = keyDown;
        // The cast through an unsigned byte keeps a char with its top bit set from turning
        // negative and filling the upper bits of the message.
        e.message = static_cast<uint8_t>(r.keys[i]);
        // Only the last key carries the modifier: in "6o" the 6 is typed plainly into the field
        // and the o arrives as Command-O.
        e.modifiers = i + 1 == r.keys.size() ? r.lastModifiers : 0;
        ScriptPostEvent(e);
      }
    });
    double value = 1;
    EXPECT_EQ(AskReal("EDM sigma contouring value", "sigma", value, Range(-100, 100)), r.result);
    EXPECT_DOUBLE_EQ(value, r.value);
  }
  ScriptSetModalShownHook(nullptr);
}

// Uses the same dialog as AskReal. With limits 1 and 1000, -3 fails on range, 2.5 for not being
// whole, and 1000000000000 is beyond even an int32_t; 1000 itself is accepted.
TEST_F(Prompts, AskIntegerTakesWholeNumbersOnly) {
  struct Row {
    std::string typed;
    int result;
    int32_t value;
  } rows[] = {{"12", 0, 12}, {"-3", 1, 5}, {"2.5", 1, 5}, {"1000000000000", 1, 5}, {"1000", 0, 1000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    ScriptAnswerDialog(kRealPromptId, {1, 2}, {{4, r.typed}});
    ScriptAnswerAlert(199, 1);
    int32_t value = 5;
    EXPECT_EQ(AskInteger("Curve smoothing factor", "nb of aa to average", value, 1, 1000), r.result);
    EXPECT_EQ(value, r.value);
    ScriptClearAnswers();
  }
}

TEST_F(Prompts, AskTextNamesItsKindAndRefusesTextsLongerThanTheBuffer) {
  struct Row {
    const char* what;
    int kind;
    std::string typed;
    // The longest text accepted, limit included: with 31, a text of 31 characters passes and one
    // of 32 is refused, leaving the buffer as it was rather than cutting the text.
    size_t maxLength;
    int result;
    std::string buffer;  // it starts as "old"
    const char* heading;
  } rows[] = {
      {"a view name", 1, "front view", kAskTextMax, 0, "front view", "Name"},
      {"a symmetry operator", 0, "x+1/2,y,-z+1/2", kAskTextMax, 0, "x+1/2,y,-z+1/2", "Build Symmetry"},
      {"an empty text is a text", 1, "", kAskTextMax, 0, "", "Name"},
      {"exactly the buffer", 1, std::string(31, 'n'), 31, 0, std::string(31, 'n'), "Name"},
      {"one more than the buffer", 1, std::string(32, 'n'), 31, 1, "old", "Name"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptClearDialogLog();
    ClearAlertLog();
    ScriptAnswerDialog(kTextPromptId, {1, 2}, {{4, r.typed}});
    ScriptAnswerAlert(199, 1);
    std::string buffer = "old";
    EXPECT_EQ(AskText(buffer, r.kind, r.maxLength), r.result);
    EXPECT_EQ(buffer, r.buffer);
    ASSERT_EQ(ShownDialogs(kTextPromptId).size(), 1u);
    EXPECT_EQ(ShownDialogs(kTextPromptId)[0].params[0], r.heading);
    // The note's text is fixed here because the single refused row has kind 1 and limit 31;
    // another refused row with a different heading or limit would need its own text.
    if (r.result == 1) {
      ASSERT_EQ(NotesShown().size(), 1u);
      EXPECT_EQ(NotesShown()[0], "\"Name\" holds at most 31 characters.");
    }
    ScriptClearAnswers();
  }
  ScriptAnswerDialog(kTextPromptId, {1}, {{4, "x,y,z"}});
  std::string buffer;
  ASSERT_EQ(AskText(buffer, 0, kAskTextMax), 0);
  EXPECT_EQ(buffer, "x,y,z");
  EXPECT_EQ(ScriptDialogLog().back().params[1], "Type a Symmetry operator such as:  x+1/2,y,-z+1/2");
}

// The three angles are stored together or not at all: with "-60" and "abc", phi stays 1 although
// its own text was good. A field of blanks counts as empty and gives kKeepValue.
TEST_F(Prompts, AskPhiPsiOmegaKeepsBlankAngles) {
  struct Row {
    const char* what;
    std::string phi, psi, omega;
    int result;
    double values[3];
  } rows[] = {
      {"all blank", "", "", "", 0, {kKeepValue, kKeepValue, kKeepValue}},
      {"phi and omega", "-60", " ", "180", 0, {-60, kKeepValue, 180}},
      {"a wrapped angle", "300", "-300", "0", 0, {300, -300, 0}},
      {"not an angle", "-60", "abc", "", 1, {1, 2, 3}},
      {"beyond a turn", "361", "", "", 1, {1, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ScriptAnswerDialog(kPhiPsiOmegaPromptId, {1, 2}, {{4, r.phi}, {5, r.psi}, {6, r.omega}});
    ScriptAnswerAlert(199, 1);
    double phi = 1, psi = 2, omega = 3;
    EXPECT_EQ(AskPhiPsiOmega(phi, psi, omega), r.result);
    EXPECT_DOUBLE_EQ(phi, r.values[0]);
    EXPECT_DOUBLE_EQ(psi, r.values[1]);
    EXPECT_DOUBLE_EQ(omega, r.values[2]);
    ScriptClearAnswers();
  }
}

// The prompt works on gModelsToLoad directly, without a caller's variable. Accepted numbers run
// from 1 to 65535, so 65536 is refused and the setting stays at 4.
TEST_F(Prompts, ModelsToLoadShowsTheSettingAndStoresAtLeastOne) {
  gModelsToLoad = 4;
  std::string shown;
  ScriptSetModalShownHook([&](WindowPtr w) {
    shown = GetDialogItemCString(w, 4);
    EventRecord e{};
    e.what = keyDown;
    e.message = kEscapeChar;
    ScriptPostEvent(e);
  });
  EXPECT_EQ(AskModelsToLoad(), 1);
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(shown, "4");
  struct Row {
    std::string typed;
    int result;
    int32_t models;
  } rows[] = {{"2", 0, 2}, {"0", 1, 4}, {"-1", 1, 4}, {"two", 1, 4}, {"65535", 0, 65535}, {"65536", 1, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    // Set again for each row, since an accepted row changes the global and a refused one is
    // recognised by the 4 still being there.
    gModelsToLoad = 4;
    ScriptAnswerDialog(kModelsToLoadId, {1, 2}, {{4, r.typed}});
    ScriptAnswerAlert(199, 1);
    EXPECT_EQ(AskModelsToLoad(), r.result);
    EXPECT_EQ(gModelsToLoad, r.models);
    ScriptClearAnswers();
  }
}

// Drives FieldReader without a prompt function around it. After the first refusal the later RealIn
// calls show no note, so the focus stays on the field the note speaks of.
TEST_F(Prompts, ARefusedFieldIsSelectedAndTheRestIsNotRead) {
  SettingsDialog dialog(kPhiPsiOmegaPromptId);
  ASSERT_TRUE(dialog.ok());
  DialogPtr d = dialog.get();
  SetDialogItemCString(d, 4, "10");
  SetDialogItemCString(d, 5, "x");
  SetDialogItemCString(d, 6, "also wrong");
  ScriptAnswerAlert(199, 1);
  FieldReader r(d);
  double a = 0, b = 0, c = 0;
  r.RealIn(4, a, "Phi", Range(-360, 360));
  r.RealIn(5, b, "Psi", Range(-360, 360));
  r.RealIn(6, c, "Omega", Range(-360, 360));
  EXPECT_FALSE(r.ok());
  // RealIn stores each good field at once, even if a later one fails; a caller wanting all or
  // nothing must keep the results in locals until ok() has been checked.
  EXPECT_DOUBLE_EQ(a, 10);
  EXPECT_EQ(GetDialogKeyboardFocusItem(d), 5);
  ASSERT_EQ(NotesShown().size(), 1u) << "one note, for the first refused field";
  EXPECT_EQ(NotesShown()[0], "\"Psi\" must be a number from -360 to 360.");
}

// Each picture is requested before its prompt is called, because the call returns only after the
// key has closed the dialog. The results are ignored; the check is that four dialogs were shown.
TEST_F(Prompts, PicturesOfThePrompts) {
  double value = 2;
  PictureThenKey("142-AskReal", kEscapeChar);
  AskReal("Line Width (wireframe rendering)", "=", value, Range(0, 100, true));
  std::string text;
  PictureThenKey("158-AskText", kEscapeChar);
  AskText(text, 0);
  double a = 0, b = 0, c = 0;
  PictureThenKey("144-AskPhiPsiOmega", kEscapeChar);
  AskPhiPsiOmega(a, b, c);
  PictureThenKey("160-AskModelsToLoad", kEscapeChar);
  AskModelsToLoad();
  EXPECT_EQ(ScriptDialogLog().size(), 4u);
}

// Run gives 2, the same number as a click on Cancel, so a caller that stores only on OK needs no
// separate path for a dialog that could not be created.
TEST_F(Prompts, ADialogThatCannotBeMadeIsACancel) {
  SettingsDialog missing(9999);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.Run(DialogLoop{}), 2);
}

TEST_F(Prompts, AboveBelowStereoErasesTheViewAndPlacesThePromptInTheUpperHalf) {
  // Static so that the hooks below can count without capturing anything. They are zeroed by
  // assignment because statics keep their values when the test is repeated in one process.
  static int erased, redrawn;
  erased = redrawn = 0;
  ModalDisplayHooks saved = gModalDisplayHooks;
  gModalDisplayHooks.erase = [] { ++erased; };
  gModalDisplayHooks.redraw = [] { ++redrawn; };
  gStereoOn = 1;
  gStereoMode = 1;
  Rect place{};
  // Starts at -1 to tell a hook that never ran from one that ran before any erasing.
  int erasedWhileShown = -1;
  ScriptSetModalShownHook([&](WindowPtr w) {
    GetWindowContentGlobal(w, &place);
    erasedWhileShown = erased;
    EventRecord e{};
    e.what = keyDown;
    e.message = kReturnChar;
    ScriptPostEvent(e);
  });
  double value = 1;
  EXPECT_EQ(AskReal("EDM sigma contouring value", "sigma", value, Range(-100, 100)), 0);
  ScriptSetModalShownHook(nullptr);
  // The stereo state and the hooks are put back before the checks, so a failing check cannot leave
  // them set for later tests.
  gStereoOn = 0;
  gStereoMode = 0;
  gModalDisplayHooks = saved;
  // The erasing has to come before the box is on the screen, and the view is redrawn once when the
  // prompt is over.
  EXPECT_EQ(erasedWhileShown, 1);
  EXPECT_EQ(redrawn, 1);
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  EXPECT_LE(place.bottom, h / 2);
  // A third of the free height goes above the box, below a strip of 25. With a screen height of
  // 768 and a box 100 high: (384 - 100 - 25) / 3 + 25 = 86 + 25 = 111, in whole numbers, so the
  // bottom is at 211, within the upper 384.
  EXPECT_EQ(place.top, (h / 2 - (place.bottom - place.top) - 25) / 3 + 25);
}

}  // namespace
