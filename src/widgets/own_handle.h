#pragma once
// A tween or routine handle that a copied component must not inherit: a copy made by instantiate
// would otherwise kill or stop the original's animation.
namespace ts {

template <class H>
struct OwnHandle {
    H h{};
    OwnHandle() = default;
    OwnHandle(const OwnHandle&) {}
    OwnHandle& operator=(const OwnHandle&) { return *this; }
};

}  // namespace ts
