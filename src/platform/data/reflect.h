#pragma once
// Component registry with field reflection. Each component type is registered once at start-up:
//
//   reg.add<Dialogue>("Dialogue")
//       .field("HideTransition", &Dialogue::HideTransition)
//       .method("ShowDialogue", &Dialogue::ShowDialogue);
//
// Scene data sets fields by these names; scene events and delayed calls name these methods.
#include <functional>
#include <glm/glm.hpp>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace ts {

using Json = nlohmann::json;
class Scene;

// What scene loading knows while it reads one file: where it is (for messages) and the
// references still to resolve once every object exists.
class LoadContext {
  public:
    std::string file;
    std::string objectPath;
    std::string component;
    std::vector<std::string> fieldPath;
    std::vector<std::string> errors;

    void error(const std::string& what);
    std::string where() const;

    // Called after all objects exist; the resolver gets the object named by id (or null).
    void defer(std::string id, std::function<void(SceneObject* target)> resolve);
    void resolveAll(const std::unordered_map<std::string, SceneObject*>& ids);

    // Names a file must define before it may use them (materials): uses are checked once the
    // whole file is read, so a definition may come after its first use.
    void defineName(const std::string& kind, const std::string& name) { defined_[kind].insert(name); }
    void useName(const std::string& kind, const std::string& name) { uses_.push_back({kind, name, where()}); }
    void checkNames();

    // Changes to what outlives the scene (the shared materials) wait until the whole file is
    // accepted, so a refused file changes nothing.
    void onAccepted(std::function<void()> apply) { accepted_.push_back(std::move(apply)); }
    void commit() {
        for (auto& f : accepted_) f();
        accepted_.clear();
    }

  private:
    struct Fixup {
        std::string id;
        std::string where;
        std::function<void(SceneObject*)> resolve;
    };
    std::vector<Fixup> fixups_;
    struct NameUse {
        std::string kind, name, where;
    };
    std::map<std::string, std::set<std::string>, std::less<>> defined_;
    std::vector<NameUse> uses_;
    std::vector<std::function<void()>> accepted_;
    std::string resolvingWhere_;
    friend struct RefResolveScope;

  public:
    // While resolving, error() reports the place where the reference was written.
    const std::string* overrideWhere = nullptr;
};

// Reads one field value from JSON. Specialised per type below; any other class must be registered
// with ComponentRegistry::record() and reads as an object, field by field.
template <class T, class Enable = void>
struct FieldCodec {
    static void read(T& out, const Json& v, LoadContext& ctx);
    static void remap(T& rec, const std::function<Handled*(Handled*)>& map);
};

struct FieldDesc {
    std::string name;
    std::function<void(void* owner, const Json& value, LoadContext& ctx)> read;
    // Re-points references after an instantiate: map returns the copy of a referenced target, or null.
    std::function<void(void* owner, const std::function<Handled*(Handled*)>& map)> remap;
    std::optional<std::type_index> enumType;  // set for enumeration fields, which read by name
};

// The names of an enumeration's members, so scene data can write "Center" rather than 4.
struct EnumType {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
    const std::string* nameOf(long long value) const;
    std::optional<long long> valueOf(std::string_view member) const;
    std::string list() const;  // "A, B or C"
};

struct RecordType {
    std::string name;
    std::vector<FieldDesc> fields;
    const FieldDesc* findField(std::string_view n) const;
    void readObject(void* owner, const Json& value, LoadContext& ctx) const;
};

struct ComponentType : RecordType {
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    // The address fields are read at: the component as its own type.
    void* (*self)(Component*) = nullptr;
    uint8_t ticks = kAllTicks;  // the per-step calls the type overrides
    std::map<std::string, MethodDesc, std::less<>> methods;
    // Checks a loaded component once every reference is resolved; errors refuse the scene.
    std::function<void(Component&, LoadContext&)> validate;
    const MethodDesc* findMethod(std::string_view n) const;
};

class ComponentRegistry {
  public:
    static ComponentRegistry& global();

    template <class T>
    class Builder {
      public:
        Builder(ComponentRegistry& reg, ComponentType& type) : reg_(reg), type_(type) {}
        // Members of a base class are fine: `F B::*` converts to `F T::*`.
        template <class F, class B>
        Builder& field(std::string name, F B::*member) {
            static_assert(std::is_base_of_v<B, T>);
            addField<T, F>(type_, std::move(name), static_cast<F T::*>(member));
            return *this;
        }
        Builder& validate(std::function<void(T&, LoadContext&)> fn) {
            type_.validate = [fn = std::move(fn)](Component& c, LoadContext& ctx) {
                fn(static_cast<T&>(c), ctx);
            };
            return *this;
        }
        template <class B, class... A>
        Builder& method(std::string name, void (B::*fn)(A...)) {
            static_assert(std::is_base_of_v<B, T>);
            type_.methods[name] = makeMethod<B>(name, fn);
            return *this;
        }

