#pragma once

#include <cstddef>
#include <cstdint>

// CityHash64 as published in CityHash 1.1, unseeded.
uint64_t CityHash64(const void* data, size_t length);
