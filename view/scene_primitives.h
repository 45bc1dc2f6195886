// The two scene primitives every molecular drawing is made of, a cylinder
// between two points and a sphere at one point, and the switch that sends
// them to the consumer named by gOutputTarget (model/state.h): the OpenGL
// view (1) or the POV-Ray include file (2). Targets 3 (density-fit scoring)
// and 4 (surface building) take only contour triangles, so the primitives do
// nothing while one of them is set. Each target is a SceneBackEnd: the
// OpenGL one draws immediate-mode GL (view/gl_primitives.h), the POV-Ray
// export installs its writers for the length of an export, and tests install
// a recording back end (view/scene_recorder.h).
//
// Also here: the drawing state that the layer drawers set and the group
// emitters read, the colour conventions they share (half-bond colours,
// colour by element), the depth-slab test and the progress counters of the
// scene export.
//
// Departures: a point with a coordinate that is not a number is treated like
// an atom without a position (never drawn, never written); the slab and
// label anchor of a group with a single atom is that atom (GroupAnchorAtom),
// never a second atom it does not have.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/records.h"
#include "toolbox/values.h"

struct RibbonRing;

// ---------------------------------------------------------------------------
// Back ends

// What one output target does with the primitives. Points of cylinders and
// spheres arrive in view coordinates; the label point arrives in model
// coordinates (the OpenGL text routine maps it itself). An empty member
// drops that primitive. The back end reads the drawing state below
// (gCurrentElement, gCurrentColorIndex, gColorByElement, gSpaceFill, ...) for
// everything else it needs.
struct SceneBackEnd {
  void (*cylinder)(const double a[3], const double b[3]) = nullptr;
  void (*sphere)(const double centre[3]) = nullptr;
  void (*label)(const double modelPoint[3], const char* text, const RGBColor& color) = nullptr;
  // A line between two model points (contour edges), dashed or plain, in
  // gCurrentColorIndex.
  void (*line)(const double a[3], const double b[3], int dashed) = nullptr;
  // A surface dot at a model point, in gCurrentColorIndex.
  void (*dot)(const double modelPoint[3]) = nullptr;
  // The distance of an H-bond, written at the model midpoint of its ends
  // (the OpenGL view moves it a little beside the bond, in the bond colour).
  void (*distanceLabel)(const double modelMidpoint[3], double distance) = nullptr;
  // The ten facets of the solid ribbon between two cross-sections, and the
  // fan closing one (isEnd 0 the start of a tube, 1 its end); the rings
  // arrive in view coordinates, structure class 0 helix, 1 strand, 2 coil,
  // in gCurrentColorIndex unless the ribbon face colours say otherwise.
  void (*ribbonTube)(const RibbonRing& a, const RibbonRing& b, int structureClass) = nullptr;
  void (*ribbonCap)(const RibbonRing& ring, int structureClass, int isEnd) = nullptr;
};

// Installs the back end of target 1 (OpenGL) or 2 (POV-Ray) and returns the
// one it replaces. Target 1 starts with the immediate-mode GL drawing of
// view/gl_primitives.h and the bitmap text of view/gl_text.h; target 2
// starts empty until the scene export installs its writers. Other targets
// are ignored.
SceneBackEnd SetSceneBackEnd(int target, const SceneBackEnd& backEnd);
SceneBackEnd GetSceneBackEnd(int target);

// ---------------------------------------------------------------------------
// Drawing state, valid during one frame or one export.

// Per layer (BeginLayerDrawing)
extern int32_t gDrawLayer;
extern std::vector<std::unique_ptr<GroupRecord>>* gDrawGroups;
extern std::vector<std::vector<AtomInfo>>* gDrawAtomInfos;
// gDrawSideAlone (layer flag 0x40: side chains without backbone) and
// gDrawBackboneO (layer flag 0x20: backbone oxygens) live with the settings
// (model/settings.h), since the preferences file keeps their last values.
extern uint8_t gDrawCaTraceOnly;      // layer flag 0x8000
extern int32_t gBackgroundIndex;      // a group colour equal to it: colour by element
// Per group (BeginGroupDrawing); null when there is no such group.
extern const GroupRecord* gPrevGroup;
extern const GroupRecord* gNextGroup;
extern uint8_t gSpaceFill;            // the group is drawn as space-filling spheres
extern uint8_t gColorByElement;       // colours come from each atom's element
// Per primitive
extern int32_t gCurrentColorIndex;
extern int32_t gCurrentElement;       // ElementTable index of the atom at the primitive
extern uint8_t gCurrentIsCA;          // the sphere is an alpha carbon
extern uint8_t gDashedBonds;          // the cylinders are H-bonds
// A mouse drag of the 3D view is under way (set by the input actions).
extern int32_t gInMotion;
// While set, the primitives hand their points to the back end in model
// coordinates instead of view coordinates (the buffered OpenGL drawing,
// view/scene_buffers.h, applies the view frame itself).
extern uint8_t gEmitModelPoints;

