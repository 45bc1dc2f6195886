// The buffered ribbons of the 3D view (see view/ribbon_buffers.h).
//
// A build runs the ribbon builder once with the OpenGL target's line and
// ribbon back ends replaced by captures, the points in model coordinates:
// the flat ribbon's lines become a vertex array of position and colour, the
// solid ribbon's facets and caps an indexed triangle list of position,
// normal and colour. Consecutive pieces of a tube share a cross-section
// (the end ring of one is the start ring of the next), so a ring is stored
// once when it comes again with the same colours. The CPU copies are given
// back after the upload (kept while the slab is on, when every turn is a
// change); only the GL buffers stay.
//
// Whether a build is due is decided by a 64-bit fingerprint of everything
// the builder reads, taken at every draw: per group its flags, code, atom
// count, ribbon colour and the coordinates of its first four atoms (the
// backbone N, CA, C and O the guide points come from), and the settings and
// view state listed in the header. Taking it costs a pass over the groups,
// far less than evaluating the splines.
#include "view/ribbon_buffers.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/displayed_atoms.h"
#include "view/gl_functions.h"
#include "view/gl_lines.h"
#include "view/gl_ribbon_faces.h"
#include "view/gl_shaders.h"
#include "view/ribbon_builder.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"

uint64_t gRibbonBufferBuilds = 0;

namespace {

struct LineVertex {
  float p[3];
  uint32_t color;
};
static_assert(sizeof(LineVertex) == 16);

struct SolidVertex {
  float p[3];
  float n[3];
  uint32_t color;
};
static_assert(sizeof(SolidVertex) == 28);

// One kind of ribbon of one layer on the GL side.
struct Mesh {
  bool built = false;
  uint64_t key = 0;
  GLuint vertexBuffer = 0, indexBuffer = 0;
  size_t vertices = 0, indices = 0;  // drawn
  size_t bytes = 0;                  // held

  void Release() {
    GLuint names[2];
    int n = 0;
    if (vertexBuffer) names[n++] = vertexBuffer;
    if (indexBuffer) names[n++] = indexBuffer;
    if (n) gl.DeleteBuffers(n, names);
    *this = Mesh{};
  }
};

struct LayerRibbons {
  Mesh flat, solid;
};

std::array<LayerRibbons, kMaxLayers> gRibbons;

// The capture in progress.
std::vector<LineVertex> gLines;
std::vector<SolidVertex> gVertices;
std::vector<uint32_t> gIndices;
SolidVertex gLastRing[20];
uint32_t gLastRingIndices[20];
bool gHaveLastRing = false;
// Line vertices met lately, by a hash of their bytes: the end of one piece
// of a spline line is the start of the next, and a line's last point in a
// residue starts the joining line of the next residue.
constexpr size_t kLineCacheSize = 256;
uint32_t gLineCache[kLineCacheSize];
bool gLineCached[kLineCacheSize];

// ---------------------------------------------------------------------------
// Fingerprint

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

void MixWord(uint64_t& h, uint64_t w) {
  h = (h ^ w) * kMultiplier;
  h ^= h >> 31;
}

void MixBytes(uint64_t& h, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    MixWord(h, w);
    p += 8;
    size -= 8;
  }
  uint64_t tail = size;
  for (size_t k = 0; k < size; ++k) tail = tail << 8 | p[k];
  MixWord(h, tail);
}

// Up to 12 coordinates (the first four atoms), mixed in four lanes that
// do not wait for each other, then into h: a third of the chain of
// multiplications one after another that mixing them into h would be.
void MixCoordinates(uint64_t& h, const double* p, size_t n) {
  uint64_t lanes[4] = {1, 2, 3, 4};
  for (size_t k = 0; k < n; ++k) {
    uint64_t w;
    std::memcpy(&w, p + k, sizeof w);
    MixWord(lanes[k & 3], w);
  }
  for (uint64_t lane : lanes) MixWord(h, lane);
}

template <class T>
void Mix(uint64_t& h, const T& value) {
  MixBytes(h, &value, sizeof value);
}

