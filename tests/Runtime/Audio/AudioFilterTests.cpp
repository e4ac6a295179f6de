// Script audio filters: a script component with OnAudioFilterRead as a kit
// unit in a source's or listener's chain, or played by a source without a
// clip. A filter that throws or is disabled passes its input on; every
// script call runs under the one filter lock.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

using namespace audiotest;

namespace AudioFilterScripts
{
// Callbacks currently between Enter and their own decrement. It is atomic because callbacks run
// both on the thread that mixes and on the test's thread, through RunFilter.
std::atomic<int> g_Inside{ 0 };
// High-water mark of g_Inside. It stays at 1 as long as callbacks are serialized, and an overlap
// leaves 2 behind even after both calls have returned.
std::atomic<int> g_MostInside{ 0 };
std::atomic<int> g_Calls{ 0 };
// How many more HalfFilter calls end in a throw. A count rather than a flag lets a test fail one
// block and see the next one succeed without touching the filter in between.
std::atomic<int> g_ThrowsLeft{ 0 };

// The caller must lower g_Inside itself on its way out, since nothing here does it. A path that
// left without the decrement would make the next lone call look like an overlap.
void Enter()
{
    const int inside = ++g_Inside;
    int most = g_MostInside.load();
    // A failed exchange reloads `most`, so the loop compares again with the newer mark. With
    // inside 2 and a mark of 1 it stores 2; if another thread stored 2 first, the exchange fails,
    // `most` becomes 2 and the loop ends.
    while (inside > most && !g_MostInside.compare_exchange_weak(most, inside))
    {
    }
    ++g_Calls;
}

// Halves its input.
struct HalfFilter : VororEngine::ScriptBehaviour
{
    // Edits the array in place. The channel count is ignored because every sample gets the same
    // factor, whichever channel it belongs to.
    void OnAudioFilterRead(ScriptRuntime::Array* data, int32_t)
    {
        Enter();
        const int32_t n = ScriptRuntime::GetArrayLength(data);
        for (int32_t i = 0; i < n; ++i)
            ScriptRuntime::ArrayAt<float>(data, i) *= 0.5f;
        // Lowered before the throw below, so a failing call still balances its Enter.
        --g_Inside;
        // The throw comes after the samples are halved. A test that then expects the untouched
        // input also proves that the half-processed array is discarded, not merely that the
        // exception is swallowed.
        if (g_ThrowsLeft.load() > 0)
        {
            --g_ThrowsLeft;
            ScriptRuntime::ThrowSystemException("InvalidOperationException", "filter failed");
        }
    }
};

// Makes a constant of its own.
struct ToneFilter : VororEngine::ScriptBehaviour
{
    // Overwrites whatever arrives, so the result is the same for silence as for sound. That makes
    // 0.25 in the mix a sure sign that this callback ran.
    void OnAudioFilterRead(ScriptRuntime::Array* data, int32_t)
    {
        Enter();
        const int32_t n = ScriptRuntime::GetArrayLength(data);
        for (int32_t i = 0; i < n; ++i)
            ScriptRuntime::ArrayAt<float>(data, i) = 0.25f;
        --g_Inside;
    }
};

// Engine objects without script objects yet; each call of BindingFilter
// makes the next one's, as a filter's script touching `gameObject` would.
std::vector<Object*> g_Unbound;
// Index of the next entry to bind. fetch_add gives each call its own entry, and the first value
// above zero also tells the test's main thread that the mixer has reached the filter.
std::atomic<size_t> g_NextUnbound{ 0 };

struct BindingFilter : VororEngine::ScriptBehaviour
{
    // Leaves the samples alone and does not call Enter, so g_Calls and g_MostInside say nothing
    // about this filter.
    void OnAudioFilterRead(ScriptRuntime::Array*, int32_t)
    {
        const size_t next = g_NextUnbound.fetch_add(1);
        // The index goes on growing after the list is used up, because the mixer runs until it is
        // told to stop. Calls past the end bind nothing.
        if (next < g_Unbound.size())
            Scripting::GetOrCreateScriptObject(g_Unbound[next]);
    }
};

// The three classes derive from the engine's ScriptBehaviour, hence the module reference. The
// callback's first parameter is a plain ScriptRuntime::Array* in C++, which carries no element
// type, so ParamType names the float array for parameter 0.
void Define(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<BindingFilter>("AudioFilterTests", "BindingFilter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&BindingFilter::OnAudioFilterRead>("OnAudioFilterRead", { "data", "channels" })
        .ParamType(0, "System.Single[]");
    m.DefineClass<HalfFilter>("AudioFilterTests", "HalfFilter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&HalfFilter::OnAudioFilterRead>("OnAudioFilterRead", { "data", "channels" })
        .ParamType(0, "System.Single[]");
    m.DefineClass<ToneFilter>("AudioFilterTests", "ToneFilter")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&ToneFilter::OnAudioFilterRead>("OnAudioFilterRead", { "data", "channels" })
        .ParamType(0, "System.Single[]");
}
} // namespace AudioFilterScripts

namespace
{
// The counters are globals that outlive a test, so they are cleared here, before a filter of the
// new test can run. g_Inside needs no reset because each Enter is matched by a decrement.
// g_Unbound and its index are left to the one test that fills them.
void StartFilterScripts()
{
    StartScriptingWith([] { ScriptRuntime::RegisterModule("AudioFilterTests.dll", &AudioFilterScripts::Define); },
        { "VororEngine.dll", "AudioFilterTests.dll" });
    AudioFilterScripts::g_Calls = 0;
    AudioFilterScripts::g_MostInside = 0;
    AudioFilterScripts::g_ThrowsLeft = 0;
}

// Looks the class up by module, namespace and name, so `name` must match one given in Define.
ScriptBehaviour* AddFilter(GameObject& go, const char* name)
{
    return Scripting::AddScriptComponent(go, Scripting::FindClass("AudioFilterTests.dll", "AudioFilterTests", name));
}

// Runs the filter's read callback as the kit's mixer would, on this thread.
std::vector<float> RunFilter(ScriptBehaviour& behaviour, const std::vector<float>& in)
{
    // The state is built by hand around the filter's own unit and the callback is called directly.
    // The unit's bypass flag therefore does not stop the call, which lets a test reach the
    // callback of a disabled filter.
    SoundKit::DSPState state{ behaviour.GetAudioFilterDSP(), nullptr };
    // Filled with 9, a value the tests do not expect, so a callback that wrote no output would
    // fail the comparison.
    std::vector<float> out(in.size(), 9.0f);
    // The samples are interleaved stereo, so four samples make two frames. Inputs need an even
    // number of samples: the division would drop an odd last one, and its 9 would remain in the
    // output.
    AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(), uint32_t(in.size() / 2), 2, 2);
    return out;
}

TEST(AudioFilter, ThrowingOrDisabledFilterPassesItsInput)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    GameObject& go = CreateGameObject("filtered", "Transform", "AudioSource", nullptr);
    ScriptBehaviour* filter = AddFilter(go, "HalfFilter");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->GetAudioFilterDSP(), nullptr);
    // Starts as the opposite of the expected answer, so a getBypass call that wrote nothing would
    // fail the check.
    bool bypass = true;
    filter->GetAudioFilterDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass) << "an enabled filter's unit runs";
    const std::vector<float> in{ 1, -1, 0.5f, -0.5f };
    EXPECT_EQ(RunFilter(*filter, in), (std::vector<float>{ 0.5f, -0.5f, 0.25f, -0.25f }));

    // Exactly one block fails: the callback takes the count back to 0, so the call after the
    // capture processes normally again.
    AudioFilterScripts::g_ThrowsLeft = 1;
    {
        ConsoleCapture capture;
        EXPECT_EQ(RunFilter(*filter, in), in) << "the thrown block passes unprocessed";
        EXPECT_EQ(capture.Count("filter failed"), 1u) << capture.Get();
    }
    EXPECT_EQ(RunFilter(*filter, in), (std::vector<float>{ 0.5f, -0.5f, 0.25f, -0.25f })) << "the next block is processed";

    const int calls = AudioFilterScripts::g_Calls.load();
    // Disabling is checked at two levels: the unit goes into bypass in the kit, and the callback
    // itself passes the input on if it is called anyway.
    filter->SetEnabled(false);
    filter->GetAudioFilterDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_EQ(RunFilter(*filter, in), in) << "a disabled filter still called passes its input";
    // Equal output alone could come from a script that ran and was discarded. The unchanged count
    // shows that the script was not entered.
    EXPECT_EQ(AudioFilterScripts::g_Calls.load(), calls);
    DestroyObjectChecked(&go);
}

