// Residue topology files (see topology_reader.h).
#include "build/topology_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "build/force_field_params.h"
#include "model/dictionary.h"
#include "model/line_reader.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"

// Turns a residue topology file into a filled Topology entry whose atom numbers are the group's
// own atom indices. ReadTopology builds the path and ReadTopologyFile does the work in file order:
// atom lines first, since they build the name-to-atom map that ResolveTopologyAtom needs for the
// bond, angle, improper and torsion lines after them. Each term's parameters are looked up by code
// and copied into the entry. BuildExclusions runs last, on the finished bonds and the signed
// types. A failure on the way leaves the lists empty and sends its message to the shared error
// list, when one is set.
std::vector<std::string>* gTopologyErrors = nullptr;

namespace {

void Error(const std::string& line) {
  if (gTopologyErrors) gTopologyErrors->push_back(line);
}

// Columns are 1-based and inclusive; a line that ends early is padded with blanks, so the result
// has last - first + 1 characters whatever the line's length.
std::string Columns(const std::string& line, int first, int last) {
  std::string out;
  for (int c = first; c <= last; ++c) out += c - 1 < static_cast<int>(line.size()) ? line[c - 1] : ' ';
  return out;
}

// The number from column `from` (1-based) on; false when none is there.
bool NumberFrom(const std::string& line, int from, double& value) {
  size_t at = static_cast<size_t>(from - 1);
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size()) return false;
  const char* begin = line.data() + at;
  // from_chars takes a minus sign but no plus sign, so a leading '+' is stepped over here.
  if (*begin == '+') ++begin;
  auto [next, error] = std::from_chars(begin, line.data() + line.size(), value);
  // Parsing stops at the first character that is no part of the number, so text after it does no
  // harm; infinities and NaN, which from_chars accepts, are turned down.
  return error == std::errc() && std::isfinite(value);
}

bool IsCommentOrSection(const std::string& line) { return !line.empty() && (line[0] == '!' || line[0] == '#'); }

// Does the file's five-character name describe the group's atom name?
bool NamesMatch(const std::string& file, const char* group) {
  // A group name that starts with the digit 1 or 2 has that digit in the file's fifth column
  // instead: group "1HH1" matches file " HH11" (fifth character '1', then "HH1" against "HH1").
  // Other names must agree in the first column, and the file's fifth is then not compared.
  const char first = group[0];
  if (first == '1' || first == '2') {
    if (file[4] != first) return false;
  } else if (file[0] != first) {
    return false;
  }
  for (int k = 1; k < 4; ++k)
    if (file[k] != (group[k] ? group[k] : ' ')) return false;
  return true;
}

// Looks among the group's heavy atoms and hydrogens, comparing four characters only, so a fifth
// character in the topology field has no effect on a neighbour's atom.
int FindByFourCharacters(const LayerRecord& L, int g, const std::string& name) {
  const std::vector<AtomInfo>& infos = L.atomInfos[g];
  const int count = std::min<int>(L.groups[g]->atomCount + L.groups[g]->hydrogenCount, static_cast<int>(infos.size()));
  for (int a = 0; a < count; ++a)
    if (std::string(infos[a].name, 4) == name.substr(0, 4)) return a;
  return kNoTopologyAtom;
}

// Empties the lists but leaves the entry's name, which ReadTopology builds the file path from.
void ClearEntry(Topology& entry) {
  entry.bonds.clear();
  entry.angles.clear();
  entry.impropers.clear();
  entry.torsions.clear();
  entry.charges.clear();
  entry.ffTypes.clear();
  entry.exclusionLists.clear();
  entry.read = false;
}

}  // namespace