      private:
        ComponentRegistry& reg_;
        ComponentType& type_;
    };

    template <class T>
    Builder<T> add(std::string name) {
        auto type = std::make_unique<ComponentType>();
        type->name = name;
        type->type = typeid(T);
        type->self = [](Component* c) -> void* { return static_cast<T*>(c); };
        type->ticks = ticksOf<T>();
        if constexpr (std::is_default_constructible_v<T>) {
            type->create = [] { return std::make_unique<T>(); };
        }
        if constexpr (std::is_copy_constructible_v<T>) {
            type->clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
        }
        ComponentType& ref = *type;
        insert(std::move(type));
        return Builder<T>(*this, ref);
    }

    // Plain records used as field values (for example a vehicle's stats).
    template <class T>
    class RecordBuilder {
      public:
        explicit RecordBuilder(RecordType& t) : type_(t) {}
        template <class F>
        RecordBuilder& field(std::string name, F T::*member) {
            addField<T, F>(type_, std::move(name), member);
            return *this;
        }

      private:
        RecordType& type_;
    };
    template <class T>
    RecordBuilder<T> record(std::string name) {
        auto& slot = records_[typeid(T)];
        if (slot) reportDuplicate(name);
        slot = std::make_unique<RecordType>();
        slot->name = std::move(name);
        return RecordBuilder<T>(*slot);
    }
    const RecordType* findRecord(std::type_index t) const;

    // Enumerations are registered with their members' names once, beside their component.
    template <class E>
    void enumeration(std::string name, std::initializer_list<std::pair<const char*, E>> members) {
        static_assert(std::is_enum_v<E>);
        auto& slot = enums_[typeid(E)];
        if (slot) reportDuplicate(name);
        slot = std::make_unique<EnumType>();
        slot->name = std::move(name);
        for (auto& [n, v] : members) slot->values.emplace_back(n, static_cast<long long>(v));
    }
    const EnumType* findEnum(std::type_index t) const;
    const std::vector<std::unique_ptr<ComponentType>>& types() const { return types_; }
    std::vector<const RecordType*> records() const;

    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(std::type_index type) const;
    std::vector<std::string> names() const;

  private:
    template <class Owner, class F>
    static void addField(RecordType& type, std::string name, F Owner::*member) {
        FieldDesc d;
        d.name = std::move(name);
        d.read = [member](void* owner, const Json& v, LoadContext& ctx) {
            FieldCodec<F>::read(static_cast<Owner*>(owner)->*member, v, ctx);
        };
        d.remap = [member](void* owner, const std::function<Handled*(Handled*)>& map) {
            FieldCodec<F>::remap(static_cast<Owner*>(owner)->*member, map);
        };
        if constexpr (std::is_enum_v<F>) d.enumType = std::type_index(typeid(F));
        type.fields.push_back(std::move(d));
    }
    void insert(std::unique_ptr<ComponentType> type);
    static void reportDuplicate(const std::string& name);

    std::vector<std::unique_ptr<ComponentType>> types_;
    std::map<std::string, ComponentType*, std::less<>> byName_;
    std::unordered_map<std::type_index, ComponentType*> byType_;
    std::unordered_map<std::type_index, std::unique_ptr<RecordType>> records_;
    std::unordered_map<std::type_index, std::unique_ptr<EnumType>> enums_;
};

// ---- codecs -------------------------------------------------------------------------------------

std::string jsonTypeName(const Json& v);

// A JSON number as a whole number, when it is one that fits a long long.
std::optional<long long> wholeNumber(const Json& v);
// A JSON number as a float, when it is finite and within a float's range.
std::optional<float> floatNumber(const Json& v);
void readEnum(long long& out, std::type_index type, const Json& v, LoadContext& ctx);

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static void read(T& out, const Json& v, LoadContext& ctx) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.is_boolean()) return ctx.error("expected true or false, got " + jsonTypeName(v));
            out = v.get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            long long n = static_cast<long long>(out);
            readEnum(n, typeid(T), v, ctx);
            out = static_cast<T>(n);
        } else if constexpr (std::is_integral_v<T>) {
            if (!v.is_number_integer()) return ctx.error("expected a whole number, got " + jsonTypeName(v));
            const auto n = wholeNumber(v);
            if (!n || *n < static_cast<long long>(std::numeric_limits<T>::min()) ||
                *n > static_cast<long long>(std::numeric_limits<T>::max()))
                return ctx.error("number " + v.dump() + " out of range");
            out = static_cast<T>(*n);
        } else {
            if (!v.is_number()) return ctx.error("expected a number, got " + jsonTypeName(v));
            const auto f = floatNumber(v);
            if (!f) return ctx.error("number " + v.dump() + " out of range");
            out = static_cast<T>(*f);
        }
    }
    static void remap(T&, const std::function<Handled*(Handled*)>&) {}
};

