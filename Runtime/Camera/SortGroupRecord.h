// What the render loop sorts a sort group's renderers by: the group's world
// position as the centre of stand-in bounds (extents 1) and its packed key.
#pragma once

#include <cstdint>
#include "Runtime/Math/Bounds.h"

struct SortGroupRecord
{
    AABB bounds;
    uint32_t sortingKey;
};
// Plain data, so cameras copy the records as one block.
static_assert(sizeof(SortGroupRecord) == 28, "a sort record is 28 bytes");
