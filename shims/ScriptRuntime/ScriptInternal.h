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
    // Generic definitions every dictionary and hash set call checks against.
    Class* dictionary = nullptr;
    Class* hashSet = nullptr;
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
// System.Text.Encoding, System.IO.MemoryStream, System.Uri and Regex (ScriptText.h).
void DefineEncoding(ModuleBuilder& module);
void DefineMemoryStream(ModuleBuilder& module);
void DefineUri(ModuleBuilder& module);
void DefineRegex(ModuleBuilder& module);
// Hashtable, ArrayList, their interfaces and DateTime.
void DefineClassicCollections(ModuleBuilder& module);
// The methods entered through Invoke on this thread, innermost first.
void CollectInvokeFrames(std::vector<const Method*>& out);
uint32_t Generation();

// UTF-8 with U+FFFD for malformed sequences; UTF-16 with U+FFFD for lone surrogates.
std::u16string Utf8ToUtf16(const char* s, size_t n);
std::string Utf16ToUtf8(std::u16string_view s);
// The code point at i (a pair moves i to its second unit); U+FFFD for a lone surrogate.
uint32_t NextCodePoint(std::u16string_view s, size_t& i);

// Heap.
Object* Allocate(Class* klass, size_t size);
void RegisterStaticRoots(Class* klass);
void ResetHeap();       // frees every object, handle and root (Shutdown)
void SetMainThread();   // the caller becomes the main thread
} // namespace Internal
} // namespace ScriptRuntime
