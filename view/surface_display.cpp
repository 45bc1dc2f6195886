// Molecular surfaces and dot spheres of the 3D view (see
// view/surface_display.h).
#include "view/surface_display.h"

#include <GL/gl.h>

#include <algorithm>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/displayed_atoms.h"
#include "view/hbond_display.h"
#include "view/overlay_buffers.h"
#include "view/scene_primitives.h"
#include "view/window_projection.h"

namespace {

// Draws a layer's molecular surface and the dots on the van der Waals spheres of its atoms and
// polar hydrogens. DrawLayerSurface tries a buffered path first; failing that, CollectLayerSurface
// lists the triangle corners in view coordinates with their colours, and they are sent in
// immediate mode while a SurfaceDrawState holds the GL settings. The van der Waals and accessible
// dots follow the same pattern, handing the buffer an emitter as a callback or running that
// emitter directly. The van der Waals emitters pass colour and element to EmitDot through the
// shared drawing state.
constexpr double kDegree = 3.141592653589793 / 180.0;
constexpr double kHydrogenDotRadius = 1.1;

bool InsideWindow(const double p[3]) {
  int x = 0, y = 0;
  // A point that cannot be projected counts as outside; points exactly on the window's edges count
  // as inside.
  if (!ProjectPointToWindowWide(p, x, y)) return false;
  return x >= 0 && x <= gDisplayWidth && y >= 0 && y <= gDisplayHeight;
}

// The group's slab test; groups that are neither amino acids nor
// nucleotides are tested atom by atom instead (perAtom).
bool GroupOutsideSlab(const GroupRecord& g, bool& perAtom) {
  perAtom = false;
  // Returns before an atom is read, because an empty group has none to test.
  if (!gSlabOn || g.atomCount <= 0) return false;
  if (IsNucleotideGroup(g)) return OutsideSlab(g.atom(10));
  if (g.code <= 'Y') return OutsideSlab(g.atom(GroupAnchorAtom(g)));
  perAtom = true;
  return false;
}

// Gives 0 for an atom without an info record, so callers go on with the radius and colour of
// element 0.
int AtomElement(const LayerRecord& record, size_t group, int atom) {
  if (group >= record.atomInfos.size() || atom < 0 || static_cast<size_t>(atom) >= record.atomInfos[group].size())
    return 0;
  return record.atomInfos[group][atom].element;
}

// A dot of atom of g strictly inside the van der Waals sphere of another
// atom of the same group.
bool DotInsideOtherGroupAtom(const LayerRecord& record, size_t gi, const GroupRecord& g, int atom, const double p[3]) {
  for (int k = 0; k < g.atomCount; ++k) {
    if (k == atom) continue;
    const double* q = g.atom(k);
    const double r = ElementVdwRadius(AtomElement(record, gi, k));
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    // Comparing squares saves a square root. With r 1.5, a dot at distance 1.5 is kept and one at
    // 1.4 is hidden.
    if (dx * dx + dy * dy + dz * dz < r * r) return true;
  }
  return false;
}

}  // namespace

float SurfaceAlpha(int transparency) {
  // A transparency of 30 gives 0.7; values below 0 or above 100 are clamped to 1 and 0.
  const float alpha = 1.0f - static_cast<float>(transparency) * 0.01f;
  return std::clamp(alpha, 0.0f, 1.0f);
}

