// Hydrogens on the carbons of amino acids (see carbon_hydrogens.h).
#include "build/carbon_hydrogens.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/records.h"
#include "model/state.h"

namespace {

// How a carbon's hydrogens stand: 'T' one opposite three neighbours (a, b,
// c), 'M' a methylene's two (parent a, child b), 'C' a methyl's three
// (parent a, torsion atom b), 'R' one in a ring (neighbours a, b).
struct CarbonSite {
  const char* residue;  // "" for every amino acid but glycine
  const char* carrier;
  char kind;
  const char* a;
  const char* b;
  const char* c;
  // A null name ends the list. Names a row leaves out are null by aggregate initialisation, so the
  // count of names is also the count of hydrogens the carbon should hold.
  const char* names[3];
};

// The order of a and b matters in an M or C row: swapping them reverses the cross product that
// tells HB2's side from HB3's, or measures a methyl's torsions from the wrong atom.
constexpr CarbonSite kCarbonSites[] = {
    {"", "CA", 'T', "N", "C", "CB", {"HA"}},
    {"GLY", "CA", 'M', "N", "C", "", {"HA2", "HA3"}},
    {"ALA", "CB", 'C', "CA", "N", "", {"HB1", "HB2", "HB3"}},
    {"ARG", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"ARG", "CG", 'M', "CB", "CD", "", {"HG2", "HG3"}},
    {"ARG", "CD", 'M', "CG", "NE", "", {"HD2", "HD3"}},
    {"ASN", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"ASP", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"CYS", "CB", 'M', "CA", "SG", "", {"HB2", "HB3"}},
    {"GLN", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"GLN", "CG", 'M', "CB", "CD", "", {"HG2", "HG3"}},
    {"GLU", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"GLU", "CG", 'M', "CB", "CD", "", {"HG2", "HG3"}},
    {"HIS", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"HIS", "CD2", 'R', "CG", "NE2", "", {"HD2"}},
    {"HIS", "CE1", 'R', "ND1", "NE2", "", {"HE1"}},
    {"ILE", "CB", 'T', "CA", "CG1", "CG2", {"HB"}},
    {"ILE", "CG1", 'M', "CB", "CD1", "", {"HG12", "HG13"}},
    {"ILE", "CG2", 'C', "CB", "CA", "", {"HG21", "HG22", "HG23"}},
    {"ILE", "CD1", 'C', "CG1", "CB", "", {"HD11", "HD12", "HD13"}},
    {"LEU", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"LEU", "CG", 'T', "CB", "CD1", "CD2", {"HG"}},
    {"LEU", "CD1", 'C', "CG", "CB", "", {"HD11", "HD12", "HD13"}},
    {"LEU", "CD2", 'C', "CG", "CB", "", {"HD21", "HD22", "HD23"}},
    {"LYS", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"LYS", "CG", 'M', "CB", "CD", "", {"HG2", "HG3"}},
    {"LYS", "CD", 'M', "CG", "CE", "", {"HD2", "HD3"}},
    {"LYS", "CE", 'M', "CD", "NZ", "", {"HE2", "HE3"}},
    {"MET", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"MET", "CG", 'M', "CB", "SD", "", {"HG2", "HG3"}},
    {"MET", "CE", 'C', "SD", "CG", "", {"HE1", "HE2", "HE3"}},
    {"PHE", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"PHE", "CD1", 'R', "CG", "CE1", "", {"HD1"}},
    {"PHE", "CD2", 'R', "CG", "CE2", "", {"HD2"}},
    {"PHE", "CE1", 'R', "CD1", "CZ", "", {"HE1"}},
    {"PHE", "CE2", 'R', "CD2", "CZ", "", {"HE2"}},
    {"PHE", "CZ", 'R', "CE1", "CE2", "", {"HZ"}},
    {"PRO", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"PRO", "CG", 'M', "CB", "CD", "", {"HG2", "HG3"}},
    {"PRO", "CD", 'M', "CG", "N", "", {"HD2", "HD3"}},
    {"SER", "CB", 'M', "CA", "OG", "", {"HB2", "HB3"}},
    {"THR", "CB", 'T', "CA", "OG1", "CG2", {"HB"}},
    {"THR", "CG2", 'C', "CB", "CA", "", {"HG21", "HG22", "HG23"}},
    {"TRP", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"TRP", "CD1", 'R', "CG", "NE1", "", {"HD1"}},
    {"TRP", "CE3", 'R', "CD2", "CZ3", "", {"HE3"}},
    {"TRP", "CZ2", 'R', "CE2", "CH2", "", {"HZ2"}},
    {"TRP", "CZ3", 'R', "CE3", "CH2", "", {"HZ3"}},
    {"TRP", "CH2", 'R', "CZ2", "CZ3", "", {"HH2"}},
    {"TYR", "CB", 'M', "CA", "CG", "", {"HB2", "HB3"}},
    {"TYR", "CD1", 'R', "CG", "CE1", "", {"HD1"}},
    {"TYR", "CD2", 'R', "CG", "CE2", "", {"HD2"}},
    {"TYR", "CE1", 'R', "CD1", "CZ", "", {"HE1"}},
    {"TYR", "CE2", 'R', "CD2", "CZ", "", {"HE2"}},
    {"VAL", "CB", 'T', "CA", "CG1", "CG2", {"HB"}},
    {"VAL", "CG1", 'C', "CB", "CA", "", {"HG11", "HG12", "HG13"}},
    {"VAL", "CG2", 'C', "CB", "CA", "", {"HG21", "HG22", "HG23"}},
};

constexpr double kCarbonHydrogen = 1.09, kRingHydrogen = 1.08;
// Half the H-C-H angle of a methylene.
constexpr double kHalfMethylene = 54.75 * 0.017453292519943295;

// One unplaced coordinate is enough to reject the point. A neighbour the group lacks fails here
// too, because its lookup yields kNoPosition for all three.
bool SitePlaced(const Point3& p) { return !IsUnplaced(p.x) && !IsUnplaced(p.y) && !IsUnplaced(p.z); }

// A vector of almost no length gives the zero vector instead of a division by zero.
Point3 Unit(const Point3& v) {
  const double l = Length(v);
  return l > 1e-9 ? v * (1 / l) : Point3(0, 0, 0);
}

}  // namespace

