// Gap editing and chain linking (see gap_edits.h).
#include "analysis/gap_edits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/alignment_columns.h"
#include "analysis/analysis_hooks.h"
#include "analysis/threading.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

// While set, gap edits finish by calling LinkChains, which lays the later chains out again from
// the first one. A column changed by hand in a later chain therefore does not last; edits belong
// in the first chain.
bool gHomoMultimerMode = false;

namespace {

const char kSelectFirst[] =
    "Before inserting or deleting a gap, you must select an aa in the align window by clicking on it";

bool HasColumn(const GroupRecord& g) { return g.alignColumn != kNotAligned; }
// Structure layers are the loaded ones that are not a raw sequence. The edits below move them as
// one block against the raw sequence.
bool IsStructure(int l) { return IsLoadedLayer(l) && !(gLayer[l].flags & kLayerRawSequence); }

void Beep() { SysBeep(1); }

int FirstSelected(const LayerRecord& L) {
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->flags & kGroupSelected) return g;
  return -1;
}

// The residue a gap goes before: the first selected one; -1 after the alert
// when none is selected.
int GapAnchor(const LayerRecord& L) {
  const int anchor = FirstSelected(L);
  if (anchor < 0) ShowAlert(kSelectFirst);
  return anchor;
}

// The nearest group before g that holds a column; -1 when none.
int PreviousWithColumn(const LayerRecord& L, int g) {
  for (int k = g - 1; k >= 0; --k)
    if (HasColumn(*L.groups[k])) return k;
  return -1;
}

// The nearest group at or after g that holds a column; -1 when none.
int NextWithColumn(const LayerRecord& L, int g) {
  for (int k = std::max(g, 0); k < L.groupCount(); ++k)
    if (HasColumn(*L.groups[k])) return k;
  return -1;
}

// Adds n to the amino-acid columns at or after from of one layer and to its
// length; never below 0.
void ShiftLayer(int layer, int n, uint32_t from) {
  // The group standing at from moves too, so a positive n opens the gap in front of it: columns 3,
  // 4, 7 with from 4 and n 1 become 3, 5, 8. With a negative n nothing here checks for collisions;
  // callers must first make sure that the column in front is free.
  LayerRecord& L = gLayer[layer];
  for (auto& g : L.groups) {
    if (!HasColumn(*g) || g->alignColumn < from || !IsAlignedAminoAcid(*g)) continue;
    // Signed 64-bit arithmetic keeps a negative n from wrapping the unsigned column around to a
    // huge value.
    const int64_t c = static_cast<int64_t>(g->alignColumn) + n;
    g->alignColumn = c < 0 ? 0 : static_cast<uint32_t>(c);
  }
  // The length changes by n even when no group stood at or after from.
  const int64_t length = static_cast<int64_t>(L.alignLength) + n;
  L.alignLength = length < 0 ? 0 : static_cast<uint32_t>(length);
}

void ShiftStructures(int n, uint32_t from) {
  for (int l = 0; l <= gLastLayer; ++l)
    if (IsStructure(l)) ShiftLayer(l, n, from);
}

uint32_t LongestAlignment() {
  uint32_t m = 0;
  for (int l = 0; l <= gLastLayer; ++l) m = std::max(m, gLayer[l].alignLength);
  return m;
}

// False (after an alert) when one more column would pass the limit.
bool RoomForColumn(int n) {
  // Deletions pass at once, since they cannot lengthen the alignment.
  if (n <= 0 || LongestAlignment() < kMaxAlignColumns) return true;
  ShowAlert("The alignment cannot grow beyond 65534 columns.");
  return false;
}

bool IsGapChar(char c) { return c == '-' || c == ' '; }

// Starts from a fresh cursor on each call, so columns may be asked for in any order.
char CharAt(int layer, uint32_t column) {
  uint32_t cursor = 0;
  return AlignmentCharAt(layer, column, cursor);
}

// Every layer but one shows a gap or nothing at the column.
bool AllButOneEmptyAt(uint32_t column) {
  int filled = 0;
  for (int l = 0; l <= gLastLayer; ++l) filled += IsGapChar(CharAt(l, column)) ? 0 : 1;
  return filled <= 1;
}

