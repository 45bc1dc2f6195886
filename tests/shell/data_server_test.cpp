// The data-server client and File > Import against a small fake server of
// the test's own on 127.0.0.1 (a port the kernel picks), scripted by a table
// of cases: what arrives, which alert, which file is left; the request
// text, the notes shown once a run, the update saved and never run, the
// entry-code checks and the local mirror's nine tries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/alerts.h"
#include "model/gzip.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/data_server.h"
#include "shell/import.h"
#include "support_shell.h"

namespace {

// One step of the fake server: send bytes, wait, read the request (8-byte
// length and the text), or close early.
struct Step {
  // kSend uses only bytes and kWait only ms. kClose ends a script early, but the connection is
  // closed after a script's last step anyway, so a script that simply stops has the same effect.
  enum Kind { kSend, kWait, kReadRequest, kClose } kind;
  // A std::string rather than a C string, because some scripts send zero bytes and the length must
  // count them.
  std::string bytes;
  int ms = 0;
};
Step Send(std::string b) { return {Step::kSend, std::move(b)}; }
Step Wait(int ms) { return {Step::kWait, "", ms}; }
Step ReadRequest() { return {Step::kReadRequest, "", 0}; }

// A 64-byte greeting block.
std::string Greeting(long version, long beta, long noteLength, const std::string& word = "TALMA_SERVER") {
  // Twelve fields: the word, eight zeros, then version, beta and note length. Greeting(359, 0, 0)
  // is 36 characters of text, and the resize below adds 28 zero bytes to make 64.
  char text[80];
  std::snprintf(text, sizeof text, "%s 0 0 0 0 0 0 0 0 %ld %ld %ld", word.c_str(), version, beta, noteLength);
  std::string g(text);
  g.resize(64, '\0');
  return g;
}
// The size as decimal text in 16 bytes: Field(5000) is "5000" and twelve zero bytes. Negative
// values pass through, which the bad-size row relies on.
std::string Field(long long value) {
  std::string f = std::to_string(value);
  f.resize(16, '\0');
  return f;
}

// Serves one connection per script, in order, then stops.
class FakeServer {
 public:
  // The socket already listens when the constructor returns, so a client may connect before the
  // thread reaches accept: the connection waits in the backlog. The thread starts last because Run
  // reads listen_ and scripts_.
  explicit FakeServer(std::vector<std::vector<Step>> scripts) : scripts_(std::move(scripts)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 4);
    // The port in the address was left zero, so bind chose a free one; getsockname is the way to
    // learn which.
    socklen_t length = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // The shutdown comes before the join because Run may still be blocked in accept for a script no
  // client asked for. Accept then fails, Run returns and the join can finish. A script in progress
  // is played to its end first, waits included.
  ~FakeServer() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  int port() const { return port_; }
  // The requests read, in order.
  std::vector<std::string> requests;

