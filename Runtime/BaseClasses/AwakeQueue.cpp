/*
 * Sorts objects into buckets by class and then awakes them bucket by bucket, so that objects of
 * one kind are ready before those of a later bucket. Add records each object's pointer and
 * instance ID; RegisterObjects uses the pointers, while both awake methods look the objects up
 * again by ID and skip those that are gone. AwakeAll orders each bucket by ID, whereas
 * AwakeWithMode keeps insertion order except for script behaviours, which follow their execution
 * order. Awake code must not add to the queue being walked, since a growing bucket would
 * invalidate the loop.
 */
#include "Runtime/BaseClasses/AwakeQueue.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"

namespace Voror
{
namespace
{
    // Shared by all queues. While it is null, every behaviour has order 0.
    AwakeQueue::ExecutionOrderFunction s_ExecutionOrder = nullptr;

    int ExecutionOrderOf(Object* object)
    {
        return s_ExecutionOrder != nullptr && object->Is<ScriptBehaviour>() ? s_ExecutionOrder(object) : 0;
    }

    bool Exactly(const TypeRecord* type, const TypeRecord* other) { return type == other; }
}

void AwakeQueue::SetExecutionOrderFunction(ExecutionOrderFunction function)
{
    s_ExecutionOrder = function;
}

AwakeQueue::AwakeQueue(MemLabel label) : m_Buckets(MakeBuckets(label, std::make_index_sequence<kBucketCount>()))
{
}

// The first matching test wins, so narrow classes must come before broad ones: a Collider2D gets
// 11 only because it is tested before the general component case, 12. An exact test does not catch
// derived classes, which go on to the tests below it. Buckets 6, 10 and 14 are never chosen.
int AwakeQueue::BucketOf(const TypeRecord* type)
{
    if (type->IsDerivedFrom(TypeOf<Transform>()))
        return 2;
    if (Exactly(type, TypeOf<ScriptBehaviour>()))
        return 15;
    if (Exactly(type, TypeOf<GameObject>()))
        return 1;
    if (Exactly(type, TypeOf<Animator>()))
        return 13;
    if (Exactly(type, TypeOf<Rigidbody>()) || Exactly(type, TypeOf<Rigidbody2D>()))
        return 9;
    if (type->IsDerivedFrom(TypeOf<Collider2D>()))
        return 11;
    if (Exactly(type, TypeOf<UI::Canvas>()))
        return 8;
    if (type->IsDerivedFrom(TypeOf<Voror::Component>()))
        return 12;
    if (type->IsDerivedFrom(TypeOf<GameManager>()))
        return 0;
    if (Exactly(type, TypeOf<Material>()))
        return 5;
    if (Exactly(type, TypeOf<Shader>()))
        return 4;
    if (type->IsDerivedFrom(TypeOf<Texture>()))
        return 3;
    return 7;
}

// The ID is copied here, so the object must already have its final one.
void AwakeQueue::Add(Object& object)
{
    const TypeRecord* type = object.GetType();
    m_Buckets[BucketOf(type)].push_back(Item{ &object, object.GetInstanceID(), object.GetFlagWord(), type });
}

// Each bucket from 1 up gets room for the full count, however the objects divide among them.
// Bucket 0 grows on demand.
void AwakeQueue::Reserve(size_t count)
{
    for (int i = 1; i < kBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

// Dereferences the stored pointers, so every queued object must still be alive. The registry is
// locked once for the whole queue.
void AwakeQueue::RegisterObjects()
{
    Object::LockRegistry();
    for (auto& bucket : m_Buckets)
        for (Item& item : bucket)
            Object::CacheTypeIndexAndRegister(item.object);
    Object::UnlockRegistry();
}

void AwakeQueue::AwakeAll()
{
    for (int b = 0; b < kBucketCount; ++b)
    {
        dynamic_array<Item>& bucket = m_Buckets[b];
        // Sorts in place, so AppendInstanceIDs gives this order afterwards. Script behaviours are
        // sorted by ID here too, whatever their execution order.
        std::stable_sort(bucket.begin(), bucket.end(), [](const Item& a, const Item& c) { return a.instanceID < c.instanceID; });
        uint32_t saved = 0;
        // Message sending is disabled while game objects awake. The previous restrictions are put
        // back afterwards, not cleared, so those set by a caller survive.
        if (b == 1)
            saved = SetExecutionRestrictions(kDisableSendMessage);
        for (const Item& item : bucket)
            if (Object* object = Object::IDToPointer(item.instanceID))
                object->Awake(kAwakeFromLoad);
        if (b == 1)
            SetExecutionRestrictions(saved);
    }
}

void AwakeQueue::AwakeWithMode(int awakeMode, bool checkConsistency)
{
    // Game objects and transforms are all checked before anything awakes; every other bucket is
    // checked just before its own turn.
    if (checkConsistency)
        for (int b = 1; b <= 2; ++b)
            for (const Item& item : m_Buckets[b])
                if (Object* object = Object::IDToPointer(item.instanceID))
                    object->CheckConsistency();
    for (int b = 0; b < kBucketCount; ++b)
    {
        dynamic_array<Item>& bucket = m_Buckets[b];
        if (bucket.empty())
            continue;
        if (b == 15)
        {
            // The order is read through the instance ID: an earlier bucket's
            // Awake may have destroyed a queued behaviour.
            struct Keyed
            {
                int order;
                Item item;
            };
            dynamic_array<Keyed> keyed(kMemTempAlloc);
            keyed.reserve(bucket.size());
            for (const Item& item : bucket)
            {
                Object* object = Object::IDToPointer(item.instanceID);
                // A destroyed object keeps its place with order 0; the awake loop below skips it.
                keyed.push_back(Keyed{ object != nullptr ? ExecutionOrderOf(object) : 0, item });
            }
            std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& c) {
                // Lower orders come first, and equal orders run from the highest ID down. Items
                // with (order, ID) of (0, 10), (-5, 30) and (0, 20) awake as 30, 20, 10.
                return a.order != c.order ? a.order < c.order : a.item.instanceID > c.item.instanceID;
            });
            for (size_t i = 0; i < keyed.size(); ++i)
                bucket[i] = keyed[i].item;
        }
        if (checkConsistency && b != 1 && b != 2)
            for (const Item& item : bucket)
                if (Object* object = Object::IDToPointer(item.instanceID))
                    object->CheckConsistency();
        for (const Item& item : bucket)
            if (Object* object = Object::IDToPointer(item.instanceID))
                object->Awake(awakeMode);
    }
}

void AwakeQueue::Clear()
{
    for (auto& bucket : m_Buckets)
    {
        bucket.clear();
        // Gives the memory back as well, so room made by Reserve is lost.
        bucket.shrink_to_fit();
    }
}

void AwakeQueue::AppendInstanceIDs(dynamic_array<int32_t>& out) const
{
    for (const auto& bucket : m_Buckets)
        for (const Item& item : bucket)
            out.push_back(item.instanceID);
}
}
