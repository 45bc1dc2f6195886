// Renaming the current layer, its selected groups' chain and numbers, and
// the names of selected HET groups.
//
// Departures from the classic dialogs, for names the files must keep:
// + a layer name over 31 characters, a chain field of more than one
//   character and a number that is not a whole number are refused with a
//   note instead of being cut or read as 0;
// + numbering goes up to 9999 (the number text has four columns with the
//   sign), and a run that would pass it is refused before anything
//   changes, where 999 was written for every number from 1000 on;
// + a HET group name has at most 3 characters (what the PDB writer keeps),
//   groups of more than 48 atoms (more than the six lines show) are
//   refused, and atom names are 1 to 4 printable characters without "|";
//   a line that lacks the "|" after its last name, or a name of four
//   characters followed by anything else, is refused with the note instead
//   of cutting the first character off the next name; lines holding more
//   or fewer names than the group has atoms are refused with a note, as
//   the extra or missing name would shift every later name onto another
//   atom;
// + a renaming marks the layer changed when it changed what a save of the
//   layer writes: OK on the names it has changes nothing.
#include "prefs/rename_dialogs.h"

#include <algorithm>
#include <cstring>

#include "model/alerts.h"
#include "model/layer_geometry.h"
#include "model/layer_writer.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/dialog_runner.h"
#include "prefs/pref_format.h"
#include "ui/dialog_utils.h"

namespace {

bool IsHetCode(char code) { return static_cast<unsigned char>(code) == 127; }
bool IsSelected(const GroupRecord& g) { return (g.flags & kGroupSelected) != 0; }
bool IsPrintable(char c) { return c >= 0x20 && c < 0x7F; }

// The first run of consecutive selected groups: [begin, end).
std::pair<int, int> FirstSelectedRun(const LayerRecord& L) {
  int begin = 0;
  while (begin < L.groupCount() && !IsSelected(*L.groups[begin])) ++begin;
  int end = begin;
  while (end < L.groupCount() && IsSelected(*L.groups[end])) ++end;
  return {begin, end};
}

// The atom names of the joined lines, in order: up to 4 characters, then
// the "|" that ends the name. Parsing stops where the text ends. A name of
// 4 characters followed by anything but "|" sets *malformed: taking that
// character as the separator would cut the next name.
std::vector<std::string> ParseAtomNames(const std::string& joined, int atomCount, bool* malformed = nullptr) {
  std::vector<std::string> names;
  size_t at = 0;
  while (static_cast<int>(names.size()) < atomCount && at < joined.size()) {
    std::string name;
    while (name.size() < 4 && at < joined.size() && joined[at] != '|') name.push_back(joined[at++]);
    if (at < joined.size() && joined[at] != '|' && malformed) *malformed = true;
    ++at;  // the separator
    names.push_back(name);
  }
  return names;
}

std::string JoinLines(const std::string lines[kHetatmNameLines]) {
  std::string joined;
  for (int i = 0; i < kHetatmNameLines; ++i) joined += lines[i];
  return joined;
}

}  // namespace

void SetResidueNumberText(char text[6], int number) {
  std::string digits = std::to_string(std::clamp(number, kFirstResidueNumber, kLastResidueNumber));
  while (digits.size() < 3) digits.push_back(' ');
  std::memset(text, 0, 6);
  std::memcpy(text, digits.data(), digits.size());
}

void SetChainOfSelection(int layer, char chain) {
  if (!IsLoadedLayer(layer)) return;
  for (auto& g : gLayer[layer].groups)
    if (IsSelected(*g)) g->chain = chain;
}

bool RenumberSelection(int layer, int first) {
  if (!IsLoadedLayer(layer)) return false;
  LayerRecord& L = gLayer[layer];
  const auto [begin, end] = FirstSelectedRun(L);
  if (first < kFirstResidueNumber || first + (end - begin) - 1 > kLastResidueNumber) return false;
  for (int i = begin; i < end; ++i) SetResidueNumberText(L.groups[i]->resNumText, first + (i - begin));
  return true;
}

// --- DLOG 146 "Rename Layer Components" ------------------------------------------------------

