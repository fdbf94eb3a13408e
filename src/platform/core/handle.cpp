/*
 * Hands out slot numbers paired with a generation and recycles freed slots, so an old handle to a
 * reused slot fails the generation comparison.
 */
#include "platform/core/handle.h"

namespace ts {

HandleTable& HandleTable::instance() {
    static HandleTable table;
    return table;
}

Handle HandleTable::add(Handled* target) {
    auto& t = instance();
    uint32_t index;
    if (!t.free_.empty()) {
        index = t.free_.back();
        t.free_.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots_.size());
        t.slots_.push_back({});
    }
    Slot& s = t.slots_[index];
    // The first add to a slot gives generation 1, removal makes it 2 and the next add issues 3.
    if (++s.generation == 0) s.generation = 1;
    s.target = target;
    return {index, s.generation};
}

void HandleTable::remove(Handle h) {
    auto& t = instance();
    if (h.index >= t.slots_.size() || t.slots_[h.index].generation != h.generation) return;
    Slot& s = t.slots_[h.index];
    s.target = nullptr;
    if (++s.generation == 0) s.generation = 1;  // stale handles stop matching at once
    t.free_.push_back(h.index);
}

}  // namespace ts
