/*
 * Fills component and record fields from JSON through registered descriptions, collecting located
 * error messages instead of stopping at the first. readObject matches each key to a field and
 * calls its reader, which leads to the codecs; the path pushed and popped around each nested read
 * tells the messages where they are. Event targets are only noted during reading and are filled in
 * by resolveAll once the objects exist, so the structures being read must not move in between. The
 * registry behind the lookups owns the type descriptions and indexes them by name and by C++ type.
 */
#include "platform/data/reflect.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>

#include "platform/core/log.h"

namespace ts {

const char* argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None:
            return "nothing";
        case ArgKind::Bool:
            return "a bool";
        case ArgKind::Int:
            return "an int";
        case ArgKind::Float:
            return "a float";
        case ArgKind::String:
            return "a string";
    }
    return "?";
}

// Whole and fractional numbers get different words because integer fields refuse any number stored
// as floating point: 2.0 in such a field reports "expected a whole number, got a number".
std::string jsonTypeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "a whole number";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unknown value";
    }
}

// ---- LoadContext --------------------------------------------------------------------------------

std::string LoadContext::where() const {
    // While references are being resolved, the path members no longer describe the reference at
    // hand, so the place saved with it takes precedence.
    if (overrideWhere) return *overrideWhere;
    std::string w = file;
    if (!objectPath.empty()) w += ": " + objectPath;
    if (!component.empty()) w += ": component " + component;
    if (!fieldPath.empty()) {
        w += ": field '";
        for (size_t i = 0; i < fieldPath.size(); ++i) {
            // Array indices are stored as parts that already carry brackets, so they join without
            // a dot: "calls", "[2]", "arg" becomes calls[2].arg.
            if (i && fieldPath[i][0] != '[') w += ".";
            w += fieldPath[i];
        }
        w += "'";
    }
    return w;
}

// Only records the message; nothing is thrown, so a reader has to return by itself after calling
// this.
void LoadContext::error(const std::string& what) {
    errors.push_back(where() + ": " + what);
}

void LoadContext::defer(std::string id, std::function<void(SceneObject*)> resolve) {
    // The place is turned into text now, because the field path will have been popped by the time
    // the resolver runs.
    fixups_.push_back({std::move(id), where(), std::move(resolve)});
}

void LoadContext::resolveAll(const std::unordered_map<std::string, SceneObject*>& ids) {
    // The list is moved out first so that a resolver may call defer without disturbing this loop;
    // anything it adds waits for another call to resolveAll.
    auto fixups = std::move(fixups_);
    fixups_.clear();
    for (auto& f : fixups) {
        // Points into the local list, so it must be cleared again before that list goes away.
        overrideWhere = &f.where;
        auto it = ids.find(f.id);
        // An id that is not in the map still reaches its resolver, as null, and the resolver
        // reports it in its own words.
        f.resolve(it == ids.end() ? nullptr : it->second);
        overrideWhere = nullptr;
    }
}

// A name is known only within its own kind. Messages go straight into the list, since each use
// carries the place where it was written and error() would add the current one.
void LoadContext::checkNames() {
    for (auto& u : uses_) {
        auto it = defined_.find(u.kind);
        if (it != defined_.end() && it->second.count(u.name)) continue;
        errors.push_back(u.where + ": unknown " + u.kind + " '" + u.name + "'");
    }
    uses_.clear();
}

// ---- codecs -------------------------------------------------------------------------------------

std::optional<long long> wholeNumber(const Json& v) {
    // The unsigned case has to come first: the library also counts unsigned values as integers,
    // and reading 9223372036854775808 as a long long would wrap to a negative number instead of
    // being refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    return std::nullopt;
}

std::optional<float> floatNumber(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // Converting a double beyond a float's range is undefined, and infinities poison the physics.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    // Only values that are too large are refused: 1e39 gives no result, while 1e-50 passes and
    // rounds to 0.
    return static_cast<float>(d);
}

// `out` is written only on success. The enum codec passes in the field's current value and stores
// the result back, so a refused entry leaves the field as it was.
void readEnum(long long& out, std::type_index type, const Json& v, LoadContext& ctx) {
    const EnumType* e = ComponentRegistry::global().findEnum(type);
    if (v.is_string()) {
        if (!e) return ctx.error("this enumeration has no names registered; write its number");
        const auto value = e->valueOf(v.get<std::string>());
        if (!value)
            return ctx.error("'" + v.get<std::string>() + "' is not a member of " + e->name + " (" +
                             e->list() + ")");
        out = *value;
        return;
    }
    if (!v.is_number_integer())
        return ctx.error("expected a member name" +
                         (e ? " of " + e->name + " (" + e->list() + ")" : std::string()) + ", got " +
                         jsonTypeName(v));
    const auto n = wholeNumber(v);
    // With registered names a number must equal one of the members, so for members 0 and 4 the
    // number 3 is refused. Without names, whatever fits an int is accepted.
    if (!n ||
        (e ? !e->nameOf(*n) : (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())))
        return ctx.error("number " + v.dump() + " is no member" +
                         (e ? " of " + e->name + " (" + e->list() + ")" : std::string()));
    out = *n;
}

