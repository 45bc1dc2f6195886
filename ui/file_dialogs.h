// The two file dialogs every file the user picks or names goes through. Both
// leave the chosen file's full path in the path buffer gPath
// (model/paths.h) and return 0, or return 1 when the user cancels (gPath is
// then unchanged).
#pragma once

#include <cstdint>
#include <string>

// The folder of the file last chosen or named in either dialog (a full
// path; files here live in folders named by paths, not in volumes).
extern std::string gLastFileFolder;
// The folder the next file dialog opens in; start-up sets it to the folder
// remembered in the recent-files list.
void SetFileDialogFolder(const std::string& folder);

// Open kinds: which files the open dialog lists.
enum class OpenFilter {
  kNone,         // an empty type list: nothing is listed
  kText,         // text files (and gzip-compressed ones, which the loaders unpack)
  kPrefsOrText,  // preferences files and text files
  kAll,          // every file
};
OpenFilter OpenKindFilter(int kind);
// Whether a file belongs in the open dialog's list for that filter; reads at
// most the first few hundred bytes of the file.
bool FileMatchesOpenFilter(OpenFilter filter, const std::string& path);

// Save kinds: the prompt and the proposed name. layerName is the name the
// display window shows (the current layer's); its three-letter extension is
// replaced and a "/" in it becomes "_", so the name stays a file name.
std::string SaveKindPrompt(int kind);
std::string SaveKindDefaultName(int kind, const std::string& layerName);

// ask 1: shows the open dialog for kind; on a choice writes the path into
// gPath and the file's length into size. ask 0: no dialog, the path is
// already in gPath; only the size is filled in (-1 when the file cannot be
// read). Returns 0, or 1 on Cancel.
int AskFileToOpen(bool ask, int kind, int64_t* size);
// The save dialog with the kind's prompt and proposed name; asks before an
// existing file is chosen. The existing file is left in place: the writers
// replace it only once the new one is complete. Returns 0, or 1 on Cancel.
int AskFileToSave(int kind);
