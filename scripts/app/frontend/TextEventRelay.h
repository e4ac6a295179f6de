// TextEventRelay turns a command text (the in-game screen's exit command, the
// online controller's leave) into an action: the listeners the scene wired to
// its event when there are any, else one of two operations of the UI hub.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineEvents.h"

namespace Kavrim
{
// An engine event with one text argument, nothing added.
struct StringEvent : VororEngine::VororEventTyped
{
    static StringEvent* New();
    void Constructor();
};

struct TextEventRelay : VororEngine::ScriptBehaviour
{
    bool useFirstHubOperation;
    StringEvent* onText;
    ScriptRuntime::Object* hub; // an IUiHub
    ScriptRuntime::String* lastText;

    void Constructor();
    void Raise(ScriptRuntime::String* text);
    // The hub's fifth operation (useFirst) or its ninth (counted from 0), with the last text.
    void RunFallback(bool useFirst);
};

void DefineTextEventRelay(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
