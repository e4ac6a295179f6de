// Random numbers for scripts: each call steps the process's one generator.
#include "EngineBindings.h"
#include "Runtime/Math/Random.h"

namespace
{
// 1 / 8388607 as a float: the low 23 bits scale onto [0, 1] with both ends reachable.
constexpr float kUnitScale = 1.0f / 8388607.0f;

float NextUnitFloat()
{
    return float(GetGlobalRand().Next() & 0x7FFFFFu) * kUnitScale;
}
} // namespace

namespace EngineBinding
{
float Random_get_value()
{
    return NextUnitFloat();
}

float Random_Range(float min, float max)
{
    const float f = NextUnitFloat();
    return f * min + (1.0f - f) * max;
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    // Differences and remainders in unsigned 32-bit arithmetic, as the range may span the whole int32 line.
    const uint32_t w = GetGlobalRand().Next();
    if (min < max)
        return int32_t(uint32_t(min) + w % (uint32_t(max) - uint32_t(min)));
    return int32_t(uint32_t(min) - w % (uint32_t(min) - uint32_t(max)));
}
} // namespace EngineBinding
