// The GLSL programs of view/gl_shaders.h.
//
// Lighting is the fixed pipeline's equation for the state the frame sets:
// directional lights (position w = 0, already in eye coordinates), colour
// material on ambient and diffuse, the material's specular and shininess,
// the light model's ambient, local viewer, no two-sided lighting, each
// component clamped to 1.
//
// The tessellated sphere the immediate mode draws has its poles on the view
// axis (it is only moved and scaled in view coordinates): vertex (i, j) of
// slices x stacks sits at angle theta_i = 2 pi i / slices from +y towards
// +x and rho_j = pi j / stacks from +z. Its quads between rings j and j + 1
// are flat-shaded with the normal of vertex (i + 1, j), the fan at +z with
// that of (i, 1), the fan at -z with that of (i + 1, stacks - 1). The tube
// turns +z onto the bond (about (d.y, -d.x, 0)); its slice i lies at
// (sin theta_i, cos theta_i) in the turned x-y plane, each quad flat-shaded
// with the normal of slice i + 1.
//
// Precision: the ray tests start from the pixel's point on the square in
// front of the primitive, a few Angstrom from it, not from the eye, so no
// large distances cancel in single precision.
#include "view/gl_shaders.h"

#include <cmath>
#include <cstdio>

#include "view/gl_functions.h"

namespace {

// Draws spheres, tubes and lines with shaders that reproduce the fixed pipeline's lighting,
// computing round shapes per pixel instead of from meshes. The sources are assembled per kind of
// primitive, number of lights and lighting space, and compiled on first need. UseSceneProgram
// reads camera, lights and material back from OpenGL, picks the matching program and sets its
// uniforms; the caller then draws and ends with EndSceneProgram. Spheres, tubes and bond lines
// fetch their data from a buffer texture by vertex number, while ribbon lines use ordinary vertex
// attributes. All of it but ForgetScenePrograms needs a current context.
const char* const kVersion = "#version 330 compatibility\n#extension GL_ARB_conservative_depth : enable\n";

// Goes into both stages, after the defines its #if lines test. A light behind the surface adds
// neither diffuse nor specular. DepthOf also stands in for clipping: a fragment that writes its
// own depth is not clipped again at that depth, so the caller must discard it on false. With the
// default depth range, z = 0 gives window depth 0.5.
const char* const kCommon = R"(
uniform mat4 uView;
uniform vec3 uEye;
uniform float uSlices;
uniform float uRadius;
uniform usamplerBuffer uData;
// The lighting, gathered from the GL state of the pass: the ambient of the
// light model and of every light that is on, and the lights that add a
// diffuse or specular part (their direction, diffuse colour, specular
// colour times the material's).
uniform vec3 uAmbient;
uniform vec3 uLightDirection[3];
uniform vec3 uLightDiffuse[3];
uniform vec3 uLightSpecular[3];
uniform float uShininess;
// EYE_SPACE_LIGHTING (set per program) 1: the lights' directions are in
// eye space, where normals and points are taken by the camera matrices (a
// camera that squashes the view); 0: they are in view space, for a camera
// that only turns and moves (the same lighting, less work per pixel).
// Rows z and w of the projection times the camera matrix: a view point's
// depth.
uniform vec4 uClipZ;
uniform vec4 uClipW;
const float kPi = 3.14159265358979;

// One light's diffuse and specular part.
vec3 LightPart(int i, vec3 color, vec3 n, vec3 toViewer) {
  vec3 l = uLightDirection[i];
  float nl = dot(n, l);
  float nh = max(dot(n, normalize(l + toViewer)), 0.0);
  return nl > 0.0 ? nl * uLightDiffuse[i] * color + pow(nh, uShininess) * uLightSpecular[i] : vec3(0.0);
}

// The lights are unrolled (LIGHT_COUNT is set per program): a loop over a
// uniform count costs the software renderer a quarter of a sphere pixel.
vec3 Lit(vec3 color, vec3 n, vec3 toViewer) {
  vec3 c = uAmbient * color;
#if LIGHT_COUNT > 0
  c += LightPart(0, color, n, toViewer);
#endif
#if LIGHT_COUNT > 1
  c += LightPart(1, color, n, toViewer);
#endif
#if LIGHT_COUNT > 2
  c += LightPart(2, color, n, toViewer);
#endif
  return min(c, vec3(1.0));
}

vec3 ToView(vec3 p) { return (uView * vec4(p, 1.0)).xyz; }


// Any unit vector across w.
vec3 Across(vec3 w) { return normalize(cross(w, abs(w.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0))); }

// Window depth of a view point; false when the near or far plane cuts it.
bool DepthOf(vec3 viewPoint, out float depth) {
  vec4 p = vec4(viewPoint, 1.0);
  float w = dot(uClipW, p);
  float z = dot(uClipZ, p) / w;
  depth = 0.5 * (gl_DepthRange.diff * z + gl_DepthRange.near + gl_DepthRange.far);
  return w > 0.0 && z >= -1.0 && z <= 1.0;
}

// The lit colour at a view point with a unit view-space normal.
vec3 ShadeColor(vec3 color, vec3 viewNormal, vec3 viewPoint) {
#if EYE_SPACE_LIGHTING
  vec4 eye = gl_ModelViewMatrix * vec4(viewPoint, 1.0);
  return Lit(color, normalize(gl_NormalMatrix * viewNormal), normalize(-eye.xyz));
#else
  return Lit(color, viewNormal, normalize(uEye - viewPoint));
#endif
}

vec4 Shade(vec3 color, vec3 viewNormal, vec3 viewPoint) { return vec4(ShadeColor(color, viewNormal, viewPoint), 1.0); }
)";