void RunRenameLayerDialog() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  SettingsDialog dialog(kRenameLayerDialogId);
  if (!dialog.ok()) return;
  DialogPtr d = dialog.get();
  LayerRecord& L = gLayer[layer];
  SetDialogItemCString(d, 4, L.name);
  SetDialogItemCString(d, 5, "-");
  SetDialogItemCString(d, 6, "-");
  SelectWholeField(d, 4);
  std::string name, chain, number;
  int64_t first = 0;
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    r.Text(4, name, "Layer Name", 31);
    r.Text(5, chain, "Rename Chain of Selected Groups", 1);
    if (r.ok() && (chain.empty() || !IsPrintable(chain[0])))
      r.Refuse(5, "\"Rename Chain of Selected Groups\" takes one character, or \"-\" to leave the chain unchanged.");
    number = GetDialogItemCString(d, 6);
    if (r.ok() && number != "-") {
      r.WholeIn(6, first, "Renumber Selected Groups from", kFirstResidueNumber, kLastResidueNumber);
      if (r.ok()) {
        const auto [begin, end] = FirstSelectedRun(L);
        if (first + (end - begin) - 1 > kLastResidueNumber)
          r.Refuse(6, "Renumbering the " + std::to_string(end - begin) + " selected groups from " +
                          std::to_string(first) + " would pass " + std::to_string(kLastResidueNumber) +
                          "; nothing was changed.");
      }
    }
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return;
  ApplyLayerRename(layer, name, chain != "-" ? std::optional<char>(chain[0]) : std::nullopt,
                   number != "-" ? std::optional<int>(static_cast<int>(first)) : std::nullopt);
}

void ApplyLayerRename(int layer, const std::string& name, std::optional<char> chain, std::optional<int> first) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  // The name is saved in a project; the chain and numbers in every file.
  const bool renamed = L.name != name;
  const ModelTextWatch watch(layer);
  L.name = name;
  if (layer == gCurrentLayer) gDisplayWindowSlot.title = name;
  if (chain) {
    SetChainOfSelection(layer, *chain);
    BuildChainTable(layer);
  }
  if (first) RenumberSelection(layer, *first);
  // The distance labels name residues by chain and number.
  if (chain || first) L.labels.clear();
  if (renamed || watch.Changed()) MarkLayerChanged(layer);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawPanelHeader | kRedrawAlign | kRedrawLayerInfo;
}

// --- Rename Selected HETATMs -----------------------------------------------------------------

int CheckSelectedHetatms(int layer) {
  if (!IsLoadedLayer(layer)) {
    ShowAlert("Sorry: no HETATMs selected");
    return 1;
  }
  const LayerRecord& L = gLayer[layer];
  int counted = 0, reference = 0;
  bool others = false;
  for (const auto& g : L.groups) {
    if (!IsSelected(*g)) continue;
    if (!IsHetCode(g->code) && g->code != 'X') {
      others = true;
      continue;
    }
    if (counted == 0) {
      reference = g->atomCount;
    } else if (g->atomCount != reference) {
      ShowAlert("Sorry: All Selected HETATMs don't have the same number of atoms");
      return 1;
    }
    ++counted;
  }
  if (counted == 0) {
    ShowAlert("Sorry: no HETATMs selected");
    return 1;
  }
  if (reference > kHetatmMaxAtoms) {
    ShowAlert("Sorry: the selected HETATMs have " + std::to_string(reference) +
              " atoms; only groups of at most 48 atoms can be renamed here.");
    return 1;
  }
  if (others) ShowAlert("Note: Only HETATM will be considered.");
  return 0;
}

void CollectHetatmNames(int layer, std::string& groupName, std::string lines[kHetatmNameLines]) {
  groupName.clear();
  for (int i = 0; i < kHetatmNameLines; ++i) lines[i].clear();
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (int gi = 0; gi < L.groupCount(); ++gi) {
    const GroupRecord& g = *L.groups[gi];
    if (!IsSelected(g) || !IsHetCode(g.code)) continue;
    groupName.assign(g.resName, strnlen(g.resName, 3));
    std::string list;
    const int atoms = std::min<int>(g.atomCount, kHetatmMaxAtoms);
    for (int a = 0; a < atoms && a < static_cast<int>(L.atomInfos[gi].size()); ++a) {
      std::string name(L.atomInfos[gi][a].name, strnlen(L.atomInfos[gi][a].name, 4));
      name.resize(4, ' ');
      list += name + "|";
    }
    for (int i = 0; i < kHetatmNameLines; ++i) {
      const size_t from = static_cast<size_t>(kHetatmLineLength) * i;
      if (from < list.size()) lines[i] = list.substr(from, kHetatmLineLength);
    }
    return;
  }
}

