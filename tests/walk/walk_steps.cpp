#include "walk_steps.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "model/alerts.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/job_dialogs.h"
#include "prefs/prompts.h"
#include "prefs/rename_dialogs.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/idle.h"
#include "shell/menus.h"
#include "shell/text_file_index.h"
#include "shell/text_windows.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "view/display_window.h"
#include "walk_checks.h"
#include "walk_input.h"

namespace {

// --- the model as the steps choose from it -------------------------------------

int Layer() { return IsLoadedLayer(gCurrentLayer) ? gCurrentLayer : 0; }

bool IsResidue(const GroupRecord& g) { return IsAminoAcidGroup(g) && !IsPseudoGroup(g); }

bool HasPlacedBackbone(const GroupRecord& g) {
  if (g.atomCount < 3) return false;
  for (int a = 0; a < 3; ++a)
    if (IsUnplaced(g.atom(a)[0])) return false;
  return true;
}

// The amino acids of the layer with a placed backbone.
std::vector<int> Residues(int layer) {
  std::vector<int> out;
  if (!IsLoadedLayer(layer)) return out;
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g)
    if (IsResidue(*L.groups[g]) && HasPlacedBackbone(*L.groups[g])) out.push_back(g);
  return out;
}

int AnyOf(StepContext& s, const std::vector<int>& v) { return v.empty() ? -1 : v[static_cast<size_t>(s.Choose(static_cast<int>(v.size())))]; }

std::string GroupName(int layer, int g) {
  if (!IsLoadedLayer(layer) || g < 0 || g >= gLayer[layer].groupCount()) return "?";
  const GroupRecord& G = *gLayer[layer].groups[g];
  std::string number(G.resNumText, strnlen(G.resNumText, sizeof G.resNumText));
  number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
  return std::string(G.resName, strnlen(G.resName, 3)) + " " + G.chain + number;
}

int RawSequenceLayer() {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (IsLoadedLayer(l) && (gLayer[l].flags & kLayerRawSequence)) return l;
  return -1;
}

int StructureLayer() {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (IsLoadedLayer(l) && !(gLayer[l].flags & kLayerRawSequence) && !Residues(l).empty()) return l;
  return -1;
}

// --- answers ---------------------------------------------------------------------

