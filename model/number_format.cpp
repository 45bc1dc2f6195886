// Number text without the formatted-output routines: fixed decimals for
// reals (sign first, then half-up rounding of the stored binary value with
// carry), plain decimal integers, and strtod in the "C" locale.
//
// + Integer parts beyond 32 bits are written in full instead of wrapping,
//   and NaN and infinities get a word instead of garbage digits.
// + ParseReal ignores the process locale, so a "1.500" in the preferences
//   file reads as 1.5 under a locale whose decimal mark is a comma.
#include "model/number_format.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "model/settings.h"

namespace {

// Digits of a non-negative integer, most significant first.
void AppendDigits(std::string& text, uint64_t magnitude) {
  char scratch[24];
  int n = 0;
  do {
    scratch[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) text += scratch[--n];
}

}  // namespace

std::string FormatReal(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const int d = decimals == 1 ? 1 : decimals == 2 ? 2 : 3;
  const uint64_t scale = d == 1 ? 10 : d == 2 ? 100 : 1000;

  std::string text;
  if (value < 0) text += '-';
  const double magnitude = std::fabs(value);
  const double whole = std::trunc(magnitude);
  const double fraction = (magnitude - whole) * static_cast<double>(scale);
  uint64_t f = static_cast<uint64_t>(fraction);
  if (fraction - static_cast<double>(f) >= 0.5) ++f;
  bool carry = false;
  if (f == scale) {
    f = 0;
    carry = true;
  }

  if (whole < 1e18) {
    AppendDigits(text, static_cast<uint64_t>(whole) + (carry ? 1 : 0));
  } else {
    // Doubles this large are integers with no fraction to carry; the
    // shortest exact fixed text of the value is its integer digits.
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed);
    text.append(digits, result.ptr);
  }
  text += '.';
  for (uint64_t limit = scale / 10; limit > 1 && f < limit; limit /= 10) text += '0';
  AppendDigits(text, f);
  return text;
}

void AppendReal(std::string& text, double value) { text += FormatReal(value, gMeasureDecimals); }

std::string FormatInt(int32_t value) {
  std::string text;
  if (value < 0) text += '-';
  const int64_t wide = value;
  AppendDigits(text, static_cast<uint64_t>(wide < 0 ? -wide : wide));
  return text;
}

void AppendInt(std::string& text, int32_t value) { text += FormatInt(value); }

double ParseReal(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(text.c_str(), nullptr);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

std::string FormatFixed(double value, int width, int precision) {
  char buffer[512];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
  std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("*");
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

bool FormatFixedField(double value, int width, int decimals, std::string& out) {
  if (!std::isfinite(value)) return false;
  for (int d = decimals; d >= 0; --d) {
    std::string text = FormatFixed(value, width, d);
    if (static_cast<int>(text.size()) == width) {
      out = std::move(text);
      return true;
    }
  }
  return false;
}
