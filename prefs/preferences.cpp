// Reading and writing the preferences file: a chain of versioned sections,
// each opened by an empty line and a header ("TALMA1.3 Preferences" ...
// "TALMA3.2 Preferences") and followed by one value a line, as the table of
// prefs/pref_table.cpp lays them out. A reader takes the sections in order
// and stops at the first one missing, so an older (shorter) file sets what
// it holds and leaves every later setting as it was.
//
// Departures from a plain reader of this format, for files that are damaged
// or come from elsewhere:
// + a header matches only its own tag followed by a blank or the line end,
//   so "TALMA2.61 Preferences" is never taken for section 2.6;
// + a window rectangle with a missing line is dropped instead of being
//   tested with the values of an earlier rectangle;
// + a term mask (force field, minimiser) is rebuilt only when all its
//   lines were read, so a file cut short never turns off every term;
// + values that are not valid leave their setting unchanged and are
//   reported once (see prefs/pref_table.cpp for the checks);
// + the writer checks its writes and replaces the old file only when the
//   new one was written whole.
#include "prefs/preferences.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/settings.h"
#include "model/window_slots.h"
#include "prefs/display_limits.h"
#include "prefs/pref_format.h"
#include "prefs/pref_table.h"
#include "prefs/window_rect.h"

namespace {

// The file being read and what the reading found so far; the chain of
// section readers shares it (one file at a time, one thread).
struct ReadState {
  PrefLineReader* reader = nullptr;
  const std::vector<PrefItem>* table = nullptr;
  void* maskSetting = nullptr;  // the term mask being rebuilt
  uint32_t mask = 0;
  long firstInvalidLine = 0;
};
ReadState* gRead = nullptr;

// The text being written, with the last line for the repeat fillers.
struct WriteState {
  std::string* out = nullptr;
  const std::vector<PrefItem>* table = nullptr;
  std::string lastLine;
};
WriteState* gWrite = nullptr;

bool SettingsReady() {
  return gModellingSettings && gRibbonSettings &&
         gUserColors.size() >= static_cast<size_t>(kUserColorCount);
}

bool HeaderMatches(const std::string& text, int section) {
  std::string tag = kPrefSections[section].tag;
  if (text.compare(0, tag.size(), tag) != 0) return false;
  return text.size() == tag.size() || text[tag.size()] == ' ';
}

std::string HeaderText(int section) { return std::string(kPrefSections[section].tag) + " Preferences"; }

void NoteInvalid() {
  if (gRead->firstInvalidLine == 0) gRead->firstInvalidLine = gRead->reader->LineNumber();
}

PrefLine ReadPrefLine() { return gRead->reader->Next(); }

// ---------------------------------------------------------------------------
// Integers between the file width and the variable

int64_t CutToFileWidth(PrefEncoding encoding, int64_t v) {
  switch (encoding) {
    case PrefEncoding::kInt16:
    case PrefEncoding::kInt16Unsigned:
      return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
    case PrefEncoding::kUInt16:
      return v & 0xFFFF;
    case PrefEncoding::kByte:
    case PrefEncoding::kFlag:
    case PrefEncoding::kMaskBit:
      return v & 0xFF;
    default:
      return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF));
  }
}

// The text of an integer as the file writes it: unsigned encodings from
// their unsigned value.
std::string FormatForFileWidth(PrefEncoding encoding, int64_t v) {
  switch (encoding) {
    case PrefEncoding::kInt16:
      return FormatPrefInt(static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)));
    case PrefEncoding::kInt16Unsigned:
    case PrefEncoding::kUInt16:
      return FormatPrefInt(v & 0xFFFF);
    case PrefEncoding::kByte:
    case PrefEncoding::kFlag:
      return FormatPrefInt(v & 0xFF);
    default:
      return FormatPrefInt(static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)));
  }
}

bool StoreInteger(const PrefItem& item, int64_t v) {
  switch (item.storage) {
    case PrefStorage::kInt32:
      *static_cast<int32_t*>(item.setting) = static_cast<int32_t>(v);
      return true;
    case PrefStorage::kUInt32:
      *static_cast<uint32_t*>(item.setting) = static_cast<uint32_t>(v & 0xFFFFFFFF);
      return true;
    case PrefStorage::kInt16:
      if (v < INT16_MIN || v > INT16_MAX) return false;
      *static_cast<int16_t*>(item.setting) = static_cast<int16_t>(v);
      return true;
    case PrefStorage::kUInt16:
      if (v < 0 || v > 0xFFFF) return false;
      *static_cast<uint16_t*>(item.setting) = static_cast<uint16_t>(v);
      return true;
    case PrefStorage::kUInt8:
      if (v < 0 || v > 0xFF) return false;
      *static_cast<uint8_t*>(item.setting) = static_cast<uint8_t>(v);
      return true;
    case PrefStorage::kDouble:
      *static_cast<double*>(item.setting) = static_cast<double>(v);
      return true;
    default:
      return false;
  }
}

