// The commands that move every atom of a crystal layer rigidly, each
// followed by a save: the saved file pairs no CRYST1 line with coordinates
// it does not describe (python3-gemmi finds no cell in it, or builds the
// entry's own copies), and the program's symmetry copy of the file read
// back lies where the crystal has its copy (up to whole cells). Edits of
// some groups keep the CRYST1 line, as does a move undone, whatever its
// matrix: Undo and Redo give back exactly the coordinates and cell they
// stand for. A cell no crystal can have, in CRYST1 or in the program's own
// records, gives one note and no copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_services.h"
#include "analysis/pick_state.h"
#include "analysis/support_analysis.h"
#include "analysis/terminal_groups.h"
#include "analysis/three_pair_fit.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/crystal.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/pdb_reader.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "model/undo_places.h"
#include "shell/undo.h"
#include "support/command_output.h"
#include "view/mouse_drags.h"
#include "view/view_fitting.h"

namespace {

constexpr const char* kCellOperator = "-X+1/2,-Y,Z+1/2";

// A fit's move: turned about two axes and shifted far.
ReferenceFrame CellTestMove() {
  ReferenceFrame f;
  SetIdentityFrame(f);
  RotateFrameX(f, 0.7);
  RotateFrameZ(f, -1.9);
  f.m[4][0] = 12.5;
  f.m[4][1] = -40.0;
  f.m[4][2] = 7.25;
  return f;
}

// The move as the Transformation Matrix dialog shows it and a user types
// it back: every coefficient of the turn to so many decimals.
ReferenceFrame TypedMove(int decimals) {
  ReferenceFrame f = CellTestMove();
  const double scale = std::pow(10.0, decimals);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f.m[i][j] = std::round(f.m[i][j] * scale) / scale;
  return f;
}

// The coordinates of every group of the layer but its OXT groups.
std::vector<double> AtomsOfResidues(int layer) {
  std::vector<double> out;
  for (const auto& g : gLayer[layer].groups)
    if (!(g->flags & kGroupOXT)) out.insert(out.end(), g->coords.begin(), g->coords.end());
  return out;
}

// Each coordinate within tolerance of the expected one (an unplaced one
// exactly).
void ExpectNearAll(const std::vector<double>& got, const std::vector<double>& expected, double tolerance,
                   const char* when) {
  ASSERT_EQ(got.size(), expected.size()) << when;
  double worst = 0;
  for (size_t i = 0; i < got.size(); ++i)
    worst = std::max(worst, IsUnplaced(expected[i]) ? (got[i] == expected[i] ? 0.0 : 1e9) : std::fabs(got[i] - expected[i]));
  EXPECT_LE(worst, tolerance) << when;
}

// Every coordinate of the layer: atoms (hydrogen slots included), then
// polar hydrogens.
std::vector<double> LayerCoordinates(int layer) {
  std::vector<double> all;
  for (const auto& g : gLayer[layer].groups) all.insert(all.end(), g->coords.begin(), g->coords.end());
  for (const PolarHydrogen& h : gLayer[layer].polarHydrogens) all.insert(all.end(), h.coords, h.coords + 3);
  return all;
}

// A turn of 45 degrees about z with one coefficient typed 0.77 for 0.707.
ReferenceFrame MistypedTurn() { return TypedMatrix({0.707, 0.707, 0}, {-0.77, 0.707, 0}, {0, 0, 1}, {12.5, -40, 7.25}); }

std::vector<Point3> FirstGroupAtoms(int layer) {
  std::vector<Point3> points;
  const GroupRecord& g = *gLayer[layer].groups[0];
  for (int a = 0; a < g.atomCount; ++a)
    if (!IsUnplaced(g.atom(a)[0])) points.emplace_back(g.atom(a));
  return points;
}

// What gemmi makes of the cells of the files (tests/model/gemmi_cell.py),
// one "CRYSTAL" block a file.
std::string GemmiCells(const std::vector<std::string>& paths) {
  std::string command = "/usr/bin/python3 '" + std::string(TALMA_SOURCE_DIR) + "/tests/model/gemmi_cell.py'";
  for (const std::string& path : paths) command += " '" + path + "'";
  const std::string out = CommandOutput(command + " 2>&1");
  return out.empty() ? "gemmi_cell.py failed" : out;
}

// Drives one drag handler through its three phases with a few steps.
void DragSteps(DragHandler handler, const std::vector<std::pair<int, int>>& steps) {
  handler(1, 0, 0, 0, 0, 0);
  for (const auto& [dx, dy] : steps) handler(0, dx, dy, 0, 0, 0);
  handler(2, 0, 0, 0, 0, 0);
}

void SelectAllBut(int layer, int keptGroup) {
  SelectAll(layer, layer);
  if (keptGroup >= 0) gLayer[layer].groups[keptGroup]->flags &= ~kGroupSelected;
}

// The Apply Transformation command on every group of layer 0 (an MTRIX
// record's operator given when the matrix came from one).
void ApplyTransformationCommand(const ReferenceFrame& matrix, bool reverse = false,
                                const ReferenceFrame* mtrix = nullptr) {
  SelectAllBut(0, -1);
  gTransformMatrix = matrix;
  gTransformReverse = reverse ? 1 : 0;
  gTransformAllLayers = 0;
  ApplyTransformationWithUndo(mtrix);
  EXPECT_FALSE(gLayer[0].flags & kLayerFrameMoved);
}

class CrystalMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAnalysisServices();
    box_ = MakeSandbox("crystal_moves");
    savedTemp_ = gTempDir;
    gTempDir = box_;
    entry_ = SharedStructureIfPresent("rnase_frag.pdb");
  }
  void TearDown() override {
    gMoveSelectionOnly = 0;
    gTransformReverse = 0;
    gTempDir = savedTemp_;
    RemoveSandbox(box_);
  }
  // Layer 0 the entry, movable and current, every group selected.
  void LoadEntry() {
    ResetProgramState();
    ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
    gLayer[0].flags |= kLayerCanMove;
    gCurrentLayer = 0;
    SelectAll(0, 0);
    ClearAlertLog();  // the entry's notes on its HET groups
  }
  // A second copy of the entry in layer 1, layer 0 moved away by a fit and
  // held: the layer onto which layer 1 is laid.
  void LoadMovedReference() {
    ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
    ASSERT_EQ(MoveWholeLayer(0, CellTestMove()), 0);
    gLayer[0].flags &= ~kLayerCanMove;
    gLayer[1].flags |= kLayerCanMove;
    gCurrentLayer = 1;
    ClearAlertLog();
  }
  std::string box_, savedTemp_, entry_;
};

