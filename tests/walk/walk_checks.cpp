#include "walk_checks.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "build/force_field.h"
#include "model/alerts.h"
#include "model/check_faults.h"
#include "model/dictionary.h"
#include "model/group_kinds.h"
#include "model/hydrogen_names.h"
#include "model/layer_writer.h"
#include "model/pdb_reader.h"
#include "model/read_back_check.h"
#include "model/records.h"
#include "model/residue_bonds.h"
#include "model/services.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "toolbox/kit.h"

namespace {

std::string Trimmed(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// A residue as its file names it: chain, number and insertion code, then its name.
std::string ResidueKey(const GroupRecord& g) {
  std::string number = Trimmed(std::string(g.resNumText, strnlen(g.resNumText, sizeof g.resNumText)));
  std::string key(1, g.chain);
  key += " " + number;
  if (g.insertionCode != ' ' && g.insertionCode != 0) key += g.insertionCode;
  key += " " + Trimmed(std::string(g.resName, strnlen(g.resName, 3)));
  return key;
}

// The keys of a layer's groups, each made unique by its occurrence.
std::vector<std::string> GroupKeys(const LayerRecord& L) {
  std::map<std::string, int> seen;
  std::vector<std::string> keys;
  for (const auto& g : L.groups) {
    std::string key = ResidueKey(*g);
    if (g->flags & kGroupHHT) key += " (N-terminal group)";
    if (g->flags & kGroupOXT) key += " (C-terminal group)";
    const int n = seen[key]++;
    keys.push_back(n == 0 ? key : key + " #" + std::to_string(n + 1));
  }
  return keys;
}

// A bond's name without its residue's type ("A 186 CA-C" for "A 186 MET
// CA-C"): the chain letter, the number and the atoms.
std::string WithoutResidueType(const std::string& name) {
  const size_t number = name.find(' ', 2);
  if (number == std::string::npos) return name;
  const size_t type = name.find(' ', number + 1);
  if (type == std::string::npos) return name.substr(0, number);
  return name.substr(0, number) + name.substr(type);
}

// A bond's name without the types of the residues it names ("A 8 - A 9"
// for the link "A 8 SER - A 9 PRO"): a residue mutated since keeps its
// place in the chain.
std::string WithoutResidueTypes(const std::string& name) {
  for (const std::string separator : {" - ", " = ", " .. "}) {
    const size_t at = name.find(separator);
    if (at != std::string::npos)
      return WithoutResidueType(name.substr(0, at)) + separator + WithoutResidueType(name.substr(at + separator.size()));
  }
  return WithoutResidueType(name);
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

double Dist(const double* a, const double* b) {
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(d2);
}

std::string AtomNameOf(const LayerRecord& L, int g, int a) {
  if (static_cast<size_t>(g) >= L.atomInfos.size() || static_cast<size_t>(a) >= L.atomInfos[g].size()) return "#" + std::to_string(a);
  return Trimmed(std::string(L.atomInfos[g][a].name, strnlen(L.atomInfos[g][a].name, 4)));
}

int ElementOf(const LayerRecord& L, int g, int a) {
  if (static_cast<size_t>(g) >= L.atomInfos.size() || static_cast<size_t>(a) >= L.atomInfos[g].size()) return 0;
  return L.atomInfos[g][a].element;
}

int AtomNamed(const LayerRecord& L, int g, const std::vector<std::string>& names) {
  const GroupRecord& G = *L.groups[g];
  for (int a = 0; a < G.atomCount; ++a)
    for (const std::string& n : names)
      if (AtomNameOf(L, g, a) == n) return a;
  return -1;
}

// The lengths a residue's chemistry gives a bond between two elements,
// widened by 0.1 A: what a rebuilt residue must keep.
bool ChemicalLength(int e1, int e2, double length) {
  if (e1 > e2) std::swap(e1, e2);
  double low = 0, high = 0;
  if ((e1 == kElementH && e2 == kElementS) || (e2 == kElementH && e1 == kElementS)) low = 1.33, high = 1.35;
  else if (e1 == kElementH || e2 == kElementH) low = 0.95, high = 1.10;
  else if (e1 == kElementC && e2 == kElementC) low = 1.37, high = 1.54;
  else if (e1 == kElementC && e2 == kElementN) low = 1.32, high = 1.49;
  else if (e1 == kElementC && e2 == kElementO) low = 1.22, high = 1.43;
  else if (e1 == kElementC && e2 == kElementS) low = 1.80, high = 1.83;
  else if (e1 == kElementS && e2 == kElementS) low = 2.02, high = 2.05;
  else if (e1 == kElementO && e2 == kElementP) low = 1.48, high = 1.61;
  else if (e1 == kElementN && e2 == kElementN) low = 1.30, high = 1.40;
  else return true;  // an element pair without a rule is not judged
  return length >= low - 0.1 && length <= high + 0.1;
}

}  // namespace

// --- snapshots of the model ---------------------------------------------------

ModelSnapshot TakeModelSnapshot() {
  ModelSnapshot s;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    s.layers.emplace_back();
    if (!IsLoadedLayer(l)) continue;
    std::vector<ModelSnapshot::Residue>& residues = s.layers.back();
    std::map<std::string, int> seen;
    std::string last;
    std::istringstream in(LayerModelText(l));
    for (std::string line; std::getline(in, line);) {
      const bool atom = line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0;
      if (!atom || line.size() < 54) continue;
      const std::string key = Trimmed(line.substr(17, 10));
      if (residues.empty() || key != last) {
        const int n = seen[key]++;
        residues.push_back({n == 0 ? key : key + " #" + std::to_string(n + 1), {}});
        last = key;
      }
      ModelSnapshot::Atom a;
      a.name = Trimmed(line.substr(12, 4));
      for (int k = 0; k < 3; ++k) a.xyz[k] = std::atof(line.substr(30 + 8 * k, 8).c_str());
      const std::string element = line.size() >= 78 ? Trimmed(line.substr(76, 2)) : "";
      const size_t first = a.name.find_first_not_of("0123456789");
      a.hydrogen = element == "H" || (element.empty() && first != std::string::npos && a.name[first] == 'H');
      residues.back().atoms.push_back(a);
    }
  }
  return s;
}

namespace {

const ModelSnapshot::Residue* FindResidue(const std::vector<ModelSnapshot::Residue>& rs, const std::string& key) {
  for (const auto& r : rs)
    if (r.key == key) return &r;
  return nullptr;
}

// How two states of a residue differ, "" when they agree: the heavy atoms,
// and with hydrogens those both hold under one name.
std::string ResidueDifference(const ModelSnapshot::Residue& want, const ModelSnapshot::Residue& have, bool hydrogens) {
  constexpr double kTolerance = 0.0015;  // the file's rounding
  std::vector<bool> used(have.atoms.size(), false);
  for (const auto& a : want.atoms) {
    size_t k = 0;
    while (k < have.atoms.size() && (used[k] || have.atoms[k].name != a.name)) ++k;
    if (k == have.atoms.size()) {
      if (!a.hydrogen) return "no atom " + a.name;
      continue;
    }
    used[k] = true;
    if (a.hydrogen && !hydrogens) continue;
    const double d = Dist(a.xyz, have.atoms[k].xyz);
    if (d > kTolerance * std::sqrt(3.0))
      return "the atom " + a.name + " " + Fixed(d, 3) + " A from where it was";
  }
  for (size_t k = 0; k < have.atoms.size(); ++k)
    if (!used[k] && !have.atoms[k].hydrogen) return "an atom " + have.atoms[k].name + " it did not have";
  return "";
}

// Whether a hydrogen of one residue is missing from the other or stands
// elsewhere in it.
bool HydrogensDiffer(const ModelSnapshot::Residue& a, const ModelSnapshot::Residue& b) {
  constexpr double kTolerance = 0.0015;  // the file's rounding
  for (const auto& h : a.atoms) {
    if (!h.hydrogen) continue;
    const auto it = std::find_if(b.atoms.begin(), b.atoms.end(),
                                 [&h](const ModelSnapshot::Atom& o) { return o.hydrogen && o.name == h.name; });
    if (it == b.atoms.end() || Dist(h.xyz, it->xyz) > kTolerance * std::sqrt(3.0)) return true;
  }
  return false;
}

// The residue without the atoms built onto it since the recorded command
// (a terminal group's, by Compute Energy or Add Hydrogens), which neither
// side of the record has and the model before the replay had: the replay
// carries them along.
ModelSnapshot::Residue WithoutAtomsBuiltSince(const ModelSnapshot::Residue& now, const ModelSnapshot::Residue& want,
                                              const ModelSnapshot::Residue* left, const ModelSnapshot::Residue& pre) {
  const auto has = [](const ModelSnapshot::Residue* r, const std::string& name) {
    return r && std::any_of(r->atoms.begin(), r->atoms.end(), [&](const ModelSnapshot::Atom& a) { return a.name == name; });
  };
  ModelSnapshot::Residue kept{now.key, {}};
  for (const ModelSnapshot::Atom& a : now.atoms)
    if (has(&want, a.name) || has(left, a.name) || !has(&pre, a.name)) kept.atoms.push_back(a);
  return kept;
}

// The heavy atoms of a residue the replay carries that a command placed
// again or took away since the record (the carbonyl O Add Residue
// rebuilds towards the residue it adds after, the OXT it replaces): the
// replay takes them along with the residue's N, CA and C, not back to the
// other side. Each such atom of want (an atom of left that pre holds
// elsewhere or not at all) is taken out of want; those placed again are
// returned with the place they must have now: where they stand in pre,
// moved as N, CA and C moved from pre to want.
std::vector<ModelSnapshot::Atom> TakeAtomsPlacedAgain(ModelSnapshot::Residue& want, const ModelSnapshot::Residue& left,
                                                      const ModelSnapshot::Residue& pre) {
  const auto find = [](const ModelSnapshot::Residue& r, const std::string& name) -> const ModelSnapshot::Atom* {
    for (const auto& a : r.atoms)
      if (a.name == name) return &a;
    return nullptr;
  };
  constexpr double kTolerance = 0.0015;  // the file's rounding
  const char* frameAtoms[3] = {"N", "CA", "C"};
  const ModelSnapshot::Atom *from[3], *to[3];
  for (int k = 0; k < 3; ++k) {
    from[k] = find(pre, frameAtoms[k]);
    to[k] = find(want, frameAtoms[k]);
    const ModelSnapshot::Atom* was = find(left, frameAtoms[k]);
    // The frame itself must be as the record left it.
    if (!from[k] || !to[k] || !was || Dist(from[k]->xyz, was->xyz) > kTolerance * std::sqrt(3.0)) return {};
  }
  // An orthonormal frame on CA: along CA-C, then towards N.
  const auto axes = [](const ModelSnapshot::Atom* const p[3], double e[3][3]) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) u[k] = p[2]->xyz[k] - p[1]->xyz[k], v[k] = p[0]->xyz[k] - p[1]->xyz[k];
    const double zero[3] = {0, 0, 0};
    const double lu = Dist(u, zero);
    for (int k = 0; k < 3; ++k) e[0][k] = u[k] / lu;
    const double dot = v[0] * e[0][0] + v[1] * e[0][1] + v[2] * e[0][2];
    for (int k = 0; k < 3; ++k) v[k] -= dot * e[0][k];
    const double lv = Dist(v, zero);
    for (int k = 0; k < 3; ++k) e[1][k] = v[k] / lv;
    e[2][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
    e[2][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
    e[2][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
  };
  double ef[3][3], et[3][3];
  axes(from, ef);
  axes(to, et);
  std::vector<ModelSnapshot::Atom> placed;
  for (auto it = want.atoms.begin(); it != want.atoms.end();) {
    const ModelSnapshot::Atom* was = find(left, it->name);
    const ModelSnapshot::Atom* now = find(pre, it->name);
    if (it->hydrogen || !was || (now && Dist(was->xyz, now->xyz) <= kTolerance * std::sqrt(3.0))) {
      ++it;
      continue;
    }
    if (!now) {  // taken away since (the OXT of a chain end Add Residue extends)
      it = want.atoms.erase(it);
      continue;
    }
    ModelSnapshot::Atom a = *now;
    double local[3];
    for (int i = 0; i < 3; ++i) {
      local[i] = 0;
      for (int k = 0; k < 3; ++k) local[i] += (now->xyz[k] - from[1]->xyz[k]) * ef[i][k];
    }
    for (int k = 0; k < 3; ++k) {
      a.xyz[k] = to[1]->xyz[k];
      for (int i = 0; i < 3; ++i) a.xyz[k] += local[i] * et[i][k];
    }
    placed.push_back(a);
    it = want.atoms.erase(it);
  }
  return placed;
}

}  // namespace

bool SameModel(const ModelSnapshot& a, const ModelSnapshot& b) {
  if (a.layers.size() != b.layers.size()) return false;
  for (size_t l = 0; l < a.layers.size(); ++l) {
    if (a.layers[l].size() != b.layers[l].size()) return false;
    for (size_t r = 0; r < a.layers[l].size(); ++r)
      if (a.layers[l][r].key != b.layers[l][r].key || !ResidueDifference(a.layers[l][r], b.layers[l][r], true).empty())
        return false;
  }
  return true;
}

std::vector<std::vector<bool>> ChangedResidues(const ModelSnapshot& before, const ModelSnapshot& after) {
  std::vector<std::vector<bool>> changed(after.layers.size());
  for (size_t l = 0; l < after.layers.size(); ++l) {
    changed[l].assign(after.layers[l].size(), false);
    for (size_t r = 0; r < after.layers[l].size(); ++r) {
      const ModelSnapshot::Residue* old =
          l < before.layers.size() ? FindResidue(before.layers[l], after.layers[l][r].key) : nullptr;
      changed[l][r] = !old || !ResidueDifference(*old, after.layers[l][r], false).empty();
    }
  }
  return changed;
}

bool UndoKindMovesAtoms(int kind) {
  return kind == kUndoPhiPsi || kind == kUndoTransformation || kind == kUndoSelectionTranslate ||
         kind == kUndoSelectionRotate || kind == kUndoLayerMoveAlias || kind == kUndoLayerMove;
}

std::vector<std::string> CheckUndoReplay(const UndoWitness& w, const ModelSnapshot& beforeStep,
                                         const ModelSnapshot& now, bool undo, bool told) {
  std::vector<std::string> faults;
  const char* what = undo ? "Undo" : "Redo";
  auto say = [&](size_t l, const std::string& text) {
    if (faults.size() < 4) faults.push_back("layer " + std::to_string(l) + ": after " + what + ", " + text);
  };
  // Told that it cannot be replayed (exactly, or now), or a record that
  // moves no atom: nothing may have changed.
  if (told || !w.known || !UndoKindMovesAtoms(w.kind)) {
    for (size_t l = 0; l < std::max(beforeStep.layers.size(), now.layers.size()); ++l) {
      if (l >= beforeStep.layers.size() || l >= now.layers.size()) {
        say(l, "a layer came or went");
        continue;
      }
      for (const auto& r : beforeStep.layers[l]) {
        const ModelSnapshot::Residue* n = FindResidue(now.layers[l], r.key);
        if (!n) say(l, r.key + " is gone");
        else if (std::string d = ResidueDifference(r, *n, true); !d.empty())
          say(l, r.key + " changed (" + d + ")" +
                     (told ? " although the user was told it was not replayed"
                           : " though the record moves no atom (kind " + std::to_string(w.kind) + ")"));
      }
      for (const auto& r : now.layers[l])
        if (!FindResidue(beforeStep.layers[l], r.key)) say(l, r.key + " appeared");
    }
    return faults;
  }
  const ModelSnapshot& target = undo ? w.before : w.after;
  const ModelSnapshot& source = undo ? w.after : w.before;
  for (size_t l = 0; l < now.layers.size(); ++l) {
    if (l >= beforeStep.layers.size()) {
      say(l, "a layer appeared");
      continue;
    }
    // A replay onto a model another command changed since the record (a
    // residue added or gone, one the record changes moved or given other
    // hydrogens) places again, around the move's edge, the hydrogens the
    // program chooses by their surroundings; onto the model the command
    // left, or one changed only elsewhere, it gives back every hydrogen it
    // found.
    bool changedSince = l >= source.layers.size() || source.layers[l].size() != beforeStep.layers[l].size();
    for (size_t r = 0; r < beforeStep.layers[l].size() && !changedSince; ++r) {
      const ModelSnapshot::Residue& pre = beforeStep.layers[l][r];
      const ModelSnapshot::Residue* left = FindResidue(source.layers[l], pre.key);
      const ModelSnapshot::Residue* want = l < target.layers.size() ? FindResidue(target.layers[l], pre.key) : nullptr;
      changedSince = !left || (want && !ResidueDifference(*want, *left, true).empty() &&
                               (!ResidueDifference(*left, pre, false).empty() || HydrogensDiffer(*left, pre) ||
                                HydrogensDiffer(pre, *left)));
    }
    for (size_t r = 0; r < now.layers[l].size(); ++r) {
      const ModelSnapshot::Residue& res = now.layers[l][r];
      const ModelSnapshot::Residue* want = l < target.layers.size() ? FindResidue(target.layers[l], res.key) : nullptr;
      const ModelSnapshot::Residue* left = l < source.layers.size() ? FindResidue(source.layers[l], res.key) : nullptr;
      const ModelSnapshot::Residue* pre = FindResidue(beforeStep.layers[l], res.key);
      // A residue the command changed goes back to its other side; one it
      // left alone stays as the step found it; one added since is carried
      // along or left and not compared.
      bool moved = false;
      if (want && left) moved = !ResidueDifference(*want, *left, false).empty();
      else if (want != left) moved = true;
      if (!want && !left) {
        if (!pre) say(l, res.key + " appeared");
        continue;
      }
      if (moved) {
        if (!want) {
          if (pre) say(l, res.key + " is still there where the recorded command had none");
          continue;
        }
        ModelSnapshot::Residue expected = *want;
        const std::vector<ModelSnapshot::Atom> placedAgain =
            pre && left ? TakeAtomsPlacedAgain(expected, *left, *pre) : std::vector<ModelSnapshot::Atom>{};
        ModelSnapshot::Residue have = pre ? WithoutAtomsBuiltSince(res, *want, left, *pre) : res;
        // Carried through a frame read from rounded coordinates: within a
        // hundredth of an Angstrom.
        std::string d;
        for (const ModelSnapshot::Atom& a : placedAgain) {
          const auto at = std::find_if(have.atoms.begin(), have.atoms.end(),
                                       [&a](const ModelSnapshot::Atom& b) { return b.name == a.name; });
          if (at == have.atoms.end()) {
            d = "no atom " + a.name;
            break;
          }
          if (const double off = Dist(a.xyz, at->xyz); off > 0.01) {
            d = "the atom " + a.name + ", placed again since, " + Fixed(off, 3) + " A from where it is carried";
            break;
          }
          have.atoms.erase(at);
        }
        // Hydrogens a later command put on the residue anew (Remove
        // Hydrogens, then Add Hydrogens) are not the record's: the replay
        // places them again on the atoms it gives back, as Add Hydrogens
        // would, and the geometry check holds them to their carriers.
        const bool hydrogensReplaced = pre && left && HydrogensDiffer(*left, *pre);
        if (d.empty()) d = ResidueDifference(expected, have, !hydrogensReplaced && !changedSince);
        if (!d.empty())
          say(l, res.key + " is not where the recorded command " + (undo ? "found" : "left") + " it (" + d + ")");
      } else if (pre) {
        if (std::string d = ResidueDifference(*pre, res, false); !d.empty())
          say(l, res.key + ", which the recorded command did not move, moved (" + d + ")");
      }
    }
    if (l < target.layers.size())
      for (const auto& r : target.layers[l]) {
        const ModelSnapshot::Residue* left = l < source.layers.size() ? FindResidue(source.layers[l], r.key) : nullptr;
        if (!FindResidue(now.layers[l], r.key) && (!left || FindResidue(beforeStep.layers[l], r.key)))
          say(l, r.key + " is missing");
      }
  }
  return faults;
}

// --- bonds -----------------------------------------------------------------------

BondLengths MeasureBonds() {
  BondLengths out;
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l) {
    out.layers.emplace_back();
    if (!IsLoadedLayer(l)) continue;
    auto& bonds = out.layers.back();
    const LayerRecord& L = gLayer[l];
    const std::vector<std::string> keys = GroupKeys(L);
    const int n = L.groupCount();
    auto add = [&](const std::string& name, const double* a, const double* b, int kind, int e1, int e2) {
      if (!Placed(a) || !Placed(b)) return;
      BondLengths::Bond bond;
      bond.length = Dist(a, b);
      bond.kind = kind;
      bond.element1 = e1;
      bond.element2 = e2;
      bonds.emplace(name, bond);
    };
    for (int g = 0; g < n; ++g) {
      const GroupRecord& G = *L.groups[g];
      if (IsPseudoGroup(G)) continue;
      if (const auto* graph = ResidueBondGraph(G)) {
        for (int a = 0; a < G.atomCount && a < static_cast<int>(graph->size()); ++a)
          for (int b : (*graph)[a])
            if (b > a && b < G.atomCount)
              add(keys[g] + " " + AtomNameOf(L, g, a) + "-" + AtomNameOf(L, g, b), G.atom(a), G.atom(b), 0,
                  ElementOf(L, g, a), ElementOf(L, g, b));
      }
      // Hydrogens among the group's atoms stand on the atom their name
      // gives (an atom a clash brought nearer is not their carrier), else on
      // their nearest heavy atom.
      const int slots = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(G.coords.size() / 3));
      for (int h = 0; h < slots; ++h) {
        const bool hydrogen = h >= G.atomCount || ElementOf(L, g, h) == kElementH;
        if (!hydrogen || !Placed(G.atom(h))) continue;
        int carrier = -1;
        if (static_cast<size_t>(g) < L.atomInfos.size() && static_cast<size_t>(h) < L.atomInfos[g].size()) {
          const char* hName = L.atomInfos[g][h].name;
          int named = NamedCarrier(L.atomInfos[g], G.atomCount, hName);
          // An amino acid's amide hydrogen (H or HN) stands on its N.
          const std::string trimmed = Trimmed(std::string(hName, strnlen(hName, 4)));
          if (named < 0 && IsAminoAcidGroup(G) && G.atomCount > 0 && (trimmed == "H" || trimmed == "HN")) named = 0;
          if (named >= 0 && named < G.atomCount && Placed(G.atom(named))) carrier = named;
        }
        double nearest = carrier >= 0 ? -1 : 1e9;
        for (int a = 0; a < G.atomCount; ++a) {
          if (a == h || ElementOf(L, g, a) == kElementH || !Placed(G.atom(a))) continue;
          const double d = Dist(G.atom(a), G.atom(h));
          if (d < nearest) nearest = d, carrier = a;
        }
        // The force field's hydrogen that took the place of the model's own
        // on that carrier is that hydrogen, measured with the table's.
        const bool theTables = std::any_of(L.polarHydrogens.begin(), L.polarHydrogens.end(), [&](const PolarHydrogen& t) {
          return t.group == static_cast<uint32_t>(g) && static_cast<int>(t.atom) == carrier &&
                 Dist(t.coords, G.atom(h)) < 1e-6;
        });
        if (carrier >= 0) {
          const std::string name = keys[g] + " " + AtomNameOf(L, g, h) + " on its carrier";
          add(name, G.atom(carrier), G.atom(h), 1, kElementH, ElementOf(L, g, carrier));
          if (theTables && bonds.count(name)) bonds[name].table = true;
        }
      }
      // The links the model keeps to the next residue, its disulfide and a
      // HET group's explicit bonds.
      if (g + 1 < n && !((G.flags & kGroupLinkedNext) && (L.groups[g + 1]->flags & kGroupLinkedPrev)) &&
          IsAminoAcidGroup(G) && IsAminoAcidGroup(*L.groups[g + 1]) && !IsPseudoGroup(*L.groups[g + 1]) &&
          G.chain == L.groups[g + 1]->chain && G.atomCount > 2 && L.groups[g + 1]->atomCount > 0)
        add(keys[g] + " .. " + keys[g + 1], G.atom(2), L.groups[g + 1]->atom(0), 3, kElementC, kElementN);
      // And the C to N of two residues of a chain not side by side that a
      // move brought within a bond's reach: threading a deletion across
      // them links the model's residues copied from them.
      if (IsAminoAcidGroup(G) && !IsPseudoGroup(G) && G.atomCount > 2 && Placed(G.atom(2)))
        for (int h = 0; h < n; ++h) {
          const GroupRecord& H = *L.groups[h];
          if (h == g || h == g + 1 || !IsAminoAcidGroup(H) || IsPseudoGroup(H) || H.chain != G.chain ||
              H.atomCount < 1 || !Placed(H.atom(0)) || Dist(G.atom(2), H.atom(0)) > 2.0)
            continue;
          add(keys[g] + " .. " + keys[h], G.atom(2), H.atom(0), 3, kElementC, kElementN);
        }
      if ((G.flags & kGroupLinkedNext) && g + 1 < n && (L.groups[g + 1]->flags & kGroupLinkedPrev) &&
          !IsPseudoGroup(*L.groups[g + 1])) {
        int a = -1, b = -1;
        if (IsAminoAcidGroup(G) && IsAminoAcidGroup(*L.groups[g + 1])) a = 2, b = 0;
        else {
          a = AtomNamed(L, g, {"O3*", "O3'"});
          b = AtomNamed(L, g + 1, {"P"});
        }
        if (a >= 0 && b >= 0 && a < G.atomCount && b < L.groups[g + 1]->atomCount)
          add(keys[g] + " - " + keys[g + 1], G.atom(a), L.groups[g + 1]->atom(b), 2, ElementOf(L, g, a),
              ElementOf(L, g + 1, b));
      }
      if ((G.flags & kGroupDisulfide) && G.disulfidePartner > g && G.disulfidePartner < n) {
        const int p = G.disulfidePartner;
        const int a = AtomNamed(L, g, {"SG"}), b = AtomNamed(L, p, {"SG"});
        if (a >= 0 && b >= 0) add(keys[g] + " = " + keys[p], G.atom(a), L.groups[p]->atom(b), 2, kElementS, kElementS);
      }
      for (const GroupBond& b : G.bonds) {
        const int p = static_cast<int>(b.partnerGroup);
        if (p == g || p < 0 || p >= n || static_cast<int>(b.atom) >= G.atomCount ||
            static_cast<int>(b.partnerAtom) >= L.groups[p]->atomCount)
          continue;
        add(keys[g] + " " + AtomNameOf(L, g, b.atom) + " - " + keys[p] + " " + AtomNameOf(L, p, b.partnerAtom),
            G.atom(b.atom), L.groups[p]->atom(b.partnerAtom), 2, ElementOf(L, g, b.atom), ElementOf(L, p, b.partnerAtom));
      }
    }
    // The table's hydrogens on their carriers.
    std::map<std::string, int> seen;
    for (const PolarHydrogen& h : L.polarHydrogens) {
      if (h.group >= static_cast<uint32_t>(n)) continue;
      const GroupRecord& G = *L.groups[h.group];
      if (h.atom >= static_cast<uint32_t>(G.atomCount + G.hydrogenCount) || h.atom >= G.coords.size() / 3) continue;
      std::string name = keys[h.group] + " " + Trimmed(std::string(h.name, strnlen(h.name, 4))) + " on " +
                         AtomNameOf(L, static_cast<int>(h.group), static_cast<int>(h.atom));
      const int k = seen[name]++;
      if (k > 0) name += " #" + std::to_string(k + 1);
      add(name, G.atom(static_cast<int>(h.atom)), h.coords, 1, kElementH, ElementOf(L, static_cast<int>(h.group), static_cast<int>(h.atom)));
    }
  }
  return out;
}

