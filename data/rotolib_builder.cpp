// rotolib_builder: writes the rotamer library "Rotolib.aa" (version 350) from
// the chi table made by rotamer_chis.py.
//
//   rotolib_builder data/rotamer_chis.txt data/_stuff_/Rotolib.aa
//
// Each side chain is built with ideal geometry (bond lengths and angles of
// Engh & Huber, Acta Cryst. A47 (1991) 392-400) by placing atom after atom
// from internal coordinates with the model's own PlaceAtomInternal, in the
// library frame whose reference N, CA and C the file carries (CA at the
// origin, N on +x, C in the x-z plane). Torsions come from the chi angles of
// the table; atoms that no chi moves (ring atoms, the second oxygen of a
// carboxylate, the branch methyls) take fixed torsions, the branch offsets
// being computed from the three bond angles around the branch point so that
// all three angles are met. Atoms are written in the residue dictionary's
// order, which the builder checks against the dictionary, and every ring is
// checked to close.
//
// Layout of the file: header, the three reference lines, three alanine
// rotamers (one per class), then per amino acid its coil, helix and strand
// rotamers, each class by falling probability, and " END".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/point.h"

namespace {

// The library frame: N, CA, C.
const Point3 kFrameN(1.46967, 0.0, 0.0);
const Point3 kFrameCA(0.0, 0.0, 0.0);
const Point3 kFrameC(-0.51449, 0.0, -1.44042);
// Alanine keeps the CB the program has always used in this frame.
const Point3 kAlanineCB(-0.517350, 1.209380, 0.769240);

// One atom placed from internal coordinates: bonded to a, bond angle
// atom-a-b, torsion atom-a-b-c = chi[chi] + offset (chi 0: offset alone).
struct AtomRecipe {
  const char* name;
  const char* a;
  const char* b;
  const char* c;
  double length;
  double angle;
  int chi;
  double offset;
};

// Offset keyword for branch atoms: the torsion offset that makes the third
// angle at the branch point come out right; resolved in BranchOffset.
constexpr double kBranchPlus = 1000.0;
constexpr double kBranchMinus = -1000.0;

struct ResidueRecipe {
  const char* name;
  // CB: CA-CB length, N-CA-CB and C-CA-CB angles.
  double cbLength, nCaCb, cCaCb;
  // For branch atoms: the angle between the two branches at the branch
  // point (CG1-CB-CG2, OG1-CB-CG2, CD1-CG-CD2).
  double branchAngle;
  std::vector<AtomRecipe> atoms;  // after CB, in dictionary order
  // Ring bonds to check: pairs of atoms and their ideal length.
  std::vector<std::pair<std::pair<const char*, const char*>, double>> ringBonds;
};

const std::vector<ResidueRecipe>& Recipes() {
  static const std::vector<ResidueRecipe> recipes = {
      {"ARG", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.520, 114.1, 1, 0},
        {"CD", "CG", "CB", "CA", 1.520, 111.3, 2, 0},
        {"NE", "CD", "CG", "CB", 1.460, 112.0, 3, 0},
        {"CZ", "NE", "CD", "CG", 1.329, 124.2, 4, 0},
        {"NH1", "CZ", "NE", "CD", 1.326, 120.0, 0, 0},
        {"NH2", "CZ", "NE", "CD", 1.326, 120.0, 0, 180}},
       {}},
      {"ASN", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.516, 112.6, 1, 0},
        {"OD1", "CG", "CB", "CA", 1.231, 120.8, 2, 0},
        {"ND2", "CG", "CB", "CA", 1.328, 116.4, 2, 180}},
       {}},
      {"ASP", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.516, 112.6, 1, 0},
        {"OD1", "CG", "CB", "CA", 1.249, 118.4, 2, 0},
        {"OD2", "CG", "CB", "CA", 1.249, 118.4, 2, 180}},
       {}},
      {"CYS", 1.530, 110.5, 110.1, 0, {{"SG", "CB", "CA", "N", 1.808, 114.4, 1, 0}}, {}},
      {"GLN", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.520, 114.1, 1, 0},
        {"CD", "CG", "CB", "CA", 1.516, 112.6, 2, 0},
        {"OE1", "CD", "CG", "CB", 1.231, 120.8, 3, 0},
        {"NE2", "CD", "CG", "CB", 1.328, 116.4, 3, 180}},
       {}},
      {"GLU", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.520, 114.1, 1, 0},
        {"CD", "CG", "CB", "CA", 1.516, 112.6, 2, 0},
        {"OE1", "CD", "CG", "CB", 1.249, 118.4, 3, 0},
        {"OE2", "CD", "CG", "CB", 1.249, 118.4, 3, 180}},
       {}},
      {"HIS", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.497, 113.8, 1, 0},
        {"ND1", "CG", "CB", "CA", 1.378, 122.7, 2, 0},
        {"CD2", "CG", "CB", "CA", 1.354, 131.2, 2, 180},
        {"CE1", "ND1", "CG", "CB", 1.321, 109.3, 0, 180},
        {"NE2", "CD2", "CG", "CB", 1.374, 106.5, 0, 180}},
       {{{"CE1", "NE2"}, 1.321}}},
      {"ILE", 1.540, 111.5, 109.1, 110.7,
       {{"CG1", "CB", "CA", "N", 1.530, 110.4, 1, 0},
        {"CG2", "CB", "CA", "N", 1.521, 110.5, 1, kBranchMinus},
        {"CD1", "CG1", "CB", "CA", 1.513, 113.8, 2, 0}},
       {}},
      {"LEU", 1.530, 110.5, 110.1, 110.8,
       {{"CG", "CB", "CA", "N", 1.530, 116.3, 1, 0},
        {"CD1", "CG", "CB", "CA", 1.521, 110.7, 2, 0},
        {"CD2", "CG", "CB", "CA", 1.521, 110.7, 2, kBranchPlus}},
       {}},
      {"LYS", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.520, 114.1, 1, 0},
        {"CD", "CG", "CB", "CA", 1.520, 111.3, 2, 0},
        {"CE", "CD", "CG", "CB", 1.520, 111.3, 3, 0},
        {"NZ", "CE", "CD", "CG", 1.489, 111.9, 4, 0}},
       {}},
      {"MET", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.520, 114.1, 1, 0},
        {"SD", "CG", "CB", "CA", 1.803, 112.7, 2, 0},
        {"CE", "SD", "CG", "CB", 1.791, 100.9, 3, 0}},
       {}},
      {"PHE", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.502, 113.8, 1, 0},
        {"CD1", "CG", "CB", "CA", 1.384, 120.7, 2, 0},
        {"CD2", "CG", "CB", "CA", 1.384, 120.7, 2, 180},
        {"CE1", "CD1", "CG", "CB", 1.382, 120.7, 0, 180},
        {"CE2", "CD2", "CG", "CB", 1.382, 120.7, 0, 180},
        {"CZ", "CE1", "CD1", "CG", 1.382, 120.1, 0, 0}},
       {{{"CE2", "CZ"}, 1.382}}},
      {"PRO", 1.530, 103.0, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.492, 104.5, 1, 0},
        {"CD", "CG", "CB", "CA", 1.503, 106.1, 2, 0}},
       {}},
      {"SER", 1.530, 110.5, 110.1, 0, {{"OG", "CB", "CA", "N", 1.417, 111.1, 1, 0}}, {}},
      {"THR", 1.540, 111.5, 109.1, 109.3,
       {{"OG1", "CB", "CA", "N", 1.433, 109.6, 1, 0},
        {"CG2", "CB", "CA", "N", 1.521, 110.5, 1, kBranchMinus}},
       {}},
      {"TRP", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.498, 113.6, 1, 0},
        {"CD1", "CG", "CB", "CA", 1.365, 126.9, 2, 0},
        {"CD2", "CG", "CB", "CA", 1.433, 126.8, 2, 180},
        {"NE1", "CD1", "CG", "CB", 1.374, 110.2, 0, 180},
        {"CE2", "CD2", "CG", "CB", 1.409, 107.2, 0, 180},
        {"CE3", "CD2", "CG", "CB", 1.398, 133.9, 0, 0},
        {"CZ2", "CE2", "CD2", "CG", 1.394, 122.4, 0, 180},
        {"CZ3", "CE3", "CD2", "CG", 1.382, 118.6, 0, 180},
        {"CH2", "CZ2", "CE2", "CD2", 1.368, 117.5, 0, 0}},
       {{{"NE1", "CE2"}, 1.370}, {{"CZ3", "CH2"}, 1.400}}},
      {"TYR", 1.530, 110.5, 110.1, 0,
       {{"CG", "CB", "CA", "N", 1.512, 113.8, 1, 0},
        {"CD1", "CG", "CB", "CA", 1.389, 120.8, 2, 0},
        {"CD2", "CG", "CB", "CA", 1.389, 120.8, 2, 180},
        {"CE1", "CD1", "CG", "CB", 1.382, 121.2, 0, 180},
        {"CE2", "CD2", "CG", "CB", 1.382, 121.2, 0, 180},
        {"CZ", "CE1", "CD1", "CG", 1.378, 119.6, 0, 0},
        {"OH", "CZ", "CE1", "CD1", 1.376, 119.9, 0, 180}},
       {{{"CE2", "CZ"}, 1.378}}},
      {"VAL", 1.540, 111.5, 109.1, 110.8,
       {{"CG1", "CB", "CA", "N", 1.521, 110.5, 1, 0},
        {"CG2", "CB", "CA", "N", 1.521, 110.5, 1, kBranchPlus}},
       {}},
  };
  return recipes;
}

