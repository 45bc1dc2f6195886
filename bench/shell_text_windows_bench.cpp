// Times what opening a text window costs before anything is drawn: the
// line index and the width of files of 10^5 and 10^6 lines (the time should
// grow tenfold, not more), and the ordering of a 10^5-line "#MATCH" list
// beside coreutils' `sort -s -n` on the same lines, run side by side.
//   build/bench/shell_text_windows_bench [folder for the files, default /tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/file_handle.h"
#include "shell/text_file_index.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WriteLines(const std::string& path, long lines, bool match) {
  FileHandle out = OpenFile(path, "wb");
  std::mt19937 random(7);
  if (match) std::fputs("#MATCH superposition results\n", out.get());
  for (long i = 0; i < lines; ++i) {
    if (match)
      std::fprintf(out.get(), "%6u RTMAT %ld layer%ld reference 0 1\n", static_cast<unsigned>(random() % 100000), i, i);
    else
      std::fprintf(out.get(), "ATOM  %5ld  CA  ALA A%4ld      11.104   6.134  -6.504  1.00 12.00           C\n",
                   i % 100000, i % 10000);
  }
}

// Best of three: index and width, as OpenTextWindow does them.
double OpenTime(const std::string& path, size_t* lineCount) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    FileHandle file = OpenFile(path, "rb");
    std::vector<TextLine> lines;
    IndexTextFile(file.get(), lines);
    PlainTextWidth(file.get(), lines);
    best = std::min(best, Seconds(start));
    *lineCount = lines.size();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const std::string small = folder + "/text_bench_1e5.txt", large = folder + "/text_bench_1e6.txt",
                    match = folder + "/text_bench_match.txt";
  WriteLines(small, 100000, false);
  WriteLines(large, 1000000, false);
  WriteLines(match, 100000, true);

  size_t n1 = 0, n2 = 0;
  const double t1 = OpenTime(small, &n1), t2 = OpenTime(large, &n2);
  std::printf("open %zu lines: %.4f s\nopen %zu lines: %.4f s\nratio %.2f (linear: 10)\n", n1, t1, n2, t2, t2 / t1);

  double ours = 1e30;
  for (int run = 0; run < 3; ++run) {
    FileHandle file = OpenFile(match, "rb");
    std::vector<TextLine> lines;
    IndexTextFile(file.get(), lines);
    const auto start = std::chrono::steady_clock::now();
    SortLinesByLeadingNumber(file.get(), lines);
    ours = std::min(ours, Seconds(start));
  }
  double theirs = 1e30;
  const std::string command = "tail -n +2 " + match + " | LC_ALL=C sort -s -n > /dev/null";
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    theirs = std::min(theirs, Seconds(start));
  }
  std::printf("sort 100000 #MATCH lines: %.4f s, sort -s -n: %.4f s, ratio %.2f\n", ours, theirs, ours / theirs);
  std::remove(small.c_str());
  std::remove(large.c_str());
  std::remove(match.c_str());
  return 0;
}
