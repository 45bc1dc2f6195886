// Disulfides through loop rebuilding: the side chains of a rebuilt range are
// parked and put back from the rotamer library, whose few chi1 values seldom
// meet a partner's sulfur. A cysteine bonded to one outside the range must
// come back bonded, with an S-S bond and C-S-S angles a structure has,
// wherever the new backbone allows; the candidate lists show each line's
// S-S distance and put the lines that break the bond last.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "build/build_hooks.h"
#include "build/hydrogens.h"
#include "build/loop_database.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "model/clashes.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/hydrogen_edits.h"
#include "model/paths.h"
#include "model/residue_bonds.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support/under_sanitizer.h"
#include "support_build.h"
#include "support_loading.h"
#include "support_terminal_groups.h"

namespace {

constexpr int kCB = 4, kSG = 5;

struct Bond {
  double length = 0, angle1 = 0, angle2 = 0;  // S-S; CB-SG-SG' at each end
};
Bond Measure(int c, int partner) {
  const GroupRecord& A = *gLayer[0].groups[c];
  const GroupRecord& B = *gLayer[0].groups[partner];
  const Point3 cb(A.atom(kCB)), sg(A.atom(kSG)), otherCB(B.atom(kCB)), otherSG(B.atom(kSG));
  return {Distance(sg, otherSG), ComputeBondAngle(cb, sg, otherSG), ComputeBondAngle(otherCB, otherSG, sg)};
}
// A bond as refined structures have them (their own span 1.99 to 2.06 A).
bool Sound(const Bond& b) {
  return b.length >= 1.94 && b.length <= 2.14 && b.angle1 >= 89 && b.angle1 <= 119 && b.angle2 >= 89 &&
         b.angle2 <= 119;
}
// The disulfides of layer 0 as the loader paired them, each once.
std::vector<std::pair<int, int>> Disulfides() {
  std::vector<std::pair<int, int>> pairs;
  const LayerRecord& L = gLayer[0];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    if ((G.flags & kGroupDisulfide) && G.disulfidePartner > g) pairs.emplace_back(g, G.disulfidePartner);
  }
  return pairs;
}
std::string Label(int g) {
  const GroupRecord& G = *gLayer[0].groups[g];
  return std::string(1, G.chain) + std::string(G.resNumText, strnlen(G.resNumText, 4));
}

// Whether a phi/psi line's closure columns (C-N, CA-C-N and C-N-CA less
// their ideal values, two decimals) and its closing omega show a sound
// closure: 1 or 0, or -1 when a deviation lies within the columns' rounding
// of its tolerance.
int ShownSoundness(const std::string& line) {
  double dev[3] = {0, 0, 0}, score[4] = {0, 0, 0, 0};
  if (std::sscanf(line.c_str(), "%lf %lf %lf", &dev[0], &dev[1], &dev[2]) != 3 ||
      std::sscanf(line.c_str() + line.find('!') + 1, "%lf %lf %lf %lf", &score[0], &score[1], &score[2], &score[3]) != 4)
    return -1;
  const double tolerance[3] = {kClosureLengthTolerance, kClosureAngleTolerance, kClosureAngleTolerance};
  bool sound = OmegaNearTrans(score[3]);
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(std::fabs(dev[i]) - tolerance[i]) <= 0.005) return -1;
    sound = sound && std::fabs(dev[i]) < tolerance[i];
  }
  return sound ? 1 : 0;
}

struct Structure {
  const char* why;
  std::string path;
  size_t bonds;
};
std::vector<Structure> Structures() {
  return {
      {"4oz7: two chains, Cys4-Cys10 in each", SharedStructure("4oz7.pdb"), 2},
      {"1A8O: one bond, Cys198-Cys218", SharedStructure("1A8O.pdb"), 1},
      {"pept: a short peptide, Cys2-Cys12", SharedStructure("pept.pdb"), 1},
      // from Debian theseus-examples (tests/data/examples)
      {"trypsin 1AN1 chain E: six bonds", TALMA_SHARED_DIR "/data/examples/trypsins/1AN1_E.pdb.gz", 6},
  };
}

bool Load(const Structure& s) {
  if (!std::ifstream(s.path)) return false;
  LoadForBuilding(ReadWholeFile(s.path), s.path.substr(s.path.rfind('/') + 1));
  return true;
}

// The layer's amino acid of that chain and number, -1 when it has none.
int ResidueGroup(char chain, int number) {
  for (int g = 0; g < gLayer[0].groupCount(); ++g) {
    const GroupRecord& G = *gLayer[0].groups[g];
    if (G.chain == chain && std::atoi(G.resNumText) == number && IsAminoAcidGroup(G)) return g;
  }
  return -1;
}

// Each cysteine of each bond in turn, its residue and both neighbours rebuilt
// as a loop's side chains are (on the structure's own backbone).
TEST(LoopDisulfides, RebuiltSideChainsKeepTheirBondsToCysteinesOutside) {
  for (const Structure& s : Structures()) {
    SCOPED_TRACE(s.why);
    ASSERT_TRUE(Load(s)) << s.path << " missing";
    const std::vector<std::pair<int, int>> bonds = Disulfides();
    ASSERT_EQ(bonds.size(), s.bonds);
    int kept = 0, tried = 0;
    for (const auto& [u, v] : bonds)
      for (const auto& [c, partner] : {std::pair{u, v}, std::pair{v, u}}) {
        ASSERT_TRUE(Load(s));
        // The range ends before an amino acid, as a loop ends at its anchor.
        auto amino = [](int g) { return g >= 0 && g < gLayer[0].groupCount() && IsAminoAcidGroup(*gLayer[0].groups[g]); };
        int first = -1, end = -1;
        for (const auto& [f, e] : {std::pair{c - 1, c + 2}, std::pair{c - 2, c + 1}, std::pair{c, c + 3}}) {
          bool usable = !(partner >= f && partner <= e);
          for (int g = f; g <= e; ++g) usable = usable && amino(g);
          if (usable) {
            first = f, end = e;
            break;
          }
        }
        if (first < 0) continue;  // a cysteine that ends its chain (4oz7's Cys10) has no loop around it
        SCOPED_TRACE("Cys " + Label(c) + " rebuilt, partner " + Label(partner));
        const Bond native = Measure(c, partner);
        RebuildLoopSideChains(0, first, end);
        const GroupRecord& C = *gLayer[0].groups[c];
        const Bond rebuilt = Measure(c, partner);
        ++tried;
        std::printf("%s, Cys %s: S-S %.3f A, C-S-S %.1f and %.1f (native %.3f, %.1f, %.1f)\n", s.why,
                    Label(c).c_str(), rebuilt.length, rebuilt.angle1, rebuilt.angle2, native.length, native.angle1,
                    native.angle2);
        EXPECT_TRUE(C.flags & kGroupDisulfide);
        EXPECT_EQ(C.disulfidePartner, partner);
        EXPECT_TRUE(Sound(rebuilt));
        kept += (C.flags & kGroupDisulfide) && C.disulfidePartner == partner && Sound(rebuilt);
      }
    std::printf("%s: %d of %d rebuilt cysteines keep a sound bond\n", s.why, kept, tried);
    EXPECT_GT(tried, 0);
  }
}

