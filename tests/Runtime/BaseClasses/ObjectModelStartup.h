#pragma once

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

// The object model's part of engine start, once per test program: classes
// registered and numbered, messages numbered, modules and classes initialised,
// message handlers resolved. `registerClasses` adds test classes before the
// numbering; `registerHandlers` runs where class initialise callbacks register
// their message handlers.
inline void StartObjectModel(void (*registerHandlers)() = nullptr, void (*registerClasses)() = nullptr)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // The runtime's first step: the allocators, and the main thread's temporary stack.
    GetMemoryManager().InitializeIfNeeded();
    Object::StaticInitialize();
    RegisterAllClasses();
    if (registerClasses)
        registerClasses();
    TypeRegistry::InitializeAllTypes();
    GetMessageHandler().Initialize(TypeOf<Object>());
    RegisterAllModules();
    InitializeModules();
    TypeRegistry::CallInitializeClass();
    if (registerHandlers)
        registerHandlers();
    TypeRegistry::CallPostInitializeClass();
    GetMessageHandler().ResolveCallbacks();
    // The handler tables the classes registered go with the program.
    std::atexit([] { GetMessageHandler().Cleanup(); });
}
