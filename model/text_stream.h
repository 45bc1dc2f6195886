// A structure file read as a stream: the loader asks for its lines one
// after the other and only a window of the text is held, however big the
// file (a plain file, or a gzip file inflated as it is read, every member
// in turn). The window keeps what the reader may still look at: from the
// offset it last kept on.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_buffer.h"

class TextStream {
 public:
  // Lines longer than this come in pieces of this length, the next piece
  // starting with the next character (no record is that long; the window
  // stays small for a file without line ends).
  static constexpr size_t kMaxLine = size_t(1) << 20;

  TextStream() = default;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream();

  // Opens a file: kCannotOpen for a missing, unreadable or non-regular one.
  FileReadStatus Open(const std::string& path);
  // A text already in memory, read in place.
  void OpenText(std::string_view text);
  void Close();

  // The line at text offset pos (the offset of the text as read, after
  // inflating), without its line end (LF, CR or CR LF); pos moves past it.
  // False at the end of the text, or when reading failed (ReadState()). The
  // view holds until the next call that reads further.
  bool Line(size_t& pos, std::string_view& line);
  // True when text follows offset pos.
  bool HasDataAt(size_t pos);
  // The text before this offset is not asked for again.
  void Keep(size_t from) {
    if (from > keep_) keep_ = from;
  }
  // A part of the text still held (at or after the kept offset).
  std::string_view View(size_t from, size_t length) const;
  // The rest of the text from pos, at most limit bytes; false when there
  // is more than that.
  bool Rest(size_t pos, size_t limit, std::string& out);

  // kOk, or kBadGzip when compressed data broke off or was damaged, or
  // kCannotOpen when the file could not be read on.
  FileReadStatus ReadState() const { return status_; }
  // Whether the first bytes of the text hold a NUL: binary data, no text.
  bool StartsBinary();
  // Bytes of the file read so far and its size, for the progress box.
  long FileDone() const { return static_cast<long>(fileDone_); }
  long FileSize() const { return static_cast<long>(fileSize_); }
  // The lowest text offset that can still be asked for.
  size_t Floor() const { return base_; }

 private:
  bool Fill();
  size_t ReadMore(char* out, size_t room);
  size_t Inflate(char* out, size_t room);

  // In-memory text.
  bool inMemory_ = false;
  std::string_view memory_;
  // File text: the window holds text offsets [base_, base_ + end_).
  std::FILE* file_ = nullptr;
  bool gzip_ = false;
  z_stream zs_{};
  bool zsOpen_ = false;
  bool betweenMembers_ = false;
  std::vector<char> packed_;
  std::vector<char> window_;
  size_t base_ = 0, end_ = 0, keep_ = 0;
  bool eof_ = false;
  FileReadStatus status_ = FileReadStatus::kOk;
  size_t fileDone_ = 0, fileSize_ = 0;
};