TEST_F(CrystalMoves, EveryWholeLayerMoveSavesAFileThatFitsItsCell) {
  ASSERT_FALSE(entry_.empty());
  // The crystal's copy of the entry's first group by the operator.
  ResetProgramState();
  ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
  ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
  ASSERT_EQ(BuildSymmetryMate(0, 1, kCellOperator), 0);
  const std::vector<Point3> crystalMate = FirstGroupAtoms(1);
  const std::string cryst1 = gLayer[0].cryst1;
  CrystalCell cell;
  ASSERT_TRUE(LayerCrystalCell(0, cell));

  auto applyMatrix = [&](bool reverse, int keptGroup, const ReferenceFrame& matrix = CellTestMove()) {
    SelectAllBut(0, keptGroup);
    gTransformMatrix = matrix;
    gTransformReverse = reverse ? 1 : 0;
    gTransformAllLayers = 0;
    ApplyTransformationWithUndo();
    // The frame, through which the layer's maps are drawn, stays: a map
    // the model is moved into does not follow it.
    EXPECT_FALSE(gLayer[0].flags & kLayerFrameMoved);
    return 0;
  };
  auto applyCommand = [](const ReferenceFrame& matrix, const ReferenceFrame* mtrix = nullptr) {
    ApplyTransformationCommand(matrix, false, mtrix);
  };
  // A scale along the axes, which the first atom follows as typed.
  auto applyScale = [&](const Point3& scale) {
    const Point3 first(gLayer[0].groups[0]->atom(0));
    applyCommand(TypedMatrix({scale.x, 0, 0}, {0, scale.y, 0}, {0, 0, scale.z}, {}));
    const Point3 moved(gLayer[0].groups[0]->atom(0));
    EXPECT_LT(Length(moved - Point3(first.x * scale.x, first.y * scale.y, first.z * scale.z)), 1e-9);
    return 0;
  };
  auto dragSelection = [&](DragHandler handler, int keptGroup, const std::vector<std::pair<int, int>>& steps) {
    SelectAllBut(0, keptGroup);
    gMoveSelectionOnly = 1;
    DragSteps(handler, steps);
    gMoveSelectionOnly = 0;
    EXPECT_FALSE(gLayer[0].flags & kLayerFrameMoved);
    return 0;
  };
  struct Row {
    const char* what;
    bool keepsCell;  // an edit of some groups, or a move undone
    std::function<int()> move;  // the layer to save
    bool distorted = false;  // no rigid move leads from the crystal to the atoms
  };
  // A turn typed to 3 decimals is no rotation at 1e-4: its rows are 3e-4
  // off unit length.
  ASSERT_FALSE(IsRigidFrame(TypedMove(3)));
  ReferenceFrame stretch = CellTestMove();
  for (int j = 0; j < 3; ++j) stretch.m[0][j] *= 1.25;
  const std::vector<Row> rows = {
      {"Apply Transformation to every selected group", false, [&] { return applyMatrix(false, -1); }},
      {"Apply Transformation in reverse to every selected group", false, [&] { return applyMatrix(true, -1); }},
      {"Apply Transformation to every group, then Edit > Undo", true,
       [&] {
         applyMatrix(false, -1);
         UndoLastOperation();
         return 0;
       }},
      {"Apply Transformation to all groups but the first (an edit)", true, [&] { return applyMatrix(false, 0); }},
      {"Apply Transformation typed to 3 decimals to every group", false,
       [&] { return applyMatrix(false, -1, TypedMove(3)); }},
      {"Apply Transformation typed to 4 decimals to every group, in reverse", false,
       [&] { return applyMatrix(true, -1, TypedMove(4)); }},
      {"Apply Transformation typed to 3 decimals to every group, then Edit > Undo", true,
       [&] {
         applyMatrix(false, -1, TypedMove(3));
         UndoLastOperation();
         return 0;
       }},
      {"Apply Transformation that stretches every group", false, [&] { return applyMatrix(false, -1, stretch); },
       true},
      {"Apply Transformation with 0.77 typed for 0.707, then Edit > Undo", true,
       [&] {
         const std::vector<double> loaded = LayerCoordinates(0);
         applyCommand(MistypedTurn());
         EXPECT_NE(LayerCoordinates(0), loaded);
         UndoLastOperation();
         EXPECT_EQ(LayerCoordinates(0), loaded) << "every coordinate as the file gave it";
         return 0;
       }},
      {"Apply Transformation with 0.77 typed for 0.707, then Edit > Undo and Redo", false,
       [&] {
         applyCommand(MistypedTurn());
         const std::vector<double> applied = LayerCoordinates(0);
         UndoLastOperation();
         RedoLastOperation();
         EXPECT_EQ(LayerCoordinates(0), applied);
         return 0;
       },
       true},
      {"Apply Transformation of a scale 1.001, applied as typed", false, [&] { return applyScale({1.001, 1.001, 1.001}); },
       true},
      {"Apply Transformation of 1.002 on x alone, applied as typed", false, [&] { return applyScale({1.002, 1, 1}); },
       true},
      {"an MTRIX record's operator edited in the dialog to another turn", false,
       [&] {
         ReferenceFrame operatorOfRecord;
         SetIdentityFrame(operatorOfRecord);
         RotateFrameY(operatorOfRecord, 0.9);
         StorePoint(operatorOfRecord.m[4], {3, 4, 5});
         applyCommand(CellTestMove(), &operatorOfRecord);
         return 0;
       }},
      {"a Move Selection turn of every group", false,
       [&] { return dragSelection(RotateDrag, -1, {{30, 12}, {-7, 20}, {15, 0}}); }},
      {"a Move Selection shift of every group in two steps", false,
       [&] { return dragSelection(TranslateDrag, -1, {{40, 10}, {5, -30}}); }},
      {"a Move Selection turn of every group, then Edit > Undo", true,
       [&] {
         dragSelection(RotateDrag, -1, {{30, 12}, {-7, 20}, {15, 0}});
         UndoLastOperation();
         return 0;
       }},
      {"a Move Selection shift of all groups but the first in two steps (an edit)", true,
       [&] { return dragSelection(TranslateDrag, 0, {{40, 10}, {5, -30}}); }},
      {"a Move Selection turn of every group, then a drag of the layer", false,
       [&] {
         // A second layer held, so that the drag moves the layer.
         EXPECT_EQ(LoadStructureFile(entry_, nullptr), 1);
         gLayer[1].flags &= ~kLayerCanMove;
         gCurrentLayer = 0;
         ClearAlertLog();
         dragSelection(RotateDrag, -1, {{30, 12}});
         DragSteps(RotateDrag, {{-10, 25}});
         return 0;
       }},
      {"the three-pair superposition onto a moved copy", false,
       [&] {
         LoadMovedReference();
         PickSuperposeThreeAtoms();
         for (int k = 0; k < 6; ++k) {
           const int layer = k % 2 == 0 ? 0 : 1, group = 4 + 12 * (k / 2);
           PickRecord& p = gPicks[gPickStep];
           p = PickRecord{layer, {0, 0, 0}, static_cast<uint32_t>(group), 1u};
           StorePoint(p.point, Point3(gLayer[layer].groups[group]->atom(1)));
           PickSuperposeThreeAtoms();
         }
         EXPECT_EQ(gPickTool, kNoPickTool);
         return 1;
       }},
  };
  std::vector<std::string> saves;
  // Per row, the copy's first atom read back, in the crystal and moved into
  // the unit cell (no value for a layer that gives no copy).
  std::vector<std::optional<Point3>> firstImages;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoadEntry();
    const int layer = row.move();
    ASSERT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    if (row.distorted) {
      // No copy of the stretched layer: a note says why.
      ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
      ClearAlertLog();
      EXPECT_EQ(BuildSymmetryMate(layer, gLastLayer, kCellOperator), 1);
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_NE(AlertLog()[0].text.find("no longer describes its atoms"), std::string::npos) << AlertLog()[0].text;
      ClearAlertLog();
    }
    const std::string saved = box_ + "/saved" + std::to_string(saves.size()) + ".pdb";
    saves.push_back(saved);
    ASSERT_EQ(SaveLayerFile(layer, saved, true), 0);
    std::ostringstream read;
    read << std::ifstream(saved).rdbuf();
    const std::string text = read.str();
    EXPECT_EQ(text.find("CRYST1") != std::string::npos, row.keepsCell);
    if (!row.keepsCell) {
      EXPECT_EQ(text.find("\nTALMAU" + cryst1.substr(6) + "\n") != std::string::npos, !row.distorted);
    }
    // Build Crystallographic Symmetry on the file read back: the copy, taken
    // out of its layer's crystal frame, is the crystal's copy, moved by
    // whole cells at most.
    const int back = gLastLayer + 1;
    ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
    ASSERT_EQ(LoadStructureFile(saved, nullptr), 1);
    // Saved again as read, the layer gives the same file: its cell, its
    // frame and the move of its groups all come back.
    const std::string again = box_ + "/again.pdb";
    ASSERT_EQ(SaveLayerFile(back, again, true), 0);
    std::ostringstream readAgain;
    readAgain << std::ifstream(again).rdbuf();
    EXPECT_EQ(readAgain.str(), text);
    if (row.distorted) {
      // Read back, the file holds no cell at all.
      EXPECT_EQ(BuildSymmetryMate(back, back + 1, kCellOperator), 1);
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, kNoLayerCellText);
      firstImages.emplace_back();
      continue;
    }
    ASSERT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    ASSERT_EQ(BuildSymmetryMate(back, back + 1, kCellOperator), 0);
    std::vector<Point3> mate = FirstGroupAtoms(back + 1);
    ASSERT_EQ(mate.size(), crystalMate.size());
    const ReferenceFrame crystal = CrystalFrameOfLayer(gLayer[back + 1]);
    for (Point3& p : mate) p = MapPointFromFrame(p, crystal);
    Point3 inCell = cell.ToFractional(mate[0]);
    inCell = cell.ToCartesian({inCell.x - std::floor(inCell.x), inCell.y - std::floor(inCell.y),
                               inCell.z - std::floor(inCell.z)});
    firstImages.push_back(inCell);
    const Point3 cells = cell.ToFractional(mate[0] - crystalMate[0]);
    const Point3 shift = cell.Translation(static_cast<int>(std::lround(cells.x)), static_cast<int>(std::lround(cells.y)),
                                          static_cast<int>(std::lround(cells.z)));
    double worst = 0;
    for (size_t i = 0; i < mate.size(); ++i) worst = std::max(worst, Length(mate[i] - crystalMate[i] - shift));
    EXPECT_LT(worst, 0.002) << "the saved file keeps 3 decimals";
  }

  // Another program reading the saved files finds no cell in those of the
  // moved layer; in the others it builds the entry's own copies.
  std::vector<std::string> paths = {entry_};
  paths.insert(paths.end(), saves.begin(), saves.end());
  const std::string out = GemmiCells(paths);
  std::vector<std::string> blocks;
  for (size_t at = out.find("CRYSTAL "); at != std::string::npos;) {
    const size_t next = out.find("CRYSTAL ", at + 1);
    blocks.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(blocks.size(), paths.size()) << "python3-gemmi is not installed? " << out;
  ASSERT_EQ(blocks[0].rfind("CRYSTAL 1\n", 0), 0u) << blocks[0];
  for (size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(blocks[r + 1], rows[r].keepsCell ? blocks[0] : "CRYSTAL 0\n") << rows[r].what;
  // The copies of the files read back lie where gemmi puts the entry's.
  const size_t image = blocks[0].find("IMAGE -x+1/2,-y,z+1/2 ");
  ASSERT_NE(image, std::string::npos) << blocks[0];
  Point3 gemmiImage;
  ASSERT_EQ(std::sscanf(blocks[0].c_str() + image + 22, "%lf %lf %lf", &gemmiImage.x, &gemmiImage.y, &gemmiImage.z), 3);
  ASSERT_EQ(firstImages.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(firstImages[r].has_value(), !rows[r].distorted) << rows[r].what;
    if (firstImages[r]) {
      EXPECT_LT(Length(*firstImages[r] - gemmiImage), 0.002) << rows[r].what;
    }
  }
}

}  // namespace

