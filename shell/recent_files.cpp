// The recent-files list "recfiles.ini": reading, writing, recording a new
// file and reopening one. The file is rewritten in full each time, to a
// temporary name that then replaces it, so a failed write keeps the old
// list. Departures from the classic routine: a path longer than 1023
// characters is cut on reading instead of spilling into the next record,
// and a path holding a line end is never recorded (it would split its
// record and shift every later one).
#include "shell/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/load_front_end.h"
#include "shell/maps_link.h"
#include "toolbox/menus.h"
#include "ui/file_dialogs.h"

int32_t gLastFileDirId = 0;
int32_t gLastFileVolume = 0;

namespace {

// Reads up to the next line end (dropped), keeping at most `limit`
// characters of the line. False at the end of the file with nothing read.
bool ReadTextLine(std::FILE* f, std::string& line, std::size_t limit) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  }
  return any;
}

bool IsMapKind(char kind) { return kind == 'd' || kind == '4' || kind == 'M'; }

}  // namespace

int ReadRecentFiles() {
  FileHandle f = OpenFile(gPath, "rb");
  if (!f) return 1;
  if (std::fgetc(f.get()) != 'U') return 0;
  for (RecentFileEntry& entry : gRecentFiles) {
    int kind = std::fgetc(f.get());
    if (kind == EOF) break;
    std::string path, numbers;
    if (!ReadTextLine(f.get(), path, kMaxPathLength)) break;
    if (!ReadTextLine(f.get(), numbers, 31)) break;
    int dirId = 0;
    short volume = 0;
    if (std::sscanf(numbers.c_str(), "%d %hd", &dirId, &volume) != 2) break;
    entry.kind = static_cast<char>(kind);
    entry.path = path;
    entry.dirId = dirId;
    entry.vRefNum = volume;
  }
  return 0;
}

std::string FormatRecentFiles() {
  RecentFileEntry& folder = gRecentFiles[kRecentFileEntries - 1];
  folder.kind = 'd';
  folder.path = "last_dir";
  folder.dirId = gLastFileDirId;
  folder.vRefNum = gLastFileVolume;
  std::string text = "U";
  for (const RecentFileEntry& entry : gRecentFiles) {
    text += entry.kind;
    text += entry.path + "\n";
    text += std::to_string(entry.dirId) + " " + std::to_string(static_cast<int16_t>(entry.vRefNum)) + "\n";
  }
  return text;
}

int WriteRecentFiles() {
  std::string text = FormatRecentFiles();
  PendingFile pending;
  if (!BeginPendingFile(pending, gPath)) return 1;
  std::fwrite(text.data(), 1, text.size(), pending.file.get());
  return CommitPendingFile(pending) ? 0 : 1;
}

namespace {

// The first n bytes of text, n lowered to a character boundary.
std::string Head(const std::string& text, std::size_t n) {
  n = std::min(n, text.size());
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The last n bytes of text, n lowered to a character boundary.
std::string Tail(const std::string& text, std::size_t n) {
  n = std::min(n, text.size());
  std::size_t start = text.size() - n;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

}  // namespace

std::string MenuTextForPath(const std::string& path, std::size_t maxBytes) {
  if (path.size() <= maxBytes) return path;
  const std::string dots = "...";
  if (maxBytes < 2 * dots.size() + 2) return Head(path, maxBytes);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash);  // with its "/"
  if (name.size() + dots.size() + 1 >= maxBytes) {
    // The name alone is too long: its start and its end, the extension kept.
    const std::size_t room = maxBytes - dots.size();
    return Head(name, room - room / 2) + dots + Tail(name, room / 2);
  }
  // The leading folders that fit, "/...", and the file name.
  const std::size_t room = maxBytes - dots.size() - 1 - name.size();
  std::string head = Head(path, room);
  const std::size_t cut = head.rfind('/');
  if (cut == std::string::npos || cut == 0) {
    head.clear();
  } else {
    head.resize(cut);
  }
  return head + "/" + dots + name;
}

void ShowRecentFilesInMenu() {
  MenuHandle file = GetMenu(129);
  if (!file) return;
  for (int i = 0; i < kRecentFileEntries - 1; ++i)
    SetMenuItemText(file, static_cast<int16_t>(kFirstRecentFileItem + i),
                    MenuTextForPath(gRecentFiles[i].path).c_str());
}

void AddRecentFile(char kind) {
  if (!gRecentFilesEnabled) return;
  const std::string asGiven = gPath;
  std::string path = gPath;
  if (!path.empty() && path[0] != '/') {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return;
    path = full.lexically_normal().string();
  }
  if (path.empty() || path.size() > kMaxPathLength || path.find_first_of("\r\n") != std::string::npos) return;
  for (int i = 0; i < kRecentFileEntries - 1; ++i)
    if (gRecentFiles[i].path == path) return;
  for (int i = kRecentFileEntries - 2; i > 0; --i) gRecentFiles[i] = gRecentFiles[i - 1];
  gRecentFiles[0] = RecentFileEntry{path, gLastFileDirId, gLastFileVolume, kind};
  ShowRecentFilesInMenu();
  SaveRecentFiles();
  gPath = asGiven;
}

void LoadRecentFiles() {
  if (BuildPath(kPathUser, "recfiles.ini")) ReadRecentFiles();
  ShowRecentFilesInMenu();
}

void SaveRecentFiles() {
  if (BuildPath(kPathUser, "recfiles.ini")) WriteRecentFiles();
}

void OpenRecentFile(int n, int finish) {
  if (n < 0 || n >= kRecentFileEntries - 1) return;
  const RecentFileEntry entry = gRecentFiles[n];
  if (entry.kind != 'P' && entry.kind != 'r' && !IsMapKind(entry.kind)) return;  // an empty entry
  if (IsMapKind(entry.kind) && (!gDisplayWindowSlot.window || gLastLayer < 0)) {
    ShowAlert("please load a pdb file before loading an edm");
    return;
  }
  if (!FileExists(entry.path)) {
    ShowAlert("file not found");
    return;
  }
  gRecentFilesEnabled = 0;
  gPath = entry.path;
  switch (entry.kind) {
    case 'P':
      OpenMoleculeFile(0, 0, finish);
      break;
    case 'r':
      gLoadAsRawSequence = 1;
      OpenMoleculeFile(9, 0, finish);
      gLoadAsRawSequence = 0;
      break;
    default:
      if (gMapCount > 5) {
        ShowAlert("You can't open more EDM. Close one first");
      } else {
        int64_t size = 0;
        AskFileToOpen(false, entry.kind == 'M' ? 11 : 8, &size);
        OpenMapFileIntoNextSlot(entry.kind, size);
      }
      break;
  }
  gRecentFilesEnabled = 1;
}
