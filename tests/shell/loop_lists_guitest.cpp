// Loop rebuilding in the running program under Xvfb, with 1ubq: Build >
// Build Loop… through the menu bar, the two anchors picked by clicks in the
// 3D view, the candidate list that opens with no candidate built into the
// model, and a click on a line that builds and scores that candidate into
// its line; then Build > Scan Loop Database… the same way. A screenshot
// goes to out/loop_lists.png.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

#include "analysis/pick_dispatch.h"
#include "analysis/pick_state.h"
#include "analysis/ramachandran.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/geometry.h"
#include "model/records.h"
#include "model/state.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "support/command_output.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "view/window_projection.h"

namespace {

// The slot of the open loop list, or -1.
int LoopListSlot() {
  int slot = -1;
  for (int s = 0; s < kTextWindowCount; ++s)
    if (TextWindowKind(s) == kTextLoopSearch) slot = s;
  return slot;
}

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// Clicks the 3D view on an atom of the group that the hit test gives to it.
bool ClickGroup(int group) {
  const GroupRecord& g = *gLayer[0].groups[group];
  for (int a = 0; a < g.atomCount; ++a) {
    int x = 0, y = 0;
    if (!ProjectPointToWindowWide(g.atom(a), x, y)) continue;
    PickRecord probe;
    if (HitTestAtoms(probe, x, y) != 0 || probe.layer != 0 || int(probe.group) != group) continue;
    DispatchPick(1, x, y, 0, 0, 0);
    return true;
  }
  return false;
}

// Build > Scan Loop Database… with real picks of the anchors, the residues
// numbered firstNumber and lastNumber of chain A, whose groups are set in
// first and last once the tool has started (it may add terminal groups);
// the slot of the list's text window, -1 when the tool did not start, a
// pick missed or no list opened.
int ScanLoopDatabase(int firstNumber, int lastNumber, int& first, int& last) {
  if (!ScriptChooseMenuItem(137, 2)) return -1;  // Build > Scan Loop Database…
  if (!TurnUntil([] { return gPickTool == kPickLoopAnchors; })) return -1;
  first = Group(firstNumber);
  last = Group(lastNumber);
  if (!ClickGroup(first) || !ClickGroup(last)) return -1;
  Settle();
  int slot = -1;
  for (int s = 0; s < kTextWindowCount; ++s)
    if (TextWindowKind(s) == kTextLoopDatabase) slot = s;
  return slot;
}

TEST(LoopLists, BuildLoopByPicksAndScoreALine) {
  ProgramSandbox box("loop_lists");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();

  ASSERT_TRUE(ScriptChooseMenuItem(137, 1));  // Build > Build Loop…
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickLoopAnchors; }));
  const int first = Group(7), last = Group(11);
  // The loop's atoms before the search (the tool has added its terminal
  // groups by now).
  auto loopAtoms = [&] {
    std::vector<double> atoms;
    for (int g = first; g <= last; ++g) atoms.insert(atoms.end(), gLayer[0].groups[g]->coords.begin(), gLayer[0].groups[g]->coords.end());
    return atoms;
  };
  const std::vector<double> original = loopAtoms();
  ASSERT_TRUE(ClickGroup(first));
  ASSERT_EQ(gPickStep, 1);
  ASSERT_TRUE(ClickGroup(last));
  Settle();

  // The list opened on the search's file; no candidate entered the model
  // (none is marked, none scored, the loop's atoms are the layer's own).
  const int slot = LoopListSlot();
  ASSERT_GE(slot, 0);
  TextWindowData& list = gTextWindowData[slot];
  ASSERT_GT(gLoopsFound, 1);
  EXPECT_EQ(list.lineCount, uint32_t(gLoopsFound));
  EXPECT_EQ(list.markedLine, list.lineCount + 1) << "no line is marked";
  EXPECT_EQ(loopAtoms(), original) << "no candidate was built";
  EXPECT_EQ(list.columnOffset, 24);
  EXPECT_EQ(gLoopStart, first);
  EXPECT_EQ(gLoopLength, last - first);
  const std::string path = list.path;
  EXPECT_EQ(path, box.temp + "/_loops_1");
  auto lineOf = [&](int n) {
    std::string all = ReadText(path), line;
    size_t at = 0;
    for (int k = 0; k < 32 + n; ++k) at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) - at);
  };
  EXPECT_EQ(lineOf(0).substr(30, 22), "         0.00     0.00") << lineOf(0);

  // A click on the third line (below the 40-pixel header) builds it.
  const std::string before = lineOf(2);
  EXPECT_EQ(before.substr(30, 22), "         0.00     0.00");
  TextWindowClick(slot, 20, 40 + 2 * 10 + 5, 0);
  Settle();
  EXPECT_EQ(list.markedLine, 2u);
  const std::string after = lineOf(2);
  EXPECT_EQ(after.substr(0, 7), before.substr(0, 7));
  EXPECT_EQ(after.substr(52), before.substr(52));
  EXPECT_NE(after.substr(30, 22), before.substr(30, 22)) << after;
  EXPECT_EQ(std::atoi(after.c_str() + 25), gLoopClashScore);
  EXPECT_EQ(std::atoi(before.c_str() + 25), gLoopClashScore) << "the line showed other clashes than its click gives";
  const double cn = std::sqrt(
      [&] {
        const double* c = gLayer[0].groups[last - 1]->atom(2);
        const double* n = gLayer[0].groups[last]->atom(0);
        return (c[0] - n[0]) * (c[0] - n[0]) + (c[1] - n[1]) * (c[1] - n[1]) + (c[2] - n[2]) * (c[2] - n[2]);
      }());
  EXPECT_NEAR(cn - 1.335, std::atof(after.c_str()), 0.006);

  // Build > Scan Loop Database… on the same anchors: a list of the
  // database kind; a click on its second line fetches and scores it.
  ASSERT_TRUE(ScriptChooseMenuItem(137, 2));
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickLoopAnchors; }));
  const std::vector<double> built = loopAtoms();
  ASSERT_TRUE(ClickGroup(first));
  ASSERT_TRUE(ClickGroup(last));
  Settle();
  EXPECT_EQ(loopAtoms(), built) << "the database list opens without building a candidate";
  int dbSlot = -1;
  for (int s = 0; s < kTextWindowCount; ++s)
    if (TextWindowKind(s) == kTextLoopDatabase) dbSlot = s;
  ASSERT_GE(dbSlot, 0);
  ASSERT_GT(gLoopsFound, 1);
  TextWindowData& db = gTextWindowData[dbSlot];
  EXPECT_EQ(db.lineCount, uint32_t(gLoopsFound));
  EXPECT_EQ(db.path, box.temp + "/_loops_2");
  auto dbLine = [&](int n) {
    std::string all = ReadText(db.path);
    size_t at = 0;
    for (int k = 0; k < 6 + n; ++k) at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) - at);
  };
  // The line shows the clashes its fetch will leave before any click.
  const std::string unscored = dbLine(1);
  EXPECT_EQ(unscored.substr(27, 22), "         0.00     0.00");
  TextWindowClick(dbSlot, 20, 40 + 1 * 10 + 5, 0);
  Settle();
  EXPECT_EQ(db.markedLine, 1u);
  const std::string fetched = dbLine(1);
  EXPECT_EQ(fetched.substr(0, 27), unscored.substr(0, 27));
  EXPECT_NE(fetched.substr(27, 22), unscored.substr(27, 22)) << fetched;
  EXPECT_EQ(std::atoi(fetched.c_str() + 22), gLoopClashScore);
  std::system(("import -window root " + TestOutputDir() + "/loop_lists.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
}

// On the short peptide, Build Loop between Asp E1 (the chain's first
// residue, after its HHT group) and E5 around Cys E2, bonded to Cys E12. A
// sort by the clash count every line holds builds no line: none is scored
// and the model is not touched. A sort by energy scores every line of the
// fresh list by building it, then gives the model back as it was: scoring
// prepares the energy, which renews the cysteines' hydrogen slots; the
// model still comes back whole, with no line marked and no alert.
TEST(LoopLists, ASortOfAFreshListLeavesTheModelAsItWas) {
  ProgramSandbox box("loop_list_sort");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("pept.pdb")}), kRunEventLoop);
  Settle();
  auto groupOf = [](int number) {
    for (int i = 0; i < gLayer[0].groupCount(); ++i) {
      const GroupRecord& g = *gLayer[0].groups[i];
      if (g.chain == 'E' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
    }
    return -1;
  };
  ASSERT_TRUE(ScriptChooseMenuItem(137, 1));  // Build > Build Loop…
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickLoopAnchors; }));
  const int first = groupOf(1), last = groupOf(5), cysteine = groupOf(2), partner = groupOf(12);
  ASSERT_TRUE(first > 0 && last > first && cysteine > first && partner > last);
  auto heavyAtoms = [] {
    std::vector<std::vector<double>> atoms;
    for (const auto& g : gLayer[0].groups) atoms.emplace_back(g->coords.begin(), g->coords.begin() + 3 * g->atomCount);
    return atoms;
  };
  const std::vector<std::vector<double>> model = heavyAtoms();
  ASSERT_TRUE(ClickGroup(first));
  ASSERT_TRUE(ClickGroup(last));
  Settle();
  const int slot = LoopListSlot();
  ASSERT_GE(slot, 0);
  TextWindowData& list = gTextWindowData[slot];
  ASSERT_GT(list.lineCount, 0u);
  EXPECT_EQ(heavyAtoms(), model) << "the list opens without building a candidate";
  const uint32_t unsaved = gLayer[0].unsavedChanges;
  ClearAlertLog();
  auto clashes = [&](uint32_t n) {
    std::string line;
    EXPECT_TRUE(ReadTextWindowLine(slot, n, line));
    return std::atoi(line.c_str() + 25);
  };
  const int firstClashes = clashes(0);
  TextWindowClick(slot, 20, 5, 0);  // the clash score's header
  Settle();
  EXPECT_EQ(gLoopSortKey, 3);
  std::string text;
  float lastKind = -1;
  for (uint32_t n = 0; n < list.lineCount; ++n) {
    ASSERT_TRUE(ReadTextWindowLine(slot, n, text));
    EXPECT_EQ(text.substr(30, 22), "         0.00     0.00") << "the clash sort scored a line: " << text;
    LoopLineScores scores;
    ASSERT_TRUE(ParseLoopLineScores(list.kind, text, list.columnOffset, scores)) << text;
    const float kind = (scores.bridge > kBondedSulfurs ? 2.0f : 0.0f) + (OmegaNearTrans(scores.closingOmega) ? 0.0f : 1.0f);
    if (n > 1 && kind == lastKind) {
      EXPECT_LE(clashes(n - 1), clashes(n)) << "line " << n;
    }
    lastKind = kind;
  }
  EXPECT_EQ(clashes(0), firstClashes) << "the first line stays first";
  EXPECT_EQ(heavyAtoms(), model) << "the clash sort touched the model";
  EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;

  TextWindowClick(slot, 20, 25, 0);  // the energy's header
  Settle();
  EXPECT_EQ(gLoopSortKey, 1);
  ASSERT_TRUE(ReadTextWindowLine(slot, 0, text));
  EXPECT_NE(text.substr(30, 22), "         0.00     0.00") << "the sort scored the line: " << text;
  EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;
  EXPECT_EQ(heavyAtoms(), model) << "the sort left a candidate in the model";
  EXPECT_EQ(list.markedLine, list.lineCount + 1) << "no line is marked";
  EXPECT_EQ(gLayer[0].unsavedChanges, unsaved);
  EXPECT_EQ(gLayer[0].groups[cysteine]->disulfidePartner, partner);

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
}

