// The structure analyses on the shared real structures: every search built
// on the spatial grid must give exactly what the plain all-pairs loops give,
// and secondary structure and accessibility must broadly agree with DSSP
// (the entry's own DSSP file, and mkdssp when installed) and with freesasa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "model/accessibility.h"
#include "model/alerts.h"
#include "model/clashes.h"
#include "model/disulfides.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "support/test_output.h"

namespace {

// Loads a shared structure into layer 0; false when the file is missing.
bool LoadShared(const char* name) {
  StartFixtureLayer();
  // The fixture leaves layer 0 as the loaded layer. Setting the last index to -1 marks none as
  // loaded, so the file goes into layer 0, where the tests look for it.
  gLastLayer = -1;
  const std::string path = SharedStructureIfPresent(name);
  if (path.empty()) return false;
  ClearAlertLog();
  // The loader returns the number of layers it made, so a file that yields none counts as not
  // loaded.
  return LoadStructureFile(path, nullptr) > 0;
}

// Copies the flags by value, because the analyses that follow change them in place.
std::vector<uint32_t> GroupFlags(const LayerRecord& L) {
  std::vector<uint32_t> f;
  for (const auto& g : L.groups) f.push_back(g->flags);
  return f;
}

// Turns each record into one line of text, so that two runs can be compared with a plain EXPECT_EQ
// and a difference is readable. The order of the records counts as well as their contents, and
// distances must agree to 12 decimals.
std::vector<std::string> Records(const LayerRecord& L) {
  std::vector<std::string> out;
  char line[160];
  for (const HBondRecord& r : L.hbonds) {
    std::snprintf(line, sizeof line, "%u.%u-%u.%u c%d v%d h%d %.12f", r.group1, r.atom1, r.group2, r.atom2,
                  r.color, r.visible, r.viaHydrogen, r.distance);
    out.push_back(line);
  }
  return out;
}

// Polar hydrogens 1 A out from every backbone N along CA->N, when the file
// gave the layer none, so that the hydrogen search runs too.
void AddBackboneHydrogens(LayerRecord& L) {
  // Hydrogens from the file are kept as they are; made-up ones are added only to a layer that has
  // none.
  if (!L.polarHydrogens.empty()) return;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& G = *L.groups[g];
    // Takes amino acids with at least four atoms, since atoms 0 and 1 are used below as N and CA.
    if (!(G.code >= 'A' && G.code <= 'Y') || G.atomCount < 4) continue;
    const double* n = G.atom(0);
    const double* ca = G.atom(1);
    double d[3] = {n[0] - ca[0], n[1] - ca[1], n[2] - ca[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated test so that a NaN length is skipped along with zero, which would
    // divide by zero below. An N more than 5 A from its CA gives no usable direction.
    if (!(len > 0) || len > 5) continue;
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(g);
    h.atom = 0;
    // Dividing by the length makes the step exactly 1 A. With CA at (0, 0, 0) and N at (1.5, 0,
    // 0), d is (1.5, 0, 0) and the hydrogen lands at (2.5, 0, 0).
    for (int k = 0; k < 3; ++k) h.coords[k] = n[k] + d[k] / len;
    L.polarHydrogens.push_back(h);
  }
}

// Everything one run of the analyses leaves behind.
struct Results {
  std::vector<std::string> hbonds, hydrogenHBonds, clashes, backboneClashes;
  std::vector<uint32_t> clashFlags, ssFlags, disulfideFlags, buriedFlags, extendedFlags;
  std::vector<int32_t> partners, clashCounts;
  std::vector<double> access;
};

// Runs the analyses on layer 0 in a fixed order and copies the outcome after each step, since
// later steps write to the same records and flags. Both runs must use this same order, because a
// step may see flags left by the one before. The caller restores flags and partners between runs.
Results RunAll(bool brute) {
  gBruteForceSearches = brute;
  LayerRecord& L = gLayer[0];
  Results r;
  // The copy allows one hydrogen bond search without hydrogens and one with them. It is put back
  // afterwards, so that the clash search and the next run do not see the hydrogens added here.
  const std::vector<PolarHydrogen> hydrogens = L.polarHydrogens;
  L.polarHydrogens.clear();
  ComputeLayerHBonds(0);
  r.hbonds = Records(L);
  L.polarHydrogens = hydrogens;
  AddBackboneHydrogens(L);
  ComputeLayerHBonds(0);
  r.hydrogenHBonds = Records(L);
  L.polarHydrogens = hydrogens;

  ComputeLayerClashes(0, true, true, false);
  // Clashes are read from the same record list as hydrogen bonds, so they have to be copied before
  // the next search.
  r.clashes = Records(L);
  r.clashFlags = GroupFlags(L);
  // After the clash search firstSerial is read as the clash count of the group, so it is collected
  // here, before another call can change it.
  for (const auto& g : L.groups) r.clashCounts.push_back(g->firstSerial);
  ComputeLayerClashes(0, true, true, true);
  r.backboneClashes = Records(L);

  AssignSecondaryStructure(0);
  r.ssFlags = GroupFlags(L);
  FindDisulfides(0);
  r.disulfideFlags = GroupFlags(L);
  for (const auto& g : L.groups) r.partners.push_back(g->disulfidePartner);
  MarkBuriedResidues(0);
  r.buriedFlags = GroupFlags(L);
  // The selection starts from groups 0 to 2 and is then extended to what lies within 4.5 A, which
  // gives the distance search a small, fixed seed in every structure.
  SelectGroupRange(0, 0, 2);
  ExtendSelectionByDistance(0, 4.5);
  r.extendedFlags = GroupFlags(L);
  ComputeGroupAccessibilities(0, r.access);
  // The switch is global; left on, it would make later tests use the all-pairs loops too.
  gBruteForceSearches = false;
  return r;
}

TEST(AnalysesOnStructures, GridGivesTheSameResultsAsAllPairs) {
  const std::string dir = std::string(TALMA_SHARED_DIR) + "/data/structures";
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir << " missing";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".dssp") || name.ends_with(".md")) continue;
    SCOPED_TRACE(name);
    // A file that does not load is skipped without a failure; the minimum count after the loop
    // keeps the test from passing with hardly anything compared.
    if (!LoadShared(name.c_str())) continue;
    // Keep the first layer (model) only.
    // Both runs start from the flags and partners the loader left.
    LayerRecord& L = gLayer[0];
    const std::vector<uint32_t> flags = GroupFlags(L);
    std::vector<int32_t> partners;
    for (const auto& g : L.groups) partners.push_back(g->disulfidePartner);
    // Without this the second run would start from the flags and partners written by the first,
    // and a difference could come from the starting state and not from the search.
    auto restart = [&] {
      for (int i = 0; i < L.groupCount(); ++i) {
        L.groups[i]->flags = flags[static_cast<size_t>(i)];
        L.groups[i]->disulfidePartner = partners[static_cast<size_t>(i)];
      }
    };
    const Results grid = RunAll(false);
    restart();
    const Results pairs = RunAll(true);
    EXPECT_EQ(grid.hbonds, pairs.hbonds);
    EXPECT_EQ(grid.hydrogenHBonds, pairs.hydrogenHBonds);
    EXPECT_EQ(grid.clashes, pairs.clashes);
    EXPECT_EQ(grid.backboneClashes, pairs.backboneClashes);
    EXPECT_EQ(grid.clashFlags, pairs.clashFlags);
    EXPECT_EQ(grid.clashCounts, pairs.clashCounts);
    EXPECT_EQ(grid.ssFlags, pairs.ssFlags);
    EXPECT_EQ(grid.disulfideFlags, pairs.disulfideFlags);
    EXPECT_EQ(grid.partners, pairs.partners);
    EXPECT_EQ(grid.buriedFlags, pairs.buriedFlags);
    EXPECT_EQ(grid.extendedFlags, pairs.extendedFlags);
    // The doubles are compared without a tolerance: both searches must arrive at exactly the same
    // values, not just close ones.
    EXPECT_EQ(grid.access, pairs.access);
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

// DSSP letters by chain and residue number (with insertion code) from a
// classic DSSP file.
std::map<std::string, char> ReadDssp(const std::string& path) {
  std::map<std::string, char> ss;
  std::ifstream in(path);
  // Lines count only after the column heading, because the header lines before it would otherwise
  // be cut up as residues.
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  #  RESIDUE", 0) == 0) {
      body = true;
      continue;
    }
    // The letter is read at index 16, so a line needs at least 17 characters. An exclamation mark
    // in the residue column marks a chain break, not a residue.
    if (!body || line.size() < 17 || line[13] == '!') continue;
    std::string number = line.substr(5, 5);
    // Strips the padding so that the key matches GroupKey: chain A with "   17" becomes "A:17". An
    // all-blank field becomes empty, as the search then returns npos and everything is erased.
    number.erase(0, number.find_first_not_of(' '));
    ss[std::string(1, line[11]) + ":" + number] = line[16];
  }
  return ss;
}