 private:
  void Run() {
    // Scripts are matched to connections purely by order, so a test must list them in the order
    // its calls will connect.
    for (const auto& script : scripts_) {
      const int c = ::accept(listen_, nullptr, nullptr);
      // A failed accept is how the destructor's shutdown arrives here; scripts not yet served are
      // dropped.
      if (c < 0) return;
      for (const Step& s : script) {
        if (s.kind == Step::kSend) {
          ::send(c, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
        } else if (s.kind == Step::kWait) {
          // The connection stays open and silent meanwhile, so the client sees a stalled server
          // and not a close.
          std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
        } else if (s.kind == Step::kReadRequest) {
          // Eight bytes are read into nine, so a zero always follows the digits and atoi stops
          // there.
          char field[9] = {};
          if (ReadAll(c, field, 8)) {
            // A length that is no number counts as 0, and a negative one is raised to 0 before the
            // cast, which would otherwise turn it into a huge size.
            std::string text(static_cast<size_t>(std::max(0, std::atoi(field))), '\0');
            if (ReadAll(c, text.data(), text.size())) requests.push_back(text);
          }
        } else {
          break;
        }
      }
      ::close(c);
    }
  }
  // One recv may return only part of what was asked for, so this loops until n bytes are in. A
  // close by the client (0) or an error (negative) before that gives false, and the request is
  // then not recorded.
  static bool ReadAll(int fd, char* p, size_t n) {
    while (n > 0) {
      const long r = ::recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  std::vector<std::vector<Step>> scripts_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The alphabet over and over: Pattern(28) is a to z and then "ab". It holds no zero byte, so text
// mode must keep all of it, and a lost or misplaced block shows in the comparison.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

class DataServer : public ::testing::Test {
 protected:
  // The server settings and the alert log are globals shared by the tests, so each test starts by
  // setting them again. A test that changes the address therefore does not disturb the next one.
  void SetUp() override {
    root_ = MakeShellSandbox("data_server");
    gServerAddress = "127.0.0.1";
    // Short enough for the silent-server rows to end soon, yet well above the 50 ms pause of the
    // split greeting. The 1500 ms waits are more than twice as long, so those rows do time out.
    gServerTimeoutMs = 700;
    gShowLoadLog = 0;  // no display here for the loading log's window
    ClearAlertLog();
  }
  void TearDown() override {
    gServerTimeoutMs = kDefaultServerTimeoutMs;
    // The import tests expect their first structure in layer 0, so no layer may remain from an
    // earlier test.
    CloseAllLayers();
    std::filesystem::remove_all(root_);
  }
  // Texts in the order logged, without their kind. Comparing the whole list checks the number of
  // alerts as well as the wording.
  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const LoggedAlert& a : AlertLog()) out.push_back(a.text);
    return out;
  }
  std::string root_;
};

TEST_F(DataServer, ServerScriptsGiveTheirResultAlertAndFile) {
  // Declared before the table because the first row keeps a pointer into it.
  const std::string body = Pattern(5000);
  // A size field of 0 leaves the length open and the data runs to the close: followed by "ATOM\n"
  // it gives that file, followed by nothing it means no such file. With any other size the byte
  // count must match exactly: 3000 of 5000 is a lost connection, 5000 for an announced 10 a
  // protocol error.
  struct Row {
    const char* what;
    std::vector<Step> script;
    bool binary;
    int result;
    const char* alert;           // "" none
    const char* file;            // nullptr: no file left; else its content
  } rows[] = {
      {"a 5000-byte file in three blocks", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(5000)), Send(body)},
       false, 0, "", body.c_str()},
      {"a file without size field value", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(0)), Send("ATOM\n")},
       false, 0, "", "ATOM\n"},
      {"text mode keeps a block up to its zero byte",
       {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(0)), Send(std::string("AB\0CD", 5))}, false, 0, "", "AB"},
      {"binary mode keeps zero bytes",
       {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(5)), Send(std::string("AB\0CD", 5))}, true, 0, "",
       "AB\0CD"},
      {"a greeting split over two sends", {Send(Greeting(359, 0, 0).substr(0, 20)), Wait(50),
       Send(Greeting(359, 0, 0).substr(20)), ReadRequest(), Send(Field(3)), Send("abc")}, false, 0, "", "abc"},
      {"a short greeting without padding", {Send("TALMA_SERVER 0 0 0 0 0 0 0 0 359 0 0\n"), ReadRequest(),
       Send(Field(3)), Send("abc")}, false, 0, "", "abc"},
      {"close after the size field", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(0))}, false, 1,
       "Sorry: no such file on server.", nullptr},
      {"nothing but a close", {}, false, 1, "Can't confirm socket connection", nullptr},
      {"a foreign greeting", {Send(Greeting(359, 0, 0, "HTTP/1.1_200"))}, false, 1, "Wrong server version.", nullptr},
      {"too few fields", {Send(std::string("TALMA_SERVER 1 2 3"))}, false, 1, "Server Protocol Error !", nullptr},
      {"a negative note length", {Send(Greeting(359, 0, -5))}, false, 1, "Server Protocol Error !", nullptr},
      {"a note length above 2048", {Send(Greeting(359, 0, 4000))}, false, 1, "Server Protocol Error !", nullptr},
      {"a note cut short", {Send(Greeting(359, 0, 100)), Send("short")}, false, 1, "Server Protocol Error !",
       nullptr},
      {"a size field that is no number", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(std::string(16, 'x'))},
       false, 1, "Server Protocol Error !", nullptr},
      {"a negative size", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(-3)), Send("abc")}, false, 1,
       "Server Protocol Error !", nullptr},
      {"a size above the cap", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(kMaxServerFileBytes + 1))},
       false, 1, "The file on the server is larger than 256 MB: it was not downloaded.", nullptr},
      {"fewer bytes than announced", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(5000)),
       Send(body.substr(0, 3000))}, false, 1, "LOST connection", nullptr},
      {"more bytes than announced", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(10)), Send(body)}, false, 1,
       "Server Protocol Error !", nullptr},
      {"a server that stops talking", {Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(100)), Send("abc"),
       Wait(1500)}, false, 1, "LOST connection", nullptr},
      {"a silent server", {Wait(1500)}, false, 1, "Can't confirm socket connection", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ClearAlertLog();
    // A new server and port for each row, so a late byte or an unfinished script cannot reach the
    // next one. Its destructor waits for the script, so the stalled rows last their full 1500 ms
    // although the client gave up at 700.
    FakeServer server({r.script});
    gServerPort = server.port();
    const std::string path = root_ + "/download/entry";
    // All rows share this path. Without the removal a failing row would find the file of the row
    // before, since a failed download leaves an existing file alone.
    std::remove(path.c_str());
    EXPECT_EQ(DownloadFromServer("LINUX  360    2 GET_PDB 1ubq", path, r.binary, false, nullptr), r.result);
    if (*r.alert) EXPECT_EQ(Alerts(), std::vector<std::string>{r.alert});
    else EXPECT_TRUE(Alerts().empty()) << Alerts()[0];
    if (r.file) {
      // The binary row's content has a zero byte in the middle; built without the length 5, the
      // expected text would stop at "AB".
      const std::string expected = r.binary ? std::string(r.file, 5) : std::string(r.file);
      EXPECT_EQ(ReadText(path), expected);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Nothing but the final file in the folder: no temporary left.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/download")) files += e.is_regular_file();
    EXPECT_EQ(files, r.file ? 1u : 0u);
  }
}

