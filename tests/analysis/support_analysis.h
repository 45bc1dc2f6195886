// Shared by the analysis tests: a sandbox folder per test program, shared
// structures loaded into layers, atoms found by name, and running the
// gemmi comparison scripts.
#pragma once

#include <string>
#include <vector>

#include "model/point.h"
#include "model/records.h"
#include "model/reference_frame.h"

// A fresh folder under the build tree for this test program; removed by
// RemoveSandbox().
std::string MakeSandbox(const std::string& name);
void RemoveSandbox(const std::string& path);

// Puts the program into its start-up state with no layer loaded.
void ResetProgramState();
// Loads a shared structure into new layers (models as gModelsToLoad says);
// returns the number of layers loaded, 0 when the file is missing.
int LoadSharedStructure(const char* name, int models = 1);

// Index of the atom of group g named name (PDB columns 13-16, e.g. " CA "),
// -1 when the group has none.
int AtomIndex(const LayerRecord& layer, int group, const char* name);

// Selects exactly the groups for which keep(group) is true.
template <typename Keep>
void SelectWhere(LayerRecord& layer, Keep keep) {
  for (int g = 0; g < layer.groupCount(); ++g) {
    if (keep(*layer.groups[g])) layer.groups[g]->flags |= kGroupSelected;
    else layer.groups[g]->flags &= ~kGroupSelected;
  }
}

// A matrix with axis rows x, y, z and a translation, as the Transformation
// Matrix dialog takes it.
ReferenceFrame TypedMatrix(Point3 x, Point3 y, Point3 z, Point3 translation);

// Alignment rows for hand-built layers: layer l made from a row where a
// letter is a one-atom residue in that column, '-' or ' ' an empty column
// and '*' a HET group without a column listed before the next residue (it
// takes no column); the columns counted are the alignment length. AlignmentRow reads a layer back the
// same way (AlignmentCharAt over its length).
void MakeAlignmentRow(int l, const std::string& row, bool raw = false, char chain = 'A');
std::string AlignmentRow(int l);

// Runs the program's python3 with a script of tests/analysis/scripts and
// the arguments; its standard output, "" when it failed.
std::string RunScript(const std::string& script, const std::vector<std::string>& args);
// True when python3-gemmi can be imported.
bool HaveGemmi();
