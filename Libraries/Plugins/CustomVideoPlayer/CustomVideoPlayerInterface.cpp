/*
 * Maps the scripts' flat calls onto lazily made wrappers, one per slot, and keeps the playback
 * state the scripts poll. Nearly every slot call goes through VideoPlayerGetSlot, which creates
 * the wrapper and its player on first use, so even a query can claim a slot. Control returns
 * through the delegate calls: readiness carries out a postponed unload or a loop restart, and the
 * end of a video either raises the finished flag or starts it again. VideoPlayerLoad marks a load
 * as under way and OnPlayerReady ends that state.
 */
#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayerInterface.h"

#include <memory>

#include "Runtime/Files/File.h"

namespace
{
const int kSlotCount = 8;
// Plain pointers: slots still taken at exit are left to the process's end
// rather than torn down after the media framework's own statics.
CustomVideoPlayerInterface* gSlots[kSlotCount];
// Set when VideoPlayerGetSlot makes a wrapper and cleared by VideoPlayerFree, so a zero here goes
// with a null entry in gSlots.
uint8_t gInUse[kSlotCount];

bool ValidSlot(int32_t slot)
{
    // The unsigned cast covers both ends in one comparison: -1 becomes 4294967295 and fails, as
    // does 8, while 7 passes.
    return uint32_t(slot) < uint32_t(kSlotCount);
}

CustomVideoPlayer* SlotPlayer(int32_t slot)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    return wrapper ? wrapper->player.get() : nullptr;
}

bool IsFileURL(const std::string& url)
{
    return url.size() >= 7 && (url.compare(0, 7, "file://") == 0 || url.compare(0, 7, "FILE://") == 0);
}

} // namespace

// ---- CustomVideoPlayerInterface ----

void CustomVideoPlayerInterface::LoadVideo(const std::string& url)
{
    m_bFinish = false;
    player->LoadVideo(url);
}

void CustomVideoPlayerInterface::PlayVideo()
{
    if (player->ReadyToPlay()) Play();
}

void CustomVideoPlayerInterface::Play()
{
    m_bFinish = false;
    player->PlayToTexture();
}

void CustomVideoPlayerInterface::Unload()
{
    // A load started by VideoPlayerLoad holds m_bLoading until the player is ready; an unload in
    // between is only noted, and OnPlayerReady carries it out.
    if (!m_bLoading)
        player->UnloadPlayer();
    else
        m_bUnload = true;
}

void CustomVideoPlayerInterface::OnPlayerReady()
{
    // Must be cleared before the Unload() below, which would otherwise just set m_bUnload again
    // and leave the player loaded.
    m_bLoading = false;
    if (m_bUnload)
    {
        m_bUnload = false;
        Unload();
    }
    // Set when a looping video that is not a file was reloaded at its end; this is the second half
    // of that restart.
    if (m_bLoopPlay)
    {
        Play();
        m_bLoopPlay = false;
    }
}

void CustomVideoPlayerInterface::OnPlayerDidFinishPlayingVideo()
{
    // m_bFinish is raised only without looping, so a looping video does not report itself finished
    // between rounds.
    if (!bLoop)
    {
        m_bFinish = true;
        return;
    }
    // A file can be rewound and played at once; other URLs are loaded afresh and start again from
    // OnPlayerReady.
    if (IsFileURL(m_videoURL))
    {
        player->SeekTo(0.0f);
        Play();
        return;
    }
    Unload();
    LoadVideo(m_videoURL);
    m_bLoopPlay = true;
}

// ---- Slots ----

CustomVideoPlayerInterface* VideoPlayerGetSlot(int32_t slot)
{
    if (!ValidSlot(slot)) return nullptr;
    // A reference to the array entry, so the assignment below fills the slot itself.
    CustomVideoPlayerInterface*& wrapper = gSlots[slot];
    if (!wrapper)
    {
        wrapper = new CustomVideoPlayerInterface();
        gInUse[slot] = 1;
    }
    if (!wrapper->player)
    {
        wrapper->player = CustomVideoPlayer::Create();
        wrapper->player->SetDelegate(wrapper);
    }
    return wrapper;
}

std::string VideoPlayerMakeURL(const char* text)
{
    // Null counts as empty text, which yields the URL of the folder itself. Text holding "://" is
    // returned unescaped.
    const std::string s(text ? text : "");
    if (s.find("://") != std::string::npos) return s;
    // The player runs in its data folder (what a bundle keeps as "Data/"),
    // so the bundle's "Data/Raw/" is the data's own "Raw".
    std::string folder = PathToAbsolutePath(core::string(kVideoRawFolder)).c_str();
    // Without the separator, "/app/Raw" and "a.mp4" would join as "/app/Rawa.mp4".
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return "file://" + media::PercentEscaped(folder + s);
}

