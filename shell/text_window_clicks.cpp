// Clicks on the lines of text windows. The tests run in a fixed order and
// the first that matches acts. Departures from the classic routine, each a
// mended fault:
// - atom lines are read with the PDB column reader (a four-digit or signed
//   residue number and the insertion code count);
// - copies of a layer (symmetry mates, cell-shifted copies) are made from
//   the layer itself, written to the temporary folder and read back, not by
//   reloading whatever recent file has the same path; a block of operators
//   stops at its first refusal with one alert;
// - MTRIX and ORIGX rows are read only when the record's three rows stand
//   together, and their translation becomes the frame's translation, so
//   that x' = Mx + t as the records mean;
// - a clicked CRYST1 line gives its cell to the current layer, which
//   symmetry copies and cell shifts then use and its saves write (another
//   cell marks it changed), and to the current map slot
//   only when that slot holds no map: a map's or a potential's own cell
//   stays as it is;
// - CRYST1 lines with zero or negative lengths or impossible angles, RTMAT
//   lines with names too long or layers that are not loaded, and domain
//   ranges outside the layer are refused with one alert, changing nothing;
// - clicks below the last line, or on the marked line when none is marked,
//   do nothing.
#include "shell/text_window_clicks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <sys/stat.h>

#include "analysis/alignment.h"
#include "analysis/layer_alignment.h"
#include "analysis/measure_tools.h"
#include "analysis/pattern_search.h"
#include "analysis/sse_matching.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "maps/fragment_fit.h"
#include "model/alerts.h"
#include "model/crystal.h"
#include "model/dictionary.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/pdb_columns.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "shell/import.h"
#include "shell/info_windows.h"
#include "shell/load_front_end.h"
#include "shell/rama_window.h"
#include "shell/text_windows.h"
#include "toolbox/events.h"
#include "view/color_schemes.h"
#include "view/view_fitting.h"

namespace {

constexpr int kLineHeight = 10;
const char* const kCannotClick =
    "You can click only on a line containing an amino acid, ATOM, HETATM, MTRIX, ORIGX, CRYST1 or a "
    "crystallographic symmetry operation. H and OXT are ignored.";
const char* const kTableFull =
    "Cannot open a new copy of the current layer: max number of layers has been reached. Delete one "
    "layer, and use the create merged layer item of the edit menu.";

std::string Trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

bool Placed(const double* p) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(p[k]) < 9e80)) return false;
  return true;
}

MapSlot* CurrentMapSlot() {
  return gCurrentMap >= 0 && gCurrentMap < kMapSlotCount ? &gMapSlots[gCurrentMap] : nullptr;
}

// Symmetry copies and cell shifts work in the current layer's own cell.
// Symmetry and cell shifts work in the current layer's own CRYST1 cell;
// false, after the note that says why, when it gives none.
bool HasCell() {
  const std::string refusal = LayerCellRefusal(gCurrentLayer);
  if (!refusal.empty()) ShowAlert(refusal);
  return refusal.empty();
}

// The group of the current layer whose number (and insertion code) and
// chain match and that holds an atom of that name; its atom through atom.
int FindAtomGroup(char chain, const std::string& number, char insertion, const std::string& atomName,
                  int* atom) {
  const LayerRecord& L = gLayer[gCurrentLayer];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    if (group.chain != chain || group.insertionCode != insertion) continue;
    if (number != std::string(group.resNumText, strnlen(group.resNumText, sizeof group.resNumText))) continue;
    const std::vector<AtomInfo>& infos = L.atomInfos[g];
    // Hydrogen slots are not atoms the view can centre on.
    const int count = std::min<int>(static_cast<int>(infos.size()), group.atomCount);
    for (int a = 0; a < count; ++a)
      if (Trimmed(infos[a].name) == atomName && Placed(group.atom(a))) {
        *atom = a;
        return g;
      }
  }
  return -1;
}

