// One layer of the 3D view into the current OpenGL pass: material and
// drawing context, each drawn group handed to the emitter of its code, then
// the layer's overlays (maps, axes, labels, forces, hydrogens, H-bonds,
// dots, ribbons, surface). While the view is dragged a heavy layer shows
// only every gRealTimeGroupStride-th group, and a pending key press gives
// up the rest of a layer's groups.
#pragma once

#include <cstdint>

void DrawLayer(int layer);

// The group mask of a layer: 3 (shown or side chain shown) for a
// side-chains-alone layer when no drag is under way or real-time side
// chains are on; else 1.
uint32_t LayerGroupMask(int layer);
// True when the layer is heavy: 15 lines per drawn group exceed
// gRealTimeLineLimit.
bool LayerIsHeavy(int layer, uint32_t mask);
