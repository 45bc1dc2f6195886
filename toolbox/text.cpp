// QuickDraw text over X core fonts: the system and application fonts are
// Helvetica, Monaco and Courier the fixed fonts (the crisp "misc-fixed"
// bitmaps first, scaled Courier when a size is missing), Times itself. A
// size is a pixel size, as on the program's original 72-dpi screens. When
// no bold face is installed at a size, bold text is drawn twice, one pixel
// apart, and each character counts one pixel wider. Strings arrive as UTF-8
// and are drawn in Latin-1 (the ellipsis as "...", others as '?').
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"

namespace {

struct LoadedFont {
  XFontStruct* font = nullptr;
  bool syntheticBold = false;
};

std::map<std::tuple<int, int, bool>, LoadedFont> gFonts;

enum class Family { kSans, kMono, kSerif };

Family FamilyOf(int font) {
  switch (font) {
    case kFontIDMonaco:
    case kFontIDCourier:
      return Family::kMono;
    case kFontIDTimes:
      return Family::kSerif;
    default:
      return Family::kSans;
  }
}

XFontStruct* TryLoad(const std::string& pattern) { return XLoadQueryFont(Kit().display, pattern.c_str()); }

XFontStruct* LoadFace(Family family, int size, bool boldFace) {
  const char* weight = boldFace ? "bold" : "medium";
  char name[200];
  if (family == Family::kMono) {
    // The bitmap fixed font at the size or the nearest smaller one, then
    // scaled Courier.
    for (int s : {size, size - 1, size + 1, size - 2}) {
      std::snprintf(name, sizeof name, "-misc-fixed-%s-r-normal--%d-*-*-*-c-*-iso8859-1", weight, s);
      if (XFontStruct* f = TryLoad(name)) return f;
      std::snprintf(name, sizeof name, "-misc-fixed-%s-r-semicondensed--%d-*-*-*-c-*-iso8859-1", weight, s);
      if (XFontStruct* f = TryLoad(name)) return f;
    }
    std::snprintf(name, sizeof name, "-adobe-courier-%s-r-normal--%d-*-*-*-m-*-iso8859-1", weight, size);
    return TryLoad(name);
  }
  const char* face = family == Family::kSerif ? "times" : "helvetica";
  // A bitmap face at the size or one pixel off, as for the fixed font:
  // faces scaled from a much larger bitmap lose thin letters (i, l) at
  // small sizes. Scaled names are listed with an average width of 0.
  for (int s : {size, size - 1, size + 1}) {
    std::snprintf(name, sizeof name, "-adobe-%s-%s-r-normal--%d-*-*-*-p-*-iso8859-1", face, weight, s);
    int count = 0;
    char** names = XListFonts(Kit().display, name, 64, &count);
    std::string bitmap;
    for (int i = 0; i < count && bitmap.empty(); ++i) {
      const std::string listed = names[i];
      const size_t dash = listed.rfind('-', listed.rfind('-', listed.rfind('-') - 1) - 1);
      if (dash != std::string::npos && listed.compare(dash + 1, 2, "0-") != 0) bitmap = listed;
    }
    if (names) XFreeFontNames(names);
    if (!bitmap.empty())
      if (XFontStruct* f = TryLoad(bitmap)) return f;
  }
  std::snprintf(name, sizeof name, "-adobe-%s-%s-r-normal--%d-*-*-*-p-*-iso8859-1", face, weight, size);
  return TryLoad(name);
}

const LoadedFont& FontFor(int font, int size, int face) {
  if (size <= 0) size = 12;
  bool wantBold = face & bold;
  auto key = std::make_tuple(static_cast<int>(FamilyOf(font)), size, wantBold);
  auto it = gFonts.find(key);
  if (it != gFonts.end()) return it->second;
  LoadedFont lf;
  lf.font = LoadFace(FamilyOf(font), size, wantBold);
  if (!lf.font && wantBold) {
    lf.font = LoadFace(FamilyOf(font), size, false);
    lf.syntheticBold = true;
  }
  if (!lf.font) {
    lf.font = TryLoad("fixed");
    lf.syntheticBold = wantBold;
  }
  return gFonts.emplace(key, lf).first->second;
}

// UTF-8 to the Latin-1 bytes the core fonts draw.
std::string ToLatin1(const char* text, int length) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    unsigned c = s[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned code = extra == 0 ? c : c & (0x3F >> extra);
    int j = 1;
    for (; j <= extra && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j) code = (code << 6) | (s[i + j] & 0x3F);
    i += j;
    if (extra == 0) {
      out += static_cast<char>(c);  // a lone Latin-1 byte passes unchanged
    } else if (code == 0x2026) {
      out += "...";
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += '?';
    }
  }
  return out;
}

int WidthOf(const LoadedFont& lf, const std::string& latin1) {
  if (!lf.font) return 0;
  int w = XTextWidth(lf.font, latin1.data(), static_cast<int>(latin1.size()));
  return lf.syntheticBold ? w + static_cast<int>(latin1.size()) : w;
}

}  // namespace

