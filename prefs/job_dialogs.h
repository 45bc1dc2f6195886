// The dialogs that set the parameters of energy computations and
// minimisations, and the two that name the files of outside programs:
// CHARMm, AMBER and GROMOS jobs, the force-field terms, simulated
// annealing, the built-in minimiser, the preliminary model build, POV-Ray
// batch rendering and minimisation command files.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/dialogs.h"

constexpr int16_t kCharmmDialogId = 151;
constexpr int16_t kAmberDialogId = 153;
constexpr int16_t kBuildModelDialogId = 156;
constexpr int16_t kForceFieldDialogId = 157;
constexpr int16_t kAnnealDialogId = 159;
constexpr int16_t kGromosDialogId = 162;
constexpr int16_t kLocalMinimizeDialogId = 165;
constexpr int16_t kPovBatchDialogId = 201;
constexpr int16_t kMinimizeJobDialogId = 202;

// The file name last given to a POV-Ray batch or a minimisation job.
extern std::string gJobFileName;

// 0 on OK, 1 on Cancel or when the dialog cannot be made.
int RunCharmmDialog();
int RunAmberDialog();
int RunBuildModelDialog();
int RunForceFieldDialog();
int RunAnnealDialog();
int RunGromosDialog();
int RunLocalMinimizeDialog();
// The button: 1 Render, 4 Save (gPath then holds the scene's path: the
// POV-Ray folder, "/", the name with ".pov"), 2 Cancel. Without a POV-Ray
// folder (TALMA_POV_PATH) a note says so and the result is 2.
int RunPovBatchDialog();
// The button: 1 Minimize, 4 Save (gPath: the job folder, "/", the name
// with ".pdb"), 2 Cancel; 2 after a note without a job folder.
int RunMinimizeJobDialog();

// Whether a typed job or scene name can be a file in its folder: not empty,
// no "/", not "." or "..", no leading "-", no control characters.
bool IsJobFileName(const std::string& name);