// The parts only vertex shaders have.
const char* const kVertexCommon = R"(
// The instance and the corner of this vertex (four per instance; lines
// two), and the instance's two texels.
int Instance() { return gl_VertexID >> 2; }
int Corner() { return gl_VertexID & 3; }
uvec4 Texel(int instance, int k) { return texelFetch(uData, 2 * instance + k); }
vec3 Color(uint word) {
  return vec3(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u)) / 255.0;
}

// Quad corner k (0..3, counter-clockwise) as signs.
vec2 CornerSigns(int k) { return vec2(k == 0 || k == 3 ? -1.0 : 1.0, k < 2 ? -1.0 : 1.0); }
)";

// ---------------------------------------------------------------------------
const char* const kLineVertex = R"(
out float vAlong;          // 0 at a, 1 at b
out vec3 vLitA;            // the colours of both halves, lit here
out vec3 vLitB;
void main() {
  int instance = gl_VertexID >> 1;
  bool atEnd = (gl_VertexID & 1) != 0;
  uvec4 t0 = Texel(instance, 0), t1 = Texel(instance, 1);
  vec3 p = ToView(uintBitsToFloat(atEnd ? t1.xyz : t0.xyz));
  vLitA = ShadeColor(Color(t0.w), vec3(0.0, 0.0, 1.0), p);
  vLitB = ShadeColor(Color(t1.w), vec3(0.0, 0.0, 1.0), p);
  vAlong = atEnd ? 1.0 : 0.0;
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
)";

// Both vertices carry both colours, so interpolation blends only the lighting between the ends and
// never one atom's colour into the other's. The change at 0.5 is therefore a sharp step.
const char* const kLineFragment = R"(
in float vAlong;
in vec3 vLitA;
in vec3 vLitB;
void main() { gl_FragColor = vec4(vAlong < 0.5 ? vLitA : vLitB, 1.0); }
)";

// ---------------------------------------------------------------------------
const char* const kRibbonLineVertex = R"(
flat out vec3 vLit;        // the colour of a line ending here
void main() {
  vec3 p = ToView(gl_Vertex.xyz);
  vLit = ShadeColor(gl_Color.rgb, vec3(0.0, 1.0, 0.0), p);
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
)";

// A flat input is not interpolated: by OpenGL's default rule the line's last vertex gives the
// colour of the whole line.
const char* const kRibbonLineFragment = R"(
flat in vec3 vLit;
void main() { gl_FragColor = vec4(vLit, 1.0); }
)";