// No structure layer shows a residue at the column.
bool StructuresEmptyAt(uint32_t column) {
  for (int l = 0; l <= gLastLayer; ++l)
    if (IsStructure(l) && !IsGapChar(CharAt(l, column))) return false;
  return true;
}

void DiscardHBonds(int layer) { gLayer[layer].hbonds.clear(); gLayer[layer].hbonds.shrink_to_fit(); }

void ResetScrollRange() {
  gServices.SetAlignScrollRange();
}

// Chains are linked first because that rewrites columns and lengths, which the scroll range and
// the threading should meet in their final state. LinkChains sets the range only when it succeeds,
// so it is set here in any case. The model is threaded again only with a raw sequence, the setting
// on and a loaded reference that is another layer; otherwise the alignment is just redrawn.
void FinishEdit() {
  if (gHomoMultimerMode) LinkChains();
  ResetScrollRange();
  const int raw = RawSequenceLayer();
  if (raw >= 0 && gModellingSettings && gModellingSettings->autoUpdateThreading && IsLoadedLayer(gReferenceLayer) &&
      raw != gReferenceLayer)
    ThreadModelOnTemplate(gReferenceLayer, raw);
  else
    gRedrawFlags |= kRedrawAlign;
}

}  // namespace

int FirstGroupWithColumn(int layer) { return IsLoadedLayer(layer) ? NextWithColumn(gLayer[layer], 0) : -1; }

uint32_t FirstStructureColumn() {
  // Also the result when no structure holds a column, so callers get a large column rather than an
  // error value.
  uint32_t best = 32767;
  for (int l = 0; l <= gLastLayer; ++l) {
    if (!IsStructure(l)) continue;
    const int g = FirstGroupWithColumn(l);
    if (g >= 0) best = std::min(best, gLayer[l].groups[g]->alignColumn);
  }
  return best;
}

void InsertGapInLayer(int layer, int n) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  const int anchor = GapAnchor(L);
  if (anchor < 0) return;
  const uint32_t c = L.groups[anchor]->alignColumn;
  if (c == kNotAligned) return Beep();
  if (n < 0) {
    const int before = PreviousWithColumn(L, anchor);
    // Closing a gap needs an empty column right in front of the anchor. With residues at 4 and 7,
    // selecting the second and passing -1 moves it to 6; with residues at 4 and 5 the edit is
    // refused, as both would land on 4.
    if (c == 0 || (before >= 0 && L.groups[before]->alignColumn + 1 == c)) return Beep();
  } else if (!RoomForColumn(n)) {
    return;
  }
  DiscardHBonds(layer);
  ShiftLayer(layer, n, c);
  FinishEdit();
}

void InsertGapInRawSequence(int n) {
  const int m = RawSequenceLayer();
  if (m < 0) return;
  LayerRecord& M = gLayer[m];
  const int anchor = GapAnchor(M);
  if (anchor < 0) return;
  const uint32_t c = M.groups[anchor]->alignColumn;
  if (c == kNotAligned) return Beep();
  if (n > 0 && !RoomForColumn(n)) return;
  DiscardHBonds(m);
  const bool first = anchor == FirstGroupWithColumn(m);
  if (n < 0) {
    const int before = PreviousWithColumn(M, anchor);
    // At column 0 the raw sequence cannot go further left, so the structures go right instead,
    // which gives the same relative shift.
    if (c == 0) ShiftStructures(-n, 0);
    else if (first) ShiftLayer(m, n, c);
    else if (before >= 0 && M.groups[before]->alignColumn + 1 == c) return Beep();
    else ShiftLayer(m, n, c);
  } else {
    // The anchor itself holds column 0, so at most one filled layer means the others have a gap
    // there. Moving the structures left then does the same as moving the sequence right, without
    // leaving an empty first column: sequence at 0 and structures from 2 become 0 and 1 for n 1.
    if (c == 0 && AllButOneEmptyAt(0)) ShiftStructures(-n, 0);
    else if (c == 0) ShiftLayer(m, n, 0);
    else ShiftLayer(m, n, c);
  }
  FinishEdit();
}

