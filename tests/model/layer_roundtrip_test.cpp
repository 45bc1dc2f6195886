// Load, write, load again, for every structure of the shared data: the same
// groups, atoms, hydrogens, coordinates to the written precision, B-factors
// and occupancies (of the hydrogens too), HET bonds and own records (frame,
// views, display bits, colours, alignment columns, name); and gemmi reads
// the written file with the same atoms and values. Then the cases the own records must survive: a
// project of several layers, a file saved with solvent and reloaded
// without, and a CRYST1 line that must not change the cell of a map.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/own_records_writer.h"
#include "model/pdb_reader.h"
#include "model/read_back_check.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "support/check_faults.h"
#include "support/test_output.h"
#include "support_layers.h"
#include "support_loading.h"
#include "toolbox/quickdraw.h"

namespace fs = std::filesystem;

namespace {

int32_t Colour(uint32_t red, uint32_t green, uint32_t blue) {
  const RGBColor c{static_cast<uint16_t>(red), static_cast<uint16_t>(green), static_cast<uint16_t>(blue)};
  return Color2Index(&c);
}

// Gives every group of the layer display bits, colours and an alignment
// column of its own, and the layer a moved frame, a saved view and a name.
void Decorate(int layer, const std::string& name) {
  LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    GroupRecord& g = *L.groups[i];
    uint32_t bits = static_cast<uint32_t>(i * 7 + layer) & kGroupDisplayBits;
    if (g.flags & kGroupSolvent) bits |= kGroupShown;  // stays shown with solvent on
    g.flags = (g.flags & ~kGroupDisplayBits) | bits;
    g.sideChainColor = Colour(0x1020 * (i + 1), 0x3040 * i, 0x50);
    g.backboneColor = i % 3 == 0 ? g.sideChainColor : Colour(0x0A0B * (i + 2), 0, 0x0C0D * i);
    g.ribbonColor = Colour(0, 0x0506 * (i + 3), 0x0708 * i);
    g.labelColor = i % 2 ? Colour(65535, 65535, 65535) : Colour(0, 65535, 0);
    g.alignColumn = i % 5 == 4 ? kNotAligned : static_cast<uint32_t>(2 * i);
  }
  SetIdentityFrame(L.frame);
  RotateFrameZ(L.frame, 0.3 + layer);
  StorePoint(L.frame.m[3], {1.5, -2.25, 3.125});
  StorePoint(L.frame.m[4], {10, 20, 30});
  SavedView view;
  SetIdentityFrame(view.frame);
  RotateFrameX(view.frame, 0.5);
  view.name = "binding site " + std::to_string(layer);
  view.zoom = 1.75;
  view.cameraDistance = 123.5;
  view.fieldOfView = 25;
  L.savedViews = {view};
  L.alignRow = layer + 1;
  SetLayerName(L, name);
}

// A colour index as the colour records give it back: each component is
// written with two decimals (0.00 to 1.00) and read as that fraction of
// 65535, so only about 100 levels of each component survive.
int32_t ThroughColourRecord(int32_t index) {
  RGBColor c;
  Index2Color(index, &c);
  for (uint16_t* component : {&c.red, &c.green, &c.blue})
    *component = static_cast<uint16_t>(std::atof(ColourComponentText(*component).c_str()) * 65535.0);
  return Color2Index(&c);
}

bool SameCoordinate(double a, double b) {
  if (IsUnplaced(a) || IsUnplaced(b)) return IsUnplaced(a) && IsUnplaced(b);
  return std::fabs(a - b) <= 0.0005 + 1e-9;
}

std::set<std::tuple<uint32_t, uint32_t, uint32_t>> Bonds(const GroupRecord& g) {
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> bonds;
  for (const GroupBond& b : g.bonds) bonds.insert({b.atom, b.partnerGroup, b.partnerAtom});
  return bonds;
}

