// The single-instance hand-over through a small shared file. Departures from
// the classic routine, each a mended fault:
// - the file is created with owner-only rights, opened without following a
//   symbolic link, and refused unless it is a regular file of this user;
// - every copy into the area is bounded, and a path too long for its field
//   is refused, never written past it;
// - a failure to open, lock or map the file is returned as a failure (main
//   then starts on its own), never taken for a hand-over;
// - copies started at once are kept apart by locks: the classic greeting
//   let two newcomers overwrite each other's path, or take each other for
//   the master, losing files while saying they were sent;
// - every file named is handed over, one after the other, and counted only
//   when the master took it; a path the master does not take in time is
//   taken back, so it is either opened once or reported as not handed over;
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
#include <deque>

#include "model/paths.h"

uint8_t gIsMaster = 0;
unsigned char* gSharedArea = nullptr;
int gSharedAreaFd = -1;
int gHandOverFileSeconds = 30;

namespace {

std::deque<std::string> gHandedOver;
// The open file description holding the locks (the mapped file's own).
constexpr off_t kMasterLockByte = 0;
constexpr off_t kExchangeLockByte = 1;

// An open-file-description lock of one byte: taken (wait true: waiting for
// it), or released. 0 or errno.
int LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// True when another open description (a running master) holds byte 0.
bool MasterAlive(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMasterLockByte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

unsigned char* WaitingFlag() { return &gSharedArea[5]; }

void WriteTag(const char* tag) {
  std::memcpy(gSharedArea, tag, 5);
  gSharedArea[5] = 0;
}

bool TagIs(const char* tag) { return std::memcmp(gSharedArea, tag, 5) == 0; }

void ClearPath() { std::memset(gSharedArea + kSharedPathOffset, 0, kSharedPathField); }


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

// Waits until the master has taken the waiting path (byte 5 clear). When
// it does not within the time limit the path is taken back; false then. A
// master taking it in the same instant wins: true.
bool WaitUntilTaken() {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (unsigned char waiting = __atomic_load_n(WaitingFlag(), __ATOMIC_ACQUIRE)) {
    if (Elapsed(start) > gHandOverFileSeconds) {
      if (__atomic_compare_exchange_n(WaitingFlag(), &waiting, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        ClearPath();
        return false;
      }
      return true;
    }
    SleepShortly();
  }
  return true;
}

void PrintNotHandedOver(const char* why, int from, int argc, char** argv) {
  std::fprintf(stderr, "Not handed over (%s):", why);
  for (int j = from; j < argc; ++j) std::fprintf(stderr, " %s", argv[j]);
  std::fputc('\n', stderr);
}

// Hands argv[1..] to the master, one at a time; the number it took.
int HandOver(int argc, char** argv) {
  int taken = 0;
  for (int i = 1; i < argc; ++i) {
    std::string file = AbsolutePath(argv[i]);
    if (file.size() >= kSharedPathField) {
      PrintNotHandedOver("the path is too long", i, i + 1, argv);
      continue;
    }
    // A path left by a newcomer that died before its receipt goes first.
    WaitUntilTaken();
    ClearPath();
    std::memcpy(gSharedArea + kSharedPathOffset, file.data(), file.size());
    // Each path gets a number of its own, so a receipt is never given for
    // a path taken back and replaced meanwhile.
    unsigned char& counter = gSharedArea[kSharedAreaSize - 1];
    counter = static_cast<unsigned char>(counter % 255 + 1);
    __atomic_store_n(WaitingFlag(), counter, __ATOMIC_RELEASE);
    if (!WaitUntilTaken()) {
      PrintNotHandedOver("the running copy did not take it", i, argc, argv);
      break;
    }
    ++taken;
  }
  return taken;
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

  if (int err = LockByte(gSharedAreaFd, kExchangeLockByte, F_WRLCK, true)) {
    std::fprintf(stderr, "init_shared_mem: cannot lock the hand-over file: %s\n", std::strerror(err));
    Unmap();
    return err;
  }
  if (MasterAlive(gSharedAreaFd)) {
    const int taken = HandOver(argc, argv);
    if (handedOver) *handedOver = taken;
    LockByte(gSharedAreaFd, kExchangeLockByte, F_UNLCK, false);
    return 0;
  }
  if (int err = LockByte(gSharedAreaFd, kMasterLockByte, F_WRLCK, false)) {
    std::fprintf(stderr, "init_shared_mem: cannot lock the hand-over file: %s\n", std::strerror(err));
    Unmap();
    return err;
  }
  // A tag or a path left by a copy that died is stale.
  if (TagIs("TALMA")) {
    std::fputs("No response from any other talma process.\nBecoming master.\n", stdout);
    std::fflush(stdout);
  }
  ClearPath();
  WriteTag("TALMA");
  gIsMaster = 1;
  LockByte(gSharedAreaFd, kExchangeLockByte, F_UNLCK, false);
  return 0;
}

bool PollSharedArea(std::string* path) {
  if (!gIsMaster || !gSharedArea) return false;
  unsigned char waiting = __atomic_load_n(WaitingFlag(), __ATOMIC_ACQUIRE);
  if (waiting == 0) return false;
  const char* start = reinterpret_cast<const char*>(gSharedArea + kSharedPathOffset);
  std::string taken(start, strnlen(start, kSharedPathField - 1));
  // The receipt; a newcomer that took the path back in the meantime wins.
  if (!__atomic_compare_exchange_n(WaitingFlag(), &waiting, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return false;
  std::printf("Opening %s\n", taken.c_str());
  std::fflush(stdout);
  if (path) *path = taken;
  return true;
}

void QueueHandedOverFiles() {
  std::string path;
  while (PollSharedArea(&path)) gHandedOver.push_back(path);
}

bool TakeHandedOverFile(std::string* path) {
  if (gHandedOver.empty()) return false;
  if (path) *path = gHandedOver.front();
  gHandedOver.pop_front();
  return true;
}

void ReleaseSharedArea() {
  if (gIsMaster && gSharedArea) WriteTag("-----");
  gIsMaster = 0;
  Unmap();
}
