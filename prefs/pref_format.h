// The line and value encodings of the preferences file: how one line is cut
// from the file, and how integers, reals, colour components and texts are
// written as line texts and read back. The section layout itself is in
// prefs/pref_table.h.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Longest value text kept from one line; the rest of a longer line is read
// and dropped, so the following lines stay where they are.
constexpr size_t kPrefLineMax = 511;

struct PrefLine {
  bool present = false;  // false: the file ended before this line's line end
  bool cut = false;      // the line was longer than kPrefLineMax characters
  std::string text;      // without its line end
};

// Cuts lines from a preferences file. A line ends at LF, CR, CR LF or LF CR;
// one more line end directly after it is part of the same end, which is how
// the empty line before each section header is passed over whatever the
// file's line-end style. A last line without a line end is missing: a file
// cut short never yields half a number.
class PrefLineReader {
 public:
  explicit PrefLineReader(std::istream& in) : in_(in) {}
  PrefLine Next();
  // The number in the file of the line Next() returned last, from 1 (empty
  // lines passed over count).
  long LineNumber() const { return line_number_; }

 private:
  bool ConsumeLineEnd();
  std::istream& in_;
  bool ended_ = false;
  long line_number_ = 0;
  long lines_ended_ = 0;
};

// Integers: decimal text. Reading takes the leading number as strtol does
// (0 when there is none), limited to the signed 32-bit range.
std::string FormatPrefInt(long long value);
int32_t ParsePrefInt(const std::string& text);

// Reals: fixed point with 3 decimals ("1.500", "-0.250", "0.000").
std::string FormatPrefReal(double value);
// The leading number as strtod reads it (0 when there is none). False for a
// number that the writer could not give back: not finite, or beyond the
// signed 32-bit range of the integer part.
bool ParsePrefReal(const std::string& text, double& value);

// One colour component: the 16-bit value / 65535 as a real with 5
// decimals, read back as the real x 65535 rounded to the nearest and kept
// within 0..65535. Five decimals tell every 16-bit value apart, so a colour
// comes back exactly ("0.12500" is 8192 again); files with 3 decimals read
// to the nearest value ("0.125" also gives 8192).
std::string FormatPrefColorComponent(uint16_t component);
bool ParsePrefColorComponent(const std::string& text, uint16_t& component);

// Texts: an empty text is written "$"; a line starting with "$" reads as the
// empty text. Line ends and other control characters in a text become blanks
// on writing, so a text always stays on its one line.
std::string FormatPrefText(std::string_view text);
std::string ParsePrefText(const std::string& line);

// Strict readings of a number written or typed as a whole: blanks around
// it are allowed, nothing else ("1O", "12abc", "nan", "0x10" are not
// numbers). Whole numbers: an optional sign and decimal digits, within the
// 64-bit range. Decimal numbers: an optional sign, digits with an optional
// decimal point and an optional exponent, finite.
bool ParseWholeNumber(std::string_view text, int64_t& value);
bool ParseDecimalNumber(std::string_view text, double& value);

// Checks for texts that become paths or network addresses.
// A bare file name inside its folder: no "/", not "." or "..", no control
// characters.
bool IsPlainFileName(std::string_view name);
// An absolute folder path without "." or ".." components or control
// characters.
bool IsPlainFolderPath(std::string_view path);
// Four decimal numbers 0..255 joined by dots, nothing else.
bool IsDottedIPv4(std::string_view address);
