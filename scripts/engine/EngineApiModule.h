// The compiled core of the script API in the engine assembly "VororEngine.dll".
#pragma once

namespace ScriptRuntime
{
class ModuleBuilder;
}

// Defines the API's classes in the module being built. The assembly's one
// definer calls it, so that every class of "VororEngine.dll" lives in one image.
void DefineEngineApi(ScriptRuntime::ModuleBuilder& m);

// Registers the engine calls and "VororEngine.dll" with DefineEngineApi as its
// one definer. Every program that runs scripts calls it before the script
// runtime starts (the scripting bridge's classes are part of the assembly).
void RegisterEngineApiModule();