// Centres on an atom of a group of the current layer, selects that group
// alone and shows every group with an atom within the inspect radius.
void InspectAtom(int slot, uint32_t line, int group, int atom) {
  const int layer = gCurrentLayer;
  MarkTextLine(slot, line);
  CenterViewOnGroup(group, layer, atom, true, true);
  LayerRecord& L = gLayer[layer];
  const double* c = L.groups[group]->atom(atom);
  const double limit = gInspectRadius * gInspectRadius;
  for (auto& g : L.groups) {
    const int count = static_cast<int>(g->coords.size() / 3);
    for (int a = 0; a < count; ++a) {
      const double* p = g->atom(a);
      const double dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
      if (dx * dx + dy * dy + dz * dz <= limit) {
        g->flags |= kGroupShown;
        break;
      }
    }
  }
  gPendingCurrentLayer = layer;
  gRedrawFlags |= 0x2F;
}

bool ClickAtomLine(int slot, uint32_t line, const std::string& text) {
  ParsedAtom atom;
  if (!ParseAtomColumns(text, atom)) return false;
  std::string number;
  for (char c : std::string_view(atom.resNum, strnlen(atom.resNum, sizeof atom.resNum)))
    if (c != ' ') number += c;
  int index = 0;
  const int group = FindAtomGroup(atom.chain, number, atom.insertion, Trimmed(atom.name), &index);
  if (group < 0) return false;
  InspectAtom(slot, line, group, index);
  return true;
}

bool ClickResidueMention(int slot, uint32_t line, const std::string& text) {
  const LayerRecord& L = gLayer[gCurrentLayer];
  return FindResidueMention(text, [&](int number) {
    for (int g = 0; g < L.groupCount(); ++g) {
      const GroupRecord& group = *L.groups[g];
      const std::string n(group.resNumText, strnlen(group.resNumText, sizeof group.resNumText));
      char* end = nullptr;
      const long value = std::strtol(n.c_str(), &end, 10);
      if (end == n.c_str() || *end != '\0' || value != number) continue;
      const int count = static_cast<int>(group.coords.size() / 3);
      const int atom = count > 1 ? 1 : 0;
      if (count == 0 || !Placed(group.atom(atom))) continue;
      InspectAtom(slot, line, g, atom);
      return true;
    }
    return false;
  });
}

void ClickCryst1(const std::string& text) {
  double cell[6];
  MapSlot* slot = CurrentMapSlot();
  // A cell a crystal can have, or the placeholder of a structure that is
  // none (which then gives no copies).
  const bool ok = slot && ParseCryst1Columns(text, cell) && (IsPlaceholderCell(text) || CrystalCellFault(cell).empty());
  if (!ok) {
    ShowAlert("This CRYST1 line does not hold a usable unit cell.");
    return;
  }
  if (IsLoadedLayer(gCurrentLayer)) {
    std::string line = text.substr(0, 73);
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    // The cell is saved with the layer: another one is an edit.
    const ModelTextWatch watch(gCurrentLayer);
    gLayer[gCurrentLayer].cryst1 = line;
    if (watch.Changed()) MarkLayerChanged(gCurrentLayer);
  }
  if (slot->data.empty()) std::copy(cell, cell + 6, slot->cell);
  ShowAlert("Cell infos loaded. You can now build symmetric units");
  if (slot->drawCell) gRedrawFlags |= kRedrawDisplay;
}

// A record's three rows (MTRIX or ORIGX) around a clicked row.
bool ClickMatrixRecord(int slot, uint32_t line, const std::string& text) {
  if (text.size() < 6) return true;
  const char digit = text[5];
  if (digit < '1' || digit > '3') return true;
  const int row = digit - '1';
  const std::string record = text.substr(0, 5);
  if (line < static_cast<uint32_t>(row)) {
    ShowAlert("The " + record + " record's rows are not all in the file.");
    return true;
  }
  double values[3][4];
  for (int k = 0; k < 3; ++k) {
    std::string rowText;
    const bool read = ReadTextWindowLine(slot, line - static_cast<uint32_t>(row) + static_cast<uint32_t>(k), rowText);
    int n = 0;
    if (read && rowText.size() > 10 && rowText.compare(0, 5, record) == 0 && rowText[5] == '1' + k)
      n = std::sscanf(rowText.c_str() + 10, "%lf %lf %lf %lf", &values[k][0], &values[k][1], &values[k][2],
                      &values[k][3]);
    bool finite = n == 4;
    for (int j = 0; finite && j < 4; ++j) finite = std::isfinite(values[k][j]);
    if (!finite) {
      ShowAlert("The " + record + " record's rows are not all in the file.");
      return true;
    }
  }
  ReferenceFrame& f = gTransformMatrix;
  for (int k = 0; k < 3; ++k) {
    for (int axis = 0; axis < 3; ++axis) f.m[axis][k] = values[k][axis];
    f.m[3][k] = 0;
    f.m[4][k] = values[k][3];
  }
  const ReferenceFrame given = f;
  if (RunMatrixDialog() == 0) {
    // An MTRIX operator lays a copy on another molecule of the same crystal,
    // in the crystal's own frame: its cell still describes it, but not the
    // atoms moved by a matrix edited in the dialog.
    ApplyTransformationWithUndo(record == "MTRIX" ? &given : nullptr);
  }
  gRedrawFlags |= kRedrawDisplay;
  return true;
}