// Both cysteines of a bond inside the rebuilt range (short loops closed by
// a disulfide in trypsin-like proteases of theseus-examples): on the
// structure's own backbone the bond comes back sound.
TEST(LoopDisulfides, ABondInsideTheRangeIsMadeAgain) {
  struct Row {
    const char* file;  // trypsins/ of theseus-examples
    char chain;
    int first, second;  // the bonded cysteines
  } rows[] = {
      {"1FAX_A", 'A', 22, 27},
      {"1FON_A", 'A', 87, 90},
      {"1BUI_A", 'A', 11, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const Structure s{r.file, std::string(TALMA_SHARED_DIR "/data/examples/trypsins/") + r.file + ".pdb.gz", 0};
    ASSERT_TRUE(Load(s)) << s.path << " missing";
    auto groupOf = [&](int number) { return ResidueGroup(r.chain, number); };
    const int c1 = groupOf(r.first), c2 = groupOf(r.second);
    ASSERT_TRUE(c1 >= 1 && c2 > c1);
    ASSERT_EQ(gLayer[0].groups[c1]->disulfidePartner, c2);
    const Bond native = Measure(c1, c2);
    RebuildLoopSideChains(0, c1 - 1, c2 + 2);
    const Bond rebuilt = Measure(c1, c2);
    std::printf("%s, Cys%d-Cys%d rebuilt together: S-S %.3f A, C-S-S %.1f and %.1f (native %.3f, %.1f, %.1f)\n",
                r.file, r.first, r.second, rebuilt.length, rebuilt.angle1, rebuilt.angle2, native.length,
                native.angle1, native.angle2);
    EXPECT_EQ(gLayer[0].groups[c1]->disulfidePartner, c2);
    EXPECT_TRUE(Sound(rebuilt));
  }
}

// Loops fetched from the database around a bonded cysteine of trypsin, one
// line after the other as a user clicks them: each keeps the bond with a
// sound geometry, or, when its backbone puts the CB out of reach, leaves the
// sulfur clear of its partner (no bond at a false length). A line that
// broke the bond does not make the next one forget it.
TEST(LoopDisulfides, FetchedLoopsKeepTheBondOrLeaveItCleanlyBroken) {
  const Structure trypsin = Structures().back();
  ASSERT_TRUE(Load(trypsin)) << trypsin.path << " missing";
  const std::string dir = TestOutputDir() + "/loop_disulfides_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = dir;
  struct Row {
    int first, last;  // anchors, residue numbers of chain E
    int cysteine, partner;
  } rows[] = {
      {40, 44, 42, 58},    // Cys42 in the middle of the loop, bonded to Cys58
      {134, 138, 136, 201},
      {189, 193, 191, 220},
  };
  auto groupOf = [](int number) { return ResidueGroup('E', number); };
  for (const Row& r : rows) {
    SCOPED_TRACE("Cys" + std::to_string(r.cysteine));
    ASSERT_TRUE(Load(trypsin));
    const int a = groupOf(r.first), b = groupOf(r.last), c = groupOf(r.cysteine), partner = groupOf(r.partner);
    ASSERT_TRUE(a >= 0 && b > a && c > a && c < b && partner >= 0);
    ASSERT_EQ(gLayer[0].groups[c]->disulfidePartner, partner);
    ASSERT_EQ(SearchLoopDb(0, a, b - a), 0);
    ASSERT_GT(gLoopsFound, 0);
    const std::string list = gPath;
    const std::string text = ReadWholeFile(list);
    const std::vector<std::string> lines = SplitLines(text);
    int kept = 0, broken = 0, keptAfterBroken = 0;
    for (int k = 0; k < std::min(gLoopsFound, 60); ++k) {
      const std::string& line = lines[6 + k];
      SCOPED_TRACE(line);
      FileHandle f = OpenFile(list, "rb+");
      ASSERT_TRUE(f);
      ASSERT_GE(ReadLoopFileHeader(f.get(), 4), 0);
      size_t at = 0;
      for (int n = 0; n < 6 + k; ++n) at = text.find('\n', at) + 1;
      ASSERT_EQ(FetchLoopFromDb(f.get(), static_cast<int64_t>(at), line), 0);
      const GroupRecord& C = *gLayer[0].groups[c];
      const Bond bond = Measure(c, partner);
      if ((C.flags & kGroupDisulfide) && C.disulfidePartner == partner) {
        EXPECT_TRUE(Sound(bond)) << "S-S " << bond.length << ", C-S-S " << bond.angle1 << " " << bond.angle2;
        keptAfterBroken += broken > 0;
        ++kept;
      } else {
        EXPECT_GE(bond.length, 2.6) << "the sulfurs lie closer than any unbonded pair";
        ++broken;
      }
    }
    std::printf("Cys%d: %d fetched loops keep the bond, %d cannot (%d kept after one that could not)\n", r.cysteine,
                kept, broken, keptAfterBroken);
    EXPECT_GT(kept, 0);
  }
  gTempDir.clear();
  std::filesystem::remove_all(dir);
}

// Whether the layer's hydrogen table gives group g an HG.
bool HasHG(int g) {
  for (const PolarHydrogen& h : gLayer[0].polarHydrogens)
    if (h.group == static_cast<uint32_t>(g) && std::strncmp(h.name, "HG", 2) == 0) return true;
  return false;
}

// A loop list as a search between anchor groups a and b wrote it.
struct LoopList {
  std::string path;
  int header = 0;  // the lines before the first candidate's
  std::vector<std::string> lines;
};
// Runs the search; the lines are empty when it failed or its list does not
// hold a line for each candidate.
LoopList SearchLoops(bool database, int a, int b) {
  LoopList list;
  if ((database ? SearchLoopDb(0, a, b - a) : BuildLoopsByPhiPsi(0, a, b - a)) != 0 || gLoopsFound <= 0) return list;
  list.path = gPath;
  list.header = database ? 6 : 32;
  list.lines = SplitLines(ReadWholeFile(list.path));
  if (list.lines.size() != static_cast<size_t>(list.header + gLoopsFound)) list.lines.clear();
  return list;
}

// Both loop builders on stretches holding a bonded cysteine: each line of
// the list ends with the S-S distance its loop leaves, the lines that keep
// the bond (2.2 A at most, as the disulfide search pairs) come before those
// that break it (3 A at least: their sulfurs are kept apart), and clicks on lines of both kinds build what the lines
// say: a kept bond is paired, sound and never given an HG; a broken one is
// left unpaired, its sulfurs at least 2.6 A apart. 1A8O's loop N195-L202
// holds Cys198, bonded to Cys218 outside; the short peptide's Cys2, bonded
// to Cys12, lies in a loop with a single candidate; 1FON's Cys87-Cys90
// bond lies inside its loop.
TEST(LoopDisulfides, ListsShowEachLinesBondAndPutBrokenOnesLast) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("loop_bridges_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gTempDir = dir;
  const std::string trypsins = TALMA_SHARED_DIR "/data/examples/trypsins/";
  struct Row {
    const char* what;
    std::string path;
    char chain;
    int first, last;  // anchors
    int cysteine, partner;
    bool database;
  } rows[] = {
      {"1A8O, six loop residues, database", SharedStructure("1A8O.pdb"), 'A', 195, 202, 198, 218, true},
      {"1A8O, six loop residues, phi/psi", SharedStructure("1A8O.pdb"), 'A', 195, 202, 198, 218, false},
      {"pept Cys2, phi/psi: a lone line", SharedStructure("pept.pdb"), 'E', 1, 5, 2, 12, false},
      {"1FON Cys87-Cys90 inside the loop, phi/psi", trypsins + "1FON_A.pdb.gz", 'A', 85, 92, 87, 90, false},
  };
  for (const Row& r : rows) {
    // Each line of a list is foreseen by rebuilding its loop: the sanitizer
    // build leaves the two lists of more than a thousand lines to the
    // optimised one.
    if (kAddressSanitizer && !r.database && r.cysteine != 2) continue;
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(Load({r.what, r.path, 0})) << r.path << " missing";
    auto groupOf = [&](int number) { return ResidueGroup(r.chain, number); };
    const int a = groupOf(r.first), b = groupOf(r.last), c = groupOf(r.cysteine), partner = groupOf(r.partner);
    ASSERT_TRUE(a >= 0 && b > a && c > a && c < b && partner >= 0);
    ASSERT_EQ(gLayer[0].groups[c]->disulfidePartner, partner);
    const LoopList found = SearchLoops(r.database, a, b);
    ASSERT_FALSE(found.lines.empty()) << "the search failed or its list lacks lines";
    const std::string& list = found.path;
    const int header = found.header;
    const std::vector<std::string>& lines = found.lines;
    // The list: a distance on every line, the kept ones first.
    std::vector<int> kept, broken;
    for (int k = 0; k < gLoopsFound; ++k) {
      const double distance = ReadLoopBridgeField(lines[header + k]);
      ASSERT_GE(distance, 0) << lines[header + k];
      if (distance <= kBondedSulfurs) {
        EXPECT_TRUE(broken.empty()) << "a line that keeps the bond after one that breaks it: " << lines[header + k];
        kept.push_back(k);
      } else {
        EXPECT_GE(distance, 3.0) << "a broken bond shows its sulfurs kept apart: " << lines[header + k];
        broken.push_back(k);
      }
    }
    std::printf("%s: %zu lines keep the bond, %zu break it\n", r.what, kept.size(), broken.size());
    EXPECT_FALSE(kept.empty()) << "some backbone allows the bond";
    // Lines of both kinds, one after the other as a user clicks them.
    std::vector<int> clicks;
    for (size_t k = 0; k < std::min<size_t>(kept.size(), 6); ++k) clicks.push_back(kept[k]);
    for (size_t k = 0; k < std::min<size_t>(broken.size(), 6); ++k) clicks.push_back(broken[k]);
    if (kept.size() > 6) clicks.push_back(kept.back());
    for (int k : clicks) {
      const std::string& line = lines[header + k];
      SCOPED_TRACE(line);
      const std::string text = ReadWholeFile(list);
      size_t at = 0;
      for (int n = 0; n < header + k; ++n) at = text.find('\n', at) + 1;
      FileHandle f = OpenFile(list, "rb+");
      ASSERT_TRUE(f);
      ApplyLoopListLine(r.database ? 4 : 3, f.get(), static_cast<int64_t>(at), line);
      f.reset();
      const GroupRecord& C = *gLayer[0].groups[c];
      const Bond bond = Measure(c, partner);
      const bool paired = (C.flags & kGroupDisulfide) && C.disulfidePartner == partner;
      // The line now shows what the click built.
      const double shown = ReadLoopBridgeField(SplitLines(ReadWholeFile(list))[header + k]);
      EXPECT_NEAR(shown, bond.length, 0.006);
      BuildHydrogenTable(0);
      if (ReadLoopBridgeField(line) <= kBondedSulfurs) {
        EXPECT_TRUE(paired);
        EXPECT_TRUE(Sound(bond)) << "S-S " << bond.length << ", C-S-S " << bond.angle1 << " " << bond.angle2;
        EXPECT_FALSE(HasHG(c) || HasHG(partner)) << "a kept bond gained an HG";
      } else {
        EXPECT_FALSE(paired);
        EXPECT_GE(bond.length, 2.6);
      }
    }
  }
  gTempDir.clear();
  std::filesystem::remove_all(dir);
}

// Every line of both loop builders says what its click gives: its clash
// column is the clash count the click writes, and no less than the pairs
// of heavy atoms the click leaves closer than the clash distance that no
// bond path can join (atoms of groups two or more apart, or side-chain
// atoms beyond CB of neighbours; a disulfide's sulfurs aside), the pairs
// across the closing peptide closer than their bonds allow, and, in a
// layer with its own hydrogens, the hydrogens closer to an atom of a group
// two or more from theirs than their radii allow (those of a partner
// cysteine outside the range turn with its sulfur), and the side-chain
// atoms past CB closer to their own residue's N, C or O than the clash
// distance, so a loop that puts an atom inside another is listed with its
// clashes. On stretches holding a
// cysteine bonded outside, the S-S distance a line shows is the one the
// click leaves (to 0.01 A); a phi/psi line's closure (C-N and both
// junction angles) is the one its click leaves. A click moves no atom
// outside the rebuilt range but, on a line that keeps the bond, the
// partner's sulfur, and that one clear of every heavy atom; and every line
// of the list is ranked: the lines that keep the bond first, then by
// closing peptide kind, then those that close soundly, then those with
// fewer clashes; a list starts each kind with a sound closure whenever the
// kind has one, and a list with none says so. The clicks follow each other
// as a user's do, and a list searched again after a click that turned the
// partner's sulfur says what its clicks give too. A list of thousands of
// lines is ranked whole and clicked at lines spread over it; one of
// hundreds, at its lines that keep the bond (each turns the partner's
// sulfur) and a few spread over the rest. A loop whose first anchor is a
// chain's first residue (after the chain's HHT group, as the Build Loop
// tool inserts it) has no previous C to turn its phi by: every line
// closes, and the sanitizer build runs those rows.
TEST(LoopDisulfides, EveryLineSaysWhatItsClickGives) {
  const std::string dir = TestOutputDir() + "/loop_lines_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  struct Row {
    const char* what;
    std::string path;
    char chain;
    int first, last;  // anchors
    int cysteine;  // 0: no bonded cysteine in the range
    char partnerChain;
    int partner;
    bool database;
    int clicks = 0;               // lines clicked, spread over the list (0: every line)
    bool chainStart = false;      // HHT groups inserted before the chains' first residues
    bool underSanitizer = false;  // the sanitizer build runs the row too
    bool ownHydrogens = false;    // the layer has its own hydrogens: lines with hydrogens in clashes
    bool clickKept = false;       // every line that keeps the bond is clicked too
    bool afterClick = false;      // the list is searched again after line 0 of a first list turned the partner
  } rows[] = {
      // Some candidates of 1ubq 8-13 put Thr12's CG2 into Ile13's CD1.
      {"1ubq A8-A13, no cysteine, database", SharedStructure("1ubq.pdb"), 'A', 8, 13, 0, 'A', 0, true, 0, false, true},
      {"1ubq A8-A13, phi/psi", SharedStructure("1ubq.pdb"), 'A', 8, 13, 0, 'A', 0, false},
      {"1ubq A7-A13, phi/psi", SharedStructure("1ubq.pdb"), 'A', 7, 13, 0, 'A', 0, false},
      {"1a0q L131-L137 around Cys L134 (bonded to L194), database", TALMA_SHARED_DIR "/data/examples/1a0q.pdb", 'L',
       131, 137, 134, 'L', 194, true, 0, false, true},
      {"1a0q L131-L137, phi/psi", TALMA_SHARED_DIR "/data/examples/1a0q.pdb", 'L', 131, 137, 134, 'L', 194, false},
      {"1a0q H137-H143 around Cys H140 (bonded to H195), database", TALMA_SHARED_DIR "/data/examples/1a0q.pdb", 'H',
       137, 143, 140, 'H', 195, true, 0, false, true},
      // Thousands of lines, most of the clash-free ones found late by the
      // search.
      {"1a0q L121-L128, phi/psi, thousands of lines", TALMA_SHARED_DIR "/data/examples/1a0q.pdb", 'L', 121, 128, 0,
       'L', 0, false, 40},
      {"1ubq from Met1, the chain's first residue, phi/psi", SharedStructure("1ubq.pdb"), 'A', 1, 7, 0, 'A', 0, false,
       12, true, true},
      {"1a0q from Val H2, the second chain's first residue, phi/psi", TALMA_SHARED_DIR "/data/examples/1a0q.pdb", 'H',
       2, 8, 0, 'H', 0, false, 0, true, true},
      // Every hydrogen of an NMR model: some lines put an anchor's hydrogen
      // into the loop, some squeeze the closing peptide.
      {"2beg chain A, A20-A26 with every hydrogen, phi/psi", TALMA_SHARED_DIR "/data/examples/2beg_chain_a.pdb", 'A',
       20, 26, 0, 'A', 0, false, 0, false, true, true},
      // A lysozyme with its polar hydrogens (apbs-data's PQR, read as PDB
      // records): many lines fold an Arg, Lys or Gln side chain onto its
      // own backbone unless the rotamers are chosen clear of it.
      {"lysozyme 66-73 with polar hydrogens, phi/psi", TALMA_SHARED_DIR "/data/examples/lys/lys1_charges.pqr", ' ',
       66, 73, 0, ' ', 0, false, 60, false, false, true},
      // Every hydrogen of a trypsin: the partner's HB1 and HB2 turn with
      // its sulfur, into or out of the loop's atoms.
      {"1an1 E53-E60 around Cys E58 (bonded to E42) with every hydrogen, phi/psi",
       TALMA_SHARED_DIR "/data/examples/1an1_e_hydrogens.pdb", 'E', 53, 60, 58, 'E', 42, false, 12, false, true, true,
       true},
      // A list searched after a click that turned the partner's sulfur: a
      // line that does not turn it puts it back, with its hydrogens.
      {"1an1 E53-E60 again after a click that turned Cys E42's sulfur", TALMA_SHARED_DIR
       "/data/examples/1an1_e_hydrogens.pdb", 'E', 53, 60, 58, 'E', 42, false, 24, false, false, true, false, true},
  };
  for (const Row& r : rows) {
    if (kAddressSanitizer && !r.underSanitizer) continue;
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(Load({r.what, r.path, 0})) << r.path << " missing";
    if (r.chainStart) {
      AddHhtGroups(0);
      FindDisulfides(0);  // the partners by their new indices
    }
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir;
    const int a = ResidueGroup(r.chain, r.first), b = ResidueGroup(r.chain, r.last);
    const bool bonded = r.cysteine != 0;
    const int c = bonded ? ResidueGroup(r.chain, r.cysteine) : -1, partner = bonded ? ResidueGroup(r.partnerChain, r.partner) : -1;
    ASSERT_TRUE(a >= 0 && b > a);
    if (r.chainStart) {
      ASSERT_TRUE(a > 0 && (gLayer[0].groups[a - 1]->flags & kGroupHHT)) << "the anchor starts its chain";
    }
    if (bonded) {
      ASSERT_TRUE(c > a && c < b && partner >= 0);
      ASSERT_EQ(gLayer[0].groups[c]->disulfidePartner, partner);
    }
    // The heavy atoms outside the range as the entry has them.
    const LayerRecord& L = gLayer[0];
    auto outside = [&] {
      std::vector<std::vector<double>> atoms;
      for (int g = 0; g < L.groupCount(); ++g)
        atoms.emplace_back(L.groups[g]->coords.begin(), L.groups[g]->coords.begin() + 3 * L.groups[g]->atomCount);
      return atoms;
    };
    const std::vector<std::vector<double>> entry = outside();
    if (r.afterClick) {
      const LoopList first = SearchLoops(r.database, a, b);
      ASSERT_FALSE(first.lines.empty());
      const std::string text = ReadWholeFile(first.path);
      size_t at = 0;
      for (int n = 0; n < first.header; ++n) at = text.find('\n', at) + 1;
      FileHandle f = OpenFile(first.path, "rb+");
      ASSERT_TRUE(f);
      ApplyLoopListLine(r.database ? 4 : 3, f.get(), static_cast<int64_t>(at), first.lines[first.header]);
      ASSERT_GT(Distance(Point3(L.groups[partner]->atom(kSG)), Point3(&entry[partner][3 * kSG])), 0.3)
          << "line 0 of the first list leaves the partner's sulfur";
    }
    const LoopList found = SearchLoops(r.database, a, b);
    ASSERT_FALSE(found.lines.empty()) << "the search failed or its list lacks lines";
    const std::string& list = found.path;
    const int header = found.header;
    const std::vector<std::string>& lines = found.lines;
    auto clashColumn = [](const std::string& line) { return std::atoi(line.c_str() + line.find('!') + 1); };
    auto twisted = [](const std::string& line) {
      // The closing omega: the fourth number after the "!".
      double v[4] = {0, 0, 0, 0};
      std::sscanf(line.c_str() + line.find('!') + 1, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
      return !OmegaNearTrans(v[3]);
    };
    // The pairs of heavy atoms closer than the clash distance, one of them
    // moved by the click (the range but the first anchor's N and CA; the
    // partner's sulfur), that no path of three bonds or fewer joins; and
    // how many of them are between two residues (waters aside).
    struct Unbonded {
      int all = 0, residues = 0;
    };
    auto unbondedClashes = [&](bool keeps) {
      auto heavy = [&](int g, int u) {
        return !IsUnplaced(L.groups[g]->atom(u)[0]) && L.atomInfos[g][u].element != kElementH;
      };
      auto moved = [&](int g, int u) { return (g >= a && g < b && !(g == a && u < 2)) || (keeps && g == partner && u == kSG); };
      Unbonded count;
      for (int g = 0; g < L.groupCount(); ++g)
        for (int u = 0; u < L.groups[g]->atomCount; ++u) {
          if (!moved(g, u) || !heavy(g, u)) continue;
          for (int o = 0; o < L.groupCount(); ++o)
            for (int v = 0; v < L.groups[o]->atomCount; ++v) {
              if (o == g || !heavy(o, v) || (moved(o, v) && (o < g || (o == g && v <= u)))) continue;
              if (std::abs(o - g) < 2 && (u <= kCB || v <= kCB)) continue;
              if (u == kSG && v == kSG && L.groups[g]->code == 'C' && L.groups[o]->code == 'C') continue;
              if (Distance(Point3(L.groups[g]->atom(u)), Point3(L.groups[o]->atom(v))) >= gHBondMinDist) continue;
              ++count.all;
              count.residues += IsAminoAcidGroup(*L.groups[g]) && IsAminoAcidGroup(*L.groups[o]);
            }
        }
      return count;
    };
    // The atoms past CB of the loop's side chains within the clash
    // distance of their own residue's N, C or O (a proline's CD, bonded to
    // its N, aside): a side chain folded onto its own backbone.
    auto ownBackboneContacts = [&] {
      int count = 0;
      for (int g = a; g < b; ++g) {
        const GroupRecord& G = *L.groups[g];
        for (int u = kCB + 1; u < G.atomCount; ++u)
          for (int v : {0, 2, 3}) {
            const std::vector<int> bonded = ResidueBondedAtoms(G, v);
            if (IsUnplaced(G.atom(u)[0]) || std::find(bonded.begin(), bonded.end(), u) != bonded.end()) continue;
            count += Distance(Point3(G.atom(u)), Point3(G.atom(v))) < gHBondMinDist;
          }
      }
      return count;
    };
    // The pairs across the peptide that closes the loop closer than their
    // bonds allow (or than the clash distance): a loop that squeezes its
    // junction is listed with them.
    auto squeezedJunction = [&] {
      const int l = b - 1;
      // The peptide's C and N are planar.
      const PathAtom C(kElementC), N(kElementN), O(kElementO), pC(kElementC, true), pN(kElementN, true);
      struct Pair {
        int atomL, atomE;  // N 0, CA 1, C 2, O 3, CB 4
        std::vector<PathAtom> path;
      } pairs[] = {
          {2, 0, {pC, pN}},        {1, 0, {C, pC, pN}},     {3, 0, {O, pC, pN}},      {2, 1, {pC, pN, C}},
          {0, 0, {N, C, pC, pN}},  {4, 0, {C, C, pC, pN}},  {3, 1, {O, pC, pN, C}},   {1, 1, {C, pC, pN, C}},
          {2, 2, {pC, pN, C, pC}}, {2, 4, {pC, pN, C, C}},
      };
      int count = 0;
      for (const Pair& p : pairs) {
        const GroupRecord &last = *L.groups[l], &anchor = *L.groups[b];
        if (p.atomL >= last.atomCount || p.atomE >= anchor.atomCount || IsUnplaced(last.atom(p.atomL)[0]) ||
            IsUnplaced(anchor.atom(p.atomE)[0]))
          continue;
        const double d = Distance(Point3(last.atom(p.atomL)), Point3(anchor.atom(p.atomE)));
        count += d < std::min(ClosestBondedApproach(p.path), gHBondMinDist);
      }
      return count;
    };
    // In a layer with its own hydrogens, the pairs of a hydrogen of the
    // table and an atom of a group two or more from its own (no path of
    // three bonds joins them), one of the two moved by the click (a
    // partner's turned sulfur and the hydrogens on its CB and SG), closer
    // than their radii allow: the clash distance of heavy atoms scaled by
    // the pair's radii against two carbons', the H-bond minimum for a polar
    // hydrogen and an N or O.
    auto hydrogenContacts = [&](bool turned) {
      if (!LayerHasOwnHydrogens(0)) return 0;
      auto movedAtom = [&](int g, int u) { return (g >= a && g < b && !(g == a && u < 2)) || (turned && g == partner && u == kSG); };
      auto movedHydrogen = [&](const PolarHydrogen& h) {
        const int g = static_cast<int>(h.group), u = static_cast<int>(h.atom);
        return movedAtom(g, u) || (g == b && u == 0) || (turned && g == partner && u >= kCB);
      };
      auto scaled = [](int e1, int e2) {
        return gHBondMinDist * (ElementTable[e1].radius + ElementTable[e2].radius) / (2 * ElementTable[kElementC].radius);
      };
      // A pair counts when one of the two moved: a moved hydrogen against
      // every atom and hydrogen, the others against the moved atoms only.
      std::vector<std::pair<int, int>> moved;  // (group, atom) of the moved heavy atoms
      for (int o = 0; o < L.groupCount(); ++o)
        for (int v = 0; v < L.groups[o]->atomCount; ++v)
          if (!IsUnplaced(L.groups[o]->atom(v)[0]) && L.atomInfos[o][v].element != kElementH && movedAtom(o, v))
            moved.emplace_back(o, v);
      int count = 0;
      for (size_t i = 0; i < L.polarHydrogens.size(); ++i) {
        const PolarHydrogen& h = L.polarHydrogens[i];
        const int g = static_cast<int>(h.group);
        const int carrier = L.atomInfos[g][h.atom].element;
        const bool polar = carrier == kElementN || carrier == kElementO;
        auto against = [&](int o, int v) {
          const int element = L.atomInfos[o][v].element;
          const double limit = polar && (element == kElementN || element == kElementO) ? gHBondMinDistH
                                                                                        : scaled(kElementH, element);
          count += Distance(Point3(h.coords), Point3(L.groups[o]->atom(v))) < limit;
        };
        const bool hydrogenMoved = movedHydrogen(h);
        if (hydrogenMoved) {
          for (int o = 0; o < L.groupCount(); ++o) {
            if (std::abs(o - g) < 2) continue;
            for (int v = 0; v < L.groups[o]->atomCount; ++v)
              if (!IsUnplaced(L.groups[o]->atom(v)[0]) && L.atomInfos[o][v].element != kElementH) against(o, v);
          }
        } else {
          for (const auto& [o, v] : moved)
            if (std::abs(o - g) >= 2) against(o, v);
        }
        if (!hydrogenMoved) continue;
        // Each pair of hydrogens once: two moved ones from the first of them.
        for (size_t j = 0; j < L.polarHydrogens.size(); ++j) {
          const PolarHydrogen& other = L.polarHydrogens[j];
          if (j == i || std::abs(static_cast<int>(other.group) - g) < 2 || (j < i && movedHydrogen(other))) continue;
          count += Distance(Point3(h.coords), Point3(other.coords)) < scaled(kElementH, kElementH);
        }
      }
      return count;
    };
    // The lines clicked: every one, or as many spread over the list.
    std::vector<bool> clicked(static_cast<size_t>(gLoopsFound), r.clicks == 0);
    for (int n = 0; n < r.clicks; ++n) clicked[static_cast<size_t>(int64_t(n) * gLoopsFound / r.clicks)] = true;
    int kept = 0, broken = 0, movedSulfurs = 0, withClashes = 0, overlapping = 0, clashFree = 0, clicks = 0;
    int squeezed = 0, hydrogenClashes = 0, foldedOnto = 0;  // clicked lines with such clashes
    // Each line's place in the ranking: its kind, whether it closes
    // soundly (-1 where its rounded columns cannot tell), its clashes.
    struct Ranked {
      int kind, sound, clashes;
    };
    std::vector<Ranked> ranked;
    std::string text = ReadWholeFile(list);
    size_t at = 0;
    for (int n = 0; n < header; ++n) at = text.find('\n', at) + 1;
    for (int k = 0; k < gLoopsFound; ++k) {
      const std::string& line = lines[header + k];
      SCOPED_TRACE(line);
      const size_t lineAt = at;
      at += line.size() + 1;
      const double shown = ReadLoopBridgeField(line);
      const int shownClashes = clashColumn(line);
      ASSERT_GE(shownClashes, 0) << "a line left without its clashes";
      clashFree += shownClashes == 0;
      if (bonded) {
        ASSERT_GE(shown, 0);
      }
      const bool keeps = bonded && shown <= kBondedSulfurs;
      if (r.clickKept && keeps) clicked[static_cast<size_t>(k)] = true;
      // The kept bonds first, then by closing kind; a phi/psi line shows its
      // closure, a database line's is measured at its click.
      ranked.push_back({(keeps ? 0 : 2) + (twisted(line) ? 1 : 0), r.database ? -1 : ShownSoundness(line), shownClashes});
      if (!clicked[static_cast<size_t>(k)]) continue;

      ++clicks;
      FileHandle f = OpenFile(list, "rb+");
      ASSERT_TRUE(f);
      ApplyLoopListLine(r.database ? 4 : 3, f.get(), static_cast<int64_t>(lineAt), line);
      f.reset();
      if (bonded) {
        const double measured = Distance(Point3(L.groups[c]->atom(kSG)), Point3(L.groups[partner]->atom(kSG)));
        EXPECT_NEAR(measured, shown, 0.01);
      }
      const LoopClosure built = MeasureLoopClosure(Point3(L.groups[b - 1]->atom(1)), Point3(L.groups[b - 1]->atom(2)),
                                                   Point3(L.groups[b]->atom(0)), Point3(L.groups[b]->atom(1)));
      if (r.database) {
        ranked.back().sound = built.Sound();
      } else {
        // The closure the line shows is the peptide the click leaves.
        double shownClosure[3] = {0, 0, 0};
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &shownClosure[0], &shownClosure[1], &shownClosure[2]), 3);
        EXPECT_NEAR(built.cn, kIdealPeptideCN + shownClosure[0], 0.006) << "the click leaves the loop open";
        EXPECT_NEAR(built.caCN, kIdealCACN + shownClosure[1], 0.006);
        EXPECT_NEAR(built.cNCA, kIdealCNCA + shownClosure[2], 0.006);
      }
      EXPECT_EQ(gLoopClashScore, shownClashes);
      const Unbonded unbonded = unbondedClashes(keeps);
      const bool turned = bonded && !std::equal(entry[partner].begin() + 3 * kSG, entry[partner].begin() + 3 * kSG + 3,
                                                 L.groups[partner]->atom(kSG));
      const int junction = squeezedJunction(), hydrogens = hydrogenContacts(turned), own = ownBackboneContacts();
      EXPECT_GE(shownClashes, unbonded.all + junction + hydrogens + own)
          << "the line hides clashes its click leaves: " << unbonded.all << " between heavy atoms, " << junction
          << " across the closing peptide, " << hydrogens << " with hydrogens, " << own
          << " of side chains with their own backbone";
      foldedOnto += own > 0;
      squeezed += junction > 0;
      hydrogenClashes += hydrogens > 0;
      withClashes += shownClashes > 0;
      overlapping += unbonded.residues > 0;
      (keeps ? kept : broken) += 1;
      // What moved outside the range: the partner's sulfur at most, on a
      // line that keeps the bond, and clear of every other heavy atom.
      const std::vector<std::vector<double>> now = outside();
      ASSERT_EQ(now.size(), entry.size());
      for (int g = 0; g < L.groupCount(); ++g) {
        if (g >= a && g < b) continue;
        for (size_t v = 0; v < now[g].size(); v += 3) {
          if (now[g][v] == entry[g][v] && now[g][v + 1] == entry[g][v + 1] && now[g][v + 2] == entry[g][v + 2])
            continue;
          const int atom = static_cast<int>(v / 3);
          ASSERT_TRUE(keeps && g == partner && atom == kSG)
              << "the click moved atom " << atom << " of " << Label(g) << " outside the range";
          ++movedSulfurs;
          const Point3 sg(L.groups[g]->atom(kSG));
          for (int o = 0; o < L.groupCount(); ++o)
            for (int u = 0; u < L.groups[o]->atomCount; ++u) {
              if (o == g || (o == c && (u == kSG || u == kCB)) || IsUnplaced(L.groups[o]->atom(u)[0]) ||
                  L.atomInfos[o][u].element == kElementH)
                continue;
              EXPECT_GE(Distance(sg, Point3(L.groups[o]->atom(u))), 2.5)
                  << "the partner's sulfur clashes with atom " << u << " of " << Label(o);
            }
        }
      }
    }
    // The ranking: the kinds in order; within a kind the sound closures
    // first, each part by clashes. The first line of a kind closes soundly
    // whenever one of its lines does (line 0 for the lines that keep the
    // bonds with a near-trans peptide); a list with no sound line says so.
    int soundLines = 0, firstSound = -1;
    int lastKind = -1, lastSound = -1, lastClashes = -1;  // of the last line whose soundness is known
    for (size_t k = 0; k < ranked.size(); ++k) {
      SCOPED_TRACE(lines[header + k]);
      const Ranked& now = ranked[k];
      if (k > 0) {
        EXPECT_GE(now.kind, ranked[k - 1].kind) << "the line's kind comes out of order";
      }
      if (now.sound < 0) continue;
      if (now.sound == 1 && soundLines++ == 0) firstSound = static_cast<int>(k);
      if (now.kind == lastKind) {
        EXPECT_LE(now.sound, lastSound) << "a sound closure after one that is not";
        if (now.sound == lastSound) {
          EXPECT_GE(now.clashes, lastClashes) << "a line with more clashes before this one";
        }
      }
      lastKind = now.kind, lastSound = now.sound, lastClashes = now.clashes;
    }
    for (size_t k = 0; k < ranked.size(); ++k) {
      const bool kindStarts = k == 0 || ranked[k - 1].kind != ranked[k].kind;
      if (!kindStarts || ranked[k].sound == 1) continue;
      for (size_t j = k; j < ranked.size() && ranked[j].kind == ranked[k].kind; ++j)
        EXPECT_NE(ranked[j].sound, 1) << "the kind starts with a line that closes worse than " << lines[header + j];
    }
    const std::string note = LoopFileNote(lines[0]);
    EXPECT_EQ(!note.empty(), soundLines == 0) << lines[0];
    std::printf("%s: %d lines, %d close soundly (the first at %d), %d clash-free; of %d clicked, %d keep the bond, "
                "%d break it; %d clicks turned the partner's sulfur; %d with clashes, %d with residues' atoms inside "
                "others, %d squeezing the closing peptide, %d with hydrogens in clashes, %d with a side chain on its "
                "own backbone%s%s\n",
                r.what, gLoopsFound, soundLines, firstSound, clashFree, clicks, kept, broken, movedSulfurs, withClashes,
                overlapping, squeezed, hydrogenClashes, foldedOnto, note.empty() ? "" : "; the list says ", note.c_str());
    if (r.ownHydrogens && !r.afterClick) {
      EXPECT_GT(squeezed, 0) << "no line squeezes its closing peptide";
      EXPECT_GT(hydrogenClashes, 0) << "no line puts a hydrogen into a clash";
    }
    if (bonded) {
      EXPECT_GT(movedSulfurs, 0) << "no click turned the partner's sulfur";
    }
    if (r.clicks > 0 && !r.chainStart && !r.ownHydrogens) {
      EXPECT_GT(gLoopsFound, 2000) << "the list is not one of thousands of lines";
    }
    if (r.afterClick) {
      EXPECT_GT(broken, 0) << "no click put the partner's sulfur back";
    } else if (r.chainStart || r.ownHydrogens) {
      // Nothing more to show than that every line closes, or than the
      // clashes above.
    } else if (bonded) {
      EXPECT_GT(kept, 0);
      EXPECT_GT(broken, 0);
    } else {
      EXPECT_GT(overlapping, 0) << "no line shows the fault";
    }
  }
  gTempDir.clear();
  std::filesystem::remove_all(dir);
}