extern "C" {
int32_t VideoPlayerCreate()
{
    // Takes the lowest free slot: with 0 and 1 in use the result is 2, and with all eight in use
    // it is -1. VideoPlayerGetSlot does the marking.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (gInUse[slot] == 0)
        {
            VideoPlayerGetSlot(slot)->bLoop = false;
            return slot;
        }
    return -1;
}

void VideoPlayerFree(int32_t slot)
{
    if (!ValidSlot(slot)) return;
    if (CustomVideoPlayerInterface* wrapper = gSlots[slot])
    {
        if (wrapper->player)
        {
            // The player is unloaded and released while the wrapper, its delegate, still exists,
            // so a callback made during the unload finds a live object.
            wrapper->player->UnloadPlayer();
            wrapper->player.reset();
        }
        delete wrapper;
        gSlots[slot] = nullptr;
    }
    gInUse[slot] = 0;
}

void VideoPlayerLoad(int32_t slot, const char* path)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    if (!wrapper) return;
    if (wrapper->player->IsPlaying()) wrapper->player->UnloadPlayer();
    const std::string url = VideoPlayerMakeURL(path);
    wrapper->m_bFinish = false;
    // Set before the load starts, so that a ready callback arriving during the call is not
    // overwritten afterwards.
    wrapper->m_bLoading = true;
    wrapper->m_videoURL = url;
    wrapper->LoadVideo(url);
}

void VideoPlayerPlay(int32_t slot)
{
    if (CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot))
    {
        // Cleared even when the player is not ready and PlayVideo() starts nothing.
        wrapper->m_bFinish = false;
        wrapper->PlayVideo();
    }
}

void VideoPlayerSetLoop(int32_t slot, int32_t loop)
{
    if (CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot)) wrapper->bLoop = uint8_t(loop) != 0;
}

void VideoPlayerSetVolume(int32_t slot, float volume)
{
    if (CustomVideoPlayer* player = SlotPlayer(slot)) player->SetAudioVolume(volume);
}

void VideoPlayerPause(int32_t slot)
{
    if (CustomVideoPlayer* player = SlotPlayer(slot)) player->Pause();
}

void VideoPlayerResume(int32_t slot)
{
    if (CustomVideoPlayer* player = SlotPlayer(slot)) player->Resume();
}

void VideoPlayerNoOp(int32_t) {}

bool VideoPlayerCanPlayToTexture(const char* path)
{
    return CustomVideoPlayer::CanPlayToTexture(VideoPlayerMakeURL(path));
}

bool VideoPlayerReadyToPlay(int32_t slot)
{
    CustomVideoPlayer* player = SlotPlayer(slot);
    return player && player->ReadyToPlay();
}

float VideoPlayerDuration(int32_t slot)
{
    CustomVideoPlayer* player = SlotPlayer(slot);
    return player ? player->DurationSeconds() : 0.0f;
}

void VideoPlayerVideoSize(int32_t slot, int32_t* width, int32_t* height)
{
    CustomVideoPlayer* player = SlotPlayer(slot);
    // An invalid slot leaves both outputs untouched, and a caller may pass null for a dimension it
    // does not need.
    if (!player) return;
    const CustomVideoPlayer::Size size = player->VideoSize();
    if (width) *width = int32_t(size.width);
    if (height) *height = int32_t(size.height);
}

void VideoPlayerSetTextureId(int32_t slot, int32_t texture)
{
    if (CustomVideoPlayer* player = SlotPlayer(slot)) player->SetTextureID(int64_t(texture));
}

intptr_t VideoPlayerCurFrameTexture(int32_t slot)
{
    CustomVideoPlayer* player = SlotPlayer(slot);
    return player ? player->CurFrameTexture() : 0;
}

void VideoPlayerSeekTo(int32_t slot, float seconds)
{
    if (CustomVideoPlayer* player = SlotPlayer(slot)) player->SeekTo(seconds);
}

float VideoPlayerCurrentTime(int32_t slot)
{
    CustomVideoPlayer* player = SlotPlayer(slot);
    return player ? player->CurTimeSeconds() : 0.0f;
}

bool VideoPlayerIsPlaying(int32_t slot)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    return wrapper && wrapper->player && wrapper->player->IsPlaying();
}

void VideoPlayerUnload(int32_t slot)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    // Goes through the wrapper so that the unload can wait for readiness; VideoPlayerLoad and
    // VideoPlayerFree unload the player directly.
    if (wrapper && wrapper->player) wrapper->Unload();
}

bool VideoPlayerFinished(int32_t slot)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    return wrapper && wrapper->player && wrapper->m_bFinish;
}

bool VideoPlayerError(int32_t slot)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    return wrapper && wrapper->player && wrapper->player->GetError();
}

void VideoPlayerSetSpeed(int32_t slot, float rate)
{
    CustomVideoPlayerInterface* wrapper = VideoPlayerGetSlot(slot);
    if (wrapper && wrapper->player) wrapper->player->SetSpeed(rate);
}
}
