// Fit > Best (with Struct. Align)… beside Explore Alternate Fits, the
// refined sequence fit alone and TMalign (Debian tm-align): residue pairs
// of the alignment whose CA atoms lie within 3 A, and wall seconds, printed
// side by side. Pairs: an antibody's light and heavy chains
// (1a0q of Debian freesasa's test data, both ways) and lactate dehydrogenases,
// cytochromes and trypsins of the Debian theseus examples. For TMalign the
// pairs are counted from its alignment and its superposition (-m).
//
//   analysis_bestfit_bench [--out DIR]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/best_fit.h"
#include "analysis/layer_alignment.h"
#include "analysis/sse_matching.h"
#include "analysis/three_pair_fit.h"
#include "bench_support.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// One CA position in the coordinates of the file, before any superposition.
struct Ca {
  double x, y, z;
};

// The CA atoms of a PDB file in file order (first model, first
// alternate location), as TMalign reads a one-chain file.
std::vector<Ca> ReadCas(const std::string& path) {
  std::vector<Ca> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ENDMDL", 0) == 0) break;
    // The four-character name field tells a CA atom (" CA ") from calcium ("CA  "). The length
    // check covers the line up to the end of z, which is read below.
    if (line.rfind("ATOM  ", 0) != 0 || line.size() < 54 || line.compare(12, 4, " CA ") != 0) continue;
    // Taking only a blank or A location keeps one entry per residue, which TmAlignPairs relies on
    // when it counts letters and atoms side by side.
    if (line[16] != ' ' && line[16] != 'A') continue;
    out.push_back({std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                   std::atof(line.substr(46, 8).c_str())});
  }
  return out;
}

