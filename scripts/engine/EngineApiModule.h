// The compiled core of the script API in the engine assembly "VororEngine.dll".
#pragma once

namespace ScriptRuntime
{
class ModuleBuilder;
}

// Defines the API's classes in the module being built. The assembly's one
// definer calls it, so that every class of "VororEngine.dll" lives in one image.
void DefineEngineApi(ScriptRuntime::ModuleBuilder& m);

// Registers "VororEngine.dll" with DefineEngineApi as its definer (programs
// and tests that need only the API, without the scripting bridge's classes).
void RegisterEngineApiModule();
