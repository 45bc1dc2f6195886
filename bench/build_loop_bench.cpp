// Times the loop builders on 1ubq: the phi/psi search over gaps of 4, 6 and
// 8 positions (candidates found, branches tried per second), the same
// searches in a layer of 10 tiled copies (copies 35 A apart; the ratio must
// stay within 11x), and the loop database scan against the shipped database
// and against a copy holding every record 10 times (ratio printed; at most
// 11x). Then the ranked lists of two phi/psi searches of 1a0q that list
// thousands of candidates: the wall time of the search that writes the list
// with every line's clashes foreseen and ranked, beside the search alone
// (that time less the time it spent foreseeing the lines); and the time a
// sort of the list by clash count takes, which builds no line (every line
// holds its clashes), beside the time the list takes to show (the search
// and the list's opening: its lines indexed, its header read).
//
//   out/bench/build_loop_bench [SOURCE.pdb]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "build/loop_database.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "model/file_handle.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"

namespace {

void Load(const std::string& path) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  LoadStructureFile(path, nullptr);
  gCurrentLayer = 0;
}

int GroupOf(int number) {
  const LayerRecord& L = gLayer[0];
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

struct Run {
  double seconds = 1e30;
  long candidates = 0;
  int64_t branches = 0;
};

// The best of three searches between residue first of chain A and the
// residue length positions on.
Run PhiPsi(int first, int length) {
  Run r;
  const int start = GroupOf(first);
  for (int k = 0; k < 3; ++k) {
    const double t = CpuSeconds([&] { BuildLoopsByPhiPsi(0, start, length); });
    r.seconds = std::min(r.seconds, t);
    r.candidates = gLoopsFound;
    r.branches = gLoopSearchBranches;
  }
  return r;
}

Run Scan(int first, int length) {
  Run r;
  const int start = GroupOf(first);
  for (int k = 0; k < 3; ++k) {
    const double t = CpuSeconds([&] { SearchLoopDb(0, start, length); });
    r.seconds = std::min(r.seconds, t);
    r.candidates = gLoopsFound;
  }
  return r;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The database with every record `times` times (the header's count too).
bool WriteRepeatedDatabase(const std::string& source, int times, const std::string& out) {
  const std::string bytes = ReadBytes(source);
  if (bytes.size() < 16) return false;
  std::string header = bytes.substr(0, 16);
  uint32_t count = 0;
  for (int i = 8; i < 12; ++i) count = count << 8 | static_cast<unsigned char>(header[i]);
  count *= static_cast<uint32_t>(times);
  for (int i = 11; i >= 8; --i, count >>= 8) header[i] = static_cast<char>(count & 0xFF);
  std::ofstream f(out, std::ios::binary);
  f << header;
  for (int k = 0; k < times; ++k) f.write(bytes.data() + 16, static_cast<std::streamsize>(bytes.size() - 16));
  return static_cast<bool>(f);
}

double WallSeconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The list of the last search as its window opens it: the file indexed,
// its header read and left out.
bool OpenList(TextWindowData& list) {
  list = TextWindowData();
  list.file = OpenFile(gPath, "rb+");
  if (!list.file || IndexTextFile(list.file.get(), list.lines) != TextIndexStatus::kOk) return false;
  const int header = ReadLoopFileHeader(list.file.get(), 3);
  if (header < 0 || list.lines.size() < static_cast<size_t>(header)) return false;
  list.lines.erase(list.lines.begin(), list.lines.begin() + header);
  list.lineCount = static_cast<uint32_t>(list.lines.size());
  list.markedLine = list.lineCount + 1;
  list.kind = 3;
  list.columnOffset = 24;
  return true;
}

// The phi/psi search between residue first of the chain and the residue
// length positions on, writing its ranked list: its wall time, and that of
// the search alone (less the time it spent foreseeing the lines); the time
// the list takes to show (the search and the list's opening), and beside it
// a sort of the list by clash count.
void RankedList(char chain, int first, int length) {
  int start = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (gLayer[0].groups[i]->chain == chain && std::atoi(gLayer[0].groups[i]->resNumText) == first) start = i;
  if (start < 0) return;
  double ranked = 1e30, search = 1e30, shown = 1e30, sorted = 1e30;
  for (int k = 0; k < 2; ++k) {
    const double t = WallSeconds([&] { BuildLoopsByPhiPsi(0, start, length); });
    if (t < ranked) ranked = t, search = t - gLoopForesightSeconds;
    TextWindowData list;
    bool opened = false;
    const double open = WallSeconds([&] { opened = OpenList(list); });
    if (!opened) {
      std::fprintf(stderr, "cannot open the list %s\n", gPath.c_str());
      return;
    }
    shown = std::min(shown, t + open);
    sorted = std::min(sorted, WallSeconds([&] { SortLoopListLines(list, 3); }));
  }
  std::printf("ranked phi/psi list, 1a0q %c%d + %d positions: %d lines in %.3f s (%.0f lines/s); the search alone "
              "%.3f s; the ranked list takes %.1fx the search alone\n",
              chain, first, length, gLoopsFound, ranked, gLoopsFound / ranked, search, ranked / search);
  std::printf("  sorted by clash count in %.4f s, beside %.3f s for the list to show (%.4fx)\n", sorted, shown,
              sorted / shown);
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  if (argc > 1) source = argv[1];
  InitApplicationState(1280, 1024);
  gLoadIgnoreSolvent = 1;
  if (ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa") != kRotamersRead) {
    std::fprintf(stderr, "cannot read the rotamer library\n");
    return 1;
  }
  const std::string folder =
      std::filesystem::temp_directory_path() / ("build_loop_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder + "/big/_stuff_");
  const std::string one = folder + "/one.pdb", ten = folder + "/ten.pdb";
  WriteTiledFile(source, 1, one);
  WriteTiledFile(source, 10, ten);
  const std::string data = std::string(TALMA_SOURCE_DIR) + "/data";
  gBaseDir = data;
  gTempDir = folder;

  // Gaps after T7 (the L8-T9-G10 turn and on into the second strand).
  const int first = 7;
  const int lengths[] = {4, 6, 8};
  Run single[3], tiled[3];
  Load(one);
  for (int i = 0; i < 3; ++i) single[i] = PhiPsi(first, lengths[i]);
  Load(ten);
  for (int i = 0; i < 3; ++i) tiled[i] = PhiPsi(first, lengths[i]);
  for (int i = 0; i < 3; ++i)
    std::printf("phi/psi search, %d positions: %ld candidates, %lld branches, %.4f s (%.0f branches/s); "
                "10x tiled: %.4f s, %.2fx time (at most 11x)\n",
                lengths[i], single[i].candidates, static_cast<long long>(single[i].branches), single[i].seconds,
                single[i].branches / single[i].seconds, tiled[i].seconds, tiled[i].seconds / single[i].seconds);

  // The database scan over 8 positions from T7.
  Load(one);
  const Run shipped = Scan(first, 8);
  if (!WriteRepeatedDatabase(data + "/_stuff_/_loopDB_", 10, folder + "/big/_stuff_/_loopDB_")) {
    std::fprintf(stderr, "cannot copy the loop database\n");
    return 1;
  }
  gBaseDir = folder + "/big";
  const Run repeated = Scan(first, 8);
  std::printf("database scan, 8 positions: %ld candidates %.4f s; 10x records: %ld candidates %.4f s, %.2fx time "
              "(at most 11x)\n",
              shipped.candidates, shipped.seconds, repeated.candidates, repeated.seconds,
              repeated.seconds / shipped.seconds);

  gBaseDir = data;
  Load(std::string(TALMA_SHARED_DIR) + "/data/examples/1a0q.pdb");
  RankedList('L', 121, 7);
  RankedList('L', 163, 7);
  std::filesystem::remove_all(folder);
  return 0;
}