// TMalign's pairs within 3 A after its superposition; -1 when it did not
// run or its alignment does not match the files.
int TmAlignPairs(const std::string& moving, const std::string& reference, const std::string& dir, double& seconds) {
  const std::string matrix = dir + "/tm_matrix.txt", out = dir + "/tm_out.txt";
  // A matrix left by the previous pair must not be read as the result of this one if TMalign
  // writes none.
  std::filesystem::remove(matrix);
  int status = 0;
  // The time includes starting the process and reading and writing its files.
  seconds = Seconds([&] {
    status = std::system(("TMalign '" + moving + "' '" + reference + "' -m '" + matrix + "' > '" + out + "' 2>/dev/null").c_str());
  });
  if (status != 0) return -1;
  std::vector<std::string> lines;
  {
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // Finds the alignment from the end of the output: past blank lines, the last three lines are the
  // moving sequence, the marks and the reference sequence.
  size_t k = lines.size();
  while (k > 0 && lines[k - 1].find_first_not_of(" \r") == std::string::npos) --k;
  if (k < 3) return -1;
  const std::string &s1 = lines[k - 3], &s2 = lines[k - 1];
  double t[3] = {}, u[3][3] = {};
  {
    std::ifstream in(matrix);
    int rows = 0;
    for (std::string line; std::getline(in, line) && rows < 3;) {
      std::istringstream fields(line);
      int m = 0;
      double a, b, c, d;
      // Accepts only lines with a row number and four values, with rows 1, 2 and 3 in that order;
      // headings fail to parse and are passed over. The first value is the shift, the other three
      // the rotation row.
      if (fields >> m >> a >> b >> c >> d && m == rows + 1) {
        t[rows] = a;
        u[rows][0] = b;
        u[rows][1] = c;
        u[rows][2] = d;
        ++rows;
      }
    }
    // With an incomplete matrix the positions would be meaningless, so the result is -1 and not a
    // count.
    if (rows != 3) return -1;
  }
  const std::vector<Ca> a = ReadCas(moving), b = ReadCas(reference);
  int pairs = 0;
  size_t i = 0, j = 0;
  // Walks the alignment columns with i and j as the next atom of each chain; a gap moves on only
  // the other chain. For "AC-D" over "A-GD" the pairs are atoms 0 and 0, then 2 and 2, and both
  // indices end at 3.
  for (size_t c = 0; c < s1.size() && c < s2.size(); ++c) {
    const bool x = s1[c] != '-', y = s2[c] != '-';
    if (x && y) {
      // More letters than CA atoms means that ReadCas and TMalign took different residues; stop
      // before reading past the end.
      if (i >= a.size() || j >= b.size()) return -1;
      const Ca& p = a[i];
      // Applies the shift plus rotation to the moving atom; the reference stays where it is.
      const double X = t[0] + u[0][0] * p.x + u[0][1] * p.y + u[0][2] * p.z;
      const double Y = t[1] + u[1][0] * p.x + u[1][1] * p.y + u[1][2] * p.z;
      const double Z = t[2] + u[2][0] * p.x + u[2][1] * p.y + u[2][2] * p.z;
      pairs += std::hypot(X - b[j].x, Y - b[j].y, Z - b[j].z) < 3.0 ? 1 : 0;
    }
    i += x;
    j += y;
  }
  // Both chains must be used up exactly. A leftover atom means that letters and atoms were out of
  // step, so the count is discarded.
  return i == a.size() && j == b.size() ? pairs : -1;
}

// Closes the layers, then resets each record and the last-layer index, so that the next file
// loaded becomes layer 0.
void ResetLayers() {
  CloseAllLayers();
  for (int l = 0; l < kMaxLayers; ++l) ResetLayerRecord(l);
  gLastLayer = -1;
}

// Starts one method from a clean state. The reference has to be loaded first, because the lines
// below and the callers take it to be layer 0 and the moving chain layer 1. Returns false as soon
// as one file does not load.
bool Load(const std::string& reference, const std::string& moving) {
  ResetLayers();
  if (LoadStructureFile(reference, nullptr) != 1 || LoadStructureFile(moving, nullptr) != 1) return false;
  // The alignments are reset after loading, so that none from the previous method remains to steer
  // this one.
  ResetLayerAlignment(0);
  ResetLayerAlignment(1);
  gReferenceLayer = gFitReferenceLayer = 0;
  gCurrentLayer = gFitMovingLayer = 1;
  gRmsAtomSet = 1;
  return true;
}

// Unpacks one example and returns its new path, or an empty string when gzip fails, which is how a
// missing file shows up.
std::string Gunzip(const std::string& dir, const std::string& name) {
  const std::string src = TALMA_SHARED_DIR "/data/examples/" + name + ".pdb.gz";
  // Drops the folder from the name: "ldh/1a5z_A" becomes 1a5z_A.pdb in dir. Two examples with the
  // same base name would overwrite each other.
  const std::string dst = dir + "/" + name.substr(name.find('/') + 1) + ".pdb";
  if (std::system(("gzip -dc '" + src + "' > '" + dst + "' 2>/dev/null").c_str()) != 0) return "";
  return dst;
}

// Writes the ATOM lines of one chain to a file of its own; the chain letter is column 22, index
// 21. Returns false when no line matched, which includes an input that cannot be opened.
bool WriteChain(const std::string& from, char chain, const std::string& path) {
  std::ifstream in(from);
  std::ofstream out(path);
  int atoms = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() > 21 && line[21] == chain) {
      out << line << '\n';
      ++atoms;
    }
  out << "END\n";
  return atoms > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "/tmp/talma_bestfit_bench";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
  std::filesystem::create_directories(out);
  InitApplicationState(1280, 1024);
  gTempDir = out;
  gShowLoadLog = 0;
  const std::string fab = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";
  const std::string light = out + "/1a0q_L.pdb", heavy = out + "/1a0q_H.pdb";
  if (!WriteChain(fab, 'L', light) || !WriteChain(fab, 'H', heavy)) std::printf("1a0q.pdb of freesasa missing\n");
  struct Pair {
    std::string moving, reference;
  };
  // The antibody chains go in both directions, since the result may depend on which one moves.
  std::vector<Pair> pairs = {{light, heavy}, {heavy, light}};
  const char* theseus[][2] = {{"ldh/1a5z_A", "ldh/1ldm_A"},
                              {"ldh/1bmd_A", "ldh/1ldm_A"},
                              {"cytochromes/d1yeb__", "cytochromes/d1cih__"},
                              {"cytochromes/d1crj__", "cytochromes/d2pcbb_"},
                              {"trypsins/1A0L_A", "trypsins/1A0J_A"},
                              {"trypsins/1ABI_H", "trypsins/1AMH_A"}};
  // An example that is missing is reported and left out; the other pairs still run.
  for (const auto& p : theseus) {
    const std::string m = Gunzip(out, p[0]), r = Gunzip(out, p[1]);
    if (m.empty() || r.empty()) std::printf("theseus example %s or %s missing\n", p[0], p[1]);
    else pairs.push_back({m, r});
  }
  std::printf("Pairs of residues within 3 A (CA) in the final alignment, and wall seconds (one run)\n");
  std::printf("%-26s %-14s %-14s %-14s %-14s\n", "moving onto reference", "Best", "Explore", "sequence fit",
              "TMalign");
  for (const Pair& p : pairs) {
    const std::string name = std::filesystem::path(p.moving).stem().string() + " onto " +
                             std::filesystem::path(p.reference).stem().string();
    // A method whose files do not load keeps -1 in the table, apart from a real count of 0.
    int best = -1, explore = -1, sequence = -1;
    double tBest = 0, tExplore = 0, tSequence = 0, tTm = 0;
    // The layers are loaded anew before each method, so that none profits from the position or
    // alignment the one before left behind. Loading and counting stay outside the timing.
    if (Load(p.reference, p.moving)) {
      tBest = Seconds([] { BestStructuralFit(); });
      best = CountAlignedPairsWithin(0, 1, 3.0);
    }
    if (Load(p.reference, p.moving)) {
      tExplore = Seconds([] { MatchSecondaryStructures(6, 0.3, 1.65); });
      explore = CountAlignedPairsWithin(0, 1, 3.0);
    }
    if (Load(p.reference, p.moving)) {
      // Two steps timed as one: the sequence alignment gives a first fit, and ImproveLayerFit
      // refines from there, using the fit layers that Load has set.
      tSequence = Seconds([] {
        int count = 0;
        FitBySequenceAlignment(0, 1, -1, count);
        ImproveLayerFit();
      });
      sequence = CountAlignedPairsWithin(0, 1, 3.0);
    }
    // Works on the files on disk, which our fits do not touch, so TMalign starts from the original
    // coordinates. The 3 A limit is the same as in the counts above.
    const int tm = TmAlignPairs(p.moving, p.reference, out, tTm);
    std::printf("%-26s %4d %7.3f s %4d %7.3f s %4d %7.3f s %4d %7.3f s\n", name.c_str(), best, tBest, explore, tExplore,
                sequence, tSequence, tm, tTm);
  }
  return 0;
}