int ResolveTopologyAtom(const std::vector<std::string>& fileAtoms, const std::vector<int>& fileToGroup,
                        const std::string& field, int layer, int group, int& offset) {
  std::string f = field;
  f.resize(5, ' ');
  const LayerRecord& L = gLayer[layer];
  const char prefix = f[0];
  if (prefix != '-' && prefix != '+' && prefix != '?') {
    offset = 0;
    // Own atoms are compared with the file's names, not the group's, so all five characters count
    // and the atom lines must have been read before any term line.
    for (size_t k = 0; k < fileAtoms.size(); ++k)
      if (fileAtoms[k] == f) return fileToGroup[k];
    return kNoTopologyAtom;
  }
  long other;
  if (prefix == '?') {
    // The disulfide partner may lie anywhere in the layer, so its offset can be any distance,
    // while '-' and '+' give -1 and 1.
    other = L.groups[group]->disulfidePartner;
  } else {
    other = group + (prefix == '-' ? -1 : 1);
  }
  // An absent neighbour is a normal case, at a chain end for example: the caller drops the term
  // and goes on.
  if (other < 0 || other >= L.groupCount() || static_cast<size_t>(other) >= L.atomInfos.size())
    return kAbsentNeighbour;
  offset = static_cast<int>(other - group);
  const GroupRecord& o = *L.groups[other];
  if (o.flags & kGroupHHT) return kAbsentNeighbour;
  // The terminal oxygen stands for the next residue's N only: the group
  // before a chain's first residue, a water or a HET group is no neighbour.
  if (o.flags & kGroupOXT) return prefix == '+' ? 0 : kAbsentNeighbour;
  if (prefix != '?' && !(o.code >= 'A' && o.code <= 'Y')) return kAbsentNeighbour;
  // The prefix becomes a blank so that the field reads like a stored name: "+N   " turns into " N
  // " and finds " N  ".
  std::string name = f;
  name[0] = ' ';
  // A modified residue's amide hydrogen is its last atom whatever its name
  // (an N-terminus's own third hydrogen is named as the layer names those).
  if (o.code == kModifiedCode && name.compare(0, 4, " H  ") == 0 && o.atomCount > 0 &&
      static_cast<size_t>(o.atomCount) <= L.atomInfos[static_cast<size_t>(other)].size() &&
      L.atomInfos[static_cast<size_t>(other)][static_cast<size_t>(o.atomCount - 1)].element == kElementH)
    return o.atomCount - 1;
  // A neighbour that is there but lacks the atom gives kNoTopologyAtom, which fails the whole
  // read, unlike an absent neighbour.
  return FindByFourCharacters(L, static_cast<int>(other), name);
}

// Each pair is listed once, under its lower-numbered atom. For a chain 0-1-2-3 atom 0 gets 1, 2,
// 999, 3, 999; with 0 and 3 both aromatic it gets 1, 2, 3, 999, 3, 999. An atom reached by two
// routes round a ring can appear twice among the third neighbours.
void BuildExclusions(Topology& entry) {
  const int n = static_cast<int>(entry.ffTypes.size());
  std::vector<std::vector<int>> neighbours(n);
  for (const TopologyBond& b : entry.bonds) {
    // Bonds to another residue are left out: their atom numbers belong to that group and would be
    // taken for atoms of this one.
    if (b.offset1 || b.offset2 || b.atom1 >= n || b.atom2 >= n || b.atom1 < 0 || b.atom2 < 0) continue;
    neighbours[b.atom1].push_back(b.atom2);
    neighbours[b.atom2].push_back(b.atom1);
  }
  entry.exclusionLists.assign(n, {});
  for (int i = 0; i < n; ++i) {
    std::vector<int16_t>& list = entry.exclusionLists[i];
    const std::vector<int>& first = neighbours[i];
    for (int a : first)
      if (a > i) list.push_back(static_cast<int16_t>(a));
    for (int a : first)
      for (int b : neighbours[a])
        if (b > i) list.push_back(static_cast<int16_t>(b));
    std::vector<int16_t> third;
    for (int a : first)
      for (int b : neighbours[a])
        for (int c : neighbours[b])
          if (c > i && std::find(first.begin(), first.end(), c) == first.end()) third.push_back(static_cast<int16_t>(c));
    // The sign of both types is read here, so they may be made positive only after every atom's
    // list is built.
    for (int16_t t : third)
      if (entry.ffTypes[i] < 0 && entry.ffTypes[t] < 0 && std::find(list.begin(), list.end(), t) == list.end())
        list.push_back(t);
    list.push_back(999);
    list.insert(list.end(), third.begin(), third.end());
    list.push_back(999);
  }
  for (int16_t& t : entry.ffTypes) t = static_cast<int16_t>(std::abs(t));
}

