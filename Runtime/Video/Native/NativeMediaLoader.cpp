/*
 * Opens one media at a time through the kit's asset, item and player objects and steers its
 * playback. Opening is asynchronous: Open starts loading the asset, Prepare builds item and
 * player, and MarkReady waits for both track details and current item before ConfigureOutput
 * attaches the outputs and announces readiness. The engine's callbacks run on the main thread. A
 * file window is served piecewise from a data provider, and enabled audio goes either through taps
 * to the engine or straight to the kit's output. Close undoes all of this and also clears status
 * and callbacks.
 */
#include "Runtime/Video/Native/NativeMediaLoader.h"

#include <algorithm>
#include <cstdarg>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Video/Native/NativeVideoPlayback.h"
#include "Runtime/Video/Native/ReadBufferPool.h"
#include "Runtime/Video/VideoDataProvider.h"

// Marks URLs whose bytes this loader supplies itself: OpenWithFile builds them and
// ShouldWaitForLoading answers requests for this scheme only.
const char* const kNativeMediaScheme = "razodizadi";

namespace
{
const char kFile[] = "Runtime/Video/Native/NativeMediaLoader";
// Equal to the pool's buffer size, so one read can never overrun the buffer it is given.
const uint64_t kChunkBytes = ReadBufferPool::kBufferSize;
// 8 MiB. The total is compared after a chunk has been sent, so the last chunk may carry it past
// this mark.
const uint64_t kMostBytesPerCall = 0x800000;

bool IsWebScheme(const std::string& scheme)
{
    std::string folded(scheme);
    // Goes through uint8_t because tolower is undefined for negative char values, which bytes
    // above 127 can be.
    for (char& c : folded)
        c = char(std::tolower(uint8_t(c)));
    return folded == "http" || folded == "https";
}

std::string SchemeOfText(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::string();
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(uint8_t(url[i]))) return std::string();
    return url.substr(0, colon);
}

// ---- The taps' callbacks (the kit's tap thread) ----

void TapInit(media::AudioProcessingTap*, void* clientInfo, void** storage)
{
    // Allocated under kMemVideo because TapFinalize destroys and frees it by hand under that
    // label. The track number is not known here; ConfigureAudioOutput fills it in once the tap
    // exists.
    AudioTapStorage* made = new (kMemVideo, 8, kFile, __LINE__) AudioTapStorage();
    made->playerPriv = static_cast<PlayerPriv*>(clientInfo);
    *storage = made;
}

// Sizes the interleaving buffer for the largest announced batch, so TapProcess need not allocate:
// 4096 frames of 2 channels take 8192 floats.
void TapPrepare(media::AudioProcessingTap* tap, uint32_t maxFrames, const media::AudioStreamFormat& format)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    storage->samples.resize_initialized(size_t(maxFrames) * format.channelsPerFrame, 0.0f);
}

void TapFinalize(media::AudioProcessingTap* tap)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    if (storage == nullptr) return;
    storage->~AudioTapStorage();
    FreeMemory(storage, kMemVideo);
}

// Pulls the track's audio, interleaves it for the engine and hands the kit an empty result, so
// that the same sound is not also played by the kit.
void TapProcess(media::AudioProcessingTap* tap, uint32_t frames, media::AudioBufferList& buffers,
                uint32_t* framesOut)
{
    if (!tap->GetSourceAudio(frames, buffers, framesOut))
    {
        *framesOut = 0;
        return;
    }
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    const size_t c = buffers.size();
    // A batch larger than the prepared buffer is not taken over: the kit's buffers and frame count
    // stay as the source filled them.
    if (storage->samples.size() < size_t(frames) * c) return;
    // Turns one buffer per channel into interleaved samples. With 2 channels, frame 3 of channel 1
    // lands at 3 * 2 + 1 = 7.
    for (size_t k = 0; k < c; ++k)
        for (uint32_t j = 0; j < frames; ++j)
            storage->samples[size_t(j) * c + k] = buffers[k].data[j];
    for (media::AudioBuffer& buffer : buffers)
        buffer.dataByteSize = 0;
    *framesOut = 0;
    // StopOutput sets stopped before the engine side goes away, so this test must come before
    // playerPriv is followed.
    if (storage->stopped == 0 && storage->playerPriv != nullptr)
        storage->playerPriv->playback->WriteAudioSamples(storage->trackIndex, storage->samples.data(),
                                                         frames);
}
} // namespace