// ---------------------------------------------------------------------------
const char* const kSphereVertex = R"(
out vec3 vOffset;          // the square's point, from the centre
flat out vec3 vEye;        // the eye, from the centre
flat out vec3 vCentre;
flat out float vRadius;
flat out vec3 vColor;
void main() {
  uvec4 t0 = Texel(Instance(), 0), t1 = Texel(Instance(), 1);
  vec3 c = ToView(uintBitsToFloat(t0.xyz));
  float r = uintBitsToFloat(t0.w);
  vCentre = c;
  vRadius = r;
  vColor = Color(t1.x);
  vEye = uEye - c;
  float d = length(vEye);
  vOffset = vec3(0.0);
  if (!(r > 0.0) || !(d > 1.001 * r)) {  // no sphere, or the eye inside it
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  vec3 w = -vEye / d;
  vec3 u = Across(w);
  vec3 v = cross(w, u);
  // The square touches the sphere at its point nearest the eye, so every
  // pixel's depth on the sphere is at or behind the square's (the
  // renderer can then drop pixels hidden behind what is drawn before
  // running the shader); the cone from the eye that touches the sphere
  // meets that plane in a circle of radius h.
  float h = 1.02 * (d - r) * r / sqrt(d * d - r * r);
  vec2 s = CornerSigns(Corner());
  vOffset = h * (s.x * u + s.y * v) - r * w;
  gl_Position = gl_ModelViewProjectionMatrix * vec4(c + vOffset, 1.0);
}
)";

// The depth_greater promise holds only while the vertex shader keeps its square in front of the
// sphere; a square moved back would break it. The hit is the ray's closest point to the centre,
// moved back towards the eye: with radius 2 and a ray passing at 1.2, by sqrt(4 - 1.44) = 1.6.
// FacetNormal uses one count for slices and stacks. With 12, a point at rho 40 and theta 100
// degrees lies in ring 2, slice 3, and gets the normal at 30 and 120 degrees. A count of 0 keeps
// the smooth normal.
const char* const kSphereFragment = R"(
layout(depth_greater) out float gl_FragDepth;
in vec3 vOffset;
flat in vec3 vEye;
flat in vec3 vCentre;
flat in float vRadius;
flat in vec3 vColor;

vec3 FacetNormal(vec3 n, float slices) {
  float rho = acos(clamp(n.z, -1.0, 1.0));
  float theta = atan(n.x, n.y);
  if (theta < 0.0) theta += 2.0 * kPi;
  float dRho = kPi / slices, dTheta = 2.0 * kPi / slices;
  float j = min(floor(rho / dRho), slices - 1.0);
  float i = min(floor(theta / dTheta), slices - 1.0);
  float r, t;
  if (j < 0.5) {
    r = dRho;
    t = i * dTheta;
  } else if (j > slices - 1.5) {
    r = (slices - 1.0) * dRho;
    t = (i + 1.0) * dTheta;
  } else {
    r = j * dRho;
    t = (i + 1.0) * dTheta;
  }
  return vec3(sin(t) * sin(r), cos(t) * sin(r), cos(r));
}

void main() {
  vec3 dir = normalize(vOffset - vEye);
  // The ray through the pixel, from the square: p = vOffset + t dir.
  float b = dot(dir, vOffset);
  vec3 closest = vOffset - b * dir;
  float disc = vRadius * vRadius - dot(closest, closest);
  if (disc < 0.0) discard;
  vec3 hit = closest - sqrt(disc) * dir;  // relative to the centre
  float depth;
  if (!DepthOf(vCentre + hit, depth)) discard;
  vec3 n = hit / vRadius;
  if (uSlices > 0.0) n = FacetNormal(n, uSlices);
  gl_FragColor = Shade(vColor, n, vCentre + hit);
  gl_FragDepth = depth;
}
)";

// ---------------------------------------------------------------------------
const char* const kCylinderVertex = R"(
out vec3 vPoint;           // the square's point, from the start
flat out vec3 vEye;        // the eye, from the start
flat out vec3 vStart;
flat out vec3 vAxis;       // unit, start to end
flat out float vLength;
flat out float vRadius;
flat out vec3 vColorA;
flat out vec3 vColorB;
flat out vec3 vFacetX;     // the tube's own x and y after its turn
flat out vec3 vFacetY;