// Triangles are added or dropped whole, so out holds a multiple of three vertices, which
// DrawLayerSurface relies on when it steps by three.
void CollectLayerSurface(int layer, int style, std::vector<SurfaceDrawVertex>& out) {
  out.clear();
  if (layer < 0 || layer >= kMaxLayers) return;
  const LayerRecord& record = gLayer[layer];
  const float alpha = style == 2 ? SurfaceAlpha(gSurfaceTransparency) : 1.0f;
  const bool moved = (record.flags & kLayerFrameMoved) != 0;
  const size_t vertexCount = record.surfaceVertices.size();
  const size_t groupCount = record.groups.size();
  const bool hasCavities = !record.cavities.empty();
  for (const SurfaceTriangle& t : record.surfaceTriangles) {
    // Without cavity records every patch passes; with them, a patch lacking a record is dropped
    // like a hidden one.
    if (hasCavities && (t.patch >= record.cavities.size() || !(record.cavities[t.patch].flags & kCavityShown)))
      continue;
    const GroupRecord* groups[3] = {nullptr, nullptr, nullptr};
    bool drawn = true;
    for (int k = 0; k < 3 && drawn; ++k) {
      const int32_t v = t.vertex[k];
      if (v < 0 || static_cast<size_t>(v) >= vertexCount) {
        drawn = false;
        break;
      }
      const uint32_t gi = record.surfaceVertices[v].group;
      groups[k] = gi < groupCount ? record.groups[gi].get() : nullptr;
      // All three corners need an existing group with the surface flag. The second corner loop
      // depends on this, as it uses groups[k] and the vertex indices unchecked.
      drawn = groups[k] && (groups[k]->flags & kGroupSurfaceDots);
    }
    if (!drawn) continue;
    // The group of the first corner decides for the whole triangle, so the slab never cuts through
    // one.
    if (gSlabOn && groups[0]->atomCount > 0) {
      const GroupRecord& g = *groups[0];
      const int anchor = IsNucleotideGroup(g) ? 10 : GroupAnchorAtom(g);
      double p[3] = {g.atom(anchor)[0], g.atom(anchor)[1], g.atom(anchor)[2]};
      if (OutsideSlab(p)) continue;
    }
    for (int k = 0; k < 3; ++k) {
      const SurfaceVertex& v = record.surfaceVertices[t.vertex[k]];
      SurfaceDrawVertex d;
      // A group colour equal to the background index means the vertex keeps its own colour index;
      // another value overrides it for that corner.
      const int32_t colorIndex =
          groups[k]->surfaceColor == gBackgroundIndex ? v.colorIndex : groups[k]->surfaceColor;
      RGBColor c;
      Index2Color(colorIndex, c);
      d.color[0] = c.red / 65535.0f;
      d.color[1] = c.green / 65535.0f;
      d.color[2] = c.blue / 65535.0f;
      d.color[3] = alpha;
      double p[3] = {v.position[0], v.position[1], v.position[2]};
      double n[3] = {v.normal[0], v.normal[1], v.normal[2]};
      // The layer's own frame comes before the view frame. Swapping the two mappings would put a
      // moved layer in the wrong place.
      if (moved) {
        MapFloatPointToFrame(p, v.position[0], v.position[1], v.position[2], record.frame);
        MapFloatVectorToFrame(n, v.normal[0], v.normal[1], v.normal[2], record.frame);
      }
      MapPointToFrameOut(d.position, p[0], p[1], p[2], gViewFrame);
      MapVectorToFrameOut(d.normal, n[0], n[1], n[2], gViewFrame);
      out.push_back(d);
    }
  }
}

void DrawLayerSurface(int layer, int style) {
  if (DrawSurfaceFromBuffer(layer, style)) return;
  static std::vector<SurfaceDrawVertex> vertices;  // keeps its room from frame to frame
  CollectLayerSurface(layer, style, vertices);
  if (vertices.empty()) return;
  const float alpha = style == 2 ? SurfaceAlpha(gSurfaceTransparency) : 1.0f;
  // Must be created before glBegin, since GL does not allow these state changes between glBegin
  // and glEnd. It lasts until the function returns, after the last glEnd.
  const SurfaceDrawState state(style, alpha);
  // Filled triangles share one batch, while outlines need a loop each: six vertices make one
  // glBegin for style 2 and two for the other styles.
  if (style == 2) glBegin(GL_TRIANGLES);
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    if (style != 2) glBegin(GL_LINE_LOOP);
    for (size_t k = i; k < i + 3; ++k) {
      const SurfaceDrawVertex& v = vertices[k];
      // Colour and normal go before glVertex3dv, which takes whatever values are current at that
      // moment.
      glColor4fv(v.color);
      glNormal3dv(v.normal);
      glVertex3dv(v.position);
    }
    if (style != 2) glEnd();
  }
  if (style == 2) glEnd();
}

