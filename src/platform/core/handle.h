#pragma once
// Generational handles: a delayed call, routine, tween or reference holds one instead of a raw
// pointer, so it quietly does nothing once its target is gone.
#include <cstdint>
#include <vector>

namespace ts {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 is never issued: a default handle is null
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(Handle, Handle) = default;
};

class Handled;

// Process-wide table; the game is single-threaded.
class HandleTable {
  public:
    static Handle add(Handled* target);
    static void remove(Handle h);
    static Handled* get(Handle h) {
        auto& slots = instance().slots_;
        if (h.index >= slots.size()) return nullptr;
        const Slot& s = slots[h.index];
        return s.generation == h.generation ? s.target : nullptr;
    }

  private:
    struct Slot {
        uint32_t generation = 0;
        Handled* target = nullptr;
    };
    static HandleTable& instance();
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// Base of everything a handle can name (scene objects and components).
class Handled {
  public:
    Handled() : handle_(HandleTable::add(this)) {}
    Handled(const Handled&) : handle_(HandleTable::add(this)) {}
    Handled& operator=(const Handled&) { return *this; }
    virtual ~Handled() { HandleTable::remove(handle_); }
    Handle handle() const { return handle_; }

  private:
    Handle handle_;
};

// A weak, typed reference. Null when never set or when its target has been destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : handle_(p ? static_cast<const Handled*>(p)->handle() : Handle{}) {}
    T* get() const { return static_cast<T*>(HandleTable::get(handle_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    Handle handle() const { return handle_; }
    void reset() { handle_ = {}; }

  private:
    Handle handle_;
};

}  // namespace ts
