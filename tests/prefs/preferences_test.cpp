// The preferences file as a whole: its layout with the defaults, reading
// back what was written, line-end styles, files cut short, damaged headers,
// values that must be refused, and the writer's replacement of the file.
#include "prefs/preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/pref_table.h"
#include "prefs/prefs_services.h"
#include "prefs/setting_limits.h"

namespace {

// File line numbers (from 1) of the eight headers in a complete file.
constexpr int kHeaderLine[kPrefSectionCount] = {2, 71, 180, 241, 332, 351, 378, 405};
constexpr int kFileLines = 542;

// Splits at LF only, without the reader's rule for empty lines, so an index here plus 1 is the
// true file line. A last piece without LF is kept, but a closing LF adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A count keeps only that many lines from the start, which is how the tests cut a file short. Each
// kept line gets its LF, so such a cut falls between lines, not inside one.
std::string JoinLines(const std::vector<std::string>& lines, size_t count = SIZE_MAX) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < count; ++i) text += lines[i] + "\n";
  return text;
}

// Index into SplitLines() of value line n of a section.
size_t At(int section, int n) { return static_cast<size_t>(kHeaderLine[section] - 1 + n); }

// The result tells only whether the file was accepted as a preferences file. It is 0 even when
// sections were refused or missing, so tests must look at the settings and the alert log as well.
int Read(const std::string& text) {
  std::istringstream in(text);
  return ReadPreferencesFrom(in);
}

// A failed assertion leaves only this function, not the calling test. The spare values and the
// alert log are cleared separately from the application state, so no test sees what an earlier one
// left there.
void ResetAll() {
  ASSERT_EQ(InitApplicationState(1024, 768), 1);
  gPrefSpareValues = PrefSpareValues();
  ClearAlertLog();
}

void PerturbEveryLine();

// The limit table holds const pointers without a type, so the storage kind must choose the cast.
// Writing with the wrong width would change the neighbouring bytes or only part of the setting.
void SetSettingValue(const SettingLimit& limit, double v) {
  switch (limit.storage) {
    case LimitStorage::kInt32: *static_cast<int32_t*>(const_cast<void*>(limit.setting)) = static_cast<int32_t>(v); break;
    case LimitStorage::kUInt32: *static_cast<uint32_t*>(const_cast<void*>(limit.setting)) = static_cast<uint32_t>(v); break;
    case LimitStorage::kInt16: *static_cast<int16_t*>(const_cast<void*>(limit.setting)) = static_cast<int16_t>(v); break;
    case LimitStorage::kUInt16: *static_cast<uint16_t*>(const_cast<void*>(limit.setting)) = static_cast<uint16_t>(v); break;
    case LimitStorage::kUInt8: *static_cast<uint8_t*>(const_cast<void*>(limit.setting)) = static_cast<uint8_t>(v); break;
    case LimitStorage::kDouble: *static_cast<double*>(const_cast<void*>(limit.setting)) = v; break;
    case LimitStorage::kFloat: *static_cast<float*>(const_cast<void*>(limit.setting)) = static_cast<float>(v); break;
  }
}

// A perturbed value beyond its setting's limits is replaced by another one
// within them that still differs from the default.
void KeepWithinLimits(const std::vector<std::pair<SettingLimit, double>>& defaults) {
  for (const auto& [limit, before] : defaults) {
    if (WithinLimit(limit, CurrentSettingValue(limit))) continue;
    const double step = limit.kind == LimitKind::kWhole ? 1 : 0.25;
    // Values just inside the limits are tried before the limits themselves, and the default is
    // passed over. For a whole setting of 0..1 with default 1, min + 1 equals the default, so max
    // - 1 = 0 is taken. If no candidate fits, the value stays as it was.
    for (double v : {limit.min + step, limit.max - step, limit.min, limit.max}) {
      if (v != before && WithinLimit(limit, v)) {
        SetSettingValue(limit, v);
        break;
      }
    }
  }
}

// Gives every setting the file keeps a value other than its default and
// one that a reader must take (within the setting's limits), so a line the
// reader skipped shows.
void PerturbEverySetting() {
  // The defaults have to be collected before PerturbEveryLine() overwrites them;
  // KeepWithinLimits() needs them to avoid choosing a default again, which would hide a skipped
  // line.
  std::vector<std::pair<SettingLimit, double>> defaults;
  for (const SettingLimit& limit : BuildSettingLimits()) defaults.push_back({limit, CurrentSettingValue(limit)});
  PerturbEveryLine();
  KeepWithinLimits(defaults);
  gStereoOn = 0;  // the program never starts in hardware stereo, now the kind read
}