template <>
struct FieldCodec<std::string> {
    static void read(std::string& out, const Json& v, LoadContext& ctx);
    static void remap(std::string&, const std::function<Handled*(Handled*)>&) {}
};

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static void read(V& out, const Json& v, LoadContext& ctx) {
        if (!v.is_array() || v.size() != N)
            return ctx.error("expected an array of " + std::to_string(N) + " numbers, got " +
                             jsonTypeName(v));
        V read{};
        for (int i = 0; i < N; ++i) {
            if (!v[i].is_number()) return ctx.error("expected numbers in the array");
            const auto f = floatNumber(v[i]);
            if (!f) return ctx.error("number " + v[i].dump() + " out of range");
            read[i] = *f;
        }
        out = read;
    }
    static void remap(V&, const std::function<Handled*(Handled*)>&) {}
};

template <>
struct FieldCodec<glm::quat> {
    // [x, y, z] Euler degrees or [x, y, z, w] quaternion.
    static void read(glm::quat& out, const Json& v, LoadContext& ctx);
    static void remap(glm::quat&, const std::function<Handled*(Handled*)>&) {}
};

// References name another object by its id; a component reference takes that object's component of
// the field's type.
template <class T>
struct FieldCodec<Ref<T>> {
    static void read(Ref<T>& out, const Json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        if (!v.is_string()) return ctx.error("expected an object id, got " + jsonTypeName(v));
        Ref<T>* slot = &out;
        ctx.defer(v.get<std::string>(), [slot, &ctx, id = v.get<std::string>()](SceneObject* target) {
            if (!target) return ctx.error("dangling reference to '" + id + "'");
            if constexpr (std::is_same_v<T, SceneObject>) {
                *slot = target;
            } else {
                T* c = target->GetComponent<T>();
                if (!c) return ctx.error("object '" + id + "' has no component of the referenced type");
                *slot = c;
            }
        });
    }
    static void remap(Ref<T>& ref, const std::function<Handled*(Handled*)>& map) {
        if (T* p = ref.get())
            if (Handled* copy = map(p)) ref = static_cast<T*>(copy);
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void read(std::vector<T>& out, const Json& v, LoadContext& ctx) {
        if (!v.is_array()) return ctx.error("expected an array, got " + jsonTypeName(v));
        out.clear();
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            ctx.fieldPath.push_back(std::string("[").append(std::to_string(i)).append("]"));
            FieldCodec<T>::read(out[i], v[i], ctx);
            ctx.fieldPath.pop_back();
        }
    }
    static void remap(std::vector<T>& vec, const std::function<Handled*(Handled*)>& map) {
        for (auto& e : vec) FieldCodec<T>::remap(e, map);
    }
};

template <class... A>
struct FieldCodec<Event<A...>> {
    static void read(Event<A...>& out, const Json& v, LoadContext& ctx) {
        readEventCalls(out.calls(), v, ctx, Event<A...>::argKind());
    }
    static void remap(Event<A...>& ev, const std::function<Handled*(Handled*)>& map) {
        for (auto& call : ev.calls()) FieldCodec<Ref<Component>>::remap(call.target, map);
    }
};
void readEventCalls(std::vector<EventCall>& calls, const Json& v, LoadContext& ctx, ArgKind dynamicArg);

template <class T, class E>
void FieldCodec<T, E>::read(T& out, const Json& v, LoadContext& ctx) {
    const RecordType* rt = ComponentRegistry::global().findRecord(typeid(T));
    if (!rt) return ctx.error("record type is not registered");
    rt->readObject(&out, v, ctx);
}
template <class T, class E>
void FieldCodec<T, E>::remap(T& rec, const std::function<Handled*(Handled*)>& map) {
    if (const RecordType* rt = ComponentRegistry::global().findRecord(typeid(T)))
        for (auto& f : rt->fields) f.remap(&rec, map);
}

template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    static void read(std::shared_ptr<T>& out, const Json& v, LoadContext& ctx) {
        if (v.is_null()) {
            out.reset();
            return;
        }
        if (!out) out = std::make_shared<T>();
        FieldCodec<T>::read(*out, v, ctx);
    }
    static void remap(std::shared_ptr<T>& p, const std::function<Handled*(Handled*)>& map) {
        if (p) FieldCodec<T>::remap(*p, map);
    }
};

}  // namespace ts
