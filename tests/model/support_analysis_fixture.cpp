// Hand-built layers for the analysis tests (see analysis_fixture.h).
#include "analysis_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hbond_typing.h"
#include "model/settings.h"
#include "model/state.h"

// Empties every layer slot, then makes slot 0 both the current and the last layer. The reference
// returned points into the global layer table, so a second call wipes the layer that an earlier
// caller still holds.
LayerRecord& StartFixtureLayer() {
  InitApplicationState(1280, 1024);
  for (int l = 0; l < kMaxLayers; ++l) {
    gLayer[l].groups.clear();
    gLayer[l].atomInfos.clear();
    ResetLayerRecord(l);
  }
  // Each user colour gets an index of its own, so a test can tell from an index which colour was
  // applied.
  for (int i = 0; i < kUserColorCount; ++i) gColorIndices[i] = 100 + i;
  gLastLayer = 0;
  gCurrentLayer = 0;
  return gLayer[0];
}

// Appends one group at the end of the layer and returns its index. The group and its atom records
// are built separately and handed over together, which keeps the layer's two lists parallel.
int AddFixtureGroup(LayerRecord& layer, char code, const char* resName,
                    const std::vector<FixtureAtom>& atoms, uint32_t flags, char chain) {
  auto group = std::make_unique<GroupRecord>();
  const int index = layer.groupCount();
  // The number must fit a field of three characters: index 0 becomes "  1" and index 999 wraps to
  // "  0". Without the wrap, four digits would make the padding length below underflow.
  const std::string number = std::to_string((index + 1) % 1000);
  const std::string field = std::string(3 - number.size(), ' ') + number;
  InitGroupHeader(*group, flags, 0, chain, resName, field.c_str(), code, 0);
  std::vector<AtomInfo> infos;
  // Sizing comes first because it creates the coordinate and atom slots that the loop writes into;
  // the fixture has no hydrogens.
  ResizeGroupAtoms(*group, infos, static_cast<int>(atoms.size()), 0);
  for (size_t a = 0; a < atoms.size(); ++a) {
    const FixtureAtom& f = atoms[a];
    double* p = group->atom(static_cast<int>(a));
    p[0] = f.x;
    p[1] = f.y;
    p[2] = f.z;
    // Exactly four characters are copied and no terminator, so names must be given padded, as in "
    // CA ".
    std::memcpy(infos[a].name, f.name, 4);
    infos[a].element = LookupElement(f.type[0], ' ');
    // Dictionary types write a blank second character as '_'; HET atoms
    // are typed with the element letter and '_' itself.
    const char c2 = (code != kHetCode && f.type[1] == '_') ? ' ' : f.type[1];
    infos[a].hbondBits = 0;
    ClassifyHBondAtom(infos[a].hbondBits, f.type[0], c2);
  }
  InsertGroup(layer, index, std::move(group), std::move(infos));
  return index;
}

int AddFixtureGroup(LayerRecord& layer, char code, const char* resName,
                    std::initializer_list<FixtureAtom> atoms, uint32_t flags, char chain) {
  return AddFixtureGroup(layer, code, resName, std::vector<FixtureAtom>(atoms), flags, chain);
}

// With the HET code the underscore of "O_" is kept as the second type character, not turned into a
// blank.
int AddFixtureWater(LayerRecord& layer, double x, double y, double z) {
  return AddFixtureGroup(layer, kHetCode, "HOH", {{" O  ", "O_", x, y, z}},
                         kGroupSolvent | kGroupPolarSideChain, ' ');
}

// Sets the flag on both sides of the link, so group i + 1 must already exist.
void LinkFixtureGroups(LayerRecord& layer, int i) {
  layer.groups[i]->flags |= kGroupLinkedNext;
  layer.groups[i + 1]->flags |= kGroupLinkedPrev;
}