constexpr double kPi = 3.141592653589793;

double Degrees(double radians) { return radians * 180.0 / kPi; }
double Radians(double degrees) { return degrees * kPi / 180.0; }

// The torsion between two branches a1 and a2 about the bond they share,
// when their bond angles to that bond are a1 and a2 and the angle between
// them a12 (all degrees).
double BranchTorsion(double a1, double a2, double a12) {
  const double c = (std::cos(Radians(a12)) - std::cos(Radians(a1)) * std::cos(Radians(a2))) /
                   (std::sin(Radians(a1)) * std::sin(Radians(a2)));
  return Degrees(std::acos(c));
}

// Dictionary name (" oD1") to plain upper-case name ("OD1").
std::string PlainName(const char* dictionaryName) {
  std::string s;
  for (int i = 0; i < 4 && dictionaryName[i]; ++i)
    if (dictionaryName[i] != ' ') s.push_back(static_cast<char>(std::toupper(dictionaryName[i])));
  return s;
}

struct Rotamer {
  char classChar;
  double percent;
  std::vector<double> chis;
};

bool Fail(const std::string& message) {
  std::cerr << "rotolib_builder: " << message << "\n";
  return false;
}

// Places the side chain of one rotamer; atoms[0..3] are N, CA, C and the
// unused O slot, then the side chain in dictionary order.
bool BuildSideChain(const ResidueRecipe& recipe, const std::vector<double>& chis,
                    std::vector<Point3>& out) {
  std::map<std::string, Point3> placed = {{"N", kFrameN}, {"CA", kFrameCA}, {"C", kFrameC}};
  const double nCaC = ComputeBondAngle(kFrameN, kFrameCA, kFrameC);
  // L-amino acid: CB lies at a negative torsion CB-CA-N-C.
  const double cbTorsion = -BranchTorsion(recipe.nCaCb, nCaC, recipe.cCaCb);
  placed["CB"] = PlaceAtomInternal(kFrameCA, kFrameN, kFrameC, recipe.cbLength, recipe.nCaCb, cbTorsion);
  out.assign(1, placed["CB"]);

  for (const AtomRecipe& atom : recipe.atoms) {
    double torsion = atom.offset;
    if (atom.offset == kBranchPlus || atom.offset == kBranchMinus) {
      // The first branch shares a, b and the chi with this atom.
      const AtomRecipe* first = nullptr;
      for (const AtomRecipe& other : recipe.atoms)
        if (&other != &atom && std::string(other.a) == atom.a && other.chi == atom.chi && other.offset == 0)
          first = &other;
      if (!first) return Fail(std::string(recipe.name) + ": branch without partner");
      const double offset = BranchTorsion(first->angle, atom.angle, recipe.branchAngle);
      torsion = atom.offset > 0 ? offset : -offset;
    }
    if (atom.chi > 0) {
      if (atom.chi > static_cast<int>(chis.size()))
        return Fail(std::string(recipe.name) + ": missing chi " + std::to_string(atom.chi));
      torsion += chis[atom.chi - 1];
    }
    const Point3 p = PlaceAtomInternal(placed.at(atom.a), placed.at(atom.b), placed.at(atom.c), atom.length,
                                       atom.angle, torsion);
    placed[atom.name] = p;
    out.push_back(p);
  }

  for (const auto& [pair, length] : recipe.ringBonds) {
    const double d = Distance(placed.at(pair.first), placed.at(pair.second));
    if (std::fabs(d - length) > 0.05)
      return Fail(std::string(recipe.name) + ": ring bond " + pair.first + "-" + pair.second + " is " +
                  std::to_string(d));
  }
  return true;
}