// Works from the same table as the file layout, so a new table item is covered without a change
// here. Values are mostly derived from the line number, so that two swapped lines are likely to
// show as a difference.
void PerturbEveryLine() {
  for (const PrefItem& item : BuildPrefTable()) {
    int line = item.line;
    switch (item.encoding) {
      case PrefEncoding::kFlag:
        *static_cast<uint8_t*>(item.setting) ^= 1;
        break;
      // Several lines share one mask word, so only the bit of this line may change. Assigning the
      // whole word would undo the lines handled before it.
      case PrefEncoding::kMaskBit:
        *static_cast<uint32_t*>(item.setting) ^= item.bit;
        break;
      case PrefEncoding::kInt32:
      case PrefEncoding::kInt16:
      case PrefEncoding::kUInt16:
      case PrefEncoding::kInt16Unsigned:
      case PrefEncoding::kByte: {
        int64_t v = line + 2;
        if (v < item.min) v = item.min + line;
        switch (item.storage) {
          case PrefStorage::kInt32: *static_cast<int32_t*>(item.setting) = static_cast<int32_t>(v); break;
          case PrefStorage::kUInt32: *static_cast<uint32_t*>(item.setting) = static_cast<uint32_t>(v); break;
          case PrefStorage::kInt16: *static_cast<int16_t*>(item.setting) = static_cast<int16_t>(v); break;
          case PrefStorage::kUInt16: *static_cast<uint16_t*>(item.setting) = static_cast<uint16_t>(v); break;
          case PrefStorage::kUInt8: *static_cast<uint8_t*>(item.setting) = static_cast<uint8_t>(v); break;
          case PrefStorage::kDouble: *static_cast<double*>(item.setting) = static_cast<double>(v); break;
          // FAIL() returns from the function, so the items after a wrongly described one stay
          // unperturbed in this run.
          default: FAIL() << "integer item at line " << line;
        }
        break;
      }
      // The step of 1.25 has an exact binary form and needs only two decimals, so it adds no
      // rounding loss of its own when the value goes through the three-decimal text.
      case PrefEncoding::kReal:
        if (item.storage == PrefStorage::kFloat) {
          *static_cast<float*>(item.setting) += 1.25f;
        } else {
          *static_cast<double*>(item.setting) += 1.25;
        }
        break;
      case PrefEncoding::kColor: {
        RGBColor& c = *static_cast<RGBColor*>(item.setting);
        c = {static_cast<uint16_t>(line * 4099 % 65536), static_cast<uint16_t>(line * 613 % 65536),
             static_cast<uint16_t>(65535 - line)};
        break;
      }
      case PrefEncoding::kText: {
        std::string& text = *static_cast<std::string*>(item.setting);
        // Each rule needs a text that its check accepts. A free text such as "text 18" in the
        // place of an address would make the reader refuse the whole section.
        switch (item.rule) {
          case PrefTextRule::kFileName: text = "blosum62.txt"; break;
          case PrefTextRule::kFolderPath: text = "/data/pdb"; break;
          case PrefTextRule::kIPv4: text = "192.168.1.20"; break;
          case PrefTextRule::kAny: text = "text " + std::to_string(line); break;
        }
        break;
      }
      case PrefEncoding::kWindowRect: {
        WindowSlot& slot = *static_cast<WindowSlot*>(item.setting);
        slot.top = 10 + line % 20;
        slot.left = 20 + line % 30;
        // Windows with a fixed size must keep it: the reader puts that size back whatever the file
        // says, so any other value would not return in the round trip.
        slot.bounds = SizeRect(item.fixedWidth ? item.fixedWidth : 300, item.fixedHeight ? item.fixedHeight : 200);
        break;
      }
      case PrefEncoding::kStereoRect: {
        WindowSlot& slot = *static_cast<WindowSlot*>(item.setting);
        // The stereo rectangle is kept small and near the top because one that reaches the middle
        // of the screen is refused on reading.
        slot.stereoTop = 5 + line % 10;
        slot.stereoBounds = SizeRect(200, 100);
        break;
      }
      default:
        break;
    }
  }
}

class PreferencesTest : public ::testing::Test {
 protected:
  // Both texts are made from live settings, so the order matters: the defaults are written first,
  // then everything is perturbed and written again. The last reset lets each test start from the
  // defaults and not from the perturbed values.
  void SetUp() override {
    ResetAll();
    defaults_ = FormatPreferences();
    PerturbEverySetting();
    perturbed_ = FormatPreferences();
    ResetAll();
  }
  // The perturbed file with some of its value lines replaced.
  std::string Edited(std::vector<std::tuple<int, int, std::string>> edits, const std::string* base = nullptr) {
    // Lines are replaced in place and never added or removed, so the edits cannot disturb each
    // other and the header positions stay valid. Without a base text the perturbed file is used,
    // in which lines that were read can be told from defaults.
    std::vector<std::string> lines = SplitLines(base ? *base : perturbed_);
    for (auto& [section, n, text] : edits) lines[At(section, n)] = text;
    return JoinLines(lines);
  }
  std::string defaults_;
  std::string perturbed_;
};

// The check gives its complaint as text, so a failure prints what is wrong with the table; an
// empty text means that it found nothing.
TEST_F(PreferencesTest, TheTableCoversEveryLineOfEverySectionOnce) {
  EXPECT_EQ(CheckPrefTable(BuildPrefTable()), "");
}

