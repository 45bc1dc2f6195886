// The load front end without windows: the loading log, a refused model of
// a multi-model file (the models before it stay and the log is closed), the
// layer table's limit on every path that loads, documents from outside, and
// the recent-files entry of a packed file.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/alerts.h"
#include "model/gzip.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/apple_events.h"
#include "shell/load_front_end.h"
#include "analysis/layer_alignment.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "prefs/preferences.h"
#include "ui/window_slots.h"
#include "support_shell.h"

namespace {

// Two residues of a peptide from a real entry (chain E), given as MODEL
// blocks: a model holding them, or one holding nothing the loader can use.
const char* kTwoResidues =
    "ATOM      1  N   ASP E   1       4.868 -17.809  25.188  1.00 34.37      E    N\n"
    "ATOM      2  CA  ASP E   1       3.984 -16.723  25.698  1.00 33.85      E    C\n"
    "ATOM      3  CB  ASP E   1       4.633 -16.020  26.888  1.00 35.91      E    C\n"
    "ATOM      4  CG  ASP E   1       6.016 -15.468  26.567  1.00 39.23      E    C\n"
    "ATOM      5  OD1 ASP E   1       6.340 -14.367  27.058  1.00 42.40      E    O\n"
    "ATOM      6  OD2 ASP E   1       6.787 -16.131  25.836  1.00 39.28      E    O\n"
    "ATOM      7  C   ASP E   1       3.789 -15.753  24.546  1.00 33.96      E    C\n"
    "ATOM      8  O   ASP E   1       4.456 -15.889  23.517  1.00 35.44      E    O\n"
    "ATOM      9  N   CYS E   2       2.908 -14.771  24.711  1.00 31.94      E    N\n"
    "ATOM     10  CA  CYS E   2       2.638 -13.825  23.633  1.00 29.67      E    C\n"
    "ATOM     11  CB  CYS E   2       1.198 -13.996  23.132  1.00 28.73      E    C\n"
    "ATOM     12  SG  CYS E   2       0.725 -15.681  22.638  1.00 25.85      E    S\n"
    "ATOM     13  C   CYS E   2       2.842 -12.366  24.012  1.00 30.31      E    C\n"
    "ATOM     14  O   CYS E   2       3.025 -12.039  25.188  1.00 30.74      E    O\n";

std::string Models(const std::vector<bool>& usable) {
  std::string text;
  for (size_t i = 0; i < usable.size(); ++i) {
    text += "MODEL     " + std::to_string(i + 1) + "\n";
    text += usable[i] ? kTwoResidues : "REMARK nothing here\n";
    text += "ENDMDL\n";
  }
  return text + "END\n";
}

class LoadFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeShellSandbox("load_front_end");
    ClearAlertLog();
    gModelsToLoad = 100;
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = root + "/" + name;
    WriteText(path, text);
    return path;
  }
  int Load(const std::string& path) {
    gPath = path;
    return OpenMoleculeFile(0, 0, 1);
  }
  bool Alerted(const std::string& text) {
    for (const LoggedAlert& a : AlertLog())
      if (a.text == text) return true;
    return false;
  }
  std::string root;
};

