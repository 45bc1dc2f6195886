// Hand edits of the alignment: gap keys on the model, structure and all
// layers, segment moves, Compress Gaps, chain linking, and a seeded run of
// random edits that must keep every layer's columns rising.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/gap_edits.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/scripted.h"
#include "support_analysis.h"

namespace {

// A '-' in row leaves a column empty. A '*' adds a HET group that takes no column, so in "A*BC"
// the B stands in column 1.
void MakeRow(int l, const std::string& row, bool raw = false, char chain = 'A') {
  MakeAlignmentRow(l, row, raw, chain);
}
// Reads a layer back as text. Empty columns before the first residue come out as spaces and inner
// ones as '-', so a row built from "-ABC" reads " ABC".
std::string Row(int l) { return AlignmentRow(l); }

// Selects the residue of layer l in column c alone.
void SelectAt(int l, uint32_t c) {
  // Clearing the flag on the other groups matters as much as setting it, since an earlier
  // selection would widen the edit. A column without a residue leaves the layer with nothing
  // selected.
  for (auto& g : gLayer[l].groups) {
    if (g->alignColumn == c) g->flags |= kGroupSelected;
    else g->flags &= ~kGroupSelected;
  }
}

class GapEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartFixtureLayer();
    gModellingSettings->autoUpdateThreading = 0;
    gHomoMultimerMode = false;
    // Must agree with Load, which puts the reference in layer 0. These globals outlive a test, so
    // they are set again before each one.
    gReferenceLayer = 0;
    ClearAlertLog();
  }
  // Layers: 0 the reference, 1 another structure, 2 the raw sequence.
  void Load(const std::string& reference, const std::string& other, const std::string& raw) {
    MakeRow(0, reference);
    MakeRow(1, other);
    MakeRow(2, raw, true);
    // Has to match the rows just built, because it tells the edits which layers exist.
    gLastLayer = 2;
  }
};

// Picks the edit function that EditsTable calls. The last two both act on layer 1.
enum Op { kRaw, kStructures, kAll, kLayer1, kSegment1 };

struct EditCase {
  const char* what;
  const char* reference;
  const char* other;
  const char* raw;
  Op op;
  int selectLayer;
  // Column before the edit, counted from 0 with gaps included.
  uint32_t selectColumn;
  // +1 is the Space key and -1 is Backspace; for kSegment1 it is the direction of the move, right
  // or left.
  int n;
  // The wanted rows are written as Row prints them, with leading gaps as spaces, unlike the input
  // rows above.
  const char* wantReference;
  const char* wantOther;
  const char* wantRaw;
  // Beeps added by this one edit, not a running total.
  int beeps;
};

