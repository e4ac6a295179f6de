/*
 * Loads a movie, waits until both its item and its player report ready, and then turns the picture
 * due at the player's clock into a device texture whenever a frame is asked for. Loading runs
 * through callbacks that are posted to the main thread: LoadVideo leads to PrepareAsset, whose
 * observers set two flags that together open the ready state. PlayToTexture then builds the
 * picture source, a forward-reading decoder for file URLs or a video output for other URLs, and
 * CurFrameTexture takes pictures from it. Callbacks hold the player weakly and name their asset or
 * item, so late ones from a replaced or unloaded movie fall away. UnloadPlayer undoes it all and
 * may be followed by another LoadVideo.
 */
#include "Libraries/Plugins/CustomVideoPlayer/CustomVideoPlayer.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "shims/MediaFramework/TextureCache.h"

namespace
{
// Media times of this player: microseconds.
const int32_t kTimeScale = 1000000;

// Compares in seconds, so times with different scales can still be equal. The match is exact: it
// detects a clock that has not moved since the last query, not one that is merely close.
bool SameTime(const media::Time& a, const media::Time& b)
{
    return a.Seconds() == b.Seconds();
}

bool Earlier(const media::Time& a, const media::Time& b)
{
    return a.Seconds() < b.Seconds();
}

bool IsFileURLText(const std::string& url)
{
    if (url.size() < 7) return false;
    static const char kFileScheme[] = "file://";
    for (size_t i = 0; i < 7; ++i)
        if (std::tolower(uint8_t(url[i])) != kFileScheme[i]) return false;
    return true;
}

// The pointer reaches into the caller's vector, so that vector must be a named local that outlives
// it, not a temporary.
const media::AssetTrack* FirstVideoTrack(const std::vector<media::AssetTrack>& tracks)
{
    return tracks.empty() ? nullptr : &tracks[0];
}
} // namespace

// ---- VideoSampling ----

void VideoSampling::Init()
{
    // Overwrites the cache pointer and texture id without freeing them, so Release has to run
    // first; PrepareReader sees to that order.
    cache = media::TextureCache::Create(IsGfxDevice() ? GetGfxDevice() : nullptr);
    texture = 0;
    image.reset();
}

// May run repeatedly or without a prior Init, as each member is checked or harmless when null.
// Afterwards LastTexture is 0, and handles given out earlier no longer name a live texture.
void VideoSampling::Release()
{
    image.reset();
    if (texture != 0 && IsGfxDevice()) GetGfxDeviceRef().DeleteTexture(texture);
    texture = 0;
    delete cache;
    cache = nullptr;
}

// Width and height are written even when no texture results: both are 0 for a null picture. The
// picture is kept in the record until the next one replaces it or Release drops it.
intptr_t VideoSampling::Sample(const media::PixelBufferRef& picture, uint32_t* width, uint32_t* height)
{
    image = picture;
    *width = picture ? picture->width : 0;
    *height = picture ? picture->height : 0;
    if (cache == nullptr || !picture) return 0;
    // One device texture per record, filled again for every picture: the
    // handle stays the same while the size does.
    if (texture == 0) texture = GetGfxDeviceRef().CreateTextureID();
    cache->Flush();
    const uint32_t made = cache->CreateTextureFromImage(*picture, picture->width, picture->height, texture);
    if (made == 0) std::printf("Error at TextureCacheCreateTextureFromImage: %d\n", -1);
    return intptr_t(made);
}

// ---- CustomVideoPlayer ----

std::shared_ptr<CustomVideoPlayer> CustomVideoPlayer::Create()
{
    // The constructor is private, which std::make_shared could not reach. Shared ownership is
    // required because OnMain and LoadVideo call shared_from_this.
    return std::shared_ptr<CustomVideoPlayer>(new CustomVideoPlayer());
}

CustomVideoPlayer::~CustomVideoPlayer()
{
    UnloadPlayer();
}

void CustomVideoPlayer::ReportError(const char* message, const char* category)
{
    std::fprintf(stderr, "[%s]Error: %s\n", category, message);
}