// Compares a layer with its reload; counts every difference and reports
// the first few.
int CompareLayers(int a, int b, const std::string& what) {
  const LayerRecord& A = gLayer[a];
  const LayerRecord& B = gLayer[b];
  int differences = 0;
  auto differ = [&](const std::string& text) {
    if (++differences <= 5) ADD_FAILURE() << what << ": " << text;
  };
  if (A.groupCount() != B.groupCount()) {
    differ("groups " + std::to_string(A.groupCount()) + " then " + std::to_string(B.groupCount()));
    return differences;
  }
  for (int i = 0; i < A.groupCount(); ++i) {
    const GroupRecord& g = *A.groups[i];
    const GroupRecord& h = *B.groups[i];
    const std::string where = "group " + std::to_string(i) + " " + g.resName + " " + g.resNumText;
    if (std::strncmp(g.resName, h.resName, 3) || g.chain != h.chain ||
        std::strcmp(g.resNumText, h.resNumText) || g.insertionCode != h.insertionCode ||
        g.code != h.code)
      differ(where + ": residue became " + h.resName + " " + h.resNumText);
    if ((g.flags & kGroupDisplayBits) != (h.flags & kGroupDisplayBits)) differ(where + ": display bits");
    if (ThroughColourRecord(g.sideChainColor) != h.sideChainColor ||
        ThroughColourRecord(g.backboneColor) != h.backboneColor ||
        ThroughColourRecord(g.ribbonColor) != h.ribbonColor || ThroughColourRecord(g.labelColor) != h.labelColor)
      differ(where + ": colours");
    if (g.alignColumn != h.alignColumn) differ(where + ": alignment column");
    if (Bonds(g) != Bonds(h)) differ(where + ": bonds");
    if (g.atomCount != h.atomCount) {
      differ(where + ": atoms " + std::to_string(g.atomCount) + " then " + std::to_string(h.atomCount));
      continue;
    }
    for (int k = 0; k < g.atomCount; ++k) {
      const AtomInfo& x = A.atomInfos[i][k];
      const AtomInfo& y = B.atomInfos[i][k];
      if (std::strncmp(x.name, y.name, 4)) differ(where + ": atom name " + x.name + " became " + y.name);
      for (int c = 0; c < 3; ++c)
        if (!SameCoordinate(g.atom(k)[c], h.atom(k)[c])) differ(where + ": atom " + x.name + " moved");
      if (x.bfactor != y.bfactor || x.occupancy != y.occupancy) differ(where + ": B or occupancy of " + x.name);
      if (x.element != y.element || x.hbondBits != y.hbondBits) differ(where + ": element or H-bond role of " + x.name);
    }
  }
  // The hydrogen table, entry for entry: a file's hydrogens keep their
  // occupancies and B-factors as the heavy atoms do.
  if (A.polarHydrogens.size() != B.polarHydrogens.size()) {
    differ("hydrogens " + std::to_string(A.polarHydrogens.size()) + " then " + std::to_string(B.polarHydrogens.size()));
  } else {
    for (size_t e = 0; e < A.polarHydrogens.size(); ++e) {
      const PolarHydrogen& x = A.polarHydrogens[e];
      const PolarHydrogen& y = B.polarHydrogens[e];
      const std::string where = "hydrogen " + std::to_string(e) + " " + x.name;
      if (x.group != y.group || x.atom != y.atom || std::strncmp(x.name, y.name, 4))
        differ(where + ": became " + y.name);
      for (int c = 0; c < 3; ++c)
        if (!SameCoordinate(x.coords[c], y.coords[c])) differ(where + ": moved");
      if (x.bfactor != y.bfactor || x.occupancy != y.occupancy)
        differ(where + ": occupancy " + std::to_string(x.occupancy) + " B " + std::to_string(x.bfactor) + " then " +
               std::to_string(y.occupancy) + " " + std::to_string(y.bfactor));
    }
  }
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(A.frame.m[r][c] - B.frame.m[r][c]) > 1e-10) differ("frame");
  if (A.savedViewCount() != B.savedViewCount()) {
    differ("saved views");
  } else {
    for (int v = 0; v < A.savedViewCount(); ++v) {
      const SavedView& x = A.savedViews[v];
      const SavedView& y = B.savedViews[v];
      if (x.name != y.name || std::fabs(x.zoom - y.zoom) > 1e-12 ||
          std::fabs(x.cameraDistance - y.cameraDistance) > 1e-10 || std::fabs(x.fieldOfView - y.fieldOfView) > 1e-10)
        differ("saved view " + x.name);
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
          if (std::fabs(x.frame.m[r][c] - y.frame.m[r][c]) > 1e-10) differ("saved view frame");
    }
  }
  if (A.name != B.name) differ("name " + A.name + " became " + B.name);
  if ((A.flags & kLayerRawSequence) != (B.flags & kLayerRawSequence)) differ("raw-sequence mark");
  return differences;
}