// One matching entry decides for the whole layer. Atom index 1 stands for the CA, and the group
// index is tested against the layer before it is used, so an entry pointing past the last group is
// passed over.
bool LayerCarriesCarbonHydrogens(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return false;
  const LayerRecord& L = gLayer[layer];
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.atom == 1 && h.group < static_cast<uint32_t>(L.groupCount()) && IsAminoAcidGroup(*L.groups[h.group]))
      return true;
  return false;
}

// Walks the site table, works out the ideal places of each matching carbon, gives the free ones to
// the names not yet present, and appends the new entries at the end. Nothing happens for an index
// out of range, a group that is no amino acid or one with the modified code.
void AddCarbonHydrogens(int layer, int group, HydrogenNaming naming, const std::vector<char>& only) {
  if (layer < 0 || layer >= kMaxLayers || group < 0 || group >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  const GroupRecord& G = *L.groups[group];
  if (!IsAminoAcidGroup(G) || G.code == kModifiedCode) return;
  const std::vector<AtomInfo>& infos = L.atomInfos[group];
  // Reads at most three characters, so the name needs no terminator within them.
  const std::string_view residue(G.resName, strnlen(G.resName, 3));
  // Gives the atom's index, or -1 when the name is empty or not found. Stays within both the atom
  // count and the info array, which may differ in length.
  auto atomNamed = [&](const char* name) -> int {
    if (!*name) return -1;
    for (int a = 0; a < G.atomCount && a < static_cast<int>(infos.size()); ++a)
      if (TrimmedAtomName(infos[a].name) == name) return a;
    return -1;
  };
  auto at = [&](int a) { return a < 0 ? Point3(kNoPosition, kNoPosition, kNoPosition) : Point3(G.atom(a)); };
  // The group's own entries, found once.
  std::vector<PolarHydrogen> own;
  // These are copies taken before anything is added, so the counts and name tests below see just
  // what the group held at the start.
  for (size_t e : GroupHydrogenEntries(L, group)) own.push_back(L.polarHydrogens[e]);
  std::vector<PolarHydrogen> added;
  for (const CarbonSite& site : kCarbonSites) {
    const bool glycine = residue == "GLY";
    // The row with an empty residue name fits every residue except glycine, whose CA has two
    // hydrogens and a row of its own.
    if (*site.residue ? residue != site.residue : glycine) continue;
    const int x = atomNamed(site.carrier);
    // An empty mask selects every carbon; in a mask that is too short, the atoms past its end
    // count as not selected.
    if (x < 0 || (!only.empty() && !(x < static_cast<int>(only.size()) && only[x]))) continue;
    // The bound of 3 is needed because a methyl fills all three names and leaves no null to stop
    // at. {"HB2", "HB3"} gives 2.
    int wanted = 0;
    while (wanted < 3 && site.names[wanted]) ++wanted;
    int held = 0;
    for (const PolarHydrogen& h : own) held += h.atom == static_cast<uint32_t>(x);
    if (held >= wanted) continue;
    const Point3 c = at(x), a = at(atomNamed(site.a)), b = at(atomNamed(site.b));
    if (!SitePlaced(c) || !SitePlaced(a) || !SitePlaced(b)) continue;
    // Unit vectors keep a longer bond, such as one to sulphur, from pulling the bisector towards
    // itself.
    const Point3 ua = Unit(a - c), ub = Unit(b - c);
    Point3 places[3];
    switch (site.kind) {
      case 'T': {
        const Point3 cc = at(atomNamed(site.c));
        // This continue leaves the switch and goes on with the next site, so a CH without its
        // third neighbour gets no hydrogen.
        if (!SitePlaced(cc)) continue;
        places[0] = c - Unit(ua + ub + Unit(cc - c)) * kCarbonHydrogen;
        break;
      }
      case 'M': {
        // out points away from both neighbours and side stands upright on their plane. Each
        // hydrogen lies 1.09 x cos 54.75 = 0.63 A along out and 1.09 x sin 54.75 = 0.89 A to one
        // side, the first on the negative side.
        const Point3 out = Unit(ua + ub) * -1.0, side = Unit(Cross(a - c, b - c));
        places[0] = c + (out * std::cos(kHalfMethylene) - side * std::sin(kHalfMethylene)) * kCarbonHydrogen;
        places[1] = c + (out * std::cos(kHalfMethylene) + side * std::sin(kHalfMethylene)) * kCarbonHydrogen;
        break;
      }
      case 'C':
        // The torsions are 180, 300 and 420 degrees, the last being the same as 60.
        for (int k = 0; k < 3; ++k) places[k] = PlaceAtomInternal(c, a, b, kCarbonHydrogen, 109.5, 180.0 + 120.0 * k);
        break;
      default:
        places[0] = c - Unit(ua + ub) * kRingHydrogen;
        break;
    }
    // A carrier that holds some of its hydrogens gets the others in the
    // places those leave free.
    bool occupied[3] = {false, false, false};
    // Each hydrogen already held claims the nearest place not yet claimed; on a tie the lower
    // index stays. As fewer are held than wanted, at least one place remains free.
    for (const PolarHydrogen& h : own) {
      if (h.atom != static_cast<uint32_t>(x)) continue;
      int nearest = -1;
      for (int k = 0; k < wanted; ++k)
        if (!occupied[k] && (nearest < 0 || DistanceSquared(places[k], Point3(h.coords)) <
                                                DistanceSquared(places[nearest], Point3(h.coords))))
          nearest = k;
      if (nearest >= 0) occupied[nearest] = true;
    }
    int place = 0;
    // Say a methylene holds just HB2, but it stands nearest to places[1]. HB2 is skipped as taken,
    // HB3 finds its own place occupied, and the search from place 0 gives it places[0].
    for (int k = 0; k < wanted; ++k) {
      const std::string name = HydrogenNameFor(site.names[k], naming,
                                               site.kind == 'M'   ? HydrogenSite::kMethylene
                                               : site.kind == 'C' ? HydrogenSite::kSeveral
                                                                  : HydrogenSite::kSingle);
      bool taken = false;
      for (const PolarHydrogen& h : own) taken = taken || std::strncmp(h.name, name.c_str(), 4) == 0;
      if (taken) continue;
      // The name's own place when it is free, else the next free one.
      int at = held == 0 || !occupied[k] ? k : -1;
      // place carries over from one name to the next. It never needs to go back, because an
      // occupied place is not freed again.
      while (at < 0 && place < wanted)
        if (!occupied[place++]) at = place - 1;
      if (at < 0 || !SitePlaced(places[at])) continue;
      occupied[at] = true;
      PolarHydrogen h;
      h.group = static_cast<uint32_t>(group);
      h.atom = static_cast<uint32_t>(x);
      std::memcpy(h.name, name.c_str(), 4);
      h.name[4] = 0;
      StorePoint(h.coords, places[at]);
      added.push_back(h);
    }
  }
  // Appending after the loop leaves the existing entries at their indices.
  L.polarHydrogens.insert(L.polarHydrogens.end(), added.begin(), added.end());
}