std::string Decimals(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

// An answer queued for a dialog or alert of that id. While one is queued,
// any other box that shows ends as Cancel (or its default) after a second
// instead of at once (the Toolbox layer waits for the queued answer's box):
// the step's end clears both.
void Answer(int16_t id, std::vector<int16_t> hits, std::vector<std::pair<int16_t, std::string>> texts = {}) {
  ScriptAnswerDialog(id, std::move(hits), std::move(texts));
  ScriptSetModalTimeout(1000);
}
void AnswerAlert(int16_t id, int16_t item) {
  ScriptAnswerAlert(id, item);
  ScriptSetModalTimeout(1000);
}
// OK with what the dialog shows.
void AnswerOk(int16_t id) { Answer(id, {1}); }

// --- menu rows -----------------------------------------------------------------

void Menu(StepContext& s, int16_t menu, int16_t item, uint16_t modifiers = 0) {
  if (!ChooseMenu(menu, item, modifiers)) s.refused = true;
}

// --- selections ---------------------------------------------------------------------

// A drag down the names of the Control Panel from residue `from` to `to`
// of the current layer (the panel scrolled to show it first), Shift or
// Command held to add to the selection.
void SelectInPanel(int from, int to, uint16_t modifiers) {
  const int layer = Layer();
  if (!IsLoadedLayer(layer) || !gControlPanelSlot.window) return;
  const int count = gLayer[layer].groupCount();
  if (count == 0) return;
  from = std::clamp(from, 0, count - 1);
  to = std::clamp(to, 0, count - 1);
  ScrollControlPanelToGroup(std::min(from, to));
  SettleProgram(2, 1000);
  // The drag stays among the rows shown.
  const int visible = std::max(1, gControlPanelSlot.visibleCount - 1);
  if (std::abs(to - from) >= visible) to = from + (to > from ? visible - 1 : -(visible - 1));
  const int scroll = PanelScrollValue();
  auto rowPoint = [scroll](int row) {
    Point p;
    SetPt(&p, 30, static_cast<int16_t>(68 + 12 * (row - scroll) + 6));
    return p;
  };
  if (from - scroll < 0 || to - scroll < 0) return;
  ClickInWindow(gControlPanelSlot.window, rowPoint(from), modifiers, {rowPoint(to)});
}

void SelectStretch(StepContext& s) {
  const std::vector<int> residues = Residues(Layer());
  const int a = AnyOf(s, residues);
  if (a < 0) return;
  const int length = 1 + s.Choose(6);
  SelectInPanel(a, a + length - 1, s.Chance(25) ? shiftKey : 0);
  s.note = "from " + GroupName(Layer(), a);
}

// --- the 3D view ---------------------------------------------------------------

int ViewWidth() {
  Dimension w = 0, h = 0;
  if (gDisplayArea) XtVaGetValues(gDisplayArea, XmNwidth, &w, XmNheight, &h, nullptr);
  return w;
}
int ViewHeight() {
  Dimension w = 0, h = 0;
  if (gDisplayArea) XtVaGetValues(gDisplayArea, XmNwidth, &w, XmNheight, &h, nullptr);
  return h;
}

void DragView(StepContext& s, unsigned button, unsigned state) {
  const int w = std::max(40, ViewWidth()), h = std::max(40, ViewHeight());
  const int x = w / 4 + s.Choose(w / 2), y = h / 4 + s.Choose(h / 2);
  const int dx = s.Choose(41) - 20, dy = s.Choose(41) - 20;
  DragInView(button, state, x, y, {{dx / 2, dy / 2}, {dx - dx / 2, dy - dy / 2}});
}

// A pick of an atom of group g (the atom given, or any of the group's that
// can be clicked).
bool Pick(int layer, int g, int atom = -1) {
  if (atom >= 0) return ClickAtom(layer, g, atom);
  return ClickGroup(layer, g);
}

// Ends a running pick tool as Escape does.
void EscapePickTool() {
  if (gPickStep != kNoPickTool) TypeKeyInWindow(gToolbarSlot.window, 0x1B);
}

// --- steps ------------------------------------------------------------------------

template <int16_t kMenu, int16_t kItem>
void MenuRow(StepContext& s) {
  Menu(s, kMenu, kItem);
}

// A row whose settings dialog is answered OK with what it shows.
template <int16_t kMenu, int16_t kItem>
void MenuRowOk(StepContext& s) {
  AnswerOk(0);
  Menu(s, kMenu, kItem);
}

void SelectAll(StepContext& s) { Menu(s, kSelectMenuId, 2); }
void SelectNone(StepContext& s) { Menu(s, kSelectMenuId, 1); }

void SelectGroupKind(StepContext& s) {
  static const int16_t items[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 28, 29, 30};
  const int16_t item = items[s.Choose(static_cast<int>(std::size(items)))];
  s.note = "item " + std::to_string(item);
  Menu(s, kGroupKindMenuId, item, s.Chance(20) ? controlKey : 0);
}

void SelectProperty(StepContext& s) { Menu(s, kPropertyMenuId, static_cast<int16_t>(1 + s.Choose(4))); }

void SelectSecondaryStructure(StepContext& s) {
  static const int16_t items[] = {1, 2, 3, 5, 6, 7};
  const int16_t item = items[s.Choose(6)];
  s.note = "item " + std::to_string(item);
  AnswerOk(0);
  Menu(s, kSSMenuId, item);
}

// Build > Add Hydrogens on the current layer (a raw sequence asks first:
// the default answer goes on).
void AddHydrogens(StepContext& s) { Menu(s, kBuildMenuId, 13); }

void RemoveSelectedResidues(StepContext& s) {
  SelectStretch(s);
  Menu(s, kBuildMenuId, 15);
}

// Break Backbone: the tool, then a pick of a linked residue's N or C.
void BreakBackbone(StepContext& s) {
  Menu(s, kBuildMenuId, 6);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  std::vector<int> linked;
  for (int g : Residues(layer))
    if (gLayer[layer].groups[g]->flags & (kGroupLinkedNext | kGroupLinkedPrev)) linked.push_back(g);
  const int g = AnyOf(s, linked);
  const int atom = s.Chance(50) ? 0 : 2;
  if (g < 0 || !Pick(layer, g, atom)) {
    EscapePickTool();
    return;
  }
  s.note = GroupName(layer, g) + (atom == 0 ? " N" : " C");
  EscapePickTool();
}

// Ligate Backbone: the tool and a pick of a residue at a break (or any).
void LigateBackbone(StepContext& s) {
  Menu(s, kBuildMenuId, 7);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  const LayerRecord& L = gLayer[layer];
  std::vector<int> ends;
  const std::vector<int> residues = Residues(layer);
  for (int g : residues) {
    const GroupRecord& G = *L.groups[g];
    const bool noNext = !(G.flags & kGroupLinkedNext) && g + 1 < L.groupCount() && IsResidue(*L.groups[g + 1]);
    const bool noPrevious = !(G.flags & kGroupLinkedPrev) && g > 0 && IsResidue(*L.groups[g - 1]);
    if (noNext || noPrevious) ends.push_back(g);
  }
  const int g = AnyOf(s, ends.empty() || s.Chance(10) ? residues : ends);
  if (g < 0 || !Pick(layer, g)) {
    EscapePickTool();
    return;
  }
  s.note = GroupName(layer, g);
  EscapePickTool();
}

// Add Residue: the tool and a pick of a chain end's C (after it) or N
// (before it); the new residue becomes an amino acid of the pop-up.
void ChooseInMutationPopUp(StepContext& s);
void SettleMutation(StepContext& s, bool accept);

void AddResidue(StepContext& s) {
  Menu(s, kBuildMenuId, 9);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  const LayerRecord& L = gLayer[layer];
  std::vector<int> ends;
  for (int g : Residues(layer)) {
    const GroupRecord& G = *L.groups[g];
    if (!(G.flags & kGroupLinkedNext) || !(G.flags & kGroupLinkedPrev)) ends.push_back(g);
  }
  const int g = AnyOf(s, ends);
  if (g < 0) {
    EscapePickTool();
    return;
  }
  const GroupRecord& G = *L.groups[g];
  const int atom = !(G.flags & kGroupLinkedNext) && (!(G.flags & kGroupLinkedPrev) ? s.Chance(50) : true) ? 2 : 0;
  s.note = GroupName(layer, g) + (atom == 2 ? " after" : " before");
  if (!Pick(layer, g, atom)) {
    EscapePickTool();
    return;
  }
  if (gMutationShell) ChooseInMutationPopUp(s);
  if (gMutationActive) SettleMutation(s, true);
  EscapePickTool();
}

// Two atoms picked for a bond tool.
void TwoAtomTool(StepContext& s, int16_t item) {
  Menu(s, kBuildMenuId, item);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  const std::vector<int> residues = Residues(layer);
  const int a = AnyOf(s, residues);
  if (a < 0) {
    EscapePickTool();
    return;
  }
  // A partner near it in the chain.
  int b = a + s.Choose(9) - 4;
  b = std::clamp(b, 0, gLayer[layer].groupCount() - 1);
  if (!Pick(layer, a) || !Pick(layer, b)) {
    EscapePickTool();
    return;
  }
  s.note = GroupName(layer, a) + " and " + GroupName(layer, b);
  EscapePickTool();
}
void AddBond(StepContext& s) { TwoAtomTool(s, 10); }
void AddHBond(StepContext& s) { TwoAtomTool(s, 11); }
void RemoveBond(StepContext& s) { TwoAtomTool(s, 16); }
void RemoveHBond(StepContext& s) { TwoAtomTool(s, 17); }

// Select > Pick on Screen… and Groups with same Color as…: the tool and a
// pick of a residue's atom or two.
void PickTool(StepContext& s, int16_t item) {
  Menu(s, kSelectMenuId, item);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  for (int k = item == 5 ? 1 + s.Choose(3) : 1; k > 0 && gPickStep != kNoPickTool; --k) {
    const int g = AnyOf(s, Residues(layer));
    if (g >= 0 && Pick(layer, g)) s.note += (s.note.empty() ? "" : ", ") + GroupName(layer, g);
  }
  EscapePickTool();
}
void PickOnScreen(StepContext& s) { PickTool(s, 5); }
void SameColorAs(StepContext& s) { PickTool(s, 13); }

void AddWater(StepContext& s) {
  Menu(s, kBuildMenuId, 12);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  const int g = AnyOf(s, Residues(layer));
  if (g >= 0 && Pick(layer, g)) s.note = GroupName(layer, g);
  EscapePickTool();
}

// --- loops -------------------------------------------------------------------------

// The file of the list the last loop search opened: its range is the one
// the program keeps (gLoopStart, gLoopLength); and the layer it searched.
std::string gLastLoopList;
int gLastLoopListLayer = -1;

// The loop list in front of the others: the one a search opened last, and
// the one a click where the lists overlap lands in.
int LoopListSlot() {
  for (WindowPtr w = FrontWindow(); w; w = GetNextWindow(w))
    for (int k = 0; k < kTextWindowCount; ++k)
      if (gTextWindows[k].window == w && IsLoopList(TextWindowKind(k))) return k;
  return -1;
}

// A click on a line of the open loop list (the list scrolled to show it
// first, as its scroll bar does). The candidate's closing peptide is what
// the line shows: the links at the loop's ends are not held to their
// lengths, a phi/psi line's closing C-N to the one it states.
void ClickLoopLine(StepContext& s) {
  const int slot = LoopListSlot();
  if (slot < 0 || !gTextWindows[slot].window) return;
  TextWindowData& list = gTextWindowData[slot];
  const int lines = static_cast<int>(list.lineCount);
  if (lines <= 0) return;
  const int line = s.Chance(50) ? s.Choose(std::min(lines, 3)) : s.Choose(lines);
  if (static_cast<uint32_t>(line) < list.firstLine || line - static_cast<int>(list.firstLine) > 10) {
    ScrollTextWindow(slot, line - static_cast<int64_t>(list.firstLine));
    SettleProgram(2, 1000);
  }
  const int row = line - static_cast<int>(list.firstLine);
  if (row < 0) return;
  std::string text;
  ReadTextWindowLine(slot, static_cast<uint32_t>(line), text);
  // A line clicked with another layer in front builds its loop there, from
  // that layer's range as it stands: the closure the line states is the
  // searched layer's.
  const bool phiPsi = TextWindowKind(slot) == kTextLoopSearch && list.path == gLastLoopList;
  Point p;
  SetPt(&p, 20, static_cast<int16_t>(40 + row * 10 + 5));
  s.note += (s.note.empty() ? "" : ", ") + std::string("line ") + std::to_string(line);
  s.geometry |= kGeometryMovesSelection;
  // The loop's closing C before the click: a click the program refuses
  // (the range no longer holds the loop's sequence) builds nothing.
  auto closingC = [] {
    const int layer = Layer(), b = gLoopStart + gLoopLength;
    std::vector<double> c;
    if (IsLoadedLayer(layer) && gLoopStart >= 0 && b >= 1 && b < gLayer[layer].groupCount() &&
        gLayer[layer].groups[b - 1]->atomCount >= 3)
      c.assign(gLayer[layer].groups[b - 1]->atom(2), gLayer[layer].groups[b - 1]->atom(2) + 3);
    return c;
  };
  const std::vector<double> before = closingC();
  ClickInWindow(gTextWindows[slot].window, p);
  const int layer = Layer();
  const int b = gLoopStart + gLoopLength;
  if (!phiPsi || layer != gLastLoopListLayer || text.empty() || !IsLoadedLayer(layer) || gLoopStart < 0 || b < 1 || b >= gLayer[layer].groupCount() ||
      closingC() == before)
    return;
  const GroupRecord &last = *gLayer[layer].groups[b - 1], &anchor = *gLayer[layer].groups[b];
  if (last.atomCount < 3 || anchor.atomCount < 1) return;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (last.atom(2)[k] - anchor.atom(0)[k]) * (last.atom(2)[k] - anchor.atom(0)[k]);
  const double cn = std::sqrt(d2), stated = 1.335 + std::atof(text.c_str());
  if (std::fabs(cn - stated) > 0.01)
    s.faults.push_back("layer " + std::to_string(layer) + ": the loop clicked closes with a C-N of " + Decimals(cn) +
                       " A where its line says " + Decimals(stated));
}

// Build Loop or Scan Loop Database between a residue and one 3 to 6 after
// it in the same linked run; then, most times, a click on a line.
void LoopSearch(StepContext& s, bool database) {
  Menu(s, kBuildMenuId, database ? 2 : 1);
  if (gPickStep == kNoPickTool) return;
  const int layer = Layer();
  const LayerRecord& L = gLayer[layer];
  const int span = 3 + s.Choose(4);
  std::vector<int> starts;
  for (int g : Residues(layer)) {
    int run = 0;
    while (run < span && g + run + 1 < L.groupCount() && (L.groups[g + run]->flags & kGroupLinkedNext) &&
           IsResidue(*L.groups[g + run + 1]))
      ++run;
    if (run == span) starts.push_back(g);
  }
  const int a = AnyOf(s, starts);
  if (a < 0 || !Pick(layer, a, 1)) {
    EscapePickTool();
    return;
  }
  // The tool may have inserted terminal groups before the first pick's
  // residue: the second anchor is counted from where the first now is.
  int first = a;
  if (gPicks[0].layer == layer) first = static_cast<int>(gPicks[0].group);
  s.note = GroupName(layer, first) + " to " + GroupName(layer, first + span);
  if (!Pick(layer, first + span, 1)) {
    EscapePickTool();
    return;
  }
  SettleProgram();
  // A search that finds nothing opens no list (an older one may be open),
  // but the range it searched is the one the program keeps from now on: a
  // line of an older list is then built as a list read from a file is,
  // from its range as it stands, and states its closure only as it stood.
  const int slot = LoopListSlot();
  if (slot < 0 || gTextWindowData[slot].path == gLastLoopList) {
    gLastLoopList.clear();
    gLastLoopListLayer = -1;
    return;
  }
  gLastLoopList = gTextWindowData[slot].path;
  gLastLoopListLayer = layer;
  if (s.Chance(80)) ClickLoopLine(s);
}
void BuildLoop(StepContext& s) { LoopSearch(s, false); }
void ScanLoopDatabase(StepContext& s) { LoopSearch(s, true); }

// --- mutation -------------------------------------------------------------------

void ChooseInMutationPopUp(StepContext& s) {
  if (!gMutationShell) return;
  static const char* const names[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                      "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
  const char* name = names[s.Choose(20)];
  Widget button = XtNameToWidget(gMutationShell, (std::string("*") + name).c_str());
  if (!button) return;
  s.note += std::string(" to ") + name;
  XtCallCallbacks(button, XmNactivateCallback, nullptr);
  SettleProgram();
}

// Escape ends the pending edit, asking Accept or Discard.
void SettleMutation(StepContext&, bool accept) {
  AnswerAlert(197, accept ? 1 : 2);
  if (gPickStep != kNoPickTool) TypeKeyInWindow(gToolbarSlot.window, 0x1B);
  if (gMutationActive || gTorsionActive) TypeKeyInWindow(gToolbarSlot.window, 0x1B);
}

// The Mutate button, a pick of a residue, an amino acid of the pop-up,
// maybe a few rotamer steps, then Accept, Discard or the edit left pending.
void Mutate(StepContext& s, int ending) {
  if (gPickTool != kPickMutate) ClickToolbarButton(11);
  if (gPickTool != kPickMutate) return;
  const int layer = Layer();
  const int g = AnyOf(s, Residues(layer));
  if (g < 0 || !Pick(layer, g)) {
    EscapePickTool();
    return;
  }
  s.note = GroupName(layer, g);
  ChooseInMutationPopUp(s);
  for (int k = s.Choose(3); k > 0 && gMutationActive; --k) TypeKeyInWindow(gToolbarSlot.window, '*');
  if (ending == 2) {
    EscapePickTool();
    return;
  }
  SettleMutation(s, ending == 0);
}
void MutateAccept(StepContext& s) { Mutate(s, 0); }
void MutateDiscard(StepContext& s) { Mutate(s, 1); }
void MutatePending(StepContext& s) { Mutate(s, 2); }
void PressEscape(StepContext&) { TypeKeyInWindow(gToolbarSlot.window, 0x1B); }

// --- Ramachandran plot ---------------------------------------------------------

Point LocalPoint(int h, int v) {
  Point p;
  SetPt(&p, static_cast<int16_t>(h), static_cast<int16_t>(v));
  return p;
}

// Window > Ramachandran Plot, then a drag of a residue's mark to other
// angles (a few chosen regions, or anywhere).
void RamachandranDrag(StepContext& s) {
  if (!gRamaSlot.window) Menu(s, kWindMenuId, 6);
  if (!gRamaSlot.window) {
    s.note = "no plot";
    return;
  }
  const int layer = Layer();
  // The plot shows the selected residues.
  bool anySelected = false;
  for (int g : Residues(layer)) anySelected = anySelected || (gLayer[layer].groups[g]->flags & kGroupSelected);
  if (!anySelected || s.Chance(40)) SelectStretch(s);
  SettleProgram();
  RefreshRamaPlotPoints(layer);
  const RamaPlotPoints& p = gRamaPlotBuffer;
  std::vector<int> marks;
  for (int g = 0; g < p.groupCount; ++g)
    if (p.x[g] >= 0 && p.y[g] >= 0 && RamaGroupsAt(layer, p, p.x[g], p.y[g], nullptr) == g) marks.push_back(g);
  const int g = AnyOf(s, marks);
  if (g < 0) {
    s.note = "no mark of its own on the plot";
    return;
  }
  static const double targets[][2] = {{-60, -45}, {-120, 130}, {60, 45}, {-75, 150}};
  double phi = 0, psi = 0;
  if (s.Chance(70)) {
    const int k = s.Choose(4);
    phi = targets[k][0];
    psi = targets[k][1];
  } else {
    phi = s.Choose(360) - 180;
    psi = s.Choose(360) - 180;
  }
  const int toH = RamaX(phi, p.width), toV = RamaY(psi, p.height);
  s.note += (s.note.empty() ? "" : ", ") + GroupName(layer, g) + " to " + std::to_string(static_cast<int>(phi)) + "/" + std::to_string(static_cast<int>(psi));
  const Point start = LocalPoint(p.x[g], p.y[g]);
  ClickInWindow(gRamaSlot.window, start, 0,
                {LocalPoint((p.x[g] + toH) / 2, (p.y[g] + toV) / 2), LocalPoint(toH, toV)});
}

// --- moves -------------------------------------------------------------------------

void RotateView(StepContext& s) { DragView(s, 1, 0); }
void TranslateView(StepContext& s) { DragView(s, 2, 0); }
void ZoomView(StepContext& s) { DragView(s, 3, 0); }

// The Control Panel's Can Move box of the current layer: a layer held
// still makes the view's drags move the others.
void ToggleCanMove(StepContext&) {
  Point p;
  SetPt(&p, 190, 30);
  ClickInWindow(gControlPanelSlot.window, p);
}

// The toolbar's Move Selection switch, a drag of the selected groups, and
// the switch back.
void MoveSelectionDrag(StepContext& s) {
  SelectStretch(s);
  Point p;
  SetPt(&p, 80, 44);
  if (!gMoveSelectionOnly) ClickInWindow(gToolbarSlot.window, p);
  DragView(s, s.Chance(50) ? 1 : 2, 0);
  if (gMoveSelectionOnly) ClickInWindow(gToolbarSlot.window, p);
}

// Tools > Apply Transformation… of a chosen rotation about z and shift.
void ApplyTransformation(StepContext& s) {
  if (s.Chance(90)) SelectStretch(s);
  static const double angles[] = {0, 30, 90, 180};
  const double a = angles[s.Choose(4)] * M_PI / 180;
  const double c = std::cos(a), sn = std::sin(a);
  const double shift[3] = {static_cast<double>(s.Choose(5)), static_cast<double>(s.Choose(3)) - 1, 0.5 * s.Choose(3)};
  std::vector<std::pair<int16_t, std::string>> texts = {
      {4, Decimals(c)},  {5, Decimals(-sn)}, {6, "0"},   {7, Decimals(sn)}, {8, Decimals(c)}, {9, "0"},
      {10, "0"},         {11, "0"},          {12, "1"},  {13, Decimals(shift[0])}, {14, Decimals(shift[1])},
      {15, Decimals(shift[2])}};
  std::vector<int16_t> hits;
  if (s.Chance(15)) hits.push_back(17);  // the reverse
  hits.push_back(1);
  Answer(kMatrixDialogId, hits, texts);
  s.note = "angle " + Decimals(a * 180 / M_PI);
  Menu(s, kToolsMenuId, 14);
}

// Shakes of a few tenths of an Angstrom, and of half an Angstrom and one
// (a modeller's values): a shaken model saves and reads back as it is.
void Randomize(StepContext& s) {
  if (s.Chance(80)) SelectStretch(s);
  static const char* const values[] = {"0.3", "0.2", "0.1"};
  const char* v = values[s.Choose(3)];
  if (s.Chance(40)) v = s.Chance(50) ? "0.5" : "1.0";
  s.note = std::string("displacement ") + v;
  Answer(kRealPromptId, {1}, {{4, v}});
  Menu(s, kToolsMenuId, 23);
}

void Minimise(StepContext& s) {
  if (s.Chance(70)) SelectStretch(s);
  s.energyLayer = Layer();
  s.energyTerms = gMinimizeTerms;
  Menu(s, kToolsMenuId, 8);
}

void ComputeForceFieldEnergy(StepContext& s) {
  s.energyLayer = Layer();
  AnswerOk(kForceFieldDialogId);
  s.energyTerms = gEnergyTerms;
  Menu(s, kToolsMenuId, 7);
  s.energyTerms = gEnergyTerms;
}

void FixSideChains(StepContext& s, int16_t item) {
  if (s.Chance(80)) SelectStretch(s);
  Menu(s, kFixSidechainsMenuId, item);
}
void FixQuick(StepContext& s) { FixSideChains(s, 1); }
void FixExhaustive(StepContext& s) {
  // A few residues: the search over every combination is for a handful.
  const int layer = Layer();
  const int a = AnyOf(s, Residues(layer));
  if (a >= 0) SelectInPanel(a, a + s.Choose(3), 0);
  Menu(s, kFixSidechainsMenuId, 2);
}

void SetPhiPsi(StepContext& s, int16_t item) {
  if (s.Chance(60)) SelectStretch(s);
  if (item == 3) {
    static const char* const angles[][3] = {{"-60", "-45", ""}, {"-120", "130", ""}, {"-80", "", "180"}, {"60", "40", "170"}};
    const auto& a = angles[s.Choose(4)];
    Answer(kPhiPsiOmegaPromptId, {1}, {{4, a[0]}, {5, a[1]}, {6, a[2]}});
    s.note += std::string(" to ") + a[0] + "/" + a[1] + "/" + a[2];
  }
  Menu(s, kSetPhiPsiMenuId, item);
}
void SetHelix(StepContext& s) { SetPhiPsi(s, 1); }
void SetStrand(StepContext& s) { SetPhiPsi(s, 2); }
void SetOther(StepContext& s) { SetPhiPsi(s, 3); }

// --- saves ---------------------------------------------------------------------

int gSaveCount = 0;

void Save(StepContext& s, int16_t item) {
  const std::string path = s.box + "/saved_" + std::to_string(++gSaveCount) + ".pdb";
  if (item == 3 && s.Chance(60)) SelectStretch(s);
  ScriptAnswerFileDialog(path);
  AnswerAlert(kQuestionYesAlertId, 1);  // a file of that name is replaced
  Menu(s, kSaveMenuId, item);
  if (s.refused) return;
  s.savedPath = path;
  s.savedFirst = item == 2 ? 0 : Layer();
  s.savedLast = item == 2 ? gLastLayer : Layer();
  s.savedSelected = item == 3;
}
void SaveLayer(StepContext& s) { Save(s, 1); }
void SaveProject(StepContext& s) { Save(s, 2); }
void SaveSelected(StepContext& s) { Save(s, 3); }

// File > Open PDB File… of a file the walk saved: the model goes on from
// what the file gave back.
void OpenSavedFile(StepContext& s) {
  if (gSaveCount == 0 || gLastLayer >= 5) return;
  const int k = 1 + s.Choose(gSaveCount);
  const std::string path = s.box + "/saved_" + std::to_string(k) + ".pdb";
  if (std::ifstream(path).peek() == EOF) return;
  s.note = path.substr(path.rfind('/') + 1);
  ScriptAnswerFileDialog(path);
  Menu(s, kFileMenuId, 1);
}

// --- threading ---------------------------------------------------------------------

// The sequence of a layer's amino acids.
std::string SequenceOf(int layer) {
  std::string letters;
  for (int g : Residues(layer)) letters += gLayer[layer].groups[g]->code;
  return letters;
}

// The template's sequence with substitutions, an insertion and a deletion.
std::string Variant(StepContext& s, std::string letters) {
  static const char kAmino[] = "ADEFGHIKLMNPQRSTVWY";
  if (letters.size() < 8) return letters;
  for (int k = 0; k < 3; ++k) {
    const size_t at = static_cast<size_t>(s.Choose(static_cast<int>(letters.size())));
    if (letters[at] != 'C') letters[at] = kAmino[s.Choose(19)];
  }
  const size_t insert = 2 + static_cast<size_t>(s.Choose(static_cast<int>(letters.size()) - 4));
  letters.insert(insert, 1 + static_cast<size_t>(s.Choose(2)), 'G');
  const size_t remove = 2 + static_cast<size_t>(s.Choose(static_cast<int>(letters.size()) - 5));
  letters.erase(remove, 1 + static_cast<size_t>(s.Choose(2)));
  return letters;
}

int gSequenceCount = 0;

bool MakeCurrent(int layer);

// Orlanda > Load Raw Sequence to Model… of a file, the template made the
// reference, then Fit > Raw Sequence.
void LoadAndThread(const std::string& path, int templ) {
  ScriptAnswerFileDialog(path);
  ChooseMenu(kOrlandaMenuId, 1);
  if (RawSequenceLayer() < 0) return;
  if (MakeCurrent(templ)) ChooseMenu(kOrlandaMenuId, 8);
  ChooseMenu(kFitMenuId, 1);
}

void ThreadRawSequence(StepContext& s) {
  if (RawSequenceLayer() >= 0) {
    Menu(s, kFitMenuId, 1);
    return;
  }
  const int templ = StructureLayer();
  if (templ < 0 || gLastLayer >= 5) return;
  const std::string path = s.box + "/variant_" + std::to_string(++gSequenceCount) + ".fasta";
  std::ofstream(path) << ">variant\n" << Variant(s, SequenceOf(templ)) << "\n";
  s.note = "onto layer " + std::to_string(templ);
  LoadAndThread(path, templ);
}

// A gap key in the Align window on a residue of the raw sequence: the
// residue clicked, then space (a gap before it) or Backspace.
void GapKey(StepContext& s) {
  const int raw = RawSequenceLayer();
  if (raw < 0) return;
  if (!gAlignSlot.window) ChooseMenu(kWindMenuId, 3);
  if (!gAlignSlot.window) return;
  // A residue of the model, placed or not yet.
  std::vector<int> groups;
  for (int k = 0; k < gLayer[raw].groupCount(); ++k)
    if (IsAminoAcidGroup(*gLayer[raw].groups[k])) groups.push_back(k);
  const int target = AnyOf(s, groups);
  if (target < 0) return;
  ScrollAlignToGroup(raw, target);
  SettleProgram(2, 1000);
  // The cell of the residue.
  Rect r;
  GetWindowPortBounds(static_cast<WindowPtr>(gAlignSlot.window), &r);
  for (int v = 0; v < r.bottom; v += 3)
    for (int h = 88; h < r.right; h += 10) {
      const AlignHit hit = AlignHitAt(h + 4, v);
      if (hit.layer != raw || static_cast<int>(hit.group) != target) continue;
      Point p;
      SetPt(&p, static_cast<int16_t>(h + 4), static_cast<int16_t>(v));
      ClickInWindow(gAlignSlot.window, p);
      const char key = s.Chance(60) ? ' ' : 0x08;
      s.note = GroupName(raw, target) + (key == ' ' ? " space" : " backspace");
      TypeKeyInWindow(gAlignSlot.window, key);
      return;
    }
}

// --- windows ----------------------------------------------------------------------

void CloseATextWindow(StepContext& s) {
  std::vector<int> open;
  for (int k = 0; k < kTextWindowCount; ++k)
    if (TextWindowKind(k) != 0) open.push_back(k);
  const int k = AnyOf(s, open);
  if (k >= 0) CloseTextWindow(k);  // as its close box does
}

void OtherColor(StepContext& s) {
  ScriptAnswerColorPicker(RGBColor{static_cast<uint16_t>(s.Choose(65536)), static_cast<uint16_t>(s.Choose(65536)),
                                   static_cast<uint16_t>(s.Choose(65536))});
  Menu(s, kColorMenuId, 20);
}

void FindSequence(StepContext& s) {
  const std::string letters = SequenceOf(Layer());
  std::string pattern = letters.size() > 4 ? letters.substr(static_cast<size_t>(s.Choose(static_cast<int>(letters.size()) - 3)), 3) : "AK";
  Answer(kFindDialogId, {1}, {{4, pattern}});
  Menu(s, kEditMenuId, 12);
}

void RenameLayer(StepContext& s) {
  AnswerOk(kRenameLayerDialogId);
  Menu(s, kEditMenuId, 17);
}

// A click on a layer's name in the Align window makes it current; false
// when its name is not shown.
bool MakeCurrent(int layer) {
  if (!IsLoadedLayer(layer)) return false;
  if (!gAlignSlot.window) ChooseMenu(kWindMenuId, 3);
  if (!gAlignSlot.window) return false;
  Rect r;
  GetWindowPortBounds(static_cast<WindowPtr>(gAlignSlot.window), &r);
  for (int v = 0; v < r.bottom; v += 2) {
    const AlignHit hit = AlignHitAt(30, v);
    if (hit.layer != layer) continue;
    Point p;
    SetPt(&p, 30, static_cast<int16_t>(v));
    ClickInWindow(gAlignSlot.window, p);
    return gCurrentLayer == layer;
  }
  return false;
}

void MakeOtherLayerCurrent(StepContext& s) {
  if (gLastLayer < 1) return;
  const int target = s.Choose(gLastLayer + 1);
  s.note = "layer " + std::to_string(target);
  MakeCurrent(target);
}

// --- the table -----------------------------------------------------------------------

constexpr unsigned K = kGeometryKept, R = kGeometryRebuilds, M = kGeometryMovesAtoms, S = kGeometryMovesSelection,
                   T = kGeometryTurnsChain;

const std::vector<StepKind> kKinds = {
    // Selections, which the edits act on.
    {"a drag down the Control Panel's names", 16, K, 0, SelectStretch},
    {"Select > None", 4, K, 0, SelectNone},
    {"Select > All", 6, K, 0, SelectAll},
    {"Select > Inverse Selection", 2, K, 0, MenuRow<kSelectMenuId, 3>},
    {"Select > Extend to other layers", 2, K, 0, MenuRow<kSelectMenuId, 4>},
    {"Select > Group Kind", 4, K, 0, SelectGroupKind},
    {"Select > Group Property", 2, K, 0, SelectProperty},
    {"Select > Secondary Structure", 2, K, 0, SelectSecondaryStructure},
    {"Select > Pick on Screen... and picks", 2, K, 0, PickOnScreen},
    {"Select > Groups with same Color as... and a pick", 2, K, 0, SameColorAs},
    {"Select > Visible Groups", 2, K, 0, MenuRow<kSelectMenuId, 11>},
    {"Select > Reconstructed aa", 2, K, 0, MenuRow<kSelectMenuId, 12>},
    {"Select > aa Identical to ref.", 2, K, 0, MenuRow<kSelectMenuId, 14>},
    {"Select > aa Similar to ref.", 2, K, 0, MenuRow<kSelectMenuId, 15>},
    {"Select > Neighbors of Selected aa...", 2, K, 0, MenuRowOk<kSelectMenuId, 17>},
    {"Select > Groups Close to an other Chain...", 2, K, 0, MenuRowOk<kSelectMenuId, 18>},
    {"Select > Groups Close to an other Layer...", 2, K, 0, MenuRowOk<kSelectMenuId, 19>},
    {"Select > Accessible aa...", 2, K, 0, MenuRowOk<kSelectMenuId, 20>},
    {"Select > aa whose rmsd to ref. structure is...", 2, K, 0, MenuRowOk<kSelectMenuId, 21>},
    {"Select > aa Making Clashes", 2, K, 0, MenuRow<kSelectMenuId, 23>},
    {"Select > aa Making Clashes with Backbone", 2, K, 0, MenuRow<kSelectMenuId, 24>},
    {"Select > Sidechains Lacking proper H-Bond", 2, K, 0, MenuRow<kSelectMenuId, 25>},
    // Undo and Redo.
    {"Edit > Undo", 28, K, kStepUndo, MenuRow<kEditMenuId, 1>},
    {"Edit > Redo", 16, K, kStepRedo, MenuRow<kEditMenuId, 2>},
    // Edits of the model.
    {"Build > Add Hydrogens", 8, R, 0, AddHydrogens},
    {"Build > Remove Hydrogens (All)", 4, K, 0, MenuRow<kBuildMenuId, 18>},
    {"Build > Remove Hydrogens (Non Polar)", 2, K, 0, MenuRow<kBuildMenuId, 19>},
    {"Build > Add C-terminal Oxygen (OXT)", 4, K, 0, MenuRow<kBuildMenuId, 5>},
    {"Build > Break Backbone... and a pick", 6, K, 0, BreakBackbone},
    {"Build > Ligate Backbone and a pick", 6, R, 0, LigateBackbone},
    {"Build > Add Residue... and a pick", 6, R, 0, AddResidue},
    {"Build > Add Bond... and two picks", 2, K, 0, AddBond},
    {"Build > Add H-Bond... and two picks", 2, K, 0, AddHBond},
    {"Build > Add H2O and a pick", 2, K, 0, AddWater},
    {"Build > Remove Selected Residues...", 4, K, 0, RemoveSelectedResidues},
    {"Build > Remove Bond... and two picks", 2, K, 0, RemoveBond},
    {"Build > Remove H-Bond... and two picks", 2, K, 0, RemoveHBond},
    {"Build > Build Loop... with its anchors and a line clicked", 6, R, 0, BuildLoop},
    {"Build > Scan Loop Database... with its anchors and a line clicked", 4, R, 0, ScanLoopDatabase},
    {"a click on a line of the loop list", 4, R, 0, ClickLoopLine},
    {"Build > Find Best Fitting Peptides...", 2, K, 0, MenuRow<kBuildMenuId, 3>},
    {"Mutate, a residue picked, then Accept", 8, R, 0, MutateAccept},
    {"Mutate, a residue picked, then Discard", 4, R, 0, MutateDiscard},
    {"Mutate, a residue picked, left pending", 2, R, 0, MutatePending},
    {"Escape", 2, R, 0, PressEscape},
    {"a drag in the Ramachandran plot", 12, T, kStepRecordsUndo, RamachandranDrag},
    {"Tools > Set Omega/Phi/Psi > Helix", 2, T, 0, SetHelix},
    {"Tools > Set Omega/Phi/Psi > Strand", 2, T, 0, SetStrand},
    {"Tools > Set Omega/Phi/Psi > Other...", 4, T, 0, SetOther},
    {"Tools > Move C-term part during Phi/Psi Changes", 2, K, 0, MenuRow<kToolsMenuId, 25>},
    {"Tools > Fix Selected Sidechains > Quick and Dirty", 4, R | T, 0, FixQuick},
    {"Tools > Fix Selected Sidechains > Exhaustive Search", 2, R | T, 0, FixExhaustive},
    {"Tools > Fix Selected Sidechains > Simulated Annealing", 2, K, 0, MenuRow<kFixSidechainsMenuId, 3>},
    {"Tools > Randomize Selected Groups...", 4, M, kStepShakes, Randomize},
    {"Tools > Energy Minimisation...", 4, M, 0, Minimise},
    {"Tools > Apply Transformation on Current Layer...", 6, S, kStepRecordsUndo, ApplyTransformation},
    {"a Move Selection drag in the 3D view", 6, S, kStepRecordsUndo, MoveSelectionDrag},
    {"a rotating drag in the 3D view", 4, K, kStepRecordsUndo, RotateView},
    {"a translating drag in the 3D view", 2, K, kStepRecordsUndo, TranslateView},
    {"a zooming drag in the 3D view", 2, K, kStepRecordsUndo, ZoomView},
    {"a click on the Control Panel's Can Move box", 2, K, 0, ToggleCanMove},
    {"Fit > Raw Sequence of a variant of a structure's sequence", 6, R, 0, ThreadRawSequence},
    {"a gap key in the Align window", 4, R, 0, GapKey},
    {"Orlanda > Update Threading Display Now", 2, R, 0, MenuRow<kOrlandaMenuId, 21>},
    {"Orlanda > Set Current Layer as Reference", 2, K, 0, MenuRow<kOrlandaMenuId, 8>},
    {"a click on a layer's name in the Align window", 2, K, 0, MakeOtherLayerCurrent},
    // Saves, each read back.
    {"File > Save > Layer...", 12, K, 0, SaveLayer},
    {"File > Save > Project...", 8, K, 0, SaveProject},
    {"File > Save > Selected Residues Only...", 6, K, 0, SaveSelected},
    {"File > Open PDB File... of a saved file", 4, K, 0, OpenSavedFile},
    // Tools.
    {"Tools > Compute H-bonds", 4, K, 0, MenuRow<kToolsMenuId, 1>},
    {"Tools > Compute Molecular Surface", 2, K, 0, MenuRow<kToolsMenuId, 2>},
    {"Tools > Compute Electrostatic Potential", 2, K, 0, MenuRowOk<kToolsMenuId, 3>},
    {"Tools > Triangulate Map", 2, K, 0, MenuRow<kToolsMenuId, 4>},
    {"Tools > Compute Energy (Threading)", 2, K, 0, MenuRow<kToolsMenuId, 6>},
    {"Tools > Compute Energy (Force Field)", 8, K, 0, ComputeForceFieldEnergy},
    {"Tools > Calculate RMS Deviation...", 2, K, 0, MenuRowOk<kToolsMenuId, 11>},
    {"Tools > Set Layer Std Dev. into B-factors", 2, K, 0, MenuRow<kToolsMenuId, 12>},
    {"Tools > Build Crystallographic Symmetry...", 2, K, 0, MenuRow<kToolsMenuId, 15>},
    {"Tools > Translate Layer Along Unit Cell...", 2, K, 0, MenuRow<kToolsMenuId, 16>},
    {"Tools > Detect Domains", 2, K, 0, MenuRow<kToolsMenuId, 18>},
    {"Tools > Detect Contact Surface...", 2, K, 0, MenuRow<kToolsMenuId, 19>},
    {"Tools > Detect Secondary Structure", 2, K, 0, MenuRow<kToolsMenuId, 20>},
    // Renames atoms of a ring or a carboxylate: bonds are no longer what
    // their names were.
    {"Tools > Fix Atoms Nomenclature", 2, M, 0, MenuRow<kToolsMenuId, 22>},
    // Fit.
    {"Fit > Magic Fit (Quick Test)...", 2, K, 0, MenuRowOk<kFitMenuId, 3>},
    {"Fit > Best (with Struct. Align)...", 2, K, 0, MenuRowOk<kFitMenuId, 4>},
    {"Fit > Explore Alternate Fits...", 2, K, 0, MenuRowOk<kFitMenuId, 5>},
    {"Fit > Fit Selected Residues...", 2, K, 0, MenuRowOk<kFitMenuId, 7>},
    {"Fit > Improve Fit (with Struct. Align.)", 2, K, 0, MenuRow<kFitMenuId, 8>},
    {"Fit > Generate Structural Alignment", 2, K, 0, MenuRow<kFitMenuId, 9>},
    {"Fit > UnFit Current Layer", 2, K, 0, MenuRow<kFitMenuId, 11>},
    {"Fit > Unfit Current Layer (other follow)", 2, K, 0, MenuRow<kFitMenuId, 12>},
    // Edit.
    {"Edit > Compress Gaps", 2, K, 0, MenuRow<kEditMenuId, 9>},
    {"Edit > Reset Alignment", 2, K, 0, MenuRow<kEditMenuId, 10>},
    {"Edit > Find Sequence...", 2, K, 0, FindSequence},
    {"Edit > Find Next", 2, K, 0, MenuRow<kEditMenuId, 13>},
    {"Edit > Search For Vespine Patterns", 2, K, 0, MenuRow<kEditMenuId, 14>},
    {"Edit > Create Merged Layer from Selection", 2, K, 0, MenuRow<kEditMenuId, 16>},
    {"Edit > Rename Current Layer...", 2, K, 0, RenameLayer},
    {"Edit > Rename Selected HETATMs...", 2, K, 0, MenuRowOk<kEditMenuId, 18>},
    {"Edit > Assign Helix-Type to Selected aa", 2, K, 0, MenuRow<kEditMenuId, 20>},
    {"Edit > Assign Strand-Type to Selected aa", 2, K, 0, MenuRow<kEditMenuId, 21>},
    {"Edit > Assign Coil-Type to Selected aa", 2, K, 0, MenuRow<kEditMenuId, 22>},
    // Display.
    {"Display > View > Save", 1, K, 0, MenuRow<kViewsMenuId, 1>},
    {"Display > View > Delete", 1, K, 0, MenuRow<kViewsMenuId, 2>},
    {"Display > View > Reset", 1, K, 0, MenuRow<kViewsMenuId, 3>},
    {"Display > Rotate View to See From > Front", 1, K, 0, MenuRow<kViewMenuId, 1>},
    {"Display > Rotate View to See From > Top", 1, K, 0, MenuRow<kViewMenuId, 2>},
    {"Display > Rotate View to See From > Bottom", 1, K, 0, MenuRow<kViewMenuId, 3>},
    {"Display > Rotate View to See From > Left", 1, K, 0, MenuRow<kViewMenuId, 4>},
    {"Display > Rotate View to See From > Right", 1, K, 0, MenuRow<kViewMenuId, 5>},
    {"Display > Rotate View to See From > Back", 1, K, 0, MenuRow<kViewMenuId, 6>},
    {"Display > Labels > Group Name", 1, K, 0, MenuRow<kLabelKindMenuId, 1>},
    {"Display > Labels > Atom Name", 1, K, 0, MenuRow<kLabelKindMenuId, 2>},
    {"Display > Labels > Atom Type", 1, K, 0, MenuRow<kLabelKindMenuId, 3>},
    {"Display > Labels > Atom Charge", 1, K, 0, MenuRow<kLabelKindMenuId, 4>},
    {"Display > Labels > Atom Code", 1, K, 0, MenuRow<kLabelKindMenuId, 5>},
    {"Display > Labels > Clear User Labels", 1, K, 0, MenuRow<kLabelKindMenuId, 7>},
    {"Display > Slab", 1, K, 0, MenuRow<kDisplayMenuId, 5>},
    {"Display > Stereo View", 1, K, 0, MenuRow<kDisplayMenuId, 6>},
    {"Display > Show Axis", 1, K, 0, MenuRow<kDisplayMenuId, 7>},
    {"Display > Show CA Trace Only", 1, K, 0, MenuRow<kDisplayMenuId, 9>},
    {"Display > Show Backbone Oxygens", 1, K, 0, MenuRow<kDisplayMenuId, 10>},
    {"Display > Show Sidechains even when Backbone is Hidden", 1, K, 0, MenuRow<kDisplayMenuId, 11>},
    {"Display > Show Dots surface", 1, K, 0, MenuRow<kDisplayMenuId, 12>},
    {"Display > Show Forces", 1, K, 0, MenuRow<kDisplayMenuId, 13>},
    {"Display > Show Hydrogens", 1, K, 0, MenuRow<kDisplayMenuId, 15>},
    {"Display > Show H-bonds", 1, K, 0, MenuRow<kDisplayMenuId, 16>},
    {"Display > Show H-bonds distances", 1, K, 0, MenuRow<kDisplayMenuId, 17>},
    {"Display > Show Only H-bonds from selection", 1, K, 0, MenuRow<kDisplayMenuId, 18>},
    {"Display > Show Only groups with visible H-bond", 1, K, 0, MenuRow<kDisplayMenuId, 19>},
    {"Display > Render in 3D", 1, K, 0, MenuRow<kDisplayMenuId, 21>},
    {"Display > Dither 3D Image", 1, K, 0, MenuRow<kDisplayMenuId, 22>},
    // Color.
    {"Color > CPK", 1, K, 0, MenuRow<kColorMenuId, 3>},
    {"Color > Type", 1, K, 0, MenuRow<kColorMenuId, 4>},
    {"Color > RMS", 1, K, 0, MenuRow<kColorMenuId, 5>},
    {"Color > B-Factor", 1, K, 0, MenuRow<kColorMenuId, 6>},
    {"Color > Secondary Structure", 1, K, 0, MenuRow<kColorMenuId, 7>},
    {"Color > Secondary Structure Succession", 1, K, 0, MenuRow<kColorMenuId, 8>},
    {"Color > Selection", 1, K, 0, MenuRow<kColorMenuId, 10>},
    {"Color > Layer", 1, K, 0, MenuRow<kColorMenuId, 11>},
    {"Color > Chain", 1, K, 0, MenuRow<kColorMenuId, 12>},
    {"Color > Alignment Diversity", 1, K, 0, MenuRow<kColorMenuId, 14>},
    {"Color > Accessibility", 1, K, 0, MenuRow<kColorMenuId, 15>},
    {"Color > Threading Energy", 1, K, 0, MenuRow<kColorMenuId, 16>},
    {"Color > Force Field Energy", 1, K, 0, MenuRow<kColorMenuId, 17>},
    {"Color > Protein Problems", 1, K, 0, MenuRow<kColorMenuId, 18>},
    {"Color > Other Color...", 1, K, 0, OtherColor},
    {"Color > Backbone Color", 1, K, 0, MenuRow<kColorMenuId, 21>},
    {"Color > Sidechain Color", 1, K, 0, MenuRow<kColorMenuId, 22>},
    {"Color > Ribbon Color", 1, K, 0, MenuRow<kColorMenuId, 23>},
    {"Color > Surface Color", 1, K, 0, MenuRow<kColorMenuId, 24>},
    {"Color > Label Color", 1, K, 0, MenuRow<kColorMenuId, 25>},
    // Windows the steps open pile up: their close boxes.
    {"a click on a text window's close box", 4, K, 0, CloseATextWindow},
};

}  // namespace

const std::vector<StepKind>& StepKinds() { return kKinds; }

const StepKind* FindStepKind(const std::string& name) {
  for (const StepKind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

void PrepareWalkFiles(const std::vector<std::string>& sequences, const std::string& box) {
  (void)box;
  for (const std::string& path : sequences) {
    if (RawSequenceLayer() >= 0) break;
    LoadAndThread(path, StructureLayer());
  }
  MakeCurrent(0);
  SettleProgram();
}
