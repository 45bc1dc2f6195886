// Residue construction while loading: the staged atoms of one residue become
// a group laid out by its template (amino acids: N, CA, C, O, then the side
// chain in dictionary order; nucleotides: the 11 sugar-phosphate atoms, the
// base, then O2* of ribose). Atoms the file lacks get no position (9e99) and
// are logged; a single missing N or O, or the missing phosphate of a
// nucleotide inside a chain, is placed by geometry, logged as rebuilt and
// kept with the B-factor 99.99 that marks invented atoms in a saved file; a
// 5' end without a phosphate gets none (that is chemistry, not a gap);
// residues with too little backbone are dropped. After a load, the atoms
// missing from incomplete side chains are built from the rotamer library.
// + an incomplete side chain keeps every atom the file gives as read
//   (position, B-factor, occupancy); only the missing atoms are built,
//   carried onto the atoms present;
// + the hydrogens the file gives an atom fix the torsion about its bond
//   inward: the atoms built beyond it take the places they leave free, and
//   in a layer with hydrogens the atoms built get theirs;
// + a phosphate rebuilt inside a chain bridges the previous residue's O3*
//   and this residue's O5*, and names its oxygens OP1 and OP2 the way
//   round observed phosphates have them;
// + CHARMM's C-terminal oxygens OT1 and OT2 are read as O and OXT;
// + nucleotides with current names load like the old ones: residue names
//   DA, DC, DG, DT, DU and A, C, G, U; sugar atoms primed (O5') or starred
//   (O5*); phosphate oxygens OP1/OP2 or O1P/O2P; the thymine methyl C7 or
//   C5M;
// + a residue's number text keeps four columns and its insertion code;
// + side chains are rebuilt only on a placed backbone (N, CA and C known);
// + a residue the program's own file gives without a place (N, CA and C
//   at 9999.999, as a raw sequence writes a residue threading faced with
//   nothing) is kept, every atom unplaced; a hydrogen or a C-terminal
//   oxygen at 9999.999 is none;
// + atom names are stored as files write them (" OD1", never the
//   dictionary's loose-match form " oD1"), so a written layer reads back.
#include "model/residue_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_spheres.h"
#include "model/group_table_edits.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/hbond_typing.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/load_state.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/residue_bonds.h"
#include "model/rotamer_library.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {


// Packs the staged number text (4 columns) to the left.
void SetNumberText(GroupRecord& g) {
  std::memset(g.resNumText, 0, sizeof g.resNumText);
  int out = 0;
  for (int i = 0; i < 4; ++i)
    if (gLoad.resNum[i] != ' ' && gLoad.resNum[i] != '\0') g.resNumText[out++] = gLoad.resNum[i];
  if (out == 0) std::memcpy(g.resNumText, "   ", 3);
  g.insertionCode = gLoad.insertion;
}

// The atom record of a template atom. Names that the dictionary writes with
// a lower-case second character (loose matching) are stored in upper case,
// as every file writes them.
void TypeAtom(AtomInfo& info, const char* name, const char* type) {
  std::memcpy(info.name, name, 4);
  info.name[4] = '\0';
  if (info.name[1] >= 'a' && info.name[1] <= 'z') info.name[1] = static_cast<char>(info.name[1] - 32);
  char c2 = type[1] == '_' ? ' ' : type[1];
  info.hbondBits = 0;
  ClassifyHBondAtom(info.hbondBits, type[0], c2);
  info.element = ElementOfLetter(type[0]);
}

// Name matching for nucleotide templates: the template's "*" also matches
// a prime, and the phosphate oxygens and the thymine methyl also match their
// current names.
bool NucleotideNameMatches(const char* templateName, const char* fileName) {
  if (std::memcmp(templateName, " P  ", 4) == 0) return std::memcmp(fileName, " P ", 3) == 0;
  if (std::memcmp(templateName, " O1P", 4) == 0 && std::memcmp(fileName, " OP1", 4) == 0) return true;
  if (std::memcmp(templateName, " O2P", 4) == 0 && std::memcmp(fileName, " OP2", 4) == 0) return true;
  if (std::memcmp(templateName, " C5M", 4) == 0 && std::memcmp(fileName, " C7 ", 4) == 0) return true;
  for (int i = 0; i < 4; ++i) {
    char t = templateName[i], f = fileName[i];
    if (t == f || (t == '*' && f == '\'')) continue;
    return false;
  }
  return true;
}

bool NameIsMissing(const double* p) { return p[0] == kNoPosition; }

// The loading details name every atom the loader placed where the file had
// none; such atoms keep the B-factor 99.99 that marks them in a saved file.
void LogRebuiltAtom(const char* name) {
  LogLoadLine("Rebuilt Atom: %.4s for residue %s %s of chain '%c' (placed by geometry, B-factor 99.99)\n", name,
              gLoad.resName, gLoad.resNum, gLoad.chain);
}

// The dictionary's matching rule (see model/dictionary.h), inline: a
// lower-case second character matches its upper case on 3 characters, a
// name ending in a blank matches on 3, any other on 4.
bool TemplateNameMatches(const char* name, const char* file) {
  if (name[1] >= 'a' && name[1] <= 'z')
    return name[0] == file[0] && name[1] - 32 == file[1] && name[2] == file[2];
  if (name[3] == ' ') return name[0] == file[0] && name[1] == file[1] && name[2] == file[2];
  return std::memcmp(name, file, 4) == 0;
}

// The staged atom for a template name, or -1.
int FindStaged(const char* name, bool nucleotide) {
  for (int i = 0; i < gLoad.stagedCount; ++i) {
    const char* file = gLoad.staging[i].name;
    if (nucleotide ? NucleotideNameMatches(name, file) : TemplateNameMatches(name, file)) return i;
  }
  return -1;
}

// Whether the residue being built continues a nucleotide chain: the group
// before it is a nucleotide of the same chain whose O3* lies within reach of
// a phosphate bridge to this residue's O5* (about 2.6 A; 3.5 allowed).
bool FollowsNucleotide(int index) {
  const LayerRecord& L = gLayer[gLoad.layer];
  if (index < 1 || index > L.groupCount()) return false;
  const GroupRecord& p = *L.groups[index - 1];
  if (p.chain != gLoad.chain || p.code < 'a' || p.code > 'u' || p.atomCount < 9) return false;
  const int o5 = FindStaged(NucleotideBackbone[3].name, true);
  if (o5 < 0 || NameIsMissing(p.atom(8))) return false;
  return DistanceSquared(Point3(p.atom(8)), Point3(gLoad.staging[o5].position)) <= 3.5 * 3.5;
}

int FetchAtom(GroupRecord& g, AtomInfo& info, int slot, const char* name, const char* type, bool nucleotide) {
  TypeAtom(info, name, type);
  ResidueHBondRole(g.code, info.name, info.hbondBits);
  double* p = g.atom(slot);
  int s = FindStaged(name, nucleotide);
  if (s >= 0 && gLoad.staging[s].position[0] > 9999.98) {
    LogLoadLine("Atom: %s for residue %s %s of chain '%c' was treated as missing (coord = 9999.99)\n", name,
                gLoad.resName, gLoad.resNum, gLoad.chain);
    s = -1;
  } else if (s < 0 && !gLoad.quietMissing) {
    LogLoadLine("Missing Atom: %s for residue %s %s of chain '%c'\n", name, gLoad.resName, gLoad.resNum, gLoad.chain);
  }
  if (s < 0) {
    p[0] = p[1] = p[2] = kNoPosition;
    info.bfactor = kNoBFactor;
    info.occupancy = 100;
    return 1;
  }
  const StagedAtom& a = gLoad.staging[s];
  std::memcpy(p, a.position, sizeof a.position);
  info.bfactor = a.bfactor;
  info.occupancy = a.occupancy;
  return 0;
}

