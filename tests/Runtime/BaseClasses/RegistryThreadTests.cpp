/*
 * Checks the registry and batch deletion across threads. One test lets eight threads create, look
 * up and destroy objects at the same time, then compares IDs, counts and searches on the main
 * thread after the join. The other hands objects to the batch delete thread and uses a class whose
 * destructor records its thread to see where and when they are destructed. Both register their
 * classes from the main thread before any work starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
    class Counted : public Object
    {
        VR_DECLARE_OBJECT_CLASS(Counted, Object)
    public:
        Counted(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    };

    // Both tests get here, the second through RegisterDeleteWitness, so the flag keeps the class
    // from being registered twice. The flag is not guarded by a lock: call this before starting
    // threads.
    void RegisterCounted()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        Object::StaticInitialize();
        TypeRegistration r = {};
        r.record = TypeRecord{ TypeOf<Object>(), &ConstructObjectOfClass<Counted>, "Counted", "", 90200, int32_t(sizeof(Counted)),
            TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
        r.slot = &TypeContainer<Counted>::rtti;
        TypeRegistry::RegisterType(r);
        TypeRegistry::InitializeAllTypes();
    }
}

TEST(ObjectRegistryThreads, EightThreadsCreateAndDestroyConsistently)
{
    RegisterCounted();
    const int kThreads = 8;
    // 100000 / 8 gives 12500 objects for each thread.
    const int kObjectsPerThread = 100000 / kThreads;
    size_t before = Object::GetRegisteredObjectCount();
    // One element per thread, sized before the threads start. Each thread touches only its own
    // index, so these vectors need no lock.
    std::vector<std::vector<int32_t>> allIDs(kThreads);
    std::vector<std::vector<Object*>> survivors(kThreads);
    std::vector<int> misses(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<Object*> live;
            for (int i = 0; i < kObjectsPerThread; ++i)
            {
                Object* o = Object::Produce(TypeOf<Counted>(), 0, kMemBaseObject, kCreateObjectDefault);
                allIDs[t].push_back(o->GetInstanceID());
                // Counted here and checked after the join, on the main thread. The lookup runs
                // while other threads add and remove entries.
                if (Object::IDToPointerThreaded(o->GetInstanceID(), 1) != o)
                    ++misses[t];
                live.push_back(o);
                // Destroy in bursts, keeping every tenth object.
                if (live.size() == 64)
                {
                    // Of the 64 objects, indices 0, 10, ... 60 are kept, so 7 survive and 57 are
                    // destroyed.
                    for (size_t k = 0; k < live.size(); ++k)
                        if (k % 10 == 0)
                            survivors[t].push_back(live[k]);
                        else
                            Object::DestroySingle(live[k]);
                    live.clear();
                }
            }
            for (Object* o : live)
                survivors[t].push_back(o);
        });
    for (std::thread& t : threads)
        t.join();

    std::vector<int32_t> ids;
    for (auto& v : allIDs)
        ids.insert(ids.end(), v.begin(), v.end());
    // Sorting brings equal IDs next to each other, so one pass over neighbours finds a duplicate
    // from any two threads.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an instance ID was handed out twice";
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(misses[t], 0);
    // Each thread fills 195 bursts (12480 objects) with 7 survivors each and keeps its last 20,
    // which makes 1385, or 11080 for all eight.
    size_t survivorCount = 0;
    for (auto& v : survivors)
    {
        survivorCount += v.size();
        for (Object* o : v)
            ASSERT_EQ(Object::IDToPointer(o->GetInstanceID()), o);
    }
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before + survivorCount);
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(TypeOf<Counted>(), found, true);
    EXPECT_EQ(found.size(), survivorCount);
    for (auto& v : survivors)
        for (Object* o : v)
            Object::DestroySingle(o);
    EXPECT_EQ(Object::GetRegisteredObjectCount(), before);
}

namespace
{
    // Remembers the thread its destructor ran on.
    class DeleteWitness : public Object
    {
        VR_DECLARE_OBJECT_CLASS(DeleteWitness, Object)
    public:
        DeleteWitness(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}
        ~DeleteWitness() override
        {
            // Destructors may run on the batch delete thread, so the shared list is guarded.
            std::lock_guard<std::mutex> lock(s_Mutex);
            s_Threads.push_back(std::this_thread::get_id());
        }
        static inline std::mutex s_Mutex;
        static inline std::vector<std::thread::id> s_Threads;
    };

    void RegisterDeleteWitness()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        // Brings in StaticInitialize, so the batch test also works when it is run alone.
        RegisterCounted();
        TypeRegistration r = {};
        r.record = TypeRecord{ TypeOf<Object>(), &ConstructObjectOfClass<DeleteWitness>, "DeleteWitness", "", 90201,
            int32_t(sizeof(DeleteWitness)), TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
        r.slot = &TypeContainer<DeleteWitness>::rtti;
        TypeRegistry::RegisterType(r);
        TypeRegistry::InitializeAllTypes();
    }

    // Returns IDs instead of pointers: BatchDeleteObjects takes IDs, and an ID can still be looked
    // up after its object is gone.
    std::vector<int32_t> MakeWitnesses(int count)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(Object::Produce(TypeOf<DeleteWitness>(), 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
        return ids;
    }
}

TEST(BatchDeleteThread, UnregistersAtOnceAndDestructsOnItsOwnThreadInBatchesOf256)
{
    RegisterDeleteWitness();
    DeleteWitness::s_Threads.clear();
    std::vector<int32_t> ids = MakeWitnesses(600);
    ids.insert(ids.begin() + 300, 0x7ffffff0); // unknown IDs are skipped
    CreateBatchDeleteThread();
    ASSERT_TRUE(IsBatchDeleteThreadRunning());
    BatchDeleteObjects(ids.data(), int(ids.size()));
    // Checked before the wait below, so the objects must already be unregistered when
    // BatchDeleteObjects returns, whether or not their destructors have run.
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << "no ID reaches a committed object";
    // The wait comes before the thread is taken down and before the list is read without its lock.
    WaitForBatchDeletes();
    DestroyBatchDeleteThread();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    // 601 IDs went in and the unknown one was skipped.
    ASSERT_EQ(600u, DeleteWitness::s_Threads.size());
    for (const std::thread::id& id : DeleteWitness::s_Threads)
        EXPECT_NE(std::this_thread::get_id(), id);

    // A batch fills to 256 and commits by itself; without the thread objects go at once.
    std::vector<int32_t> more = MakeWitnesses(600);
    DeleteWitness::s_Threads.clear();
    {
        // 600 is 2 * 256 + 88: two batches commit while adding, which destructs 512 objects, and
        // the last 88 wait until the scope ends.
        BatchDelete batch(256);
        for (int32_t id : more)
            batch.Add(Object::IDToPointer(id));
        EXPECT_EQ(2, batch.GetCommittedBatches());
        EXPECT_EQ(512u, DeleteWitness::s_Threads.size());
    }
    EXPECT_EQ(600u, DeleteWitness::s_Threads.size());
    // The last entry comes from the batch committed at the end of the scope, so that one also ran
    // on the calling thread.
    EXPECT_EQ(std::this_thread::get_id(), DeleteWitness::s_Threads.back());
}
