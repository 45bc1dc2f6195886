// Energy computation, report and minimisation (see force_field.h).
#include "build/force_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "build/build_hooks.h"
#include "build/energy_terms.h"
#include "build/force_field_params.h"
#include "build/hydrogens.h"
#include "build/mutation.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/group_energies.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/cursors.h"

double gMinimizerStep = 0.1;
int gEnergyReportCount = 0;

namespace {

// The dialogs as the program starts: until the settings dialogs are
// installed the commands use the stored terms.

constexpr double kClipLimit = 99999900.0;
constexpr float kClipped = 99999904.0f;

int GroupAtoms(const LayerRecord& L, int g) {
  return std::min<int>(L.groups[g]->atomCount + L.groups[g]->hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
}

bool HasTopology(const GroupRecord& g) {
  return g.topology != kNoTopology && g.topology >= 0 && g.topology < static_cast<int>(gTopologies.size());
}

float ClipTerm(double v) { return !(v < kClipLimit) ? kClipped : static_cast<float>(v); }
double ClipTotal(double v) { return !(v < kClipLimit) ? kClipLimit : v; }

// Marks with kGroupNeighborMark the groups holding an atom within radius of
// an atom of group g.
void MarkNeighbours(LayerRecord& L, const SpatialGrid& grid, const std::vector<uint32_t>& owner, int g, double radius) {
  for (auto& G : L.groups) G->flags &= ~kGroupNeighborMark;
  const GroupRecord& G = *L.groups[g];
  for (int a = 0; a < G.atomCount + G.hydrogenCount; ++a) {
    const double* p = G.atom(a);
    if (IsUnplaced(p[0])) continue;
    VisitPointsWithin(grid, p, radius, [&](uint32_t i, double) { L.groups[owner[i]]->flags |= kGroupNeighborMark; });
  }
  L.groups[g]->flags |= kGroupNeighborMark;
}


const std::string kSeparator = "//" + std::string(116, '-') + "\n";

// Each term of each group of one computation, for the report.
struct GroupTerms {
  std::vector<float> bonds, angles, impropers, torsions, restraints, lj, coulomb;
};

// The energy of groups [first, end) as ComputeEnergyTotals gives it; with
// per, also each term of each group (the report's rows). The preparation
// inserts groups (its terminal pseudo-groups): for the whole layer end
// becomes the new group count, so that the report and the colouring cover
// every group the total covers; a part of the layer follows its groups.
EnergyTotals ComputeTerms(int layer, int& first, int& end, uint32_t mask, GroupTerms* per) {
  EnergyTotals totals;
  LayerRecord& L = gLayer[layer];
  if (!gForceFieldParams.nonBondedLoaded) LoadNonBondedParams();
  if (gForceFieldParams.nonBondedLoaded && !gForceFieldParams.selectionLoaded) LoadNonBondedSelection();
  if (mask & kTermPrepare) {
    const int n = L.groupCount();
    const bool whole = first == 0 && end == n;
    const GroupRecord* from = first >= 0 && first < n ? L.groups[first].get() : nullptr;
    const GroupRecord* last = end > 0 && end <= n ? L.groups[end - 1].get() : nullptr;
    PrepareEnergy(layer);
    if (whole) {
      end = L.groupCount();
    } else if (from && last) {
      first = std::max(GroupIndexNow(layer, from, first), 0);
      end = GroupIndexNow(layer, last, end - 1) + 1;
    }
  } else if (!TopologiesCurrent(L)) {
    AssignTopologies(layer);
  }
  first = std::max(first, 0);
  end = std::min(end, L.groupCount());

  int groupsWithTopology = 0;
  for (int g = first; g < end; ++g) groupsWithTopology += HasTopology(*L.groups[g]) ? 1 : 0;
  totals.groupsWithTopology = groupsWithTopology;
  if (!L.energies) L.energies = std::make_unique<EnergyBlock>();

  const int n = L.groupCount();
  GroupTerms none;
  GroupTerms& t = per ? *per : none;
  if (per)
    for (auto* v : {&t.bonds, &t.angles, &t.impropers, &t.torsions, &t.restraints, &t.lj, &t.coulomb})
      v->assign(n, 0.0f);
  std::vector<float>&bonds = t.bonds, &angles = t.angles, &impropers = t.impropers, &torsions = t.torsions,
                     &restraints = t.restraints, &lj = t.lj, &coulomb = t.coulomb;

  SetCursor(GetCursor(watchCursor));
  const bool caOnly = (mask & kTermCaOnly) != 0;
  for (int g = first; g < end; ++g) {
    if (ForceFieldCancelled()) break;
    const GroupRecord& G = *L.groups[g];
    for (int a = 0; a < GroupAtoms(L, g); ++a)
      if (IsUnplaced(G.atom(a)[0]) || IsUnplaced(G.atom(a)[1]) || IsUnplaced(G.atom(a)[2])) ++totals.unplacedAtoms;
    if (!HasTopology(G)) continue;
    const Topology& T = gTopologies[G.topology];
    auto add = [&](double e, double& total, std::vector<float>& per) {
      const float v = static_cast<float>(e);
      total += v;
      if (!per.empty()) per[g] += v;
    };
    if (mask & kTermBonds) add(BondEnergy(layer, g, T.bonds), totals.bonds, bonds);
    if (mask & kTermAngles) add(AngleEnergy(layer, g, T.angles), totals.angles, angles);
    if (mask & kTermImpropers) add(ImproperEnergy(layer, g, T.impropers), totals.impropers, impropers);
    if (mask & kTermTorsions) add(TorsionEnergy(layer, g, T.torsions), totals.torsions, torsions);
    if (mask & kTermRestraints) add(RestraintEnergy(layer, g, caOnly), totals.restraints, restraints);
  }

  if ((mask & kTermLennardJones) && !ForceFieldCancelled()) {
    uint32_t m = mask;
    if (gNonBondedCutoff == 0) m &= ~kTermNeighbourMode;
    SpatialGrid grid;
    std::vector<uint32_t> owner;
    if (m & kTermNeighbourMode) {
      std::vector<double> points;
      for (int g = 0; g < n; ++g)
        for (int a = 0; a < L.groups[g]->atomCount + L.groups[g]->hydrogenCount; ++a) {
          const double* p = L.groups[g]->atom(a);
          points.insert(points.end(), p, p + 3);
          owner.push_back(static_cast<uint32_t>(g));
        }
      BuildSpatialGrid(grid, std::move(points), std::max(1.0, gNeighborRadius));
    }
    // Neighbour mode uses the neighbour mark itself; keep the marks the
    // caller set for "marked groups only".
    std::vector<bool> marked;
    if (m & kTermMarkedGroupsOnly)
      for (auto& G : L.groups) marked.push_back((G->flags & kGroupNeighborMark) != 0);
    std::vector<bool> savedMarks;
    if (m & kTermNeighbourMode)
      for (auto& G : L.groups) savedMarks.push_back((G->flags & kGroupNeighborMark) != 0);
    if (!(m & kTermNeighbourMode)) {
      double c = 0;
      totals.lennardJones += NonBondedEnergyAll(layer, first, end, m, c, lj.empty() ? nullptr : &lj,
                                                coulomb.empty() ? nullptr : &coulomb,
                                                (m & kTermMarkedGroupsOnly) ? &marked : nullptr);
      totals.coulomb += c;
    }
    for (int g = 0; g < n && (m & kTermNeighbourMode); ++g) {
      if (ForceFieldCancelled()) break;
      if ((m & kTermMarkedGroupsOnly) && !marked[g]) continue;
      if (!HasTopology(*L.groups[g])) continue;
      MarkNeighbours(L, grid, owner, g, gNeighborRadius);
      double c = 0;
      const double e = NonBondedEnergy(layer, g, first, end, m, c, lj.empty() ? nullptr : &lj,
                                       coulomb.empty() ? nullptr : &coulomb);
      totals.lennardJones += static_cast<float>(e);
      totals.coulomb += static_cast<float>(c);
    }
    if (m & kTermNeighbourMode)
      for (int g = 0; g < n; ++g) {
        if (savedMarks[g]) L.groups[g]->flags |= kGroupNeighborMark;
        else L.groups[g]->flags &= ~kGroupNeighborMark;
      }
  }
  totals.total = static_cast<float>(totals.bonds + totals.angles + totals.torsions + totals.impropers +
                                    totals.lennardJones + totals.coulomb);
  return totals;
}

// The per-residue report of a computation over groups [first, end) (its
// totals and its terms per group), written to a new file in the temporary
// folder and opened in a text window; the groups' energies are kept for
// colouring. The file's path goes to totals.reportPath.
void WriteEnergyReport(int layer, int first, int end, EnergyTotals& totals, const GroupTerms& per) {
  LayerRecord& L = gLayer[layer];
  first = std::max(first, 0);
  end = std::min(end, L.groupCount());
  const int n = L.groupCount();
  if (totals.groupsWithTopology == 0) {
    ShowAlert("No residue of " + L.name +
              " has a force-field topology: no energy report was written (see the error list).");
    return;
  }
  if (static_cast<int>(per.bonds.size()) < n) return;
  const std::string name = SafeFileName(L.name + ".E" + std::to_string(++gEnergyReportCount));
  totals.reportPath = PathFor(kPathTemp, name);
  PendingFile pending;
  if (!BeginPendingFile(pending, totals.reportPath)) {
    ShowAlert("Cannot write file of computed Energies");
    totals.reportPath.clear();
    return;
  }
  const std::vector<float>&bonds = per.bonds, &angles = per.angles, &impropers = per.impropers,
                           &torsions = per.torsions, &restraints = per.restraints, &lj = per.lj,
                           &coulomb = per.coulomb;
  std::FILE* f = pending.file.get();
  std::fputs("// Computations were done in vacuo with the GROMOS96 43A1 parameters set, without reaction field.\n", f);
  std::fputs("// Reference: Biomolecular Simulation: The GROMOS96 Manual and User Guide (vdf Hochschulverlag,\n", f);
  std::fputs("// ETH Zurich, 1996); parameters of the 43A1 set as distributed with gromacs-data.\n", f);
  std::fputs("// When using those results, please mention that energy computations were done with the GROMOS96\n", f);
  std::fputs("// implementation of Talmira.\n", f);
  std::fputs(kSeparator.c_str(), f);
  std::fputs("// residue          bonds      angles      torsion    improper   nonBonded  electrostatic "
             "constraint //      TOTAL    \n", f);
  std::fputs(kSeparator.c_str(), f);
  if (!L.energies) L.energies = std::make_unique<EnergyBlock>();
  std::vector<float>& stored = L.energies->groupEnergies[1];
  stored.assign(2 * static_cast<size_t>(n), 0.0f);
  for (int g = first; g < end; ++g) {
    const GroupRecord& G = *L.groups[g];
    const float t[6] = {ClipTerm(bonds[g]),     ClipTerm(angles[g]), ClipTerm(torsions[g]),
                        ClipTerm(impropers[g]), ClipTerm(lj[g]),     ClipTerm(coulomb[g])};
    double e = restraints[g];
    for (float v : t) e += v;
    const float clippedE = !(e < kClipLimit) ? kClipped : static_cast<float>(e);
    char name[4];
    for (int k = 0; k < 4; ++k) name[k] = G.resName[k] ? G.resName[k] : ' ';
    const bool high = clippedE >= 600;
    const char marker = !high ? ' ' : (t[0] + t[1] < 600 ? '*' : '>');
    std::fprintf(f, "%s%c%c%c%c%c %c%4d %12.3f%12.3f%12.3f%12.3f %12.2f %12.2f %12.4f // E=%12.3f\n",
                 high ? "/" : "", marker, name[0], name[1], name[2], name[3], G.chain, std::atoi(G.resNumText),
                 t[0], t[1], t[2], t[3], t[4], t[5], static_cast<double>(restraints[g]),
                 static_cast<double>(clippedE));
    stored[2 * static_cast<size_t>(g)] = clippedE;
    stored[2 * static_cast<size_t>(g) + 1] = clippedE;
  }
  std::fputs(kSeparator.c_str(), f);
  std::fprintf(f, "KJ/mol      %12.3f%12.3f%12.3f%12.3f %12.2f %12.2f %12.4f // E=%12.3f\n", ClipTotal(totals.bonds),
               ClipTotal(totals.angles), ClipTotal(totals.torsions), ClipTotal(totals.impropers),
               ClipTotal(totals.lennardJones), ClipTotal(totals.coulomb), totals.restraints, totals.total);
  if (totals.unplacedAtoms > 0)
    std::fprintf(f, "// %d atoms without a position took part in no term.\n", totals.unplacedAtoms);
  if (!CommitPendingFile(pending)) {
    ShowAlert("Cannot write file of computed Energies");
    totals.reportPath.clear();
  }
  gEnergyKind = 1;
  L.energies->totals[1] = static_cast<float>(totals.total);
  SmoothGroupEnergies(layer, gEnergySmoothWindow);
  if (!totals.reportPath.empty()) {
    ++gTextWindowCount;
    if (gServices.OpenTextWindow(totals.reportPath) != 0) --gTextWindowCount;
  }
}

}  // namespace

EnergyTotals ComputeEnergyTotals(int layer, int first, int end, uint32_t mask) {
  if (!IsLoadedLayer(layer)) return EnergyTotals();
  GroupTerms per;
  const bool report = (mask & kTermReport) != 0;
  EnergyTotals totals = ComputeTerms(layer, first, end, mask, report ? &per : nullptr);
  if (report) WriteEnergyReport(layer, first, end, totals, per);
  InitCursor();
  gRedrawFlags |= kRedrawDisplay;
  return totals;
}

double ComputeEnergy(int layer, int first, int end, uint32_t mask) {
  return ComputeEnergyTotals(layer, first, end, mask).total;
}

bool ForceFieldReady() {
  if (!gForceFieldParams.nonBondedLoaded) LoadNonBondedParams();
  if (gForceFieldParams.nonBondedLoaded && !gForceFieldParams.selectionLoaded) LoadNonBondedSelection();
  return gForceFieldParams.nonBondedLoaded && gForceFieldParams.selectionLoaded;
}

std::optional<double> ForceFieldEnergy(int layer, int first, int end, uint32_t mask) {
  if (!IsLoadedLayer(layer) || !ForceFieldReady()) return std::nullopt;
  const EnergyTotals t = ComputeEnergyTotals(layer, first, end, mask);
  if (t.groupsWithTopology == 0) return std::nullopt;
  return t.total;
}

namespace {

constexpr double kHydrogenBondReach = 1.3;

bool PlacedAtom(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// The hydrogens of the N-terminal group before residue g hold, with its
// own, the hydrogens of its N: one the N outran takes the free place of the
// terminus farthest from those the N keeps.
void PlaceOutrunTerminalGroup(LayerRecord& L, int g) {
  if (g == 0 || !(L.groups[g - 1]->flags & kGroupHHT) || L.groups[g - 1]->atomCount < 2) return;
  GroupRecord& G = *L.groups[g];
  GroupRecord& T = *L.groups[g - 1];
  if (!IsAminoAcidGroup(G) || !PlacedAtom(G.atom(0))) return;
  const Point3 n(G.atom(0));
  std::vector<Point3> kept;
  Point3 own(kNoPosition, kNoPosition, kNoPosition);
  const int heavy = std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3));
  const int slots = std::min<int>(G.hydrogenCount, static_cast<int>(G.coords.size() / 3) - heavy);
  const std::vector<int> carrier = SlotCarriers(G, slots);
  for (int k = 0; k < slots; ++k)
    if (carrier[static_cast<size_t>(k)] == 0 && PlacedAtom(G.atom(heavy + k))) own = Point3(G.atom(heavy + k));
  if (!IsUnplaced(own.x)) kept.push_back(own);
  bool outrun[2] = {false, false};
  for (int a = 0; a < 2; ++a) {
    if (!PlacedAtom(T.atom(a))) continue;
    if (Distance(Point3(T.atom(a)), n) > kHydrogenBondReach) outrun[a] = true;
    else kept.push_back(Point3(T.atom(a)));
  }
  if (!outrun[0] && !outrun[1]) return;
  const std::array<Point3, 2> free = NTerminalGroupPlaces(G, own);
  std::vector<Point3> places(free.begin(), free.end());
  for (int a = 0; a < 2; ++a) {
    if (!outrun[a]) continue;
    const Point3 at = TakeFarthestPlace(places, kept);
    if (IsUnplaced(at.x)) continue;
    T.atom(a)[0] = at.x, T.atom(a)[1] = at.y, T.atom(a)[2] = at.z;
    kept.push_back(at);
  }
}

// The force field's hydrogens of the groups a run moved that it left off
// their carriers: a heavy atom pulled hard (by a link a move stretched)
// outruns the hydrogens it carries, as each step goes the way of the
// largest forces. Those are placed again on their carriers from the
// topology, and an N-terminal group's on the N; every other hydrogen stays
// where the run left it.
void PlaceOutrunHydrogens(int layer, const std::vector<int>& groups) {
  LayerRecord& L = gLayer[layer];
  for (int g : groups) {
    if (g < 0 || g >= L.groupCount()) continue;
    GroupRecord& G = *L.groups[g];
    const int heavy = std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3));
    const int slots = std::min<int>(G.hydrogenCount, static_cast<int>(G.coords.size() / 3) - heavy);
    if (G.topology != kNoTopology && slots > 0) {
      // Each hydrogen is judged on its carrier, the heavy atom its topology
      // bonds it to: a ring shaken out of shape can bring another atom
      // nearer than the one it stands off.
      const std::vector<int> carrier = SlotCarriers(G, slots);
      std::vector<char> off(static_cast<size_t>(slots), 0);
      bool any = false;
      for (int k = 0; k < slots; ++k) {
        const int c = carrier[static_cast<size_t>(k)];
        if (c < 0 || !PlacedAtom(G.atom(heavy + k)) || !PlacedAtom(G.atom(c))) continue;
        if (Distance(Point3(G.atom(c)), Point3(G.atom(heavy + k))) > kHydrogenBondReach)
          off[static_cast<size_t>(k)] = 1, any = true;
      }
      if (any) {
        const std::vector<double> left = G.coords;
        PlaceGroupHydrogens(layer, g);
        for (int k = 0; k < slots; ++k)
          if (!off[static_cast<size_t>(k)])
            std::memcpy(G.atom(heavy + k), &left[3 * static_cast<size_t>(heavy + k)], 3 * sizeof(double));
      }
    }
    if (G.topology != kNoTopology) PlaceOutrunTerminalGroup(L, g);
  }
}

}  // namespace

