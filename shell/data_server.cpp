// The data-server client. Departures from the classic client, each a mended
// fault: fields and notes are read until complete and never past their
// size; a note length below 0 or above 2048 is a protocol error; a positive
// size field must match the bytes that came (fewer: "LOST connection",
// more: a protocol error); the file stops at kMaxServerFileBytes; connect
// and receives time out; sends never raise SIGPIPE; the file goes to a
// temporary name and replaces the old one only when it arrived whole; notes
// are shown as plain text.
#include "shell/data_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/settings.h"
#include "model/state.h"

int gServerTimeoutMs = kDefaultServerTimeoutMs;

namespace {

// A greeting shorter than its 64-byte block is taken once it scans whole
// and nothing more arrives for this long.
constexpr int kGreetingSettleMs = 200;
constexpr char kProtocolError[] = "Server Protocol Error !";
constexpr char kLostConnection[] = "LOST connection";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads exactly count bytes. 0 when they came, else the stream's code
// (0 from Receive becomes 1: the stream ended early).
int ReceiveExactly(ServerStream& stream, char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const long n = stream.Receive(buffer + got, count - got, gServerTimeoutMs);
    if (n == 0) return 1;
    if (n < 0) return static_cast<int>(n);
    got += static_cast<size_t>(n);
  }
  return 0;
}

// The alert of a failed read after the greeting.
std::string ReadFailure(int code) {
  if (code == ServerStream::kCancelled) return std::string();
  if (code == 1) return kProtocolError;
  return kLostConnection;
}

// Reads a note of a checked length.
int ReceiveNote(ServerStream& stream, long length, std::string& note, std::string& alert) {
  note.assign(static_cast<size_t>(length), '\0');
  const int code = ReceiveExactly(stream, note.data(), note.size());
  if (code != 0) {
    note.clear();
    alert = ReadFailure(code);
    return 1;
  }
  return 0;
}

// Reads a 16-byte field holding a note length or a size.
int ReceiveNumberField(ServerStream& stream, long long* value, std::string& alert) {
  char field[kServerFieldBytes];
  const int code = ReceiveExactly(stream, field, sizeof field);
  if (code != 0) {
    alert = ReadFailure(code);
    return 1;
  }
  if (!ParseServerNumberField(field, sizeof field, value)) {
    alert = kProtocolError;
    return 1;
  }
  return 0;
}

// The stream of a connected socket: waits with poll, in slices, so a cancel
// asked through cancelled() ends the wait.
class SocketStream : public ServerStream {
 public:
  SocketStream(int fd, std::function<bool()> cancelled) : fd_(fd), cancelled_(std::move(cancelled)) {}
  long Receive(char* buffer, size_t max, int timeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      const long n = ::recv(fd_, buffer, max, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return kError;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return kTimedOut;
      if (cancelled_ && cancelled_()) return kCancelled;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) return kError;
    }
  }
  bool Send(const char* bytes, size_t count) override {
    size_t sent = 0;
    while (sent < count) {
      const long n = ::send(fd_, bytes + sent, count - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, gServerTimeoutMs) <= 0) return false;
        continue;
      }
      return false;
    }
    return true;
  }

 private:
  int fd_;
  std::function<bool()> cancelled_;
};

// A socket that closes itself.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Connects without blocking past the timeout. Empty alert on success.
std::string Connect(Socket& s, const std::function<bool()>& cancelled) {
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s.fd < 0) return "Can't open socket connection";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(gServerPort));
  if (::inet_pton(AF_INET, gServerAddress.c_str(), &address.sin_addr) != 1) return "Can't establish socket connection";
  int r;
  do {
    r = ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::string();
  if (errno != EINPROGRESS) return "Can't establish socket connection";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gServerTimeoutMs);
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return "Can't establish socket connection";
    if (cancelled && cancelled()) return "Can't establish socket connection";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{s.fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (n < 0 && errno != EINTR) return "Can't establish socket connection";
    if (n > 0) break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    return "Can't establish socket connection";
  return std::string();
}

}  // namespace

bool ServerIsSet() {
  if (gServerPort < 1 || gServerPort > 65535) return false;
  in_addr a{};
  return ::inet_pton(AF_INET, gServerAddress.c_str(), &a) == 1 && a.s_addr != 0;
}

