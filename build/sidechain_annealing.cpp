// Side-chain annealing (see sidechain_annealing.h).
#include "build/sidechain_annealing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/mutation.h"
#include "build/rotamer_contacts.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dialog_services.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/group_spheres.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/random_generator.h"
#include "model/rotamer_library.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr int kHeatingMessage = 34;  // + phase: "Heating", "Annealing", "Equilibrating"
constexpr double kWorstEnergy = 1e16;
constexpr double kLoggedHugeEnergy = 999999872.0;

struct Entry {
  int group = 0;
  int count = 0;               // rotamers of its range
  std::vector<bool> allowed;   // one per rotamer
  int current = 0, accepted = 0, best = -1;  // best: -1 until an experiment starts
  std::vector<double> coords;  // the group before the run
  double energy = 0;
};

bool HasRotamers(const GroupRecord& g) {
  return IsAminoAcidGroup(g) && g.code <= 'Y' && g.code != 'X' && FindAminoAcidByCode(g.code) >= 0 &&
         g.atomCount > 4;
}

// The side chains that may move are the ones selected when the run began.
bool MayMove(const GroupRecord& g) { return (g.flags & kGroupScratch) && HasRotamers(g); }

// An index draw over count items: trunc((u - 0.001) x count), kept inside.
int DrawIndex(int count) {
  const int k = static_cast<int>((NextUniform() - 0.001) * count);
  return std::clamp(k, 0, count - 1);
}

int DrawAllowed(const Entry& e) {
  if (std::find(e.allowed.begin(), e.allowed.end(), true) == e.allowed.end()) return 0;
  for (;;) {
    const int r = DrawIndex(e.count);
    if (e.allowed[r]) return r;
  }
}

class Annealer {
 public:
  // forceField: the force field's parameters are loaded.
  Annealer(int layer, std::vector<Entry>& entries, bool forceField)
      : layer_(layer), L_(gLayer[layer]), entries_(entries), byEnergy_(forceField) {
    BuildGroupSpheres(L_, spheres_, [this](int g) { return MayMove(*L_.groups[g]); });
    partners_.resize(L_.groupCount());
    known_.assign(L_.groupCount(), false);
    contribution_.assign(L_.groupCount(), 0);
  }

  const std::vector<uint32_t>& Partners(int g) {
    if (!known_[g]) {
      FindContactPartners(L_, spheres_, g, partners_[g]);
      known_[g] = true;
    }
    return partners_[g];
  }

  // The side chain on rotamer r, without touching the H-bond table.
  void Place(const Entry& e, int r) {
    GroupRecord& g = *L_.groups[e.group];
    SelectRotamerRange(g.code, g.flags);
    PlaceRotamer(g, r);
    L_.flags |= kLayerRebuildHydrogens;
  }

  // The side chain on rotamer r as the mutation tools leave it: its H-bond
  // and clash records refreshed, disulfides paired again.
  void PlaceAndRecord(const Entry& e, int r) {
    const GroupRecord& g = *L_.groups[e.group];
    gMutationLayer = layer_;
    gMutationGroup = e.group;
    gMutationActive = 0;
    SelectRotamerRange(g.code, g.flags);
    gRotamerIndex = r;
    ApplyRotamerAmong(Partners(e.group));
  }

  // 2 x clash score + H-bond count of group g against every group.
  long Contribution(int g) {
    int clashes = 0, hbonds = 0;
    for (uint32_t k : Partners(g)) {
      if (static_cast<int>(k) == g) continue;
      CountGroupClashes(layer_, g, static_cast<int>(k), static_cast<int>(k) + 1, false, nullptr, &clashes);
      FindGroupHBonds(layer_, g, static_cast<int>(k), static_cast<int>(k) + 1, false, nullptr, &hbonds);
    }
    return 2L * clashes + hbonds;
  }

  void ScoreAll() {
    total_ = 0;
    for (int g = 0; g < L_.groupCount(); ++g) total_ += contribution_[g] = Contribution(g);
  }

  // After entry e moved: the groups it can reach are scored again; their
  // old values are kept for an undo.
  void Rescore(const Entry& e) {
    undo_.clear();
    for (uint32_t g : Partners(e.group)) {
      undo_.push_back({g, contribution_[g]});
      total_ -= contribution_[g];
      total_ += contribution_[g] = Contribution(static_cast<int>(g));
    }
  }
  void UndoRescore() {
    for (const auto& [g, value] : undo_) {
      total_ += value - contribution_[g];
      contribution_[g] = value;
    }
    undo_.clear();
  }

  double Score() const { return static_cast<double>(total_) / L_.groupCount(); }

