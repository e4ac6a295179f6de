// xxHash32 with the engine's one seed: session folder names, binding names
// and other names that must read the same on every run hash through here.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kEngineNameHashSeed = 0x8F37154Bu;

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed = kEngineNameHashSeed);
