// The client of the data server: one file per connection over TCP from the
// dotted IPv4 address and port of the Network settings (gServerAddress,
// gServerPort). The server greets with its version and an optional note,
// the client sends one request, the server may answer with a note, then the
// file's size and the file until it closes the connection.
//
// Everything the server sends is taken as untrusted: every field is read to
// its full size and never past it, note lengths are bounded, the file stops
// at a size cap, a silent server times out, and the file reaches its final
// name only when it arrived whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The greeting's word and its block on the wire.
constexpr char kServerGreetingWord[] = "TALMA_SERVER";
constexpr size_t kServerGreetingBytes = 64;
// Greeting and reply notes hold at most this many bytes (0: no note).
constexpr long kMaxServerNoteBytes = 2048;
// The reply-note length and the file size come in fields of this size.
constexpr size_t kServerFieldBytes = 16;
// The file is received in blocks of at most this size.
constexpr size_t kServerBlockBytes = 2048;
// A file larger than this is refused.
constexpr int64_t kMaxServerFileBytes = 256LL * 1024 * 1024;
// A connect or a receive that waits longer than this fails.
constexpr int kDefaultServerTimeoutMs = 30000;
extern int gServerTimeoutMs;
// The request, its terminating zero included, fits this buffer.
constexpr size_t kServerRequestBufferBytes = 96;

// The server's address and port when both are usable: a dotted IPv4
// address other than 0.0.0.0 and a port from 1 to 65535. False otherwise
// ("not set").
bool ServerIsSet();

// The parsed greeting. 0: ok; 1: not the server's word ("Wrong server
// version."); 2: fewer than 12 fields or a bad note length ("Server
// Protocol Error !"); 3: fewer than 12 fields so far, more bytes may
// complete it.
struct ServerGreeting {
  long version = 0;
  long beta = 0;
  long noteLength = 0;
};
int ParseServerGreeting(const char* bytes, size_t count, bool complete, ServerGreeting* greeting);

// A 16-byte decimal field: true with the value when it holds an optionally
// signed decimal number (leading blanks allowed, anything after the digits
// ignored), false otherwise.
bool ParseServerNumberField(const char* bytes, size_t count, long long* value);

// A note as it is shown: at most kMaxServerNoteBytes, control characters
// other than line ends and tabs and bytes that are not valid UTF-8 replaced
// by "?".
std::string PlainServerNote(const std::string& bytes);

// 1 when a greeting of version/beta offers this program an update: a
// higher version, or the same version with a higher beta number or a
// release (beta 0).
bool ServerOffersUpdate(long version, long beta);

// The byte stream of a connection. Receive returns the number of bytes
// read (at most max), 0 at the end of the stream, or one of the negative
// codes; it waits at most timeoutMs for the first byte.
class ServerStream {
 public:
  static constexpr int kError = -1, kTimedOut = -2, kCancelled = -3;
  virtual ~ServerStream() = default;
  virtual long Receive(char* buffer, size_t max, int timeoutMs) = 0;
  virtual bool Send(const char* bytes, size_t count) = 0;
};

// What a session asks and what it got.
struct ServerSession {
  // In: the request text, whether to read a reply note, whether the file
  // is binary (text: each block up to its first zero byte).
  std::string request;
  bool replyNote = false;
  bool binary = false;
  // Receives each block to keep; false stops the session with a write
  // failure.
  std::function<bool(const char*, size_t)> write;
  // Called as the file arrives (total from the size field, 0 when none);
  // true asks to cancel.
  std::function<bool(long long total, long long done)> progress;
  // Out.
  std::string alert;          // the one alert of a failure, empty on success
  std::string greetingNote;   // the notes as received (raw)
  std::string replyNoteText;
  bool updateAvailable = false;
  long long received = 0;     // file bytes received
  bool fileStarted = false;   // the size field arrived (the file may be created)
};
// Runs the protocol over a stream. 0 when a file of at least one byte
// arrived whole, 1 otherwise with session.alert set (empty for a cancel).
int RunServerSession(ServerStream& stream, ServerSession& session);

// Downloads one file into path (replacing it only when the file arrived
// whole): connects to the server of the Network settings, runs the session
// with the progress box, shows its alert and, once a run each, the notes.
// updateAvailable (may be null) is set when the greeting offers a newer
// program and no reply note was asked. 0 on success, 1 otherwise.
int DownloadFromServer(const std::string& request, const std::string& path, bool binary, bool replyNote,
                       uint8_t* updateAvailable);