TEST_F(DataServer, AFailedDownloadKeepsTheGoodCopy) {
  const std::string path = root_ + "/download/1ubq";
  WriteText(path, "the good copy\n");
  // 100 bytes are announced but only 4 come before the close, so the download fails after data has
  // already arrived, the moment when an overwrite in place would have ruined the old file.
  FakeServer server({{Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(100)), Send("half")}});
  gServerPort = server.port();
  EXPECT_EQ(DownloadFromServer("x", path, false, false, nullptr), 1);
  EXPECT_EQ(ReadText(path), "the good copy\n");
}

TEST_F(DataServer, NothingListeningAndSettingsNotSet) {
  // A port nobody listens on: bind one, close it.
  int port = 0;
  {
    // With no scripts the thread ends at once. The inner braces run the destructor before the
    // download, so the port is known but closed, and the connect itself fails rather than the
    // greeting.
    FakeServer server({});
    port = server.port();
  }
  gServerPort = port;
  EXPECT_EQ(DownloadFromServer("x", root_ + "/download/x", false, false, nullptr), 1);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Can't establish socket connection"});
  // 65616 is 65536 + 80: cut to 16 bits it would pass as port 80, so the range has to be checked
  // on the full int. "127.1" is a short form some address parsers accept; here all four numbers
  // are required, with nothing after them.
  struct Row {
    const char* address;
    int port;
    bool set;
  } rows[] = {{"127.0.0.1", 80, true},    {"0.0.0.0", 80, false},    {"127.0.0.1", 0, false},
              {"127.0.0.1", 65616, false}, {"127.0.0.1", -1, false}, {"localhost", 80, false},
              {"127.1", 80, false},       {"127.0.0.1 ", 80, false}, {"1.2.3.4", 65535, true}};
  for (const Row& r : rows) {
    gServerAddress = r.address;
    gServerPort = r.port;
    EXPECT_EQ(ServerIsSet(), r.set) << r.address << ":" << r.port;
  }
}

