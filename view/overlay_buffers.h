// Buffered drawing of the overlays of a layer that cost the most to make:
// the accessible-surface dots, the van der Waals dots and the molecular
// surface, kept in OpenGL buffer objects and drawn with one call each
// through the fixed pipeline (the same lighting, shading, stipple and
// blending as the immediate-mode drawing), with the view frame applied by
// the model-view matrix instead of in software.
//
// What a buffer was built from is summed up in a fingerprint of everything
// the drawing reads (coordinates, display bits, colours, densities, the
// surface's vertices, triangles and cavities, its style and transparency,
// the layer's frame, and the view and slab while the slab is on, since the
// slab test depends on them). A frame whose fingerprint matches draws what
// the buffer holds: no dots are computed, nothing is uploaded and nothing
// is allocated. Any change rebuilds the buffer in the frame that shows it.
//
// Dots are built for every atom, not only for the atoms that project into
// the window as the immediate mode does: the view may turn without a
// rebuild, and the renderer clips what lies outside. The dots of an atom
// just outside the window that reach into it are therefore drawn too.
// While the slab is on, dots are made again for every view anyway, and then
// only for the atoms in the window, as in immediate mode (emit is told by
// gSlabOn).
// Dots are lit with the normal (0, 0, 1) of view space, as the layer's
// lines are.
#pragma once

#include <cstddef>
#include <cstdint>

enum class DotKind { kAccessible, kVanDerWaals };

// Draws the layer's dots of that kind from its buffer, rebuilding it first
// when its inputs changed; emit makes the dots of the layer through
// EmitDot (model points, gCurrentColorIndex), with the window test only
// while the slab is on. False,
// and nothing drawn, when buffered drawing is off or not possible in this
// context: the caller draws in immediate mode.
bool DrawDotsFromBuffer(int layer, DotKind kind, void (*emit)(int layer));
// The same for the molecular surface in style 0 (dotted outlines), 1 (plain
// outlines) or 2 (filled, alpha 1 - transparency / 100).
bool DrawSurfaceFromBuffer(int layer, int style);

// Gives back, for the current context, the buffers of the layers from
// firstLayer on (closed) and, in the layers before it, those of overlays
// that are switched off (the van der Waals dots too while solids are drawn,
// when they are not shown); and forgets every buffer when the context goes
// away.
void ReleaseOverlayBuffersFrom(int firstLayer);
void ForgetOverlayBuffers();

// For tests and the benchmark: rebuilds since start-up, and what the
// layer's buffers hold.
extern uint64_t gOverlayBufferBuilds;
struct OverlayBufferCounts {
  size_t accessibleDots = 0, vdwDots = 0, surfaceTriangles = 0;
  size_t bytes = 0;
};
OverlayBufferCounts OverlayBuffersOf(int layer);
