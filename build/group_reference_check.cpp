// The check of every index naming a group of a layer (see
// group_reference_check.h).
#include "build/group_reference_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "build/loop_search.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/state.h"
#include "model/undo_records.h"

namespace {

// Distances beyond which an entry cannot describe what it names (A): an
// explicit bond (a metal's coordination included), a bond term of the
// force field, a hydrogen on its carrier (S-H is the longest), a pair of
// the non-bonded term's lists (1-4 partners at most, across a bridge too),
// and the slack of a recorded distance.
constexpr double kBondReach = 3.0;
constexpr double kBondTermReach = 2.6;
constexpr double kHydrogenReach = 1.45;
constexpr double kPairReach = 5.5;
constexpr double kDistanceSlack = 0.05;
constexpr double kAngleSlack = 0.5;  // degrees

int Atoms(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  return std::min<int>(G.atomCount + std::max(G.hydrogenCount, 0), static_cast<int>(G.coords.size() / 3));
}

bool Placed(const double* p) {
  return std::fabs(p[0]) < kNoPositionLimit && std::fabs(p[1]) < kNoPositionLimit && std::fabs(p[2]) < kNoPositionLimit;
}

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::string Name(const LayerRecord& L, int g) {
  if (g < 0 || g >= L.groupCount()) return "group " + std::to_string(g) + " (none)";
  const GroupRecord& G = *L.groups[g];
  return std::string(G.resName, strnlen(G.resName, 4)) + " " + std::string(1, G.chain) +
         std::string(G.resNumText, strnlen(G.resNumText, sizeof G.resNumText)) + " (group " + std::to_string(g) + ")";
}

// How far a move of part of a chain stretched the link between groups g
// and h, neighbours the model keeps linked: the peptide C-N, or the O3*-P,
// beyond its bond length (A); 0 for any other pair. An entry across such a
// link still names what it named when it spans that much more: the user
// moved the atoms apart, not the entry. The same for the C-OXT bond of a
// C-terminal group and its residue (each of its atoms shaken on its own).
double LinkStretch(const LayerRecord& L, int g, int h) {
  if (g > h) std::swap(g, h);
  if (g < 0 || h != g + 1 || h >= L.groupCount()) return 0;
  const GroupRecord &p = *L.groups[g], &q = *L.groups[h];
  if ((q.flags & kGroupOXT) && IsAminoAcidGroup(p) && q.atomCount >= 1) {
    if (!Placed(p.atom(2)) || !Placed(q.atom(0))) return 0;
    return std::max(0.0, Distance(p.atom(2), q.atom(0)) - 1.25);
  }
  if (!(p.flags & kGroupLinkedNext) || !(q.flags & kGroupLinkedPrev)) return 0;
  int a = -1;
  double bond = 0;
  if (IsAminoAcidGroup(p) && IsAminoAcidGroup(q)) a = 2, bond = 1.33;
  else if (IsNucleotideGroup(p) && IsNucleotideGroup(q)) a = 8, bond = 1.61;
  if (a < 0 || !Placed(p.atom(a)) || !Placed(q.atom(0))) return 0;
  return std::max(0.0, Distance(p.atom(a), q.atom(0)) - bond);
}

std::string Format(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

class Faults {
 public:
  explicit Faults(const LayerRecord& L) : L_(L) {}
  std::vector<std::string> lines;

  bool Atom(int g, int64_t a) const { return g >= 0 && g < L_.groupCount() && a >= 0 && a < Atoms(L_, g); }
  // Whether atoms (g, a) and (h, b) exist; if both are placed and farther
  // apart than reach, a fault is noted.
  void Near(const std::string& what, int g, int64_t a, int h, int64_t b, double reach) {
    if (!Atom(g, a) || !Atom(h, b)) {
      lines.push_back(what + " names a missing atom: " + Name(L_, g) + " atom " + std::to_string(a) + ", " +
                      Name(L_, h) + " atom " + std::to_string(b));
      return;
    }
    const double *p = L_.groups[g]->atom(static_cast<int>(a)), *q = L_.groups[h]->atom(static_cast<int>(b));
    if (Placed(p) && Placed(q) && Distance(p, q) > reach + LinkStretch(L_, g, h))
      lines.push_back(what + " of " + Name(L_, g) + " atom " + std::to_string(a) + " and " + Name(L_, h) + " atom " +
                      std::to_string(b) + " spans " + Format(Distance(p, q)) + " A");
  }

 private:
  const LayerRecord& L_;
};

// For each group, how much longer than its ideal length the most stretched
// bond term of its topology is (A), 0 for a group without one.
std::vector<double> BondTermStretches(const LayerRecord& L, const Faults& faults) {
  const int n = L.groupCount();
  std::vector<double> stretch(static_cast<size_t>(n), 0.0);
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.topology < 0 || G.topology >= static_cast<int>(gTopologies.size())) continue;
    for (const TopologyBond& b : gTopologies[G.topology].bonds) {
      const int g1 = g + b.offset1, g2 = g + b.offset2;
      if (!faults.Atom(g1, b.atom1) || !faults.Atom(g2, b.atom2)) continue;
      const double *p = L.groups[g1]->atom(b.atom1), *q = L.groups[g2]->atom(b.atom2);
      if (Placed(p) && Placed(q)) stretch[g] = std::max(stretch[g], Distance(p, q) - 10 * b.idealLength);
    }
  }
  return stretch;
}

