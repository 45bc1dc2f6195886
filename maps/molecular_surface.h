// The molecular (solvent-excluded) surface of a layer: the distance to the
// atoms' van der Waals spheres sampled on a cubic grid over the layer, a
// 1.4 A probe rolled over the grid to fill crevices it cannot enter, and
// one level of that grid contoured into the layer's triangles with every
// vertex owned by its nearest atom.
#pragma once

#include <cstdint>
#include <vector>

#include "maps/contour.h"
#include "model/map_slots.h"

// Grid points per 1.4 A (n), atom reach (r) and box margin (m) in grid
// points, and the contour level in Angstrom, by surface quality.
struct SurfaceResolution {
  int n;
  int reach;
  int margin;
  double level;
};
SurfaceResolution SurfaceResolutionFor(int quality);

// Builds the surface of the layer, replacing any surface (and cavities) it
// had; with showProgress the "Processing Surface..." box reports and can
// cancel. 0 on success; 1 after one alert, or silently on a cancel, with
// the layer left without a surface. The current map stays current; the
// six map slots are not used.
int ComputeMolecularSurface(int layer, int showProgress);

// The distance grid alone (for the Poisson-Boltzmann solver): the grid box
// follows the layer's size, with wider margins, and the filled grid goes
// into slot with sigma 1 and level 1 the contour level; gridScale n / 1.4.
// 0 on success, 1 after one alert.
int ComputeSurfaceGrid(int layer, MapSlot& slot, int showProgress);
