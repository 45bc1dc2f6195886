// The bonds inside a residue (see residue_bonds.h).
#include "model/residue_bonds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <string>

#include "model/dictionary.h"
#include "model/group_kinds.h"

namespace {

// Bonds written as "A-B" pairs of atom names as the dictionary names them.
constexpr const char* kAminoAcidBackbone = "N-CA CA-C C-O";

// One residue's own bonds as text; Graphs() joins them to the shared backbone or sugar and base
// text before resolving.
struct ResidueBondText {
  const char* residue;  // three-letter name, or the nucleotide's code
  const char* bonds;
};

// Only side-chain bonds stand here. Glycine's empty text leaves it the backbone bonds alone, and a
// ring needs its closing pair spelled out, as proline's CD-N.
constexpr ResidueBondText kAminoAcidBonds[] = {
    {"ALA", "CA-CB"},
    {"ARG", "CA-CB CB-CG CG-CD CD-NE NE-CZ CZ-NH1 CZ-NH2"},
    {"ASN", "CA-CB CB-CG CG-OD1 CG-ND2"},
    {"ASP", "CA-CB CB-CG CG-OD1 CG-OD2"},
    {"CYS", "CA-CB CB-SG"},
    {"GLN", "CA-CB CB-CG CG-CD CD-OE1 CD-NE2"},
    {"GLU", "CA-CB CB-CG CG-CD CD-OE1 CD-OE2"},
    {"GLY", ""},
    {"HIS", "CA-CB CB-CG CG-ND1 CG-CD2 ND1-CE1 CD2-NE2 CE1-NE2"},
    {"ILE", "CA-CB CB-CG1 CB-CG2 CG1-CD1"},
    {"LEU", "CA-CB CB-CG CG-CD1 CG-CD2"},
    {"LYS", "CA-CB CB-CG CG-CD CD-CE CE-NZ"},
    {"MET", "CA-CB CB-CG CG-SD SD-CE"},
    {"PHE", "CA-CB CB-CG CG-CD1 CG-CD2 CD1-CE1 CD2-CE2 CE1-CZ CE2-CZ"},
    {"PRO", "CA-CB CB-CG CG-CD CD-N"},
    {"SER", "CA-CB CB-OG"},
    {"THR", "CA-CB CB-OG1 CB-CG2"},
    {"TRP", "CA-CB CB-CG CG-CD1 CG-CD2 CD1-NE1 NE1-CE2 CD2-CE2 CD2-CE3 CE2-CZ2 CE3-CZ3 CZ2-CH2 CZ3-CH2"},
    {"TYR", "CA-CB CB-CG CG-CD1 CG-CD2 CD1-CE1 CD2-CE2 CE1-CZ CE2-CZ CZ-OH"},
    {"VAL", "CA-CB CB-CG1 CB-CG2"},
};

// Spellings must equal the dictionary names after Trim: a pair with an unmatched name is dropped
// without notice.
constexpr const char* kSugarPhosphate =
    "P-O1P P-O2P P-O5* O5*-C5* C5*-C4* C4*-O4* C4*-C3* C3*-O3* C3*-C2* C2*-C1* C1*-O4* C2*-O2*";
constexpr const char* kPurine = "C1*-N9 N9-C8 C8-N7 N7-C5 C5-C6 C6-N1 N1-C2 C2-N3 N3-C4 C4-C5 C4-N9";
constexpr const char* kPyrimidine = "C1*-N1 N1-C2 C2-O2 C2-N3 N3-C4 C4-C5 C5-C6 C6-N1";

// Only the atoms outside the ring that tell one base from another; the ring comes from kPurine or
// kPyrimidine.
constexpr ResidueBondText kNucleotideBonds[] = {
    {"a", "C6-N6"},
    {"g", "C6-O6 C2-N2"},
    {"c", "C4-N4"},
    {"t", "C4-O4 C5-C5M"},
    {"u", "C4-O4"},
};

// Drops every blank and raises the case, so the loose-match name " oD1" compares equal to "OD1" in
// the bond text.
std::string Trim(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p)
    if (*p != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return out;
}

using Adjacency = std::vector<std::vector<int>>;

// The atoms' names in the residue's atom order, and its bonds as index lists.
Adjacency Resolve(const std::vector<std::string>& names, const std::string& bonds) {
  // One entry per name even if it gets no bond, so a resolved residue is never empty;
  // ResidueBondGraph reads an empty graph as an undescribed code.
  Adjacency adjacency(names.size());
  auto indexOf = [&](const std::string& name) {
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k] == name) return static_cast<int>(k);
    return -1;
  };
  std::istringstream in(bonds);
  for (std::string pair; in >> pair;) {
    // For alanine (N, CA, C, O, CB) the pair "CA-CB" splits at 2 and gives indices 1 and 4: entry
    // 1 gains 4 and entry 4 gains 1.
    const size_t dash = pair.find('-');
    const int a = indexOf(pair.substr(0, dash)), b = indexOf(pair.substr(dash + 1));
    if (a < 0 || b < 0) continue;
    adjacency[static_cast<size_t>(a)].push_back(b);
    adjacency[static_cast<size_t>(b)].push_back(a);
  }
  // Ascending order matters to callers: the side-chain builder takes the first bonded atom as the
  // one before it.
  for (std::vector<int>& list : adjacency) std::sort(list.begin(), list.end());
  return adjacency;
}

