// The audio calls of the script API over live clips, sources and snapshots on
// the kit's manual output: value checks before the receiver, clamping, the
// legacy delay of Play and the snapshot's transition through its mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "tests/Runtime/Audio/mixer/MixerTestSupport.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

namespace
{
namespace audio_binding_tests
{
// Every log line with its context while installed; the script stack trace is left out.
struct ContextLog
{
    // The text is copied into a std::string, so a line can be checked after the message it came
    // from is gone.
    struct Line
    {
        std::string text;
        int instanceID;
    };
    // Record is installed as a plain function pointer and has no ContextLog to write to, so the
    // lines live in one static list. Two logs alive at once would share it, and the later
    // constructor would empty it for both.
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }
    // Takes the place of the script stack trace provider, so it is called with each message and
    // its context. The reference parameters stay untouched, which is why no trace text is added.
    static void Record(const CoreString& message, CoreString&, CoreString&, int, CoreString&, int*, int, int instanceID)
    {
        Lines().push_back(Line{ std::string(message.c_str()), instanceID });
    }
    // The list is emptied before the recorder goes in, so a new log starts at zero lines whatever
    // an earlier one left behind.
    ContextLog()
    {
        Lines().clear();
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
        SetScriptStackTraceProvider(&Record);
    }
    ~ContextLog() { SetScriptStackTraceProvider(&Scripting::AppendManagedStackTrace); }
    // The contexts of the lines that say `text`.
    std::vector<int> ContextsOf(const std::string& text) const
    {
        // Whole lines are compared and IDs keep the order of logging. Comparing the result with a
        // one-element vector therefore checks both that the text was logged exactly once and for
        // which object.
        std::vector<int> ids;
        for (const Line& line : Lines())
            if (line.text == text)
                ids.push_back(line.instanceID);
        return ids;
    }
    size_t Count() const { return Lines().size(); }
};

// Gives each test one live AudioSource seen from two sides: `self` is the script object handed to
// the engine calls, `source` the native component whose state the checks read directly.
class AudioBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterScriptInternalCalls();
        StartScriptingWith([] {}, { "VororEngine.dll" });
        world = std::make_unique<mixertest::MixerWorld>(nullptr, SoundKit::kOutputManual, false);
        go = &CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
        source = go->QueryComponent<AudioSource>();
        // Only an explicit Play may start the source, or the IsPlaying checks would prove nothing.
        source->SetPlayOnAwake(false);
        self = Scripting::GetOrCreateScriptObject(source).Get();
        ASSERT_NE(self, nullptr);
    }
    void TearDown() override
    {
        // The speaker goes while the audio world it was created in still exists; its source is
        // destroyed with it.
        DestroyObjectChecked(go);
        world.reset();
    }
    // The name becomes the file name of the tone, so clips that must differ need different names.
    ScriptRuntime::Object* Clip(const char* name)
    {
        AudioClip* clip = world->MakeClip(world->WriteTone(std::string(name) + ".wav", 0.5f));
        return Scripting::GetOrCreateScriptObject(clip).Get();
    }

    std::unique_ptr<mixertest::MixerWorld> world;
    GameObject* go = nullptr;
    AudioSource* source = nullptr;
    ScriptRuntime::Object* self = nullptr;
};

// rfind from position 0 is a prefix test: any message after the type name is accepted, and the
// empty string that RaisedBy gives for no exception yields false.
bool IsNullReference(const std::string& raised) { return raised.rfind("System.NullReferenceException", 0) == 0; }

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// These texts must match the engine's messages character for character, because ContextsOf
// compares complete lines.
const char kInfiniteText[] = "Attempt to set pitch to infinite value from script ignored!";
const char kNaNText[] = "Attempt to set pitch to NaN value from script ignored!";
const char kDelayText[] = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";

TEST_F(AudioBindings, NonFinitePitchIsRefusedWithItsWarning)
{
    // A finite pitch is put in place first, so reading 1.5 after each refused call shows that the
    // old value survived.
    EngineCall::AudioSource_set_pitch(self, 1.5f);
    ASSERT_EQ(EngineCall::AudioSource_get_pitch(self), 1.5f);
    const struct
    {
        float value;
        const char* text;
    } cases[] = { { kInfinity, kInfiniteText }, { -kInfinity, kInfiniteText }, { std::nanf(""), kNaNText } };
    for (const auto& c : cases)
    {
        // A new log for each case, so the count of one covers this call alone.
        ContextLog log;
        EngineCall::AudioSource_set_pitch(self, c.value);
        EXPECT_EQ(log.ContextsOf(c.text), std::vector<int>{ source->GetInstanceID() }) << c.value;
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_EQ(EngineCall::AudioSource_get_pitch(self), 1.5f) << c.value;
    }
}

TEST_F(AudioBindings, NonFinitePitchOnNullReceiverWarnsWithoutRaising)
{
    ContextLog log;
    // An empty result means that nothing was raised: the value is refused before the receiver is
    // looked at. Having no object to name, the warning carries context 0.
    EXPECT_EQ(RaisedBy([] { EngineCall::AudioSource_set_pitch(nullptr, kInfinity); }), "");
    EXPECT_EQ(RaisedBy([] { EngineCall::AudioSource_set_pitch(nullptr, std::nanf("")); }), "");
    EXPECT_EQ(log.ContextsOf(kInfiniteText), std::vector<int>{ 0 });
    EXPECT_EQ(log.ContextsOf(kNaNText), std::vector<int>{ 0 });
    // A finite pitch reaches the receiver check.
    EXPECT_TRUE(IsNullReference(RaisedBy([] { EngineCall::AudioSource_set_pitch(nullptr, 1.0f); })));
}