  double EntryEnergy(const Entry& e) {
    if (byEnergy_) return ComputeEnergy(layer_, e.group, e.group + 1, gEnergyTerms + 0x300);
    int clashes = 0, hbonds = 0;
    for (uint32_t k : Partners(e.group)) {
      if (static_cast<int>(k) == e.group) continue;
      CountGroupClashes(layer_, e.group, static_cast<int>(k), static_cast<int>(k) + 1, false, nullptr, &clashes);
      FindGroupHBonds(layer_, e.group, static_cast<int>(k), static_cast<int>(k) + 1, false, nullptr, &hbonds);
    }
    return 2.0 * clashes - hbonds;
  }

  // The energy of the present assignment; one that is not a finite number
  // is the worst.
  double EnergySum() {
    // The force field ranks when it can give every side chain an energy;
    // otherwise (no parameter files, a residue without a topology) the
    // contacts rank them all.
    if (!measureChosen_) {
      measureChosen_ = true;
      for (const Entry& e : entries_)
        if (byEnergy_ && !ForceFieldEnergy(layer_, e.group, e.group + 1, gEnergyTerms + 0x300)) byEnergy_ = false;
    }
    double sum = 0;
    for (Entry& e : entries_) sum += e.energy = EntryEnergy(e);
    return std::isfinite(sum) ? sum : kWorstEnergy * 10;
  }

 private:
  int layer_;
  LayerRecord& L_;
  std::vector<Entry>& entries_;
  GroupSpheres spheres_;
  std::vector<std::vector<uint32_t>> partners_;
  std::vector<bool> known_;
  std::vector<long> contribution_;
  std::vector<std::pair<uint32_t, long>> undo_;
  long total_ = 0;
  bool byEnergy_;
  bool measureChosen_ = false;
};

void LogLine(std::FILE* log, double t, double score, double energy) {
  if (!std::isfinite(energy) || energy >= kWorstEnergy * 10) energy = kLoggedHugeEnergy;
  std::fprintf(log, "%8.3f\t%8.3f\t%13.3f\n", t, score, energy);
}

}  // namespace