// Builds the same chain:number key as ReadDssp and ReadFreesasa, so the three must change
// together. Trailing blanks are cut; for an all-blank text npos + 1 wraps to 0 and the whole text
// goes.
std::string GroupKey(const GroupRecord& g) {
  std::string number = g.resNumText;
  number.erase(number.find_last_not_of(' ') + 1);
  return std::string(1, g.chain) + ":" + number;
}

// Totals are counted by the DSSP class, and each agree count is the part of its total where our
// flags say the same. wrongKind counts only helix and strand taken for each other; a helix we call
// coil lowers the agreement but is not a wrong kind.
struct Agreement {
  int helix = 0, helixAgree = 0, strand = 0, strandAgree = 0, coil = 0, coilAgree = 0, wrongKind = 0;
  double overall() const {
    const int all = helix + strand + coil;
    // With no residue compared the result is 0, which avoids a division by zero.
    return all ? double(helixAgree + strandAgree + coilAgree) / all : 0;
  }
};

// DSSP H (alpha helix) and E (ladder strand) against our helix and strand
// bits; every other letter counts as coil.
Agreement Compare(const LayerRecord& L, const std::map<std::string, char>& dssp) {
  Agreement a;
  for (const auto& gp : L.groups) {
    const GroupRecord& g = *gp;
    if (!(g.code >= 'A' && g.code <= 'Y')) continue;
    auto it = dssp.find(GroupKey(g));
    // Residues that DSSP does not list are left out of every total, so they count neither for nor
    // against us.
    if (it == dssp.end()) continue;
    const bool h = g.flags & kGroupHelix, e = g.flags & kGroupStrand;
    if (it->second == 'H') {
      ++a.helix;
      // The bools add 0 or 1. A residue with both bits set under an H would count as agreeing and
      // as the wrong kind.
      a.helixAgree += h;
      a.wrongKind += e;
    } else if (it->second == 'E') {
      ++a.strand;
      a.strandAgree += e;
      a.wrongKind += h;
    } else {
      ++a.coil;
      a.coilAgree += !h && !e;
    }
  }
  return a;
}

