// Times Explore Alternate Fits (secondary-structure matching, window 6,
// fraction 0.3, cutoff 1.65 A) on lactate/malate dehydrogenases of the
// Debian theseus examples, 1a5z_A and 1bmd_A onto 1ldm_A, beside TMalign
// (Debian tm-align) on the same files, one run each, and prints the close
// pairs and RMS of both. Then the scaling of the CA pairing on the spatial
// grid (ubiquitin tiled 10 and 100 times, against a copy moved by 0.5 A)
// and of the pattern-file scan over a tiled ~100k-atom layer.
//
//   analysis_matching_bench [--out DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "analysis/pattern_search.h"
#include "analysis/sse_matching.h"
#include "analysis/superposition.h"
#include "bench_support.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Returns the path of the unpacked file, or an empty string when gzip fails; the caller tests for
// that.
std::string Gunzip(const std::string& dir, const char* name) {
  const std::string src = std::string(TALMA_SHARED_DIR "/data/examples/ldh/") + name + ".pdb.gz";
  const std::string dst = dir + "/" + name + ".pdb";
  if (std::system(("gzip -dc '" + src + "' > '" + dst + "' 2>/dev/null").c_str()) != 0) return "";
  return dst;
}

// Runs TMalign and returns its "Aligned length=" line, the last one if there are several, or an
// empty string when there is none. The time runs until pclose has seen the process end.
std::string TmAlignSummary(const std::string& moving, const std::string& reference, double& seconds) {
  std::string summary;
  seconds = Seconds([&] {
    std::FILE* p = popen(("TMalign '" + moving + "' '" + reference + "' 2>/dev/null").c_str(), "r");
    if (!p) return;
    char line[512];
    while (std::fgets(line, sizeof line, p))
      if (std::strncmp(line, "Aligned length=", 15) == 0) summary = line;
    pclose(p);
  });
  // Without its newline the line fits inside the parentheses of the caller's one-line report.
  if (!summary.empty() && summary.back() == '\n') summary.pop_back();
  return summary;
}

// Leaves no layer open and the last-layer index at -1; the code below depends on this to find its
// files in layers 0 and 1.
void ResetLayers() {
  CloseAllLayers();
  for (int l = 0; l < kMaxLayers; ++l) ResetLayerRecord(l);
  gLastLayer = -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "/tmp/talma_matching_bench";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
  std::filesystem::create_directories(out);
  InitApplicationState(1280, 1024);
  gTempDir = out;
  gShowLoadLog = 0;
  // Unpacked once, as both moving chains are compared with this reference; an empty path is dealt
  // with inside the loop.
  const std::string ref = Gunzip(out, "1ldm_A");
  std::printf("Explore Alternate Fits beside TMalign (wall seconds, one run)\n");
  for (const char* name : {"1a5z_A", "1bmd_A"}) {
    const std::string mov = Gunzip(out, name);
    if (ref.empty() || mov.empty()) {
      std::printf("  theseus examples missing\n");
      // Ends only the comparison with TMalign; the two scaling tests below need other files and
      // still run.
      break;
    }
    ResetLayers();
    // The order matters: the reference becomes layer 0 and the moving chain layer 1, as the fit
    // layers below say.
    LoadStructureFile(ref, nullptr);
    LoadStructureFile(mov, nullptr);
    gFitReferenceLayer = 0;
    gFitMovingLayer = 1;
    gRmsAtomSet = 1;
    const double ours = Seconds([] { MatchSecondaryStructures(6, 0.3, 1.65); });
    // Counts pairs at the cutoff the matching used, after the clock has stopped, so this step is
    // not part of our time.
    const int pairs = SelectCloseCAPairs(0, 1, 1.65f);
    gRmsAtomSet = 0;
    // With fewer than three pairs no RMS is computed and -1 is printed in its place.
    const double rms = pairs >= 3 ? ComputeLayerRms(0, 1) : -1;
    double theirs = 0;
    const std::string tm = TmAlignSummary(mov, ref, theirs);
    std::printf("  %s on 1ldm_A: ours %.3f s (%d CA pairs within 1.65 A, CA RMS %.3f A), TMalign %.3f s (%s), "
                "ratio ours/TMalign %.2f\n",
                name, ours, pairs, rms, theirs, tm.c_str(), theirs > 0 ? ours / theirs : 0.0);
  }

  std::printf("CA pairing on the grid (ubiquitin tiled, against a copy moved 0.5 A)\n");
  double first = 0;
  // Zero marks that no size has been measured yet; the first one becomes the base for the growth
  // factors.
  int firstCount = 0;
  for (int copies : {10, 100}) {
    const std::string tiled = out + "/tiled.pdb";
    WriteTiledFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", copies, tiled);
    // The tiled file has the same name for both sizes, so the layers of the smaller one are
    // dropped before it is read again.
    ResetLayers();
    LoadStructureFile(tiled, nullptr);
    LoadStructureFile(tiled, nullptr);
    // Coordinates are stored as x, y, z in a row, so steps of three change x only. Each CA then
    // lies 0.5 A from its own copy, well inside the 1.65 A cutoff, and has a partner to find.
    for (auto& g : gLayer[1].groups)
      for (size_t k = 0; k < g->coords.size(); k += 3) g->coords[k] += 0.5;
    int pairs = 0;
    const double t = BestSeconds([&] { pairs = SelectCloseCAPairs(0, 1, 1.65f); });
    const int residues = gLayer[0].groupCount();
    if (!firstCount) {
      first = t;
      firstCount = residues;
      std::printf("  %6d residues: %.4f s, %d pairs\n", residues, t, pairs);
    } else {
      // Both factors are relative to the first size. With time proportional to size, ten times the
      // residues take about ten times as long; a search over all pairs would take about a hundred
      // times.
      std::printf("  %6d residues: %.4f s, %d pairs; %.1fx residues take %.1fx time\n", residues, t, pairs,
                  static_cast<double>(residues) / firstCount, first > 0 ? t / first : 0.0);
    }
  }

  std::printf("Pattern-file scan of the shipped vespine.dat\n");
  // Starts a new base for the pattern scan; otherwise its first size would be compared with the CA
  // pairing.
  firstCount = 0;
  for (int copies : {15, 150}) {
    const std::string tiled = out + "/tiled.pdb";
    const long atoms = WriteTiledFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", copies, tiled);
    ResetLayers();
    LoadStructureFile(tiled, nullptr);
    int found = 0;
    // The files are opened in the timed call, so each repetition reads the patterns from the start
    // and writes the list afresh. Opening and closing them counts in the time.
    const double t = BestSeconds([&] {
      std::FILE* db = std::fopen((std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/vespine.dat").c_str(), "r");
      std::FILE* list = std::fopen((out + "/vesplist.txt").c_str(), "w");
      // If either file cannot be opened the scan is skipped and the report shows 0 entries.
      if (db && list) found = ScanPatternFile(0, db, list);
      if (db) std::fclose(db);
      if (list) std::fclose(list);
    });
    const int residues = gLayer[0].groupCount();
    if (!firstCount) {
      first = t;
      firstCount = residues;
      std::printf("  %7ld atoms, %6d residues: %.4f s, %d entries\n", atoms, residues, t, found);
    } else {
      // The growth is measured in residues, although atoms are printed too; both grow alike
      // because the copies are equal.
      std::printf("  %7ld atoms, %6d residues: %.4f s, %d entries; %.1fx residues take %.1fx time\n", atoms, residues,
                  t, found, static_cast<double>(residues) / firstCount, first > 0 ? t / first : 0.0);
    }
  }
  return 0;
}
