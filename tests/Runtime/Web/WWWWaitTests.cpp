// A coroutine's wait on a legacy download: polled on the delayed calls'
// passes, it resumes the coroutine once, after the download is done.
#include <gtest/gtest.h>

#include <chrono>

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Web/WWW.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
// Counts the calls instead of setting flags, so a second resume or cleanup shows up.
struct Coroutine
{
    int resumed = 0;
    int cleaned = 0;
    Object* host = nullptr;
};

int Resume(Object* host, void* coroutine)
{
    Coroutine& c = *static_cast<Coroutine*>(coroutine);
    ++c.resumed;
    c.host = host;
    return 0;
}

void Clean(void* coroutine)
{
    ++static_cast<Coroutine*>(coroutine)->cleaned;
}

TEST(WWWWait, ResumesOnceAfterTheDownloadIsDone)
{
    ConsoleCapture console;
    testsupport::LoopbackWebServer server;
    ASSERT_TRUE(server.running()) << server.error();
    ManualClock clock;
    ScopedTimeManager scoped;
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kDelayedCallManagerIndex, calls);
    Object* host = Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    scoped.time->Update();
    clock.Advance(0.02);
    scoped.time->Update();
    // Time moves before the delayed calls run, so they see the new frame's time. The wait is
    // polled only from here, so without frames the coroutine would not resume.
    auto frame = [&] {
        clock.Advance(0.02);
        scoped.time->Update();
        calls->Update(kRunDynamicFrameRate);
    };

    WWW* www = WWW::Create(server.url("/silent").c_str(), nullptr, -1, WWWHeaders(), false, Hash128(), 0);
    Coroutine coroutine;
    WWW::WaitFor(www, &Resume, host, &coroutine, &Clean);
    // The wait holds a reference beside the test's own, so the download stays alive while the
    // coroutine waits. It is given back afterwards, as the count of 1 near the end shows.
    EXPECT_EQ(www->GetReferenceCount(), 2);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(coroutine.resumed, 0); // the server holds its answer

    server.ReleaseSlowBodies();
    www->BlockUntilDone();
    // Measured in real time, because the manual clock advances with each frame whether or not the
    // transfer gets anywhere.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (coroutine.resumed == 0 && std::chrono::steady_clock::now() < deadline)
        frame();
    EXPECT_TRUE(www->IsDone());
    // Further frames after the resume would expose a wait that fires a second time.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(coroutine.resumed, 1);
    EXPECT_EQ(coroutine.host, host);
    EXPECT_EQ(coroutine.cleaned, 1);
    EXPECT_EQ(calls->GetCallCount(), 0u);
    EXPECT_EQ(www->GetReferenceCount(), 1);
    WWW::Release(www);

    Object::DestroySingle(host);
    Object::DestroySingle(calls);
}
} // namespace
