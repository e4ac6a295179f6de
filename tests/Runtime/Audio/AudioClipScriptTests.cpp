// Clips whose samples script code makes, on the kit's manual output: the
// script reader's tone reaches the mix, a reader that throws leaves the
// engine's buffer alone, odd requests, sounds of no clip, endless clips, and
// the configuration notification through the audio script table.
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineEvents.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/Sound.h"

using namespace audiotest;

namespace ClipScriptTests
{
// Next frame the sine reader will produce. It carries over from one read to the next, so blocks
// join without a phase jump, and it is atomic because reads may come from a thread other than the
// test's.
std::atomic<uint64_t> g_Frame{ 0 };
std::atomic<int> g_Channels{ 1 };
std::atomic<int> g_LastLength{ -1 };
std::atomic<int> g_ReadsOffMain{ 0 };
std::atomic<int> g_LastPosition{ -1 };
std::atomic<int> g_ConfigurationCalls{ 0 };
// Plain rather than atomic: StartClipScripts writes it before a clip exists, and after that the
// reader just compares against it.
std::thread::id g_MainThread;
AudioManager* g_Manager = nullptr;

struct Readers
{
    // A 440 Hz sine at 48 kHz, on every channel.
    static void Sine(ScriptRuntime::Array* data)
    {
        const int32_t n = ScriptRuntime::GetArrayLength(data);
        const int channels = g_Channels.load();
        // Claims this read's frames in one step. The array length counts floats across channels,
        // so 1024 floats advance the tone by 1024 frames in mono but by 512 in stereo.
        const uint64_t first = g_Frame.fetch_add(uint64_t(n / channels));
        for (int32_t i = 0; i < n; ++i)
        {
            // The integer division gives all channels of a frame the same time: with two channels,
            // floats 6 and 7 both belong to frame first + 3.
            const double t = double(first + uint64_t(i / channels)) / double(kRate);
            ScriptRuntime::ArrayAt<float>(data, i) = float(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
        }
        // Counts floats, not bytes. Tests compare it with the requested size, or with -1 to show
        // that no read happened.
        g_LastLength = n;
        if (std::this_thread::get_id() != g_MainThread)
            ++g_ReadsOffMain;
    }
    // Writes, then fails: nothing it wrote may count.
    static void Throwing(ScriptRuntime::Array* data)
    {
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(data); ++i)
            ScriptRuntime::ArrayAt<float>(data, i) = 1.0f;
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "reader failed");
    }
    static void Position(int32_t position) { g_LastPosition = position; }
    // Reconfigures audio from inside the notification, as a careless handler would.
    static void Reconfigure(bool)
    {
        // Counted before the call below, because that call can enter this handler again before it
        // returns.
        ++g_ConfigurationCalls;
        g_Manager->ReinitializeAudio();
    }
};

void Define(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<ScriptRuntime::Object>("ClipScriptTests", "Readers")
        .Method<&Readers::Sine>("Sine", { "data" })
        .ParamType(0, "System.Single[]")
        .Method<&Readers::Throwing>("Throwing", { "data" })
        .ParamType(0, "System.Single[]")
        .Method<&Readers::Position>("Position", { "position" })
        .Method<&Readers::Reconfigure>("Reconfigure", { "deviceWasChanged" });
}
} // namespace ClipScriptTests