TEST_F(LoadFrontEndTest, EveryModelIsALayerAndTheLogNamesThem) {
  const std::string path = Write("three.pdb", Models({true, true, true}));
  EXPECT_EQ(Load(path), 3);
  EXPECT_EQ(gLastLayer, 2);
  EXPECT_EQ(gLayer[2].name, "three");
  EXPECT_EQ(gLayer[2].groupCount(), 2);
  const std::string log = ReadText(gTempDir + "/inputlog1.txt");
  EXPECT_EQ(log.substr(0, 53), "By default this log will appear each time a molecule\n");
  EXPECT_NE(log.find("/LOAD PDB log file for " + path + "\n/" + std::string(53, '=') + "\n"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(log.find("/loading layer " + std::to_string(i) + "\n"), std::string::npos);
    EXPECT_NE(log.find("/done loading layer " + std::to_string(i) + ":three\n/" + std::string(55, '-') + "\n"),
              std::string::npos);
  }
  EXPECT_EQ(gRecentFiles[0].path, path);
  EXPECT_EQ(gDrawingBusy & 1u, 0u);
}

// A model that gives nothing to load is left out, named in one note, and
// the model after it is loaded into the next layer.
TEST_F(LoadFrontEndTest, EmptyModelIsSkippedAndTheNextOneLoaded) {
  const std::string path = Write("broken.pdb", Models({true, false, true}));
  EXPECT_EQ(Load(path), 2);
  EXPECT_EQ(gLastLayer, 1);
  EXPECT_EQ(gLayer[0].groupCount(), 2);
  EXPECT_EQ(gLayer[1].groupCount(), 2) << "the third model took the second layer";
  EXPECT_EQ(gLayer[2].groupCount(), 0);
  int notes = 0;
  for (const LoggedAlert& a : AlertLog()) notes += a.text == "broken : 1 model holds nothing that can be loaded and was left out: model 2 (no ATOM or HETATM record).";
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(gRecentFiles[0].path, path);
  EXPECT_NE(gRedrawFlags & kRedrawDisplay, 0u) << "the 3D view is asked to show them";
  // The log was closed: its last line is complete.
  const std::string log = ReadText(gTempDir + "/inputlog1.txt");
  EXPECT_NE(log.find("/done loading layer 1:broken"), std::string::npos);
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(gDrawingBusy & 1u, 0u);
}

TEST_F(LoadFrontEndTest, NoPathLoadsA33rdLayer) {
  MakeLayers(30);
  const std::string path = Write("models.pdb", Models({true, true, true}));
  EXPECT_EQ(Load(path), 2);
  EXPECT_EQ(gLastLayer, kMaxLayers - 1);
  EXPECT_TRUE(Alerted("Sorry, no room for another layer: model 3 (of 3 in the file) was not loaded; at most 32 layers "
                      "can be open."));
  ClearAlertLog();
  EXPECT_EQ(Load(path), 0) << "a full table loads nothing";
  EXPECT_EQ(gLastLayer, kMaxLayers - 1);
  EXPECT_TRUE(Alerted("Sorry, no room for another layer"));
  // Of a file with more models than are to be loaded, the note names those
  // to load that found no room, and how many the file holds.
  CloseAllLayers();
  MakeLayers(29);
  ClearAlertLog();
  gModelsToLoad = 6;
  EXPECT_EQ(Load(Write("eight.pdb", Models(std::vector<bool>(8, true)))), 3);
  EXPECT_TRUE(Alerted("Sorry, no room for another layer: models 4 to 6 (of 6 to load, 8 in the file) were not loaded; "
                      "at most 32 layers can be open."));
  gModelsToLoad = 100;
}

TEST_F(LoadFrontEndTest, DocumentsFromOutsideAreCheckedLikeTheCommandLine) {
  const std::string good = Write("good.pdb", kTwoResidues);
  const std::string missing = root + "/missing.pdb";
  HandleOpenDocuments({missing, good});
  EXPECT_TRUE(Alerted("Cannot open file: " + missing));
  EXPECT_EQ(gLastLayer, 0);
  EXPECT_EQ(gLayer[0].name, "good");

  MakeLayers(31);
  ClearAlertLog();
  HandleOpenDocuments({good, good});
  EXPECT_EQ(gLastLayer, kMaxLayers - 1) << "the first fits, the second does not";
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text.rfind("Not all molecules could be added", 0), 0u);
}

TEST_F(LoadFrontEndTest, PackedFileIsNamedWithoutItsEndingsAndRecordedPacked) {
  const std::string packed = root + "/pept.pdb.gz";
  ASSERT_EQ(GzipFile(SharedStructure("pept.pdb"), packed), 1);
  EXPECT_EQ(Load(packed), 1);
  EXPECT_EQ(gLayer[0].name, "pept");
  EXPECT_EQ(gLayer[0].path, packed);
  EXPECT_EQ(gRecentFiles[0].path, packed);
}

