// Symmetry copies take the layer's own crystal cell whatever the current
// map slot holds: with no map, with a kept Coulomb potential (whose slot
// describes the potential's grid box) and with a density map of another
// crystal current, every atom of every operator's copy lies where gemmi
// puts it, for a hexagonal (P 61), a triclinic (P -1) and an orthorhombic
// (P 21 21 2) cell. Cell shifts likewise move by the layer's cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "maps/electrostatics.h"
#include "maps/maps_hooks.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/crystal.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "support_layers.h"
#include "support_map_files.h"

namespace {

// Atom i of a layer in file order.
const double* AtomOf(int layer, int index) {
  for (const auto& g : gLayer[layer].groups) {
    if (index < g->atomCount) return g->atom(index);
    index -= g->atomCount;
  }
  return nullptr;
}

// The current map slot each case runs with.
struct SlotCase {
  const char* name;
  std::function<void()> make;
};

void NoMap() {
  // As the loader leaves it: slot 0 current, holding the CRYST1 cell.
  gCurrentMap = 0;
  const double cell[6] = {63.4, 63.4, 83.8, 90, 90, 120};
  std::copy(cell, cell + 6, gMapSlots[0].cell);
}

void KeptPotential() {
  gKeepPotentialMap = 1;
  gMapPotentialToSurface = 0;
  gPotentialMethod = 0;
  gMapsHooks.PrepareCharges = [](int) {};  // charges as the atoms hold them
  gLayer[0].atomInfos[0][0].charge = 1.0f;
  ASSERT_EQ(ComputeElectrostaticPotential(0, gMapCount), 0);
  ASSERT_EQ(gMapSlots[gCurrentMap].kind, 3);
}

void DensityMap() {
  gCurrentMap = gMapCount;
  ASSERT_EQ(ReadCcp4Map(std::string(TALMA_SHARED_DIR) + "/data/maps/5i55_tiny.ccp4"), 0);
  ++gMapCount;
  ASSERT_FALSE(gMapSlots[gCurrentMap].data.empty());
}

class SymmetryWithMaps : public ::testing::Test {
 protected:
  void SetUp() override { ResetMapState(); }
  void TearDown() override {
    ResetMapState();
    if (!written_.empty()) std::filesystem::remove(written_);
  }
  // The structure file of a case: a shared one, or one written here with
  // another CRYST1 line in place of its own.
  std::string Structure(const char* file, const char* cryst1) {
    const std::string path = std::string(TALMA_SHARED_DIR) + "/data/" + file;
    if (!cryst1) return path;
    std::istringstream in(ReadWholeFile(path));
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) out << (line.rfind("CRYST1", 0) == 0 ? std::string(cryst1) : line) << '\n';
    written_ = (std::filesystem::temp_directory_path() /
                ("symmetry_" + std::to_string(::getpid()) + "_" + std::filesystem::path(file).filename().string()))
                   .string();
    std::ofstream(written_) << out.str();
    return written_;
  }
  std::string written_;
};

TEST_F(SymmetryWithMaps, MatesEqualGemmisWhateverTheCurrentSlot) {
  const struct {
    const char* file;
    const char* cryst1;  // replaces the file's own, or nullptr
    const char* group;
  } structures[] = {
      {"examples/1hpv.pdb", nullptr, "P 61"},
      {"examples/3al1.pdb", nullptr, "P -1"},
      {"structures/1ubq.pdb", "CRYST1   50.840   42.770   28.950  90.00  90.00  90.00 P 21 21 2     4", "P 21 21 2"},
  };
  const SlotCase slots[] = {{"no map", NoMap}, {"kept potential", KeptPotential}, {"density map", DensityMap}};
  for (const auto& s : structures) {
    const std::string path = Structure(s.file, s.cryst1);
    std::string out;
    if (!RunGemmiScript("gemmi_symmetry.py", {path}, out)) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
    ASSERT_FALSE(out.empty()) << s.file;
    const std::string text = ReadWholeFile(path);
    for (const SlotCase& slot : slots) {
      SCOPED_TRACE(std::string(s.group) + " with " + slot.name);
      ResetMapState();
      const int atoms = FillLayerFromAtomLines(0, text);
      ASSERT_GT(atoms, 0);
      ASSERT_EQ(Cryst1SpaceGroup(gLayer[0].cryst1), s.group);
      slot.make();
      if (HasFatalFailure()) return;
      std::istringstream in(out);
      std::string word;
      int ops = 0, mates = 0;
      double worst = 0, worstBond = 0;
      while (in >> word) {
        if (word == "FRAC") {
          std::string rest;
          std::getline(in, rest);
        } else if (word == "OP") {
          std::string op;
          in >> op;
          FillLayerFromAtomLines(1, text);
          ASSERT_EQ(BuildSymmetryMate(0, 1, op), 0) << op;
          ++ops;
          // Every bond keeps its length: N-CA of each amino acid.
          for (int g = 0; g < gLayer[1].groupCount(); ++g) {
            const GroupRecord& a = *gLayer[1].groups[g];
            const GroupRecord& b = *gLayer[0].groups[g];
            if (a.atomCount < 2) continue;
            const double moved = Distance(Point3(a.atom(0)), Point3(a.atom(1)));
            const double source = Distance(Point3(b.atom(0)), Point3(b.atom(1)));
            worstBond = std::max(worstBond, std::fabs(moved - source));
          }
        } else if (word == "MATE") {
          int i;
          double q[3];
          in >> i >> q[0] >> q[1] >> q[2];
          const double* p = AtomOf(1, i);
          ASSERT_NE(p, nullptr);
          for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(p[k] - q[k]));
          ++mates;
        }
      }
      EXPECT_GT(ops, 0);
      EXPECT_EQ(mates, ops * atoms);
      EXPECT_LT(worst, 2e-5) << "worst coordinate difference from gemmi, A";
      EXPECT_LT(worstBond, 1e-9);
      EXPECT_TRUE(AlertLog().empty()) << AlertLog().front().text;
    }
  }
}

// A whole-cell shift moves a layer by its own cell edge, not by the current
// slot's (here a potential's grid box).
TEST_F(SymmetryWithMaps, CellShiftsUseTheLayersCell) {
  const std::string text = ReadWholeFile(std::string(TALMA_SHARED_DIR) + "/data/examples/1hpv.pdb");
  FillLayerFromAtomLines(0, text);
  KeptPotential();
  if (HasFatalFailure()) return;
  const Point3 before(AtomOf(0, 0));
  ShiftLayerByCellVectors(0, '0', '0', '+', false);
  const Point3 after(AtomOf(0, 0));
  EXPECT_NEAR(after.x - before.x, 0, 1e-9);
  EXPECT_NEAR(after.y - before.y, 0, 1e-9);
  EXPECT_NEAR(after.z - before.z, 83.8, 1e-9);
  ShiftLayerByCellVectors(0, '+', '0', '0', false);
  EXPECT_NEAR(AtomOf(0, 0)[0] - after.x, 63.4, 1e-9);
}

}  // namespace