int64_t LoadInteger(const PrefItem& item) {
  switch (item.storage) {
    case PrefStorage::kInt32:
      return *static_cast<int32_t*>(item.setting);
    case PrefStorage::kUInt32:
      return *static_cast<uint32_t*>(item.setting);
    case PrefStorage::kInt16:
      return *static_cast<int16_t*>(item.setting);
    case PrefStorage::kUInt16:
      return *static_cast<uint16_t*>(item.setting);
    case PrefStorage::kUInt8:
      return *static_cast<uint8_t*>(item.setting);
    case PrefStorage::kDouble: {
      double d = *static_cast<double*>(item.setting);
      if (!(d > INT32_MIN)) return d != d ? 0 : INT32_MIN;
      if (d > INT32_MAX) return INT32_MAX;
      return static_cast<int64_t>(d);
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Reading

void ReadPrefColor(RGBColor& color) {
  uint16_t* parts[3] = {&color.red, &color.green, &color.blue};
  for (uint16_t* part : parts) {
    PrefLine line = ReadPrefLine();
    if (!line.present) continue;
    if (!ParsePrefColorComponent(line.text, *part)) NoteInvalid();
  }
}

void ReadInteger(const PrefItem& item) {
  PrefLine line = ReadPrefLine();
  if (!line.present) return;
  int64_t v = CutToFileWidth(item.encoding, ParsePrefInt(line.text));
  if (v < item.min || v > item.max || !StoreInteger(item, v)) NoteInvalid();
}

void ReadReal(const PrefItem& item) {
  PrefLine line = ReadPrefLine();
  if (!line.present) return;
  double v = 0;
  if (!ParsePrefReal(line.text, v)) {
    NoteInvalid();
  } else if (item.storage == PrefStorage::kFloat) {
    *static_cast<float*>(item.setting) = static_cast<float>(v);
  } else {
    *static_cast<double*>(item.setting) = v;
  }
}

bool TextPasses(const PrefItem& item, const std::string& text) {
  if (text.empty()) return item.emptyAllowed;
  if (text.size() > item.capacity) return false;
  switch (item.rule) {
    case PrefTextRule::kFileName:
      return IsPlainFileName(text);
    case PrefTextRule::kFolderPath:
      return IsPlainFolderPath(text);
    case PrefTextRule::kIPv4:
      return IsDottedIPv4(text);
    case PrefTextRule::kAny:
      break;
  }
  return true;
}

void ReadText(const PrefItem& item) {
  PrefLine line = ReadPrefLine();
  if (!line.present) return;
  std::string text = ParsePrefText(line.text);
  if (line.cut || !TextPasses(item, text)) {
    NoteInvalid();
    return;
  }
  *static_cast<std::string*>(item.setting) = text;
}

void ReadWindowRect(const PrefItem& item) {
  PrefLine top = ReadPrefLine();
  PrefLine left = ReadPrefLine();
  PrefLine width = ReadPrefLine();
  PrefLine height = ReadPrefLine();
  if (!height.present) return;  // a rectangle with a missing line is not tested
  int64_t w = item.fixedWidth ? item.fixedWidth : CutToFileWidth(PrefEncoding::kUInt16, ParsePrefInt(width.text));
  int64_t h = item.fixedHeight ? item.fixedHeight : CutToFileWidth(PrefEncoding::kUInt16, ParsePrefInt(height.text));
  if (item.displaySizeLimits && (!IsDisplayWidthAllowed(w) || !IsDisplayHeightAllowed(h))) {
    NoteInvalid();
    return;
  }
  RestoreWindowRect(*static_cast<WindowSlot*>(item.setting),
                    static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, ParsePrefInt(left.text))),
                    static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, ParsePrefInt(top.text))),
                    static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

void ReadStereoRect(const PrefItem& item) {
  PrefLine top = ReadPrefLine();
  PrefLine width = ReadPrefLine();
  PrefLine height = ReadPrefLine();
  if (!height.present) return;
  RestoreStereoRect(*static_cast<WindowSlot*>(item.setting),
                    static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, ParsePrefInt(top.text))),
                    static_cast<uint16_t>(CutToFileWidth(PrefEncoding::kUInt16, ParsePrefInt(width.text))),
                    static_cast<uint16_t>(CutToFileWidth(PrefEncoding::kUInt16, ParsePrefInt(height.text))));
}

