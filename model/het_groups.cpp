// HET groups, CONECT bonds and residue links. HET atoms keep the file's order
// and names; their elements come from the element columns or the atom name;
// their bonds come from CONECT records (inside a group, or to the partner
// atom within 2.1, 2.35, 2.5 or 2.8 A), or by distance when a
// group has too few. After a load, polar hydrogens get their carrier atoms,
// consecutive residues and nucleotides are linked, and HET groups with a
// peptide backbone linked to their neighbours become modified amino acids.
// + CONECT serials are looked up in a sorted index, distance bonds and
//   hydrogen carriers through a cell list, so big groups load in linear time;
//   a group whose atoms are piled on one another is left unbonded, noted;
// + element columns 77-78 type HET atoms when present;
// + alternate conformers after the first of an atom name are left out;
// + a bond is never stored twice (either direction inside a group);
// + a CONECT partner bonds to the atom the record names (found by the
//   file's atom order in a HET group, by its name in a residue); only an
//   atom that cannot be told bonds every atom of its group within reach;
// + swapping atoms renumbers the bonds of other groups into the group and the
//   carriers of its hydrogens too;
// + a HET group becomes a modified amino acid only when it has N, CA, C, O;
// + chain links and pseudo-groups: a pair is linked only when both groups are
//   amino acids (or both nucleotides) with the atoms the link reads;
// + the fractional block's box is taken after conversion to Cartesian;
// + an atom at 9999.999 has no place, as in a residue, and a hydrogen there
//   is none of the hydrogen table's.
#include "model/het_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/hbond_typing.h"
#include "model/hydrogen_names.h"
#include "model/layer_geometry.h"
#include "model/load_state.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

constexpr int kSmallGroup = 48;        // all pairs below this, a cell list above

