// The surface commands of the Tools, File and Save menus: compute a
// molecular surface, triangulate the current map, detect the contact
// surface of two layers, open MSMS, GRASP and own surface files, save and
// open the own surface and potential files. The Tools menu's handler calls
// the first three; until it exists, InstallSurfaceCommands installs a
// handler of the Tools menu that runs them and answers "not available yet"
// for every other item.
#pragma once

void InstallSurfaceCommands();

void DoComputeMolecularSurface();
void DoTriangulateMap();
void DoDetectContactSurface();
// File > Open Surface items (1 own file, 2 MSMS, 3 GRASP), Open Potential >
// TALMA, Save > Surface and Save > Potential.
void DoOpenSurfaceItem(int item);
void DoOpenOwnPotential();
void DoSaveSurface();
void DoSavePotential();
