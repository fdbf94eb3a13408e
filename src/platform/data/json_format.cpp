/*
 * Turns an ordered JSON value into indented text that ends in a newline. The recursive writer
 * first renders a value on one line and opens it over several only when that line would pass the
 * width limit, so the one-line form serves both as the measure and as the output.
 */
#include "platform/data/json_format.h"

namespace ts {
namespace {

constexpr size_t kWidth = 110;  // a value that fits on its line stays on it

std::string oneLine(const OrderedJson& v) {
    if (v.is_object()) {
        std::string out = "{";
        size_t i = 0;
        for (auto& [key, value] : v.items())
            out += (i++ ? ", " : "") + OrderedJson(key).dump() + ": " + oneLine(value);
        return out + "}";
    }
    if (v.is_array()) {
        std::string out = "[";
        for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + oneLine(v[i]);
        return out + "]";
    }
    return v.dump();
}

// Arrays of plain numbers (vectors, colours, rectangles) never break, however long.
bool numbersOnly(const OrderedJson& v) {
    if (!v.is_array()) return false;
    for (auto& e : v)
        if (!e.is_number() && !e.is_boolean() && !e.is_null()) return false;
    return true;
}

// `used` is what already stands on the line before the value: the indent plus any key. A top-level
// key "position" uses 2 + 10 + 2 = 14, so its value stays on the line up to 96 bytes.
void write(const OrderedJson& v, size_t indent, size_t used, std::string& out) {
    // Scalars and empty containers have nothing to break; rows of numbers, booleans and nulls skip
    // the width test.
    if (!v.is_structured() || v.empty() || numbersOnly(v)) {
        out += oneLine(v);
        return;
    }
    if (std::string line = oneLine(v); used + line.size() <= kWidth) {
        out += line;
        return;
    }
    const std::string pad(indent + 2, ' ');
    out += v.is_object() ? "{\n" : "[\n";
    size_t i = 0;
    if (v.is_object()) {
        for (auto& [key, value] : v.items()) {
            const std::string head = pad + OrderedJson(key).dump() + ": ";
            out += head;
            write(value, indent + 2, head.size(), out);
            out += ++i < v.size() ? ",\n" : "\n";
        }
    } else {
        for (auto& e : v) {
            out += pad;
            write(e, indent + 2, pad.size(), out);
            out += ++i < v.size() ? ",\n" : "\n";
        }
    }
    out += std::string(indent, ' ') + (v.is_object() ? "}" : "]");
}

}  // namespace

std::string formatJson(const OrderedJson& value) {
    std::string out;
    write(value, 0, 0, out);
    out += "\n";
    return out;
}

}  // namespace ts