TEST_F(PreferencesTest, DefaultsGiveTheFileLayout) {
  std::vector<std::string> lines = SplitLines(defaults_);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kFileLines));
  EXPECT_EQ(lines[0], "");
  for (int s = 0; s < kPrefSectionCount; ++s) {
    EXPECT_EQ(lines[kHeaderLine[s] - 1], std::string(kPrefSections[s].tag) + " Preferences");
    EXPECT_EQ(lines[kHeaderLine[s] - 2], "") << kPrefSections[s].tag;
  }
  // The only empty lines may be the separators before the eight headers. A value written as an
  // empty line would be passed by the reader along with the line end before it, which is why empty
  // texts appear as "$".
  int empty = 0;
  for (const std::string& line : lines) empty += line.empty();
  EXPECT_EQ(empty, kPrefSectionCount);
  // A few defaults at their places.
  EXPECT_EQ(lines[At(kPrefs13, 1)], "10000");
  EXPECT_EQ(lines[At(kPrefs13, 47)], "0.12500");  // blue of the background, 8192
  EXPECT_EQ(lines[At(kPrefs13, 67)], "0");
  EXPECT_EQ(lines[At(kPrefs20, 53)], lines[At(kPrefs20, 49)]);
  EXPECT_EQ(lines[At(kPrefs31, 18)], "default.txt");
  EXPECT_EQ(lines[At(kPrefs32, 88)], "670");
  EXPECT_EQ(lines[At(kPrefs32, 126)], "0.0.0.0");
  EXPECT_EQ(lines[At(kPrefs32, 127)], "$");
  EXPECT_EQ(lines[At(kPrefs32, 130)], "$");
}

// The reset between writing and reading is essential: without it the settings would still hold the
// perturbed values and the comparison would succeed even if nothing was read.
TEST_F(PreferencesTest, WhatIsWrittenReadsBackTheSame) {
  ASSERT_EQ(Read(defaults_), 0);
  EXPECT_EQ(FormatPreferences(), defaults_);
  ResetAll();
  ASSERT_EQ(Read(perturbed_), 0);
  EXPECT_EQ(FormatPreferences(), perturbed_);
  EXPECT_TRUE(AlertLog().empty());
  // Nearly every value line differs from the defaults, so none was skipped.
  std::vector<std::string> d = SplitLines(defaults_), p = SplitLines(perturbed_);
  // The 8 headers and 8 separators are equal in both files, so the limit leaves room for at most
  // 23 value lines that are the same.
  int same = 0;
  for (size_t i = 0; i < d.size(); ++i) same += d[i] == p[i];
  EXPECT_LT(same, 40);
}

TEST_F(PreferencesTest, SettingsAreAtTheirLines) {
  struct Case {
    std::function<void()> set;
    int section, line;
    const char* text;
  } cases[] = {
      {[] { gRealTimeLineLimit = 12345; }, kPrefs13, 1, "12345"},
      {[] { gRealTimeGroupStride = 3; }, kPrefs13, 7, "3"},
      {[] { gReconstructSideChains = 0; }, kPrefs13, 20, "0"},
      {[] { gLights[2].castShadows = 1; }, kPrefs13, 41, "1"},
      {[] { gMeasureColor = {65535, 32768, 1}; }, kPrefs13, 65, "0.50001"},
      {[] { gCaSizePercent = 150; }, kPrefs20, 1, "150"},
      {[] { gLabelColor = {0, 0, 0}; }, kPrefs20, 12, "0.00000"},
      {[] { gCarbonsLikeBonds = 1; }, kPrefs20, 16, "1"},
      {[] { gModellingSettings->browser = 3; }, kPrefs20, 35, "3"},
      {[] { gUserColors[17].blue = 0; }, kPrefs20, 107, "0.00000"},
      {[] { gRibbonSettings->strandArrowHeight = 90; }, kPrefs22, 32, "90.000"},
      {[] { gRibbonSettings->colors[8].blue = 65535; }, kPrefs22, 59, "1.00000"},
      {[] { gCharmmSteps[8].enabled = 1; }, kPrefs23, 64, "1"},
      {[] { gMapSlots[0].region = 2; }, kPrefs23, 82, "2"},
      {[] { gMapSlots[0].coarse[2] = 1; }, kPrefs23, 89, "1"},
      {[] { gLoadIgnoreSolvent = 0; }, kPrefs26, 17, "0"},
      {[] { gEnergyTerms = 0x80; }, kPrefs261, 13, "1"},
      {[] { gEnergyTerms = 0x80; }, kPrefs261, 6, "0"},
      {[] { gMapSlots[1].level2Color.blue = 0; }, kPrefs261, 21, "0.00000"},
      {[] { gMapInfoSlot.bounds.bottom = 77; }, kPrefs261, 25, "77"},
      {[] { gModelsToLoad = -1; }, kPrefs31, 12, "65535"},
      {[] { gMatrixFileName = "pam250.txt"; }, kPrefs31, 18, "pam250.txt"},
      {[] { gRockReverse = 0; }, kPrefs31, 25, "0"},
      {[] { gAmberSteps[8].steps = 77; }, kPrefs32, 42, "77"},
      {[] { gMinimizeTerms = 0x800; }, kPrefs32, 51, "1"},
      {[] { gMinimizeTerms = 0x800; }, kPrefs32, 52, "0"},
      {[] { gLocalMinimizeSteps[2].enabled = 1; }, kPrefs32, 69, "1"},
      {[] { gImageHeight = 480; }, kPrefs32, 73, "480"},
      {[] { gDisplayWindowSlot.stereoBounds.bottom = 99; }, kPrefs32, 122, "99"},
      {[] { gStereoHardware = 1; }, kPrefs32, 125, "1"},
      {[] { gServerAddress = "10.1.2.3"; }, kPrefs32, 126, "10.1.2.3"},
      {[] { gHBondMinAngleH = 111.5; }, kPrefs32, 137, "111.500"},
  };
  for (const Case& c : cases) {
    // Starting from the defaults in every round keeps the cases independent; two of them may set
    // the same variable, as the term masks do.
    ResetAll();
    c.set();
    std::vector<std::string> lines = SplitLines(FormatPreferences());
    EXPECT_EQ(lines[At(c.section, c.line)], c.text) << kPrefSections[c.section].tag << " line " << c.line;
  }
}