void MixSettings(uint64_t& h, const RibbonSettings& s) {
  for (const RGBColor& c : s.colors) {
    Mix(h, c.red);
    Mix(h, c.green);
    Mix(h, c.blue);
  }
  const float sizes[] = {s.helixWidth,       s.helixHeight,     s.helixArrowWidth, s.helixArrowHeight,
                         s.strandWidth,      s.strandHeight,    s.strandArrowWidth, s.strandArrowHeight,
                         s.coilWidth,        s.coilHeight};
  Mix(h, sizes);
  const uint16_t counts[] = {s.quality, s.strandCount, s.motionStrandCount, s.helixShape, s.strandShape, s.coilShape};
  Mix(h, counts);
  const uint8_t switches[] = {s.solid, s.solidInMotion, s.helixArrow, s.strandArrow};
  Mix(h, switches);
  Mix(h, s.useColor);
}

uint64_t Fingerprint(int layer, bool solid) {
  uint64_t h = solid ? 0x51D : 0xF1A7;
  const RibbonSettings& s = *gRibbonSettings;
  MixSettings(h, s);
  if (!solid) {  // the lines drawn: fewer during a drag
    const int total = std::min<int>(s.strandCount, kMaxRibbonLines);
    Mix(h, gInMotion ? std::min<int>(total, s.motionStrandCount) : total);
  }
  Mix(h, Color2Index(gBackgroundColor));
  Mix(h, gColorIndices.empty() ? int32_t{-1} : gColorIndices[0]);
  Mix(h, gSlabOn);
  if (gSlabOn) {
    Mix(h, gViewFrame.m);
    Mix(h, gSlabNear);
    Mix(h, gSlabFar);
  }
  const LayerRecord& record = gLayer[layer];
  Mix(h, record.groups.size());
  for (size_t i = 0; i < record.groups.size(); ++i) {
    const GroupRecord* g = GroupFetchingAhead(record.groups, i, true);
    if (!g) {
      MixWord(h, 0);
      continue;
    }
    MixWord(h, uint64_t{g->flags} << 32 | static_cast<uint32_t>(g->ribbonColor));
    MixWord(h, uint64_t{static_cast<unsigned char>(g->code)} << 32 | static_cast<uint32_t>(g->atomCount));
    const size_t n = std::min<size_t>(g->coords.size(), 12);
    MixWord(h, n);
    MixCoordinates(h, g->coords.data(), n);
  }
  return h;
}

// ---------------------------------------------------------------------------
// Capture

uint32_t PackColor(const float c[3]) {
  uint8_t bytes[4];
  for (int k = 0; k < 3; ++k)
    bytes[k] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(c[k], 0.0f), 1.0f) * 255.0f));
  bytes[3] = 255;
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void ToFloats(const double* p, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p[k]);
}

uint32_t PutLineVertex(const LineVertex& v) {
  uint64_t h = 0;
  MixBytes(h, &v, sizeof v);
  const size_t slot = h % kLineCacheSize;
  if (gLineCached[slot] && std::memcmp(&gLines[gLineCache[slot]], &v, sizeof v) == 0) return gLineCache[slot];
  const uint32_t index = static_cast<uint32_t>(gLines.size());
  gLines.push_back(v);
  gLineCache[slot] = index;
  gLineCached[slot] = true;
  return index;
}

// The flat ribbon's lines are never dashed. A line from a point to itself
// lights no pixel (a line's pixels are those whose centre diamond it
// leaves), and the renderer would still set it up: it is left out. The
// line joining a residue's spline lines to the next residue's is one such
// wherever the spline runs on without a break, a quarter of all the lines.
void CaptureLine(const double a[3], const double b[3], int /*dashed*/) {
  if (!AtomHasPosition(a) || !AtomHasPosition(b)) return;
  LineVertex start{}, end{};
  ToFloats(a, start.p);
  ToFloats(b, end.p);
  if (std::memcmp(start.p, end.p, sizeof start.p) == 0) return;
  float c[3];
  IndexToGlColor(gCurrentColorIndex, c);
  start.color = end.color = PackColor(c);
  gIndices.push_back(PutLineVertex(start));
  gIndices.push_back(PutLineVertex(end));
}

// Facets 3 to 6 are the top, 2 and 7 the sides, the rest the bottom.
int FacetPart(int facet) {
  if (facet >= 3 && facet <= 6) return 0;
  if (facet == 2 || facet == 7) return 1;
  return 2;
}