int ParseServerGreeting(const char* bytes, size_t count, bool complete, ServerGreeting* greeting) {
  count = std::min(count, kServerGreetingBytes);
  if (const void* zero = std::memchr(bytes, 0, count)) {
    count = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    complete = true;
  }
  const size_t word = sizeof kServerGreetingWord - 1;
  if (count < word) {
    if (!complete && std::memcmp(bytes, kServerGreetingWord, count) == 0) return 3;
    return 1;
  }
  if (std::memcmp(bytes, kServerGreetingWord, word) != 0) return 1;
  size_t i = word;
  while (i < count && !IsBlank(bytes[i])) ++i;  // the rest of the word
  long numbers[11] = {};
  for (int k = 0; k < 11; ++k) {
    while (i < count && IsBlank(bytes[i])) ++i;
    if (i == count) return complete ? 2 : 3;
    bool negative = false;
    if (bytes[i] == '-' || bytes[i] == '+') negative = bytes[i++] == '-';
    const size_t start = i;
    long value = 0;
    while (i < count && bytes[i] >= '0' && bytes[i] <= '9') {
      if (i - start >= 9) return 2;  // no field needs more digits
      value = value * 10 + (bytes[i] - '0');
      ++i;
    }
    if (i == start) return i == count && !complete ? 3 : 2;
    if (i == count && !complete) return 3;  // the number may go on
    numbers[k] = negative ? -value : value;
  }
  greeting->version = numbers[8];
  greeting->beta = numbers[9];
  greeting->noteLength = numbers[10];
  if (greeting->noteLength < 0 || greeting->noteLength > kMaxServerNoteBytes) return 2;
  return 0;
}

