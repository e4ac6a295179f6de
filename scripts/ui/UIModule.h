#pragma once

namespace ScriptRuntime { class ModuleBuilder; }

// Registers "VororEngine.UI.dll" (after the engine API module it references).
void RegisterUIModule();

namespace VororEngine::UI
{
// Each layer defines its own classes; the module's definer calls them in
// dependency order.
void DefineUICore(ScriptRuntime::ModuleBuilder& m);
void DefineUIGraphics(ScriptRuntime::ModuleBuilder& m);
void DefineUILayout(ScriptRuntime::ModuleBuilder& m);
void DefineUIWidgets(ScriptRuntime::ModuleBuilder& m);
void DefineUISelectables(ScriptRuntime::ModuleBuilder& m);
}

namespace VororEngine::EventSystems
{
void DefineEventSystem(ScriptRuntime::ModuleBuilder& m);
}
