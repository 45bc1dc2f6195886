// The POV-Ray scene export (see view/pov_export.h). The include file is
// built in memory while the emitters run with the writers below installed as
// the back end of output target 2, then both files are written through the
// pending-file writer (a temporary name renamed into place).
#include "view/pov_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/contour.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/number_format.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/gl_ribbon_faces.h"
#include "view/hbond_display.h"
#include "view/het_geometry.h"
#include "view/ribbon_builder.h"
#include "view/scene_primitives.h"
#include "view/surface_display.h"

namespace {

// ---------------------------------------------------------------------------
// Text

// Non-finite values are written as 0, and -0 as 0.
std::string Fixed(double value, int decimals) { return FormatFixed(std::isfinite(value) ? value + 0.0 : 0.0, 0, decimals); }
std::string Fixed(double value, int width, int decimals) {
  return FormatFixed(std::isfinite(value) ? value + 0.0 : 0.0, width, decimals);
}
std::string Real(double value, int decimals) { return FormatReal(std::isfinite(value) ? value : 0.0, decimals); }

bool Finite3(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// "<x,y,-z>" with two decimals.
std::string Vector2(const double p[3]) {
  // POV-Ray's axes are left-handed, so z changes sign wherever a view point is written as text.
  // The point itself keeps the program's own sign, and code that works with numbers, such as the
  // bounding box, has to do its own flip.
  return "<" + Fixed(p[0], 2) + "," + Fixed(p[1], 2) + "," + Fixed(-p[2], 2) + ">";
}

// The channels are 16-bit, so a value is divided by 65535 to get the 0 to 1 range of POV-Ray:
// 65535 gives 1.00 and 13107 gives 0.20 at two decimals.
std::string Rgb(const RGBColor& c, int decimals, const char* separator = " ") {
  return std::string("red ") + Fixed(c.red / 65535.0, decimals) + separator + "green " +
         Fixed(c.green / 65535.0, decimals) + separator + "blue " + Fixed(c.blue / 65535.0, decimals);
}

RGBColor IndexColor(int32_t index) {
  RGBColor c;
  Index2Color(index, c);
  return c;
}

// ---------------------------------------------------------------------------
// Export state, valid during one export

// What the scene file places: a group's union (with the group labels that
// go with it) or a layer's H-bond union, in the order they were declared.
struct PovLabel {
  double view[3];
  std::string text;
  RGBColor color;
};
// One entry per group or H-bond drawing that left something for the scene file. Entries are
// appended in layer order, and those with a union stand in the order of the union numbers.
// SceneText recounts the numbers from this list, so an entry that is declared but has no union, or
// the reverse, would shift every later name.
struct PovShape {
  int layer = 0;
  bool hbonds = false;
  bool declared = false;  // a union was written for it
  std::string comment;    // residue name and number
  std::vector<PovLabel> labels;
};

struct PovBox {
  double min[3] = {999999, 999999, 999999};
  double max[3] = {-999999, -999999, -999999};
  void Widen(const double p[3], double r) {
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], p[k] - r);
      max[k] = std::max(max[k], p[k] + r);
    }
  }
  bool Empty() const { return min[0] > max[0]; }
};

// Shared by the emitters' callbacks, which take no context argument, and by SceneText, which reads
// the shapes after the include text is complete. ExportPovScene replaces the whole state at its
// start, so nothing carries over from an earlier export.
struct PovState {
  std::string* out = nullptr;
  std::string radiusName = "r_Bnd";
  std::string textureName;
  // When this is set, textureName is the name of a whole texture; otherwise WritePovLine uses
  // textureName as a finish and writes the pigment itself.
  bool namedEdmTexture = true;   // map lines of the current slot take EDM1_tex / EDM2_tex
  int32_t textureColors[12] = {};
  int shapeCount = 0;
  // True while primitives may be written without opening a group union. WritePovLayer also sets it
  // by hand around drawing that must stay outside such unions.
  bool shapeOpen = false;
  const GroupRecord* shapeGroup = nullptr;
  int32_t groupTextureColor = 0;  // colour of the open group union's texture (-1: none)
  PovBox box;
  std::vector<PovShape> shapes;
  int currentLayer = 0;
};

PovState gPov;

// Runs parallel to textureColors and to kEntries in SetPovTextureColors: the same position in the
// three arrays means the same texture, so they have to be changed together.
constexpr const char* kTextureNames[12] = {"C_tex",     "O_tex",     "N_tex",      "C_tex",
                                           "S_tex",     "P_tex",     "H_tex",      "X_tex",
                                           "SSBnd_tex", "HBnd_tex",  "WkHBnd_tex", "Clash_tex"};

// Fills the colour index that stands for each named texture. Position 0 takes the background
// index, which therefore maps to C_tex, so gBackgroundIndex must be set before this runs. A
// position whose palette entry does not exist gets -1.
void SetPovTextureColors() {
  static constexpr int kEntries[12] = {-1, 3, 2, 0, 5, 4, 1, 6, 11, 12, 13, 14};
  for (int i = 0; i < 12; ++i) {
    if (kEntries[i] < 0) gPov.textureColors[i] = gBackgroundIndex;
    else
      gPov.textureColors[i] =
          static_cast<size_t>(kEntries[i]) < gColorIndices.size() ? gColorIndices[kEntries[i]] : -1;
  }
}

// The texture of a primitive in the current colour: the named element or
// bond texture of that colour, else its own pigment.
std::string ColorTexture(int32_t index) {
  // The first match wins, so the name tells only the colour and not the element: if oxygen and
  // sulphur had the same colour index, both would be written as O_tex, which looks the same until
  // someone edits the declarations in the scene.
  for (int i = 0; i < 12; ++i)
    if (gPov.textureColors[i] == index) return kTextureNames[i];
  return " pigment{ colour " + Rgb(IndexColor(index), 2) + "} finish{ ATM_FINISH }";
}

// True when the primitive needs a texture of its own: colour by element,
// dashed bonds, or a colour other than the group union's.
bool NeedsOwnTexture() {
  return gColorByElement || gDashedBonds || gPov.groupTextureColor < 0 ||
         gCurrentColorIndex != gPov.groupTextureColor;
}

// Unknown elements and table entries without a positive radius count as 1.0. PovRadiusText
// declares the radii through this same function, which keeps the sizes used for bounding boxes
// equal to those the ray tracer uses.
double ElementRadius(int element) {
  if (element <= 0 || element >= kElementCount) return 1.0;
  const double r = ElementTable[element].radius;
  return r > 0 ? r : 1.0;
}