void InsertGapInStructures(int n) {
  const int m = RawSequenceLayer();
  if (m < 0 || !IsLoadedLayer(gReferenceLayer)) return;
  LayerRecord& R = gLayer[gReferenceLayer];
  // The anchor comes from the reference layer, but the shifts below move all structures by the
  // same amount, so their alignment with each other is kept.
  const int anchor = FirstSelected(R);
  if (anchor < 0) {
    ShowAlert("Before inserting or deleting a gap, you must select an aa in the Align window by clicking on it");
    return;
  }
  uint32_t c = R.groups[anchor]->alignColumn;
  if (c == kNotAligned) return Beep();
  if (n > 0 && !RoomForColumn(n)) return;
  DiscardHBonds(m);
  const bool first = anchor == FirstGroupWithColumn(gReferenceLayer);
  if (n < 0) {
    const int before = PreviousWithColumn(R, anchor);
    if (c == 0) {
      ShiftLayer(m, -n, 0);
    } else if (first) {
      // Another structure may start before the reference. If one already stands at column 0, the
      // block cannot go left and the raw sequence goes right instead.
      if (FirstStructureColumn() == 0) ShiftLayer(m, -n, 0);
      else ShiftStructures(n, 0);
    } else if ((before >= 0 && R.groups[before]->alignColumn + 1 == c) || !StructuresEmptyAt(c - 1)) {
      // Another structure's residue in front of the gap would be run over.
      return Beep();
    } else {
      ShiftStructures(n, c);
    }
  } else {
    // A gap before the reference's first residue goes before the earliest structure instead, so
    // that no structure is split. If the reference starts at 5 and another at 2, everything from 2
    // on moves.
    if (first) c = FirstStructureColumn();
    if (c == 0 && AllButOneEmptyAt(0)) ShiftLayer(m, -n, 0);
    else if (c == 0) ShiftStructures(n, 0);
    else ShiftStructures(n, c);
  }
  FinishEdit();
}

void InsertGapInAllLayers(int n) {
  const int m = RawSequenceLayer();
  if (m < 0) return;
  LayerRecord& M = gLayer[m];
  const int anchor = GapAnchor(M);
  if (anchor < 0) return;
  const uint32_t c = M.groups[anchor]->alignColumn;
  // The gap must lie inside the raw sequence, so its first aligned residue is no valid anchor.
  if (c == kNotAligned || anchor == FirstGroupWithColumn(m)) return Beep();
  if (n > 0) {
    if (!RoomForColumn(n)) return;
  } else {
    // Besides refusing column 0, this keeps c - 1 below from wrapping around. The column is then
    // removed only if no layer shows a residue in it.
    if (c == 0) return Beep();
    for (int l = 0; l <= gLastLayer; ++l)
      if (!IsGapChar(CharAt(l, c - 1))) return Beep();
  }
  // All layers move alike from the same column on, so amino acids that shared a column still do.
  // The model is not threaded again here.
  for (int l = 0; l <= gLastLayer; ++l) ShiftLayer(l, n, c);
  if (gHomoMultimerMode) LinkChains();
  ResetScrollRange();
  gRedrawFlags |= kRedrawAlign;
}

