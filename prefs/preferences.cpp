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
// + every number must be the whole of its line, and every value must pass
//   the limits the settings dialogs keep (prefs/setting_limits.h) and the
//   checks of prefs/pref_table.cpp;
// + a section holding a value that is not valid, or a line too few or too
//   many (a header where a value belongs, a value where the next header
//   belongs), keeps the settings it had as a whole, so a damaged file never
//   mixes its values with shifted ones; reading goes on at the next header,
//   and one note names the file, the first bad line and its section;
// + the writer checks its writes and replaces the old file only when the
//   new one was written whole.
#include "prefs/preferences.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/display_limits.h"
#include "prefs/pref_format.h"
#include "prefs/pref_table.h"
#include "prefs/setting_limits.h"
#include "prefs/window_rect.h"

namespace {

// A section whose values were not all valid, left as it was before the
// file was read.
struct BadSection {
  int section = 0;
  long line = 0;  // the first bad line, counted from the file's first line
};

// The file being read and what the reading found so far; the chain of
// section readers shares it (one file at a time, one thread).
struct ReadState {
  PrefLineReader* reader = nullptr;
  const std::vector<PrefItem>* table = nullptr;
  std::unordered_map<const void*, SettingLimit> limits;
  void* maskSetting = nullptr;  // the term mask being rebuilt
  uint32_t mask = 0;
  // A header met where a value of the section belonged (a line is missing):
  // the rest of the section reads as missing and the header is kept for the
  // next section.
  PrefLine pendingHeader;
  bool sectionEnded = false;
  long sectionBadLine = 0;  // first bad line of the section being read
  std::unordered_map<const void*, long> lineOfSetting;  // in this section
  std::vector<BadSection> badSections;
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
  if (gRead->sectionBadLine == 0) gRead->sectionBadLine = gRead->reader->LineNumber();
}

bool IsSectionHeader(const std::string& text) {
  for (int section = 0; section < kPrefSectionCount; ++section)
    if (HeaderMatches(text, section)) return true;
  return false;
}

// The next value line of the section being read; missing once the file or
// the section has ended.
PrefLine ReadPrefLine() {
  if (gRead->sectionEnded) return {};
  PrefLine line = gRead->reader->Next();
  if (line.present && IsSectionHeader(line.text)) {
    NoteInvalid();
    gRead->pendingHeader = line;
    gRead->sectionEnded = true;
    return {};
  }
  return line;
}

// Strict numbers: the whole line one number, as the writer writes it.
bool ReadWhole(const PrefLine& line, int64_t& value) {
  if (!ParseWholeNumber(line.text, value) || value < INT32_MIN || value > INT32_MAX) {
    NoteInvalid();
    return false;
  }
  return true;
}

bool ReadDecimal(const PrefLine& line, double& value) {
  if (!ParseDecimalNumber(line.text, value) || !ParsePrefReal(line.text, value)) {
    NoteInvalid();
    return false;
  }
  return true;
}

// A value just stored is checked against the limits the dialogs keep.
void CheckLimit(const PrefItem& item) {
  auto it = gRead->limits.find(item.setting);
  if (it != gRead->limits.end() && !WithinLimit(it->second, CurrentSettingValue(it->second))) NoteInvalid();
}

void RememberLine(const PrefItem& item) { gRead->lineOfSetting[item.setting] = gRead->reader->LineNumber(); }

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
    double fraction = 0;
    if (!ReadDecimal(line, fraction)) continue;
    if (fraction < 0 || fraction > 1 || !ParsePrefColorComponent(line.text, *part)) NoteInvalid();
  }
}

void ReadInteger(const PrefItem& item) {
  PrefLine line = ReadPrefLine();
  if (!line.present) return;
  int64_t v = 0;
  if (!ReadWhole(line, v)) return;
  v = CutToFileWidth(item.encoding, v);
  if (item.encoding == PrefEncoding::kFlag && v > 1) {  // a check box
    NoteInvalid();
    return;
  }
  if (v < item.min || v > item.max || !StoreInteger(item, v)) {
    NoteInvalid();
    return;
  }
  RememberLine(item);
  CheckLimit(item);
}

void ReadReal(const PrefItem& item) {
  PrefLine line = ReadPrefLine();
  if (!line.present) return;
  double v = 0;
  if (!ReadDecimal(line, v)) return;
  if (item.storage == PrefStorage::kFloat) {
    *static_cast<float*>(item.setting) = static_cast<float>(v);
  } else {
    *static_cast<double*>(item.setting) = v;
  }
  RememberLine(item);
  CheckLimit(item);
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
  RememberLine(item);
}

