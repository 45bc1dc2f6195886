// The dialogs that set the parameters of analysis, maps and surfaces:
// H-bond thresholds, the neighbourhood commands, RMS and fit options,
// surfaces, the Ramachandran plot, alignments and the substitution matrix,
// the sequence search, the contouring of the current map, the
// transformation matrix and the electrostatic potential. Results: 0 on OK,
// 1 on Cancel or when the dialog cannot be made; settings change on OK only.
#pragma once

#include <cstdint>

#include "toolbox/dialogs.h"

constexpr int16_t kHBondDialogId = 128;
constexpr int16_t kDisplayRadiusDialogId = 135;
constexpr int16_t kRmsDialogId = 138;
constexpr int16_t kSurfacesDialogId = 139;
constexpr int16_t kRamachandranDialogId = 140;
constexpr int16_t kAlignmentDialogId = 141;
constexpr int16_t kSphericalSectionDialogId = 150;
constexpr int16_t kFindDialogId = 152;
constexpr int16_t kMapContourDialogId = 154;
constexpr int16_t kMatrixDialogId = 155;
constexpr int16_t kElectrostaticDialogId = 164;

int RunHBondDialog();
// DLOG 135, or 150 (with the cone angle) when spherical.
int RunDisplayRadiusDialog(bool spherical);
// The layers of the two pop-ups are always loaded layers; a layer chosen
// in a pop-up counts on OK only.
int RunRmsDialog();
int RunSurfacesDialog();
int RunRamachandranDialog();
// "Matrix =" reads the chosen substitution-matrix file at once (a file
// chosen outside the matrix folder is copied into it); OK keeps it in use
// and stores its name, Cancel goes back to the matrix used before.
int RunAlignmentDialog();
int RunFindDialog();
int RunMapContourDialog();
// gTransformMatrix shown as the whole transformation (its centre folded
// into the translation); OK stores it with a zero centre.
int RunMatrixDialog();
int RunElectrostaticDialog();

void FillHBondDialog(DialogPtr d);
bool ApplyHBondDialog(DialogPtr d);
void FillDisplayRadiusDialog(DialogPtr d, bool spherical);
bool ApplyDisplayRadiusDialog(DialogPtr d, bool spherical);
void FillSurfacesDialog(DialogPtr d);
bool ApplySurfacesDialog(DialogPtr d);
void FillRamachandranDialog(DialogPtr d);
bool ApplyRamachandranDialog(DialogPtr d);
void FillAlignmentDialog(DialogPtr d);
bool ApplyAlignmentDialog(DialogPtr d);
void FillFindDialog(DialogPtr d);
bool ApplyFindDialog(DialogPtr d);
void FillMapContourDialog(DialogPtr d);
bool ApplyMapContourDialog(DialogPtr d);
void FillMatrixDialog(DialogPtr d);
bool ApplyMatrixDialog(DialogPtr d);
void FillElectrostaticDialog(DialogPtr d);
bool ApplyElectrostaticDialog(DialogPtr d);