std::vector<std::string> CompareBonds(const BondLengths& before, const BondLengths& after, unsigned leave,
                                      const BondLengths* sideGivenBack) {
  std::vector<std::string> faults;
  if (leave & kGeometryMovesAtoms) return faults;
  size_t more = 0;
  auto say = [&](size_t l, const std::string& text) {
    if (faults.size() < 4) faults.push_back("layer " + std::to_string(l) + ": " + text);
    else ++more;
  };
  // A rebuild that threads a model on a template copies the template's
  // backbone, and the side chains of the residues it keeps: a link of the
  // model is as long as the template's link it copies (a loop candidate's
  // closing 0.5 A off its peptide), or as the template's C to N across a
  // break or a deletion (the model links residues by distance), and a bond inside a
  // residue as long as the template's bond between atoms of the same names
  // (a carbonyl a minimisation of the template left short), whatever the
  // chemistry says.
  const auto atomsOfBond = [](const std::string& name) { return name.substr(name.rfind(' ') + 1); };
  auto copiedFromAnotherLayer = [&](size_t l, const std::string& name, const BondLengths::Bond& bond) {
    if (!(leave & kGeometryRebuilds) || bond.kind == 1) return false;
    for (size_t o = 0; o < after.layers.size(); ++o) {
      if (o == l) continue;
      for (const auto& [otherName, other] : after.layers[o])
        if ((other.kind == bond.kind || (bond.kind == 2 && other.kind == 3)) &&
            std::fabs(other.length - bond.length) <= 0.002 &&
            ((other.element1 == bond.element1 && other.element2 == bond.element2) ||
             (other.element1 == bond.element2 && other.element2 == bond.element1)) &&
            (bond.kind == 2 || atomsOfBond(otherName) == atomsOfBond(name)))
          return true;
    }
    return false;
  };
  // A proline's ring closes on the N a rebuild keeps: on a backbone a run
  // left off its chemistry (N-CA 1.10 A or 4.57 A after a minimisation
  // pulled on links a transformation stretched), the ring's last bond is
  // off with it.
  auto ringOnABackboneOffItsChemistry = [&](size_t l, const std::string& name) {
    if (!(leave & kGeometryRebuilds) || name.size() <= 5 || name.compare(name.size() - 5, 5, " N-CD") != 0)
      return false;
    const std::string residue = name.substr(0, name.size() - 5);
    auto offItsChemistry = [&](const std::string& bond) {
      const auto it = after.layers[l].find(residue + " " + bond);
      return it != after.layers[l].end() &&
             !ChemicalLength(it->second.element1, it->second.element2, it->second.length);
    };
    return offItsChemistry("N-CA") || offItsChemistry("CA-C");
  };
  for (size_t l = 0; l < before.layers.size() && l < after.layers.size(); ++l) {
    // The side given back by its places, made when a name is not found
    // there: a residue mutated between the command and its replay has
    // another name now than on that side.
    std::map<std::string, double> givenByPlace;
    const auto givenBack = [&](const std::string& name) -> std::optional<double> {
      if (!sideGivenBack || l >= sideGivenBack->layers.size()) return std::nullopt;
      const std::map<std::string, BondLengths::Bond>& side = sideGivenBack->layers[l];
      if (const auto given = side.find(name); given != side.end()) return given->second.length;
      if (givenByPlace.empty())
        for (const auto& [sideName, bond] : side) givenByPlace.emplace(WithoutResidueTypes(sideName), bond.length);
      if (const auto given = givenByPlace.find(WithoutResidueTypes(name)); given != givenByPlace.end())
        return given->second;
      return std::nullopt;
    };
    for (const auto& [name, was] : before.layers[l]) {
      const auto it = after.layers[l].find(name);
      if (it == after.layers[l].end()) continue;
      const BondLengths::Bond& now = it->second;
      if (was.kind == 3 || now.kind == 3 || now.table || std::fabs(now.length - was.length) <= 0.3) continue;
      if (was.kind == 2 && (leave & kGeometryMovesSelection)) continue;
      if (was.kind == 2 && (leave & kGeometryTurnsChain) && was.element1 == kElementS && was.element2 == kElementS)
        continue;
      // A cysteine rebuilt on a rotamer of the library pairs its sulfur
      // wherever the rotamer puts it within the disulfide's reach (2.6 A).
      if (was.kind == 2 && (leave & kGeometryRebuilds) && was.element1 == kElementS && was.element2 == kElementS &&
          now.length <= 2.6)
        continue;
      if (const std::optional<double> given = givenBack(name); given && std::fabs(now.length - *given) <= 0.3) continue;
      // A bond the step built again (a hydrogen placed anew on a carrier a
      // shake had left) has its chemistry's length.
      if (ChemicalLength(now.element1, now.element2, now.length)) continue;
      if ((leave & kGeometryRebuilds) && (leave & kGeometryAfterShaking)) continue;
      if (copiedFromAnotherLayer(l, name, now)) continue;
      if (ringOnABackboneOffItsChemistry(l, name)) continue;
      say(l, "the bond " + name + " is " + Fixed(now.length, 2) + " A long, " + Fixed(was.length, 2) +
                 " A before the step");
    }
    // A residue built by the step has its chemistry's bonds. A mutation
    // renames the residue but keeps its backbone (and the amide hydrogen)
    // where it stood: a bond between atoms of the same names at the same
    // place in the chain, as long as before, is not one the step built.
    if (!(leave & kGeometryRebuilds) || (leave & kGeometryAfterShaking)) continue;
    std::map<std::string, double> keptByPlace;
    for (const auto& [name, was] : before.layers[l])
      if (was.kind < 2) keptByPlace.emplace(WithoutResidueType(name), was.length);
    for (const auto& [name, now] : after.layers[l]) {
      if (now.kind >= 2 || now.table || before.layers[l].count(name) ||
          ChemicalLength(now.element1, now.element2, now.length) ||
          copiedFromAnotherLayer(l, name, now))
        continue;
      if (now.kind != 2) {
        const auto kept = keptByPlace.find(WithoutResidueType(name));
        if (kept != keptByPlace.end() && std::fabs(kept->second - now.length) <= 0.002) continue;
      }
      if (ringOnABackboneOffItsChemistry(l, name)) continue;
      say(l, "the bond " + name + " the step built is " + Fixed(now.length, 2) + " A long");
    }
  }
  if (more > 0) faults.push_back(std::to_string(more) + " more bonds changed");
  return faults;
}

