// Every engine call as a method of its script class, under its call name and
// signature, so that what finds script methods by name (persistent calls,
// messages, reflection) finds the engine's calls too. The methods are
// generated from Runtime/Export/EngineCalls.txt (EngineCallMethods.cpp in the
// build); a method of the same signature that a class defines by hand
// replaces the generated one.
#pragma once

#include <initializer_list>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineAnimation.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineParticles.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace EngineCallMethods
{
// Adds the engine calls to the classes the module has defined (after all of them).
void Define(ScriptRuntime::ModuleBuilder& m);

// Each enumeration the calls pass as a 32-bit integer ("Ns.Name" or
// "Ns.Outer/Inner") that the module does not define, as an enumeration over
// System.Int32 without named values. A name whose namespace is a class (a
// nested type spelled with a dot) is left to that class.
void DefineIntegerEnums(ScriptRuntime::ModuleBuilder& m, const char* const* names, size_t count);

// The class of a call, or null when the module has no such class or lacks
// one of the call's parameter or result types.
ScriptRuntime::Class* OwnerOf(ScriptRuntime::ModuleBuilder& m, const char* className, std::initializer_list<const char*> types,
                              const char* result);
void Describe(ScriptRuntime::ClassBuilder<ScriptRuntime::Object>& method, std::initializer_list<const char*> types, const char* result);

// Adds the call's method (an instance method when `kReceiver`: F takes the receiver first).
template <auto F, bool kReceiver>
void AddMethod(ScriptRuntime::ModuleBuilder& m, const char* className, const char* name, std::initializer_list<const char*> types,
               const char* result)
{
    ScriptRuntime::Class* k = OwnerOf(m, className, types, result);
    if (k == nullptr)
        return;
    ScriptRuntime::ClassBuilder<ScriptRuntime::Object> b(m, k);
    if constexpr (kReceiver)
        Describe(b.ReceiverMethod<F>(name), types, result);
    else
        Describe(b.Method<F>(name), types, result);
}
} // namespace EngineCallMethods