// The recipe's atoms must be the dictionary's side chain, in its order.
bool MatchesDictionary(const ResidueRecipe& recipe, int& aminoAcid) {
  aminoAcid = FindAminoAcid(recipe.name);
  if (aminoAcid < 0) return Fail(std::string(recipe.name) + " is not in the dictionary");
  const AminoAcidEntry& entry = AminoAcidTable[aminoAcid];
  if (entry.sideChainCount != recipe.atoms.size() + 1)
    return Fail(std::string(recipe.name) + ": side-chain atom count differs from the dictionary");
  if (PlainName(entry.atoms[0].name) != "CB") return Fail(std::string(recipe.name) + ": CB is not first");
  for (size_t i = 0; i < recipe.atoms.size(); ++i)
    if (PlainName(entry.atoms[i + 1].name) != recipe.atoms[i].name)
      return Fail(std::string(recipe.name) + ": atom " + recipe.atoms[i].name + " out of dictionary order");
  return true;
}

bool ReadChiTable(const std::string& path, std::map<std::string, std::vector<Rotamer>>& table) {
  std::ifstream in(path);
  if (!in) return Fail("cannot open " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string residue, cls;
    Rotamer r;
    if (!(fields >> residue >> cls >> r.percent) || cls.size() != 1 || std::string("chs").find(cls) == std::string::npos)
      return Fail("bad line in " + path + ": " + line);
    r.classChar = cls[0];
    for (double chi; fields >> chi;) r.chis.push_back(chi);
    table[residue].push_back(r);
  }
  return true;
}

