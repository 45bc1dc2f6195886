// Fixtures of the scene tests (see support_scene.h).
#include "view/support_scene.h"

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/group_geometry.h"
#include "view/scene_primitives.h"

// Builds the global scene state that the view tests draw from, using real residues.
// ResetSceneState comes first, because it empties the layers, restores the defaults and makes the
// colour indices that ReadResidue looks up. ReadResidue then turns one residue of a PDB file into
// a group with its atom infos, and AddLayer moves such fixtures into the next free layer. The old
// layers are emptied while gLastLayer still tells which were in use, and the drawing pointers are
// nulled because their groups are gone.
void ResetSceneState() {
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) {
    gLayer[i].groups.clear();
    gLayer[i].atomInfos.clear();
    gLayer[i].polarHydrogens.clear();
  }
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  gOutputTarget = kTargetOpenGL;
  gBackgroundIndex = Color2Index(gBackgroundColor);
  gSpaceFill = 0;
  gColorByElement = 0;
  gInMotion = 0;
  gDrawSideAlone = gDrawBackboneO = gDrawCaTraceOnly = 0;
  gDashedBonds = 0;
  gCurrentIsCA = 0;
  gPrevGroup = gNextGroup = nullptr;
  gDrawGroups = nullptr;
  gDrawAtomInfos = nullptr;
}

std::string StructurePath(const std::string& name) {
  const std::string path = std::string(TALMA_SHARED_DIR) + "/data/structures/" + name;
  // A missing file marks the test as failed but still returns the path; ReadResidue then throws
  // when it cannot open it.
  if (!std::ifstream(path)) ADD_FAILURE() << "missing test structure " << path;
  return path;
}

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  // For " CA " the first non-blank is at 1 and the last at 2, so the length is 2 - 1 + 1 = 2.
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Maps names as written in the file to the template's spelling, so O5' becomes O5*. C7 is renamed
// for code 't' only.
std::string TemplateName(std::string name, char code) {
  for (char& c : name) {
    if (c == '\'') c = '*';
  }
  if (name == "OP1") return "O1P";
  if (name == "OP2") return "O2P";
  if (code == 't' && name == "C7") return "C5M";
  return name;
}

}  // namespace

ResidueFixture ReadResidue(const std::string& file, char chain, int number, char code, bool withO2) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot open " + file);
  const std::vector<std::string> names = TemplateAtomNames(code);
  int atomCount = static_cast<int>(names.size());
  // Drops the last template slot, the ribose O2*, unless the caller asks for it; 'u' and 't' keep
  // their full template.
  if (IsNucleotideCode(code) && code != 'u' && code != 't' && !withO2) --atomCount;

  ResidueFixture fixture;
  fixture.group = std::make_unique<GroupRecord>();
  GroupRecord& group = *fixture.group;
  ResizeGroupAtoms(group, fixture.infos, atomCount, 0);
  for (int i = 0; i < atomCount; ++i) {
    std::snprintf(fixture.infos[i].name, sizeof fixture.infos[i].name, "%-4s", names[i].c_str());
    fixture.infos[i].element = LookupElement(names[i][0], ' ');
    fixture.infos[i].bfactor = kNoBFactor;
  }
  bool found = false;
  std::string line;
  while (std::getline(in, line)) {
    // Stops after the first model, since later ones would overwrite its coordinates.
    if (line.rfind("ENDMDL", 0) == 0) break;
    // The z coordinate ends at column 54, so shorter lines cannot be parsed.
    if (line.size() < 54 || (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0)) continue;
    if (line[21] != chain || std::stoi(line.substr(22, 4)) != number) continue;
    if (!found) {
      const std::string resName = Trim(line.substr(17, 3));
      std::snprintf(group.resName, sizeof group.resName, "%.3s", resName.c_str());
      std::snprintf(group.resNumText, sizeof group.resNumText, "%d", number);
      found = true;
    }
    const std::string name = TemplateName(Trim(line.substr(12, 4)), code);
    for (int i = 0; i < atomCount; ++i) {
      // Atoms that the template lacks match nothing and are ignored. If a name occurs twice in the
      // residue, the last line read wins.
      if (names[i] != name) continue;
      double* p = group.atom(i);
      p[0] = std::stod(line.substr(30, 8));
      p[1] = std::stod(line.substr(38, 8));
      p[2] = std::stod(line.substr(46, 8));
      // B-factors are kept as whole hundredths: 12.50 is stored as 1250. Lines that end before
      // column 66 leave kNoBFactor in place.
      if (line.size() >= 66) fixture.infos[i].bfactor = static_cast<int32_t>(std::stod(line.substr(60, 6)) * 100);
    }
  }
  if (!found) throw std::runtime_error("no residue " + std::to_string(number) + " in " + file);
  group.chain = chain;
  group.code = code;
  group.flags = kGroupShown | kGroupSideChainShown;
  // The index of the background colour stands for colouring by element, so the colour indices must
  // exist by now.
  const int32_t byElement = Color2Index(gBackgroundColor);
  group.backboneColor = group.sideChainColor = group.ribbonColor = group.surfaceColor = byElement;
  return fixture;
}

int AddLayer(std::vector<ResidueFixture> groups, const std::string& name) {
  const int layer = ++gLastLayer;
  ResetLayerRecord(layer);
  gLayer[layer].flags |= kLayerVisible | kLayerCanMove;
  SetLayerName(gLayer[layer], name);
  // Groups and infos are appended in pairs, so one index serves both lists.
  for (ResidueFixture& f : groups) {
    gLayer[layer].groups.push_back(std::move(f.group));
    gLayer[layer].atomInfos.push_back(std::move(f.infos));
  }
  return layer;
}