// The 20 corners of a ring as the facets use them: 0-9 point i with its
// after-normal (the first corner of facet i), 10-19 point i with its
// before-normal (the second corner of facet i - 1), each in its facet's
// colour. Where both normals and colours of a point are the same (round
// profiles, the flat sides of others) the two corners are one vertex. The
// last ring stored is used again when it comes again alike.
void PutRing(const RibbonRing& ring, const uint32_t partColors[3], uint32_t out[20]) {
  SolidVertex v[20];
  for (int i = 0; i < 10; ++i) {
    ToFloats(ring.P(i), v[i].p);
    ToFloats(ring.F(i), v[i].n);
    v[i].color = partColors[FacetPart(i)];
    ToFloats(ring.P(i), v[10 + i].p);
    ToFloats(ring.B(i), v[10 + i].n);
    v[10 + i].color = partColors[FacetPart((i + 9) % 10)];
  }
  if (gHaveLastRing && std::memcmp(v, gLastRing, sizeof v) == 0) {
    std::memcpy(out, gLastRingIndices, sizeof gLastRingIndices);
    return;
  }
  for (int i = 0; i < 10; ++i) {
    out[i] = static_cast<uint32_t>(gVertices.size());
    gVertices.push_back(v[i]);
  }
  for (int i = 0; i < 10; ++i) {
    if (std::memcmp(&v[10 + i], &v[i], sizeof v[i]) == 0) {
      out[10 + i] = out[i];
    } else {
      out[10 + i] = static_cast<uint32_t>(gVertices.size());
      gVertices.push_back(v[10 + i]);
    }
  }
  std::memcpy(gLastRing, v, sizeof v);
  std::memcpy(gLastRingIndices, out, sizeof gLastRingIndices);
  gHaveLastRing = true;
}

