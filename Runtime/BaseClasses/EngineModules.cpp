/*
 * Holds the interface slots of the optional modules and runs their initialise and cleanup
 * functions. SetModuleCallbacks fills a table, RegisterAllModules puts one small function per
 * table entry into the callback lists, and InitializeModules and CleanupModules invoke those
 * lists.
 */
#include "Runtime/BaseClasses/EngineModules.h"
#include <utility>

#define VR_DEFINE_MODULE_SLOT(Interface, Name)   \
    namespace                                   \
    {                                           \
        Interface* s_##Name = nullptr;          \
    }                                           \
    Interface* Get##Name() { return s_##Name; } \
    void Set##Name(Interface* module) { s_##Name = module; }
VR_MODULE_INTERFACE_SLOTS(VR_DEFINE_MODULE_SLOT)
#undef VR_DEFINE_MODULE_SLOT

namespace
{
    struct ModuleEntry
    {
        void (*initialize)();
        void (*cleanup)();
    };
    ModuleEntry s_Modules[kEngineModuleCount];

    // The index is a template argument because the list takes a function without parameters. The
    // table is read when the function is invoked, and a null entry does nothing.
    template<int Index>
    void InitializeModule()
    {
        if (s_Modules[Index].initialize)
            s_Modules[Index].initialize();
    }
    template<int Index>
    void CleanupModule()
    {
        if (s_Modules[Index].cleanup)
            s_Modules[Index].cleanup();
    }
    template<int... Index>
    void RegisterModules(ModuleCallbacks& callbacks, std::integer_sequence<int, Index...>)
    {
        (callbacks.initialize.Register(&InitializeModule<Index>), ...);
        (callbacks.cleanup.Register(&CleanupModule<Index>), ...);
    }
}

// A function-local static is built on the first call, so it is ready even during static
// initialisation.
ModuleCallbacks& GetModuleCallbacks()
{
    static ModuleCallbacks callbacks;
    return callbacks;
}

// Replaces both callbacks of the module at once; an index outside 0 to kEngineModuleCount - 1 is
// ignored.
void SetModuleCallbacks(EngineModule module, void (*initialize)(), void (*cleanup)())
{
    if (module >= 0 && module < kEngineModuleCount)
        s_Modules[module] = ModuleEntry{ initialize, cleanup };
}

void RegisterAllModules()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (callbacks.registered)
        return;
    callbacks.registered = true;
    // The comma folds expand left to right, so modules are appended in enum order, to both lists
    // alike.
    RegisterModules(callbacks, std::make_integer_sequence<int, kEngineModuleCount>());
}

void InitializeModules()
{
    GetModuleCallbacks().initialize.Invoke();
}

void CleanupModules()
{
    GetModuleCallbacks().cleanup.Invoke();
}