// The symbol may fill its two characters without a terminator, hence strnlen. An element out of
// range takes the symbol of entry 0, for which PovRadiusText also declares a radius.
std::string ElementSymbol(int element) {
  if (element < 0 || element >= kElementCount) element = 0;
  return std::string(ElementTable[element].symbol, strnlen(ElementTable[element].symbol, 2));
}

// Called by the first primitive that really gets written, so a group that draws nothing leaves no
// empty union behind. WritePovLayer must have pushed an entry onto shapes before, since back() is
// marked as declared here. Without a group the union is named for H-bonds.
void OpenGroupShape() {
  const GroupRecord* g = gPov.shapeGroup;
  std::string name = "Hbnds";
  if (g) {
    name.clear();
    name.assign(g->resName, strnlen(g->resName, 3));
    name.append(g->resNumText, strnlen(g->resNumText, sizeof g->resNumText));
    // The label is cut to six characters: residue name ALA with number text 1234 becomes ALA123.
    // It only goes into comments, so the cut cannot make two unions collide; they are told apart
    // by shapeCount.
    if (name.size() > 6) name.resize(6);
  }
  *gPov.out += "\n// " + PovCommentText(name) + "\n#declare A" + FormatInt(gPov.shapeCount) + "_shape=union{\n";
  gPov.shapeOpen = true;
  PovShape& shape = gPov.shapes.back();
  shape.declared = true;
  shape.comment = name;
}

void CloseGroupShape() {
  std::string& o = *gPov.out;
  // A texture at the end of a union applies to the members that have none of their own. That is
  // why PovCylinder and PovSphere leave the texture out when their colour equals the group's.
  if (gPov.groupTextureColor >= 0)
    o += "texture{ pigment{ colour " + Rgb(IndexColor(gPov.groupTextureColor), 2) + "} finish{ ATM_FINISH }}\n";
  PovBox b = gPov.box;
  if (!b.Empty()) {
    // Two units of margin on every side. POV-Ray skips rays that miss the bounding box, so a box
    // that is too tight would cut pieces off the picture.
    for (int k = 0; k < 3; ++k) {
      b.min[k] -= 2;
      b.max[k] += 2;
    }
    // Flipping z also swaps the limits: a z range of 1 to 4 is padded to -1 to 6 and written as -6
    // to 1. Writing -min first would give a box with its corners reversed.
    o += "bounded_by{box{<" + Fixed(b.min[0], 2) + "," + Fixed(b.min[1], 2) + "," + Fixed(-b.max[2], 2) + ">,<" +
         Fixed(b.max[0], 2) + "," + Fixed(b.max[1], 2) + "," + Fixed(-b.min[2], 2) + ">}}\n";
  }
  o += "}\n";
  // The next group must start from an empty box, and the count moves on only now, once the union
  // that carries the present number has been closed.
  gPov.box = PovBox{};
  ++gPov.shapeCount;
}

// The number behind the radius name, needed just to widen the bounding box; the file itself refers
// to the name. The 0.04 has to agree with the r_UserDist declaration in SceneText.
double CylinderRadius() {
  if (gPov.radiusName == "r_HBnd") return gHBondRadius;
  if (gPov.radiusName == "r_UserDist") return 0.04;
  return gBondRadius;
}

// ---------------------------------------------------------------------------
// Back end of output target 2

void PovCylinder(const double a[3], const double b[3]) {
  // The end points are written as they come, with no mapping through the view frame, unlike in
  // PovLine and PovDot. A group drawn as filled spheres gets no bonds.
  if (gSpaceFill || !Finite3(a) || !Finite3(b)) return;
  const std::string va = Vector2(a), vb = Vector2(b);
  // The comparison is made on the text because different points can be written alike: 1.001 and
  // 1.004 both become 1.00.
  if (va == vb) return;  // the ray tracer refuses a cylinder of no length
  if (!gPov.shapeOpen) OpenGroupShape();
  const double r = CylinderRadius();
  gPov.box.Widen(a, r);
  gPov.box.Widen(b, r);
  std::string& o = *gPov.out;
  o += "cylinder{" + va + "," + vb + "," + gPov.radiusName + " open ";
  if (gDashedBonds || gColorByElement || (gPov.groupTextureColor >= 0 && NeedsOwnTexture()))
    o += "texture{" + ColorTexture(gCurrentColorIndex) + "}}\n";
  else o += "}\n";
}

void PovSphere(const double p[3]) {
  if (!Finite3(p)) return;
  // An index outside the table is replaced by 0 before it reaches the symbol and the radius, so
  // the two always belong to the same entry.
  const int element = (gCurrentElement >= 0 && gCurrentElement < kElementCount) ? gCurrentElement : 0;
  std::string symbol = ElementSymbol(element);
  // An alpha carbon takes the first letter of its symbol plus A, giving the name rCA, which has
  // its own size factor. When space filling it keeps the plain element name, and the underscore
  // added below selects the full-size radius.
  if (gCurrentIsCA && !gSpaceFill) symbol = symbol.substr(0, 1) + "A";
  // This number serves the bounding box and must follow the formulas in PovRadiusText. With
  // proportions kept, an element radius of 1.7 and an atom radius of 0.2, r is 0.34, the same as
  // 1.70 * VDW_factor. With a CA size of 150 percent the alpha carbon gets 0.51.
  double r = gSpaceFill ? ElementRadius(element) : (gKeepAtomProportions ? ElementRadius(element) : 1.0) * gAtomRadius;
  if (gCurrentIsCA && !gSpaceFill) r = (gKeepAtomProportions ? 1.7 : 1.0) * gAtomRadius * gCaSizePercent / 100.0;
  // The box grows before the test for hidden atoms, so it may hold atoms that are not written.
  // WritePovLayer therefore clears the box even for a group that never opened a union.
  gPov.box.Widen(p, std::max(r, 0.0));
  if (!gShowAtoms && !gSpaceFill) return;
  if (!gPov.shapeOpen) OpenGroupShape();
  std::string& o = *gPov.out;
  o += "sphere  {" + Vector2(p) + ",r" + symbol;
  if (gSpaceFill) o += "_";
  if (NeedsOwnTexture()) o += " texture{" + ColorTexture(gCurrentColorIndex) + "}}\n";
  else o += " }\n";
}

