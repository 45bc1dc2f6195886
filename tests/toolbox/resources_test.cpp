// The resource text: parsing, refusals with line numbers, lookups; and the
// colour-index palette, which must give back every colour exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/embedded.h"
#include "toolbox/dialog_private.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

namespace {

// A local string takes the message when the caller passes none, so LoadResourceText gets a valid
// error pointer either way.
bool Load(const std::string& text, std::string* error = nullptr) {
  std::string e;
  return LoadResourceText(text.data(), text.size(), error ? error : &e);
}

TEST(ResourceText, ParsesBlocksNamesCommentsAndQuotedWords) {
  ASSERT_TRUE(Load("# comment\nMENU 129 \"File\"\n  \"Open…\" /O\n\n  # inside\n  -\nend\nICON -3\n row ab\nend\n"));
  ResourceHandle menu = GetResource(FourCC("MENU"), 129);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->name, "File");
  ASSERT_EQ(menu->lines.size(), 2u);
  // The indentation is gone, but the quotes and the key mark remain. Cutting a line into words is
  // left to SplitResourceLine.
  EXPECT_EQ(menu->lines[0], "\"Open…\" /O");
  EXPECT_EQ(menu->lineNumbers[0], 3);
  EXPECT_NE(GetResource(FourCC("ICON"), -3), nullptr);
  EXPECT_EQ(GetNamedResource(FourCC("MENU"), "File"), menu);
  EXPECT_EQ(CountResources(FourCC("MENU")), 1);
  EXPECT_EQ(GetResource(FourCC("MENU"), 130), nullptr);
  // Reads the result of the failed lookup just above, so no other resource call may come between
  // the two.
  EXPECT_EQ(ResError(), resNotFound);

