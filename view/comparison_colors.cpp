// Colourings by comparison, energy and problems (see view/comparison_colors.h).
#include "view/comparison_colors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "build/force_field.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/dialog_services.h"
#include "model/disulfides.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/view_hooks.h"

namespace {

// Row and column order of kDiversity: the position of a letter here is its index there, so the two
// must change together. J, O, U and X have no row.
constexpr const char* kDiversityLetters = "ABCDEFGHIKLMNPQRSTVWYZ";
// Similarity of two residue letters, from -1.20 (C with W) to 1.50. Identical letters score 1.50,
// except B and Z, which score 1.10 with themselves.
constexpr double kDiversity[22][22] = {
    { 1.50,  0.20,  0.30,  0.30,  0.30, -0.50,  0.70, -0.10,  0.00,  0.00, -0.10,  0.00,  0.20,  0.50,  0.20, -0.30,  0.40,  0.40,  0.20, -0.80, -0.30,  0.20},  // A
    { 0.20,  1.10, -0.40,  1.10,  0.70, -0.70,  0.60,  0.40, -0.20,  0.40, -0.50, -0.30,  1.10,  0.10,  0.50,  0.10,  0.30,  0.20, -0.20, -0.70, -0.30,  0.60},  // B
    { 0.30, -0.40,  1.50, -0.50, -0.60, -0.10,  0.20, -0.10,  0.20, -0.60, -0.80, -0.60, -0.30,  0.10, -0.60, -0.30,  0.70,  0.20,  0.20, -1.20,  1.00, -0.60},  // C
    { 0.30,  1.10, -0.50,  1.50,  1.00, -1.00,  0.70,  0.40, -0.20,  0.30, -0.50, -0.40,  0.70,  0.10,  0.70,  0.00,  0.20,  0.20, -0.20, -1.10, -0.50,  0.90},  // D
    { 0.30,  0.70, -0.60,  1.00,  1.50, -0.70,  0.50,  0.40, -0.20,  0.30, -0.30, -0.20,  0.50,  0.10,  0.70,  0.00,  0.20,  0.20, -0.20, -1.10, -0.50,  1.10},  // E
    {-0.50, -0.70, -0.10, -1.00, -0.70,  1.50, -0.60, -0.10,  0.70, -0.70,  1.20,  0.50, -0.50, -0.70, -0.80, -0.50, -0.30, -0.30,  0.20,  1.30,  1.40, -0.70},  // F
    { 0.70,  0.60,  0.20,  0.70,  0.50, -0.60,  1.50, -0.20, -0.30, -0.10, -0.50, -0.30,  0.40,  0.30,  0.20, -0.30,  0.60,  0.40,  0.20, -1.00, -0.70,  0.30},  // G
    {-0.10,  0.40, -0.10,  0.40,  0.40, -0.10, -0.20,  1.50, -0.30,  0.10, -0.20, -0.30,  0.50,  0.20,  0.70,  0.50, -0.20, -0.10, -0.30, -0.10,  0.30,  0.50},  // H
    { 0.00, -0.20,  0.20, -0.20, -0.20,  0.70, -0.30, -0.30,  1.50, -0.20,  0.80,  0.60, -0.30, -0.20, -0.30, -0.30, -0.10,  0.20,  1.10, -0.50,  0.10, -0.20},  // I
    { 0.00,  0.40, -0.60,  0.30,  0.30, -0.70, -0.10,  0.10, -0.20,  1.50, -0.30,  0.20,  0.40,  0.10,  0.40,  0.80,  0.20,  0.20, -0.20,  0.10, -0.60,  0.40},  // K
    {-0.10, -0.50, -0.80, -0.50, -0.30,  1.20, -0.50, -0.20,  0.80, -0.30,  1.50,  1.30, -0.40, -0.30, -0.10, -0.40, -0.40, -0.10,  0.80,  0.50,  0.30, -0.20},  // L
    { 0.00, -0.30, -0.60, -0.40, -0.20,  0.50, -0.30, -0.30,  0.60,  0.20,  1.30,  1.50, -0.30, -0.20,  0.00,  0.20, -0.30,  0.00,  0.60, -0.30, -0.10, -0.10},  // M
    { 0.20,  1.10, -0.30,  0.70,  0.50, -0.50,  0.40,  0.50, -0.30,  0.40, -0.40, -0.30,  1.50,  0.00,  0.40,  0.10,  0.30,  0.20, -0.30, -0.30, -0.10,  0.40},  // N
    { 0.50,  0.10,  0.10,  0.10,  0.10, -0.70,  0.30,  0.20, -0.20,  0.10, -0.30, -0.20,  0.00,  1.50,  0.30,  0.30,  0.40,  0.30,  0.10, -0.80, -0.80,  0.20},  // P
    { 0.20,  0.50, -0.60,  0.70,  0.70, -0.80,  0.20,  0.70, -0.30,  0.40, -0.10,  0.00,  0.40,  0.30,  1.50,  0.40, -0.10, -0.10, -0.20, -0.50, -0.60,  1.10},  // Q
    {-0.30,  0.10, -0.30,  0.00,  0.00, -0.50, -0.30,  0.50, -0.30,  0.80, -0.40,  0.20,  0.10,  0.30,  0.40,  1.50,  0.10, -0.10, -0.30,  1.40, -0.60,  0.20},  // R
    { 0.40,  0.30,  0.70,  0.20,  0.20, -0.30,  0.60, -0.20, -0.10,  0.20, -0.40, -0.30,  0.30,  0.40, -0.10,  0.10,  1.50,  0.30, -0.10,  0.30, -0.40,  0.00},  // S
    { 0.40,  0.20,  0.20,  0.20,  0.20, -0.30,  0.40, -0.10,  0.20,  0.20, -0.10,  0.00,  0.20,  0.30, -0.10, -0.10,  0.30,  1.50,  0.20, -0.60, -0.30,  0.10},  // T
    { 0.20, -0.20,  0.20, -0.20, -0.20,  0.20,  0.20, -0.30,  1.10, -0.20,  0.80,  0.60, -0.30,  0.10, -0.20, -0.30, -0.10,  0.20,  1.50, -0.80, -0.10, -0.20},  // V
    {-0.80, -0.70, -1.20, -1.10, -1.10,  1.30, -1.00, -0.10, -0.50,  0.10,  0.50, -0.30, -0.30, -0.80, -0.50,  1.40,  0.30, -0.60, -0.80,  1.50,  1.10, -0.80},  // W
    {-0.30, -0.30,  1.00, -0.50, -0.50,  1.40, -0.70,  0.30,  0.10, -0.60,  0.30, -0.10, -0.10, -0.80, -0.60, -0.60, -0.40, -0.30, -0.10,  1.10,  1.50, -0.60},  // Y
    { 0.20,  0.60, -0.60,  0.90,  1.10, -0.70,  0.30,  0.50, -0.20,  0.40, -0.20, -0.10,  0.40,  0.20,  1.10,  0.20,  0.00,  0.10, -0.20, -0.80, -0.60,  1.10},  // Z
};

// Groups that ColorByRms leaves out when it measures the range of distances; they are still
// coloured afterwards.
constexpr uint32_t kTerminalGroups = kGroupHHT | kGroupOXT;
constexpr const char* kNotComputed = "Some layers were not coloured because their energy was not computed";

// Gives the row of a letter in kDiversity, or -1 for anything else, lower case included. The test
// for a zero char is needed because strchr would find the terminator of the string and return 22,
// one past the last row.
int LetterIndex(char c) {
  const char* at = c ? std::strchr(kDiversityLetters, c) : nullptr;
  return at ? static_cast<int>(at - kDiversityLetters) : -1;
}

// The target is read from gColorTarget at each call, so a caller that changes it redirects the
// colours written after that.
void SetColor(GroupRecord& group, const RGBColor& color) { SetTargetColor(group, gColorTarget, Color2Index(color)); }

// The smoothed energies of kind of the layer, or null when they were not
// computed for every group.
const std::vector<float>* LayerEnergies(int layer, int kind) {
  // Each group owns two consecutive floats, so group g is at 2 * g and 2 * g + 1. The size test
  // lets callers index by group without further checks, also when the layer has more groups than
  // the stored energies cover. The pointer refers to the layer's own data and must not be kept
  // across a new computation.
  const LayerRecord& record = gLayer[layer];
  if (!record.energies) return nullptr;
  const std::vector<float>& values = record.energies->groupEnergies[kind];
  if (values.empty() || values.size() < 2 * static_cast<size_t>(record.groupCount())) return nullptr;
  return &values;
}

// With LastLayer this keeps a loop inside the layer array; a range that lies wholly outside gives
// no iterations.
int FirstLayer(int first) { return std::max(first, 0); }
int LastLayer(int last) { return std::min({last, gLastLayer, kMaxLayers - 1}); }

// Maps an energy with zero fixed at green and each sign scaled by its own extreme: smallest is
// blue, largest is red. With smallest -4, an energy of -1 gives s = 0.5 - 0.125 = 0.375, halfway
// from cyan to green. A few large positive values therefore don't shift the colours of the
// negative ones.
RGBColor ThreadingColor(double e, double smallest, double largest) {
  if (e < 0) {
    const double s = smallest < 0 ? 0.5 - 0.5 * e / smallest : 0.5;
    return RampColor(std::clamp(s, 0.0, 0.5));
  }
  // The second test also prevents a division by zero or by a negative largest.
  if (e == 0 || !(largest > 0)) return RGBColor{0, 65535, 0};
  const double s = std::clamp(0.5 * e / largest, 0.0, 0.5);
  // Up to half of largest, red rises from green to yellow; beyond that, green falls from yellow to
  // red. With largest 8, an energy of 2 gives s = 0.125 and red 32767, and an energy of 6 gives s
  // = 0.375 and green 32767.
  if (s <= 0.25) return RGBColor{static_cast<uint16_t>(std::trunc(65535 * 4 * s)), 65535, 0};
  return RGBColor{65535, static_cast<uint16_t>(std::trunc(65535 * (1 - 4 * (s - 0.25)))), 0};
}

}  // namespace

