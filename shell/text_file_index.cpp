// Kinds, line index, widths and orderings of the files shown in text
// windows. The index is made in one pass over the file in large blocks and
// grows geometrically, so opening a file takes time in proportion to its
// size; lines are read back from their offsets only when they are drawn or
// clicked. Offsets are 64-bit, so files beyond 2 GB index correctly. A
// result list is ordered by a stable sort of the line table (the file is
// never rewritten); lines without a leading number go last.
#include "shell/text_file_index.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace {

struct KindPrefix {
  const char* prefix;
  int16_t kind;
};
// "#LOOP" and "#Loop" differ by case only: compared exactly.
constexpr KindPrefix kKinds[] = {{"#Loop", kTextLoopDatabase}, {"#LOOP", kTextLoopSearch},
                                 {"#SYMOP", kTextSymmetry},    {"#FRAGMENTS", kTextFragments},
                                 {"#MATCH", kTextMatch},       {"#VESPINE", kTextPatterns},
                                 {"#DOMAIN", kTextDomains},    {"#SEARCH3D", kTextSearch3D}};

constexpr size_t kBlockSize = 1 << 16;
constexpr size_t kBinaryProbe = 4096;

bool Seek(std::FILE* file, int64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

}  // namespace

int16_t TextKindOfFirstLine(std::string_view firstLine) {
  for (const KindPrefix& k : kKinds)
    if (firstLine.starts_with(k.prefix)) return k.kind;
  return kTextPlain;
}

int FixedTextWidth(int kind) {
  switch (kind) {
    case kTextMatch: return 20;
    case kTextPatterns: return 48;
    case kTextDomains: return 60;
    case kTextSearch3D: return 50;
    default: return 0;
  }
}

TextIndexStatus IndexTextFile(std::FILE* file, std::vector<TextLine>& lines) {
  lines.clear();
  if (!Seek(file, 0)) return TextIndexStatus::kReadError;
  std::vector<char> block(kBlockSize);
  int64_t base = 0;          // file offset of block[0]
  int64_t lineStart = 0;     // start of the line being read
  bool pendingCR = false;    // the previous block ended with a CR
  bool probed = false;
  try {
    for (;;) {
      const size_t n = std::fread(block.data(), 1, block.size(), file);
      if (n == 0) break;
      if (!probed) {
        probed = true;
        if (std::memchr(block.data(), 0, std::min(n, kBinaryProbe))) return TextIndexStatus::kNotText;
      }
      size_t i = 0;
      if (pendingCR) {
        pendingCR = false;
        if (block[0] == '\n') {
          lineStart = base + 1;  // the LF of a CR LF split across blocks
          i = 1;
        }
      }
      while (i < n) {
        const char* p = block.data() + i;
        const size_t left = n - i;
        // The next line end: the first LF or CR.
        const void* lf = std::memchr(p, '\n', left);
        const void* cr = std::memchr(p, '\r', lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : left);
        const char* hit = static_cast<const char*>(cr ? cr : lf);
        if (!hit) break;
        const size_t at = static_cast<size_t>(hit - block.data());
        lines.push_back({lineStart, base + static_cast<int64_t>(at)});
        i = at + 1;
        if (*hit == '\r') {
          if (i < n) {
            if (block[i] == '\n') ++i;
          } else {
            pendingCR = true;
          }
        }
        lineStart = base + static_cast<int64_t>(i);
      }
      base += static_cast<int64_t>(n);
    }
    if (std::ferror(file)) return TextIndexStatus::kReadError;
    if (base > lineStart) lines.push_back({lineStart, base});
  } catch (const std::bad_alloc&) {
    return TextIndexStatus::kTruncated;
  }
  return TextIndexStatus::kOk;
}

