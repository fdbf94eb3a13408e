/*
 * Implements the command that turns a vehicle file into JSON and back. Dumping loads the file and
 * prints one object or null per entry; writing parses the JSON, converts every entry strictly, and
 * saves only when all of them passed. The two directions mirror each other, including null names
 * and non-finite floats, so a dump can be edited and written back. Conversion errors travel as
 * exceptions up to the write step, which turns them into a message and an exit code.
 */
#include "progress/vehicles_cli.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "progress/vehicle_file.h"

namespace ts {
namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: tightspot vehicles dump [FILE]        print the vehicle records as a JSON array\n"
    "       tightspot vehicles write JSON FILE    write a JSON array of records as a vehicle file\n"
    "FILE defaults to vehiclesInfo.dat in the data folder. A null entry is an empty slot; a null\n"
    "VehicleName is a record without a name (the game shows it as empty).\n";

// Thrown by the converters below and caught in write(), which puts the file name in front of the
// reason.
struct BadJson {
    std::string why;
};

// Shortest text that reads back as the same float, so 0.1f prints as 0.1, not 0.100000001.
json floatJson(float f) {
    // JSON has no literal for these values, so they become strings, which floatFrom() accepts back
    // with exactly this spelling.
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    // Widening 0.1f directly would give the double 0.10000000149011612. Going through the text
    // "0.1" gives the double 0.1 instead, which prints short and narrows to the same float. The
    // string copy is needed because to_chars writes no terminator.
    return std::strtod(std::string(buf, res.ptr).c_str(), nullptr);
}

json recordJson(const VehicleInfo& r) {
    // Null is printed only while the name is still empty; a name set later wins over the flag.
    const json name = r.nameIsNull && r.VehicleName.empty() ? json() : json(r.VehicleName);
    // This JSON type sorts its keys, so the output is alphabetical and not in the order listed
    // here.
    return json{{"VehicleName", name},
                {"AccelerationValue", floatJson(r.AccelerationValue)},
                {"TopSpeedValue", floatJson(r.TopSpeedValue)},
                {"BrakingValue", floatJson(r.BrakingValue)},
                {"DownforceValue", floatJson(r.DownforceValue)},
                {"SuspentionValue", floatJson(r.SuspentionValue)},
                {"HandlingValue", floatJson(r.HandlingValue)},
                {"Price", r.Price},
                {"VehicleLocked", r.VehicleLocked},
                {"UpgradeNo", r.UpgradeNo},
                {"UpgradePrice", r.UpgradePrice}};
}

// Whole numbers are accepted as well as fractions, and a double is rounded to the nearest float.
float floatFrom(const json& v, const std::string& where) {
    if (v.is_number()) return static_cast<float>(v.get<double>());
    if (v == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (v == "Infinity") return std::numeric_limits<float>::infinity();
    if (v == "-Infinity") return -std::numeric_limits<float>::infinity();
    throw BadJson{where + " must be a number"};
}

// The parser keeps non-negative integers as unsigned, hence two range checks. Reading
// 18446744073709551615 as signed would turn it into -1 and let it pass; compared as unsigned it is
// refused. A value such as 5.0 is refused too, since it parses as a float.
std::int32_t intFrom(const json& v, const std::string& where) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                                   : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                         v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(v.get<std::int64_t>());
        }
    }
    throw BadJson{where + " must be a 32-bit integer"};
}