void Subtract(const float a[3], const float b[3], float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

void CrossProduct(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void PutTriangle(uint32_t i0, uint32_t i1, uint32_t i2) {
  const uint32_t corners[3] = {i0, i1, i2};
  gIndices.insert(gIndices.end(), corners, corners + 3);
}

void CaptureTube(const RibbonRing& a, const RibbonRing& b, int structureClass) {
  uint32_t colors[3];
  for (int part = 0; part < 3; ++part) {
    float c[3];
    RibbonFaceColor(structureClass, part, c);
    colors[part] = PackColor(c);
  }
  uint32_t ia[20], ib[20];
  PutRing(a, colors, ia);
  PutRing(b, colors, ib);
  for (int i = 0; i < 10; ++i) {
    const int j = (i + 1) % 10;
    PutTriangle(ia[i], ia[10 + j], ib[10 + j]);
    PutTriangle(ib[10 + j], ib[i], ia[i]);
  }
}

void CaptureCap(const RibbonRing& ring, int structureClass, int isEnd) {
  float c[3];
  RibbonFaceColor(structureClass, 1, c);
  SolidVertex v{};
  v.color = PackColor(c);
  ToFloats(isEnd ? ring.F(10) : ring.B(10), v.n);
  const uint32_t base = static_cast<uint32_t>(gVertices.size());
  ToFloats(ring.P(10), v.p);
  gVertices.push_back(v);
  for (int i = 0; i < 10; ++i) {
    ToFloats(ring.P(i), v.p);
    gVertices.push_back(v);
  }
  // The facets of a tube run clockwise seen from outside; the caps are
  // turned to run so too: seen from the side the cap faces (along the
  // ring's direction of travel, (P5 - P10) x (P11 - P10), at the end of a
  // tube, against it at the start).
  float centre[3], up[3], side[3], travel[3], first[3], second[3], turn[3];
  ToFloats(ring.P(10), centre);
  ToFloats(ring.P(5), up);
  ToFloats(ring.P(11), side);
  Subtract(up, centre, up);
  Subtract(side, centre, side);
  CrossProduct(up, side, travel);
  ToFloats(ring.P(0), first);
  ToFloats(ring.P(1), second);
  Subtract(first, centre, first);
  Subtract(second, centre, second);
  CrossProduct(first, second, turn);
  const float along = turn[0] * travel[0] + turn[1] * travel[1] + turn[2] * travel[2];
  const bool reverse = isEnd ? along > 0 : along < 0;
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t a = base + 1 + i, b = base + 1 + (i + 1) % 10;
    if (reverse) PutTriangle(base, b, a);
    else PutTriangle(base, a, b);
  }
}

template <class T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

void Upload(GLenum target, GLuint& buffer, const void* data, size_t bytes) {
  if (buffer == 0) gl.GenBuffers(1, &buffer);
  gl.BindBuffer(target, buffer);
  gl.BufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  gl.BindBuffer(target, 0);
  ++gSceneBufferUploads;
  gSceneBufferUploadBytes += bytes;
}

void Build(int layer, bool solid, Mesh& mesh) {
  SceneBackEnd capture;
  capture.line = CaptureLine;
  capture.ribbonTube = CaptureTube;
  capture.ribbonCap = CaptureCap;
  const SceneBackEnd saved = SetSceneBackEnd(kTargetOpenGL, capture);
  const uint8_t savedModelPoints = gEmitModelPoints;
  const int32_t savedColor = gCurrentColorIndex;
  gEmitModelPoints = 1;
  gHaveLastRing = false;
  std::fill(std::begin(gLineCached), std::end(gLineCached), false);
  if (solid) BuildSolidRibbon(layer);
  else BuildFlatRibbon(layer);
  gEmitModelPoints = savedModelPoints;
  gCurrentColorIndex = savedColor;
  SetSceneBackEnd(kTargetOpenGL, saved);
  ++gRibbonBufferBuilds;

  if (solid) {
    mesh.vertices = gVertices.size();
    mesh.indices = gIndices.size();
    Upload(GL_ARRAY_BUFFER, mesh.vertexBuffer, gVertices.data(), gVertices.size() * sizeof(SolidVertex));
    Upload(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer, gIndices.data(), gIndices.size() * sizeof(uint32_t));
    mesh.bytes = gVertices.size() * sizeof(SolidVertex) + gIndices.size() * sizeof(uint32_t);
  } else {
    mesh.vertices = gLines.size();
    mesh.indices = gIndices.size();
    Upload(GL_ARRAY_BUFFER, mesh.vertexBuffer, gLines.data(), gLines.size() * sizeof(LineVertex));
    Upload(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer, gIndices.data(), gIndices.size() * sizeof(uint32_t));
    mesh.bytes = gLines.size() * sizeof(LineVertex) + gIndices.size() * sizeof(uint32_t);
  }
  if (gSlabOn) {
    // The slab makes a turn of the view a change: keep the room for the
    // next frame's build.
    gLines.clear();
    gVertices.clear();
    gIndices.clear();
  } else {
    Release(gLines);
    Release(gVertices);
    Release(gIndices);
  }
  mesh.built = true;
}

// ---------------------------------------------------------------------------
// Drawing


const ReferenceFrame& CurrentViewFrame() { return gViewFramePtr ? *gViewFramePtr : gViewFrame; }

// True when the model-view and projection matrices mirror the scene, so
// that a triangle counter-clockwise in the model is clockwise on the screen.
bool MirroredView() {
  float m[16], p[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                     m[8] * (m[1] * m[6] - m[5] * m[2]);
  return det * p[0] * p[5] < 0;
}

// The flat ribbon's lines from the bound vertex buffer, its vertex and
// colour arrays enabled.
void DrawLineElements(const Mesh& mesh) {
  glVertexPointer(3, GL_FLOAT, sizeof(LineVertex), reinterpret_cast<const void*>(offsetof(LineVertex, p)));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(LineVertex), reinterpret_cast<const void*>(offsetof(LineVertex, color)));
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
  glDrawElements(GL_LINES, static_cast<GLsizei>(mesh.indices), GL_UNSIGNED_INT, nullptr);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The flat ribbon through the ribbon-line program: with flat shading a
// line shows one colour, that of its second point lit there, which the
// program works out and hands on alone (the fixed pipeline's lighting
// carries more to the renderer's set-up of each line, the most of a frame
// of a million atoms). False, with nothing drawn, when the lines are
// smooth-shaded or the program does not build.
bool DrawFlatWithProgram(const Mesh& mesh, const ReferenceFrame& frame) {
  GLint shading = GL_SMOOTH;
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  if (shading != GL_FLAT) return false;
  SceneUniforms u;
  FrameAsGlMatrix(frame, u.view);
  EyeInViewSpace(u.eye);
  if (!UseSceneProgram(SceneProgram::kRibbonLines, u)) return false;
  gl.BindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  DrawLineElements(mesh);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  EndSceneProgram();
  return true;
}

void Draw(const Mesh& mesh, bool solid) {
  if (mesh.vertices == 0) return;
  const ReferenceFrame& frame = CurrentViewFrame();
  if (!solid && DrawFlatWithProgram(mesh, frame)) return;
  float view[16];
  FrameAsGlMatrix(frame, view);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(view);
  gl.BindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (solid) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SolidVertex), reinterpret_cast<const void*>(offsetof(SolidVertex, p)));
    glNormalPointer(GL_FLOAT, sizeof(SolidVertex), reinterpret_cast<const void*>(offsetof(SolidVertex, n)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SolidVertex), reinterpret_cast<const void*>(offsetof(SolidVertex, color)));
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    // The tube is closed: its faces turned away are hidden behind those
    // turned towards the eye, and the renderer need not set them up. The
    // faces run clockwise seen from outside.
    glCullFace(MirroredView() ? GL_BACK : GL_FRONT);
    glEnable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices), GL_UNSIGNED_INT, nullptr);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
  } else {
    // The immediate-mode lines carry the view-space normal (0, 1, 0): in
    // model space that is the view frame's y column (the normal matrix is
    // the inverse transpose).
    glNormal3f(static_cast<float>(frame.m[0][1]), static_cast<float>(frame.m[1][1]), static_cast<float>(frame.m[2][1]));
    DrawLineElements(mesh);
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  glPopMatrix();
}