void ShiftSelectedSegment(int direction, int layer) {
  if (!IsLoadedLayer(layer) || direction == 0) return;
  LayerRecord& L = gLayer[layer];
  // Only the first unbroken run of selected groups, k up to but not including l, is moved; later
  // selected runs stay where they are.
  const int k = FirstSelected(L);
  if (k < 0) return;
  int l = k;
  while (l < L.groupCount() && (L.groups[l]->flags & kGroupSelected)) ++l;
  const uint32_t c = L.groups[k]->alignColumn;
  if (c == kNotAligned) return Beep();
  const int d = direction < 0 ? -1 : 1;
  if (d < 0) {
    if (c == 0) return;
    const int before = PreviousWithColumn(L, k);
    if (before >= 0 && L.groups[before]->alignColumn + 1 == c) return Beep();
  } else {
    // Finds the last aligned group of the run; group k holds a column, so there is one. A step
    // right is refused if the next aligned group stands directly behind it: with the run at 6, 7
    // and the next residue at 9, the first step gives 7, 8 and the second beeps.
    const int lastInside = PreviousWithColumn(L, l);
    const int after = NextWithColumn(L, l);
    if (lastInside >= 0 && after >= 0 && L.groups[after]->alignColumn == L.groups[lastInside]->alignColumn + 1)
      return Beep();
    // With an aligned group behind the run, the step only uses up gap; without one it may lengthen
    // the alignment, so the limit matters.
    if (after < 0 && !RoomForColumn(1)) return;
  }
  DiscardHBonds(layer);
  for (int g = k; g < l; ++g) {
    GroupRecord& group = *L.groups[g];
    if (HasColumn(group) && IsAlignedAminoAcid(group)) group.alignColumn = static_cast<uint32_t>(group.alignColumn + d);
  }
  // A run inside the layer trades a gap on one side for one on the other and leaves the length
  // alone. Only a run reaching the layer's last group moves its end.
  if (l == L.groupCount()) {
    const int64_t length = static_cast<int64_t>(L.alignLength) + d;
    L.alignLength = length < 0 ? 0 : static_cast<uint32_t>(length);
  }
  FinishEdit();
}

void RemoveGapColumns() {
  if (gLastLayer < 0) return;
  const uint32_t m = LongestAlignment();
  // A column is kept when any layer shows anything there: a residue or a
  // terminal mark of a group holding the column inside the layer's length.
  std::vector<uint8_t> held(m, 0);
  for (int l = 0; l <= gLastLayer; ++l)
    for (const auto& g : gLayer[l].groups)
      if (HasColumn(*g) && g->alignColumn < gLayer[l].alignLength && g->alignColumn < m) held[g->alignColumn] = 1;
  // removedBefore[c]: empty columns below c.
  std::vector<uint32_t> removedBefore(static_cast<size_t>(m) + 1, 0);
  // A running count gives each column its shift in one pass. With columns 0, 1 and 4 held out of
  // 5, the counts are 0, 0, 0, 1, 2, 2, so column 4 moves to 2 and a length of 5 becomes 3.
  for (uint32_t c = 0; c < m; ++c) removedBefore[c + 1] = removedBefore[c] + (held[c] ? 0 : 1);
  if (removedBefore[m] != 0) {
    for (int l = 0; l <= gLastLayer; ++l) {
      LayerRecord& L = gLayer[l];
      // Held columns keep their order and stay distinct, and groups that shared a column still
      // share it, because the shift depends on the column alone.
      for (auto& g : L.groups)
        if (HasColumn(*g) && g->alignColumn < m) g->alignColumn -= removedBefore[g->alignColumn];
      L.alignLength -= removedBefore[std::min(L.alignLength, m)];
    }
  }
  if (gHomoMultimerMode) LinkChains();
}

namespace {

// Chain starts of a layer (changes of the chain letter), ending with the
// group count.
std::vector<int> ChainStarts(const LayerRecord& L) {
  // For chain letters A A A B B the result is 0, 3, 5. The closing group count lets chain k be
  // read as the range from starts[k] to starts[k + 1] - 1, the last chain included.
  std::vector<int> starts;
  for (int g = 0; g < L.groupCount(); ++g)
    if (g == 0 || L.groups[g]->chain != L.groups[g - 1]->chain) starts.push_back(g);
  starts.push_back(L.groupCount());
  return starts;
}

// Both ends of the range are included. Setting both flags and then clearing the outer ones leaves
// a chain of one residue with no link at all.
void LinkRun(LayerRecord& L, int first, int last) {
  for (int g = first; g <= last; ++g) {
    uint32_t& f = L.groups[g]->flags;
    f |= kGroupLinkedPrev | kGroupLinkedNext;
    if (g == first) f &= ~kGroupLinkedPrev;
    if (g == last) f &= ~kGroupLinkedNext;
  }
  gRedrawFlags |= kRedrawDisplay;
}

}  // namespace