// Staged hydrogens go to the layer's polar-hydrogen table: names with H in
// the second column (" HD2", "HH11"), a digit and then H ("1HD2"), or four
// characters from the first column starting with H (today's "HD21", "HE22"),
// and an amino acid's N-terminal HT1, HT2, HT3 from the first column. Each
// keeps the name, B-factor and occupancy the file gave it.
void CollectHydrogens(int groupIndex) {
  LayerRecord& L = gLayer[gLoad.layer];
  const bool aminoAcid = IsAminoAcidGroup(*L.groups[groupIndex]);
  for (int i = 0; i < gLoad.stagedCount; ++i) {
    const StagedAtom& a = gLoad.staging[i];
    bool hydrogen = a.name[1] == 'H' || (a.name[1] >= '1' && a.name[1] <= '9' && a.name[2] == 'H') ||
                    (a.name[0] == 'H' && a.name[3] != ' ') || (aminoAcid && IsTerminalHydrogenName(a.name));
    if (!hydrogen) continue;
    // A hydrogen without a place (a raw sequence writes its unplaced atoms
    // at 9999.999) is none: it would stand kilometres from its carrier.
    if (a.position[0] > 9999.98) {
      LogLoadLine("Atom: %.4s for residue %s %s of chain '%c' was treated as missing (coord = 9999.99)\n", a.name,
                  gLoad.resName, gLoad.resNum, gLoad.chain);
      continue;
    }
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(groupIndex);
    h.atom = 0;
    std::memcpy(h.name, a.name, 4);
    h.name[4] = '\0';
    h.bfactor = a.bfactor;
    h.occupancy = a.occupancy;
    std::memcpy(h.coords, a.position, sizeof h.coords);
    L.polarHydrogens.push_back(h);
  }
}

void DropLastGroup() {
  LayerRecord& L = gLayer[gLoad.layer];
  EraseGroup(L, L.groupCount() - 1);
  gLoad.fileGroups.push_back(-1);
}

// A residue whose backbone cannot be placed is left out, with a line in the
// loading details; the file's alert counts them.
void DropIncompleteResidue() {
  const GroupRecord& g = *gLayer[gLoad.layer].groups.back();
  const char insertion[2] = {g.insertionCode == ' ' ? '\0' : g.insertionCode, '\0'};
  LogLoadLine("Incomplete backbone: residue %.3s %s%s of chain '%c' was skipped\n", g.resName, g.resNumText, insertion,
              g.chain);
  ++gLoad.incompleteBackbones;
  DropLastGroup();
}

// Shifts every staged name one column to the right (names written from
// column 13); a four-character name fills its columns and stays as it is.
void ShiftStagedNames() {
  for (int i = 0; i < gLoad.stagedCount; ++i) {
    char* n = gLoad.staging[i].name;
    if (n[3] != ' ') continue;
    n[3] = n[2];
    n[2] = n[1];
    n[1] = n[0];
    n[0] = ' ';
  }
}

// CHARMM names the oxygens of a C-terminal carboxylate OT1 and OT2: they
// are read as O and OXT, where the file puts them, unless the residue also
// gives atoms of those names.
void ReadCharmmTerminalOxygens() {
  int ot1 = -1, ot2 = -1;
  bool haveO = false, haveOxt = false;
  for (int i = 0; i < gLoad.stagedCount; ++i) {
    const char* n = gLoad.staging[i].name;
    if (std::memcmp(n, " OT1", 4) == 0) ot1 = i;
    else if (std::memcmp(n, " OT2", 4) == 0) ot2 = i;
    else if (std::memcmp(n, " O  ", 4) == 0) haveO = true;
    else if (std::memcmp(n, " OXT", 4) == 0) haveOxt = true;
  }
  if (ot1 >= 0 && !haveO) std::memcpy(gLoad.staging[ot1].name, " O  ", 4);
  if (ot2 >= 0 && !haveOxt) std::memcpy(gLoad.staging[ot2].name, " OXT", 4);
  if ((ot1 >= 0 && !haveO) || (ot2 >= 0 && !haveOxt))
    LogLoadLine("C-terminal oxygens OT1/OT2 of residue %s %s of chain '%c' read as O/OXT\n", gLoad.resName, gLoad.resNum,
                gLoad.chain);
}

RGBColor Pink() {
  RGBColor pink;
  SetRGBColor(pink, 1.0, 0.43, 1.0);
  return pink;
}

// 2 x clash score - H-bonds of group g against the groups listed.
int ScoreSideChain(int layer, int g, const std::vector<uint32_t>& partners) {
  int added = 0, clashes = 0, hbonds = 0;
  for (uint32_t k : partners) {
    CountGroupClashes(layer, g, static_cast<int>(k), static_cast<int>(k) + 1, false, &added, &clashes);
    FindGroupHBonds(layer, g, static_cast<int>(k), static_cast<int>(k) + 1, false, &added, &hbonds);
  }
  return 2 * clashes - hbonds;
}

// Puts the rotamer's atoms (already in the residue's place) where the file
// has none. Without any side-chain atom from the file they go as they are,
// in the frame of the backbone. Otherwise they are carried onto the atoms
// the file gives: the rotamer is laid on the present atom nearest the
// missing ones, the present atom bonded before it and the one before that
// (CG, CB, CA for a lysine lacking CD, CE and NZ), so the new atoms keep
// the rotamer's bond lengths, angles and torsions from there on, and no
// observed atom moves.
void PlaceMissingSideChainAtoms(GroupRecord& g, const std::vector<double>& fileSide, const std::vector<Point3>& rotamer) {
  const int side = static_cast<int>(rotamer.size());
  // Candidate anchors: N, CA, C and the side-chain atoms the file gives,
  // each as (its place in the rotamer, its place in the file).
  struct Anchor {
    Point3 model, file;
  };
  std::vector<Anchor> present;
  bool anySide = false;
  for (int i = 0; i < side; ++i)
    if (fileSide[3 * i] != kNoPosition) {
      present.push_back({rotamer[i], Point3(&fileSide[3 * i])});
      anySide = true;
    }
  if (!anySide) {
    for (int i = 0; i < side; ++i) StorePoint(g.atom(4 + i), rotamer[i]);
    return;
  }
  for (int a : {1, 0, 2}) present.push_back({Point3(g.atom(a)), Point3(g.atom(a))});
  // The backbone atoms stand where the rotamer was placed from: their
  // model and file places are the same.
  auto nearestTo = [&](const Point3& p, std::initializer_list<int> skip) {
    int best = -1;
    double bestD = 0;
    for (int k = 0; k < static_cast<int>(present.size()); ++k) {
      if (std::find(skip.begin(), skip.end(), k) != skip.end()) continue;
      const double d = DistanceSquared(present[k].model, p);
      if (best < 0 || d < bestD) {
        best = k;
        bestD = d;
      }
    }
    return best;
  };
  int a1 = -1;
  double nearest = 0;
  for (int i = 0; i < side; ++i) {
    if (fileSide[3 * i] != kNoPosition) continue;
    const int k = nearestTo(rotamer[i], {});
    const double d = DistanceSquared(present[k].model, rotamer[i]);
    if (a1 < 0 || d < nearest) {
      a1 = k;
      nearest = d;
    }
  }
  if (a1 < 0) return;
  const int a2 = nearestTo(present[a1].model, {a1});
  int a3 = nearestTo(present[a2].model, {a1, a2});
  // Three anchors in a line give no frame: take the next atom that is not.
  auto collinear = [&](int k) {
    const Point3 u = present[a2].model - present[a1].model, v = present[k].model - present[a1].model;
    return Length(Cross(u, v)) < 1e-3 * Length(u) * Length(v);
  };
  if (a3 >= 0 && collinear(a3)) {
    a3 = -1;
    for (int k = 0; k < static_cast<int>(present.size()) && a3 < 0; ++k)
      if (k != a1 && k != a2 && !collinear(k)) a3 = k;
  }
  if (a2 < 0 || a3 < 0) {
    for (int i = 0; i < side; ++i)
      if (fileSide[3 * i] == kNoPosition) StorePoint(g.atom(4 + i), rotamer[i]);
    return;
  }
  double mx, my, mz, fx, fy, fz;
  ComputeFrameAngles(present[a1].model, present[a2].model, present[a3].model, mx, my, mz);
  ComputeFrameAngles(present[a1].file, present[a2].file, present[a3].file, fx, fy, fz);
  for (int i = 0; i < side; ++i) {
    if (fileSide[3 * i] != kNoPosition) continue;
    const Point3 local = MapToLocalFrame(rotamer[i], present[a1].model, mx, my, mz);
    StorePoint(g.atom(4 + i), MapFromLocalFrame(local, present[a1].file, fx, fy, fz));
  }
}

