// Atom labels, distance labels, layer axes and force arrows of the 3D view.
// Groups are tested against the depth slab on one anchor atom (CA of an
// amino acid, atom 10 of a nucleotide) or, for HET groups, atom by atom.
//
// Departures: an anchor atom a group does not have is replaced by its first
// atom; AtomInfo records are read only where the layer has them; label
// texts are read only up to their 16 characters.
#include "view/gl_overlays.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/number_format.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/displayed_atoms.h"
#include "view/gl_lines.h"
#include "view/gl_text.h"
#include "view/scene_primitives.h"

namespace {

// Draws what lies over the molecule: texts, dashed lines, axes and arrows. The functions that take
// a layer number check it, read that record of gLayer, skip what the flags or the depth slab
// exclude, and hand model coordinates to the line and text helpers. Those line helpers take their
// colour from gCurrentColorIndex, so it is set just before a line, while texts get their colour as
// an argument. DrawViewAxes uses no layer and sends its lines straight to OpenGL in window pixels.
const AtomInfo* InfoOf(const LayerRecord& layer, int group, int atom) {
  if (group < 0 || static_cast<size_t>(group) >= layer.atomInfos.size()) return nullptr;
  const auto& infos = layer.atomInfos[group];
  if (atom < 0 || static_cast<size_t>(atom) >= infos.size()) return nullptr;
  return &infos[atom];
}

// HET is excluded by name, so the test holds wherever kHetCode lies relative to 'Y'. Callers treat
// a group that is neither amino acid nor HET as a nucleotide.
bool IsAmino(const GroupRecord& g) { return g.code <= 'Y' && g.code != kHetCode; }
bool IsHet(const GroupRecord& g) { return g.code == kHetCode; }

// A nucleotide with 8 atoms has no atom 10 and is tested on atom 0. The group must have at least
// one atom, which the callers check first.
int AnchorAtom(const GroupRecord& g, int wanted) { return wanted < g.atomCount ? wanted : 0; }

// Leaves gCurrentColorIndex changed; nothing here puts the old value back.
void SetColor(double red, double green, double blue) {
  RGBColor c;
  SetRGBColor(c, red, green, blue);
  gCurrentColorIndex = Color2Index(c);
}

}  // namespace

std::string AtomLabelText(int kind, const AtomInfo& info) {
  switch (kind) {
    case 2:
      // A name that fills all four characters has no terminator, so the length is capped.
      return std::string(info.name, strnlen(info.name, 4));
    case 3: {
      const int e = (info.element >= 0 && info.element < kElementCount) ? info.element : 0;
      return std::string(ElementTable[e].symbol, strnlen(ElementTable[e].symbol, 2));
    }
    case 4:
      return FormatReal(info.charge, 3);
    case 5:
      return FormatInt(info.ffType);
    default:
      return {};
  }
}

// Scales the size by 5000 and splits the ramp at 0.5: 1250 gives 0.25 in the lower half (green and
// blue), 4000 gives 0.8, which is 0.3 into the upper half (red and green).
RGBColor ForceColor(double magnitude) {
  const float t = static_cast<float>(magnitude / 5000.0);
  RGBColor c;
  float first = 0, second = 0;
  if (t < 0.5f) {
    ColorRampLowerHalf(t, first, second);
    c.green = static_cast<uint16_t>(first * 65535);
    c.blue = static_cast<uint16_t>(second * 65535);
  } else {
    // The cap holds larger forces at the end of the ramp: 7500 gives 1.5, less 0.5 is 1.0, cut to
    // 0.5, the same colour as 5000.
    ColorRampUpperHalf(std::fmin(t - 0.5f, 0.5f), first, second);
    c.red = static_cast<uint16_t>(first * 65535);
    c.green = static_cast<uint16_t>(second * 65535);
  }
  return c;
}

void DrawAtomLabels(int layer) {
  if (gLabelKind < 2 || gLabelKind > 5 || !IsLoadedLayer(layer)) return;
  const LayerRecord& l = gLayer[layer];
  // With gDrawSideAlone set, either of the two lowest flag bits lets a group through; otherwise
  // bit 0 is required.
  const uint32_t mask = gDrawSideAlone ? 3u : 1u;
  for (int gi = 0; gi < l.groupCount(); ++gi) {
    const GroupRecord* g = l.groups[gi].get();
    if (!g || !(g->flags & kGroupLabelShown) || !(g->flags & mask) || g->atomCount <= 0) continue;
    if (gSlabOn && !IsHet(*g)) {
      const int anchor = AnchorAtom(*g, IsAmino(*g) ? 1 : 10);
      if (OutsideSlab(g->atom(anchor))) continue;
    }
    int count = g->atomCount;
    // Without side chains only the leading backbone atoms keep labels: an amino acid of 9 atoms is
    // cut to atoms 0 to 3, a nucleotide to 0 to 10. HET groups keep them all.
    if (!(g->flags & kGroupSideChainShown)) {
      if (IsAmino(*g)) count = std::min(count, 4);
      else if (!IsHet(*g)) count = std::min(count, 11);
    }
    RGBColor color = gLabelColor;
    // A labelColor of 0 means the group has no colour of its own and keeps gLabelColor.
    if (g->labelColor != 0) Index2Color(g->labelColor, color);
    for (int a = 0; a < count; ++a) {
      if (a == 3 && IsAmino(*g) && !gDrawBackboneO) continue;
      const double* p = g->atom(a);
      if (!AtomHasPosition(p)) continue;
      if (gSlabOn && IsHet(*g) && OutsideSlab(p)) continue;
      const AtomInfo* info = InfoOf(l, gi, a);
      if (!info) continue;
      DrawGlText(p, AtomLabelText(gLabelKind, *info).c_str(), color);
    }
  }
}