// Where two members share a value, the one registered first is returned. The pointer refers into
// `values`, so it must not be kept across a change to that list.
const std::string* EnumType::nameOf(long long value) const {
    for (auto& [n, v] : values)
        if (v == value) return &n;
    return nullptr;
}

std::optional<long long> EnumType::valueOf(std::string_view member) const {
    for (auto& [n, v] : values)
        if (n == member) return v;
    return std::nullopt;
}

std::string EnumType::list() const {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        // The last separator differs: two members give "A or B", three give "A, B or C".
        if (i) out += i + 1 == values.size() ? " or " : ", ";
        out += values[i].first;
    }
    return out;
}

void FieldCodec<std::string>::read(std::string& out, const Json& v, LoadContext& ctx) {
    // Null is accepted as an empty string; other non-string types leave the old text in place.
    if (v.is_null()) {
        out.clear();
        return;
    }
    if (!v.is_string()) return ctx.error("expected a string, got " + jsonTypeName(v));
    out = v.get<std::string>();
}

void FieldCodec<glm::quat>::read(glm::quat& out, const Json& v, LoadContext& ctx) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        return ctx.error("expected [x, y, z] degrees or an [x, y, z, w] quaternion, got " + jsonTypeName(v));
    // Components are gathered here first, so an error halfway leaves `out` untouched.
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        const auto n = floatNumber(v[i]);
        // floatNumber gives no result both for a non-number and for one out of range, so the type
        // is tested separately to choose the right message.
        if (!v[i].is_number()) return ctx.error("expected numbers in the rotation");
        if (!n) return ctx.error("number " + v[i].dump() + " out of range");
        f[i] = *n;
    }
    // A zero-length quaternion has no direction to keep, so it is refused before it reaches
    // normalize. Other lengths are accepted: [0, 0, 0, 2] becomes [0, 0, 0, 1].
    if (v.size() == 4 && f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0)
        return ctx.error("a quaternion of all zeros is no rotation");
    // Three values are Euler angles in degrees: [0, 90, 0] becomes a quarter turn about y, with w
    // and y both about 0.707. With four, the file puts w last but the glm constructor takes it
    // first, hence the reordering.
    if (v.size() == 3)
        out = glm::quat(glm::radians(glm::vec3(f[0], f[1], f[2])));
    else
        out = glm::normalize(glm::quat(f[3], f[0], f[1], f[2]));
}

void readEventCalls(std::vector<EventCall>& calls, const Json& v, LoadContext& ctx, ArgKind dynamicArg) {
    if (!v.is_array()) return ctx.error("expected an array of calls, got " + jsonTypeName(v));
    calls.clear();
    // Sized once, before the loop, because the deferred resolvers keep pointers into these
    // elements; growing or replacing the vector before resolveAll would leave them dangling. A
    // refused entry keeps its default-constructed slot, so indices still match the file.
    calls.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Every way out of this iteration, including each `continue`, must pop this part again, or
        // later messages would name the wrong place.
        ctx.fieldPath.push_back(std::string("[").append(std::to_string(i)).append("]"));
        const Json& c = v[i];
        if (!c.is_object() || !c.contains("target") || !c.contains("component") || !c.contains("method") ||
            !c["target"].is_string() || !c["component"].is_string() || !c["method"].is_string()) {
            ctx.error("a call needs \"target\", \"component\" and \"method\" strings");
            ctx.fieldPath.pop_back();
            continue;
        }
        const std::string comp = c["component"].get<std::string>();
        const std::string method = c["method"].get<std::string>();
        const ComponentType* type = ComponentRegistry::global().find(comp);
        if (!type) {
            ctx.error("unknown component '" + comp + "'");
            ctx.fieldPath.pop_back();
            continue;
        }
        const MethodDesc* m = type->findMethod(method);
        if (!m) {
            ctx.error("component " + comp + " has no method '" + method + "'");
            ctx.fieldPath.pop_back();
            continue;
        }
        EventCall& call = calls[i];
        call.method = m;
        if (c.contains("arg")) {
            const Json& a = c["arg"];
            call.useFixed = true;
            switch (m->arg) {
                case ArgKind::None:
                    ctx.error("method '" + method + "' takes no argument");
                    break;
                case ArgKind::Bool:
                    if (a.is_boolean())
                        call.fixed = a.get<bool>();
                    else
                        ctx.error("method '" + method + "' takes a bool");
                    break;
                case ArgKind::Int:
                    // wholeNumber only ensures that the value fits a long long, so the int range
                    // is checked before narrowing: 3000000000 is reported, not wrapped.
                    if (const auto n = wholeNumber(a);
                        n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
                        call.fixed = static_cast<int>(*n);
                    else
                        ctx.error("method '" + method + "' takes an int");
                    break;
                case ArgKind::Float:
                    if (const auto f = floatNumber(a))
                        call.fixed = *f;
                    else
                        ctx.error("method '" + method + "' takes a float");
                    break;
                case ArgKind::String:
                    if (a.is_string())
                        call.fixed = a.get<std::string>();
                    else
                        ctx.error("method '" + method + "' takes a string");
                    break;
            }
        } else if (m->arg != ArgKind::None && m->arg != dynamicArg) {
            // Without a fixed argument, the method's parameter must be of the kind the event
            // passes. An int method on a float event therefore needs an "arg", while a method that
            // takes nothing fits any event.
            ctx.error("method '" + method + "' takes " + argKindName(m->arg) + " but the event passes " +
                      argKindName(dynamicArg) + "; give it an \"arg\"");
        }
        Ref<Component>* slot = &call.target;
        const std::type_index want = type->type;
        // The target may be defined later in the file, so the lookup waits. The resolver holds
        // `ctx` by reference and the slot by address, and both must live until resolveAll has run.
        ctx.defer(c["target"].get<std::string>(), [slot, &ctx, want, comp](SceneObject* target) {
            if (!target) return ctx.error("dangling reference in a call to " + comp);
            for (auto& owned : target->components()) {
                const Component& candidate = *owned;  // typeid of a plain reference: no call inside it
                // The match is on the exact dynamic type, so a component derived from the named
                // one does not count. If the object has several of that type, the first is taken.
                if (std::type_index(typeid(candidate)) == want) {
                    *slot = owned.get();
                    return;
                }
            }
            ctx.error("object " + target->path() + " has no component " + comp);
        });
        ctx.fieldPath.pop_back();
    }
}