void ClickDomainRange(int slot, uint32_t line, const std::string& text) {
  int first = 0, last = 0;
  const int layer = gCurrentLayer;
  const int count = gLayer[layer].groupCount();
  if (std::sscanf(text.c_str(), "%d %d", &first, &last) != 2 || first < 0 || last < first || last >= count) {
    ShowAlert("This line does not name a range of groups of the current layer.");
    return;
  }
  MarkTextLine(slot, line);
  SelectGroupRange(layer, first, last);
  ColorBySelection(layer, layer);
  gDirtyTextWindow = slot;
  gRedrawFlags |= 0x1F;
}

// RTMAT: an entry, the name of the layer to move, the reference's name,
// the reference layer, the layer to move and its 15 frame values.
void ClickMatchLine(int slot, uint32_t line, const std::string& text) {
  std::istringstream in(text.size() > 5 ? text.substr(5) : std::string());
  long entry = 0, reference = -1, moved = -1;
  std::string movedName, referenceName;
  ReferenceFrame frame{};
  bool ok = static_cast<bool>(in >> entry >> movedName >> referenceName >> reference >> moved);
  for (int i = 0; ok && i < 15; ++i) ok = static_cast<bool>(in >> frame.m[i / 3][i % 3]) && std::isfinite(frame.m[i / 3][i % 3]);
  ok = ok && movedName.size() <= kMaxFileNameLength && referenceName.size() <= kMaxFileNameLength;
  if (!ok || !IsLoadedLayer(static_cast<int>(reference)) || !IsLoadedLayer(static_cast<int>(moved)) ||
      reference == moved) {
    ShowAlert("This RTMAT line does not name two loaded layers and a transformation.");
    return;
  }
  const int r = static_cast<int>(reference), m = static_cast<int>(moved);
  LayerRecord& M = gLayer[m];
  if (M.name.substr(0, kMaxFileNameLength) != movedName)
    ShowAlert("warning: name of layer to move does not correspond to name in text window.");
  if (!IsRigidFrame(frame)) {
    ShowAlert("The transformation of this RTMAT line is not a rotation and a translation. Nothing was moved.");
    return;
  }
  if (UndoLayerFrame(m) != 0) return;
  MoveWholeLayer(m, frame);
  gRedrawFlags |= kRedrawMenus;
  MarkTextLine(slot, line);
  ResetLayerAlignment(r);
  ResetLayerAlignment(m);
  CompareMovedLayer(r, m);
  gDirtyTextWindow = slot;
  gRedrawFlags |= 0x1F;
}

void ClickPatternEntry(const std::string& text, int h, int modifiers) {
  std::string find;
  for (size_t i = 48; i < text.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) find += text[i];
  gFindText = find;
  FindSequence(gCurrentLayer);
  if ((h >= 2 && h <= 59) || (modifiers & (kClickOption | kClickControl))) {
    std::string entry = text.substr(0, 7);
    ImportEntry(entry, 11);
  }
}