TEST(AudioFilter, SourceWithoutClipPlaysItsFilter)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    GameObject& go = CreateGameObject("generator", "Transform", "AudioSource", nullptr);
    ScriptBehaviour* filter = AddFilter(go, "ToneFilter");
    AudioSource* source = go.QueryComponent<AudioSource>();
    source->Play();
    ASSERT_TRUE(source->GetMainChannel()->IsValid());
    // The source plays the very unit that the filter component owns, not one made for the
    // playback.
    EXPECT_EQ(source->GetPlayingDSP(), filter->GetAudioFilterDSP());
    world.manager->Update();
    const uint32_t blocks = 2;
    // Eight floats per frame leave room beyond the stereo samples that the manual output writes.
    std::vector<float> out(size_t(blocks) * kBlock * 8);
    ASSERT_EQ(SoundKit::kResultOk, world.Kit()->mixBlocks(blocks, out.data()));
    EXPECT_GT(AudioFilterScripts::g_Calls.load(), 0);
    // In stereo the first block fills indices 0 to kBlock * 2 - 1. Adding 2 skips one more frame,
    // so this is the first channel of the second frame in block two.
    EXPECT_NEAR(out[size_t(kBlock) * 2 + 2], 0.25f, 1e-4f) << "the second block carries the filter's sound";
    source->Stop();
    // Stopping detaches the source from the unit, although the filter component is still there.
    EXPECT_EQ(source->GetPlayingDSP(), nullptr);
    DestroyObjectChecked(&go);
}

