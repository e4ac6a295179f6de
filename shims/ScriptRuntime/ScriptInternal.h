// State shared by the runtime's own source files.
#pragma once

#include "shims/ScriptRuntime/ScriptMetadata.h"

#include <mutex>

namespace ScriptRuntime
{
struct Domain
{
    std::string name;
    uint32_t unhandledExceptionHandlers = 0; // strong handle of the handler chain, 0 for none
};

// Classes the runtime itself uses, looked up once when corlib is built.
struct CorlibClasses
{
    Class* object = nullptr;
    Class* valueType = nullptr;
    Class* enumClass = nullptr;
    Class* string = nullptr;
    Class* array = nullptr;
    Class* runtimeType = nullptr;
    Class* delegate = nullptr;
    Class* exception = nullptr;
};

namespace Internal
{
// Guards images, classes and lazily made metadata (array classes, type objects).
std::recursive_mutex& MetadataMutex();
const CorlibClasses& Corlib();
void DefineCorlib(ModuleBuilder& module);
void DefineRuntimeType(ModuleBuilder& module);
void SetCorlibClasses(const CorlibClasses& classes);
// System.Reflection, System.Diagnostics, System.Guid and the non-generic stack.
void DefineClassLibrary(ModuleBuilder& module);
// Hashtable, ArrayList, their interfaces and DateTime.
void DefineClassicCollections(ModuleBuilder& module);
// The methods entered through Invoke on this thread, innermost first.
void CollectInvokeFrames(std::vector<const Method*>& out);
uint32_t Generation();

// Heap.
Object* Allocate(Class* klass, size_t size);
void RegisterStaticRoots(Class* klass);
void ResetHeap();       // frees every object, handle and root (Shutdown)
void SetMainThread();   // the caller becomes the main thread
} // namespace Internal
} // namespace ScriptRuntime
