#include "Runtime/SceneManager/LoadOperation.h"

#include <chrono>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
const UploadFenceHooks* gUploadFenceHooks = nullptr;
const uint32_t kEntriesPerFirstBlock = 1024;

bool NeedsMainThreadIntegration(const Object& object)
{
    static const char* const kTypes[] = { "Texture", "AnimationClip", "Mesh" };
    for (const char* name : kTypes)
        if (const TypeRecord* type = TypeRegistry::FindTypeByName(name))
            if (object.IsDerivedFrom(type))
                return true;
    return false;
}

// Integrates queued objects until the budget is used; false when one cannot be yet.
template <class Entry, class Ready>
bool DrainWithinBudget(LockFreeBlockQueue& queue, std::chrono::steady_clock::time_point start, int budget, Ready ready)
{
    PersistentManager& pm = GetPersistentManager();
    while (std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() < budget)
    {
        const Entry* entry = static_cast<const Entry*>(queue.Peek(sizeof(Entry)));
        if (entry == nullptr)
            break;
        if (!ready(*entry) || !pm.GetIntegrationMutex().TryLock())
            return false;
        pm.IntegrateThreadedObject(entry->instanceID); // unlocks the integration mutex
        queue.Pop(sizeof(Entry));
    }
    return true;
}

struct IDEntry
{
    int32_t instanceID;
};
}

const UploadFenceHooks* SetUploadFenceHooks(const UploadFenceHooks* hooks)
{
    const UploadFenceHooks* previous = gUploadFenceHooks;
    gUploadFenceHooks = hooks;
    return previous;
}

LoadOperation::LoadOperation(std::vector<int32_t> objectIDs)
    : m_ObjectIDs(std::move(objectIDs))
    , m_FenceQueue(kEntriesPerFirstBlock * sizeof(FenceEntry))
    , m_IDQueue(kEntriesPerFirstBlock * sizeof(int32_t))
{
}

void LoadOperation::QueueLoadedObject(Object* object, void* user)
{
    if (object == nullptr)
        return;
    LoadOperation& op = *static_cast<LoadOperation*>(user);
    FenceEntry entry{};
    if (gUploadFenceHooks && gUploadFenceHooks->getFence && gUploadFenceHooks->getFence(*object, entry.fence))
    {
        entry.instanceID = object->GetInstanceID();
        op.m_FenceQueue.Push(&entry, sizeof(entry));
    }
    else if (NeedsMainThreadIntegration(*object))
    {
        const int32_t id = object->GetInstanceID();
        op.m_IDQueue.Push(&id, sizeof(id));
    }
    op.SetProgress(op.m_LoadProgress);
}

void LoadOperation::PrepareProgress(LoadProgress& progress, int32_t total)
{
    m_LoadProgress = 0.f;
    progress.progressTarget = &m_LoadProgress;
    progress.scale = 0.9f;
    progress.total = total;
    progress.loaded = 0;
    progress.callbacks.clear();
    progress.callbacks.emplace_back(&LoadOperation::QueueLoadedObject, this);
}

void LoadOperation::QueueThreadedObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    GetPersistentManager().QueueThreadedObjectsForIntegration(ids);
    for (int32_t id : ids)
        m_IDQueue.Push(&id, sizeof(id));
}

void LoadOperation::RunOnLoadingThread()
{
    LoadProgress progress;
    PrepareProgress(progress, int32_t(m_ObjectIDs.size()));
    GetPersistentManager().LoadObjectsThreaded(m_ObjectIDs.data(), m_ObjectIDs.size(), progress);
    QueueThreadedObjects();
    std::vector<int32_t>().swap(m_ObjectIDs);
    SetProgress(1.f);
}

bool LoadOperation::IntegrateWithinBudget(int budgetMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    const UploadFenceHooks* hooks = gUploadFenceHooks;
    if (!DrainWithinBudget<FenceEntry>(m_FenceQueue, start, budgetMilliseconds,
            [hooks](const FenceEntry& e) { return !hooks || !hooks->hasPassed || hooks->hasPassed(e.fence); }))
        return false;
    if (!DrainWithinBudget<IDEntry>(m_IDQueue, start, budgetMilliseconds, [](const IDEntry&) { return true; }))
        return false;
    return m_FenceQueue.Peek(sizeof(FenceEntry)) == nullptr && m_IDQueue.Peek(sizeof(int32_t)) == nullptr;
}

void LoadOperation::FinishOnMainThread()
{
    m_FenceQueue.FreeAll();
    m_IDQueue.FreeAll();
}