bool IsSolventName(const char* resName) {
  return std::memcmp(resName, "SOL", 3) == 0 || std::memcmp(resName, "HOH", 3) == 0 ||
         std::memcmp(resName, "WAT", 3) == 0;
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Element and donor/acceptor bits of a HET atom.
void TypeHetAtom(AtomInfo& info, const char* name, const char* elementColumns) {
  info.hbondBits = 0;
  if (elementColumns[0]) {
    char e1 = elementColumns[0], e2 = elementColumns[1] ? elementColumns[1] : ' ';
    int element = LookupElement(e1, e2);
    if (element > 0) {
      info.element = element;
      // Only N, O and S take part in H-bonds: sodium ("NA") is no aromatic
      // nitrogen, nickel no nitrogen.
      if (e2 == ' ') ClassifyHBondAtom(info.hbondBits, e1, '_');
      return;
    }
  }
  char c1 = name[0], c2 = name[1];
  static const char* kTwoLetter[] = {"CA", "FE", "SE", "MG", "CL", "MN", "ZN", "CU"};
  for (const char* two : kTwoLetter) {
    if (c1 == two[0] && c2 == two[1]) {
      info.element = LookupElement(c1, c2);
      ClassifyHBondAtom(info.hbondBits, c1, c2);
      return;
    }
  }
  if (c2 == 'H' && IsUpper(c1)) {
    info.element = LookupElement(c1, ' ');
    ClassifyHBondAtom(info.hbondBits, c1, '_');
  } else {
    info.element = LookupElement(c2, ' ');
    ClassifyHBondAtom(info.hbondBits, c2, '_');
  }
}

void SetHetNumberText(GroupRecord& g, const ParsedAtom& atom) {
  std::memset(g.resNumText, 0, sizeof g.resNumText);
  int out = 0;
  for (int i = 0; i < 4; ++i)
    if (atom.resNum[i] != ' ' && atom.resNum[i] != '\0') g.resNumText[out++] = atom.resNum[i];
  if (out == 0) std::memcpy(g.resNumText, "   ", 3);
  g.insertionCode = atom.insertion;
}

bool SameHetGroup(const ParsedAtom& a, const ParsedAtom& b) {
  return a.chain == b.chain && a.insertion == b.insertion && std::memcmp(a.record, b.record, 6) == 0 &&
         std::memcmp(a.resName, b.resName, 3) == 0 && std::memcmp(a.resNum, b.resNum, 4) == 0;
}

uint32_t PackName(const char* n) {
  return static_cast<uint32_t>(static_cast<unsigned char>(n[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(n[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(n[2])) << 8 | static_cast<unsigned char>(n[3]);
}

void SortSerials() {
  if (gLoad.serialsSorted) return;
  std::stable_sort(gLoad.serials.begin(), gLoad.serials.end(),
                   [](const SerialEntry& a, const SerialEntry& b) { return a.serial < b.serial; });
  gLoad.serialsSorted = true;
}

// The entries of one serial, in the order the atoms were read.
std::pair<const SerialEntry*, const SerialEntry*> SerialsOf(int serial) {
  SortSerials();
  auto range = std::equal_range(gLoad.serials.begin(), gLoad.serials.end(), SerialEntry{serial, 0, 0},
                                [](const SerialEntry& a, const SerialEntry& b) { return a.serial < b.serial; });
  return {gLoad.serials.data() + (range.first - gLoad.serials.begin()),
          gLoad.serials.data() + (range.second - gLoad.serials.begin())};
}

uint64_t BondKey(uint32_t atom, uint32_t partnerAtom, uint32_t partnerGroup) {
  return (static_cast<uint64_t>(partnerGroup) << 40) ^ (static_cast<uint64_t>(atom) << 20) ^ partnerAtom;
}

bool HasEntry(int layer, int group, uint32_t atom, uint32_t partnerAtom, uint32_t partnerGroup) {
  const GroupRecord& g = *gLayer[layer].groups[group];
  if (g.bonds.size() < 32 || atom >= (1u << 20) || partnerAtom >= (1u << 20)) {
    for (const GroupBond& b : g.bonds)
      if (b.atom == atom && b.partnerAtom == partnerAtom && b.partnerGroup == partnerGroup) return true;
    return false;
  }
  auto& set = gLoad.bondSets[static_cast<int>(layer * (1 << 26) + group)];
  if (set.size() != g.bonds.size()) {
    set.clear();
    for (const GroupBond& b : g.bonds) set.insert(BondKey(b.atom, b.partnerAtom, b.partnerGroup));
  }
  return set.count(BondKey(atom, partnerAtom, partnerGroup)) != 0;
}

void NoteBondAdded(int layer, int group) {
  auto it = gLoad.bondSets.find(static_cast<int>(layer * (1 << 26) + group));
  if (it == gLoad.bondSets.end()) return;
  const GroupBond& b = gLayer[layer].groups[group]->bonds.back();
  it->second.insert(BondKey(b.atom, b.partnerAtom, b.partnerGroup));
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// The three 9999.999 the writer gives an atom without a place.
bool WrittenWithoutPlace(const double* p) {
  for (int k = 0; k < 3; ++k)
    if (!(p[k] > 9999.98 && p[k] < 10000.0)) return false;
  return true;
}

double Dist2(const double* a, const double* b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Pairs (i < j) of a group's atoms within `limit`, in any order. Returns
// false when the atoms are so crowded that the search would not end in
// reasonable time (then `pairs` is incomplete).
bool PairsWithin(const GroupRecord& g, double limit, std::vector<std::pair<int, int>>& pairs) {
  const int n = g.atomCount;
  const double limit2 = limit * limit;
  if (n <= kSmallGroup) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (Placed(g.atom(i)) && Placed(g.atom(j)) && Dist2(g.atom(i), g.atom(j)) <= limit2) pairs.emplace_back(i, j);
    return true;
  }
  SpatialGrid grid;
  BuildSpatialGrid(grid, g.coords.data(), static_cast<uint32_t>(n), limit);
  long budget = 256L * n + 1000000L;
  bool crowded = false;
  for (int i = 0; i < n && !crowded; ++i) {
    const double* p = g.atom(i);
    if (!Placed(p)) continue;
    VisitPointsWithin(grid, p, limit, [&](uint32_t j, double) {
      if (--budget < 0) {
        crowded = true;
        return false;
      }
      if (static_cast<int>(j) > i) pairs.emplace_back(i, static_cast<int>(j));
      return true;
    });
  }
  return !crowded;
}

// Fractional to Cartesian coordinates of a cell: a along x, b in the x-y
// plane, c making the cell right-handed.
void FractionalToCartesianInCell(const double cell[6], const double f[3], double out[3]) {
  const double d = 3.141592653589793 / 180.0;
  double ca = std::cos(cell[3] * d), cb = std::cos(cell[4] * d), cg = std::cos(cell[5] * d), sg = std::sin(cell[5] * d);
  double cx = cb, cy = sg != 0 ? (ca - cb * cg) / sg : 0;
  double cz2 = 1 - cx * cx - cy * cy;
  double cz = cz2 > 0 ? std::sqrt(cz2) : 0;
  out[0] = cell[0] * f[0] + cell[1] * cg * f[1] + cell[2] * cx * f[2];
  out[1] = cell[1] * sg * f[1] + cell[2] * cy * f[2];
  out[2] = cell[2] * cz * f[2];
}

}  // namespace

// ---------------------------------------------------------------------------

void TrimHetAtomName(char* name) {
  if (name[0] == ' ' && name[1] == ' ') {
    name[0] = ' ';
    name[1] = name[2];
    name[2] = name[3];
    name[3] = ' ';
  }
}

bool AddGroupBond(int layer, int group, uint32_t atom, uint32_t partnerAtom, uint32_t partnerGroup) {
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return false;
  if (HasEntry(layer, group, atom, partnerAtom, partnerGroup)) return false;
  if (partnerGroup == static_cast<uint32_t>(group) && HasEntry(layer, group, partnerAtom, atom, partnerGroup)) return false;
  GroupBond b;
  b.atom = atom;
  b.partnerAtom = partnerAtom;
  b.partnerGroup = partnerGroup;
  L.groups[group]->bonds.push_back(b);
  NoteBondAdded(layer, group);
  return true;
}

int BuildHetGroup(const ParsedAtom& first, bool keep) {
  LayerRecord& L = gLayer[gLoad.layer];
  int index = -1;
  GroupRecord* g = nullptr;
  std::vector<AtomInfo>* infos = nullptr;
  const bool solvent = IsSolventName(first.resName);
  if (keep) {
    index = AppendLoadGroup();
    g = L.groups[index].get();
    infos = &L.atomInfos[index];
    uint32_t flags = kGroupShown | kGroupSideChainShown | kGroupPolarSideChain;
    if (solvent) {
      if (!gLoadShowSolvent) flags &= ~kGroupShown;
      flags |= kGroupSolvent;
    }
    InitGroupHeader(*g, flags, first.serial, first.chain, first.resName, "   ", kHetCode, gLoad.defaultColor);
    SetHetNumberText(*g, first);
  }
  std::unordered_set<uint32_t> names;  // of the atoms stored, once an alternate conformer shows up
  bool tracking = false;
  ParsedAtom atom = first;
  int n = 0;
  for (;;) {
    if (keep) {
      TrimHetAtomName(atom.name);
      bool alternate = false;
      if (atom.altLoc != ' ' && !tracking) {
        tracking = true;
        for (int i = 0; i < n; ++i) names.insert(PackName((*infos)[i].name));
      }
      if (tracking) alternate = atom.altLoc != ' ' && names.count(PackName(atom.name)) != 0;
      if (alternate) LeaveOutAlternateAtom(atom);
      if (!alternate) {
        // An atom at 9999.999 is one without a place, written so by a raw
        // sequence (a water or ligand its threading parked): read as one
        // there, it would stand kilometres away in the layer read back.
        const bool unplaced = WrittenWithoutPlace(atom.position);
        if (unplaced) {
          atom.position[0] = atom.position[1] = atom.position[2] = kNoPosition;
          LogLoadLine("Atom: %.4s for residue %s %s of chain '%c' was treated as missing (coord = 9999.99)\n",
                      atom.name, g->resName, g->resNumText, g->chain);
        }
        g->coords.insert(g->coords.end(), atom.position, atom.position + 3);
        ExtendLoadBox(atom.position);
        AtomInfo info;
        std::memcpy(info.name, atom.name, 4);
        info.name[4] = '\0';
        info.bfactor = atom.bfactor;
        info.occupancy = atom.occupancy;
        TypeHetAtom(info, atom.name, atom.element);
        if (info.element == kElementH && !unplaced) {
          PolarHydrogen h;
          h.group = static_cast<uint32_t>(index);
          h.atom = 0;
          std::memcpy(h.name, atom.name, 5);
          h.bfactor = atom.bfactor;
          h.occupancy = atom.occupancy;
          std::memcpy(h.coords, atom.position, sizeof h.coords);
          L.polarHydrogens.push_back(h);
        }
        infos->push_back(std::move(info));
        RecordSerial(atom.serial, index, n);
        if (tracking) names.insert(PackName(atom.name));
        ++n;
      }
    }
    ParsedAtom nextAtom;
    if (ParseAtomLine(nextAtom) == 1) break;
    if (!IsAtomRecord(gLoad.line) || !SameHetGroup(first, nextAtom)) break;
    atom = nextAtom;
  }
  if (!keep) return 0;
  g->atomCount = n;
  g->hydrogenCount = 0;
  gLoad.hetList.push_back(index);
  gLoad.fileGroups.push_back(index);
  return n;
}

int ReadFractionalBlock(const double cell[6]) {
  LayerRecord& L = gLayer[gLoad.layer];
  const int index = AppendLoadGroup();
  GroupRecord& g = *L.groups[index];
  std::vector<AtomInfo>& infos = L.atomInfos[index];
  InitGroupHeader(g, kGroupShown | kGroupSideChainShown | kGroupPolarSideChain, 0, ' ', "FRC", "  1", kHetCode,
                  gLoad.defaultColor);
  std::strcpy(g.resNumText, "1");
  int n = 0;
  do {
    std::string_view line = gLoad.line;
    if (line.starts_with("END")) break;
    std::string text(line.substr(0, 1024));
    size_t open = text.find('(');
    while (open != std::string::npos) {
      size_t close = text.find(')', open);
      size_t end = close == std::string::npos ? text.size() : close + 1;
      for (size_t k = open; k < end; ++k) text[k] = ' ';
      open = text.find('(', end);
    }
    double f[3];
    if (text.size() < 4 || std::sscanf(text.c_str() + 3, "%lf %lf %lf", &f[0], &f[1], &f[2]) != 3 ||
        !std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2]))
      continue;
    char s1 = line.size() > 0 ? line[0] : ' ';
    char s2 = line.size() > 1 ? line[1] : ' ';
    if (s2 == '(' || s2 == ' ') s2 = ' ';
    AtomInfo info;
    std::memcpy(info.name, s2 == ' ' ? " ?  " : "??  ", 5);
    if (s2 == ' ') info.name[1] = s1;
    else {
      info.name[0] = s1;
      info.name[1] = s2;
    }
    info.element = LookupElement(s1, s2);
    ClassifyHBondAtom(info.hbondBits, s1, s2 == ' ' ? '_' : s2);
    info.bfactor = 0;
    info.occupancy = 100;
    double p[3];
    FractionalToCartesianInCell(cell, f, p);
    StorePoint(p, MapPointToFrame(p[0], p[1], p[2], L.frame));
    g.coords.insert(g.coords.end(), p, p + 3);
    ExtendLoadBox(p);
    infos.push_back(std::move(info));
    ++n;
  } while (ReadLoadLine());
  g.atomCount = n;
  if (n == 0) {
    EraseGroup(L, index);
    return 0;
  }
  gLoad.hetList.push_back(index);
  gLoad.fileGroups.push_back(index);
  return n;
}

int ParseConectRecord() {
  ParsedConect c;
  if (!ParseConectColumns(gLoad.line, c) || c.partnerCount == 0) return 0;
  LayerRecord& L = gLayer[gLoad.layer];
  auto own = SerialsOf(c.serial);
  // Copy: the index may be re-sorted while bonds are made.
  std::vector<SerialEntry> sources(own.first, own.second);
  for (const SerialEntry& s : sources) {
    if (s.atom < 0 || s.group < 0 || s.group >= L.groupCount() || !IsHetGroup(*L.groups[s.group])) continue;
    for (int k = 0; k < c.partnerCount; ++k) {
      auto partner = SerialsOf(c.partners[k]);
      const SerialEntry* inside = nullptr;
      for (const SerialEntry* e = partner.first; e != partner.second; ++e)
        if (e->group == s.group && e->atom >= 0) {
          inside = e;
          break;
        }
      if (inside) {
        if (inside->atom != s.atom)
          AddGroupBond(gLoad.layer, s.group, static_cast<uint32_t>(s.atom), static_cast<uint32_t>(inside->atom),
                       static_cast<uint32_t>(s.group));
        continue;
      }
      bool bonded = false;
      for (double limit : {2.1, 2.35, 2.5, 2.8})
        if ((bonded = BondToSerialGroup(s.group, s.atom, c.partners[k], limit) == 1)) break;
      if (!bonded) ++gLoad.ignoredConect;
    }
  }
  return 0;
}

int BondToSerialGroup(int group, int atom, int partnerSerial, double limit) {
  LayerRecord& L = gLayer[gLoad.layer];
  auto partner = SerialsOf(partnerSerial);
  const SerialEntry* found = nullptr;
  for (const SerialEntry* e = partner.first; e != partner.second; ++e)
    if (e->group != group && e->group >= 0 && e->group < L.groupCount()) {
      found = e;
      break;
    }
  if (!found) return 0;
  const GroupRecord& own = *L.groups[group];
  const GroupRecord& other = *L.groups[found->group];
  if (atom < 0 || atom >= own.atomCount) return 0;
  const double* p = own.atom(atom);
  const double limit2 = limit * limit;
  bool made = false;
  auto tryAtom = [&](int j) {
    if (Placed(other.atom(j)) && Dist2(p, other.atom(j)) <= limit2) {
      AddGroupBond(gLoad.layer, group, static_cast<uint32_t>(atom), static_cast<uint32_t>(j),
                   static_cast<uint32_t>(found->group));
      made = true;
    }
  };
  // The atom the record names, where it can be told: a HET group keeps the
  // file's atom order, a residue the atom's name. Bonding every atom of the
  // partner within reach would add bonds the file never gave (an amide
  // cap's N close to the residue's O as well as its C), and the bonds would
  // grow with every save and reload.
  int named = found->atom >= 0 && found->atom < other.atomCount ? found->atom : -1;
  if (named < 0 && found->name[0] && static_cast<size_t>(found->group) < L.atomInfos.size()) {
    const std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(found->group)];
    for (int j = 0; j < other.atomCount && j < static_cast<int>(infos.size()) && named < 0; ++j)
      if (std::memcmp(infos[static_cast<size_t>(j)].name, found->name, 4) == 0) named = j;
  }
  if (named >= 0) {
    tryAtom(named);
  } else {
    for (int j = 0; j < other.atomCount; ++j) tryAtom(j);
  }
  return made ? 1 : 0;
}

int CheckConectLengths() {
  LayerRecord& L = gLayer[gLoad.layer];
  int discarded = 0;
  for (int index : gLoad.hetList) {
    GroupRecord& g = *L.groups[index];
    for (const GroupBond& b : g.bonds) {
      if (b.partnerGroup != static_cast<uint32_t>(index)) continue;
      if (b.atom >= static_cast<uint32_t>(g.atomCount) || b.partnerAtom >= static_cast<uint32_t>(g.atomCount)) continue;
      double d = std::sqrt(Dist2(g.atom(static_cast<int>(b.atom)), g.atom(static_cast<int>(b.partnerAtom))));
      if (d < 2.5) continue;
      LogLoadLine("Warning: CONECT of %5.2lf A in residue %s %s of chain '%c'\n", d, g.resName, g.resNumText, g.chain);
      if (gReconnectUnusualBonds && d >= 3.05) {
        LogLoadLine("         discarding all bonds for this group.\n");
        g.bonds.clear();
        ++discarded;
        break;
      }
    }
  }
  return discarded;
}

int BondHetGroupByDistance(int k) {
  if (k < 0 || static_cast<size_t>(k) >= gLoad.hetList.size()) return 0;
  const int layer = gLoad.layer;
  LayerRecord& L = gLayer[layer];
  const int index = gLoad.hetList[static_cast<size_t>(k)];
  GroupRecord& g = *L.groups[index];
  const std::vector<AtomInfo>& infos = L.atomInfos[index];
  if (g.bondCount() + 1 >= g.atomCount) return 0;

  std::vector<std::pair<int, int>> pairs;
  if (!PairsWithin(g, gConnectDistance, pairs)) {
    ++gLoad.crowdedGroups;
    return 0;
  }
  // Each pair once, started by its first heavy atom in the order of the
  // atoms; a hydrogen can receive a bond but never starts one.
  std::vector<std::pair<int, int>> entries;
  entries.reserve(pairs.size());
  for (auto [i, j] : pairs) {
    bool hi = infos[i].element == kElementH, hj = infos[j].element == kElementH;
    if (!hi) entries.emplace_back(i, j);
    else if (!hj) entries.emplace_back(j, i);
  }
  std::sort(entries.begin(), entries.end());
  const uint32_t own = static_cast<uint32_t>(index);
  for (auto [i, j] : entries) AddGroupBond(layer, index, static_cast<uint32_t>(i), static_cast<uint32_t>(j), own);

  // Nucleotide-like neighbours: O3' (atom 8) of one to P (atom 0) of the next.
  const double link2 = 2.1 * 2.1;
  if (index > 0 && g.atomCount >= 11 && L.groups[index - 1]->atomCount >= 11 &&
      Dist2(L.groups[index - 1]->atom(8), g.atom(0)) <= link2)
    AddGroupBond(layer, index, 0, 8, own - 1);
  if (index + 1 < L.groupCount() && g.atomCount >= 11 && L.groups[index + 1]->atomCount >= 11 &&
      Dist2(L.groups[index + 1]->atom(0), g.atom(8)) <= link2)
    AddGroupBond(layer, index, 8, 0, own + 1);
  g.bonds.shrink_to_fit();
  LogLoadLine("WARNING: bonds for %s %s of chain '%c' were generated using a %4.2fA cutoff\n", g.resName, g.resNumText,
              g.chain, gConnectDistance);
  return 3;
}

int BindHydrogens(int layer) {
  LayerRecord& L = gLayer[layer];
  const double lo2 = 0.1 * 0.1, hi2 = gConnectDistance * gConnectDistance;
  int unbound = 0;
  int gridGroup = -1;
  SpatialGrid grid;
  for (PolarHydrogen& h : L.polarHydrogens) {
    h.atom = 0;
    if (h.group >= static_cast<uint32_t>(L.groupCount())) {
      ++unbound;
      continue;
    }
    const GroupRecord& g = *L.groups[h.group];
    // A side-chain atom the file lacks still carries the hydrogens its name
    // gives it: they pin the atom when it is built, rather than standing on
    // a neighbour that happens to be near. In the program's own file every
    // hydrogen stands on the atom its name gives (the amide and N-terminal
    // ones on N): the model it was written from kept each on its carrier,
    // however near another atom an edit (a random shake) left it; so does a
    // nucleotide's there.
    const bool nucleotide = IsNucleotideGroup(g) && gLoadedOwnFile;
    if (((IsAminoAcidGroup(g) && g.code != kModifiedCode) || nucleotide) && h.group < L.atomInfos.size()) {
      int named = NamedCarrier(L.atomInfos[h.group], g.atomCount, h.name);
      const std::string_view n = TrimmedAtomName(h.name);
      if (named < 0 && gLoadedOwnFile && !nucleotide && (n == "H" || n == "HN" || IsTerminalHydrogenName(h.name)))
        named = 0;
      if (named >= 0 && (Placed(g.atom(named)) ? gLoadedOwnFile != 0 : named >= 4)) {
        h.atom = static_cast<uint32_t>(named);
        continue;
      }
    }
    int best = -1;
    double bestD = hi2;
    auto consider = [&](int i) {
      double d = Dist2(h.coords, g.atom(i));
      if (d > lo2 && d < bestD && Placed(g.atom(i))) {
        best = i;
        bestD = d;
      }
      return true;
    };
    if (g.atomCount <= kSmallGroup) {
      for (int i = 0; i < g.atomCount; ++i) consider(i);
    } else {
      if (gridGroup != static_cast<int>(h.group)) {
        BuildSpatialGrid(grid, g.coords.data(), static_cast<uint32_t>(g.atomCount), std::max(gConnectDistance, 0.5));
        gridGroup = static_cast<int>(h.group);
      }
      long budget = 4096;
      VisitPointsWithin(grid, h.coords, gConnectDistance,
                        [&](uint32_t i, double) { return --budget >= 0 && consider(static_cast<int>(i)); });
    }
    if (best < 0) ++unbound;
    else h.atom = static_cast<uint32_t>(best);
  }
  return unbound;
}

void MarkChainBreaks(int layer, bool rebuildCarbonyl) {
  LayerRecord& L = gLayer[layer];
  const bool raw = (L.flags & kLayerRawSequence) != 0;
  for (int i = 1; i < L.groupCount(); ++i) {
    GroupRecord& p = *L.groups[i - 1];
    GroupRecord& g = *L.groups[i];
    if (p.chain != g.chain || IsHetGroup(p)) continue;
    if (IsAminoAcidGroup(g) && IsAminoAcidGroup(p)) {
      if (raw || Dist2(p.atom(2), g.atom(0)) <= kPeptideLinkReach * kPeptideLinkReach) {
        bool fresh = !(p.flags & kGroupLinkedNext) || !(g.flags & kGroupLinkedPrev);
        p.flags |= kGroupLinkedNext;
        g.flags |= kGroupLinkedPrev;
        if (rebuildCarbonyl && fresh) RebuildCarbonylOxygen(layer, i - 1);
      }
    } else if (IsNucleotideGroup(g) && IsNucleotideGroup(p)) {
      if (Dist2(p.atom(8), g.atom(0)) <= kNucleotideLinkReach * kNucleotideLinkReach) {
        p.flags |= kGroupLinkedNext;
        g.flags |= kGroupLinkedPrev;
      }
    }
  }
}

namespace {

// What points at the atoms of each group from outside it: the bonds of other
// groups into it (by the group they point into: source group and index in
// its bonds) and the layer's polar hydrogens it carries (sorted by group).
// Found once for all the swaps of OrderBackboneAtoms, so that a swap no
// longer walks every group of the layer.
struct AtomReferences {
  std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> bonds;
  std::vector<std::pair<uint32_t, uint32_t>> hydrogens;  // (group, index in polarHydrogens)

  void AddBond(uint32_t target, uint32_t source, uint32_t index) { bonds[target].emplace_back(source, index); }
};

AtomReferences CollectAtomReferences(const LayerRecord& L) {
  AtomReferences refs;
  for (int o = 0; o < L.groupCount(); ++o) {
    const std::vector<GroupBond>& bonds = L.groups[o]->bonds;
    for (size_t k = 0; k < bonds.size(); ++k)
      if (bonds[k].partnerGroup != static_cast<uint32_t>(o))
        refs.AddBond(bonds[k].partnerGroup, static_cast<uint32_t>(o), static_cast<uint32_t>(k));
  }
  for (size_t h = 0; h < L.polarHydrogens.size(); ++h)
    refs.hydrogens.emplace_back(L.polarHydrogens[h].group, static_cast<uint32_t>(h));
  std::sort(refs.hydrogens.begin(), refs.hydrogens.end());
  return refs;
}

// SwapGroupAtoms with the outside references from `refs`, or found by a walk
// over the layer when there is none.
void SwapAtoms(int layer, int group, int a, int b, const AtomReferences* refs) {
  LayerRecord& L = gLayer[layer];
  GroupRecord& g = *L.groups[group];
  std::vector<AtomInfo>& infos = L.atomInfos[group];
  std::swap_ranges(g.atom(a), g.atom(a) + 3, g.atom(b));
  std::swap(infos[a], infos[b]);
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b), ug = static_cast<uint32_t>(group);
  auto flip = [&](uint32_t& v) {
    if (v == ua) v = ub;
    else if (v == ub) v = ua;
  };
  for (GroupBond& bond : g.bonds) {
    flip(bond.atom);
    if (bond.partnerGroup == ug) flip(bond.partnerAtom);
  }
  // Bonds of other groups into this one, and the hydrogens it carries.
  if (refs) {
    if (auto into = refs->bonds.find(ug); into != refs->bonds.end())
      for (const auto& [source, index] : into->second) flip(L.groups[source]->bonds[index].partnerAtom);
    auto first = std::lower_bound(refs->hydrogens.begin(), refs->hydrogens.end(), std::make_pair(ug, uint32_t(0)));
    for (auto it = first; it != refs->hydrogens.end() && it->first == ug; ++it) flip(L.polarHydrogens[it->second].atom);
  } else {
    for (int o = 0; o < L.groupCount(); ++o) {
      if (o == group) continue;
      for (GroupBond& bond : L.groups[o]->bonds)
        if (bond.partnerGroup == ug) flip(bond.partnerAtom);
    }
    for (PolarHydrogen& h : L.polarHydrogens)
      if (h.group == ug) flip(h.atom);
  }
  gLoad.bondSets.erase(static_cast<int>(layer * (1 << 26) + group));
}

}  // namespace

int SwapGroupAtoms(int layer, int group, int a, int b) {
  LayerRecord& L = gLayer[layer];
  if (group < 0 || group >= L.groupCount()) return 999;
  const GroupRecord& g = *L.groups[group];
  if (a < 0 || b < 0 || a >= g.atomCount || b >= g.atomCount || a == b) return 999;
  SwapAtoms(layer, group, a, b, nullptr);
  return 999;
}

void OrderBackboneAtoms(int layer, const std::vector<bool>& noLinkBefore) {
  LayerRecord& L = gLayer[layer];
  auto breakBefore = [&](int g) {
    const size_t at = static_cast<size_t>(g);
    return at < noLinkBefore.size() && noLinkBefore[at];
  };
  std::unique_ptr<AtomReferences> refs;
  static const char* kBackbone[4] = {" N  ", " CA ", " C  ", " O  "};
  for (int gi = 0; gi < L.groupCount(); ++gi) {
    GroupRecord& g = *L.groups[gi];
    if (!IsHetGroup(g)) continue;
    const std::vector<AtomInfo>& names = L.atomInfos[gi];
    // A C-terminal amide cap (NH2) is bonded to the C before it, as the next
    // residue's N would be.
    if (std::memcmp(g.resName, "NH2", 3) == 0 && gi > 0) {
      const GroupRecord& p = *L.groups[gi - 1];
      for (int i = 0; i < g.atomCount; ++i)
        if (std::memcmp(names[i].name, " N  ", 4) == 0 && p.chain == g.chain && IsAminoAcidGroup(p) &&
            Placed(p.atom(2)) && Dist2(p.atom(2), g.atom(i)) < 4.0)
          AddGroupBond(layer, gi, static_cast<uint32_t>(i), 2, static_cast<uint32_t>(gi - 1));
      continue;
    }
    auto find = [&](const char* name) {
      for (int i = 0; i < g.atomCount; ++i)
        if (std::memcmp(names[i].name, name, 4) == 0) return i;
      return -1;
    };
    // Only a group holding the whole backbone (a modified amino acid) is
    // put in backbone order; tris or a ligand with an N and a C keeps its own.
    if (g.atomCount <= 3) continue;
    bool all = true;
    for (const char* name : kBackbone)
      if (find(name) < 0) all = false;
    if (!all) continue;
    if (!refs) refs = std::make_unique<AtomReferences>(CollectAtomReferences(L));
    for (int k = 0; k < 4; ++k) {
      const int found = find(kBackbone[k]);
      if (found != k) SwapAtoms(layer, gi, k, found, refs.get());
    }
    // A link the file's own records name (MakeRecordedLinks) holds however
    // far apart the atoms are and whatever the chain letters.
    bool prevLink = gi > 0 && (g.flags & kGroupLinkedPrev) && (L.groups[gi - 1]->flags & kGroupLinkedNext);
    bool nextLink = gi + 1 < L.groupCount() && (g.flags & kGroupLinkedNext) &&
                    (L.groups[gi + 1]->flags & kGroupLinkedPrev);
    if (gi > 0 && !prevLink && !breakBefore(gi)) {
      GroupRecord& p = *L.groups[gi - 1];
      if (p.chain == g.chain && p.atomCount > 3 && L.atomInfos[gi - 1][2].name[1] == 'C') {
        float d = static_cast<float>(Dist2(p.atom(2), g.atom(0)));
        if (d < 4.0f) {
          p.flags |= kGroupLinkedNext;
          g.flags |= kGroupLinkedPrev;
          prevLink = true;
        }
      }
    }
    if (gi + 1 < L.groupCount() && !nextLink && !breakBefore(gi + 1)) {
      GroupRecord& q = *L.groups[gi + 1];
      if (q.chain == g.chain && q.atomCount > 3 && L.atomInfos[gi + 1][0].name[1] == 'N') {
        float d = static_cast<float>(Dist2(g.atom(2), q.atom(0)));
        if (d < 4.0f) {
          g.flags |= kGroupLinkedNext;
          q.flags |= kGroupLinkedPrev;
          nextLink = true;
        }
      }
    }
    if (!prevLink && !nextLink) continue;
    g.code = kModifiedCode;
    const uint32_t own = static_cast<uint32_t>(gi);
    // The next group may be put in order after this: it must find the bond.
    if (nextLink && AddGroupBond(layer, gi, 2, 0, own + 1))
      refs->AddBond(own + 1, own, static_cast<uint32_t>(g.bonds.size() - 1));
    if (prevLink) AddGroupBond(layer, gi, 0, 2, own - 1);
    const int n = g.atomCount;
    std::vector<AtomInfo>& infos = L.atomInfos[gi];
    double h[3] = {g.atom(0)[0] + 0.01, g.atom(0)[1] + 0.01, g.atom(0)[2]};
    ResizeGroupAtoms(g, infos, n + 1, g.hydrogenCount);
    std::memcpy(g.atom(n), h, sizeof h);
    AtomInfo& hi = infos[n];
    std::memcpy(hi.name, " H  ", 5);
    hi.element = kElementH;
    hi.bfactor = kNoBFactor;
    hi.occupancy = 100;
    AddGroupBond(layer, gi, 0, static_cast<uint32_t>(n), own);
  }
}
