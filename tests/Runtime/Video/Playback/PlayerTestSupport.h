/*
 * Puts a VideoPlayer on top of a playback that the test steers, and records as strings the script
 * events the player raises. PlayerTest starts scripting with the test assembly and installs its
 * DoubleFactory, so a playback asked of the native factory is a NativeDouble, reachable through
 * factory.last. MakePlayer and Listen attach one Subscriber per event, and its handlers append to
 * the list behind Heard(). That list outlives a single test, so SetUp empties it. Objects and
 * clips made through the fixture are destroyed by TearDown.
 */
#pragma once

// The player tests' world: the object model and the scripting bridge with the
// engine assembly, a script subscriber that hears the player's events, and
// playback doubles made by the native factory (format 0).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Video/Playback/VideoClip.h"
#include "Runtime/Video/Playback/VideoManager.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/Playback/VideoPlayer.h"
#include "scripts/engine/EngineVideo.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/Runtime/Video/VideoPlaybackDouble.h"

// Nothing reads this array. It refers to both registrars so that the linker keeps their object
// files, and the attribute stops the compiler from dropping it as unused.
[[gnu::used]] static ModuleClassRegistrar* const kPlayerTestRegistrars[] = { &gVideoClasses, &gAudioClasses };

namespace playertest
{
// A static inside an inline function is one vector for the whole program, whichever source file
// calls it.
inline std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

struct Subscriber : ScriptRuntime::Object
{
    // Set by Listen to the event's name. Four events share OnEvent, whose only argument is the
    // player, so this is what tells them apart in Heard().
    ScriptRuntime::String* name;
    void OnEvent(VororEngine::VideoPlayer*) { Heard().push_back(ScriptRuntime::StringToUtf8(name)); }
    void OnError(VororEngine::VideoPlayer*, ScriptRuntime::String* message) { Heard().push_back("error " + ScriptRuntime::StringToUtf8(message)); }
    void OnFrame(VororEngine::VideoPlayer*, int64_t frame) { Heard().push_back("frame " + std::to_string(frame)); }
};

// Listen finds the class and its handlers by these strings, so a renamed or added handler must be
// changed in both places.
inline void DefinePlayerTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Subscriber>("VideoPlayerTests", "Subscriber")
        .Field("name", &Subscriber::name)
        .Method<&Subscriber::OnEvent>("OnEvent", { "source" })
        .Method<&Subscriber::OnError>("OnError", { "source", "message" })
        .Method<&Subscriber::OnFrame>("OnFrame", { "source", "frame" });
}

// A native playback whose readiness and pictures the test decides.
class NativeDouble : public videotest::PlaybackDouble
{
public:
    NativeDouble()
    {
        playing = false;
        frameCount = 100;
    }
    bool IsReady() override { return ready; }
    double GetCurrentTime() override { return currentTime; }
    uint32_t GetWidth() override { return width; }
    uint32_t GetHeight() override { return height; }
    int32_t GetPixelFormat() override { return pixelFormat; }
    // Only records the request. The test completes the seek by calling seekCallback with seekUser;
    // a second seek replaces that pair, while seeks keeps both times.
    void SeekToTime(double time, Callback callback, void* user) override
    {
        seeks.push_back(time);
        seekCallback = callback;
        seekUser = user;
    }
    bool UpdateTexture(Texture*, int64_t* frame) override
    {
        // The flag is not cleared here, so while it stays set each call yields another picture: 0,
        // then 1, then 2. Without it the caller's frame number is left untouched.
        if (!newFrame)
            return false;
        *frame = nextFrame++;
        return true;
    }

    bool ready = false;
    bool newFrame = false;
    int64_t nextFrame = 0;
    double currentTime = 0.0;
    uint32_t width = 0, height = 0;
    int32_t pixelFormat = 2;
    Callback seekCallback = nullptr;
    void* seekUser = nullptr;
};

class DoubleFactory : public VideoNativePlaybackFactory
{
public:
    VideoPlayback* CreatePlayback(const char*, uint64_t, uint64_t, int32_t, bool, bool, bool, VideoErrorCallback, VideoPlayback::Callback,
        VideoPlayback::Callback, void*) override
    {
        last = new (kMemVideo, 16, "tests", __LINE__) NativeDouble();
        // Copied at creation, so set the factory's value before the player asks for its playback;
        // afterwards change it on last.
        last->pixelFormat = pixelFormat;
        return last;
    }
    // The newest double only, and not owned: it dangles once its playback is destroyed.
    NativeDouble* last = nullptr;
    int32_t pixelFormat = 2;
};

