// Helpers shared by the benchmarks: wall and processor time of a run, the
// best of several cold-cache runs, and structure files made of tiled copies
// of a real structure.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

inline double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of one run: on a machine shared with other work it varies
// less than the wall time.
inline double CpuSeconds(const std::function<void()>& run) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  run();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + 1e-9 * static_cast<double>(b.tv_nsec - a.tv_nsec);
}

// The processor time of this process so far, and of its waited-for children
// (outside tools run beside the program's own code).
inline double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
inline double ChildrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Walks a buffer larger than the processor caches, so that the next timed
// run finds the structure's data in memory, not in a cache, as a user's
// command after loading a file does. Without it a small structure would be
// timed entirely from the cache and a large one mostly from memory.
inline void EvictCaches() {
  static std::vector<uint64_t> buffer(16u << 20);  // 128 MB
  uint64_t sum = 0;
  for (size_t i = 0; i < buffer.size(); i += 8) {
    buffer[i] += i;
    sum += buffer[i];
  }
  if (sum == 42) std::printf(" ");  // keeps the walk from being optimised away
}

// The best of at least three runs and of as many as fit in half a second
// (each started with cold caches), for steps short enough to be noisy.
inline double BestSeconds(const std::function<void()>& run) {
  EvictCaches();
  double best = CpuSeconds(run), total = best;
  for (int i = 1; i < 3 || (total < 0.5 && i < 200); ++i) {
    EvictCaches();
    const double t = CpuSeconds(run);
    best = std::min(best, t);
    total += t;
  }
  return best;
}

// Writes `copies` copies of the ATOM records of source on a cubic lattice
// 35 A apart. Chains cycle through 62 identifiers; a chain that holds more
// than one copy numbers each further copy 100 residues on. Serial numbers stay
// below 100000 so that every reader takes the file. Returns the atom count.
inline long WriteTiledFile(const std::string& source, int copies, const std::string& out) {
  std::ifstream in(source);
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) atoms.push_back(line);
  }
  static const char ids[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(copies))));
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 0;
  std::fprintf(f, "HEADER    TILED COPIES\n");
  std::fprintf(f, "CRYST1  999.000  999.000  999.000  90.00  90.00  90.00 P 1           1\n");
  long serial = 0;
  for (int c = 0; c < copies; ++c) {
    const char chain = ids[c % 62];
    const int offset = (c / 62) * 100;
    const double d[3] = {35.0 * (c % side), 35.0 * ((c / side) % side), 35.0 * (c / (side * side))};
    for (const std::string& l : atoms) {
      ++serial;
      const double x = std::atof(l.substr(30, 8).c_str()) + d[0];
      const double y = std::atof(l.substr(38, 8).c_str()) + d[1];
      const double z = std::atof(l.substr(46, 8).c_str()) + d[2];
      const int number = std::atoi(l.substr(22, 4).c_str()) + offset;
      std::fprintf(f, "ATOM  %5ld%s%c%4d%s%8.3f%8.3f%8.3f%s\n", serial % 100000, l.substr(11, 10).c_str(), chain,
                   number, l.substr(26, 4).c_str(), x, y, z, l.substr(54).c_str());
    }
    std::fprintf(f, "TER\n");
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
  return serial;
}