// Every atom gemmi reads from the written file against the atoms of the
// reloaded layer (those of its groups and its polar hydrogens), keyed by
// chain, residue number, insertion code, atom name, position, occupancy and
// B-factor.
std::string AtomKey(char chain, int number, char insertion, const char* name4, const double* p, int occupancy,
                    int bfactor) {
  std::string name(name4, strnlen(name4, 4));
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char position[96];
  std::snprintf(position, sizeof position, "%.3f|%.3f|%.3f|%.2f|%.2f", p[0], p[1], p[2], occupancy / 100.0,
                bfactor / 100.0);
  return (chain == ' ' ? std::string() : std::string(1, chain)) + "|" + std::to_string(number) + "|" +
         std::string(1, insertion == 0 ? ' ' : insertion) + "|" + name + "|" + position;
}

void ExpectGemmiAtoms(const std::string& path, int layer) {
  std::string out;
  if (!RunGemmiScript("gemmi_atoms.py", {path}, out)) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  ASSERT_FALSE(out.empty());
  std::multiset<std::string> theirs, ours;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '|')) f.push_back(field);
    ASSERT_EQ(f.size(), 12u) << line;
    std::string name = f[1];  // HET names keep their case ("Cl"); compared in upper case
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    theirs.insert(f[3] + "|" + f[4] + "|" + f[5] + "|" + name + "|" + f[6] + "|" + f[7] + "|" + f[8] + "|" + f[9] +
                  "|" + f[10]);
  }
  const LayerRecord& L = gLayer[layer];
  // A group without a number is written with its place in the layer.
  auto numberOf = [&](int i) {
    const char* text = L.groups[i]->resNumText;
    return std::strspn(text, " ") == std::strlen(text) ? i + 1 : std::atoi(text);
  };
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.flags & kGroupHHT) continue;
    int atoms = g.atomCount;
    if (g.code == kModifiedCode && !(g.flags & kGroupOXT) && atoms > 0) --atoms;  // added at load
    for (int k = 0; k < atoms; ++k)
      if (!IsUnplaced(g.atom(k)[0]))
        ours.insert(AtomKey(g.chain, numberOf(i), g.insertionCode, L.atomInfos[i][k].name, g.atom(k),
                            L.atomInfos[i][k].occupancy, L.atomInfos[i][k].bfactor));
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    const GroupRecord& g = *L.groups[h.group];
    if (g.code == kHetCode) continue;  // a HET group's hydrogens are among its atoms
    ours.insert(AtomKey(g.chain, numberOf(h.group), g.insertionCode, h.name, h.coords, h.occupancy, h.bfactor));
  }
  EXPECT_EQ(ours.size(), theirs.size());
  std::vector<std::string> missing;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(missing));
  EXPECT_TRUE(missing.empty()) << missing.size() << " atoms gemmi does not read as written, first "
                               << (missing.empty() ? "" : missing[0]);
}

class RoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetLoaderTestState(true);
    gLoadDefaultsForeignOnly = 1;
    gLoadIgnoreSolvent = 0;
    folder_ = TestOutputDir() + "/roundtrip_" + std::to_string(::getpid());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    ResetLoaderTestState();
  }
  std::string folder_;
};

TEST_P(RoundTrip, EveryStructure) {
  const std::string file = GetParam();
  ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1) << file;
  while (gLastLayer > 0) CloseLayer(gLastLayer);  // the first model only
  Decorate(0, "first of " + file);
  const std::string path = folder_ + "/" + file + ".talma.pdb";
  ASSERT_EQ(SaveProjectFile(path), 0);
  ClearAlertLog();
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  EXPECT_EQ(CompareLayers(0, 1, file), 0);
  ExpectGemmiAtoms(path, 1);
}