// A letter outside the table counts as neutral, 0.0; ColorByAlignmentDiversity relies on this for
// its gap letter 'x'.
double DiversityValue(char a, char b) {
  const int i = LetterIndex(a), j = LetterIndex(b);
  return (i < 0 || j < 0) ? 0.0 : kDiversity[i][j];
}

// Colours each aligned group of layer by its backbone distance to the group of the reference layer
// in the same alignment column, blue for near and red for far. Groups that are not aligned keep
// their colours. Nothing happens for the reference layer itself, or when either layer is not
// loaded or either hook is not set.
void ColorByRms(int layer) {
  const int reference = gReferenceLayer;
  if (!IsLoadedLayer(layer) || !IsLoadedLayer(reference) || layer == reference) return;
  if (!gViewHooks.FindGroupByColumn || !gViewHooks.ComputeBackboneRmsd) return;
  LayerRecord& record = gLayer[layer];
  // The fixed scale: 0 is blue, 2.5 green, and 5 or more red.
  double smallest = 0, largest = 5;
  // The scaled mode first walks the pairs to find the real range. If no pair is usable, largest
  // stays at -99999.99, so the second pass finds no distance within it and paints every aligned
  // group red.
  if (gScaleRmsColors) {
    smallest = 99999.99;
    largest = -99999.99;
    uint32_t from = 0;
    for (int g = 0; g < record.groupCount(); ++g) {
      const GroupRecord& group = *record.groups[g];
      if ((group.flags & kTerminalGroups) || group.alignColumn == kNotAligned) continue;
      const uint32_t partner = gViewHooks.FindGroupByColumn(reference, group.alignColumn, from);
      if (partner == kNotAligned) continue;
      // The next search starts after this partner, so it need not go over earlier groups; this
      // counts on alignment columns rising along the layer.
      from = partner + 1;
      const double d = gViewHooks.ComputeBackboneRmsd(layer, g, reference, static_cast<int>(partner));
      // Written as a negation so that a NaN is rejected as well as values of 9999 and up.
      if (!(d < 9999)) continue;
      smallest = std::min(smallest, d);
      largest = std::max(largest, d);
    }
  }
  // The search position starts again from 0, since this pass walks the layer from its first group.
  uint32_t from = 0;
  for (int g = 0; g < record.groupCount(); ++g) {
    GroupRecord& group = *record.groups[g];
    if (group.alignColumn == kNotAligned) continue;
    // Red is the default, kept by a group with no partner in the reference or with an unusable
    // distance.
    double t = 1;
    const uint32_t partner = gViewHooks.FindGroupByColumn(reference, group.alignColumn, from);
    if (partner != kNotAligned) {
      from = partner + 1;
      const double d = gViewHooks.ComputeBackboneRmsd(layer, g, reference, static_cast<int>(partner));
      // A terminal group left out of the range may lie below smallest; t is then negative and
      // RampColor clamps it to blue. When all distances are equal the range is zero, and t = 0
      // avoids the division.
      if (d < 9999 && d <= largest) t = largest > smallest ? (d - smallest) / (largest - smallest) : 0;
    }
    SetColor(group, RampColor(t));
  }
}