// --- energy reports --------------------------------------------------------------

double ReportTotal(const std::string& path) {
  std::ifstream in(path);
  double total = NAN;
  for (std::string line; std::getline(in, line);) {
    const size_t e = line.find("// E=");
    if (e != std::string::npos && line.rfind("KJ/mol", 0) == 0) total = std::atof(line.c_str() + e + 5);
  }
  return total;
}

namespace {

// Runs f in a process of its own, which may change whatever it likes: the
// X connection it shares with the session is put out of its reach first
// (what it writes there goes into a socket nobody reads). f's lines come
// back, one each.
std::vector<std::string> Aside(const std::function<std::vector<std::string>()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return {"the check could not start a process"};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (Display* d = GetLatitudeDisplay()) {
      int sink[2];
      // Non-blocking as the connection's own: a look for events finds none.
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sink) == 0) dup2(sink[0], ConnectionNumber(d));
    }
    SetAlertPresenter(AlertPresenter{});
    SetCheckFaultListener(nullptr);
    gServices.OpenTextWindow = [](const std::string&) { return 0; };
    std::string text;
    for (const std::string& line : f()) text += line + "\n";
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  bool late = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 120 * 1000) <= 0) {
      late = true;
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (late) return {"the check's own process did not end within 120 s"};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    lines.push_back("the check's own process ended abnormally (status " + std::to_string(status) + ")");
  return lines;
}