void ClickCellShift(const char signs[3], int modifiers) {
  const MapSlot* m = CurrentMapSlot();
  if (!HasCell()) return;
  if (!m->drawCell) {
    ShowAlert("Please, Show Unit Cell first (in the EDM preferences dialog).");
    return;
  }
  if (!(modifiers & (kClickShift | kClickControl))) {
    ShiftLayerByCellVectors(gCurrentLayer, signs[0], signs[1], signs[2], false);
    MarkLayerChanged(gCurrentLayer);
  } else {
    const int copy = CopyCurrentLayer(gLayer[gCurrentLayer].name);
    if (copy >= 0) {
      ShiftLayerByCellVectors(copy, signs[0], signs[1], signs[2], false);
      RefitLayerWindows(true);
      gRedrawFlags |= kRedrawPanelHeader | kRedrawAlign;
    }
  }
  gRedrawFlags |= kRedrawDisplay;
  gDrawingBusy &= ~1u;  // the copy's load bit; other owners keep theirs
}

// Loop lists: a click in the header sorts the candidates by the score
// under the pointer; any other click applies a candidate.
int LoopHeaderKey(int kind, int h, int v, int width) {
  if (kind == kTextLoopSearch) {
    if (h > 64) return 0;
    return v < 10 ? 3 : v < 19 ? 2 : v < 28 ? 1 : 4;
  }
  if (h <= 89 && v > 28) return 1;
  if (v >= 20 && v <= 27 && h > width - 200 && h < width - 154) return 2;
  if (v < 19 && h > width - 200 && h < width - 124) return 3;
  return 0;
}

void ApplyLoopLine(int slot, uint32_t line) {
  std::string text;
  if (!ReadTextWindowLine(slot, line, text)) return;
  MarkTextLine(slot, line);
  TextWindowData& d = gTextWindowData[slot];
  ApplyLoopListLine(d.kind, d.file.get(), d.lines[line].start, text);
  gDirtyTextWindow = slot;
  gRedrawFlags |= 0x11;
  if (gAlignSlot.window && gModellingSettings && gModellingSettings->alignPlot) gRedrawFlags |= 0x15;
  if (gRamaSlot.window) gRedrawFlags |= kRedrawRama;
}

void SortLoopList(int slot, int key) {
  gLoopSortKey = key;
  if (!SortLoopListLines(gTextWindowData[slot], key)) return;
  gDirtyTextWindow = slot;
  gRedrawFlags |= kRedrawDisplay | kRedrawTextWindow;
  if (gAlignSlot.window && gModellingSettings && gModellingSettings->alignPlot) gRedrawFlags |= kRedrawAlign;
  if (gRamaSlot.window) gRedrawFlags |= kRedrawRama;
}

}  // namespace