// The order of the components is the point here: listener first, then filter, then source. The
// filter already belongs to the listener when the source arrives, so the source has neither a clip
// nor a filter to play. Play then leaves the channel invalid and logs the conflict once.
TEST(AudioFilter, FilterBelongsToTheFirstOfListenerAndSource)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    GameObject& go = CreateGameObject("both", "Transform", "AudioListener", nullptr);
    AddFilter(go, "ToneFilter");
    AudioSource* source = static_cast<AudioSource*>(AddComponent(go, TypeOf<AudioSource>()));
    source->m_PlayOnAwake = false;
    ConsoleCapture capture;
    source->Play();
    EXPECT_FALSE(source->GetMainChannel()->IsValid());
    EXPECT_EQ(capture.Count("GameObject has both an AudioSource and an AudioListener attached."), 1u) << capture.Get();
    DestroyObjectChecked(&go);
}

TEST(AudioFilter, TwoFiltersNeverRunAtOnce)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    GameObject& a = CreateGameObject("a", "Transform", "AudioSource", nullptr);
    GameObject& b = CreateGameObject("b", "Transform", "AudioSource", nullptr);
    AddFilter(a, "ToneFilter");
    ScriptBehaviour* other = AddFilter(b, "HalfFilter");
    a.QueryComponent<AudioSource>()->Play();
    world.manager->Update();
    // The mixer runs one filter while this thread runs the other.
    std::thread mixer([&world] {
        std::vector<float> out(size_t(kBlock) * 8);
        for (int i = 0; i < 40; ++i)
            world.Kit()->mixBlocks(1, out.data());
    });
    // 64 samples are 32 stereo frames per call. Many short calls give the two threads many chances
    // to meet at the lock.
    const std::vector<float> in(64, 1.0f);
    for (int i = 0; i < 400; ++i)
        RunFilter(*other, in);
    // The thread uses the world and, through the kit, the filter on `a`. It must end before the
    // mark is read and the objects are destroyed.
    mixer.join();
    // Exactly 1 is required: 0 would mean that neither filter ran, and 2 that both were inside at
    // once.
    EXPECT_EQ(AudioFilterScripts::g_MostInside.load(), 1);
    DestroyObjectChecked(&a);
    DestroyObjectChecked(&b);
}

