// Program-wide model state: the table of 32 layers with the last, current,
// reference and pending layer, the dirty-flag word through which handlers
// ask for redraws, the output target of the geometry primitives, the busy
// word, the view frame and the run-time state that start-up puts into its
// idle value (InitApplicationState, model/settings.h). Everything here
// belongs to the one program thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/reference_frame.h"

// ---------------------------------------------------------------------------
// Layer table. Layers in use are slots 0..gLastLayer without holes.

extern LayerRecord gLayer[kMaxLayers];
extern int32_t gLastLayer;            // -1 when no layer is loaded
extern int32_t gCurrentLayer;         // the layer most commands act on
extern int32_t gReferenceLayer;       // reference of alignments and fits
extern int32_t gPendingCurrentLayer;  // applied by the idle service before any redraw
extern int32_t gFitReferenceLayer;    // the two layers of fits
extern int32_t gFitMovingLayer;

// Commands that change a layer's content mark it, so that closing or
// quitting asks before the change is lost; loading and saving clear it.
// The mark counts an edit of the model too (CountModelEdit).
void MarkLayerChanged(int layer);
// An edit of the layer's model: its edit count rises (LayerRecord.edits),
// and every table built from the model before is built again before its
// next use. A command that gives atoms back as they were (a restore) counts
// one as well: the tables may have been built meanwhile for the atoms it
// took away.
void CountModelEdit(int layer);

// True when index names a layer in use.
inline bool IsLoadedLayer(int layer) { return layer >= 0 && layer <= gLastLayer && layer < kMaxLayers; }

// While a file is read into layers, the first of them (the later models of
// the file follow it); -1 otherwise. A note shown halfway through a load
// lets the other windows draw, and they leave these layers out.
extern int32_t gFirstLayerInLoad;
// Marks a layer as being read for as long as it lives (an outer mark wins).
class LayerLoadMark {
 public:
  explicit LayerLoadMark(int layer) : outer_(gFirstLayerInLoad >= 0) {
    if (!outer_) gFirstLayerInLoad = layer;
  }
  ~LayerLoadMark() {
    if (!outer_) gFirstLayerInLoad = -1;
  }
  LayerLoadMark(const LayerLoadMark&) = delete;
  LayerLoadMark& operator=(const LayerLoadMark&) = delete;

 private:
  bool outer_;
};
// The layers every window may show now: all but those being read.
inline int LastCompleteLayer() { return gFirstLayerInLoad >= 0 ? std::min(gLastLayer, gFirstLayerInLoad - 1) : gLastLayer; }

// ---------------------------------------------------------------------------
// Dirty-flag word: handlers OR bits in, the idle service redraws and clears.

extern uint32_t gRedrawFlags;
constexpr uint32_t kRedrawDisplay = 0x1;         // the 3D view
constexpr uint32_t kRedrawPanelRows = 0x2;       // control-panel rows
constexpr uint32_t kRedrawAlign = 0x4;           // Align window
constexpr uint32_t kRedrawRama = 0x8;            // Ramachandran plot
constexpr uint32_t kRedrawTextWindow = 0x10;     // the text window gDirtyTextWindow
constexpr uint32_t kRedrawLayerInfo = 0x20;      // Layers Infos window
constexpr uint32_t kRedrawMapInfo = 0x40;        // EDM Infos window
constexpr uint32_t kRedrawPanelHeader = 0x80;    // control-panel header
constexpr uint32_t kRedrawRotamerStatus = 0x100;
constexpr uint32_t kRedrawTorsionStatus = 0x200;
constexpr uint32_t kRedrawToolbar = 0x400;
constexpr uint32_t kRedrawPromptLine = 0x800;    // prompt line and status text
constexpr uint32_t kRedrawSurfaceInfo = 0x1000;  // Surface Infos window
constexpr uint32_t kRedrawMenus = 0x2000;        // menu state

// ---------------------------------------------------------------------------
// Output target of the geometry primitives.

extern int32_t gOutputTarget;
constexpr int32_t kTargetOpenGL = 1;
constexpr int32_t kTargetPovRay = 2;
constexpr int32_t kTargetDensityFit = 3;
constexpr int32_t kTargetSurface = 4;
// Contour lines of the level being drawn are stippled (target 1).
extern uint8_t gContourDotted;

// Busy word: set for a whole file load and a whole 3D frame (bit 0x4 while
// the display window is rebuilt); redraws wait while it is non-zero.
extern uint32_t gDrawingBusy;
// Set when the program should leave its event loop.
extern uint8_t gQuitFlag;

// ---------------------------------------------------------------------------
// View

extern ReferenceFrame gViewFrame;
extern ReferenceFrame* gViewFramePtr;   // the frame the drags act on (normally &gViewFrame)
extern ReferenceFrame gUndoViewFrame;
extern double gCenterShift[3];
extern double gFieldOfView;             // degrees
extern double gZoom;
extern uint8_t gSaveOriginalOrientation;