namespace
{
namespace clip_script_tests
{
using namespace ClipScriptTests;

// Brings up the script runtime with the test module, then resets the shared counters, which would
// otherwise keep values from an earlier test. Call it before making a clip: Handler looks up the
// Readers class in the loaded module, and the channel count set here is used when the sound is
// created.
void StartClipScripts()
{
    StartScriptingWith([] { ScriptRuntime::RegisterModule("ClipScriptTests.dll", &ClipScriptTests::Define); },
        { "VororEngine.dll", "ClipScriptTests.dll" });
    g_MainThread = std::this_thread::get_id();
    g_Frame = 0;
    g_Channels = 1;
    g_LastLength = -1;
    g_ReadsOffMain = 0;
    g_LastPosition = -1;
    g_ConfigurationCalls = 0;
}

// Builds a one-argument Action delegate for a static method of Readers, hence the null target. The
// argument class comes from the core library and is wrapped as a one-dimensional array on request:
// "System", "Single" and true give an Action taking float[], while "System", "Int32" and false
// give one taking int.
ScriptRuntime::DelegateObject* Handler(const char* method, const char* argumentNamespace, const char* argumentClass, bool array)
{
    ScriptRuntime::Class* argument = ScriptRuntime::FindCorlibClass(argumentNamespace, argumentClass);
    if (array)
        argument = ScriptRuntime::GetArrayClass(argument, 1);
    ScriptRuntime::Class* readers = Scripting::FindClass("ClipScriptTests.dll", "ClipScriptTests", "Readers");
    return ScriptRuntime::NewDelegate(VororEngine::ActionClass(&argument, 1), nullptr, ScriptRuntime::FindMethod(readers, method, 1));
}

// Gets the script object paired with the clip, creating it if there is none yet. The reader and
// position delegates are stored on that object, not on the engine's clip.
VororEngine::AudioClip* ScriptClip(AudioClip& clip)
{
    return static_cast<VororEngine::AudioClip*>(Scripting::GetOrCreateScriptObject(&clip).Get());
}

// A clip of `world` whose samples come from the reader `method`.
AudioClip* MakeScriptClip(AudioWorld& world, const char* method, int32_t frames, bool stream)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("generated");
    // Both delegates go in before CreateUserSound, since a clip that is not streamed calls its
    // reader while the sound is being opened.
    ScriptClip(*clip)->m_PCMReaderCallback = Handler(method, "System", "Single", true);
    ScriptClip(*clip)->m_PCMSetPositionCallback = Handler("Position", "System", "Int32", false);
    EXPECT_TRUE(clip->CreateUserSound(frames, g_Channels.load(), kRate, stream));
    (void)world;
    return clip;
}

// Reaches through the clip's handle to the kit's own sound, so that tests can call the static
// callbacks directly, as the kit would. Gives null while the clip has no sound.
SoundKit::Sound* KitSound(AudioClip& clip)
{
    return clip.m_Sound.IsNull() ? nullptr : clip.m_Sound.GetInstance()->m_Sound;
}

TEST(AudioClipScript, ScriptToneReachesTheMix)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    AudioClip* clip = MakeScriptClip(world, "Sine", kRate * 4, true);
    EXPECT_FLOAT_EQ(clip->GetLength(), 4.0f);
    GameObject& go = CreateGameObject("generator", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    source->SetClip(clip);
    source->Play();
    world.manager->Update();
    const uint32_t blocks = 50;
    // Sized for up to eight outputs per frame, because the real output count is asked for after
    // the mix. The rest of the buffer stays unused if there are fewer.
    std::vector<float> out(size_t(blocks) * kBlock * 8);
    ASSERT_EQ(SoundKit::kResultOk, world.Kit()->mixBlocks(blocks, out.data()));
    int32_t outputs = 0;
    world.Kit()->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr);
    ASSERT_GT(outputs, 0);
    std::vector<double> left;
    // Leaves out the first block and takes the first output of each interleaved frame, so 49 of
    // the 50 blocks are measured.
    for (size_t frame = kBlock; frame < size_t(blocks) * kBlock; ++frame)
        left.push_back(out[frame * size_t(outputs)]);
    // A sine of amplitude 0.5 has a root mean square of about 0.35. The low bound leaves room for
    // gain and panning on the way to the output and still rules out silence.
    EXPECT_GT(testsupport::rootMeanSquare(left), 0.05);
    EXPECT_NEAR(testsupport::estimateFrequency(left, kRate), 440.0, 1.0);
    EXPECT_GT(g_ReadsOffMain.load(), 0) << "a stream's reader runs on the kit's loader thread";
    // The source is stopped and its object destroyed before the clip, so nothing is still playing
    // the clip when it goes.
    source->Stop();
    DestroyObjectChecked(&go);
    Object::DestroySingle(clip);
}