// The OpenGL target still has its own line and ribbon back ends (a
// recording installed by someone else sees the primitives as before).
bool OwnBackEnds() {
  const SceneBackEnd current = GetSceneBackEnd(kTargetOpenGL);
  return current.line == DrawGlModelLine && current.ribbonTube == DrawRibbonSegmentFaces &&
         current.ribbonCap == DrawRibbonCap;
}

}  // namespace

bool DrawRibbonBuffers(int layer, bool solid) {
  if (layer < 0 || layer >= kMaxLayers || !gRibbonSettings || gOutputTarget != kTargetOpenGL) return false;
  if (!OwnBackEnds() || !SceneBuffersUsable()) return false;
  LayerRibbons& r = gRibbons[layer];
  Mesh& mesh = solid ? r.solid : r.flat;
  const uint64_t key = Fingerprint(layer, solid);
  if (!mesh.built || mesh.key != key) {
    Build(layer, solid, mesh);
    mesh.key = key;
  }
  // Keep the other kind only while it can still be asked for: the flat
  // ribbon stands in for a solid one during a drag unless solids are kept.
  const RibbonSettings& s = *gRibbonSettings;
  if (!solid && !s.solid) r.solid.Release();
  if (solid && s.solidInMotion) r.flat.Release();
  Draw(mesh, solid);
  return true;
}

void ReleaseRibbonBuffersFrom(int firstLayer) {
  for (int layer = firstLayer < 0 ? 0 : firstLayer; layer < kMaxLayers; ++layer) {
    gRibbons[layer].flat.Release();
    gRibbons[layer].solid.Release();
  }
}

void ReleaseRibbonBuffersOf(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  gRibbons[layer].flat.Release();
  gRibbons[layer].solid.Release();
}

void ForgetRibbonBuffers() {
  for (LayerRibbons& r : gRibbons) r = LayerRibbons{};
}

RibbonBufferCounts RibbonBufferCountsOf(int layer) {
  RibbonBufferCounts c;
  if (layer < 0 || layer >= kMaxLayers) return c;
  const LayerRibbons& r = gRibbons[layer];
  c.lines = r.flat.indices / 2;
  c.triangles = r.solid.indices / 3;
  c.bytes = r.flat.bytes + r.solid.bytes;
  return c;
}