// Gives all groups in one alignment column the same colour, from the mean similarity of the
// letters over all pairs of layers: blue for alike, red for diverse. The layer range passed in is
// ignored, because the comparison takes in every layer up to gLastLayer.
void ColorByAlignmentDiversity(int, int) {
  if (!gViewHooks.FindGroupByColumn || !gViewHooks.AlignmentCharAt) return;
  const int layers = std::min(gLastLayer + 1, kMaxLayers);
  // With fewer than two layers there are no pairs, and the mean below would divide by zero.
  if (layers < 2) return;
  uint32_t columns = 0;
  for (int l = 0; l < layers; ++l) columns = std::max(columns, gLayer[l].alignLength);
  // Each layer has its own search positions, since gaps make the group index differ from layer to
  // layer in the same column.
  std::vector<uint32_t> findFrom(layers, 0), charFrom(layers, 0), found(layers, kNotAligned);
  std::vector<char> letters(layers, 'x');
  for (uint32_t c = 0; c < columns; ++c) {
    for (int l = 0; l < layers; ++l) {
      found[l] = gViewHooks.FindGroupByColumn(l, c, findFrom[l]);
      if (found[l] != kNotAligned) findFrom[l] = found[l] + 1;
      const char letter = gViewHooks.AlignmentCharAt(l, c, charFrom[l]);
      // Gaps become 'x', which scores 0 with everything but still counts as a pair. For A, A and a
      // gap the mean is (1.5 + 0 + 0) / 3 = 0.5.
      letters[l] = (letter == '-' || letter == ' ') ? 'x' : letter;
    }
    double sum = 0;
    int pairs = 0;
    // Taking j below i visits each pair of layers once and never pairs a layer with itself.
    for (int i = 1; i < layers; ++i)
      for (int j = 0; j < i; ++j) {
        sum += DiversityValue(letters[i], letters[j]);
        ++pairs;
      }
    // Means below -0.6 share the red end of the ramp. The width from -0.6 to 1.5 is the 2.1 of the
    // next line: a mean of 1.5 gives t = 0, 0.45 gives 0.5 and -0.6 gives 1.
    const double mean = std::clamp(sum / pairs, -0.6, 1.5);
    const int32_t index = Color2Index(RampColor(1 - (mean + 0.6) / 2.1));
    for (int l = 0; l < layers; ++l)
      if (found[l] != kNotAligned && found[l] < gLayer[l].groups.size())
        SetTargetColor(*gLayer[l].groups[found[l]], gColorTarget, index);
  }
}

