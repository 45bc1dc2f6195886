// Reads arbitrary bytes as a preferences file. Beyond not crashing, what is
// written after any read must read back to the same settings without a
// note (a damaged file is never written back damaged): writing, reading and
// writing again reaches a text that stays the same.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/alerts.h"
#include "model/settings.h"
#include "prefs/pref_table.h"
#include "prefs/preferences.h"

namespace {

int ReadText(const std::string& text) {
  std::istringstream in(text);
  return ReadPreferencesFrom(in);
}

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    AlertPresenter silent;
    silent.note = [](const std::string&, bool) {};
    SetAlertPresenter(silent);
    return true;
  }();
  (void)quiet;
  if (InitApplicationState(1024, 768) != 1) std::abort();
  gPrefSpareValues = PrefSpareValues();
  ReadText(std::string(reinterpret_cast<const char*>(data), size));
  std::string first = FormatPreferences();
  if (CountLines(first) != 542) std::abort();
  ClearAlertLog();
  if (ReadText(first) != 0 || !AlertLog().empty()) std::abort();
  std::string second = FormatPreferences();
  if (ReadText(second) != 0) std::abort();
  if (FormatPreferences() != second) std::abort();
  ClearAlertLog();
  return 0;
}
