// The force field's speed and its figures for the comparison with GROMACS.
//
//   out/bench/build_energy_bench [SOURCE.pdb]
//     Times one energy over every term (after the preparation, best of 3)
//     of the protein and of 8 copies of it as chains A-H, and the
//     steepest-descent minimiser (steps per second, one step against one
//     energy); then the non-bonded term at about 5,000 and 50,000 atoms (8
//     and 65 copies) beside a plain all-pairs loop over the same atoms,
//     charges and pairs, times and energies side by side.
//     bench/build_energy_bench.py runs it beside the GROMACS evaluator.
//   out/bench/build_energy_bench --nonbonded [SOURCE.pdb]
//     Only the non-bonded comparison.
//   out/bench/build_energy_bench --dump OUT [--charge-set N] [--copies N] [--temp DIR]
//                                [--add-hydrogens] SOURCE.pdb
//     Opens the file (with --add-hydrogens, then Build > Add Hydrogens)
//     and computes its energy as the program does (its
//     start-up settings and services, its loader, Tools > Compute Energy's
//     terms and preparation) and writes the energy per term (lines "term
//     value", kJ mol-1) and every atom of the prepared layer as "atom
//     residue topology name x y z": the residue's place in the layer
//     (1, 2, ...), its topology (ASPH, HISA, LYSH ...), the topology files'
//     atom name (HH11 for the program's 1HH1, the N-terminal hydrogens
//     H1 H2 H3, the carboxylate oxygens O1 O2) and nm, in group order; a line
//     "end" follows the last residue of each chain piece. The copies
//     (copies.pdb), the report and any error list go to DIR (default the temporary folder).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build/build_hooks.h"
#include "build/energy_terms.h"
#include "build/force_field_params.h"
#include "build/force_field.h"
#include "build/hydrogens.h"
#include "build/topology.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/services.h"
#include "shell/startup.h"

namespace {

constexpr char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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
    const double dx = 40.0 * (c % 4), dy = 40.0 * (c / 4 % 4), dz = 40.0 * (c / 16);
    // Beyond the chain letters, the residue numbers tell the copies apart.
    const int letters = sizeof kChains - 1, renumber = 1000 * (c / letters);
    for (const std::string& l : atoms)
      std::fprintf(f, "ATOM  %5ld%s%c%4d%s%8.3f%8.3f%8.3f%s\n", ++serial, l.substr(11, 10).c_str(), kChains[c % letters],
                   std::atoi(l.substr(22, 4).c_str()) + renumber, l.substr(26, 4).c_str(),
                   std::atof(l.substr(30, 8).c_str()) + dx,
                   std::atof(l.substr(38, 8).c_str()) + dy, std::atof(l.substr(46, 8).c_str()) + dz,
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

// The name of a group's topology (a chain end's own entry carries a lower
// case first letter).
std::string TopologyName(const GroupRecord& g) {
  if (g.topology == kNoTopology || g.topology < 0 || g.topology >= static_cast<int>(gTopologies.size())) return "-";
  std::string name = gTopologies[g.topology].name;
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

int Dump(const std::string& source, const std::string& out, int copies, bool addHydrogens) {
  std::string path = source;
  if (copies > 1) {
    path = gTempDir + "/copies.pdb";
    WriteCopies(source, copies, path);
  }
  Load(path);
  if (gLastLayer < 0) return 1;
  if (addHydrogens) BuildHydrogenTable(0);
  // Tools > Compute Energy with the terms of the force-field dialog as the
  // program starts (0xEF: every term but the restraint, and the report).
  const EnergyTotals t = ComputeEnergyTotals(0, 0, gLayer[0].groupCount(), gEnergyTerms | 0x100 | 0x200);
  std::FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f, "bonds %.6f\nangles %.6f\nimpropers %.6f\ntorsions %.6f\nlj %.6f\ncoulomb %.6f\ntotal %.6f\n",
               t.bonds, t.angles, t.impropers, t.torsions, t.lennardJones, t.coulomb, t.total);
  const LayerRecord& L = gLayer[0];
  int residue = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.topology == kNoTopology) continue;
    const bool hht = (G.flags & kGroupHHT) != 0, oxt = (G.flags & kGroupOXT) != 0;
    // The terminal groups' atoms belong to their residues.
    const GroupRecord& owner = hht && g + 1 < L.groupCount() ? *L.groups[g + 1] : oxt && g > 0 ? *L.groups[g - 1] : G;
    if (!hht && !oxt) ++residue;
    const int number = hht ? residue + 1 : residue;
    const bool afterHht = g > 0 && (L.groups[g - 1]->flags & kGroupHHT);
    const bool beforeOxt = g + 1 < L.groupCount() && (L.groups[g + 1]->flags & kGroupOXT);
    for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) {
      if (IsUnplaced(G.atom(a)[0])) continue;
      std::string name = FileName(G, L.atomInfos[g][a], a);
      if (afterHht && name == "H") name = "H3";
      if (beforeOxt && name == "O") name = "O1";
      if (oxt) name = "O2";
      std::fprintf(f, "atom %d %s %s %.8f %.8f %.8f\n", number, TopologyName(owner).c_str(), name.c_str(),
                   G.atom(a)[0] / 10, G.atom(a)[1] / 10, G.atom(a)[2] / 10);
    }
    // A chain piece ends after its terminal oxygen, or after a residue not
    // linked to the next one (a cap or a gap follows).
    if (oxt || (!hht && !beforeOxt && !(G.flags & kGroupLinkedNext))) std::fprintf(f, "end\n");
  }
  std::fclose(f);
  return 0;
}

