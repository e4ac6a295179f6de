#include "Runtime/Core/GlobalCallbacks.h"

// Constant-initialised: every list is empty before any code runs.
static GlobalCallbacks gGlobalCallbacks;

GlobalCallbacks& GlobalCallbacks::Get()
{
    return gGlobalCallbacks;
}
