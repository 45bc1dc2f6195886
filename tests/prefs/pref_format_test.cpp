// Line cutting and value encodings of the preferences file.
#include "prefs/pref_format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// Every line the reader gives, as text, "<missing>" for a line that is not
// there; stops after the first missing one.
std::vector<std::string> Lines(const std::string& file) {
  std::istringstream in(file);
  PrefLineReader reader(in);
  std::vector<std::string> lines;
  // The loop ends only on a line whose present is false. An unterminated last line counts as
  // missing too, so "1\n22" gives "1" and then "<missing>".
  for (;;) {
    PrefLine line = reader.Next();
    if (!line.present) {
      lines.push_back("<missing>");
      return lines;
    }
    lines.push_back(line.text);
  }
}

using L = std::vector<std::string>;

// A line end takes one directly following empty line with it. In "1\n\n\nG\n" the first LF ends
// "1", the second is passed with it, and the third ends the single "" that comes before "G".
TEST(PrefLineReader, LineEndsOfEveryStyleGiveTheSameLines) {
  // An empty line right after a line end belongs to that line end, in every
  // style: this is how the separator before each section header is passed.
  struct Case {
    const char* name;
    std::string file;
    L lines;
  } cases[] = {
      {"LF", "\nH\n1\n\nG\n", {"", "H", "1", "G", "<missing>"}},
      {"CR", "\rH\r1\r\rG\r", {"", "H", "1", "G", "<missing>"}},
      {"CR LF", "\r\nH\r\n1\r\n\r\nG\r\n", {"", "H", "1", "G", "<missing>"}},
      {"LF CR", "\n\rH\n\r1\n\r\n\rG\n\r", {"", "H", "1", "G", "<missing>"}},
      {"two empty lines LF", "1\n\n\nG\n", {"1", "", "G", "<missing>"}},
      {"two empty lines CR LF", "1\r\n\r\n\r\nG\r\n", {"1", "", "G", "<missing>"}},
      {"last line without line end", "1\n22", {"1", "<missing>"}},
      {"empty file", "", {"<missing>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.file), c.lines) << c.name;
}

TEST(PrefLineReader, LineNumbersCountThePassedEmptyLines) {
  std::istringstream in("\nH\n1\n\nG\n");
  PrefLineReader reader(in);
  std::vector<long> numbers;
  while (reader.Next().present) numbers.push_back(reader.LineNumber());
  EXPECT_EQ(numbers, (std::vector<long>{1, 2, 3, 5}));
}

// The rest of an overlong line has to be dropped up to its line end. Otherwise the leftover
// characters would come back as the next line and every later value would be read from the wrong
// place.
TEST(PrefLineReader, AnOverlongLineIsCutAndTheNextLineStaysInPlace) {
  std::string file = std::string(2000, 'x') + "\n42\n";
  std::istringstream in(file);
  PrefLineReader reader(in);
  PrefLine first = reader.Next();
  EXPECT_TRUE(first.present);
  EXPECT_TRUE(first.cut);
  EXPECT_EQ(first.text.size(), kPrefLineMax);
  PrefLine second = reader.Next();
  EXPECT_FALSE(second.cut);
  EXPECT_EQ(second.text, "42");
}

// The parser is lenient: it takes the leading digits, gives 0 when there are none, and stops at
// the int32_t limits instead of wrapping. Refusing a text like "12abc" is left to the reading of
// the whole file.
TEST(PrefEncodings, Integers) {
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {{"65535", 65535}, {"-1", -1}, {"12abc", 12}, {"abc", 0}, {"", 0}, {" +7", 7},
               {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ParsePrefInt(c.text), c.value) << c.text;
  EXPECT_EQ(FormatPrefInt(-42), "-42");
  EXPECT_EQ(FormatPrefInt(0), "0");
}

// 0.0625 is exact in binary, so printf's "%.3f" would round the tie to even and give 0.062; the
// writer must give 0.063. A whole part beyond int32_t is held at 2147483647, and a small negative
// value keeps its sign.
TEST(PrefEncodings, RealsHaveThreeDecimalsRoundedHalfUp) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.500"},     {-0.25, "-0.250"},  {0.0, "0.000"},  {2.0, "2.000"},
               {2.9996, "3.000"},  {0.0625, "0.063"},  {-0.0004, "-0.000"},
               {123456.789, "123456.789"}, {1e300, "2147483647.000"}};
  for (const Case& c : cases) EXPECT_EQ(FormatPrefReal(c.value), c.text) << c.value;
}

TEST(PrefEncodings, RealsTheWriterCouldNotGiveBackAreRefused) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"2.500", true, 2.5}, {"2", true, 2.0},     {"x", true, 0.0},     {"-1e3", true, -1000.0},
               {"nan", false, 0},    {"inf", false, 0},    {"1e300", false, 0}, {"3e9", false, 0}};
  for (const Case& c : cases) {
    double v = -7;
    EXPECT_EQ(ParsePrefReal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// Five decimals are enough for an exact return: one step of 0.00001 is about 0.66 of a component,
// so rounding the text moves it by at most 0.33. For example 1 / 65535 is written 0.00002, which
// is 1.31 components and reads as 1.
TEST(PrefEncodings, ColourComponents) {
  struct Case {
    uint16_t component;
    const char* text;
    uint16_t readBack;
  } cases[] = {{65535, "1.00000", 65535}, {32768, "0.50001", 32768}, {1, "0.00002", 1},
               {0, "0.00000", 0},         {19660, "0.29999", 19660}, {8192, "0.12500", 8192},
               {8180, "0.12482", 8180}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPrefColorComponent(c.component), c.text) << c.component;
    uint16_t back = 1234;
    EXPECT_TRUE(ParsePrefColorComponent(c.text, back));
    EXPECT_EQ(back, c.readBack) << c.text;
  }
  // Every component comes back as it was written: no colour drifts at a
  // restart.
  for (uint32_t c = 0; c <= 65535; ++c) {
    uint16_t back = 0;
    ASSERT_TRUE(ParsePrefColorComponent(FormatPrefColorComponent(static_cast<uint16_t>(c)), back));
    ASSERT_EQ(back, c);
  }
  // Files of three decimals read to the nearest value.
  const struct {
    const char* text;
    uint16_t value;
  } old[] = {{"0.125", 8192}, {"0.500", 32768}, {"1.000", 65535}, {"0.300", 19661}};
  // Ties go up here too: 0.300 * 65535 is 19660.5 and reads as 19661, while the five-decimal
  // 0.29999 gives 19660.
  for (const auto& o : old) {
    uint16_t back = 0;
    EXPECT_TRUE(ParsePrefColorComponent(o.text, back));
    EXPECT_EQ(back, o.value) << o.text;
  }
  // Out of range is kept within 0..65535, never wrapped.
  uint16_t v = 0;
  EXPECT_TRUE(ParsePrefColorComponent("2.0", v));
  EXPECT_EQ(v, 65535);
  EXPECT_TRUE(ParsePrefColorComponent("-0.5", v));
  EXPECT_EQ(v, 0);
  // A refused text must leave the caller's value alone, which the 99 shows.
  v = 99;
  EXPECT_FALSE(ParsePrefColorComponent("nan", v));
  EXPECT_EQ(v, 99);
}

// An empty text is written as "$" because the reader would pass an empty line together with the
// line end before it, shifting all values after it. The price is that any text beginning with "$"
// reads back empty; a "$" further in is kept.
TEST(PrefEncodings, Texts) {
  EXPECT_EQ(FormatPrefText(""), "$");
  EXPECT_EQ(FormatPrefText("name"), "name");
  EXPECT_EQ(FormatPrefText("two\nlines\r"), "two lines ");
  EXPECT_EQ(ParsePrefText("$"), "");
  EXPECT_EQ(ParsePrefText("$HOME/pdb"), "");
  EXPECT_EQ(ParsePrefText("a$b"), "a$b");
}

// An address needs exactly four numbers of at most 255, with nothing after them, and "0001" is
// refused for its length. In folder paths "." and ".." are refused as whole parts, also at the
// end, while one trailing slash is accepted.
TEST(PrefTextChecks, PathsAndAddresses) {
  struct Case {
    bool (*check)(std::string_view);
    const char* text;
    bool ok;
  } cases[] = {
      {IsPlainFileName, "blosum62.txt", true},
      {IsPlainFileName, "../../etc/passwd", false},
      {IsPlainFileName, "sub/m.txt", false},
      {IsPlainFileName, "..", false},
      {IsPlainFileName, "", false},
      {IsPlainFileName, "a\tb", false},
      {IsPlainFolderPath, "/data/pdb", true},
      {IsPlainFolderPath, "/data/pdb/", true},
      {IsPlainFolderPath, "/", true},
      {IsPlainFolderPath, "data/pdb", false},
      {IsPlainFolderPath, "/data/../etc", false},
      {IsPlainFolderPath, "/data/./pdb", false},
      {IsPlainFolderPath, "/data/..", false},
      {IsDottedIPv4, "0.0.0.0", true},
      {IsDottedIPv4, "192.168.10.255", true},
      {IsDottedIPv4, "256.1.1.1", false},
      {IsDottedIPv4, "1.2.3", false},
      {IsDottedIPv4, "1.2.3.4.5", false},
      {IsDottedIPv4, "1.2.3.4;reboot", false},
      {IsDottedIPv4, "1..2.3", false},
      {IsDottedIPv4, "0001.2.3.4", false},
      {IsDottedIPv4, "host.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.text;
}

}  // namespace