// Computes the threading energies for the range, then colours each layer against its own smallest
// and largest value, so equal colours in two layers need not mean equal energies. With markChanged
// false the redraw request is left to the caller.
void ColorByThreadingEnergy(int first, int last, bool markChanged) {
  if (gViewHooks.ComputeThreadingEnergy) gViewHooks.ComputeThreadingEnergy(first, last, 0);
  bool skipped = false;
  for (int layer = FirstLayer(first); layer <= LastLayer(last); ++layer) {
    const std::vector<float>* energies = LayerEnergies(layer, 0);
    if (!energies) {
      // Layers without complete energies keep their colours and are only noted, so that one alert
      // at the end covers them all.
      skipped = true;
      continue;
    }
    LayerRecord& record = gLayer[layer];
    double largest = -9999.99, smallest = 9999.99;
    for (int g = 0; g < record.groupCount(); ++g) {
      const double e = (*energies)[2 * g + 1];
      // One infinite or NaN value would spoil the scale for the whole layer; such groups also keep
      // their colours below.
      if (!std::isfinite(e)) continue;
      largest = std::max(largest, e);
      smallest = std::min(smallest, e);
    }
    for (int g = 0; g < record.groupCount(); ++g) {
      const double e = (*energies)[2 * g + 1];
      if (std::isfinite(e)) SetColor(*record.groups[g], ThreadingColor(e, smallest, largest));
    }
  }
  if (skipped) ShowAlert(kNotComputed);
  if (markChanged) MarkColorsChanged();
}