// Open, SeekTo and OnMainThread call shared_from_this, which needs a shared_ptr owner, so the
// object is placed in one from the start.
std::shared_ptr<NativeMediaLoader> NativeMediaLoader::Create(PlayerPriv* playerPriv, bool hasSplitAlpha)
{
    return std::shared_ptr<NativeMediaLoader>(new NativeMediaLoader(playerPriv, hasSplitAlpha));
}

NativeMediaLoader::NativeMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_DirectAudioInfos(kMemVideo), m_HasSplitAlpha(hasSplitAlpha), m_PlayerPriv(playerPriv)
{
}

NativeMediaLoader::~NativeMediaLoader()
{
    // No shared_ptr owns the object any more, so Close must not use shared_from_this or anything
    // built on it, such as OnMainThread.
    Close();
}

// Queues work with a strong reference, so the loader lives until the work has run. Termination is
// tested when the work runs, not when it is posted, which drops work that was queued before it.
void NativeMediaLoader::OnMainThread(std::function<void(NativeMediaLoader&)> work)
{
    std::shared_ptr<NativeMediaLoader> self = shared_from_this();
    PostToMainThread(
        [self, work]
        {
            if (!self->IsTerminated()) work(*self);
        });
}

bool NativeMediaLoader::SchemeSupported(const std::string& scheme)
{
    return scheme == kNativeMediaScheme;
}

// Starts loading and returns; true means only that loading has begun. An asset still held makes it
// refuse, so a retry has to drop the old one first. The count of failed attempts is left alone
// here, because retries come back through this method.
bool NativeMediaLoader::Open(const std::string& url)
{
    if (m_Asset) return false;
    if (IsTerminated()) return false;
    m_Asset = media::Asset::Create(url, true);
    if (!m_Asset) return false;
    // Set before loading starts, so that the first requests for data already reach
    // ShouldWaitForLoading.
    if (m_DataProvider != nullptr) m_Asset->SetResourceLoaderDelegate(this);
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_TrackSize[0] = m_TrackSize[1] = 0.0;
    m_Duration = m_FrameRate = 0.0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    // Each key listed must load or Prepare gives up, so a web source is not made to wait for, or
    // fail on, its duration.
    if (!IsWebScheme(m_Asset->Scheme())) keys.push_back("duration");
    // The loader is captured weakly so that a slow load does not keep it alive. The asset is
    // captured strongly so that Prepare can compare it with the current one.
    std::weak_ptr<NativeMediaLoader> weak = shared_from_this();
    std::shared_ptr<media::Asset> asset = m_Asset;
    asset->LoadValuesAsync(keys,
                           [weak, asset, keys]
                           {
                               if (std::shared_ptr<NativeMediaLoader> self = weak.lock())
                                   self->OnMainThread([asset, keys](NativeMediaLoader& loader)
                                                      { loader.Prepare(asset, keys); });
                           });
    return true;
}

// Plays a window of a file, given by offset and size, through the data provider. The provider must
// be stored before Open, which attaches the delegate only when there is one. A call while a
// provider is already held counts as a failure and closes the current media.
bool NativeMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    bool opened = false;
    if (m_DataProvider == nullptr && !path.empty())
    {
        m_DataProvider = new (kMemVideo, 8, kFile, __LINE__) VideoDataFileProvider();
        if (m_DataProvider->Open(path, offset, size))
            opened = Open(media::PercentEscaped(FormatString("%s://%s", kNativeMediaScheme, path.c_str()).c_str()));
    }
    if (!opened)
    {
        Close();
        // Written after Close, which resets the status to 0.
        m_Status = 2;
    }
    return opened;
}

