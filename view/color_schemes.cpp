// Colour schemes by group property and the colour machinery they share
// (view/color_schemes.h). Colours are stored per group as colour indices;
// a group colour equal to the background's index means "by element".
//
// The schemes that the menu describes as "select, then colour the
// selection" (type, selection, chain) test the group fields directly in one
// pass and leave the selection and the saved-selection bit untouched; the
// colours they give are the same.
//
// Departures:
// - Chain colouring finds the chains present in one pass over the groups
//   and colours in a second, instead of one selection pass per identifier.
// - Turns (flag 0x1000) take the "other structure" colour in the secondary-
//   structure scheme: the colour table has entries for helix, strand and
//   other structure only, and the "basic residues" entry is a residue-type
//   colour.
// - B-factor colouring skips atoms whose B-factor is "none" (9999, not
//   99.99); the smallest and largest values are searched from the first real
//   value, so a layer with every B at 100 or more scales right; a value
//   beyond the ramp is clamped to its end (red), and with scaling on and every
//   B equal the groups take the start of the ramp (blue). A group without any
//   real value keeps its colours; a residue without side-chain atoms (a
//   one-atom terminal group) takes its backbone value for its side chain, and
//   no group is read at atoms it does not have.
// - Replacing a colour compares and writes each colour field on its own, so
//   a backbone colour the user chose survives when only the side chain was
//   drawn by element.
#include "view/color_schemes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/dictionary.h"
#include "model/secondary_structure.h"
#include "view/color_index.h"
#include "view/surface_colors.h"
#include "view/gl_primitives.h"

const RGBColor gBlackColor{0, 0, 0};
const RGBColor gWhiteColor{65535, 65535, 65535};
RGBColor gRedColor;
RGBColor gBlueColor;
RGBColor gYellowColor;
int32_t gBlueColorIndex = 0;
int32_t gYellowColorIndex = 0;

namespace {


// The colour target of the last colouring kept for its undo; the colours
// themselves follow their groups (gUndoGroupColors).
int gColorUndoTarget = 0;

std::array<int32_t, 2> SavedColors(const GroupRecord& g, int target) {
  if (target == 0) return {g.backboneColor, g.sideChainColor};
  return {TargetColor(g, target), 0};
}

// Calls fn(layer) for the loaded layers among first..last.
template <typename Fn>
void ForLayers(int first, int last, Fn fn) {
  const int lo = std::max(first, 0);
  const int hi = std::min({last, gLastLayer, kMaxLayers - 1});
  for (int layer = lo; layer <= hi; ++layer) fn(layer);
}

int32_t EntryIndex(int entry) {
  return static_cast<size_t>(entry) < gColorIndices.size() ? gColorIndices[entry] : 0;
}

bool HasStructure(uint32_t flags) { return (flags & kGroupSecondaryMask) != 0; }

// Largest real B-factor (x 100) over atoms from..to-1 of a group; false when
// there is none.
bool LargestBFactor(const std::vector<AtomInfo>& infos, int from, int to, int32_t& largest) {
  bool found = false;
  to = std::min(to, static_cast<int>(infos.size()));
  for (int i = std::max(from, 0); i < to; ++i) {
    const int32_t b = infos[i].bfactor;
    if (b == kNoBFactor) continue;
    if (!found || b > largest) largest = b;
    found = true;
  }
  return found;
}

void ColorLayerByBFactor(int layer, bool allParts) {
  LayerRecord& record = gLayer[layer];
  const int groupCount = std::min(record.groupCount(), static_cast<int>(record.atomInfos.size()));
  double low = 0;
  double factor = 0.0001;  // B 0 to 100.00 spans the ramp
  if (gScaleBFactorColors) {
    bool found = false;
    int32_t smallest = 0, largest = 0;
    for (int g = 0; g < groupCount; ++g) {
      const auto& infos = record.atomInfos[g];
      const int n = std::min(record.groups[g]->atomCount, static_cast<int>(infos.size()));
      for (int i = 0; i < n; ++i) {
        const int32_t b = infos[i].bfactor;
        if (b == kNoBFactor) continue;
        if (!found || b < smallest) smallest = b;
        if (!found || b > largest) largest = b;
        found = true;
      }
    }
    if (!found) return;
    low = smallest;
    factor = largest > smallest ? 1.0 / (largest - smallest) : 0.0;
  }
  auto colorOf = [&](int32_t value) { return Color2Index(RampColor(factor * (value - low))); };

  for (int g = 0; g < groupCount; ++g) {
    GroupRecord& group = *record.groups[g];
    const auto& infos = record.atomInfos[g];
    const int n = std::min(group.atomCount, static_cast<int>(infos.size()));
    const unsigned char code = static_cast<unsigned char>(group.code);
    int backboneAtoms = n;  // HET groups: every atom
    if (code <= 'Y') {
      backboneAtoms = std::min(n, 3);
    } else if (code < kHetCode) {
      backboneAtoms = std::min(n, 11);
    }
    int32_t backboneValue = 0;
    const bool hasBackbone = LargestBFactor(infos, 0, backboneAtoms, backboneValue);
    if (hasBackbone && (allParts || gColorTarget == 0 || gColorTarget == 1)) {
      group.backboneColor = colorOf(backboneValue);
    }
    if (code > 'Y') {
      group.sideChainColor = group.backboneColor;
      continue;
    }
    int32_t sideValue = 0;
    bool hasSide = LargestBFactor(infos, group.code == 'G' ? 3 : 4, n, sideValue);
    if (!hasSide && hasBackbone) {
      sideValue = backboneValue;
      hasSide = true;
    }
    if (!hasSide) continue;
    const int32_t sideColor = colorOf(sideValue);
    if (allParts) {
      group.sideChainColor = sideColor;
      continue;
    }
    switch (gColorTarget) {
      case 0:
      case 2: group.sideChainColor = sideColor; break;
      case 3: group.ribbonColor = sideColor; break;
      case 4: group.labelColor = sideColor; break;
      default: break;  // surfaces are coloured by the surface schemes
    }
  }
}

}  // namespace

