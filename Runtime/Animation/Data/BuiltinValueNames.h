#pragma once

// The 103 built-in value names of the animation graph with their IDs (the
// CRC-32 of each name), computed once on first use, so code can ask for the ID
// of a built-in name by its index.

#include <cstdint>

namespace animation
{
enum
{
    kBuiltinValueNameCount = 103,
    kGravityWeightValueName = 43,
};

struct BuiltinValueName
{
    uint32_t id;
    const char* name;
};

// The table of kBuiltinValueNameCount entries, built by the first call (from
// any thread).
const BuiltinValueName* GetBuiltinValueNameTable();
// The ID of entry `index`; 0 (no value) for an index past the table.
uint32_t GetBuiltinValueNameID(uint32_t index);
} // namespace animation