// Null gives an empty slot. An object must have exactly the fields in the table, because a missing
// one silently left at its default would change the vehicle.
std::shared_ptr<VehicleInfo> recordFrom(const json& j, std::size_t index) {
    const std::string at = "entry " + std::to_string(index);
    if (j.is_null()) return nullptr;
    if (!j.is_object()) throw BadJson{at + " must be an object or null"};
    auto r = std::make_shared<VehicleInfo>();
    struct Field {
        const char* name;
        std::function<void(const json&, const std::string&)> set;
    };
    const Field fields[] = {
        {"VehicleName",
         [&](const json& v, const std::string& w) {
             if (v.is_null()) {
                 // The name stays empty beside the flag, the pair that recordJson() prints as null
                 // again.
                 r->nameIsNull = true;
                 return;
             }
             if (!v.is_string()) throw BadJson{w + " must be a string or null"};
             r->VehicleName = v.get<std::string>();
         }},
        {"AccelerationValue",
         [&](const json& v, const std::string& w) { r->AccelerationValue = floatFrom(v, w); }},
        {"TopSpeedValue", [&](const json& v, const std::string& w) { r->TopSpeedValue = floatFrom(v, w); }},
        {"BrakingValue", [&](const json& v, const std::string& w) { r->BrakingValue = floatFrom(v, w); }},
        {"DownforceValue", [&](const json& v, const std::string& w) { r->DownforceValue = floatFrom(v, w); }},
        {"SuspentionValue",
         [&](const json& v, const std::string& w) { r->SuspentionValue = floatFrom(v, w); }},
        {"HandlingValue", [&](const json& v, const std::string& w) { r->HandlingValue = floatFrom(v, w); }},
        {"Price", [&](const json& v, const std::string& w) { r->Price = intFrom(v, w); }},
        {"VehicleLocked",
         [&](const json& v, const std::string& w) {
             if (!v.is_boolean()) throw BadJson{w + " must be true or false"};
             r->VehicleLocked = v.get<bool>();
         }},
        {"UpgradeNo", [&](const json& v, const std::string& w) { r->UpgradeNo = intFrom(v, w); }},
        {"UpgradePrice", [&](const json& v, const std::string& w) { r->UpgradePrice = intFrom(v, w); }},
    };
    // Unknown keys are looked for before missing ones, so "Prise" typed for "Price" is reported by
    // its misspelt name and not as a lacking Price.
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        for (const Field& f : fields) known |= key == f.name;
        if (!known) throw BadJson{at + " has an unknown field \"" + key + "\""};
    }
    for (const Field& f : fields) {
        const auto it = j.find(f.name);
        if (it == j.end()) throw BadJson{at + " lacks " + f.name};
        // The label names both place and field, as in "entry 2 Price must be a 32-bit integer".
        f.set(*it, at + " " + f.name);
    }
    return r;
}

// Messages go to err and only JSON to out, so the output can be piped. A damaged file is just
// reported here, not set aside as the garage does.
int dump(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    const VehicleLoad load = loadVehicleFile(file);
    if (load.status == VehicleLoad::Status::NotFound) {
        err << "vehicles: " << file.string() << ": no such file\n";
        return 1;
    }
    if (load.status == VehicleLoad::Status::Error) {
        err << "vehicles: " << load.error << "\n";
        return 1;
    }
    json arr = json::array();
    for (const auto& r : load.records) arr.push_back(r ? recordJson(*r) : json());
    // By default, a name that is not valid UTF-8 would make this throw; replacing the bad bytes
    // lets the rest of the file be shown.
    out << arr.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    return 0;
}

int write(const std::filesystem::path& jsonFile, const std::filesystem::path& file, std::ostream& err) {
    std::ifstream in(jsonFile, std::ios::binary);
    if (!in) {
        err << "vehicles: cannot open " << jsonFile.string() << "\n";
        return 1;
    }
    VehicleArray records;
    try {
        const json j = json::parse(in);
        if (!j.is_array()) throw BadJson{"the top level must be an array"};
        // Entries are counted from 0 in messages. The first bad one ends the loop by exception,
        // before the target file is touched.
        for (std::size_t i = 0; i < j.size(); ++i) records.push_back(recordFrom(j[i], i));
    } catch (const BadJson& e) {
        err << "vehicles: " << jsonFile.string() << ": " << e.why << "\n";
        return 1;
    } catch (const json::exception& e) {
        err << "vehicles: " << jsonFile.string() << ": " << e.what() << "\n";
        return 1;
    }
    if (const auto failed = saveVehicleFile(file, records)) {
        err << "vehicles: " << *failed << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Returns 0 on success, 1 when a file or its content fails, and 2 for arguments that fit no form.
// Only dump has a default path; write needs both, so the garage's own file is never replaced
// without being named.
int runVehiclesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "dump" && args.size() <= 2) {
        return dump(args.size() == 2 ? std::filesystem::path(args[1]) : vehicleFilePath(), out, err);
    }
    if (args.size() == 3 && args[0] == "write") return write(args[1], args[2], err);
    err << "vehicles: bad arguments (see tightspot vehicles --help)\n";
    return 2;
}

}  // namespace ts