void ReportAgreement(const char* what, const Agreement& a) {
  std::printf("%s: DSSP H %d (ours helix %d), E %d (ours strand %d), other %d (ours coil %d); "
              "agreement %.1f %%, helix/strand swapped %d\n",
              what, a.helix, a.helixAgree, a.strand, a.strandAgree, a.coil, a.coilAgree, 100 * a.overall(),
              a.wrongKind);
}

TEST(AnalysesOnStructures, SecondaryStructureAgreesBroadlyWithDssp) {
  const std::string dsspFile = SharedStructureIfPresent("2BEG.dssp");
  ASSERT_FALSE(dsspFile.empty()) << "2BEG.dssp missing";
  ASSERT_TRUE(LoadShared("2BEG.pdb")) << "2BEG.pdb does not load";
  AssignSecondaryStructure(0);
  const Agreement a = Compare(gLayer[0], ReadDssp(dsspFile));
  ReportAgreement("2BEG against its DSSP file", a);
  ASSERT_GE(a.strand, 90);  // a fibril of parallel strands
  // Integer arithmetic: of 90 strand residues at least 54 must be ours too.
  EXPECT_GE(a.strandAgree, a.strand * 6 / 10);
  EXPECT_EQ(a.wrongKind, 0);

  // Clear helices: mkdssp's own assignment of entries rich in helices.
  if (std::system("command -v mkdssp >/dev/null 2>&1") != 0) FAIL() << "mkdssp (dssp) is not installed; ./test.sh installs it";
  for (const char* name : {"1ubq.pdb", "1A8O.pdb", "1orc.pdb", "5cvz_final.pdb"}) {
    SCOPED_TRACE(name);
    // A structure that does not load, or that mkdssp cannot process, is passed over; only the
    // pairs that were really produced are judged.
    if (!LoadShared(name)) continue;
    const std::string out = TestOutputDir() + "/" + name + ".dssp";
    const std::string command = "mkdssp --output-format dssp '" + SharedStructureIfPresent(name) + "' '" + out + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) continue;
    AssignSecondaryStructure(0);
    const Agreement b = Compare(gLayer[0], ReadDssp(out));
    ReportAgreement(name, b);
    EXPECT_GE(b.helixAgree, b.helix * 6 / 10);
    // One residue in twenty may be swapped, rounded down: 50 helix and strand residues allow 2,
    // and fewer than 20 allow none.
    EXPECT_LE(b.wrongKind, (b.helix + b.strand) / 20);
  }
}