bool ReadIndexedLine(std::FILE* file, const std::vector<TextLine>& lines, size_t line, std::string& text) {
  text.clear();
  if (line >= lines.size()) return false;
  const TextLine& l = lines[line];
  const int64_t length = std::min<int64_t>(l.end - l.start, static_cast<int64_t>(kMaxShownLineLength));
  if (length <= 0) return true;
  if (!Seek(file, l.start)) return false;
  text.resize(static_cast<size_t>(length));
  const size_t got = std::fread(text.data(), 1, text.size(), file);
  text.resize(got);
  return got == static_cast<size_t>(length);
}

std::string ExpandTabs(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8 != 0);
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

int PlainTextWidth(std::FILE* file, const std::vector<TextLine>& lines) {
  // Every line counts: a long line anywhere in the file must be reachable
  // by the sideways scroll bar. The file is read in large blocks, each
  // line from the block that holds it.
  size_t widest = 2;
  std::vector<char> block(kBlockSize);
  int64_t blockStart = 0;
  size_t blockLength = 0;
  for (const TextLine& l : lines) {
    if (widest >= kMaxShownLineLength) break;
    const int64_t bytes = l.end - l.start;
    if (bytes <= 0) continue;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(bytes, static_cast<int64_t>(kMaxShownLineLength)));
    const int64_t blockEnd = blockStart + static_cast<int64_t>(blockLength);
    if (l.start < blockStart || l.start + static_cast<int64_t>(wanted) > blockEnd) {
      blockStart = l.start;
      blockLength = Seek(file, l.start) ? std::fread(block.data(), 1, block.size(), file) : 0;
    }
    const size_t shown = std::min(wanted, static_cast<size_t>(blockStart + static_cast<int64_t>(blockLength) - l.start));
    const char* text = block.data() + (l.start - blockStart);
    size_t columns = 0;  // as ExpandTabs lays the line out
    for (size_t i = 0; i < shown; ++i) columns = text[i] == '\t' ? (columns / 8 + 1) * 8 : columns + 1;
    widest = std::max(widest, columns);
  }
  return static_cast<int>(std::min(widest, kMaxShownLineLength));
}

bool LeadingNumber(std::string_view line, long& value) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  long v = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
    v = v * 10 + (line[i] - '0');
    if (v > std::numeric_limits<int32_t>::max()) return false;
  }
  value = negative ? -v : v;
  return true;
}

bool SortLinesByLeadingNumber(std::FILE* file, std::vector<TextLine>& lines) {
  if (lines.size() < 3) return true;
  struct Keyed {
    long number;
    bool numbered;
    TextLine line;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(lines.size() - 1);
  // The lines lie one after the other: read them in order without seeking.
  if (!Seek(file, lines[1].start)) return false;
  int64_t at = lines[1].start;
  std::string text;
  for (size_t i = 1; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    if (l.start != at && !Seek(file, l.start)) return false;
    const int64_t length = l.end - l.start;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(length, 64));
    text.resize(wanted);
    if (std::fread(text.data(), 1, wanted, file) != wanted) return false;
    at = l.start + static_cast<int64_t>(wanted);
    long n = 0;
    const bool numbered = LeadingNumber(text, n);
    keyed.push_back({n, numbered, l});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.numbered != b.numbered) return a.numbered;
    return a.numbered && a.number < b.number;
  });
  for (size_t i = 1; i < lines.size(); ++i) lines[i] = keyed[i - 1].line;
  return true;
}

void OrderLinesByValue(std::vector<TextLine>& lines, size_t first, const std::vector<float>& values) {
  if (first >= lines.size()) return;
  std::vector<size_t> order(lines.size() - first);
  for (size_t i = 0; i < order.size(); ++i) order[i] = first + i;
  auto value = [&](size_t i) {
    const float v = i < values.size() ? values[i] : std::numeric_limits<float>::max();
    return v != v ? std::numeric_limits<float>::max() : v;  // NaN last
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return value(a) < value(b); });
  std::vector<TextLine> moved(order.size());
  for (size_t i = 0; i < order.size(); ++i) moved[i] = lines[order[i]];
  std::copy(moved.begin(), moved.end(), lines.begin() + static_cast<std::ptrdiff_t>(first));
}