// A line gives one loop whatever was clicked before it: each click builds
// its loop from the model as it stood before the search, not from what the
// line clicked before left there (its side chains, its cysteine's bond,
// its secondary structure, by which the rotamers are chosen). The first
// lines are clicked down the list, then up it, the secondary structure
// assigned again after each click as the Ramachandran plot does; both
// clicks of a line leave every heavy atom of the layer at the same place,
// the same clashes and S-S.
TEST(LoopDisulfides, ALineGivesOneLoopWhateverWasClickedBefore) {
  const std::string dir = TestOutputDir() + "/loop_orders_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  struct Row {
    const char* what;
    char chain;
    int first, last;  // anchors of 1a0q
    bool database;
  } rows[] = {
      {"1a0q L131-L137 around Cys L134 (bonded to L194), database", 'L', 131, 137, true},
      {"1a0q L131-L137 around Cys L134, phi/psi", 'L', 131, 137, false},
      {"1a0q H137-H143 around Cys H140 (bonded to H195), database", 'H', 137, 143, true},
  };
  const std::string path = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";
  for (const Row& r : rows) {
    if (kAddressSanitizer && !r.database) continue;
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(Load({r.what, path, 0})) << path << " missing";
    gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
    gTempDir = dir;
    const int a = ResidueGroup(r.chain, r.first), b = ResidueGroup(r.chain, r.last);
    ASSERT_TRUE(a >= 0 && b > a);
    const LoopList found = SearchLoops(r.database, a, b);
    ASSERT_GE(found.lines.size(), static_cast<size_t>(found.header + 12)) << "the list is too short to show it";
    auto click = [&](int k) {
      const std::string text = ReadWholeFile(found.path);
      size_t at = 0;
      for (int n = 0; n < found.header + k; ++n) at = text.find('\n', at) + 1;
      FileHandle f = OpenFile(found.path, "rb+");
      ASSERT_TRUE(f);
      ApplyLoopListLine(r.database ? 4 : 3, f.get(), static_cast<int64_t>(at), text.substr(at, text.find('\n', at) - at));
      // The Ramachandran plot and the colouring by secondary structure
      // assign it again after each change of the model.
      AssignSecondaryStructure(0);
    };
    struct Built {
      std::vector<std::vector<double>> atoms;
      int clashes = 0;
      double bridge = -1;
    };
    auto built = [&] {
      Built was;
      for (const auto& g : gLayer[0].groups)
        was.atoms.emplace_back(g->coords.begin(), g->coords.begin() + 3 * g->atomCount);
      was.clashes = gLoopClashScore;
      was.bridge = MeasureLoopBridges(0, gLoopStart, gLoopStart + gLoopLength);
      return was;
    };
    // The first lines, clicked down the list, then up it.
    const int count = std::min<int>(24, static_cast<int>(found.lines.size()) - found.header);
    std::vector<Built> down(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      click(k);
      down[static_cast<size_t>(k)] = built();
    }
    int differing = 0;
    for (int k = count - 1; k >= 0; --k) {
      SCOPED_TRACE("line " + std::to_string(k));
      click(k);
      const Built up = built(), &first = down[static_cast<size_t>(k)];
      EXPECT_EQ(up.clashes, first.clashes);
      EXPECT_NEAR(up.bridge, first.bridge, 1e-6);
      ASSERT_EQ(up.atoms.size(), first.atoms.size());
      double worst = 0;
      for (size_t g = 0; g < first.atoms.size(); ++g)
        for (size_t v = 0; v < first.atoms[g].size(); ++v) worst = std::max(worst, std::fabs(up.atoms[g][v] - first.atoms[g][v]));
      EXPECT_LT(worst, 1e-6) << "the loop depends on the lines clicked before";
      differing += worst >= 1e-6;
    }
    std::printf("%s: %d lines clicked in two orders, %d give another loop\n", r.what, count, differing);
  }
  gTempDir.clear();
  std::filesystem::remove_all(dir);
}

}  // namespace