// Passes http and https URLs on unchanged and treats other text as a file path, made absolute and
// escaped before it becomes a file URL. Escaping covers the path alone, so the scheme's own
// characters stay intact.
bool NativeMediaLoader::OpenWithURL(const core::string& text)
{
    bool opened = false;
    if (!text.empty())
    {
        const std::string url(text.c_str());
        if (IsWebScheme(SchemeOfText(url)))
            opened = Open(url);
        else
        {
            std::string path = url;
            if (path.size() >= 7)
            {
                std::string head = path.substr(0, 7);
                for (char& c : head)
                    c = char(std::tolower(uint8_t(c)));
                if (head == "file://") path.erase(0, 7);
            }
            const core::string absolute = PathToAbsolutePath(core::string(path.c_str()));
            opened = Open("file://" + media::PercentEscaped(absolute.c_str()));
        }
    }
    if (!opened)
    {
        Close();
        m_Status = 2;
    }
    return opened;
}

void NativeMediaLoader::Prepare(const std::shared_ptr<media::Asset>& asset,
                                const std::vector<std::string>& keys)
{
    // A completion of an asset a retry or Close dropped.
    if (asset != m_Asset) return;
    for (const std::string& key : keys)
    {
        if (asset->StatusOfValue(key) == media::kKeyLoaded) continue;
        // Failures 1 to 4 to load the tracks reopen the same URL; the fifth falls through to the
        // error. The other keys get no retry.
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            const std::string url = asset->URL();
            // Detached first, so the dropped asset cannot ask this loader for data while its
            // successor loads.
            if (m_Asset) m_Asset->SetResourceLoaderDelegate(nullptr);
            m_Asset.reset();
            Open(url);
            return;
        }
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", asset->URL().c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    // Only a warning: preparation goes on, and a real decoding failure shows up later in
    // ObserveItemStatus.
    if (!asset->IsPlayable()) DebugLogMessage("Video may not be playable.", 0, kFile, 0, kLogModeWarning);
    {
        // PlayerReachedEnd and HandleStallNotification copy the item and player under this mutex,
        // so each change of the two pointers takes it as well.
        std::lock_guard<std::mutex> lock(m_PipelineMutex);
        m_PlayerItem = media::PlayerItem::Create(asset);
    }
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", asset->URL().c_str());
        return;
    }
    // The item stores these observers, so they hold loader and item weakly; a strong reference to
    // the item would make it keep itself alive.
    std::weak_ptr<NativeMediaLoader> weak = shared_from_this();
    std::weak_ptr<media::PlayerItem> weakItem = m_PlayerItem;
    m_PlayerItem->ObserveStatus(
        [weak, weakItem]
        {
            std::shared_ptr<NativeMediaLoader> self = weak.lock();
            std::shared_ptr<media::PlayerItem> item = weakItem.lock();
            if (self && item) self->ObserveItemStatus(item);
        });
    m_PlayerItem->ObserveNotice(media::kNoticeDidPlayToEnd,
                                [weak]
                                {
                                    if (std::shared_ptr<NativeMediaLoader> self = weak.lock())
                                        self->PlayerReachedEnd();
                                });
    m_PlayerItem->ObserveNotice(media::kNoticePlaybackStalled,
                                [weak]
                                {
                                    if (std::shared_ptr<NativeMediaLoader> self = weak.lock())
                                        self->HandleStallNotification();
                                });
    {
        std::lock_guard<std::mutex> lock(m_PipelineMutex);
        m_Player = media::Player::Create(m_PlayerItem);
    }
    if (!m_Player)
    {
        ReportError("Player failed to initialize with [%s]", asset->URL().c_str());
        return;
    }
    // Registered before the item is set below, so that this change can reach the observer and
    // supply the second half of MarkReady's condition.
    m_Player->ObserveCurrentItem(
        [weak](bool hasItem)
        {
            if (std::shared_ptr<NativeMediaLoader> self = weak.lock()) self->ObservePlayerItem(hasItem);
        });
    m_Player->ReplaceCurrentItem(m_PlayerItem);
}

// Looks at the first format description only and needs both the subtype and a depth of 32; the
// same subtype at another depth counts as opaque.
bool NativeMediaLoader::TrackHasAlpha(const media::AssetTrack& track)
{
    if (track.formatDescriptions.empty()) return false;
    const media::FormatDescription& description = track.formatDescriptions[0];
    return description.mediaSubType == media::FourCC('a', 'p', '4', 'h') && description.depth == 32;
}

