#pragma once
namespace ts {
// Registers every component type of the engine and the game, once.
void registerAllComponents();
}  // namespace ts
