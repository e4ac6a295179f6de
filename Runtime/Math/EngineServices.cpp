/*
 * Keeps a zero-initialised table of manager pointers; out-of-range indices read as null and are
 * ignored on write.
 */
#include "Runtime/Math/EngineServices.h"

namespace
{
    void* s_Managers[kManagerCount];
}

void* GetManagerFromTable(int index)
{
    return index >= 0 && index < kManagerCount ? s_Managers[index] : nullptr;
}

void SetManagerInTable(int index, void* manager)
{
    if (index >= 0 && index < kManagerCount)
        s_Managers[index] = manager;
}

