// The overlay buffers of the 3D view (see view/overlay_buffers.h).
//
// A dot is 16 bytes (model point as floats, colour as four bytes); a surface
// vertex 28 (point and normal as floats, colour with its alpha as four
// bytes). The surface keeps one vertex per surface vertex of the layer and
// draws the triangles that pass the drawing tests through an index buffer;
// dotted outlines are the same triangles drawn as line loops in one
// multiple draw, so that the stipple runs round each triangle as it does in
// immediate mode, and plain outlines the triangles' edges as lines from an
// index buffer of their own, made when first drawn. The copies of the dots
// and vertices in memory are dropped once uploaded, unless the slab makes
// them again for every view; the triangles' indices stay (the outlines are
// made from them).
#include "view/overlay_buffers.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/camera.h"
#include "view/color_index.h"
#include "view/displayed_atoms.h"
#include "view/gl_functions.h"
#include "view/gl_lines.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/surface_display.h"

uint64_t gOverlayBufferBuilds = 0;

namespace {

// A running sum of bytes in four lanes (each word goes through an
// invertible step, so a change of any one word always changes the sum).
class Fingerprint {
 public:
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint64_t w[4];
    while (n >= sizeof w) {
      std::memcpy(w, p, sizeof w);
      for (int k = 0; k < 4; ++k) lane_[k] = (lane_[k] ^ w[k]) * kPrime;
      p += sizeof w;
      n -= sizeof w;
    }
    while (n > 0) {
      uint64_t v = 0;
      const size_t take = std::min(n, sizeof v);
      std::memcpy(&v, p, take);
      lane_[0] = (lane_[0] ^ v ^ (take << 56)) * kPrime;
      p += take;
      n -= take;
    }
    lane_[1] = (lane_[1] ^ 0x9e3779b97f4a7c15ull) * kPrime;  // marks the end of a block
  }
  template <typename T>
  void Value(const T& v) {
    Bytes(&v, sizeof v);
  }
  std::array<uint64_t, 4> Result() const { return lane_; }

 private:
  static constexpr uint64_t kPrime = 0x100000001b3ull * 0x9e3779b1ull | 1;
  std::array<uint64_t, 4> lane_ = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x1b3ull, 0x9e3779b97f4a7c15ull};
};

using Sum = std::array<uint64_t, 4>;