// The widest turn about a bond (radians, 40 degrees) that the file's
// hydrogens may give a rotamer for it to count as theirs.
constexpr double kRotamerFit = 40 * std::numbers::pi / 180;

// The length of a bond between two heavy atoms of those elements in an
// amino acid.
double HeavyBondLength(int a, int b) {
  if (a > b) std::swap(a, b);
  if (a == kElementC && b == kElementC) return 1.52;
  if (a == kElementC && b == kElementN) return 1.47;
  if (a == kElementC && b == kElementO) return 1.43;
  if (a == kElementC && b == kElementS) return 1.81;
  return 1.5;
}

// The length of the bond from an atom of that element to a hydrogen, as
// structures have it, where a file gives no bond of its own to go by.
double TypicalHydrogenBond(int element) {
  switch (element) {
    case kElementN: return 1.01;
    case kElementO: return 0.97;
    case kElementS: return 1.34;
    default: return 1.09;
  }
}

// The angle (degrees) a hydrogen of atom `carrier` makes with the atoms
// bonded to it, by the atom's kind: 109.5 on a tetrahedral C or N (four
// neighbours, its `hydrogens` counted), 120 on a planar one (three), 109.5
// on an O, 96 on an S.
double CarrierHydrogenAngle(const GroupRecord& g, const std::vector<AtomInfo>& infos, int carrier, int hydrogens) {
  const int element = carrier < static_cast<int>(infos.size()) ? infos[static_cast<size_t>(carrier)].element : 0;
  if (element == kElementS) return 96.0;
  if (element == kElementO) return 109.5;
  return static_cast<int>(ResidueBondedAtoms(g, carrier).size()) + hydrogens >= 4 ? 109.5 : 120.0;
}