TEST(AudioClipScript, ThrowingReaderLeavesTheBufferAndLogsOnce)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    // A sample: its reader ran when it opened, and no thread reads it again.
    AudioClip* clip = MakeScriptClip(world, "Sine", 4800, false);
    SoundKit::Sound* sound = KitSound(*clip);
    ASSERT_NE(sound, nullptr);
    // Swapped in after the sound has opened with the working reader, so the failing one runs just
    // for the direct call below.
    ScriptClip(*clip)->m_PCMReaderCallback = Handler("Throwing", "System", "Single", true);
    // The failing reader fills its array with 1.0 before it throws. A buffer still holding 7.0
    // therefore shows that script writes land in a separate array, which is not copied back after
    // an exception.
    std::vector<float> buffer(64, 7.0f);
    {
        ConsoleCapture capture;
        // The exception is logged, not passed on: the kit still gets an OK result. The 64 floats
        // are requested as 256 bytes.
        EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, buffer.data(), uint32_t(buffer.size() * 4)), SoundKit::kResultOk);
        EXPECT_EQ(capture.Count("reader failed"), 1u) << capture.Get();
    }
    EXPECT_EQ(buffer, std::vector<float>(64, 7.0f));
    Object::DestroySingle(clip);
}

TEST(AudioClipScript, RequestEndingInsideASampleGetsWholeFloatsAndZeroes)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    AudioClip* clip = MakeScriptClip(world, "Sine", 4800, false);
    std::vector<uint8_t> bytes(24, 0xab);
    g_Frame = 12; // a phase where no sample is 0
    // 22 bytes hold five whole floats, 20 bytes, and a remainder of two. The script gets an array
    // of five, the two odd bytes are zeroed, and the last two of the 24 bytes keep their 0xab.
    ASSERT_EQ(AudioClip::ScriptPCMReadCallback(KitSound(*clip), bytes.data(), 22), SoundKit::kResultOk);
    EXPECT_EQ(g_LastLength.load(), 5);
    float samples[5];
    // Copied out rather than read through a cast, because the storage is a byte vector and not an
    // array of floats.
    std::memcpy(samples, bytes.data(), sizeof(samples));
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(samples[i], 0.5 * std::sin(2.0 * M_PI * 440.0 * double(12 + i) / kRate), 1e-6) << i;
    EXPECT_EQ(bytes[20], 0);
    EXPECT_EQ(bytes[21], 0);
    EXPECT_EQ(bytes[22], 0xab) << "nothing past the request";
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(KitSound(*clip), 0, 1234, SoundKit::kTimeUnitPCM), SoundKit::kResultOk);
    EXPECT_EQ(g_LastPosition.load(), 1234);
    Object::DestroySingle(clip);
}

// A native reader, so the sound in the next test can be opened without a clip or any script code
// behind it.
SoundKit::Result SilentRead(SoundKit::Sound*, void* data, uint32_t bytes)
{
    std::memset(data, 0, bytes);
    return SoundKit::kResultOk;
}

TEST(AudioClipScript, SoundOfNoClipIsRefusedWithoutScript)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    SoundKit::CreateSoundExInfo info{};
    info.cbSize = sizeof(info);
    info.numChannels = 1;
    info.defaultFrequency = kRate;
    info.format = SoundKit::kSoundFormatPCMFloat;
    info.length = 400;
    info.pcmReadCallback = &SilentRead;
    SoundKit::Sound* sound = nullptr;
    ASSERT_EQ(world.Kit()->createSound(nullptr, SoundKit::kModeOpenUser | SoundKit::kModeCreateSample, &info, &sound),
        SoundKit::kResultOk);
    float buffer[4] = { 3, 3, 3, 3 };
    // With no clip to be found from the sound, a read reports end of file and a seek reports
    // failure. The buffer is left as it was, so its first float is still 3.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, buffer, sizeof(buffer)), SoundKit::kResultFileEOF);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 0, SoundKit::kTimeUnitPCM), SoundKit::kResultFileCouldNotSeek);
    EXPECT_EQ(buffer[0], 3.0f);
    sound->release();
    // A null sound is answered the same way as a sound without a clip.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, buffer, sizeof(buffer)), SoundKit::kResultFileEOF);
}

TEST(AudioClipScript, EndlessClipHasNoLengthAndABoundedPitch)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    // Zero frames together with streaming asks for a clip without an end, whose length then reads
    // as 0.
    AudioClip* clip = MakeScriptClip(world, "Sine", 0, true);
    EXPECT_EQ(clip->GetLength(), 0.0f);
    GameObject& go = CreateGameObject("endless", "Transform", "AudioSource", nullptr);
    AudioSource* source = go.QueryComponent<AudioSource>();
    source->SetClip(clip);
    const struct
    {
        float set, read;
    } cases[] = { { 5.0f, 3.0f }, { -1.0f, 0.0f }, { 1.25f, 1.25f } };
    for (const auto& c : cases)
    {
        source->SetPitch(c.set);
        EXPECT_EQ(source->GetPitch(), c.read) << c.set;
    }
    EXPECT_FALSE(clip->CreateUserSound(0, 1, kRate, false)) << "only a stream goes on for ever";
    DestroyObjectChecked(&go);
    Object::DestroySingle(clip);
}