// Labels do not go into the include file. They are kept with the current group's entry, already in
// view coordinates, and SceneText writes them next to the group's object. A label that arrives
// with no entry, or during H-bonds, is dropped.
void PovGroupLabel(const double modelPoint[3], const char* text, const RGBColor& color) {
  if (gPov.shapes.empty() || gPov.shapes.back().hbonds) return;
  PovLabel label;
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  MapPointToFrameOut(label.view, modelPoint[0], modelPoint[1], modelPoint[2], frame);
  if (!Finite3(label.view)) return;
  label.text = text ? text : "";
  label.color = color;
  gPov.shapes.back().labels.push_back(std::move(label));
}

void PovLine(const double a[3], const double b[3], int) { WritePovLine(a, b); }

// Dots arrive in model coordinates and are mapped to the view here. They are written as
// free-standing spheres: no union is opened and the bounding box is left alone.
void PovDot(const double p[3]) {
  double v[3];
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  MapPointToFrameOut(v, p[0], p[1], p[2], frame);
  if (!Finite3(v)) return;
  *gPov.out += "sphere  {" + Vector2(v) + ",rDOT_SURF  texture{" + ColorTexture(gCurrentColorIndex) + "}}\n";
}

// The distance text becomes a member of the H-bond union and opens it if no bond has done so yet.
// Positions are written as sums such as 1.25+Dist_XDecal, which POV-Ray evaluates, so changing one
// declaration in the scene file moves all the distance texts.
void PovDistanceLabel(const double p[3], double d) {
  double v[3];
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  MapPointToFrameOut(v, p[0], p[1], p[2], frame);
  if (!Finite3(v) || !std::isfinite(d)) return;
  if (!gPov.shapeOpen) OpenGroupShape();
  *gPov.out += "   text{ttf \"cyrvetic.ttf\", \"" + Real(d, gMeasureDecimals) +
               "\",.5,0.1*x \n   texture{Dist_tex} scale <Dist_scale,Dist_scale,Dist_scale>\n   translate <" +
               Real(v[0], 3) + "+Dist_XDecal," + Real(v[1], 3) + "+Dist_YDecal," + Real(-v[2], 3) + "+Dist_ZDecal>}\n";
}

// <x,y,-z> with three decimals.
std::string Vector3(const double p[3]) {
  return "<" + Fixed(p[0], 3) + "," + Fixed(p[1], 3) + "," + Fixed(-p[2], 3) + ">";
}

std::string RibbonTexture(const float rgb[3]) {
  return "texture{pigment{ colour red " + Fixed(rgb[0], 2) + " green " + Fixed(rgb[1], 2) + " blue " +
         Fixed(rgb[2], 2) + "} finish{ RIBBON_FINISH }}";
}

// Facet colour part: 0 top (facets 3-6), 1 side (2 and 7), 2 bottom.
int FacetPart(int f) { return (f >= 3 && f <= 6) ? 0 : (f == 2 || f == 7) ? 1 : 2; }

bool RingFinite(const RibbonRing& r) {
  for (const auto& p : r.points)
    if (!Finite3(p)) return false;
  return true;
}

// A triangle whose corners, as written with three decimals, enclose an
// area: POV-Ray warns about and drops the others (the meeting rings of
// two ribbon pieces, the centre of a cap of no size).
bool HasArea(const double a[3], const double b[3], const double c[3]) {
  double p[3][3];
  const double* corners[3] = {a, b, c};
  // Rounding has to match the three decimals of Vector3, otherwise a triangle could pass here and
  // still collapse in the file. n is the cross product of two sides: legs of 0.01 at a right angle
  // give a length of 0.0001 and a square of 1e-8, far above the limit, while coinciding corners
  // give 0.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = std::round(corners[i][k] * 1000) / 1000;
  const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-12;
}

// Joins two rings of ten corners. Facet f lies between corner f and corner g, which wraps from 9
// back to 0, and is written as two triangles sharing the diagonal from f on ring a to g on ring b.
// Each triangle is tested separately, so where the rings meet in an edge the half that still has
// area is kept.
void PovRibbonTube(const RibbonRing& a, const RibbonRing& b, int structureClass) {
  if (!RingFinite(a) || !RingFinite(b)) return;
  float colors[3][3];
  // The three part colours are fetched once per tube. FacetPart then gives facets 3 to 6 the top
  // colour, 2 and 7 the side colour, and 0, 1, 8 and 9 the bottom colour.
  for (int part = 0; part < 3; ++part) RibbonFaceColor(structureClass, part, colors[part]);
  std::string& o = *gPov.out;
  for (int f = 0; f < 10; ++f) {
    const int g = (f + 1) % 10;
    const std::string texture = RibbonTexture(colors[FacetPart(f)]);
    if (HasArea(a.P(f), a.P(g), b.P(g)))
      o += "smooth_triangle {" + Vector3(a.P(f)) + Vector3(a.F(f)) + "," + Vector3(a.P(g)) + Vector3(a.B(g)) + "," +
           Vector3(b.P(g)) + Vector3(b.B(g)) + texture + "}\n";
    if (HasArea(b.P(g), b.P(f), a.P(f)))
      o += "smooth_triangle {" + Vector3(b.P(g)) + Vector3(b.B(g)) + "," + Vector3(b.P(f)) + Vector3(b.F(f)) + "," +
           Vector3(a.P(f)) + Vector3(a.F(f)) + texture + "}\n";
  }
  ++gGroupsEmitted;
}

// Closes a ribbon end with a fan of ten triangles around the point at index 10. All corners carry
// the same vector n as their normal, so the cap is shaded flat, and it takes the side colour of
// the structure class.
void PovRibbonCap(const RibbonRing& ring, int structureClass, int isEnd) {
  if (!RingFinite(ring)) return;
  float side[3];
  RibbonFaceColor(structureClass, 1, side);
  const std::string texture = RibbonTexture(side);
  const double* n = isEnd ? ring.F(10) : ring.B(10);
  const double* c = ring.P(10);
  std::string& o = *gPov.out;
  for (int i = 0; i < 10; ++i) {
    const int j = (i + 1) % 10;
    if (!HasArea(c, ring.P(i), ring.P(j))) continue;
    o += "smooth_triangle {" + Vector3(c) + Vector3(n) + "," + Vector3(ring.P(i)) + Vector3(n) + "," +
         Vector3(ring.P(j)) + Vector3(n) + texture + "}\n";
  }
}

// ---------------------------------------------------------------------------
// Layers