// The adjacency of each residue code, made once.
const std::array<Adjacency, 128>& Graphs() {
  // Built on the first call and constant afterwards, so the pointers ResidueBondGraph hands out
  // stay valid.
  static const std::array<Adjacency, 128> graphs = [] {
    std::array<Adjacency, 128> out;
    for (const ResidueBondText& r : kAminoAcidBonds) {
      const int aa = FindAminoAcid(r.residue);
      if (aa < 0) continue;
      const AminoAcidEntry& e = AminoAcidTable[aa];
      std::vector<std::string> names;
      // The names must follow the slots of a built group, backbone in 0 to 3 and side chain from
      // 4, because the graph holds bare indices.
      for (const DictionaryAtom& a : BackboneTemplate) names.push_back(Trim(a.name));
      // The count stops before the hydrogens, which follow the side chain in the same atom list.
      for (int k = 0; k < e.sideChainCount; ++k) names.push_back(Trim(e.atoms[k].name));
      // Indexed by the one-letter code; nucleotide codes are lower case, so 'a' and 'A' are
      // separate entries.
      out[static_cast<unsigned char>(e.code)] = Resolve(names, std::string(kAminoAcidBackbone) + ' ' + r.bonds);
    }
    for (const ResidueBondText& r : kNucleotideBonds) {
      const int n = FindNucleotideByCode(r.residue[0]);
      if (n < 0) continue;
      const NucleotideEntry& e = NucleotideTable[n];
      std::vector<std::string> names;
      for (const DictionaryAtom& a : NucleotideBackbone) names.push_back(Trim(a.name));
      for (int k = 0; k < e.baseCount; ++k) names.push_back(Trim(e.base[k].name));
      // O2* goes last, at 11 + baseCount, for every nucleotide. A deoxy group is one atom shorter,
      // so its graph still names an index equal to its atom count.
      names.push_back(Trim(RiboseO2Atom.name));
      const bool purine = e.code == 'a' || e.code == 'g';
      out[static_cast<unsigned char>(e.code)] =
          Resolve(names, std::string(kSugarPhosphate) + ' ' + (purine ? kPurine : kPyrimidine) + ' ' + r.bonds);
    }
    return out;
  }();
  return graphs;
}

}  // namespace

bool TakesNTerminalGroup(const LayerRecord& layer, int g) {
  if (g < 0 || g >= layer.groupCount()) return false;
  const GroupRecord& G = *layer.groups[g];
  if (!IsAminoAcidGroup(G)) return false;
  if (G.code != kModifiedCode) return true;
  if (static_cast<size_t>(g) >= layer.atomInfos.size()) return false;
  const std::vector<AtomInfo>& infos = layer.atomInfos[static_cast<size_t>(g)];
  const double* n = G.atom(0);
  // Starts at 2 because slots 0 and 1 are taken as N and its CA, whose bond is expected.
  for (int a = 2; a < G.atomCount && a < static_cast<int>(infos.size()); ++a) {
    const double* p = G.atom(a);
    // An N without a place skips every atom, so the answer is then true.
    if (infos[static_cast<size_t>(a)].element == kElementH || IsUnplaced(p[0]) || IsUnplaced(n[0])) continue;
    const double d2 = (p[0] - n[0]) * (p[0] - n[0]) + (p[1] - n[1]) * (p[1] - n[1]) + (p[2] - n[2]) * (p[2] - n[2]);
    // Compared squared, limit 3.61: an atom bonded at 1.47 A gives 2.16 and refuses the group,
    // while one two bonds away at about 2.5 A gives 6.25 and passes.
    if (d2 < 1.9 * 1.9) return false;
  }
  return true;
}

const std::vector<std::vector<int>>* ResidueBondGraph(const GroupRecord& g) {
  if ((!IsAminoAcidGroup(g) && !IsNucleotideGroup(g)) || g.code == kModifiedCode) return nullptr;
  // The mask keeps the index within the 128 entries whatever the code's top bit.
  const Adjacency& graph = Graphs()[static_cast<unsigned char>(g.code) & 0x7F];
  return graph.empty() ? nullptr : &graph;
}

std::vector<int> ResidueBondedAtoms(const GroupRecord& g, int atom) {
  std::vector<int> out;
  const Adjacency* graph = ResidueBondGraph(g);
  if (!graph || atom < 0 || atom >= g.atomCount || static_cast<size_t>(atom) >= graph->size()) return out;
  // Leaves out atoms the group lacks, such as the O2* of a deoxy residue, so each returned index
  // can be used on g directly.
  for (int k : (*graph)[static_cast<size_t>(atom)])
    if (k < g.atomCount) out.push_back(k);
  return out;
}
