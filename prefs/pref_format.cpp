// Line cutting and value encodings of the preferences file.
//
// Lines end at LF or CR; a CR LF or LF CR pair is one line end, and one more
// line end directly after a line end belongs to it (so the empty line that
// the writer puts before every section header is never seen as a value,
// and two empty lines in a row are seen as one empty line). This treats
// CR LF files exactly like LF and CR files: taking CR and LF as separate
// line-end characters would leave the separator line of a CR LF file
// visible and end the reading after the first section.
// Departures from a plain fixed-buffer reader: a line longer than 511
// characters is cut and the rest of it dropped (marked, so texts are not
// taken from it); reals that are not finite or whose integer part does not
// fit 32 bits are refused, because the writer could not give them back;
// colour components are kept within 0..65535 instead of wrapping, and are
// written with 5 decimals and read to the nearest value, so that a colour
// comes back exactly after a restart.
#include "prefs/pref_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "model/number_format.h"

namespace {

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

}  // namespace

bool PrefLineReader::ConsumeLineEnd() {
  int c = in_.peek();
  if (!IsLineEnd(c)) return false;
  in_.get();
  int partner = c == '\r' ? '\n' : '\r';
  if (in_.peek() == partner) in_.get();
  return true;
}

PrefLine PrefLineReader::Next() {
  PrefLine line;
  if (ended_) return line;
  for (;;) {
    int c = in_.get();
    if (c == std::char_traits<char>::eof()) {
      ended_ = true;
      line.text.clear();
      line.cut = false;
      return line;
    }
    if (IsLineEnd(c)) {
      int partner = c == '\r' ? '\n' : '\r';
      if (in_.peek() == partner) in_.get();
      break;
    }
    if (line.text.size() < kPrefLineMax) {
      line.text.push_back(static_cast<char>(c));
    } else {
      line.cut = true;
    }
  }
  line.present = true;
  line_number_ = ++lines_ended_;
  if (ConsumeLineEnd()) ++lines_ended_;  // the empty line passed over
  return line;
}

std::string FormatPrefInt(long long value) {
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return FormatInt(static_cast<int32_t>(value));
}

int32_t ParsePrefInt(const std::string& text) {
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace {

// Beyond this the integer part no longer fits the 32 bits other readers
// of the file expect.
constexpr double kRealLimit = 2147483647.0;

}  // namespace

std::string FormatPrefReal(double value) {
  if (!std::isfinite(value)) value = 0;
  if (value > kRealLimit) value = kRealLimit;
  if (value < -kRealLimit) value = -kRealLimit;
  return FormatReal(value, 3);
}

bool ParsePrefReal(const std::string& text, double& value) {
  double v = ParseReal(text);
  if (!std::isfinite(v) || std::fabs(v) > kRealLimit) return false;
  value = v;
  return true;
}

std::string FormatPrefColorComponent(uint16_t component) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(component) / 65535.0,
                                 std::chars_format::fixed, 5);
  return std::string(text, end.ptr);
}

bool ParsePrefColorComponent(const std::string& text, uint16_t& component) {
  double v = 0;
  if (!ParsePrefReal(text, v)) return false;
  // To the nearest component: truncating lowered a colour at the next
  // restart (the default background 8192 came back as 8191, which a layer
  // file writes as 0.12 instead of 0.13).
  double scaled = std::round(v * 65535.0);
  if (scaled < 0) scaled = 0;
  if (scaled > 65535) scaled = 65535;
  component = static_cast<uint16_t>(scaled);
  return true;
}

std::string FormatPrefText(std::string_view text) {
  if (text.empty()) return "$";
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

std::string ParsePrefText(const std::string& line) {
  if (!line.empty() && line[0] == '$') return std::string();
  return line;
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseWholeNumber(std::string_view text, int64_t& value) {
  text = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool ParseDecimalNumber(std::string_view text, double& value) {
  text = TrimBlanks(text);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  double v = ParseReal(std::string(text));
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

namespace {

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos) return false;
  return !HasControlCharacter(name);
}

bool IsPlainFolderPath(std::string_view path) {
  if (path.empty() || path[0] != '/' || HasControlCharacter(path)) return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsDottedIPv4(std::string_view address) {
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    while (i < address.size() && address[i] >= '0' && address[i] <= '9' && digits < 3) {
      value = value * 10 + (address[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    if (parts < 4) {
      if (i >= address.size() || address[i] != '.') return false;
      ++i;
    }
  }
  return i == address.size();
}
