// A script coroutine that yields a legacy download (WWW) or a web request's
// asynchronous operation, as a user's script writes it, against the loopback
// server: it resumes once the download or operation is done and not before,
// a behaviour destroyed or deactivated meanwhile is never resumed, and a
// second coroutine yielding the same operation is told so and resumes on the
// next frame. The frames are the player's own pieces: its clock, its delayed
// calls (with the player's scripting hooks) and the web requests' main-thread
// work.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/PlayerScriptingHooks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WebRequestModule.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LoopbackWebServer.h"
#include "tests/support/ManualClock.h"

namespace
{
namespace coroutine_yield_tests
{
// The frame the test is in; what the script records when it resumes.
int g_Frame = 0;

// Tells the two kinds apart by exact class: a WWW is asked as such, and anything else is cast to
// AsyncOperation unchecked. Callers must pass one of the two.
bool IsDone(ScriptRuntime::Object* awaited)
{
    if (ScriptRuntime::GetObjectClass(awaited) == VororEngine::EngineApiClass("VororEngine", "WWW"))
        return static_cast<VororEngine::WWW*>(awaited)->get_isDone();
    return static_cast<VororEngine::AsyncOperation*>(awaited)->get_isDone();
}

// yield return awaited; then note the frame and whether it was done.
struct Yielder : VororEngine::ScriptBehaviour
{
    // Typed as a plain object because it holds either a WWW or an AsyncOperation.
    ScriptRuntime::Object* awaited;
    // The test sets this to -1 before the start, so zero or more means that the coroutine has
    // resumed.
    int32_t resumedFrame;
    bool doneAtResume;

    ScriptRuntime::Object* Await();
};

// The body of Await as a state machine: state 0 hands out the awaited object, state 1 runs after
// the wait and takes the notes, and -1 is the end, after which further calls just return false.
struct AwaitIterator : ScriptRuntime::IteratorObject
{
    Yielder* owner;

    bool MoveNext()
    {
        switch (state)
        {
        case 0:
            // The state moves on before returning, so the next call continues after the yield and
            // does not yield again.
            state = 1;
            current = owner->awaited;
            return true;
        case 1:
            state = -1;
            current = nullptr;
            owner->resumedFrame = g_Frame;
            // Read at the moment of resuming; a check made later by the test could see it done
            // although the coroutine had woken too early.
            owner->doneAtResume = IsDone(owner->awaited);
            return false;
        default: return false;
        }
    }
};

// Only creates the iterator and runs none of the body. The new object is zeroed, so its state is 0
// and the first MoveNext starts at the yield.
ScriptRuntime::Object* Yielder::Await()
{
    auto* it = static_cast<AwaitIterator*>(
        ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("CoroutineYieldTests.dll"), "CoroutineYieldTests", "Yielder/<Await>c__Iterator0")));
    it->owner = this;
    return it;
}

// The names given here are looked up as strings elsewhere: "Await" by StartCoroutine, and the
// iterator as "Yielder/<Await>c__Iterator0", its outer class followed by its own name. Changing
// one side alone breaks the lookup.
void DefineCoroutineYieldTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    ScriptRuntime::Class* yielder = m.DefineClass<Yielder>("CoroutineYieldTests", "Yielder")
                                        .Parent<VororEngine::ScriptBehaviour>()
                                        .Field("awaited", &Yielder::awaited, "System.Object")
                                        .Field("resumedFrame", &Yielder::resumedFrame)
                                        .Field("doneAtResume", &Yielder::doneAtResume)
                                        .Method<&Yielder::Await>("Await")
                                        .Get();
    VororEngine::DeclareEnumeratorMethod(yielder, "Await");
    m.DefineClass<AwaitIterator>("", "<Await>c__Iterator0")
        .NestedIn(yielder)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &AwaitIterator::owner)
        .Method<&AwaitIterator::MoveNext>("MoveNext").Override();
}

// Builds just the managers that a waiting coroutine needs and steps them by hand, so a test
// decides when each frame happens.
class CoroutineYields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->Awake(kAwakeFromLoad);
        time->ResetTime();
        // Engine code finds its managers through this table, so both are entered before the hooks
        // are installed and before anything asks for the time.
        SetManagerInTable(kTimeManagerIndex, time);
        calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kDelayedCallManagerIndex, calls);
        InstallPlayerScriptingHooks();
        WebRequestModule::Initialize();
        time->Update();
    }
    void TearDown() override
    {
        // Undoes SetUp from the end: the hooks go first, and each table entry is cleared before
        // its manager is destroyed, so the table never points at a dead object.
        RemovePlayerScriptingHooks();
        SetManagerInTable(kDelayedCallManagerIndex, nullptr);
        Object::DestroySingle(calls);
        SetManagerInTable(kTimeManagerIndex, nullptr);
        Object::DestroySingle(time);
    }

    // The player's frame, in its order: the clock, the web requests' work
    // for the main thread, the frame's delayed calls.
    void Frame()
    {
        // Counted before any work is done, so a coroutine resumed during this frame records the
        // new number.
        ++g_Frame;
        clock.Advance(1.0 / 60);
        time->Update();
        // Completions of web requests run here, ahead of the delayed calls, so what they finish is
        // visible to the waits checked in the same frame.
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        calls->Update(kRunDynamicFrameRate);
    }

    ManualClock clock;
    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
};