void ReleaseFonts() {
  for (auto& [key, lf] : gFonts)
    if (lf.font && Kit().display) XFreeFont(Kit().display, lf.font);
  gFonts.clear();
}

void TextFont(int font) {
  if (CurrentPort()) CurrentPort()->txFont = static_cast<int16_t>(font);
}
void TextSize(int size) {
  if (CurrentPort()) CurrentPort()->txSize = static_cast<int16_t>(size);
}
void TextFace(int face) {
  if (CurrentPort()) CurrentPort()->txFace = static_cast<int16_t>(face);
}
void TextMode(int mode) {
  if (CurrentPort()) CurrentPort()->txMode = static_cast<int16_t>(mode);
}

void DrawText(const char* text, int first, int count) {
  GrafPtr p = CurrentPort();
  if (!p || !KitReady() || count <= 0) return;
  std::string s = ToLatin1(text + first, count);
  const LoadedFont& lf = FontFor(p->txFont, p->txSize, p->txFace);
  int width = WidthOf(lf, s);
  int x = p->pnLoc.h - p->portRect.left, y = p->pnLoc.v - p->portRect.top;
  p->pnLoc.h = static_cast<int16_t>(p->pnLoc.h + width);
  if (!lf.font || !p->pixmap || p->pnVis != 0) return;
  Rect c;
  if (!SectRect(&p->clipRect, &p->visRect, &c) || !SectRect(&c, &p->portRect, &c)) return;
  Display* d = Kit().display;
  XRectangle xr{static_cast<short>(c.left - p->portRect.left), static_cast<short>(c.top - p->portRect.top),
                static_cast<unsigned short>(c.right - c.left), static_cast<unsigned short>(c.bottom - c.top)};
  XSetClipRectangles(d, p->gc, 0, 0, &xr, 1, Unsorted);
  XSetFont(d, p->gc, lf.font->fid);
  XSetFillStyle(d, p->gc, FillSolid);
  XSetFunction(d, p->gc, GXcopy);
  XSetForeground(d, p->gc, PixelOfColor(p->fgColor));
  XSetBackground(d, p->gc, PixelOfColor(p->bgColor));
  int len = static_cast<int>(s.size());
  if (p->txMode == srcCopy) {
    XDrawImageString(d, p->pixmap, p->gc, x, y, s.data(), len);
  } else if (p->txMode == srcXor || p->txMode == patXor) {
    XSetFunction(d, p->gc, GXinvert);
    XDrawString(d, p->pixmap, p->gc, x, y, s.data(), len);
  } else {
    if (p->txMode == srcBic) XSetForeground(d, p->gc, PixelOfColor(p->bgColor));
    XDrawString(d, p->pixmap, p->gc, x, y, s.data(), len);
  }
  if (lf.syntheticBold) {
    // One pixel to the right, character by character, so the widths add up.
    int cx = x + 1;
    for (char ch : s) {
      XDrawString(d, p->pixmap, p->gc, cx, y, &ch, 1);
      cx += XTextWidth(lf.font, &ch, 1) + 1;
    }
  }
  if (p->txFace & underline) XDrawLine(d, p->pixmap, p->gc, x, y + 1, x + width - 1, y + 1);
  MarkScreenDirty(p, x, y - lf.font->ascent, width + 1, lf.font->ascent + lf.font->descent + 1);
}

void DrawString(const char* text) { DrawText(text, 0, static_cast<int>(std::strlen(text))); }
void DrawChar(char c) { DrawText(&c, 0, 1); }

int16_t TextWidth(const char* text, int first, int count) {
  GrafPtr p = CurrentPort();
  if (!p || !KitReady() || count <= 0) return 0;
  return static_cast<int16_t>(WidthOf(FontFor(p->txFont, p->txSize, p->txFace), ToLatin1(text + first, count)));
}
int16_t StringWidth(const char* text) { return TextWidth(text, 0, static_cast<int>(std::strlen(text))); }
int16_t CharWidth(char c) { return TextWidth(&c, 0, 1); }

void GetFontInfo(FontInfo* info) {
  *info = FontInfo{};
  GrafPtr p = CurrentPort();
  if (!p || !KitReady()) return;
  const LoadedFont& lf = FontFor(p->txFont, p->txSize, p->txFace);
  if (!lf.font) return;
  info->ascent = static_cast<int16_t>(lf.font->ascent);
  info->descent = static_cast<int16_t>(lf.font->descent);
  info->widMax = static_cast<int16_t>(lf.font->max_bounds.width + (lf.syntheticBold ? 1 : 0));
  info->leading = 0;
}

void GetFNum(const char* name, int16_t* number) {
  static const std::map<std::string, int16_t> kNames{{"Chicago", systemFont}, {"Geneva", kFontIDGeneva},
                                                     {"Monaco", kFontIDMonaco}, {"Times", kFontIDTimes},
                                                     {"Helvetica", kFontIDHelvetica},
                                                     {"Courier", kFontIDCourier}};
  auto it = kNames.find(name ? name : "");
  *number = it == kNames.end() ? applFont : it->second;
}

std::string DisplayText(const std::string& utf8) { return ToLatin1(utf8.data(), static_cast<int>(utf8.size())); }