void NativeMediaLoader::ObserveItemStatus(const std::shared_ptr<media::PlayerItem>& item)
{
    if (item->GetStatus() == media::kItemFailed)
    {
        ReportError("Error decoding %s\n%s", item->GetAsset()->URL().c_str(),
                    item->GetErrorDescription().c_str());
        return;
    }
    // The details are taken once per open; later ready reports are ignored because the flag is
    // already set.
    if (item->GetStatus() != media::kItemReadyToPlay || m_AssetTracksReady) return;
    const std::vector<media::AssetTrack> video = item->GetAsset()->Tracks(media::kMediaVideo);
    if (video.empty())
    {
        ReportError("No video tracks found in %s", item->GetAsset()->URL().c_str());
        return;
    }
    // Only the first video track counts: it supplies size, rate, time scale and duration, and
    // ConfigureOutput enables the first one alone.
    const media::AssetTrack& track = video[0];
    m_TrackSize[0] = track.naturalWidth;
    m_TrackSize[1] = track.naturalHeight;
    m_TimeScale = track.naturalTimeScale;
    m_Duration = track.durationSeconds;
    m_FrameRate = track.nominalFrameRate;
    m_SourceHasAlpha = TrackHasAlpha(track);
    // Comes last, since the getters start to trust the fields above as soon as the tracks are
    // marked ready.
    MarkReady(true, false);
}

void NativeMediaLoader::ObservePlayerItem(bool hasItem)
{
    if (hasItem) MarkReady(false, true);
}

// Joins two events that may arrive in either order. If the tracks come first, nothing is posted;
// the item then completes the pair and posts ConfigureOutput; a repeat finds before already true
// and posts nothing. The mutex makes sure that just one of two simultaneous calls sees the change.
void NativeMediaLoader::MarkReady(bool tracks, bool item)
{
    bool configure = false;
    {
        std::lock_guard<std::mutex> lock(m_ReadyMutex);
        const bool before = m_PlayerItemReady && m_AssetTracksReady;
        if (tracks) m_AssetTracksReady = true;
        if (item) m_PlayerItemReady = true;
        configure = !before && m_PlayerItemReady && m_AssetTracksReady;
    }
    if (configure) OnMainThread([](NativeMediaLoader& loader) { loader.ConfigureOutput(); });
}

void NativeMediaLoader::ConfigureOutput()
{
    // The posted call can arrive after Close has dropped the item, or after an output was already
    // made.
    if (m_VideoOutput || !m_PlayerItem) return;
    // No Metal device on this host: every renderer takes the GLES-compatible buffers.
    media::VideoOutput::Attributes attributes;
    attributes.pixelFormat = media::FourCC('B', 'G', 'R', 'A');
    attributes.glesCompatible = true;
    m_VideoOutput = media::VideoOutput::Create(attributes);
    if (!m_VideoOutput)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->AddOutput(m_VideoOutput);
    // Taps and track switches are in place before playback can start, so no sound slips past them.
    ConfigureAudioOutput();
    bool first = true;
    for (const media::PlayerItem::ItemTrack& track : m_PlayerItem->GetTracks())
    {
        if (track.mediaType != media::kMediaVideo) continue;
        m_PlayerItem->SetTrackEnabled(track.trackID, first);
        first = false;
    }
    // Set before the callback, which may call Play, SetLoop or other methods that test IsReady.
    m_PlayerReady = true;
    if (m_ReadyCallback) m_ReadyCallback(m_ReadyCallbackTarget);
    // Carries out a Play that was asked for before the media was ready.
    if (m_ShouldStartPlaying) Play();
}

