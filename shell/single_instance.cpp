// The single-instance hand-over through a small shared file. Departures from
// the classic routine, each a mended fault:
// - the file is created with owner-only rights, opened without following a
//   symbolic link, and refused unless it is a regular file of this user;
// - every copy into the area is bounded, and a path too long for its field
//   is refused, never written past it;
// - a failure to open or map the file is returned as a failure (main then
//   starts on its own), never taken for a hand-over;
// - every file named is handed over, one after the other: the newcomer
//   waits until the master has taken the previous path before writing the
//   next, where the classic routine overwrote them all and only the last
//   arrived;
// - the newcomer sleeps between looks at the area instead of spinning.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "model/paths.h"

uint8_t gIsMaster = 0;
unsigned char* gSharedArea = nullptr;
int gSharedAreaFd = -1;
int gHandOverAnswerSeconds = 2;
int gHandOverFileSeconds = 30;

namespace {

void WriteTag(const char* tag) {
  std::memcpy(gSharedArea, tag, 5);
  gSharedArea[5] = 0;
}

bool TagIs(const char* tag) { return std::memcmp(gSharedArea, tag, 5) == 0; }

void ClearPath() { std::memset(gSharedArea + kSharedPathOffset, 0, kSharedPathField); }

// Reads the area as another process writes it.
unsigned char ReadByte(std::size_t i) { return static_cast<volatile unsigned char*>(gSharedArea)[i]; }

void SleepShortly() { usleep(10 * 1000); }

// Seconds since the start of a wait.
double Elapsed(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

void Unmap() {
  if (gSharedArea) {
    if (munmap(gSharedArea, kSharedAreaSize) != 0) std::perror("munmap()");
    gSharedArea = nullptr;
  }
  if (gSharedAreaFd >= 0) {
    close(gSharedAreaFd);
    gSharedAreaFd = -1;
  }
}

// Opens (creating when missing) the area's file and checks it. 0 or errno.
int OpenAreaFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    std::perror("init_shared_mem: open() ");
    return err;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    std::fprintf(stderr, "init_shared_mem: %s is not a file of this user; not using it\n", path.c_str());
    close(fd);
    return EPERM;
  }
  // A new (or shortened) file gets its full size in zeros.
  if (info.st_size < static_cast<off_t>(kSharedAreaSize) && ftruncate(fd, kSharedAreaSize) != 0) {
    int err = errno;
    std::perror("init_shared_mem: ftruncate() ");
    close(fd);
    return err;
  }
  gSharedAreaFd = fd;
  return 0;
}

// The absolute form of a command-line path, so that the master, which runs
// in another folder, finds it.
std::string AbsolutePath(const char* arg) {
  if (arg[0] == '/') return arg;
  char* real = realpath(arg, nullptr);
  if (real) {
    std::string s = real;
    std::free(real);
    return s;
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) return std::string(cwd) + "/" + arg;
  return arg;
}

// Waits until the master has taken the path before (byte 5 clear). False
// when it did not within the time limit.
bool WaitForFreeSlot() {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (ReadByte(5) != 0) {
    if (Elapsed(start) > gHandOverFileSeconds) return false;
    SleepShortly();
  }
  return true;
}

}  // namespace

int init_shared_mem(int argc, char** argv, int* handedOver) {
  if (handedOver) *handedOver = 0;
  gIsMaster = 0;
  std::string path = PathFor(kPathUser, "TALMA_shared_area");
  if (path.empty()) return ENAMETOOLONG;
  if (int err = OpenAreaFile(path)) return err;
  void* area = mmap(nullptr, kSharedAreaSize, PROT_READ | PROT_WRITE, MAP_SHARED, gSharedAreaFd, 0);
  if (area == MAP_FAILED) {
    int err = errno;
    std::perror("init_shared_mem: mmap() ");
    Unmap();
    return err;
  }
  gSharedArea = static_cast<unsigned char*>(area);

  if (TagIs("TALMA")) {
    WriteTag("HELLO");
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool answered = false;
    while (!(answered = TagIs("TALMA")) && Elapsed(start) <= gHandOverAnswerSeconds) SleepShortly();
    if (answered) {
      for (int i = 1; i < argc; ++i) {
        std::string file = AbsolutePath(argv[i]);
        if (file.size() >= kSharedPathField) {
          std::fprintf(stderr, "Not handed over (the path is too long): %s\n", argv[i]);
          continue;
        }
        if (!WaitForFreeSlot()) {
          std::fprintf(stderr, "The running copy does not take more files; not handed over: %s", argv[i]);
          for (int j = i + 1; j < argc; ++j) std::fprintf(stderr, " %s", argv[j]);
          std::fputc('\n', stderr);
          break;
        }
        ClearPath();
        std::memcpy(gSharedArea + kSharedPathOffset, file.data(), file.size());
        __atomic_store_n(&gSharedArea[5], 1, __ATOMIC_RELEASE);
        if (handedOver) ++*handedOver;
      }
      // Let the master take the last path before this copy goes.
      WaitForFreeSlot();
      return 0;
    }
    std::fputs("No response from any other talma process.\nBecoming master.\n", stdout);
    std::fflush(stdout);
  }
  WriteTag("TALMA");
  gIsMaster = 1;
  return 0;
}

bool PollSharedArea(std::string* path) {
  if (!gIsMaster || !gSharedArea) return false;
  if (TagIs("HELLO")) {
    // A path another newcomer is still handing over stays.
    if (gSharedArea[5] == 0) ClearPath();
    std::memcpy(gSharedArea, "TALMA", 5);
  }
  if (__atomic_load_n(&gSharedArea[5], __ATOMIC_ACQUIRE) == 0) return false;
  const char* start = reinterpret_cast<const char*>(gSharedArea + kSharedPathOffset);
  std::string taken(start, strnlen(start, kSharedPathField - 1));
  ClearPath();
  __atomic_store_n(&gSharedArea[5], 0, __ATOMIC_RELEASE);
  std::printf("Opening %s\n", taken.c_str());
  std::fflush(stdout);
  if (path) *path = taken;
  return true;
}

void ReleaseSharedArea() {
  if (gIsMaster && gSharedArea) WriteTag("-----");
  gIsMaster = 0;
  Unmap();
}
