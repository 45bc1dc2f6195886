// Monte-Carlo sequence design (see sequence_design.h).
#include "build/sequence_design.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/gzip.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/text_buffer.h"

namespace {

const char kDesignLetters[] = "ACDEFGHIKLMNPQRSTVWY";

// Helix, strand, coil, burial per letter A to Z.
const DesignPropensity kPropensities[26] = {
    {0.49, 0.21, 0.30, 0.78},  // A
    {},                        // B
    {0.26, 0.34, 0.40, 0.95},  // C
    {0.36, 0.17, 0.47, 0.60},  // D
    {0.48, 0.21, 0.31, 0.59},  // E
    {0.35, 0.36, 0.29, 0.91},  // F
    {0.23, 0.21, 0.55, 0.47},  // G
    {0.35, 0.27, 0.38, 0.78},  // H
    {0.34, 0.42, 0.24, 0.89},  // I
    {},                        // J
    {0.41, 0.23, 0.35, 0.61},  // K
    {0.45, 0.31, 0.24, 0.90},  // L
    {0.46, 0.29, 0.25, 0.86},  // M
    {0.32, 0.22, 0.46, 0.62},  // N
    {},                        // O
    {0.18, 0.14, 0.69, 0.60},  // P
    {0.46, 0.22, 0.32, 0.67},  // Q
    {0.42, 0.26, 0.32, 0.68},  // R
    {0.33, 0.25, 0.42, 0.67},  // S
    {0.28, 0.34, 0.38, 0.70},  // T
    {},                        // U
    {0.30, 0.46, 0.24, 0.88},  // V
    {0.34, 0.34, 0.32, 0.89},  // W
    {},                        // X
    {0.32, 0.37, 0.31, 0.89},  // Y
    {},                        // Z
};

// A uniform value in [0, 1) from the system's generator.
double Uniform() { return static_cast<double>(::random()) / 2147483648.0; }

// The report, kept in memory and written whole under a temporary name.
bool WriteReport(const std::string& path, const std::string& text) {
  PendingFile out;
  if (!BeginPendingFile(out, path)) return false;
  if (std::fwrite(text.data(), 1, text.size(), out.file.get()) != text.size()) return false;
  return CommitPendingFile(out);
}

void Print(std::string& report, const char* text) {
  std::fputs(text, stdout);
  report += text;
}

struct Counters {
  long accepted = 0, refused = 0, refusedNonSelected = 0, discardedWithStructure = 0, discardedWithBurial = 0;
};

}  // namespace

DesignPropensity DesignPropensityOf(char letter) {
  if (letter < 'A' || letter > 'Z') return {};
  return kPropensities[letter - 'A'];
}