void WritePovSurface(int layer) {
  std::vector<SurfaceDrawVertex> vertices;
  CollectLayerSurface(layer, gSurfaceStyle == 2 ? 2 : gSurfaceStyle == 1 ? 1 : 0, vertices);
  std::string& o = *gPov.out;
  o += "\n//-------- surface -------\n";
  // The transparency is a percentage: 35 becomes filter 0.35, and values outside 0 to 100 are
  // clamped.
  const double filter = std::clamp(gSurfaceTransparency / 100.0, 0.0, 1.0);
  auto texture = [filter](const SurfaceDrawVertex& v) {
    return "texture{ pigment{ colour red " + Fixed(v.color[0], 2) + " green " + Fixed(v.color[1], 2) + " blue " +
           Fixed(v.color[2], 2) + " filter " + Fixed(filter, 2) + "} finish{ SURF_FINISH }}";
  };
  // A normal of practically no length gives no direction for shading. If one corner has such a
  // normal, the whole triangle is written as a plain triangle instead of a smooth one.
  auto normalOk = [](const double n[3]) {
    return Finite3(n) && (std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2])) > 1e-6;
  };
  // Three consecutive vertices make one triangle. Writing the bound as t + 2 < size leaves out an
  // incomplete last triple and stays correct for an empty list, where size - 2 would wrap around.
  for (size_t t = 0; t + 2 < vertices.size(); t += 3) {
    const SurfaceDrawVertex* s[3] = {&vertices[t], &vertices[t + 1], &vertices[t + 2]};
    bool finite = true;
    for (const SurfaceDrawVertex* v : s) finite = finite && Finite3(v->position);
    if (!finite) continue;
    if (gSurfaceStyle == 2) {
      const std::string p1 = Vector3(s[0]->position), p2 = Vector3(s[1]->position), p3 = Vector3(s[2]->position);
      if (p1 == p2 || p2 == p3 || p1 == p3) continue;  // no area as written
      const bool smooth = normalOk(s[0]->normal) && normalOk(s[1]->normal) && normalOk(s[2]->normal);
      // The MegaPov syntax can blend one texture per corner, so three textures are declared again
      // for each triangle. The standard syntax used below has one texture per triangle, and the
      // colour of the first corner stands for all three.
      if (gPovMegaSyntax && smooth) {
        o += "#declare  c_1 = " + texture(*s[0]) + "\n";
        o += "#declare  c_2 = " + texture(*s[1]) + "  \n";
        o += "#declare  c_3 = " + texture(*s[2]) + " \n";
        o += "mesh {smooth_triangle {" + p1 + Vector3(s[0]->normal) + "," + p2 + Vector3(s[1]->normal) + "," + p3 +
             Vector3(s[2]->normal) + "  texture_list {c_1 c_2 c_3} } } \n";
      } else if (smooth) {
        o += "smooth_triangle {" + p1 + Vector3(s[0]->normal) + "," + p2 + Vector3(s[1]->normal) + "," + p3 +
             Vector3(s[2]->normal) + texture(*s[0]) + "}\n";
      } else {
        o += "triangle {" + p1 + "," + p2 + "," + p3 + texture(*s[0]) + "}\n";
      }
    } else if (gSurfaceStyle == 1) {
      static constexpr int kEdges[3][2] = {{1, 2}, {0, 1}, {2, 0}};
      for (const auto& e : kEdges) {
        const double* a = s[e[0]]->position;
        const double* b = s[e[1]]->position;
        // An edge is dropped when it spans no more than 0.1 on all three axes, which keeps very
        // short cylinders out of the file. An edge of (0.08, 0.09, 0.05) is left out although its
        // length is about 0.13. The colour is that of the edge's first vertex.
        if (!(std::fabs(a[0] - b[0]) > 0.1 || std::fabs(a[1] - b[1]) > 0.1 || std::fabs(a[2] - b[2]) > 0.1)) continue;
        o += "cylinder{" + Vector2(a) + "," + Vector2(b) + ",rSURF open " + texture(*s[e[0]]) + "}\n";
      }
    } else {
      for (int k : {1, 0, 2}) o += "sphere{" + Vector2(s[k]->position) + ",rSURF " + texture(*s[k]) + "}\n";
    }
  }
  gPov.box = PovBox{};
}

void WritePovUserLabels(int layer) {
  // Runs last in WritePovLayer, because it changes the radius name and the drawing flags and
  // restores only the group texture. The next layer sets the others again for its own groups, and
  // WritePovMaps sets its own radius name.
  const LayerRecord& record = gLayer[layer];
  gPov.shapeOpen = true;  // the dashes stand in their own union
  gPov.radiusName = "r_UserDist";
  gColorByElement = 0;
  gDashedBonds = 0;
  gSpaceFill = 0;
  const int32_t savedTexture = gPov.groupTextureColor;
  gPov.groupTextureColor = -2;  // the union's Label_tex colours the dashes
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  std::string& o = *gPov.out;
  for (const DistanceLabel& label : record.labels) {
    const double* A = label.point1;
    const double* B = label.point2;
    if (!Finite3(A) || !Finite3(B)) continue;
    // One end outside the slab is enough to drop both the dashes and the text.
    if (gSlabOn && (OutsideSlab(A) || OutsideSlab(B))) continue;
    // With both ends at the same point there would be no dashes, and the union would be empty. The
    // text below is still written.
    if (A[0] != B[0] || A[1] != B[1] || A[2] != B[2]) {
      o += "union {\n";
      double d[3];
      // Thirteen equal parts make seven dashes and six gaps, so the line begins and ends with a
      // dash. With B at 0 and A at 13 the dashes run 0 to 1, 2 to 3 and so on up to 12 to 13. The
      // division is done in model coordinates and each dash end is then mapped to the view.
      for (int k = 0; k < 3; ++k) d[k] = (A[k] - B[k]) / 13.0;
      for (int dash = 0; dash < 7; ++dash) {
        double s[3], e[3], vs[3], ve[3];
        for (int k = 0; k < 3; ++k) {
          s[k] = B[k] + 2 * dash * d[k];
          e[k] = B[k] + (2 * dash + 1) * d[k];
        }
        MapPointToFrameOut(vs, s[0], s[1], s[2], frame);
        MapPointToFrameOut(ve, e[0], e[1], e[2], frame);
        const std::string va = Vector2(vs), vb = Vector2(ve);
        if (va == vb || !Finite3(vs) || !Finite3(ve)) continue;
        o += "cylinder{" + va + "," + vb + ",r_UserDist open }\n";
      }
      o += " texture{Label_tex}}\n\n";
    }
    const double mid[3] = {(A[0] + B[0]) * 0.5, (A[1] + B[1]) * 0.5, (A[2] + B[2]) * 0.5};
    double m[3];
    MapPointToFrameOut(m, mid[0], mid[1], mid[2], frame);
    const std::string text(label.text, strnlen(label.text, sizeof label.text));
    o += "   text{ttf \"cyrvetic.ttf\", \"" + PovStringText(text) +
         "\",.5,0.1*x \n   texture{Label_tex} scale <Label_scale,Label_scale,Label_scale>\n   translate <" +
         Real(m[0], 3) + "+Label_XDecal," + Real(m[1], 3) + "+Label_YDecal," + Real(-m[2], 3) + "+Label_ZDecal>}\n\n\n\n";
  }
  gPov.groupTextureColor = savedTexture;
}

