/*
 * Checks which loaded objects a collection of unused assets destroys and which it keeps. The tests
 * make small assets, hold some of them through a component, a hide flag, a registered root
 * callback, a script scan or a finished load request, then collect and look the instance IDs up
 * again. The script scan and the root callback are installed once for the suite and read two
 * shared IDs, which each test sets and the teardown returns to 0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/AssetBundles/AssetBundleLoad.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GameCode/UnusedAssets/UnusedAssets.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "tests/Runtime/GameCode/Cloning/CloningTestClasses.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
int32_t s_ScriptHeld = 0;
int32_t s_RootHeld = 0;
void (*s_Report)(int32_t) = nullptr;

// Keeps the collector's report function for the statics pass, which gets no such argument itself.
// EndScan clears it, so an ID can be reported only between the two calls.
void* BeginScan(void (*report)(int32_t))
{
    s_Report = report;
    return &s_Report;
}
void ScanFromObject(void*, Object*) {}
void ScanStatics(void*)
{
    if (s_ScriptHeld)
        s_Report(s_ScriptHeld);
}
void EndScan(void*) { s_Report = nullptr; }
const UnusedAssetScriptScan kScan = { &BeginScan, &ScanFromObject, &ScanStatics, &EndScan };

void MarkRootHeld()
{
    GenericSlowGarbageCollector::MarkInstanceID(s_RootHeld);
}

class UnusedAssets : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel(nullptr, &RegisterCloningTestClasses);
        SetUnusedAssetScriptScan(&kScan);
        GlobalCallbacks::Get()[kCollectUnusedAssetRootsList].Register(&MarkRootHeld);
    }
    void TearDown() override
    {
        s_ScriptHeld = s_RootHeld = 0;
        // IDs are kept and not pointers, because a collection may already have destroyed some of
        // these objects; those look up as null and are skipped.
        for (int32_t id : m_Made)
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectChecked(o);
    }
    Blob& MakeBlob()
    {
        Blob* b = static_cast<Blob*>(Object::Produce(TypeOf<Blob>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(b->GetInstanceID());
        return *b;
    }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }
    std::vector<int32_t> m_Made;
};

TEST_F(UnusedAssets, UnreachedAssetsGoAndReachedOnesStay)
{
    Blob& unused = MakeBlob();
    Blob& referenced = MakeBlob();
    Blob& dontUnload = MakeBlob();
    // Nothing refers to this asset, so the hide flag alone has to keep it.
    dontUnload.SetHideFlags(32);
    Blob& viaRoot = MakeBlob();
    s_RootHeld = viaRoot.GetInstanceID();
    // A run-time game object with a component that refers to an asset.
    GameObject& holder = BuildLinkedTree("Holder", 1, 0, &referenced);
    m_Made.push_back(holder.GetInstanceID());
    // An asset referred to only by another unused asset goes with it.
    const int32_t ids[] = { unused.GetInstanceID(), referenced.GetInstanceID(), dontUnload.GetInstanceID(), viaRoot.GetInstanceID(),
        holder.GetInstanceID() };

    ConsoleCapture console;
    // Of the four assets and the holder, only the first asset has nothing to keep it, hence a
    // count of 1.
    EXPECT_EQ(1, CollectUnusedAssets(true));
    EXPECT_FALSE(Alive(ids[0]));
    EXPECT_TRUE(Alive(ids[1]));
    EXPECT_TRUE(Alive(ids[2]));
    EXPECT_TRUE(Alive(ids[3]));
    EXPECT_TRUE(Alive(ids[4])); // run-time game objects are never collected

    // Nothing more to free: the summary says 0.
    EXPECT_EQ(0, CollectUnusedAssets(true));
    EXPECT_NE(std::string::npos, console.Get().find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: "));
    EXPECT_NE(std::string::npos, console.Get().find("Total: "));
}

TEST_F(UnusedAssets, AScriptHeldAssetStaysOnlyWhenScriptsAreWalked)
{
    ConsoleCapture console;
    Blob& held = MakeBlob();
    const int32_t id = held.GetInstanceID();
    s_ScriptHeld = id;
    CollectUnusedAssets(true);
    EXPECT_TRUE(Alive(id));
    // The script still holds the ID, but with false the scan is left out and the asset counts as
    // unreached.
    CollectUnusedAssets(false);
    EXPECT_FALSE(Alive(id));
}

// An asset a done asset request holds stays until the request goes: the
// script reads it after whatever collection ran in between. A request still
// loading holds nothing yet.
TEST_F(UnusedAssets, ADoneAssetRequestsObjectsStayUntilTheRequestGoes)
{
    // The bundle manager, as the player's start makes it.
    RunStaticInitializers();
    ConsoleCapture console;
    const struct
    {
        const char* request;
        bool done;
        bool stays;
    } rows[] = { { "done", true, true }, { "still loading", false, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.request);
        const int32_t id = MakeBlob().GetInstanceID();
        auto request = std::make_shared<AssetBundleLoadAssetOperation>(nullptr);
        request->AddLoadedObject(id);
        if (row.done)
        {
            // Going through the queue is what makes the request done. The other row skips this, so
            // its object is recorded in the request but not protected by it.
            GetPreloadManager().AddToQueue(request);
            GetPreloadManager().WaitForAllOperations();
            ASSERT_TRUE(request->IsDone());
        }
        CollectUnusedAssets(true);
        EXPECT_EQ(Alive(id), row.stays);
        request.reset();
        CollectUnusedAssets(true);
        EXPECT_FALSE(Alive(id)) << "the request gone, nothing holds it";
    }
}
}