SurfaceDrawState::SurfaceDrawState(int style, float alpha)
    : shadeModel_(GL_FLAT), polygonMode_{GL_FILL, GL_FILL}, blendSource_(GL_ONE), blendDest_(GL_ZERO) {
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel_);
  // This query returns two values, front and then back, which the destructor restores separately.
  glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
  glGetIntegerv(GL_BLEND_SRC, &blendSource_);
  glGetIntegerv(GL_BLEND_DST, &blendDest_);
  wasBlending_ = glIsEnabled(GL_BLEND) == GL_TRUE;
  wasStippling_ = glIsEnabled(GL_LINE_STIPPLE) == GL_TRUE;
  // A transparency of 0 leaves blending as it was; 5 gives alpha 0.95 and turns it on.
  if (alpha < 0.99f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (style == 2) {
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT, GL_FILL);
  } else if (style == 0) {
    glLineStipple(1, 0xFF00);
    glEnable(GL_LINE_STIPPLE);
  }
}

SurfaceDrawState::~SurfaceDrawState() {
  // The constructor turns blending and stippling on but never off, so it is enough to disable them
  // when they were off before.
  if (!wasBlending_) glDisable(GL_BLEND);
  glBlendFunc(static_cast<GLenum>(blendSource_), static_cast<GLenum>(blendDest_));
  glShadeModel(static_cast<GLenum>(shadeModel_));
  glPolygonMode(GL_FRONT, static_cast<GLenum>(polygonMode_[0]));
  glPolygonMode(GL_BACK, static_cast<GLenum>(polygonMode_[1]));
  if (!wasStippling_) glDisable(GL_LINE_STIPPLE);
}

void DrawVdwDots(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  // The callback limits dots to the window only while the slab is on; with the slab off, the
  // buffered set does not depend on the window. The direct call below applies the window test in
  // either case.
  if (DrawDotsFromBuffer(layer, DotKind::kVanDerWaals, [](int l) { EmitVdwDots(l, gSlabOn != 0); })) return;
  EmitVdwDots(layer, true);
}

void EmitVdwDots(int layer, bool inWindowOnly) {
  if (layer < 0 || layer >= kMaxLayers) return;
  const LayerRecord& record = gLayer[layer];
  const double s = DotStepDegrees(gVdwDotDensity) * kDegree;
  // With gDrawSideAlone either of the two lowest flag bits lets a group through; otherwise the
  // lowest one is required.
  const uint32_t mask = gDrawSideAlone ? 3u : 1u;
  const uint8_t savedByElement = gColorByElement;
  // Forced on for the atom loop and restored after it. The returns inside the lambda skip a single
  // dot, so they do not bypass the restore.
  gColorByElement = 1;
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    const GroupRecord* g = record.groups[gi].get();
    if (!g || !(g->flags & kGroupVdwDots) || !(g->flags & mask)) continue;
    bool perAtom = false;
    if (GroupOutsideSlab(*g, perAtom)) continue;
    const bool amino = g->code <= 'Y';
    const bool sideShown = (g->flags & kGroupSideChainShown) != 0;
    int count = g->atomCount;
    // With the side chain hidden, only the leading backbone atoms count: an amino acid of 9 atoms
    // is cut to 4, other groups to at most 11. HET groups keep all their atoms.
    if (!sideShown && g->code != kHetCode) count = std::min(count, amino ? 4 : 11);
    // Three numbers make one atom, so 24 coordinates limit the count to 8 whatever atomCount says.
    count = std::min<int>(count, static_cast<int>(g->coords.size() / 3));
    for (int k = 0; k < count; ++k) {
      if (amino) {
        if (k == 3 && !gDrawBackboneO) continue;
        // For a side chain shown alone, atoms 0, 2 and 3 are skipped, but atom 1, the alpha
        // carbon, keeps its dots.
        if (sideShown && gDrawSideAlone && !(g->flags & kGroupShown) && (k == 0 || k == 2 || k == 3)) continue;
      }
      const double* centre = g->atom(k);
      if (!AtomHasPosition(centre) || (perAtom && OutsideSlab(centre)) || (inWindowOnly && !InsideWindow(centre)))
        continue;
      const int element = AtomElement(record, gi, k);
      gCurrentElement = element;
      gCurrentColorIndex = ElementColorIndex(element);
      ForEachSphereDot(centre, ElementVdwRadius(element), s, false, [&](const double p[3]) {
        if (DotInsideOtherGroupAtom(record, gi, *g, k, p)) return;
        // Tested for each dot as well as for the group or atom, so a sphere that crosses a slab
        // limit shows just the part inside.
        if (gSlabOn && OutsideSlab(p)) return;
        EmitDot(p);
      });
    }
  }
  gColorByElement = savedByElement;
  if (record.polarHydrogenCount() > 0 && (record.flags & kLayerShowHydrogens)) EmitHydrogenVdwDots(layer, inWindowOnly);
}

