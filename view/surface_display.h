// The surfaces of the 3D view: a layer's molecular surface (the triangles
// of the surface builder) as dotted outlines, plain outlines or filled,
// optionally transparent triangles; van der Waals dot spheres on the atoms
// of the groups flagged for them (and 1.1 A spheres on the polar
// hydrogens); and the accessible-surface dots (view/hbond_display.h).
//
// Departures: a triangle with a vertex index outside the layer's vertices,
// a vertex whose group does not exist, or a patch without a cavity record
// is not drawn; a transparency above 100 draws opaque-free (alpha 0) rather
// than with a negative alpha; the slab anchor of a group is its
// GroupAnchorAtom (atom 10 for a nucleotide).
#pragma once

#include <vector>

// One vertex of a drawn surface triangle, in view coordinates, with its
// colour (red, green, blue, alpha).
struct SurfaceDrawVertex {
  double position[3];
  double normal[3];
  float color[4];
};
// The vertices (three per triangle) the surface of the layer is drawn with
// in the given style; out keeps its room.
void CollectLayerSurface(int layer, int style, std::vector<SurfaceDrawVertex>& out);

// style 0 dotted outlines, 1 plain outlines, 2 filled triangles (alpha
// 1 - transparency / 100).
void DrawLayerSurface(int layer, int style);
// The van der Waals dot spheres of the groups with the dot bit, then the
// polar hydrogens' ones when the layer shows hydrogens.
void DrawVdwDots(int layer);
void DrawHydrogenVdwDots(int layer);
// The accessible-surface dots of the OpenGL view: EmitDotSurface for the
// atoms that project into the window.
void DrawAccessibleDots(int layer);
// The three draw from the layer's buffers (view/overlay_buffers.h) when
// buffered drawing is possible, else in immediate mode. The dots themselves
// go out through EmitDot, for the atoms that project into the window when
// inWindowOnly is set, else for all of them.
void EmitVdwDots(int layer, bool inWindowOnly);
void EmitHydrogenVdwDots(int layer, bool inWindowOnly);

// The vertex alpha of the filled style for a transparency in percent,
// clamped to 0..1.
float SurfaceAlpha(int transparency);

// The GL state a surface is drawn with in a style, set while the object
// lives: blending for a fill with alpha below 1, smooth shading and filled
// front faces for the filled style, the dotted outlines' stipple. The
// layers drawn after the surface rely on the state the frame set up (the
// shade model follows the mesh setting there), so the destructor puts back
// exactly what the constructor found rather than a value of its own.
class SurfaceDrawState {
 public:
  SurfaceDrawState(int style, float alpha);
  ~SurfaceDrawState();
  SurfaceDrawState(const SurfaceDrawState&) = delete;
  SurfaceDrawState& operator=(const SurfaceDrawState&) = delete;

 private:
  int shadeModel_;
  int polygonMode_[2];
  int blendSource_, blendDest_;
  bool wasBlending_, wasStippling_;
};