// Writes one layer in a fixed order: groups, accessible dots, H-bonds, surface, ribbon, distance
// labels. The emitters call back into the Pov functions above, so the state in gPov has to be set
// before each of them runs. A hidden layer is skipped here and, by the same flag, in SceneText.
void WritePovLayer(int layer) {
  LayerRecord& record = gLayer[layer];
  if (!(record.flags & kLayerVisible)) return;
  std::string& o = *gPov.out;
  BeginLayerDrawing(layer);
  gPov.currentLayer = layer;
  gPov.radiusName = "r_Bnd";
  // With side-chain mode on, a group is drawn if either of its two lowest flag bits is set;
  // otherwise only the lowest bit counts.
  const uint32_t mask = (record.flags & kLayerSideChainMode) ? 3u : 1u;
  const int count = record.groupCount();
  for (int i = 0; i < count; ++i) {
    BeginGroupDrawing(i);
    const GroupRecord* group = record.groups[i].get();
    if (group && (group->flags & mask)) {
      gSpaceFill = (group->flags & kGroupVdwDots) ? 1 : 0;
      gPov.shapeOpen = false;
      gPov.shapeGroup = group;
      // The background index as a group's colour means colour by element. The union then gets no
      // texture of its own (-1) and the primitives bring theirs.
      gColorByElement = group->sideChainColor == gBackgroundIndex ? 1 : 0;
      gPov.groupTextureColor = gColorByElement ? -1 : group->sideChainColor;
      gDashedBonds = 0;
      gPov.radiusName = "r_Bnd";
      // The entry must exist before the geometry is emitted, because OpenGroupShape and
      // PovGroupLabel both write into the last one.
      gPov.shapes.push_back(PovShape{layer, false, false, {}, {}});
      EmitGroupGeometry(layer, *group, i);
      if (record.polarHydrogenCount() > 0 && (record.flags & kLayerShowHydrogens)) EmitPolarHydrogens(layer, i);
      if (gPov.shapeOpen) CloseGroupShape();
      else gPov.box = PovBox{};
      // An entry with labels but no union stays, since SceneText still has to write the labels.
      // With neither, it is removed again.
      if (!gPov.shapes.back().declared && gPov.shapes.back().labels.empty()) gPov.shapes.pop_back();
      gSpaceFill = 0;
    }
    ++gGroupsEmitted;
  }
  gPov.groupTextureColor = -1;
  gColorByElement = 0;

  // Marked as open although no union is, so that nothing written during the dots starts a group
  // union.
  gPov.shapeOpen = true;
  o += "\n// ------- Accessible Dot Surf. --------\n";
  if (record.flags & kLayerShowDotSurface) EmitDotSurface(layer);

  gPov.shapeOpen = false;
  if (record.hbondCount() > 0 && (record.flags & kLayerShowHBonds)) {
    gPov.radiusName = "r_HBnd";
    o += "\n//---- H-Bonds ----\n";
    gPov.shapes.push_back(PovShape{layer, true, false, {}, {}});
    // With no group set, OpenGroupShape names the union Hbnds. This union is closed by hand below
    // rather than by CloseGroupShape, so it gets neither a common texture nor a bounding box, but
    // shapeCount has to advance in the same way.
    gPov.shapeGroup = nullptr;
    EmitHBonds(layer);
    gDashedBonds = 0;
    if (gPov.shapeOpen) {
      o += "}\n";
      ++gPov.shapeCount;
    } else {
      // SceneText takes an H-bond entry as proof of a union and uses up a number for it, so an
      // entry without one must not remain.
      gPov.shapes.pop_back();
    }
    gPov.box = PovBox{};
  }

  gPov.shapeOpen = false;
  if (record.surfaceVertexCount() > 0 && (record.flags & kLayerShowSurface)) WritePovSurface(layer);

  gPov.shapeOpen = false;
  if (record.flags & kLayerHasRibbon) {
    o += "\n//---- Ribbon ----\n";
    // WritePovLine reads both names: the radius for its cylinders and, since this is not a map
    // radius, the texture name as the finish that follows the line's own pigment.
    gPov.radiusName = "rRIBN";
    gPov.textureName = "RIBBON_FINISH";
    if (gRibbonSettings && gRibbonSettings->solid) BuildSolidRibbon(layer);
    else BuildFlatRibbon(layer);
  }

  if (record.labelCount() > 0) {
    o += "\n//---- User Labels ----\n";
    WritePovUserLabels(layer);
  }
  gPov.shapeOpen = false;
}

// The maps, once for the whole scene: every slot holding a grid, each shown
// level; the current slot's lines take the EDM textures the scene declares.
void WritePovMaps() {
  // Contouring works on the slot selected by gCurrentMap, so the selection moves through the slots
  // and is put back at the end. SceneText later reads it to choose the colours of EDM1_tex and
  // EDM2_tex.
  const int32_t savedMap = gCurrentMap;
  bool header = false;
  for (int j = 0; j < kMapSlotCount; ++j) {
    MapSlot& slot = gMapSlots[j];
    if (slot.data.empty()) continue;
    if (!header) *gPov.out += "\n//---- Electron Density Map ----\n";
    header = true;
    gCurrentMap = j;
    gPov.radiusName = "rEDM";
    // The scene declares the two map textures with the colours of the current slot only. Lines of
    // the other slots must carry their own pigment, and for them textureName names just a finish.
    gPov.namedEdmTexture = j == savedMap;
    if (slot.level1On) {
      gPov.textureName = gPov.namedEdmTexture ? "EDM1_tex" : "ATM_FINISH";
      gCurrentColorIndex = Color2Index(slot.level1Color);
      gContourDotted = slot.level1Dotted;
      // Levels are held in units of sigma: with sigma 0.25 and level 2 the grid is contoured at
      // 0.5.
      ContourGrid(slot.sigma * slot.level1);
    }
    if (slot.level2On) {
      const uint8_t drawCell = slot.drawCell;
      // When both levels are shown, drawCell stays set for the first contour only, so the second
      // does not repeat what it asks for. The slot's own setting is put back afterwards.
      if (drawCell && slot.level1On) slot.drawCell = 0;
      gPov.textureName = gPov.namedEdmTexture ? "EDM2_tex" : "ATM_FINISH";
      gCurrentColorIndex = Color2Index(slot.level2Color);
      gContourDotted = slot.level2Dotted;
      ContourGrid(slot.sigma * slot.level2);
      slot.drawCell = drawCell;
    }
  }
  gCurrentMap = savedMap;
  gPov.namedEdmTexture = true;
}