void DrawHydrogenVdwDots(int layer) { EmitHydrogenVdwDots(layer, true); }

void EmitHydrogenVdwDots(int layer, bool inWindowOnly) {
  if (layer < 0 || layer >= kMaxLayers) return;
  const LayerRecord& record = gLayer[layer];
  const double s = DotStepDegrees(gVdwDotDensity) * kDegree;
  const uint32_t mask = gDrawSideAlone ? 3u : 1u;
  gCurrentElement = kElementH;
  // Entry 1 is the hydrogen colour; a table too short to have it gives index 0.
  gCurrentColorIndex = gColorIndices.size() > 1 ? gColorIndices[1] : 0;
  for (const PolarHydrogen& h : record.polarHydrogens) {
    if (h.group >= record.groups.size()) continue;
    const GroupRecord* g = record.groups[h.group].get();
    if (!g || g->code == kHetCode || !(g->flags & kGroupVdwDots) || !(g->flags & mask)) continue;
    // The carrier atom must exist, because its position and radius are read below.
    if (h.atom >= static_cast<uint32_t>(g->atomCount)) continue;
    bool perAtom = false;
    if (GroupOutsideSlab(*g, perAtom)) continue;
    // Hydrogens follow their carrier: those on atoms 0 to 3 go when side chains are shown alone,
    // those on later atoms need the side chain shown. Unlike the atom loop in EmitVdwDots, this
    // also drops the ones on atom 1.
    if (h.atom <= 3 && gDrawSideAlone && !(g->flags & kGroupShown)) continue;
    if (h.atom > 3 && !(g->flags & kGroupSideChainShown)) continue;
    if (!AtomHasPosition(h.coords) || (inWindowOnly && !InsideWindow(h.coords))) continue;
    const double* carrier = g->atom(static_cast<int>(h.atom));
    const double rc = ElementVdwRadius(AtomElement(record, h.group, static_cast<int>(h.atom)));
    ForEachSphereDot(h.coords, kHydrogenDotRadius, s, true, [&](const double p[3]) {
      const double dx = p[0] - carrier[0], dy = p[1] - carrier[1], dz = p[2] - carrier[2];
      // Dots are hidden by the carrier's sphere alone, not by the other atoms of the group.
      if (dx * dx + dy * dy + dz * dz < rc * rc) return;
      EmitDot(p);
    });
  }
}

void DrawAccessibleDots(int layer) {
  // As in DrawVdwDots, a true result means the buffer has done the drawing and the direct emitter
  // must not run again.
  if (DrawDotsFromBuffer(layer, DotKind::kAccessible, [](int l) { EmitDotSurface(l, gSlabOn != 0); })) return;
  EmitDotSurface(layer, true);
}