void WritePoint(std::FILE* f, const Point3& p) { std::fprintf(f, "%10.6f,%10.6f,%10.6f\n", p.x, p.y, p.z); }

bool Build(const std::string& tablePath, const std::string& outPath) {
  std::map<std::string, std::vector<Rotamer>> table;
  if (!ReadChiTable(tablePath, table)) return false;

  struct Block {
    char code;
    std::string name;
    Rotamer rotamer;
    std::vector<Point3> atoms;
  };
  std::vector<Block> blocks;
  for (const char cls : {'c', 'h', 's'}) blocks.push_back({'A', "ALA", {cls, 100.0, {}}, {kAlanineCB}});
  for (const ResidueRecipe& recipe : Recipes()) {
    int aminoAcid = -1;
    if (!MatchesDictionary(recipe, aminoAcid)) return false;
    const auto found = table.find(recipe.name);
    if (found == table.end()) return Fail(std::string("no rotamers for ") + recipe.name);
    for (const Rotamer& r : found->second) {
      Block b{AminoAcidTable[aminoAcid].code, recipe.name, r, {}};
      if (!BuildSideChain(recipe, r.chis, b.atoms)) return false;
      blocks.push_back(std::move(b));
    }
  }
  // By letter, then class (c, h, s), then falling probability; the sort is
  // stable so equal probabilities keep the table's order.
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& x, const Block& y) {
    if (x.code != y.code) return x.code < y.code;
    if (x.rotamer.classChar != y.rotamer.classChar) return x.rotamer.classChar < y.rotamer.classChar;
    return x.rotamer.percent > y.rotamer.percent;
  });

  size_t entries = 3 + 1;  // reference lines and END
  for (const Block& b : blocks) entries += b.atoms.size();

  const std::string tmpPath = outPath + ".tmp";
  std::FILE* f = std::fopen(tmpPath.c_str(), "w");
  if (!f) return Fail("cannot create " + tmpPath);
  // The header's rotamer count leaves room for one more, as the program's
  // own library writer does.
  std::fprintf(f, "%6zu atoms. Rotolib talma 350 %6zu rotamers\n", entries, blocks.size() + 1);
  WritePoint(f, kFrameN);
  WritePoint(f, kFrameCA);
  WritePoint(f, kFrameC);
  for (const Block& b : blocks) {
    std::fprintf(f, "%c%s%c %6.2f\n", b.code, b.name.c_str(), b.rotamer.classChar, b.rotamer.percent);
    for (const Point3& p : b.atoms) WritePoint(f, p);
  }
  std::fprintf(f, " END\n");
  const bool written = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !written) return Fail("cannot write " + tmpPath);
  if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) return Fail("cannot rename to " + outPath);
  std::cout << "wrote " << outPath << ": " << blocks.size() << " rotamers, " << entries << " entries\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: rotolib_builder CHI_TABLE OUTPUT\n";
    return 2;
  }
  return Build(argv[1], argv[2]) ? 0 : 1;
}
