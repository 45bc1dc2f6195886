// Colour schemes by group property, the ramp, colour undo and colour
// replacement.
#include "view/color_schemes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/color_index.h"
#include "view/support_scene.h"

namespace {

// A layer of bare groups: code, chain, flags and the B-factors of their
// atoms (x 100; 9999 none).
struct GroupSpec {
  char code;
  char chain;
  uint32_t flags;
  // An empty list gives a group without atoms, enough for the schemes that look only at code,
  // chain or flags.
  std::vector<int32_t> bfactors;
};

// Turns each spec into a group in the given order, so specs[i] becomes groups[i] of the new layer,
// and returns the layer's index for use with gLayer and the colouring calls.
int MakeLayer(const std::vector<GroupSpec>& specs) {
  std::vector<ResidueFixture> groups;
  for (const GroupSpec& s : specs) {
    ResidueFixture f;
    f.group = std::make_unique<GroupRecord>();
    // Must come before the loop, which writes to infos[i] and atom(i) and relies on both having
    // one entry per B-factor.
    ResizeGroupAtoms(*f.group, f.infos, static_cast<int>(s.bfactors.size()), 0);
    for (size_t i = 0; i < s.bfactors.size(); ++i) {
      f.infos[i].bfactor = s.bfactors[i];
      // Atom i sits at (i, i, i), so no two atoms of a group coincide.
      std::fill_n(f.group->atom(static_cast<int>(i)), 3, static_cast<double>(i));
    }
    f.group->code = s.code;
    f.group->chain = s.chain;
    f.group->flags = s.flags;
    // All five colours start at the same dark grey. A field that still has this index after a
    // scheme has run was left alone, which is how the tests below recognise groups and fields that
    // keep their colour.
    const int32_t none = Color2Index(RGBColor{4096, 4096, 4096});
    f.group->backboneColor = f.group->sideChainColor = f.group->ribbonColor = f.group->labelColor =
        f.group->surfaceColor = none;
    // The group is held by a unique_ptr, so the fixture can only be moved; f.group is empty
    // afterwards.
    groups.push_back(std::move(f));
  }
  return AddLayer(std::move(groups));
}

// Expected colours go through the same Color2Index conversion as the stored ones, so the tests
// compare indices and need not allow for rounding of the RGB components.
int32_t Ramp(double t) { return Color2Index(RampColor(t)); }

TEST(ColorRamp, BlueCyanGreenYellowRed) {
  struct Case {
    double t;
    RGBColor rgb;
  };
  // The five colours lie a quarter apart. At 0.125, halfway from blue to cyan, green is half of
  // 65535, cut down to 32767.
  const Case cases[] = {
      {0, {0, 0, 65535}},        {0.125, {0, 32767, 65535}}, {0.25, {0, 65535, 65535}},
      {0.5, {0, 65535, 0}},      {0.75, {65535, 65535, 0}},  {1, {65535, 0, 0}},
      {-0.3, {0, 0, 65535}},     {1.7, {65535, 0, 0}},  // clamped
  };
  for (const Case& c : cases) {
    const RGBColor got = RampColor(c.t);
    EXPECT_EQ(got.red, c.rgb.red) << c.t;
    EXPECT_EQ(got.green, c.rgb.green) << c.t;
    EXPECT_EQ(got.blue, c.rgb.blue) << c.t;
  }
  float first, second;
  // The argument is counted from the middle of the ramp: 0.375 + 0.5 = 0.875, halfway between
  // yellow at 0.75 and red at 1. Red is therefore full and green has dropped to 0.5.
  ColorRampUpperHalf(0.375f, first, second);  // t = 0.875: red, half green
  EXPECT_FLOAT_EQ(first, 1);
  EXPECT_FLOAT_EQ(second, 0.5f);
}

TEST(ColorSchemes, ChainsTakeDistinctColoursInListOrderUpTo32) {
  ResetSceneState();
  // B comes first in the file; lower-case chain ids are not in the list.
  const int layer = MakeLayer({{'A', 'B', 0, {}}, {'A', 'A', 0, {}}, {'A', 'B', 0, {}}, {'A', 'a', 0, {}}});
  // Taken before the scheme runs, since chain 'a' is expected to keep whatever it had.
  const int32_t before = gLayer[layer].groups[3]->backboneColor;
  ColorByChain(layer, layer);
  // Chain A takes entry 0 although B stands first in the layer: the place in the identifier list
  // decides, not the order of appearance. Both B groups share entry 1.
  EXPECT_EQ(gLayer[layer].groups[1]->backboneColor, Color2Index(gDistinctColors[0]));
  EXPECT_EQ(gLayer[layer].groups[0]->backboneColor, Color2Index(gDistinctColors[1]));
  EXPECT_EQ(gLayer[layer].groups[2]->sideChainColor, Color2Index(gDistinctColors[1]));
  EXPECT_EQ(gLayer[layer].groups[3]->backboneColor, before);
  // All six bits of the mask must be set; other bits of gRedrawFlags are ignored.
  EXPECT_EQ(gRedrawFlags & 0x6F, 0x6Fu);

  // 37 chain identifiers: the 33rd (digit 6) and later keep their colours.
  ResetSceneState();
  // Gives entries 20 to 32 known colours, from (0.20, 0.5, 0.40) to (0.32, 0.5, 0.64). Entry 32 is
  // included so that a 33rd chain coloured by mistake would differ from the starting grey.
  for (int i = 20; i < 33; ++i) SetRGBColor(gDistinctColors[i], 0.01 * i, 0.5, 0.02 * i);
  std::vector<GroupSpec> specs;
  // 26 letters, 10 digits and the blank. Index 31 is '5', the last to get a colour; '6' to '9' and
  // the blank have indices 32 to 36.
  const std::string ids = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  for (char id : ids) specs.push_back({'G', id, 0, {}});
  const int many = MakeLayer(specs);
  ColorByChain(many, many);
  for (size_t i = 0; i < ids.size(); ++i) {
    const int32_t got = gLayer[many].groups[i]->backboneColor;
    if (i < 32) {
      EXPECT_EQ(got, Color2Index(gDistinctColors[i])) << ids[i];
    } else {
      EXPECT_EQ(got, Color2Index(RGBColor{4096, 4096, 4096})) << ids[i];
    }
  }
}

TEST(ColorSchemes, ColourTargetDecidesTheFieldsWritten) {
  struct Case {
    // Value for gColorTarget; the flags after it tell which of the five colour fields that target
    // writes.
    int target;
    bool backbone, side, ribbon, label, surface;
  };
  const Case cases[] = {
      {0, true, true, false, false, false}, {1, true, false, false, false, false},
      {2, false, true, false, false, false}, {3, false, false, true, false, false},
      {4, false, false, false, true, false}, {5, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    const int layer = MakeLayer({{'D', 'A', 0, {}}});
    // Set after ResetSceneState, so the case's own value is in force whatever the reset leaves
    // behind.
    gColorTarget = c.target;
    ColorByType(layer, layer);
    const GroupRecord& g = *gLayer[layer].groups[0];
    const int32_t acid = gColorIndices[kColorAcid];
    // Comparing the match with the expected flag checks both directions: a targeted field must
    // have the acid colour, and an untargeted one must not.
    EXPECT_EQ(g.backboneColor == acid, c.backbone) << c.target;
    EXPECT_EQ(g.sideChainColor == acid, c.side) << c.target;
    EXPECT_EQ(g.ribbonColor == acid, c.ribbon) << c.target;
    EXPECT_EQ(g.labelColor == acid, c.label) << c.target;
    EXPECT_EQ(g.surfaceColor == acid, c.surface) << c.target;
  }
}

TEST(ColorSchemes, TypeSelectionAndLayer) {
  ResetSceneState();
  // One group for each outcome: acid, basic, polar, non-polar, a nucleotide in lower case and a
  // HET group. The selected flags matter only to ColorBySelection further down.
  const int layer = MakeLayer({{'D', 'A', 0, {}}, {'K', 'A', kGroupSelected, {}}, {'S', 'A', 0, {}},
                               {'W', 'A', 0, {}}, {'a', 'A', kGroupSelected, {}}, {kHetCode, 'A', 0, {}}});
  ColorByType(layer, layer);
  const auto& g = gLayer[layer].groups;
  EXPECT_EQ(g[0]->backboneColor, gColorIndices[kColorAcid]);
  EXPECT_EQ(g[1]->backboneColor, gColorIndices[kColorBasic]);
  EXPECT_EQ(g[2]->backboneColor, gColorIndices[kColorPolar]);
  EXPECT_EQ(g[3]->backboneColor, gColorIndices[kColorNonPolar]);
  EXPECT_EQ(g[4]->backboneColor, Color2Index(RGBColor{4096, 4096, 4096}));  // nucleotides keep theirs
  // Runs over the colours left by ColorByType. The checks read side chains here and backbones
  // above, so they rely on the colour target left by ResetSceneState covering both.
  ColorBySelection(layer, layer);
  EXPECT_EQ(g[1]->sideChainColor, Color2Index(gSelectionColor));
  EXPECT_EQ(g[5]->sideChainColor, Color2Index(gUnselectedColor));
  EXPECT_EQ(g[1]->flags & kGroupSelected, kGroupSelected);  // selection untouched
  EXPECT_EQ(g[0]->flags & kGroupSelected, 0u);
  const int second = MakeLayer({{'A', 'A', 0, {}}});
  // Takes no layer argument and colours every layer by its own index, so the second layer has to
  // exist before the call.
  ColorByLayer();
  EXPECT_EQ(g[0]->backboneColor, Color2Index(gDistinctColors[layer]));
  EXPECT_EQ(gLayer[second].groups[0]->backboneColor, Color2Index(gDistinctColors[second]));
}

// Turns carry flag 0x1000; the colour table has no entry for them apart
// from "other structure".
TEST(ColorSchemes, SecondaryStructureColours) {
  ResetSceneState();
  // The last group is a HET group with the helix flag: its code rules it out before the flag
  // counts, so it keeps its grey.
  const int layer = MakeLayer({{'A', 'A', kGroupHelix, {}}, {'A', 'A', kGroupStrand, {}},
                               {'K', 'A', kGroupTurn, {}}, {'A', 'A', 0, {}}, {kHetCode, 'A', kGroupHelix, {}}});
  ColorLayerBySecondaryStructureFlags(layer);
  const auto& g = gLayer[layer].groups;
  EXPECT_EQ(g[0]->backboneColor, gColorIndices[kColorHelix]);
  EXPECT_EQ(g[1]->backboneColor, gColorIndices[kColorStrand]);
  EXPECT_EQ(g[2]->backboneColor, gColorIndices[kColorOtherStructure]);
  EXPECT_EQ(g[3]->backboneColor, gColorIndices[kColorOtherStructure]);
  EXPECT_EQ(g[4]->backboneColor, Color2Index(RGBColor{4096, 4096, 4096}));
}

TEST(ColorSchemes, SecondaryStructureSuccessionRunsBlueToRed) {
  struct Case {
    std::vector<uint32_t> flags;
    std::vector<double> ramp;  // t per group, -1 for "other structure"
  };
  // The elements are spread evenly from 0 to 1, so three of them get 0, 0.5 and 1, and a single
  // one gets 0. Groups without a structure flag end an element but are not counted: helix, gap,
  // strand makes two elements, at 0 and 1.
  const Case cases[] = {
      {{kGroupHelix, kGroupHelix, 0}, {0, 0, -1}},
      {{kGroupHelix, 0, kGroupStrand, kGroupStrand}, {0, -1, 1, 1}},
      {{kGroupHelix, kGroupStrand, kGroupTurn}, {0, 0.5, 1}},  // each change starts an element
  };
  for (const Case& c : cases) {
    ResetSceneState();
    std::vector<GroupSpec> specs;
    for (uint32_t f : c.flags) specs.push_back({'A', 'A', f, {}});
    const int layer = MakeLayer(specs);
    ColorLayerBySuccessionFlags(layer);
    for (size_t i = 0; i < c.ramp.size(); ++i) {
      const int32_t want = c.ramp[i] < 0 ? gColorIndices[kColorOtherStructure] : Ramp(c.ramp[i]);
      EXPECT_EQ(gLayer[layer].groups[i]->backboneColor, want) << i;
    }
  }
}

// gcc 12 at -O3 takes the vectors of this table's temporaries for
// uninitialised when it inlines their destructors (a false positive of that
// compiler); the table is plain aggregate initialisation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(ColorSchemes, BFactorColours) {
  struct Case {
    const char* what;
    uint8_t scale;
    GroupSpec group;
    std::vector<int32_t> others;  // B-factors of a second amino acid in the layer
    double backbone, side;         // ramp positions; -1 keeps the colour
  };
  // In an amino acid the backbone takes the highest of the first three B-factors and the side
  // chain the highest from the fifth on. In the first case 20.00 and 15.00 give 0.2 and 30.00
  // gives 0.3, while the 50.00 of the fourth atom, the O, counts for neither. A 9999 that was not
  // skipped would give almost pure red.
  const Case cases[] = {
      {"none is not 99.99", 0, {'S', 'A', 0, {2000, 9999, 1500, 5000, 9999, 3000}}, {}, 0.2, 0.3},
      {"side chain after the O", 0, {'A', 'A', 0, {1000, 1000, 1000, 9000, 4000}}, {}, 0.1, 0.4},
      {"glycine side chain is its O", 0, {'G', 'A', 0, {1000, 1000, 1000, 6000}}, {}, 0.1, 0.6},
      {"above 100 is red", 0, {'A', 'A', 0, {15000, 15000, 15000, 0, 12000}}, {}, 1, 1},
      {"scaled, every B above 100", 1, {'A', 'A', 0, {15000, 15000, 15000, 15000, 20000}}, {}, 0, 1},
      {"scaled over the layer", 1, {'A', 'A', 0, {2000, 3000, 2000, 1500, 2000}}, {1000, 1000, 1000, 1000, 5000}, 0.5, 0.25},
      {"scaled, all equal", 1, {'A', 'A', 0, {3000, 3000, 3000, 3000, 3000}}, {}, 0, 0},
      {"one-atom terminal group", 0, {'X', 'A', kGroupOXT, {5000}}, {}, 0.5, 0.5},
      {"nucleotide side chain is its backbone", 0, {'a', 'A', 0, std::vector<int32_t>(11, 2500)}, {}, 0.25, 0.25},
      {"HET group over all atoms", 0, {kHetCode, 'A', 0, {1000, 9999, 7000}}, {}, 0.7, 0.7},
      {"no B-factor at all", 0, {kHetCode, 'A', 0, {9999, 9999}}, {}, -1, -1},
  };
  for (const Case& c : cases) {
    ResetSceneState();
    // With scaling on, the ramp spans the layer's lowest to highest B-factor. In "scaled over the
    // layer" that is 1000 to 5000, so the backbone's 3000 lands at (3000 - 1000) / 4000 = 0.5 and
    // the side chain's 2000 at 0.25. When all values are equal the span is zero and the result is
    // 0.
    gScaleBFactorColors = c.scale;
    std::vector<GroupSpec> specs{c.group};
    // The second group is there to widen the range; only group 0 is checked.
    if (!c.others.empty()) specs.push_back({'A', 'A', 0, c.others});
    const int layer = MakeLayer(specs);
    const int32_t before = gLayer[layer].groups[0]->backboneColor;
    ColorByBFactor(layer, layer);
    const GroupRecord& g = *gLayer[layer].groups[0];
    EXPECT_EQ(g.backboneColor, c.backbone < 0 ? before : Ramp(c.backbone)) << c.what;
    EXPECT_EQ(g.sideChainColor, c.side < 0 ? before : Ramp(c.side)) << c.what;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(ColorSchemes, BFactorTargetsAndAllParts) {
  ResetSceneState();
  const int layer = MakeLayer({{'A', 'A', 0, {1000, 1000, 1000, 0, 8000}}});
  GroupRecord& g = *gLayer[layer].groups[0];
  const int32_t before = g.backboneColor;
  gColorTarget = 3;
  ColorByBFactor(layer, layer);
  EXPECT_EQ(g.backboneColor, before);
  // The ribbon has a single colour and gets the group's highest B-factor, 80.00, although the
  // backbone alone would give 0.1.
  EXPECT_EQ(g.ribbonColor, Ramp(0.8));
  // The target is still 3 here, yet backbone and side chain are written: this call does not follow
  // gColorTarget.
  ColorByBFactorAllParts(layer, layer);
  EXPECT_EQ(g.backboneColor, Ramp(0.1));
  EXPECT_EQ(g.sideChainColor, Ramp(0.8));
}

TEST(ColorSchemes, UndoSwapsTheTargetColourBackAndForth) {
  for (int target : {0, 2, 3}) {
    ResetSceneState();
    const int layer = MakeLayer({{'A', 'A', 0, {}}});
    GroupRecord& g = *gLayer[layer].groups[0];
    // Three different values, so a colour restored to the wrong field shows up.
    g.backboneColor = 11;
    g.sideChainColor = 22;
    g.ribbonColor = 33;
    gColorTarget = target;
    // Has to precede the change, as it stores the present colours together with the target they
    // belong to.
    SaveColorsForUndo(layer, layer);
    EXPECT_EQ(gUndoKind, 13);
    EXPECT_EQ(gUndoLayer, layer);
    SetTargetColor(g, target, 99);
    gColorTarget = 3;  // the target in force at undo time does not matter
    // Exchanges stored and current colours, so the 99 is now the stored value and the same call
    // serves as redo.
    SwapUndoColors(layer);  // undo
    if (target == 0) {
      EXPECT_EQ(g.backboneColor, 11);
      EXPECT_EQ(g.sideChainColor, 22) << "both colours of target 0 come back";
    } else {
      EXPECT_EQ(TargetColor(g, target), target == 2 ? 22 : 33);
    }
    SwapUndoColors(layer);  // redo
    EXPECT_EQ(TargetColor(g, target), 99);
    // TargetColor returns one value, while target 0 covers two fields, so the side chain is
    // checked separately.
    if (target == 0) {
      EXPECT_EQ(g.sideChainColor, 99);
    }
  }
}

TEST(ColorSchemes, ReplacingAColourTouchesOnlyTheFieldsThatHadIt) {
  ResetSceneState();
  const int layer = MakeLayer({{'A', 'A', 0, {}}});
  GroupRecord& g = *gLayer[layer].groups[0];
  const int32_t oldBackground = Color2Index(gBackgroundColor);
  const int32_t red = Color2Index(RGBColor{65535, 0, 0});
  g.backboneColor = red;
  g.sideChainColor = oldBackground;
  g.labelColor = oldBackground;
  const RGBColor white{65535, 65535, 65535};
  // With a last argument of 0, fields equal to the old background become white; with 1 the
  // replacement runs the other way. Fields are chosen by their value and not by gColorTarget,
  // which is why the label changes too.
  ReplaceGroupColor(layer, white, oldBackground, 0);
  EXPECT_EQ(g.backboneColor, red);
  EXPECT_EQ(g.sideChainColor, Color2Index(white));
  EXPECT_EQ(g.labelColor, Color2Index(white));
  ReplaceGroupColor(layer, white, oldBackground, 1);  // and back
  EXPECT_EQ(g.sideChainColor, oldBackground);
  EXPECT_EQ(g.backboneColor, red);
}

TEST(ColorSchemes, CpkAndPickedColours) {
  ResetSceneState();
  const int layer = MakeLayer({{'A', 'A', kGroupSelected, {}}, {'A', 'A', 0, {}}});
  const auto& g = gLayer[layer].groups;
  // This form ignores the selection: group 1 is not selected and changes as well.
  SetGroupColor(layer, layer, 0, 1);
  EXPECT_EQ(g[0]->backboneColor, Color2Index(gBackgroundColor));
  EXPECT_EQ(g[1]->sideChainColor, Color2Index(gBackgroundColor));

  // Empties the log so that the count of 2 below covers only the two calls that follow.
  ClearAlertLog();
  const RGBColor pink{65535, 32768, 49152};
  // Answers are used up in order: the first picker is cancelled, the second returns pink.
  QueuePickedColors({std::nullopt, pink});
  SetGroupColor(layer, layer, 1, 0);  // cancelled: nothing changes
  EXPECT_EQ(g[0]->backboneColor, Color2Index(gBackgroundColor));
  SetGroupColor(layer, layer, 1, 0);
  EXPECT_EQ(g[0]->backboneColor, Color2Index(pink));
  EXPECT_EQ(g[1]->backboneColor, Color2Index(gBackgroundColor));  // not selected
  // The cancelled picker is logged too, so both calls count.
  ASSERT_EQ(AlertLog().size(), 2u);
  EXPECT_EQ(AlertLog()[0].kind, LoggedAlert::kColorPicker);
  EXPECT_EQ(AlertLog()[0].text, "Select a Color");
}

TEST(ColorSchemes, ColourIndicesFollowTheUserColours) {
  ResetSceneState();
  SetRGBColor(gUserColors[kColorS], 0.2, 0.4, 0.6);
  // The indices are stored copies; a change to gUserColors reaches them and the element table only
  // through this call.
  UpdateColorIndices();
  EXPECT_EQ(gColorIndices[kColorS], Color2Index(gUserColors[kColorS]));
  EXPECT_EQ(ElementTable[kElementS].colorIndex, gColorIndices[kColorS]);
  EXPECT_EQ(ElementTable[kElementC].colorIndex, gColorIndices[kColorC]);
  // Elements without a colour of their own share the index for other atoms, and so does entry 0.
  EXPECT_EQ(ElementTable[26].colorIndex, gColorIndices[kColorOtherAtoms]);
  EXPECT_EQ(ElementTable[0].colorIndex, gColorIndices[kColorOtherAtoms]);
  EXPECT_EQ(gLabelColorIndex, Color2Index(gLabelColor));
  // This index comes from a fixed RGB value, not from the user colours.
  EXPECT_EQ(gYellowColorIndex, Color2Index(RGBColor{65535, 62000, 0}));
}

// Ubiquitin (1ubq.pdb, with waters) coloured by B-factor against the
// per-residue maxima that gemmi reads from the same file.
TEST(ColorSchemes, BFactorColoursOfUbiquitinFollowGemmi) {
  // A missing gemmi fails the test instead of skipping it, and FAIL leaves the function before the
  // script is started.
  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  const std::string path = StructurePath("1ubq.pdb");
  const std::string command =
      "/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/view/scripts/bfactor_maxima.py' '" + path + "'";
  // The deleter calls pclose even when an ASSERT below returns early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  // Keyed by chain and residue number; the maxima stay text until the comparison converts them.
  std::map<std::pair<char, int>, std::pair<std::string, std::string>> maxima;  // backbone, side
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::istringstream in(line);
    std::string chain, name, backbone, side;
    int number = 0;
    in >> chain >> number >> name >> backbone >> side;
    maxima[{chain[0], number}] = {backbone, side};
  }
  ASSERT_EQ(maxima.size(), 134u);  // 76 residues and 58 waters

  ResetSceneState();
  // Must be set before loading: without the waters only the 76 residues would be compared, not 134
  // groups.
  gLoadIgnoreSolvent = 0;  // the waters are HET groups of one atom
  ASSERT_EQ(LoadStructureFile(path, nullptr), 1);
  const int layer = gLastLayer;
  ColorByBFactor(layer, layer);
  // B-factors are stored x 100, so a colour may differ from the exact ramp
  // colour by one step of its 8-bit components.
  auto near = [](int32_t index, const std::string& b) {
    // Division by 100 is the unscaled rule, so a B-factor of 25.00 gives t = 0.25. The tolerance
    // of 257 is one 8-bit step in 16-bit components, 65535 / 255.
    RGBColor got, want = RampColor(std::stod(b) / 100);
    Index2Color(index, got);
    return std::abs(got.red - want.red) <= 257 && std::abs(got.green - want.green) <= 257 &&
           std::abs(got.blue - want.blue) <= 257;
  };
  int compared = 0;
  for (const auto& group : gLayer[layer].groups) {
    if (group->code == kModifiedCode) continue;  // the OXT of the last residue
    const auto it = maxima.find({group->chain, std::atoi(group->resNumText)});
    ASSERT_NE(it, maxima.end()) << group->resName << group->resNumText;
    EXPECT_TRUE(near(group->backboneColor, it->second.first)) << group->resName << group->resNumText;
    EXPECT_TRUE(near(group->sideChainColor, it->second.second)) << group->resName << group->resNumText;
    ++compared;
  }
  // Each compared group has found its entry in the map; the count shows that the groups are also
  // as many as gemmi's entries.
  EXPECT_EQ(compared, 134);
}

// Ubiquitin has a helix (23-34) and a five-stranded sheet: the schemes
// assign them before colouring.
TEST(ColorSchemes, SecondaryStructureSchemesAssignTheStructureFirst) {
  ResetSceneState();
  ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
  const int layer = gLastLayer;
  // Wipes any structure flags set while loading, so helix and strand colours can only come from
  // the assignment made by the scheme itself.
  for (auto& group : gLayer[layer].groups) group->flags &= ~kGroupSecondaryMask;
  ColorBySecondaryStructure(layer, layer);
  int helix = 0, strand = 0;
  for (const auto& group : gLayer[layer].groups) {
    // Skips codes above 'Y', which include the lower-case nucleotide codes.
    if (group->code > 'Y') continue;
    helix += group->backboneColor == gColorIndices[kColorHelix];
    strand += group->backboneColor == gColorIndices[kColorStrand];
  }
  // Lower bounds only, as methods of assignment differ at the ends of an element: 8 of the helix's
  // 12 residues are enough.
  EXPECT_GE(helix, 8);
  EXPECT_GE(strand, 10);
  // Index 27 is residue 28, since the chain is numbered from 1 without gaps; it lies well inside
  // the helix.
  const GroupRecord& residue28 = *gLayer[layer].groups[27];
  EXPECT_TRUE(residue28.flags & kGroupHelix);
  ColorBySecondaryStructureSuccession(layer, layer);
  // The exact ramp position depends on how many elements are found, so the test asks only that the
  // residue counts as part of one.
  EXPECT_NE(residue28.backboneColor, gColorIndices[kColorOtherStructure]);
}

}  // namespace