RGBColor RampColor(double t) {
  if (!(t >= 0)) t = 0;  // also NaN
  if (t > 1) t = 1;
  const float ft = static_cast<float>(t);
  float first = 0, second = 0;
  float red = 0, green = 0, blue = 0;
  if (ft < 0.5f) {
    ColorRampLowerHalf(ft, first, second);
    green = first;
    blue = second;
  } else {
    ColorRampUpperHalf(ft - 0.5f, first, second);
    red = first;
    green = second;
  }
  auto scale = [](float f) { return static_cast<uint16_t>(std::clamp(65535.0 * f, 0.0, 65535.0)); };
  return {scale(red), scale(green), scale(blue)};
}

void SetTargetColor(GroupRecord& group, int target, int32_t index) {
  switch (target) {
    case 0:
      group.backboneColor = index;
      group.sideChainColor = index;
      break;
    case 1: group.backboneColor = index; break;
    case 3: group.ribbonColor = index; break;
    case 4: group.labelColor = index; break;
    case 5: group.surfaceColor = index; break;
    default: group.sideChainColor = index; break;
  }
}

int32_t TargetColor(const GroupRecord& group, int target) {
  switch (target) {
    case 0:
    case 1: return group.backboneColor;
    case 3: return group.ribbonColor;
    case 4: return group.labelColor;
    case 5: return group.surfaceColor;
    default: return group.sideChainColor;
  }
}

void SetSelectedGroupsColor(int layer, int32_t index) {
  if (!IsLoadedLayer(layer)) return;
  for (auto& group : gLayer[layer].groups) {
    if (group->flags & kGroupSelected) SetTargetColor(*group, gColorTarget, index);
  }
}

void MarkColorsChanged() {
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo |
                  kRedrawMapInfo;
}

void UpdateElementColors() {
  for (int e = 0; e < kElementCount; ++e) {
    ElementTable[e].colorIndex = EntryIndex(e == 1 ? 1 : e == 6 ? 0 : e == 7 ? 2 : e == 8 ? 3 : e == 15 ? 4 : e == 16 ? 5 : 6);
  }
}

void UpdateColorIndices() {
  gRedColor = {65535, 0, 0};
  gBlueColor = {16000, 21000, 65535};
  gYellowColor = {65535, 62000, 0};
  gBlueColorIndex = Color2Index(gBlueColor);
  gYellowColorIndex = Color2Index(gYellowColor);
  gLabelColorIndex = Color2Index(gLabelColor);
  gColorIndices.resize(kUserColorCount);
  for (int i = 0; i < kUserColorCount; ++i) {
    gColorIndices[i] = static_cast<size_t>(i) < gUserColors.size() ? Color2Index(gUserColors[i]) : 0;
  }
  UpdateElementColors();
  LoadGlAtomColors();
}

void SaveColorsForUndo(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, gLastLayer);
  gColorUndoTarget = gColorTarget;
  for (int l = 0; l < kMaxLayers; ++l) {
    auto& saved = gUndoGroupColors[l];
    saved.clear();
    if (l < first || l > last || !IsLoadedLayer(l)) continue;
    saved.reserve(gLayer[l].groups.size());
    for (const auto& group : gLayer[l].groups) saved.push_back({SavedColors(*group, gColorUndoTarget), true});
  }
  if (first > last) return;
  gUndoLayer = first == last ? first : kUndoAllLayers;
  RecordUndo(kUndoColors);
}