bool SortLoopListLines(TextWindowData& d, int key) {
  std::vector<float> values;
  try {
    values.assign(d.lineCount, 1e10f);
  } catch (const std::bad_alloc&) {
    ShowAlert("results won't be sorted; not enough memory to do that.");
    return false;
  }
  // A line whose score the list does not hold yet is scored by building its
  // candidate; the loop the user chose (or the layer's own) is given back
  // afterwards: no candidate stays in the model that the user did not
  // click. A sort by a score every line holds touches no model.
  auto held = [key](const LoopLineScores& s) {
    const bool scored = s.energy != 0 || s.ppScore != 0;
    return key == 4 || scored || (key == 3 && s.clashCount != kLoopClashesNotForeseen);
  };
  LoopModelState before;
  bool taken = false, kept = false;
  // Lines that break a disulfide of the loop stay after those that keep
  // them, and of each, those whose loop closes with a twisted peptide after
  // the others, whatever their scores (by the line's place in the file).
  std::vector<std::pair<int64_t, float>> kinds;
  const uint32_t start = TickCount();
  uint32_t nextProgress = start + 300;
  std::string text;
  for (uint32_t i = 0; i < d.lineCount; ++i) {
    if (TickCount() >= nextProgress) {
      nextProgress = TickCount() + 60;
      if (UpdateProgress(28, d.lineCount, i) != 0) break;
    }
    if (!ReadIndexedLine(d.file.get(), d.lines, i, text)) continue;
    LoopLineScores s;
    bool scored = ParseLoopLineScores(d.kind, text, d.columnOffset, s);
    if (scored && !held(s)) {
      if (!taken) kept = before.Take(gLoopSearchLayer), taken = true;
      // Applying the candidate writes its scores into its line.
      ApplyLoopListLine(d.kind, d.file.get(), d.lines[i].start, text);
      scored = ReadIndexedLine(d.file.get(), d.lines, i, text) && ParseLoopLineScores(d.kind, text, d.columnOffset, s);
    }
    if (!scored) continue;
    const float kind = (s.bridge > kBondedSulfurs ? 2.0f : 0.0f) + (OmegaNearTrans(s.closingOmega) ? 0.0f : 1.0f);
    if (kind != 0) kinds.emplace_back(d.lines[i].start, kind);
    values[i] = key == 1 ? s.energy : key == 2 ? s.ppScore : key == 3 ? static_cast<float>(s.clashCount)
                                                                         : (d.kind == kTextLoopDatabase ? 0 : s.geometry);
  }
  if (kept && !before.Restore())
    ShowAlert("The model could not be given back as it was before the sort: the loop scored last stays in it.");
  // The marked line stays marked where its candidate goes.
  const int64_t marked = d.markedLine < d.lines.size() ? d.lines[d.markedLine].start : -1;
  OrderLinesByValue(d.lines, 1, values);
  if (!kinds.empty()) {
    std::sort(kinds.begin(), kinds.end());
    std::vector<float> order(d.lines.size(), 0);
    for (size_t i = 0; i < d.lines.size(); ++i) {
      const auto it = std::lower_bound(kinds.begin(), kinds.end(), std::make_pair(d.lines[i].start, -1.0f));
      if (it != kinds.end() && it->first == d.lines[i].start) order[i] = it->second;
    }
    OrderLinesByValue(d.lines, 1, order);  // stable: each kind keeps the order of its scores
  }
  if (marked >= 0)
    for (size_t i = 0; i < d.lines.size(); ++i)
      if (d.lines[i].start == marked) d.markedLine = static_cast<uint32_t>(i);
  CloseProgress();
  return true;
}

bool FindSymmetryOperator(std::string_view text, std::string& op) {
  op.clear();
  auto allowed = [](char c) {
    return c == ' ' || c == '+' || c == '-' || c == '/' || (c >= '1' && c <= '9') || c == 'x' || c == 'X' ||
           c == 'y' || c == 'Y' || c == 'z' || c == 'Z';
  };
  auto hasLetter = [](std::string_view part) {
    return part.find_first_of("xyzXYZ") != std::string_view::npos;
  };
  for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', comma + 1)) {
    // Part 1: back from the first comma.
    size_t start = comma;
    while (start > 0 && allowed(text[start - 1]) && !(text[start - 1] == ' ' && start >= 2 && text[start - 2] == ' '))
      --start;
    while (start < comma && text[start] == ' ') ++start;
    const std::string_view part1 = text.substr(start, comma - start);
    // Part 2: up to the second comma, all allowed.
    const size_t second = text.find(',', comma + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view part2 = text.substr(comma + 1, second - comma - 1);
    bool ok = !part1.empty() && hasLetter(part1) && hasLetter(part2) &&
              std::all_of(part2.begin(), part2.end(), allowed) && part2.find("  ") == std::string_view::npos;
    // Part 3: forward to a character not allowed or two blanks.
    size_t end = second + 1;
    while (end < text.size() && allowed(text[end]) && !(text[end] == ' ' && end + 1 < text.size() && text[end + 1] == ' '))
      ++end;
    const std::string_view part3 = text.substr(second + 1, end - second - 1);
    if (ok && hasLetter(part3)) {
      op = Trimmed(text.substr(start, end - start));
      return true;
    }
  }
  return false;
}

bool FindResidueMention(std::string_view text, const std::function<bool(int number)>& accept) {
  for (int a = 0; a < kAminoAcidCount; ++a) {
    const std::string_view name(AminoAcidTable[a].name, 3);
    const size_t at = text.find(name);
    if (at == std::string_view::npos) continue;
    // The number after one blank or minus sign, or right after the name.
    size_t p = at + 3;
    bool negative = false;
    if (p < text.size() && (text[p] == ' ' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) continue;
    long number = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])) && number < 1000000)
      number = number * 10 + (text[p++] - '0');
    if (accept(static_cast<int>(negative ? -number : number))) return true;
  }
  return false;
}

