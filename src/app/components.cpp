#include "app/components.h"

#include "platform/debug_log.h"
#include "platform/ui.h"

namespace ts {

void registerAllComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerUiComponents();
    registerDebugComponents();
}

}  // namespace ts