int ReadTopologyFile(const std::string& path, int layer, int group, Topology& entry) {
  ClearEntry(entry);
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount() ||
      static_cast<size_t>(group) >= gLayer[layer].atomInfos.size())
    return 1;
  const LayerRecord& L = gLayer[layer];
  const GroupRecord& G = *L.groups[group];
  const std::vector<AtomInfo>& infos = L.atomInfos[group];
  // Capped by the number of atom records, since the name comparisons below index them up to this
  // count.
  const int groupAtoms = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(infos.size()));

  std::vector<std::string> lines;
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (!file) {
      Error("Unknown Topology: Cannot open file " + path);
      return 1;
    }
    for (std::string line; ReadLine(file.get(), line) == 0;) lines.push_back(line);
  }
  // Every failure from here on passes through this, so a caller never gets an entry filled
  // halfway.
  auto fail = [&](const std::string& message) {
    Error(message);
    ClearEntry(entry);
    return 1;
  };
  // Any set other than 1 to 3 reads column 20, the default charge.
  const int chargeColumn = gChargeSet == 1 ? 37 : gChargeSet == 2 ? 47 : gChargeSet == 3 ? 57 : 20;
  // Index 6 is the seventh line, just after the six free ones.
  size_t at = 6;
  if (lines.size() <= at || lines[at].rfind("//NAME", 0) != 0) return fail("Bad file format for topology: " + path);
  ++at;

  // Atom lines up to the next section.
  std::vector<std::string> fileAtoms;
  std::vector<int> fileToGroup;
  // Sized by the group's atoms, not the file's: an atom the file does not list keeps charge 0 and
  // type 0.
  entry.charges.assign(std::max(groupAtoms, 0), 0.0f);
  entry.ffTypes.assign(std::max(groupAtoms, 0), 0);
  for (; at < lines.size() && (lines[at].empty() || lines[at][0] != '/'); ++at) {
    const std::string& line = lines[at];
    if (line.empty() || IsCommentOrSection(line)) continue;
    // Tested before the line is added, so 64 atom lines pass and the 65th fails.
    if (static_cast<int>(fileAtoms.size()) == kTopologyMaxAtoms)
      return fail("Too many atoms (more than 64) in topology " + path);
    const std::string name = Columns(line, 1, 5);
    double charge = 0, type = 0;
    // The type must be a whole number from 1 to 32767: it is stored in 16 bits, and its sign has
    // to stay free for the aromatic mark.
    if (!NumberFrom(line, 20, charge) || !NumberFrom(line, 31, type) || type != std::floor(type) || type < 1 ||
        type > 32767)
      return fail("Bad file format for topology: " + path + " in line " + line);
    if (gChargeSet != 0) {
      double alternative = 0;
      // A missing value, or one not strictly between -3 and 3, is no failure: the charge from
      // column 20 stays and a line is reported.
      if (NumberFrom(line, chargeColumn, alternative) && alternative > -3 && alternative < 3)
        charge = alternative;
      else
        Error("No charge found for " + name.substr(0, 3) + Columns(line, 10, 12) + " Using Default value: ");
    }
    int found = -1;
    for (int g = 0; g < groupAtoms && found < 0; ++g)
      if (NamesMatch(name, infos[g].name)) found = g;
    // An N-terminal group's hydrogens keep the names their file gave them
    // (H2, H3 ...): they are the topology's in order.
    if (found < 0 && (L.groups[group]->flags & kGroupHHT) && static_cast<int>(fileAtoms.size()) < groupAtoms)
      found = static_cast<int>(fileAtoms.size());
    if (found < 0) return fail("Atom Name '" + name.substr(0, 4) + "' found in " + path + " not present in your PDB file");
    entry.charges[found] = static_cast<float>(charge);
    // A '*' in column 29 stores the type negated, so aromatic type 12 is held as -12 until
    // BuildExclusions has used the mark.
    entry.ffTypes[found] = static_cast<int16_t>(Columns(line, 29, 29) == "*" ? -type : type);
    // The two lists grow together: entry k of one belongs to entry k of the other, which
    // ResolveTopologyAtom relies on.
    fileAtoms.push_back(name);
    fileToGroup.push_back(found);
  }
  entry.atomCount = static_cast<int>(fileAtoms.size());

  auto atomName = [&](int index, int offset) {
    const long g = static_cast<long>(group) + offset;
    if (g < 0 || g >= L.groupCount() || index < 0 || static_cast<size_t>(index) >= L.atomInfos[g].size())
      return std::string("????");
    return std::string(L.atomInfos[g][index].name, 4);
  };
  // One section: its term lines until the next '/' line.
  struct Section {
    const char* keyword;
    int fields;
    int codeColumn;
  };
  // The sections must stand in this order, and an empty one still needs its keyword line, because
  // each pass starts on the '/' line where the one before stopped.
  const Section sections[4] = {{"//BOND", 2, 21}, {"//ANGLE", 3, 28}, {"//IMPROPER", 4, 37}, {"//TORSION", 4, 37}};
  const char* names[4] = {"BOND", "ANGLE", "IMPROPER", "TORSION"};
  for (int s = 0; s < 4; ++s) {
    const Section& sec = sections[s];
    if (at >= lines.size() || lines[at].rfind(sec.keyword, 0) != 0)
      return fail("Bad file format for topology: " + path + "  " + names[s] + " statement not found");
    for (++at; at < lines.size() && (lines[at].empty() || lines[at][0] != '/'); ++at) {
      const std::string& line = lines[at];
      if (line.empty() || IsCommentOrSection(line)) continue;
      int atoms[4] = {0, 0, 0, 0}, offsets[4] = {0, 0, 0, 0};
      bool absent = false;
      for (int k = 0; k < sec.fields; ++k) {
        // Atom fields are five columns wide and nine apart: the third (k = 2) takes columns 19 to
        // 23.
        atoms[k] = ResolveTopologyAtom(fileAtoms, fileToGroup, Columns(line, 1 + 9 * k, 5 + 9 * k), layer, group,
                                       offsets[k]);
        if (atoms[k] == kNoTopologyAtom) return fail("Unknown atom name in file " + path + " in line " + line);
        if (atoms[k] == kAbsentNeighbour) absent = true;
      }
      double code = 0;
      // The code is checked before an absent neighbour drops the term, so a malformed line fails
      // the file for residues at a chain end too.
      if (!NumberFrom(line, sec.codeColumn, code) || code != std::floor(code) || std::fabs(code) > 32767)
        return fail("Bad file format for topology: " + path + " in line " + line);
      if (absent) continue;
      const int c = static_cast<int>(code);
      if (s == 0) {
        const BondParam* p = FindBondParam(c);
        if (!p)
          return fail("Missing Bond Parameter for " + atomName(atoms[0], offsets[0]) + " <-> " +
                      atomName(atoms[1], offsets[1]) + " in file 'bonds.prm'");
        entry.bonds.push_back({atoms[0], atoms[1], offsets[0], offsets[1], c, p->forceConstant, p->idealLength});
      } else if (s == 1) {
        const AngleParam* p = FindAngleParam(c);
        if (!p)
          return fail("Missing Angle Parameter for " + atomName(atoms[0], offsets[0]).substr(0, 3) + " - " +
                      atomName(atoms[1], offsets[1]).substr(0, 3) + " - " + atomName(atoms[2], offsets[2]).substr(0, 3) +
                      " in file 'angles.prm'");
        TopologyAngle a;
        a.atom1 = atoms[0], a.central = atoms[1], a.atom3 = atoms[2];
        a.offset1 = offsets[0], a.offsetCentral = offsets[1], a.offset3 = offsets[2];
        a.code = c, a.forceConstant = p->forceConstant, a.cosIdeal = p->cosIdeal;
        entry.angles.push_back(a);
      } else {
        std::string four;
        for (int k = 0; k < 4; ++k) four += (k ? " - " : "") + atomName(atoms[k], offsets[k]);
        if (s == 2) {
          const ImproperParam* p = FindImproperParam(c);
          if (!p) return fail("Missing Improper Parameter for " + four + " in file 'improper.prm'");
          TopologyImproper t;
          for (int k = 0; k < 4; ++k) t.atoms[k] = atoms[k], t.offsets[k] = offsets[k];
          t.code = c, t.forceConstant = p->forceConstant, t.idealAngle = p->idealAngle;
          entry.impropers.push_back(t);
        } else {
          const TorsionParam* p = FindTorsionParam(c);
          if (!p) return fail("Missing Torsion Parameter for " + four + " in file 'torsion.prm'");
          TopologyTorsion t;
          for (int k = 0; k < 4; ++k) t.atoms[k] = atoms[k], t.offsets[k] = offsets[k];
          t.code = c, t.multiplicity = p->multiplicity, t.phaseCosine = p->phaseCosine,
          t.forceConstant = p->forceConstant;
          entry.torsions.push_back(t);
        }
      }
    }
  }
  // Needs the complete bond list and the types still signed, hence its place after the last
  // section.
  BuildExclusions(entry);
  entry.read = true;
  return 0;
}

// Blanks anywhere in the name are left out, so "ALA " opens "ALA.tpl".
int ReadTopology(int layer, int group, Topology& entry) {
  std::string name;
  for (char c : entry.name)
    if (c != ' ') name += c;
  return ReadTopologyFile(PathFor(kPathTopology, name + ".tpl"), layer, group, entry);
}