void SwapUndoColors(int layer) {
  if (!IsLoadedLayer(layer)) return;
  auto& saved = gUndoGroupColors[layer];
  auto& groups = gLayer[layer].groups;
  if (saved.size() != groups.size()) return;
  const int target = gColorUndoTarget;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (!saved[i].kept) continue;  // inserted since: its colours are its own
    GroupRecord& g = *groups[i];
    const std::array<int32_t, 2> now = SavedColors(g, target);
    if (target == 0) {
      g.backboneColor = saved[i].colors[0];
      g.sideChainColor = saved[i].colors[1];
    } else {
      SetTargetColor(g, target, saved[i].colors[0]);
    }
    saved[i].colors = now;
  }
}

bool ColorsChangedSinceSave() {
  for (int l = 0; l < kMaxLayers; ++l) {
    const auto& saved = gUndoGroupColors[l];
    if (saved.empty() || !IsLoadedLayer(l)) continue;
    const auto& groups = gLayer[l].groups;
    if (saved.size() != groups.size()) return true;
    for (size_t i = 0; i < groups.size(); ++i)
      if (!saved[i].kept || SavedColors(*groups[i], gColorUndoTarget) != saved[i].colors) return true;
  }
  return false;
}

void CopyTargetColors(int first, int last, int fromTarget, int toTarget) {
  ForLayers(first, last, [&](int layer) {
    for (auto& group : gLayer[layer].groups) {
      const int32_t color = TargetColor(*group, fromTarget == 0 ? 2 : fromTarget);
      SetTargetColor(*group, toTarget, color);
    }
  });
  MarkColorsChanged();
}

void ReplaceGroupColor(int layer, const RGBColor& color, int32_t index, uint8_t reverse) {
  if (!IsLoadedLayer(layer)) return;
  const int32_t colorIndex = Color2Index(color);
  const int32_t from = reverse ? colorIndex : index;
  const int32_t to = reverse ? index : colorIndex;
  if (from == to) return;
  for (auto& group : gLayer[layer].groups) {
    for (int32_t* field : {&group->sideChainColor, &group->backboneColor, &group->ribbonColor,
                           &group->labelColor, &group->surfaceColor}) {
      if (*field == from) *field = to;
    }
  }
  gRedrawFlags |= kRedrawDisplay;
}

void ReplaceLabelColor(int layer, const RGBColor& color, int32_t oldIndex) {
  if (!IsLoadedLayer(layer)) return;
  const int32_t newIndex = Color2Index(color);
  if (newIndex == oldIndex) return;
  for (auto& group : gLayer[layer].groups) {
    if (group->labelColor == oldIndex) group->labelColor = newIndex;
  }
  gRedrawFlags |= kRedrawDisplay;
}

void SetGroupColor(int first, int last, uint8_t selectedOnly, uint8_t byElement) {
  int32_t index = 0;
  if (byElement) {
    index = Color2Index(gBackgroundColor);
  } else {
    Point where;
    where.v = -1;
    where.h = -1;
    if (gStereoOn && gStereoMode == 1) {
      where.v = 40;
      where.h = 50;
    }
    RGBColor picked;
    if (!PickColor(where, "Select a Color", gBackgroundColor, picked)) return;
    index = Color2Index(picked);
    UpdateColorIndices();
  }
  ForLayers(first, last, [&](int layer) {
    for (auto& group : gLayer[layer].groups) {
      if (!selectedOnly || (group->flags & kGroupSelected)) SetTargetColor(*group, gColorTarget, index);
    }
  });
  MarkColorsChanged();
}

void ColorByType(int first, int last) {
  ForLayers(first, last, [](int layer) {
    for (auto& group : gLayer[layer].groups) {
      int entry = -1;
      switch (group->code) {
        case 'D': case 'E': entry = kColorAcid; break;
        case 'H': case 'K': case 'R': entry = kColorBasic; break;
        case 'N': case 'Q': case 'S': case 'T': case 'Y': entry = kColorPolar; break;
        case 'A': case 'C': case 'F': case 'G': case 'I': case 'L': case 'M': case 'P': case 'V':
        case 'W': entry = kColorNonPolar; break;
        default: break;
      }
      if (entry >= 0) SetTargetColor(*group, gColorTarget, EntryIndex(entry));
    }
  });
  MarkColorsChanged();
}