// Every PDB-format structure of the shared data except the two CA traces
// (1lzh.pdb.gz, pdb1gdr.ent), which the loader refuses.
INSTANTIATE_TEST_SUITE_P(SharedStructures, RoundTrip,
                         ::testing::Values("1A8O.pdb", "1LCD.pdb", "1orc.pdb", "1ubq.pdb",
                                           "2BEG.pdb", "4oz7.pdb", "5cvz_final.pdb", "5e5z.pdb", "5wkd.pdb",
                                           "HEM.pdb", "a_structure.pdb", "disordered.pdb", "helix_amber.pdb", "pept.pdb", "rnase_frag.pdb"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Three layers in one project read back as the same three layers.
TEST_F(RoundTrip, ProjectOfSeveralLayers) {
  for (const char* file : {"1ubq.pdb", "4oz7.pdb", "HEM.pdb"}) ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1);
  while (gLastLayer > 2) CloseLayer(gLastLayer);
  for (int l = 0; l <= 2; ++l) Decorate(l, "layer " + std::to_string(l));
  gLayer[2].flags |= kLayerRawSequence;
  const std::string path = folder_ + "/project.pdb";
  ASSERT_EQ(SaveProjectFile(path), 0);
  ASSERT_EQ(LoadStructureFile(path, nullptr), 3);
  for (int l = 0; l <= 2; ++l) EXPECT_EQ(CompareLayers(l, l + 3, "layer " + std::to_string(l)), 0);
}

// Waters between the residues: saved with them, reloaded without them, the
// other groups keep their own display bits, colours and alignment columns.
TEST_F(RoundTrip, SolventLeftOutOnReload) {
  ASSERT_GE(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  while (gLastLayer > 0) CloseLayer(gLastLayer);
  LayerRecord& L = gLayer[0];
  // Move the first waters to the front, so that every group after them
  // would shift if the records were read by position.
  int moved = 0;
  for (int i = L.groupCount() - 1; i > 0 && moved < 5; --i) {
    if (!(L.groups[L.groupCount() - 1]->flags & kGroupSolvent)) break;
    std::unique_ptr<GroupRecord> g = std::move(L.groups.back());
    std::vector<AtomInfo> infos = std::move(L.atomInfos.back());
    L.groups.pop_back();
    L.atomInfos.pop_back();
    InsertGroup(L, 2 * moved, std::move(g), std::move(infos));
    ++moved;
  }
  ASSERT_EQ(moved, 5);
  Decorate(0, "with water");
  const std::string path = folder_ + "/water.pdb";
  ASSERT_EQ(SaveProjectFile(path), 0);  // a project, to keep the alignment columns
  gLoadIgnoreSolvent = 1;
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  const LayerRecord& R = gLayer[1];
  int j = 0;
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.flags & kGroupSolvent) continue;
    ASSERT_LT(j, R.groupCount());
    const GroupRecord& h = *R.groups[j++];
    EXPECT_STREQ(g.resNumText, h.resNumText);
    EXPECT_EQ(g.flags & kGroupDisplayBits, h.flags & kGroupDisplayBits) << g.resNumText;
    EXPECT_EQ(ThroughColourRecord(g.sideChainColor), h.sideChainColor) << g.resNumText;
    EXPECT_EQ(g.alignColumn, h.alignColumn) << g.resNumText;
  }
  EXPECT_EQ(j, R.groupCount());
}

// A CRYST1 line gives its cell to an empty map slot but never to one that
// holds a map.
TEST_F(RoundTrip, Cryst1AndMapSlots) {
  gCurrentMap = 0;
  MapSlot& slot = gMapSlots[0];
  slot.data.assign(8, 1.0f);
  const double cell[6] = {10, 20, 30, 90, 90, 90};
  std::copy(cell, cell + 6, slot.cell);
  ASSERT_GE(LoadStructureFile(SharedStructure("rnase_frag.pdb"), nullptr), 1);
  EXPECT_EQ(slot.cell[0], 10);
  EXPECT_EQ(slot.cell[1], 20);
  slot.data.clear();
  ASSERT_GE(LoadStructureFile(SharedStructure("rnase_frag.pdb"), nullptr), 1);
  EXPECT_NEAR(slot.cell[0], 64.897, 1e-9);
  EXPECT_NEAR(slot.cell[2], 38.792, 1e-9);
  for (double& c : slot.cell) c = 0;
}

// Molecules of MOL and SD files, whose names can be longer than the three
// residue-name columns, are written so that gemmi reads every atom where
// it was.
TEST_F(RoundTrip, MolecularFilesWriteAsPdb) {
  for (const char* file : {"small01.mol", "ligs3d.sdf"}) {
    ResetLoaderTestState(true);
    ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1) << file;
    const std::string path = folder_ + "/" + file + ".pdb";
    ASSERT_EQ(SaveLayerFile(0, path, true), 0);
    ExpectGemmiAtoms(path, 0);
  }
}

