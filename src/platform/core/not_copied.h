#pragma once
// Run-time state of a component that a copy must not share. Scene::instantiate copies components with
// their copy constructors; a copy that took the original's body, simulation, emitter or tween would
// act on the original's, or free it twice. Wrapping that state in one NotCopied member keeps the
// implicit copy constructor right: the authored fields are copied, the copy's state starts from T{}.
// Assigning (or moving) keeps the target's own state, for the same reason.
namespace ts {

template <class T>
class NotCopied {
  public:
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied& operator=(const NotCopied&) { return *this; }

    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

  private:
    T value_{};
};

}  // namespace ts
