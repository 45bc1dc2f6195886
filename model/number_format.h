// Text for numbers, as the preferences file, the labels, the measurement
// read-outs and the file writers show them, and the one text-to-real reader.
#pragma once

#include <cstdint>
#include <string>

// The value in fixed-point notation with 1 or 2 decimals, 3 for any other
// value of decimals: "-" when the value is below zero (decided before
// rounding, so -0.0004 gives "-0.000"), the truncated integer part, ".", and
// the fraction rounded half up on the binary value as stored, a fraction
// that rounds to a whole unit carrying into the integer part (1.9996 gives
// "2.000"). NaN and infinities give "nan", "inf", "-inf".
std::string FormatReal(double value, int decimals);
// Appends FormatReal(value, gMeasureDecimals), the decimals setting of
// measurement read-outs (model/settings.h).
void AppendReal(std::string& text, double value);
// Decimal text: "0", "-120", "-2147483648".
std::string FormatInt(int32_t value);
void AppendInt(std::string& text, int32_t value);
// The leading number of the text as strtod reads it in the "C" locale
// (whatever locale the toolkit set); 0 when the text starts with no number.
double ParseReal(const std::string& text);
// The text printf's "%<width>.<precision>f" gives in the "C" locale
// (correctly rounded, whatever locale the toolkit set), right-justified in
// width characters; a longer text is not cut.
std::string FormatFixed(double value, int width, int precision);
// The value in exactly width characters for a fixed-column field: with
// `decimals` decimals when that fits, else with as many fewer as needed
// (none at the least, written without a point). False when even that is
// too wide, or the value is not finite; `out` is then unchanged.
bool FormatFixedField(double value, int width, int decimals, std::string& out);