// Sends each audio track one of three ways: disabled, through a tap to the engine when it has a
// source there, or directly to the kit's output. The mix is assigned last, so a false return on
// the way leaves the tracks without it.
bool NativeMediaLoader::ConfigureAudioOutput()
{
    const std::vector<media::AssetTrack> tracks =
        m_Asset ? m_Asset->Tracks(media::kMediaAudio) : std::vector<media::AssetTrack>();
    if (tracks.empty()) return true;
    PlayerPriv* priv = m_PlayerPriv;
    m_AudioTaps.resize(tracks.size());
    media::AudioMix mix;
    bool direct = false;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const uint16_t index = uint16_t(i);
        const bool enabled = priv->playback->IsAudioTrackEnabled(index);
        m_PlayerItem->SetTrackEnabled(tracks[i].trackID, enabled);
        if (enabled && priv->playback->HasAudioTrackSource(index))
        {
            const media::FormatDescription format = tracks[i].formatDescriptions.empty()
                                                        ? media::FormatDescription()
                                                        : tracks[i].formatDescriptions[0];
            // The provider has to exist before the tap runs, because TapProcess writes its samples
            // for the same track number.
            if (!priv->playback->CreateAudioSampleProvider(index, uint16_t(format.channelsPerFrame),
                                                           uint32_t(format.sampleRate)))
                return false;
            media::TapCallbacks callbacks;
            callbacks.clientInfo = priv;
            callbacks.init = &TapInit;
            callbacks.prepare = &TapPrepare;
            callbacks.process = &TapProcess;
            callbacks.finalize = &TapFinalize;
            std::shared_ptr<media::AudioProcessingTap> tap = media::AudioProcessingTap::Create(callbacks);
            if (!tap) return false;
            // Init receives only the client info shared by all taps, so each tap learns its own
            // track here, before the mix starts using it.
            static_cast<AudioTapStorage*>(tap->GetStorage())->trackIndex = index;
            m_AudioTaps[i] = tap;
            media::AudioMixInputParameters parameters;
            parameters.trackID = tracks[i].trackID;
            parameters.tap = tap;
            mix.push_back(parameters);
        }
        else if (enabled)
            direct = true;
    }
    // Sized for all tracks even if one is direct, so that it can be indexed by track number. It is
    // left alone when no track is direct, and the direct audio setters ignore tracks it does not
    // cover.
    if (direct) m_DirectAudioInfos.resize_initialized(tracks.size(), DirectAudioInfo());
    m_PlayerItem->SetAudioMix(mix);
    return true;
}

// Answers the kit's requests for bytes of the file window. A request may ask for content
// information, data or both; one without a data part is finished at once. False means that it was
// not handled or has failed.
bool NativeMediaLoader::ShouldWaitForLoading(media::LoadingRequest& request)
{
    if (request.Scheme() != kNativeMediaScheme || m_DataProvider == nullptr) return false;
    const uint64_t size = m_DataProvider->GetSize();
    if (media::LoadingRequest::ContentInformation* information = request.GetContentInformation())
    {
        information->contentType = "public.mpeg-4";
        information->contentLength = int64_t(size);
        information->byteRangeAccessSupported = true;
    }
    media::LoadingRequest::DataPart* part = request.GetDataPart();
    if (part == nullptr)
    {
        request.Finish();
        return true;
    }
    // Never past the window: an offset outside it reads nothing, a length is cut at its end.
    const int64_t offset = part->requestedOffset;
    if (offset < 0 || uint64_t(offset) > size || part->requestedLength < 0)
    {
        request.FinishWithError();
        return false;
    }
    uint64_t at = uint64_t(offset);
    // With a window of 1000 bytes, an offset of 900 and a length of 300 leave min(300, 100) = 100
    // bytes. An offset of exactly 1000 leaves 0 and finishes without data.
    uint64_t left = std::min<uint64_t>(uint64_t(part->requestedLength), size - at);
    uint64_t served = 0;
    bool failed = false;
    ReadBufferPool& pool = ReadBufferPool::Get();
    while (left > 0)
    {
        uint8_t* buffer = pool.Take();
        const uint64_t n = m_DataProvider->ReadAt(at, std::min(left, kChunkBytes), buffer);
        // Bytes are still due inside the window, so an empty read is an error and not the end. The
        // buffer goes back here because no data block has taken it over.
        if (n == 0)
        {
            pool.Return(buffer);
            failed = true;
            break;
        }
        std::shared_ptr<media::DataBlock> data = std::make_shared<media::DataBlock>();
        data->bytes = buffer;
        data->size = size_t(n);
        // From here the data block owns the buffer, which returns to the pool when the block is
        // released and not when this loop moves on.
        data->release = [buffer] { ReadBufferPool::Get().Return(buffer); };
        request.Respond(data);
        at += n;
        left -= n;
        served += n;
        // While the media is opening, a call may send chunks up to the cap; once the tracks are
        // ready it stops after one. Cancellation is noticed between chunks.
        if (m_AssetTracksReady || request.IsCancelled() || served >= kMostBytesPerCall) break;
    }
    if (failed)
    {
        request.FinishWithError();
        return false;
    }
    request.Finish();
    return true;
}