void ReadWindowRect(const PrefItem& item) {
  PrefLine top = ReadPrefLine();
  PrefLine left = ReadPrefLine();
  PrefLine width = ReadPrefLine();
  PrefLine height = ReadPrefLine();
  if (!height.present) return;  // a rectangle with a missing line is not tested
  int64_t t = 0, l = 0, w = 0, h = 0;
  if (!ReadWhole(top, t) || !ReadWhole(left, l) || !ReadWhole(width, w) || !ReadWhole(height, h)) return;
  w = item.fixedWidth ? item.fixedWidth : CutToFileWidth(PrefEncoding::kUInt16, w);
  h = item.fixedHeight ? item.fixedHeight : CutToFileWidth(PrefEncoding::kUInt16, h);
  if (item.displaySizeLimits && (!IsDisplayWidthAllowed(w) || !IsDisplayHeightAllowed(h))) {
    NoteInvalid();
    return;
  }
  RestoreWindowRect(*static_cast<WindowSlot*>(item.setting), static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, l)),
                    static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, t)), static_cast<uint16_t>(w),
                    static_cast<uint16_t>(h));
}

void ReadStereoRect(const PrefItem& item) {
  PrefLine top = ReadPrefLine();
  PrefLine width = ReadPrefLine();
  PrefLine height = ReadPrefLine();
  if (!height.present) return;
  int64_t t = 0, w = 0, h = 0;
  if (!ReadWhole(top, t) || !ReadWhole(width, w) || !ReadWhole(height, h)) return;
  RestoreStereoRect(*static_cast<WindowSlot*>(item.setting), static_cast<int16_t>(CutToFileWidth(PrefEncoding::kInt16, t)),
                    static_cast<uint16_t>(CutToFileWidth(PrefEncoding::kUInt16, w)),
                    static_cast<uint16_t>(CutToFileWidth(PrefEncoding::kUInt16, h)));
}

