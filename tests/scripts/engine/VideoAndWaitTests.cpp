// The video player's raisers and engine calls (over doubles of the pending
// video calls) and the polled waits.
#include <limits>
#include <string>
#include <vector>

#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineVideo.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Shared log of the doubles and the subscribers, in call order. Being one list, it lets a test
// check order as well as content.
std::vector<std::string> g_Heard;
// The answer FakeIsPrepared gives; a test sets it to play the engine's part.
bool g_Prepared = false;

// The two texts show whether the player object arrived as the call's first argument.
void FakePrepare(ScriptRuntime::Object* player) { g_Heard.push_back(player != nullptr ? "prepare" : "prepare null"); }
void FakePlay(ScriptRuntime::Object* player) { g_Heard.push_back(player != nullptr ? "play" : "play null"); }
bool FakeIsPrepared(ScriptRuntime::Object*) { return g_Prepared; }

// A script class whose methods match the video delegates' signatures and write what they received
// to g_Heard.
struct Subscriber : ScriptRuntime::Object
{
    // Names the subscriber in the log, and serves as the counter for Countdown.
    int32_t tag;
    void OnEvent(VideoPlayer* source) { g_Heard.push_back(std::to_string(tag) + (source ? " event" : " event without source")); }
    void OnError(VideoPlayer*, ScriptRuntime::String* message) { g_Heard.push_back(std::to_string(tag) + " error " + ScriptRuntime::StringToUtf8(message)); }
    void OnFrame(VideoPlayer*, int64_t frame) { g_Heard.push_back(std::to_string(tag) + " frame " + std::to_string(frame)); }
    // Raises a script exception from inside a delegate call, to show what happens to the
    // subscribers behind it.
    void Fail(VideoPlayer*) { ScriptRuntime::ThrowSystemException("InvalidOperationException", "subscriber failed"); }
    // Decrements before comparing, so a tag of 3 answers true, true, false, and false from then
    // on.
    bool Countdown() { return --tag > 0; }
};

void DefineVideoTests(ScriptRuntime::ModuleBuilder& m)
{
    // The method signatures use VideoPlayer, which belongs to the engine module, so that module
    // must be referenced.
    m.Reference("VororEngine.dll");
    m.DefineClass<Subscriber>("VideoTests", "Subscriber")
        .Field("tag", &Subscriber::tag)
        .Method<&Subscriber::OnEvent>("OnEvent", {"source"})
        .Method<&Subscriber::OnError>("OnError", {"source", "message"})
        .Method<&Subscriber::OnFrame>("OnFrame", {"source", "frame"})
        .Method<&Subscriber::Fail>("Fail", {"source"})
        .Method<&Subscriber::Countdown>("Countdown");
}

class VideoTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Registers the module under its name, which has to happen before OpenAssembly below asks
        // for it.
        ScriptRuntime::RegisterModule("VideoTests.dll", &DefineVideoTests);
        EngineApiTest::SetUp();
        // In place of the engine's own bindings (registered by the set-up).
        BindEngineCallDoubles({{"VororEngine.Video.VideoPlayer::INTERNAL_CALL_Prepare", EngineDouble::Double<&FakePrepare>()},
                               {"VororEngine.Video.VideoPlayer::get_isPrepared", EngineDouble::Double<&FakeIsPrepared>()},
                               {"VororEngine.Video.VideoPlayer::INTERNAL_CALL_Play", EngineDouble::Double<&FakePlay>()}});
        // Held for Handler and the wait test, which look Subscriber up in this image.
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VideoTests.dll");
        ASSERT_NE(m_Tests, nullptr);
        // The player is created without running a constructor; the raisers and the doubles need
        // just the object.
        m_Player = static_cast<VideoPlayer*>(ScriptRuntime::NewObject(EngineApiClass("VororEngine.Video", "VideoPlayer")));
        g_Heard.clear();
    }
    // Builds a delegate of the named nested type, bound to a new Subscriber with the given tag.
    // Type names use the runtime's nested form, such as "VideoPlayer/EventHandler".
    ScriptRuntime::DelegateObject* Handler(const char* delegateType, int32_t tag, const char* method)
    {
        auto* s = static_cast<Subscriber*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "VideoTests", "Subscriber")));
        s->tag = tag;
        // A parameter count of -1 finds the method by name alone, as the handlers take one or two
        // parameters.
        return ScriptRuntime::NewDelegate(EngineApiClass("VororEngine.Video", delegateType), s,
                                          ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(s), method, -1));
    }
    // Through the script-visible add_ member, as scripts subscribe.
    void Subscribe(const char* event, ScriptRuntime::DelegateObject* handler)
    {
        // An event "started" is subscribed through the method "add_started".
        const std::string add = std::string("add_") + event;
        void* args[] = {handler};
        ScriptRuntime::ExceptionObject* failure = nullptr;
        ScriptRuntime::Invoke(ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(m_Player), add.c_str(), 1), m_Player, args, &failure);
        ASSERT_EQ(failure, nullptr) << ScriptRuntime::DescribeException(failure);
    }

    ScriptRuntime::Image* m_Tests = nullptr;
    VideoPlayer* m_Player = nullptr;
};
} // namespace