TEST_F(AudioBindings, PlayWithoutDelayStartsAtOnceAndADelayWarnsAndWaits)
{
    EngineCall::AudioSource_set_clip(self, Clip("tone"));
    {
        // The inner scope limits the log to this one call; a delay of 0 must log nothing at all.
        ContextLog log;
        EngineCall::AudioSource_Play(self, 0);
        EXPECT_EQ(log.Count(), 0u);
    }
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->m_ScheduledTime, 0.0);
    // A source whose start still waits for the manager's update would only resume.
    EngineCall::AudioSource_Stop(self);
    {
        ContextLog log;
        EngineCall::AudioSource_Play(self, 44100);
        EXPECT_EQ(log.ContextsOf(kDelayText), std::vector<int>{ source->GetInstanceID() });
    }
    EXPECT_TRUE(source->IsPlaying());
    // A delay of 44100 samples is 44100 / 44100 = 1 second, and the field holds a relative delay
    // as a negative number, hence -1.0. The undelayed start above left 0.0.
    EXPECT_DOUBLE_EQ(source->m_ScheduledTime, -1.0) << "a second after the mixer's clock";
    {
        ContextLog log;
        EXPECT_TRUE(IsNullReference(RaisedBy([] { EngineCall::AudioSource_Play(nullptr, 22050); })));
        EXPECT_EQ(log.ContextsOf(kDelayText), std::vector<int>{ 0 }) << "the warning comes before the receiver check";
    }
    EngineCall::AudioSource_Stop(self);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioBindings, VolumeIsClampedToItsRange)
{
    // Values inside 0 to 1 come back unchanged, the upper bound included, while 1.5 reads 1.0 and
    // -2.0 reads 0.0.
    const struct
    {
        float set, read;
    } cases[] = { { 0.25f, 0.25f }, { 1.5f, 1.0f }, { -2.0f, 0.0f }, { 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        EngineCall::AudioSource_set_volume(self, c.set);
        EXPECT_EQ(EngineCall::AudioSource_get_volume(self), c.read) << c.set;
    }
}

TEST_F(AudioBindings, TheSameClipKeepsPlayingAnotherStopsTheSource)
{
    EXPECT_EQ(EngineCall::AudioSource_get_clip(self), nullptr) << "no clip reads null";
    ScriptRuntime::Object* first = Clip("first");
    ScriptRuntime::Object* second = Clip("second");
    EngineCall::AudioSource_set_clip(self, first);
    // Comparing addresses works because a native clip keeps one script object, which the getter
    // hands out again.
    EXPECT_EQ(EngineCall::AudioSource_get_clip(self), first);
    EXPECT_FLOAT_EQ(EngineCall::AudioClip_get_length(first), 1.0f) << "the clip's stored length";
    EngineCall::AudioSource_Play(self, 0);
    ASSERT_TRUE(source->IsPlaying());
    // Assigning the current clip must not interrupt playback, so this comes before the change to
    // `second`, which does stop the source.
    EngineCall::AudioSource_set_clip(self, first);
    EXPECT_TRUE(source->IsPlaying()) << "the clip already assigned";
    EngineCall::AudioSource_set_clip(self, second);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(EngineCall::AudioSource_get_clip(self), second);
    // Null is a valid value here and clears the clip; only a null receiver raises, as the last two
    // checks show.
    EngineCall::AudioSource_set_clip(self, nullptr);
    EXPECT_EQ(EngineCall::AudioSource_get_clip(self), nullptr);
    EXPECT_TRUE(IsNullReference(RaisedBy([] { EngineCall::AudioClip_get_length(nullptr); })));
    EXPECT_TRUE(IsNullReference(RaisedBy([] { EngineCall::AudioSource_get_clip(nullptr); })));
}

TEST_F(AudioBindings, SnapshotTransitionGoesThroughItsMixer)
{
    mixertest::MixerObjects o = world->MakeMixer(mixertest::ThreeGroups());
    ScriptRuntime::Object* quiet = Scripting::GetOrCreateScriptObject(o.snapshots[1]).Get();
    ASSERT_NE(quiet, nullptr);
    EngineCall::Audio_AudioMixerSnapshot_TransitionTo(quiet, 0.5f);
    // 0.25 of the 0.5 seconds is half the transition. The volume moves linearly in decibels from 0
    // to -12, so it reads 0 + 0.5 * -12 = -6.
    o.mixer->Update(0.25f);
    EXPECT_FLOAT_EQ(mixertest::Current(*o.mixer, mixertest::kMusicVolume), -6.0f) << "half way to -12 dB";
    // The two steps add up to the full 0.5 seconds, so the volume must now be at the snapshot's
    // own value.
    o.mixer->Update(0.25f);
    EXPECT_FLOAT_EQ(mixertest::Current(*o.mixer, mixertest::kMusicVolume), -12.0f);
    EXPECT_TRUE(IsNullReference(RaisedBy([] { EngineCall::Audio_AudioMixerSnapshot_TransitionTo(nullptr, 0.0f); })));
}
} // namespace audio_binding_tests
} // namespace
