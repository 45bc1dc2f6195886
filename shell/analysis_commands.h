// The commands that reach the superposition and the pick tools: the menu
// rows of the Fit, Tools, Build and Select menus that call them, the pick
// buttons of the toolbar and the Escape key that ends a running tool.
//
// The row functions are what a menu handler calls for its item.
#pragma once

#include <cstdint>

// Fit menu: "Fit Selected Residues…" (7), "UnFit Current Layer" (11),
// "Unfit Current Layer (other follow)" (12).
void DoFitSelectedResidues();
void DoUnfitCurrentLayer();
void DoUnfitOtherFollow();
// Tools menu: "Calculate RMS Deviation…" (11).
void DoCalculateRms();

// The row of menu id at item; true when it is one of the rows above (or
// of the pick tools of the Build and Select menus) and was run.
bool DoAnalysisMenuRow(int16_t menu, int item);

// A click in the toolbar's button row at horizontal position h: the drag
// tools 1-3 and the pick tools 4-12 (a pick button ends its tool when that
// tool runs). Nothing while the display window is closed.
void ClickToolbarButton(int h);


// Select > Pick on Screen and Select Same Colour: the pick tools, taking the
// modifier keys of the event that chose them.
void StartPickSelectGroups(bool adding);
void StartPickSameColorGroups(bool adding, bool shift);

void InstallAnalysisCommands();