// Queued work does not keep the player alive: if the last owner lets go first, the work is
// skipped. While it runs, the locked pointer holds the player, so a delegate may drop its own
// reference inside a callback.
void CustomVideoPlayer::OnMain(std::function<void(CustomVideoPlayer&)> work)
{
    std::weak_ptr<CustomVideoPlayer> weak = shared_from_this();
    PostToMainThread(
        [weak, work]
        {
            if (std::shared_ptr<CustomVideoPlayer> self = weak.lock()) work(*self);
        });
}

// True means only that loading has begun. Readiness comes later through the delegate, and the
// asset travels with the completion so that PrepareAsset can tell which load it belongs to.
bool CustomVideoPlayer::LoadVideo(const std::string& url)
{
    m_WasUnloaded = false;
    m_Error = false;
    std::shared_ptr<media::Asset> asset = media::Asset::Create(url, false);
    if (!asset) return false;
    m_Asset = asset;
    const std::vector<std::string> keys = {"tracks", "playable"};
    std::weak_ptr<CustomVideoPlayer> weak = shared_from_this();
    asset->LoadValuesAsync(keys,
                           [weak, asset, keys]
                           {
                               if (std::shared_ptr<CustomVideoPlayer> self = weak.lock())
                                   self->OnMain([asset, keys](CustomVideoPlayer& player)
                                                { player.PrepareAsset(asset, keys); });
                           });
    return true;
}

void CustomVideoPlayer::PrepareAsset(const std::shared_ptr<media::Asset>& asset,
                                     const std::vector<std::string>& keys)
{
    // This flag catches a completion that arrives after an unload. If a new LoadVideo has already
    // cleared it, the asset comparison below stops the old completion instead.
    if (m_WasUnloaded)
    {
        std::fprintf(stderr, "### Video already unloaded - ignoring.\n");
        return;
    }
    // A completion of an asset a later load replaced.
    if (asset != m_Asset) return;
    for (const std::string& key : keys)
        if (asset->StatusOfValue(key) == media::kKeyFailed)
        {
            ReportError(("The value of \"" + key + "\" could not be loaded from " + asset->URL()).c_str(), "prepareAsset");
            return;
        }
    if (!asset->IsPlayable())
    {
        ReportError("Item cannot be played", "prepareAsset");
        m_Error = true;
        return;
    }
    // The old item's observers go before the new item is made, so it posts nothing further. Calls
    // it has already posted are turned away by the item comparison in the handlers.
    if (m_PlayerItem)
    {
        m_PlayerItem->ObserveStatus(nullptr);
        m_PlayerItem->RemoveNoticeObservers();
        m_PlayerItem.reset();
    }
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(asset);
    m_PlayerItem = item;
    // The item stores the callbacks below, so capturing it strongly in them would make it keep
    // itself alive.
    std::weak_ptr<media::PlayerItem> weakItem = item;
    std::weak_ptr<CustomVideoPlayer> weak = shared_from_this();
    item->ObserveStatus(
        [weak, weakItem]
        {
            std::shared_ptr<CustomVideoPlayer> self = weak.lock();
            std::shared_ptr<media::PlayerItem> observed = weakItem.lock();
            if (self && observed)
                self->OnMain([observed](CustomVideoPlayer& player) { player.ItemStatusChanged(observed); });
        });
    item->ObserveNotice(media::kNoticeDidPlayToEnd,
                        [weak, weakItem]
                        {
                            std::shared_ptr<CustomVideoPlayer> self = weak.lock();
                            std::shared_ptr<media::PlayerItem> ended = weakItem.lock();
                            if (self && ended)
                                self->OnMain([ended](CustomVideoPlayer& player) { player.ItemReachedEnd(ended); });
                        });
    // The player is made once and reused by later loads until CleanupPlayer drops it, so its
    // observer is registered here just once.
    if (!m_Player)
    {
        m_Player = media::Player::Create(item);
        m_Player->ObserveCurrentItem(
            [weak](bool hasItem)
            {
                if (std::shared_ptr<CustomVideoPlayer> self = weak.lock())
                    self->OnMain([hasItem](CustomVideoPlayer& player) { player.CurrentItemChanged(hasItem); });
            });
    }
    // A player that already holds this item is wound back to the start; one kept from an earlier
    // load gets the new item in place of its old one.
    if (m_Player->GetCurrentItem() == item)
        m_Player->SeekToTime(media::Time(), media::Time(), media::Time());
    else
        m_Player->ReplaceCurrentItem(item);
}

