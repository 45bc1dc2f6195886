// Definitions of the program-wide model state of model/state.h, the
// start-up work buffer and the readable-file check used on command-line
// arguments. Start values are given by InitApplicationState.
#include "model/state.h"

#include "model/file_handle.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "model/alerts.h"

// Gives the shared model state its values from before InitApplicationState runs, and holds the few
// functions that work directly on it. Edits enter through MarkLayerChanged, which flags the layer
// for saving and passes on to CountModelEdit, whose count tells tables built from the model that
// they are stale. Both ignore an index outside the layers in use.
LayerRecord gLayer[kMaxLayers];
int32_t gLastLayer = -1;
int32_t gFirstLayerInLoad = -1;
// With gLastLayer at -1, index 0 names no loaded layer yet: IsLoadedLayer(0) fails on 0 <= -1.
int32_t gCurrentLayer = 0;
int32_t gReferenceLayer = 0;
int32_t gPendingCurrentLayer = 0;
int32_t gFitReferenceLayer = 0;
int32_t gFitMovingLayer = 1;

uint32_t gRedrawFlags = 0;
int32_t gOutputTarget = kTargetOpenGL;
uint8_t gContourDotted = 0;
uint32_t gDrawingBusy = 0;
uint8_t gQuitFlag = 0;

ReferenceFrame gViewFrame{};
ReferenceFrame* gViewFramePtr = &gViewFrame;
ReferenceFrame gUndoViewFrame{};
double gCenterShift[3] = {0, 0, 0};
double gFieldOfView = 20.0;
double gZoom = 1.0;
uint8_t gSaveOriginalOrientation = 1;
DragHandler gMotionHandler = nullptr;

int32_t gUndoKind = 0;
int32_t gRedoKind = 0;
int32_t gUndoLayer = 0;
uint32_t gUndoFlagMask = 0;
double gUndoZoomStep = 100.0;
double gUndoZoomStepA = 100.0;
double gUndoZoomStepB = 100.0;

int32_t gToolbarTool = 0;
int32_t gActiveView = 0;
int32_t gViewsMenuCount = 0;
int32_t gPanelAnchorRow = 0;
int32_t gStereoPairOffset = 0;
int32_t gRmsAtomSet = 0;
int32_t gAlignSelectionLayer = 0;
int32_t gAlignSelectionKind = 0;
int32_t gColorTarget = 0;
int32_t gDotType = 0;
int32_t gLoopsFound = 0;
uint8_t gRender3D = 0;
uint8_t gMutationActive = 0;
uint8_t gTorsionActive = 0;
uint8_t gAlignMutateArmed = 0;
uint8_t gLoadAsRawSequence = 0;
uint8_t gQuickDraw3DDisplay = 0;
uint8_t gStereoOn = 0;
char gTypeAheadChain = ' ';
int32_t gLabelKind = 1;
int32_t gRamaDisplayMode = 1;

int32_t gPickTool = 999;
int32_t gPickStep = 999;
std::string gPromptText;
std::string gResultText;

std::string gFindText;
int32_t gFindStart = 0;
int32_t gFindMismatches = 0;
uint8_t gFindHighlight = 1;

float gDefaultLevel1 = 1.0f;
float gDefaultLevel2 = 1.5f;

RecentFileEntry gRecentFiles[kRecentFileEntries];
uint8_t gRecentFilesEnabled = 1;

uint32_t gProgramVersion = 360;
uint32_t gProgramBeta = 2;
uint32_t gServerNoteFlags = 0xFFFFFFFFu;
int32_t gLoadLogCounter = 0;

std::vector<unsigned char> gWorkBuffer;

int AllocateWorkBuffer() {
  try {
    // Zero-fills the block, so a repeated call also wipes what it held.
    gWorkBuffer.assign(kWorkBufferSize, 0);
  } catch (const std::bad_alloc&) {
    ShowAlert("Not enough memory to allocate working buffer");
    return 1;
  }
  return 0;
}

// Only a regular file counts: a directory opens for reading on Linux but is
// nothing the loaders can read, and a named pipe would wait for a writer.
int CheckFileReadable(const std::string& path) {
  struct stat info;
  // The type is tested before the open, because opening a named pipe could already block. info is
  // read only after stat succeeded.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  // The trial open catches what stat does not tell, such as missing read permission. Both results
  // are non-zero, so callers must compare with 2.
  return OpenFile(path, "rb") ? 2 : 1;
}

// Zero is a valid slot here, not a sign for none; gMutationActive tells whether the pair means
// anything.
int32_t gMutationLayer = 0;
int32_t gMutationGroup = 0;
int32_t gTorsionLayer = 0;
int32_t gTorsionGroup = 0;
int32_t gTorsionCount = 0;
int32_t gTorsionState = 999;
uint8_t gTorsionHetBond = 0;
int32_t gTorsionBondAtom1 = 0;
int32_t gTorsionBondAtom2 = 0;
uint8_t gTorsionBackboneChanged = 0;
int32_t gLoopSearchLayer = 0;
int32_t gCenterLayer = 0;
int32_t gCenterGroup = 0;
int32_t gCenterAtom = 0;

void MarkLayerChanged(int layer) {
  if (!IsLoadedLayer(layer)) return;
  gLayer[layer].unsavedChanges = 1;
  // Unlike the flag, which stays at 1, this count moves with each further change.
  ++gLayer[layer].changeMarks;
  CountModelEdit(layer);
}

// Leaves unsavedChanges alone, so tables can be made stale without a prompt to save.
void CountModelEdit(int layer) {
  if (IsLoadedLayer(layer)) ++gLayer[layer].edits;
}
