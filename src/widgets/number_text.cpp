/*
 * Turns floats into display text and reads numbers back out of text. The parsers accept a text as
 * a whole or return nullopt, never a partial result. parseGroupedNumber only deals with the sign
 * and the ban on exponents, then leaves the digits to parseNumber.
 */
#include "widgets/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ts {

std::string formatWhole(float value) {
    // Beyond a long long (and for inf or NaN) llround has no answer; print the float itself.
    if (!(std::fabs(value) < 9.0e18f)) {
        // NaN fails every comparison, so the negated test brings it here too. The largest float
        // prints as 39 digits, which fits the buffer with a sign and terminator.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(value));
        return buf;
    }
    // Going through an integer also loses the sign of zero: -0.4 gives "0".
    const long long n = std::llround(static_cast<double>(value));
    return std::to_string(n);
}

std::string formatGeneral(float value) {
    if (value == 0.0f) return "0";  // no "-0" on screen
    char buf[32];
    // From seven digits before the point upwards, %g changes to an exponent when an eighth is
    // needed: 12345678 gives "1.234568e+07".
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(value));
    return buf;
}

std::string formatPercent(float value) {
    return formatGeneral(value) + " %";
}

std::optional<double> parseNumber(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);

    // Collects the text without its commas, in the form strtod reads.
    std::string clean;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
    bool digits = false;
    // Separators only group the whole part, and only after a digit.
    while (i < text.size() && (digit(text[i]) || (text[i] == ',' && digits))) {
        // Group sizes are not checked: "1,234" gives 1234 and "1,2,3" gives 123.
        if (text[i] != ',') clean += text[i], digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        clean += text[i++];
        while (i < text.size() && digit(text[i])) clean += text[i++], digits = true;
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while "." and "-" do
    // not.
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        clean += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
        bool expDigits = false;
        while (i < text.size() && digit(text[i])) clean += text[i++], expDigits = true;
        if (!expDigits) return std::nullopt;
    }
    // Whatever is left over refuses the whole text: "45 %" stops at the space and is not a number.
    if (i != text.size()) return std::nullopt;
    return std::strtod(clean.c_str(), nullptr);
}

std::optional<double> parseGroupedNumber(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto sign = [](char c) { return c == '+' || c == '-'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && sign(text.front())) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    } else if (!text.empty() && sign(text.back())) {
        negative = text.back() == '-';
        text.remove_suffix(1);
    }
    // The sign sits against the digits, and there is only one.
    if (text.empty() || space(text.front()) || space(text.back())) return std::nullopt;
    // One sign is already gone, so "--5" and "-5-" are refused here. This must come before
    // parseNumber, which would accept a leading sign or an exponent.
    if (text.find_first_of("+-eE") != std::string_view::npos) return std::nullopt;
    const auto n = parseNumber(text);
    if (!n) return std::nullopt;
    // A trailing sign counts like a leading one: "5-" gives -5.
    return negative ? -*n : *n;
}

}  // namespace ts