int CopyCurrentLayer(const std::string& name) {
  if (!IsLoadedLayer(gCurrentLayer)) return -1;
  if (gLastLayer + 1 >= kMaxLayers) {
    ShowAlert(kTableFull);
    return -1;
  }
  static int counter = 0;
  std::string path;
  for (int tries = 0; tries < 10000 && path.empty(); ++tries) {
    const std::string candidate = PathFor(kPathTemp, "layercopy" + std::to_string(++counter) + ".pdb");
    struct stat info;
    if (candidate.empty()) break;
    if (stat(candidate.c_str(), &info) != 0) path = candidate;
  }
  if (path.empty()) {
    ShowAlert("Cannot create file");
    return -1;
  }
  const int source = gCurrentLayer;
  if (SaveLayerFile(source, path, true) != 0) return -1;
  const std::string keepPath = gPath;
  const uint8_t keepRaw = gLoadAsRawSequence, keepMol = gLoadAsMolFile;
  gLoadAsRawSequence = 0;
  gLoadAsMolFile = 0;
  gPath = path;
  const int before = gLastLayer;
  const int loaded = OpenMoleculeFile(100, 0, 0);
  gLoadAsRawSequence = keepRaw;
  gLoadAsMolFile = keepMol;
  gPath = keepPath;
  gDrawingBusy &= ~1u;
  std::remove(path.c_str());
  if (loaded < 1 || gLastLayer != before + 1) return -1;
  const int copy = gLastLayer;
  SetLayerName(gLayer[copy], name);
  gLayer[copy].path = gLayer[source].path;
  // A rotated layer is written without its CRYST1 line; the copy keeps the
  // cell all the same.
  gLayer[copy].cryst1 = gLayer[source].cryst1;
  gLayer[copy].unsavedChanges = 1;
  return copy;
}

std::string LoopMatchLine(const std::string& target, const std::string& candidate) {
  std::string line;
  int sum = 0;
  for (size_t i = 0; i < target.size(); ++i) {
    const char a = target[i], b = i < candidate.size() ? candidate[i] : ' ';
    int score = 0;
    const bool scored = SubstitutionScore(a, b, &score);
    if (scored) sum += score;
    if (a == b && a != ' ') line += '|';
    else if (!scored) line += ' ';
    else if (score > 0) line += ':';
    else if (score >= -1) line += '.';
    else line += ' ';
  }
  return line + " (" + std::to_string(sum) + ")";
}

bool ParseLoopLineScores(int kind, const std::string& text, int columnOffset, LoopLineScores& s) {
  if (kind == kTextLoopDatabase) {
    if (text.size() <= 11) return false;
    char sequence[64];
    float number = 0, last = 0;
    short clash = 0;
    if (std::sscanf(text.c_str() + 11, "%63s %f!%hd%f%f%f", sequence, &number, &clash, &s.energy, &s.ppScore,
                    &last) != 6)
      return false;
    s.clashCount = clash;
    s.geometry = 0;
    s.closingOmega = last;
    s.bridge = static_cast<float>(ReadLoopBridgeField(text));
    return true;
  }
  if (kind != kTextLoopSearch || columnOffset < 0 || text.size() <= static_cast<size_t>(columnOffset) + 1) return false;
  short clash = 0;
  float last = 0;
  if (std::sscanf(text.c_str() + columnOffset + 1, "%hd%f%f%f", &clash, &s.energy, &s.ppScore, &last) != 4)
    return false;
  s.clashCount = clash;
  s.closingOmega = last;
  s.bridge = static_cast<float>(ReadLoopBridgeField(text));
  if (text.size() < 2 || std::sscanf(text.c_str() + 1, "%f", &s.geometry) != 1) s.geometry = 0;
  return true;
}

