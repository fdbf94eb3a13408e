#pragma once
// How the widgets turn numbers into text and back: whole numbers for counters, short general
// decimals for percentage labels, and the lenient parse a counter uses on what a text already shows.
#include <optional>
#include <string>
#include <string_view>

namespace ts {

// Nearest whole number, halves away from zero: 2.5 gives "3", -2.5 gives "-3".
std::string formatWhole(float value);
// Up to seven significant digits without trailing zeros: 45 gives "45", 12.5 gives "12.5".
std::string formatGeneral(float value);
// formatGeneral + " %".
std::string formatPercent(float value);
// Surrounding white space, a leading sign, thousands separators (','), a decimal point and an
// exponent are accepted; anything else, or no digits at all, is not a number.
std::optional<double> parseNumber(std::string_view text);
// The plainer form a counting number reads: surrounding white space, one sign before or after the
// digits, thousands separators (',') and a decimal point; no exponent.
std::optional<double> parseGroupedNumber(std::string_view text);

}  // namespace ts