void ReadMaskBit(const PrefItem& item) {
  if (gRead->maskSetting != item.setting) {
    gRead->maskSetting = item.setting;
    gRead->mask = 0;
  }
  PrefLine line = ReadPrefLine();
  if (line.present && CutToFileWidth(PrefEncoding::kFlag, ParsePrefInt(line.text)) != 0) gRead->mask |= item.bit;
  if (item.lastBit) {
    if (line.present) *static_cast<uint32_t*>(item.setting) = gRead->mask;
    gRead->maskSetting = nullptr;
  }
}

void ReadItem(const PrefItem& item) {
  switch (item.encoding) {
    case PrefEncoding::kInt32:
    case PrefEncoding::kInt16:
    case PrefEncoding::kUInt16:
    case PrefEncoding::kInt16Unsigned:
    case PrefEncoding::kByte:
    case PrefEncoding::kFlag:
      ReadInteger(item);
      break;
    case PrefEncoding::kReal:
      ReadReal(item);
      break;
    case PrefEncoding::kColor:
      ReadPrefColor(*static_cast<RGBColor*>(item.setting));
      break;
    case PrefEncoding::kColorCopy: {
      RGBColor dropped;
      ReadPrefColor(dropped);
      break;
    }
    case PrefEncoding::kText:
      ReadText(item);
      break;
    case PrefEncoding::kFillerZero:
    case PrefEncoding::kFillerRepeat:
      ReadPrefLine();
      break;
    case PrefEncoding::kWindowRect:
      ReadWindowRect(item);
      break;
    case PrefEncoding::kStereoRect:
      ReadStereoRect(item);
      break;
    case PrefEncoding::kMaskBit:
      ReadMaskBit(item);
      break;
  }
  if (item.afterRead) item.afterRead();
}

void ReadSectionValues(int section) {
  for (const PrefItem& item : *gRead->table) {
    if (item.section == section) ReadItem(item);
  }
}

// A later section: its header, its values, then the next section. 1 when
// the header is missing or another one; this section and every later one
// then keep their settings.
int ReadChained(int section, int (*next)()) {
  PrefLine header = ReadPrefLine();
  if (!header.present || !HeaderMatches(header.text, section)) return 1;
  ReadSectionValues(section);
  if (next) next();
  return 0;
}

int ReadPrefs32() { return ReadChained(kPrefs32, nullptr); }
int ReadPrefs31() { return ReadChained(kPrefs31, ReadPrefs32); }
int ReadPrefs261() { return ReadChained(kPrefs261, ReadPrefs31); }
int ReadPrefs26() { return ReadChained(kPrefs26, ReadPrefs261); }
int ReadPrefs23() { return ReadChained(kPrefs23, ReadPrefs26); }
int ReadPrefs22() { return ReadChained(kPrefs22, ReadPrefs23); }
int ReadPrefs20() { return ReadChained(kPrefs20, ReadPrefs22); }

// ---------------------------------------------------------------------------
// Writing

void WritePrefLine(const std::string& text) {
  gWrite->out->append(text);
  gWrite->out->push_back('\n');
  gWrite->lastLine = text;
}

void WritePrefColor(const RGBColor& color) {
  WritePrefLine(FormatPrefColorComponent(color.red));
  WritePrefLine(FormatPrefColorComponent(color.green));
  WritePrefLine(FormatPrefColorComponent(color.blue));
}

