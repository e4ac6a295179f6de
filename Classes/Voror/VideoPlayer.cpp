/*
 * Plays one video at a time and hands out its pictures as textures. loadVideo starts an
 * asynchronous load; prepareAsset then builds the item, and playback is allowed once the item has
 * become current and its status is ready. Kit callbacks are passed to the main thread through
 * onMain, where they change the flags and call the delegate. playToTexture opens a second path, an
 * asset reader, and curFrameTexture advances it to keep pace with the player's clock. unloadPlayer
 * takes all of it down and clears the flags for another load.
 */
#include "Classes/Voror/VideoPlayer.h"

#include <cmath>

#include "Classes/MainThreadQueue.h"
#include "Runtime/Logging/LogAssert.h"

namespace host
{
namespace
{
const char* const kAssetKeys[] = {"tracks", "playable"};
constexpr int32_t kDurationTimeScale = 90000;

bool IsFileURL(const std::string& url)
{
    return url.rfind("file://", 0) == 0;
}

double Seconds(const media::Time& t)
{
    return t.Seconds();
}
} // namespace

// The token holds a pointer back to this player. Callbacks keep a weak reference to it, and so
// neither keep the player alive nor touch it once it is gone.
VideoPlayer::VideoPlayer() : m_Self(std::make_shared<VideoPlayer*>(this)) {}

// The token is emptied before the teardown, so calls still waiting in the main queue find no
// player. Nulling it first matters to a call that has it locked: resetting alone would leave the
// old pointer in it.
VideoPlayer::~VideoPlayer()
{
    *m_Self = nullptr;
    m_Self.reset();
    unloadPlayer();
}

// Looks the player up when the queued call runs, not when it is queued, as it may be destroyed in
// between. This relies on the destruction happening on the main thread too.
void VideoPlayer::onMain(std::weak_ptr<VideoPlayer*> self, std::function<void(VideoPlayer&)> call)
{
    HostPerformOnMainThread(
        [self, call = std::move(call)]
        {
            std::shared_ptr<VideoPlayer*> alive = self.lock();
            if (alive && *alive) call(**alive);
        });
}

float VideoPlayer::durationSeconds() const
{
    return m_Duration.timescale == 0 ? 0.0f : float(m_Duration.Seconds());
}

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    return IsFileURL(url);
}

// True when both sides of the video stay the same after scaling by the quotient of the two aspect
// ratios and rounding up. 1920x1080 on a 1920x1080 screen gives r = 1 and true; on 1024x768 r is
// about 1.33, the width becomes about 2560 and the result is false.
bool VideoPlayer::CheckScalingModeAspectFill(Size video, Size screen)
{
    if (video.height == 0 || screen.width == 0 || screen.height == 0) return false;
    const float r = (video.width / video.height) / (screen.width / screen.height);
    return video.width == std::ceil(video.width * r) && video.height == std::ceil(video.height * r);
}

// True means the load has started; later failures arrive through the delegate. The completion
// holds the asset, which this class does not store until prepareAsset.
bool VideoPlayer::loadVideo(const std::string& url)
{
    std::shared_ptr<media::Asset> asset = media::Asset::Create(url, false);
    if (!asset) return false;
    const std::vector<std::string> keys(std::begin(kAssetKeys), std::end(kAssetKeys));
    std::weak_ptr<VideoPlayer*> self = m_Self;
    // The completion runs on the kit's load thread: the rest happens on the main thread.
    asset->LoadValuesAsync(keys,
                           [self, asset, keys]
                           { onMain(self, [asset, keys](VideoPlayer& p) { p.prepareAsset(asset, keys); }); });
    return true;
}

