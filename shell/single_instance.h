// One running copy per user. A copy started while another runs (the master)
// hands the files named on its command line to the master and exits. The
// two meet in the 4096-byte file "TALMA_shared_area" of the per-user
// directory, which both map into memory:
//
//   bytes 0-4   "TALMA" a master runs, "HELLO" a newcomer asks whether it is
//               alive, "-----" the last master has quit (each written with a
//               zero byte after it, which also clears byte 5)
//   byte 5      non-zero while a path waits at byte 6
//   bytes 6-    the path handed over, NUL-terminated, at most 1023 bytes
//   the rest    zero
//
// The master polls the area once per turn of its event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kSharedAreaSize = 4096;
constexpr std::size_t kSharedPathOffset = 6;
constexpr std::size_t kSharedPathField = 1024;  // path and its terminating zero

extern uint8_t gIsMaster;
extern unsigned char* gSharedArea;  // null while not mapped
extern int gSharedAreaFd;           // -1 while not open

// How long a newcomer waits for the master's answer, and for the master to
// take each file (it loads the previous one first).
extern int gHandOverAnswerSeconds;  // 2
extern int gHandOverFileSeconds;    // 30

// Joins or becomes the master. 0, or the error number when the file cannot
// be created, opened, checked or mapped (then this process is not master
// and the area is not mapped); gIsMaster tells the outcome. A newcomer that
// found a master hands over argv[1..] in order, as absolute paths. When the
// master stops taking files, the rest are not handed over: *handedOver (when
// given) counts the files the master took.
int init_shared_mem(int argc, char** argv, int* handedOver = nullptr);
// The master's poll: answers a newcomer, and takes a waiting path (printing
// "Opening <path>") into *path. True when a path was taken.
bool PollSharedArea(std::string* path);
// At quit: a master writes "-----"; the area is unmapped and its file closed.
void ReleaseSharedArea();