// Tears down from the outside in: playback and observers first, then outputs and taps, then the
// objects, then the data provider. A second call finds null pointers and just resets the fields.
// The playback rate survives for the next media.
void NativeMediaLoader::Close()
{
    if (m_Player)
    {
        m_Player->Pause();
        m_Player->ObserveCurrentItem(nullptr);
    }
    if (m_PlayerItem)
    {
        m_PlayerItem->ObserveStatus(nullptr);
        m_PlayerItem->RemoveNoticeObservers();
        if (m_VideoOutput) m_PlayerItem->RemoveOutput(m_VideoOutput);
    }
    // Must precede the destruction of the provider below, which the delegate's requests read from.
    if (m_Asset) m_Asset->SetResourceLoaderDelegate(nullptr);
    if (m_Player) m_Player->ReplaceCurrentItem(nullptr);
    m_AudioTaps.clear();
    // The item's mix holds references to the taps as well, so clearing m_AudioTaps alone would not
    // let them go.
    if (m_PlayerItem) m_PlayerItem->SetAudioMix(media::AudioMix());
    m_VideoOutput.reset();
    m_Asset.reset();
    {
        std::lock_guard<std::mutex> lock(m_PipelineMutex);
        m_PlayerItem.reset();
        m_Player.reset();
    }
    if (m_DataProvider != nullptr)
    {
        // Matches the placement allocation in OpenWithFile: destructor by hand, then the memory
        // under the same label.
        m_DataProvider->~VideoDataFileProvider();
        FreeMemory(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    m_TrackSize[0] = m_TrackSize[1] = 0.0;
    m_Duration = 0.0;
    m_SourceHasAlpha = false;
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_Initialized = false;
    m_FailedLoadTracksAttempts = 0;
    m_ShouldStartPlaying = false;
    m_Status = 0;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget =
        m_SeekCompletedCallbackTarget = nullptr;
}

// Cuts the audio path to the engine before the engine side is destroyed. Each tap keeps its own
// copy of the pointer, so clearing the member is not enough and each is flagged too. The taps are
// found through the item's mix, so this has to run before Close empties it.
void NativeMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    if (m_PlayerItem)
        for (const media::AudioMixInputParameters& parameters : m_PlayerItem->GetAudioMix())
            if (parameters.tap) static_cast<AudioTapStorage*>(parameters.tap->GetStorage())->stopped = 1;
    // A tap already past its check finishes before the engine side goes.
    media::DrainQueue(media::kQueueTap);
}

bool NativeMediaLoader::IsReady() const
{
    return m_Player != nullptr && m_PlayerReady;
}

bool NativeMediaLoader::IsPlaying() const
{
    // The player's rate and the wish to play must agree: the wish alone can be set long before the
    // media is ready.
    return IsReady() && m_Player->GetRate() != 0.0f && m_ShouldStartPlaying;
}

void NativeMediaLoader::Play()
{
    if (IsReady())
    {
        // A rate of 0 would leave the player standing still, so Play falls back to normal speed.
        // SetPlaybackRate(0) followed by Play therefore runs at 1.
        if (m_PlaybackRate == 0.0f) m_PlaybackRate = 1.0f;
        m_Player->SetRate(m_PlaybackRate);
    }
    m_ShouldStartPlaying = true;
}

void NativeMediaLoader::Pause()
{
    if (m_Player) m_Player->Pause();
    // Also cancels a start that is still waiting for the media to become ready.
    m_ShouldStartPlaying = false;
}

void NativeMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->Pause();
        // The null callback replaces that of a seek still under way, so its caller is no longer
        // told.
        SeekTo(0.0, nullptr, nullptr);
    }
    m_ShouldStartPlaying = false;
}