  std::vector<std::string> words;
  ASSERT_TRUE(SplitResourceLine(R"("say \"hi\"" x  "a\\b")", &words));
  EXPECT_EQ(words, (std::vector<std::string>{"say \"hi\"", "x", "a\\b"}));
  EXPECT_FALSE(SplitResourceLine("\"open", &words));
}

TEST(ResourceText, RefusesBrokenTextAndKeepsTheOldResources) {
  // Loaded first so that the last check has something to find after six refused loads.
  ASSERT_TRUE(Load("MENU 1 \"A\"\nend\n"));
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"MENU 2 \"B\"\n \"x\"\n", "line 1: resource without 'end'"},
      {"MENU two\nend\n", "line 1: bad resource id 'two'"},
      {"MENU 70000\nend\n", "line 1: bad resource id '70000'"},
      {"MEN 2\nend\n", "line 1: expected: TYPE id [\"name\"]"},
      {"MENU 2\nend\nMENU 2\nend\n", "line 3: duplicate resource MENU 2"},
      {"MENU 2 \"unclosed\nend\n", "line 1: unclosed quote"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Load(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  EXPECT_NE(GetResource(FourCC("MENU"), 1), nullptr);
}

// The program's own resource file: every menu of the bar and every submenu
// the menu items lead to is there, with its items.
TEST(ProgramResources, HoldEveryMenuOfTheBarAndItsSubmenus) {
  std::string error;
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
  const int barMenus[] = {128, 129, 130, 135, 137, 131, 138, 132, 136, 133, 134, 145};
  const int subMenus[] = {139, 140, 11, 150, 141, 13, 41, 144, 143, 54, 142, 146, 52, 51};
  // Menu id and item count for the 12 bar menus and 14 submenus. Separators count as items, so
  // adding or removing one shifts the numbers of the items after it.
  const int itemCounts[][2] = {{128, 6},  {129, 27}, {130, 22}, {135, 25}, {137, 19}, {131, 25}, {138, 12},
                               {132, 22}, {136, 25}, {133, 28}, {134, 25}, {145, 12}, {139, 3},  {140, 2},
                               {11, 3},   {150, 3},  {141, 18}, {13, 3},   {41, 30},  {144, 4},  {143, 7},
                               {54, 3},   {142, 3},  {146, 4},  {52, 6},   {51, 7}};
  for (int id : barMenus) EXPECT_NE(GetResource(FourCC("MENU"), id), nullptr) << id;
  for (int id : subMenus) EXPECT_NE(GetResource(FourCC("MENU"), id), nullptr) << id;
  EXPECT_EQ(GetResource(FourCC("MENU"), 53), nullptr);  // the renderer menu is never loaded
  for (auto [id, count] : itemCounts) {
    MenuHandle m = GetMenu(static_cast<int16_t>(id));
    ASSERT_NE(m, nullptr) << id;
    EXPECT_EQ(CountMenuItems(m), count) << id;
  }
  // Spot checks of texts, keys and submenus that handlers depend on.
  std::string text;
  // The run of spaces belongs to the item's text and must match exactly.
  GetMenuItemText(GetMenu(129), 2, &text);
  EXPECT_EQ(text, "Open mmcif File…            Shift +");
  GetMenuItemText(GetMenu(130), 13, &text);
  EXPECT_EQ(text, "Find Next                                Shift + ");
  GetMenuItemText(GetMenu(41), 20, &text);
  EXPECT_EQ(text, "Val  (V)");
  char key = 0;
  GetItemCmd(GetMenu(132), 5, &key);
  EXPECT_EQ(key, '/');
  GetItemCmd(GetMenu(145), 12, &key);
  EXPECT_EQ(key, '$');
  EXPECT_EQ(GetItemSubmenu(GetMenu(132), 2), 52);
  EXPECT_EQ(GetItemSubmenu(GetMenu(135), 7), 41);
  // Separators come disabled; hierarchical parents and the recent-file
  // places enabled.
  EXPECT_FALSE(IsMenuItemEnabled(GetMenu(129), 4));
  EXPECT_TRUE(IsMenuItemEnabled(GetMenu(129), 9));
  EXPECT_TRUE(IsMenuItemEnabled(GetMenu(129), 23));
  GetMenuItemText(GetMenu(129), 23, &text);
  // The text is a bare dash, yet the item was enabled just above, so the text alone does not mark
  // a separator.
  EXPECT_EQ(text, "-");
  // Icons and cursors the toolbar and the start-up ask for.
  for (int id : {250, 251, 252, 253, 255, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 401, 402,
                 403, 404, 405, 406, 407, 411, 412})
    EXPECT_NE(GetResource(FourCC("ICON"), id), nullptr) << id;
  // These three ids are a gap in the ICON numbers and must stay empty.
  for (int id : {408, 409, 410}) EXPECT_EQ(GetResource(FourCC("ICON"), id), nullptr) << id;
  EXPECT_NE(GetResource(FourCC("CURS"), 4), nullptr);
  for (int id = 330; id <= 337; ++id) EXPECT_NE(GetResource(FourCC("CURS"), id), nullptr) << id;
  for (int id : {128, 129, 130, 131, 133, 134, 135, 136, 137}) EXPECT_NE(GetResource(FourCC("crsr"), id), nullptr);
  // The GetMenu calls above built menus that would otherwise outlive this test in the same
  // process.
  DisposeAllMenus();
}

TEST(Palette, GivesBackEveryColourExactly) {
  // Colours the program stores: the toolbar grey, odd 16-bit values that an
  // 8-bit screen would round, black and white, and a fine ramp.
  std::vector<RGBColor> colours{{49152, 49152, 49152}, {53248, 53248, 53248}, {40000, 40000, 40000},
                                {0, 0, 0},             {65535, 65535, 65535}, {1, 2, 3}};
  // The largest red is 1999 * 31 = 61969, which still fits 16 bits. Blue differs at each step, so
  // the ramp holds 2000 distinct colours, far more than an 8-bit index could tell apart.
  for (int i = 0; i < 2000; ++i) colours.push_back({static_cast<uint16_t>(i * 31), 65535, static_cast<uint16_t>(i)});
  for (const RGBColor& c : colours) {
    RGBColor back;
    Index2Color(Color2Index(&c), &back);
    EXPECT_TRUE(back == c);
  }
  RGBColor a{1000, 2000, 3000}, b{1000, 2000, 3000};
  // Equal colours in separate objects share an index, so the lookup goes by value.
  EXPECT_EQ(Color2Index(&a), Color2Index(&b));
  RGBColor none;
  // A negative index that stands for no stored colour reads back as black.
  Index2Color(-5, &none);
  EXPECT_TRUE(none == (RGBColor{0, 0, 0}));
}

}  // namespace

namespace {

// A broken resource file stops the start-up before any window appears.
TEST(ResourceText, BrokenResourcesStopTheStart) {
  // The block has no 'end', the mistake that makes the parser refuse the text.
  static const char kBroken[] = "MENU 129 \"File\"\n  \"Open\"\n";
  LaunchRecord launch;
  launch.files[0].name = "talma";
  launch.files[0].type = FourCC("APPL");
  launch.files[0].data = kBroken;
  // Leaves out the terminating zero byte, so the length covers the text alone: 25 of 26 bytes.
  launch.files[0].length = sizeof kBroken - 1;
  static char name[] = "talma_test";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  // The refusal comes back as the return value 1, and the kit must not count as started
  // afterwards.
  EXPECT_EQ(StartLatitude(argc, argv, launch), 1);
  EXPECT_FALSE(LatitudeStarted());
}

}  // namespace

// DLOG and ALRT blocks: the keys each knows, and the mistakes that refuse it
// with the block and line named.
TEST(ResourceText, DialogAndAlertBlocksAreReadAndMistakesNamed) {
  const std::string text = R"(DLOG 700
  bounds 40 40 140 340
  title "Settings"
  items 701
  default 1
  cancel 2
end
ALRT 702
  bounds 40 40 140 340
  stages 0x0044
  cancel 2
end
DLOG 703
  title "No bounds"
end
DLOG 704
  bounds 40 40 140 340
  colour 3
end
ALRT 705
  bounds 40 40 140 340
  title "Alerts have no title"
end
)";
  std::string error;
  // The load succeeds although blocks 703 to 705 are wrong: at this stage only the block structure
  // is checked. Keys and values are judged when a template is read from its block.
  ASSERT_TRUE(LoadResourceText(text.data(), text.size(), &error)) << error;
  DialogTemplate d;
  ASSERT_TRUE(LoadDialogTemplate(700, &d, &error)) << error;
  EXPECT_EQ(d.title, "Settings");
  EXPECT_EQ(d.itemsId, 701);
  EXPECT_EQ(d.defaultItem, 1);
  EXPECT_EQ(d.cancelItem, 2);
  EXPECT_EQ(d.bounds.right, 340);
  AlertTemplate a;
  ASSERT_TRUE(LoadAlertTemplate(702, &a, &error)) << error;
  // ALRT 702 has no items line, so the item list id falls back to the alert's own id. DLOG 700
  // above names 701 instead.
  EXPECT_EQ(a.itemsId, 702);
  EXPECT_EQ(a.stages, 0x0044);
  const struct {
    bool alert;
    int16_t id;
    const char* says;
  } refused[] = {
      {false, 703, "DLOG 703 has no bounds"},
      {false, 704, "unknown key 'colour'"},
      {true, 705, "'title' needs one number"},
  };
  for (const auto& r : refused) {
    // Cleared so that a message from the row before cannot satisfy the search below.
    error.clear();
    bool ok = r.alert ? LoadAlertTemplate(r.id, &a, &error) : LoadDialogTemplate(r.id, &d, &error);
    EXPECT_FALSE(ok) << r.id;
    // Searches for a part of the message, since the block and line are named around it.
    EXPECT_NE(error.find(r.says), std::string::npos) << r.id << ": " << error;
  }
  // Puts the program's own resources back in place of the test blocks for whatever runs next in
  // this process.
  ASSERT_TRUE(LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error)) << error;
}
