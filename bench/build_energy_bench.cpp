// The force field's speed and its figures for the comparison with GROMACS.
//
//   out/bench/build_energy_bench [SOURCE.pdb]
//     Times one energy over every term (after the preparation, best of 3)
//     of the protein and of 8 copies of it as chains A-H, and the
//     steepest-descent minimiser (steps per second, one step against one
//     energy). bench/build_energy_bench.py runs it beside the GROMACS
//     evaluator.
//   out/bench/build_energy_bench --dump OUT [--charge-set N] [--copies N] [--temp DIR] SOURCE.pdb
//     Writes the energy per term (lines "term value", kJ mol-1) and every
//     atom of the prepared layer as "residue-number name x y z" (nm; the
//     topology files' names: HH11 for the program's 1HH1, the N-terminal
//     hydrogens H1 H2 H3, the carboxylate oxygens O1 O2), in group order.
//     The copies (copies.pdb) and any error list go to DIR (default /tmp).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/topology.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_terminal_groups.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WriteCopies(const std::string& source, int copies, const std::string& out) {
  std::ifstream in(source);
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) atoms.push_back(line);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return;
  long serial = 0;
  for (int c = 0; c < copies; ++c) {
    const double dx = 40.0 * (c % 4), dy = 40.0 * (c / 4);
    for (const std::string& l : atoms)
      std::fprintf(f, "ATOM  %5ld%s%c%s%8.3f%8.3f%8.3f%s\n", ++serial, l.substr(11, 10).c_str(), "ABCDEFGH"[c % 8],
                   l.substr(22, 8).c_str(), std::atof(l.substr(30, 8).c_str()) + dx,
                   std::atof(l.substr(38, 8).c_str()) + dy, std::atof(l.substr(46, 8).c_str()),
                   l.substr(54).c_str());
    std::fprintf(f, "TER\n");
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
}

void Load(const std::string& path) {
  FreeForceField();
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  LoadStructureFile(path, nullptr);
  gCurrentLayer = 0;
}

int AtomCount() {
  int n = 0;
  for (auto& g : gLayer[0].groups) n += g->atomCount + g->hydrogenCount;
  return n;
}

// The topology files' name of an atom.
std::string FileName(const GroupRecord& g, const AtomInfo& info, int atom) {
  std::string name(info.name, 4);
  if (g.flags & kGroupHHT) return atom == 0 ? "H1" : "H2";
  if (name[0] == '1' || name[0] == '2') name = name.substr(1) + name[0];
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (std::strncmp(g.resName, "ILE", 3) == 0 && name == "CD1") return "CD";
  return name;
}

int Dump(const std::string& source, const std::string& out, int copies) {
  std::string path = source;
  if (copies > 1) {
    path = gTempDir + "/copies.pdb";
    WriteCopies(source, copies, path);
  }
  Load(path);
  if (gLastLayer < 0) return 1;
  const EnergyTotals t = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), 0x6F | kTermPrepare);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f, "bonds %.6f\nangles %.6f\nimpropers %.6f\ntorsions %.6f\nlj %.6f\ncoulomb %.6f\ntotal %.6f\n",
               t.bonds, t.angles, t.impropers, t.torsions, t.lennardJones, t.coulomb, t.total);
  const LayerRecord& L = gLayer[0];
  std::string chains;  // chain letters in the order they come (blank too)
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.topology == kNoTopology) continue;
    const bool afterHht = g > 0 && (L.groups[g - 1]->flags & kGroupHHT);
    const bool beforeOxt = g + 1 < L.groupCount() && (L.groups[g + 1]->flags & kGroupOXT);
    for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) {
      std::string name = FileName(G, L.atomInfos[g][a], a);
      if (afterHht && name == "H") name = "H3";
      if (beforeOxt && name == "O") name = "O1";
      if (G.flags & kGroupOXT) name = "O2";
      if (chains.find(G.chain) == std::string::npos) chains += G.chain;
      const int number = std::atoi(G.resNumText) + static_cast<int>(chains.find(G.chain)) * 1000;
      std::fprintf(f, "atom %d %s %.5f %.5f %.5f\n", number, name.c_str(), G.atom(a)[0] / 10, G.atom(a)[1] / 10,
                   G.atom(a)[2] / 10);
    }
  }
  std::fclose(f);
  return 0;
}

struct Timing {
  int atoms = 0;
  double energy = 0, step = 0, stepsPerSecond = 0;
};

Timing Time(const std::string& path) {
  Timing t;
  Load(path);
  ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | kTermPrepare);
  t.atoms = AtomCount();
  t.energy = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto start = std::chrono::steady_clock::now();
    ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F);
    t.energy = std::min(t.energy, Seconds(start));
  }
  gMinimizeTerms = 0x6F;
  gMinimizeRestraint = 1;
  gRestraintSelected = gRestraintOthers = 0;
  gStopOnForce = gStopOnDeltaE = 0;
  const int steps = 10;
  // The minimiser prepares the layer and computes the start energy first.
  const auto start = std::chrono::steady_clock::now();
  MinimizeSteepestDescent(0, steps);
  const double all = Seconds(start);
  t.step = (all - t.energy) / steps;
  t.stepsPerSecond = 1 / t.step;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  std::string dump;
  int copies = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dump" && i + 1 < argc) dump = argv[++i];
    else if (a == "--charge-set" && i + 1 < argc) gChargeSet = std::atoi(argv[++i]);
    else if (a == "--copies" && i + 1 < argc) copies = std::max(1, std::atoi(argv[++i]));
    else if (a == "--temp" && i + 1 < argc) gTempDir = argv[++i];
    else source = a;
  }
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  if (gTempDir.empty()) gTempDir = "/tmp";
  gLoadIgnoreSolvent = 1;
  gBuildHooks.AddNTerminalHydrogens = AddHhtGroups;
  if (!dump.empty()) return Dump(source, dump, copies);

  const Timing one = Time(source);
  WriteCopies(source, 8, gTempDir + "/copies.pdb");
  const Timing eight = Time(gTempDir + "/copies.pdb");
  std::printf("atoms: %d (1 copy), %d (8 copies)\n", one.atoms, eight.atoms);
  std::printf("one energy: %.4f s (1 copy), %.4f s (8 copies), ratio %.1f (target <= 70)\n", one.energy, eight.energy,
              eight.energy / one.energy);
  std::printf("minimisation: %.1f steps/s (1 copy), %.2f steps/s (8 copies); one step / one energy %.2f and %.2f "
              "(target <= 1.3)\n",
              one.stepsPerSecond, eight.stepsPerSecond, one.step / one.energy, eight.step / eight.energy);
  std::printf("ours %.4f %.4f\n", one.energy, eight.energy);
  return 0;
}