class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartScriptingWith([] { ScriptRuntime::RegisterModule("VideoPlayerTests.dll", &DefinePlayerTests); },
            { "VororEngine.dll", "VideoPlayerTests.dll" });
        SetVideoNativePlaybackFactory(&factory);
        Heard().clear();
    }
    void TearDown() override
    {
        // Newest first, and the players before the clips they may use. Both lists hold plain
        // pointers, so a test that destroys one of these objects itself must also take it out of
        // the list. The factory is a member of this fixture, so it is uninstalled before it goes.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DestroyObjectChecked(*it);
        made.clear();
        for (VideoClip* clip : clips)
            DestroyObjectChecked(clip);
        clips.clear();
        SetVideoNativePlaybackFactory(nullptr);
    }

    GameObject& Make(const char* name)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        made.push_back(&go);
        return go;
    }
    // A player on its own active object that does not play on awake, or
    // added to `go` as it is; listened to for every event.
    VideoPlayer& MakePlayer(GameObject* go = nullptr)
    {
        VideoPlayer* player = nullptr;
        if (go == nullptr)
        {
            go = &Make("player");
            // The component is added while the object is inactive so that m_PlayOnAwake can be
            // cleared before the player wakes in Activate.
            go->Deactivate(kNormalDeactivate);
            player = AddComponent<VideoPlayer>(*go);
            player->m_PlayOnAwake = false;
            go->Activate();
        }
        else
            player = AddComponent<VideoPlayer>(*go);
        // Listening starts after the component is added and activated, so events raised during
        // those steps are not in Heard().
        Listen(*player);
        return *player;
    }
    void Listen(VideoPlayer& player)
    {
        ScriptingObjectPtr object = Scripting::GetOrCreateScriptObject(&player);
        ScriptRuntime::Image* tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VideoPlayerTests.dll");
        const struct
        {
            const char* event;
            const char* type;
            const char* method;
        } events[] = {
            { "prepareCompleted", "VideoPlayer/EventHandler", "OnEvent" },
            { "loopPointReached", "VideoPlayer/EventHandler", "OnEvent" },
            { "started", "VideoPlayer/EventHandler", "OnEvent" },
            { "seekCompleted", "VideoPlayer/EventHandler", "OnEvent" },
            { "errorReceived", "VideoPlayer/ErrorEventHandler", "OnError" },
            { "frameReady", "VideoPlayer/FrameReadyEventHandler", "OnFrame" },
        };
        for (const auto& e : events)
        {
            auto* s = static_cast<Subscriber*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(tests, "VideoPlayerTests", "Subscriber")));
            s->name = ScriptRuntime::NewString(e.event);
            // The same lookup serves handlers with one parameter and with two, hence no fixed
            // count is passed.
            auto* handler = ScriptRuntime::NewDelegate(Scripting::FindClass("VororEngine.dll", "VororEngine.Video", e.type), s,
                ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(s), e.method, -1));
            // Script events are subscribed through their accessor, such as add_frameReady, which
            // takes the delegate as its one argument.
            const std::string add = std::string("add_") + e.event;
            void* args[] = { handler };
            ScriptRuntime::ExceptionObject* failure = nullptr;
            ScriptRuntime::Invoke(ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(object.Get()), add.c_str(), 1), object.Get(), args,
                &failure);
            // ASSERT_EQ leaves only Listen: the remaining events stay unsubscribed, and MakePlayer
            // still returns its player to a test already marked as failed.
            ASSERT_EQ(failure, nullptr) << ScriptRuntime::DescribeException(failure);
        }
    }
    // The fields are written directly, with no asset loaded. The clip belongs to the fixture until
    // TearDown.
    VideoClip& MakeClip(int32_t format, const char* resource)
    {
        VideoClip* clip = static_cast<VideoClip*>(Object::Produce(TypeOf<VideoClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Format = format;
        clip->m_ExternalResources.m_Source = resource;
        clips.push_back(clip);
        return *clip;
    }

    DoubleFactory factory;
    std::vector<GameObject*> made;
    std::vector<VideoClip*> clips;
};
} // namespace playertest