TEST_F(DataServer, GreetingsAndNotes) {
  // The rows turn on version 360 beta 2, the same numbers the request text carries. The version
  // decides first, so 359 beta 9 is no update; within 360, beta 3 is newer, and beta 0 also ranks
  // above beta 2.
  struct Row {
    long version, beta;
    bool update;
  } rows[] = {{360, 0, true}, {360, 2, false}, {360, 3, true}, {359, 9, false}, {361, 5, true}};
  for (const Row& r : rows) EXPECT_EQ(ServerOffersUpdate(r.version, r.beta), r.update) << r.version << " " << r.beta;
  // The greeting note is shown at the first download of a run only; the
  // reply note likewise; notes come as plain text.
  gServerNoteFlags = 0xFFFFFFFFu;
  // 17 bytes. The control byte and the lone \xff each become "?", while the valid two-byte
  // character and the newline stay, as the expected alert below shows.
  const std::string note = std::string("Hello\x01 there \xff\xc3\xa9\n", 17);
  // The note follows the 64-byte greeting directly and comes before the request is read; its
  // length is announced in the greeting's last field.
  auto script = [&](const std::string& n) {
    return std::vector<Step>{Send(Greeting(360, 0, static_cast<long>(n.size()))), Send(n), ReadRequest(),
                             Send(Field(2)), Send("ok")};
  };
  FakeServer server({script(note), script("Second note")});
  gServerPort = server.port();
  uint8_t update = 0;
  EXPECT_EQ(DownloadFromServer("a", root_ + "/download/a", false, false, &update), 0);
  EXPECT_EQ(update, 1);
  EXPECT_EQ(DownloadFromServer("b", root_ + "/download/b", false, false, &update), 0);
  // One alert for two downloads: "Second note" was received, as it had to be to reach the size
  // field, but not shown.
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Hello? there ?\xc3\xa9\n"});
  EXPECT_EQ(server.requests.size(), 2u);
  // The cut is at the same 2048 that limits the note length in a greeting.
  EXPECT_EQ(PlainServerNote(std::string(3000, 'n')).size(), 2048u);
  // Each bad byte gets its own "?", not each bad sequence: three, two and four of them.
  EXPECT_EQ(PlainServerNote("\xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80"), "??? ?? ????") << "surrogate, overlong, too high";
}

TEST_F(DataServer, ImportLoadsEntriesFromTheServer) {
  const std::string ubq = ReadText(SharedStructure("1ubq.pdb"));
  const std::string sequence = ">P00001 a sequence\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDG\n";
  auto serve = [](const std::string& file) {
    return std::vector<Step>{Send(Greeting(359, 0, 0)), ReadRequest(), Send(Field(static_cast<long long>(file.size()))),
                             Send(file)};
  };
  // One script per ImportEntry call below, in the order of kinds 1, 8, 11 and 6.
  FakeServer server({serve(ubq), serve(sequence), serve("PATTERN ENTRY\n"), serve(ubq)});
  gServerPort = server.port();
  std::string name = "1UBQ";
  EXPECT_EQ(ImportEntry(name, 1), 0);
  // ImportEntry rewrites the caller's string to the cleaned code, in the case used for the file
  // name: small letters for a structure, capitals for the sequence.
  EXPECT_EQ(name, "1ubq");
  // ASSERT and not EXPECT, because the next line reads the layer and makes no sense if none was
  // loaded.
  ASSERT_EQ(gLastLayer, 0);
  EXPECT_EQ(gLayer[0].name, "1ubq");
  EXPECT_EQ(ReadText(root_ + "/download/1ubq"), ubq) << "byte for byte";
  // The blanks are trimmed before sending but the case is not changed: the request has "p00001",
  // the name afterwards is "P00001".
  name = " p00001 ";
  EXPECT_EQ(ImportEntry(name, 8), 0);
  EXPECT_EQ(name, "P00001");
  ASSERT_EQ(gLastLayer, 1);
  EXPECT_TRUE(gLayer[1].flags & kLayerRawSequence);
  name = "ps00001";
  EXPECT_EQ(ImportEntry(name, 11), 0);
  EXPECT_EQ(ReadText(root_ + "/download/PS00001"), "PATTERN ENTRY\n");
  name = "1UBQ";
  EXPECT_EQ(ImportEntry(name, 6), 0);
  ASSERT_EQ(server.requests.size(), 4u);
  EXPECT_EQ(server.requests[0], "LINUX  360    2 GET_PDB 1UBQ") << "the code as typed";
  EXPECT_EQ(server.requests[1], "LINUX  360    2 GET_VP_SEQ p00001");
  EXPECT_EQ(server.requests[2], "LINUX  360    2 GET_VESPINE ps00001");
  // Typed as "1UBQ" but sent in small letters, unlike the kind 1 request above, which keeps the
  // typed case.
  EXPECT_EQ(server.requests[3], "LINUX  360    2 GET_QRPDB 1ubq");
}

