// The OpenGL back end draws where and in the colour the scene asks, on a
// real GLX context (Mesa under Xvfb): a bond as a line in line mode, a bond
// turned onto its axis in solid mode (also one along the view axis), and an
// atom sphere in its element colour. The display lists stand in for the
// frame's: the bond cylinder is a thin box along z, the sphere a small
// square.
#include "view/gl_primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/scene_primitives.h"
#include "view/support_scene.h"
#include "view/surface_display.h"

// Xlib's macros (None, Bool, ...) last, after every header that could use
// those words.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

constexpr int kSize = 64;

class GlPrimitives : public ::testing::Test {
 protected:
  Display* display_ = nullptr;
  Window window_ = 0;
  GLXContext context_ = nullptr;

  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "cannot open the X display";
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
    ASSERT_NE(visual, nullptr);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(display_, RootWindow(display_, visual->screen), visual->visual, AllocNone);
    window_ = XCreateWindow(display_, RootWindow(display_, visual->screen), 0, 0, kSize, kSize, 0, visual->depth,
                            InputOutput, visual->visual, CWColormap, &wa);
    context_ = glXCreateContext(display_, visual, nullptr, True);
    XFree(visual);
    ASSERT_NE(context_, nullptr);
    XMapWindow(display_, window_);
    XSync(display_, False);
    ASSERT_TRUE(glXMakeCurrent(display_, window_, context_));
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glLineWidth(3);
    // List 1: bond box of half-width 0.15 from z 0 to 1; list 2: atom square.
    glNewList(kBondCylinderList, GL_COMPILE);
    glBegin(GL_QUADS);
    glVertex3d(-0.15, 0, 0);
    glVertex3d(0.15, 0, 0);
    glVertex3d(0.15, 0, 1);
    glVertex3d(-0.15, 0, 1);
    glVertex3d(0, -0.15, 0);
    glVertex3d(0, 0.15, 0);
    glVertex3d(0, 0.15, 1);
    glVertex3d(0, -0.15, 1);
    glEnd();
    glEndList();
    glNewList(kAtomSphereList, GL_COMPILE);
    glBegin(GL_QUADS);
    glVertex3d(-0.2, -0.2, 0);
    glVertex3d(0.2, -0.2, 0);
    glVertex3d(0.2, 0.2, 0);
    glVertex3d(-0.2, 0.2, 0);
    glEnd();
    glEndList();
    ResetSceneState();
    gBackgroundIndex = Color2Index(gBackgroundColor);
  }

  void TearDown() override {
    if (context_) {
      glXMakeCurrent(display_, None, nullptr);
      glXDestroyContext(display_, context_);
    }
    if (window_) XDestroyWindow(display_, window_);
    if (display_) XCloseDisplay(display_);
  }

  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The colour at view point (x, y), read from the back buffer.
  RGBColor PixelAt(double x, double y) {
    glFinish();
    glReadBuffer(GL_BACK);
    unsigned char rgb[3];
    const int px = static_cast<int>((x + 2) / 4 * kSize);
    const int py = static_cast<int>((y + 2) / 4 * kSize);
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return RGBColor{static_cast<uint16_t>(rgb[0] * 257), static_cast<uint16_t>(rgb[1] * 257),
                    static_cast<uint16_t>(rgb[2] * 257)};
  }
};

TEST_F(GlPrimitives, LineModeBondIsALineInTheGroupColour) {
  gRender3D = 0;
  SetGlColorFromIndex(Color2Index(RGBColor{65535, 0, 0}));
  Clear();
  const double a[3] = {-1.5, 0.3, 0}, b[3] = {1.5, 0.3, 0};
  DrawGlCylinder(a, b);
  EXPECT_EQ(PixelAt(0, 0.3), (RGBColor{65535, 0, 0}));
  EXPECT_EQ(PixelAt(0, -1), (RGBColor{0, 0, 0}));
}