uint32_t ColorWord(int32_t index, float alpha) {
  RGBColor c;
  Index2Color(index, c);
  const float f[4] = {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, alpha};
  uint8_t bytes[4];
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(std::lround(std::clamp(f[k], 0.0f, 1.0f) * 255.0f));
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

struct DotVertex {
  float p[3];
  uint32_t color;
};
static_assert(sizeof(DotVertex) == 16);

struct SurfaceGlVertex {
  float p[3];
  float n[3];
  uint32_t color;
};
static_assert(sizeof(SurfaceGlVertex) == 28);

// One GL buffer object and its room.
struct GlBuffer {
  GLuint name = 0;
  size_t room = 0;  // bytes

  void Fill(GLenum target, const void* data, size_t bytes) {
    if (name == 0) gl.GenBuffers(1, &name);
    gl.BindBuffer(target, name);
    if (bytes > room || bytes * 4 < room) {
      gl.BufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
      room = bytes;
    } else if (bytes > 0) {
      gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
    ++gSceneBufferUploads;
    gSceneBufferUploadBytes += bytes;
    gl.BindBuffer(target, 0);
  }
  void Release() {
    if (name != 0) gl.DeleteBuffers(1, &name);
    name = 0;
    room = 0;
  }
};

struct DotBuffer {
  bool built = false;
  Sum sum{};
  std::vector<DotVertex> staging;
  size_t count = 0;
  GlBuffer buffer;
};

struct SurfaceBuffer {
  bool built = false;
  Sum sum{};
  std::vector<SurfaceGlVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<GLsizei> loopCounts;          // 3 per triangle, for the dotted outlines
  std::vector<const void*> loopOffsets;
  std::vector<uint32_t> edges;              // 6 per triangle, for the plain outlines
  bool edgesUploaded = false;
  size_t triangles = 0;
  GlBuffer vertexBuffer, indexBuffer, edgeBuffer;
};

struct LayerOverlays {
  DotBuffer dots[2];
  SurfaceBuffer surface;
};

std::array<LayerOverlays, kMaxLayers> gOverlays;

// The dot capture in progress.
DotBuffer* gDotCapture = nullptr;
int32_t gLastDotIndex = -1;
uint32_t gLastDotColor = 0;

void CaptureDot(const double p[3]) {
  if (!AtomHasPosition(p)) return;
  if (gCurrentColorIndex != gLastDotIndex) {
    gLastDotIndex = gCurrentColorIndex;
    gLastDotColor = ColorWord(gCurrentColorIndex, 1.0f);
  }
  DotVertex v;
  for (int k = 0; k < 3; ++k) v.p[k] = static_cast<float>(p[k]);
  v.color = gLastDotColor;
  gDotCapture->staging.push_back(v);
}

void AddView(Fingerprint& f) {
  f.Value(gSlabOn);
  if (!gSlabOn) return;
  f.Value(gViewFrame.m);
  f.Value(gSlabNear);
  f.Value(gSlabFar);
}

// Everything the dot makers read.
Sum DotSum(const LayerRecord& record, DotKind kind) {
  Fingerprint f;
  f.Value(kind);
  f.Value(kind == DotKind::kAccessible ? gSurfaceDotDensity : gVdwDotDensity);
  f.Value(gBackgroundIndex);
  f.Value(gDrawSideAlone);
  f.Value(gDrawBackboneO);
  f.Value(record.flags & kLayerShowHydrogens);
  f.Value(gColorIndices.size() > 1 ? gColorIndices[1] : 0);
  for (int e = 0; e < kElementCount; ++e) {
    f.Value(ElementTable[e].radius);
    f.Value(ElementTable[e].colorIndex);
  }
  const auto& infos = record.atomInfos;
  f.Value(record.groups.size());
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    const GroupRecord* g = record.groups[gi].get();
    if (!g) {
      f.Value(-1);
      continue;
    }
    f.Value(g->flags);
    f.Value(g->code);
    f.Value(g->atomCount);
    f.Value(g->backboneColor);
    f.Value(g->sideChainColor);
    f.Bytes(g->coords.data(), g->coords.size() * sizeof(double));
    if (gi < infos.size())
      for (const AtomInfo& a : infos[gi]) f.Value(a.element);
  }
  if (kind == DotKind::kVanDerWaals) {
    f.Value(record.polarHydrogens.size());
    for (const PolarHydrogen& h : record.polarHydrogens) {
      f.Value(h.group);
      f.Value(h.atom);
      f.Value(h.coords);
    }
  }
  AddView(f);
  if (gSlabOn) {
    // Made for each view then, and only for the atoms in the window.
    f.Value(gCamera.viewport);
    f.Value(gCamera.projection);
    f.Value(gCamera.modelview);
    f.Value(gDisplayWidth);
    f.Value(gDisplayHeight);
  }
  return f.Result();
}

// Everything the surface drawing reads.
Sum SurfaceSum(const LayerRecord& record, float alpha) {
  Fingerprint f;
  f.Value(alpha);
  f.Value(gBackgroundIndex);
  f.Value(record.flags & kLayerFrameMoved);
  if (record.flags & kLayerFrameMoved) f.Value(record.frame.m);
  f.Value(record.surfaceVertices.size());
  f.Bytes(record.surfaceVertices.data(), record.surfaceVertices.size() * sizeof(SurfaceVertex));
  f.Value(record.surfaceTriangles.size());
  f.Bytes(record.surfaceTriangles.data(), record.surfaceTriangles.size() * sizeof(SurfaceTriangle));
  f.Value(record.cavities.size());
  for (const CavityRecord& c : record.cavities) f.Value(c.flags);
  f.Value(record.groups.size());
  for (const auto& g : record.groups) {
    if (!g) {
      f.Value(-1);
      continue;
    }
    f.Value(g->flags & kGroupSurfaceDots);
    f.Value(g->surfaceColor);
    if (gSlabOn) {
      f.Value(g->code);
      f.Value(g->atomCount);
      f.Bytes(g->coords.data(), g->coords.size() * sizeof(double));
    }
  }
  AddView(f);
  return f.Result();
}


void PushViewFrame() {
  float m[16];
  FrameAsGlMatrix(gViewFrame, m);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m);
}

void BuildDots(int layer, DotBuffer& d, void (*emit)(int layer)) {
  d.staging.clear();
  const SceneBackEnd saved = GetSceneBackEnd(kTargetOpenGL);
  SceneBackEnd capture = saved;
  capture.dot = CaptureDot;
  SetSceneBackEnd(kTargetOpenGL, capture);
  gDotCapture = &d;
  gLastDotIndex = -1;
  emit(layer);
  gDotCapture = nullptr;
  SetSceneBackEnd(kTargetOpenGL, saved);
  d.count = d.staging.size();
  d.buffer.Fill(GL_ARRAY_BUFFER, d.staging.data(), d.count * sizeof(DotVertex));
  // The GL buffer holds them now; the copy stays only while the slab makes
  // them again for every view.
  if (!gSlabOn) std::vector<DotVertex>().swap(d.staging);
  ++gOverlayBufferBuilds;
}

