#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/DynamicArray.h"

// Deletes objects in batches: the main thread unregisters them (from then on no
// instance ID reaches them), and the "BatchDeleteObjects" thread, while it runs,
// runs their destructors and frees them; without it they are freed at once.
class BatchDelete
{
public:
    enum { kMaxBatch = 256 };
    explicit BatchDelete(int capacity);
    ~BatchDelete() { Commit(); }
    BatchDelete(const BatchDelete&) = delete;
    BatchDelete& operator=(const BatchDelete&) = delete;

    // A persistent object is made unpersistent first; a full batch is committed.
    void Add(Object* object);
    // Unregisters the batch under the registry lock and hands it to the thread.
    void Commit();
    int GetCommittedBatches() const { return m_CommittedBatches; }

private:
    // A game object with its components fits inline; larger batches take the heap.
    enum { kInlineObjects = 16 };
    Object* m_Inline[kInlineObjects];
    dynamic_array<Object*> m_Objects{ m_Inline, kInlineObjects, kMemTempAlloc };
    int m_CommittedBatches = 0;
};

// Deletes the objects of these IDs in batches of at most 256; unknown IDs are skipped.
void BatchDeleteObjects(const int32_t* instanceIDs, int count);

// Destructors run on the thread, so a class's main-thread work (lists, tables,
// the device) belongs in its CleanupBeforeDestroy, which runs at unregistering.
void CreateBatchDeleteThread();
// Waits until every committed batch was deleted, then stops the thread.
void DestroyBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// Main thread: waits until the thread deleted everything committed so far.
void WaitForBatchDeletes();
