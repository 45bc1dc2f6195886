// Topology assignment and pair lists (see topology_assign.h).
#include "build/topology_assign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "build/build_hooks.h"
#include "build/force_field_params.h"
#include "build/hydrogens.h"
#include "build/topology.h"
#include "build/topology_reader.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/paths.h"
#include "model/residue_bonds.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"

std::string gLastErrorListPath;
std::vector<std::string> gLastAssignmentErrors;
int gErrorListCount = 0;

namespace {

// Far more than any structure needs; beyond it one alert per assignment.
constexpr size_t kTopologyTableLimit = 1000000;

bool IsAminoAcid(const GroupRecord& g) {
  return g.code >= 'A' && g.code <= 'Y' && !(g.flags & (kGroupHHT | kGroupOXT));
}
bool IsHht(const GroupRecord& g) { return (g.flags & kGroupHHT) || std::strncmp(g.resName, "HHT", 3) == 0; }
bool IsOxt(const GroupRecord& g) { return (g.flags & kGroupOXT) || std::strncmp(g.resName, "OXT", 3) == 0; }

// A terminal group of a lone modified residue: a file holds its atoms as
// atoms of the HET group, which has no topology. It takes no part in an
// energy, so that the energy is the one of the model saved and reopened.
bool OnUnlinkedModifiedResidue(const LayerRecord& L, int g) {
  const int residue = TerminalGroupResidue(L, g);
  return residue >= 0 && IsLoneModifiedResidue(*L.groups[residue]);
}

int GroupAtoms(const LayerRecord& L, int g) {
  return std::min<int>(L.groups[g]->atomCount + L.groups[g]->hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
}

std::string AtomNames(const LayerRecord& L, int g) {
  std::string names;
  const int n = GroupAtoms(L, g);
  for (int a = 0; a < n; ++a) names.append(L.atomInfos[g][a].name, 4);
  return names;
}

const char* const kErrorListHeader[] = {
    "/Two kinds of errors are reporeted here:",
    "",
    "/Missing topologies: ",
    "To compute energy, a topology must be provided for each residue",
    "They can be found in the _stuff_/grmtopol/ directory.",
    "There is one file per group. The filename must match exactly the name",
    "of the residue in your PDB file. Nucleotides or sugars are not yet supported,",
    "and amino-acids are in the pH7 default protonation.",
    "",
    "/Bad Atom Name: ",
    "Atoms names for a residue must match exactly those found in the",
    "topology. Currently, modification or adding of a topology is complex,",
    "and I don't recommend it. More topologies will come later.",
    "/-----------------------------------------------------------------------------",
    "",
};

// Writes the error list; its path.
std::string WriteErrorList(const std::vector<std::string>& lines) {
  const std::string path = PathFor(kPathTemp, "error_list" + std::to_string(++gErrorListCount) + ".txt");
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return {};
  for (const char* line : kErrorListHeader) std::fprintf(pending.file.get(), "%s\n", line);
  for (const std::string& line : lines) std::fprintf(pending.file.get(), "%s\n", line.c_str());
  return CommitPendingFile(pending) ? path : std::string();
}

// One pair entry appended to an atom's list.
void AddPair(LayerRecord& L, int g, int a, int partnerGroup, int partnerAtom, int kind) {
  if (g < 0 || g >= L.groupCount() || a < 0 || a >= static_cast<int>(L.atomInfos[g].size())) return;
  if (partnerAtom == kEndOfList || partnerAtom < 0) return;
  std::vector<int32_t>& list = L.atomInfos[g][a].exclusions;
  list.insert(list.end(), {partnerGroup, partnerAtom, kind});
}

// Sets the code of a bond or angle of the C-terminal residue's topology and
// copies its parameters; false when no such term exists.
bool RecodeBond(Topology& t, int a1, int o1, int a2, int o2, int code) {
  for (TopologyBond& b : t.bonds) {
    const bool same = (b.atom1 == a1 && b.offset1 == o1 && b.atom2 == a2 && b.offset2 == o2) ||
                      (b.atom1 == a2 && b.offset1 == o2 && b.atom2 == a1 && b.offset2 == o1);
    if (!same) continue;
    b.code = code;
    if (const BondParam* p = FindBondParam(code)) b.forceConstant = p->forceConstant, b.idealLength = p->idealLength;
    return true;
  }
  return false;
}
bool RecodeAngle(Topology& t, int central, int first, int firstOffset, int third, int thirdOffset, int code) {
  for (TopologyAngle& a : t.angles) {
    if (a.central != central || a.offsetCentral != 0) continue;
    const bool same = (a.atom1 == first && a.offset1 == firstOffset && a.atom3 == third && a.offset3 == thirdOffset) ||
                      (a.atom3 == first && a.offset3 == firstOffset && a.atom1 == third && a.offset1 == thirdOffset);
    if (!same) continue;
    a.code = code;
    if (const AngleParam* p = FindAngleParam(code)) a.forceConstant = p->forceConstant, a.cosIdeal = p->cosIdeal;
    return true;
  }
  return false;
}

int AmideHydrogen(const GroupRecord& g) { return g.code == 'X' ? g.atomCount - 1 : g.atomCount; }

// The name of the group's topology file: the residue name, the histidines
// named by their tautomer (HID, HIE, HIP) as the force field names them.
std::string TopologyName(const LayerRecord& L, int group) {
  const GroupRecord& g = *L.groups[group];
  // The N-terminal group of a proline: NH2+.
  if (IsHht(g) && group + 1 < L.groupCount() && L.groups[group + 1]->code == 'P') return "HHTP";
  if (g.code == 'H')
    if (const char fixed = FixedHisTautomer(g)) return std::string("HIS") + fixed;
  if (const char* state = ProtonationTopology(g)) return state;
  return std::string(g.resName, strnlen(g.resName, 4));
}

// The side-chain hydrogens (after the amide one) of AMBER's protonation
// states, by the names of their topologies.
std::vector<const char*> ProtonationHydrogens(const GroupRecord& g) {
  const char* state = ProtonationTopology(g);
  if (!state) return {};
  if (std::strcmp(state, "ASPH") == 0) return {" HD2"};
  if (std::strcmp(state, "GLUH") == 0) return {" HE2"};
  if (std::strcmp(state, "LYS") == 0) return {" HZ1", " HZ2"};
  return {};
}

}  // namespace

const char* ProtonationTopology(const GroupRecord& g) {
  if (std::strncmp(g.resName, "ASH", 3) == 0 && g.code == 'D') return "ASPH";
  if (std::strncmp(g.resName, "GLH", 3) == 0 && g.code == 'E') return "GLUH";
  if (std::strncmp(g.resName, "LYN", 3) == 0 && g.code == 'K') return "LYS";
  // A deprotonated cysteine found bridged is named by its bridge.
  if (std::strncmp(g.resName, "CYM", 3) == 0 && g.code == 'C' && !(g.flags & kGroupDisulfide)) return "CYS";
  return nullptr;
}

char FixedHisTautomer(const GroupRecord& g) {
  if (std::strncmp(g.resName, "HID", 3) == 0) return 'A';
  if (std::strncmp(g.resName, "HIE", 3) == 0) return 'B';
  if (std::strncmp(g.resName, "HIP", 3) == 0) return 'H';
  return 0;
}

char HisTautomer(const GroupRecord& g) {
  if (const char fixed = FixedHisTautomer(g)) return fixed;
  return g.resName[3] == 'B' || g.resName[3] == 'H' ? g.resName[3] : 'A';
}

TerminalCharges TerminalChargesOfSet(int chargeSet) {
  switch (chargeSet) {
    case 2: return {0.0f, 1.0f, 0.0f, 0.0f, -0.5f};
    case 3: return {0.33f, -0.32f, 0.33f, 0.1f, -0.55f};
    case 4: return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The force field's own NH3+ and COO- termini: each terminus carries a
    // whole charge (+1, -1).
    default: return {0.248f, 0.129f, 0.127f, 0.27f, -0.635f};
  }
}

void FreeTopologies() {
  gTopologies.clear();
  for (int l = 0; l < kMaxLayers; ++l) {
    LayerRecord& L = gLayer[l];
    if (L.groups.empty()) continue;
    L.flags |= kLayerRebuildTopologies;
    for (auto& g : L.groups) g->topology = kNoTopology;
  }
}

void ReleaseAssignmentData() {
  ReleaseBondedParams();
  for (Topology& t : gTopologies) {
    t.charges.clear();
    t.charges.shrink_to_fit();
    t.ffTypes.clear();
    t.ffTypes.shrink_to_fit();
    t.exclusionLists.clear();
    t.exclusionLists.shrink_to_fit();
  }
}

char ChooseHisTautomer(int layer, int group) {
  const LayerRecord& L = gLayer[layer];
  const GroupRecord& G = *L.groups[group];
  if (G.atomCount < 10) return 'A';
  auto score = [&](int n, int b, int c) {
    const Point3 pn(G.atom(n)), pb(G.atom(b)), pc(G.atom(c));
    Point3 h1, h2;
    if (PlaceAtomTwoAngles(h1, h2, pn, pb, pc, 1.0, 126.0, 126.0) == 0)
      return std::max(ScoreHydrogenPosition(layer, group, n, h1, true), ScoreHydrogenPosition(layer, group, n, h2, true));
    if (IsUnplaced(h1.x)) return -1e9;
    const Point3 h = PlaceAtomOnBisector(pn, pb, pc, 1.0, ComputeBondAngle(pb, pn, pc));
    return ScoreHydrogenPosition(layer, group, n, h, true);
  };
  const double nd1 = score(6, 5, 8);
  const double ne2 = score(9, 8, 7);
  return ne2 > nd1 ? 'B' : 'A';
}

void AssignProtonationNames(int layer, std::vector<int>* retautomerised) {
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // The single-atom metal groups a free cysteine may bind.
  std::vector<int> metals;
  for (int i = 0; i < n; ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.code <= 'Y' || g.atomCount != 1 || L.atomInfos[i].empty()) continue;
    const char* a = L.atomInfos[i][0].name;
    if (std::strncmp(a, "FE", 2) == 0 || std::strncmp(a, "ZN", 2) == 0 || std::strncmp(a, "HG", 2) == 0 ||
        std::strncmp(a + 1, "FE", 2) == 0 || std::strncmp(a + 1, "ZN", 2) == 0 || std::strncmp(a + 1, "HG", 2) == 0)
      metals.push_back(i);
  }
  // The ring hydrogens of each histidine the model holds (1 on ND1, 2 on
  // NE2): they say its tautomer.
  std::vector<uint8_t> ringHydrogens(static_cast<size_t>(n), 0);
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < static_cast<uint32_t>(n) && L.groups[h.group]->code == 'H' && (h.atom == 6 || h.atom == 9) &&
        !IsUnplaced(h.coords[0]))
      ringHydrogens[h.group] |= h.atom == 6 ? 1 : 2;
  for (int i = 0; i < n; ++i) {
    GroupRecord& g = *L.groups[i];
    std::vector<AtomInfo>& infos = L.atomInfos[i];
    if (g.code > 'Y' || (g.flags & (kGroupHHT | kGroupOXT))) {
      if (g.hydrogenCount != 0) ResizeGroupAtoms(g, infos, g.atomCount, 0);
      continue;
    }
    // AMBER's protonation states keep their names; their hydrogens are
    // those of the state's topology.
    if (ProtonationTopology(g)) {
      g.resName[3] = 0;
      const std::vector<const char*> extra = ProtonationHydrogens(g);
      const int hydrogens = 1 + static_cast<int>(extra.size());
      if (g.hydrogenCount != hydrogens) ResizeGroupAtoms(g, infos, g.atomCount, hydrogens);
      for (int h = 0; h < hydrogens; ++h) {
        AtomInfo& info = infos[g.atomCount + h];
        std::memcpy(info.name, h == 0 ? " H  " : extra[h - 1], 5);
        info.element = kElementH;
      }
      continue;
    }
    // Other force fields' names of bridge states (CYX) take the amino
    // acid's own name; HID, HIE and HIP keep theirs.
    const int aa = FindAminoAcidByCode(g.code);
    if (aa >= 0 && std::strncmp(g.resName, AminoAcidTable[aa].name, 3) != 0 && !(g.code == 'H' && FixedHisTautomer(g))) {
      std::memcpy(g.resName, AminoAcidTable[aa].name, 3);
      g.resName[3] = 0;
    }
    char name[5] = {g.resName[0], g.resName[1], g.resName[2], g.resName[3], 0};
    if (!name[3]) name[3] = ' ';
    const bool cys = std::strncmp(g.resName, "CYS", 3) == 0 && g.code == 'C';
    if (cys && (g.flags & kGroupDisulfide)) {
      name[3] = g.disulfidePartner > i ? '1' : '2';
    } else if (cys) {
      g.flags &= ~kGroupMetalCys;
      if (g.atomCount > 5 && !IsUnplaced(g.atom(5)[0]))
        for (int m : metals) {
          const Point3 d = Point3(L.groups[m]->atom(0)) - Point3(g.atom(5));
          if (Dot(d, d) < 6.0025) g.flags |= kGroupMetalCys;
        }
      name[3] = (g.flags & kGroupMetalCys) ? ' ' : 'H';
    } else if (g.code == 'K') {
      name[3] = 'H';
    } else if (g.code == 'H' && g.atomCount >= 10) {
      // A tautomer the file names (HID, HIE, HIP) stays as named; the name
      // stays too, so that a later assignment keeps it.
      const char fixed = FixedHisTautomer(g);
      const uint8_t ring = ringHydrogens[i];
      const char c = fixed ? fixed : ring == 3 ? 'H' : ring == 2 ? 'B' : ring == 1 ? 'A' : ChooseHisTautomer(layer, i);
      if (fixed) {
        name[3] = ' ';
      } else {
        if (name[3] != c) {
          L.flags |= kLayerRebuildTopologies;
          // The ring hydrogen sits on the nitrogen of the former tautomer.
          if (retautomerised) retautomerised->push_back(i);
        }
        name[3] = c;
      }
    }
    if (name[3] == ' ' && !cys) name[3] = 0;
    std::memcpy(g.resName, name, 4);
    g.resName[4] = 0;
    int hydrogens = aa >= 0 ? AminoAcidTable[aa].hydrogenCount : 0;
    if (cys && (g.flags & (kGroupDisulfide | kGroupMetalCys))) hydrogens = 1;
    const char tautomer = g.code == 'H' ? HisTautomer(g) : 0;
    if (tautomer == 'H' && hydrogens == 2) hydrogens = 3;
    if (g.code == 'X') hydrogens = 0;
    if (g.hydrogenCount != hydrogens) {
      ResizeGroupAtoms(g, infos, g.atomCount, hydrogens);
      if (aa >= 0)
        for (int h = 0; h < hydrogens; ++h) {
          AtomInfo& info = infos[g.atomCount + h];
          std::memcpy(info.name, AminoAcidTable[aa].atoms[AminoAcidTable[aa].sideChainCount + h].name, 4);
          info.name[4] = 0;
          info.element = kElementH;
        }
    }
    if (g.code == 'H' && g.hydrogenCount >= 2 && static_cast<int>(infos.size()) > 11) {
      infos[11].name[2] = tautomer == 'B' ? 'E' : 'D';
      infos[11].name[3] = tautomer == 'B' ? '2' : '1';
      if (tautomer == 'H' && g.hydrogenCount >= 3 && static_cast<int>(infos.size()) > 12) {
        std::memcpy(infos[12].name, " HE2", 5);
        infos[12].element = kElementH;
      }
    }
  }
}