void Hide() {
  gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
  vPoint = vec3(0.0);
}

void main() {
  uvec4 t0 = Texel(Instance(), 0), t1 = Texel(Instance(), 1);
  vec3 a = ToView(uintBitsToFloat(t0.xyz));
  vec3 b = ToView(uintBitsToFloat(t1.xyz));
  float r = uRadius;
  vec3 axis = b - a;
  float len = length(axis);
  vStart = a;
  vLength = len;
  vRadius = r;
  vColorA = Color(t0.w);
  vColorB = Color(t1.w);
  vEye = uEye - a;
  vAxis = len > 0.0 ? axis / len : vec3(0.0, 0.0, 1.0);
  // The immediate-mode tube's frame: +z turned onto the axis about
  // k = (d.y, -d.x, 0) by the angle whose cosine is d.z and whose sine is
  // -|k| (Rodrigues' formula, without trigonometry).
  vec3 d = vAxis;
  vec3 k = vec3(d.y, -d.x, 0.0);
  float kl = length(k);
  k = kl > 0.0 ? k / kl : vec3(1.0, 0.0, 0.0);
  float ca = d.z, sa = -kl;
  vFacetX = vec3(1.0, 0.0, 0.0) * ca + cross(k, vec3(1.0, 0.0, 0.0)) * sa + k * k.x * (1.0 - ca);
  vFacetY = vec3(0.0, 1.0, 0.0) * ca + cross(k, vec3(0.0, 1.0, 0.0)) * sa + k * k.y * (1.0 - ca);
  if (!(len > 0.0) || !(r > 0.0)) {
    Hide();
    return;
  }
  // A square facing the eye, in front of the whole tube (so pixels on the
  // tube lie at or behind it, as for spheres), holding the projections of
  // both end circles.
  vec3 m = 0.5 * (a + b);
  vec3 w = normalize(m - uEye);
  float za = dot(a - uEye, w), zb = dot(b - uEye, w);
  float dm = min(za, zb) - r;
  if (dm < 1e-3 * (za + zb)) {  // the tube reaches the eye
    Hide();
    return;
  }
  vec3 pa = uEye + (a - uEye) * (dm / za);
  vec3 pb = uEye + (b - uEye) * (dm / zb);
  float ra = r * dm / (za - r) * (1.0 + length(a - uEye) / za);
  float rb = r * dm / (zb - r) * (1.0 + length(b - uEye) / zb);
  vec3 u = pb - pa;
  float lu = length(u);
  u = lu > 1e-6 * dm ? u / lu : Across(w);
  vec3 v = cross(w, u);
  float h = max(ra, rb);
  vec2 s = CornerSigns(Corner());
  vec3 p = (s.x < 0.0 ? pa - ra * u : pb + rb * u) + s.y * h * v;
  vPoint = p - a;
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
}
)";

// Removing the parts along the axis leaves a quadratic for an endless tube; A near 0 means a ray
// along the axis, which is dropped. The nearer root is tried first. If it lies past an end, the
// farther one shows the inner wall, still with the outward normal. The bond changes colour at half
// length: with length 3, a hit at 1.4 takes colour A. With 8 slices each facet spans 45 degrees,
// so an angle of 100 falls in slice 2 and gets the normal at 135.
const char* const kCylinderFragment = R"(
layout(depth_greater) out float gl_FragDepth;
in vec3 vPoint;
flat in vec3 vEye;
flat in vec3 vStart;
flat in vec3 vAxis;
flat in float vLength;
flat in float vRadius;
flat in vec3 vColorA;
flat in vec3 vColorB;
flat in vec3 vFacetX;
flat in vec3 vFacetY;

