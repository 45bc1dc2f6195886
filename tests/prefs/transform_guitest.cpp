// Tools > Apply Transformation on Current Layer… end to end on a real
// structure: the Matrix dialog answered with twelve numbers, the
// transformation applied to every (selected) group of ubiquitin, the layer
// saved, and the saved coordinates compared with the same numbers applied
// by an independent program (python3-gemmi), within 0.001 Angstrom.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/chain_splitter.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/analysis_dialogs.h"
#include "support_prefs.h"
#include "toolbox/dialog_script.h"
#include "view/view_fitting.h"

namespace {

class Transformation : public PrefsDialogTest {};

// The script's output, or "" when python3-gemmi is missing.
std::string RunGemmi(const std::vector<std::string>& args) {
  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) return "";
  std::string command = "/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/prefs/scripts/gemmi_transform.py'";
  for (const std::string& a : args) command += " '" + a + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

TEST_F(Transformation, AppliedToUbiquitinAgreesWithGemmi) {
  const std::string box = MakePrefsSandbox("transform");
  const std::string original = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  // A rotation of 30 degrees about z and a shift, typed as a user would.
  const std::vector<std::string> numbers = {"0.866025", "0.5", "0", "-0.5", "0.866025", "0",
                                            "0", "0", "1", "12.5", "-3", "4.25"};
  struct Row {
    const char* what;
    bool reverse;
  } rows[] = {{"the transformation", false}, {"its reverse", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    gLastLayer = -1;
    gModelsLoaded = 0;
    gReconstructSideChains = 0;
    gPath = original;
    ASSERT_EQ(BatchLoadFile(), 1);
    gCurrentLayer = 0;
    SelectAll(0, 0);
    gTransformAllLayers = 0;
    gTransformReverse = 0;
    // Item 4 to 12 are the coefficients row by row of the equations,
    // 13 to 15 the translation.
    std::vector<std::pair<int16_t, std::string>> texts;
    const int columnOf[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};  // item 4 + k holds m[columnOf[k]]
    for (int k = 0; k < 9; ++k) texts.push_back({static_cast<int16_t>(4 + k), numbers[columnOf[k]]});
    for (int k = 0; k < 3; ++k) texts.push_back({static_cast<int16_t>(13 + k), numbers[9 + k]});
    std::vector<int16_t> hits = {1};
    if (r.reverse) hits.insert(hits.begin(), 17);
    ScriptAnswerDialog(155, hits, texts);
    ASSERT_EQ(RunMatrixDialog(), 0);
    ApplyTransformation();
    const std::string saved = box + (r.reverse ? "/reverse.pdb" : "/moved.pdb");
    ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
    std::vector<std::string> args = {original, saved};
    args.insert(args.end(), numbers.begin(), numbers.end());
    args.push_back(r.reverse ? "1" : "0");
    const std::string out = RunGemmi(args);
    ASSERT_FALSE(out.empty()) << "the gemmi script failed (python3-gemmi, installed by ./test.sh)";
    std::istringstream in(out);
    int compared = 0;
    double worst = 1e9;
    in >> compared >> worst;
    EXPECT_GT(compared, 600);
    EXPECT_LT(worst, 0.001) << "largest deviation from gemmi";
  }
  RemoveSandbox(box);
}

}  // namespace
