// The state shared by the pick tools: which tool runs and at which step, the
// six picks of the current cycle, the tool's variant flags, the prompt and
// status texts of the toolbar's status band, and the common start and end
// of every tool. The tool id and step, and the two texts, are program state
// (model/state.h); the rest lives here.
//
// + Prompt and status texts are cut to 64 bytes (never inside a UTF-8
//   character) wherever they are set.
// + Drawing the prompt line discards only the 3D view's queued button
//   presses (clicks made while a tool was busy), not every pending event.
#pragma once

#include <cstdint>
#include <string>

#include "model/state.h"

// Tool ids (gPickTool). 15, 16 and 17 are not used.
enum PickToolId : int32_t {
  kPickDistance = 0,
  kPickAngle = 1,
  kPickDihedral = 2,        // variant 1; variant 0 is the phi/psi display
  kPickLabel = 3,
  kPickNeighbors = 4,
  kPickViewCenter = 5,
  kPickThreePairs = 6,
  kPickMutate = 7,
  kPickTorsion = 8,
  kPickAddBond = 9,
  kPickRemoveBond = 10,
  kPickAddHBond = 11,
  kPickRemoveHBond = 12,
  kPickAddWater = 13,
  kPickAddResidue = 14,
  kPickSameColor = 18,
  kPickSelect = 19,
  kPickBreakBackbone = 20,
  kPickLoopAnchors = 21,
  kPickLigate = 22,
};
constexpr int32_t kNoPickTool = 999;  // gPickTool and gPickStep while no tool runs
constexpr int kPickCount = 6;
constexpr size_t kPickTextLimit = 64;  // bytes of the prompt and status texts

// One picked atom. atom is kPolarHydrogenAtom (model/records.h) for a polar
// hydrogen; point is then the hydrogen's position and group its group.
struct PickRecord {
  int32_t layer = -1;
  double point[3] = {0, 0, 0};
  uint32_t group = 0;
  uint32_t atom = 0;
};

extern PickRecord gPicks[kPickCount];  // entry k: the (k+1)-th pick of the cycle
extern uint8_t gPickVariant;           // tool 2: 1 dihedral, 0 phi/psi; tool 6: 1; tool 18: keep
                                       // the selection; tool 21: loop database
extern uint8_t gPickAllLayers;         // tool 18: every layer
extern int32_t gSavedToolbarTool;      // the drag tool a starting pick tool parks
// Toolbox modifier bits (shiftKey, controlKey, optionKey) of the event at
// hand: the menu choice or button that starts a tool (the shell sets them)
// and then each pick (the dispatcher sets them from the click).
extern uint16_t gPickModifiers;

// The prompt and status texts, cut to kPickTextLimit bytes; the status
// text also asks for the prompt line to be redrawn.
void SetPromptText(const std::string& text);
void SetResultText(const std::string& text);

// The common start of every tool: variant and all-layers flags 0, both
// texts empty, step 0, the toolbar's drag tool parked, the arrow cursor,
// toolbar and prompt line to redraw. The caller then sets its prompt, id
// and variant.
void BeginPickTool();
// Ends any running tool: tool and step 999, the idle prompt ("     Move
// Selection" or "        Move All" by gMoveSelectionOnly), status empty,
// the parked drag tool back when it is not 0, toolbar and prompt line to
// redraw. Returns the toolbar tool.
int32_t EndPickTool();
// The start shared by most tools: BeginPickTool, the prompt, the id.
void StartPickTool(int32_t tool, const std::string& prompt);
// Moves a tool to the given step with its prompt, redrawing the prompt line.
void AdvancePick(int32_t step, const std::string& prompt);
// Starts a measuring tool's next cycle at step 0 with its first prompt; the
// 3D view (with the new label) and the prompt line are redrawn.
void RestartPickCycle(const std::string& prompt);
// True while a tool runs.
inline bool PickToolRunning() { return gPickStep != kNoPickTool; }

// Draws the prompt and the status text into the toolbar's status band
// (nothing while the toolbar is closed), clears the prompt-line dirty bit
// and drops the 3D view's queued button presses.
void DrawPromptLine();
// Draws the status part only (with the rotamer and torsion arrows while a
// mutation or torsion edit runs).
void DrawStatusText(const std::string& text);
// The left end of the rotamer arrows' 27-pixel zone in the toolbar (the
// back arrow takes its first 14 pixels): 370, or further right after a long
// status text.
int RotamerArrowsLeft();
// Status text "sigma: " and the contour level with 2 decimals.
void ShowSigmaStatus(double level);
