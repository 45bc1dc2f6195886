// Fixtures of the display-window GUI tests (see support_display.h).
#include "view/support_display.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "view/display_window.h"
#include "view/support_scene.h"
#include "view/tga_export.h"

namespace {

// Test support that drives the real display window and reads back what it drew. OpenDisplayForTest
// comes first: it starts the toolkit, puts this window into the toolbar slot and opens the
// display, whose drawing area then receives the synthetic X events. Snapshot exports the current
// view to a TGA file and decodes it with ReadTga, and FindBlob measures what stands out from the
// background in the result. The two layer builders fill the global layer table that the display
// draws from. The toolbar window is created once per process and reused by later openings.
WindowPtr gStandInToolbar = nullptr;

}  // namespace

bool ReadTga(const std::string& path, TgaPicture& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char header[18];
  // Only uncompressed true-colour pictures (type 2) with 24 bits per pixel are accepted.
  bool ok = std::fread(header, 1, 18, f) == 18 && header[2] == 2 && header[16] == 24;
  if (ok) {
    // Sizes are stored low byte first: bytes 0x2C and 0x01 give 44 + 256 = 300.
    out.width = header[12] | (header[13] << 8);
    out.height = header[14] | (header[15] << 8);
    std::vector<unsigned char> raw(static_cast<size_t>(out.width) * out.height * 3);
    ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // The file holds blue, green, red, hence the reversed offsets. Multiplying by 257 spreads a
    // byte over the full 16-bit range: 255 becomes 65535. After a short read the loop is skipped.
    for (size_t i = 0; ok && i < out.pixels.size(); ++i)
      out.pixels[i] = RGBColor{static_cast<uint16_t>(raw[3 * i + 2] * 257), static_cast<uint16_t>(raw[3 * i + 1] * 257),
                               static_cast<uint16_t>(raw[3 * i] * 257)};
  }
  std::fclose(f);
  return ok;
}

void PumpDisplay(int ms) { ScriptPump(ms); }

bool OpenDisplayForTest(int width, int height) {
  if (!StartKitForTests()) return false;
  if (!gStandInToolbar) {
    Rect bounds;
    bounds.top = 40;
    bounds.left = 20;
    bounds.bottom = 95;
    bounds.right = 690;
    gStandInToolbar = NewCWindow(nullptr, &bounds, "Tools", true, noGrowDocProc, kFirstWindowOfClass, false, 0);
    if (!gStandInToolbar) return false;
  }
  // Set on each call, not just when the window is made, and before OpenDisplayWindow runs.
  gToolbarSlot.window = gStandInToolbar;
  gDisplayWindowSlot.left = 30;
  gDisplayWindowSlot.top = 140;
  gLinkToolbarToDisplay = 0;
  OpenDisplayWindow(width, height);
  // Gives the X events of the new window time to be handled before the result is judged and a test
  // draws.
  PumpDisplay(60);
  return gDisplayWindowSlot.window != nullptr && gGlContext != nullptr;
}

void CloseDisplayForTest() {
  CloseDisplayWindow();
  PumpDisplay(20);
}

// The drawing area must already have its X window, so the display has to be open. The event is
// only sent here; pump afterwards to have it handled.
void SendDisplayButton(int type, unsigned button, int x, int y, unsigned state) {
  Display* d = DisplayConnection();
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = d;
  e.xbutton.window = XtWindow(gDisplayArea);
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.state = state;
  e.xbutton.button = button;
  e.xbutton.same_screen = True;
  XSendEvent(d, e.xbutton.window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

void SendDisplayKeyStroke(unsigned long keysym, unsigned state) {
  Display* d = DisplayConnection();
  XEvent e{};
  e.xkey.display = d;
  e.xkey.window = XtWindow(gDisplayArea);
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.state = state;
  // A keycode names a key, not a character, so a shifted symbol also needs ShiftMask in state.
  e.xkey.keycode = XKeysymToKeycode(d, keysym);
  e.xkey.same_screen = True;
  e.xkey.type = KeyPress;
  XSendEvent(d, e.xkey.window, False, KeyPressMask, &e);
  e.xkey.type = KeyRelease;
  XSendEvent(d, e.xkey.window, False, KeyReleaseMask, &e);
}

TgaPicture Snapshot(const std::string& name) {
  // Written under a name of this process's own, since the cases of a test
  // program run side by side, then left under the plain name for a person.
  const std::string path = TestOutputDir() + "/" + name;
  const std::string own = TestOutputDir() + "/" + std::to_string(getpid()) + "-" + name;
  // Removes a leftover of the same name, so that a failed export cannot be mistaken for a new
  // picture; p then keeps width 0, which callers can test.
  std::remove(own.c_str());
  TgaPicture p;
  if (SaveImageAsTga(own) == 0) ReadTga(own, p);
  std::rename(own.c_str(), path.c_str());
  return p;
}

// Reads a whole methionine to get a properly built group, then cuts it down to its first atom,
// which is moved to the given place and made a nitrogen.
int AddSingleAtomLayer(double x, double y, double z) {
  std::vector<ResidueFixture> one;
  one.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', 1, 'M'));
  const int layer = AddLayer(std::move(one), "ion");
  GroupRecord& g = *gLayer[layer].groups[0];
  g.code = kHetCode;
  g.flags = kGroupShown | kGroupVdwDots;
  g.atomCount = 1;
  // Bonds must not refer to atoms beyond the single one kept.
  g.bonds.clear();
  g.atom(0)[0] = x;
  g.atom(0)[1] = y;
  g.atom(0)[2] = z;
  gLayer[layer].atomInfos[0][0].element = 7;
  gLayer[layer].flags |= kLayerVisible | kLayerCanMove;
  return layer;
}

// Residue n takes letter n - 1 of the sequence, so first and last must stay within 1 to 76;
// residue 48 is the K at index 47.
int AddUbiquitin(int first, int last) {
  static const char kCodes[] = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
  std::vector<ResidueFixture> groups;
  for (int n = first; n <= last; ++n) groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', n, kCodes[n - 1]));
  const int layer = AddLayer(std::move(groups), "1ubq");
  for (auto& g : gLayer[layer].groups) g->flags |= kGroupShown | kGroupSideChainShown;
  // Links each neighbouring pair from both sides; the first group gets no previous link and the
  // last no next one.
  for (int i = 1; i < gLayer[layer].groupCount(); ++i) {
    gLayer[layer].groups[i]->flags |= kGroupLinkedPrev;
    gLayer[layer].groups[i - 1]->flags |= kGroupLinkedNext;
  }
  gLayer[layer].flags |= kLayerVisible | kLayerCanMove;
  return layer;
}

// The range runs from fromX up to but not including toX, and a negative toX means the full width.
// With no differing pixel the count is 0 and the limits keep their start values, so check count
// before using the centre.
Blob FindBlob(const TgaPicture& p, const RGBColor& background, int fromX, int toX) {
  if (toX < 0) toX = p.width;
  Blob b;
  for (int y = 0; y < p.height; ++y)
    for (int x = fromX; x < toX; ++x) {
      if (SameColor(p.At(x, y), background)) continue;
      ++b.count;
      b.minX = std::min(b.minX, x);
      b.maxX = std::max(b.maxX, x);
      b.minY = std::min(b.minY, y);
      b.maxY = std::max(b.maxY, y);
    }
  return b;
}