TEST_F(PreferencesTest, LineEndStyles) {
  auto lineEnds = [](const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  // With the extra LF the reader finds an empty line where the 2.2 header belongs. Reading ends
  // there without an error, so only sections 1.3 and 2.0 are taken.
  std::string twoEmpty = perturbed_;
  twoEmpty.insert(twoEmpty.find("TALMA2.2"), "\n");
  struct Case {
    const char* name;
    // The file without its leading empty line is the one case with result 1: the first header is
    // then not where the reader expects it, and no setting may change.
    std::string file;
    int result;
    int sectionsRead;  // of the perturbed file; the rest keep their defaults
  } cases[] = {
      {"LF", perturbed_, 0, 8},
      {"CR", lineEnds(perturbed_, "\r"), 0, 8},
      {"CR LF", lineEnds(perturbed_, "\r\n"), 0, 8},
      {"LF CR", lineEnds(perturbed_, "\n\r"), 0, 8},
      {"no leading empty line", perturbed_.substr(1), 1, 0},
      {"two empty lines before section 2.2", twoEmpty, 0, 2},
  };
  for (const Case& c : cases) {
    ResetAll();
    EXPECT_EQ(Read(c.file), c.result) << c.name;
    std::vector<std::string> got = SplitLines(FormatPreferences());
    std::vector<std::string> read = SplitLines(perturbed_), unread = SplitLines(defaults_);
    if (c.sectionsRead == 8) {
      EXPECT_EQ(got, read) << c.name;
    } else if (c.sectionsRead == 0) {
      EXPECT_EQ(got, unread) << c.name;
    } else {
      // This is the index of the first header that was not accepted. Everything before it is
      // compared line by line; the unread part is sampled at the first value of section 2.2 and
      // the last one of 3.2.
      size_t firstUnread = static_cast<size_t>(kHeaderLine[c.sectionsRead] - 1);
      for (size_t i = 0; i < firstUnread; ++i) EXPECT_EQ(got[i], read[i]) << c.name << " line " << i + 1;
      EXPECT_EQ(got[At(kPrefs22, 1)], unread[At(kPrefs22, 1)]) << c.name;
      EXPECT_EQ(got[At(kPrefs32, 137)], unread[At(kPrefs32, 137)]) << c.name;
    }
  }
}

// A short file is no error: the result is 0 and no alert is raised. What happens to a value that
// was only partly there depends on its kind, and the cases cover term masks, colours, rectangles
// and a half-written line.
TEST_F(PreferencesTest, AFileCutShortKeepsWhatItDoesNotHold) {
  std::vector<std::string> p = SplitLines(perturbed_);
  struct Case {
    const char* name;
    std::string file;
    std::function<void()> check;
  } cases[] = {
      // A term mask is rebuilt from its lines once the line before them
      // was read: missing lines leave their terms off.
      {"inside section 2.61 after line 5", JoinLines(p, At(kPrefs261, 5) + 1),
       [] {
         EXPECT_EQ(gEnergyTerms, 0u);
         EXPECT_EQ(gLoadShowHydrogens, 0);  // line 1 was read (default 1)
       }},
      {"inside section 2.61 after line 9",
       JoinLines(SplitLines(Edited({{kPrefs261, 6, "1"}, {kPrefs261, 9, "1"}})), At(kPrefs261, 9) + 1),
       [] { EXPECT_EQ(gEnergyTerms, 0x1u | 0x4u); }},
      {"inside section 3.2 after line 50", JoinLines(p, At(kPrefs32, 50) + 1),
       [] {
         EXPECT_EQ(gMinimizeTerms, 0u);
         EXPECT_FLOAT_EQ(gNonBondedCutoff, 12.5f);  // read on line 15 of section 3.1
       }},
      {"inside a colour", JoinLines(p, At(kPrefs13, 45) + 1),
       [] {
         // Colours are taken one component at a time: the red line was there and is used, while
         // green and blue keep their defaults.
         EXPECT_NE(gBackgroundColor.red, 0);
         EXPECT_EQ(gBackgroundColor.green, 0);
         EXPECT_EQ(gBackgroundColor.blue, 8192);
       }},
      {"inside the Align window's rectangle", JoinLines(p, At(kPrefs20, 40) + 1),
       [] {
         // Unlike a colour, a rectangle is taken only when all its lines are there. A window would
         // otherwise get a new position combined with an old size.
         EXPECT_EQ(gAlignSlot.top, 768 - 80);
         EXPECT_EQ(gAlignSlot.left, 4);
       }},
      {"after section 2.0 line 37", JoinLines(p, At(kPrefs20, 37) + 1),
       [] {
         EXPECT_EQ(gRamaSlot.bounds, SizeRect(300, 300));
         EXPECT_EQ(gUserColors[0].red, 65535);
         EXPECT_EQ(gModellingSettings->alertExcludedResidues, 0);
       }},
      {"in the middle of the first value", JoinLines(p, At(kPrefs13, 0) + 1) + "10",
       [] { EXPECT_EQ(gRealTimeLineLimit, 10000); }},
  };
  // The first-value case ends in "10" without a line end. That tail counts as missing, so the
  // limit stays 10000 and does not become 10.
  for (const Case& c : cases) {
    ResetAll();
    EXPECT_EQ(Read(c.file), 0) << c.name;
    SCOPED_TRACE(c.name);
    c.check();
    EXPECT_TRUE(AlertLog().empty());
  }
}

TEST_F(PreferencesTest, HeadersAreComparedWhole) {
  std::vector<std::string> p = SplitLines(perturbed_);
  // Section 2.6 left out: its place holds the 2.61 header, which is not 2.6.
  std::vector<std::string> no26(p.begin(), p.begin() + kHeaderLine[kPrefs26] - 1);
  // The kept part ends with the separator, so the 2.61 header lands exactly where 2.6 is expected.
  // Because "TALMA2.6" is also the beginning of "TALMA2.61", a comparison of only the beginning
  // would read section 2.61 as 2.6.
  no26.insert(no26.end(), p.begin() + kHeaderLine[kPrefs261] - 1, p.end());
  ASSERT_EQ(Read(JoinLines(no26)), 0);
  EXPECT_EQ(gLastPrefsDialog, 3);                 // section 2.3 was read
  EXPECT_EQ(gSaveOriginalOrientation, 1);         // section 2.6 was not
  EXPECT_EQ(gLoadShowHydrogens, 1);               // and nothing after it
  // A 2.6 header where 2.61 belongs is not taken for 2.61.
  ResetAll();
  // The opposite exchange: the shorter header must not pass for the longer one either. Section 2.6
  // itself is intact here, so its setting is read as 0, while the settings of 2.61 keep their
  // defaults.
  p[kHeaderLine[kPrefs261] - 1] = "TALMA2.6 Preferences";
  ASSERT_EQ(Read(JoinLines(p)), 0);
  EXPECT_EQ(gSaveOriginalOrientation, 0);
  EXPECT_EQ(gLoadShowHydrogens, 1);
}

// These values are adjusted or ignored without an alert, unlike the bad values that make a whole
// section fall back. When two lines hold the same setting the later valid one counts, and a
// refused rectangle falls back on what was there before it.
TEST_F(PreferencesTest, RulesOfSingleLines) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, std::string>> edits;
    std::function<void()> check;
  } cases[] = {
      {"the control panel is always 185 wide",
       {{kPrefs20, 46, "10"}, {kPrefs20, 47, "500"}, {kPrefs20, 48, "300"}, {kPrefs20, 49, "400"}},
       [] {
         EXPECT_EQ(gControlPanelSlot.top, 10);
         EXPECT_EQ(gControlPanelSlot.left, 500);
         EXPECT_EQ(gControlPanelSlot.bounds, SizeRect(185, 400));
       }},
      {"the toolbar is always 670 x 55",
       {{kPrefs32, 86, "30"}, {kPrefs32, 87, "40"}, {kPrefs32, 88, "800"}, {kPrefs32, 89, "90"}},
       [] {
         EXPECT_EQ(gToolbarSlot.top, 30);
         EXPECT_EQ(gToolbarSlot.left, 40);
         EXPECT_EQ(gToolbarSlot.bounds, SizeRect(670, 55));
       }},
      {"an integer text for a real", {{kPrefs20, 5, "2"}}, [] { EXPECT_DOUBLE_EQ(gRmsCutoff, 2.0); }},
      {"the copy of the label colour is not read",
       {{kPrefs13, 61, "1.000"}, {kPrefs20, 10, "0.000"}},
       [] { EXPECT_EQ(gLabelColor.red, 65535); }},
      {"the second accessibility line wins",
       {{kPrefs23, 4, "10.000"}, {kPrefs23, 34, "20.000"}},
       [] { EXPECT_DOUBLE_EQ(gAccessibilityThreshold, 20.0); }},
      {"the smoothing window of section 2.6 wins",
       {{kPrefs23, 32, "3"}, {kPrefs26, 5, "7"}},
       [] { EXPECT_EQ(gEnergySmoothWindow, 7); }},
      {"a refused second text-window rectangle keeps the first",
       {{kPrefs23, 28, "100"}, {kPrefs23, 29, "110"}, {kPrefs23, 83, "760"}},
       [] {
         EXPECT_EQ(gTextWindows[0].top, 100);
         EXPECT_EQ(gTextWindows[0].left, 110);
       }},
      {"no start in hardware stereo",
       {{kPrefs23, 25, "1"}, {kPrefs32, 124, "1"}},
       [] {
         // Two lines ask for stereo to be on and both are overruled, but the stereo kind is still
         // taken from the file.
         EXPECT_EQ(gStereoOn, 0);
         EXPECT_EQ(gStereoHardware, 1);
       }},
      {"the display follows the image size when its rectangle is refused",
       {{kPrefs32, 72, "640"}, {kPrefs32, 73, "480"}, {kPrefs32, 90, "2000"}},
       [] {
         // The position 2000 does not fit a screen 1024 wide. The size then comes from the image
         // lines, and the separate width and height variables have to agree with the rectangle.
         EXPECT_EQ(gDisplayWindowSlot.bounds, SizeRect(640, 480));
         EXPECT_EQ(gDisplayWidth, 640);
         EXPECT_EQ(gDisplayHeight, 480);
       }},
      {"a stereo rectangle reaching the middle of the screen is refused",
       {{kPrefs32, 96, "0"}, {kPrefs32, 98, "384"}},
       [] { EXPECT_EQ(gTextWindows[0].stereoBounds, SizeRect(50, 768 - 60)); }},
      {"an empty local PDB path", {{kPrefs32, 130, "$"}}, [] { EXPECT_EQ(gLocalPdbPath, ""); }},
      {"a text starting with $ reads empty", {{kPrefs20, 32, "$Ann"}},
       [] { EXPECT_EQ(gModellingSettings->userName, ""); }},
  };
  for (const Case& c : cases) {
    ResetAll();
    // All other lines are valid perturbed values, so only the edited lines can cause the result
    // being checked.
    EXPECT_EQ(Read(Edited(c.edits)), 0) << c.name;
    SCOPED_TRACE(c.name);
    c.check();
    EXPECT_TRUE(AlertLog().empty());
  }
}