void CustomVideoPlayer::ItemStatusChanged(const std::shared_ptr<media::PlayerItem>& item)
{
    if (item != m_PlayerItem) return;
    if (item->GetStatus() == media::kItemFailed)
    {
        ReportError(item->GetErrorDescription().c_str(), "prepareAsset");
        m_Error = true;
        return;
    }
    if (item->GetStatus() != media::kItemReadyToPlay) return;
    const std::vector<media::AssetTrack> video = item->GetAsset()->Tracks(media::kMediaVideo);
    const media::AssetTrack* track = FirstVideoTrack(video);
    // Nothing to show: failing here keeps a movie without pictures out of
    // the ready state, as any other unusable movie.
    if (track == nullptr)
    {
        ReportError("The movie has no video track", "prepareAsset");
        m_Error = true;
        return;
    }
    // Size and duration are stored before readiness is announced, so the delegate can read them
    // from within OnPlayerReady.
    m_VideoSize.width = track->naturalWidth;
    m_VideoSize.height = track->naturalHeight;
    m_Duration = media::Time::Make(item->Duration(), kTimeScale);
    m_AssetReady = true;
    BecomeReadyIfBoth();
}

void CustomVideoPlayer::CurrentItemChanged(bool hasItem)
{
    // An unload may have dropped the player between posting and running; setting the flag then
    // would leave half of the ready state behind for the next movie.
    if (!hasItem || !m_Player) return;
    m_ItemReady = true;
    BecomeReadyIfBoth();
}

// The two flags may arrive in either order, and whichever comes second opens the ready state. The
// check on m_PlayerReady keeps repeated notices from telling the delegate again before an unload
// clears the flags.
void CustomVideoPlayer::BecomeReadyIfBoth()
{
    if (!m_AssetReady || !m_ItemReady || m_PlayerReady) return;
    m_PlayerReady = true;
    if (m_Delegate) m_Delegate->OnPlayerReady();
}

void CustomVideoPlayer::ItemReachedEnd(const std::shared_ptr<media::PlayerItem>& item)
{
    if (item != m_PlayerItem) return;
    if (m_Delegate) m_Delegate->OnPlayerDidFinishPlayingVideo();
}

// The picture source is built before the rate starts the clock. Zeroed frame timestamps let the
// first picture later than the clock count as new.
bool CustomVideoPlayer::PlayToTexture()
{
    if (!m_PlayerReady) return false;
    PrepareReader();
    m_LastFrameTimestamp = m_CurFrameTimestamp = media::Time();
    m_Player->SetRate(1.0f);
    return true;
}

bool CustomVideoPlayer::IsFileURL() const
{
    return m_PlayerItem && IsFileURLText(m_PlayerItem->GetAsset()->URL());
}

