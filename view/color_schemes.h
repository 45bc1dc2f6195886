// Colour schemes that depend only on properties of the groups: by element
// (CPK), a picked colour, residue type, selection, layer, chain, secondary
// structure, secondary-structure succession and B-factor; and the shared
// machinery: the colour target, the blue-to-red ramp, the colour-index
// table, undo of a colour change and replacing one colour everywhere.
//
// Every scheme acts on layers first..last (clamped to the loaded layers),
// writes the target colour of the groups (gColorTarget: 0 backbone and side
// chain, 1 backbone, 2 side chain, 3 ribbon, 4 label, 5 surface) and ends
// with MarkColorsChanged.
#pragma once

#include <cstdint>

#include "model/color_ramp.h"
#include "model/records.h"
#include "toolbox/values.h"

// Fixed colours: black and white, and the highlight colours with their
// indices (set by UpdateColorIndices).
extern const RGBColor gBlackColor;
extern const RGBColor gWhiteColor;
extern RGBColor gRedColor;
extern RGBColor gBlueColor;
extern RGBColor gYellowColor;
extern int32_t gBlueColorIndex;
extern int32_t gYellowColorIndex;

// The ramp colour of t: 0 blue, 0.25 cyan, 0.5 green, 0.75 yellow, 1 red;
// each component trunc(65535 x fraction). t outside 0..1 is clamped.
RGBColor RampColor(double t);

// Writes index as the group's colour in the given target (0..5; target 0
// writes backbone and side chain, any value above 5 the side chain).
void SetTargetColor(GroupRecord& group, int target, int32_t index);
// The colour of the group in the given target as the undo save reads it:
// backbone for 0 and 1, side chain 2, ribbon 3, label 4, surface 5.
int32_t TargetColor(const GroupRecord& group, int target);
// Writes the target colour (gColorTarget) of every selected group.
void SetSelectedGroupsColor(int layer, int32_t index);
// Asks for a redraw of everything that shows group colours.
void MarkColorsChanged();
// Recomputes the highlight colours, gLabelColorIndex, the 18 gColorIndices,
// the element colours and the OpenGL copies of the atom colours.
void UpdateColorIndices();
// Element colour indices from gColorIndices: H entry 1, C 0, N 2, O 3, P 4,
// S 5, every other element 6.
void UpdateElementColors();

// Colour undo: the save keeps the colour target in force and each group's
// colour in it (backbone and side chain for target 0) for layers
// first..last, and records an undoable operation of kind 13 (gUndoLayer the
// layer, or every layer for a range); the swap exchanges the kept colours
// with the present ones in that target (undo and redo alike). The kept
// colours follow their groups (model/undo_records.h): a group inserted
// since keeps its own.
void SaveColorsForUndo(int first, int last);
void SwapUndoColors(int layer);
// True when some group's colour differs from what the last save kept (a
// cancelled colour picker changes nothing).
bool ColorsChangedSinceSave();
// Copies every group's colour of the from target (1 backbone, 3 ribbon,
// 4 label, 5 surface, other side chain) into the to target.
void CopyTargetColors(int first, int last, int fromTarget, int toTarget);
// Normal mode: every group colour equal to index becomes the index of
// color; reverse mode: every colour equal to the index of color becomes
// index. Every field is compared and written on its own. Asks for a redraw.
void ReplaceGroupColor(int layer, const RGBColor& color, int32_t index, uint8_t reverse);
// The same for the label colours only: oldIndex becomes the index of color.
void ReplaceLabelColor(int layer, const RGBColor& color, int32_t oldIndex);

// Schemes of the Color menu.
// CPK (byElement) or a colour asked with the colour picker; selectedOnly
// limits it to the selected groups. Cancelling the picker changes nothing.
void SetGroupColor(int first, int last, uint8_t selectedOnly, uint8_t byElement);
void ColorByType(int first, int last);
void ColorBySelection(int first, int last);
void ColorByLayer();
void ColorByChain(int first, int last);
// The two secondary-structure schemes assign the structure of each layer
// (AssignSecondaryStructure) and then colour from the group flags.
void ColorBySecondaryStructure(int first, int last);
void ColorBySecondaryStructureSuccession(int first, int last);
// The colouring from the flags as they stand: helix, strand, and "other
// structure" for every other amino acid, turns included; and the blue-to-red
// run over the structure elements (each run of groups sharing a structure
// flag with its first residue), other amino acids in "other structure".
// Groups other than amino acids keep their colours.
void ColorLayerBySecondaryStructureFlags(int layer);
void ColorLayerBySuccessionFlags(int layer);
void ColorByBFactor(int first, int last);
// As ColorByBFactor, with the backbone value always in the backbone colour
// and the side-chain value in the side-chain colour.
void ColorByBFactorAllParts(int first, int last);