TEST_F(VideoTest, RaisersCallTheirEventsSubscribersInOrderAndNothingWithoutThem)
{
    // These five events share one delegate type and one raiser signature, so a table covers them;
    // frameReady and errorReceived carry an extra argument and are checked after the loop.
    const struct
    {
        const char* event;
        void (*raise)(VideoPlayer*);
    } plain[] = {
        {"prepareCompleted", &VideoPlayer::InvokePrepareCompletedCallback_Internal},
        {"loopPointReached", &VideoPlayer::InvokeLoopPointReachedCallback_Internal},
        {"started", &VideoPlayer::InvokeStartedCallback_Internal},
        {"frameDropped", &VideoPlayer::InvokeFrameDroppedCallback_Internal},
        {"seekCompleted", &VideoPlayer::InvokeSeekCompletedCallback_Internal},
    };
    for (const auto& e : plain)
    {
        g_Heard.clear();
        // Raising before the first subscription: the event's delegate is still null and must be
        // skipped quietly.
        e.raise(m_Player);
        EXPECT_TRUE(g_Heard.empty()) << e.event << ": no subscribers, nothing";
        Subscribe(e.event, Handler("VideoPlayer/EventHandler", 1, "OnEvent"));
        Subscribe(e.event, Handler("VideoPlayer/EventHandler", 2, "OnEvent"));
        e.raise(m_Player);
        EXPECT_EQ(g_Heard, (std::vector<std::string>{"1 event", "2 event"})) << e.event;
        // A null player is an error even though an event without subscribers is not.
        EXPECT_EQ(RaisedBy([&] { e.raise(nullptr); }), "System.NullReferenceException: Object reference not set to an instance of an object.")
            << e.event;
    }
    g_Heard.clear();
    VideoPlayer::InvokeFrameReadyCallback_Internal(m_Player, 5);
    VideoPlayer::InvokeErrorReceivedCallback_Internal(m_Player, ScriptRuntime::NewString("bad clip"));
    EXPECT_TRUE(g_Heard.empty());
    Subscribe("frameReady", Handler("VideoPlayer/FrameReadyEventHandler", 3, "OnFrame"));
    Subscribe("errorReceived", Handler("VideoPlayer/ErrorEventHandler", 4, "OnError"));
    // 2^40 does not fit in 32 bits, so the frame number would come out changed if a step on the
    // way narrowed it.
    VideoPlayer::InvokeFrameReadyCallback_Internal(m_Player, int64_t(1) << 40);
    VideoPlayer::InvokeErrorReceivedCallback_Internal(m_Player, ScriptRuntime::NewString("bad clip"));
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"3 frame 1099511627776", "4 error bad clip"}));
}

