#include "Runtime/Core/GlobalCallbacks.h"

// Constant-initialised: every list is empty before any code runs.
static GlobalCallbacks gGlobalCallbacks;

GlobalCallbacks& GlobalCallbacks::Get()
{
    return gGlobalCallbacks;
}

// Every named position lies below the log-message list.
GlobalCallbacks::List& GlobalCallbacks::operator[](GlobalCallbackList position)
{
    const int index = position;
    return index < kFirstRendererList ? lists0To38[index] : rendererLists[index - kFirstRendererList];
}