// Takes each case through the same steps: create the awaited object, perhaps let it finish, start
// the coroutines, interrupt them or not, release the server's answer, then check when they resumed
// and that no reference or queued call is left.
TEST_F(CoroutineYields, AYieldedDownloadOrOperationResumesItsCoroutineOnceDone)
{
    enum Kind { Download, Request };
    // What happens to the behaviour while its coroutine waits.
    enum Interrupt { Nothing, Destroyed, Deactivated };
    struct Case
    {
        const char* what;
        Kind kind;
        const char* path; // null: a refused connection
        // When true, frames run until the awaited object is done before any coroutine starts, so
        // the yield meets a finished wait.
        bool doneBeforeTheYield;
        Interrupt interrupt;
        // Number of behaviours on the one game object, each with a coroutine that yields the same
        // awaited object.
        int yielders;
    };
    const Case cases[] = {
        {"a download done at once", Download, "/bytes/10", true, Nothing, 1},
        {"a download done later", Download, "/silent", false, Nothing, 1},
        {"a refused download", Download, nullptr, false, Nothing, 1},
        {"a download whose behaviour is destroyed while it waits", Download, "/silent", false, Destroyed, 1},
        {"a download whose object is deactivated while it waits", Download, "/silent", false, Deactivated, 1},
        {"a request done at once", Request, "/bytes/10", true, Nothing, 1},
        {"a request done later", Request, "/silent", false, Nothing, 1},
        {"a refused request", Request, nullptr, false, Nothing, 1},
        {"a request whose behaviour is destroyed while it waits", Request, "/silent", false, Destroyed, 1},
        {"a request whose object is deactivated while it waits", Request, "/silent", false, Deactivated, 1},
        {"a request yielded from two coroutines", Request, "/silent", false, Nothing, 2},
    };
    const char* kYieldedTwice =
        "This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The console and the server are new for each case, so message counts and held answers do
        // not carry over.
        ConsoleCapture console;
        testsupport::LoopbackWebServer server;
        ASSERT_TRUE(server.running()) << server.error();
        // Port 1 on the loopback address: nothing listens there.
        const std::string url = c.path != nullptr ? server.url(c.path) : std::string("http://127.0.0.1:1/");
        ScriptRuntime::Object* awaited = nullptr;
        if (c.kind == Download)
        {
            auto* www = static_cast<VororEngine::WWW*>(ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine", "WWW")));
            www->Construct(ScriptRuntime::NewString(url.c_str()));
            awaited = www;
        }
        else
        {
            auto* request = static_cast<VororEngine::VororWebRequest*>(
                ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine.Networking", "VororWebRequest")));
            request->Construct(ScriptRuntime::NewString(url.c_str()));
            // What the coroutine yields is the operation returned by Send, not the request itself.
            awaited = request->Send();
        }
        ASSERT_NE(awaited, nullptr);
        // The limit is real time, because the network runs in real time while the test's clock
        // moves only in Frame.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Runs frames until the condition holds or the limit passes. The condition is evaluated
        // once more for the result, so a timeout comes back as false and fails the caller's
        // ASSERT_TRUE.
        auto framesUntil = [&](auto done) {
            while (!done() && std::chrono::steady_clock::now() < guard)
            {
                Frame();
                std::this_thread::yield();
            }
            return done();
        };
        if (c.doneBeforeTheYield)
        {
            ASSERT_TRUE(framesUntil([&] { return IsDone(awaited); }));
        }

        GameObject& go = CreateGameObjectWithHideFlags("yielder", true, 0, "Transform", nullptr);
        std::vector<Yielder*> yielders;
        for (int i = 0; i < c.yielders; ++i)
        {
            ScriptBehaviour* behaviour = Scripting::AddScriptComponent(go, Scripting::FindClass("CoroutineYieldTests.dll", "CoroutineYieldTests", "Yielder"));
            ASSERT_NE(behaviour, nullptr);
            auto* yielder = static_cast<Yielder*>(behaviour->GetInstance().Get());
            yielder->awaited = awaited;
            // A new object holds 0 here, which the checks below would take for a resume.
            yielder->resumedFrame = -1;
            yielders.push_back(yielder);
        }
        // The coroutines start between frames, so the first frame in which one can resume is
        // started + 1.
        const int started = g_Frame;
        std::vector<Coroutine*> records;
        for (Yielder* yielder : yielders)
        {
            // The script's Coroutine object keeps the record readable after it ends.
            VororEngine::Coroutine* handle = yielder->StartCoroutine(ScriptRuntime::NewString("Await"), nullptr);
            ASSERT_NE(handle, nullptr);
            records.push_back(static_cast<Coroutine*>(handle->m_Ptr));
        }

        if (c.doneBeforeTheYield)
        {
            // With started at 12, this call raises g_Frame to 13 and the coroutine must resume
            // within it, so resumedFrame is 13.
            Frame();
            EXPECT_EQ(yielders[0]->resumedFrame, started + 1) << "the next frame";
            EXPECT_TRUE(yielders[0]->doneAtResume);
        }
        else
        {
            // The server holds its answer: a few frames pass without a resume
            // of the first coroutine (a refused connection ends by itself).
            for (int i = 0; i < 3; ++i)
                Frame();
            // Only the held answers allow this check; a refused connection may already have ended
            // within these three frames.
            if (c.path != nullptr)
            {
                EXPECT_FALSE(IsDone(awaited));
                EXPECT_EQ(yielders[0]->resumedFrame, -1) << "resumed before the answer came";
            }
            if (c.yielders == 2)
            {
                // The second coroutine is told off exactly once and does not wait for the
                // operation: it has resumed on the next frame while the first is still at -1.
                EXPECT_EQ(console.Count(kYieldedTwice), 1u) << console.Get();
                EXPECT_EQ(yielders[1]->resumedFrame, started + 1) << "the second yield resumes the next frame";
            }
            // Either stops its coroutines.
            if (c.interrupt == Destroyed)
                DestroyObjectChecked(&go);
            else if (c.interrupt == Deactivated)
                go.SetActive(false);
            // Comes after the interrupt, so in those cases the answer arrives when the coroutine
            // has already been stopped.
            server.ReleaseSlowBodies();
            // A download's wait reads its state every frame: it resumes in
            // the first frame that begins with the download done, at the
            // latest. An operation resumes when its completion, handed to the
            // main thread, runs.
            int firstDone = -1;
            // The condition runs between frames. If the download is first seen done after frame
            // 20, firstDone becomes 21: the wait must notice it in frame 21 at the latest, or
            // already in 20 if it ended before that frame's check.
            ASSERT_TRUE(framesUntil([&] {
                if (firstDone < 0 && IsDone(awaited))
                    firstDone = g_Frame + 1;
                // An interrupted case needs only the end of the wait, the others a resume as well.
                // A download also stops once its deadline frame has passed, so a missed resume
                // fails the checks below without using up the whole time limit.
                return firstDone >= 0 && (c.interrupt != Nothing || yielders[0]->resumedFrame >= 0 || (c.kind == Download && g_Frame > firstDone));
            }));
            if (c.interrupt != Nothing)
            {
                // A few more frames after the end, so that a wrongly kept coroutine would have the
                // chance to resume and be seen.
                for (int i = 0; i < 3; ++i)
                    Frame();
                EXPECT_EQ(console.Count("Coroutine continue failure"), 0u) << console.Get();
                if (c.interrupt == Deactivated)
                {
                    EXPECT_EQ(yielders[0]->resumedFrame, -1) << "a stopped coroutine resumed";
                }
            }
            else
            {
                EXPECT_GE(yielders[0]->resumedFrame, started + 1);
                if (c.kind == Download)
                {
                    EXPECT_LE(yielders[0]->resumedFrame, firstDone) << "the wait missed the end of the download";
                }
                EXPECT_TRUE(yielders[0]->doneAtResume) << "resumed before it was done";
            }
        }
        // The destroyed case has already removed its object above.
        if (c.interrupt != Destroyed)
            DestroyObjectChecked(&go);
        // One more frame after the object is gone, before the records and the queue are checked
        // for leftovers.
        Frame();
        for (Coroutine* record : records)
        {
            // However the wait ended, the record must be marked done, hold no references and no
            // longer point at the operation.
            EXPECT_TRUE(record->done);
            EXPECT_EQ(record->refCount, 0) << "every holder gave its reference back, once";
            EXPECT_EQ(record->asyncOperation, nullptr);
        }
        EXPECT_EQ(calls->GetCallCount(), 0u) << "nothing left queued";
        if (c.yielders == 1)
        {
            EXPECT_EQ(console.Count(kYieldedTwice), 0u) << console.Get();
        }
        // Disposed last, because the checks above still ask the download whether it is done.
        if (c.kind == Download)
            static_cast<VororEngine::WWW*>(awaited)->Dispose();
    }
}
} // namespace coroutine_yield_tests
} // namespace

// Starts once what all cases share. This thread is named the main thread before the job system
// exists, and the script module is registered in the callback, so that its name in the list refers
// to something the runtime can load.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Thread::SetCurrentThreadAsMainThread();
    CreateJobSystem();
    RegisterScriptInternalCalls();
    StartScriptingWith([] { ScriptRuntime::RegisterModule("CoroutineYieldTests.dll", &coroutine_yield_tests::DefineCoroutineYieldTests); },
                       {"VororEngine.dll", "CoroutineYieldTests.dll"});
    return RUN_ALL_TESTS();
}