// Real clicks helpers of the omega test; a named namespace keeps them apart
// from other files' helpers in a unity build.
namespace omega_clicks {

void Click(int x, int y) {
  std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
               " sleep 0.1 click 1 >/dev/null 2>&1")
                  .c_str());
}

// The omega column of a database line: the fourth number after the "!".
double ShownOmega(const std::string& line) {
  const size_t bang = line.find('!');
  if (bang == std::string::npos) return 999;
  const char* p = line.c_str() + bang + 1;
  double value = 999;
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    value = std::strtod(p, &end);
    p = end;
  }
  return value;
}

bool Twisted(double omega) { return 180.0 - std::fabs(omega) > 30.0; }

// Omega of the peptide that closes the rebuilt loop onto its second anchor.
double BuiltClosingOmega(int last) {
  const GroupRecord& l = *gLayer[0].groups[last - 1];
  const GroupRecord& a = *gLayer[0].groups[last];
  return ComputeDihedral(Point3(l.atom(1)), Point3(l.atom(2)), Point3(a.atom(0)), Point3(a.atom(1)));
}

// Pixels of the screen box [x0, x1) x [y0, y1): those drawn red, and those
// drawn at all (not the white ground).
struct Ink {
  int red = 0, any = 0;
};
Ink CountInk(int x0, int x1, int y0, int y1) {
  Display* d = GetLatitudeDisplay();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  Ink ink;
  if (!image) return ink;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      ink.red += r > 150 && g < 90 && b < 90;
      ink.any += r + g + b < 600;
    }
  XDestroyImage(image);
  return ink;
}

}  // namespace omega_clicks