void WriteItem(const PrefItem& item) {
  if (item.beforeWrite) item.beforeWrite();
  switch (item.encoding) {
    case PrefEncoding::kInt32:
    case PrefEncoding::kInt16:
    case PrefEncoding::kUInt16:
    case PrefEncoding::kInt16Unsigned:
    case PrefEncoding::kByte:
    case PrefEncoding::kFlag:
      WritePrefLine(FormatForFileWidth(item.encoding, LoadInteger(item)));
      break;
    case PrefEncoding::kReal:
      WritePrefLine(FormatPrefReal(item.storage == PrefStorage::kFloat ? *static_cast<float*>(item.setting)
                                                                        : *static_cast<double*>(item.setting)));
      break;
    case PrefEncoding::kColor:
    case PrefEncoding::kColorCopy:
      WritePrefColor(*static_cast<RGBColor*>(item.setting));
      break;
    case PrefEncoding::kText:
      WritePrefLine(FormatPrefText(*static_cast<std::string*>(item.setting)));
      break;
    case PrefEncoding::kFillerZero:
      WritePrefLine("0");
      break;
    case PrefEncoding::kFillerRepeat:
      WritePrefLine(std::string(gWrite->lastLine));
      break;
    case PrefEncoding::kWindowRect: {
      const WindowSlot& slot = *static_cast<WindowSlot*>(item.setting);
      WritePrefLine(FormatForFileWidth(PrefEncoding::kInt16, slot.top));
      WritePrefLine(FormatForFileWidth(PrefEncoding::kInt16, slot.left));
      WritePrefLine(FormatForFileWidth(PrefEncoding::kUInt16, slot.bounds.right));
      WritePrefLine(FormatForFileWidth(PrefEncoding::kUInt16, slot.bounds.bottom));
      break;
    }
    case PrefEncoding::kStereoRect: {
      const WindowSlot& slot = *static_cast<WindowSlot*>(item.setting);
      WritePrefLine(FormatForFileWidth(PrefEncoding::kInt16, slot.stereoTop));
      WritePrefLine(FormatForFileWidth(PrefEncoding::kUInt16, slot.stereoBounds.right));
      WritePrefLine(FormatForFileWidth(PrefEncoding::kUInt16, slot.stereoBounds.bottom));
      break;
    }
    case PrefEncoding::kMaskBit:
      WritePrefLine((*static_cast<uint32_t*>(item.setting) & item.bit) ? "1" : "0");
      break;
  }
}

void WriteSection(int section) {
  gWrite->out->push_back('\n');
  WritePrefLine(HeaderText(section));
  for (const PrefItem& item : *gWrite->table) {
    if (item.section == section) WriteItem(item);
  }
}

void WritePrefs32() { WriteSection(kPrefs32); }
void WritePrefs31() { WriteSection(kPrefs31); WritePrefs32(); }
void WritePrefs261() { WriteSection(kPrefs261); WritePrefs31(); }
void WritePrefs26() { WriteSection(kPrefs26); WritePrefs261(); }
void WritePrefs23() { WriteSection(kPrefs23); WritePrefs26(); }
void WritePrefs22() { WriteSection(kPrefs22); WritePrefs23(); }
void WritePrefs20() { WriteSection(kPrefs20); WritePrefs22(); }

// Writes the text to a new file beside the target and renames it over the
// target (through a symbolic link to the file it names, so the link stays).
// False, with the old file untouched, when any step fails.
bool ReplaceFileWith(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, ec)) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  PendingFile pending;
  if (!BeginPendingFile(pending, target.string())) return false;
  if (std::fwrite(text.data(), 1, text.size(), pending.file.get()) != text.size()) return false;
  return CommitPendingFile(pending);
}

}  // namespace

int ReadPreferencesFrom(std::istream& in) {
  if (!SettingsReady()) return 1;
  std::vector<PrefItem> table = BuildPrefTable();
  PrefLineReader reader(in);
  reader.Next();  // the leading empty line
  PrefLine header = reader.Next();
  if (!header.present || !HeaderMatches(header.text, kPrefs13)) return 1;
  ReadState state;
  state.reader = &reader;
  state.table = &table;
  gRead = &state;
  ReadSectionValues(kPrefs13);
  ReadPrefs20();
  gRead = nullptr;
  if (state.firstInvalidLine != 0) {
    ShowAlertWithNumber("Some values in the preferences file are not valid and were left unchanged; the first is on line",
                        state.firstInvalidLine);
  }
  return 0;
}

int ReadPreferences(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  return ReadPreferencesFrom(in);
}

std::string FormatPreferences() {
  std::string out;
  if (!SettingsReady()) return out;
  std::vector<PrefItem> table = BuildPrefTable();
  WriteState state;
  state.out = &out;
  state.table = &table;
  gWrite = &state;
  WriteSection(kPrefs13);
  WritePrefs20();
  gWrite = nullptr;
  return out;
}

int WritePreferences(const std::string& path) {
  if (!SettingsReady()) return 1;
  return ReplaceFileWith(path, FormatPreferences()) ? 0 : 1;
}