int AnnealSideChains(int layer) {
  if (!IsLoadedLayer(layer)) return 1;
  LayerRecord& L = gLayer[layer];
  gMutationLayer = layer;
  // Preparing the energy adds the chains' terminal pseudo-groups; added now,
  // they leave the side chains' group indices alone during the run.
  const bool forceField = ForceFieldReady();
  if (forceField) {
    if (gBuildHooks.AddCTerminalOxygens) gBuildHooks.AddCTerminalOxygens(layer);
    if (gBuildHooks.AddNTerminalHydrogens) gBuildHooks.AddNTerminalHydrogens(layer);
  }
  std::vector<Entry> entries;
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (!(g.flags & kGroupSelected) || !HasRotamers(g)) continue;
    const RotamerRange range = LookupRotamerRange(g.code, g.flags);
    if (range.count == 0) continue;
    if (static_cast<int>(entries.size()) == kMaxAnnealedSideChains) {
      ShowAlertWithNumber("Too many simultaneously selected sidechains. Max = ", kMaxAnnealedSideChains);
      return 1;
    }
    Entry e;
    e.group = i;
    e.count = static_cast<int>(range.count);
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    ShowAlert("No side chain to anneal: select the residues whose side chains should move.");
    return 1;
  }
  if (gDialogs.RunAnnealDialog() != 0) return 1;

  const double savedDisulfide = gDisulfideDistSq;
  gDisulfideDistSq = 6.76;
  for (Entry& e : entries) {
    e.coords = L.groups[e.group]->coords;
    e.allowed = AllowedRotamers(layer, e.group);
    if (static_cast<int>(e.allowed.size()) != e.count) e.allowed.assign(e.count, true);
  }

  SelectEnergyNeighbours(layer);

  gEnergyTerms = kTermLennardJones | kTermCoulomb | kTermNeighbourMode;
  ResetRandomGenerator();
  const double seed = gAnnealParams.randomSeed;
  if (seed > 0) SkipRandomDraws(static_cast<uint64_t>(std::ceil(std::min(seed, 4.0e18))));

  // The moved side chains' old records go now; the final placement writes
  // them again. Their hydrogens wait outside the table meanwhile (the
  // energies place the force field's own on each rotamer) and follow their
  // carriers at the end.
  for (const Entry& e : entries)
    if (!L.hbonds.empty()) RemoveGroupHBonds(layer, e.group);
  std::vector<int> annealed;
  for (const Entry& e : entries) annealed.push_back(e.group);
  const CarrierSnapshot start(layer, annealed);
  const ThiolHydrogens thiols(layer);
  std::vector<PolarHydrogen> waiting;
  {
    std::vector<bool> moves(static_cast<size_t>(L.groupCount()), false);
    for (int g : annealed) moves[static_cast<size_t>(g)] = true;
    std::vector<size_t> sideChains;
    for (size_t h = 0; h < L.polarHydrogens.size(); ++h) {
      const PolarHydrogen& e = L.polarHydrogens[h];
      if (e.atom >= 4 && e.group < moves.size() && moves[e.group]) sideChains.push_back(h), waiting.push_back(e);
    }
    if (!sideChains.empty()) L.hbonds.clear();
    EraseHydrogenEntries(layer, std::move(sideChains));
  }

  Annealer a(layer, entries, forceField);
  ProgressClock clock;
  bool stopped = false;
  const AnnealParams& p = gAnnealParams;
  const struct {
    int steps;
    double start, end;
  } phases[3] = {{p.heatingSteps, p.heatingStart, p.heatingEnd},
                 {p.annealingSteps, p.annealingStart, p.annealingEnd},
                 {p.equilibrationSteps, p.equilibrationStart, p.equilibrationEnd}};

  for (int k = 0; k < p.experiments && !stopped; ++k) {
    const std::string name = "ANNEAL" + std::to_string(k);
    const std::string logPath = PathFor(kPathTemp, name + ".log");
    PendingFile log;
    if (logPath.empty() || !BeginPendingFile(log, logPath)) {
      ShowAlert("Cannot create the annealing log " + name + ".log in the temporary folder.");
      stopped = true;
      break;
    }
    for (Entry& e : entries) {
      const int r = DrawAllowed(e);
      a.Place(e, r);
      e.current = e.accepted = e.best = r;
    }
    a.ScoreAll();
    double accepted = a.Score();
    double bestScore = accepted + 1;
    double bestEnergy = kWorstEnergy;

    for (int phase = 0; phase < 3 && !stopped; ++phase) {
      const int steps = phases[phase].steps;
      if (steps <= 0) continue;
      double t = phases[phase].start;
      const double dt = (phases[phase].end - phases[phase].start) / steps;
      const double kt = 0.00025 * phases[phase].start;
      for (int l = 0; l < steps; ++l) {
        Entry& e = entries[DrawIndex(static_cast<int>(entries.size()))];
        e.current = DrawAllowed(e);
        a.Place(e, e.current);
        a.Rescore(e);
        const double s = a.Score();
        if (s < bestScore) {
          for (Entry& x : entries) x.best = x.current;
          bestScore = s;
          bestEnergy = a.EnergySum();
        } else if (s == bestScore &&
                   std::any_of(entries.begin(), entries.end(), [](const Entry& x) { return x.current != x.best; })) {
          const double w = a.EnergySum();
          if (w < bestEnergy) {
            for (Entry& x : entries) x.best = x.current;
            bestEnergy = w;
          }
        }
        LogLine(log.file.get(), t, accepted, bestEnergy);
        const double ds = s - accepted;
        if (ds < 0 || NextUniform() < std::exp(-ds / kt)) {
          e.accepted = e.current;
          accepted = s;
        } else {
          a.Place(e, e.accepted);
          e.current = e.accepted;
          a.UndoRescore();
        }
        if (clock.Report(kHeatingMessage + phase, steps, l)) {
          stopped = true;
          break;
        }
        t += dt;
      }
    }
    for (const Entry& e : entries) a.Place(e, e.best);
    if (!CommitPendingFile(log)) ShowAlert("The annealing log " + name + ".log could not be written completely.");
    if (stopped) break;
    const std::string pdbPath = PathFor(kPathTemp, name + ".pdb");
    if (pdbPath.empty() || SaveLayerFile(layer, pdbPath, true) != 0) stopped = true;
  }

  for (const Entry& e : entries) {
    if (e.best >= 0) {
      a.PlaceAndRecord(e, e.best);
    } else {
      // No experiment ran: the side chains the allowed-rotamer test moved
      // go back.
      GroupRecord& g = *L.groups[e.group];
      if (g.coords.size() == e.coords.size()) g.coords = e.coords;
    }
  }
  L.polarHydrogens.insert(L.polarHydrogens.end(), waiting.begin(), waiting.end());
  FollowCarriers(start);
  FindDisulfides(layer);
  thiols.GiveBack();
  clock.Close();
  gMutationActive = 0;
  gDisulfideDistSq = savedDisulfide;
  gEnergyTerms &= ~kTermNeighbourMode;
  CopyGroupFlag(layer, kGroupScratch, kGroupSelected);
  MarkLayerChanged(layer);
  gRedrawFlags |= kRedrawDisplay;
  return stopped ? 1 : 0;
}