void RoundAsTheFileHoldsIt(LayerRecord& L) {
  for (auto& g : L.groups)
    for (double& v : g->coords)
      if (std::fabs(v) < 1e6) v = std::round(v * 1000) / 1000;
  for (PolarHydrogen& h : L.polarHydrogens)
    for (double& v : h.coords) v = std::round(v * 1000) / 1000;
}

}  // namespace

std::vector<std::string> CheckEnergyReport(int layer, double reportTotal, uint32_t terms) {
  if (!IsLoadedLayer(layer) || !std::isfinite(reportTotal) || std::fabs(reportTotal) > 1e7) return {};
  const std::string prefix = "layer " + std::to_string(layer) + ": ";
  return Aside([&]() -> std::vector<std::string> {
    std::vector<std::string> faults;
    const uint32_t mask = (terms & ~(kTermReport | 0x200u)) | kTermPrepare;
    const std::string text = LayerFileText(layer, true, false, kWriteLayer, false, nullptr);
    FreeForceField();
    const double fresh = ComputeEnergy(layer, 0, gLayer[layer].groupCount(), mask);
    if (!(std::fabs(fresh - reportTotal) <= 0.01))
      faults.push_back(prefix + "the energy report's total is " + Fixed(reportTotal, 3) +
                       " kJ/mol, a fresh energy of the model " + Fixed(fresh, 3));
    // The rounding of the file shifts no close contact: the energy of the
    // model saved and read back is the report's.
    RoundAsTheFileHoldsIt(gLayer[layer]);
    CountModelEdit(layer);
    FreeForceField();
    const double rounded = ComputeEnergy(layer, 0, gLayer[layer].groupCount(), mask);
    const double tolerance = std::max(1.0, 1e-3 * std::fabs(reportTotal));
    if (!(std::fabs(rounded - fresh) <= 0.5 * tolerance)) return faults;
    double saved = NAN;
    ReadLayersAside(text, [&](int ordinal, const LayerRecord& read) {
      if (ordinal != 0) return;
      LayerRecord& slot = gLayer[gLastLayer];
      std::swap(slot, const_cast<LayerRecord&>(read));
      FreeForceField();
      saved = ComputeEnergy(gLastLayer, 0, slot.groupCount(), mask);
      std::swap(slot, const_cast<LayerRecord&>(read));
    });
    if (!(std::fabs(saved - reportTotal) <= tolerance))
      faults.push_back(prefix + "the energy report's total is " + Fixed(reportTotal, 3) +
                       " kJ/mol, the model saved and read back has " + Fixed(saved, 3));
    return faults;
  });
}

