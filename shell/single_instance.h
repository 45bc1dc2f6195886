// One running copy per user. A copy started while another runs (the master)
// hands the files named on its command line to the master and exits. The
// two meet in the 4096-byte file "TALMA_shared_area" of the per-user
// directory, which both map into memory:
//
//   bytes 0-4   "TALMA" a master runs, "-----" the last master has quit
//               (each written with a zero byte after it)
//   byte 5      non-zero while a path waits at byte 6 (a number 1-255 of
//               that path); the master sets it back to 0 when it has taken
//               the path (that is the newcomer's receipt)
//   bytes 6-    the path handed over, NUL-terminated, at most 1023 bytes
//   byte 4095   the number of the last path handed over
//   the rest    zero
//
// Two locks on the file's first bytes (open-file-description locks, which
// end with the process) keep any number of copies started at once apart:
// the master holds byte 0 while it runs, so a newcomer knows at once
// whether a master lives; a copy holds byte 1 for its whole exchange (the
// look for a master, becoming master, or handing over every file), so no
// two newcomers write the path at once and only one becomes master.
//
// The master polls the area on every pass over the X events, modal dialogs
// and progress boxes included, and queues the paths; the event loop opens
// them one by one.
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

// How long a newcomer waits for the master to take each file (the master
// takes files while it loads or shows a dialog, and opens them after).
extern int gHandOverFileSeconds;  // 30

// Joins or becomes the master. 0, or the error number when the file cannot
// be created, opened, checked, locked or mapped (then this process is not
// master and the area is not mapped); gIsMaster tells the outcome. A
// newcomer that found a master hands over argv[1..] in order, as absolute
// paths, each counted only once the master has taken it. A path too long
// for the area, or one the master does not take in gHandOverFileSeconds, is
// not handed over (named on standard error, and the files after a timeout
// with it): *handedOver (when given) counts the files the master took.
int init_shared_mem(int argc, char** argv, int* handedOver = nullptr);
// The master's poll: takes a waiting path (printing "Opening <path>") into
// *path. True when a path was taken.
bool PollSharedArea(std::string* path);
// The master's poll as a task of every pass over the events: a path taken
// goes to the queue.
void QueueHandedOverFiles();
// The oldest queued path; false when none waits.
bool TakeHandedOverFile(std::string* path);
// At quit: a master writes "-----"; the area is unmapped and its file closed.
void ReleaseSharedArea();
