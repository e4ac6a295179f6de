/*
 * Fills and guards the table that holds one manager per slot. InitializeClasses has to run before
 * loading: it looks up the type expected in each slot, and both loading functions check against
 * it. They read a manager from the stored file at the local ID one above its slot, and return a
 * text that is empty on success. SetManagerInTable also registers a callback on the manager, so
 * that a destroyed one leaves the table by itself.
 */
#include "Runtime/Misc/GameManager.h"

#include <cstdio>
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Math/EngineServices.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
    static_assert(int(kManagerTableCount) <= int(kManagerCount), "the object model's table holds every slot");
    const TypeRecord* s_Expected[kManagerTableCount] = {};

    // Indexed by slot number, so the order has to match ManagerTableIndex; a swapped pair would
    // make loading check against the wrong class.
    const char* const kClassNames[kManagerTableCount] = {
        "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "ScriptRuntimeManager",
        "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings", "QualitySettings",
        "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshProjectSettings", "Physics2DSettings",
        "VororAdsManager", "ClusterInputManager", "RuntimeInitializeOnLoadManager", "CloudWebServicesManager",
        "VororAnalyticsManager", "VororConnectSettings", "CrashReportManager", "PerformanceReportingManager",
        "OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings"
    };

    GameManager* Slot(int index)
    {
        return static_cast<GameManager*>(GetManagerFromTable(index));
    }

    bool IsInTable(const Object* object)
    {
        for (int i = 0; i < kManagerTableCount; ++i)
            if (Slot(i) == object)
                return true;
        return false;
    }

    // A destroyed manager must not stay reachable through the table.
    void ClearSlotsOnDestroy(void*, Object* sender, int eventCode)
    {
        if (eventCode != kWillDestroyEvent)
            return;
        // The void pointer selects the other overload, not the one below that adds and removes
        // callbacks, so the sender's callback list is not changed from inside its own callback.
        for (int i = 0; i < kManagerTableCount; ++i)
            if (Slot(i) == sender)
                SetManagerInTable(i, static_cast<void*>(nullptr));
    }

    // Resolves the object of (path, localID); null unless it is an Object.
    Object* ResolveStored(const core::string& path, int64_t localID)
    {
        int32_t id = GetPersistentManager().GetInstanceIDForPath(path, localID);
        return PPtr<Object>(id).Resolve();
    }
}

GameManager* GetManagerFromTable(ManagerTableIndex index)
{
    return Slot(index);
}

// Returns the manager in the slot, or creates one, resets it and stores it. An unregistered type
// or a failed creation gives null and leaves the slot empty.
GameManager* GetOrProduceManagerInTable(ManagerTableIndex index, const TypeRecord* type)
{
    if (GameManager* manager = Slot(index))
        return manager;
    if (type == nullptr || !type->IsRegistered())
        return nullptr;
    auto* manager = static_cast<GameManager*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    SetManagerInTable(index, manager);
    return manager;
}

void SetManagerInTable(ManagerTableIndex index, GameManager* manager)
{
    GameManager* previous = Slot(index);
    // The slot is written before IsInTable looks, so previous counts as present only if another
    // slot still holds it, and its callback goes with its last slot. The HasEventCallback test
    // keeps a manager in two slots from being registered twice. A replaced manager is not
    // destroyed here.
    SetManagerInTable(int(index), static_cast<void*>(manager));
    if (previous != nullptr && previous != manager && !IsInTable(previous))
        previous->RemoveEventCallback(&ClearSlotsOnDestroy, nullptr);
    if (manager != nullptr && !manager->HasEventCallback(&ClearSlotsOnDestroy, nullptr))
        manager->AddEventCallback(&ClearSlotsOnDestroy, nullptr);
}

bool HasManagerInTable(ManagerTableIndex index)
{
    return Slot(index) != nullptr;
}

void ClearManagerTable()
{
    for (int i = 0; i < kManagerTableCount; ++i)
        SetManagerInTable(ManagerTableIndex(i), nullptr);
}

void GameManagerTable::InitializeClasses()
{
    for (int i = 0; i < kManagerTableCount; ++i)
        s_Expected[i] = TypeRegistry::FindTypeByName(kClassNames[i]);
}

const TypeRecord* GameManagerTable::GetExpectedType(ManagerTableIndex index)
{
    return s_Expected[index];
}

const char* GameManagerTable::GetClassName(ManagerTableIndex index)
{
    return kClassNames[index];
}

// Stops at the first manager that is missing or of the wrong class; slots filled before that stay
// filled. "BuildSettings", at position 10 in the name list, is read from local ID 11.
core::string LoadGlobalManagersNoGraphics(const core::string& path)
{
    static const ManagerTableIndex kOrder[] = { kPlayerSettingsIndex, kInputManagerIndex, kBuildSettingsIndex, kGraphicsSettingsIndex,
        kQualitySettingsIndex, kRuntimeInitializeOnLoadManagerIndex };
    for (ManagerTableIndex index : kOrder)
    {
        Object* object = ResolveStored(path, index + 1);
        const TypeRecord* expected = s_Expected[index];
        GameManager* manager = dynamic_object_cast<GameManager>(object);
        bool fits = manager != nullptr && expected != nullptr && manager->IsDerivedFrom(expected);
        // Stored before the check is acted on, so after a failure the slot holds null or the
        // manager that did not fit.
        SetManagerInTable(index, manager);
        if (!fits)
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
                                "editor and platform support versions.",
                kClassNames[index], index);
    }
    return core::string();
}

// Bit i of indexMask selects slot i: a mask of 5 selects slots 0 and 2 and leaves the others as
// they are. Unlike in LoadGlobalManagersNoGraphics, a missing or wrong manager empties its slot
// without an error; the errors returned here concern the preload file.
core::string LoadGlobalManagersGraphics(const core::string& path, const core::string& preloadPath, uint32_t indexMask)
{
    for (int i = 0; i < kGlobalManagerCount; ++i)
    {
        if ((indexMask & (1u << i)) == 0 || s_Expected[i] == nullptr)
            continue;
        // A manager of another class than its slot expects stays out of the slot.
        GameManager* manager = dynamic_object_cast<GameManager>(ResolveStored(path, i + 1));
        SetManagerInTable(ManagerTableIndex(i), manager != nullptr && manager->IsDerivedFrom(s_Expected[i]) ? manager : nullptr);
    }
    if (dynamic_object_cast<PreloadData>(ResolveStored(preloadPath, 1)) == nullptr)
        return core::string("PreloadData is missing. It should always be there.");
    // The preload data's asset list belongs to the preload manager, which is not
    // built yet; loading the whole file below reads every asset it could name.
    if (GetPersistentManager().LoadWholeFile(preloadPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

bool IsPlayMode()
{
    return true;
}

namespace
{
// Both hooks are null until SetGameManagerNetworkHooks is called, and the functions that use them
// do nothing while they are.
GameManagerNetworkHook s_NetworkUpdate = nullptr;
GameManagerNetworkHook s_NetworkQuit = nullptr;
}

// Replaces both hooks at once; passing null for one switches it off.
void SetGameManagerNetworkHooks(GameManagerNetworkHook update, GameManagerNetworkHook quit)
{
    s_NetworkUpdate = update;
    s_NetworkQuit = quit;
}

void GameManagerNetworkOnApplicationQuit(GameManager& manager)
{
    if (s_NetworkQuit != nullptr)
        s_NetworkQuit(manager);
}

void GameManagerNetworkUpdate(GameManager& manager)
{
    if (s_NetworkUpdate != nullptr)
        s_NetworkUpdate(manager);
}