TEST_F(DataServer, BadCodesAndMissingSettingsSendNothing) {
  FakeServer server({});
  gServerPort = server.port();
  // The limits from both sides: 32 characters pass and 33 do not; a dot is accepted inside a code
  // but not as its first character, nor a leading minus. Blanks around a code are trimmed, blanks
  // within it refuse it.
  struct Row {
    std::string code;
    bool accepted;
  } rows[] = {{"../x", false},        {"a/b", false},         {"", false},           {"   ", false},
              {" 1mal ", true},       {".hidden", false},     {"-rf", false},        {"a b", false},
              {std::string(32, 'a'), true}, {std::string(33, 'a'), false}, {"1mal;rm", false}, {"P00001.v2", true}};
  for (const Row& r : rows) {
    // CleanEntryCode changes its argument, so it gets a copy and the message below still shows the
    // code as given.
    std::string c = r.code;
    EXPECT_EQ(CleanEntryCode(c), r.accepted) << "\"" << r.code << "\"";
  }
  // A bad code: one alert, nothing sent or opened.
  std::string name = "../etc/passwd";
  EXPECT_EQ(ImportEntry(name, 1), 1);
  EXPECT_EQ(Alerts().size(), 1u);
  EXPECT_TRUE(server.requests.empty());
  // Server not set: the alert (and the Network dialog, which cannot open
  // without a display: menu_dialogs_guitest.cpp shows it); an Import
  // dialog that does not open does nothing even so.
  ClearAlertLog();
  gServerAddress = "0.0.0.0";
  name = "1ubq";
  EXPECT_EQ(ImportEntry(name, 9), 1);
  EXPECT_EQ(Alerts().size(), 1u);
  ClearAlertLog();
  EXPECT_EQ(ImportEntry(name, -1), 0);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(DataServer, ImportFromTheLocalMirror) {
  const std::string mirror = root_ + "/mirror";
  std::filesystem::create_directories(mirror + "/ub");
  // The only copy: the packed file in its two-letter subfolder.
  ASSERT_EQ(std::system(("gzip -c '" + SharedStructure("1ubq.pdb") + "' > '" + mirror + "/ub/pdb1ubq.gz'").c_str()), 0);
  // The order matters, since the first file found wins: from index 0 the code as typed, from 4 in
  // capitals, and last the packed file in a folder named by the second and third letters, "ub" for
  // 1ubq. "ab" has no third letter, hence eight tries.
  const std::vector<std::string> tries = MirrorPaths(mirror, "1Ubq");
  ASSERT_EQ(tries.size(), 9u);
  EXPECT_EQ(tries[0], mirror + "/1Ubq");
  EXPECT_EQ(tries[3], mirror + "/1Ubq.pdb.gz");
  EXPECT_EQ(tries[4], mirror + "/1UBQ");
  EXPECT_EQ(tries[8], mirror + "/ub/pdb1ubq.gz");
  EXPECT_EQ(MirrorPaths(mirror, "ab").size(), 8u) << "no subfolder try under 3 characters";
  gServerAddress = "0.0.0.0";  // never needed from disk
  gLocalPdbPath = "";
  std::string name = "1Ubq";
  EXPECT_EQ(ImportEntry(name, 5), 1);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Please define the directory where your local PDB files are stored."});
  ClearAlertLog();
  gLocalPdbPath = mirror;
  EXPECT_EQ(ImportEntry(name, 5), 0);
  ASSERT_EQ(gLastLayer, 0);
  // The count comes from the loaded structure, so this shows the packed file was unpacked and
  // parsed and not merely found.
  EXPECT_EQ(gLayer[0].groupCount(), 77);
  // No file matches, so all nine tries fail, and the alert names the last path tried, with "xy"
  // taken from 9xyz.
  name = "9xyz";
  EXPECT_EQ(ImportEntry(name, 5), 1);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Can't open " + mirror +
                                               "/xy/pdb9xyz.gz (even with extensions .gz .pdb .pdb.gz or "
                                               "/XX/PDBxXXx.GZ)"});
}

