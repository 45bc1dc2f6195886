// The finite-difference Poisson(-Boltzmann) solver: the potential of a
// layer's charges with a low dielectric inside its molecular surface and a
// high one outside, iterated on the surface grid until the largest change
// of a sweep falls to 0.0015 (2000 sweeps at most). The sweeps relax in
// place, red-black, with over-relaxation: each takes a larger share of the
// remaining error than a plain averaging sweep, so the stop at 0.0015
// comes after fewer sweeps and nearer the converged potential.
#pragma once

#include <cstdint>
#include <vector>

#include "model/map_slots.h"

// The Poisson-Boltzmann branch of the potential command: charges, the
// surface grid in `slot`, the solver, and the map (kind 5, "<name>.phi",
// +1.6 blue and -1.6 red); projected onto the surface when asked, closed
// again unless "Keep Map" is on. 0 on success, 1 after one alert or a
// cancel; the slot is released on failure.
int ComputePoissonBoltzmannPotential(int layer, int slot);

// Solves on the slot's grid (which holds the surface distance function on
// entry, the potential on success). 0 on success (also when the user keeps
// an unconverged result), non-zero on failure or cancel.
int SolvePoissonBoltzmann(int layer, int slot);

// Adds charge q at grid coordinates (x, y, z) to values by trilinear
// weights over the eight surrounding points, using only points strictly
// inside the slot's box; dropped counts the corners that were not. The
// index of the point that got the largest share (the first such corner in
// the order (0,0,0), (1,0,0), (0,1,0), (0,0,1), (1,1,0), (1,0,1), (0,1,1),
// (1,1,1)), or -1 when every corner was dropped.
int64_t SpreadChargeOnGrid(double q, double x, double y, double z, const MapSlot& slot, std::vector<float>& values,
                           long& dropped);

// Sweeps of the last solve and the last sweep's largest change.
extern int gPoissonSweeps;
extern double gPoissonLastChange;
