#pragma once
// Methods callable by name (delayed calls, scene events) and the events that UI controls raise.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/handle.h"

namespace ts {

class Component;

enum class ArgKind { None, Bool, Int, Float, String };
using Arg = std::variant<std::monostate, bool, int, float, std::string>;
const char* argKindName(ArgKind k);

struct MethodDesc {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const Arg&)> call;
};

template <class A>
constexpr ArgKind argKindOf() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, int>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ArgKind::Float;
    else if constexpr (std::is_same_v<D, std::string>)
        return ArgKind::String;
    else
        static_assert(sizeof(A) == 0, "methods take no argument or one bool, int, float or string");
}

template <class T>
MethodDesc makeMethod(std::string name, void (T::*fn)()) {
    MethodDesc d;
    d.name = std::move(name);
    d.call = [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); };
    return d;
}

template <class T, class A>
MethodDesc makeMethod(std::string name, void (T::*fn)(A)) {
    using V = std::decay_t<A>;
    MethodDesc d;
    d.name = std::move(name);
    d.arg = argKindOf<V>();
    d.call = [fn](Component& c, const Arg& a) {
        if (auto* v = std::get_if<V>(&a))
            (static_cast<T&>(c).*fn)(*v);
        else
            (static_cast<T&>(c).*fn)(V{});
    };
    return d;
}

// One call wired in scene data: a component and a method; `fixed` is the argument written in the
// data (when the method takes one and the event passes none, or the data chose a constant).
struct EventCall {
    Ref<Component> target;
    const MethodDesc* method = nullptr;
    bool useFixed = false;
    Arg fixed;
};

// An event with persistent calls from scene data plus listeners added at run time.
// Listeners may be added or removed while the event is being raised; changes apply to the next raise.
template <class... A>
class Event {
    static_assert(sizeof...(A) <= 1);

  public:
    using Listener = std::function<void(A...)>;

    static constexpr ArgKind argKind() {
        if constexpr (sizeof...(A) == 0)
            return ArgKind::None;
        else
            return argKindOf<A...>();
    }

    int AddListener(Listener fn) {
        listeners_.push_back({++nextId_, std::move(fn)});
        return nextId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    // Runtime listeners only; calls wired in the scene data stay, as in the editor-made wiring.
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    void Invoke(A... args) {
        const auto calls = calls_;
        for (const auto& c : calls) {
            Component* target = c.target.get();
            if (!target || !c.method) continue;
            if (c.useFixed) {
                c.method->call(*target, c.fixed);
            } else if constexpr (sizeof...(A) == 1) {
                c.method->call(*target, Arg{args...});
            } else {
                c.method->call(*target, Arg{});
            }
        }
        const auto listeners = listeners_;
        for (const auto& l : listeners) l.fn(args...);
    }

    std::vector<EventCall>& calls() { return calls_; }
    const std::vector<EventCall>& calls() const { return calls_; }

  private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<EventCall> calls_;
    std::vector<Entry> listeners_;
    int nextId_ = 0;
};

}  // namespace ts