// ---------------------------------------------------------------------------
// Scene file

std::string PovVersionLine() {
  return gPovMegaSyntax ? "#version unofficial MegaPov 0.4;   // this scene uses MegaPov 0.4 syntax\n\n"
                        : "#version 3    // this scene uses POV-Ray 3.x syntax\n\n";
}

std::string TextureLine(const char* name, int entry, bool filter) {
  RGBColor c;
  if (static_cast<size_t>(entry) < gUserColors.size()) c = gUserColors[entry];
  return std::string("#declare ") + name + " = texture { pigment { colour " + Rgb(c, 3) +
         (filter ? " filter 0.0}" : " }") + " finish{ ATM_FINISH }}\n";
}

std::string GroupLabelObject(const PovLabel& label) {
  return "   text{ttf \"cyrvetic.ttf\", \"" + PovStringText(label.text) +
         "\",.5,0.1*x \n   texture{ pigment{ colour red " + Real(label.color.red / 65535.0, 2) + " green " +
         Real(label.color.green / 65535.0, 2) + " blue " + Real(label.color.blue / 65535.0, 2) +
         "} finish{ LABEL_FINISH }} scale <Label_scale,Label_scale,Label_scale>\n   translate <" +
         Real(label.view[0], 3) + "+Label_XDecal," + Real(label.view[1], 3) + "+Label_YDecal," +
         Real(-label.view[2], 3) + "+Label_ZDecal>}\n";
}

// Must run after the layers have been written, as it lists the shapes they recorded. The order of
// the text matters because POV-Ray reads from top to bottom: textures and radii come before the
// include that uses them, and the objects come after the include that declares their unions.
std::string SceneText(const std::string& scenePath, const std::string& includePath) {
  std::string s;
  s += "// POV-Ray ray tracer scene file, generated by Talmira " + Fixed(gProgramVersion / 100.0, 5, 2) + "\n";
  s += "// 100 100 n 1\n";
  s += "// File:" + PovCommentText(scenePath) + "\n";
  s += "// Talmira can be retrieved by anonymous ftp at:\n";
  s += "// the address given in the README of your Talmira installation\n";
  s += "//\n";
  s += "// POV-Ray can be retrieved at: http://www.povray.org/\n";
  s += "// Mega POV can be retrieved at: http://megapov.inetart.net/ \n";
  s += "//\n";
  s += PovVersionLine();
  s += "#include \"colors.inc\"\n#include \"textures.inc\"\n\n";
  s += "// ------ COLORS ---------\n\n";
  s += "#declare ATM_FINISH = finish {specular 0.9 roughness 0.001 ambient rgb <0.3,0.3,0.3> }\n";
  s += "#declare RIBBON_FINISH = finish {specular 0.9 roughness 0.001 ambient rgb <0.3,0.3,0.3>}\n";
  s += "#declare SURF_FINISH = finish {specular 0.9 roughness 0.001 ambient rgb <0.3,0.3,0.3>}\n";
  const MapSlot& slot = gMapSlots[(gCurrentMap >= 0 && gCurrentMap < kMapSlotCount) ? gCurrentMap : 0];
  s += "#declare EDM1_tex = texture {pigment {colour " + Rgb(slot.level1Color, 3) +
       " } finish {specular 1 roughness 0.001}}\n";
  s += "#declare EDM2_tex = texture {pigment {colour " + Rgb(slot.level2Color, 3) +
       " } finish {specular 1 roughness 0.001}}\n";
  // The include file refers to these names through kTextureNames. The palette entries have to
  // agree with kEntries in SetPovTextureColors, or a primitive would be given a texture of another
  // colour.
  static constexpr struct {
    const char* name;
    int entry;
    bool filter;
  } kTextures[] = {{"N_tex", 2, false},     {"C_tex", 0, false},      {"O_tex", 3, false},
                   {"P_tex", 4, false},     {"H_tex", 1, false},      {"S_tex", 5, false},
                   {"X_tex", 6, false},     {"SSBnd_tex", 11, false}, {"HBnd_tex", 12, true},
                   {"WkHBnd_tex", 13, true}, {"Clash_tex", 14, true}};
  for (const auto& t : kTextures) s += TextureLine(t.name, t.entry, t.filter);
  s += PovRadiusText();
  s += "// ---- some TEXT parameters ----\n";
  s += " #declare r_UserDist = .04   // radius of distances measurement lines\n";
  s += " #declare Label_scale = .4   // Text height in angstroms\n";
  s += " #declare Label_XDecal = 0  // Horizontal offset from CA\n";
  s += " #declare Label_YDecal = 0 // Vertical offset from CA\n\n";
  s += " #declare Label_ZDecal = (-0.5) // offset from CA toward camera\n\n";
  s += " #declare Dist_scale = .4   // Text height in angstroms\n";
  s += " #declare Dist_XDecal = (-.6) // Horizontal offset from middle of H-bond\n";
  s += " #declare Dist_YDecal =  0   // Vertical offset from middle of H-bond\n\n";
  s += " #declare Dist_ZDecal = (-.25)  // Depth offset from middle of H-bond\n\n";
  s += "#declare Label_tex = texture { pigment { colour " + Rgb(gMeasureColor, 3) + " } finish{ metallic }}\n";
  s += "#declare LABEL_FINISH = finish {specular 1 roughness 0.001}\n";
  s += "#declare Dist_tex = texture { pigment { colour " + Rgb(gMeasureColor, 3) + " } finish{ metallic }}\n";
  s += "//************ OBJECTS *********\n";
  s += "#include \"" + includePath + "\"\n\n";
  // n repeats the numbering that shapeCount had during the export and moves on only for entries
  // with a union. For a drawn group, a group with just a label, another drawn group and H-bonds,
  // the result is A0, the label, A1 and A2.
  int n = 0;
  size_t next = 0;
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) {
    if (!(gLayer[layer].flags & kLayerVisible)) continue;
    s += "\n\n// ----- " + PovCommentText(gLayer[layer].name) + " -----\n";
    // The list is walked once across all layers. This works because entries were added by
    // ascending layer, so the loop stops at the first one that belongs to a later layer.
    for (; next < gPov.shapes.size() && gPov.shapes[next].layer == layer; ++next) {
      const PovShape& shape = gPov.shapes[next];
      if (shape.hbonds) {
        // No line break follows this comment. H-bonds are the last entry of a layer, and both the
        // next layer's heading and the camera text begin with a line break that ends it.
        s += "object{ A" + FormatInt(n++) + "_shape }   // Hbnds";
        continue;
      }
      if (shape.declared) s += "object{ A" + FormatInt(n++) + "_shape }   // " + PovCommentText(shape.comment) + "\n";
      for (const PovLabel& label : shape.labels) s += GroupLabelObject(label);
    }
  }
  s += PovCameraText();
  s += "//************ LIGHTS *********\n\n";
  s += "#declare Intensity = 2\n";
  s += "background { color rgb < " + Fixed(gBackgroundColor.red / 65535.0, 3) + ", " +
       Fixed(gBackgroundColor.green / 65535.0, 3) + ", " + Fixed(gBackgroundColor.blue / 65535.0, 3) + " >} \n";
  // Lights that are switched off are left out. A light's intensity multiplies the declared
  // Intensity of 2, so 0.5 gives a colour of 1, and editing that one declaration brightens or dims
  // the whole scene.
  for (const LightSource& light : gLights) {
    if (!light.enabled) continue;
    s += "object { light_source {< " + Fixed(light.x, 3) + ", " + Fixed(light.y, 3) + ", " + Fixed(-light.z, 3) +
         "> color rgb Intensity*" + Real(light.intensity, 3) + " }}\n";
  }
  s += "//END\n";
  return s;
}

