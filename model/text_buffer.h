// Structure files read whole into memory, and the lines of such a text.
// The readers of PDB, MOL/SD and sequence files work on the text in memory:
// one read of the file, lines as views into it, no per-line allocation.
#pragma once

#include <string>
#include <string_view>

enum class FileReadStatus {
  kOk,
  kCannotOpen,   // missing, unreadable, or not a regular file (a directory)
  kBadGzip,      // gzip data that is truncated or corrupt
  kTooLarge,     // more than the program can hold
};

// Reads the file at `path` into `contents`. Gzip-compressed files (by their
// magic bytes, whatever their name) are inflated, every member of a
// multi-member file in turn; a truncated or corrupt one is refused whole.
FileReadStatus ReadWholeFile(const std::string& path, std::string& contents);

// A structure file's text held in memory: the file's bytes as read, or the
// inflated text of a gzip file, in pages of their own. `text` points into
// them: fill one in place and do not copy it.
struct FileText {
  FileText() = default;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText();
  std::string_view text;
  char* bytes = nullptr;  // the pages (mapped anonymously)
  size_t capacity = 0;    // their size
  // The text before this offset was handed back to the system (see
  // ReleaseFileTextBefore) and reads as zeros; 0 while the text is whole.
  size_t released = 0;
};
// As ReadWholeFile, into a FileText (the loaders' fast path for big files).
FileReadStatus ReadFileText(const std::string& path, FileText& out);
// Empties a FileText.
void ClearFileText(FileText& file);
// Hands the pages of the text that lie wholly before `offset` back to the
// system (up to a multiple of kTextReleaseStep in the address space), and
// raises `released` to where they end. A reader that has passed `offset` for good calls it so that a big
// file's text does not stay in memory beside what was built from it; the
// text from `released` on is untouched.
constexpr size_t kTextReleaseStep = size_t(2) << 20;
void ReleaseFileTextBefore(FileText& file, size_t offset);

// The next line of `text` from `pos`, without its line end (LF, CR or CR LF).
// Returns false at the end of the text; a last line without a line end is
// delivered. `pos` moves past the line end.
bool NextTextLine(std::string_view text, size_t& pos, std::string_view& line);
