// The layout of the preferences file as one table: for every line of every
// section, which setting it holds and how it is encoded. The reader and the
// writer (prefs/preferences.cpp) both walk this table, so what is written is
// always what is read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The eight sections in file order; a reader stops at the first one missing.
struct PrefSection {
  const char* tag;  // the header is the tag and " Preferences"
  int lineCount;    // lines after the header
};
constexpr int kPrefSectionCount = 8;
extern const PrefSection kPrefSections[kPrefSectionCount];
enum PrefSectionIndex { kPrefs13, kPrefs20, kPrefs22, kPrefs23, kPrefs26, kPrefs261, kPrefs31, kPrefs32 };

// How a value is written on its line(s). The integer encodings give the
// width the value has in the file: on reading the number is cut to that
// width (low 16 bits, low byte) before it is stored.
enum class PrefEncoding : uint8_t {
  kInt32,
  kInt16,          // signed 16-bit
  kUInt16,         // unsigned 16-bit
  kInt16Unsigned,  // signed 16-bit value written as its unsigned 16 bits
  kByte,           // integer kept in one byte
  kFlag,           // 0 or 1, kept in one byte
  kReal,           // 3 decimals
  kColor,          // three lines: red, green, blue as fractions of 65535
  kColorCopy,      // a colour written from its setting, read and dropped
  kText,           // "$" for the empty text
  kFillerZero,     // the constant "0", ignored on reading
  kFillerRepeat,   // a repeat of the line before, ignored on reading
  kWindowRect,     // four lines: top, left, width, height
  kStereoRect,     // three lines: stereo top, width, height
  kMaskBit,        // 0 or 1 for one bit of a term mask
};

// What kind of variable the setting is.
enum class PrefStorage : uint8_t { kNone, kInt32, kUInt32, kInt16, kUInt16, kUInt8, kDouble, kFloat, kColor, kText, kWindow };

// Checks of texts that become paths or addresses.
enum class PrefTextRule : uint8_t { kAny, kFileName, kFolderPath, kIPv4 };

struct PrefItem {
  int section = 0;  // PrefSectionIndex
  int line = 0;     // first line within the section, from 1
  PrefEncoding encoding = PrefEncoding::kFillerZero;
  PrefStorage storage = PrefStorage::kNone;
  void* setting = nullptr;  // of the type storage names
  // Integers outside min..max (after the cut to the file width) are refused.
  int64_t min = INT64_MIN;
  int64_t max = INT64_MAX;
  // Texts: longest text kept, and the check it must pass when not empty.
  size_t capacity = 0;
  PrefTextRule rule = PrefTextRule::kAny;
  bool emptyAllowed = true;
  // Mask bits: the bit, and whether this is the mask's last line (the mask
  // is replaced only when that line was read).
  uint32_t bit = 0;
  bool lastBit = false;
  // Window rectangles: sizes taken whatever the file holds (0 = from the
  // file), and whether the display-window size limits apply.
  int fixedWidth = 0;
  int fixedHeight = 0;
  bool displaySizeLimits = false;
  // Run after the item was read (present or not) and before it is written.
  void (*afterRead)() = nullptr;
  void (*beforeWrite)() = nullptr;

  int LineCount() const;
};

// Values the file keeps that nothing else in the program uses; they are
// read and written back so a file keeps them unchanged.
struct PrefSpareValues {
  int32_t ribbonByte1 = 0;        // section 2.2, lines 18 and 19
  int32_t ribbonByte2 = 0;
  double section23Real = 0.0;     // 2.3, line 66
  uint8_t section261Flag = 0;     // 2.61, line 5
  uint8_t section31Flag = 0;      // 3.1, line 13
  int32_t section31Int = 50;      // 3.1, line 14
  float section32Real46 = 0.010f;
  float section32Real47 = 0.050f;
  int32_t section32Int70 = 50;
  int32_t section32Int71 = 50;
  float section32Real82 = -1.6f;
  float section32Real83 = 1.6f;
  std::string serverHostName;     // 3.2, line 127: the data server's host name
};
extern PrefSpareValues gPrefSpareValues;

// The whole file, section by section in line order. Built from the current
// addresses of the settings (some live in blocks made at start-up), so call
// it after InitApplicationState.
std::vector<PrefItem> BuildPrefTable();

// Empty when every section's items cover its lines 1..lineCount exactly
// once and in order; otherwise a description of the first gap or overlap.
std::string CheckPrefTable(const std::vector<PrefItem>& table);