// Undo and Redo of the command put back exactly the coordinates and the
// cell they stand for, whatever the matrix. Once an atom it moved was moved
// by something else since, the replay changes nothing and says so; once
// groups were built onto the moved atoms since, Undo puts every atom that
// was there back exactly and carries the new ones through the exact
// inverse, or says that a flattening has none.
TEST_F(CrystalMoves, UndoAndRedoOfATransformationGiveBackExactlyTheirState) {
  ASSERT_FALSE(entry_.empty());
  struct Row {
    const char* what;
    ReferenceFrame matrix;
    bool reverse = false;
    bool invertible = true;
  };
  const Row rows[] = {
      {"a turn and a shift", CellTestMove()},
      {"a turn typed to 3 decimals, applied in reverse", TypedMove(3), true},
      {"0.77 typed for 0.707", MistypedTurn()},
      {"a scale of 1.001", TypedMatrix({1.001, 0, 0}, {0, 1.001, 0}, {0, 0, 1.001}, {})},
      {"0 typed for 1: the atoms flattened", TypedMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 2, 3}), false, false},
  };
  struct Cell {
    bool moved;
    std::string lost;
    std::vector<double> move;
    bool operator==(const Cell&) const = default;
  };
  const auto cellNow = [] {
    const LayerRecord& L = gLayer[0];
    return Cell{L.cellMoved, L.cellLost, std::vector<double>(&L.cellMove.m[0][0], &L.cellMove.m[0][0] + 15)};
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LoadEntry();
    const std::vector<double> loaded = LayerCoordinates(0);
    const Cell loadedCell = cellNow();
    ApplyTransformationCommand(row.matrix, row.reverse);
    const std::vector<double> applied = LayerCoordinates(0);
    const Cell appliedCell = cellNow();
    ASSERT_NE(applied, loaded);
    EXPECT_FALSE(LayerInCellFrame(0));
    for (int pass = 0; pass < 2; ++pass) {
      UndoLastOperation();
      EXPECT_EQ(LayerCoordinates(0), loaded);
      EXPECT_TRUE(cellNow() == loadedCell);
      EXPECT_TRUE(LayerInCellFrame(0));
      RedoLastOperation();
      EXPECT_EQ(LayerCoordinates(0), applied);
      EXPECT_TRUE(cellNow() == appliedCell);
    }
    EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    // An atom of the first group moved since: nothing can be undone
    // exactly, nothing moves.
    ClearAlertLog();
    gLayer[0].groups[0]->atom(0)[0] += 1.0;
    std::vector<double> edited = applied;
    edited[0] += 1.0;
    UndoLastOperation();
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, kUndoNotExactAlert);
    EXPECT_EQ(LayerCoordinates(0), edited) << "the refused Undo moved atoms";
    EXPECT_EQ(gUndoKind, 0);
    EXPECT_EQ(gRedoKind, 0);
    ClearAlertLog();

    // The C-terminal oxygens of an energy inserted since, on the moved
    // residues: the atoms that were there come back exactly, the new ones
    // go with their residues through the inverse; a flattening has none.
    LoadEntry();
    const std::vector<double> residues = AtomsOfResidues(0);
    ApplyTransformationCommand(row.matrix, row.reverse);
    const std::vector<double> moved = AtomsOfResidues(0);
    const int groups = gLayer[0].groupCount();
    ASSERT_EQ(AddCTerminalOxygens(0), 0);
    MarkLayerChanged(0);
    ASSERT_GT(gLayer[0].groupCount(), groups) << "no OXT group inserted";
    const std::vector<double> built = LayerCoordinates(0);
    UndoLastOperation();
    if (row.invertible) {
      EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
      EXPECT_EQ(AtomsOfResidues(0), residues);
      RedoLastOperation();
      ExpectNearAll(LayerCoordinates(0), built, 1e-9, "the Redo after it");
    } else {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_NE(AlertLog()[0].text.find("no inverse"), std::string::npos) << AlertLog()[0].text;
      EXPECT_EQ(AtomsOfResidues(0), moved) << "nothing moved";
      EXPECT_EQ(gUndoKind, 0);
      EXPECT_EQ(gRedoKind, 0);
    }
    ClearAlertLog();
  }
}

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The index of the k-th line (from 0) of the record with this tag.
size_t RecordLine(const std::vector<std::string>& lines, const char* tag, size_t k = 0) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with(tag)) return i + k;
  return lines.size();
}

}  // namespace