// ---- types --------------------------------------------------------------------------------------

const FieldDesc* RecordType::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// Fields the JSON does not mention keep their present values, and an unknown key is reported
// without stopping the rest. `owner` must be the address of the object as its registered type,
// because the field readers cast it straight back from void*.
void RecordType::readObject(void* owner, const Json& value, LoadContext& ctx) const {
    if (!value.is_object())
        return ctx.error("expected an object of " + name + ", got " + jsonTypeName(value));
    for (auto& [key, v] : value.items()) {
        const FieldDesc* f = findField(key);
        if (!f) {
            ctx.fieldPath.push_back(key);
            ctx.error("unknown field of " + name);
            ctx.fieldPath.pop_back();
            continue;
        }
        ctx.fieldPath.push_back(key);
        f->read(owner, v, ctx);
        ctx.fieldPath.pop_back();
    }
}

const MethodDesc* ComponentType::findMethod(std::string_view n) const {
    auto it = methods.find(n);
    return it == methods.end() ? nullptr : &it->second;
}

ComponentRegistry& ComponentRegistry::global() {
    // Built on first use, so registration code can run during static initialisation without
    // depending on the order of source files.
    static ComponentRegistry reg;
    return reg;
}

void ComponentRegistry::reportDuplicate(const std::string& name) {
    programmingError("component or record type '" + name + "' registered twice");
}

void ComponentRegistry::insert(std::unique_ptr<ComponentType> type) {
    // Both the name and the C++ type must be new. On a clash the first registration stays in the
    // maps, and the builder fills in an entry that lookups do not reach.
    if (byName_.count(type->name) || byType_.count(type->type)) {
        reportDuplicate(type->name);
        types_.push_back(std::move(type));  // kept alive for the builder, never found
        return;
    }
    // The maps hold plain pointers and must be filled before the move below empties `type`. The
    // objects sit on the heap, so these pointers and the builder's reference survive growth of the
    // vector.
    byName_[type->name] = type.get();
    byType_[type->type] = type.get();
    types_.push_back(std::move(type));
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const EnumType* ComponentRegistry::findEnum(std::type_index t) const {
    auto it = enums_.find(t);
    return it == enums_.end() ? nullptr : it->second.get();
}

std::vector<const RecordType*> ComponentRegistry::records() const {
    // The order follows an unordered map, so callers that need a stable listing have to sort it.
    std::vector<const RecordType*> out;
    for (auto& [t, r] : records_) out.push_back(r.get());
    return out;
}

const RecordType* ComponentRegistry::findRecord(std::type_index t) const {
    auto it = records_.find(t);
    return it == records_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::names() const {
    // Names come out sorted, as the map keeps them, and a refused duplicate adds no second entry.
    std::vector<std::string> out;
    for (auto& [n, t] : byName_) out.push_back(n);
    return out;
}

}  // namespace ts