void DrawUserLabels(int layer) {
  if (!IsLoadedLayer(layer)) return;
  for (const DistanceLabel& label : gLayer[layer].labels) {
    // One end outside the slab drops line and text together, so no label hangs on half a line.
    if (gSlabOn && (OutsideSlab(label.point1) || OutsideSlab(label.point2))) continue;
    gCurrentColorIndex = Color2Index(RGBColor{65535, 62000, 0});
    DrawGlDashedLine(label.point1, label.point2);
    const double mid[3] = {(label.point1[0] + label.point2[0]) * 0.5, (label.point1[1] + label.point2[1]) * 0.5,
                           (label.point1[2] + label.point2[2]) * 0.5};
    const std::string text(label.text, strnlen(label.text, sizeof label.text));
    DrawGlText(mid, text.c_str(), gMeasureColor);
  }
}

void DrawLayerAxes(int layer, bool global) {
  if (global || !IsLoadedLayer(layer)) return;
  const LayerRecord& l = gLayer[layer];
  const double origin[3] = {0, 0, 0};
  const double rgb[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    double tip[3];
    // Row 3 is the common origin of the three axis points. Subtracting it leaves a direction,
    // drawn from the model origin: 5 against 3 gives 2, stretched to 3.5.
    for (int k = 0; k < 3; ++k) tip[k] = 1.75 * (l.axisPoints[axis][k] - l.axisPoints[3][k]);
    SetColor(rgb[axis][0], rgb[axis][1], rgb[axis][2]);
    DrawGlLine(origin, tip);
  }
}

void DrawForceVectors(int layer) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& l = gLayer[layer];
  const uint32_t mask = gDrawSideAlone ? 3u : 1u;
  const bool framed = l.flags & kLayerFrameMoved;
  for (int gi = 0; gi < l.groupCount(); ++gi) {
    const GroupRecord* g = l.groups[gi].get();
    if (!g || !(g->flags & mask) || g->atomCount <= 0) continue;
    // The group is tested on atom 1, or on atom 0 when it has a single atom; HET groups are not
    // tested atom by atom here.
    if (gSlabOn && OutsideSlab(g->atom(g->atomCount < 2 ? 0 : 1))) continue;
    const int count = (g->flags & kGroupSideChainShown) ? g->atomCount : std::min(g->atomCount, 4);
    for (int a = 0; a < count; ++a) {
      const AtomInfo* info = InfoOf(l, gi, a);
      const double* p = g->atom(a);
      if (!info || !AtomHasPosition(p)) continue;
      const double m = std::sqrt(info->force[0] * info->force[0] + info->force[1] * info->force[1] +
                                 info->force[2] * info->force[2]);
      // The negated test also catches NaN. A zero or infinite size would otherwise spoil the
      // division below.
      if (!(m > 0) || !std::isfinite(m)) continue;
      // Only the direction survives in the arrow, the size shows in the colour: force (3, 0, 4)
      // has size 5 and becomes (0.45, 0, 0.6).
      Point3 v(info->force[0] * 0.75 / m, info->force[1] * 0.75 / m, info->force[2] * 0.75 / m);
      // Only the arrow is turned into the layer's frame; the atom position p is used as it stands.
      if (framed) v = MapVectorToFrame(v, l.frame);
      const double end[3] = {p[0] + v.x, p[1] + v.y, p[2] + v.z};
      gCurrentColorIndex = Color2Index(ForceColor(m));
      DrawGlDashedLine(p, end);
    }
  }
}

void DrawViewAxes() {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // glOrtho rejects a volume of zero width or height.
  if (viewport[2] <= 0 || viewport[3] <= 0) return;
  // A fixed place in the lower left corner, in window pixels, whatever the
  // zoom and the camera distance: only the turn of the view frame shows.
  const double length = std::clamp(std::min(viewport[2], viewport[3]) * 0.08, 20.0, 60.0);
  // Leaves 16 pixels to the window edge even when an axis points straight at it. An 800 x 600
  // viewport gives length 48 and centre (64, 64).
  const double centre[2] = {length + 16, length + 16};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewport[2], 0, viewport[3], -10 * length, 10 * length);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Read before the glDisable calls, so that only what was on is switched on again.
  const GLboolean lighting = glIsEnabled(GL_LIGHTING), depth = glIsEnabled(GL_DEPTH_TEST);
  GLfloat lineWidth = 1;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(2);
  const char* names[3] = {"x", "y", "z"};
  const RGBColor colors[3] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
  for (int axis = 0; axis < 3; ++axis) {
    const double unit[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
    double d[3];
    MapVectorToFrameOut(d, unit[0], unit[1], unit[2], gViewFrame);
    const double tip[3] = {centre[0] + length * d[0], centre[1] + length * d[1], length * d[2]};
    glColor3f(colors[axis].red / 65535.0f, colors[axis].green / 65535.0f, colors[axis].blue / 65535.0f);
    glBegin(GL_LINES);
    glVertex3d(centre[0], centre[1], 0);
    glVertex3d(tip[0], tip[1], tip[2]);
    glEnd();
    // The letter stands 6 pixels beyond the tip, shifted by (-3, -4) to sit about centred. With
    // length 48, an axis pointing right puts it at (115, 60).
    const double label[3] = {centre[0] + (length + 6) * d[0] - 3, centre[1] + (length + 6) * d[1] - 4, tip[2]};
    DrawGlTextAt(label, names[axis], colors[axis]);
  }
  glLineWidth(lineWidth);
  if (depth) glEnable(GL_DEPTH_TEST);
  if (lighting) glEnable(GL_LIGHTING);
  // glPopMatrix works on the stack of the current mode, so the model-view matrix goes first and
  // the projection after the switch.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}