// The note of a file with bad values in the given sections, the first on
// file line `line`.
std::string BadValueNote(long line, const char* section) {
  // The whole sentence is compared, so a changed wording in the reader has to be repeated here.
  // The line is counted from the start of the file, not within the section.
  return "The preferences file \"Default.prf\" has a value that is not valid on line " + std::to_string(line) +
         ", in section " + section + ". That section keeps its previous settings.";
}

// Whether every line of the written file comes from `expected` in the
// sections listed, and from `other` in the rest.
void ExpectSections(const std::string& written, const std::string& expected, const std::string& other,
                    std::initializer_list<int> sections, const std::string& what) {
  std::vector<std::string> got = SplitLines(written), e = SplitLines(expected), o = SplitLines(other);
  // The loops below use the same index in all three lists, so a different number of lines must
  // stop the comparison first.
  ASSERT_EQ(got.size(), e.size()) << what;
  // A setting written in two sections takes the later one's value: its
  // lines are left out.
  const std::vector<PrefItem> table = BuildPrefTable();
  // Both orders of each pair are visited, so the lines of both sections are collected. LineCount()
  // covers items of several lines, such as the three lines of a colour.
  std::vector<std::pair<int, int>> shared;
  for (const PrefItem& a : table)
    for (const PrefItem& b : table)
      if (a.setting && a.setting == b.setting && a.section != b.section)
        for (int k = 0; k < a.LineCount(); ++k) shared.push_back({a.section, a.line + k});
  for (int section = 0; section < kPrefSectionCount; ++section) {
    // Listed sections must match the first text and all others the second. Called with the
    // defaults and the perturbed file, this shows both that a bad section was kept back and that
    // its neighbours were still read.
    const bool kept = std::find(sections.begin(), sections.end(), section) != sections.end();
    const std::vector<std::string>& want = kept ? e : o;
    for (int n = 1; n <= kPrefSections[section].lineCount; ++n) {
      if (std::find(shared.begin(), shared.end(), std::pair{section, n}) != shared.end()) continue;
      EXPECT_EQ(got[At(section, n)], want[At(section, n)])
          << what << ": section " << kPrefSections[section].tag << " line " << n;
    }
  }
}

