/*
 * Exercises the object registry through a minimal test class: creation with and without a given
 * instance ID, lookup by ID and type, event callbacks, packed flags and destruction. The fixture
 * registers the class once per suite; the tests then create objects through Object::Produce and
 * destroy them again before they end. That clean-up matters because the registry and the ID
 * counter are shared by all tests here: one test expects exact IDs, another expects to find
 * exactly three objects. Types registered along the way stay registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    class PlainObject : public Object
    {
        VR_DECLARE_OBJECT_CLASS(PlainObject, Object)
    public:
        PlainObject(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
        // Counted in a static because the object is gone by the time a test can look; tests
        // compare the counter before and after a destruction.
        void CleanupBeforeDestroy() override { ++s_Cleanups; }
        static int s_Cleanups;
    };
    int PlainObject::s_Cleanups = 0;

    class ObjectRegistry : public ::testing::Test
    {
    protected:
        // StaticInitialize comes before the record that names Object as its base, and
        // InitializeAllTypes comes after the registration so that the numbering covers
        // PlainObject.
        static void SetUpTestSuite()
        {
            Object::StaticInitialize();
            TypeRegistration r = {};
            r.record = TypeRecord{ TypeOf<Object>(), &ConstructObjectOfClass<PlainObject>, "PlainObject", "", 90001,
                int32_t(sizeof(PlainObject)), TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
            r.slot = &TypeContainer<PlainObject>::rtti;
            TypeRegistry::RegisterType(r);
            TypeRegistry::InitializeAllTypes();
        }
        // ID 0 asks for a fresh run-time ID. The cast holds because the registered factory
        // constructs a PlainObject. The caller has to destroy the result.
        static PlainObject* Make()
        {
            return static_cast<PlainObject*>(Object::Produce(TypeOf<PlainObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
    };

    // The user data of one callback: the codes it received, and optionally the log whose callback
    // it removes while being called.
    struct CallLog
    {
        std::vector<int> calls;
        Object* target = nullptr;
        CallLog* removeOnCall = nullptr;
    };
    // The code is logged before the removal, so a callback that removes itself still counts its
    // last call. A callback is identified by the pair of function and user data, which is why one
    // function can serve several logs.
    void Record(void* userData, Object* sender, int code)
    {
        CallLog* log = static_cast<CallLog*>(userData);
        log->calls.push_back(code);
        if (log->removeOnCall)
            sender->RemoveEventCallback(&Record, log->removeOnCall);
    }
}

// Runs first in this program (the runtime ID counter is process-wide).
TEST_F(ObjectRegistry, RuntimeIDsStepDownFromMinus12AndResolve)
{
    PlainObject* a = Make();
    PlainObject* b = Make();
    // Run-time IDs are negative and two apart, so the first two objects get -12 and -14.
    EXPECT_EQ(a->GetInstanceID(), -12);
    EXPECT_EQ(b->GetInstanceID(), -14);
    EXPECT_EQ(Object::IDToPointer(-12), a);
    EXPECT_EQ(a->GetRuntimeTypeIndex(), TypeOf<PlainObject>()->runtimeTypeIndex);
    EXPECT_STREQ(a->GetClassName(), "PlainObject");
    EXPECT_EQ(a->GetMemoryLabel(), kMemBaseObject);
    Object::DestroySingle(a);
    Object::DestroySingle(b);
    EXPECT_EQ(Object::IDToPointer(-12), nullptr);
}

TEST_F(ObjectRegistry, UnknownAndReservedIDsResolveToNull)
{
    // Zero, small negatives above the first run-time ID, a negative far below what these tests
    // reach (about 12300 objects, two apart), and a positive ID that nobody registered. The three
    // lookups must agree on each.
    for (int32_t id : { 0, -1, -2, -3, -100000, 7 })
    {
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
        EXPECT_EQ(Object::IDToPointerThreaded(id, 1), nullptr) << id;
        EXPECT_FALSE(Object::IsObjectAvailable(id)) << id;
    }
}

TEST_F(ObjectRegistry, ProduceRefusesTypesWithoutFactory)
{
    // A refused creation must leave no entry behind, so the count is compared as well as the null
    // result.
    size_t before = Object::GetRegisteredObjectCount();
    EXPECT_EQ(Object::Produce(nullptr, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(TypeOf<Object>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before);
}

TEST_F(ObjectRegistry, ProduceWithGivenIDByLockMode)
{
    // The creation mode decides about registration: the default mode enters the object in the
    // registry at once, while the non-main-thread mode only gives it its ID.
    Object* registered = Object::Produce(TypeOf<PlainObject>(), 4002, kMemBaseObject, kCreateObjectDefault);
    Object* unregistered = Object::Produce(TypeOf<PlainObject>(), 4004, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(Object::IDToPointer(4002), registered);
    EXPECT_EQ(Object::IDToPointer(4004), nullptr);
    EXPECT_EQ(unregistered->GetInstanceID(), 4004);
    Object::DestroySingle(registered);
    // This object never entered the registry, so it goes through the call for unregistered objects
    // instead of DestroySingle.
    Object::DeleteUnregistered(unregistered);
}

TEST_F(ObjectRegistry, UnregisterRaisesDestroyEventThenCleansUp)
{
    PlainObject* a = Make();
    // Read now, because the pointer dangles once the object is destroyed.
    int32_t id = a->GetInstanceID();
    CallLog log;
    a->AddEventCallback(&Record, &log);
    int cleanups = PlainObject::s_Cleanups;
    Object::DestroyByInstanceID(id);
    // Comparing the whole list checks that the event came exactly once and that no other code was
    // sent.
    EXPECT_EQ(log.calls, std::vector<int>{ kWillDestroyEvent });
    EXPECT_EQ(PlainObject::s_Cleanups, cleanups + 1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(ObjectRegistry, CallbacksMayRemoveThemselvesOrTheirSuccessor)
{
    PlainObject* a = Make();
    CallLog first, second, third;
    // Pushed at the head: the walk visits third, second, first.
    a->AddEventCallback(&Record, &first);
    a->AddEventCallback(&Record, &second);
    a->AddEventCallback(&Record, &third);
    third.removeOnCall = &third;   // removes itself
    second.removeOnCall = &first;  // removes the next node before its call
    // Third logs and unlinks its own node, so the walk must not need that node afterwards. Second
    // then unlinks first, which the walk would have visited next, so first is never called.
    a->InvokeEventCallbacks(1);
    EXPECT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_FALSE(a->HasEventCallback(&Record, &third));
    EXPECT_FALSE(a->HasEventCallback(&Record, &first));
    EXPECT_TRUE(a->HasEventCallback(&Record, &second));
    // First is already gone, so second stops asking for its removal before the next walk.
    second.removeOnCall = nullptr;
    a->InvokeEventCallbacks(0);
    EXPECT_EQ(second.calls.size(), 2u);
    Object::DestroySingle(a);
}

TEST_F(ObjectRegistry, FindObjectsOfTypeSorted)
{
    PlainObject* objects[3] = { Make(), Make(), Make() };
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(TypeOf<PlainObject>(), found, true);
    ASSERT_EQ(found.size(), 3u);
    // Sorting is by ascending ID and run-time IDs count down, so the newest object comes first:
    // IDs -20, -22, -24 would come out as -24, -22, -20.
    EXPECT_EQ(found[0], objects[2]);
    EXPECT_EQ(found[2], objects[0]);
    dynamic_array<int32_t> ids;
    int32_t zeroed[3] = { objects[0]->GetInstanceID(), 123456, objects[1]->GetInstanceID() };
    // Entries whose ID is registered become 0; an ID unknown to the registry, here 123456, is left
    // alone.
    Object::ZeroRegisteredInstanceIDs(zeroed, 3);
    EXPECT_EQ(zeroed[0], 0);
    EXPECT_EQ(zeroed[1], 123456);
    EXPECT_EQ(zeroed[2], 0);
    for (PlainObject* o : objects)
        Object::DestroySingle(o);
}

TEST_F(ObjectRegistry, HideFlagsKeepOnlySevenBitsAndOtherFields)
{
    PlainObject* a = Make();
    uint32_t before = a->GetFlagWord();
    // Eight bits go into a field of seven that starts at bit 13: 255 & 127 is 127. Without the
    // masking the eighth bit would spill into bit 20, which the comparison below would show.
    a->SetHideFlags(0xFFu);
    EXPECT_EQ(a->GetHideFlags(), 127u);
    EXPECT_EQ(a->GetFlagWord() & ~(127u << 13), before & ~(127u << 13));
    EXPECT_EQ(a->GetMemoryLabel(), kMemBaseObject);
    // Pins the byte offset of the scripting handle; a field added or resized ahead of it makes
    // this fail.
    EXPECT_EQ(reinterpret_cast<char*>(&a->GetScriptingHandle()) - reinterpret_cast<char*>(a), 24);
    Object::DestroySingle(a);
}

TEST_F(ObjectRegistry, InstanceIDSitsAfterTheDispatchPointer)
{
    PlainObject* a = Make();
    int32_t stored;
    // Copied bytewise, which reads the field at its reported offset without access to the member.
    memcpy(&stored, reinterpret_cast<char*>(a) + Object::GetOffsetOfInstanceIDInCPlusPlusObject(), sizeof(stored));
    EXPECT_EQ(stored, a->GetInstanceID());
    Object::DestroySingle(a);
}

namespace
{
    class FirstClaimant : public Object
    {
        VR_DECLARE_OBJECT_CLASS(FirstClaimant, Object)
    public:
        FirstClaimant(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    class SecondClaimant : public Object
    {
        VR_DECLARE_OBJECT_CLASS(SecondClaimant, Object)
    public:
        SecondClaimant(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    };

    // Fills the same record as the fixture, with the name and class ID left to the caller.
    // InitializeAllTypes is not run again; the lookups by class ID and by name work without it.
    template<class T>
    void RegisterWithID(const char* name, int32_t classID)
    {
        TypeRegistration r = {};
        r.record = TypeRecord{ TypeOf<Object>(), &ConstructObjectOfClass<T>, name, "", classID, int32_t(sizeof(T)), TypeRecord::kUnregistered, 0,
            false, false, nullptr, 0 };
        r.slot = &TypeContainer<T>::rtti;
        TypeRegistry::RegisterType(r);
    }
}

TEST_F(ObjectRegistry, ClassIDConflictIsReportedAndTheLaterClassWins)
{
    RegisterWithID<FirstClaimant>("FirstClaimant", 90050);
    // Started after the first registration, so that only the second one's output is captured.
    ConsoleCapture capture;
    RegisterWithID<SecondClaimant>("SecondClaimant", 90050);
    EXPECT_EQ(capture.Count("ClassID 90050 (SecondClaimant) conflicts with that of another class (FirstClaimant). Please resolve the conflict."), 1u)
        << capture.Get();
    EXPECT_EQ(TypeRegistry::FindTypeByClassID(90050), TypeOf<SecondClaimant>());
    // The conflict costs the first class its place under the class ID, not its entry under its
    // name.
    EXPECT_EQ(TypeRegistry::FindTypeByName("FirstClaimant"), TypeOf<FirstClaimant>());
}

// Run-time IDs resolve through a paged index beside the map; both must agree
// across page boundaries, after pages empty out, and for IDs registered by hand.
TEST_F(ObjectRegistry, RuntimeIDIndexAgreesWithTheMapAcrossPages)
{
    // 12305 objects; their IDs are two apart and so span about 24600 values, enough to cross page
    // boundaries.
    const int kCount = 3 * 4096 + 17;
    std::vector<Object*> made;
    for (int i = 0; i < kCount; ++i)
        made.push_back(Make());
    for (Object* o : made)
        ASSERT_EQ(Object::IDToPointer(o->GetInstanceID()), o);
    // Saved because the objects are destroyed next and the IDs are looked up again at the end.
    std::vector<int32_t> ids;
    for (Object* o : made)
        ids.push_back(o->GetInstanceID());
    size_t before = Object::GetRegisteredObjectCount();
    for (Object* o : made)
        Object::DestroySingle(o);
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before - made.size());
    Object* persistent = Object::Produce(TypeOf<PlainObject>(), 6002, kMemBaseObject, kCreateObjectDefault);
    // The old pointers dangle by now; the sixteen that are kept are overwritten below without
    // being read.
    made.resize(16);
    for (Object*& o : made)
        o = Make();

    // Unsorted, run-time and persistent objects come in the bucket order of one
    // map at the registry's start size: by Jenkins hash.
    dynamic_array<int32_t> unsorted;
    Object::FindInstanceIDsOfType(TypeOf<PlainObject>(), unsorted);
    ASSERT_EQ(unsorted.size(), made.size() + 1);
    // The mask keeps the low 17 bits of the hash, one of 131072 buckets.
    auto bucket = [](int32_t id) { return core::JenkinsHash32(uint32_t(id)) & (0x20000u - 1); };
    // Equal buckets are allowed, since two IDs may hash to the same one.
    for (size_t i = 1; i < unsorted.size(); ++i)
        EXPECT_LE(bucket(unsorted[i - 1]), bucket(unsorted[i])) << i;
    for (Object* o : made)
        Object::DestroySingle(o);
    Object::DestroySingle(persistent);
    for (int32_t id : ids)
    {
        ASSERT_EQ(Object::IDToPointer(id), nullptr) << id;
        ASSERT_EQ(Object::IDToPointerThreaded(id, 1), nullptr) << id;
        ASSERT_FALSE(Object::IsObjectAvailable(id)) << id;
    }

    // An ID from an emptied page registers again; a second object under a held ID
    // neither displaces the first nor removes it when it is deleted.
    Object* again = Object::Produce(TypeOf<PlainObject>(), ids[5], kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(Object::IDToPointer(ids[5]), again);
    Object* twin = Object::Produce(TypeOf<PlainObject>(), ids[5], kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(Object::IDToPointer(ids[5]), again);
    Object::DestroySingle(twin);
    EXPECT_EQ(Object::IDToPointer(ids[5]), again);
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(TypeOf<PlainObject>(), found);
    EXPECT_NE(std::find(found.begin(), found.end(), again), found.end());
    Object::DestroySingle(again);
    EXPECT_EQ(Object::IDToPointer(ids[5]), nullptr);
}
