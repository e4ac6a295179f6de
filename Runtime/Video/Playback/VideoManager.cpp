/*
 * Keeps one global manager hooked into two player loop fields and installed as the engine's video
 * interface. Players add themselves when they are enabled on an active object and remove
 * themselves when they leave, so the manager owns none of them. A pause stops the players that are
 * playing and remembers them in a second list; the resume plays just those, so a player the game
 * had already paused stays paused. The class registration at the end supplies the start and
 * clean-up calls that create and destroy the manager.
 */
#include "Runtime/Video/Playback/VideoManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/RenderTargets/RenderTexture.h"
#include "Runtime/Video/Playback/VideoClip.h"
#include "Runtime/Video/Playback/VideoPlaybackMgr.h"
#include "Runtime/Video/Playback/VideoPlayer.h"
#include "Runtime/Video/VideoDecodePasses.h"

namespace
{
const char kFile[] = "Runtime/Video/Playback/VideoManager";
// The player loop's fields: just before the behaviours' update, and late in the frame.
enum : int
{
    kUpdateField = 54,
    kRenderTargetsField = 73
};

VideoManager* s_Manager = nullptr;

void UpdateStep()
{
    // DestroyVideoManager leaves this step in its loop field, so the null test is what makes it
    // idle afterwards.
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void RenderTargetsStep()
{
    GfxDevice* device = GetGfxDevice();
    if (IsPlayerUnpaused() && device != nullptr && device->IsValidState())
        if (IVideo* video = GetVideoInterface())
            video->RenderToTargetTextures();
}

// A player missing from the list is no error: RemoveVideoPlayer calls this on the paused list for
// players that were not paused.
void RemoveFirst(dynamic_array<VideoPlayer*>& list, VideoPlayer* player)
{
    auto it = std::find(list.begin(), list.end(), player);
    if (it != list.end())
        list.erase(it);
}
} // namespace

VideoManager::VideoManager() : m_Players(kMemVideo), m_PausedPlayers(kMemVideo)
{
}

VideoManager* GetVideoManager()
{
    return s_Manager;
}

void CreateVideoManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new (kMemVideo, 16, kFile, __LINE__) VideoManager();
    SetVideoInterface(s_Manager);
    // The clean-up callback outlives the manager, so a manager created a second time must not
    // register it again.
    GlobalCallbacks::List& shutdown = GlobalCallbacks::Get().lists0To38[kWillCleanupAllObjectsList];
    if (!shutdown.IsRegistered(&CleanupVideoDecodePasses))
        shutdown.Register(&CleanupVideoDecodePasses);
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.fields[kUpdateField] = &UpdateStep;
    loop.fields[kRenderTargetsField] = &RenderTargetsStep;
}

void DestroyVideoManager()
{
    if (s_Manager == nullptr)
        return;
    // The hook and the interface go before the object, so neither can lead to a deleted manager.
    GetPlayerLoopCallbacks().fields[kRenderTargetsField] = nullptr;
    SetVideoInterface(nullptr);
    DeleteWithLabel(s_Manager, kMemVideo);
    s_Manager = nullptr;
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    // A second entry would update the player twice a frame and would survive RemoveVideoPlayer,
    // which takes out one entry per list.
    if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        DebugLogMessage("VideoManager::AddVideoPlayer() : Invalid VideoPlayer", 0, kFile, __LINE__, kLogModeWarning,
            player ? player->GetInstanceID() : 0);
        return;
    }
    m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    // Both lists hold bare pointers, so a player left in the paused one would be played by the
    // next resume after its deletion.
    RemoveFirst(m_Players, player);
    RemoveFirst(m_PausedPlayers, player);
}

void VideoManager::Update()
{
    // A player's update may add or remove players: the count is read afresh.
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
}

void VideoManager::RenderToTargetTextures()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        VideoPlayer& player = *m_Players[i];
        RenderTexture* target = player.m_TargetTexture;
        // When the output texture is the target itself, the frames are written straight into it
        // and need no draw.
        if (player.m_RenderMode == 2 && !player.IsOutputTheTarget() && target != nullptr)
            player.DrawToTarget(target->GetDataWidth(), target->GetDataHeight());
    }
}

void VideoManager::SetPaused(bool paused)
{
    if (paused)
    {
        for (VideoPlayer* player : m_Players)
        {
            VideoPlayback* playback = player->GetPlayback();
            if (playback == nullptr || !playback->IsPlaying())
                continue;
            playback->Pause();
            player->ClearPlayPending();
            if (player->IsInManager())
                m_PausedPlayers.push_back(player);
        }
        // Called even when no player was playing: a pause on top of a pause asks for a single
        // frame step.
        OnVideoApplicationPause();
        return;
    }
    // Play raises an event, so the list is walked by index with its size read afresh in case a
    // handler removes a player.
    for (size_t i = 0; i < m_PausedPlayers.size(); ++i)
        m_PausedPlayers[i]->Play();
    m_PausedPlayers.clear();
    m_PausedPlayers.shrink_to_fit();
    // Comes after the Play calls because the resume does nothing unless a playback is playing.
    OnVideoApplicationResume();
}

void VideoManager::UpdatePlaybacks()
{
    UpdateVideoPlaybacks();
}

ModuleClassRegistrar gVideoClasses([] {
    RegisterNativeClass<VideoClip, NamedObject>("VideoClip", "", 329, false);
    RegisterNativeClass<VideoPlayer, Behaviour>("VideoPlayer", "", 328, false, { &CreateVideoManager, nullptr, &DestroyVideoManager });
});
