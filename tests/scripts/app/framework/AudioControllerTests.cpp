// Interface sounds on a growing pool of sources, the music swap behind the
// snapshot fade, and the stored volume; the engine's audio calls are doubles.
#include <memory>
#include <string>
#include <vector>

#include "scripts/app/framework/AudioController.h"
#include "tests/scripts/app/framework/CoroutineDouble.h"
#include "tests/scripts/app/framework/PageSceneDouble.h"

namespace
{
using Kavrim::AudioController;
using Kavrim::PooledAudioSource;
using ScriptRuntime::Object;

// The state behind one AudioSource. The doubles below write to it in place of making sound, and
// the tests read it back.
struct SourceRecord : EngineDouble::NativeRecord
{
    Object* clip = nullptr;
    std::vector<Object*> played; // the clip of every Play
    int stops = 0;
    float volume = 1;
};
// Holds the length that get_length reports for the clip.
struct ClipRecord : EngineDouble::NativeRecord
{
    float length = 0;
};
struct SnapshotRecord : EngineDouble::NativeRecord
{
    std::vector<float> transitions;
};

void SetClip(Object* self, Object* clip) { EngineDouble::RecordOf<SourceRecord>(self)->clip = clip; }
Object* GetClip(Object* self) { return EngineDouble::RecordOf<SourceRecord>(self)->clip; }
// Notes the clip set at this moment, so a later set_clip does not change what was noted. The
// second argument is ignored.
void Play(Object* self, uint64_t) { EngineDouble::RecordOf<SourceRecord>(self)->played.push_back(GetClip(self)); }
// Counts calls, whether or not the source was playing.
void StopSound(Object* self) { ++EngineDouble::RecordOf<SourceRecord>(self)->stops; }
void SetVolume(Object* self, float v) { EngineDouble::RecordOf<SourceRecord>(self)->volume = v; }
float Length(Object* self) { return EngineDouble::RecordOf<ClipRecord>(self)->length; }
void Transition(Object* self, float t) { EngineDouble::RecordOf<SnapshotRecord>(self)->transitions.push_back(t); }

// Builds one controller with its pool prefab, music source, two snapshots and clip array, wired by
// hand as a scene would have them.
class Audio : public PageSceneTest
{
protected:
    void SetUp() override
    {
        PageSceneTest::SetUp();
        // Also forgets the routines of an earlier test, whose objects belong to a world that is
        // gone.
        CoroutineDouble::Install();
        // Set before the sources below are added, so that each has a SourceRecord of its own for
        // the doubles to find.
        EngineDouble::SetComponentRecord("AudioSource", [] { return std::unique_ptr<EngineDouble::NativeRecord>(new SourceRecord); });
        EngineDouble::Add<&SetClip>("VororEngine.AudioSource::set_clip");
        EngineDouble::Add<&GetClip>("VororEngine.AudioSource::get_clip");
        EngineDouble::Add<&Play>("VororEngine.AudioSource::Play");
        EngineDouble::Add<&StopSound>("VororEngine.AudioSource::Stop");
        EngineDouble::Add<&SetVolume>("VororEngine.AudioSource::set_volume");
        EngineDouble::Add<&Length>("VororEngine.AudioClip::get_length");
        EngineDouble::Add<&Transition>("VororEngine.Audio.AudioMixerSnapshot::TransitionTo");

        EngineDouble::GameObjectRecord* go = world.NewGameObject("Audio");
        controller = static_cast<AudioController*>(world.AddComponent(go, AppClass("AudioController")));
        EngineDouble::GameObjectRecord* prefab = world.NewGameObject("PooledAudioSource");
        auto* prefabSource = static_cast<VororEngine::AudioSource*>(world.AddComponent(prefab, EngineClass("AudioSource")));
        controller->itemPrefab = static_cast<PooledAudioSource*>(world.AddComponent(prefab, AppClass("PooledAudioSource")));
        controller->itemPrefab->source = prefabSource; // a clone plays on its own copy
        controller->musicSource = static_cast<VororEngine::AudioSource*>(world.AddComponent(go, EngineClass("AudioSource")));
        // Two separate snapshots, so that fades out and fades in are counted apart.
        controller->musicOutSnapshot = NewSnapshot();
        controller->musicInSnapshot = NewSnapshot();
        // Three slots, of which only 0 and 1 get a clip of one second; slot 2 stays null for the
        // test of a number without a clip.
        controller->clips = ScriptRuntime::NewArray(EngineClass("AudioClip"), 3);
        for (int i = 0; i < 2; ++i)
            ScriptRuntime::ArraySetRef(controller->clips, i, NewClip(1.0f));
    }
    VororEngine::AudioMixerSnapshot* NewSnapshot()
    {
        ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Audio", "AudioMixerSnapshot");
        return static_cast<VororEngine::AudioMixerSnapshot*>(EngineDouble::Bind(k, std::make_unique<SnapshotRecord>()));
    }
    VororEngine::AudioClip* NewClip(float length)
    {
        auto r = std::make_unique<ClipRecord>();
        r->length = length;
        return static_cast<VororEngine::AudioClip*>(EngineDouble::Bind(EngineClass("AudioClip"), std::move(r)));
    }
    // The list gives the address of its slot, not the item, hence the extra dereference.
    PooledAudioSource* PoolAt(int i) { return *static_cast<PooledAudioSource**>(ScriptRuntime::ListElementAddress(controller->pool, i)); }
    size_t Plays(PooledAudioSource* s) { return EngineDouble::RecordOf<SourceRecord>(s->source)->played.size(); }
    // Time moves first and the routines step after it, so a wait sees the new time in the same
    // frame. Going frame by frame lets a routine pass several waits in one call.
    void Frames(int count, double seconds)
    {
        for (int i = 0; i < count; ++i)
        {
            RunFrames(1, seconds);
            CoroutineDouble::StepAll();
        }
    }
    AudioController* controller = nullptr;
};

TEST_F(Audio, OverlappingEffectsGrowThePoolAndAFreedSourceIsReused)
{
    controller->PlaySound(0);
    controller->PlaySound(1);
    ASSERT_EQ(ScriptRuntime::ListCount(controller->pool), 2) << "two effects in one frame, two sources";
    // Half of the one-second clips, so both sources are still busy.
    Frames(1, 0.5);
    controller->PlaySound(0);
    ASSERT_EQ(ScriptRuntime::ListCount(controller->pool), 3) << "a third while both play";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Plays(PoolAt(i)), 1u) << i;
    // Now at 1.1 s: the first two clips ended at 1.0 s, while the third began at 0.5 s and lasts
    // until 1.5 s. Sources 0 and 1 are free, and the play is expected on 1.
    Frames(1, 0.6); // the first two have ended
    controller->PlaySound(1);
    EXPECT_EQ(ScriptRuntime::ListCount(controller->pool), 3);
    EXPECT_EQ(Plays(PoolAt(1)), 2u) << "the last free source of the list";
}

