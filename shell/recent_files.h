// The recent-files list: the last five files opened or saved, with their
// kind, kept in "recfiles.ini" in the per-user directory and shown as items
// 23 to 27 of the File menu, and the folder record of the last file dialog.
// The entries themselves (gRecentFiles) are in model/state.h.
//
// "recfiles.ini" is text: the letter 'U', then six records, each the kind
// character directly followed by the path and a line end, then the folder
// id and the volume as two decimal numbers and a line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Folder of the file last chosen in a file dialog. Linux has no folder ids
// or volumes: they stay 0 unless a file dialog records something.
extern int32_t gLastFileDirId;
extern int32_t gLastFileVolume;

// File menu items of the five entries.
constexpr int kFirstRecentFileItem = 23;

// Reads the list at gPath. 0, or 1 when the file cannot be opened. A file
// that does not begin with 'U' is ignored (result 0); a file that ends early
// leaves the remaining entries as they were.
int ReadRecentFiles();
// Writes the list to gPath (replacing the file only once it is complete).
// 0, or 1 when it could not be written.
int WriteRecentFiles();
// The text WriteRecentFiles writes.
std::string FormatRecentFiles();
// Records the file whose path is in gPath as the newest entry, as a full
// path (a relative one is taken from the current folder), unless recording
// is off (while a recent file is reopened), the path is already among the
// five, or it is not a path the file can keep (empty, too long, or holding
// a line end). Then shows the list in the menu and rewrites "recfiles.ini"
// in the per-user directory. gPath is left as it was.
void AddRecentFile(char kind);
// Reopens entry n (0 to 4) the way its kind asks; finish is handed to the
// load front end. Reopening does not reorder the list.
void OpenRecentFile(int n, int finish);
// Sets the texts of File items 23 to 27 to the paths of entries 0 to 4,
// each shortened for the menu.
void ShowRecentFilesInMenu();
// A path as the menu shows it: at most maxBytes, a longer one cut in the
// middle at folder boundaries ("/home/.../file.pdb") and, when its file name
// alone is too long, cut inside the name; never inside a UTF-8 character.
std::string MenuTextForPath(const std::string& path, std::size_t maxBytes = 60);
// Start-up: reads "recfiles.ini" of the per-user directory and shows it.
void LoadRecentFiles();
// The quit clean-up's writer: "recfiles.ini" of the per-user directory.
void SaveRecentFiles();