// Lets the user choose the force-field settings, computes the energy of every layer in the range
// that has groups, then spreads each layer's values evenly over the ramp. Unlike the threading
// colours, zero has no fixed colour here.
void ColorByForceFieldEnergy(int first, int last, bool markChanged) {
  const uint32_t savedTerms = gEnergyTerms;
  // Any result other than 0 ends the command before an energy is computed or a colour changed.
  if (gDialogs.RunForceFieldDialog() != 0) return;
  for (int layer = FirstLayer(first); layer <= LastLayer(last); ++layer)
    if (!gLayer[layer].groups.empty())
      ComputeEnergy(layer, 0, gLayer[layer].groupCount(), gEnergyTerms | 0x80 | 0x100 | 0x200);
  // The terms chosen in the dialog hold for this computation only.
  gEnergyTerms = savedTerms;
  bool skipped = false;
  for (int layer = FirstLayer(first); layer <= LastLayer(last); ++layer) {
    const std::vector<float>* energies = LayerEnergies(layer, 1);
    if (!energies) {
      skipped = true;
      continue;
    }
    LayerRecord& record = gLayer[layer];
    double smallest = 9999.99, largest = -9999.99;
    for (int g = 0; g < record.groupCount(); ++g) {
      const double e = (*energies)[2 * g + 1];
      if (!std::isfinite(e)) continue;
      smallest = std::min(smallest, e);
      largest = std::max(largest, e);
    }
    for (int g = 0; g < record.groupCount(); ++g) {
      const double e = (*energies)[2 * g + 1];
      if (!std::isfinite(e)) continue;
      // From -20 to 60, an energy of 20 gives 40 / 80 = 0.5, green. If all values are equal, every
      // group becomes blue instead of dividing by zero.
      SetColor(*record.groups[g], RampColor(largest > smallest ? (e - smallest) / (largest - smallest) : 0));
    }
  }
  if (skipped) ShowAlert(kNotComputed);
  if (markChanged) MarkColorsChanged();
}