std::string IncludeHeader(const std::string& includePath) {
  std::string s;
  s += "// POV-Ray ray tracer scene file, generated by Talmira\n";
  s += "// File:" + PovCommentText(includePath) + "\n";
  s += "// Talmira can be retrieved by anonymous ftp from:\n";
  s += "// the address given in the README of your Talmira installation\n";
  s += "//\n";
  s += "// POV-Ray can be retrieved at: http://www.povray.org/\n";
  s += "//\n";
  if (gPovMegaSyntax) s += "#version unofficial MegaPov 0.4;   // this scene uses MegaPov 0.4 syntax\n\n";
  return s;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return false;
  std::fwrite(text.data(), 1, text.size(), pending.file.get());
  return CommitPendingFile(pending);
}

// Where text goes outside an export, or null when nothing is being captured. ExportPovScene
// redirects gPov.out and afterwards sets it back to this.
std::string* gCapture = nullptr;

}  // namespace

// ---------------------------------------------------------------------------

std::string PovCommentText(const std::string& text) {
  // A line break in a name would end the comment, and POV-Ray would read the rest as scene code,
  // so control characters become question marks. The cast matters where char is signed: without
  // it, bytes from 128 up would be negative and be replaced as well.
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

// Makes text fit between double quotes. A quote or backslash gets a backslash in front, so a 5
// followed by a quote is written as 5, backslash, quote and does not end the string early.
std::string PovStringText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) out += '?';
    else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// The include path is put between quotes without escaping, so names that would need it are refused
// instead. An empty path is refused too.
bool PovPathIsSafe(const std::string& path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '"' || c == '\\') return false;
  return !path.empty();
}

std::string PovCameraText() {
  double zoom = gZoom;
  // Written as a negated comparison so that a NaN fails it as well. The zoom is a divisor below,
  // which rules out zero. The field of view gets the same treatment, as its half-angle goes into a
  // tangent that is also a divisor.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1.0;
  double fov = gFieldOfView;
  if (!(fov > 0 && fov < 180)) fov = 20.0;
  // Zooming in moves the camera closer rather than narrowing the field of view: a distance of 100
  // at zoom 2 is written as 50.
  const double distance = static_cast<float>(gCameraDistance) / zoom;
  const std::string a = Real(gStereoAngle * 0.5, 3);
  std::string s = "\n//************ CAMERA *********\n\n";
  s += "camera { location < 0, 0, -" + Fixed(distance, 1) + " >  // get closer to <0,0,0> to zoom in on the model\n";
  // Both rotations are written, but only the one for the eye being rendered is active: 0 for the
  // left, 2 for the right, and with other values both are commented out. Each eye turns by half
  // the stereo angle, so 6 degrees become 3 one way and 3 the other.
  s += std::string(gRenderEye == 0 ? "" : "//") + " rotate < 0, " + a +
       ", 0>    //  uncomment to get  left Eye stereo view\n";
  s += std::string(gRenderEye == 2 ? "" : "//") + " rotate < 0, -" + a +
       ", 0>   //  uncomment to get right Eye stereo view\n";
  // With an up vector of length 1, a direction of length 0.5 / tan(fov / 2) gives a vertical
  // opening of fov. For 20 degrees that is about 2.836. The right vector carries the aspect ratio
  // as a fraction, width over height.
  s += " direction < 0, 0, " + Real(0.5 / std::tan(fov * 0.017453292519943295 * 0.5), 3) + ">\n up <0, 1, 0>\n right <" +
       FormatInt(static_cast<int16_t>(gPovWidth)) + "/" + FormatInt(static_cast<int16_t>(gPovHeight)) +
       ", 0, 0>  // **NOTE:** do not forget to adjust this value according to final Width/Height rendering\n"
       " look_at <0, 0, 0>\n";
  s += "}\n";
  return s;
}