struct Timing {
  int atoms = 0;
  double energy = 0, step = 0, stepsPerSecond = 0;
};

Timing TimeEnergy(const std::string& path) {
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

// The non-bonded energy of the prepared layer 0 by a plain loop: every pair
// of the same atoms (placed, of groups with a topology) with the same
// charges and types, then the pairs the pair lists name taken out again
// (skipped) or given their 1-4 parameters. Returns LJ + Coulomb.
double PlainNonBonded(double& lj, double& coulomb) {
  const LayerRecord& L = gLayer[0];
  const ForceFieldParams& ff = gForceFieldParams;
  const int types = static_cast<int>(ff.nonBonded.size());
  std::vector<double> c6(types * types), c12(types * types);
  for (int a = 0; a < types; ++a)
    for (int b = 0; b < types; ++b) {
      c6[a * types + b] = ff.nonBonded[a].sqrtC6 * ff.nonBonded[b].sqrtC6;
      c12[a * types + b] = ff.nonBonded[a].sqrtC12[SelectionVariant(a, b) - 1] *
                           ff.nonBonded[b].sqrtC12[SelectionVariant(b, a) - 1];
    }
  std::vector<double> x, q, force;
  std::vector<int> type;
  std::vector<std::vector<int>> index(L.groupCount());
  int untyped = 0;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.topology == kNoTopology) continue;
    index[g].assign(G.atomCount + G.hydrogenCount, -1);
    for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) {
      if (G.atom(a)[0] > 9e98) continue;
      index[g][a] = static_cast<int>(q.size());
      x.insert(x.end(), G.atom(a), G.atom(a) + 3);
      q.push_back(L.atomInfos[g][a].charge);
      const int t = L.atomInfos[g][a].ffType - 1;
      if (t < 0 || t >= types) ++untyped;
      type.push_back(std::clamp(t, 0, types - 1));
    }
  }
  const int n = static_cast<int>(q.size());
  force.assign(3 * n, 0);
  auto pair = [&](int i, int j, double a6, double a12, double& elj, double& ec) {
    const double dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
    const double r2 = 0.01 * (dx * dx + dy * dy + dz * dz);
    const double r6 = r2 * r2 * r2;
    elj = a12 / (r6 * r6) - a6 / r6;
    ec = 138.9354 * q[i] * q[j] / std::sqrt(r2);
    const double f = (1 / (r6 * r2)) * (2 * a12 / r6 - a6) * 0.6 + ec * 0.1 / r2;
    force[3 * i] += f * dx, force[3 * i + 1] += f * dy, force[3 * i + 2] += f * dz;
    force[3 * j] -= f * dx, force[3 * j + 1] -= f * dy, force[3 * j + 2] -= f * dz;
  };
  // The skipped pairs make the sum of every pair large (about 1e9 kJ/mol on
  // 50,000 atoms): rows are summed apart and the totals kept in long double,
  // so that taking them out again loses nothing.
  long double ljAll = 0, coulombAll = 0;
  for (int i = 0; i < n; ++i) {
    double ljRow = 0, coulombRow = 0, fx = 0, fy = 0, fz = 0;
    const double* c6Row = &c6[type[i] * types];
    const double* c12Row = &c12[type[i] * types];
    const double qi = 138.9354 * q[i];
    for (int j = i + 1; j < n; ++j) {
      const double dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
      const double r2 = 0.01 * (dx * dx + dy * dy + dz * dz);
      const double inv2 = 1 / r2, inv6 = inv2 * inv2 * inv2;
      const double a6 = c6Row[type[j]], a12 = c12Row[type[j]];
      const double ec = qi * q[j] / std::sqrt(r2);
      ljRow += a12 * inv6 * inv6 - a6 * inv6;
      coulombRow += ec;
      const double f = inv6 * inv2 * (2 * a12 * inv6 - a6) * 0.6 + inv2 * ec * 0.1;
      fx += f * dx, fy += f * dy, fz += f * dz;
      force[3 * j] -= f * dx, force[3 * j + 1] -= f * dy, force[3 * j + 2] -= f * dz;
    }
    force[3 * i] += fx, force[3 * i + 1] += fy, force[3 * i + 2] += fz;
    ljAll += ljRow;
    coulombAll += coulombRow;
  }
  for (int g = 0; g < L.groupCount(); ++g)
    for (size_t a = 0; a < index[g].size(); ++a) {
      const int i = index[g][a];
      const std::vector<int32_t>& list = L.atomInfos[g][a].exclusions;
      for (size_t e = 0; i >= 0 && e + 2 < list.size(); e += 3) {
        const int pg = list[e], pa = list[e + 1];
        if (pg < 0 || pg >= L.groupCount() || pa < 0 || pa >= static_cast<int>(index[pg].size())) continue;
        const int j = index[pg][pa];
        if (j <= i) continue;
        double elj, ec, f6, f12;
        pair(i, j, c6[type[i] * types + type[j]], c12[type[i] * types + type[j]], elj, ec);
        ljAll -= elj;
        coulombAll -= ec;
        if (list[e + 2] == kPairOneFour) {
          OneFourParams(type[i], type[j], f12, f6);
          pair(i, j, f6, f12, elj, ec);
          ljAll += elj;
          coulombAll += ec;
        }
      }
    }
  if (untyped) std::printf("(%d atoms without a type)\n", untyped);
  lj = static_cast<double>(ljAll);
  coulomb = static_cast<double>(coulombAll);
  return lj + coulomb;
}