// There is one slot for the callback, so a newer seek replaces the older one's. An unfinished seek
// reports nothing, and without an item the callback is stored but no seek starts.
void NativeMediaLoader::SeekTo(double seconds, Callback callback, void* target)
{
    m_SeekCompletedCallback = callback;
    m_SeekCompletedCallbackTarget = target;
    if (!m_PlayerItem) return;
    std::weak_ptr<NativeMediaLoader> weak = shared_from_this();
    m_PlayerItem->SeekToTime(media::Time::Make(seconds, m_TimeScale), media::Time(), media::Time(),
                             [weak](bool finished)
                             {
                                 if (!finished) return;
                                 if (std::shared_ptr<NativeMediaLoader> self = weak.lock())
                                     self->OnMainThread(
                                         [](NativeMediaLoader& loader)
                                         {
                                             // Read when the work runs, so it is the latest
                                             // callback that gets called, or none if Close has
                                             // cleared it.
                                             if (loader.m_SeekCompletedCallback)
                                                 loader.m_SeekCompletedCallback(
                                                     loader.m_SeekCompletedCallbackTarget);
                                         });
                             });
}

bool NativeMediaLoader::CanStep() const
{
    return m_PlayerItem != nullptr && m_PlayerItem->CanStepForward();
}

void NativeMediaLoader::StepForwards()
{
    if (CanStep()) m_PlayerItem->StepByCount(1);
}

void NativeMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    // Setting a nonzero rate starts the player, so while paused the rate is only remembered for
    // the next Play.
    if (IsReady() && m_ShouldStartPlaying) m_Player->SetRate(rate);
}

double NativeMediaLoader::GetFrameRate() const
{
    return m_AssetTracksReady ? m_FrameRate : 0.0;
}

int32_t NativeMediaLoader::GetTimeScale() const
{
    // Before the tracks are known the answer is a billion units per second and not 0, so a caller
    // may divide by it.
    return m_AssetTracksReady ? m_TimeScale : 1000000000;
}

double NativeMediaLoader::GetDuration() const
{
    return m_AssetTracksReady ? m_Duration : 0.0;
}

// With split alpha the coded picture holds colour and alpha side by side, so half its width is
// reported: 3840 gives 1920. The height is the full one.
uint32_t NativeMediaLoader::GetWidth() const
{
    if (!m_AssetTracksReady) return 0;
    const uint32_t width = uint32_t(m_TrackSize[0]);
    return m_HasSplitAlpha ? width >> 1 : width;
}

uint32_t NativeMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? uint32_t(m_TrackSize[1]) : 0;
}

int32_t NativeMediaLoader::GetPixelFormat() const
{
    // Known from construction, so it is answered before the tracks are ready. The result is the
    // alpha plane format, not the split one, in line with the halved width.
    if (m_HasSplitAlpha) return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

media::Time NativeMediaLoader::GetCurrentMediaTime() const
{
    if (!IsReady() || !m_PlayerItem) return media::Time();
    return m_PlayerItem->GetCurrentTime();
}

void NativeMediaLoader::SetLoop(bool loop)
{
    // Ignored until the media is ready, so a loop wish has to be set from the ready callback or
    // later.
    if (!IsReady()) return;
    m_Looping = loop;
    // When looping, the player must not pause at the end, because PlayerReachedEnd only seeks back
    // and does not start it again.
    m_Player->SetActionAtItemEnd(loop ? media::kActionNone : media::kActionPause);
}

core::string NativeMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    const std::vector<media::AssetTrack> tracks =
        m_Asset ? m_Asset->Tracks(media::kMediaAudio) : std::vector<media::AssetTrack>();
    if (track >= tracks.size()) return core::string();
    return core::string(tracks[track].languageCode.c_str());
}

uint16_t NativeMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    const std::vector<media::AssetTrack> tracks =
        m_Asset ? m_Asset->Tracks(media::kMediaAudio) : std::vector<media::AssetTrack>();
    if (track >= tracks.size() || tracks[track].formatDescriptions.empty()) return 0;
    return uint16_t(tracks[track].formatDescriptions[0].channelsPerFrame);
}

