#pragma once

// The legacy animation tests' world with the scripting bridge: a listener
// script records the animation events it receives.

#include "Runtime/Scripting/ScriptingMessages.h"
#include "scripts/engine/EngineSmallTypes.h"
#include "tests/Runtime/Animation/Legacy/LegacyObjectSupport.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

namespace legacytest
{
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

struct EventRecorder : VororEngine::ScriptBehaviour
{
    void OnStep(ScriptRuntime::String* value) { Events().push_back(ScriptRuntime::StringToUtf8(value)); }
};

inline void DefineLegacyScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<EventRecorder>("LegacyAnimationTests", "EventRecorder")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&EventRecorder::OnStep>("OnStep", { "value" });
}

inline void StartLegacyTests()
{
    StartScriptingWith([] { ScriptRuntime::RegisterModule("LegacyAnimationTests.dll", &DefineLegacyScripts); },
        { "VororEngine.dll", "LegacyAnimationTests.dll" });
    StartLegacyObjects();
}

// The fixture of the tests that need the scripting bridge.
class LegacyFixture : public LegacyObjectFixture
{
protected:
    void SetUp() override
    {
        StartLegacyTests();
        Events().clear();
    }
};
} // namespace legacytest