// The built atoms stand where the hydrogens the file gives put them. Each
// bond from a side-chain atom b back to the atom a before it (CA-CB,
// CB-CG, ...) turns the built atoms beyond b about a-b to the turn that
// best suits every hydrogen the file gives them or b: each stands at its
// bond's length from its carrier and at its angle (the one of its
// carrier's kind: a third of a turn from the carrier's other bonds on a
// tetrahedral atom, half a turn on a planar one) to the atom before its
// carrier; b's own hydrogens fix b's built neighbours so, and with them
// b's present neighbours. The bonds are turned in the side chain's order,
// a few times over, so that hydrogens far out (a Lys NZ's three, where the
// file gives its carbons none) fix every torsion on the way to them. Then
// each atom built that closes no ring leans about the atom before it to
// where its own hydrogens put it (the file's bond angle, not the
// rotamer's). The turns keep the rotamer's bond lengths and handedness; of
// turns that suit alike, the smallest wins. A branch that reaches an atom
// the file gives (a Pro ring closing on its N) turns to keep its bond to
// that atom too; one that reaches the atom before b (a ring closing on it)
// does not turn about a-b. Returns the widest turn about one bond
// (radians): how far the rotamer was from what the hydrogens tell.
double PinBuiltAtomsToObservedHydrogens(GroupRecord& g, const std::vector<AtomInfo>& infos,
                                        const std::vector<double>& fileSide,
                                        const std::vector<std::vector<Point3>>& hydrogensOf) {
  const int n = std::min<int>(g.atomCount, 4 + static_cast<int>(fileSide.size() / 3));
  auto built = [&](int a) { return a >= 4 && a < n && fileSide[3 * static_cast<size_t>(a - 4)] == kNoPosition; };
  auto placed = [&](const Point3& p) { return !NameIsMissing(&p.x); };
  auto hydrogensAt = [&](int a) {
    std::vector<Point3> out;
    if (a >= 0 && a < static_cast<int>(hydrogensOf.size()))
      for (const Point3& h : hydrogensOf[static_cast<size_t>(a)])
        if (placed(h)) out.push_back(h);
    return out;
  };
  // The bond length to a hydrogen of each element, as the file gives it on
  // the atoms it has.
  auto elementOf = [&](int a) { return a < static_cast<int>(infos.size()) ? infos[static_cast<size_t>(a)].element : 0; };
  std::vector<std::pair<double, int>> observed(kElementCount);
  for (int a = 0; a < n; ++a) {
    const int e = elementOf(a);
    if (built(a) || e <= 0 || e >= kElementCount || !placed(Point3(g.atom(a)))) continue;
    for (const Point3& h : hydrogensAt(a)) {
      const double d = Distance(h, Point3(g.atom(a)));
      if (d > 0.8 && d < 1.5) observed[static_cast<size_t>(e)].first += d, ++observed[static_cast<size_t>(e)].second;
    }
  }
  auto bondLength = [&](int a) {
    const int e = elementOf(a);
    if (e > 0 && e < kElementCount && observed[static_cast<size_t>(e)].second > 0)
      return observed[static_cast<size_t>(e)].first / observed[static_cast<size_t>(e)].second;
    return TypicalHydrogenBond(e);
  };
  // The distance from a hydrogen of `carrier` to the atom `before` bonded
  // to it, at the angle of the carrier's kind.
  auto acrossBond = [&](int carrier, int before, double hydrogens) {
    const double lh = bondLength(carrier), lb = Distance(Point3(g.atom(carrier)), Point3(g.atom(before)));
    const double angle = CarrierHydrogenAngle(g, infos, carrier, static_cast<int>(hydrogens)) * std::numbers::pi / 180;
    return std::sqrt(std::max(0.0, lh * lh + lb * lb - 2 * lh * lb * std::cos(angle)));
  };
  // Each pull: an atom wanted at a distance from a fixed point.
  struct Pull {
    int atom;
    Point3 at;
    double distance;
  };
  std::vector<double> turnOf(static_cast<size_t>(n), 0.0);  // the turn about the bond to b so far
  for (int pass = 0; pass < 4; ++pass) {
    bool turnedAny = false;
    for (int b = 4; b < n; ++b) {
      const std::vector<int> bonded = ResidueBondedAtoms(g, b);
      if (bonded.empty() || bonded.front() >= b) continue;
      const int parent = bonded.front();
      // The built atoms beyond b (each with the atom before it), b's built
      // neighbours and its present ones.
      std::vector<int> children, beyond, present;
      std::vector<std::pair<int, int>> closures;  // a built atom and the present atom bonded to it
      std::vector<int> before(static_cast<size_t>(n), -1);
      std::vector<char> seen(static_cast<size_t>(n), 0);
      seen[static_cast<size_t>(b)] = 1;
      if (parent < n) seen[static_cast<size_t>(parent)] = 1;
      bool fixed = false;
      for (int c : bonded) {
        if (c == parent || c >= n) continue;
        if (!built(c)) {
          present.push_back(c);
          continue;
        }
        children.push_back(c);
        // A ring reached from the child before is turned once.
        if (seen[static_cast<size_t>(c)]) continue;
        std::vector<int> queue{c};
        seen[static_cast<size_t>(c)] = 1;
        before[static_cast<size_t>(c)] = b;
        for (size_t head = 0; head < queue.size(); ++head) {
          const int a = queue[head];
          if (!built(a)) {
            // An atom the file gives closes the branch: the built atom
            // before it is wanted at a bond's length from it.
            closures.emplace_back(before[static_cast<size_t>(a)], a);
            continue;
          }
          beyond.push_back(a);
          for (int k : ResidueBondedAtoms(g, a)) {
            // A ring that closes on the atom before b does not turn about a-b.
            if (k == parent) fixed = true;
            if (k < n && !seen[static_cast<size_t>(k)])
              seen[static_cast<size_t>(k)] = 1, before[static_cast<size_t>(k)] = a, queue.push_back(k);
          }
        }
      }
      if (children.empty() || fixed) continue;
      const Point3 origin(g.atom(b)), from(g.atom(parent));
      if (!placed(origin) || !placed(from)) continue;
      Point3 u = origin - from;
      if (!(Length(u) > 1e-6)) continue;
      u = u * (1 / Length(u));
      auto turned = [&](const Point3& q, double angle) {
        const Point3 v = q - origin;
        const double cs = std::cos(angle), sn = std::sin(angle);
        return origin + v * cs + Cross(u, v) * sn + u * (Dot(u, v) * (1 - cs));
      };
      std::vector<Pull> pulls;
      // b's own hydrogens fix the turn, and with them its present
      // neighbours (alone, those leave the rotamer's handedness to choose).
      std::vector<Point3> fixing = hydrogensAt(b);
      if (!fixing.empty())
        for (int p : present) fixing.emplace_back(g.atom(p));
      std::vector<Pull> angular;  // of b's built neighbours by b's hydrogens
      for (const Point3& f : fixing) {
        const double angle = ComputeBondAngle(from, origin, f) * std::numbers::pi / 180;
        const double lf = Distance(f, origin);
        for (int c : children) {
          const double lc = Distance(Point3(g.atom(c)), origin);
          angular.push_back({c, f, std::sqrt(std::max(0.0, lf * lf + lc * lc - 2 * lf * lc * std::cos(angle)))});
        }
      }
      pulls = angular;
      // (The bonds of an aromatic ring, from CG on, are shorter.)
      const bool aromatic = g.code != 0 && std::strchr("FYWH", g.code) != nullptr;
      for (const auto& [d, p] : closures)
        if (d >= 0)
          pulls.push_back({d, Point3(g.atom(p)),
                           aromatic && d >= 5 && p >= 5 ? 1.39 : HeavyBondLength(elementOf(d), elementOf(p))});
      for (int d : beyond) {
        const std::vector<Point3> own = hydrogensAt(d);
        const int back = before[static_cast<size_t>(d)];
        for (const Point3& h : own) {
          pulls.push_back({d, h, bondLength(d)});
          if (back != b && back >= 0) pulls.push_back({back, h, acrossBond(d, back, static_cast<double>(own.size()))});
        }
      }
      // Hydrogens fix the turn; a closure alone is the rotamer's.
      if (pulls.size() == closures.size()) continue;
      auto misfit = [&](double angle) {
        double sum = 0;
        for (const Pull& p : pulls) {
          const double d = Distance(turned(Point3(g.atom(p.atom)), angle), p.at) - p.distance;
          sum += d * d;
        }
        // Of turns that suit alike, the smaller.
        return sum + 1e-6 * std::fabs(angle);
      };
      double best = 0, bestMisfit = misfit(0);
      for (int step = -179; step <= 180; ++step) {
        const double angle = step * std::numbers::pi / 180;
        const double m = misfit(angle);
        if (m < bestMisfit) bestMisfit = m, best = angle;
      }
      for (const double width : {std::numbers::pi / 180, std::numbers::pi / 1800}) {
        const double around = best;
        for (int step = -10; step <= 10; ++step) {
          const double angle = around + step * width / 10;
          const double m = misfit(angle);
          if (m < bestMisfit) bestMisfit = m, best = angle;
        }
      }
      if (std::fabs(best) > 1e-4) {
        turnedAny = true;
        turnOf[static_cast<size_t>(b)] = std::remainder(turnOf[static_cast<size_t>(b)] + best, 2 * std::numbers::pi);
        for (int a : beyond) StorePoint(g.atom(a), turned(Point3(g.atom(a)), best));
      }
      // Then each child that closes no ring leans about b, with what hangs
      // on it, to where the hydrogens of those atoms put them: the file's
      // bond angle at b rather than the rotamer's.
      for (int c : children) {
        std::vector<int> subtree{c};
        std::vector<char> in(static_cast<size_t>(n), 0);
        in[static_cast<size_t>(c)] = in[static_cast<size_t>(b)] = 1;
        bool ring = false;
        for (size_t head = 0; head < subtree.size() && !ring; ++head)
          for (int k : ResidueBondedAtoms(g, subtree[head])) {
            if (k == b && subtree[head] == c) continue;
            if (k >= n || k == b || !built(k)) {
              ring = true;
              break;
            }
            if (!in[static_cast<size_t>(k)]) in[static_cast<size_t>(k)] = 1, subtree.push_back(k);
          }
        if (ring) continue;
        std::vector<Point3> pos;
        // An atom of the subtree, a point and the distance wanted between
        // them: each atom's hydrogens at its bond's length, the child at its
        // angle at b to each of b's hydrogens.
        struct Held {
          size_t atom;
          Point3 at;
          double distance;
        };
        std::vector<Held> held;
        double inertia = 0;
        for (size_t i = 0; i < subtree.size(); ++i) {
          pos.push_back(Point3(g.atom(subtree[i])) - origin);
          inertia += Dot(pos.back(), pos.back());
          for (const Point3& h : hydrogensAt(subtree[i])) held.push_back({i, h - origin, bondLength(subtree[i])});
        }
        if (held.empty() || !(inertia > 1e-6)) continue;
        for (const Pull& p : angular)
          if (p.atom == c) held.push_back({0, p.at - origin, p.distance});
        // Small turns down the torque of the misfits, the whole turn kept as
        // a matrix.
        double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int iteration = 0; iteration < 200; ++iteration) {
          Point3 torque(0, 0, 0);
          for (const Held& h : held) {
            const double d = Distance(pos[h.atom], h.at);
            if (d > 1e-6) torque = torque + Cross(pos[h.atom], (h.at - pos[h.atom]) * ((d - h.distance) / d));
          }
          const Point3 w = torque * (0.5 / inertia);
          const double angle = Length(w);
          if (!(angle > 1e-9)) break;
          const Point3 k = w * (1 / angle);
          const double cs = std::cos(angle), sn = std::sin(angle);
          auto spin = [&](const Point3& v) { return v * cs + Cross(k, v) * sn + k * (Dot(k, v) * (1 - cs)); };
          for (Point3& p : pos) p = spin(p);
          for (int col = 0; col < 3; ++col) {
            const Point3 turnedColumn = spin(Point3(m[0][col], m[1][col], m[2][col]));
            m[0][col] = turnedColumn.x, m[1][col] = turnedColumn.y, m[2][col] = turnedColumn.z;
          }
        }
        // A lean wider than a bond angle's spread means hydrogens of
        // another conformation.
        const double trace = m[0][0] + m[1][1] + m[2][2];
        if (std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) > 15 * std::numbers::pi / 180) continue;
        for (size_t i = 0; i < subtree.size(); ++i) StorePoint(g.atom(subtree[i]), origin + pos[i]);
      }
    }
    if (!turnedAny) break;
  }
  double widest = 0;
  for (double t : turnOf) widest = std::max(widest, std::fabs(t));
  return widest;
}