// A project saved, read back and saved again is the same file: the
// alignment length each layer was written with, its colours and the
// background they were made against, also across a quit and restart (the
// preferences file written and read in between).
TEST_F(LoadFrontEndTest, ProjectSavedAgainIsTheSameFile) {
  const struct {
    const char* what;
    int coloring;    // gLoadColoring
    int appearance;  // gLoadAppearance
    bool restart;
    RGBColor background;
  } cases[] = {
      {"aligned layers", 0, 2, false, {0, 0, 8192}},
      {"coloured ribbons", 1, 3, false, {0, 0, 8192}},
      {"across a restart", 1, 2, true, {0, 0, 8192}},
      {"a background of the user's across a restart", 2, 2, true, {13107, 8180, 40000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllLayers();
    gLoadColoring = c.coloring;
    gLoadAppearance = c.appearance;
    gBackgroundColor = c.background;
    ASSERT_EQ(Load(SharedStructure("1ubq.pdb")), 1);
    ASSERT_EQ(Load(SharedStructure("1A8O.pdb")), 1);
    int pairs = 0;
    FitBySequenceAlignment(0, 1, -1, pairs);
    ASSERT_GT(pairs, 0);
    ASSERT_GT(gLayer[0].alignLength, static_cast<uint32_t>(gLayer[0].groupCount()) - 1) << "gaps were made";
    const std::string first = root + "/first.pdb", second = root + "/second.pdb";
    ASSERT_EQ(SaveProjectFile(first), 0);
    if (c.restart) {
      const std::string prefs = root + "/Default.prf";
      ASSERT_EQ(WritePreferences(prefs), 0);
      gBackgroundColor = {65535, 65535, 65535};
      ASSERT_EQ(ReadPreferences(prefs), 0);
    }
    CloseAllLayers();
    ASSERT_EQ(Load(first), 2);
    ASSERT_EQ(SaveProjectFile(second), 0);
    const std::string a = ReadText(first), b = ReadText(second);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    if (a != b) {  // the first line that differs
      size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      const size_t line = a.rfind('\n', at) + 1;
      ADD_FAILURE() << a.substr(line, a.find('\n', line) - line) << "\n" << b.substr(line, b.find('\n', line) - line);
    }
  }
  gLoadColoring = 0;
  gLoadAppearance = 2;
}

// However many models hold nothing to load, the file gives one note naming
// them, and the loading details list each.
TEST_F(LoadFrontEndTest, ManyEmptyModelsGiveOneNote) {
  gModelsToLoad = 65535;
  const uint8_t keepSolvent = gLoadIgnoreSolvent;
  gLoadIgnoreSolvent = 1;
  // Unusable models hold a water, which the loading settings leave out.
  auto models = [](const std::vector<bool>& usable) {
    std::string text;
    for (size_t i = 0; i < usable.size(); ++i) {
      text += "MODEL     " + std::to_string(i + 1) + "\n";
      text += usable[i] ? kTwoResidues : "HETATM    1  O   HOH E 101       1.000   2.000   3.000  1.00 10.00           O\n";
      text += "ENDMDL\n";
    }
    return text + "END\n";
  };
  const struct {
    const char* what;
    std::vector<bool> usable;
    int layers;
    std::string note;
  } cases[] = {
      {"1,000 models, none usable", std::vector<bool>(1000, false), 0,
       "thousand : 1000 models hold nothing that can be loaded and were left out: models 1 to 1000"
       " (only solvent, which the loading settings leave out: Prefs > Loading Protein, Ignore solvent)."},
      {"one usable among 1,000", [] {
         std::vector<bool> v(1000, false);
         v[499] = true;
         return v;
       }(),
       1, "thousand : 999 models hold nothing that can be loaded and were left out: models 1 to 499, 501 to 1000"
           " (only solvent, which the loading settings leave out: Prefs > Loading Protein, Ignore solvent)."},
      {"every other model", [] {
         std::vector<bool> v(40, false);
         for (size_t i = 0; i < v.size(); i += 2) v[i] = true;
         return v;
       }(),
       20, "thousand : 20 models hold nothing that can be loaded and were left out: models 2, 4, 6, 8, 10, 12, 14, 16, "
           "18, 20, 22, 24, ..."
           " (only solvent, which the loading settings leave out: Prefs > Loading Protein, Ignore solvent)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllLayers();
    ClearAlertLog();
    const std::string path = Write("thousand.pdb", models(c.usable));
    EXPECT_EQ(Load(path), c.layers);
    std::vector<std::string> notes;
    for (const LoggedAlert& a : AlertLog())
      if (a.text.find("thousand") != std::string::npos) notes.push_back(a.text);
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
  }
  const std::string log = ReadText(gTempDir + "/inputlog" + std::to_string(gLoadLogCounter) + ".txt");
  EXPECT_NE(log.find("Model 40 holds nothing that can be loaded: left out"), std::string::npos);
  gModelsToLoad = 100;
  gLoadIgnoreSolvent = keepSolvent;
}

// A file of waters alone, with the solvent left out by the loading
// settings, is refused saying so, in the note and in the loading details;
// a file with no coordinate record at all is refused as such.
TEST_F(LoadFrontEndTest, NothingToLoadIsRefusedWithTheReason) {
  const std::string waters =
      "HETATM    1  O   HOH A 101       1.000   2.000   3.000  1.00 10.00           O\n"
      "HETATM    2  O   HOH A 102       4.000   2.000   3.000  1.00 10.00           O\n"
      "HETATM    3  O   WAT A 103       7.000   2.000   3.000  1.00 10.00           O\n";
  const struct {
    const char* what;
    std::string text;
    std::string note;
    std::string detail;
  } cases[] = {
      {"waters only", waters,
       "waters: File Ignored: it holds only solvent (3 groups), which the loading settings leave out (Prefs > "
       "Loading Protein: Ignore solvent).",
       "Only solvent (3 groups), which the loading settings leave out: nothing to load"},
      {"no coordinate record", "HEADER    NOTHING\nREMARK   1 NO ATOMS HERE\nEND\n",
       "waters: File Ignored: it holds no ATOM or HETATM record, so it is no structure file this program can read.",
       "No ATOM or HETATM record: nothing to load"},
  };
  const uint8_t keep = gLoadIgnoreSolvent;
  gLoadIgnoreSolvent = 1;
  int logNumber = gLoadLogCounter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlertLog();
    EXPECT_EQ(Load(Write("waters.pdb", c.text)), 0);
    std::vector<std::string> notes;
    for (const LoggedAlert& a : AlertLog()) notes.push_back(a.text);
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    const std::string log = ReadText(gTempDir + "/inputlog" + std::to_string(++logNumber) + ".txt");
    EXPECT_NE(log.find(c.detail), std::string::npos) << log;
  }
  // With the solvent kept, the waters load.
  gLoadIgnoreSolvent = 0;
  EXPECT_EQ(Load(Write("waters.pdb", waters)), 1);
  EXPECT_EQ(gLayer[0].groupCount(), 3);
  gLoadIgnoreSolvent = keep;
}

// A load long enough to show the progress box keeps it up, with its
// Cancel, after the reading: through the secondary structure and the first
// frame, which the front end draws under the box, until the layer is
// shown. A Cancel there drops the layer. (Every report is made due, so a
// small file stands for a long one; the display window is a stand-in that
// records what the box showed when the frame was drawn.)
TEST_F(LoadFrontEndTest, LongLoadKeepsItsBoxUpUntilTheLayerIsShown) {
  static bool boxOpen = false, boxOpenAtFrame = false;
  static int frames = 0, groupsAtFrame = 0;
  const DisplayWindowCalls keepCalls = gDisplayWindowCalls;
  gDisplayWindowCalls.open = [](int, int) {
    gDisplayWindowSlot.window = kDisplayWindowOpen;
    return 0;
  };
  gDisplayWindowCalls.close = [] { gDisplayWindowSlot.window = nullptr; };
  gDisplayWindowCalls.render = [] {
    ++frames;
    boxOpenAtFrame = boxOpen;
    groupsAtFrame = gLastLayer >= 0 ? gLayer[gLastLayer].groupCount() : 0;
  };
  int cancelAt = 0;  // cancel when this many frames were drawn; -1 never
  AlertPresenter presenter;
  presenter.progress = [&](int, long, long) {
    boxOpen = true;
    return cancelAt >= 0 && frames >= cancelAt ? 1 : 0;
  };
  presenter.close_progress = [] { boxOpen = false; };
  SetAlertPresenter(presenter);
  const double keepFirst = gProgressFirstReport;
  const struct {
    const char* what;
    double firstReport;  // seconds before the box shows
    int cancelAt;
    int layers, frames;
    bool boxAtFrame, redrawLeft;
  } cases[] = {
      {"long load: the frame is drawn under the box, which closes after it", 0, -1, 1, 1, true, false},
      {"Cancel after the reading: nothing is kept or drawn", 0, 0, 0, 0, false, false},
      {"Cancel during the first frame: the layer is dropped after it", 0, 1, 0, 1, true, false},
      {"short load: no box, the idle service draws", 1000, -1, 1, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllLayers();
    gDisplayWindowSlot.window = nullptr;
    gRedrawFlags = 0;
    frames = groupsAtFrame = 0;
    boxOpen = boxOpenAtFrame = false;
    cancelAt = c.cancelAt;
    gProgressFirstReport = c.firstReport;
    EXPECT_EQ(Load(Write("long.pdb", kTwoResidues)), c.layers);
    EXPECT_EQ(gLastLayer, c.layers - 1);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(boxOpenAtFrame, c.boxAtFrame);
    if (c.frames > 0) {
      EXPECT_EQ(groupsAtFrame, 2) << "the frame shows the new layer";
    }
    EXPECT_FALSE(boxOpen) << "the box is closed when the load returns";
    EXPECT_EQ((gRedrawFlags & kRedrawDisplay) != 0, c.redrawLeft);
    EXPECT_EQ(gDrawingBusy & 1u, 0u);
  }
  gProgressFirstReport = keepFirst;
  SetAlertPresenter({});
  CloseAllLayers();
  gDisplayWindowCalls = keepCalls;
  gDisplayWindowSlot.window = nullptr;
}

}  // namespace