// freesasa's relative side-chain-and-main-chain accessibility (percent) per
// residue of a file, by chain and number.
std::map<std::string, double> ReadFreesasa(const std::string& pdb) {
  std::map<std::string, double> rel;
  const std::string out = TestOutputDir() + "/freesasa.rsa";
  const std::string command = "freesasa --format=rsa '" + pdb + "' > '" + out + "' 2>/dev/null";
  // A failed run gives an empty map, which the caller catches by its check on the number of
  // residues.
  if (std::system(command.c_str()) != 0) return rel;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Only residue lines are used, and the length check keeps the fixed columns below within the
    // line.
    if (line.rfind("RES ", 0) != 0 || line.size() < 29) continue;
    std::string number = line.substr(9, 4);
    number.erase(0, number.find_first_not_of(' '));
    const std::string value = line.substr(22, 6);
    // A value that is not available must be skipped: atof would turn it into 0, and the residue
    // would then pass for clearly buried.
    if (value.find("N/A") != std::string::npos) continue;
    rel[std::string(1, line[8]) + ":" + number] = std::atof(value.c_str());
  }
  return rel;
}

TEST(AnalysesOnStructures, AccessibilityCorrelatesWithFreesasa) {
  if (std::system("command -v freesasa >/dev/null 2>&1") != 0) FAIL() << "freesasa is not installed; ./test.sh installs it";
  ASSERT_TRUE(LoadShared("1ubq.pdb")) << "1ubq.pdb does not load";
  const std::map<std::string, double> theirs = ReadFreesasa(SharedStructureIfPresent("1ubq.pdb"));
  ASSERT_GT(theirs.size(), 70u);
  std::vector<double> ours;
  // The result 0 is the success value here; the accessibilities come back in the vector, one per
  // group and in group order.
  ASSERT_EQ(ComputeGroupAccessibilities(0, ours), 0);
  std::vector<double> x, y;
  int buried = 0, buriedRight = 0, exposed = 0, exposedRight = 0;
  const LayerRecord& L = gLayer[0];
  for (int i = 0; i < L.groupCount(); ++i) {
    auto it = theirs.find(GroupKey(*L.groups[i]));
    const GroupRecord& g = *L.groups[i];
    // The terminal pseudo-groups are left out, so that only real amino acids with a freesasa value
    // enter the comparison.
    if (it == theirs.end() || !(g.code >= 'A' && g.code <= 'Y') || (g.flags & (kGroupOXT | kGroupHHT))) continue;
    // Ours are fractions, while freesasa and the threshold are in percent.
    const double percent = 100 * ours[static_cast<size_t>(i)];
    x.push_back(percent);
    y.push_back(it->second);
    // Clearly buried and clearly exposed by freesasa's measure; the two
    // measures differ in scale (their reference values are larger).
    if (it->second < 10) {
      // Residues from 10 to 70 percent fall in neither class and count only towards the
      // correlation.
      ++buried;
      buriedRight += percent < gAccessibilityThreshold;
    } else if (it->second > 70) {
      ++exposed;
      exposedRight += percent >= gAccessibilityThreshold;
    }
  }
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // Dividing each term by n while adding gives the mean directly.
    mx += x[i] / n;
    my += y[i] / n;
  }
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  // This is the Pearson correlation. It does not change when one measure is scaled by a constant
  // factor, so differing reference values do not spoil it.
  const double r = sxy / std::sqrt(sxx * syy);
  std::printf("1ubq relative accessibility against freesasa: r = %.3f over %zu residues; buried %d/%d, "
              "exposed %d/%d on the right side of %.0f %%\n",
              r, x.size(), buriedRight, buried, exposedRight, exposed, gAccessibilityThreshold);
  EXPECT_GT(r, 0.8);
  // No exception is allowed here: every clearly buried residue must fall below our threshold, and
  // every clearly exposed one at or above it.
  EXPECT_EQ(buriedRight, buried);
  EXPECT_EQ(exposedRight, exposed);
}

}  // namespace
