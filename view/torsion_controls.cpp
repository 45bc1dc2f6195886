// The toolbar's torsion controls (see torsion_controls.h).
#include "view/torsion_controls.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "build/torsion_edit.h"
#include "build/torsions.h"
#include "model/disulfides.h"
#include "model/hbonds.h"
#include "model/layer_geometry.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/events.h"
#include "view/mouse_drags.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/view_hooks.h"

// Turns the torsion angle chosen in the toolbar, step by step, while the mouse button is held. A
// click is mapped to an angle and a direction, and the tracking loop then chooses the angle anew
// for each non-zero step and passes it on to be turned. Each turn checks the edit afresh, moves
// the atoms, marks the layer changed and redraws. The loop and the backbone turn share
// gTorsionDrag, through which the loop learns whether work is due at release.
TorsionDrag gTorsionDrag;

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr double kDegreesPerPixel = 0.25;

GroupRecord* EditedGroup() {
  if (!gTorsionActive || !IsLoadedLayer(gTorsionLayer)) return nullptr;
  LayerRecord& L = gLayer[gTorsionLayer];
  if (gTorsionGroup < 0 || gTorsionGroup >= L.groupCount()) return nullptr;
  return L.groups[gTorsionGroup].get();
}

bool Defined(int which) {
  // A value that is not finite or lies beyond 360 either way counts as no angle, so the step is
  // refused.
  const double value = CurrentTorsionValue(which);
  return std::isfinite(value) && std::fabs(value) <= 360.0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool TurnBackbone(int which, double angle) {
  const int layer = gTorsionLayer, group = gTorsionGroup;
  void (*rotate)(int, int, double) = nullptr;
  if (which == kTorsionPhi) rotate = gMoveCTerminal ? RotatePhiCTermPart : RotatePhiNTermPart;
  else rotate = gMoveCTerminal ? RotatePsiCTermPart : RotatePsiNTermPart;
  LayerRecord& L = gLayer[layer];
  // The layer's whole bond list is dropped, since a backbone turn moves more than the edited
  // group; a chi turn updates just its own group's bonds.
  L.hbonds.clear();
  L.hbonds.shrink_to_fit();
  L.flags &= ~kLayerTemplateDb;
  rotate(layer, group, angle);
  RebuildCarbonylOxygen(layer, group);
  gTorsionBackboneChanged = 1;
  gTorsionDrag.backboneMoved = true;
  return true;
}

bool TurnChi(const GroupRecord& g, int k, double angle) {
  const int layer = gTorsionLayer, group = gTorsionGroup;
  if (gTorsionHetBond) {
    RotateMarkedAtomsAboutBond(layer, group, gTorsionBondAtom1, gTorsionBondAtom2, angle);
  } else {
    // Chi 1 turns about atoms 1 and 4, chi 2 about 4 and 5, chi 3 about 5 and 6; the first breaks
    // the pattern, so it is spelled out.
    const int a = k == 1 ? 1 : k + 2, b = k == 1 ? 4 : k + 3;
    if (b >= g.atomCount) return false;
    RotateAtomsBeyondBond(layer, group, a, b, angle);
  }
  gLayer[layer].flags &= ~kLayerTemplateDb;
  UpdateGroupHBondsAndClashes(layer, group, true, nullptr, nullptr);
  return true;
}

}  // namespace

double TorsionControlStep(int mode, int repeat) {
  const double size = repeat < 6 ? 1.0 : repeat < 11 ? 5.0 : 10.0;
  return mode == 1 ? -size : mode == 2 ? size : 0.0;
}