// Changes one track's volume by copying the mix, editing it and setting it again, since the mix is
// replaced as a whole. The caller must have checked the track against m_DirectAudioInfos.
void NativeMediaLoader::ApplyDirectAudio(uint16_t track)
{
    if (!m_PlayerItem || !m_Asset) return;
    const std::vector<media::AssetTrack> tracks = m_Asset->Tracks(media::kMediaAudio);
    if (track >= tracks.size()) return;
    const DirectAudioInfo& info = m_DirectAudioInfos[track];
    media::AudioMixInputParameters parameters;
    parameters.trackID = tracks[track].trackID;
    parameters.volume = info.mute != 0.0f ? 0.0f : info.volume;
    // The other tracks keep their parameters (their taps above all): only this track's volume changes.
    media::AudioMix mix = m_PlayerItem->GetAudioMix();
    auto existing = std::find_if(mix.begin(), mix.end(),
                                 [&](const media::AudioMixInputParameters& p)
                                 { return p.trackID == parameters.trackID; });
    if (existing != mix.end())
        existing->volume = parameters.volume;
    else
        mix.push_back(parameters);
    m_PlayerItem->SetAudioMix(mix);
}

void NativeMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume) return;
    m_DirectAudioInfos[track].volume = volume;
    // While muted the volume is only stored, and unmuting applies it: 0.5, mute, 0.8, unmute ends
    // at 0.8.
    if (m_DirectAudioInfos[track].mute != 0.0f) return;
    ApplyDirectAudio(track);
}

float NativeMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void NativeMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value) return;
    m_DirectAudioInfos[track].mute = value;
    ApplyDirectAudio(track);
}

bool NativeMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

// Close clears the callbacks, so they have to be set again before the next open.
void NativeMediaLoader::SetErrorCallback(ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void NativeMediaLoader::SetReadyCallback(Callback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void NativeMediaLoader::SetReachedEndCallback(Callback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

// Seeks back at once when looping, without waiting for the main thread, and then reports the end,
// so the callback comes on each pass.
void NativeMediaLoader::PlayerReachedEnd()
{
    std::shared_ptr<media::PlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_PipelineMutex);
        // The local copy keeps the item alive through the seek even if Close drops the member
        // meanwhile, and the lock need not be held during the call.
        item = m_PlayerItem;
    }
    if (m_Looping && item) item->SeekToTime(media::Time::Make(0.0, 1), media::Time(), media::Time(), nullptr);
    OnMainThread(
        [](NativeMediaLoader& loader)
        {
            if (loader.m_ReachedEndCallback) loader.m_ReachedEndCallback(loader.m_ReachedEndCallbackTarget);
        });
}

void NativeMediaLoader::HandleStallNotification()
{
    std::shared_ptr<media::PlayerItem> item;
    std::shared_ptr<media::Player> player;
    {
        std::lock_guard<std::mutex> lock(m_PipelineMutex);
        item = m_PlayerItem;
        player = m_Player;
    }
    const media::Time t = item ? item->GetCurrentTime() : media::Time();
    DebugLogMessage(FormatString("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain "
                                 "real-time playback of clip.",
                                 t.Seconds())
                        .c_str(),
                    0, kFile, 0, kLogModeWarning);
    // Seeks to the position it is already at, which makes the player pick up again without moving
    // the picture.
    if (player) player->SeekToTime(t, media::Time(), media::Time());
}

// Calls back at once on the main thread and posts otherwise. The text is formatted first because
// the arguments are gone by the time posted work runs. The callback gets a pointer valid only
// during the call.
void NativeMediaLoader::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const core::string message = VFormatString(format, args);
    va_end(args);
    if (Thread::CurrentThreadIsMainThread())
    {
        if (m_ErrorCallback) m_ErrorCallback(m_ErrorCallbackTarget, message.c_str());
        return;
    }
    OnMainThread(
        [message](NativeMediaLoader& loader)
        {
            if (loader.m_ErrorCallback) loader.m_ErrorCallback(loader.m_ErrorCallbackTarget, message.c_str());
        });
}