void BuildAtomPairList(int layer, int group, int atom, int nextAmideH, const std::vector<int16_t>& exclusions,
                       bool peptideLink) {
  LayerRecord& L = gLayer[layer];
  std::vector<int32_t>& list = L.atomInfos[group][atom].exclusions;
  list.clear();
  int kind = 0;
  for (int16_t e : exclusions) {
    if (e == kEndOfList) {
      if (++kind == 2) break;
      continue;
    }
    list.insert(list.end(), {group, e, kind});
  }
  const int next = group + 1;
  switch (peptideLink ? atom : -1) {
    case 1:
    case 3:
      list.insert(list.end(), {next, 0, 0, next, 1, 1});
      break;
    case 2:
      list.insert(list.end(), {next, 0, 0, next, 1, 0, next, 2, 1, next, 4, 1});
      if (nextAmideH != kEndOfList) list.insert(list.end(), {next, nextAmideH, 0});
      break;
    case 4:
      list.insert(list.end(), {next, 0, 1});
      break;
    default:
      break;
  }
  list.shrink_to_fit();
}

void SortPairLists(int layer) {
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<std::array<int32_t, 3>> entries;
  for (int g = 0; g < n; ++g)
    for (AtomInfo& info : L.atomInfos[g]) {
      std::vector<int32_t>& list = info.exclusions;
      if (list.empty()) continue;
      entries.clear();
      for (size_t e = 0; e + 2 < list.size(); e += 3) {
        const int32_t pg = list[e], pa = list[e + 1];
        if (pg < 0 || pg >= n || pa < 0 || pa >= GroupAtoms(L, pg)) continue;
        entries.push_back({pg, pa, list[e + 2]});
      }
      // Skipped before 1-4 for one partner: the first entry of a partner wins.
      std::stable_sort(entries.begin(), entries.end());
      list.clear();
      for (size_t e = 0; e < entries.size(); ++e) {
        if (e > 0 && entries[e][0] == entries[e - 1][0] && entries[e][1] == entries[e - 1][1]) continue;
        list.insert(list.end(), entries[e].begin(), entries[e].end());
      }
      list.shrink_to_fit();
    }
}