// The triangles the immediate mode draws (the same tests as
// CollectLayerSurface), as indices into the layer's vertices.
void BuildSurface(const LayerRecord& record, float alpha, SurfaceBuffer& s) {
  const size_t vertexCount = record.surfaceVertices.size();
  const size_t groupCount = record.groups.size();
  const bool moved = (record.flags & kLayerFrameMoved) != 0;
  s.vertices.resize(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) {
    const SurfaceVertex& v = record.surfaceVertices[i];
    SurfaceGlVertex& out = s.vertices[i];
    const GroupRecord* g = v.group < groupCount ? record.groups[v.group].get() : nullptr;
    const int32_t colorIndex = !g || g->surfaceColor == gBackgroundIndex ? v.colorIndex : g->surfaceColor;
    out.color = ColorWord(colorIndex, alpha);
    if (moved) {
      double p[3], n[3];
      MapFloatPointToFrame(p, v.position[0], v.position[1], v.position[2], record.frame);
      MapFloatVectorToFrame(n, v.normal[0], v.normal[1], v.normal[2], record.frame);
      for (int k = 0; k < 3; ++k) {
        out.p[k] = static_cast<float>(p[k]);
        out.n[k] = static_cast<float>(n[k]);
      }
    } else {
      std::memcpy(out.p, v.position, sizeof out.p);
      std::memcpy(out.n, v.normal, sizeof out.n);
    }
  }
  s.indices.clear();
  const bool hasCavities = !record.cavities.empty();
  for (const SurfaceTriangle& t : record.surfaceTriangles) {
    if (hasCavities && (t.patch >= record.cavities.size() || !(record.cavities[t.patch].flags & kCavityShown)))
      continue;
    const GroupRecord* first = nullptr;
    bool drawn = true;
    for (int k = 0; k < 3 && drawn; ++k) {
      const int32_t v = t.vertex[k];
      if (v < 0 || static_cast<size_t>(v) >= vertexCount) {
        drawn = false;
        break;
      }
      const uint32_t gi = record.surfaceVertices[v].group;
      const GroupRecord* g = gi < groupCount ? record.groups[gi].get() : nullptr;
      drawn = g && (g->flags & kGroupSurfaceDots);
      if (k == 0) first = g;
    }
    if (!drawn) continue;
    if (gSlabOn && first->atomCount > 0) {
      const int anchor = IsNucleotideGroup(*first) ? 10 : GroupAnchorAtom(*first);
      if (OutsideSlab(first->atom(anchor))) continue;
    }
    for (int k = 0; k < 3; ++k) s.indices.push_back(static_cast<uint32_t>(t.vertex[k]));
  }
  s.triangles = s.indices.size() / 3;
  s.loopCounts.clear();
  s.loopOffsets.clear();
  s.edgesUploaded = false;
  s.vertexBuffer.Fill(GL_ARRAY_BUFFER, s.vertices.data(), s.vertices.size() * sizeof(SurfaceGlVertex));
  if (!gSlabOn) std::vector<SurfaceGlVertex>().swap(s.vertices);
  s.indexBuffer.Fill(GL_ELEMENT_ARRAY_BUFFER, s.indices.data(), s.indices.size() * sizeof(uint32_t));
  ++gOverlayBufferBuilds;
}

bool InstalledDotsAreOurs() {
  // A back end someone else installed (a recording) sees the dots as before.
  return GetSceneBackEnd(kTargetOpenGL).dot == DrawGlPoint && !gDotCapture;
}

void ReleaseDots(DotBuffer& d) {
  if (!d.built && d.buffer.name == 0) return;
  d.buffer.Release();
  d = DotBuffer{};
}

void ReleaseSurface(SurfaceBuffer& s) {
  if (!s.built && s.vertexBuffer.name == 0) return;
  s.vertexBuffer.Release();
  s.indexBuffer.Release();
  s.edgeBuffer.Release();
  s = SurfaceBuffer{};
}

}  // namespace

bool DrawDotsFromBuffer(int layer, DotKind kind, void (*emit)(int layer)) {
  if (layer < 0 || layer >= kMaxLayers || !emit || !InstalledDotsAreOurs() || !SceneBuffersUsable()) return false;
  const LayerRecord& record = gLayer[layer];
  DotBuffer& d = gOverlays[layer].dots[kind == DotKind::kAccessible ? 0 : 1];
  const Sum sum = DotSum(record, kind);
  if (!d.built || sum != d.sum) {
    BuildDots(layer, d, emit);
    d.sum = sum;
    d.built = true;
  }
  if (d.count == 0) return true;
  PushViewFrame();
  glNormal3f(0, 0, 1);
  gl.BindBuffer(GL_ARRAY_BUFFER, d.buffer.name);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(DotVertex), nullptr);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(DotVertex), reinterpret_cast<const void*>(offsetof(DotVertex, color)));
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(d.count));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  glPopMatrix();
  return true;
}