// A single index kept aside, with the group it named at the previous check.
// The group is told by its address and, as an address may serve a later
// layer's group, by its name too.
struct Named {
  int index = -1;
  const GroupRecord* group = nullptr;
  std::string name;
};
std::map<std::pair<int, std::string>, Named> gNamedBefore;

bool InLayer(const LayerRecord& L, const Named& named, int& at) {
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g].get() == named.group && Name(L, g).rfind(named.name, 0) == 0) {
      at = g;
      return true;
    }
  return false;
}

// A kept index: live when it names a group of this layer now. Without
// faults it is only remembered.
void CheckKept(int layer, const std::string& what, bool live, int index, Faults* faults) {
  const LayerRecord& L = gLayer[layer];
  const auto key = std::make_pair(layer, what);
  if (!live) {
    gNamedBefore.erase(key);
    return;
  }
  if (index < 0 || index >= L.groupCount()) {
    if (faults) faults->lines.push_back(what + " names " + Name(L, index));
    gNamedBefore.erase(key);
    return;
  }
  const GroupRecord* now = L.groups[index].get();
  const auto before = gNamedBefore.find(key);
  int at = -1;
  if (faults && before != gNamedBefore.end() && before->second.index == index && before->second.group != now &&
      InLayer(L, before->second, at))
    faults->lines.push_back(what + " names " + Name(L, index) + "; it named the group now at " + Name(L, at));
  const std::string name = Name(L, index);
  gNamedBefore[key] = {index, now, name.substr(0, name.find(" (group"))};
}

// Every single index kept aside naming a group of the layer.
void CheckKeptIndices(int layer, Faults* faults) {
  const int n = gLayer[layer].groupCount();
  CheckKept(layer, "the centring atom", gCenterLayer == layer && n > 0, gCenterGroup, faults);
  CheckKept(layer, "the Control Panel's anchor row", gCurrentLayer == layer && gPanelAnchorRow >= 0, gPanelAnchorRow,
            faults);
  CheckKept(layer, "the pending mutation", gMutationActive && gMutationLayer == layer, gMutationGroup, faults);
  CheckKept(layer, "the torsion edit", gTorsionActive && gTorsionLayer == layer, gTorsionGroup, faults);
  const bool phiPsi = (gUndoKind == kUndoPhiPsi || gRedoKind == kUndoPhiPsi) && gUndoPhiPsiLayer == layer;
  CheckKept(layer, "the phi/psi undo", phiPsi, gUndoPhiPsiGroup, faults);
  const bool loop = gLoopsFound > 0 && gLoopSearchLayer == layer;
  CheckKept(layer, "the loop's first anchor", loop, gLoopStart, faults);
  CheckKept(layer, "the loop's second anchor", loop, gLoopStart + gLoopLength, faults);
}

}  // namespace

