// Structure files read as a stream (see text_stream.h).
// + a gzip file is inflated chunk by chunk; members follow one another,
//   zeros after the last are tolerated as gzip does, anything else after a
//   member, or a member cut short, is a damaged file;
// + the window is compacted before it grows: only what lies after the
//   kept offset is moved, so it stays near the longest stretch the reader
//   looks at (one line, or the lines of a look ahead).
#include "model/text_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kPackedChunk = size_t(256) << 10;
// Bytes looked at for NUL characters to tell binary data from text.
constexpr size_t kBinaryProbe = size_t(64) << 10;

}  // namespace

TextStream::~TextStream() { Close(); }

void TextStream::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (zsOpen_) inflateEnd(&zs_);
  zsOpen_ = false;
  gzip_ = betweenMembers_ = false;
  inMemory_ = false;
  memory_ = {};
  std::vector<char>().swap(packed_);
  std::vector<char>().swap(window_);
  base_ = end_ = keep_ = 0;
  eof_ = false;
  status_ = FileReadStatus::kOk;
  fileDone_ = fileSize_ = 0;
}

void TextStream::OpenText(std::string_view text) {
  Close();
  inMemory_ = true;
  memory_ = text;
  eof_ = true;
  fileSize_ = fileDone_ = text.size();
}

FileReadStatus TextStream::Open(const std::string& path) {
  Close();
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileReadStatus::kCannotOpen;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return FileReadStatus::kCannotOpen;
  fileSize_ = static_cast<size_t>(st.st_size);
  const int c1 = std::fgetc(file_), c2 = std::fgetc(file_);
  gzip_ = c1 == 0x1f && c2 == 0x8b;
  std::rewind(file_);
  if (gzip_) {
    std::memset(&zs_, 0, sizeof zs_);
    if (inflateInit2(&zs_, 16 + MAX_WBITS) != Z_OK) {
      Close();
      return FileReadStatus::kTooLarge;
    }
    zsOpen_ = true;
    packed_.resize(kPackedChunk);
  }
  return FileReadStatus::kOk;
}

size_t TextStream::Inflate(char* out, size_t room) {
  zs_.next_out = reinterpret_cast<Bytef*>(out);
  zs_.avail_out = static_cast<uInt>(room);
  while (zs_.avail_out > 0) {
    if (zs_.avail_in == 0) {
      const size_t got = std::fread(packed_.data(), 1, packed_.size(), file_);
      fileDone_ += got;
      if (got == 0) {
        // The file ends: fine between members, not inside one.
        if (!betweenMembers_) status_ = std::ferror(file_) ? FileReadStatus::kCannotOpen : FileReadStatus::kBadGzip;
        eof_ = true;
        break;
      }
      zs_.next_in = reinterpret_cast<Bytef*>(packed_.data());
      zs_.avail_in = static_cast<uInt>(got);
    }
    if (betweenMembers_) {
      // Zeros after a member are padding; another member starts with the
      // gzip bytes; anything else is no gzip data.
      while (zs_.avail_in > 0 && *zs_.next_in == 0) ++zs_.next_in, --zs_.avail_in;
      if (zs_.avail_in == 0) continue;
      if (*zs_.next_in != 0x1f || inflateReset(&zs_) != Z_OK) {
        status_ = FileReadStatus::kBadGzip;
        eof_ = true;
        break;
      }
      betweenMembers_ = false;
    }
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      betweenMembers_ = true;
    } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs_.avail_in == 0)) {
      status_ = FileReadStatus::kBadGzip;
      eof_ = true;
      break;
    }
  }
  return room - zs_.avail_out;
}

size_t TextStream::ReadMore(char* out, size_t room) {
  if (gzip_) return Inflate(out, room);
  const size_t got = std::fread(out, 1, room, file_);
  fileDone_ += got;
  if (got == 0) {
    if (std::ferror(file_)) status_ = FileReadStatus::kCannotOpen;
    eof_ = true;
  }
  return got;
}

bool TextStream::Fill() {
  if (eof_ || !file_) return false;
  // What lies before the kept offset goes; the rest moves to the front.
  const size_t drop = std::min(keep_ > base_ ? keep_ - base_ : 0, end_);
  if (drop > 0) {
    std::memmove(window_.data(), window_.data() + drop, end_ - drop);
    end_ -= drop;
    base_ += drop;
  }
  if (window_.size() < end_ + kChunk) window_.resize(end_ + kChunk);
  const size_t got = ReadMore(window_.data() + end_, kChunk);
  end_ += got;
  return got > 0 || !eof_;
}

bool TextStream::Line(size_t& pos, std::string_view& line) {
  if (inMemory_) {
    if (pos >= memory_.size()) return false;
    std::string_view rest = memory_.substr(pos, kMaxLine);
    size_t p = 0;
    NextTextLine(rest, p, line);
    // A CR at the cut with its LF beyond: one line end.
    if (p == rest.size() && pos + p < memory_.size() && rest.back() == '\r' && memory_[pos + p] == '\n') ++p;
    pos += p;
    return true;
  }
  if (pos < base_) return false;
  for (;;) {
    const size_t off = pos - base_;
    if (off < end_) {
      const char* begin = window_.data() + off;
      const size_t span = std::min(end_ - off, kMaxLine);
      size_t i = 0;
      while (i < span && begin[i] != '\n' && begin[i] != '\r') ++i;
      if (i < span) {
        // A CR last in the window may have its LF in the next bytes.
        if (begin[i] == '\r' && off + i + 1 == end_ && !eof_) {
          Fill();
          continue;
        }
        line = std::string_view(begin, i);
        size_t next = off + i + 1;
        if (begin[i] == '\r' && next < end_ && window_[next] == '\n') ++next;
        pos = base_ + next;
        return true;
      }
      if (span == kMaxLine || eof_) {
        line = std::string_view(begin, span);
        pos += span;
        return true;
      }
    } else if (eof_) {
      return false;
    }
    if (!Fill() && eof_ && pos - base_ >= end_) return false;
  }
}

bool TextStream::HasDataAt(size_t pos) {
  if (inMemory_) return pos < memory_.size();
  while (pos >= base_ + end_) {
    if (eof_) return false;
    Fill();
  }
  return pos >= base_;
}

std::string_view TextStream::View(size_t from, size_t length) const {
  if (inMemory_) return from <= memory_.size() ? memory_.substr(from, length) : std::string_view();
  if (from < base_ || from - base_ > end_) return {};
  return std::string_view(window_.data() + (from - base_), std::min(length, end_ - (from - base_)));
}

bool TextStream::Rest(size_t pos, size_t limit, std::string& out) {
  out.clear();
  std::string_view line;
  while (out.size() <= limit) {
    const size_t start = pos;
    if (!Line(pos, line)) return status_ == FileReadStatus::kOk;
    Keep(pos);
    out.append(line);
    if (pos - start > line.size()) out += '\n';
  }
  return false;
}

bool TextStream::StartsBinary() {
  if (inMemory_) return std::memchr(memory_.data(), '\0', std::min(memory_.size(), kBinaryProbe)) != nullptr;
  while (base_ == 0 && end_ < kBinaryProbe && !eof_) Fill();
  if (base_ != 0) return false;
  return std::memchr(window_.data(), '\0', std::min(end_, kBinaryProbe)) != nullptr;
}