// --- saved files -------------------------------------------------------------------

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The selected groups of a layer as a layer of their own, as a save of the
// selected residues writes them: a terminal group with its residue, the
// links and disulfides between groups both kept.
LayerRecord SelectedPart(const LayerRecord& L) {
  LayerRecord out;
  const int n = L.groupCount();
  std::vector<int> kept(static_cast<size_t>(n), -1);
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (!(G.flags & kGroupSelected)) continue;
    if ((G.flags & kGroupHHT) && !(g + 1 < n && (L.groups[g + 1]->flags & kGroupSelected))) continue;
    if ((G.flags & kGroupOXT) && !(g > 0 && (L.groups[g - 1]->flags & kGroupSelected))) continue;
    kept[static_cast<size_t>(g)] = out.groupCount();
    out.groups.push_back(std::make_unique<GroupRecord>(G));
    out.atomInfos.push_back(static_cast<size_t>(g) < L.atomInfos.size() ? L.atomInfos[g] : std::vector<AtomInfo>{});
  }
  for (int g = 0; g < n; ++g) {
    const int k = kept[static_cast<size_t>(g)];
    if (k < 0) continue;
    GroupRecord& G = *out.groups[static_cast<size_t>(k)];
    const bool nextKept = g + 1 < n && kept[static_cast<size_t>(g) + 1] == k + 1;
    const bool previousKept = g > 0 && kept[static_cast<size_t>(g) - 1] == k - 1 && k > 0;
    if (!nextKept) G.flags &= ~kGroupLinkedNext;
    if (!previousKept) G.flags &= ~kGroupLinkedPrev;
    if (G.flags & kGroupDisulfide) {
      const int p = G.disulfidePartner;
      if (p >= 0 && p < n && kept[static_cast<size_t>(p)] >= 0) G.disulfidePartner = kept[static_cast<size_t>(p)];
      else G.flags &= ~kGroupDisulfide;
    }
  }
  for (PolarHydrogen h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(n) || kept[h.group] < 0) continue;
    h.group = static_cast<uint32_t>(kept[h.group]);
    out.polarHydrogens.push_back(h);
  }
  out.flags = L.flags;
  return out;
}

}  // namespace

