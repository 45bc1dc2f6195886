// The read-back check of saved files (see read_back_check.h). Both the
// model and the layer read back are first put in the form the file gives
// them: residue by residue, each with the atoms and hydrogens the writer
// puts under its name, so that what the program keeps apart (terminal
// pseudo-groups, the hydrogen table, a modified residue's placeholder for
// its amide hydrogen) and rebuilds on reading compares as the file holds it.
#include "model/read_back_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "model/check_faults.h"
#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/number_format.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/state.h"

namespace {

// One atom as the file holds it under its residue.
struct FiledAtom {
  std::string name;  // blanks trimmed, upper case: the writer's case is no difference
  double xyz[3] = {0, 0, 0};
};

// One hydrogen of the table or of an N-terminal group, by its carrier.
struct FiledHydrogen {
  std::string carrier;  // the carrier atom's name
  double xyz[3] = {0, 0, 0};
};

struct FiledResidue {
  std::string id;  // "A 31 LYS": chain, number, insertion code and name as the file writes them
  char code = 0;
  std::vector<FiledAtom> atoms;
  std::vector<FiledHydrogen> hydrogens;
  bool linkedNext = false;
  int disulfide = -1;  // the partner's place among the residues
};

std::string TrimmedUpper(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  s = s.substr(a, s.find_last_not_of(' ') - a + 1);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool FiledPlaced(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

// A modified residue's last atom is the placeholder of its amide hydrogen,
// which the writer leaves out unless it stands on the N at a bond's length.
bool IsAmidePlaceholder(const LayerRecord& L, int g, int a) {
  const GroupRecord& G = *L.groups[g];
  if (G.code != kModifiedCode || IsPseudoGroup(G) || a != G.atomCount - 1 || a < 1) return false;
  if (static_cast<size_t>(a) >= L.atomInfos[g].size() || L.atomInfos[g][a].element != kElementH) return true;
  const double *n = G.atom(0), *h = G.atom(a);
  if (!FiledPlaced(n) || !FiledPlaced(h)) return true;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (n[k] - h[k]) * (n[k] - h[k]);
  return !(d2 >= 0.8 * 0.8 && d2 <= 1.3 * 1.3);
}

std::vector<FiledResidue> FiledResidues(const LayerRecord& L) {
  const int n = L.groupCount();
  std::vector<int> residueOf(static_cast<size_t>(n), -1);
  std::vector<FiledResidue> out;
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (IsPseudoGroup(G)) continue;
    residueOf[static_cast<size_t>(g)] = static_cast<int>(out.size());
    FiledResidue r;
    std::string number = ResidueNumberColumns(G, g);
    number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
    const bool insertion = G.insertionCode != ' ' && G.insertionCode != 0;
    r.id = std::string(1, G.chain) + " " + number + (insertion ? std::string(1, G.insertionCode) : "") + " " +
           TrimmedUpper(G.resName, 3);
    r.code = G.code;
    r.linkedNext = (G.flags & kGroupLinkedNext) && g + 1 < n && (L.groups[g + 1]->flags & kGroupLinkedPrev);
    out.push_back(std::move(r));
  }
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    const bool oxt = (G.flags & kGroupOXT) != 0, hht = (G.flags & kGroupHHT) != 0;
    const int owner = hht ? (g + 1 < n ? residueOf[static_cast<size_t>(g) + 1] : -1)
                          : oxt ? (g > 0 ? residueOf[static_cast<size_t>(g) - 1] : -1)
                                : residueOf[static_cast<size_t>(g)];
    if (owner < 0) continue;
    FiledResidue& r = out[static_cast<size_t>(owner)];
    const int atoms = std::min<int>(G.atomCount + (hht ? G.hydrogenCount : 0), static_cast<int>(G.coords.size() / 3));
    for (int a = 0; a < atoms; ++a) {
      if (IsAmidePlaceholder(L, g, a)) continue;
      // The N-terminal group's hydrogens, and those among a group's atoms
      // (a HET group's, a modified residue's), are hydrogens of the residue
      // like those of the table, whatever name the file gives them.
      const bool hydrogen =
          hht || (static_cast<size_t>(a) < L.atomInfos[g].size() && L.atomInfos[g][a].element == kElementH && !oxt);
      if (hydrogen) {
        FiledHydrogen h;
        h.carrier = hht ? "N" : "";
        std::copy(G.atom(a), G.atom(a) + 3, h.xyz);
        if (FiledPlaced(h.xyz)) r.hydrogens.push_back(h);
        continue;
      }
      // An atom without a place is not written (a raw sequence's as a
      // place the loader takes for none).
      if (!FiledPlaced(G.atom(a))) continue;
      FiledAtom atom;
      atom.name = oxt ? "OXT"
                      : static_cast<size_t>(a) < L.atomInfos[g].size() ? TrimmedUpper(L.atomInfos[g][a].name, 4) : "?";
      std::copy(G.atom(a), G.atom(a) + 3, atom.xyz);
      r.atoms.push_back(atom);
    }
    if (!oxt && !hht && (G.flags & kGroupDisulfide) && G.disulfidePartner >= 0 && G.disulfidePartner < n)
      r.disulfide = residueOf[static_cast<size_t>(G.disulfidePartner)];
  }
  // A hydrogen among a group's atoms stands on the nearest heavy atom of
  // its residue, as the loader binds it.
  for (FiledResidue& r : out)
    for (FiledHydrogen& h : r.hydrogens) {
      if (!h.carrier.empty()) continue;
      double nearest = 2.0 * 2.0;
      h.carrier = "?";
      for (const FiledAtom& atom : r.atoms) {
        double d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (atom.xyz[k] - h.xyz[k]) * (atom.xyz[k] - h.xyz[k]);
        if (d2 > 0.01 && d2 < nearest) nearest = d2, h.carrier = atom.name;
      }
    }
  for (const PolarHydrogen& ph : L.polarHydrogens) {
    if (ph.group >= static_cast<uint32_t>(n) || !FiledPlaced(ph.coords)) continue;
    const GroupRecord& G = *L.groups[ph.group];
    // A HET group's hydrogens, and a modified residue's, are among its atoms.
    if (IsHetGroup(G) || (G.code == kModifiedCode && !IsPseudoGroup(G))) continue;
    const int owner = residueOf[ph.group];
    if (owner < 0) continue;
    FiledHydrogen h;
    h.carrier = ph.atom < L.atomInfos[ph.group].size() ? TrimmedUpper(L.atomInfos[ph.group][ph.atom].name, 4) : "?";
    std::copy(ph.coords, ph.coords + 3, h.xyz);
    out[static_cast<size_t>(owner)].hydrogens.push_back(h);
  }
  return out;
}

// How far the file's text of a coordinate may lie from it: half a unit of
// its last decimal, three decimals while "%8.3f" fits, fewer beyond.
double WrittenTolerance(double v) {
  const double a = std::fabs(v);
  const int integerDigits = a < 1 ? 1 : static_cast<int>(std::floor(std::log10(a))) + 1;
  const int decimals = std::clamp(8 - (v < 0 ? 1 : 0) - integerDigits - 1, 0, 3);
  return 0.5 * std::pow(10.0, -decimals) + 1e-9 * (1 + a);
}

bool SameFiledPlace(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(a[k] - b[k]) <= std::max(WrittenTolerance(a[k]), WrittenTolerance(b[k])))) return false;
  return true;
}