// The program's non-bonded term and the plain loop on the same prepared
// layer, best of `repeats`, side by side.
void CompareNonBonded(const std::string& source, int copies, int repeats) {
  const std::string path = gTempDir + "/copies_nb.pdb";
  WriteCopies(source, copies, path);
  Load(path);
  ComputeEnergy(0, 0, gLayer[0].groupCount(), 0x6F | kTermPrepare);
  double ours = 1e30, plain = 1e30, lj = 0, coulomb = 0, plainLj = 0, plainCoulomb = 0;
  for (int r = 0; r < repeats; ++r) {
    auto start = std::chrono::steady_clock::now();
    lj = NonBondedEnergyAll(0, 0, gLayer[0].groupCount(), kTermElectrostatics, coulomb, nullptr, nullptr);
    ours = std::min(ours, Seconds(start));
    start = std::chrono::steady_clock::now();
    PlainNonBonded(plainLj, plainCoulomb);
    plain = std::min(plain, Seconds(start));
  }
  std::printf("non-bonded, %d atoms: ours %.3f s, plain all-pairs loop %.3f s, ratio %.2f (target <= 1.2); "
              "LJ %.4f / %.4f, Coulomb %.4f / %.4f, difference %.5f kJ/mol (target <= 0.01)\n",
              AtomCount(), ours, plain, ours / plain, lj, plainLj, coulomb, plainCoulomb,
              std::fabs(lj + coulomb - plainLj - plainCoulomb));
}

}  // namespace

int main(int argc, char** argv) {
  // The program's start-up: its settings as a fresh installation has them
  // and every service it installs (the terminal groups of the analysis
  // library among them); reports and error lists are only written.
  InitApplicationState(1280, 1024);
  InstallServices();
  gServices.OpenTextWindow = [](const std::string&) { return 0; };
  std::string source = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  std::string dump;
  int copies = 1;
  bool nonBondedOnly = false, addHydrogens = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dump" && i + 1 < argc) dump = argv[++i];
    else if (a == "--charge-set" && i + 1 < argc) gChargeSet = std::atoi(argv[++i]);
    else if (a == "--copies" && i + 1 < argc) copies = std::max(1, std::atoi(argv[++i]));
    else if (a == "--temp" && i + 1 < argc) gTempDir = argv[++i];
    else if (a == "--nonbonded") nonBondedOnly = true;
    else if (a == "--add-hydrogens") addHydrogens = true;
    else source = a;
  }
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  if (gTempDir.empty()) gTempDir = std::filesystem::temp_directory_path().string();
  if (!dump.empty()) return Dump(source, dump, copies, addHydrogens);
  if (nonBondedOnly) {
    CompareNonBonded(source, 8, 3);
    CompareNonBonded(source, 65, 2);
    return 0;
  }

  const Timing one = TimeEnergy(source);
  WriteCopies(source, 8, gTempDir + "/copies.pdb");
  const Timing eight = TimeEnergy(gTempDir + "/copies.pdb");
  std::printf("atoms: %d (1 copy), %d (8 copies)\n", one.atoms, eight.atoms);
  std::printf("one energy: %.4f s (1 copy), %.4f s (8 copies), ratio %.1f (target <= 70)\n", one.energy, eight.energy,
              eight.energy / one.energy);
  std::printf("minimisation: %.1f steps/s (1 copy), %.2f steps/s (8 copies); one step / one energy %.2f and %.2f "
              "(target <= 1.3)\n",
              one.stepsPerSecond, eight.stepsPerSecond, one.step / one.energy, eight.step / eight.energy);
  std::printf("ours %.4f %.4f\n", one.energy, eight.energy);
  CompareNonBonded(source, 8, 3);
  CompareNonBonded(source, 65, 2);
  return 0;
}
