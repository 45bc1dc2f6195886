// QuickDraw text over X core fonts: the system and application fonts are
// Helvetica, Monaco and Courier the fixed fonts (the crisp "misc-fixed"
// bitmaps first, scaled Courier when a size is missing), Times itself. A
// size is a pixel size, as on the program's original 72-dpi screens. When
// no bold face is installed at a size, bold text is drawn twice, one pixel
// apart, and each character counts one pixel wider. Strings arrive as UTF-8
// and are drawn through the Unicode (iso10646-1) encoding of a face when it
// is installed, else its Latin-1 one; a character the font lacks is drawn
// as its nearest plain letters (curly quotes as straight ones, dashes as
// "-", others as '?'). The ellipsis is always drawn as "...".
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"

namespace {

struct LoadedFont {
  XFontStruct* font = nullptr;
  bool syntheticBold = false;
};

constexpr const char* kEncodings[] = {"iso10646-1", "iso8859-1"};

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

XFontStruct* LoadFace(Family family, int size, bool boldFace, const char* encoding) {
  const char* weight = boldFace ? "bold" : "medium";
  char name[200];
  if (family == Family::kMono) {
    // The bitmap fixed font at the size or the nearest smaller one, then
    // scaled Courier.
    for (int s : {size, size - 1, size + 1, size - 2}) {
      std::snprintf(name, sizeof name, "-misc-fixed-%s-r-normal--%d-*-*-*-c-*-%s", weight, s, encoding);
      if (XFontStruct* f = TryLoad(name)) return f;
      std::snprintf(name, sizeof name, "-misc-fixed-%s-r-semicondensed--%d-*-*-*-c-*-%s", weight, s,
                    encoding);
      if (XFontStruct* f = TryLoad(name)) return f;
    }
    std::snprintf(name, sizeof name, "-adobe-courier-%s-r-normal--%d-*-*-*-m-*-%s", weight, size, encoding);
    return TryLoad(name);
  }
  const char* face = family == Family::kSerif ? "times" : "helvetica";
  // A bitmap face at the size or one pixel off, as for the fixed font:
  // faces scaled from a much larger bitmap lose thin letters (i, l) at
  // small sizes. Scaled names are listed with an average width of 0.
  for (int s : {size, size - 1, size + 1}) {
    std::snprintf(name, sizeof name, "-adobe-%s-%s-r-normal--%d-*-*-*-p-*-%s", face, weight, s, encoding);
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
  std::snprintf(name, sizeof name, "-adobe-%s-%s-r-normal--%d-*-*-*-p-*-%s", face, weight, size, encoding);
  return TryLoad(name);
}

const LoadedFont& FontFor(int font, int size, int face) {
  if (size <= 0) size = 12;
  bool wantBold = face & bold;
  auto key = std::make_tuple(static_cast<int>(FamilyOf(font)), size, wantBold);
  auto it = gFonts.find(key);
  if (it != gFonts.end()) return it->second;
  LoadedFont lf;
  for (const char* encoding : kEncodings) {
    lf.font = LoadFace(FamilyOf(font), size, wantBold, encoding);
    if (!lf.font && wantBold) {
      lf.font = LoadFace(FamilyOf(font), size, false, encoding);
      lf.syntheticBold = lf.font != nullptr;
    }
    if (lf.font) break;
  }
  if (!lf.font) {
    lf.font = TryLoad("fixed");
    lf.syntheticBold = wantBold;
  }
  return gFonts.emplace(key, lf).first->second;
}

// The code points of UTF-8 text; a byte that starts no sequence passes as
// the Latin-1 character it is.
std::vector<unsigned> CodePoints(const char* text, int length) {
  std::vector<unsigned> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    unsigned c = s[i];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    unsigned code = extra == 0 ? c : c & (0x3F >> extra);
    int j = 1;
    for (; j <= extra && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j) code = (code << 6) | (s[i + j] & 0x3F);
    i += j;
    out.push_back(code);
  }
  return out;
}

// Plain letters for a character beyond Latin-1 (empty: none).
const char* PlainLetters(unsigned code) {
  switch (code) {
    case 0x2026: return "...";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: return " ";
    case 0x2022: return "*";
    default: return "";
  }
}

// Whether a font has a glyph for a code point (a missing one has no metrics).
bool HasGlyph(const XFontStruct* f, unsigned code) {
  const unsigned byte1 = code >> 8, byte2 = code & 0xFF;
  if (code > 0xFFFF || byte1 < f->min_byte1 || byte1 > f->max_byte1 || byte2 < f->min_char_or_byte2 ||
      byte2 > f->max_char_or_byte2)
    return false;
  if (!f->per_char) return true;
  const unsigned columns = f->max_char_or_byte2 - f->min_char_or_byte2 + 1;
  const XCharStruct& m = f->per_char[(byte1 - f->min_byte1) * columns + (byte2 - f->min_char_or_byte2)];
  return m.width != 0 || m.ascent != 0 || m.descent != 0 || m.lbearing != 0 || m.rbearing != 0;
}

XChar2b Char2b(unsigned code) {
  XChar2b c;
  c.byte1 = static_cast<unsigned char>(code >> 8);
  c.byte2 = static_cast<unsigned char>(code & 0xFF);
  return c;
}

// UTF-8 text as the characters a font draws: its own glyphs, else plain
// letters, else '?'. Without a font (width queries before the display is
// up) the Latin-1 repertoire is assumed.
std::vector<XChar2b> FontChars(const XFontStruct* font, const char* text, int length) {
  std::vector<XChar2b> out;
  for (unsigned code : CodePoints(text, length)) {
    const bool drawn = code != 0x2026 && (font ? HasGlyph(font, code) : code < 0x100);
    if (drawn) {
      out.push_back(Char2b(code));
      continue;
    }
    const char* plain = PlainLetters(code);
    if (!*plain) plain = "?";
    for (; *plain; ++plain) out.push_back(Char2b(static_cast<unsigned char>(*plain)));
  }
  return out;
}

// UTF-8 to Latin-1 bytes (for the Motif labels, drawn in a Latin-1 font).
std::string ToLatin1(const char* text, int length) {
  std::string out;
  for (const XChar2b& c : FontChars(nullptr, text, length)) out += static_cast<char>(c.byte2);
  return out;
}

int WidthOf(const LoadedFont& lf, const std::vector<XChar2b>& chars) {
  if (!lf.font) return 0;
  int w = XTextWidth16(lf.font, chars.data(), static_cast<int>(chars.size()));
  return lf.syntheticBold ? w + static_cast<int>(chars.size()) : w;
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
  const LoadedFont& lf = FontFor(p->txFont, p->txSize, p->txFace);
  const std::vector<XChar2b> s = FontChars(lf.font, text + first, count);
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
    XDrawImageString16(d, p->pixmap, p->gc, x, y, s.data(), len);
  } else if (p->txMode == srcXor || p->txMode == patXor) {
    XSetFunction(d, p->gc, GXinvert);
    XDrawString16(d, p->pixmap, p->gc, x, y, s.data(), len);
  } else {
    if (p->txMode == srcBic) XSetForeground(d, p->gc, PixelOfColor(p->bgColor));
    XDrawString16(d, p->pixmap, p->gc, x, y, s.data(), len);
  }
  if (lf.syntheticBold) {
    // One pixel to the right, character by character, so the widths add up.
    int cx = x + 1;
    for (const XChar2b& ch : s) {
      XDrawString16(d, p->pixmap, p->gc, cx, y, &ch, 1);
      cx += XTextWidth16(lf.font, &ch, 1) + 1;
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
  const LoadedFont& lf = FontFor(p->txFont, p->txSize, p->txFace);
  return static_cast<int16_t>(WidthOf(lf, FontChars(lf.font, text + first, count)));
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