std::vector<std::string> CheckGroupReferences(int layer) {
  if (!IsLoadedLayer(layer)) return {};
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  Faults faults(L);
  auto& out = faults.lines;
  if (static_cast<int>(L.atomInfos.size()) != n) out.push_back("the atom records are out of step with the groups");

  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    for (const GroupBond& b : G.bonds) {
      if (b.partnerGroup >= static_cast<uint32_t>(n)) {
        out.push_back("a bond of " + Name(L, g) + " names " + Name(L, static_cast<int>(b.partnerGroup)));
        continue;
      }
      const int h = static_cast<int>(b.partnerGroup);
      faults.Near("the bond", g, b.atom, h, b.partnerAtom, h == g ? 1e30 : kBondReach);
    }
    if (G.flags & kGroupDisulfide) {
      const int p = G.disulfidePartner;
      if (p < 0 || p >= n || !(L.groups[p]->flags & kGroupDisulfide) || L.groups[p]->disulfidePartner != g)
        out.push_back("the disulfide partner of " + Name(L, g) + " is " + Name(L, p) + ", which does not name it back");
    }
  }

  for (const PolarHydrogen& h : L.polarHydrogens) {
    const std::string what = std::string("hydrogen ") + h.name;
    if (!faults.Atom(static_cast<int>(std::min<uint32_t>(h.group, 0x7FFFFFFF)), h.atom)) {
      out.push_back(what + " names " + Name(L, static_cast<int>(std::min<uint32_t>(h.group, 0x7FFFFFFF))) +
                    " atom " + std::to_string(h.atom));
      continue;
    }
    const double* carrier = L.groups[h.group]->atom(static_cast<int>(h.atom));
    if (Placed(carrier) && Placed(h.coords) && Distance(carrier, h.coords) > kHydrogenReach)
      out.push_back(what + " of " + Name(L, static_cast<int>(h.group)) + " stands " +
                    Format(Distance(carrier, h.coords)) + " A from its carrier");
  }

  // An N-terminal group's hydrogens stand on the N of the residue after it.
  for (int g = 0; g + 1 < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    const GroupRecord& R = *L.groups[g + 1];
    if (!(G.flags & kGroupHHT) || R.atomCount < 1 || !Placed(R.atom(0))) continue;
    for (int a = 0; a < G.atomCount && a < 2; ++a)
      if (Placed(G.atom(a)) && Distance(R.atom(0), G.atom(a)) > kHydrogenReach)
        out.push_back("hydrogen " + std::to_string(a + 1) + " of the N-terminal group of " + Name(L, g + 1) +
                      " stands " + Format(Distance(R.atom(0), G.atom(a))) + " A from its carrier");
  }

  // An H-bond table the model was edited under is searched again before it
  // is shown (RenewHBondTable): only one that holds for the model must hold.
  if (HBondsCurrent(L))
    for (const HBondRecord& r : L.hbonds) {
      const int g1 = static_cast<int>(std::min<uint32_t>(r.group1, 0x7FFFFFFF));
      const int g2 = static_cast<int>(std::min<uint32_t>(r.group2, 0x7FFFFFFF));
      const double* first = nullptr;
      if (r.viaHydrogen) {
        if (r.atom1 < L.polarHydrogens.size() && L.polarHydrogens[r.atom1].group == r.group1)
          first = L.polarHydrogens[r.atom1].coords;
      } else if (faults.Atom(g1, r.atom1)) {
        first = L.groups[g1]->atom(static_cast<int>(r.atom1));
      }
      if (!first || !faults.Atom(g2, r.atom2)) {
        out.push_back("an H-bond names a missing atom of " + Name(L, g1) + " or " + Name(L, g2));
        continue;
      }
      const double* second = L.groups[g2]->atom(static_cast<int>(r.atom2));
      if (Placed(first) && Placed(second) && std::fabs(Distance(first, second) - r.distance) > kDistanceSlack)
        out.push_back("the H-bond of " + Name(L, g1) + " and " + Name(L, g2) + " recorded " + Format(r.distance) +
                      " A; its atoms are " + Format(Distance(first, second)) + " A apart");
    }

  // What the user removed from the table stays out of it by what it names,
  // kept in step with the table: atoms of the model (a hydrogen of group1
  // by its name, at the entry atom1 names).
  if (HBondsCurrent(L))
    for (const HBondRecord& r : L.hbondsRemoved) {
      const int g1 = static_cast<int>(std::min<uint32_t>(r.group1, 0x7FFFFFFF));
      const int g2 = static_cast<int>(std::min<uint32_t>(r.group2, 0x7FFFFFFF));
      const bool first = r.viaHydrogen ? r.atom1 < L.polarHydrogens.size() &&
                                             L.polarHydrogens[r.atom1].group == r.group1 &&
                                             std::strncmp(L.polarHydrogens[r.atom1].name, r.hydrogen, 4) == 0
                                       : faults.Atom(g1, r.atom1);
      if (!first || !faults.Atom(g2, r.atom2))
        out.push_back("an H-bond removed by hand names a missing atom of " + Name(L, g1) + " or " + Name(L, g2));
    }

  // Each label by what it reads: a distance label its atoms' distance, an
  // angle label the angle of its three atoms, an atom label only its atom.
  // An end on a hydrogen of the table names its group alone (the pick
  // keeps no index of the hydrogen): the group holds one, and what the
  // label reads is not measured.
  auto labelEnd = [&](int g, uint32_t a) {
    if (a != kPolarHydrogenAtom) return faults.Atom(g, a);
    return std::any_of(L.polarHydrogens.begin(), L.polarHydrogens.end(),
                       [g](const PolarHydrogen& h) { return h.group == static_cast<uint32_t>(g); });
  };
  for (const DistanceLabel& l : L.labels) {
    const int g1 = static_cast<int>(std::min<uint32_t>(l.group1, 0x7FFFFFFF));
    const int g2 = static_cast<int>(std::min<uint32_t>(l.group2, 0x7FFFFFFF));
    const bool angle = l.kind == LabelKind::kAngle;
    const int g3 = angle ? static_cast<int>(std::min<uint32_t>(l.group3, 0x7FFFFFFF)) : g1;
    if (!labelEnd(g1, l.atom1) || !labelEnd(g2, l.atom2) || (angle && !labelEnd(g3, l.atom3))) {
      out.push_back("a label names a missing atom of " + Name(L, g1) + ", " + Name(L, g2) +
                    (angle ? " or " + Name(L, g3) : std::string()));
      continue;
    }
    if (l.atom1 == kPolarHydrogenAtom || l.atom2 == kPolarHydrogenAtom || (angle && l.atom3 == kPolarHydrogenAtom))
      continue;
    const double *p = L.groups[g1]->atom(static_cast<int>(l.atom1)), *q = L.groups[g2]->atom(static_cast<int>(l.atom2));
    if (!Placed(p) || !Placed(q)) continue;
    if (l.kind == LabelKind::kDistance && std::fabs(Distance(p, q) - l.distance) > kDistanceSlack)
      out.push_back("the label of " + Name(L, g1) + " and " + Name(L, g2) + " reads " + Format(l.distance) +
                    " A; its atoms are " + Format(Distance(p, q)) + " A apart");
    if (!angle) continue;
    const double* r = L.groups[g3]->atom(static_cast<int>(l.atom3));
    if (!Placed(r)) continue;
    const double now = ComputeBondAngle(Point3(q), Point3(p), Point3(r));
    if (std::fabs(now - l.angle) > kAngleSlack)
      out.push_back("the angle label at " + Name(L, g1) + " reads " + Format(l.angle) + " deg; its atoms make " +
                    Format(now) + " deg");
  }

  // Topologies and pair lists are assigned anew before any use once the
  // layer is marked for it or edited since: only those in use must hold.
  if (TopologiesCurrent(L)) {
    const std::vector<double> stretch = BondTermStretches(L, faults);
    for (int g = 0; g < n && g < static_cast<int>(L.atomInfos.size()); ++g) {
      for (size_t a = 0; a < L.atomInfos[g].size() && static_cast<int>(a) < Atoms(L, g); ++a) {
        const std::vector<int32_t>& list = L.atomInfos[g][a].exclusions;
        for (size_t e = 0; e + 2 < list.size(); e += 3) {
          // A pair is three bonds apart at most: it spans three times as
          // much more as the bonds of its groups are stretched (a residue
          // shaken at random) and still names what it named.
          const int h = list[e];
          const double more = std::max(stretch[g], h >= 0 && h < n ? stretch[h] : 0.0);
          faults.Near("the pair", g, static_cast<int64_t>(a), h, list[e + 1], kPairReach + 3 * more);
        }
      }
      const GroupRecord& G = *L.groups[g];
      if (G.topology == kNoTopology) continue;
      if (G.topology < 0 || G.topology >= static_cast<int>(gTopologies.size())) {
        out.push_back(Name(L, g) + " names topology " + std::to_string(G.topology) + ", which is not in the table");
        continue;
      }
      const Topology& T = gTopologies[G.topology];
      if (T.atomNames != GroupTopologyKey(layer, g))
        out.push_back(Name(L, g) + " holds topology " + T.name + " made for other atoms or neighbours");
      for (const TopologyBond& b : T.bonds)
        if (b.offset1 || b.offset2)
          faults.Near("the bond term " + T.name, g + b.offset1, b.atom1, g + b.offset2, b.atom2, kBondTermReach);
    }
  }

  if (L.energies)
    for (int k = 0; k < 4; ++k) {
      const size_t size = L.energies->groupEnergies[k].size();
      if (size != 0 && size != 2 * static_cast<size_t>(n))
        out.push_back("the energies of kind " + std::to_string(k) + " cover " + std::to_string(size / 2) +
                      " groups of " + std::to_string(n));
    }

  if (!L.chains.empty()) {
    bool fits = static_cast<int>(L.chains.size()) == L.chainCount + 1 && L.chains.back().firstGroup == n;
    for (int c = 0; fits && c < L.chainCount; ++c) {
      const int first = L.chains[c].firstGroup;
      fits = first >= 0 && first < n && (first == 0 || L.groups[first]->chain != L.groups[first - 1]->chain);
    }
    if (!fits) out.push_back("the chain table does not fit the groups");
  }

  CheckKeptIndices(layer, &faults);
  return out;
}

void NoteGroupReferences(int layer) {
  if (IsLoadedLayer(layer)) CheckKeptIndices(layer, nullptr);
}