bool ParseServerNumberField(const char* bytes, size_t count, long long* value) {
  size_t i = 0;
  while (i < count && IsBlank(bytes[i])) ++i;
  bool negative = false;
  if (i < count && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  const size_t start = i;
  long long v = 0;
  while (i < count && bytes[i] >= '0' && bytes[i] <= '9') {
    if (i - start >= 15) return false;
    v = v * 10 + (bytes[i] - '0');
    ++i;
  }
  if (i == start) return false;
  *value = negative ? -v : v;
  return true;
}

std::string PlainServerNote(const std::string& bytes) {
  const size_t n = std::min(bytes.size(), static_cast<size_t>(kMaxServerNoteBytes));
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += (c >= 0x20 && c != 0x7F) || c == '\n' || c == '\r' || c == '\t' ? static_cast<char>(c) : '?';
      ++i;
      continue;
    }
    // A UTF-8 sequence: lead byte, its length, continuation bytes, no
    // overlong forms, no surrogates, nothing above U+10FFFF.
    size_t length = 0;
    uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07;
    bool ok = length > 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(bytes[i + k]);
      ok = (d & 0xC0) == 0x80;
      code = (code << 6) | (d & 0x3F);
    }
    if (ok && length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
    if (ok && length == 4 && (code < 0x10000 || code > 0x10FFFF)) ok = false;
    if (ok && code >= 0x80 && code < 0xA0) ok = false;  // C1 controls
    if (ok) {
      out.append(bytes, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

bool ServerOffersUpdate(long version, long beta) {
  const long own = static_cast<long>(gProgramVersion), ownBeta = static_cast<long>(gProgramBeta);
  return version > own || (version == own && (beta > ownBeta || beta == 0));
}

int RunServerSession(ServerStream& stream, ServerSession& s) {
  s.alert.clear();
  s.updateAvailable = false;
  s.received = 0;
  s.fileStarted = false;
  // 1-2: the greeting and its note.
  char greetingBytes[kServerGreetingBytes];
  size_t got = 0;
  ServerGreeting greeting;
  int status = 3;
  while (got < sizeof greetingBytes) {
    const long n = stream.Receive(greetingBytes + got, sizeof greetingBytes - got,
                                  status == 0 ? kGreetingSettleMs : gServerTimeoutMs);
    if (n == ServerStream::kCancelled) return 1;
    if (n > 0) {
      got += static_cast<size_t>(n);
      status = ParseServerGreeting(greetingBytes, got, false, &greeting);
      if (status == 1 || status == 2) break;
      continue;
    }
    if (n == ServerStream::kTimedOut && status == 0) break;  // a short greeting, settled
    if (n < 0 && got == 0) {
      s.alert = "Can't confirm socket connection";
      return 1;
    }
    break;  // the end of the stream, or an error after some bytes
  }
  if (got == 0) {
    s.alert = "Can't confirm socket connection";
    return 1;
  }
  status = ParseServerGreeting(greetingBytes, got, true, &greeting);
  if (status == 1) {
    s.alert = "Wrong server version.";
    return 1;
  }
  if (status != 0) {
    s.alert = kProtocolError;
    return 1;
  }
  if (greeting.noteLength > 0 && ReceiveNote(stream, greeting.noteLength, s.greetingNote, s.alert) != 0) return 1;
  if (!s.replyNote) s.updateAvailable = ServerOffersUpdate(greeting.version, greeting.beta);
  // 3-4: the request.
  if (s.request.size() + 1 > kServerRequestBufferBytes) {
    s.alert = "The request is too long to send.";
    return 1;
  }
  char lengthField[16];
  std::snprintf(lengthField, sizeof lengthField, "%-8d", static_cast<int>(s.request.size()));
  if (!stream.Send(lengthField, 8) || !stream.Send(s.request.data(), s.request.size())) {
    s.alert = kLostConnection;
    return 1;
  }
  // 5: the reply note.
  if (s.replyNote) {
    long long length = 0;
    if (ReceiveNumberField(stream, &length, s.alert) != 0) return 1;
    if (length < 0 || length > kMaxServerNoteBytes) {
      s.alert = kProtocolError;
      return 1;
    }
    if (length > 0 && ReceiveNote(stream, static_cast<long>(length), s.replyNoteText, s.alert) != 0) return 1;
  }
  // 6: the size.
  long long total = 0;
  if (ReceiveNumberField(stream, &total, s.alert) != 0) return 1;
  if (total < 0) {
    s.alert = kProtocolError;
    return 1;
  }
  if (total > kMaxServerFileBytes) {
    s.alert = "The file on the server is larger than 256 MB: it was not downloaded.";
    return 1;
  }
  s.fileStarted = true;
  // 7: the file, in blocks of 2048 bytes (the last one shorter).
  char block[kServerBlockBytes];
  while (true) {
    size_t filled = 0;
    bool ended = false;
    while (filled < sizeof block) {
      const long n = stream.Receive(block + filled, sizeof block - filled, gServerTimeoutMs);
      if (n == 0) {
        ended = true;
        break;
      }
      if (n == ServerStream::kCancelled) return 1;
      if (n < 0) {
        s.alert = kLostConnection;
        return 1;
      }
      filled += static_cast<size_t>(n);
    }
    if (filled > 0) {
      s.received += static_cast<long long>(filled);
      if (total > 0 && s.received > total) {
        s.alert = kProtocolError;
        return 1;
      }
      if (s.received > kMaxServerFileBytes) {
        s.alert = "The file on the server is larger than 256 MB: it was not downloaded.";
        return 1;
      }
      size_t keep = filled;
      if (!s.binary)
        if (const void* zero = std::memchr(block, 0, filled)) keep = static_cast<size_t>(static_cast<char*>(const_cast<void*>(zero)) - block);
      if (keep > 0 && s.write && !s.write(block, keep)) {
        s.alert = "Cannot create temp. file";
        return 1;
      }
      if (s.progress && s.progress(total, s.received)) return 1;
    }
    if (ended) break;
  }
  if (s.received == 0) {
    s.alert = "Sorry: no such file on server.";
    return 1;
  }
  if (total > 0 && s.received < total) {
    s.alert = kLostConnection;
    return 1;
  }
  return 0;
}

int DownloadFromServer(const std::string& request, const std::string& path, bool binary, bool replyNote,
                       uint8_t* updateAvailable) {
  if (updateAvailable) *updateAvailable = 0;
  // The progress box: first shown a second after the start, then every
  // half second; holding the button down cancels.
  const auto start = std::chrono::steady_clock::now();
  auto next = start + std::chrono::seconds(1);
  bool cancelled = false;
  long long shownTotal = 0, shownDone = 0;
  auto tick = [&]() {
    const auto now = std::chrono::steady_clock::now();
    if (cancelled) return true;
    if (now < next) return false;
    next = now + std::chrono::milliseconds(500);
    cancelled = UpdateProgress(0, static_cast<long>(shownTotal), static_cast<long>(shownDone)) != 0;
    return cancelled;
  };
  ServerSession s;
  s.request = request;
  s.binary = binary;
  s.replyNote = replyNote;
  PendingFile pending;
  bool opened = false;
  s.write = [&](const char* bytes, size_t count) {
    if (!opened) {
      if (!BeginPendingFile(pending, path)) return false;
      opened = true;
    }
    return std::fwrite(bytes, 1, count, pending.file.get()) == count;
  };
  s.progress = [&](long long total, long long done) {
    shownTotal = total;
    shownDone = done;
    return tick();
  };
  int result = 1;
  {
    Socket socket;
    const std::string failure = Connect(socket, tick);
    if (!failure.empty()) {
      if (!cancelled) s.alert = failure;
    } else {
      SocketStream stream(socket.fd, tick);
      result = RunServerSession(stream, s);
    }
  }
  CloseProgress();
  if (result == 0) {
    // A text file that was all zero bytes left nothing to keep.
    if (!opened) {
      result = 1;
      s.alert = "Sorry: no such file on server.";
    } else if (!CommitPendingFile(pending)) {
      result = 1;
      s.alert = "Cannot create temp. file";
    }
  }
  if (result != 0 && opened) DiscardPendingFile(pending);
  if (!s.alert.empty()) ShowAlert(s.alert);
  if (!s.greetingNote.empty()) {
    if (gServerNoteFlags & 1u) ShowAlert(PlainServerNote(s.greetingNote));
    gServerNoteFlags &= ~1u;
  }
  if (!s.replyNoteText.empty()) {
    if (gServerNoteFlags & 2u) ShowAlert(PlainServerNote(s.replyNoteText));
    gServerNoteFlags &= ~2u;
  }
  if (updateAvailable && s.updateAvailable) *updateAvailable = 1;
  return result;
}