void VideoPlayer::prepareAsset(const std::shared_ptr<media::Asset>& asset, const std::vector<std::string>& keys)
{
    // Checked before dropItem, so a failed load leaves the current item in place.
    for (const std::string& key : keys)
    {
        if (asset->StatusOfValue(key) == media::kKeyFailed)
        {
            reportError("Cannot Open " + asset->URL(), "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    dropItem();
    m_Asset = asset;
    m_PlayerItem = media::PlayerItem::Create(asset);
    std::shared_ptr<media::PlayerItem> item = m_PlayerItem;
    // A strong reference in the item's own observer would be a cycle and keep the item alive.
    std::weak_ptr<media::PlayerItem> weakItem = item;
    // The observers run on the kit's thread: they hold only the weak token.
    std::weak_ptr<VideoPlayer*> self = m_Self;
    m_PlayerItem->ObserveStatus(
        [self, weakItem]
        {
            std::shared_ptr<media::PlayerItem> observed = weakItem.lock();
            if (observed) onMain(self, [observed](VideoPlayer& p) { p.itemStatusChanged(observed); });
        });
    m_PlayerItem->ObserveNotice(media::kNoticeDidPlayToEnd,
                                [self]
                                {
                                    onMain(self,
                                           [](VideoPlayer& p)
                                           {
                                               if (p.delegate) p.delegate->onPlayerDidFinishPlayingVideo();
                                           });
                                });
    if (!m_Player)
    {
        m_Player = media::Player::Create(nullptr);
        m_Player->ObserveCurrentItem([self](bool set)
                                     { onMain(self, [set](VideoPlayer& p) { p.currentItemChanged(set); }); });
    }
    if (m_Player->GetCurrentItem() != item)
        m_Player->ReplaceCurrentItem(item);
    else
        m_Player->SeekToTime(media::Time::Make(0, 1), media::Time(), media::Time());
}

void VideoPlayer::currentItemChanged(bool set)
{
    if (!set) return;
    m_ItemReady = true;
    // The current item and its status can become ready in either order; whichever comes second
    // calls the delegate, and m_PlayerReady keeps it to one call until unloadPlayer.
    if (m_AssetReady && !m_PlayerReady)
    {
        m_PlayerReady = true;
        if (delegate) delegate->onPlayerReady();
    }
}

void VideoPlayer::itemStatusChanged(const std::shared_ptr<media::PlayerItem>& item)
{
    // A late word of an item this player has since let go.
    if (item != m_PlayerItem) return;
    const media::ItemStatus status = item->GetStatus();
    if (status == media::kItemReadyToPlay)
    {
        const std::vector<media::AssetTrack> video = m_Asset->Tracks(media::kMediaVideo);
        if (!video.empty()) m_VideoSize = {float(video[0].naturalWidth), float(video[0].naturalHeight)};
        m_Duration = media::Time::Make(item->Duration(), kDurationTimeScale);
        m_AssetReady = true;
        if (m_ItemReady && !m_PlayerReady)
        {
            m_PlayerReady = true;
            if (delegate) delegate->onPlayerReady();
        }
    }
    else if (status == media::kItemFailed)
        reportError(item->GetErrorDescription(), "prepareAsset");
}

// Preparation runs before the rate is set, so a failed one does not start the player.
template <class Prepare> bool VideoPlayer::playWithPrepare(Prepare prepare)
{
    if (!m_PlayerReady) return false;
    if (!prepare()) return false;
    m_CurFrameTimestamp = m_LastFrameTimestamp = media::Time();
    m_Player->SetRate(1.0f);
    return true;
}

bool VideoPlayer::playToTexture()
{
    return playWithPrepare([this] { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer()
{
    return playWithPrepare([] { return true; });
}

bool VideoPlayer::isPlaying() const
{
    return m_PlayerReady && m_Player && m_Player->GetRate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (isPlaying()) m_Player->Pause();
}

void VideoPlayer::resume()
{
    // m_PlayerReady implies a player: it needs the report of a current item, and unloadPlayer
    // clears both together.
    if (m_PlayerReady && m_Player->GetRate() == 0.0f) m_Player->SetRate(1.0f);
}

void VideoPlayer::rewind()
{
    seekToTimestamp(media::Time::Make(0, 1));
}

void VideoPlayer::seekTo(float seconds)
{
    // Timescale 1: whole seconds, the fraction dropped.
    media::Time t;
    t.timescale = 1;
    // Casting infinity or NaN to an integer is undefined, so they seek to 0; 2.9 seeks to 2.
    t.value = std::isfinite(seconds) ? int64_t(seconds) : 0;
    seekToTimestamp(t);
}

void VideoPlayer::seekToTimestamp(media::Time time)
{
    if (m_Player) m_Player->SeekToTime(time, media::Time(), media::Time());
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

bool VideoPlayer::prepareReader()
{
    if (!m_PlayerReady) return false;
    m_Reader.reset();
    m_Reading = false;
    if (!IsFileURL(m_Asset->URL()))
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    // Reading pictures of an asset that has none would read a missing track.
    if (m_Asset->Tracks(media::kMediaVideo).empty())
    {
        reportErrorWithString("Item cannot be played", "prepareReader");
        return false;
    }
    m_Reader = media::AssetReader::Create(m_Asset);
    if (!m_Reader || !m_Reader->StartReading())
    {
        // Without a reader curFrameTexture returns 0 instead of reading from one that did not
        // start.
        m_Reader.reset();
        reportError("Cannot Decode", "prepareReader");
        return false;
    }
    m_Reading = true;
    cleanupCVTextureCache();
    CMVideoSamplingOpen(&m_VideoSampling);
    return true;
}

uintptr_t VideoPlayer::curFrameTexture()
{
    if (!m_Reader) return 0;
    const uintptr_t candidate = CMVideoSamplingLastTexture(&m_VideoSampling);
    std::shared_ptr<media::PlayerItem> item = m_Player ? m_Player->GetCurrentItem() : nullptr;
    const media::Time now = item ? item->GetCurrentTime() : media::Time();
    // A second call at the same clock time decodes nothing; it gets the last texture, as do calls
    // after the reader has run out.
    if (Seconds(now) == Seconds(m_CurTime) || !m_Reading) return candidate;
    m_CurTime = now;
    // Reads until a picture lies past the clock, dropping those it has overtaken. With pictures
    // 0.04 seconds apart, the last at 0.04 and the clock at 0.10, it reads 0.08 and 0.12 and shows
    // 0.12.
    while (m_Reading && Seconds(m_CurFrameTimestamp) <= Seconds(m_CurTime))
    {
        m_CMSampleBuffer.reset();
        media::Time presentation;
        m_CMSampleBuffer = m_Reader->CopyNextSampleBuffer(&presentation);
        if (!m_CMSampleBuffer)
        {
            m_Reading = false;
            cleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = presentation;
    }
    // The two are equal when the loop read nothing: the picture in hand is still ahead of the
    // clock.
    if (Seconds(m_LastFrameTimestamp) >= Seconds(m_CurFrameTimestamp)) return candidate;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    uint32_t w = 0, h = 0;
    const uintptr_t texture = CMVideoSamplingTakeSample(&m_VideoSampling, m_CMSampleBuffer, &w, &h);
    m_VideoSize = {float(w), float(h)};
    return texture;
}

bool VideoPlayer::setAudioVolume(float volume)
{
    if (!m_PlayerReady) return false;
    m_PlayerItem->SetAudioMix(media::AudioMixAtVolume(*m_Asset, volume));
    return true;
}

void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    m_VideoSize = Size();
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = media::Time();
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

void VideoPlayer::cleanupCVTextureCache()
{
    m_CMSampleBuffer.reset();
    CMVideoSamplingClose(&m_VideoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    m_Reader.reset();
    m_Reading = false;
}

void VideoPlayer::dropItem()
{
    if (!m_PlayerItem) return;
    // The observers are removed before the reference is dropped, since the player may still hold
    // the item and keep it reporting.
    m_PlayerItem->ObserveStatus(nullptr);
    m_PlayerItem->RemoveNoticeObservers();
    m_PlayerItem.reset();
}

void VideoPlayer::cleanupPlayer()
{
    if (m_Player)
    {
        // Removed first, so that taking the player down is not reported as a change of item.
        m_Player->ObserveCurrentItem(nullptr);
        m_Player->Pause();
        m_Player.reset();
    }
    dropItem();
    m_Asset.reset();
}

void VideoPlayer::reportError(const std::string& error, const char* category)
{
    ConsolePrintf("[%s]Error: %s\n", category, error.c_str());
    if (delegate) delegate->onPlayerError(&error);
}

void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    ConsolePrintf("[%s]Error: %s\n", category, text);
    // The delegate gets null here instead of a text, so it has to check the pointer before reading
    // it.
    if (delegate) delegate->onPlayerError(nullptr);
}
} // namespace host