// Whether a hydrogen the file gives stands on the built atom `carrier` as a
// bond puts it: at a bond's length from it (C-H and N-H 0.95-1.15 A, O-H
// 0.90-1.15, S-H 1.25-1.40), farther than 1.5 A from every other atom of its
// residue, and at more than 95 degrees to each atom bonded to the carrier.
bool CarriedByBuiltAtom(const GroupRecord& g, const std::vector<AtomInfo>& infos, int carrier, const Point3& h) {
  const Point3 x(g.atom(carrier));
  if (NameIsMissing(&x.x)) return false;
  const int element = carrier < static_cast<int>(infos.size()) ? infos[static_cast<size_t>(carrier)].element : 0;
  double low = 0.95, high = 1.15;
  if (element == kElementO) low = 0.90;
  if (element == kElementS) low = 1.25, high = 1.40;
  const double d = Distance(x, h);
  if (!(d >= low && d <= high)) return false;
  for (int a = 0; a < g.atomCount; ++a)
    if (a != carrier && !NameIsMissing(g.atom(a)) && Distance(Point3(g.atom(a)), h) < 1.5) return false;
  for (int y : ResidueBondedAtoms(g, carrier))
    if (y < g.atomCount && !NameIsMissing(g.atom(y)) && ComputeBondAngle(h, x, Point3(g.atom(y))) <= 95.0)
      return false;
  return true;
}

// Writes the loading-details line of a hydrogen the file gives that no
// atom carries, which the layer leaves out.
void LogHydrogenLeftOut(const GroupRecord& g, const PolarHydrogen& h, const char* why) {
  LogLoadLine("Hydrogen %.4s of residue %.3s %s of chain '%c' left out: %s\n", h.name, g.resName, g.resNumText, g.chain,
              why);
}

}  // namespace

char NucleotideCodeOfName(const char* resName) {
  bool prefix = (resName[0] == ' ' && (resName[1] == ' ' || resName[1] == 'D' || resName[1] == 'R'));
  if (!prefix) return 0;
  switch (resName[2]) {
    case 'A': return 'a';
    case 'C': return 'c';
    case 'G': return 'g';
    case 'T': return 't';
    case 'U': return 'u';
    default: return 0;
  }
}

int FetchStagedAtom(GroupRecord& group, AtomInfo& info, int slot, const char* name, const char* type) {
  return FetchAtom(group, info, slot, name, type, false);
}

void RebuildMissingBackboneAtom(GroupRecord& g) {
  if (g.atomCount < 4) return;
  double* n = g.atom(0);
  double* ca = g.atom(1);
  double* c = g.atom(2);
  double* o = g.atom(3);
  double ax, ay, az;
  if (NameIsMissing(n) && !NameIsMissing(ca) && !NameIsMissing(c) && !NameIsMissing(o)) {
    ComputeFrameAngles(Point3(ca), Point3(c), Point3(o), ax, ay, az);
    StorePoint(n, MapFromLocalFrame(PlaceAtomLocal(1.449, 110.1, 130.0), Point3(ca), ax, ay, az));
  } else if (NameIsMissing(o) && !NameIsMissing(c) && !NameIsMissing(ca) && !NameIsMissing(n)) {
    ComputeFrameAngles(Point3(c), Point3(ca), Point3(n), ax, ay, az);
    StorePoint(o, MapFromLocalFrame(PlaceAtomLocal(1.229, 120.4, 130.0), Point3(c), ax, ay, az));
  }
}

namespace {

// P bonded to both bridging oxygens: of the points 1.61 A from O5* and
// 1.60 A from the previous residue's O3*, the one whose angles at the two
// oxygens come nearest C5*-O5*-P 120.5 and C3*-O3*-P 119.7 degrees. False
// when the two oxygens are too far apart (or too close) to share a P.
bool PlaceBridgingPhosphorus(const Point3& o5, const Point3& c5, const Point3& o3, const Point3& c3, Point3& p) {
  constexpr double r5 = 1.61, r3 = 1.60;
  const Point3 axis = o3 - o5;
  const double d = Length(axis);
  if (!(d > 0.5) || d >= r5 + r3) return false;
  const Point3 u = axis * (1.0 / d);
  const double along = (d * d + r5 * r5 - r3 * r3) / (2 * d);
  const double radius = std::sqrt(std::max(0.0, r5 * r5 - along * along));
  const Point3 centre = o5 + u * along;
  // Two unit vectors across the axis.
  Point3 e1 = Cross(u, std::fabs(u.x) < 0.9 ? Point3(1, 0, 0) : Point3(0, 1, 0));
  e1 = e1 * (1.0 / Length(e1));
  const Point3 e2 = Cross(u, e1);
  auto at = [&](double t) { return centre + (e1 * std::cos(t) + e2 * std::sin(t)) * radius; };
  auto misfit = [&](double t) {
    const Point3 q = at(t);
    const double a5 = ComputeBondAngle(c5, o5, q) - 120.5, a3 = ComputeBondAngle(c3, o3, q) - 119.7;
    return a5 * a5 + a3 * a3;
  };
  const double step = std::numbers::pi / 180;
  double best = 0, bestMisfit = misfit(0);
  for (int k = 1; k < 360; ++k)
    if (const double m = misfit(k * step); m < bestMisfit) {
      best = k * step;
      bestMisfit = m;
    }
  for (int k = -10; k <= 10; ++k)
    if (const double t = best + k * step / 10, m = misfit(t); m < bestMisfit) {
      best = t;
      bestMisfit = m;
    }
  p = at(best);
  return true;
}

}  // namespace