double MinimizeSteepestDescent(int layer, int steps, bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const ModelTextWatch watch(layer);
  // The progress box: at once when one energy of the layer takes about a
  // second or more (its pairs), else when the run drags on. It is asked
  // after the preparation, between the steps and at every check of the
  // energies themselves (each atom of the pair loops, each group of the
  // others), so that a cancel stops the run wherever it is.
  ProgressClock clock(0.25);
  long done = 0;
  SetForceFieldCancelCheck([&clock, &done, steps] { return clock.Report(32, steps, done); });
  struct CheckGone {
    ~CheckGone() { SetForceFieldCancelCheck(nullptr); }
  } checkGone;
  long atoms = 0;
  for (int g = 0; g < L.groupCount(); ++g) atoms += L.groups[g]->atomCount + L.groups[g]->hydrogenCount;
  bool stop = static_cast<double>(atoms) * atoms >= kPairsForAnImmediateBox && clock.ReportNow(32, steps, 0);
  if (stop || PrepareEnergy(layer) != 0 || (stop = clock.Report(32, steps, 0))) {
    if (cancelled) *cancelled = stop;
    clock.Close();
    return 0;
  }
  // The restraint takes part whenever "Use an Harmonic Constraint" is on.
  uint32_t mask = gMinimizeTerms & ~(kTermReport | kTermPrepare);
  const bool restrained = gMinimizeRestraint == 1;
  if (restrained) mask |= kTermRestraints;
  auto energy = [&](const EnergyTotals& t) { return t.total + (restrained ? t.restraints : 0.0); };
  // The report is written from the last energy computed in full, whether
  // the run ends or is cancelled: one more energy of a large layer would
  // keep the user waiting for seconds after a cancel. Each energy then
  // keeps its terms per group.
  const bool report = (gMinimizeTerms & kTermReport) != 0;
  GroupTerms perGroup, stepPerGroup;
  // The start energy of the layer just prepared (its forces, the step
  // length at 0.1 A).
  int end = L.groupCount();
  int first = 0;
  EnergyTotals current = ComputeTerms(layer, first, end, mask, report ? &perGroup : nullptr);
  if (ForceFieldCancelled()) {
    if (cancelled) *cancelled = true;
    clock.Close();
    InitCursor();
    return 0;
  }
  double previous = energy(current);
  // The model's hydrogens follow: those that stand for force-field
  // hydrogens go where those went, the others with their carriers.
  const std::vector<SlotHydrogen> standIns = MatchModelHydrogens(layer);
  const bool ownHydrogens = LayerHasOwnHydrogens(layer);
  CarrierSnapshot start;
  if (!L.polarHydrogens.empty()) start = CarrierSnapshot::OfLayer(layer);
  const bool caFixed = (gMinimizeTerms & kTermCaOnly) != 0;
  // The groups the run moves (all of them under the restraint) and their
  // heavy atoms before it: the hydrogens of the residues around them are
  // placed again once it is done.
  std::vector<uint8_t> movingGroups(static_cast<size_t>(L.groupCount()), 0);
  std::vector<int> moved;
  for (int g = 0; g < L.groupCount(); ++g)
    if (restrained || (L.groups[g]->flags & kGroupSelected)) {
      movingGroups[static_cast<size_t>(g)] = 1;
      moved.push_back(g);
    }
  const HeavyAtomsBefore movedBefore(layer, moved);
  int completed = 0;
  bool stopped = false;  // cancelled by the user
  // The moving groups' atoms before the step under way: a cancel during its
  // energy takes the step back, so that the atoms and the energy (and the
  // report) are those of the last step done.
  std::vector<std::pair<int, std::vector<double>>> beforeStep;
  for (int i = 0; i < steps; ++i) {
    done = i;
    if (clock.Report(32, steps, i)) {
      if (cancelled) *cancelled = true;
      stopped = true;
      break;
    }
    const int n = L.groupCount();
    auto moving = [&](int g) { return restrained || (L.groups[g]->flags & kGroupSelected); };
    auto movable = [&](int g, int a) {
      const double* p = L.groups[g]->atom(a);
      if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return false;
      return !(caFixed && a == 1 && L.groups[g]->atomCount + L.groups[g]->hydrogenCount <= 89);
    };
    double s = 0, fmax = 0;
    for (int g = 0; g < n; ++g) {
      if (!moving(g)) continue;
      for (int a = 0; a < GroupAtoms(L, g); ++a) {
        if (!movable(g, a)) continue;
        const double* f = L.atomInfos[g][a].force;
        const double f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
        if (!std::isfinite(f2)) continue;
        s += f2;
        fmax = std::max(fmax, std::sqrt(f2));
      }
    }
    beforeStep.clear();
    if (s > 0 && std::isfinite(s)) {
      const double factor = gMinimizerStep / std::sqrt(s);
      for (int g = 0; g < n; ++g) {
        if (!moving(g)) continue;
        beforeStep.emplace_back(g, L.groups[g]->coords);
        for (int a = 0; a < GroupAtoms(L, g); ++a) {
          if (!movable(g, a)) continue;
          const double* f = L.atomInfos[g][a].force;
          if (!std::isfinite(f[0] * f[0] + f[1] * f[1] + f[2] * f[2])) continue;
          double* p = L.groups[g]->atom(a);
          for (int k = 0; k < 3; ++k) p[k] += factor * f[k];
        }
      }
    }
    for (auto& infos : L.atomInfos)
      for (AtomInfo& info : infos) info.force[0] = info.force[1] = info.force[2] = 0;
    end = L.groupCount();
    const EnergyTotals next = ComputeTerms(layer, first, end, mask, report ? &stepPerGroup : nullptr);
    if (ForceFieldCancelled()) {
      for (auto& [g, coords] : beforeStep) L.groups[g]->coords = std::move(coords);
      if (cancelled) *cancelled = true;
      stopped = true;
      break;
    }
    current = next;
    std::swap(perGroup, stepPerGroup);
    ++completed;
    gRedrawFlags |= kRedrawDisplay;  // the view follows the atoms while the box is up
    const double e = energy(current);
    bool converged = false;
    if (e < previous) {
      gMinimizerStep = std::min(gMinimizerStep * 1.2, 0.5);
      if (gStopOnForce && fmax < gStopForce) {
        ShowAlertWithNumber("Note: Forces acting on atoms are all below the threshold you set at step ", i);
        converged = true;
      } else if (gStopOnDeltaE && previous - e < gStopDeltaE) {
        ShowAlertWithNumber("Note: delta E is now below the threshold you set at step ", i);
        converged = true;
      }
    } else {
      gMinimizerStep *= 0.5;
    }
    previous = e;
    if (converged) break;
  }
  clock.Close();
  // Steps that moved no atom (no force on any) change nothing a save writes.
  if (completed > 0) {
    if (watch.Changed()) MarkLayerChanged(layer);
    else CountModelEdit(layer);
  }
  // The atoms as the last energy computed has them.
  std::vector<std::vector<double>> ran;
  ran.reserve(static_cast<size_t>(L.groupCount()));
  for (const auto& g : L.groups) ran.push_back(g->coords);
  if (completed > 0) PlaceOutrunHydrogens(layer, moved);
  if (!start.empty()) {
    FollowCarriers(start);
    // The hydrogens the run moved itself stay where it left them. Of the
    // groups it did not move a file's stay where they were, on carriers
    // that did not move either; those the program built followed their
    // carriers (an amide H on a C the run moved is placed on its new
    // bisector).
    for (const SlotHydrogen& m : standIns)
      if (m.entry < L.polarHydrogens.size() && m.group < L.groupCount() &&
          (movingGroups[static_cast<size_t>(m.group)] || L.polarHydrogens[m.entry].bfactor != kNoBFactor))
        std::memcpy(L.polarHydrogens[m.entry].coords, L.groups[m.group]->atom(m.slot), 3 * sizeof(double));
    FreeLayerHBonds(layer);
  }
  // On a layer without hydrogens of its own, the force field's hydrogens the
  // run moved are the model's from now on: the next energy, and the saved
  // model's, place none of them anew. A layer with its own keeps those, as
  // they followed the run, and gains none.
  if (completed > 0 && !ownHydrogens) KeepSlotHydrogens(layer);
  // Around the groups the run moved, the residues it did not move get the
  // hydrogens Add Hydrogens gives them beside the atoms as they now stand.
  if (completed > 0) PlaceBuiltHydrogensNear(layer, movedBefore.Changed(), &movingGroups);
  // The cysteines are paired again where the run left their sulfurs, as
  // after any move: a pair it pulled apart past the pairing reach is none
  // from now on, as the saved file, paired by distance, has it.
  bool pairsChanged = false;
  if (completed > 0 && std::any_of(moved.begin(), moved.end(), [&](int g) { return L.groups[g]->code == 'C'; })) {
    const ThiolHydrogens thiols(layer);
    pairsChanged = FindDisulfides(layer);
    thiols.GiveBack();
  }
  // The energy reported is that of the model the run leaves. A force-field
  // hydrogen the model does not hold (a layer with hydrogens of its own
  // lacks some: a thiol's of a cysteine the run freed) is placed anew from
  // its topology by the next energy, and one the model holds stands where
  // the model's hydrogen followed its carrier: where any lands elsewhere
  // than the run moved it, the energy is computed once more, as it is when
  // the cysteines paired otherwise. A cancelled run reports the last energy
  // it computed in full, unless its pairs changed.
  if (completed > 0 && (!stopped || pairsChanged)) {
    PlaceForceFieldHydrogens(layer);
    bool moved = pairsChanged || static_cast<int>(ran.size()) != L.groupCount();
    for (int g = 0; g < L.groupCount() && !moved; ++g) moved = L.groups[g]->coords != ran[static_cast<size_t>(g)];
    if (moved) {
      SetForceFieldCancelCheck(nullptr);
      for (auto& infos : L.atomInfos)
        for (AtomInfo& info : infos) info.force[0] = info.force[1] = info.force[2] = 0;
      end = L.groupCount();
      current = ComputeTerms(layer, first, end, mask, report ? &perGroup : nullptr);
    }
  }
  if (report) WriteEnergyReport(layer, 0, L.groupCount(), current, perGroup);
  InitCursor();
  gRedrawFlags |= kRedrawDisplay;
  return current.total;
}

void FreeForceField() {
  ReleaseAssignmentData();
  ReleaseAllParams();
  FreeTopologies();
}

void InitForceField() {
  ReleaseAllParams();
  gTopologies.clear();
}

