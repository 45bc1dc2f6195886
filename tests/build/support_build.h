// Shared set-up of the model-building tests: a fresh program state with the
// rotamer library, 1ubq loaded into layer 0, and lookups by residue number.
#pragma once

#include <string>
#include <vector>

#include "model/point.h"
#include "model/records.h"

// Start-up state with the rotamer library and 1ubq as layer 0 (current);
// the building hooks back at their defaults; no pick tool running.
void LoadUbiquitin();
// Group index of residue `number` of chain A in layer 0; -1 when none.
int GroupOf(int number, int layer = 0);
// The heavy atoms of a group.
std::vector<Point3> HeavyAtoms(int layer, int group);
// Largest distance between two equally long atom lists.
double MaxDeviation(const std::vector<Point3>& a, const std::vector<Point3>& b);
// Selects exactly the listed groups of the layer.
void SelectOnly(int layer, const std::vector<int>& groups);
// The picks the tools read.
void SetPick(int index, int layer, int group, int atom);
// Writes the layer as PDB text through the program's writer into path.
bool SaveLayerAsPdb(int layer, const std::string& path);
