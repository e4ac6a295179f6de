#pragma once

// A module's table of the script classes and methods it looks up by name:
// filled on first use, then registered with the class caches so that every
// load of the script assemblies fills it anew and the runtime's clean-up
// frees it. `Fill` does the lookups into a fresh table.

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"

template<class Table, void (*Fill)(Table&)>
class ModuleScriptingClasses
{
public:
    static const Table& Get()
    {
        if (s_Table == nullptr)
        {
            Build();
            Scripting::RegisterClassCacheCallbacks(&Build, &Release);
        }
        return *s_Table;
    }
    // The table while it exists, else null (it is built on first use only).
    static const Table* Peek() { return s_Table; }

private:
    static void Build()
    {
        if (s_Table != nullptr)
            return;
        Table* table = new (kMemScriptManager, 16, "Runtime/Scripting/ModuleScriptingClasses", __LINE__) Table();
        Fill(*table);
        s_Table = table;
    }
    static void Release()
    {
        if (s_Table == nullptr)
            return;
        s_Table->~Table();
        FreeMemory(s_Table, kMemScriptManager);
        s_Table = nullptr;
    }

    static inline Table* s_Table = nullptr;
};