// One bad value is enough to hold back its whole section, since a shifted or damaged line makes
// the values around it doubtful as well. The file reader is stricter than the single parsers:
// ParsePrefInt() takes "12abc" as 12, but here it is refused. The blank line is a single space
// because a truly empty one would be passed and would shift the lines after it.
TEST_F(PreferencesTest, ABadValueKeepsItsWholeSectionAndIsReported) {
  struct Case {
    const char* name;
    int section, line;
    std::string text;
    std::function<void()> check;
    int reportedLine = 0;  // 0: the edited line
  } cases[] = {
      {"a matrix outside its folder", kPrefs31, 18, "../../etc/passwd",
       [] { EXPECT_EQ(gMatrixFileName, "default.txt"); }},
      {"a matrix in a subfolder", kPrefs31, 18, "sub/m.txt", [] { EXPECT_EQ(gMatrixFileName, "default.txt"); }},
      {"a local PDB folder climbing out", kPrefs32, 130, "/data/../etc", [] { EXPECT_EQ(gLocalPdbPath, ""); }},
      {"a relative local PDB folder", kPrefs32, 130, "pdb", [] { EXPECT_EQ(gLocalPdbPath, ""); }},
      {"a server address that is no IPv4 address", kPrefs32, 126, "10.0.0.300",
       [] { EXPECT_EQ(gServerAddress, "0.0.0.0"); }},
      {"a server address with more after it", kPrefs32, 126, "10.0.0.3; x",
       [] { EXPECT_EQ(gServerAddress, "0.0.0.0"); }},
      {"a port beyond 65535", kPrefs32, 128, "70000", [] { EXPECT_EQ(gServerPort, 0); }},
      {"no port for a server address", kPrefs32, 128, "0", [] { EXPECT_EQ(gServerAddress, "0.0.0.0"); }},
      {"an image width of 0", kPrefs32, 72, "0", [] { EXPECT_EQ(gImageWidth, 600); }},
      // The display window keeps its start-up height on a 1024 x 768 screen.
      {"an image height of 0", kPrefs32, 73, "0",
       [] {
         // The height of 0 discards the section's other lines too, so the display window does not
         // take its perturbed size.
         EXPECT_EQ(gImageHeight, 400);
         EXPECT_EQ(gDisplayHeight, 648);
       }},
      {"a display window 0 pixels high", kPrefs32, 93, "0",
       [] { EXPECT_EQ(gDisplayWindowSlot.bounds.bottom, 648); }},
      {"a user name longer than its field", kPrefs20, 32, std::string(64, 'n'),
       [] { EXPECT_EQ(gModellingSettings->userName, ""); }},
      {"a line of 2000 characters", kPrefs20, 32, std::string(2000, 'n'),
       [] { EXPECT_EQ(gModellingSettings->userName, ""); }},
      {"a real that is not a number", kPrefs20, 5, "nan", [] { EXPECT_DOUBLE_EQ(gRmsCutoff, 2.0); }},
      {"an integer with letters after it", kPrefs13, 1, "12abc", [] { EXPECT_EQ(gRealTimeLineLimit, 10000); }},
      {"an integer with a letter O", kPrefs13, 5, "1O", [] { EXPECT_EQ(gRealTimeGroupStride, 1); }},
      {"a real written in hexadecimal", kPrefs13, 9, "0x10", [] { EXPECT_DOUBLE_EQ(gHBondMaxDistH, 2.76); }},
      {"a check box of 2", kPrefs13, 2, "2", [] { EXPECT_EQ(gRealTimeStereo, 1); }},
      {"an H-bond distance of 0", kPrefs13, 9, "0.000", [] { EXPECT_DOUBLE_EQ(gHBondMaxDistH, 2.76); }},
      {"a colour component above 1", kPrefs13, 45, "5.000", [] { EXPECT_EQ(gBackgroundColor.red, 0); }},
      {"a minimum H-bond distance above its maximum", kPrefs13, 8, "9.000",
       [] { EXPECT_DOUBLE_EQ(gHBondMinDistH, 1.2); }, 9},
      {"a blank line for a number", kPrefs26, 1, " ", [] { EXPECT_EQ(gSaveOriginalOrientation, 1); }},
  };
  const char* names[kPrefSectionCount] = {"1.3", "2.0", "2.2", "2.3", "2.6", "2.61", "3.1", "3.2"};
  for (const Case& c : cases) {
    ResetAll();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(Edited({{c.section, c.line, c.text}})), 0);
    c.check();
    // The section is as it was, every other one was read.
    ExpectSections(FormatPreferences(), defaults_, perturbed_, {c.section}, c.name);
    // One note is expected per file, and At() gives an index from 0, so 1 is added to get the file
    // line.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text,
              BadValueNote(static_cast<long>(At(c.section, c.reportedLine ? c.reportedLine : c.line)) + 1,
                           names[c.section]));
  }
}