void main() {
  vec3 dir = normalize(vPoint - vEye);
  float dd = dot(dir, vAxis), od = dot(vPoint, vAxis);
  vec3 dp = dir - dd * vAxis, op = vPoint - od * vAxis;
  float A = dot(dp, dp), B = dot(dp, op), C = dot(op, op) - vRadius * vRadius;
  float disc = B * B - A * C;
  if (A < 1e-8 || disc < 0.0) discard;
  float root = sqrt(disc);
  float t = (-B - root) / A;
  float s = od + t * dd;
  if (s < 0.0 || s > vLength) {  // past an open end: the inside of the tube
    t = (-B + root) / A;
    s = od + t * dd;
    if (s < 0.0 || s > vLength) discard;
  }
  vec3 hit = vPoint + t * dir;
  float depth;
  if (!DepthOf(vStart + hit, depth)) discard;
  vec3 n = (hit - s * vAxis) / vRadius;
  if (uSlices > 0.0) {
    float phi = atan(dot(n, vFacetX), dot(n, vFacetY));
    if (phi < 0.0) phi += 2.0 * kPi;
    float step = 2.0 * kPi / uSlices;
    float facet = (min(floor(phi / step), uSlices - 1.0) + 1.0) * step;
    n = sin(facet) * vFacetX + cos(facet) * vFacetY;
  }
  gl_FragColor = Shade(s < 0.5 * vLength ? vColorA : vColorB, n, vStart + hit);
  gl_FragDepth = depth;
}
)";

// An id of 0 means not built. A location stays -1 when the linked program does not use that
// uniform, as with the radius for lines, and OpenGL ignores values set at -1. That lets
// UseSceneProgram set the same list for every kind.
struct Program {
  GLuint id = 0;
  GLint view = -1, eye = -1, slices = -1, radius = -1, data = -1;
  GLint ambient = -1, direction = -1, diffuse = -1, specular = -1, shininess = -1;
  GLint clipZ = -1, clipW = -1;
};

// Per kind (lines, spheres, cylinders, ribbon lines), count of lights
// (0..3) and space of the lighting (view, eye); built when first used.
Program gPrograms[4][4][2];
// Covers only the three programs BuildScenePrograms asks for; other variants are tracked by their
// own id.
bool gBuilt = false;
// Remembers a failed build, so that later calls return at once instead of compiling again, until
// ForgetScenePrograms clears it.
bool gFailed = false;
// Lets only the first compile or link log through to stderr. ForgetScenePrograms does not reset
// it.
bool gReported = false;

// Returns a shader the caller has to delete, or 0 when compiling fails.
GLuint Compile(GLenum kind, const char* body, int lights, int eyeSpace) {
  const GLuint shader = gl.CreateShader(kind);
  // With one-digit values the two lines take 51 characters and a terminator, so 80 is enough;
  // longer defines need a larger buffer.
  char defines[80];
  std::snprintf(defines, sizeof defines, "#define LIGHT_COUNT %d\n#define EYE_SPACE_LIGHTING %d\n", lights, eyeSpace);
  // The order matters: #version has to come first, the defines before the common part that tests
  // them, and the helpers before the body that calls them. The fragment stage gets an empty fourth
  // part because the vertex helpers read gl_VertexID, which it does not have.
  const char* parts[5] = {kVersion, defines, kCommon, kind == GL_VERTEX_SHADER ? kVertexCommon : "", body};
  // The null length array tells OpenGL that each part ends at its terminator.
  gl.ShaderSource(shader, 5, parts, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    if (!gReported) std::fprintf(stderr, "3D view shader: %s\n", log);
    gReported = true;
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// Fills in the program only after a successful link, so a failure leaves id at 0 and ProgramFor
// returns null.
bool Link(Program& program, const char* vertex, const char* fragment, int lights, int eyeSpace) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, lights, eyeSpace);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, lights, eyeSpace);
  if (!vs || !fs) return false;
  const GLuint id = gl.CreateProgram();
  gl.AttachShader(id, vs);
  gl.AttachShader(id, fs);
  gl.LinkProgram(id);
  // Deleting an attached shader only marks it; it goes away with the program, so nobody has to
  // keep the two numbers.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(id, sizeof log - 1, nullptr, log);
    if (!gReported) std::fprintf(stderr, "3D view shader program: %s\n", log);
    gReported = true;
    gl.DeleteProgram(id);
    return false;
  }
  program.id = id;
  // Locations are fixed by the link, so they are looked up once here and not on each pass.
  program.view = gl.GetUniformLocation(id, "uView");
  program.eye = gl.GetUniformLocation(id, "uEye");
  program.ambient = gl.GetUniformLocation(id, "uAmbient");
  program.direction = gl.GetUniformLocation(id, "uLightDirection");
  program.diffuse = gl.GetUniformLocation(id, "uLightDiffuse");
  program.specular = gl.GetUniformLocation(id, "uLightSpecular");
  program.shininess = gl.GetUniformLocation(id, "uShininess");
  program.clipZ = gl.GetUniformLocation(id, "uClipZ");
  program.clipW = gl.GetUniformLocation(id, "uClipW");
  program.slices = gl.GetUniformLocation(id, "uSlices");
  program.radius = gl.GetUniformLocation(id, "uRadius");
  program.data = gl.GetUniformLocation(id, "uData");
  return true;
}

