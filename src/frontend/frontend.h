#pragma once
// Registers the splash, the selection hub and its panels.

namespace ts {

void registerFrontendComponents();

}  // namespace ts
