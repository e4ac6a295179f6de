/*
 * Hands the script runtime a callback that defines the UI module: it references the engine
 * assembly first, then adds the event system and the UI layers.
 */
#include "UIModule.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
void Define(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    VororEngine::EventSystems::DefineEventSystem(m);
    VororEngine::UI::DefineUICore(m);
    VororEngine::UI::DefineUIGraphics(m);
    VororEngine::UI::DefineUILayout(m);
    VororEngine::UI::DefineUIWidgets(m);
    VororEngine::UI::DefineUISelectables(m);
}
}

void RegisterUIModule()
{
    ScriptRuntime::RegisterModule("VororEngine.UI.dll", &Define);
}
