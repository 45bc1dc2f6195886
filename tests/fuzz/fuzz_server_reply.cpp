// Fuzzes the data-server client's side of the protocol: the bytes a server
// sends (greeting, notes, fields, file) come from the input, in receives of
// varying size; the first byte chooses the reply note, the transfer mode and
// the receive size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/data_server.h"

namespace {

class MemoryStream : public ServerStream {
 public:
  MemoryStream(const uint8_t* data, size_t size, size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
  long Receive(char* buffer, size_t max, int) override {
    const size_t n = std::min({max, size_ - at_, chunk_});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  bool Send(const char*, size_t) override { return true; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0, chunk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  MemoryStream stream(data + 1, size - 1, 1 + (mode >> 2) * 37);
  ServerSession s;
  s.request = "LINUX  360    2 GET_PDB 1ubq";
  s.replyNote = mode & 1;
  s.binary = mode & 2;
  long long kept = 0;
  s.write = [&kept](const char*, size_t n) {
    kept += static_cast<long long>(n);
    return true;
  };
  RunServerSession(stream, s);
  if (kept > s.received) __builtin_trap();
  (void)PlainServerNote(s.greetingNote);
  (void)PlainServerNote(s.replyNoteText);
  return 0;
}