// Build > Scan Loop Database… on 1ubq's L8..V11: the list shows each line's
// closing omega, near-trans closures first. Real clicks on a near-trans
// line and on a twisted one build loops whose closing omega is the one their
// line shows, the clicked line drawn in red; a real click on the energy
// label sorts the list, the twisted lines stay after the others and the
// model keeps the loop last clicked. A screenshot goes to
// out/loop_list_omegas.png.
TEST(LoopLists, DatabaseListShowsClosingOmegasAndKeepsTwistedLoopsLast) {
  using namespace omega_clicks;
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  ProgramSandbox box("loop_list_omegas");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  Settle();
  int first = -1, last = -1;
  const int slot = ScanLoopDatabase(7, 11, first, last);
  ASSERT_GE(slot, 0);
  TextWindowData& list = gTextWindowData[slot];
  ASSERT_GT(list.lineCount, 2u);
  auto lineText = [&](uint32_t n) {
    std::string text;
    EXPECT_TRUE(ReadTextWindowLine(slot, n, text));
    return text;
  };
  // Near-trans lines first; the first twisted one is the line to click.
  int firstTwisted = -1;
  for (uint32_t n = 0; n < list.lineCount; ++n) {
    const double omega = ShownOmega(lineText(n));
    ASSERT_LE(std::fabs(omega), 180.0) << lineText(n);
    if (Twisted(omega) && firstTwisted < 0) firstTwisted = static_cast<int>(n);
    if (firstTwisted >= 0) {
      EXPECT_TRUE(Twisted(omega)) << "a near-trans line after a twisted one: " << lineText(n);
    }
  }
  ASSERT_GT(firstTwisted, 1);

  WindowPtr window = static_cast<WindowPtr>(gTextWindows[slot].window);
  SelectWindow(window);
  Settle();
  Rect content;
  GetWindowContentGlobal(window, &content);
  const int visible = (content.bottom - content.top - 40) / 10;
  ASSERT_LT(firstTwisted, visible) << "the twisted line is on the screen";
  // Each line shows its omega after the part before the "!": ink from where
  // that part ends to where "  w = " and the omega end, none beyond.
  for (const int n : {0, 1, firstTwisted}) {
    const std::string visible = lineText(n).substr(0, list.columnOffset);
    char omega[32];
    std::snprintf(omega, sizeof omega, "  w = %6.1f", ShownOmega(lineText(n)));
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(window);
    TextFont(kFontIDMonaco);
    TextSize(11);
    const int textEnd = content.left + 10 + StringWidth(visible);
    const int omegaEnd = content.left + 10 + StringWidth(visible + omega);
    SetPort(saved);
    const int y = content.top + 40 + n * 10 + 5;
    EXPECT_GT(CountInk(textEnd + 2, omegaEnd + 1, y - 5, y + 5).any, 10) << "line " << n << " shows its omega";
    EXPECT_EQ(CountInk(omegaEnd + 2, content.right - 20, y - 5, y + 5).any, 0) << "line " << n << " ends there";
  }
  for (const int n : {1, firstTwisted}) {
    SCOPED_TRACE(lineText(n));
    const int y = content.top + 40 + n * 10 + 5;
    Click(content.left + 20, y);
    ASSERT_TRUE(TurnUntil([&] { return list.markedLine == uint32_t(n); }, 10));
    Settle();
    const double shown = ShownOmega(lineText(n));
    std::printf("line %d shows %.3f; the built loop closes with %.3f\n", n, shown, BuiltClosingOmega(last));
    EXPECT_NEAR(BuiltClosingOmega(last), shown, 0.001);
    EXPECT_GT(CountInk(content.left, content.right - 20, y - 5, y + 5).red, 20) << "the clicked line is drawn in red";
  }

  // The energy label: every line is built and scored, then ordered by
  // energy within each kind. The model keeps the loop the user clicked
  // last, and its line stays marked where it goes.
  auto loopAtoms = [&] {
    std::vector<double> atoms;
    for (int g = first; g <= last; ++g) atoms.insert(atoms.end(), gLayer[0].groups[g]->coords.begin(), gLayer[0].groups[g]->coords.end());
    return atoms;
  };
  const std::vector<double> clicked = loopAtoms();
  const std::string clickedLine = lineText(list.markedLine);
  Click(content.left + 30, content.top + 33);
  ASSERT_TRUE(TurnUntil([] { return gLoopSortKey == 1; }, 60));
  Settle();
  EXPECT_EQ(loopAtoms(), clicked) << "the sort gives the clicked loop back";
  EXPECT_EQ(lineText(list.markedLine), clickedLine);
  bool twistedSeen = false;
  float lastEnergy = -1e30f;
  for (uint32_t n = 1; n < list.lineCount; ++n) {  // the sort leaves the first line where it is
    LoopLineScores scores;
    ASSERT_TRUE(ParseLoopLineScores(list.kind, lineText(n), list.columnOffset, scores)) << lineText(n);
    const bool twisted = Twisted(scores.closingOmega);
    EXPECT_FALSE(twistedSeen && !twisted) << "a near-trans line after a twisted one: " << lineText(n);
    if (twisted != twistedSeen) lastEnergy = -1e30f;
    twistedSeen = twistedSeen || twisted;
    EXPECT_GE(scores.energy, lastEnergy) << lineText(n);
    lastEnergy = scores.energy;
  }
  std::system(("import -window root " + TestOutputDir() + "/loop_list_omegas.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
}

// Helpers of the header test; a named namespace keeps them apart from
// other files' helpers in a unity build.
namespace loop_header {

// Phi and psi of residues first..last (residue numbers of chain A) as gemmi
// measures them on the backbone of groups [from, to] of layer 0, written
// with six decimals.
std::map<int, std::pair<double, double>> GemmiPhiPsi(const std::string& saved, int from, int to, int first, int last) {
  std::map<int, std::pair<double, double>> torsions;
  std::FILE* f = std::fopen(saved.c_str(), "w");
  if (!f) return torsions;
  for (int g = from; g <= to; ++g) {
    const GroupRecord& G = *gLayer[0].groups[g];
    const char* names[3] = {"N", "CA", "C"};
    for (int a = 0; a < 3; ++a)
      std::fprintf(f, "%d %.3s %s %.6f %.6f %.6f\n", std::atoi(G.resNumText), G.resName, names[a], G.atom(a)[0],
                   G.atom(a)[1], G.atom(a)[2]);
  }
  if (std::fclose(f) != 0) return torsions;
  std::istringstream out(CommandOutput("/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/build/gemmi_loop_check.py' torsions '" +
                                    saved + "' " + std::to_string(first) + " " + std::to_string(last)));
  for (std::string l; std::getline(out, l);) {
    int n = 0;
    double phi = 0, psi = 0;
    if (std::sscanf(l.c_str(), "res %d %lf %lf", &n, &phi, &psi) == 3) torsions[n] = {phi, psi};
  }
  return torsions;
}

// The last screen column with ink (not the white ground) in the box
// [x0, x1) x [y0, y1), of red ink alone or of any other; x0 - 1 when there
// is none. The labels are black (the sort key's aside); a list's note is red.
int LastInk(int x0, int x1, int y0, int y1, bool red = false) {
  Display* d = GetLatitudeDisplay();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  int last = x0 - 1;
  if (!image) return last;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r + g + b < 600 && (r > 150 && g < 90 && b < 90) == red) last = std::max(last, x0 + x);
    }
  XDestroyImage(image);
  return last;
}

}  // namespace loop_header