TEST_F(PreferencesTest, DamagedFilesKeepWholeSectionsAndAreNeverWrittenBack) {
  std::vector<std::string> p = SplitLines(perturbed_);
  std::string randomTail = "\nTALMA1.3 Preferences\n";
  // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the top 8 bits of each step become the next
  // character.
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    randomTail.push_back(static_cast<char>(seed >> 24));
  }
  std::vector<std::string> deleted = p, added = p, noHeader = p;
  deleted.erase(deleted.begin() + static_cast<long>(At(kPrefs13, 20)));
  // The extra line pushes the rest of section 2.0 down by one, so the next header comes one line
  // late and the reader has to look for it.
  added.insert(added.begin() + static_cast<long>(At(kPrefs20, 50)), "7");
  struct Case {
    const char* name;
    std::string file;
    std::initializer_list<int> kept;  // sections left as they were
    // The value 0 means that the line is not compared, because a shifted value may happen to be
    // valid for its new place and the first bad line can come later.
    long noteLine;                    // the first bad line
    const char* noteSection;
  } cases[] = {
      // Every value of section 1.3 would be garbage: nothing is taken.
      {"20 kB of random bytes after a valid header", randomTail,
       {kPrefs13, kPrefs20, kPrefs22, kPrefs23, kPrefs26, kPrefs261, kPrefs31, kPrefs32}, 3, "1.3"},
      // The values after the gap are shifted: the section is kept whole,
      // and the reading picks up again at the next header.
      {"one line of section 1.3 deleted", JoinLines(deleted), {kPrefs13}, 0, "1.3"},
      {"one line added in section 2.0", JoinLines(added), {kPrefs20}, 0, "2.0"},
      // The file ends on a server address: its port line is missing and the
      // port kept from before (0, no server) does not go with it.
      {"a server address without its port line",
       JoinLines(SplitLines(Edited({{kPrefs32, 126, "0.0.020.000"}})), At(kPrefs32, 126) + 1), {kPrefs32},
       static_cast<long>(At(kPrefs32, 126)) + 1, "3.2"},
  };
  for (const Case& c : cases) {
    ResetAll();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.file), 0);
    ExpectSections(FormatPreferences(), defaults_, perturbed_, c.kept, c.name);
    // However many values are bad, only the first is reported; random bytes must not produce a row
    // of alerts.
    ASSERT_EQ(AlertLog().size(), 1u);
    const std::string& note = AlertLog()[0].text;
    // The closing full stop belongs to the search: without it "in section 2.6" would also be found
    // in a note about section 2.61. The comma after the line number below serves the same purpose.
    EXPECT_NE(note.find(std::string("in section ") + c.noteSection + "."), std::string::npos) << note;
    if (c.noteLine) {
      EXPECT_NE(note.find("on line " + std::to_string(c.noteLine) + ","), std::string::npos) << note;
    }
  }
  // A shifted line is caught at or after the gap, never before it.
  ResetAll();
  ASSERT_EQ(Read(JoinLines(deleted)), 0);
  const std::string note = AlertLog().at(0).text;
  // The number starts 8 characters after the start of "on line ", and stol stops at the comma that
  // follows it.
  const long line = std::stol(note.substr(note.find("on line ") + 8));
  EXPECT_GE(line, static_cast<long>(At(kPrefs13, 20)) + 1);
  EXPECT_LE(line, kHeaderLine[kPrefs20] - 1);  // the 2.0 header, one line early
}