void ColorBySelection(int first, int last) {
  const int32_t selected = Color2Index(gSelectionColor);
  const int32_t unselected = Color2Index(gUnselectedColor);
  ForLayers(first, last, [&](int layer) {
    for (auto& group : gLayer[layer].groups) {
      SetTargetColor(*group, gColorTarget, (group->flags & kGroupSelected) ? selected : unselected);
    }
  });
  MarkColorsChanged();
}

void ColorByLayer() {
  ForLayers(0, gLastLayer, [](int layer) {
    const int32_t index = Color2Index(gDistinctColors[layer]);
    for (auto& group : gLayer[layer].groups) SetTargetColor(*group, gColorTarget, index);
  });
  MarkColorsChanged();
}

void ColorByChain(int first, int last) {
  // Chains take the distinct colours in the order of this list, not in
  // their order in the file; only the first 32 present are coloured.
  static constexpr char kChainOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  constexpr int kColoredChains = 32;
  ForLayers(first, last, [](int layer) {
    bool present[256] = {};
    for (const auto& group : gLayer[layer].groups) present[static_cast<unsigned char>(group->chain)] = true;
    bool colored[256] = {};
    int32_t colorOf[256] = {};
    int next = 0;
    for (const char* c = kChainOrder; *c && next < kColoredChains; ++c) {
      const unsigned char id = static_cast<unsigned char>(*c);
      if (!present[id]) continue;
      colored[id] = true;
      colorOf[id] = Color2Index(gDistinctColors[next++]);
    }
    for (auto& group : gLayer[layer].groups) {
      const unsigned char id = static_cast<unsigned char>(group->chain);
      if (colored[id]) SetTargetColor(*group, gColorTarget, colorOf[id]);
    }
  });
  MarkColorsChanged();
}

void ColorLayerBySecondaryStructureFlags(int layer) {
  if (!IsLoadedLayer(layer)) return;
  for (auto& group : gLayer[layer].groups) {
    if (static_cast<unsigned char>(group->code) > 'Y') continue;
    int entry = kColorOtherStructure;
    if (group->flags & kGroupHelix) {
      entry = kColorHelix;
    } else if (group->flags & kGroupStrand) {
      entry = kColorStrand;
    }
    SetTargetColor(*group, gColorTarget, EntryIndex(entry));
  }
}

void ColorLayerBySuccessionFlags(int layer) {
  if (!IsLoadedLayer(layer)) return;
  auto& groups = gLayer[layer].groups;
  const int count = static_cast<int>(groups.size());
  // Elements: a run that starts at a residue with a structure flag and goes
  // on while the following groups share a flag with that first residue.
  std::vector<int> elementOf(count, -1);
  int elements = 0;
  for (int i = 0; i < count;) {
    const GroupRecord& start = *groups[i];
    if (static_cast<unsigned char>(start.code) > 'Y' || !HasStructure(start.flags)) {
      ++i;
      continue;
    }
    const uint32_t kind = start.flags & kGroupSecondaryMask;
    int j = i;
    while (j < count && (groups[j]->flags & kind)) elementOf[j++] = elements;
    ++elements;
    i = j;
  }
  const double step = elements < 2 ? 1.0 : 1.0 / (elements - 1);
  for (int i = 0; i < count; ++i) {
    GroupRecord& group = *groups[i];
    if (elementOf[i] >= 0) {
      SetTargetColor(group, gColorTarget, Color2Index(RampColor(step * elementOf[i])));
    } else if (static_cast<unsigned char>(group.code) <= 'Y') {
      SetTargetColor(group, gColorTarget, EntryIndex(kColorOtherStructure));
    }
  }
}

void ColorBySecondaryStructure(int first, int last) {
  ForLayers(first, last, [](int layer) {
    AssignSecondaryStructure(layer);
    ColorLayerBySecondaryStructureFlags(layer);
  });
  MarkColorsChanged();
}

void ColorBySecondaryStructureSuccession(int first, int last) {
  ForLayers(first, last, [](int layer) {
    AssignSecondaryStructure(layer);
    ColorLayerBySuccessionFlags(layer);
  });
  MarkColorsChanged();
}

void ColorByBFactor(int first, int last) {
  ForLayers(first, last, [](int layer) {
    if (gColorTarget == 5) ColorSurfaceByBFactor(layer);
    else ColorLayerByBFactor(layer, false);
  });
  MarkColorsChanged();
}

void ColorByBFactorAllParts(int first, int last) {
  ForLayers(first, last, [](int layer) { ColorLayerByBFactor(layer, true); });
  MarkColorsChanged();
}