// Inserting at Y (column 2) of "WXYV" pushes Y and V to columns 3 and 4, giving "WX-YV". No column
// lies left of 0, so a Backspace there shifts the opposite side right instead, which gives the
// same relative move. With "-ABC" over "--XY", column 0 is empty in both structures, so a Space on
// the model drops that column from them. A refused edit leaves all three rows as they were.
const EditCase kEditCases[] = {
    {"Backspace on the model's column 0 moves the structures right", "ABCD", "ABCD", "WXYV", kRaw, 2, 0, -1,
     " ABCD", " ABCD", "WXYV", 0},
    {"Space on the model's column 0 with the structures empty there shortens them", "-ABC", "--XY", "WXYV", kRaw, 2,
     0, +1, "ABC", " XY", "WXYV", 0},
    {"Space on the model's column 0 otherwise moves the model right", "ABCD", "ABCD", "WXYV", kRaw, 2, 0, +1,
     "ABCD", "ABCD", " WXYV", 0},
    {"Space inside the model", "ABCD", "ABCD", "WXYV", kRaw, 2, 2, +1, "ABCD", "ABCD", "WX-YV", 0},
    {"Backspace with no gap in front of the model residue beeps", "ABCD", "ABCD", "WXYV", kRaw, 2, 1, -1, "ABCD",
     "ABCD", "WXYV", 1},
    {"Backspace closes the model's gap", "ABCD", "ABCD", "W-XY", kRaw, 2, 2, -1, "ABCD", "ABCD", "WXY", 0},
    {"Space in the structures", "ABCD", "ABCD", "WXYV", kStructures, 0, 2, +1, "AB-CD", "AB-CD", "WXYV", 0},
    {"Space on the reference's first residue starts at the first structure column", "-ABC", "XYVW", "WXYV",
     kStructures, 0, 1, +1, "  ABC", " XYVW", "WXYV", 0},
    {"Backspace on the structures' column 0 moves the model right", "ABCD", "ABCD", "WXYV", kStructures, 0, 0, -1,
     "ABCD", "ABCD", " WXYV", 0},
    {"Backspace in front of a reference residue closes the structures' gap", "A-BC", "A-BC", "WXYV", kStructures,
     0, 2, -1, "ABC", "ABC", "WXYV", 0},
    {"Deleting in all layers where one layer still shows a residue beeps", "ABCD", "A-BC", "W-XY", kAll, 2, 2, -1,
     "ABCD", "A-BC", "W-XY", 1},
    {"Deleting in all layers where every layer has a gap", "A-BC", "A-BC", "W-XY", kAll, 2, 2, -1, "ABC", "ABC",
     "WXY", 0},
    {"Inserting in all layers", "ABC", "ABC", "WXY", kAll, 2, 1, +1, "A-BC", "A-BC", "W-XY", 0},
    {"Inserting in front of the model's first residue in all layers beeps", "ABC", "ABC", "WXY", kAll, 2, 0, +1,
     "ABC", "ABC", "WXY", 1},
    {"A gap in one layer", "ABCD", "ABCD", "WXYV", kLayer1, 1, 1, +1, "ABCD", "A-BCD", "WXYV", 0},
    {"A HET group between two residues is no neighbour", "ABCD", "A*BC", "WXYV", kLayer1, 1, 1, -1, "ABCD", "ABC",
     "WXYV", 1},
    {"A gap behind a HET group closes", "ABCD", "A*-BC", "WXYV", kLayer1, 1, 2, -1, "ABCD", "ABC", "WXYV", 0},
    {"A selected stretch moves right into a gap", "ABCD", "AB-C", "WXYV", kSegment1, 1, 1, +1, "ABCD", "A-BC",
     "WXYV", 0},
    {"A stretch cannot move onto its neighbour", "ABCD", "ABCD", "WXYV", kSegment1, 1, 1, +1, "ABCD", "ABCD",
     "WXYV", 1},
    {"Moving the last residue right lengthens the layer", "ABCD", "ABC", "WXYV", kSegment1, 1, 2, +1, "ABCD",
     "AB-C", "WXYV", 0},
    {"Moving left from column 0 does nothing", "ABCD", "ABCD", "WXYV", kSegment1, 1, 0, -1, "ABCD", "ABCD", "WXYV",
     0},
};

TEST_F(GapEditTest, EditsTable) {
  for (const EditCase& k : kEditCases) {
    SCOPED_TRACE(k.what);
    // Builds the three rows anew, so no case starts from the result of the one before.
    Load(k.reference, k.other, k.raw);
    SelectAt(k.selectLayer, k.selectColumn);
    ClearAlertLog();
    // The counter keeps running across cases, so only the difference belongs to this edit.
    const int beeps = ScriptBeepCount();
    switch (k.op) {
      case kRaw: InsertGapInRawSequence(k.n); break;
      case kStructures: InsertGapInStructures(k.n); break;
      case kAll: InsertGapInAllLayers(k.n); break;
      case kLayer1: InsertGapInLayer(1, k.n); break;
      case kSegment1: ShiftSelectedSegment(k.n, 1); break;
    }
    EXPECT_EQ(Row(0), k.wantReference);
    EXPECT_EQ(Row(1), k.wantOther);
    EXPECT_EQ(Row(2), k.wantRaw);
    EXPECT_EQ(ScriptBeepCount() - beeps, k.beeps);
    // Holds for the refused edits too: with a residue selected, they beep and raise no alert.
    EXPECT_TRUE(AlertLog().empty());
  }
}

TEST_F(GapEditTest, WithoutSelectionAlertsAndChangesNothing) {
  Load("ABCD", "ABCD", "WXYV");
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the
  // four would have different types and the braced list could not be deduced.
  for (auto edit : {+[] { InsertGapInRawSequence(1); }, +[] { InsertGapInStructures(1); },
                    +[] { InsertGapInAllLayers(1); }, +[] { InsertGapInLayer(1, 1); }}) {
    ClearAlertLog();
    edit();
    // An ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_NE(AlertLog()[0].text.find("you must select an aa"), std::string::npos);
    EXPECT_EQ(Row(0), "ABCD");
    EXPECT_EQ(Row(2), "WXYV");
  }
}

TEST_F(GapEditTest, CompressGaps) {
  // Deleting the reference's only residue of column 2 leaves a column that
  // no layer shows: it goes in every layer, and later columns move left.
  Load("ABCDE", "AB--E", "WX-YV");
  // Index 2 is also column 2 here, as the row has no gap. The entry in atomInfos must go as well,
  // since both vectors share one index.
  gLayer[0].groups.erase(gLayer[0].groups.begin() + 2);
  gLayer[0].atomInfos.erase(gLayer[0].atomInfos.begin() + 2);
  // Column 2 is now empty in all three layers, so column 3 becomes 2 and 4 becomes 3. Column 3 of
  // layer 1 is empty too but stays, because D and Y stand there.
  RemoveGapColumns();
  EXPECT_EQ(Row(0), "ABDE");
  EXPECT_EQ(Row(1), "AB-E");
  EXPECT_EQ(Row(2), "WXYV");
  // A shorter layer loses only the columns inside it.
  Load("A--BC--", "A--B", "W--XY");
  // Columns 1 and 2 are empty in all layers and go. Columns 5 and 6 exist only in layer 0, so the
  // shorter layers have nothing to lose there.
  RemoveGapColumns();
  EXPECT_EQ(Row(0), "ABC");
  EXPECT_EQ(Row(1), "AB");
  EXPECT_EQ(Row(2), "WXY");
  // A column holding only a terminal mark stays.
  Load("A-B", "A-B", "W-X");
  gLayer[1].groups[0]->flags |= kGroupOXT;
  // Column 1 is a gap in the other two layers, so the mark alone keeps it. Were it dropped, the
  // length would be 2.
  gLayer[1].groups[0]->alignColumn = 1;
  RemoveGapColumns();
  EXPECT_EQ(gLayer[0].alignLength, 3u);
}

TEST_F(GapEditTest, ColumnsStopAtTheLimit) {
  Load("AB", "AB", "WX");
  // Only the recorded length is raised; no residues are added. One layer at the limit is enough to
  // refuse a gap in another.
  gLayer[0].alignLength = kMaxAlignColumns;
  SelectAt(2, 1);
  InsertGapInRawSequence(1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(Row(2), "WX");
}

TEST_F(GapEditTest, LinkChains) {
  // Two identical chains in the model and the template.
  MakeRow(0, "ABC", false, 'A');
  MakeRow(1, "WXY", true, 'A');
  gLastLayer = 1;
  for (int l : {0, 1}) {
    LayerRecord& L = gLayer[l];
    const int n = L.groupCount();
    // n is read before the loop because AddFixtureGroup lengthens the list being walked.
    for (int g = 0; g < n; ++g) {
      const char code = L.groups[g]->code;
      AddFixtureGroup(L, code, std::string(3, code).c_str(), {{" CA ", "C_", 0, 0, 0}}, 0, 'B');
      // Chain B starts on the same columns 0 to 2 as chain A, so the rows checked below show that
      // LinkChains moved it behind, to columns 3 to 5.
      L.groups.back()->alignColumn = static_cast<uint32_t>(g);
    }
  }
  ASSERT_EQ(LinkChains(), 0);
  // A link is the group index of the same residue in the next chain: 0 points to 3. The last chain
  // has no next one and holds -1.
  EXPECT_EQ(gLayer[1].groups[0]->link, 3);
  EXPECT_EQ(gLayer[1].groups[3]->link, -1);
  EXPECT_EQ(Row(1), "WXYWXY");
  EXPECT_EQ(Row(0), "ABCABC");
  EXPECT_TRUE(gLayer[1].groups[1]->flags & kGroupLinkedPrev);
  // Group 3 starts chain B, so it must not be joined to the end of chain A.
  EXPECT_FALSE(gLayer[1].groups[3]->flags & kGroupLinkedPrev);
  // Unequal chains (one residue more in the second) are refused.
  AddFixtureGroup(gLayer[0], 'D', "DDD", {{" CA ", "C_", 0, 0, 0}}, 0, 'B');
  gLayer[0].groups.back()->alignColumn = 7;
  ClearAlertLog();
  EXPECT_EQ(LinkChains(), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_NE(AlertLog()[0].text.find("same sequence"), std::string::npos);
  // One chain only.
  MakeRow(0, "ABC");
  // Rebuilding layer 0 leaves it a single chain A, while the raw layer still has two.
  ClearAlertLog();
  EXPECT_EQ(LinkChains(), 1);
  EXPECT_NE(AlertLog()[0].text.find("only one chain"), std::string::npos);
  // No raw sequence.
  MakeRow(1, "ABC");
  // Layer 1 is rebuilt without the raw flag, so neither layer is a raw sequence now.
  ClearAlertLog();
  EXPECT_EQ(LinkChains(), 1);
  EXPECT_NE(AlertLog()[0].text.find("raw seq and a template"), std::string::npos);
}

// 500 random edits over three layers: columns keep rising in every layer,
// none reaches the "no column" mark, and every residue stays inside its
// layer's length.
TEST_F(GapEditTest, RandomEditsKeepColumnsRising) {
  Load("ABCDEFGHIJ", "A-BCDEF-GH", "WXYVWXYV");
  // The standard fixes this generator's output for a given seed, and the draws use % rather than a
  // library distribution, so a failing step can be repeated.
  std::mt19937 random(20261214);
  for (int step = 0; step < 500; ++step) {
    const int layer = static_cast<int>(random() % 3);
    const int n = random() % 2 ? 1 : -1;
    LayerRecord& L = gLayer[layer];
    // Needs a layer with at least one group; these edits move residues but remove none.
    const int g = static_cast<int>(random() % static_cast<unsigned>(L.groupCount()));
    for (int k = 0; k < L.groupCount(); ++k) {
      // Selects one residue and, about half the time, its right neighbour too. Only the chosen
      // layer is reset, so selections made in other layers by earlier steps can still be there.
      const bool on = k == g || (k == g + 1 && random() % 2);
      L.groups[k]->flags = on ? (L.groups[k]->flags | kGroupSelected) : (L.groups[k]->flags & ~kGroupSelected);
    }
    const std::string before = Row(0) + "|" + Row(1) + "|" + Row(2);
    const unsigned op = random() % 6;
    SCOPED_TRACE(before + " op " + std::to_string(op) + " n " + std::to_string(n));
    switch (op) {
      case 0: InsertGapInRawSequence(n); break;
      case 1: InsertGapInStructures(n); break;
      case 2: InsertGapInAllLayers(n); break;
      case 3: InsertGapInLayer(layer, n); break;
      case 4: ShiftSelectedSegment(n, layer); break;
      default: RemoveGapColumns(); break;
    }
    for (int l = 0; l <= 2; ++l) {
      // Signed and starting at -1, so that a first residue in column 0 passes the strict
      // comparison.
      int64_t last = -1;
      for (const auto& group : gLayer[l].groups) {
        ASSERT_NE(group->alignColumn, kNotAligned) << "step " << step;
        // Strictly greater also rules out two residues sharing a column.
        ASSERT_GT(static_cast<int64_t>(group->alignColumn), last) << "layer " << l << " step " << step;
        last = group->alignColumn;
      }
      ASSERT_LT(last, static_cast<int64_t>(gLayer[l].alignLength)) << "layer " << l << " step " << step;
    }
  }
}

}  // namespace