std::string PlaceText(const double* p) {
  return FormatFixed(p[0], 0, 3) + " " + FormatFixed(p[1], 0, 3) + " " + FormatFixed(p[2], 0, 3);
}

// What kind of residue a code makes. A modified residue is a HET group
// linked into its chain: unlinked, it reads back as the HET group it is,
// and linked, the links say whether it reads back as one.
std::string KindText(char code) {
  if (code == kHetCode || code == kModifiedCode) return "a HET group";
  if (code >= 'A' && code <= 'Y') return std::string("the amino acid ") + code;
  if (code >= 'a' && code <= 'u') return std::string("the nucleotide ") + code;
  return "a group of code " + std::to_string(static_cast<int>(code));
}

}  // namespace

std::vector<std::string> ReadBackDifferences(const LayerRecord& model, const LayerRecord& read, size_t limit) {
  std::vector<std::string> out;
  size_t more = 0;
  auto say = [&](std::string what) {
    if (out.size() < std::max<size_t>(limit, 1)) out.push_back(std::move(what));
    else ++more;
  };
  const std::vector<FiledResidue> a = FiledResidues(model), b = FiledResidues(read);
  if (a.size() != b.size())
    say(std::to_string(b.size()) + " residues where the model has " + std::to_string(a.size()));
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const FiledResidue &x = a[i], &y = b[i];
    if (x.id != y.id) {
      say("the residue " + y.id + " where the model has " + x.id);
      continue;
    }
    const std::string& id = x.id;
    if (KindText(x.code) != KindText(y.code))
      say(id + " read as " + KindText(y.code) + " where the model has " + KindText(x.code));
    std::vector<bool> used(y.atoms.size(), false);
    for (const FiledAtom& atom : x.atoms) {
      size_t k = 0;
      while (k < y.atoms.size() && (used[k] || y.atoms[k].name != atom.name)) ++k;
      if (k == y.atoms.size()) {
        say("no atom " + atom.name + " in " + id);
        continue;
      }
      used[k] = true;
      const FiledAtom& other = y.atoms[k];
      if (!SameFiledPlace(atom.xyz, other.xyz))
        say("the atom " + atom.name + " of " + id + " at " + PlaceText(other.xyz) + " where the model has it at " +
            PlaceText(atom.xyz));
    }
    for (size_t k = 0; k < y.atoms.size(); ++k)
      if (!used[k]) say("an atom " + y.atoms[k].name + " in " + id + " that the model does not have");
    std::vector<bool> taken(y.hydrogens.size(), false);
    for (const FiledHydrogen& h : x.hydrogens) {
      size_t k = 0;
      while (k < y.hydrogens.size() && (taken[k] || !SameFiledPlace(h.xyz, y.hydrogens[k].xyz))) ++k;
      if (k == y.hydrogens.size()) {
        say("no hydrogen of " + id + " at " + PlaceText(h.xyz) + " on " + h.carrier);
        continue;
      }
      taken[k] = true;
      if (y.hydrogens[k].carrier != h.carrier)
        say("the hydrogen of " + id + " at " + PlaceText(h.xyz) + " on " + y.hydrogens[k].carrier +
            " where the model has it on " + h.carrier);
    }
    for (size_t k = 0; k < y.hydrogens.size(); ++k)
      if (!taken[k])
        say("a hydrogen of " + id + " at " + PlaceText(y.hydrogens[k].xyz) + " on " + y.hydrogens[k].carrier +
            " that the model does not have");
    if (x.linkedNext != y.linkedNext && i + 1 < n)
      say((y.linkedNext ? "a link from " : "no link from ") + id + " to " + b[i + 1].id +
          (y.linkedNext ? " that the model does not have" : ""));
    if (x.disulfide != y.disulfide) {
      auto partner = [](const std::vector<FiledResidue>& rs, int p) {
        return p >= 0 && static_cast<size_t>(p) < rs.size() ? rs[static_cast<size_t>(p)].id : std::string("none");
      };
      say((y.disulfide < 0 ? "no disulfide partner of " + id
                           : partner(b, y.disulfide) + " as the disulfide partner of " + id) +
          " where the model has " + partner(a, x.disulfide));
    }
  }
  if (more > 0) {
    out.pop_back();
    out.push_back(std::to_string(more + 1) + " more differences");
  }
  return out;
}

void CheckSavedFileReadsBack(std::string_view text, int first, int last) {
  if (first < 0 || last < first || last > gLastLayer || last >= kMaxLayers) return;
  std::vector<std::pair<int, std::string>> faults;
  const int read = ReadLayersAside(text, [&](int ordinal, const LayerRecord& layer) {
    const int l = first + ordinal;
    if (l > last) {
      if (l == last + 1) faults.emplace_back(last, "a layer more than was saved");
      return;
    }
    for (std::string& what : ReadBackDifferences(gLayer[l], layer)) faults.emplace_back(l, std::move(what));
  });
  if (read < 0) return;
  if (first + read <= last) faults.emplace_back(first + read, "this layer missing");
  for (const auto& [layer, what] : faults) ReportCheckFault(layer, "the saved file reads back with " + what);
}
