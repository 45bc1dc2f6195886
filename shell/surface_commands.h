// The surface commands of the Tools, File and Save menus: compute a
// molecular surface, triangulate the current map, detect the contact
// surface of two layers, open MSMS, GRASP and own surface files, save and
// open the own surface and potential files.
#pragma once

// Tools items 2 (Compute Molecular Surface), 4 (Triangulate Map) and 19
// (Detect Contact Surface); false for any other item.
bool DoSurfaceToolsItem(int item);

void DoComputeMolecularSurface();
void DoTriangulateMap();
void DoDetectContactSurface();
// File > Open Surface items (1 own file, 2 MSMS, 3 GRASP), Open Potential >
// TALMA, Save > Surface and Save > Potential.
void DoOpenSurfaceItem(int item);
void DoOpenOwnPotential();
void DoSaveSurface();
void DoSavePotential();
