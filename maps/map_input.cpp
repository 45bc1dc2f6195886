// Byte sources of the map readers.
#include "maps/map_input.h"

#include <algorithm>
#include <cstring>

// Serves bytes at any offset from a file or a memory block, and cuts such a source into text
// lines. The line reader pulls blocks of 65536 bytes through ReadAt, keeps undelivered text in its
// buffer and refills only when no complete line is left there. A file that cannot be opened has
// length 0 and yields no bytes.
FileMapInput::FileMapInput(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  if (fseeko(file_, 0, SEEK_END) == 0) length_ = ftello(file_);
  if (length_ < 0) length_ = 0;
  position_ = -1;
}

FileMapInput::~FileMapInput() {
  if (file_) std::fclose(file_);
}

size_t FileMapInput::ReadAt(int64_t offset, void* out, size_t n) {
  if (!file_ || offset < 0) return 0;
  // Sequential reads skip the seek. A failed seek or short read sets -1, which no accepted offset
  // equals, so the next read seeks again.
  if (offset != position_ && fseeko(file_, offset, SEEK_SET) != 0) {
    position_ = -1;
    return 0;
  }
  const size_t got = std::fread(out, 1, n, file_);
  position_ = offset + static_cast<int64_t>(got);
  if (got < n) position_ = -1;
  return got;
}

size_t MemoryMapInput::ReadAt(int64_t offset, void* out, size_t n) {
  if (offset < 0 || offset >= static_cast<int64_t>(bytes_.size())) return 0;
  const size_t got = std::min(n, bytes_.size() - static_cast<size_t>(offset));
  if (got > 0) std::memcpy(out, bytes_.data() + offset, got);
  return got;
}

bool MapLineReader::Fill() {
  // Dropping delivered text first keeps the buffer down to the unfinished line plus one block.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  constexpr size_t kBlock = 1 << 16;
  const size_t old = buffer_.size();
  buffer_.resize(old + kBlock);
  const size_t got = input_.ReadAt(offset_, buffer_.data() + old, kBlock);
  buffer_.resize(old + got);
  offset_ += static_cast<int64_t>(got);
  return got > 0;
}

bool MapLineReader::Next(std::string& line) {
  for (;;) {
    const size_t end = buffer_.find_first_of("\r\n", start_);
    // A CR at the end of the block may be the first half of CR LF: read on.
    const bool open = end != std::string::npos && buffer_[end] == '\r' && end + 1 == buffer_.size() && !eof_;
    if (end != std::string::npos && !open) {
      line.assign(buffer_, start_, end - start_);
      start_ = end + 1;
      // For "a\r\nb" the CR is at 1, so start_ goes to 2 and then past the LF to 3.
      if (buffer_[end] == '\r' && start_ < buffer_.size() && buffer_[start_] == '\n') ++start_;
      return true;
    }
    if (end == std::string::npos && eof_) {
      if (start_ >= buffer_.size()) return false;
      line.assign(buffer_, start_, std::string::npos);
      start_ = buffer_.size();
      return true;
    }
    // The loop runs once more after the end, to deliver a held-back CR or an unterminated last
    // line.
    if (!Fill()) eof_ = true;
  }
}