// Paints backbones directly, whatever gColorTarget says, using the selection flag as scratch space
// between SaveSelection and RestoreSelection. Later passes overwrite earlier ones: the unselected
// colour, then yellow, then red, then the selection colour for chain breaks. It asks for no redraw
// itself; ColorByProteinProblems does that after its loop.
void ColorBackboneProblems(int first, int last) {
  for (int layer = FirstLayer(first); layer <= LastLayer(last); ++layer) {
    LayerRecord& record = gLayer[layer];
    const int32_t unselected = Color2Index(gUnselectedColor);
    const int32_t selected = Color2Index(gSelectionColor);
    const int32_t red = Color2Index(RGBColor{65535, 0, 0});
    const int32_t yellow = Color2Index(RGBColor{65535, 65535, 0});
    auto colorSelected = [&record](int32_t index) {
      for (auto& g : record.groups)
        if (g->flags & kGroupSelected) g->backboneColor = index;
    };
    SaveSelection(layer);
    for (auto& g : record.groups) g->backboneColor = unselected;
    if (gViewHooks.CheckRamaZones) gViewHooks.CheckRamaZones(layer, layer, 1, 1);
    // Groups with code G are dropped before the yellow pass, so they are not marked for their
    // zone.
    for (auto& g : record.groups)
      if (g->code == 'G') g->flags &= ~kGroupSelected;
    colorSelected(yellow);
    if (gViewHooks.CheckRamaZones) gViewHooks.CheckRamaZones(layer, layer, 1, 1);
    // Only groups with code P stay selected, and red replaces the yellow they may have just
    // received.
    for (auto& g : record.groups)
      if (g->code != 'P') g->flags &= ~kGroupSelected;
    colorSelected(red);
    // Without this, the groups left from the zone check would also get the chain-break colour.
    ClearSelection(layer, layer);
    for (int g = 0; g + 1 < record.groupCount(); ++g) {
      GroupRecord& a = *record.groups[g];
      GroupRecord& b = *record.groups[g + 1];
      // The end of one chain and the start of the next are not bonded, so only neighbours of the
      // same chain are tested.
      if (!IsAminoAcidGroup(a) || !IsAminoAcidGroup(b) || a.chain != b.chain) continue;
      const double* c = a.atom(2);
      const double* n = b.atom(0);
      const double d2 = (c[0] - n[0]) * (c[0] - n[0]) + (c[1] - n[1]) * (c[1] - n[1]) + (c[2] - n[2]) * (c[2] - n[2]);
      // The distance is compared squared, so 4 means a gap of more than 2. At 1.33 apart d2 is
      // about 1.77 and the pair passes; at 2.1 it is 4.41 and both groups are marked.
      if (d2 > 4) {
        a.flags |= kGroupSelected;
        b.flags |= kGroupSelected;
      }
    }
    colorSelected(selected);
    RestoreSelection(layer);
  }
}

// Marks side-chain problems on the side chains and backbone problems on the backbones, layer by
// layer. It borrows gColorTarget and gSelectionColor for the work and puts both back after the
// loop. The user's selection is not saved here: the groups selected along the way stay selected.
void ColorByProteinProblems(int first, int last) {
  const int32_t savedTarget = gColorTarget;
  const RGBColor savedSelectionColor = gSelectionColor;
  for (int layer = FirstLayer(first); layer <= LastLayer(last); ++layer) {
    LayerRecord& record = gLayer[layer];
    gColorTarget = 2;
    // The hydrogen bonds must be up to date before side chains lacking one are selected.
    ComputeLayerHBonds(layer);
    MarkBuriedResidues(layer);
    SelectSideChainsLackingHBond(layer, layer, false);
    // The spare flag holds the result so far while kGroupSelected is reused for the disulfide
    // groups. After the inversion, the second intersection removes the groups in disulfides from
    // that result.
    IntersectGroupFlags(layer, kGroupSpareSelection, kGroupSpareSelection, kGroupSelected);
    SelectDisulfideGroups(layer, layer, false);
    InvertSelection(layer, layer);
    IntersectGroupFlags(layer, kGroupSelected, kGroupSelected, kGroupSpareSelection);
    // Orange also serves ColorBackboneProblems, which reads gSelectionColor for chain breaks; that
    // is why it is restored only after the loop.
    gSelectionColor = RGBColor{65535, 32767, 0};
    const int32_t selected = Color2Index(gSelectionColor);
    const int32_t unselected = Color2Index(gUnselectedColor);
    for (auto& g : record.groups) g->sideChainColor = (g->flags & kGroupSelected) ? selected : unselected;
    MarkColorsChanged();
    // A failure is only reported; the backbone step still runs. ColorBackboneProblems restores the
    // selection it finds, so what is selected at this point survives it.
    if (ComputeLayerClashes(layer, true, true, false) != 0)
      ShowAlert("Not enough memory to store all clashes, but all groups with clashes will still be selected");
    gColorTarget = 1;
    ColorBackboneProblems(layer, layer);
  }
  gColorTarget = savedTarget;
  gSelectionColor = savedSelectionColor;
  MarkColorsChanged();
}