TEST_F(GlPrimitives, SolidBondIsTurnedOntoItsAxis) {
  gRender3D = 1;
  SetGlColorFromIndex(Color2Index(RGBColor{0, 65535, 0}));
  struct Case {
    double a[3], b[3];
    double onX, onY, offX, offY;
  };
  const Case cases[] = {
      {{0, -1.5, 0}, {0, 1.5, 0}, 0, 1, 1, 0},        // along y
      {{-1.5, 0, 0}, {1.5, 0, 0}, 1, 0, 0, 1},        // along x
      {{-1, -1, 0}, {1, 1, 0}, 0.5, 0.5, 0.5, -0.5},  // diagonal
  };
  for (const Case& c : cases) {
    Clear();
    DrawGlCylinder(c.a, c.b);
    EXPECT_EQ(PixelAt(c.onX, c.onY), (RGBColor{0, 65535, 0})) << c.onX << "," << c.onY;
    EXPECT_EQ(PixelAt(c.offX, c.offY), (RGBColor{0, 0, 0}));
  }
  // A bond along the view axis draws its cross-section and no NaN.
  Clear();
  const double a[3] = {1, 1, -1}, b[3] = {1, 1, 1};
  DrawGlCylinder(a, b);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  for (double v : m) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(GlPrimitives, SphereByElementTakesTheElementColour) {
  gRender3D = 1;
  gShowAtoms = 1;
  gKeepAtomProportions = 0;
  SetGlColorFromIndex(gBackgroundIndex);  // coloured by element
  ASSERT_EQ(gColorByElement, 1);
  gCurrentElement = 8;
  Clear();
  const double p[3] = {-1, -1, 0};
  DrawGlSphere(p);
  const RGBColor oxygen = gUserColors[kColorO];
  const RGBColor got = PixelAt(-1, -1);
  EXPECT_NEAR(got.red, oxygen.red, 257);
  EXPECT_NEAR(got.green, oxygen.green, 257);
  EXPECT_NEAR(got.blue, oxygen.blue, 257);
  // Without "Show Atoms" a solid-mode sphere is not drawn.
  gShowAtoms = 0;
  Clear();
  DrawGlSphere(p);
  EXPECT_EQ(PixelAt(-1, -1), (RGBColor{0, 0, 0}));
}

// The frame sets the shade model once for all layers (faceted or smooth by
// the mesh setting); a surface drawn on one layer must not change it for
// the layers drawn after it, in any surface style or starting state.
TEST_F(GlPrimitives, SurfaceDrawLeavesTheGlStateAsFound) {
  std::vector<ResidueFixture> groups;
  groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', 1, 'M'));
  const int layer = AddLayer(std::move(groups));
  LayerRecord& record = gLayer[layer];
  record.groups[0]->flags |= kGroupSurfaceDots;
  record.groups[0]->surfaceColor = Color2Index(RGBColor{0, 0, 65535});
  const float corners[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  for (const auto& c : corners) {
    SurfaceVertex v;
    for (int k = 0; k < 3; ++k) v.position[k] = c[k];
    v.normal[2] = 1;
    record.surfaceVertices.push_back(v);
  }
  record.surfaceTriangles.push_back(SurfaceTriangle{{0, 1, 2}, 0});
  std::vector<SurfaceDrawVertex> drawn;
  CollectLayerSurface(layer, 2, drawn);
  ASSERT_EQ(drawn.size(), 3u);

  struct Case {
    GLenum shade;
    int style;
    int transparency;
  } cases[] = {{GL_FLAT, 0, 0},   {GL_FLAT, 1, 0},   {GL_FLAT, 2, 0},   {GL_FLAT, 2, 50},
               {GL_SMOOTH, 0, 0}, {GL_SMOOTH, 1, 0}, {GL_SMOOTH, 2, 0}, {GL_SMOOTH, 2, 50}};
  for (const Case& c : cases) {
    for (const uint8_t meshes : {0, 1}) {
      gUseMeshes = meshes;
      gSurfaceTransparency = c.transparency;
      glShadeModel(c.shade);
      glDisable(GL_BLEND);
      glDisable(GL_LINE_STIPPLE);
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      Clear();
      DrawLayerSurface(layer, c.style);
      GLint shade = 0, polygon[2] = {0, 0};
      glGetIntegerv(GL_SHADE_MODEL, &shade);
      glGetIntegerv(GL_POLYGON_MODE, polygon);
      const std::string what = "style " + std::to_string(c.style) + " shade " + std::to_string(c.shade) +
                               " meshes " + std::to_string(meshes) + " transparency " + std::to_string(c.transparency);
      EXPECT_EQ(shade, static_cast<GLint>(c.shade)) << what;
      EXPECT_EQ(polygon[0], GL_LINE) << what;
      EXPECT_EQ(polygon[1], GL_LINE) << what;
      EXPECT_FALSE(glIsEnabled(GL_BLEND)) << what;
      EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE)) << what;
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace
