// Text windows under Xvfb: kinds and window sizes, a long file scrolled to
// its end through the scroll bar, the eighth-window limit, files that cannot
// be shown, gzip files unpacked to copies of their own, a sorted result
// list, the symmetry file opening at the layer's space group, clicks on
// every kind of line (one table row each) against rnase_frag.pdb, symmetry
// copies checked against python3-gemmi, line colours in the pixels, the
// loading log, and a screenshot (build/text_windows.png) for a person.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <array>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/gzip.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "shell/event_loop.h"
#include "shell/file_menu.h"
#include "shell/load_front_end.h"
#include "shell/maps_link.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "shell/undo.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/controls.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"

namespace fs = std::filesystem;

namespace {

// Compared with the logged alert as whole strings, so this has to equal the program's wording
// letter for letter.
const char* const kCannotClick =
    "You can click only on a line containing an amino acid, ATOM, HETATM, MTRIX, ORIGX, CRYST1 or a "
    "crystallographic symmetry operation. H and OXT are ignored.";
const char* const kNoCell = "No cell size infos were available. Click on a CRYST1 line of the PDB file to load them.";

std::vector<std::string> AlertTexts() {
  std::vector<std::string> texts;
  for (const LoggedAlert& a : AlertLog()) texts.push_back(a.text);
  return texts;
}

// Runs each test on a fresh sandbox with the text windows installed and an empty alert log. Tests
// open files through Open, act on the returned slot, and then read the program's own records,
// gTextWindows for the window and gTextWindowData for the text, beside the alerts logged on the
// way.
class TextWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    root_ = MakeShellSandbox("text_windows");
    InstallTextWindows();
    UpdateColorIndices();
    // With the loading log on, a molecule load opens a text window of its own in the first free
    // slot; the tests that load a molecule count on slot 0 being free afterwards.
    gShowLoadLog = 0;
    // Last, so that a test sees only the alerts it caused itself.
    ClearAlertLog();
  }
  void TearDown() override {
    // Goes over all slots, open or not, because a failed ASSERT can leave a test with windows
    // still open.
    for (int i = 0; i < kTextWindowCount; ++i) CloseTextWindow(i);
    CloseAllLayers();
    DisposeWindowRef(&gToolbarSlot);  // a load opens it
    ScriptReleaseMouse();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = root_ + "/" + name;
    WriteText(path, text);
    return path;
  }
  // The gzip file of a text.
  std::string Packed(const std::string& text) {
    // Both working files are deleted again and only the bytes returned, so a test can cut them
    // short or store them under a name of its choice.
    const std::string plain = Write("plain.tmp", text);
    const std::string packed = root_ + "/packed.tmp";
    EXPECT_EQ(GzipFile(plain, packed), 1);
    const std::string bytes = ReadText(packed);
    fs::remove(plain);
    fs::remove(packed);
    return bytes;
  }
  // Opens a file; the slot it took, or -1.
  int Open(const std::string& path) {
    // The slot is worked out before the call, on the rule that a new window takes the first free
    // one. With every slot in use the count itself is reached, but then the open is expected to
    // fail and -1 is returned.
    int slot = 0;
    while (slot < kTextWindowCount && gTextWindows[slot].window) ++slot;
    return OpenTextFileWindow(path) == 0 ? slot : -1;
  }
  int LoadRnase() {
    // OpenMoleculeFile takes the file from gPath, so this overwrites whatever path stood there.
    // Callers expect 1 for a successful load.
    gPath = SharedStructure("rnase_frag.pdb");
    return OpenMoleculeFile(100, 0, 1);
  }
  std::string Shown(int slot, uint32_t line) {
    std::string text;
    ReadTextWindowLine(slot, line, text);
    return text;
  }
  // The colour most pixels of a drawn row have that are not white.
  RGBColor RowInk(int slot, int row) {
    std::vector<RGBColor> px;
    Rect r;
    // Rows are 10 pixels high with the first baseline at 9: row 2 has its baseline at 29, and the
    // strip read runs from 22 to 30.
    const int baseline = 9 + 10 * row;
    SetRect(&r, 10, baseline - 7, 200, baseline + 1);
    EXPECT_TRUE(ScriptReadPortPixels(static_cast<GrafPtr>(gTextWindows[slot].window), r, &px));
    // The first pixel in reading order with at least one channel at 60000 or less decides the
    // answer. Orange passes although its red is full, because green and blue are low. A strip
    // without ink gives white, which matches none of the colours the tests expect.
    for (const RGBColor& c : px)
      if (!(c.red > 60000 && c.green > 60000 && c.blue > 60000)) return c;
    return RGBColor{65535, 65535, 65535};
  }
  std::string root_;
};

// Opens one small file per kind and checks the stored kind and width against the window built from
// them. Plain and symmetry lists take their longest line, while the others have a width of their
// own: the fragment list gets 66 although its longest line has 15 characters.
TEST_F(TextWindows, KindAndWidthSizeTheWindow) {
  struct Row {
    std::string text;
    int kind;
    int width;  // characters
  } rows[] = {
      {"ab\ncdefgh\n", kTextPlain, 6},
      {"#MATCH\n1 a\n2 b\n", kTextMatch, 20},
      {"#VESPINE\nx\n", kTextPatterns, 48},
      {"#DOMAIN\n1 4\n", kTextDomains, 60},
      {"#SEARCH3D\n", kTextSearch3D, 50},
      {"#FRAGMENTS 3 20\nline\n", kTextFragments, 66},
      {"#SYMOP\n/1 P1\nX,Y,Z\n", kTextSymmetry, 6},
  };
  for (const Row& r : rows) {
    // Each round rewrites the same file and closes its window at the end, so no window reads the
    // file while it changes.
    const int slot = Open(Write("kind.txt", r.text));
    ASSERT_GE(slot, 0) << r.text;
    const TextWindowData& d = gTextWindowData[slot];
    EXPECT_EQ(d.kind, r.kind) << r.text;
    EXPECT_EQ(d.width, r.width) << r.text;
    // Seven pixels a character plus 25, but at least 90: a width of 6 gives 67 and is raised to
    // 90, a width of 20 gives 165.
    EXPECT_EQ(gTextWindows[slot].bounds.right, std::max(90, r.width * 7 + 25)) << r.text;
    // Ten pixels a line plus 50, which is where the five spare rows come from: two lines make 70
    // pixels, or seven rows.
    EXPECT_EQ(gTextWindows[slot].bounds.bottom, static_cast<int>(10 * d.lineCount + 50)) << r.text;
    EXPECT_EQ(gTextWindows[slot].visibleCount, static_cast<int>(d.lineCount) + 5);
    // One past the line count is the value for no mark; no line has that index, as they run from 0
    // to the count less one.
    EXPECT_EQ(d.markedLine, d.lineCount + 1) << "nothing marked";
    CloseTextWindow(slot);
  }
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(gTextWindowCount, 0);
}

// Takes a file too long for the screen through each way of scrolling it: an arrow click sent
// through the event dispatcher, the thumb, direct steps and a resize. After each, the first line
// has to stay between 0 and maxFirstLine.
TEST_F(TextWindows, LongFileScrollsToItsLastLine) {
  std::string text;
  for (int i = 0; i < 4500; ++i) text += "line " + std::to_string(i) + "\n";
  const int slot = Open(Write("long.txt", text));
  ASSERT_GE(slot, 0);
  TextWindowData& d = gTextWindowData[slot];
  WindowSlot& s = gTextWindows[slot];
  ASSERT_EQ(d.lineCount, 4500u);
  // 1024 is the screen height that MakeShellSandbox hands to InitApplicationState, so the two
  // numbers have to change together.
  EXPECT_EQ(s.bounds.bottom, 1024 - s.top - 50) << "as tall as the screen allows";
  EXPECT_EQ(d.maxFirstLine, 4500u - s.visibleCount);
  auto* bar = static_cast<ControlHandle>(s.scrollBar2);
  ASSERT_NE(bar, nullptr);
  // The bar runs over a fixed range of 10000 and not over lines, so its value has to be converted
  // to a line and back.
  EXPECT_EQ(GetControlMaximum(bar), 10000);

  // A click on the down arrow, as the event loop dispatches it.
  auto* window = static_cast<WindowPtr>(s.window);
  Rect barRect;
  GetControlBounds(bar, &barRect);
  Point arrow;
  // Five pixels above the bottom end of the bar, in the middle of its width, which falls on the
  // down arrow.
  SetPt(&arrow, (barRect.left + barRect.right) / 2, barRect.bottom - 5);
  // LocalToGlobal converts by the current port; the event has to carry screen coordinates.
  SetPort(window);
  LocalToGlobal(&arrow);
  ScriptSetMouse(arrow, false);
  gEvent = EventRecord{};
  gEvent.what = mouseDown;
  gEvent.where = arrow;
  HandleMouseDown();
  EXPECT_EQ(d.firstLine, 1u);

  // The thumb at the end shows the last line; arrows and pages stop there.
  SetControlValue(bar, 10000);
  // Setting the control's value alone does not scroll the text; this call turns the value into a
  // first line.
  SetTextFirstLineFromThumb(slot, GetControlValue(bar));
  EXPECT_EQ(d.firstLine, d.maxFirstLine);
  // With v rows visible the first line is 4500 - v, so the last row shows 4500 - v + v - 1 = 4499.
  EXPECT_EQ(Shown(slot, d.firstLine + s.visibleCount - 1), "line 4499");
  ScrollTextWindow(slot, 1);
  ScrollTextWindow(slot, s.visibleCount);
  EXPECT_EQ(d.firstLine, d.maxFirstLine);
  // A step far beyond the start has to stop at 0. The first line is unsigned, so a plain
  // subtraction would wrap round to a huge number.
  ScrollTextWindow(slot, -100000);
  EXPECT_EQ(d.firstLine, 0u);
  EXPECT_EQ(GetControlValue(bar), 0);

  // Growing keeps the width and snaps the height to whole lines.
  TextWindowGrown(slot, 999, 333);
  EXPECT_EQ(s.bounds.right, std::max(90, d.width * 7 + 25));
  EXPECT_EQ(s.bounds.bottom, 330);
  EXPECT_EQ(s.visibleCount, 33);
  EXPECT_EQ(d.maxFirstLine, 4500u - 33);
}

// Opens the same file until every slot is taken, then once more. The refusal must leave the count
// at 8, and closing a slot in the middle shows that the next window takes the gap and not the end
// of the row.
TEST_F(TextWindows, NinthWindowIsRefusedAndFreedSlotsAreReused) {
  const std::string path = Write("small.txt", "one line\n");
  for (int i = 0; i < kTextWindowCount; ++i) ASSERT_EQ(Open(path), i);
  EXPECT_EQ(gTextWindowCount, 8);
  EXPECT_EQ(Open(path), -1);
  EXPECT_EQ(AlertTexts(), (std::vector<std::string>{
                              "Sorry can't open antother text window. Close some text windows first."}));
  EXPECT_EQ(gTextWindowCount, 8);
  CloseTextWindow(3);
  EXPECT_EQ(gTextWindowCount, 7);
  EXPECT_EQ(Open(path), 3);
  EXPECT_EQ(gTextWindowCount, 8);
}

// Each way of failing, from a path that does not exist to a gzip file that breaks off, must give
// exactly one alert, take no slot and leave the temporary folder empty. An empty file is the
// contrast: it opens normally with no lines.
TEST_F(TextWindows, FilesThatCannotBeShownGiveOneAlertAndLeaveNothing) {
  fs::create_directories(root_ + "/folder");
  // The length is given because the bytes hold zeros, at which a plain C string would end. The
  // literal is split since the E after \x7F would be read as another hex digit.
  const std::string binary = Write("binary.dat", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
  std::string packed = Packed("ATOM line\n" + std::string(2000, 'x') + "\n");
  packed.resize(packed.size() / 2);  // cut short: a broken gzip file
  const std::string broken = Write("broken.txt.gz", packed);
  struct Row {
    std::string path;
    std::string alert;
  } rows[] = {
      {root_ + "/missing.txt", "Can't open file:  " + root_ + "/missing.txt"},
      {root_ + "/folder", "Can't open file:  " + root_ + "/folder"},
      {binary, "This is not a text file:  " + binary},
      {broken, "Can't open file:  " + broken},
  };
  for (const Row& r : rows) {
    // Cleared for each row, so that the comparison also catches a second alert for the same file.
    ClearAlertLog();
    EXPECT_EQ(Open(r.path), -1) << r.path;
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{r.alert});
    EXPECT_EQ(gTextWindowCount, 0);
    EXPECT_TRUE(fs::is_empty(gTempDir)) << "no unpacked copy left behind";
  }
  ClearAlertLog();
  const int slot = Open(Write("empty.txt", ""));
  ASSERT_GE(slot, 0) << "an empty file opens an empty window";
  EXPECT_EQ(gTextWindowData[slot].lineCount, 0u);
  // This click falls on the first row, which in an empty file already lies past the last line, so
  // it must do nothing.
  TextWindowClick(slot, 20, 5, 0);
  EXPECT_TRUE(AlertLog().empty());
}

// Keeps two unpacked files open at once, to show that each window owns its copy: closing the first
// deletes that copy and leaves the second readable.
TEST_F(TextWindows, GzipFilesAreShownFromCopiesOfTheirOwn) {
  const std::string a = Write("a.txt.gz", Packed("first file\r\nsecond line\r\n"));
  const std::string b = Write("b.txt.gz", Packed("other file\n"));
  const int sa = Open(a), sb = Open(b);
  ASSERT_GE(sa, 0);
  ASSERT_GE(sb, 0);
  const std::string copyA = gTextWindowData[sa].path, copyB = gTextWindowData[sb].path;
  EXPECT_NE(copyA, copyB);
  // rfind with start 0 gives 0 only when the path begins with the folder.
  EXPECT_EQ(copyA.rfind(gTempDir, 0), 0u) << "unpacked into the temporary folder";
  std::string title;
  GetWTitle(static_cast<WindowPtr>(gTextWindows[sa].window), &title);
  EXPECT_EQ(title, copyA);
  EXPECT_EQ(Shown(sa, 0), "first file") << "CR LF leaves no stray character";
  EXPECT_EQ(Shown(sa, 1), "second line");
  CloseTextWindow(sa);
  EXPECT_FALSE(fs::exists(copyA));
  EXPECT_EQ(Shown(sb, 0), "other file") << "the other window still reads its copy";
  EXPECT_EQ(gPath, b) << "the chosen path stays in gPath";
}

// The header line keeps its place, the numbered lines follow as 5, 12, 30 whatever their
// indentation, and the line without a number goes last.
TEST_F(TextWindows, MatchListOpensSortedByLeadingNumber) {
  const int slot = Open(Write("m.txt", "#MATCH results\n 30 c\n  5 a\nno number\n 12 b\n"));
  ASSERT_GE(slot, 0);
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < gTextWindowData[slot].lineCount; ++i) lines.push_back(Shown(slot, i));
  EXPECT_EQ(lines, (std::vector<std::string>{"#MATCH results", "  5 a", " 12 b", " 30 c", "no number"}));
}

// Covers the three starting points of the symmetry list: no layer, a layer whose CRYST1 names a
// known group, and one whose group is not in the list. Only the last gives an alert, and it opens
// at the top as the first does.
TEST_F(TextWindows, SymmetryFileOpensAtTheLayersSpaceGroup) {
  // No layer: the list opens at its top without an alert.
  int slot = OpenDataTextFile("crystsym.txt");
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(gTextWindowData[0].kind, kTextSymmetry);
  EXPECT_EQ(gTextWindowData[0].firstLine, 0u);
  CloseTextWindow(0);

  ASSERT_EQ(LoadRnase(), 1);
  ASSERT_EQ(OpenDataTextFile("crystsym.txt"), 0);
  const TextWindowData& d = gTextWindowData[0];
  EXPECT_EQ(Shown(0, d.firstLine), "/19 P212121") << "P 21 21 21 from CRYST1";
  auto* bar = static_cast<ControlHandle>(gTextWindows[0].scrollBar2);
  EXPECT_EQ(GetControlValue(bar), static_cast<int>(int64_t(d.firstLine) * 10000 / d.maxFirstLine));
  CloseTextWindow(0);

  ClearAlertLog();
  // Takes away the group the loader found, and the new record carries a symbol the list does not
  // have, so neither leads to a line. The alert ends with that symbol.
  gLayer[0].spaceGroup = 0;
  gLayer[0].cryst1 = "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 Q 9 9 9";
  ASSERT_EQ(OpenDataTextFile("crystsym.txt"), 0);
  EXPECT_EQ(gTextWindowData[0].firstLine, 0u);
  EXPECT_EQ(AlertTexts(), (std::vector<std::string>{
                              "Can't locate your space group in the file. you'll have to locate it yourself. Q 9 9 9"}));
}

// One click per row on a file of lines, against rnase_frag.pdb loaded anew.
TEST_F(TextWindows, ClickedLinesActOnTheCurrentLayer) {
  // The table below names these lines by their index, counted from 0, so a line put in between
  // shifts every row after it.
  const std::vector<std::string> lines = {
      "Clicks on these lines",
      "ATOM    655  CA  HIS A  85      57.826  14.972  15.027  1.00 16.88      A    C",
      "ATOM    999  HA  HIS A  85      57.826  14.972  15.027  1.00 16.88      A    H",
      "Residue HIS 85 lines the active site",
      "CRYST1   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21",
      "CRYST1    0.000   78.323   38.792  90.00  90.00  90.00 P 1",
      "+0-  +a -c",
      "-X,Y+1/2,-Z+1/2",
      "X,Y,Z",
      "MTRIX1   1  0.000000 -1.000000  0.000000       10.00000    1",
      "MTRIX2   1  1.000000  0.000000  0.000000        0.00000    1",
      "MTRIX3   1  0.000000  0.000000  1.000000        0.00000    1",
      "nothing to act on here",
      "PS00001; ASN_GLYCOSYLATION                      N-{P}-[ST]-{P}.",
      "ALA 10 of chain B",
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  const std::string path = Write("clicks.txt", text);

  // Gives -1 when the layer has no such residue. The selection never holds -1, so a failed lookup
  // fails the comparison and does not pass by chance.
  auto group = [](int layer, char chain, int number) {
    const LayerRecord& L = gLayer[layer];
    for (int g = 0; g < L.groupCount(); ++g)
      if (L.groups[g]->chain == chain && std::atoi(L.groups[g]->resNumText) == number) return g;
    return -1;
  };
  auto selected = [](int layer) {
    std::vector<int> out;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g)
      if (gLayer[layer].groups[g]->flags & kGroupSelected) out.push_back(g);
    return out;
  };
  // Returns a copy of the three coordinates, so a value taken earlier does not change when the
  // layer moves.
  auto firstAtom = [](int layer) { return std::vector<double>(gLayer[layer].groups[0]->atom(0), gLayer[layer].groups[0]->atom(0) + 3); };
  // The layer's cell, which symmetry and shifts use, and the slot's, which
  // the unit cell is drawn by.
  auto setCell = [](bool draw) {
    // The same cell goes into the map slot and the layer's record. With draw false the cell is
    // known but not shown, which is enough for a symmetry operator but not for a cell shift.
    const double cell[6] = {64.897, 78.323, 38.792, 90, 90, 90};
    std::copy(cell, cell + 6, gMapSlots[gCurrentMap].cell);
    gMapSlots[gCurrentMap].drawCell = draw;
    gLayer[0].cryst1 = "CRYST1   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21";
  };
  const std::vector<double> start = {58.710, 14.276, 9.281};  // N of GLY A 83

  // One row is one click: setUp runs after the molecule is loaded and the window opened, alerts
  // lists the notes expected in order, and check looks at the result. Either function may be null.
  struct Row {
    const char* what;
    int line;
    int modifiers;
    std::function<void()> setUp;
    std::vector<std::string> alerts;
    std::function<void()> check;
  };
  const Row rows[] = {
      {"an atom line centres on its residue", 1, 0, nullptr, {},
       [&] {
         EXPECT_EQ(selected(0), std::vector<int>{group(0, 'A', 85)});
         EXPECT_EQ(gTextWindowData[0].markedLine, 1u);
         EXPECT_EQ(gCenterGroup, group(0, 'A', 85)) << "the view is centred on it";
         EXPECT_EQ(gUndoKind, 4);
         EXPECT_EQ(gPendingCurrentLayer, 0);
         // The mask asks for these bits together and lets others be set as well.
         EXPECT_EQ(gRedrawFlags & 0x2F, 0x2Fu);
       }},
      {"a hydrogen's line is not stored", 2, 0, nullptr, {kCannotClick},
       [&] { EXPECT_TRUE(selected(0).empty()); }},
      {"a residue mention", 3, 0, nullptr, {},
       [&] {
         EXPECT_EQ(selected(0), std::vector<int>{group(0, 'A', 85)});
         EXPECT_EQ(gTextWindowData[0].markedLine, 3u);
       }},
      {"a mention of another chain's number", 14, 0, nullptr, {},
       [&] { EXPECT_EQ(selected(0), std::vector<int>{group(0, 'B', 10)}); }},
      {"CRYST1 loads the cell", 4, 0, nullptr, {"Cell infos loaded. You can now build symmetric units"},
       [&] {
         EXPECT_DOUBLE_EQ(gMapSlots[gCurrentMap].cell[0], 64.897);
         EXPECT_EQ(gLayer[0].cryst1.substr(0, 15), "CRYST1   64.897") << "the current layer takes it";
       }},
      {"a cell without length is refused", 5, 0, nullptr, {"This CRYST1 line does not hold a usable unit cell."},
       [&] {
         // 0 is what the loop below wrote before the click, so the refused record changed neither
         // the slot nor the layer.
         EXPECT_EQ(gMapSlots[gCurrentMap].cell[0], 0);
         EXPECT_TRUE(gLayer[0].cryst1.empty());
       }},
      {"a map's own cell stays when CRYST1 is clicked", 4, 0,
       [&] { gMapSlots[gCurrentMap].data.assign(8, 1.0f); },
       {"Cell infos loaded. You can now build symmetric units"},
       [&] {
         EXPECT_EQ(gMapSlots[gCurrentMap].cell[0], 0);
         // The loop resets only the cell of the map slots, so this row has to remove the data it
         // put in.
         gMapSlots[gCurrentMap].data.clear();
         EXPECT_EQ(gLayer[0].cryst1.substr(0, 15), "CRYST1   64.897");
       }},
      {"a cell shift needs a cell", 6, 0, nullptr, {kNoCell},
       [&] { EXPECT_EQ(firstAtom(0), start); }},
      {"a cell shift needs the cell shown", 6, 0, [&] { setCell(false); },
       {"Please, Show Unit Cell first (in the EDM preferences dialog)."},
       [&] { EXPECT_EQ(firstAtom(0), start); }},
      {"+0- moves the layer along +a and -c", 6, 0, [&] { setCell(true); }, {},
       [&] {
         // The signs stand for a, b and c in turn. In this right-angled cell a lies along x and c
         // along z, so "+0-" adds 64.897 to x, leaves y and takes 38.792 from z.
         const std::vector<double> moved = firstAtom(0);
         EXPECT_NEAR(moved[0] - start[0], 64.897, 1e-6);
         EXPECT_NEAR(moved[1] - start[1], 0, 1e-6);
         EXPECT_NEAR(moved[2] - start[2], -38.792, 1e-6);
         // Without Shift the layer itself moves and no second one appears.
         EXPECT_EQ(gLastLayer, 0);
       }},
      {"with Shift a moved copy is made", 6, kClickShift,
       [&] {
         setCell(true);
         gDrawingBusy = 0x4;  // a busy bit of the window code
       },
       {},
       [&] {
         EXPECT_EQ(gDrawingBusy, 0x4u) << "the copy clears only its own bit";
         // Reset before the ASSERT below, which would leave the function at once and carry the bit
         // into the next row.
         gDrawingBusy = 0;
         ASSERT_EQ(gLastLayer, 1);
         EXPECT_EQ(gLayer[1].name, gLayer[0].name);
         EXPECT_EQ(gLayer[1].path, gLayer[0].path);
         EXPECT_EQ(firstAtom(0), start);
         EXPECT_NEAR(firstAtom(1)[0] - start[0], 64.897, 1e-3);
         EXPECT_NEAR(firstAtom(1)[2] - start[2], -38.792, 1e-3);
         // Names must begin with "inputlog"; any other file would be something the copying left in
         // the temporary folder.
         for (const auto& f : fs::directory_iterator(gTempDir))
           EXPECT_EQ(f.path().filename().string().rfind("inputlog", 0), 0u) << "only loading logs: " << f.path();
       }},
      {"an operator builds a named mate", 7, 0, [&] { setCell(false); }, {},
       [&] {
         // The cell is set but not shown here, so unlike a cell shift an operator does not ask for
         // it to be drawn.
         ASSERT_EQ(gLastLayer, 1);
         EXPECT_EQ(gLayer[1].name, "-X,Y+1/2,-Z+1/2");
         EXPECT_EQ(gLayer[1].groupCount(), gLayer[0].groupCount());
       }},
      {"an operator needs a cell", 7, 0, nullptr, {kNoCell}, [&] { EXPECT_EQ(gLastLayer, 0); }},
      {"the identity is refused", 8, 0, [&] { setCell(false); },
       {"This is the identity transformation. Nothing will be done."}, [&] { EXPECT_EQ(gLastLayer, 0); }},
      {"MTRIX rows apply x' = Mx + t to the selection", 10, 0,
       [&] {
         // The matrix acts on selected groups only, and the loop clears the selection before each
         // row, so the whole layer is selected here.
         for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
         // Queued before the click, because the dialog opens and closes within it. The line
         // clicked is MTRIX2, the middle one, so the rows above and below it have to be found as
         // well.
         ScriptAnswerDialog(kMatrixDialogId, {1});  // OK on the rows read
       },
       {}, [&] {
         // The rows give x' = -y + 10, y' = x and z' = z, so the first atom goes from (58.710,
         // 14.276, 9.281) to (-4.276, 58.710, 9.281).
         const std::vector<double> moved = firstAtom(0);
         EXPECT_NEAR(moved[0], -start[1] + 10, 1e-9);
         EXPECT_NEAR(moved[1], start[0], 1e-9);
         EXPECT_NEAR(moved[2], start[2], 1e-9);
         EXPECT_EQ(gUndoKind, 8);
         // The operator lays the copy on another molecule of the crystal:
         // moved as a whole, the layer stays in its cell, and so it does
         // when the move is undone.
         EXPECT_TRUE(LayerInCellFrame(0));
         UndoLastOperation();
         for (int k = 0; k < 3; ++k) EXPECT_NEAR(firstAtom(0)[k], start[k], 1e-9);
         EXPECT_TRUE(LayerInCellFrame(0));
       }},
      {"MTRIX rows with the matrix edited in the dialog move the layer out of its cell", 10, 0,
       [&] {
         for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
         // Types 12.000 into item 13, the shift along x, before OK is chosen. The first atom's x
         // then becomes -14.276 + 12 = -2.276.
         ScriptAnswerDialog(kMatrixDialogId, {1}, {{13, "12.000"}});
       },
       {}, [&] {
         const std::vector<double> moved = firstAtom(0);
         EXPECT_NEAR(moved[0], -start[1] + 12, 1e-9);
         EXPECT_NEAR(moved[1], start[0], 1e-9);
         // No longer the record's operator: an edit that takes the layer out
         // of its crystal, until it is undone.
         EXPECT_FALSE(LayerInCellFrame(0));
         UndoLastOperation();
         EXPECT_EQ(firstAtom(0), start);
         EXPECT_TRUE(LayerInCellFrame(0));
       }},
      {"MTRIX with the dialog cancelled changes nothing", 9, 0,
       [&] {
         for (auto& g : gLayer[0].groups) g->flags |= kGroupSelected;
         // Item 2 cancels, so even a fully selected layer has to stay where it was.
         ScriptAnswerDialog(kMatrixDialogId, {2});
       },
       {}, [&] { EXPECT_EQ(firstAtom(0), start); }},
      {"a line without anything to act on", 12, 0, nullptr, {kCannotClick}, nullptr},
      {"below the last line nothing happens", 40, 0, nullptr, {}, nullptr},
  };
  // Every row starts from a newly loaded molecule with no cell and no selection, so the rows do
  // not depend on each other's order.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CloseAllLayers();
    ASSERT_EQ(LoadRnase(), 1);
    // No cell until a row gives one: the loader took CRYST1.
    for (MapSlot& m : gMapSlots) m.cell[0] = 0;
    gLayer[0].cryst1.clear();
    for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
    ASSERT_EQ(Open(path), 0);
    if (r.setUp) r.setUp();
    // Cleared after setUp, so the alerts and redraw bits checked below come from the click alone.
    ClearAlertLog();
    gRedrawFlags = 0;
    TextWindowClick(0, 20, 10 * r.line + 5, r.modifiers);
    // Only notes are compared; log entries of another kind do not fail a row.
    std::vector<std::string> notes;
    for (const LoggedAlert& a : AlertLog())
      if (a.kind == LoggedAlert::kNote) notes.push_back(a.text);
    EXPECT_EQ(notes, r.alerts);
    if (r.check) r.check();
    CloseTextWindow(0);
  }

  // Without a layer a click does nothing.
  CloseAllLayers();
  ASSERT_EQ(Open(path), 0);
  ClearAlertLog();
  TextWindowClick(0, 20, 10 * 8 + 5, 0);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(gLastLayer, -1);
}

// Clicks lines of the fragment, match and domain lists. Each refused line must say why and change
// nothing, and only the last part applies a real fragment. The rows share one loaded molecule, so
// the checks after the loop see what all of them did together.
TEST_F(TextWindows, ResultListLinesActOrSayWhyNot) {
  ASSERT_EQ(LoadRnase(), 1);
  // A fragment list line is applied with the program's own services: the
  // header's fragment (groups 3 and 4) becomes the line's residues.
  InstallMapsLinks();
  const std::string codesBefore = {gLayer[0].groups[3]->code, gLayer[0].groups[4]->code};
  // If the residues were already "GG", the check at the end would pass without the fragment being
  // applied.
  ASSERT_NE(codesBefore, "GG");
  struct Row {
    std::string text;
    int line;
    std::string alert;
  } rows[] = {
      {"#FRAGMENTS 3 2\nx\n", 1, "This line is not a fitted fragment: nothing was changed."},
      {"#FRAGMENTS 3 2\n", 0, ""},  // the header line does nothing
      {"#MATCH\nRTMAT 1 a b 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 0 0\n", 1,
       "This RTMAT line does not name two loaded layers and a transformation."},
      {"#DOMAIN\n3 5\n", 1, ""},
      {"#DOMAIN\n3 999\n", 1, "This line does not name a range of groups of the current layer."},
  };
  for (const Row& r : rows) {
    const int slot = Open(Write("r.txt", r.text));
    ASSERT_EQ(slot, 0) << r.text;
    ClearAlertLog();
    TextWindowClick(slot, 20, 10 * r.line + 5, 0);
    EXPECT_EQ(AlertTexts(), r.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.alert})
        << r.text;
    CloseTextWindow(slot);
  }
  // Groups 3 and 4 are Tyr and Ala, so the codes must still read "YA" here.
  EXPECT_EQ(std::string({gLayer[0].groups[3]->code, gLayer[0].groups[4]->code}), codesBefore)
      << "no line so far changed the fragment";
  // The row "3 5" made this selection, and the refused "3 999" after it must leave it in place.
  std::vector<int> selected;
  for (int g = 0; g < gLayer[0].groupCount(); ++g)
    if (gLayer[0].groups[g]->flags & kGroupSelected) selected.push_back(g);
  EXPECT_EQ(selected, (std::vector<int>{3, 4, 5})) << "the domain row selected groups 3 to 5";

  const int slot = Open(Write("f.txt", "#FRAGMENTS 3 2\nGG   12.5    0 0\n"));
  ASSERT_EQ(slot, 0);
  ClearAlertLog();
  // 15 lies in the second row, the candidate line below the header.
  TextWindowClick(slot, 20, 15, 0);
  EXPECT_TRUE(AlertTexts().empty());
  EXPECT_EQ(std::string({gLayer[0].groups[3]->code, gLayer[0].groups[4]->code}), "GG");
  EXPECT_EQ(gLayer[0].groups[5]->code, 'T') << "the next residue is left alone";
  EXPECT_EQ(gTextWindowData[slot].markedLine, 1u) << "the applied line is marked";
}

// The sample line has 82 characters, more than the 66 a fragment list otherwise gets, so the
// window must grow to at least 82 * 7 + 25 = 599 pixels. A line of 900 characters would ask for
// 6325, and there the screen has to set the limit.
TEST_F(TextWindows, FragmentListIsAsWideAsItsLongestLine) {
  ASSERT_EQ(LoadRnase(), 1);
  // Five residues as the fragment scan writes them: codes, rotamers, scores.
  const std::string line =
      "YATFG     3     0     7     1     0  mismatch: 0 In:  123 Out:    4 Score:   12.50";
  const int slot = Open(Write("five.txt", "#FRAGMENTS 3 5 \n" + line + "\n"));
  ASSERT_EQ(slot, 0);
  EXPECT_GE(gTextWindowData[slot].width, static_cast<int32_t>(line.size()));
  EXPECT_GE(gTextWindows[slot].bounds.right, static_cast<int>(line.size()) * 7 + 25) << "the whole line fits";
  CloseTextWindow(slot);
  // A very long line: the window stays within the screen.
  const int wide = Open(Write("wide.txt", "#FRAGMENTS 3 5 \n" + std::string(900, 'A') + "\n"));
  ASSERT_EQ(wide, 0);
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  EXPECT_LE(gTextWindows[wide].bounds.right, screenW - 20);
}

// Writes a list with a header of six lines and no candidates, so the window's width can come only
// from the header. The sequence line is kept as loopTarget, and none of the six counts as a list
// line.
TEST_F(TextWindows, LoopDatabaseListFitsItsHeader) {
  ASSERT_EQ(LoadRnase(), 1);
  // A database scan's list for the loop Asp 84 .. Gln 94 between the
  // anchors Gly 83 and Thr 95, before any candidate: the header shows line
  // 3 (the loop's sequence) on the left and 200 pixels of scores on the
  // right, and the window leaves room for both.
  const LayerRecord& L = gLayer[gCurrentLayer];
  // Groups count from 0 at Gly 83, so the loop is groups 1 to 11 and its anchors are groups 0 and
  // 12.
  const int first = 1, length = 11;
  std::string sequence;
  for (int g = first; g < first + length; ++g) sequence += L.groups[g]->code;
  // Stops here if the structure file is not the expected one, since the header below is built from
  // these groups.
  ASSERT_EQ(sequence, "DHYATFSLIDQ");
  // The distance is measured between the second atoms of the two anchor residues and written into
  // the header with three decimals.
  const double* a = L.groups[first - 1]->atom(1);
  const double* b = L.groups[first + length]->atom(1);
  const double anchors = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  char head[256];
  std::snprintf(head, sizeof head, "#Loop %9d. talma 260\n#\n#\n%s\n%d %d\n%.3f\n", 1, sequence.c_str(), first, length,
                anchors);
  const int slot = Open(Write("loops.txt", head));
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(gTextWindowData[slot].loopTarget, sequence);
  EXPECT_EQ(gTextWindowData[slot].lineCount, 0u);
  // For the 11 residues this is 11 * 7 + 10 + 200 = 287 pixels.
  EXPECT_GE(gTextWindows[slot].bounds.right, static_cast<int>(sequence.size()) * 7 + 10 + 200);
}

// The mates as python3-gemmi makes them: "OP triplet" then "MATE i x y z".
std::map<std::string, std::vector<std::array<double, 3>>> GemmiMates(const std::string& pdb) {
  std::map<std::string, std::vector<std::array<double, 3>>> mates;
  // Error output is thrown away, so a script that fails shows only as an empty map, which the
  // caller checks for.
  const std::string command =
      "/usr/bin/python3 " + std::string(TALMA_SOURCE_DIR) + "/tests/model/gemmi_symmetry.py " + pdb + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return mates;
  char buffer[256];
  std::string op;
  // A MATE line belongs to the last OP line before it, so the order of the output matters. Lines
  // with another tag are passed over.
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream in(buffer);
    std::string tag;
    in >> tag;
    if (tag == "OP") in >> op;
    if (tag == "MATE") {
      int i;
      std::array<double, 3> p;
      in >> i >> p[0] >> p[1] >> p[2];
      mates[op].push_back(p);
    }
  }
  pclose(pipe);
  return mates;
}

// One click on a space group line builds all its mates, and each is compared atom by atom with the
// coordinates gemmi gives for the same operator. The two may differ by whole cells, so that shift
// is found first and then has to hold for the entire layer.
TEST_F(TextWindows, SpaceGroupBlockBuildsEveryMateAsGemmiDoes) {
  const auto gemmi = GemmiMates(SharedStructure("rnase_frag.pdb"));
  ASSERT_FALSE(gemmi.empty()) << "the gemmi script failed (python3-gemmi, installed by ./test.sh)";
  ASSERT_EQ(LoadRnase(), 1);
  const double cell[6] = {64.897, 78.323, 38.792, 90, 90, 90};
  // Symmetry operators are refused without a cell, so it is set before the click.
  std::copy(cell, cell + 6, gMapSlots[gCurrentMap].cell);
  ASSERT_EQ(OpenDataTextFile("crystsym.txt"), 0);
  ClearAlertLog();
  // The first line shown is the "/19 P212121" line of the block.
  TextWindowClick(0, 20, 5, 0);
  EXPECT_TRUE(AlertLog().empty());
  ASSERT_EQ(gLastLayer, 3) << "three copies: the identity is passed over";
  // The cell vectors have to be computed from the cell before CellTranslation is used below.
  ComputeCellVectors();
  for (int layer = 1; layer <= 3; ++layer) {
    std::string op = gLayer[layer].name;
    // The script's operators are looked up in lower case, while the layers are named as the list
    // writes them. The cast matters because tolower is undefined for negative characters.
    for (char& c : op) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(gemmi.count(op)) << op;
    const auto& theirs = gemmi.at(op);
    // Up to one whole-cell shift: take it from the first atom's nearest mate.
    const double* first = gLayer[layer].groups[0]->atom(0);
    double shift[3] = {0, 0, 0};
    // Tries the 27 shifts of -1, 0 or 1 cell along each axis against every mate position and keeps
    // the one that brings a position closest to the layer's first atom.
    double best = 1e30;
    for (const auto& p : theirs)
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
          for (int c = -1; c <= 1; ++c) {
            const Point3 t = CellTranslation(a, b, c);
            const double d = std::pow(first[0] - p[0] - t.x, 2) + std::pow(first[1] - p[1] - t.y, 2) +
                             std::pow(first[2] - p[2] - t.z, 2);
            if (d < best) {
              best = d;
              shift[0] = t.x;
              shift[1] = t.y;
              shift[2] = t.z;
            }
          }
    int matched = 0, atoms = 0;
    for (const auto& g : gLayer[layer].groups)
      for (size_t i = 0; i + 2 < g->coords.size(); i += 3) {
        // Coordinates this large do not stand for a real position, so they count neither as atoms
        // nor as matches.
        if (std::fabs(g->coords[i]) > 9e80) continue;
        ++atoms;
        // Searches all positions, so the two sides need not list their atoms in the same order.
        for (const auto& p : theirs)
          if (std::fabs(g->coords[i] - p[0] - shift[0]) < 1e-3 && std::fabs(g->coords[i + 1] - p[1] - shift[1]) < 1e-3 &&
              std::fabs(g->coords[i + 2] - p[2] - shift[2]) < 1e-3) {
            ++matched;
            break;
          }
      }
    // Without a lower bound a layer with no atoms would pass, as 0 matched equals 0 atoms.
    EXPECT_GT(atoms, 300);
    EXPECT_EQ(matched, atoms) << op;
  }
}

// Reads the colours back from the window's pixels, one row for each kind of line beginning. The
// atom line is checked twice, grey first and red after the click, so the red can come only from
// the mark.
TEST_F(TextWindows, LinesAreColouredByTheirBeginningAndTheMarkedLineIsRed) {
  ASSERT_EQ(LoadRnase(), 1);
  const int slot = Open(Write("c.txt",
                              "plain text line\n"
                              "ATOM    655  CA  HIS A  85      57.826  14.972  15.027  1.00 16.88      A    C\n"
                              "/19 P212121\n"
                              "|a bar line\n"
                              "SHEET    1   A 2 GLY A  83  ASP A  84  0\n"));
  ASSERT_GE(slot, 0);
  // The pixels are read from the window itself, so it has to be drawn first.
  DrawTextWindow(slot);
  const RGBColor black{0, 0, 0}, grey{26214, 26214, 26214}, orange{65535, 32768, 0};
  EXPECT_TRUE(SameColor(RowInk(slot, 0), black));
  EXPECT_TRUE(SameColor(RowInk(slot, 1), grey));
  EXPECT_TRUE(SameColor(RowInk(slot, 2), gRedColor));
  EXPECT_TRUE(SameColor(RowInk(slot, 3), gBlueColor));
  EXPECT_TRUE(SameColor(RowInk(slot, 4), orange));
  TextWindowClick(slot, 20, 15, 0);  // the atom line
  EXPECT_TRUE(SameColor(RowInk(slot, 1), gRedColor)) << "the marked line";
}

// Fills the first three slots by three different routes: the log of a load, the File menu's open
// dialog, and the current layer's own file. The checks rely on that order, as each window takes
// the next free slot.
TEST_F(TextWindows, LoadingLogOpensAfterALoadAndFileMenuOpensText) {
  gShowLoadLog = 1;
  ASSERT_EQ(LoadRnase(), 1);
  ASSERT_NE(gTextWindows[0].window, nullptr) << "the loading log";
  EXPECT_NE(gTextWindowData[0].path.find("inputlog"), std::string::npos);
  EXPECT_EQ(Shown(0, 4), "/LOAD PDB log file for " + SharedStructure("rnase_frag.pdb"));
  gShowLoadLog = 0;

  // File > Open Text File… through the open dialog.
  ScriptSetModalTimeout(5000);
  // The answer is queued before the menu command, which does not return until the dialog is
  // closed. The time limit around it is set back to 0 afterwards.
  ScriptAnswerFileDialog(SharedStructure("1ubq.pdb"));
  DoFileMenu(5);
  ScriptSetModalTimeout(0);
  ASSERT_NE(gTextWindows[1].window, nullptr);
  EXPECT_EQ(gTextWindowData[1].path, SharedStructure("1ubq.pdb"));
  ScrollTextWindow(1, 40);

  // The layer's own file, as the toolbar's file button shows it.
  ShowLayerFileText();
  ASSERT_NE(gTextWindows[2].window, nullptr);
  EXPECT_EQ(Shown(2, 1).substr(0, 6), "CRYST1");
  TextWindowClick(2, 20, 10 * 20 + 5, 0);
  for (int i = 0; i < 3; ++i) DrawTextWindow(i);
  ScriptPump(200);
  const std::string shot = TestOutputDir() + "/text_windows.png";
  // Removes the picture of an earlier run, so that an old one is not taken for this one's. The
  // result of the screenshot command is not checked: without the import tool the test still
  // passes, only without a picture.
  std::remove(shot.c_str());
  std::system(("import -window root " + shot + " 2>/dev/null").c_str());
}

}  // namespace