// Builds the picture source for the kind of URL: a stream gets a video output attached to its
// item, a file gets a fresh decoder. The texture record is renewed last, once the source stands.
void CustomVideoPlayer::PrepareReader()
{
    if (!m_PlayerReady) return;
    CleanupAssetReader();
    if (!IsFileURL())
    {
        m_VideoOutput = media::VideoOutput::Create(media::VideoOutput::Attributes());
        const std::vector<media::AssetTrack> video = m_Asset->Tracks(media::kMediaVideo);
        if (const media::AssetTrack* track = FirstVideoTrack(video))
        {
            m_VideoSize.width = track->naturalWidth;
            m_VideoSize.height = track->naturalHeight;
        }
        std::printf("\nprepareReader %d %d", int(m_VideoSize.width), int(m_VideoSize.height));
        m_Duration = media::Time::Make(m_PlayerItem->Duration(), kTimeScale);
        const std::vector<media::AssetTrack> audio = m_Asset->Tracks(media::kMediaAudio);
        if (!audio.empty())
        {
            media::AudioMixInputParameters parameters;
            parameters.trackID = audio[0].trackID;
            parameters.volume = 1.0f;
            // This mix takes the place of one SetAudioVolume gave the item earlier, so for a
            // stream with sound the volume is to be set after PlayToTexture.
            m_PlayerItem->SetAudioMix(media::AudioMix{parameters});
        }
        m_PlayerItem->AddOutput(m_VideoOutput);
    }
    else if (!StartFileReader(media::Time()))
        return;
    CleanupTextureCache();
    m_Sampling.Init();
}

bool CustomVideoPlayer::StartFileReader(media::Time)
{
    // The reader decodes from the start; pictures before the position fall
    // behind the clock and are skipped without becoming textures.
    m_Reader = media::AssetReader::Create(m_Asset);
    if (!m_Reader)
    {
        ReportError("The asset reader could not be made", "prepareReader");
        m_Error = true;
        return false;
    }
    if (!m_Reader->StartReading())
    {
        ReportError("The reader did not start", "prepareReader");
        m_Reader.reset();
        m_Error = true;
        return false;
    }
    m_Reading = true;
    ++m_DecoderStarts;
    return true;
}

// A reader hands out samples in order and cannot go back, so each seek in a file starts a new one
// and raises the decoder count. A stream needs no reader, since its output follows the player's
// time. The texture record stays as it is.
void CustomVideoPlayer::PrepareReaderPos(media::Time position)
{
    if (!m_PlayerReady) return;
    CleanupAssetReader();
    if (IsFileURL()) StartFileReader(position);
}

void CustomVideoPlayer::CleanupTextureCache()
{
    m_Sample.reset();
    m_Sampling.Release();
}

void CustomVideoPlayer::CleanupAssetReader()
{
    m_Reader.reset();
    m_Reading = false;
}

void CustomVideoPlayer::CleanupPlayer()
{
    if (m_Player)
    {
        // Observers are cleared before the pause and the release, so taking the player apart sends
        // no notices of its own.
        m_Player->ObserveCurrentItem(nullptr);
        m_Player->Pause();
        m_Player.reset();
    }
    if (m_PlayerItem)
    {
        m_PlayerItem->ObserveStatus(nullptr);
        m_PlayerItem->RemoveNoticeObservers();
        // Needs m_VideoOutput still set, which is why UnloadPlayer resets that member only after
        // this method.
        if (m_VideoOutput) m_PlayerItem->RemoveOutput(m_VideoOutput);
        m_PlayerItem.reset();
    }
}

void CustomVideoPlayer::UnloadPlayer()
{
    // Set first, so that a load completion still in the queue is ignored. m_Error is left alone
    // and stays readable until the next LoadVideo clears it.
    m_WasUnloaded = true;
    CleanupTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoOutput.reset();
    m_Asset.reset();
    m_VideoSize = Size();
    m_CurTime = m_Duration = m_LastFrameTimestamp = m_CurFrameTimestamp = media::Time();
    m_ItemReady = m_AssetReady = m_PlayerReady = false;
}

bool CustomVideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player && m_Player->GetRate() != 0.0f;
}

void CustomVideoPlayer::Pause()
{
    if (IsPlaying()) m_Player->Pause();
}

void CustomVideoPlayer::Resume()
{
    // Acts only on a rate of 0, so a speed set while playing is not overwritten. After a pause,
    // playback continues at 1.0, whatever the speed was before.
    if (m_PlayerReady && m_Player && m_Player->GetRate() == 0.0f) m_Player->SetRate(1.0f);
}

// Works before the ready state too. A rate of 0 makes IsPlaying answer false, just as a pause
// does.
void CustomVideoPlayer::SetSpeed(float rate)
{
    if (m_Player) m_Player->SetRate(rate);
}