// An own-record tag after a blank (a hand-edited file) is passed over; the
// load ends instead of reading the same line for ever.
TEST_F(RoundTrip, IndentedRecordTagsDoNotHoldTheLoad) {
  const std::string text =
      "ATOM      1  N   ALA A   1      26.335  27.770   3.258  1.00 10.00\n"
      "ATOM      2  CA  ALA A   1      26.850  29.021   3.898  1.00 10.00\n"
      "ATOM      3  C   ALA A   1      26.100  29.253   5.202  1.00 10.00\n"
      "ATOM      4  O   ALA A   1      24.865  29.024   5.330  1.00 10.00\n"
      "ATOM      5  CB  ALA A   1      26.733  30.148   2.905  1.00 10.00\n"
      " TALMAT0.   1.0 0.0 0.0\n"
      " TALMAV default;\n"
      "END\n";
  EXPECT_EQ(LoadTestText(text), 1);
  EXPECT_EQ(gLayer[0].groupCount(), 1);
}

// The read-back check on an entry with every hydrogen and two disulfides
// (1an1's chain E). Each row changes the model after its file was written,
// as a writer that left something out would have: the check names each
// change as the file reads back without it, by residue, and nothing within
// the file's rounding; more than eight differences end with a count.
TEST_F(RoundTrip, TheReadBackCheckNamesWhatTheFileLost) {
  auto residue = [](const char* number) {
    const LayerRecord& L = gLayer[0];
    for (int g = 0; g < L.groupCount(); ++g)
      if (std::strcmp(L.groups[g]->resNumText, number) == 0 && !(L.groups[g]->flags & (kGroupHHT | kGroupOXT)))
        return g;
    return -1;
  };
  auto amideHydrogen = [](int g) -> PolarHydrogen& {
    for (PolarHydrogen& h : gLayer[0].polarHydrogens)
      if (h.group == static_cast<uint32_t>(g) && h.atom == 0) return h;
    return gLayer[0].polarHydrogens.front();
  };
  auto disulfide = [](int& a, int& b) {
    const LayerRecord& L = gLayer[0];
    for (a = 0; a < L.groupCount(); ++a)
      if (L.groups[a]->flags & kGroupDisulfide) {
        b = L.groups[a]->disulfidePartner;
        return;
      }
  };
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> lines;  // a piece of each line reported, in order
  } rows[] = {
      {"nothing", [] {}, {}},
      {"an atom moved within the rounding", [&] { gLayer[0].groups[residue("17")]->atom(1)[0] += 0.0004; }, {}},
      {"an atom moved beyond it", [&] { gLayer[0].groups[residue("17")]->atom(1)[0] += 0.002; },
       {"with the atom CA of E 17 VAL at "}},
      {"a link the file does not carry",
       [&] {
         gLayer[0].groups[residue("17")]->flags &= ~kGroupLinkedNext;
         gLayer[0].groups[residue("18")]->flags &= ~kGroupLinkedPrev;
       },
       {"with a link from E 17 VAL to E 18 GLY that the model does not have"}},
      {"a residue given another chain", [&] { gLayer[0].groups[residue("17")]->chain = 'F'; },
       {"with the residue E 17 VAL where the model has F 17 VAL"}},
      {"a hydrogen on another carrier", [&] { amideHydrogen(residue("17")).atom = 1; },
       {" on N where the model has it on CA"}},
      {"a hydrogen the file does not carry",
       [&] {
         const int g = residue("17");
         std::erase_if(gLayer[0].polarHydrogens,
                       [g](const PolarHydrogen& h) { return h.group == static_cast<uint32_t>(g) && h.atom == 0; });
       },
       {"with a hydrogen of E 17 VAL at "}},
      {"a disulfide the file does not carry",
       [&] {
         int a = -1, b = -1;
         disulfide(a, b);
         ASSERT_GE(b, 0);
         for (int g : {a, b}) gLayer[0].groups[g]->flags &= ~kGroupDisulfide;
       },
       {"with E 157 CYS as the disulfide partner of E 22 CYS where the model has none",
        "with E 22 CYS as the disulfide partner of E 157 CYS where the model has none"}},
      {"a whole residue moved with its hydrogens",
       [&] {
         const int g = residue("17");
         for (int a = 0; a < gLayer[0].groups[g]->atomCount; ++a) gLayer[0].groups[g]->atom(a)[2] += 0.01;
         for (PolarHydrogen& h : gLayer[0].polarHydrogens)
           if (h.group == static_cast<uint32_t>(g)) h.coords[2] += 0.01;
       },
       {"atom N ", "atom CA ", "atom C ", "atom O ", "atom CB ", "atom CG1 ", "atom CG2 ", "18 more differences"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ResetLoaderTestState();
    ASSERT_EQ(LoadStructureFile(SharedStructure("../examples/1an1_e_hydrogens.pdb"), nullptr), 1);
    const std::string text = LayerFileText(0, true, false, kWriteLayer, false);
    row.change();
    ASSERT_FALSE(HasFatalFailure());
    CheckFaultCapture capture;
    CheckSavedFileReadsBack(text, 0, 0);
    ASSERT_EQ(capture.lines().size(), row.lines.size()) << capture.Text();
    for (size_t k = 0; k < row.lines.size(); ++k) {
      EXPECT_EQ(capture.lines()[k].rfind("layer 0: the saved file reads back with ", 0), 0u) << capture.lines()[k];
      EXPECT_NE(capture.lines()[k].find(row.lines[k]), std::string::npos) << capture.Text();
    }
  }
}

// Reading a project file aside gives each of its layers as the loader reads
// it and leaves the session as it was, though the file would change it: its
// CRYST1 lines would give the current map slot a cell, its views the view
// of a first layer, its damaged link record a note; the slot read into
// keeps what it held.
TEST_F(RoundTrip, AFileReadAsideLeavesTheSessionAlone) {
  for (const char* file : {"1ubq.pdb", "rnase_frag.pdb"})
    ASSERT_GE(LoadStructureFile(SharedStructure(file), nullptr), 1);
  while (gLastLayer > 1) CloseLayer(gLastLayer);
  std::string text =
      LayerFileText(0, true, false, kWriteLayer, true) + LayerFileText(1, true, false, kWriteLayer, true);
  text.insert(text.find("TALMAn"), "TALMAj        0 A   1  A   2 \n");
  SetLayerName(gLayer[2], "kept aside");
  gCurrentMap = 0;
  const double cell[6] = {10, 20, 30, 90, 90, 90};
  std::copy(cell, cell + 6, gMapSlots[0].cell);
  ReferenceFrame view;
  SetIdentityFrame(view);
  RotateFrameX(view, 0.25);
  gViewFrame = view;
  gZoom = 3.5;
  gToolbarTool = 7;
  gUndoKind = kUndoTransformation;
  gModelsLoaded = 5;
  ClearAlertLog();

  std::vector<int> groups;
  EXPECT_EQ(ReadLayersAside(text, [&](int ordinal, const LayerRecord& read) {
              EXPECT_EQ(ordinal, static_cast<int>(groups.size()));
              groups.push_back(read.groupCount());
            }),
            2);
  EXPECT_EQ(groups, (std::vector<int>{gLayer[0].groupCount(), gLayer[1].groupCount()}));
  EXPECT_EQ(gLastLayer, 1);
  EXPECT_EQ(gLayer[2].name, "kept aside");
  EXPECT_EQ(gLayer[2].groupCount(), 0);
  EXPECT_TRUE(std::equal(cell, cell + 6, gMapSlots[0].cell));
  EXPECT_EQ(std::memcmp(&gViewFrame, &view, sizeof view), 0);
  EXPECT_EQ(gZoom, 3.5);
  EXPECT_EQ(gToolbarTool, 7);
  EXPECT_EQ(gUndoKind, kUndoTransformation);
  EXPECT_EQ(gModelsLoaded, 5);
  EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;
  gUndoKind = kUndoNothing;
  for (double& c : gMapSlots[0].cell) c = 0;

  // No free slot: nothing is read.
  const int last = gLastLayer;
  gLastLayer = kMaxLayers - 1;
  EXPECT_EQ(ReadLayersAside(text, [](int, const LayerRecord&) { ADD_FAILURE() << "read into a layer in use"; }), -1);
  gLastLayer = last;
}

}  // namespace
