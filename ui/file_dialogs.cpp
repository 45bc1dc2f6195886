// The open and save dialogs of the program over the Toolbox layer's
// Standard File (toolbox/standard_file.h), with the tables of open kinds
// (which files are listed) and save kinds (prompt and proposed name).
//
// File types: files here carry no type code, so the kinds that list 'TEXT'
// files list the files whose first bytes hold no NUL byte, plus the
// gzip-compressed files the loaders unpack; 'PREF' files are the ".prf"
// files.
//
// Departure: the save dialog no longer deletes an existing file of the
// chosen name. The dialog asks before a name of an existing file is taken,
// and every writer of the program writes a temporary file and renames it
// into place, so a write that fails keeps the old file instead of leaving
// nothing.
#include "ui/file_dialogs.h"

#include <cstdio>
#include <sys/stat.h>

#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/cursors.h"
#include "toolbox/standard_file.h"
#include "ui/dialog_utils.h"

std::string gLastFileFolder;

namespace {

// Takes a path from a dialog into gPath, refusing one longer than the path
// buffer holds (nothing else in the program could open it).
bool TakePath(const std::string& path) {
  if (path.size() > kMaxPathLength) {
    ShowAlert("Sorry, the path of this file is too long: " + path);
    return false;
  }
  gPath = path;
  std::string name;
  SplitPath(path, name, &gLastFileFolder);
  return true;
}

bool IsGzip(const unsigned char* b, std::size_t n) { return n >= 2 && b[0] == 0x1F && b[1] == 0x8B; }

bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}

// A regular file whose first bytes hold no NUL (an empty file counts as
// text), or a gzip-compressed file.
bool LooksLikeText(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buffer[512];
  std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  if (IsGzip(buffer, n)) return true;
  for (std::size_t i = 0; i < n; ++i)
    if (buffer[i] == 0) return false;
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

OpenFilter OpenKindFilter(int kind) {
  switch (kind) {
    case 0:
    case 9:
    case 11:
    case 13:
    case 17:
      return OpenFilter::kText;
    case 3:
      return OpenFilter::kPrefsOrText;
    case 8:
    case 12:
    case 15:
      return OpenFilter::kAll;
    default:
      return OpenFilter::kNone;
  }
}

bool FileMatchesOpenFilter(OpenFilter filter, const std::string& path) {
  if (filter == OpenFilter::kNone || !IsRegularFile(path)) return false;
  switch (filter) {
    case OpenFilter::kAll:
      return true;
    case OpenFilter::kPrefsOrText:
      return EndsWith(path, ".prf") || LooksLikeText(path);
    default:
      return LooksLikeText(path);
  }
}

std::string SaveKindPrompt(int kind) {
  switch (kind) {
    case 0: return "Save PDB file as…";
    case 1: return "Save MegaPov file as…";
    case 2: return "Save POV3 file as…";
    case 3: return "Save Current Prefs as…";
    case 4: return "Save Phi/Psi Values as…";
    case 5: return "Save Alignment as…";
    default: return "Save file as…";
  }
}

std::string SaveKindDefaultName(int kind, const std::string& layerNameIn) {
  // A layer's name may hold a "/" (a symmetry copy is named by its
  // operator, "X-Y,X,Z+1/6"), which the box would read as a folder.
  const std::string layerName = layerNameIn.empty() ? layerNameIn : SafeFileName(layerNameIn);
  std::string name;
  switch (kind) {
    case 0: name = layerName; ReplaceExtension(name, ".pdb"); break;
    case 1:
    case 2: name = layerName; ReplaceExtension(name, ".pov"); break;
    case 3: name = "YourName"; ReplaceExtension(name, ".prf"); break;
    case 4: name = layerName; ReplaceExtension(name, ".txt"); break;
    case 5: name = "Alignment"; ReplaceExtension(name, ".txt"); break;
    default: break;
  }
  return name;
}

void SetFileDialogFolder(const std::string& folder) { SetStandardFileFolder(folder); }

int AskFileToOpen(bool ask, int kind, int64_t* size) {
  if (ask) {
    // In the above/below stereo mode the dialog opens in the upper half, and
    // the 3D view is erased while it is up.
    Point where{-1, -1};
    if (AboveBelowStereo()) SetPt(&where, 50, 40);
    const OpenFilter filter = OpenKindFilter(kind);
    StandardFileReply reply;
    BeginModalOverDisplay();
    StandardGetFile([filter](const std::string& path) { return FileMatchesOpenFilter(filter, path); }, where,
                    &reply);
    EndModalOverDisplay();
    if (!reply.good || !TakePath(reply.path)) return 1;
  }
  struct stat st {};
  if (size) *size = ::stat(gPath.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  return 0;
}

int AskFileToSave(int kind) {
  // The layer's own name, in its own folder: the display window's title
  // names the layer loaded last, whose file a save of another layer would
  // replace.
  std::string layerName = gDisplayWindowSlot.title;
  if (IsLoadedLayer(gCurrentLayer)) {
    const LayerRecord& layer = gLayer[gCurrentLayer];
    layerName = layer.name;
    std::string file, folder;
    if (kind != 3 && !layer.path.empty()) {
      SplitPath(layer.path, file, &folder);
      struct stat info;
      const bool temporary = !gTempDir.empty() && (folder + "/").rfind(gTempDir, 0) == 0;
      if (!folder.empty() && !temporary && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        SetStandardFileFolder(folder);
    }
  }
  StandardFileReply reply;
  StandardPutFile(SaveKindPrompt(kind), SaveKindDefaultName(kind, layerName), Point{-1, -1}, &reply);
  if (!reply.good || !TakePath(reply.path)) {
    InitCursor();
    return 1;
  }
  return 0;
}
