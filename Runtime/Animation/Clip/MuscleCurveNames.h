#pragma once

// The 161 built-in muscle curves of a clip (the entries of a muscle
// constant's index table): root motion, root, goals, body and finger muscles
// and translation degrees of freedom, found by the CRC-32 of their names.

#include <cstdint>

namespace animation
{
enum
{
    kMuscleCurveCount = 161,
    // Entries up to this one move the whole body (motion and root transforms).
    kLastRootMuscleCurve = 13,
};

// The name of built-in curve `index`; null past the table.
const char* GetMuscleCurveName(uint32_t index);
// The built-in index whose name has this CRC-32, -1 when none. The table is
// built on first use.
int32_t FindMuscleCurveIndex(uint32_t id);
// The module's start-up builds the table then; it lives until the process
// ends, so the shutdown's release has nothing to free.
void InitMuscleCurveNames();
void ReleaseMuscleCurveNames();
} // namespace animation
