// The start of a test over live engine objects: the engine calls, the
// scripting bridge on the one engine assembly, and the tag manager.
#pragma once

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Math/EngineServices.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

inline void StartLiveBindings()
{
    RegisterScriptInternalCalls();
    StartScripting();
    // No player loads the managers here: the tag manager goes into its table slot by hand.
    constexpr int kTagManagerSlot = 2;
    if (GetTagManagerPtr() == nullptr)
        SetManagerInTable(kTagManagerSlot, Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}
