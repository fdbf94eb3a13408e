/*
 * Checks level entries and builds the JSON pieces of scene objects from them. A reader wraps one
 * entry; its methods return the value, or the given default after adding a message to the shared
 * error list, so one pass can collect several faults. Callers must therefore look at that list,
 * since a returned default does not tell a missing key from a bad one. Ground places travel as a
 * vector of x, z and heading, which the builders turn into positions and rotations.
 */
#pragma once
// The strict reader of a level entry and the small builders every kind of level part shares, so
// the level section and the world kit check and build alike.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/data/reflect.h"

namespace ts::level {

// Bounds each number of a place in both directions, the heading included.
constexpr float kGroundLimit = 10000.0f;

// Reads one entry strictly: every fault is named, nothing throws, nothing converts out of range.
struct Reader {
    // Both this and the error list are references, so they must outlive the reader.
    const Json& j;
    std::string where;
    std::vector<std::string>& errors;

    void fail(const std::string& what) { errors.push_back(where + ": " + what); }
    bool has(const char* key) const { return j.contains(key); }
    // Catches misspelled keys, which would otherwise be ignored and silently leave the default in
    // force.
    void onlyKeys(const std::set<std::string>& allowed, const char* what) {
        for (auto& [key, v] : j.items())
            if (!allowed.count(key)) fail("unknown " + std::string(what) + " field \"" + key + "\"");
    }
    // "key" in quotes. Built by appending: GCC 12 warns falsely on a literal + a temporary string.
    static std::string quoted(const char* key) { return std::string("\"").append(key).append("\""); }
    // Both bounds are allowed values. The default is returned unchecked, so it may lie outside the
    // range.
    float number(const char* key, float def, float lo, float hi) {
        if (!j.contains(key)) return def;
        const auto f = floatNumber(j[key]);
        if (!f || *f < lo || *f > hi) {
            fail(quoted(key) + " must be a number from " + trim(lo) + " to " + trim(hi));
            return def;
        }
        return *f;
    }
    int whole(const char* key, int def, int lo, int hi) {
        if (!j.contains(key)) return def;
        const auto n = wholeNumber(j[key]);
        // The range is tested before the cast, so a value too big for an int is reported and never
        // narrowed.
        if (!n || *n < lo || *n > hi) {
            fail(quoted(key) + " must be a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi));
            return def;
        }
        return static_cast<int>(*n);
    }
    std::string text(const char* key, const std::string& def) {
        if (!j.contains(key)) return def;
        if (!j[key].is_string()) {
            fail(quoted(key) + " must be a string");
            return def;
        }
        return j[key].get<std::string>();
    }
    // The default must itself be in the allowed set, or a missing key is reported as a fault. The
    // set is ordered, so the message lists the choices alphabetically.
    std::string choice(const char* key, const std::string& def, const std::set<std::string>& allowed) {
        const std::string v = text(key, def);
        if (allowed.count(v)) return v;
        std::string list;
        for (auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
        fail(quoted(key) + " must be one of " + list);
        return def;
    }
    // [x, z] or [x, z, heading]
    bool place(const char* key, glm::vec3& out, bool required) {
        if (!j.contains(key)) {
            if (required) fail(std::string("no ") + (std::string(key) == "spawn" ? "spawn point" : key));
            return false;
        }
        const Json& v = j[key];
        if (!v.is_array() || v.size() < 2 || v.size() > 3) {
            fail(quoted(key) + " must be [x, z] or [x, z, heading]");
            return false;
        }
        // The third number stays 0 when only two are given, so a place without a heading faces +Z.
        float f[3] = {0, 0, 0};
        for (size_t i = 0; i < v.size(); ++i) {
            const auto n = floatNumber(v[i]);
            if (!n || std::fabs(*n) > kGroundLimit) {
                fail(quoted(key) + " must hold numbers within " + trim(kGroundLimit) + " m");
                return false;
            }
            f[i] = *n;
        }
        // Written only after all numbers have passed, so a faulty entry leaves the caller's value
        // untouched. The second component now holds z and the third the heading: [3, 12, 90]
        // becomes x 3, y 12, z 90.
        out = {f[0], f[1], f[2]};
        return true;
    }
    // The text starts with six decimals, so the point stops the erasing before it reaches zeros of
    // the whole part: "0.500000" gives "0.5" and "10000.000000" gives "10000".
    static std::string trim(float f) {
        std::string s = std::to_string(f);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
};

// Moves the ground z from the second component to the third and puts the height between: (2, 5,
// 90) at height 0.5 gives [2, 0.5, 5]. The heading is dropped here and needs a separate rotation.
inline Json at(glm::vec3 p, float y = 0.0f) {
    return Json::array({p.x, y, p.y});
}
inline Json vec(float x, float y, float z) {
    return Json::array({x, y, z});
}
inline Json vec(glm::vec3 v) {
    return vec(v.x, v.y, v.z);
}
inline Json yaw(float degrees) {
    return Json::array({0.0f, degrees, 0.0f});
}

inline Json mesh(const char* kind, Json material, bool shadows = true, Json params = nullptr) {
    Json m = {{"type", "MeshRenderer"},
              {"mesh", kind},
              {"materials", Json::array({std::move(material)})},
              {"castShadows", shadows}};
    if (!params.is_null()) m["params"] = std::move(params);
    return m;
}

}  // namespace ts::level