// Build > Scan Loop Database… on 1ubq's loop E18..T22 (between the anchors
// V17 and I23, with P19 in it); real clicks on database lines. After each
// click the list's header shows that candidate: its sequence, the match
// line of the loop's sequence against it, and the four Ramachandran counts
// of the rebuilt loop, which must be those of the phi/psi gemmi measures on
// the built backbone. The header's rows are drawn as wide as those texts.
// No line of this list closes soundly: its first line says so, and so does
// its header, in red between the sequences and the scores.
// A screenshot goes to out/loop_list_header.png.
TEST(LoopLists, DatabaseLineClickFillsTheHeader) {
  using namespace loop_header;
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) FAIL() << "xdotool is not installed; ./test.sh installs it";
  ProgramSandbox box("loop_list_header");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  Settle();
  int first = -1, last = -1;
  const int slot = ScanLoopDatabase(17, 23, first, last);
  ASSERT_GE(slot, 0);
  TextWindowData& list = gTextWindowData[slot];
  ASSERT_EQ(list.loopTarget, "EPSDT");
  ASSERT_GT(list.lineCount, 1u);

  WindowPtr window = static_cast<WindowPtr>(gTextWindows[slot].window);
  SelectWindow(window);
  Settle();
  Rect content;
  GetWindowContentGlobal(window, &content);
  const int width = content.right - content.left;
  const int visible = (content.bottom - content.top - 40) / 10;
  const int clicks = std::min<int>(static_cast<int>(list.lineCount), std::min(visible, 8));
  // The width of a text as the header draws it.
  auto textWidth = [&](const std::string& text) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(window);
    TextFont(kFontIDMonaco);
    TextSize(11);
    const int w = StringWidth(text);
    SetPort(saved);
    return w;
  };
  // Where a header text drawn at h, baseline v, ends on the screen, and
  // where the ink of that row ends (up to limit pixels from the left).
  auto rowEnds = [&](int h, int v, int limit, const std::string& text) {
    return std::make_pair(content.left + h + textWidth(text), LastInk(content.left + h, content.left + limit,
                                                                      content.top + v - 8, content.top + v + 2));
  };

  // The note of the list's first line, on the header's first two rows.
  {
    std::FILE* f = std::fopen(list.path.c_str(), "r");
    ASSERT_TRUE(f);
    char firstLine[256] = {};
    ASSERT_TRUE(std::fgets(firstLine, sizeof firstLine, f));
    std::fclose(f);
    std::string shown = firstLine;
    shown.erase(shown.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(list.loopNote, LoopFileNote(shown));
    EXPECT_FALSE(list.loopNote.empty()) << "no line of the list closes soundly: " << shown;
    const int from = content.left + 10 + textWidth(list.loopTarget + " (-99)");
    for (const int v : {9, 18})
      EXPECT_GT(LastInk(from, content.left + width - 200, content.top + v - 8, content.top + v + 2, true), from + 60)
          << "the note's row at " << v;
    for (const int v : {27, 36})
      EXPECT_LT(LastInk(content.left, content.left + width - 15, content.top + v - 4, content.top + v + 2, true),
                content.left)
          << "red ink below the note";
  }

  int badSeen = 0, proSeen = 0;
  for (int n = 0; n < clicks; ++n) {
    std::string text;
    ASSERT_TRUE(ReadTextWindowLine(slot, static_cast<uint32_t>(n), text));
    SCOPED_TRACE(text);
    omega_clicks::Click(content.left + 20, content.top + 40 + n * 10 + 5);
    ASSERT_TRUE(TurnUntil([&] { return list.markedLine == uint32_t(n); }, 10));
    Settle();
    const std::string fragment = text.substr(12, 5);
    const LoopScores shown = CurrentLoopScores();
    EXPECT_EQ(shown.sequence, fragment);

    // The Ramachandran counts from gemmi's phi/psi of E18..D21 (the loop's
    // last residue is not counted) and the allowed regions.
    const auto torsions = GemmiPhiPsi(box.temp + "/header_backbone.txt", first, last, 18, 21);
    ASSERT_EQ(torsions.size(), 4u);
    int bad = 0, badGly = 0, weakPro = 0, badPro = 0;
    for (int k = 0; k < 4; ++k) {
      const char code = gLayer[0].groups[first + 1 + k]->code;
      const auto [phi, psi] = torsions.at(18 + k);
      if (code != 'G' && code != 'P' && IsRamaOutlier(phi, psi, kRamaAllowed)) {
        ++bad;
        if (fragment[k] == 'G') ++badGly;
      }
      if (code == 'P' && (phi < -80 || phi > -35)) {
        ++weakPro;
        ++bad;
        if (phi < -100 || phi > -50) ++badPro;
      }
    }
    EXPECT_EQ(shown.ramaBadCount, bad);
    EXPECT_EQ(shown.ramaBadGlyCount, badGly);
    EXPECT_EQ(shown.ramaWeakProCount, weakPro);
    EXPECT_EQ(shown.ramaBadProCount, badPro);
    badSeen += bad;
    proSeen += weakPro;

    // The match line: "|" exactly where the letters agree, then the sum.
    const std::string match = LoopMatchLine(list.loopTarget, fragment);
    for (size_t k = 0; k < fragment.size(); ++k)
      EXPECT_EQ(match[k] == '|', list.loopTarget[k] == fragment[k]) << match;
    EXPECT_EQ(match.substr(5, 2), " (") << match;

    // Each row is drawn as wide as its text, to within the last glyph's
    // side bearing (3 pixels for the closing parenthesis); a digit more or
    // less moves the end by a whole character.
    const std::string rows[][2] = {
        {"10 18", match},
        {"10 27", fragment},
        {"200 18", "bad Phi/Psi: " + std::to_string(bad)},
        {"100 9", "bad  G->X: " + std::to_string(badGly)},
        {"100 18", "bad  X->P: " + std::to_string(badPro)},
        {"100 27", "weak X->P: " + std::to_string(weakPro)},
    };
    for (const auto& row : rows) {
      int h = 0, v = 0;
      std::sscanf(row[0].c_str(), "%d %d", &h, &v);
      const bool right = h != 10;
      if (right) h = width - h;
      const auto [end, ink] = rowEnds(h, v, !right ? width - 200 : h == width - 200 ? width - 100 : width - 15, row[1]);
      EXPECT_LE(std::abs(end - ink), 3) << "\"" << row[1] << "\" ends at " << end << ", its row's ink at " << ink;
    }
  }
  std::printf("%d lines clicked: %d bad phi/psi, %d weak X->P in all\n", clicks, badSeen, proSeen);
  EXPECT_GT(badSeen, 0) << "some candidate puts a residue outside the allowed regions";
  std::system(("import -window root " + TestOutputDir() + "/loop_list_header.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
}

}  // namespace
