// The ribbons of the 3D view (flat and solid) drawn from per-layer OpenGL
// buffers instead of running the ribbon builder in immediate mode at every
// frame.
//
// The builder runs only when something it reads has changed since the
// buffers were made: the backbone coordinates, flags and ribbon colours of
// the layer's groups, the ribbon settings, the number of flat-ribbon lines
// (fewer while the view is dragged), the background colour and, while the
// slab is on, the view and the slab (the slab leaves out residues by their
// depth). What it draws is kept in model coordinates and drawn from vertex
// buffers through the fixed pipeline, with the view frame on the
// model-view matrix, or, for the flat-shaded flat ribbon, through the
// ribbon-line program of view/gl_shaders.h (the same lighting), so the
// lighting, line rasterisation and colours are those of the immediate-mode
// drawing. A frame where nothing changed evaluates no spline, uploads
// nothing and allocates nothing.
//
// Flat and solid ribbons are kept apart, so a solid ribbon shown flat while
// the view turns is not built again when the turn ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws the layer's ribbon, solid or flat, from its buffers (building them
// first when needed). False, with nothing drawn, when buffered drawing is
// off or not possible in this context, or the output goes elsewhere than
// the OpenGL view: the caller then draws the ribbon the immediate way.
bool DrawRibbonBuffers(int layer, bool solid);

// Gives back the ribbon buffers of the layers from firstLayer on (closed
// layers), for the current context; of one layer whose ribbon is off.
void ReleaseRibbonBuffersFrom(int firstLayer);
void ReleaseRibbonBuffersOf(int layer);
// The context is gone, and its buffers with it.
void ForgetRibbonBuffers();

// For tests and the benchmark: how many times a ribbon was built into
// buffers since start-up, and what a layer's last ribbon holds.
extern uint64_t gRibbonBufferBuilds;
struct RibbonBufferCounts {
  size_t lines = 0;      // flat ribbon
  size_t triangles = 0;  // solid ribbon
  size_t bytes = 0;      // both, on the GL side
};
RibbonBufferCounts RibbonBufferCountsOf(int layer);