// While layers are shown the 3D window's geometry is read back before
// writing (tried in the running program: settings_in_program_guitest.cpp);
// without a window there is nothing to read and the stored size is written.
TEST_F(PreferencesTest, WithoutAWindowTheStoredDisplayGeometryIsWritten) {
  std::vector<std::string> lines = SplitLines(FormatPreferences());
  EXPECT_EQ(lines[At(kPrefs32, 72)], "600");  // no layer loaded
  // A last layer of 0 stands for one loaded layer, which makes the writer try the window. It is
  // set back to -1 before the comparison so that the state without layers is restored whatever the
  // result.
  gLastLayer = 0;
  lines = SplitLines(FormatPreferences());
  gLastLayer = -1;
  EXPECT_EQ(lines[At(kPrefs32, 72)], "600");
}

// Bits without a line in the file are lost: 0xFF comes back as 0xEF, without 0x10, and 0xFFFF as
// 0x8EF. The carbon colouring flag is stored on its own and must not be affected by the masks.
TEST_F(PreferencesTest, TermMasksKeepOnlyTheirFileBits) {
  gEnergyTerms = 0xFF;
  gMinimizeTerms = 0xFFFF;
  gCarbonsLikeBonds = 1;
  std::string text = FormatPreferences();
  ResetAll();
  ASSERT_EQ(Read(text), 0);
  EXPECT_EQ(gEnergyTerms, 0xEFu);
  EXPECT_EQ(gMinimizeTerms, 0x8EFu);
  EXPECT_EQ(gCarbonsLikeBonds, 1);
}

// Each test works in a fresh folder of its own, so tests can run side by side and Names() shows
// every file the writer left behind.
class PreferencesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    // mkdtemp() replaces the six X characters in the string itself, so it needs a writable buffer.
    // The member is set only after success, so the clean-up is never given a folder that was not
    // created here.
    std::string dir = (std::filesystem::temp_directory_path() / "talma-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // The directory iterator gives entries in no fixed order, so they are sorted to be compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Contents(const std::filesystem::path& path) {
    // Binary mode keeps the line ends as they are on disk, which the exact comparison with
    // FormatPreferences() needs.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

TEST_F(PreferencesFileTest, WritesReplacesAndReadsTheFile) {
  std::filesystem::path path = dir_ / "Default.prf";
  EXPECT_EQ(ReadPreferences(path), 1);  // no file yet
  { std::ofstream(path) << "old"; }
  gRealTimeLineLimit = 777;
  ASSERT_EQ(WritePreferences(path), 0);
  // The settings have not changed since the write, so formatting them again gives the text that
  // the old contents must have been replaced with completely.
  EXPECT_EQ(Contents(path), FormatPreferences());
  EXPECT_EQ(Names(), std::vector<std::string>{"Default.prf"});  // no temporary file left
  ResetAll();
  ASSERT_EQ(ReadPreferences(path), 0);
  EXPECT_EQ(gRealTimeLineLimit, 777);
  // The quit clean-up of the model writes through its hook.
  InstallPrefsServices();
  // The file is removed first, so its presence afterwards can only come from the call through the
  // hook.
  std::filesystem::remove(path);
  EXPECT_EQ(gServices.WritePreferences(path), 0);
  EXPECT_EQ(Contents(path), FormatPreferences());
}

TEST_F(PreferencesFileTest, AFailedWriteLeavesNoFileBehind) {
  // A missing folder is reported as a failure and is not created; the folder listing below would
  // show it.
  EXPECT_EQ(WritePreferences(dir_ / "missing" / "Default.prf"), 1);
  // The target is a folder: the new file cannot replace it.
  std::filesystem::create_directory(dir_ / "Default.prf");
  // The new contents cannot take the place of a folder, so the failure comes late, at the
  // replacement. The listing then proves that the temporary file was removed and that the folder
  // is still there.
  EXPECT_EQ(WritePreferences(dir_ / "Default.prf"), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"Default.prf"});
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Default.prf"));
}

// Renaming a new file onto the link's own path would turn the link into an ordinary file and leave
// the real one with its old contents. The write therefore has to reach the file that the link
// points to.
TEST_F(PreferencesFileTest, WritingThroughALinkKeepsTheLink) {
  std::filesystem::create_directory(dir_ / "real");
  std::filesystem::create_symlink(dir_ / "real" / "Default.prf", dir_ / "Default.prf");
  { std::ofstream(dir_ / "real" / "Default.prf") << "old"; }
  ASSERT_EQ(WritePreferences(dir_ / "Default.prf"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "Default.prf"));
  EXPECT_EQ(Contents(dir_ / "real" / "Default.prf"), FormatPreferences());
}

}  // namespace