TEST(AudioClipScript, ThirdNestedConfigurationChangeIsCutWithItsText)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    ASSERT_NE(GetAudioScriptingClasses().invokeOnAudioConfigurationChanged, nullptr);
    EXPECT_EQ(GetAudioScriptingClasses().webCamDevice, nullptr) << "the engine assembly has no camera devices";
    // The handler calls through this pointer, so it has to be set before the first notification.
    g_Manager = world.manager;
    VororEngine::AudioSettings::OnAudioConfigurationChanged = Handler("Reconfigure", "System", "Boolean", false);
    {
        ConsoleCapture capture;
        // This call notifies the handler, count 1, which reinitializes and is notified again,
        // count 2. The reinitialization inside that second call would notify a third time; it logs
        // the message instead, and the calls unwind.
        world.manager->ReinitializeAudio();
        EXPECT_EQ(g_ConfigurationCalls.load(), 2) << "the outer call and one nested call";
        EXPECT_EQ(capture.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                                "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                                "AudioSettings.SetConfiguration in response to device changes."),
            1u)
            << capture.Get();
    }
    // The delegate sits in a static field and the manager pointer in a global, so both would
    // outlast this test's audio world. A later notification would then call a handler holding a
    // dead pointer.
    VororEngine::AudioSettings::OnAudioConfigurationChanged = nullptr;
    g_Manager = nullptr;
}
} // namespace clip_script_tests
} // namespace

namespace
{
namespace clip_script_tests
{
// Last of the program: it ends the script runtime, which no later test could start again.
TEST(AudioClipScriptAfterScripts, ReaderCalledAfterTheDomainWentFillsSilence)
{
    StartClipScripts();
    AudioWorld world(nullptr, SoundKit::kOutputManual, false);
    AudioClip* clip = MakeScriptClip(world, "Sine", 4800, false);
    SoundKit::Sound* sound = KitSound(*clip);
    ASSERT_NE(sound, nullptr);
    ScriptRuntimeManager::CleanupScriptingRuntime();
    ASSERT_FALSE(ScriptRuntime::IsRunning());
    // Takes the length left by the read at opening, which proves the reader did run once, and puts
    // -1 back so that any further read would show.
    const int reads = g_LastLength.exchange(-1);
    ASSERT_GT(reads, 0);
    std::vector<float> buffer(32, 7.0f);
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, buffer.data(), uint32_t(buffer.size() * 4)), SoundKit::kResultOk);
    // Unlike after a throwing reader, the buffer is overwritten here: with no runtime to ask, all
    // 32 floats become zero and the result is still OK.
    EXPECT_EQ(buffer, std::vector<float>(32, 0.0f));
    EXPECT_EQ(g_LastLength.load(), -1) << "no script code ran";
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, SoundKit::kTimeUnitPCM), SoundKit::kResultOk);
    EXPECT_EQ(g_LastPosition.load(), -1);
    // Its script object went with the runtime; the clip itself is destroyed as
    // usual, also once a new script world took the same handle numbers.
    const int stale = clip->GetScriptingHandle().handle;
    ASSERT_GT(stale, 0);
    ASSERT_NE(ScriptRuntime::CreateRootDomain("After"), nullptr);
    ScriptRuntime::Object* fresh = ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System", "Object"));
    ASSERT_NE(fresh, nullptr);
    std::vector<uint32_t> held;
    // Takes handles until their numbers reach the stale one. If the stale number is 3 and new ones
    // come as 1, 2, 3, the loop stops after three, and the last handle carries the number the clip
    // remembers.
    while (held.empty() || held.back() < uint32_t(stale))
        held.push_back(ScriptRuntime::NewGCHandle(fresh, ScriptRuntime::kHandleStrong));
    // Must not free the handle by its old number, which now belongs to the new world. The check
    // below would then no longer find the object.
    Object::DestroySingle(clip);
    EXPECT_EQ(ScriptRuntime::GetGCHandleTarget(held.back()), fresh) << "the new world's handle " << stale << " is its own";
    ScriptRuntime::Shutdown();
}
} // namespace clip_script_tests
} // namespace
