// Every dialog and alert item list of the program's resources, measured with
// the Toolbox layer's own fonts on the X display: no enabled item lies under
// or over another item (a disabled title over "Draw Unit Cell" once took
// every click), and every static text, check box, radio button and push
// button title fits its rectangle. Also the hit test: a click on a spot two
// items share goes to the enabled one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui_support.h"
#include "toolbox/dialog_private.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/windows.h"

namespace {

bool Intersect(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Where(int16_t id, std::size_t index, const DialogItemTemplate& t) {
  return "DITL " + std::to_string(id) + " item " + std::to_string(index + 1) + " \"" + t.text + "\"";
}

// A disabled user item whose rectangle holds the other item whole.
bool Ring(const DialogItemTemplate& outer, const DialogItemTemplate& inner) {
  return outer.kind == kUserDialogItem && outer.disabled && outer.rect.left <= inner.rect.left &&
         outer.rect.top <= inner.rect.top && outer.rect.right >= inner.rect.right &&
         outer.rect.bottom >= inner.rect.bottom;
}

std::vector<int16_t> ItemListIds() {
  std::vector<int16_t> ids;
  const int count = CountResources(FourCC("DITL"));
  for (int i = 1; i <= count; ++i)
    if (ResourceHandle r = GetIndResource(FourCC("DITL"), i)) ids.push_back(r->id);
  return ids;
}

TEST(DialogResources, NoEnabledItemIsCoveredByAnother) {
  ASSERT_TRUE(StartKitForTests());
  const std::vector<int16_t> ids = ItemListIds();
  ASSERT_GT(ids.size(), 30u);
  for (int16_t id : ids) {
    std::vector<DialogItemTemplate> items;
    std::string error;
    ASSERT_TRUE(LoadDialogItems(id, &items, &error)) << id << ": " << error;
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        if (items[i].disabled && items[j].disabled) continue;
        // The ring drawn around the default button is a disabled user item
        // holding the button; the hit test gives the button the click.
        if (Ring(items[i], items[j]) || Ring(items[j], items[i])) continue;
        EXPECT_FALSE(Intersect(items[i].rect, items[j].rect))
            << Where(id, i, items[i]) << " and " << Where(id, j, items[j]) << " overlap";
      }
  }
}

TEST(DialogResources, EveryTextFitsItsRectangleInTheProgramsFont) {
  ASSERT_TRUE(StartKitForTests());
  PortDrawingState state(Kit().screenPort);
  // Dialog items and their control titles are drawn in the system font at
  // 12 points.
  TextFont(systemFont);
  TextSize(12);
  FontInfo fi;
  GetFontInfo(&fi);
  const int lineHeight = fi.ascent + fi.descent + fi.leading;
  for (int16_t id : ItemListIds()) {
    std::vector<DialogItemTemplate> items;
    std::string error;
    ASSERT_TRUE(LoadDialogItems(id, &items, &error)) << id << ": " << error;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const DialogItemTemplate& t = items[i];
      // Texts filled in at run time (^0 to ^3) are fitted when shown.
      if (t.text.empty() || t.text.find('^') != std::string::npos) continue;
      const int width = t.rect.right - t.rect.left, height = t.rect.bottom - t.rect.top;
      switch (t.kind) {
        case kStaticTextDialogItem: {
          const std::vector<int> starts = WrapTextLines(t.text, width);
          EXPECT_LE(static_cast<int>(starts.size()) * lineHeight, std::max(height, lineHeight))
              << Where(id, i, t) << ": " << starts.size() << " lines in " << height << " pixels";
          for (std::size_t k = 0; k < starts.size(); ++k) {
            std::size_t end = k + 1 < starts.size() ? static_cast<std::size_t>(starts[k + 1]) : t.text.size();
            std::string line = t.text.substr(static_cast<std::size_t>(starts[k]), end - starts[k]);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
            EXPECT_LE(StringWidth(line), width) << Where(id, i, t) << ": line \"" << line << "\"";
          }
          break;
        }
        case kCheckBoxDialogItem:
        case kRadioButtonDialogItem:
          // The box takes 18 pixels before the title.
          EXPECT_LE(18 + StringWidth(t.text), width) << Where(id, i, t);
          break;
        case kButtonDialogItem:
          EXPECT_LE(StringWidth(t.text) + 8, width) << Where(id, i, t);
          break;
        default: break;
      }
    }
  }
}

TEST(DialogResources, AClickOnASharedSpotGoesToTheEnabledItem) {
  ASSERT_TRUE(StartKitForTests());
  // A disabled title drawn first and a check box inside its rectangle.
  std::vector<DialogItemTemplate> items(2);
  items[0].kind = kStaticTextDialogItem;
  items[0].disabled = true;
  SetRect(&items[0].rect, 10, 10, 300, 30);
  items[0].text = "A title";
  items[1].kind = kCheckBoxDialogItem;
  SetRect(&items[1].rect, 200, 10, 300, 30);
  items[1].text = "Tick";
  Rect bounds;
  SetRect(&bounds, 100, 100, 420, 160);
  DialogPtr dialog = MakeDialog(bounds, "", dBoxProc, kFirstWindowOfClass, false, 0, items, 0, false, -1);
  ASSERT_NE(dialog, nullptr);
  Point p;
  SetPt(&p, 250, 20);
  EXPECT_EQ(FindDialogItem(dialog, p), 2) << "the check box under the title takes the click";
  SetPt(&p, 50, 20);
  EXPECT_EQ(FindDialogItem(dialog, p), 1) << "the title alone still answers";
  DisposeDialog(dialog);
}

}  // namespace
