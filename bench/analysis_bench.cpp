// Times the least-squares fit and the neighbour scans, side by side with
// python3-gemmi on the same inputs (bench/analysis_bench.py):
// FitCoordinateSets against gemmi.superpose_positions on 10^4 to 10^6 point
// pairs, and the scans of the Select menu on tiled copies of a real
// structure (about 10,000 and 100,000 atoms) against gemmi's NeighborSearch
// and ContactSearch at the same radius. Prints the times, the ratio to
// gemmi and how the time grows with the size.
//
//   analysis_bench [--points N[,N...]] [--copies N[,N...]] [--radius R] [--out DIR] [--no-gemmi]
//                  [SOURCE.pdb]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/neighbor_tools.h"
#include "analysis/superposition.h"
#include "bench_support.h"
#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// gemmi's time for one measurement, -1 when it could not run.
double GemmiSeconds(const std::vector<std::string>& args) {
  // Single quotes around the path and each argument let file names with spaces reach the script as
  // one word. The script answers through its standard output.
  std::string command = "/usr/bin/python3 '" + std::string(TALMA_SOURCE_DIR) + "/bench/analysis_bench.py'";
  for (const std::string& a : args) command += " '" + a + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[256] = {};
  // Stays at -1 if the script prints nothing, so a failed start and an empty answer look the same
  // to the caller.
  double seconds = -1;
  if (std::fgets(line, sizeof line, pipe)) {
    char name[64];
    // Only the first line counts, in the form "name seconds"; 63 characters plus the terminator
    // fill name. Without both fields the value goes back to -1.
    if (std::sscanf(line, "%63s %lf", name, &seconds) != 2) seconds = -1;
  }
  // The exit status is known only after pclose, so a time that was read is still dropped when the
  // script ends with an error.
  return pclose(pipe) == 0 ? seconds : -1;
}

// Prints one measurement. The ratio is ours over gemmi's, so 2.00 means that ours took twice as
// long; a gemmi time of -1 (not run or failed) leaves those columns out.
void Report(const char* what, long size, double ours, double gemmi) {
  if (gemmi > 0)
    std::printf("%-22s %9ld  %9.4f s  gemmi %9.4f s  ratio %6.2f\n", what, size, ours, gemmi, ours / gemmi);
  else
    std::printf("%-22s %9ld  %9.4f s\n", what, size, ours);
}

// Compares each size with the one before it, not with the first. Sizes 10000 and 100000 with times
// 0.002 and 0.021 print "10.0x the size: 10.50x the time"; a single size prints nothing. Both
// lists must have the same length, and no earlier time may be zero.
void ReportGrowth(const char* what, const std::vector<long>& sizes, const std::vector<double>& times) {
  for (size_t i = 1; i < sizes.size(); ++i)
    std::printf("%-22s %.1fx the size: %.2fx the time\n", what, static_cast<double>(sizes[i]) / sizes[i - 1],
                times[i] / times[i - 1]);
}

// Splits at commas, so "16,160" gives 16 and 160; a comma at the end adds no entry.
std::vector<long> Numbers(const char* list) {
  std::vector<long> out;
  std::stringstream s(list);
  for (std::string n; std::getline(s, n, ',');) out.push_back(std::atol(n.c_str()));
  return out;
}

// Empties each layer slot and sets the last layer to -1, so that the next two loads land in layers
// 0 and 1, where BenchScans expects them.
void ClearLayers() {
  for (int l = 0; l < kMaxLayers; ++l) {
    gLayer[l].groups.clear();
    gLayer[l].atomInfos.clear();
    ResetLayerRecord(l);
  }
  gLastLayer = -1;
  gCurrentLayer = 0;
}

void BenchFit(const std::vector<long>& sizes, const std::string& out, bool gemmi) {
  std::vector<double> times;
  // A fixed seed, drawn on across the sizes in turn: the same list of sizes gives the same points
  // in each run of the bench.
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> u(-30, 30), noise(-0.3, 0.3);
  // Rotation by 0.7 radians about the y axis, used below to build the moving set.
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (long n : sizes) {
    std::vector<double> reference(3 * n), moving(3 * n);
    for (long i = 0; i < n; ++i) {
      const double x = u(random), y = u(random), z = u(random);
      reference[3 * i] = x;
      reference[3 * i + 1] = y;
      reference[3 * i + 2] = z;
      // The moving point is the reference point rotated, shifted by (5, -7, 2) and disturbed by up
      // to 0.3 on each axis, so that no exact fit exists. Without noise (10, 0, 0) becomes about
      // (12.65, -7, 8.44).
      moving[3 * i] = c * x - s * z + 5 + noise(random);
      moving[3 * i + 1] = y - 7 + noise(random);
      moving[3 * i + 2] = s * x + c * z + 2 + noise(random);
    }
    std::vector<double> a, b;
    ReferenceFrame frame;
    // Both arrays are filled again inside the timed call, so that each repetition fits the same
    // input whatever the fit before it left in them.
    const double ours = BestSeconds([&] {
      a = reference;
      b = moving;
      FitCoordinateSets(a.data(), b.data(), static_cast<unsigned>(n), frame);
    });
    // The copies belong to the caller, not to the fit.
    const double copies = BestSeconds([&] {
      a = reference;
      b = moving;
    });
    double theirs = -1;
    if (gemmi) {
      const std::string file = out + "/fit_pairs.bin";
      if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        // Each pair is written as six doubles, the reference point and then the moving one,
        // without a header; the script has to read this same layout.
        for (long i = 0; i < n; ++i) {
          std::fwrite(&reference[3 * i], sizeof(double), 3, f);
          std::fwrite(&moving[3 * i], sizeof(double), 3, f);
        }
        std::fclose(f);
        theirs = GemmiSeconds({"fit", file});
        std::filesystem::remove(file);
      }
    }
    // Takes the time of the bare copies off. The lower bound keeps the result above zero when
    // timer noise makes the difference vanish, because ReportGrowth divides by it.
    const double fit = std::max(ours - copies, 1e-9);
    times.push_back(fit);
    Report("fit", n, fit, theirs);
  }
  ReportGrowth("fit", sizes, times);
}