std::string PovRadiusText() {
  std::string s;
  s += "\n// ------ Bonds radii ---------\n\n";
  s += "#declare rRIBN = 0.06   // flat Ribbon radius\n";
  s += "#declare rEDM = 0.025   // EDM cylinder radius\n";
  s += "#declare rSURF = 0.025   // SURFACE cylinder radius (when not filled surf.)\n";
  s += "#declare r_Atm = " + Real(gAtomRadius, 3) + "   // atom radius\n";
  s += "#declare r_Bnd = " + Real(gBondRadius, 3) + "   // bond radius\n";
  s += "#declare r_HBnd = " + Real(gHBondRadius, 3) + "   // H-bond radius\n";
  s += "#declare CA_relativeSize = " + Real(gCaSizePercent / 100.0, 3) + "   // enlargement factor for CA\n\n";
  s += " #declare rDOT_SURF = 0.05 // radius for accessible surf. dots.\n\n";
  s += " #declare VDW_factor = " + Real(gAtomRadius, 3) +
       "   // changing this value will alter the radius of \"joining\" atoms\n\n";
  s += "// ---- Radius for  atoms ----\n";
  s += "// ---- Radius for \"spacefilled\" atoms end with '_' ----\n";
  // Entry 0 stands for elements the table does not know.
  for (int e = 0; e < kElementCount; ++e) {
    // Two radii per element: the plain name for balls, scaled by VDW_factor, and the one with an
    // underscore for space filling, in full size. Without kept proportions the first becomes 1.00
    // * VDW_factor for all elements. PovSphere builds the same names and repeats this arithmetic
    // for its bounding boxes.
    const std::string symbol = ElementSymbol(e);
    const double r = ElementRadius(e);
    s += " #declare r" + symbol + " = " + Fixed(gKeepAtomProportions ? r : 1.0, 3, 2) + " * VDW_factor\n";
    s += " #declare r" + symbol + "_ = " + Fixed(r, 3, 2) + "\n";
  }
  s += " #declare rCA = " + Fixed(gKeepAtomProportions ? 1.7 : 1.0, 3, 2) + " * VDW_factor * CA_relativeSize\n";
  s += " #declare rCA_ = " + Fixed(1.7, 3, 2) + "\n";
  s += "// ---- Radius for \"joining\" atoms ----\n";
  s += "// when atom radii below are all set to 1.0, you obtain a smooth \"sticks\" model\n";
  s += "\n";
  return s;
}

// Sends what WritePovLine writes into this object's own text without a full export. The address of
// the member is held globally, so the object must stay in place while it is in use. Captures do
// not nest, because the destructor clears the target instead of returning to an earlier one.
PovTextCapture::PovTextCapture() {
  gCapture = &text;
  gPov.out = &text;
  gPov.radiusName = "r_Bnd";
  gPov.textureName = "ATM_FINISH";
}

PovTextCapture::~PovTextCapture() {
  gCapture = nullptr;
  gPov.out = nullptr;
}

void WritePovLine(const double a[3], const double b[3]) {
  // Outside an export or a capture there is nowhere to write, and the call does nothing.
  if (!gPov.out) return;
  const ReferenceFrame& frame = gViewFramePtr ? *gViewFramePtr : gViewFrame;
  double p[3], q[3];
  MapPointToFrameOut(p, a[0], a[1], a[2], frame);
  MapPointToFrameOut(q, b[0], b[1], b[2], frame);
  if (!Finite3(p) || !Finite3(q)) return;
  for (int k = 0; k < 3; ++k) {
    // Cuts to two decimals toward zero, so 1.239 becomes 1.23 and -1.239 becomes -1.23. The length
    // test below thus sees the coordinates that go into the file.
    p[k] = std::trunc(p[k] * 100) / 100;
    q[k] = std::trunc(q[k] * 100) / 100;
  }
  if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return;
  // Lines that span no more than 0.1 on all three axes are dropped: from x = 1.00 to 1.08 with
  // equal y and z nothing is written.
  if (!(std::fabs(p[0] - q[0]) > 0.1 || std::fabs(p[1] - q[1]) > 0.1 || std::fabs(p[2] - q[2]) > 0.1)) return;
  std::string& o = *gPov.out;
  o += "cylinder{" + Vector2(p) + "," + Vector2(q) + ", " + gPov.radiusName + " ";
  // textureName has two roles. For lines of the current map it is a complete declared texture; in
  // all other cases it names only the finish, and the pigment comes from the current colour.
  if (gPov.radiusName == "rEDM" && gPov.namedEdmTexture) {
    o += "texture{" + gPov.textureName + "}}\n";
  } else {
    o += "texture{pigment{ colour " + Rgb(IndexColor(gCurrentColorIndex), 2) + "} finish{ " +
         (gPov.textureName.empty() ? std::string("ATM_FINISH") : gPov.textureName) + " }}}\n";
  }
}

// Returns 0 on success and 1 after an alert. Name, size and folder are checked before any drawing
// state is touched, so those failures leave the program as it was.
int ExportPovScene(const std::string& path) {
  if (!PovPathIsSafe(path)) {
    ShowAlert("The scene cannot be written under this name: POV-Ray cannot read a file name holding a quote, "
              "a backslash or a control character.");
    return 1;
  }
  // PovCameraText casts both numbers to int16_t, where 32768 would turn into -32768. The height is
  // also the divisor of the aspect ratio, so it cannot be 0.
  if (gPovWidth < 1 || gPovHeight < 1 || gPovWidth > 32767 || gPovHeight > 32767) {
    ShowAlert("The picture's width and height must be between 1 and 32767 pixels.");
    return 1;
  }
  std::string includePath = path;
  ReplaceExtension(includePath, ".inc");
  // A path that already ends in .inc would make the scene and its include the same file, and the
  // second write would replace the first.
  if (includePath == path) {
    ShowAlert("Cannot create file");
    return 1;
  }
  // A trial run: beginning the pending file and discarding it shows that the place cannot be
  // written to before the work of building the scene is done.
  PendingFile include;
  if (!BeginPendingFile(include, includePath)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  DiscardPendingFile(include);

  std::string text;
  gPov = PovState{};
  gPov.out = &text;
  gCurrentIsCA = 0;
  InitPovProgress();
  const int32_t savedTarget = gOutputTarget;
  // From here until the old back end is put back, drawing calls for target 2 append to text. An
  // early return in between would leave gPov.out pointing at a local string that no longer exists.
  const SceneBackEnd saved =
      SetSceneBackEnd(kTargetPovRay, {PovCylinder, PovSphere, PovGroupLabel, PovLine, PovDot, PovDistanceLabel,
                                      PovRibbonTube, PovRibbonCap});
  gOutputTarget = kTargetPovRay;
  text += IncludeHeader(includePath);
  // The background index has to be known first: SetPovTextureColors copies it, and WritePovLayer
  // compares the groups' colours with it.
  gBackgroundIndex = Color2Index(gBackgroundColor);
  SetPovTextureColors();
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) WritePovLayer(layer);
  WritePovMaps();
  text += "//END\n";
  gOutputTarget = savedTarget;
  SetSceneBackEnd(kTargetPovRay, saved);
  gPov.out = gCapture;
  gSpaceFill = 0;
  gColorByElement = 0;
  gDashedBonds = 0;

  // The include goes first, so if it cannot be written, no scene file naming it is produced. If
  // only the scene fails, the new include file stays on disk.
  if (!WriteWholeFile(includePath, text)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  if (!WriteWholeFile(path, SceneText(path, includePath))) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}