void ReadMaskBit(const PrefItem& item) {
  if (gRead->maskSetting != item.setting) {
    gRead->maskSetting = item.setting;
    gRead->mask = 0;
  }
  PrefLine line = ReadPrefLine();
  int64_t v = 0;
  if (line.present && ReadWhole(line, v) && CutToFileWidth(PrefEncoding::kFlag, v) != 0) gRead->mask |= item.bit;
  // The mask is rebuilt from its lines, a missing line leaving its bit
  // clear: a file that ends before them turns every term off.
  if (item.lastBit) {
    *static_cast<uint32_t*>(item.setting) = gRead->mask;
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

// What a section's values were before it was read, to put back when one of
// them was not valid.
class SectionSnapshot {
 public:
  explicit SectionSnapshot(int section) {
    for (const PrefItem& item : *gRead->table)
      if (item.section == section) Keep(item);
    // Set from the section's values by the steps run after reading them.
    KeepValue(gDisplayWidth);
    KeepValue(gDisplayHeight);
    KeepValue(gStereoOn);
  }
  void Restore() const {
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
  }

 private:
  template <class T>
  void KeepValue(T& setting) {
    T value = setting;
    restore_.push_back([&setting, value] { setting = value; });
  }
  template <class T>
  void KeepAt(void* setting) {
    KeepValue(*static_cast<T*>(setting));
  }
  void Keep(const PrefItem& item) {
    switch (item.storage) {
      case PrefStorage::kNone: break;
      case PrefStorage::kInt32: KeepAt<int32_t>(item.setting); break;
      case PrefStorage::kUInt32: KeepAt<uint32_t>(item.setting); break;
      case PrefStorage::kInt16: KeepAt<int16_t>(item.setting); break;
      case PrefStorage::kUInt16: KeepAt<uint16_t>(item.setting); break;
      case PrefStorage::kUInt8: KeepAt<uint8_t>(item.setting); break;
      case PrefStorage::kDouble: KeepAt<double>(item.setting); break;
      case PrefStorage::kFloat: KeepAt<float>(item.setting); break;
      case PrefStorage::kColor: KeepAt<RGBColor>(item.setting); break;
      case PrefStorage::kText: KeepAt<std::string>(item.setting); break;
      case PrefStorage::kWindow: {
        WindowSlot& slot = *static_cast<WindowSlot*>(item.setting);
        KeepValue(slot.top);
        KeepValue(slot.left);
        KeepValue(slot.bounds);
        KeepValue(slot.stereoTop);
        KeepValue(slot.stereoBounds);
        break;
      }
    }
  }
  std::vector<std::function<void()>> restore_;
};

// The relations between settings (a minimum below its maximum, the
// potential bounds in order, a port for the server address) that a value of
// this section breaks; the line of that value, or 0.
long BrokenRelationLine() {
  auto lineOf = [&](const void* setting) -> long {
    auto it = gRead->lineOfSetting.find(setting);
    return it == gRead->lineOfSetting.end() ? 0 : it->second;
  };
  auto valueOf = [&](const void* setting) -> std::optional<double> {
    auto it = gRead->limits.find(setting);
    if (it == gRead->limits.end()) return std::nullopt;
    return CurrentSettingValue(it->second);
  };
  const std::vector<SettingRelation> relations = BuildSettingRelations();
  for (const SettingRelation& relation : relations) {
    long line = std::max(lineOf(relation.lower), lineOf(relation.upper));
    if (line == 0) continue;
    if (FindBrokenRelation({relation}, valueOf)) return line;
  }
  // The address and its port are judged together whichever of the two the
  // file held: an address read without its port line keeps the port it had,
  // and that pair must pass too, or the writer would write back what the
  // next reading refuses.
  long serverLine = std::max(lineOf(&gServerPort), lineOf(&gServerAddress));
  if (serverLine != 0 && !ServerPortAllowed(gServerAddress, gServerPort)) return serverLine;
  return 0;
}

// Reads the values of one section. When one of them is not valid (not a
// number, out of its limits, a line missing or one too many) the section
// keeps the values it had as a whole.
void ReadSection(int section) {
  const SectionSnapshot before(section);
  gRead->sectionEnded = false;
  gRead->sectionBadLine = 0;
  gRead->lineOfSetting.clear();
  for (const PrefItem& item : *gRead->table) {
    if (item.section == section) ReadItem(item);
  }
  if (gRead->sectionBadLine == 0) gRead->sectionBadLine = BrokenRelationLine();
  // A value line more than the section holds: passed over up to the next
  // header. An empty line there is taken as the header it stands for, which
  // ends the reading as a missing section does.
  if (!gRead->sectionEnded && section + 1 < kPrefSectionCount) {
    for (PrefLine line = gRead->reader->Next(); line.present; line = gRead->reader->Next()) {
      if (IsSectionHeader(line.text) || (line.text.empty() && gRead->sectionBadLine == 0)) {
        gRead->pendingHeader = line;
        break;
      }
      NoteInvalid();
    }
  }
  if (gRead->sectionBadLine != 0) {
    before.Restore();
    gRead->badSections.push_back({section, gRead->sectionBadLine});
  }
}

// The header of the next section: the one met inside the section before,
// or the next line.
PrefLine ReadHeaderLine() {
  if (gRead->pendingHeader.present) {
    PrefLine header = gRead->pendingHeader;
    gRead->pendingHeader = PrefLine();
    return header;
  }
  return gRead->reader->Next();
}

// The sections after the first, in order, up to the first one missing.
void ReadLaterSections() {
  for (int section = kPrefs20; section < kPrefSectionCount; ++section) {
    PrefLine header = ReadHeaderLine();
    if (!header.present || !HeaderMatches(header.text, section)) return;
    ReadSection(section);
  }
}

std::string SectionName(int section) { return std::string(kPrefSections[section].tag).substr(5); }

void ReportBadSections(const std::string& fileName, const std::vector<BadSection>& bad) {
  if (bad.empty()) return;
  std::string text = "The preferences file \"" + fileName + "\" has a value that is not valid on line " +
                     std::to_string(bad[0].line) + ", in section " + SectionName(bad[0].section) + ".";
  if (bad.size() == 1) {
    text += " That section keeps its previous settings.";
  } else {
    text += " That section and " + std::to_string(bad.size() - 1) + (bad.size() == 2 ? " other" : " others") +
            " (";
    for (size_t i = 1; i < bad.size(); ++i) text += (i > 1 ? ", " : "") + SectionName(bad[i].section);
    text += ") keep their previous settings.";
  }
  ShowAlert(text);
}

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

int ReadPreferencesFrom(std::istream& in, const std::string& fileName) {
  if (!SettingsReady()) return 1;
  std::vector<PrefItem> table = BuildPrefTable();
  PrefLineReader reader(in);
  reader.Next();  // the leading empty line
  PrefLine header = reader.Next();
  if (!header.present || !HeaderMatches(header.text, kPrefs13)) return 1;
  ReadState state;
  state.reader = &reader;
  state.table = &table;
  for (const SettingLimit& limit : BuildSettingLimits()) state.limits.emplace(limit.setting, limit);
  gRead = &state;
  ReadSection(kPrefs13);
  ReadLaterSections();
  gRead = nullptr;
  ReportBadSections(fileName, state.badSections);
  return 0;
}

int ReadPreferences(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 1;
  return ReadPreferencesFrom(in, std::filesystem::path(path).filename().string());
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