TEST_F(Audio, SoundNumbersOutsideTheClipsPlayNothing)
{
    // Neither call raises or plays, yet the pool holds one source afterwards: the first call made
    // it before the clip was looked at, and the second found it free.
    controller->PlaySound(3); // the array's length
    controller->PlaySound(2); // no clip at that number
    ASSERT_EQ(ScriptRuntime::ListCount(controller->pool), 1) << "the free source is taken first";
    EXPECT_EQ(Plays(PoolAt(0)), 0u);
    // Below zero the number is not passed over in silence as 3 is: the array access raises. The
    // argument goes in by address, as the runtime's invoke takes value types.
    int32_t negative = -1;
    ScriptRuntime::ExceptionObject* e = CallRaising(AppClass("AudioController"), "PlaySound", controller, {&negative});
    ASSERT_NE(e, nullptr);
    EXPECT_NE(ScriptRuntime::DescribeException(e).find("IndexOutOfRange"), std::string::npos);
}

TEST_F(Audio, ASecondSwapWithinTheFadeLeavesOnlyTheSecondClip)
{
    VororEngine::AudioClip* first = NewClip(30);
    VororEngine::AudioClip* second = NewClip(30);
    controller->PlayMusic(first);
    EXPECT_TRUE(controller->isFading);
    // 0.2 s is inside the first fade-out, so the first clip has not been set to play yet.
    Frames(2, 0.1);
    controller->PlayMusic(second);
    Frames(5, 0.1);
    EXPECT_TRUE(controller->isFading) << "0.5 s after the second call";
    Frames(3, 0.1); // 0.6 s of fades; each wait ends on the first frame at or past its end
    EXPECT_FALSE(controller->isFading) << "done 0.8 s after the second call";
    auto* music = EngineDouble::RecordOf<SourceRecord>(controller->musicSource);
    // The first clip never played. Both calls faded out, hence two transitions there, but only the
    // second got as far as the fade-in of 0.3 s.
    EXPECT_EQ(music->played, (std::vector<Object*>{second}));
    EXPECT_EQ(EngineDouble::RecordOf<SnapshotRecord>(controller->musicInSnapshot)->transitions, (std::vector<float>{0.3f}));
    EXPECT_EQ(EngineDouble::RecordOf<SnapshotRecord>(controller->musicOutSnapshot)->transitions.size(), 2u);
}