// A layer fitted and then moved by a transformation of all its groups is
// saved with its frame (TALMAT), its cell (TALMAU) and the move of its
// groups (TALMAW). Each of them damaged by hand gives one note naming the
// record and its line, and the layer read back gives no symmetry copy;
// the file as written gives the crystal's copy.
TEST_F(CrystalMoves, DamagedOwnCellRecordsGiveOneNoteAndNoCopy) {
  ASSERT_FALSE(entry_.empty());
  LoadEntry();
  ASSERT_EQ(LoadStructureFile(entry_, nullptr), 1);
  ASSERT_EQ(BuildSymmetryMate(0, 1, kCellOperator), 0);
  const std::vector<Point3> crystalMate = FirstGroupAtoms(1);
  ClearAlertLog();
  ReferenceFrame fit;
  SetIdentityFrame(fit);
  RotateFrameY(fit, 0.4);
  fit.m[4][1] = 5.5;
  // Centred away from the origin, as a fit's frame is: the move of the
  // groups is still written centred at the origin.
  StorePoint(fit.m[3], {3, -2, 1});
  ASSERT_EQ(MoveWholeLayer(0, fit), 0);
  gTransformMatrix = CellTestMove();
  gTransformReverse = 0;
  gTransformAllLayers = 0;
  ApplyTransformation();
  ASSERT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
  const std::string saved = box_ + "/moved.pdb";
  ASSERT_EQ(SaveLayerFile(0, saved, true), 0);
  std::ostringstream read;
  read << std::ifstream(saved).rdbuf();
  const std::vector<std::string> written = SplitLines(read.str());
  ASSERT_LT(RecordLine(written, "TALMAW", 4), written.size());

  using Lines = std::vector<std::string>;
  auto setField = [](std::string& line, int field, const std::string& value) {
    // Fields of a frame line are 21 columns wide from column 7.
    line.replace(6 + 21 * static_cast<size_t>(field), 20, std::string(20 - value.size(), ' ') + value);
  };
  struct Row {
    const char* what;
    const char* named;   // the record the note names first
    const char* lineOf;  // the record whose first line the note names
    std::function<void(Lines&)> damage;
  };
  const std::vector<Row> rows = {
      {"as written", nullptr, nullptr, [](Lines&) {}},
      {"TALMAT: NaN", "TALMAT", "TALMAT", [&](Lines& l) { setField(l[RecordLine(l, "TALMAT", 1)], 2, "nan"); }},
      {"TALMAT: a huge translation", "TALMAT", "TALMAT",
       [&](Lines& l) { setField(l[RecordLine(l, "TALMAT", 4)], 0, "1e30"); }},
      {"TALMAT: one number of its turn changed", "TALMAT", "TALMAT",
       [&](Lines& l) { setField(l[RecordLine(l, "TALMAT", 0)], 0, "0.5"); }},
      {"TALMAT: a field missing", "TALMAT", "TALMAT", [&](Lines& l) { l[RecordLine(l, "TALMAT", 3)].resize(48); }},
      {"TALMAT: a line missing", "TALMAT", "TALMAT", [&](Lines& l) { l.erase(l.begin() + RecordLine(l, "TALMAT", 2)); }},
      {"TALMAT: a garbage line", "TALMAT", "TALMAT",
       [&](Lines& l) { l[RecordLine(l, "TALMAT", 2)] = "TALMAT  x+&~ 0,5 garbage"; }},
      {"TALMAT: removed", "TALMAT", "TALMAU",
       [&](Lines& l) { l.erase(l.begin() + RecordLine(l, "TALMAT"), l.begin() + RecordLine(l, "TALMAT", 5)); }},
      {"TALMAU: NaN", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")].replace(6, 9, "      nan"); }},
      {"TALMAU: a = 1e30", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")].replace(6, 9, "     1e30"); }},
      {"TALMAU: a field missing", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")].resize(24); }},
      {"TALMAU: a garbage line", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")] = "TALMAU garbage"; }},
      {"TALMAU: gamma 179.99", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")].replace(47, 7, " 179.99"); }},
      {"TALMAU: a = 0.01 A", "TALMAU", "TALMAU", [&](Lines& l) { l[RecordLine(l, "TALMAU")].replace(6, 9, "    0.010"); }},
      {"TALMAU: removed", "TALMAW", "TALMAW", [&](Lines& l) { l.erase(l.begin() + RecordLine(l, "TALMAU")); }},
      {"TALMAW: NaN", "TALMAW", "TALMAW", [&](Lines& l) { setField(l[RecordLine(l, "TALMAW", 4)], 1, "NaN"); }},
      {"TALMAW: a huge translation", "TALMAW", "TALMAW",
       [&](Lines& l) { setField(l[RecordLine(l, "TALMAW", 4)], 2, "-7e12"); }},
      {"TALMAW: one number of its turn changed", "TALMAW", "TALMAW",
       [&](Lines& l) { setField(l[RecordLine(l, "TALMAW", 1)], 1, "0.1"); }},
      {"TALMAW: 2 fields in its translation line", "TALMAW", "TALMAW",
       [&](Lines& l) { l[RecordLine(l, "TALMAW", 4)].resize(48); }},
      {"TALMAW: cut to 3 lines", "TALMAW", "TALMAW",
       [&](Lines& l) { l.erase(l.begin() + RecordLine(l, "TALMAW", 3), l.begin() + RecordLine(l, "TALMAW", 5)); }},
      {"TALMAW: a garbage line in it", "TALMAW", "TALMAW",
       [&](Lines& l) { l.insert(l.begin() + RecordLine(l, "TALMAW", 2), "garbage"); }},
      {"TALMAW: its centre and translation lines exchanged", "TALMAW", "TALMAW",
       [&](Lines& l) { std::swap(l[RecordLine(l, "TALMAW", 3)], l[RecordLine(l, "TALMAW", 4)]); }},
      {"TALMAW: removed", "TALMAW", "TALMAU",
       [&](Lines& l) { l.erase(l.begin() + RecordLine(l, "TALMAW"), l.begin() + RecordLine(l, "TALMAW", 5)); }},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.what);
    Lines lines = written;
    row.damage(lines);
    const std::string path = box_ + "/damaged" + std::to_string(r) + ".pdb";
    std::ofstream(path) << JoinLines(lines);
    ResetProgramState();
    ClearAlertLog();
    ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
    if (row.named) {
      ASSERT_EQ(AlertLog().size(), 1u);
      const std::string& note = AlertLog()[0].text;
      const std::string line = std::to_string(RecordLine(lines, row.lineOf) + 1);
      EXPECT_EQ(note.rfind("damaged" + std::to_string(r) + ": the " + row.named + " record", 0), 0u) << note;
      const size_t at = note.find(" record at line " + line);
      ASSERT_NE(at, std::string::npos) << note;
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(note[at + 16 + line.size()]))) << note;
    } else {
      EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
    }
    ClearAlertLog();
    ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
    ClearAlertLog();
    const int built = BuildSymmetryMate(0, 1, kCellOperator);
    if (row.named) {
      EXPECT_EQ(built, 1);
      EXPECT_EQ(AlertLog().size(), 1u);
      continue;
    }
    ASSERT_EQ(built, 0);
    std::vector<Point3> mate = FirstGroupAtoms(1);
    ASSERT_EQ(mate.size(), crystalMate.size());
    const ReferenceFrame crystal = CrystalFrameOfLayer(gLayer[1]);
    CrystalCell cell;
    ASSERT_TRUE(LayerCrystalCell(0, cell));
    const Point3 cells = cell.ToFractional(MapPointFromFrame(mate[0], crystal) - crystalMate[0]);
    const Point3 shift = cell.Translation(static_cast<int>(std::lround(cells.x)), static_cast<int>(std::lround(cells.y)),
                                          static_cast<int>(std::lround(cells.z)));
    for (size_t i = 0; i < mate.size(); ++i)
      EXPECT_LT(Length(MapPointFromFrame(mate[i], crystal) - crystalMate[i] - shift), 0.002);
  }
}

// An entry whose CRYST1 line holds a cell no crystal can have gives one note
// and no symmetry copy or cell shift, as read and as saved again; its cell
// is not taken for the unit cell drawn either.
TEST_F(CrystalMoves, Cryst1CellsNoCrystalCanHaveGiveOneNoteAndNoCopy) {
  ASSERT_FALSE(entry_.empty());
  std::ostringstream read;
  read << std::ifstream(entry_).rdbuf();
  const std::vector<std::string> original = SplitLines(read.str());
  const size_t cryst1 = RecordLine(original, "CRYST1");
  ASSERT_LT(cryst1, original.size());
  const struct {
    const char* what;
    size_t column, width;  // from 0
    const char* value;
    const char* reason;    // in the note
  } rows[] = {
      {"gamma 179.99", 47, 7, " 179.99", "179.99 degrees make its lattice repeat itself within "},
      {"a = 0.01 A", 6, 9, "    0.010", "edge a is 0.010 A long"},
      {"a, b, c = 0.001 A", 6, 27, "    0.001    0.001    0.001", "edge a is 0.001 A long"},
  };
  for (size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE(rows[r].what);
    std::vector<std::string> lines = original;
    lines[cryst1].replace(rows[r].column, rows[r].width, rows[r].value);
    const std::string path = box_ + "/cell" + std::to_string(r) + ".pdb";
    std::ofstream(path) << JoinLines(lines);
    const std::string again = box_ + "/again" + std::to_string(r) + ".pdb";
    for (const std::string& file : {path, again}) {
      ResetProgramState();
      const double slotCell = gMapSlots[gCurrentMap].cell[0];
      ASSERT_EQ(LoadStructureFile(file, nullptr), 1);
      EXPECT_EQ(gMapSlots[gCurrentMap].cell[0], slotCell) << "not the unit cell drawn";
      ASSERT_EQ(LoadStructureFile(file, nullptr), 1);
      ClearAlertLog();  // the entry's notes on its HET groups
      const std::vector<double> loaded = LayerCoordinates(1);
      EXPECT_EQ(BuildSymmetryMate(0, 1, kCellOperator), 1);
      ASSERT_EQ(AlertLog().size(), 1u);
      const std::string& note = AlertLog()[0].text;
      EXPECT_EQ(note.rfind("Bad Unit Cell parameters in the CRYST1 line of ", 0), 0u) << note;
      EXPECT_NE(note.find(rows[r].reason), std::string::npos) << note;
      EXPECT_EQ(LayerCoordinates(1), loaded) << "no copy made";
      ShiftLayerByCellVectors(1, '+', '+', '+', false);
      EXPECT_EQ(LayerCoordinates(1), loaded) << "no cell shift";
      ClearAlertLog();
      if (file == path) {
        // Saved as read, the file keeps its line as it is.
        ASSERT_EQ(SaveLayerFile(0, again, true), 0);
        std::ostringstream saved;
        saved << std::ifstream(again).rdbuf();
        EXPECT_NE(saved.str().find(lines[cryst1].substr(0, 54)), std::string::npos);
      }
    }
  }
}