// The row is the kind: UseSceneProgram casts SceneProgram to this index, and gPrograms uses the
// same one. Rows and enum values have to change together.
const char* const kSources[4][2] = {{kLineVertex, kLineFragment},
                                    {kSphereVertex, kSphereFragment},
                                    {kCylinderVertex, kCylinderFragment},
                                    {kRibbonLineVertex, kRibbonLineFragment}};

// The program of a kind, light count and lighting space, built if needed;
// null when it does not build.
const Program* ProgramFor(int kind, int lights, int eyeSpace) {
  // The indices are not checked: kind and lights must be 0 to 3, eyeSpace 0 or 1.
  Program& p = gPrograms[kind][lights][eyeSpace];
  if (p.id == 0 && !Link(p, kSources[kind][0], kSources[kind][1], lights, eyeSpace)) return nullptr;
  return &p;
}

}  // namespace

// Tells the caller whether shaders can be used at all. The answer is kept, so repeated calls are
// cheap. It tries lines, spheres and cylinders with one light in view space and stops at the first
// that fails; ribbon lines have no say in it.
bool BuildScenePrograms() {
  if (gBuilt) return true;
  if (gFailed) return false;
  // The common case now; the others when a pass needs them.
  gBuilt = ProgramFor(0, 1, 0) && ProgramFor(1, 1, 0) && ProgramFor(2, 1, 0);
  gFailed = !gBuilt;
  return gBuilt;
}

// Makes no OpenGL call: it drops the program numbers without deleting the programs. Clearing both
// flags lets BuildScenePrograms try again.
void ForgetScenePrograms() {
  for (auto& kind : gPrograms)
    for (auto& lights : kind)
      for (Program& p : lights) p = Program{};
  gBuilt = false;
  gFailed = false;
}