void RebuildMissingPhosphate(GroupRecord& g, const GroupRecord* previous) {
  if (g.atomCount < 11) return;
  double* p = g.atom(0);
  double* o5 = g.atom(3);
  double* c5 = g.atom(4);
  double* c4 = g.atom(5);
  if (!NameIsMissing(p) || NameIsMissing(o5) || NameIsMissing(c5) || NameIsMissing(c4)) return;
  double ax, ay, az;
  // Inside a chain the phosphate bridges the previous residue's O3* and
  // this one's O5*; its oxygens then stand tetrahedrally about the two.
  Point3 bridged;
  const bool bridge = previous && previous->atomCount >= 9 && !NameIsMissing(previous->atom(7)) &&
                      !NameIsMissing(previous->atom(8)) &&
                      PlaceBridgingPhosphorus(Point3(o5), Point3(c5), Point3(previous->atom(8)),
                                              Point3(previous->atom(7)), bridged);
  if (bridge) {
    StorePoint(p, bridged);
  } else {
    ComputeFrameAngles(Point3(o5), Point3(c5), Point3(c4), ax, ay, az);
    StorePoint(p, MapFromLocalFrame(PlaceAtomLocal(1.61, 120.5, 162.5), Point3(o5), ax, ay, az));
  }
  ComputeFrameAngles(Point3(p), Point3(o5), Point3(c5), ax, ay, az);
  Point3 op1 = MapFromLocalFrame(PlaceAtomLocal(1.48, 108.2, 42.0), Point3(p), ax, ay, az);
  Point3 op2 = MapFromLocalFrame(PlaceAtomLocal(1.48, 108.2, 173.335), Point3(p), ax, ay, az);
  if (bridge) {
    // The non-bridging oxygens 1.48 A from P, 119.6 degrees apart, in the
    // plane that bisects O3*-P-O5*.
    const Point3 P(p), a = Point3(previous->atom(8)) - P, b = Point3(o5) - P;
    const Point3 ua = a * (1.0 / Length(a)), ub = b * (1.0 / Length(b));
    Point3 w = (ua + ub) * -1.0, n = Cross(ua, ub);
    if (Length(w) > 1e-6 && Length(n) > 1e-6) {
      w = w * (1.0 / Length(w));
      n = n * (1.0 / Length(n));
      const double half = 119.6 / 2 * std::numbers::pi / 180;
      op1 = P + (w * std::cos(half) + n * std::sin(half)) * 1.48;
      op2 = P + (w * std::cos(half) - n * std::sin(half)) * 1.48;
    }
  }
  // Observed phosphates name their oxygens one way round: OP1, OP2 and O5*
  // turn left-handedly about P, (OP1 - P) . ((OP2 - P) x (O5* - P)) < 0.
  const Point3 P(p);
  if (Dot(op1 - P, Cross(op2 - P, Point3(o5) - P)) > 0) std::swap(op1, op2);
  if (NameIsMissing(g.atom(1))) StorePoint(g.atom(1), op1);
  if (NameIsMissing(g.atom(2))) StorePoint(g.atom(2), op2);
}

int BuildAminoAcidGroup() {
  int aa = AminoAcidOfName(gLoad.resName);
  if (aa < 0) return kBuildNotAminoAcid;
  const AminoAcidEntry& entry = AminoAcidTable[aa];
  LayerRecord& L = gLayer[gLoad.layer];

  // Names written from column 13 are recognised by the backbone of the
  // first residue that has none of the usual names.
  if (!gLoad.leftJustifiedNames && FindStaged(BackboneTemplate[1].name, false) < 0) {
    bool anyUsual = false, allLeft = true;
    for (int i = 0; i < 4; ++i) {
      if (FindStaged(BackboneTemplate[i].name, false) >= 0) anyUsual = true;
      if (FindStaged(kLeftJustifiedBackbone[i], false) < 0) allLeft = false;
    }
    if (!anyUsual && allLeft) gLoad.leftJustifiedNames = true;
  }
  if (gLoad.leftJustifiedNames) ShiftStagedNames();
  ReadCharmmTerminalOxygens();

  const int index = AppendLoadGroup();
  GroupRecord& g = *L.groups[index];
  std::vector<AtomInfo>& infos = L.atomInfos[index];
  const int heavy = 4 + entry.sideChainCount;
  InitGroupHeader(g, LoadAppearanceFlags(), gLoad.firstSerial, gLoad.chain, gLoad.resName, "   ", entry.code,
                  gLoad.defaultColor);
  ResizeGroupAtoms(g, infos, heavy, entry.hydrogenCount);
  SetNumberText(g);

  // The program's own file gives a residue that has no place (a raw
  // sequence's residue that threading faced with nothing) with every atom
  // at 9999.999: it is a residue of the model, kept without a place, not an
  // incomplete one.
  bool unplaced = gLoadedOwnFile != 0;
  for (int i = 0; i < 3 && unplaced; ++i) {
    const int s = FindStaged(BackboneTemplate[i].name, false);
    unplaced = s >= 0 && gLoad.staging[s].position[0] > 9999.98;
  }
  int missing = 0;
  for (int i = 0; i < 4; ++i)
    missing += FetchAtom(g, infos[i], i, BackboneTemplate[i].name, BackboneAtomType(aa, i), false);
  bool filled = false;
  if (unplaced) {
    // Nothing to build on: every atom stays without a place.
  } else if (missing >= 2) {
    if (L.flags & kLayerTemplateDb) {
      int present = -1;
      for (int i = 0; i < 4 && present < 0; ++i)
        if (!NameIsMissing(g.atom(i))) present = i;
      if (present < 0) {
        DropIncompleteResidue();
        return kBuildDone;
      }
      for (int i = 0; i < 4; ++i) std::memcpy(g.atom(i), g.atom(present), 3 * sizeof(double));
      filled = true;
    } else {
      DropIncompleteResidue();
      return kBuildDone;
    }
  } else if (missing == 1) {
    if (NameIsMissing(g.atom(3))) gLoad.rebuiltCarbonyls.push_back(&g);
    int lacking = 0;
    while (lacking < 4 && !NameIsMissing(g.atom(lacking))) ++lacking;
    RebuildMissingBackboneAtom(g);
    if (lacking < 4 && !NameIsMissing(g.atom(lacking))) LogRebuiltAtom(infos[lacking].name);
  }

  CollectHydrogens(index);
  if (entry.hbondSideChain) g.flags |= kGroupPolarSideChain;
  g.code = entry.code;

  bool sideChainMissing = false;
  for (int i = 0; i < entry.sideChainCount; ++i)
    if (FetchAtom(g, infos[4 + i], 4 + i, entry.atoms[i].name, entry.atoms[i].type, false)) sideChainMissing = true;
  if (sideChainMissing && !unplaced) {
    if (filled) {
      for (int i = 0; i < entry.sideChainCount; ++i) std::memcpy(g.atom(4 + i), g.atom(0), 3 * sizeof(double));
    } else {
      int32_t pink = LoaderColorIndex(Pink());
      g.sideChainColor = pink;
      g.backboneColor = pink;
      if (gReconstructSideChains) {
        g.flags |= kGroupRebuilt;
        gHasRebuiltGroups = 1;
      }
    }
  }
  for (int h = 0; h < entry.hydrogenCount; ++h) {
    AtomInfo& info = infos[heavy + h];
    std::memcpy(info.name, entry.atoms[entry.sideChainCount + h].name, 4);
    info.name[4] = '\0';
    info.element = kElementH;
    info.hbondBits = 0;
  }
  gLoad.fileGroups.push_back(index);

  // A C-terminal oxygen becomes its own pseudo-group after the residue.
  int oxt = -1;
  for (int i = 0; i < gLoad.stagedCount && oxt < 0; ++i)
    if (std::memcmp(gLoad.staging[i].name, " OXT", 4) == 0) oxt = i;
  if (oxt >= 0) {
    int oxtIndex = index + 1;
    InsertOxtGroup(gLoad.layer, oxtIndex);
    if (L.groupCount() > oxtIndex && L.groups[oxtIndex]->atomCount >= 1) {
      GroupRecord& o = *L.groups[oxtIndex];
      o.flags &= ~kGroupRebuilt;
      // An oxygen at 9999.999 (that of a residue without a place) is none.
      if (gLoad.staging[oxt].position[0] > 9999.98) {
        double* p = o.atom(0);
        p[0] = p[1] = p[2] = kNoPosition;
      } else {
        std::memcpy(o.atom(0), gLoad.staging[oxt].position, 3 * sizeof(double));
      }
      L.atomInfos[oxtIndex][0].bfactor = gLoad.staging[oxt].bfactor;
      L.atomInfos[oxtIndex][0].occupancy = gLoad.staging[oxt].occupancy;
      gLoad.fileGroups.push_back(oxtIndex);
    }
  }
  return kBuildDone;
}

