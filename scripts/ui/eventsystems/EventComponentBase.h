// The base the event system's components derive from: the UI component base
// of the core layer once it is in; until then the engine's script component,
// with the same activity test.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::EventSystems
{
bool IsActiveAndEnabled(Behaviour* behaviour);

struct UiComponentBaseEs : ScriptBehaviour
{
    bool IsLive() { return IsActiveAndEnabled(this); }
};
} // namespace VororEngine::EventSystems
