// One queued analytics event: its JSON line, where a kind-3 event goes, and
// how urgently it must reach the disk. Shared between the analytics client
// and the event store's worker, so it is reference counted.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/String.h"

namespace VororEngine
{
namespace CloudWebService
{
class DataProducer;

enum CloudEventDispatchFlags : uint32_t
{
    kCloudEventSendNow = 1u << 0,  // close the group and send at once
    kCloudEventStoreNow = 1u << 1, // write the group to disk at once
};

enum CloudEventKind : int32_t
{
    kCloudEventDefault = 0,
    kCloudEventDefaultToo = 1,
    kCloudEventLine = 2,
    kCloudEventCustomUrl = 3,
};

struct CloudEventRecord
{
    core::string text;
    core::string customUrl;
    uint32_t dispatchFlags = 0;
    DataProducer* owner = nullptr;
    int32_t kind = 0;
    std::atomic<int32_t> referenceCount{1};

    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};
} // namespace CloudWebService
} // namespace VororEngine