int BuildNucleotideGroup(char code) {
  int n = FindNucleotideByCode(code);
  if (n < 0) return kBuildDone;
  const NucleotideEntry& base = NucleotideTable[n];
  LayerRecord& L = gLayer[gLoad.layer];
  const int size = 11 + base.baseCount + (base.o2 != kO2None ? 1 : 0);
  const int index = AppendLoadGroup();
  GroupRecord& g = *L.groups[index];
  std::vector<AtomInfo>& infos = L.atomInfos[index];
  InitGroupHeader(g, kGroupShown | kGroupSideChainShown | kGroupPolarSideChain, gLoad.firstSerial, gLoad.chain,
                  gLoad.resName, "   ", 'n', gLoad.defaultColor);
  ResizeGroupAtoms(g, infos, size, 0);
  SetNumberText(g);
  // A 5' end without its phosphate is how the chain begins, not a gap in
  // the file: nothing is noted and nothing is built there.
  const bool fivePrimeEnd = FindStaged(NucleotideBackbone[0].name, true) < 0 && !FollowsNucleotide(index);
  int missing = 0;
  for (int i = 0; i < 11; ++i) {
    gLoad.quietMissing = fivePrimeEnd && i < 3;
    missing += FetchAtom(g, infos[i], i, NucleotideBackbone[i].name, NucleotideBackbone[i].type, true);
  }
  gLoad.quietMissing = false;
  if (missing >= 5) {
    DropIncompleteResidue();
    return kBuildDone;
  }
  if (missing > 0 && !fivePrimeEnd) {
    bool before[3];
    for (int i = 0; i < 3; ++i) before[i] = NameIsMissing(g.atom(i));
    RebuildMissingPhosphate(g, FollowsNucleotide(index) ? L.groups[index - 1].get() : nullptr);
    for (int i = 0; i < 3; ++i)
      if (before[i] && !NameIsMissing(g.atom(i))) LogRebuiltAtom(infos[i].name);
  }
  CollectHydrogens(index);

  g.code = base.code;
  for (int i = 0; i < base.baseCount; ++i)
    FetchAtom(g, infos[11 + i], 11 + i, base.base[i].name, base.base[i].type, true);
  // Deoxyribose has no O2*: a DNA residue (DA, DC, DG, DT, or thymine)
  // without one is complete and nothing is noted.
  const bool deoxy = gLoad.resName[1] == 'D' || code == 't';
  if (base.o2 == kO2Optional && deoxy && FindStaged(RiboseO2Atom.name, true) < 0) {
    ResizeGroupAtoms(g, infos, size - 1, 0);
  } else if (base.o2 != kO2None) {
    int o2Slot = 11 + base.baseCount;
    bool o2Missing = FetchAtom(g, infos[o2Slot], o2Slot, RiboseO2Atom.name, RiboseO2Atom.type, true) != 0;
    // DNA: without O2* the group ends with its base (uracil keeps the slot).
    if (o2Missing && base.o2 == kO2Optional) ResizeGroupAtoms(g, infos, size - 1, 0);
  }
  gLoad.fileGroups.push_back(index);
  return kBuildDone;
}

int RebuildIncompleteSideChains(int layer, int disposeProgress) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  LayerRecord& L = gLayer[layer];
  const bool rawSequence = (L.flags & kLayerRawSequence) != 0;
  long total = 0;
  for (auto& g : L.groups)
    if (g->flags & kGroupRebuilt) ++total;
  if (total == 0) return 0;
  const uint16_t savedSetting = gReconstructSideChains;
  if (rawSequence) gReconstructSideChains = 2;
  long done = 0;
  bool cancelled = false;
  gLoad.deadline = LoaderTicks() + 60;
  std::vector<double> fileSide;
  std::vector<Point3> rotamer;
  GroupSpheres spheres;
  BuildGroupSpheres(L, spheres, [&L](int g) { return (L.groups[g]->flags & kGroupRebuilt) != 0; });
  std::vector<uint32_t> partners;
  // The atoms built, by group.
  std::vector<std::pair<int, std::vector<char>>> builtAtoms;
  // The table's entries of hydrogens the file gives that no atom built
  // carries.
  std::vector<size_t> leftOut;
  for (int gi = 0; gi < L.groupCount(); ++gi) {
    GroupRecord& g = *L.groups[gi];
    if (!(g.flags & kGroupRebuilt)) continue;
    ++done;
    if (!IsAminoAcidGroup(g)) continue;
    const int side = g.atomCount - 4;
    if (side <= 0) continue;
    const Point3 ca(g.atom(1));
    if (NameIsMissing(g.atom(0)) || NameIsMissing(g.atom(1)) || NameIsMissing(g.atom(2))) continue;
    double ax, ay, az;
    ComputeFrameAngles(ca, Point3(g.atom(0)), Point3(g.atom(2)), ax, ay, az);
    // The atoms the file gave stay as read (position, B-factor,
    // occupancy); only the missing ones are built, and they keep the
    // B-factor 99.99 and occupancy 1.00 of atoms the file lacks.
    fileSide.assign(g.coords.begin() + 12, g.coords.begin() + 12 + 3 * side);
    std::vector<char> builtMask(static_cast<size_t>(g.atomCount), 0);
    for (int i = 0; i < side; ++i) builtMask[static_cast<size_t>(4 + i)] = fileSide[3 * i] == kNoPosition;
    builtAtoms.emplace_back(gi, std::move(builtMask));
    const std::vector<AtomInfo>& infos = L.atomInfos[gi];
    if (!rawSequence) {
      std::string built, kept;
      for (int i = 0; i < side; ++i) {
        std::string& list = fileSide[3 * i] == kNoPosition ? built : kept;
        std::string_view name(infos[4 + i].name, 4);
        const size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
        if (first == std::string_view::npos) continue;
        list += (list.empty() ? "" : ", ") + std::string(name.substr(first, last - first + 1));
      }
      LogLoadLine("Reconstructing Sidechain of residue %c %s of chain '%c': built %s (B-factor 99.99)%s%s\n", g.code,
                  g.resNumText, g.chain, built.c_str(), kept.empty() ? "" : ", kept as read ", kept.c_str());
    }
    // The groups this side chain can reach, whatever rotamer it takes.
    FindContactPartners(L, spheres, gi, partners);
    // The hydrogens the file gives the side chain's atoms, by carrier.
    std::vector<std::vector<Point3>> hydrogensOf(static_cast<size_t>(g.atomCount));
    for (const PolarHydrogen& h : L.polarHydrogens)
      if (h.group == static_cast<uint32_t>(gi) && h.atom >= 4 && h.atom < static_cast<uint32_t>(g.atomCount) &&
          !NameIsMissing(h.coords))
        hydrogensOf[h.atom].emplace_back(h.coords);
    RotamerRange range = LookupRotamerRange(g.code, g.flags);
    std::vector<double> best;
    double bestSum = 0;
    std::tuple<int, bool, int> bestKey;
    for (uint32_t r = 0; r < range.count; ++r) {
      const Point3* points = RotamerPoints(range, r, side);
      if (!points) break;
      rotamer.resize(static_cast<size_t>(side));
      double sum = 0;
      for (int i = 0; i < side; ++i) {
        rotamer[i] = MapFromLocalFrame(points[i], ca, ax, ay, az);
        const double* f = &fileSide[3 * i];
        if (f[0] != kNoPosition) sum += DistanceSquared(rotamer[i], Point3(f));
      }
      PlaceMissingSideChainAtoms(g, fileSide, rotamer);
      // A rotamer the file's hydrogens turn by more than a third of the way
      // to the next staggered place is another conformation than the file's.
      const bool fits = PinBuiltAtomsToObservedHydrogens(g, infos, fileSide, hydrogensOf) <= kRotamerFit;
      int uncarried = 0;
      for (int a = 4; a < g.atomCount && a < static_cast<int>(hydrogensOf.size()); ++a)
        if (fileSide[3 * static_cast<size_t>(a - 4)] == kNoPosition)
          for (const Point3& h : hydrogensOf[static_cast<size_t>(a)]) uncarried += !CarriedByBuiltAtom(g, infos, a, h);
      // Of the rotamers whose atoms carry most of the file's hydrogens, and
      // of those the ones the hydrogens turn least, fewer clashes and more
      // H-bonds with the rest of the layer; among equal scores the rotamer
      // closest to the file's atoms wins.
      int score = ScoreSideChain(layer, gi, partners);
      const auto key = std::make_tuple(uncarried, !fits, score);
      if (best.empty() || key < bestKey || (key == bestKey && sum <= bestSum)) {
        best.assign(g.coords.begin() + 12, g.coords.begin() + 12 + 3 * side);
        bestSum = sum;
        bestKey = key;
      } else {
        std::copy(best.begin(), best.end(), g.coords.begin() + 12);
      }
      if (gReconstructSideChains == 0) break;
    }
    if (!best.empty()) std::copy(best.begin(), best.end(), g.coords.begin() + 12);
    // A hydrogen the file gives an atom it lacks stays only where the atom
    // built carries it.
    for (size_t e : GroupHydrogenEntries(L, gi)) {
      const PolarHydrogen& h = L.polarHydrogens[e];
      const int carrier = static_cast<int>(h.atom);
      if (carrier < 4 || carrier >= g.atomCount || fileSide[3 * static_cast<size_t>(carrier - 4)] != kNoPosition ||
          NameIsMissing(h.coords) || CarriedByBuiltAtom(g, infos, carrier, Point3(h.coords)))
        continue;
      LogHydrogenLeftOut(g, h, "the atom built for it cannot carry it");
      leftOut.push_back(e);
    }
    if (PollLoadProgress(24, total, done)) {
      cancelled = true;
      gReconstructSideChains = 2;
    }
  }
  gLoad.hydrogensLeftOut += static_cast<int>(leftOut.size());
  EraseHydrogenEntries(layer, std::move(leftOut));
  // In a layer that carries hydrogens the atoms built get theirs: a
  // cysteine's SG built bonded to another's gets none.
  if (!cancelled && LayerHasOwnHydrogens(layer)) {
    FindDisulfides(layer);
    for (const auto& [gi, mask] : builtAtoms) gServices.AddBuiltAtomHydrogens(layer, gi, mask);
  }
  if (disposeProgress) CloseProgress();
  gReconstructSideChains = savedSetting;
  return cancelled ? 1 : 0;
}

