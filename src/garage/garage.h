#pragma once
namespace ts {
// Registers the garage's components: selection, details, unlock, upgrade, paint and the texture
// dressers.
void registerGarageComponents();
}  // namespace ts