// A drag handler of the 3D view: phase 1 begin, 0 move, 2 end; dx, dy in
// pixels since the previous call; the three modifier states.
using DragHandler = int (*)(int phase, int dx, int dy, int controlOnly, int optionOnly,
                            int controlAndOption);
extern DragHandler gMotionHandler;      // RotateDrag once the view installed it

// ---------------------------------------------------------------------------
// Undo, tools and modes

extern int32_t gUndoKind;               // 1..13, 0 none
extern int32_t gRedoKind;
extern int32_t gUndoLayer;              // the layer an undoable colour change acted on
extern uint32_t gUndoFlagMask;          // the group flag of an undoable Control Panel column change (kind 6)
extern double gUndoZoomStep;
extern double gUndoZoomStepA;
extern double gUndoZoomStepB;

extern int32_t gToolbarTool;
extern int32_t gActiveView;
extern int32_t gViewsMenuCount;
extern int32_t gPanelAnchorRow;
extern int32_t gStereoPairOffset;
extern int32_t gRmsAtomSet;             // 0 CA, 1 backbone, 2 side chains, 3 all
extern int32_t gAlignSelectionLayer;     // the row of the last Align-window drag selection
extern int32_t gAlignSelectionKind;      // -1 the reference layer, 1 the raw sequence, 0 another
extern int32_t gColorTarget;
extern int32_t gDotType;
extern int32_t gLoopsFound;
extern uint8_t gRender3D;
extern uint8_t gMutationActive;
extern uint8_t gTorsionActive;
extern uint8_t gAlignMutateArmed;
extern uint8_t gLoadAsRawSequence;
extern uint8_t gQuickDraw3DDisplay;
extern uint8_t gStereoOn;
extern char gTypeAheadChain;            // a blank: no chain
extern int32_t gLabelKind;
extern int32_t gRamaDisplayMode;

// Pick tools: tool id and step, 999 when no tool runs.
extern int32_t gPickTool;
extern int32_t gPickStep;
extern std::string gPromptText;         // prompt line, at most 64 characters
extern std::string gResultText;         // status text, at most 64 characters

// Find
extern std::string gFindText;
extern int32_t gFindStart;
extern int32_t gFindMismatches;
extern uint8_t gFindHighlight;

// Contour levels given to new maps (sigma units).
extern float gDefaultLevel1;
extern float gDefaultLevel2;

// ---------------------------------------------------------------------------
// Recent files: entries 0..4 the newest files first, entry 5 the folder of
// the last file dialog.

struct RecentFileEntry {
  std::string path = "-";
  int32_t dirId = 0;
  int32_t vRefNum = 0;
  char kind = '-';  // 'P' structure, 'r' raw sequence, 'd' DN6, '4' CCP4, 'M' X-PLOR
};
constexpr int kRecentFileEntries = 6;
extern RecentFileEntry gRecentFiles[kRecentFileEntries];
extern uint8_t gRecentFilesEnabled;

// ---------------------------------------------------------------------------
// Version, server and start-up buffers

extern uint32_t gProgramVersion;        // 360
extern uint32_t gProgramBeta;           // 2
extern uint32_t gServerNoteFlags;
extern int32_t gLoadLogCounter;

// Scratch block that lives from start-up to quit.
constexpr size_t kWorkBufferSize = 120016;
extern std::vector<unsigned char> gWorkBuffer;
// 0 when gWorkBuffer was allocated; otherwise the alert "Not enough memory to
// allocate working buffer" and 1.
int AllocateWorkBuffer();
// 2 when the file can be opened for reading, 1 when it cannot.
int CheckFileReadable(const std::string& path);

// ---------------------------------------------------------------------------
// State that names a layer by its index; the layer lifecycle clears it when
// that layer is freed (model/layer_lifecycle.h).

extern int32_t gMutationLayer;          // residue under mutation (with gMutationActive)
extern int32_t gMutationGroup;
extern int32_t gTorsionLayer;           // the torsion edit (with gTorsionActive)
// The torsion edit that the toolbar's torsion controls read and turn (the
// Torsion tool of the building library starts and ends it).
extern int32_t gTorsionGroup;           // the edited group
extern int32_t gTorsionCount;           // chi angles offered (1 for a HET bond)
extern int32_t gTorsionState;           // 1..5 chi, 100 phi, 101 psi, 999 none
extern uint8_t gTorsionHetBond;         // the edit turns a bond of a HET group
extern int32_t gTorsionBondAtom1;       // HET bond: stays
extern int32_t gTorsionBondAtom2;       // HET bond: moves
extern uint8_t gTorsionBackboneChanged; // phi or psi changed during the edit
extern int32_t gLoopSearchLayer;        // the loop search (with gLoopsFound)
extern int32_t gCenterLayer;            // the atom the view was last centred on
extern int32_t gCenterGroup;
extern int32_t gCenterAtom;