// A chain of n residues has n - 1 peptide bonds: n = 5 gives four equal omegas. With n of 1 or
// less the list is empty and a single residue is built.
int AddIdealChain(LayerRecord& layer, int n, double phi, double psi, char code, double omega,
                  char chain) {
  return AddIdealChainWithOmegas(layer, phi, psi,
                                 std::vector<double>(static_cast<size_t>(n > 0 ? n - 1 : 0), omega), code,
                                 chain);
}

// Builds the backbone from fixed bond lengths and angles, computing all positions before adding
// groups. Entry i of omega belongs to the bond between residues i and i + 1, so the residue count
// is one more than the list's length.
int AddIdealChainWithOmegas(LayerRecord& layer, double phi, double psi,
                            const std::vector<double>& omega, char code, char chain) {
  const int n = static_cast<int>(omega.size()) + 1;
  const char* name = ThreeLetterName(code);
  if (!name) name = "ALA";
  std::vector<Point3> N(n), CA(n), C(n), O(n);
  N[0] = Point3(0, 0, 0);
  CA[0] = Point3(1.458, 0, 0);
  // C of the first residue at the N-CA-C angle, in the x-y plane.
  const double t = (180.0 - 111.2) / 180.0 * 3.141592653589793;
  C[0] = CA[0] + Point3(1.525 * std::cos(t), 1.525 * std::sin(t), 0);
  for (int i = 0; i + 1 < n; ++i) {
    // The order matters, as each atom is placed from the three before it: N turns by psi, CA by
    // omega and C by phi.
    N[i + 1] = PlaceAtomInternal(C[i], CA[i], N[i], 1.329, 116.2, psi);
    CA[i + 1] = PlaceAtomInternal(N[i + 1], C[i], CA[i], 1.458, 121.7, omega[static_cast<size_t>(i)]);
    C[i + 1] = PlaceAtomInternal(CA[i + 1], N[i + 1], C[i], 1.525, 111.2, phi);
  }
  // The oxygen lies opposite the next N around the CA-C bond, hence psi + 180. This needs no
  // following residue, so the last one gets its oxygen too.
  for (int i = 0; i < n; ++i) O[i] = PlaceAtomInternal(C[i], CA[i], N[i], 1.231, 120.5, psi + 180.0);
  const int first = layer.groupCount();
  for (int i = 0; i < n; ++i) {
    AddFixtureGroup(layer, code, name,
                    {{" N  ", "N_", N[i].x, N[i].y, N[i].z},
                     {" CA ", "CH", CA[i].x, CA[i].y, CA[i].z},
                     {" C  ", "C_", C[i].x, C[i].y, C[i].z},
                     {" O  ", "O_", O[i].x, O[i].y, O[i].z}},
                    kGroupShown, chain);
    if (i > 0) LinkFixtureGroups(layer, first + i - 1);
  }
  return first;
}

// Turns groups first to last, both included, about the z axis through the origin and then shifts
// them. With 90 degrees and no shift, (1, 0, 0) goes to (0, 1, 0).
void MoveFixtureGroups(LayerRecord& layer, int first, int last, double angle, double dx, double dy,
                       double dz) {
  const double a = angle / 180.0 * 3.141592653589793;
  const double c = std::cos(a), s = std::sin(a);
  for (int g = first; g <= last; ++g) {
    GroupRecord& G = *layer.groups[g];
    for (int i = 0; i < G.atomCount; ++i) {
      double* p = G.atom(i);
      // Both new values are computed before either is stored, because y still needs the old x.
      const double x = c * p[0] - s * p[1], y = s * p[0] + c * p[1];
      p[0] = x + dx;
      p[1] = y + dy;
      p[2] += dz;
    }
  }
}

// A missing file marks the test as failed without stopping it; the empty string lets the caller
// stop by itself.
std::string SharedStructureIfPresent(const char* name) {
  const std::string path = std::string(TALMA_SHARED_DIR) + "/data/structures/" + name;
  if (std::filesystem::exists(path)) return path;
  ADD_FAILURE() << "missing test structure " << path;
  return std::string();
}
