// Surface and cavity colours (see view/surface_colors.h).
#include "view/surface_colors.h"

#include <algorithm>
#include <cmath>

#include "model/dictionary.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/color_schemes.h"

namespace {

// Writes colour indices into the vertices of a layer's surface, by potential, element, B-factor or
// cavity. The whole-surface functions start at SurfaceLayer and stop when it returns null. Element
// and B-factor colouring then reach the atom behind a vertex through VertexAtom, while cavity
// colouring works from the patch number of each triangle and also updates the cavity records.
// Computed RGB colours become indices through Color2Index; element colours are taken as indices
// from ElementTable.
LayerRecord* SurfaceLayer(int layer) {
  if (!IsLoadedLayer(layer)) return nullptr;
  LayerRecord& record = gLayer[layer];
  return record.surfaceVertices.empty() ? nullptr : &record;
}

// The atom record a vertex belongs to, or null when it does not exist.
const AtomInfo* VertexAtom(const LayerRecord& record, const SurfaceVertex& v) {
  // The group must be in both tables, since groups and atomInfos are sized separately.
  if (v.group >= record.groups.size() || v.group >= record.atomInfos.size()) return nullptr;
  const auto& infos = record.atomInfos[v.group];
  if (v.atom >= infos.size() || static_cast<int>(v.atom) >= record.groups[v.group]->atomCount) return nullptr;
  return &infos[v.atom];
}

uint16_t Component(double fraction) {
  // Clamping first keeps the cast in range; the result is truncated, so 0.5 gives 32767.
  return static_cast<uint16_t>(std::trunc(65535.0 * std::clamp(fraction, 0.0, 1.0)));
}

const RGBColor& DistinctColor(uint32_t number) {
  return gDistinctColors[std::min<uint32_t>(number, kDistinctColorCount - 1)];
}

}  // namespace

RGBColor PotentialColor(double value, double red, double white, double blue) {
  // Infinite values turn white here too, before they can reach the arithmetic below.
  if (!std::isfinite(value)) return RGBColor{65535, 65535, 65535};
  if (value < white) {
    const double v = std::max(value, red);
    // With red -10 and white 0, a value of -5 gives 0.5 and {65535, 32767, 32767}; -20 is first
    // raised to -10 and gives pure red. The comparison also prevents a division by zero.
    const uint16_t c = white > red ? Component((v - red) / (white - red)) : 0;
    return RGBColor{65535, c, c};
  }
  const double v = std::min(value, blue);
  // The fraction falls towards blue: with white 0 and blue 10, a value of 5 gives {32767, 32767,
  // 65535}. A value equal to white comes here and gives full white when blue is larger.
  const uint16_t c = blue > white ? Component(1.0 - (v - white) / (blue - white)) : 0;
  return RGBColor{c, c, 65535};
}

void ColorSurfaceByPotential(int layer) {
  LayerRecord* record = SurfaceLayer(layer);
  if (!record) return;
  for (SurfaceVertex& v : record->surfaceVertices)
    v.colorIndex = Color2Index(PotentialColor(v.value, gPotentialRed, gPotentialWhite, gPotentialBlue));
}

void ColorSurfaceByElement(int layer) {
  LayerRecord* record = SurfaceLayer(layer);
  if (!record) return;
  const size_t count = record->surfaceVertices.size();
  // Vertices are reached through the triangles, so one that no triangle uses keeps its colour.
  for (const SurfaceTriangle& t : record->surfaceTriangles)
    for (int32_t index : t.vertex) {
      if (index < 0 || static_cast<size_t>(index) >= count) continue;
      SurfaceVertex& v = record->surfaceVertices[index];
      const AtomInfo* atom = VertexAtom(*record, v);
      if (!atom) continue;
      // An element number outside the table falls back to entry 0.
      const int element = atom->element >= 0 && atom->element < kElementCount ? atom->element : 0;
      v.colorIndex = ElementTable[element].colorIndex;
    }
}

void ColorSurfaceByBFactor(int layer) {
  LayerRecord* record = SurfaceLayer(layer);
  if (!record) return;
  // Without scaling the ramp position is the B-factor times 0.0001, so 5000 gives 0.5.
  double smallest = 0, factor = 0.0001;
  if (gScaleBFactorColors) {
    double low = 10000, high = 0;
    for (const SurfaceVertex& v : record->surfaceVertices)
      if (const AtomInfo* atom = VertexAtom(*record, v)) {
        low = std::min<double>(low, atom->bfactor);
        high = std::max<double>(high, atom->bfactor);
      }
    // The range covers the atoms behind the surface vertices, not the whole layer. From 2000 to
    // 6000 the factor is 1/4000, and 3000 lands at 0.25.
    smallest = low;
    factor = high > low ? 1.0 / (high - low) : 0.0;
  }
  for (SurfaceVertex& v : record->surfaceVertices)
    if (const AtomInfo* atom = VertexAtom(*record, v))
      v.colorIndex = Color2Index(RampColor(factor * (atom->bfactor - smallest)));
}

void ColorSurfaceByCavity(int layer) {
  LayerRecord* record = SurfaceLayer(layer);
  if (!record) return;
  const size_t count = record->surfaceVertices.size();
  for (const SurfaceTriangle& t : record->surfaceTriangles) {
    // A vertex shared by triangles of different patches ends with the colour of the last one in
    // the list.
    const int32_t index = Color2Index(DistinctColor(t.patch));
    for (int32_t v : t.vertex)
      if (v >= 0 && static_cast<size_t>(v) < count) record->surfaceVertices[v].colorIndex = index;
  }
  for (size_t c = 0; c < record->cavities.size(); ++c) {
    CavityRecord& cavity = record->cavities[c];
    cavity.color = DistinctColor(static_cast<uint32_t>(c));
    cavity.colorIndex = Color2Index(cavity.color);
    cavity.area = 0;
    cavity.volume = 0;
    cavity.row = static_cast<int32_t>(c);
    cavity.flags |= kCavityShown;
  }
}

void SetCavityColor(int layer, int cavity, const RGBColor& color) {
  // SurfaceLayer is not used here, so a cavity record takes the colour even when the layer has no
  // surface vertices. Negative numbers are refused before the unsigned casts below.
  if (!IsLoadedLayer(layer) || cavity < 0) return;
  LayerRecord& record = gLayer[layer];
  const int32_t index = Color2Index(color);
  if (static_cast<size_t>(cavity) < record.cavities.size()) {
    record.cavities[cavity].color = color;
    record.cavities[cavity].colorIndex = index;
  }
  const size_t count = record.surfaceVertices.size();
  for (const SurfaceTriangle& t : record.surfaceTriangles) {
    if (t.patch != static_cast<uint32_t>(cavity)) continue;
    for (int32_t v : t.vertex)
      if (v >= 0 && static_cast<size_t>(v) < count) record.surfaceVertices[v].colorIndex = index;
  }
}