int DesignByMutation(int layer, int wanted, double maxInitial, double maxBetween, bool append, long maxIterations) {
  const std::string reportPath = gPath;
  if (!IsLoadedLayer(layer)) return 1;
  std::string report;
  if (append) {
    const FileReadStatus status = ReadWholeFile(reportPath, report);
    if (status != FileReadStatus::kOk) report.clear();
  }
  if (reportPath.empty() || !WriteReport(reportPath, report)) {
    std::printf("Could not open report file %s. Abort.\n", reportPath.c_str());
    return 1;
  }
  // The PDB files go beside the report.
  const size_t slash = reportPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : reportPath.substr(0, slash + 1);

  gEnergyTerms = kTermLennardJones | kTermCoulomb;
  BuildHydrogenTable(layer);
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();

  int result = 0;
  try {
    std::string initial(static_cast<size_t>(n), '*'), current, name = L.name;
    std::vector<std::string> designs;
    gMutationLayer = layer;
    gNeighborRadius = 8.5;
    gNeighborConeAngle = 220.0;
    // The buried marks; the selection, which says what may mutate, stays.
    CopyGroupFlag(layer, kGroupSelected, kGroupScratch);
    MarkBuriedResidues(layer);
    CopyGroupFlag(layer, kGroupScratch, kGroupSelected);

    char line[256];
    std::snprintf(line, sizeof line, ">%s (original) *FF* %+7.1f (%+7.1f)\n", name.c_str(), 0.0, 0.0);
    Print(report, line);
    int mutable_ = 0;
    for (int j = 0; j < n; ++j) {
      const GroupRecord& g = *L.groups[j];
      if (g.code != 'X') report += g.code;
      if ((g.flags & kGroupSelected) && g.code <= 'Y' && !(g.flags & kGroupDisulfide) && IsAminoAcidGroup(g) &&
          FindAminoAcidByCode(g.code) >= 0) {
        initial[j] = g.code;
        ++mutable_;
      }
    }
    report += "\n";
    current = initial;
    designs.push_back(initial);

    Counters c;
    int written = 0;
    long trials = 0;
    if (mutable_ == 0) std::printf("No residue of %s can be mutated (select amino acids). Abort.\n", name.c_str());
    while (mutable_ > 0 && written < wanted) {
      if (trials++ >= maxIterations) {
        std::printf("Design stopped after %ld trials: %d of %d designs written.\n", maxIterations, written, wanted);
        result = 1;
        break;
      }
      const int pos = static_cast<int>(Uniform() * n);
      GroupRecord& g = *L.groups[pos];
      if (current[pos] == '*' || g.code == 'X' || !(g.flags & kGroupSelected)) {
        ++c.refusedNonSelected;
        continue;
      }
      const char letter = kDesignLetters[static_cast<int>(Uniform() * 20)];
      if (letter == g.code || (g.code == 'P' && pos == 0)) continue;
      if (letter == 'P' && (pos == 0 || pos == n - 1 || (pos == 1 && L.groups[0]->code == 'X') ||
                            (pos == n - 2 && L.groups[n - 1]->code == 'X')))
        continue;
      const DesignPropensity& p = kPropensities[letter - 'A'];
      if (Uniform() > p.burial) {
        ++c.discardedWithBurial;
        continue;
      }
      const double structure = (g.flags & kGroupHelix) ? p.helix : (g.flags & kGroupStrand) ? p.strand : p.coil;
      if (Uniform() > structure) {
        ++c.discardedWithStructure;
        continue;
      }

      // Identities with the new letter in place.
      const char old = current[pos];
      current[pos] = letter;
      auto identity = [&](const std::string& other) {
        int same = 0;
        for (int j = 0; j < n; ++j)
          if (current[j] != '*' && current[j] == other[j]) ++same;
        return 100.0 * same / mutable_;
      };
      const double idInitial = identity(initial);
      double idBetween = idInitial;
      for (int k = 1; k <= written; ++k) {
        idBetween = identity(designs[k]);
        if (idBetween > maxBetween) break;
      }
      current[pos] = old;

      const std::vector<double> coords = g.coords;
      gMutationGroup = pos;
      gMutationOldCode = g.code;
      gMutationRotamerChoice = -1;
      gMutationActive = 0;
      gRotamerScore = MutateGroup(letter, -1);
      if (!gMutationActive || gRotamerScore >= 2) {
        if (gMutationActive) RevertMutation();
        if (g.coords.size() == coords.size()) g.coords = coords;
        ++c.refused;
        continue;
      }
      AcceptMutation();
      L.flags |= kLayerRebuildHydrogens | kLayerRebuildTopologies;
      if (gMutationOldCode == 'C') {
        g.flags &= ~kGroupDisulfide;
        FindDisulfides(layer);
      }
      ++c.accepted;
      current[pos] = letter;

      if (idInitial <= maxInitial && idBetween <= maxBetween) {
        ++written;
        std::fputs(" WRITTEN. ", stdout);
        std::snprintf(line, sizeof line, ">%s%03d *FF* %+7.1f (%+7.1f) ident = %4.1f%%(%4.1f%%)\n", name.c_str(),
                      written, 0.0, 0.0, idInitial, idBetween);
        Print(report, line);
        std::string design(static_cast<size_t>(n), '*');
        for (int j = 0; j < n; ++j) {
          const GroupRecord& G = *L.groups[j];
          if (G.code != 'X') report += (G.flags & kGroupSelected) ? G.code : 'X';
          if (initial[j] != '*') design[j] = G.code;
        }
        report += "\n";
        designs.push_back(design);
        if (!WriteReport(reportPath, report)) std::printf("Could not write report file %s.\n", reportPath.c_str());
        if (written % 5 == 0) {
          std::snprintf(line, sizeof line, "%03d.pdb", written);
          const std::string pdb = folder + SafeFileName(name) + line;
          if (SaveLayerFile(layer, pdb, true) != 0 || GzipFile(pdb, pdb + ".gz") != 1)
            std::printf("Could not write %s.gz.\n", pdb.c_str());
          std::remove(pdb.c_str());
        }
      }
    }

    gMutationActive = 0;
    std::string shown;
    for (char x : initial) shown += x;
    std::printf("Initial Sequence: %s\n", shown.c_str());
    std::printf("# aa that can be mutated: %d\n", mutable_);
    std::printf("Accepted = %ld\n", c.accepted);
    std::printf("Refused = %ld\n", c.refused);
    std::printf("Refused non selected = %ld\n", c.refusedNonSelected);
    std::printf("nbDiscardedWithFF = %d\n", 0);
    std::printf("nbDiscardedWithSS = %ld\n", c.discardedWithStructure);
    std::printf("nbDiscardedWithBurried = %ld\n", c.discardedWithBurial);
    if (!WriteReport(reportPath, report)) {
      std::printf("Could not write report file %s.\n", reportPath.c_str());
      result = 1;
    }
    if (mutable_ == 0 || written < wanted) result = 1;
  } catch (const std::bad_alloc&) {
    gMutationActive = 0;
    std::printf("No more memory left for the designs. Abort.\n");
    result = 1;
  }
  std::fflush(stdout);
  return result;
}