// Call it once camera, lights and material are set for the pass, since later changes reach the
// shader only through another call. On true the program stays bound until EndSceneProgram; on
// false none is bound and the caller has to draw another way.
bool UseSceneProgram(SceneProgram which, const SceneUniforms& u) {
  // The camera as GL holds it (column-major): depth rows of projection x
  // model-view, and whether the model-view only turns and moves.
  double mv[16], pr[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  float clip[2][4];
  // Only the rows for z and w are needed, as the fragment shaders compute nothing but depth from
  // them.
  for (int row = 2; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double sum = 0;
      // Element (row, col) of a column-major matrix sits at col * 4 + row. With a usual
      // perspective projection and a camera moved by -50 along z, the w row becomes (0, 0, -1,
      // 50), so a view point at z = 10 gets w = 40.
      for (int k = 0; k < 4; ++k) sum += pr[k * 4 + row] * mv[col * 4 + k];
      clip[row - 2][col] = static_cast<float>(sum);
    }
  // Compares the dot products of the first three columns with the identity: each must have length
  // 1 and be at right angles to the others. A camera that halves y gives 0.25 instead of 1 and
  // switches the lighting to eye space.
  bool rigid = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += mv[i * 4 + k] * mv[j * 4 + k];
      rigid = rigid && std::fabs(dot - (i == j ? 1.0 : 0.0)) < 1e-9;
    }

  // The fixed pipeline's lighting state, read back as the frame left it.
  float ambient[4], materialSpecular[4], shininess = 0;
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  float direction[9] = {}, diffuse[9] = {}, specular[9] = {};
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    // The light constants are consecutive by definition, so adding the index is valid.
    const GLenum light = GL_LIGHT0 + i;
    if (!glIsEnabled(light)) continue;
    float a[4], d[4], s[4], position[4];
    glGetLightfv(light, GL_AMBIENT, a);
    glGetLightfv(light, GL_DIFFUSE, d);
    glGetLightfv(light, GL_SPECULAR, s);
    glGetLightfv(light, GL_POSITION, position);  // in eye coordinates; w = 0: a direction
    // Added before the checks below can skip the light, so one with nothing but ambient still
    // brightens the scene without taking a slot. A model ambient of 0.2 and a light's 0.1 give
    // 0.3.
    for (int k = 0; k < 3; ++k) ambient[k] += a[k];
    double l[3] = {position[0], position[1], position[2]};
    if (rigid) {  // into view space: the transpose of the camera's turn
      // Each component is the dot product of a camera column with the light's direction. The
      // transpose undoes the camera only if it is a pure turn, hence the condition. With column 0
      // = (0, 0, -1) and column 2 = (1, 0, 0), a light along eye +z comes out along view -x.
      for (int k = 0; k < 3; ++k) l[k] = mv[k * 4] * position[0] + mv[k * 4 + 1] * position[1] + mv[k * 4 + 2] * position[2];
    }
    const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const bool adds = d[0] != 0 || d[1] != 0 || d[2] != 0 || s[0] != 0 || s[1] != 0 || s[2] != 0;
    // A light without diffuse and specular, or without a direction, would add nothing per pixel.
    // Leaving it out allows a program with fewer lights and avoids a division by zero.
    if (!adds || !(length > 0)) continue;
    for (int k = 0; k < 3; ++k) {
      // Slots are filled without gaps because the shader reads only the first LIGHT_COUNT entries.
      // If lights 0 and 2 are on, light 2 goes to slot 1, starting at element 3.
      direction[3 * count + k] = static_cast<float>(l[k] / length);
      diffuse[3 * count + k] = d[k];
      // The material's specular is multiplied in here, once per pass. The diffuse is sent as it
      // is, since the shader multiplies it by the primitive's own colour.
      specular[3 * count + k] = s[k] * materialSpecular[k];
    }
    ++count;
  }
  // At most three lights are counted, which keeps the index within gPrograms.
  const Program* built = ProgramFor(static_cast<int>(which), count, rigid ? 0 : 1);
  if (!built) {
    // Unbinds whatever program was in use, so that drawing after a failure goes through the fixed
    // pipeline.
    gl.UseProgram(0);
    return false;
  }
  const Program& p = *built;
  gl.UseProgram(p.id);
  // GL_FALSE means no transposing: u.view has to be column-major already.
  gl.UniformMatrix4fv(p.view, 1, GL_FALSE, u.view);
  gl.Uniform3f(p.eye, u.eye[0], u.eye[1], u.eye[2]);
  gl.Uniform1f(p.slices, static_cast<float>(u.slices));
  gl.Uniform1f(p.radius, u.radius);
  // A sampler uniform holds a texture unit, not a texture: the buffer texture with the instance
  // data must be bound to unit 0 when the caller draws.
  gl.Uniform1i(p.data, 0);
  gl.Uniform4f(p.clipZ, clip[0][0], clip[0][1], clip[0][2], clip[0][3]);
  gl.Uniform4f(p.clipW, clip[1][0], clip[1][1], clip[1][2], clip[1][3]);
  gl.Uniform3f(p.ambient, ambient[0], ambient[1], ambient[2]);
  // All three slots are sent whatever the count. Unfilled ones are zero, and OpenGL ignores
  // elements beyond the array size the program kept.
  gl.Uniform3fv(p.direction, 3, direction);
  gl.Uniform3fv(p.diffuse, 3, diffuse);
  gl.Uniform3fv(p.specular, 3, specular);
  gl.Uniform1f(p.shininess, shininess);
  return true;
}

// Binding program 0 hands drawing back to the fixed pipeline; the uniforms stay stored in the
// program.
void EndSceneProgram() { gl.UseProgram(0); }