TEST_F(DataServer, TheUpdateIsAskedOnceAndSavedNeverRun) {
  gServerNoteFlags = 0xFFFFFFFFu;
  const std::string packed = root_ + "/update.gz";
  // The payload is a shell script that would create the file "ran" in the sandbox. If anything
  // unpacked and ran it, the check for that file further down would fail.
  ASSERT_EQ(std::system(("printf '#!/bin/sh\\ntouch " + root_ + "/ran\\n' | gzip -c > '" + packed + "'").c_str()), 0);
  const std::string update = ReadText(packed);
  const std::vector<Step> file = {Send(Greeting(360, 0, 0)), ReadRequest(), Send(Field(2)), Send("ok")};
  // The answer to the update request has two parts, each a size field and its bytes: first the 5
  // bytes "hello", then the packed program. Only the second part may end up in the saved file.
  const std::vector<Step> newProgram = {Send(Greeting(360, 0, 0)), ReadRequest(), Send(Field(5)), Send("hello"),
                                        Send(Field(static_cast<long long>(update.size()))), Send(update)};
  // The first ImportEntry uses two connections, one for the entry and one for the update the user
  // agrees to; the third script serves the second import.
  FakeServer server({file, newProgram, file});
  gServerPort = server.port();
  // One yes is queued, for the one question expected.
  QueueQuestionAnswers({1});
  std::string name = "p1";
  EXPECT_EQ(ImportEntry(name, 9), 0);
  const std::string saved = root_ + "/usrstuff/newtalma.gz";
  EXPECT_EQ(ReadText(saved), update) << "as it came";
  EXPECT_EQ(std::system(("gzip -t '" + saved + "'").c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  // Readable, but with no execute bit for anyone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/ran"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/usrstuff/new_talma"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/temp/new_talma"));
  ASSERT_GE(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[1], "LINUX  360    2 UPDATE talma");
  int questions = 0;
  // Counted whichever way it was answered, so a question answered no would show up too.
  for (const LoggedAlert& a : AlertLog()) questions += a.kind == LoggedAlert::kQuestionYes || a.kind == LoggedAlert::kQuestionNo;
  EXPECT_EQ(questions, 1);
  EXPECT_NE(Alerts().back().find(saved), std::string::npos);
  // A second import with the same offer asks nothing.
  name = "p2";
  EXPECT_EQ(ImportEntry(name, 9), 0);
  // The log was not cleared, so the first question is counted again; a total still at 1 means the
  // second import added none.
  questions = 0;
  for (const LoggedAlert& a : AlertLog()) questions += a.kind == LoggedAlert::kQuestionYes || a.kind == LoggedAlert::kQuestionNo;
  EXPECT_EQ(questions, 1);
}

TEST_F(DataServer, TooLongRequestsAreRefusedNotCut) {
  FakeServer server({});
  gServerPort = server.port();
  std::string name(32, 'a');
  // Prefix 16 + "GET_VESPINE " 12 + 32 = 60: fits; the buffer check stays
  // for the update and any longer keyword.
  EXPECT_TRUE(CleanEntryCode(name));
  // The session is run directly, because the 32-character limit on codes keeps ImportEntry from
  // building a request this long.
  ServerSession s;
  s.request = std::string(96, 'r');
  // A stream in memory in place of a socket. It supplies a good greeting, so the refusal cannot be
  // blamed on the handshake, and it notes whether anything was sent.
  struct NoStream : ServerStream {
    long Receive(char* b, size_t max, int) override {
      const std::string g = Greeting(359, 0, 0);
      // The greeting may be fetched in pieces of any size: at remembers the place and cannot pass
      // 64, so the subtraction stays at 0 or above. Once all is read, Receive returns 0, as recv
      // does after a close.
      const size_t n = std::min(max, g.size() - at);
      std::memcpy(b, g.data() + at, n);
      at += n;
      return static_cast<long>(n);
    }
    // Reports success, so a result of 1 cannot come from a failed send.
    bool Send(const char*, size_t) override {
      sent = true;
      return true;
    }
    size_t at = 0;
    bool sent = false;
  } stream;
  EXPECT_EQ(RunServerSession(stream, s), 1);
  // The request must be refused whole: a part of it sent before the check would set this flag.
  EXPECT_FALSE(stream.sent);
  EXPECT_EQ(s.alert, "The request is too long to send.");
}

}  // namespace