// Progress of the scene export.
extern int64_t gPovWorkTotal;
extern int64_t gGroupsEmitted;        // also counted by the OpenGL layer drawer
extern uint32_t gPovProgressDeadline; // TickCount (60 per second)

// ---------------------------------------------------------------------------
// Primitives

// One bond segment between two model points. Nothing is emitted when x or y
// of either end is 9e80 or more in absolute value (an atom without a
// position), or for targets other than 1 and 2.
void EmitCylinder(const double p1[3], const double p2[3]);
// One atom sphere at a model point, with the element colouring rules: unless
// "and others" (gCaSizeOthers) or space filling is on, the sphere takes its
// element's colour (a carbon keeps the bond colour with gCarbonsLikeBonds).
// gCurrentColorIndex and gColorByElement are the same after the call.
void EmitSphere(const double p[3]);
// A line or a dot between model points, for targets 1 and 2; nothing for a
// point without a position.
void EmitLine(const double a[3], const double b[3], bool dashed);
void EmitDot(const double p[3]);
// A piece of the solid ribbon between two rings, or the cap of one ring,
// for targets 1 and 2: the ring points are mapped through the view frame
// into a copy (the normals turned with it) before the back end sees them;
// nothing for a ring with a point or normal that is not finite.
void EmitRibbonTube(const RibbonRing& a, const RibbonRing& b, int structureClass);
void EmitRibbonCap(const RibbonRing& ring, int structureClass, int isEnd);
// An H-bond distance label at the model midpoint of the bond.
void EmitDistanceLabel(const double midpoint[3], double distance);
// A group label at a model point, in the colour of the label colour index,
// or in gLabelColor when that index is 0 (the OpenGL view and the POV-Ray
// scene show them); nothing is emitted for a point without a position.
void EmitGroupLabel(const double p[3], const char* text, int32_t labelColorIndex);

// ---------------------------------------------------------------------------
// Shared conventions of the group emitters

// Entry of gColorIndices for an element: H 1, C 0, N 2, O 3, P 4, S 5,
// anything else 6.
int ElementColorEntry(int element);
// The element step of every emitter: gCurrentElement = element and, when the
// colour in use is the background index (colour by element), the element's
// entry of gColorIndices becomes gCurrentColorIndex.
void SwitchElement(int element, int32_t colorInUse);
// The colour in use, or entry (of gColorIndices) when that colour is the
// background index.
int32_t ColorOrEntry(int32_t colorInUse, int entry);
// For the OpenGL target, makes the colour index the group colour of the
// spheres and bonds that follow (by element when it is the background
// index). Other targets keep their own colour state.
void UseGroupColorForTarget(int32_t colorIndex);

// The view-space depth of a model point: the third component of its mapping
// through gViewFrame.
double ViewDepth(const double p[3]);
// True when the slab is on and the point lies outside [gSlabNear, gSlabFar];
// a point exactly on a limit is inside.
bool OutsideSlab(const double p[3]);
// The atom that stands for a group in slab tests and as a label anchor: atom
// 1 (the CA of an amino acid), or atom 0 for a group of a single atom.
int GroupAnchorAtom(const GroupRecord& group);

// Per-layer and per-group drawing state, as both layer drawers set it:
// BeginLayerDrawing(layer) fills the per-layer entries (and clears
// gDashedBonds); BeginGroupDrawing(index) sets gPrevGroup and gNextGroup for
// group index of that layer.
void BeginLayerDrawing(int layer);
void BeginGroupDrawing(int index);

// Hands the group to the emitter of its one-letter code: the amino-acid and
// nucleotide emitters for standard residues, EmitHetGroup for HET groups
// (127) and 'X' groups; any other code draws nothing. index is the group's
// index in layer.
void EmitGroupGeometry(int layer, const GroupRecord& group, int index);

// Sets up the progress counters of a scene export: the work total is the
// group count of every visible layer plus, for layers with ribbons, 4 per
// group that shows its ribbon; the emitted count starts at 0 and the
// progress deadline two seconds from now.
void InitPovProgress();
