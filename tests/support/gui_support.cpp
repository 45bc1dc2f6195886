// Helpers of the layer's GUI tests (see support_kit.h). The PNG writer keeps
// to the format's minimum: one IHDR, one zlib-compressed IDAT with filter 0
// rows, IEND.
#include "support/gui_support.h"

#include "toolbox/windows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "resources/embedded.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"

// Outside a running test, as in an environment's SetUp, there is no current test and the name
// comes back unchanged.
std::string PerTestName(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? name + "-" + info->test_suite_name() + "." + info->name() : name;
}

namespace {

// Opens a short connection of its own to the server DISPLAY names; a server that cannot be reached
// counts as the wrong size.
bool ScreenHasSize(int width, int height) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool same = DisplayWidth(d, DefaultScreen(d)) == width && DisplayHeight(d, DefaultScreen(d)) == height;
  XCloseDisplay(d);
  return same;
}

// Starts Xvfb of that size on a free display; its number, or -1. The server
// ends with this process, however it ends.
int StartOwnServer(int width, int height) {
  // The child's Xvfb writes its display number into this pipe, and the parent waits on the other
  // end for it.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl call; one already gone shows
    // as a changed parent id.
    if (getppid() != parent) _exit(1);
    close(pipeFds[0]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // The write end stays open across exec, so Xvfb can be given its descriptor by number.
    const std::string fd = std::to_string(pipeFds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd the server picks a free display itself. -noreset keeps it from resetting
    // when its last client leaves, as happens when ScreenHasSize closes its connection.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent's copy of the write end must go first, or a server that fails to start would never
  // give the read loop its end of file.
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

}  // namespace

bool UseScreenOfSize(int width, int height) {
  if (ScreenHasSize(width, height)) return true;
  // Kept for the life of the process, so asking for a size again reuses its server. A failed start
  // is not entered, and a later call tries anew.
  static std::map<std::pair<int, int>, int> servers;
  auto it = servers.find({width, height});
  if (it == servers.end()) {
    const int number = StartOwnServer(width, height);
    if (number < 0) return false;
    it = servers.emplace(std::make_pair(width, height), number).first;
  }
  // XOpenDisplay(nullptr) reads DISPLAY, so the check below and later connections go to this
  // server.
  setenv("DISPLAY", (":" + std::to_string(it->second)).c_str(), 1);
  return ScreenHasSize(width, height);
}

bool StartKitForTests() {
  if (LatitudeStarted()) return true;
  // Static and writable, so a pointer into the arguments stays valid after this function returns.
  static char name[] = "talma_test";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  LaunchRecord launch;
  launch.className = "Latitude";
  launch.appName = "talma";
  launch.files[0].name = "talma";
  launch.files[0].type = FourCC("APPL");
  launch.files[0].data = kEmbeddedResourceText;
  launch.files[0].length = kEmbeddedResourceLength;
  return StartLatitude(argc, argv, launch) == 0;
}

std::vector<EventRecord> TakeAllEvents(int pumpMs) {
  ScriptPump(pumpMs);
  std::vector<EventRecord> out;
  EventRecord e;
  while (GetNextEvent(everyEvent, &e)) out.push_back(e);
  return out;
}

// The limit of 1000 events ends the drain even if windows keep asking for updates.
void DrainEvents(int ms) {
  ScriptPump(ms);
  EventRecord e;
  // Update events stay until BeginUpdate: answer them, or the loop never ends.
  for (int guard = 0; guard < 1000 && GetNextEvent(everyEvent, &e); ++guard) {
    if (e.what == updateEvt) {
      // An update event carries its window in message; the empty pair marks the window as updated
      // without drawing.
      BeginUpdate(reinterpret_cast<WindowPtr>(e.message));
      EndUpdate(reinterpret_cast<WindowPtr>(e.message));
    }
  }
}

// Channels have 16 bits and only the high byte counts: 0x1200 equals 0x12FF, but 0x12FF differs
// from 0x1300.
bool SameColor(const RGBColor& a, const RGBColor& b) {
  return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

namespace {

// PNG numbers are big-endian: 800 becomes 00 00 03 20.
void Put32(std::vector<unsigned char>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body. An
// empty IEND still takes 12 bytes.
void Chunk(std::FILE* f, const char* type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  std::vector<unsigned char> out;
  out.reserve(body.size() + 8);  // reserved first, or gcc 12 -O3 warns of a write into an empty vector
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  std::fwrite(out.data(), 1, out.size(), f);
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<RGBColor>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return false;
  std::vector<unsigned char> raw;
  // Each row is a filter byte plus three bytes a pixel: a 2 by 2 picture takes 14.
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const RGBColor& c = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<unsigned char>(c.red >> 8));
      raw.push_back(static_cast<unsigned char>(c.green >> 8));
      raw.push_back(static_cast<unsigned char>(c.blue >> 8));
    }
  }
  // The worst-case size goes in, and compress puts the real length back into it, to which the
  // buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> z(size);
  if (compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  z.resize(size);
  // Written beside the target and renamed at the end, so a reader of path never meets a
  // half-written picture.
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, 8, f);
  std::vector<unsigned char> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  // Eight bits a channel, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(f, "IHDR", ihdr);
  Chunk(f, "IDAT", z);
  Chunk(f, "IEND", {});
  // Closing flushes what is still buffered, so the rename has to wait for its result.
  bool ok = std::fclose(f) == 0;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}
