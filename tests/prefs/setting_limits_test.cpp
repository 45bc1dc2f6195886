// The limits table against the settings it limits: every start-up value
// passes (a fresh file must read back whole), the rules of the kept-in-file
// rounding and of whole numbers, the relations, and the strict number
// texts that dialogs and the preferences reader share.
#include "prefs/setting_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "model/settings.h"
#include "model/state.h"
#include "prefs/pref_format.h"

namespace {

// Checks the limits, the relations between settings and the number parsers directly, with no
// dialog open. InitApplicationState gives the settings their start-up values, BuildSettingLimits
// and BuildSettingRelations supply the rules, and WithinLimit and FindBrokenRelation judge values
// against them. A setting is identified by its address, so lookups and callbacks compare pointers
// to the globals.
TEST(SettingLimits, EveryStartUpValuePassesItsLimit) {
  // Repeated for a small, a usual and a large screen, so that start-up values which follow the
  // screen size are judged too.
  for (auto [w, h] : {std::pair{1280, 1024}, std::pair{640, 480}, std::pair{3840, 2160}}) {
    ASSERT_EQ(InitApplicationState(w, h), 1);
    std::set<const void*> seen;
    for (const SettingLimit& limit : BuildSettingLimits()) {
      // insert reports false for an address already in the set, which catches a setting listed
      // twice.
      EXPECT_TRUE(seen.insert(limit.setting).second) << limit.name << " is limited twice";
      EXPECT_TRUE(WithinLimit(limit, CurrentSettingValue(limit)))
          << limit.name << " starts at " << CurrentSettingValue(limit) << " on a " << w << " x " << h << " screen";
    }
    // Looks a setting up by address; one without a limit has no value to offer and gives nullopt.
    auto current = [](const void* setting) -> std::optional<double> {
      std::optional<SettingLimit> limit = FindSettingLimit(setting);
      if (!limit) return std::nullopt;
      return CurrentSettingValue(*limit);
    };
    EXPECT_EQ(FindBrokenRelation(BuildSettingRelations(), current), nullptr);
  }
}

TEST(SettingLimits, ValuesAreJudgedAsTheFileKeepsThem) {
  ASSERT_EQ(InitApplicationState(1280, 1024), 1);
  SettingLimit radius = *FindSettingLimit(&gBondRadius);
  SettingLimit smooth = *FindSettingLimit(&gBondSmoothness);
  // This limit has a gap: 0 passes and so does 3, but 2 between them does not.
  SettingLimit cutoff = *FindSettingLimit(&gNonBondedCutoff);
  struct Row {
    const char* what;
    const SettingLimit& limit;
    double value;
    bool passes;
  } rows[] = {
      {"a radius", radius, 0.2, true},
      {"a radius written as 0.000", radius, 0.0004, false},
      {"a radius written as 0.001", radius, 0.0005, true},
      {"a zero radius", radius, 0, false},
      {"a negative radius", radius, -1, false},
      {"the largest radius", radius, 10.0004, true},
      {"past the largest radius", radius, 10.0006, false},
      {"not finite", radius, HUGE_VAL, false},
      {"a whole smoothness", smooth, 13, true},
      {"a fraction for a whole number", smooth, 2.5, false},
      {"above 13", smooth, 14, false},
      {"a cutoff of 0 means none", cutoff, 0, true},
      {"a cutoff below 3", cutoff, 2, false},
      {"a cutoff of 3", cutoff, 3, true},
  };
  for (const Row& r : rows) EXPECT_EQ(WithinLimit(r.limit, r.value), r.passes) << r.what;
}

// Red, white and blue must rise strictly after rounding: 0.0001 and 0.0002 both become 0.000, so
// they count as equal and break the relation.
TEST(SettingLimits, RelationsAreComparedAsKeptInTheFile) {
  ASSERT_EQ(InitApplicationState(1280, 1024), 1);
  std::vector<SettingRelation> relations = BuildSettingRelations();
  struct Row {
    const char* what;
    double red, white, blue;
    bool broken;
  } rows[] = {
      {"in order", -1.8, 0, 1.8, false},
      {"white equals red", -1, -1, 1, true},
      {"apart by less than the file keeps", 0.0001, 0.0002, 1, true},
      {"blue below white", -1, 0, -0.5, true},
  };
  for (const Row& r : rows) {
    // Feeds the row's numbers in place of the globals, which stay untouched; other settings answer
    // nullopt.
    auto valueOf = [&](const void* s) -> std::optional<double> {
      if (s == &gPotentialRed) return r.red;
      if (s == &gPotentialWhite) return r.white;
      if (s == &gPotentialBlue) return r.blue;
      return std::nullopt;
    };
    EXPECT_EQ(FindBrokenRelation(relations, valueOf) != nullptr, r.broken) << r.what;
  }
}

TEST(SettingLimits, ThePortNeedsAnAddressToMeanSomething) {
  EXPECT_TRUE(ServerPortAllowed("0.0.0.0", 0));
  EXPECT_TRUE(ServerPortAllowed("", 0));
  EXPECT_TRUE(ServerPortAllowed("0.0.0.0", 8080));
  EXPECT_FALSE(ServerPortAllowed("10.0.0.2", 0));
  EXPECT_TRUE(ServerPortAllowed("10.0.0.2", 65535));
  EXPECT_FALSE(ServerPortAllowed("10.0.0.2", 65536));
  EXPECT_FALSE(ServerPortAllowed("0.0.0.0", -1));
}

// Surrounding blanks and a sign are accepted, but the whole text must be used up, so "12abc" and
// "1 2" fail. One past INT64_MAX is no whole number yet still a decimal, and "1e999" is neither
// because it overflows a double.
TEST(StrictNumbers, WholeAndDecimalTexts) {
  struct Row {
    const char* text;
    bool whole;
    int64_t wholeValue;
    bool decimal;
    double decimalValue;
  } rows[] = {
      {"12", true, 12, true, 12},
      {"  -7 ", true, -7, true, -7},
      {"+3", true, 3, true, 3},
      {"1.5", false, 0, true, 1.5},
      {".5", false, 0, true, 0.5},
      {"5.", false, 0, true, 5},
      {"-2.5e2", false, 0, true, -250},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {".", false, 0, false, 0},
      {"1O", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"inf", false, 0, false, 0},
      {"0x10", false, 0, false, 0},
      {"1e999", false, 0, false, 0},
      {"1e", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"9223372036854775807", true, INT64_MAX, true, 9223372036854775807.0},
      {"9223372036854775808", false, 0, true, 9223372036854775808.0},
      {"-9223372036854775808", true, INT64_MIN, true, -9223372036854775808.0},
  };
  for (const Row& r : rows) {
    int64_t w = 0;
    double d = 0;
    EXPECT_EQ(ParseWholeNumber(r.text, w), r.whole) << '"' << r.text << '"';
    // The output is compared only after a successful parse; nothing is required of it after a
    // failure.
    if (r.whole) {
      EXPECT_EQ(w, r.wholeValue) << r.text;
    }
    EXPECT_EQ(ParseDecimalNumber(r.text, d), r.decimal) << '"' << r.text << '"';
    if (r.decimal) {
      EXPECT_DOUBLE_EQ(d, r.decimalValue) << r.text;
    }
  }
}

}  // namespace