int LeaveOutUncarriedHydrogens(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  const LayerRecord& L = gLayer[layer];
  std::vector<size_t> gone;
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e) {
    const PolarHydrogen& h = L.polarHydrogens[e];
    if (h.group >= static_cast<uint32_t>(L.groupCount())) continue;
    const GroupRecord& g = *L.groups[h.group];
    if (!IsAminoAcidGroup(g) || g.code == kModifiedCode || h.atom < 4 || h.atom >= static_cast<uint32_t>(g.atomCount) ||
        !NameIsMissing(g.atom(static_cast<int>(h.atom))))
      continue;
    LogHydrogenLeftOut(g, h, "its atom is missing and was not built");
    gone.push_back(e);
  }
  const int count = static_cast<int>(gone.size());
  EraseHydrogenEntries(layer, std::move(gone));
  return count;
}

uint32_t LoadAppearanceFlags() {
  switch (gLoadAppearance) {
    case 0:
    case 1:
      return kGroupShown;
    case 3:
      return kGroupRibbon;
    default:
      return kGroupShown | kGroupSideChainShown;
  }
}

int InsertOxtGroup(int layer, int index) {
  if (layer < 0 || layer >= kMaxLayers) return 0;
  LayerRecord& L = gLayer[layer];
  if (index < 1 || index > L.groupCount()) return 0;
  GroupRecord& prev = *L.groups[index - 1];
  if (prev.atomCount < 4) return 0;
  auto group = std::make_unique<GroupRecord>();
  std::vector<AtomInfo> infos;
  GroupRecord& g = *group;
  g.flags = (prev.flags & 0x8A01D) | kGroupOXT | kGroupPolarSideChain;
  g.chain = prev.chain;
  std::memcpy(g.resNumText, prev.resNumText, sizeof g.resNumText);
  g.insertionCode = prev.insertionCode;
  std::memcpy(g.resName, "OXT", 4);
  g.code = kModifiedCode;
  g.sideChainColor = prev.sideChainColor;
  g.backboneColor = prev.backboneColor;
  g.ribbonColor = prev.ribbonColor;
  g.labelColor = prev.labelColor;
  g.surfaceColor = prev.surfaceColor;
  g.alignColumn = prev.alignColumn == kNotAligned ? kNotAligned : prev.alignColumn + 1;
  ResizeGroupAtoms(g, infos, 1, 0);
  // Without its C, O and CA in place the residue gives the oxygen no place.
  bool placed = true;
  for (int a : {1, 2, 3})
    for (int k = 0; k < 3; ++k) placed = placed && std::fabs(prev.atom(a)[k]) < kNoPositionLimit;
  if (placed)
    StorePoint(g.atom(0), PlaceAtomInternal(Point3(prev.atom(2)), Point3(prev.atom(3)), Point3(prev.atom(1)), 1.229,
                                            120.4, 180.0));
  AtomInfo& o = infos[0];
  std::memcpy(o.name, " OXT", 5);
  o.element = 8;
  o.hbondBits = 0x2;
  o.charge = -0.36f;
  o.ffType = 2;
  o.bfactor = kNoBFactor;
  o.occupancy = 100;
  GroupBond bond;
  bond.atom = 0;
  bond.partnerAtom = 2;
  bond.partnerGroup = static_cast<uint32_t>(index - 1);
  g.bonds.push_back(bond);
  if (index - 1 < static_cast<int>(L.atomInfos.size()) && L.atomInfos[index - 1].size() >= 4) {
    L.atomInfos[index - 1][2].charge = 0.72f;
    L.atomInfos[index - 1][2].ffType = 11;
    L.atomInfos[index - 1][3].charge = -0.36f;
    L.atomInfos[index - 1][3].ffType = 2;
  }
  prev.flags |= kGroupBeforeOXT;
  InsertLayerGroup(layer, index, std::move(group), std::move(infos));
  return 0;
}