std::string GroupTopologyKey(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return {};
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // A residue shares an entry only with residues that have the same atoms
  // and the same neighbours: a chain's first or last residue reads terms
  // without the links that an interior one of the same name has.
  auto linkable = [&](int o) {
    if (o < 0 || o >= n) return false;
    const GroupRecord& O = *L.groups[o];
    return !(O.flags & kGroupHHT) && ((O.flags & kGroupOXT) ? o > group : O.code >= 'A' && O.code <= 'Y');
  };
  return AtomNames(L, group) + (linkable(group - 1) ? '-' : '.') + (linkable(group + 1) ? '+' : '.');
}

int AssignTopologies(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  if (TopologiesCurrent(L)) return 0;
  // Asked for by the model's edits alone, not by a change of its residues.
  const bool editsAlone = !(L.flags & kLayerRebuildTopologies);
  if (!gForceFieldParams.bondsLoaded) LoadBondParams();
  if (!gForceFieldParams.anglesLoaded) LoadAngleParams();
  if (!gForceFieldParams.impropersLoaded) LoadImproperParams();
  if (!gForceFieldParams.torsionsLoaded) LoadTorsionParams();
  // The tautomer choice and the placements below score hydrogen positions.
  HydrogenScoringGrid scoring(layer);
  std::vector<int> retautomerised;
  AssignProtonationNames(layer, &retautomerised);
  const TerminalCharges q = TerminalChargesOfSet(gChargeSet);

  // Errors: one line per distinct message, with the number of groups.
  std::vector<std::string> messages;
  std::map<std::string, int> repeats;
  std::vector<std::string> readErrors;
  gTopologyErrors = &readErrors;
  auto flushErrors = [&] {
    for (const std::string& m : readErrors)
      if (repeats[m]++ == 0) messages.push_back(m);
    readErrors.clear();
  };
  auto error = [&](const std::string& m) {
    readErrors.push_back(m);
    flushErrors();
  };

  for (auto& infos : L.atomInfos)
    for (AtomInfo& info : infos) {
      info.exclusions.clear();
      info.exclusions.shrink_to_fit();
    }
  FreeTopologies();

  const int n = L.groupCount();
  std::map<std::string, int> failedNames;  // residue names whose file failed: the error repeats
  bool tableFull = false;
  for (int g = 0; g < n; ++g) {
    GroupRecord& G = *L.groups[g];
    if (OnUnlinkedModifiedResidue(L, g)) continue;
    const std::string name = TopologyName(L, g);
    const bool special = IsHht(G) || IsOxt(G) || (G.flags & kGroupDisulfide) ||
                         (g + 1 < n && IsOxt(*L.groups[g + 1])) ||
                         (g > 0 && (IsHht(*L.groups[g - 1]) || IsOxt(*L.groups[g - 1])));
    if (auto f = failedNames.find(name); f != failedNames.end() && !special) {
      readErrors.push_back(messages[f->second]);
      flushErrors();
      continue;
    }
    const std::string names = GroupTopologyKey(layer, g);
    int entry = -1;
    if (!special)
      for (size_t t = 0; t < gTopologies.size() && entry < 0; ++t)
        if (gTopologies[t].name == name && gTopologies[t].read && gTopologies[t].atomNames == names)
          entry = static_cast<int>(t);
    if (entry < 0) {
      if (gTopologies.size() >= kTopologyTableLimit) {
        if (!tableFull) ShowAlert("Can't load more topologies");
        tableFull = true;
        continue;
      }
      Topology t;
      t.name = name;
      if (ReadTopology(layer, g, t) != 0) {
        const size_t before = messages.size();
        flushErrors();
        if (!special && messages.size() > before) failedNames[name] = static_cast<int>(messages.size() - 1);
        continue;
      }
      if (t.atomCount != GroupAtoms(L, g)) {
        error("WARNING ATOM COUNT PROBLEM for " + name + ": the group holds atoms its topology lacks");
        continue;
      }
      t.atomNames = names;
      if (special && !t.name.empty()) t.name[0] = static_cast<char>(t.name[0] + 32);
      gTopologies.push_back(std::move(t));
      entry = static_cast<int>(gTopologies.size() - 1);
    }
    Topology& T = gTopologies[entry];
    G.topology = entry;
    const int nextAmideH = g + 1 < n ? AmideHydrogen(*L.groups[g + 1]) : kEndOfList;
    // The peptide-link pairs reach only a next amino acid or terminal oxygen.
    const bool linked = g + 1 < n && (IsAminoAcid(*L.groups[g + 1]) || IsOxt(*L.groups[g + 1]));
    const int count = GroupAtoms(L, g);
    for (int a = 0; a < count; ++a) {
      AtomInfo& info = L.atomInfos[g][a];
      info.charge = a < static_cast<int>(T.charges.size()) ? T.charges[a] : 0.0f;
      info.ffType = a < static_cast<int>(T.ffTypes.size()) ? T.ffTypes[a] : 0;
      info.exclusions.clear();
      if (!IsHht(G) && a < static_cast<int>(T.exclusionLists.size()))
        BuildAtomPairList(layer, g, a, nextAmideH, T.exclusionLists[a], linked);
    }
    // Pairs across residues.
    if (G.code == 'P' && g > 0 && !IsHht(*L.groups[g - 1]) && !IsOxt(*L.groups[g - 1]) &&
        IsAminoAcid(*L.groups[g - 1])) {
      AddPair(L, g - 1, 2, g, 5, 1);
      AddPair(L, g - 1, 2, g, 6, 0);
      AddPair(L, g - 1, 3, g, 6, 1);
      AddPair(L, g - 1, 1, g, 6, 1);
    } else if ((G.flags & kGroupDisulfide) && G.disulfidePartner > g && G.disulfidePartner < n) {
      const int p = G.disulfidePartner;
      AddPair(L, g, 5, p, 5, 0);
      AddPair(L, g, 5, p, 4, 0);
      AddPair(L, g, 5, p, 1, 1);
      AddPair(L, g, 4, p, 5, 0);
      AddPair(L, g, 4, p, 4, 1);
      AddPair(L, g, 1, p, 5, 1);
    } else if (IsHht(G) && g + 1 < n) {
      AddPair(L, g, 0, g, 1, 0);
      for (int a = 0; a < 2; ++a) {
        AddPair(L, g, a, g + 1, 0, 0);
        AddPair(L, g, a, g + 1, 1, 0);
        AddPair(L, g, a, g + 1, nextAmideH, 0);
        if (L.groups[g + 1]->code == 'P') AddPair(L, g, a, g + 1, 6, 0);  // CD, bonded to N as well
      }
    }
  }
  // Terminal fix-ups.
  for (int g = 0; g < n; ++g) {
    GroupRecord& G = *L.groups[g];
    if (OnUnlinkedModifiedResidue(L, g)) continue;
    auto set = [&](int group, int atom, float charge, int type) {
      if (group < 0 || group >= n || atom < 0 || atom >= GroupAtoms(L, group)) return;
      L.atomInfos[group][atom].charge = charge;
      L.atomInfos[group][atom].ffType = type;
    };
    if (IsOxt(G) && g > 0) {
      set(g, 0, q.carboxylO, 2);
      set(g - 1, 2, q.carboxylC, 11);
      set(g - 1, 3, q.carboxylO, 2);
    } else if (IsHht(G) && g + 1 < n && L.groups[g + 1]->code == 'P') {
      // NH2+ of a proline: the terminus's charge on N and two hydrogens
      // (N 0.2 and H 0.4 in the force field's own set); N is an NT.
      const float total = 3 * q.amineH + q.terminalN + q.terminalCA;
      const float h = q.amineH == 0 ? 0.0f : 0.4f;
      set(g, 0, h, 18);
      set(g, 1, h, 18);
      set(g + 1, 0, total - 2 * h, 6);
    } else if (IsHht(G) && g + 1 < n) {
      set(g, 0, q.amineH, 18);
      set(g, 1, q.amineH, 18);
      set(g + 1, 0, q.terminalN, 7);
      // CA keeps its residue's type (CH2 for a glycine).
      if (g + 1 < n && GroupAtoms(L, g + 1) > 1)
        set(g + 1, 1, q.terminalCA, L.atomInfos[g + 1][1].ffType);
      set(g + 1, AmideHydrogen(*L.groups[g + 1]), q.amineH, 18);
    }
    if (G.topology == kNoTopology) continue;
    Topology& T = gTopologies[G.topology];
    const std::string name(G.resName, strnlen(G.resName, 4));
    if (g + 1 < n && IsOxt(*L.groups[g + 1]) && IsAminoAcid(G)) {
      const bool ok = RecodeBond(T, 2, 0, 3, 0, 5) && RecodeBond(T, 2, 0, 0, 1, 5) &&
                      RecodeAngle(T, 2, 1, 0, 0, 1, 21) && RecodeAngle(T, 2, 1, 0, 3, 0, 21) &&
                      RecodeAngle(T, 2, 3, 0, 0, 1, 37);
      if (!ok) {
        error("Bond or angle towards the terminal oxygen not found in the topology of " + name + " " +
              G.resNumText + ": the residue is left without topology");
        G.topology = kNoTopology;
        continue;
      }
      AddPair(L, g, 4, g + 1, 0, 1);
      AddPair(L, g, 0, g + 1, 0, 1);
    }
    if (g > 0 && IsHht(*L.groups[g - 1]) && IsAminoAcid(G) && G.code != 'P') {
      if (!RecodeAngle(T, 0, AmideHydrogen(G), 0, 1, 0, 10)) {
        error("Angle H-N-CA not found in the topology of " + name + " " + G.resNumText +
              ": the residue is left without topology");
        G.topology = kNoTopology;
      }
    }
  }
  SortPairLists(layer);
  // A chain start whose N can carry no N-terminal group (a lactam's, in its
  // ring) has none: its N keeps the charge of an amide.
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (!IsAminoAcidGroup(G) || (G.flags & kGroupLinkedPrev) || (g > 0 && IsHht(*L.groups[g - 1])) ||
        TakesNTerminalGroup(L, g))
      continue;
    error("No N-terminal group for " + std::string(G.resName, strnlen(G.resName, 4)) + " " + G.chain + " " +
          G.resNumText + ": its N closes a ring and is no amine");
  }
  // Residues with atoms that have no position: said before any energy, as
  // those atoms take part in no term.
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (G.topology == kNoTopology) continue;
    std::string missing;
    for (int a = 0; a < std::min<int>(G.atomCount, GroupAtoms(L, g)); ++a)
      if (IsUnplaced(G.atom(a)[0]) || IsUnplaced(G.atom(a)[1]) || IsUnplaced(G.atom(a)[2])) {
        std::string atom(L.atomInfos[g][a].name, strnlen(L.atomInfos[g][a].name, 4));
        atom.erase(0, atom.find_first_not_of(' '));
        atom.erase(atom.find_last_not_of(' ') + 1);
        missing += " " + atom;
      }
    if (!missing.empty())
      error("Missing atoms in " + std::string(G.resName, strnlen(G.resName, 4)) + " " + G.chain + " " +
            G.resNumText + ":" + missing + " (left out of every energy term)");
  }
  gTopologyErrors = nullptr;
  // A histidine whose tautomer changed gets its hydrogens placed anew (in
  // its slots; the model's own hydrogens stay as they are).
  for (int g : retautomerised)
    if (L.groups[g]->topology != kNoTopology && L.groups[g]->hydrogenCount > 1) PlaceGroupHydrogens(layer, g);

  std::vector<std::string> errors;
  for (const std::string& m : messages) {
    const int times = repeats[m];
    errors.push_back(times > 1 ? m + "  (" + std::to_string(times) + " groups)" : m);
  }
  // The errors the layer's last assignment showed are not shown again by
  // one its edits alone asked for: a loop list's sort assigns again after
  // every candidate it builds.
  static int shownFor = -1;
  const bool shown = editsAlone && shownFor == layer && errors == gLastAssignmentErrors;
  shownFor = layer;
  gLastAssignmentErrors = std::move(errors);
  if (!shown) gLastErrorListPath.clear();
  if (!shown && !gLastAssignmentErrors.empty()) {
    gLastErrorListPath = WriteErrorList(gLastAssignmentErrors);
    if (!gLastErrorListPath.empty() && gServices.OpenTextWindow(gLastErrorListPath) != 0)
      ShowAlert("Warning: some topologies were not assigned. Details can be found in the file: " + gLastErrorListPath);
  }
  ReleaseAssignmentData();
  L.flags &= ~kLayerRebuildTopologies;
  L.topologiesAt = L.edits;
  return 0;
}
