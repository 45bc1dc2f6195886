// The per-group energy curves of a layer (LayerRecord.energies): the
// smoothing the Align window draws and the colour scale that goes with it.
// Both the threading energy and the force field end with it.
#pragma once

// Smooths kind gEnergyKind of the layer's energies over halfWidth groups on
// each side (groups nearer an end than that keep their raw value) and sets
// that kind's scale. Nothing when the layer holds no energies of that kind.
void SmoothGroupEnergies(int layer, int halfWidth);