TEST_F(VideoTest, AFailingSubscriberStopsTheLaterOnes)
{
    Subscribe("started", Handler("VideoPlayer/EventHandler", 1, "OnEvent"));
    // Placed between two working subscribers, so the log shows which side of the failure still
    // ran. Its tag is not used.
    Subscribe("started", Handler("VideoPlayer/EventHandler", 0, "Fail"));
    Subscribe("started", Handler("VideoPlayer/EventHandler", 3, "OnEvent"));
    EXPECT_EQ(RaisedBy([&] { VideoPlayer::InvokeStartedCallback_Internal(m_Player); }), "System.InvalidOperationException: subscriber failed");
    // The first subscriber had already run, the third is never reached, and the exception goes on
    // to the code that raised the event.
    EXPECT_EQ(g_Heard, std::vector<std::string>{"1 event"});
}

TEST_F(VideoTest, EngineCallsReachTheirBindings)
{
    // Goes through the engine-side method to the bound double; the entry "prepare" rather than
    // "prepare null" shows that the player was passed along.
    m_Player->Prepare();
    g_Prepared = true;
    EXPECT_TRUE(m_Player->get_isPrepared());
    // Asking for isPrepared leaves no entry, so the log still holds the one call.
    EXPECT_EQ(g_Heard, std::vector<std::string>{"prepare"});
    m_Player->Play();
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"prepare", "play"}));
}

TEST_F(VideoTest, WaitsPollTheirConditionAsEnumerators)
{
    ScriptRuntime::Class* realtime = EngineClass("WaitForSecondsRealtime");
    // NewObject allocates; Construct then has to run to set the time at which the wait ends.
    auto wait = [&](float seconds) {
        auto* w = static_cast<WaitForSecondsRealtime*>(ScriptRuntime::NewObject(realtime));
        w->Construct(seconds);
        return w;
    };
    // A negative duration puts the end in the past, so the first poll already finishes, even for
    // minus infinity. An hour is long enough that a slow test run cannot reach it.
    const struct
    {
        float seconds;
        bool waits;
    } cases[] = {{-1.0f, false}, {-std::numeric_limits<float>::infinity(), false}, {3600.0f, true}};
    for (const auto& c : cases)
    {
        WaitForSecondsRealtime* w = wait(c.seconds);
        EXPECT_EQ(w->MoveNext(), c.waits) << c.seconds;
        // There is no value to yield: the wait speaks through MoveNext alone.
        EXPECT_EQ(w->get_Current(), nullptr);
    }
    // Code that holds a wait can step it through this interface without knowing its type.
    EXPECT_TRUE(ScriptRuntime::IsInstance(wait(0), ScriptRuntime::FindCorlibClass("System.Collections", "IEnumerator")));

    ScriptRuntime::Class* whileClass = EngineClass("WaitWhile");
    auto* nothing = static_cast<WaitWhile*>(ScriptRuntime::NewObject(whileClass));
    // Construct accepts a missing predicate; the error comes with the first poll, which tries to
    // call it.
    nothing->Construct(nullptr);
    EXPECT_EQ(RaisedBy([&] { nothing->MoveNext(); }), "System.NullReferenceException: Object reference not set to an instance of an object.");

    // Closes the open generic Func`1 over Boolean, giving the delegate type of a predicate without
    // parameters.
    ScriptRuntime::Class* predicate = ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System", "Func`1"),
                                                                        std::vector{ScriptRuntime::FindCorlibClass("System", "Boolean")}.data(), 1);
    auto* counter = static_cast<Subscriber*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "VideoTests", "Subscriber")));
    counter->tag = 3;
    auto* waiting = static_cast<WaitWhile*>(ScriptRuntime::NewObject(whileClass));
    waiting->Construct(ScriptRuntime::NewDelegate(predicate, counter, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(counter), "Countdown", 0)));
    // Each MoveNext calls the predicate once. With tag 3 the counter goes 2, 1, 0, -1, and the
    // fourth poll shows that a finished wait stays finished while the predicate is false.
    std::vector<bool> polled;
    for (int i = 0; i < 4; ++i)
        polled.push_back(waiting->MoveNext());
    EXPECT_EQ(polled, (std::vector<bool>{true, true, false, false})) << "waits while the predicate holds";
}