int ApplySymmetryLine(const std::string& text, int slot, uint32_t line, bool block) {
  std::vector<std::string> operators;
  if (block) {
    std::string next;
    for (uint32_t i = line + 1; ReadTextWindowLine(slot, i, next); ++i) {
      if (next.starts_with("/")) break;
      std::string op;
      if (FindSymmetryOperator(next, op)) operators.push_back(op);
    }
  } else {
    std::string op;
    if (!FindSymmetryOperator(text, op)) return 1;
    operators.push_back(op);
  }
  int made = 0;
  for (const std::string& op : operators) {
    if (!HasCell()) break;
    if (gLastLayer + 1 >= kMaxLayers) {
      ShowAlert(kTableFull);
      break;
    }
    SymmetryOperator parsed;
    if (ParseSymmetryOperator(op, parsed) && IsIdentityOperator(parsed)) {
      ShowAlert("This is the identity transformation. Nothing will be done.");
      break;
    }
    const int source = gCurrentLayer;
    const int copy = CopyCurrentLayer(op);
    if (copy < 0) break;
    if (BuildSymmetryMate(source, copy, op) != 0) {
      CloseLayer(copy);
      break;
    }
    ++made;
  }
  gDrawingBusy &= ~1u;  // the copy's load bit; other owners keep theirs
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelHeader | kRedrawAlign;
  if (made > 0) RefitLayerWindows(true);
  return 0;
}

void ActOnTextLine(int slot, uint32_t line, const std::string& text, int h, int modifiers) {
  TextWindowData& d = gTextWindowData[slot];
  if (IsLoopList(d.kind)) {
    ApplyLoopLine(slot, line);
    return;
  }
  if (d.kind == kTextFragments) {
    MarkTextLine(slot, line);
    ApplyFragmentFit(gCurrentLayer, text);
    DrawTextWindow(slot);
    gPendingCurrentLayer = gCurrentLayer;
    gRedrawFlags |= 0x7;
    if (gRamaSlot.window) OpenRamaPlot(gCurrentLayer);
    return;
  }
  if (d.kind == kTextMatch && text.starts_with("RTMAT")) {
    ClickMatchLine(slot, line, text);
    return;
  }
  if (text.starts_with("CRYST1")) {
    ClickCryst1(text);
    return;
  }
  if (text.starts_with("ATOM ") || text.starts_with("HETATM")) {
    if (!ClickAtomLine(slot, line, text)) ShowAlert(kCannotClick);
    return;
  }
  if (text.starts_with("PS") && text.size() > 7 && text[7] == ';') {
    ClickPatternEntry(text, h, modifiers);
    return;
  }
  if (d.kind == kTextDomains && !text.starts_with("#")) {
    ClickDomainRange(slot, line, text);
    return;
  }
  if (text.starts_with("MTRIX") || text.starts_with("ORIGX")) {
    ClickMatrixRecord(slot, line, text);
    return;
  }
  if (ClickResidueMention(slot, line, text)) return;
  char signs[3];
  if (ParseCellShiftLine(text, signs)) {
    ClickCellShift(signs, modifiers);
    return;
  }
  int result;
  if (d.kind == kTextSymmetry && text.starts_with("/")) {
    std::string next;
    ReadTextWindowLine(slot, line + 1, next);
    result = ApplySymmetryLine(next, slot, line + 1, true);
  } else {
    result = ApplySymmetryLine(text, slot, line, false);
  }
  if (result != 0) ShowAlert(kCannotClick);
}

void TextWindowClick(int slot, int h, int v, int modifiers) {
  if (slot < 0 || slot >= kTextWindowCount || gLastLayer < 0 || !IsLoadedLayer(gCurrentLayer)) return;
  TextWindowData& d = gTextWindowData[slot];
  if (d.kind == 0) return;
  int64_t line;
  if (h < 0) {
    line = d.markedLine;
  } else if (IsLoopList(d.kind)) {
    if (v <= 37) {
      if (const int key = LoopHeaderKey(d.kind, h, v, TextLayoutWidth(slot)); key != 0)
        SortLoopList(slot, key);
      return;
    } else {
      line = int64_t(d.firstLine) + v / kLineHeight - 4;
    }
  } else {
    line = int64_t(d.firstLine) + v / kLineHeight;
  }
  if (line < 0 || line >= d.lineCount) return;
  std::string text;
  if (!ReadTextWindowLine(slot, static_cast<uint32_t>(line), text)) return;
  ActOnTextLine(slot, static_cast<uint32_t>(line), text, h, modifiers);
}