// Seconds of the three scans for one size; the same struct holds our times and gemmi's.
struct ScanTimes {
  double chains = 0, selection = 0, layers = 0;
};

void BenchScans(const std::string& source, const std::vector<long>& copies, double radius, const std::string& out,
                bool gemmi) {
  std::vector<long> atoms;
  std::vector<ScanTimes> ours;
  for (long n : copies) {
    const std::string file = out + "/tiled_" + std::to_string(n) + ".pdb";
    const std::string shifted = out + "/tiled_" + std::to_string(n) + "_shifted.pdb";
    // The atom count returned here, not the number of copies, is the size that is reported and
    // used for the growth.
    const long count = WriteTiledFile(source, static_cast<int>(n), file);
    atoms.push_back(count);
    // Without this the layers of the previous size would stay loaded and the new file would not go
    // into layers 0 and 1.
    ClearLayers();
    LoadStructureFile(file, nullptr);
    LoadStructureFile(file, nullptr);
    // Both layers come from the same file; moving the second by 2 A along x gives the layer scan
    // close neighbours that do not coincide.
    for (auto& g : gLayer[1].groups)
      for (int a = 0; a < g->atomCount; ++a) g->atom(a)[0] += 2.0;
    gNeighborRadius = radius;
    gNeighborAllLayers = 0;
    // The chain and layer scans run with this action; the selection scan needs the other one, set
    // just before it.
    gNeighborAction = kNeighborSelectOnly;
    gCurrentLayer = 0;
    ScanTimes t;
    t.chains = BestSeconds([] { MarkGroupsNearOtherChains(false); });
    t.layers = BestSeconds([] { MarkGroupsNearOtherLayers(false); });
    gNeighborAction = kNeighborAddToSelection;
    // The scan adds to the selection, so each repetition first selects groups 0, 10, 20 and so on
    // again and clears the others. Otherwise a later run would start from a larger selection. This
    // reset is part of the measured time.
    t.selection = BestSeconds([] {
      LayerRecord& L = gLayer[0];
      for (int g = 0; g < L.groupCount(); ++g) {
        if (g % 10 == 0) L.groups[g]->flags |= kGroupSelected;
        else L.groups[g]->flags &= ~kGroupSelected;
      }
      MarkNeighborsOfSelection(false);
    });
    ours.push_back(t);
    // Report prints no gemmi columns for values of -1, which is what remains with --no-gemmi.
    ScanTimes theirs{-1, -1, -1};
    if (gemmi) {
      // The shifted copy as a file for gemmi.
      std::ifstream in(file);
      std::ofstream shiftedOut(shifted);
      for (std::string line; std::getline(in, line);) {
        // Only ATOM lines long enough to hold all three coordinates are moved; other lines are
        // copied unchanged.
        if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) {
          char x[16];
          // The x field is columns 31 to 38. Writing it back eight wide keeps the columns behind
          // it in place: "  27.340" becomes "  29.340", the same 2 A as in layer 1.
          std::snprintf(x, sizeof x, "%8.3f", std::atof(line.substr(30, 8).c_str()) + 2.0);
          line.replace(30, 8, x);
        }
        shiftedOut << line << '\n';
      }
      // Closed before gemmi starts, so that the script finds the whole file and not a part still
      // in the buffer.
      shiftedOut.close();
      const std::string r = std::to_string(radius);
      theirs.chains = GemmiSeconds({"chains", file, r});
      theirs.layers = GemmiSeconds({"layers", file, shifted, r});
      // The "10" matches the g % 10 of our own selection; change both together.
      theirs.selection = GemmiSeconds({"selection", file, r, "10"});
    }
    Report("other chains", count, t.chains, theirs.chains);
    Report("other layer", count, t.layers, theirs.layers);
    Report("selection neighbours", count, t.selection, theirs.selection);
    std::filesystem::remove(file);
    std::filesystem::remove(shifted);
  }
  // Splits the records into one list per scan, in the order of atoms, as ReportGrowth needs them.
  std::vector<double> chains, layers, selection;
  for (const ScanTimes& t : ours) {
    chains.push_back(t.chains);
    layers.push_back(t.layers);
    selection.push_back(t.selection);
  }
  ReportGrowth("other chains", atoms, chains);
  ReportGrowth("other layer", atoms, layers);
  ReportGrowth("selection neighbours", atoms, selection);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> points = {10000, 100000, 1000000};
  std::vector<long> copies = {16, 160};
  double radius = 4.5;
  std::string out = std::filesystem::temp_directory_path().string() + "/analysis_bench";
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  bool gemmi = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--points") && i + 1 < argc) points = Numbers(argv[++i]);
    else if (!std::strcmp(argv[i], "--copies") && i + 1 < argc) copies = Numbers(argv[++i]);
    else if (!std::strcmp(argv[i], "--radius") && i + 1 < argc) radius = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--no-gemmi")) gemmi = false;
    else source = argv[i];
  }
  std::filesystem::create_directories(out);
  // Has to come before BenchScans, which loads files into the global layers.
  InitApplicationState(1280, 1024);
  std::printf("%-22s %9s  %11s\n", "", "size", "time");
  BenchFit(points, out, gemmi);
  BenchScans(source, copies, radius, out, gemmi);
  // Deletes the directory with everything in it, also one given by --out, so it must hold nothing
  // worth keeping.
  std::filesystem::remove_all(out);
  return 0;
}