// Checks the raw sequence and the template for identical chains, links equal residues across them,
// then repeats the first chain's columns for each later chain. Columns are written only after both
// layers have passed, so a refusal leaves the alignment as it was.
int LinkChains() {
  const int m = RawSequenceLayer();
  if (m < 0 || gLastLayer < 1 || !IsLoadedLayer(gReferenceLayer) || m == gReferenceLayer) {
    ShowAlert("Sorry: to link chains while modelling you need to have a raw seq and a template.");
    return 1;
  }
  const int layers[2] = {m, gReferenceLayer};
  std::vector<int> starts[2];
  uint32_t width = 0;
  for (int side = 0; side < 2; ++side) {
    LayerRecord& L = gLayer[layers[side]];
    starts[side] = ChainStarts(L);
    // Old links are cleared before the checks, so a layer that is then refused ends up without
    // links.
    for (auto& g : L.groups) g->link = -1;
    const std::vector<int>& s = starts[side];
    // Two chains give three entries, two starts and the closing count.
    if (s.size() < 3) {
      ShowAlert("Sorry: can't do that as there is only one chain.");
      return 1;
    }
    // Comparing each chain with the next is enough: if all neighbours are equal, all chains are.
    for (size_t k = 0; k + 2 < s.size(); ++k) {
      const int length = s[k + 1] - s[k];
      bool same = length == s[k + 2] - s[k + 1];
      for (int i = 0; same && i < length; ++i)
        same = std::string(L.groups[s[k] + i]->resName, 3) == std::string(L.groups[s[k + 1] + i]->resName, 3);
      if (!same) {
        ShowAlert("Sorry: can't do that as all chains of do not have exactly the same sequence.");
        return 1;
      }
    }
    // Each residue points to its counterpart in the next chain, and those of the last chain keep
    // -1. With three chains of 100 residues, group 5 links to 105 and 105 to 205.
    for (size_t k = 0; k + 2 < s.size(); ++k)
      for (int i = 0; i < s[k + 1] - s[k]; ++i) L.groups[s[k] + i]->link = s[k + 1] + i;
    // The larger end column of the two first chains becomes the common width. With one offset for
    // both layers, every later chain repeats the first chain's pairing of sequence and template.
    const GroupRecord& last = *L.groups[s[1] - 1];
    if (HasColumn(last)) width = std::max(width, last.alignColumn);
  }
  const std::vector<int>& sm = starts[0];
  for (size_t k = 0; k + 1 < sm.size(); ++k) LinkRun(gLayer[m], sm[k], sm[k + 1] - 1);
  for (int side = 0; side < 2; ++side) {
    LayerRecord& L = gLayer[layers[side]];
    const std::vector<int>& s = starts[side];
    uint32_t lastWritten = 0;
    for (int g = 0; g < s[1]; ++g)
      if (HasColumn(*L.groups[g])) lastWritten = std::max(lastWritten, L.groups[g]->alignColumn);
    for (size_t k = 1; k + 1 < s.size(); ++k)
      for (int g = s[k]; g < s[k + 1]; ++g) {
        // The partner is the same residue one chain earlier, whose column is already final because
        // chains are handled in ascending order. The offsets thus add up: with width 99, column 10
        // becomes 110 in the second chain and 210 in the third.
        const GroupRecord& partner = *L.groups[g - (s[k] - s[k - 1])];
        // A residue without a column in the first chain has none in the copies either.
        if (!HasColumn(partner)) {
          L.groups[g]->alignColumn = kNotAligned;
          continue;
        }
        const uint32_t c = std::min<uint32_t>(partner.alignColumn + width + 1, kMaxAlignColumns);
        L.groups[g]->alignColumn = c;
        lastWritten = std::max(lastWritten, c);
      }
    // The length is set anew from the highest column in use, so whatever the earlier shifts added
    // to it no longer counts.
    L.alignLength = lastWritten + 1;
  }
  ResetScrollRange();
  return 0;
}