std::string CheckHetatmNames(const std::string& groupName, const std::string lines[kHetatmNameLines], int atomCount) {
  if (groupName.empty() || groupName.size() > 3 ||
      !std::all_of(groupName.begin(), groupName.end(), [](char c) { return IsPrintable(c) && c != '|'; }))
    return "\"Group Name\" must have 1 to 3 printable characters.";
  for (int i = 0; i < kHetatmNameLines; ++i) {
    if (static_cast<int>(lines[i].size()) > kHetatmLineLength)
      return "A line of \"Atom Names\" holds at most 40 characters (eight names of 4 characters and \"|\").";
    if (!std::all_of(lines[i].begin(), lines[i].end(), IsPrintable))
      return "\"Atom Names\" may hold printable characters only.";
  }
  const char* const kNamesNote = "Each atom name has 1 to 4 characters, names separated by \"|\".";
  // A line with more lines after it ends with the "|" of its last name.
  for (int i = 0; i + 1 < kHetatmNameLines; ++i) {
    bool later = false;
    for (int k = i + 1; k < kHetatmNameLines; ++k) later = later || !lines[k].empty();
    if (later && !lines[i].empty() && lines[i].back() != '|') return kNamesNote;
  }
  bool malformed = false;
  const std::string joined = JoinLines(lines);
  for (const std::string& name : ParseAtomNames(joined, atomCount, &malformed)) {
    if (name.find_first_not_of(' ') == std::string::npos) return kNamesNote;
  }
  if (malformed) return kNamesNote;
  // The lines hold at most 48 names (six lines of eight), so counting them
  // all is cheap.
  const size_t given = ParseAtomNames(joined, kHetatmNameLines * kHetatmLineLength).size();
  if (given != static_cast<size_t>(atomCount))
    return "The selected HETATMs have " + std::to_string(atomCount) + " atoms and \"Atom Names\" holds " +
           std::to_string(given) + (given == 1 ? " name" : " names") +
           ": give one name per atom, in the order of the atoms, each followed by \"|\".";
  return std::string();
}

void ApplyHetatmNames(int layer, const std::string& groupName, const std::string lines[kHetatmNameLines]) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const ModelTextWatch watch(layer);
  const std::string joined = JoinLines(lines);
  for (int gi = 0; gi < L.groupCount(); ++gi) {
    GroupRecord& g = *L.groups[gi];
    if (!IsSelected(g) || !IsHetCode(g.code)) continue;
    std::memset(g.resName, 0, sizeof g.resName);
    std::memcpy(g.resName, groupName.data(), std::min<size_t>(groupName.size(), 3));
    const int atoms = std::min<int>(g.atomCount, static_cast<int>(L.atomInfos[gi].size()));
    const std::vector<std::string> names = ParseAtomNames(joined, atoms);
    for (size_t a = 0; a < names.size(); ++a) {
      std::string name = names[a];
      name.resize(4, ' ');
      std::memcpy(L.atomInfos[gi][a].name, name.data(), 4);
      L.atomInfos[gi][a].name[4] = 0;
    }
  }
  if (watch.Changed()) MarkLayerChanged(layer);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign;
}

// --- DLOG 163 "Rename HETATM" -----------------------------------------------------------------

void RunRenameHetatmDialog() {
  const int layer = gCurrentLayer;
  if (!IsLoadedLayer(layer)) return;
  SettingsDialog dialog(kRenameHetatmDialogId);
  if (!dialog.ok()) return;
  DialogPtr d = dialog.get();
  std::string groupName, lines[kHetatmNameLines];
  CollectHetatmNames(layer, groupName, lines);
  int atomCount = 0;
  for (const auto& g : gLayer[layer].groups)
    if (IsSelected(*g) && IsHetCode(g->code)) {
      atomCount = g->atomCount;
      break;
    }
  SetDialogItemCString(d, 4, groupName);
  for (int i = 0; i < kHetatmNameLines; ++i) SetDialogItemCString(d, static_cast<int16_t>(5 + i), lines[i]);
  SelectWholeField(d, 4);
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    groupName = GetDialogItemCString(d, 4);
    for (int i = 0; i < kHetatmNameLines; ++i) lines[i] = GetDialogItemCString(d, static_cast<int16_t>(5 + i));
    const std::string note = CheckHetatmNames(groupName, lines, atomCount);
    if (note.empty()) return true;
    FieldReader r(d);
    r.Refuse(note.find("Group") != std::string::npos ? 4 : 5, note);
    return false;
  };
  if (dialog.Run(loop) != 1) return;
  ApplyHetatmNames(layer, groupName, lines);
}
