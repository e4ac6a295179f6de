#pragma once

namespace ScriptRuntime { class ModuleBuilder; }

// Registers "KavrimApp.dll" and the kits it references ("SceneContainer.dll",
// "TweenKit.dll"), after the engine API and UI modules.
void RegisterAppModule();

namespace Kavrim
{
inline constexpr const char* kAppAssembly = "KavrimApp.dll";
// App classes sit in the global namespace, under the names the app's scenes use.
inline constexpr const char* kAppNamespace = "";

// The module's definer: every subsystem's classes in dependency order.
void DefineAppModule(ScriptRuntime::ModuleBuilder& m);

// Each subsystem defines its own classes (folders platform, framework, menus, frontend, online, services).
void DefinePlatformServices(ScriptRuntime::ModuleBuilder& m);
void DefineUIFramework(ScriptRuntime::ModuleBuilder& m);
void DefineMenus(ScriptRuntime::ModuleBuilder& m);
void DefineFrontEnd(ScriptRuntime::ModuleBuilder& m);
void DefineOnline(ScriptRuntime::ModuleBuilder& m);
void DefineServices(ScriptRuntime::ModuleBuilder& m);
void DefineInput(ScriptRuntime::ModuleBuilder& m);
// The video player wrapper (before the framework, whose screens find it), and
// the video screens and touch helpers (after it).
void DefineVideo(ScriptRuntime::ModuleBuilder& m);
void DefineVideoScreens(ScriptRuntime::ModuleBuilder& m);
// The in-game menu, the save-slot screen and its flows, the game-event popups
// and the leaderboards: after the rest, whose classes they derive from.
void DefineGameMenus(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
