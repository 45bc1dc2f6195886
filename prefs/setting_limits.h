// The limits of the program's settings: one table that the settings
// dialogs and the preferences reader both check, so a file can never bring
// in a value that a dialog would refuse, and a value a dialog stores always
// reads back from the file.
//
// A limit holds for the value as the preferences file keeps it: reals with
// 3 decimals (0.0004 counts as 0.000), integers as they are. Settings that
// are not in the table take any value of their type; check boxes take 0 or
// 1 (prefs/pref_table.h knows which lines are check boxes).
//
// Besides single limits the table has relations between two settings (a
// minimum distance not above its maximum, the potential colour bounds in
// increasing order), and the data server's port, which must name a port
// once an address is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/dialog_services.h"

enum class LimitKind : uint8_t { kWhole, kReal };
// The variable behind a limit, so its current value can be read.
enum class LimitStorage : uint8_t { kInt32, kUInt32, kInt16, kUInt16, kUInt8, kDouble, kFloat };

struct SettingLimit {
  const void* setting = nullptr;
  LimitStorage storage = LimitStorage::kDouble;
  LimitKind kind = LimitKind::kReal;  // whole numbers are refused a fraction
  const char* name = "";              // as the dialogs show the field
  double min = 0;
  double max = 0;
  bool zeroAllowed = false;           // 0 is allowed besides min..max
};

// "lower" must not exceed "upper" (strict: must lie below it).
struct SettingRelation {
  const void* lower = nullptr;
  const void* upper = nullptr;
  bool strict = false;
  const char* note = "";  // what the user is told when it does not hold
};

// The tables, built from the current addresses of the settings (some live
// in blocks made at start-up): call them after InitApplicationState.
std::vector<SettingLimit> BuildSettingLimits();
std::vector<SettingRelation> BuildSettingRelations();
// The limit of one setting, or nothing when the setting is not limited.
std::optional<SettingLimit> FindSettingLimit(const void* setting);

// The value as the preferences file keeps it (reals rounded to 3
// decimals).
double AsKeptInFile(double value);
// Whether a value passes a limit (kept-in-file rounding and whole-number
// rule included).
bool WithinLimit(const SettingLimit& limit, double value);
// The current value of a limited setting.
double CurrentSettingValue(const SettingLimit& limit);
// The range of a limit for a prompt.
RealRange RangeOf(const SettingLimit& limit);

// The first relation that does not hold, looking up values with valueOf
// (nothing: the setting is not at hand, the relation is not checked).
const SettingRelation* FindBrokenRelation(const std::vector<SettingRelation>& relations,
                                          const std::function<std::optional<double>(const void*)>& valueOf);

// The data server: a port of 1..65535 once an address other than "0.0.0.0"
// is set; 0 (no server) or a port while none is.
bool ServerPortAllowed(const std::string& address, int64_t port);
