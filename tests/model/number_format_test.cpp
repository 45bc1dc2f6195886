// Number text: fixed decimals with the sign decided before rounding and
// half-up rounding with carry, integers at the 32-bit limits, and strtod
// semantics for reading reals back.
#include "model/number_format.h"
#include "model/settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

TEST(NumberFormat, FormatReal) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},      // exact half: up
      {1.9996, 3, "2.000"},    // carry into the integer part
      {9.96, 1, "10.0"},
      {-9.96, 1, "-10.0"},
      {2.675, 2, "2.67"},      // stored just below 2.675
      {-0.0004, 3, "-0.000"},  // sign decided before rounding
      {-0.0, 3, "0.000"},      // negative zero has no sign
      {0, 7, "0.000"},         // any other selector: three decimals
      {-3.5, 1, "-3.5"},
      {1.5, 3, "1.500"},
      {-0.25, 3, "-0.250"},
      {0.05, 3, "0.050"},
      {0.005, 3, "0.005"},
      {0.0999, 2, "0.10"},
      {0.09, 2, "0.09"},
      {123456.789, 2, "123456.79"},
      {27.3405, 3, "27.340"},  // stored just below 27.3405
      {2147483647.5, 1, "2147483647.5"},
      {4294967296.25, 2, "4294967296.25"},  // beyond 32 bits: written in full
      {1e20, 1, "100000000000000000000.0"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "nan"},
      {-std::numeric_limits<double>::infinity(), 2, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReal(c.value, c.decimals), c.text) << c.value;
}

TEST(NumberFormat, FormatIntAndAppends) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"}, {7, "7"}, {-120, "-120"}, {1000, "1000"},
      {std::numeric_limits<int32_t>::max(), "2147483647"},
      {std::numeric_limits<int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatInt(c.value), c.text);

  const auto saved = gMeasureDecimals;
  std::string text = "Distance is : ";
  gMeasureDecimals = 1;
  AppendReal(text, 3.14159);
  text += " / ";
  gMeasureDecimals = 3;
  AppendReal(text, 3.14159);
  text += " n=";
  AppendInt(text, -42);
  EXPECT_EQ(text, "Distance is : 3.1 / 3.142 n=-42");
  gMeasureDecimals = saved;
}

TEST(NumberFormat, ParseRealReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.500", 1.5}, {"  -2.25e1xyz", -22.5}, {"+7", 7}, {"abc", 0}, {"", 0}, {".5", 0.5}, {"3,25", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << c.text;

  // A locale with a decimal comma, as a toolkit may set, changes nothing.
  const char* comma[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  for (const char* name : comma) {
    if (std::setlocale(LC_NUMERIC, name)) {
      EXPECT_EQ(ParseReal("1.500"), 1.5);
      EXPECT_EQ(FormatReal(1.5, 3), "1.500");
      std::setlocale(LC_NUMERIC, "C");
      break;
    }
  }
}