int ChosenTorsion(int mode) {
  KeyMap keys{};
  GetKeys(&keys);
  // The phi and psi keys act only while held, as they are not stored; a chi key is stored and
  // stays chosen after its release.
  if (gTorsionState == kTorsionPhi || keys.IsDown(kPhiKeyCode)) return kTorsionPhi;
  if (gTorsionState == kTorsionPsi || keys.IsDown(kPsiKeyCode)) return kTorsionPsi;
  for (int d = 0; d < 5; ++d)
    if (keys.IsDown(kChiKeyCodes[d])) {
      gTorsionState = d + 1;
      return gTorsionState;
    }
  if (mode == 0) gTorsionState = 999;
  return gTorsionState;
}

bool StepTorsion(int which, double degrees) {
  const GroupRecord* g = EditedGroup();
  if (!g || degrees == 0.0 || !std::isfinite(degrees)) return false;
  const bool backbone = which == kTorsionPhi || which == kTorsionPsi;
  // Also stops the 999 of a drag with no angle chosen, which lies above the count of angles
  // offered.
  if (backbone ? gTorsionHetBond != 0 : (which < 1 || which > gTorsionCount)) return false;
  if (!Defined(which)) return false;
  // The rotations lower a torsion by a positive angle.
  const double angle = -degrees * kRadiansPerDegree;
  if (!(backbone ? TurnBackbone(which, angle) : TurnChi(*g, which, angle))) return false;
  MarkLayerChanged(gTorsionLayer);
  RenderDisplayWindow();
  if (backbone && gTorsionLayer == gCurrentLayer && gRamaSlot.window && gViewHooks.OpenRamaPlot)
    gViewHooks.OpenRamaPlot(gTorsionLayer);
  return true;
}

void TrackTorsionChange(int mode) {
  if (!gTorsionActive) return;
  Point mouse;
  GetMouse(&mouse);
  gTorsionDrag = TorsionDrag{};
  gTorsionDrag.active = true;
  gTorsionDrag.mode = mode;
  gTorsionDrag.previousH = mouse.h;
  SaveDragDrawState();
  gInMotion = 1;
  // Copied because the work after the loop must apply to the layer that was turned, even if the
  // edit has ended by then.
  const int layer = gTorsionLayer;
  do {
    double step = 0;
    if (mode == 0) {
      GetMouse(&mouse);
      // Moving 8 pixels to the right gives 2 degrees; a pointer at rest gives 0 and no step.
      step = (mouse.h - gTorsionDrag.previousH) * kDegreesPerPixel;
      gTorsionDrag.previousH = mouse.h;
    } else {
      step = TorsionControlStep(mode, gTorsionDrag.repeats);
    }
    if (step != 0) {
      StepTorsion(ChosenTorsion(mode), step);
      ++gTorsionDrag.repeats;
    }
    if (mode != 0) Pause(gTorsionDrag.repeats == 1 ? kTorsionFirstRepeatMs : kTorsionRepeatMs);
    else Pause(kTorsionRepeatMs / 2);
  } while (WaitMouseUp() && gTorsionActive);
  FlushEvents(everyEvent, 0);
  EndDragDrawState();
  // Left until release, so that a long press pays for it once rather than at each step.
  if (gTorsionDrag.backboneMoved && IsLoadedLayer(layer)) {
    FindDisulfides(layer);
    ComputeBoundingBox(layer);
  }
  gTorsionDrag = TorsionDrag{};
  gRedrawFlags |= kRedrawDisplay | kRedrawTorsionStatus;
}

int ClickTorsionControls(int h, int v) {
  if (!gTorsionActive) return 1;
  if (h >= 402 && h <= 428 && v > 35 && v < 58) {
    gTorsionState = v < 47 ? kTorsionPhi : kTorsionPsi;
    TrackTorsionChange(h < 420 ? 1 : 2);
    return 0;
  }
  if (h > 470 && h < 493) {
    // With v from 2 to 11 this gives 1, from 12 to 21 it gives 2.
    const int k = (v - 2) / 10 + 1;
    gTorsionState = k;
    if (k > gTorsionCount) return 1;
    TrackTorsionChange(h < 484 ? 1 : 2);
    return 0;
  }
  return 1;
}