std::vector<std::string> CheckSavedFile(const std::string& path, int first, int last, bool selectedOnly) {
  std::vector<std::string> faults;
  // A save the program refused (nothing selected, an alert said why) wrote
  // no file.
  if (!std::filesystem::exists(path)) return faults;
  const std::string text = FileText(path);
  if (text.empty()) return {"layer " + std::to_string(first) + ": the saved file " + path + " is empty"};
  std::vector<std::pair<int, std::string>> found;
  const LayerRecord selected = selectedOnly ? SelectedPart(gLayer[first]) : LayerRecord();
  const int read = ReadLayersAside(text, [&](int ordinal, const LayerRecord& layer) {
    const int l = first + ordinal;
    if (l > last) {
      if (l == last + 1) found.emplace_back(last, "a layer more than was saved");
      return;
    }
    for (std::string& what : ReadBackDifferences(selectedOnly ? selected : gLayer[l], layer, 4))
      found.emplace_back(l, std::move(what));
  });
  if (read < 0) return faults;
  if (first + read <= last) found.emplace_back(first + read, "this layer missing");
  for (const auto& [layer, what] : found)
    faults.push_back("layer " + std::to_string(layer) + ": the file saved" + (selectedOnly ? " of the selected residues" : "") +
                     " reads back with " + what);
  return faults;
}