// The mixer runs a filter whose script makes script objects while this
// thread destroys filters (the object registry held, the unit released):
// neither waits for the other for good. A hang ends the program.
TEST(AudioFilter, AFilterMakingScriptObjectsNeverBlocksADestroyOnTheMainThread)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    constexpr int kRounds = 400;
    AudioFilterScripts::g_Unbound.clear();
    AudioFilterScripts::g_NextUnbound = 0;
    // 400 rounds times 8 gives 3200 objects, so the filter still finds unbound ones over many
    // blocks while the destroys go on. The list is complete before the mixer thread starts,
    // because the callback reads it without a lock.
    for (int i = 0; i < kRounds * 8; ++i)
        AudioFilterScripts::g_Unbound.push_back(&CreateGameObject("unbound", "Transform", nullptr));
    GameObject& played = CreateGameObject("played", "Transform", "AudioSource", nullptr);
    AddFilter(played, "BindingFilter");
    played.QueryComponent<AudioSource>()->Play();
    world.manager->Update();
    GameObject& other = CreateGameObject("other", "Transform", "AudioSource", nullptr);

    // Guards `done`, which the main thread sets and the watchdog reads.
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(doneLock);
        // The wait returns false only when the time is up with `done` still unset. Testing the
        // predicate also covers a notification sent before the watchdog began to wait, and
        // spurious wake-ups.
        if (!doneChanged.wait_for(lock, std::chrono::seconds(120), [&] { return done; }))
        {
            std::fprintf(stderr, "the mixer and the main thread wait for each other\n");
            // _Exit leaves without running destructors or exit handlers. An ordinary exit could
            // itself wait on the threads or locks that are stuck.
            std::_Exit(3);
        }
    });
    // Atomic because the main thread clears it while the mixer polls it between blocks.
    std::atomic<bool> mixing{ true };
    std::thread mixer([&] {
        std::vector<float> out(size_t(kBlock) * 8);
        while (mixing.load())
            world.Kit()->mixBlocks(1, out.data());
    });
    // The destroys meet a running filter only once the mixer has reached it:
    // on a loaded machine its thread may start after all of them.
    while (AudioFilterScripts::g_NextUnbound.load() == 0)
        std::this_thread::yield();
    // `other` is not playing. Its filters come and go on this thread while the mixer stays inside
    // the filter of `played`, which is the overlap under test.
    for (int i = 0; i < kRounds; ++i)
        DestroyObjectChecked(AddFilter(other, "HalfFilter"));
    // Cleared before the join, since the mixer loop has no other way to end.
    mixing = false;
    mixer.join();
    {
        // Reported only after the mixer has been joined, so the watchdog also covers a mixer that
        // hangs during the join.
        std::lock_guard<std::mutex> lock(doneLock);
        done = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    DestroyObjectChecked(&played);
    DestroyObjectChecked(&other);
    // The mixer has ended, so no callback can still be binding one of these objects.
    for (Object* o : AudioFilterScripts::g_Unbound)
        DestroyObjectChecked(o);
    // The list is global and its pointers are dangling now, so they are not left for a later user.
    AudioFilterScripts::g_Unbound.clear();
}

// One enabled and one disabled filter share an object across the restart, so the test sees both
// that units are made again and that each gets the bypass matching its own component.
TEST(AudioFilter, KitRestartRemakesUnitsWithTheirBypass)
{
    StartFilterScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    GameObject& go = CreateGameObject("restart", "Transform", "AudioSource", nullptr);
    ScriptBehaviour* on = AddFilter(go, "HalfFilter");
    ScriptBehaviour* off = AddFilter(go, "ToneFilter");
    off->SetEnabled(false);
    // Kept across the restart on purpose. The kit answers a call through the old handle with
    // kResultInvalidHandle, which tells a released unit from one that was carried over.
    SoundKit::DSP* before = on->GetAudioFilterDSP();
    world.manager->ReinitializeAudio();
    ASSERT_NE(on->GetAudioFilterDSP(), nullptr);
    ASSERT_NE(off->GetAudioFilterDSP(), nullptr);
    bool old = false;
    EXPECT_EQ(before->getBypass(&old), SoundKit::kResultInvalidHandle) << "the old kit's unit is gone";
    bool bypass = true;
    on->GetAudioFilterDSP()->getBypass(&bypass);
    EXPECT_FALSE(bypass);
    // `bypass` is false at this point, again the opposite of what is expected, so a call that
    // wrote nothing would be noticed.
    off->GetAudioFilterDSP()->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    const std::vector<float> in{ 1, 1 };
    EXPECT_EQ(RunFilter(*on, in), (std::vector<float>{ 0.5f, 0.5f }));
    DestroyObjectChecked(&go);
}

TEST(AudioFilter, AudioDisabledMakesNoUnit)
{
    StartFilterScripts();
    AudioWorld world([](AudioManager& m) { m.m_DisableAudio = true; }, SoundKit::kOutputManual, false);
    GameObject& go = CreateGameObject("silent", "Transform", nullptr);
    ScriptBehaviour* filter = AddFilter(go, "HalfFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetOrCreateAudioFilterDSP(), nullptr);
    // A second filter object over the same component, used without going through the behaviour. It
    // shows that AudioCustomFilter itself declines to make a unit, not just the component's
    // accessor.
    AudioCustomFilter direct(filter);
    EXPECT_EQ(direct.GetOrCreateDSP(), nullptr);
    DestroyObjectChecked(&go);
}
} // namespace