void CustomVideoPlayer::SeekTo(float seconds)
{
    std::shared_ptr<media::PlayerItem> item = m_Player ? m_Player->GetCurrentItem() : nullptr;
    SeekToTimestamp(media::Time::Make(seconds, item ? kTimeScale : 0));
}

void CustomVideoPlayer::SeekToTimestamp(media::Time time)
{
    if (m_Player) m_Player->SeekToTime(time, media::Time(), media::Time());
    PrepareReaderPos(time);
    // Both timestamps move to the target so that a backward seek shows pictures at once. Going
    // from 30 s to 10 s with the old values, FileFrameTexture would take 30 s as the picture on
    // show and read nothing until the clock got there again.
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

bool CustomVideoPlayer::SetAudioVolume(float volume)
{
    // Readiness implies that the item and the asset used below exist.
    if (!m_PlayerReady) return false;
    m_PlayerItem->SetAudioMix(media::AudioMixAtVolume(*m_Asset, volume));
    return true;
}

media::Time CustomVideoPlayer::PlayerTime() const
{
    return m_Player ? media::Time::Make(m_Player->MediaSeconds(), kTimeScale) : media::Time();
}

intptr_t CustomVideoPlayer::CurFrameTexture()
{
    if (!m_PlayerItem) return 0;
    return IsFileURL() ? FileFrameTexture() : StreamFrameTexture();
}

// The first picture later than the clock is on show; pictures that fell
// behind are skipped without becoming textures, and each new one is turned
// into a texture once. At the end of the samples the answer is 0 once, then
// the last texture again (the reader has stopped reading).
intptr_t CustomVideoPlayer::FileFrameTexture()
{
    if (!m_Reader) return 0;
    intptr_t result = m_Sampling.LastTexture();
    const media::Time now = PlayerTime();
    if (SameTime(now, m_CurTime)) return result;
    if (!m_Reading) return result;
    // Stored only while samples remain, so CurTimeSeconds stands still for a file once its last
    // sample has been read.
    m_CurTime = now;
    // Reads on until a picture lies later than the clock. With pictures at 0, 0.04 and 0.08 s, a
    // clock of 0.05 s and a timestamp of 0, three samples are read and the one at 0.08 is kept. At
    // the next query, at 0.06 s, 0.08 is still ahead and nothing is read.
    while (m_Reading && !Earlier(m_CurTime, m_CurFrameTimestamp))
    {
        m_Sample.reset();
        media::Time presentation;
        m_Sample = m_Reader->CopyNextSampleBuffer(&presentation);
        if (!m_Sample)
        {
            m_Reading = false;
            return 0;
        }
        m_CurFrameTimestamp = presentation;
    }
    // False when the loop read nothing new, which avoids uploading the same picture twice; the
    // last texture is then returned.
    if (Earlier(m_LastFrameTimestamp, m_CurFrameTimestamp))
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        uint32_t width = 0, height = 0;
        result = m_Sampling.Sample(m_Sample, &width, &height);
        // The decoded picture's size replaces the track's natural size from here on.
        m_VideoSize.width = width;
        m_VideoSize.height = height;
    }
    return result;
}

// The picture of the player's time; 0 when the clock has not moved (no new picture).
intptr_t CustomVideoPlayer::StreamFrameTexture()
{
    const media::Time now = PlayerTime();
    if (SameTime(now, m_CurTime)) return 0;
    // Stored before the output is asked, so a second query at the same clock time returns 0 even
    // if this one found no picture.
    m_CurTime = now;
    if (!m_VideoOutput) return 0;
    media::PixelBufferRef picture =
        m_VideoOutput->CopyPixelBufferForItemTime(m_PlayerItem->GetCurrentTime(), nullptr);
    if (!picture) return 0;
    if (m_VideoSize.width != double(picture->width))
    {
        m_VideoSize.width = picture->width;
        m_VideoSize.height = picture->height;
    }
    uint32_t width = 0, height = 0;
    return m_Sampling.Sample(picture, &width, &height);
}
