#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/SceneManager/LockFreeBlockQueue.h"
#include "Runtime/SceneManager/PreloadManager.h"

class Object;
struct LoadProgress;

// An object's pending GPU upload: whatever identifies it to the upload manager.
struct UploadFence
{
    uint64_t words[2];
};

// What the loading operations ask of the asynchronous upload manager; the
// texture module fills it. Absent, nothing waits for an upload.
struct UploadFenceHooks
{
    // True with the fence of an object whose upload is pending.
    bool (*getFence)(Object& object, UploadFence& fence);
    bool (*hasPassed)(const UploadFence& fence);
};
// Answers the hooks in force before.
const UploadFenceHooks* SetUploadFenceHooks(const UploadFenceHooks* hooks);

// Loads objects through the persistent manager on the loading thread and hands
// those that need main-thread work (textures, clips, meshes and pending
// uploads) over through two queues that the main thread drains a few at a
// time within its budget, while the loading thread keeps going.
class LoadOperation : public PreloadManagerOperation
{
public:
    // The loading thread's per-object callback; user data is the operation.
    static void QueueLoadedObject(Object* object, void* operation);

protected:
    explicit LoadOperation(std::vector<int32_t> objectIDs = {});
    void RunOnLoadingThread() override;
    bool IntegrateWithinBudget(int budgetMilliseconds) override;
    void FinishOnMainThread() override;

    // A progress record reporting into this operation's progress, with the queueing callback.
    void PrepareProgress(LoadProgress& progress, int32_t total);
    // Every object the persistent manager read and still holds goes to the ID queue.
    void QueueThreadedObjects();

    struct FenceEntry
    {
        UploadFence fence;
        int32_t instanceID;
        int32_t padding;
    };
    std::vector<int32_t> m_ObjectIDs;
    LockFreeBlockQueue m_FenceQueue;
    LockFreeBlockQueue m_IDQueue;
    // Scratch for the loading thread's progress target.
    float m_LoadProgress = 0.f;
};
