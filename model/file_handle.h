// Open files as owned handles, and new files written so that a failure never
// leaves a half-written file under the final name: the data goes to a
// temporary file in the same folder, which is renamed into place only when
// everything was written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
// An open stdio file that closes itself.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// fopen as a handle; empty when the file cannot be opened. For reading
// ("r", "rb") only a regular file opens: a named pipe, a folder or a device
// is refused at once, never waited on.
FileHandle OpenFile(const std::string& path, const char* mode);
// Scratch files of the temporary directory, which another user may plant a
// link in: CreateFreshFile removes whatever is at path and creates a new
// file there (never following a link); AppendToOwnFile opens an existing
// plain file for appending and refuses a link. Empty on failure.
FileHandle CreateFreshFile(const std::string& path);
FileHandle AppendToOwnFile(const std::string& path);

// A file being written under a temporary name beside path. Destroyed before
// CommitPendingFile succeeded, it removes the temporary file and leaves
// whatever was at path untouched.
struct PendingFile {
  std::string path;      // the final name
  std::string tempPath;  // where the data goes meanwhile
  FileHandle file;       // open for binary writing while pending

  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();
};

// Creates the temporary file for path (it takes the permissions of the file
// it will replace, or the usual ones for a new file). A path that is a
// symbolic link is written through: the temporary file goes beside the
// link's target and replaces it, the link stays. False when the folder does
// not allow it.
bool BeginPendingFile(PendingFile& pending, const std::string& path);
// Flushes and closes the file and renames it over path. False, with the
// temporary file removed and path untouched, when any write failed.
bool CommitPendingFile(PendingFile& pending);
// Drops the temporary file now.
void DiscardPendingFile(PendingFile& pending);