// The fade-out as a game starts: the music fades and stops, keeping its
// clip for the next swap, which fades it in again.
TEST_F(Audio, AFadeOutStopsTheMusicAndKeepsItsClip)
{
    VororEngine::AudioClip* music = NewClip(30);
    controller->PlayMusic(music);
    Frames(8, 0.1); // the swap's two waits
    ASSERT_FALSE(controller->isFading);
    auto* source = EngineDouble::RecordOf<SourceRecord>(controller->musicSource);
    // Taken as a base, because the swap before may have stopped the source itself; only the
    // difference counts.
    const int stops = source->stops;
    controller->FadeOutMusic();
    EXPECT_TRUE(controller->isFading);
    Frames(2, 0.1);
    EXPECT_EQ(source->stops, stops) << "still fading out";
    Frames(3, 0.1); // the wait ends on the first frame at or past its end
    EXPECT_FALSE(controller->isFading);
    EXPECT_EQ(source->stops, stops + 1);
    EXPECT_EQ(source->clip, music);
    EXPECT_EQ(source->played.size(), 1u) << "nothing plays after the fade-out";
    // One fade-out from the swap and one from FadeOutMusic; the single fade-in is still the
    // swap's.
    EXPECT_EQ(EngineDouble::RecordOf<SnapshotRecord>(controller->musicOutSnapshot)->transitions.size(), 2u);
    EXPECT_EQ(EngineDouble::RecordOf<SnapshotRecord>(controller->musicInSnapshot)->transitions.size(), 1u);
    // The clip left on the source is handed back in. It must play a second time, so being the
    // current clip is no reason to skip the swap.
    controller->PlayMusic(static_cast<VororEngine::AudioClip*>(source->clip));
    Frames(8, 0.1);
    EXPECT_EQ(source->played, (std::vector<Object*>{music, music}));
}

TEST_F(Audio, VolumeIsOnForAFreshInstall)
{
    // Nothing has been stored yet, so these two read the defaults.
    EXPECT_TRUE(AudioController::IsVolumeOn());
    EXPECT_FLOAT_EQ(AudioController::GetStoredVolume(), 1.0f);
    AudioController::SetVolumeOff();
    EXPECT_FALSE(AudioController::IsVolumeOn());
    // One call has to reach both the stored value and the source. The record starts at 1, so 0.25
    // can only have come through set_volume.
    controller->SetMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(AudioController::GetStoredVolume(), 0.25f);
    EXPECT_FLOAT_EQ(EngineDouble::RecordOf<SourceRecord>(controller->musicSource)->volume, 0.25f);
    AudioController::SetVolumeOn();
    EXPECT_TRUE(AudioController::IsVolumeOn());
}
} // namespace