bool DrawSurfaceFromBuffer(int layer, int style) {
  if (layer < 0 || layer >= kMaxLayers || !SceneBuffersUsable()) return false;
  const LayerRecord& record = gLayer[layer];
  SurfaceBuffer& s = gOverlays[layer].surface;
  const float alpha = style == 2 ? SurfaceAlpha(gSurfaceTransparency) : 1.0f;
  const Sum sum = SurfaceSum(record, alpha);
  if (!s.built || sum != s.sum) {
    BuildSurface(record, alpha, s);
    s.sum = sum;
    s.built = true;
  }
  if (s.triangles == 0) return true;
  if (style == 0 && s.loopCounts.size() != s.triangles) {
    s.loopCounts.assign(s.triangles, 3);
    s.loopOffsets.resize(s.triangles);
    for (size_t i = 0; i < s.triangles; ++i)
      s.loopOffsets[i] = reinterpret_cast<const void*>(i * 3 * sizeof(uint32_t));
  }
  const bool plain = style != 0 && style != 2;  // plain outlines
  if (plain && !s.edgesUploaded) {
    // Plain outlines need no stipple running round the triangle: the three
    // edges as separate lines cover the same pixels, in one draw.
    s.edges.resize(6 * s.triangles);
    for (size_t i = 0; i < s.triangles; ++i) {
      const uint32_t* t = &s.indices[3 * i];
      uint32_t* e = &s.edges[6 * i];
      e[0] = t[0], e[1] = t[1], e[2] = t[1], e[3] = t[2], e[4] = t[2], e[5] = t[0];
    }
    s.edgeBuffer.Fill(GL_ELEMENT_ARRAY_BUFFER, s.edges.data(), s.edges.size() * sizeof(uint32_t));
    s.edgesUploaded = true;
  }
  const SurfaceDrawState state(style, alpha);  // put back on return
  PushViewFrame();
  gl.BindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer.name);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, plain ? s.edgeBuffer.name : s.indexBuffer.name);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(SurfaceGlVertex), nullptr);
  glNormalPointer(GL_FLOAT, sizeof(SurfaceGlVertex), reinterpret_cast<const void*>(offsetof(SurfaceGlVertex, n)));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SurfaceGlVertex),
                 reinterpret_cast<const void*>(offsetof(SurfaceGlVertex, color)));
  if (style == 2) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.indices.size()), GL_UNSIGNED_INT, nullptr);
  } else if (plain) {
    glDrawElements(GL_LINES, static_cast<GLsizei>(s.edges.size()), GL_UNSIGNED_INT, nullptr);
  } else {
    gl.MultiDrawElements(GL_LINE_LOOP, s.loopCounts.data(), GL_UNSIGNED_INT, s.loopOffsets.data(),
                         static_cast<GLsizei>(s.triangles));
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  glPopMatrix();
  return true;
}

void ReleaseOverlayBuffersFrom(int firstLayer) {
  for (int layer = 0; layer < kMaxLayers; ++layer) {
    LayerOverlays& o = gOverlays[layer];
    const LayerRecord& record = gLayer[layer];
    const bool closed = layer >= firstLayer;
    const uint32_t flags = record.flags;
    if (closed || !(flags & kLayerShowDotSurface)) ReleaseDots(o.dots[0]);
    if (closed || !(flags & kLayerShowSurface) || gRender3D) ReleaseDots(o.dots[1]);
    if (closed || !(flags & kLayerShowSurface) || record.surfaceTriangles.empty()) ReleaseSurface(o.surface);
  }
}

void ForgetOverlayBuffers() {
  for (LayerOverlays& o : gOverlays) o = LayerOverlays{};
}

OverlayBufferCounts OverlayBuffersOf(int layer) {
  OverlayBufferCounts c;
  if (layer < 0 || layer >= kMaxLayers) return c;
  const LayerOverlays& o = gOverlays[layer];
  c.accessibleDots = o.dots[0].count;
  c.vdwDots = o.dots[1].count;
  c.surfaceTriangles = o.surface.triangles;
  c.bytes = o.dots[0].buffer.room + o.dots[1].buffer.room + o.surface.vertexBuffer.room + o.surface.indexBuffer.room +
            o.surface.edgeBuffer.room;
  return c;
}
