/*
 * Loads movies and plays them against a clock, with the slow and the calling-back work spread over
 * four serial queues. An Asset opens its decoder on the load queue, a PlayerItem made from it
 * becomes ready or failed on the kit queue, and a Player supplies the item's time from a host
 * clock. Pictures are pulled: a VideoOutput asks the item for a time, the item decodes up to that
 * picture, and the sound met on the way goes to the tap queue. Load the asset's keys before making
 * an item, since the item takes its tracks from the asset at once. An AssetReader opens a decoder
 * of its own and reads from the start, apart from playback.
 */
#include "shims/MediaFramework/MediaFramework.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Video/MediaAttributes.h"
#include "Runtime/Video/VideoDataProvider.h"
#include "Runtime/Video/VideoMedia.h"
#include "shims/MediaFramework/DirectAudioOutput.h"
#include "shims/MediaFramework/MediaDecoder.h"

namespace media
{
namespace
{
const char kFile[] = "shims/MediaFramework/MediaFramework";
// Divides the common frame rates (24, 25, 30, 50, 60) exactly.
const int32_t kKitTimeScale = 90000;
// Sound tracks take the IDs after this one, so the first is 2 and the second 3. LoadTracks and
// RouteAudio both count this way and must agree.
const int32_t kVideoTrackID = 1;

// Runs posted work one piece at a time, in posting order, on a thread of its own. The thread is
// detached and loops for good, so a queue must never be destroyed.
class SerialQueue
{
public:
    explicit SerialQueue(const char* name)
    {
        m_Thread = std::thread(
            [this, name]
            {
                pthread_setname_np(pthread_self(), name);
                Run();
            });
        m_Thread.detach();
    }
    void Post(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Work.push_back(std::move(work));
        m_Wake.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (true)
        {
            m_Wake.wait(lock, [this] { return !m_Work.empty(); });
            std::function<void()> work = std::move(m_Work.front());
            m_Work.pop_front();
            // The lock is dropped while the work runs, so the work may post more to this same
            // queue and other threads are not held up by it.
            lock.unlock();
            work();
            lock.lock();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Work;
    std::thread m_Thread;
};

// The queues live as long as the process: work may still be queued at exit.
SerialQueue& GetQueue(KitQueue queue)
{
    // Indexed by the KitQueue value, so the order here must follow the enum's.
    static SerialQueue* const queues[kQueueCount] = {
        new SerialQueue("MediaKit"), new SerialQueue("MediaKitLoad"), new SerialQueue("MediaKitResource"),
        new SerialQueue("MediaKitTap")};
    return *queues[queue];
}

// While this is null, HostSeconds reads the steady clock.
double (*s_HostClock)() = nullptr;

std::mutex s_HooksMutex;
KitHooks s_Hooks;

// Gives a copy, so hooks run without s_HooksMutex held.
KitHooks GetHooks()
{
    std::lock_guard<std::mutex> lock(s_HooksMutex);
    return s_Hooks;
}

std::string SchemeOf(const std::string& url)
{
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::string();
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(uint8_t(url[i]))) return std::string();
    return url.substr(0, colon);
}

bool EqualsFolded(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    // Both texts must end together, so "http" does not match "https".
    return i == a.size() && b[i] == 0;
}

} // namespace

// Escapes byte by byte: a space becomes %20 and a two-byte UTF-8 letter such as C3 A9 becomes
// %C3%A9. The percent sign is escaped too, so text that is already escaped gets escaped twice.
std::string PercentEscaped(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || std::strchr("-._~/:@!$&'()*+,;=", c) != nullptr)
            out.push_back(char(c));
        else
        {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

namespace
{
// Undoes %XX pairs; a percent sign without two hex digits after it stays as it is, so "a%2" comes
// out unchanged while "a%20b" becomes "a b".
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
            std::isxdigit(uint8_t(text[i + 2])))
        {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        }
        else
            out.push_back(text[i]);
    }
    return out;
}

// The delegate of an asset behind a lock: a call in flight finishes before the
// delegate can be removed.
struct DelegateSlot
{
    std::mutex mutex;
    ResourceLoaderDelegate* delegate = nullptr;
};

// Bytes of a private-scheme URL, asked of the delegate on the resource thread
// the way the platform asks: a content request first, then ranges, asking
// again for what a short answer left out.
class DelegateProvider : public VideoDataProvider
{
public:
    DelegateProvider(std::shared_ptr<DelegateSlot> slot, std::string url)
        : m_Slot(std::move(slot)), m_URL(std::move(url))
    {
    }
    // The arguments are ignored: the URL came with the constructor. The content request exists to
    // learn the length, which bounds later reads; a negative length counts as zero.
    bool Open(const core::string&, uint64_t, uint64_t) override
    {
        LoadingRequest request(m_URL, true, false, 0, 0);
        if (!Ask(request)) return false;
        m_Size = uint64_t(std::max<int64_t>(request.GetContentInformation()->contentLength, 0));
        return true;
    }
    uint64_t Read(uint64_t length, void* destination) override
    {
        const uint64_t n = ReadAt(m_Position, length, destination);
        m_Position += n;
        return n;
    }
    // Leaves m_Position alone, so Read is the one that advances it. Gives fewer bytes than asked
    // at the end of the data or when the delegate stops answering.
    uint64_t ReadAt(uint64_t position, uint64_t length, void* destination) override
    {
        if (position >= m_Size) return 0;
        length = std::min(length, m_Size - position);
        uint64_t done = 0;
        while (done < length)
        {
            // Each round asks only for what is still missing: with 100 bytes wanted at 0 and 60
            // received, the next request is for 40 bytes at 60.
            LoadingRequest request(m_URL, false, true, int64_t(position + done), int64_t(length - done));
            if (!Ask(request)) break;
            uint64_t got = 0;
            for (const Data& data : request.Responses())
            {
                // Capped at the space left, so a delegate that answers with more than was asked
                // cannot write past `destination`.
                const uint64_t n = std::min<uint64_t>(data->size, length - done - got);
                std::memcpy(static_cast<uint8_t*>(destination) + done + got, data->bytes, size_t(n));
                got += n;
            }
            // An answer without bytes ends the read; otherwise the same request would repeat
            // forever.
            if (got == 0) break;
            done += got;
        }
        return done;
    }
    bool Seek(uint64_t position) override
    {
        // The position is stored even when it lies past the end; reads from there give 0 bytes.
        m_Position = position;
        return position <= m_Size;
    }
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override { return m_Position; }

private:
    // Posts the request to the resource queue and blocks until it has been answered, so it must
    // not be called on that queue's own thread. The references captured by the work stay valid
    // because this frame waits for `done`.
    bool Ask(LoadingRequest& request)
    {
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false, answer = false;
        Dispatch(kQueueResource,
                 [&]
                 {
                     {
                         std::lock_guard<std::mutex> lock(m_Slot->mutex);
                         answer =
                             m_Slot->delegate != nullptr && m_Slot->delegate->ShouldWaitForLoading(request);
                     }
                     std::lock_guard<std::mutex> lock(doneMutex);
                     done = true;
                     doneSignal.notify_one();
                 });
        std::unique_lock<std::mutex> lock(doneMutex);
        doneSignal.wait(lock, [&] { return done; });
        // The request has to be finished by the time ShouldWaitForLoading returns; one still open
        // at that point counts as a failure.
        return answer && request.IsFinished() && !request.Failed();
    }

    std::shared_ptr<DelegateSlot> m_Slot;
    std::string m_URL;
    uint64_t m_Size = 0, m_Position = 0;
};

// The decoder of a URL: local paths and web URLs through the engine's
// providers, other schemes through the delegate; WebM bytes to the engine's
// media, others to the platform decoder. Null when nothing could be read
// (`readable` false) or nothing decodes them.
std::unique_ptr<MediaDecoder> OpenMedia(const std::string& url, const std::shared_ptr<DelegateSlot>& slot,
                                        bool& readable)
{
    readable = false;
    const std::string scheme = SchemeOf(url);
    VideoDataProvider* provider = nullptr;
    if (EqualsFolded(scheme, "file") || scheme.empty())
    {
        const std::string path = scheme.empty() ? url : PercentDecoded(url.substr(7));
        provider = new (kMemVideo, 8, kFile, __LINE__) VideoDataFileProvider();
        if (!provider->Open(core::string(path.c_str()), 0, 0))
        {
            // The provider was placed in engine memory, so it is destroyed by hand and its memory
            // given back under the same label. After a successful open, the decoder function at
            // the end takes it over instead.
            provider->~VideoDataProvider();
            FreeMemory(provider, kMemVideo);
            return nullptr;
        }
    }
    else if (EqualsFolded(scheme, "http") || EqualsFolded(scheme, "https"))
    {
        provider = new (kMemVideo, 8, kFile, __LINE__) VideoDataWebProvider();
        if (!provider->Open(core::string(url.c_str()), 0, 0))
        {
            provider->~VideoDataProvider();
            FreeMemory(provider, kMemVideo);
            return nullptr;
        }
    }
    else
    {
        {
            // The lock must be gone before Open below, because Ask's work takes the same mutex on
            // the resource thread while this thread waits for it.
            std::lock_guard<std::mutex> lock(slot->mutex);
            if (slot->delegate == nullptr) return nullptr;
        }
        provider = new (kMemVideo, 8, kFile, __LINE__) DelegateProvider(slot, url);
        if (!provider->Open(core::string(), 0, 0))
        {
            provider->~VideoDataProvider();
            FreeMemory(provider, kMemVideo);
            return nullptr;
        }
    }
    // From here on the source counts as readable, even if no decoder takes it. LoadTracks uses the
    // difference: unreadable fails the key, undecodable fails the item.
    readable = true;
    uint8_t magic[4] = {};
    const bool webm = provider->ReadAt(0, 4, magic) == 4 && IsWebMMagic(magic, 4);
    // The decoder expects to start at the first byte, whatever a provider's ReadAt does to its
    // position.
    provider->Seek(0);
    return webm ? OpenWebMDecoder(provider, url) : OpenPlatformDecoder(provider, url);
}

// Swaps red and blue and packs the rows: the source may pad its rows, while the result has exactly
// width * 4 bytes in each.
void ConvertToBGRA(const ImageBuffer& rgba, PixelBuffer& out)
{
    out.width = uint32_t(rgba.GetWidth());
    out.height = uint32_t(rgba.GetHeight());
    out.bytesPerRow = out.width * 4;
    out.bgra.resize(size_t(out.bytesPerRow) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
    {
        const uint8_t* from = rgba.GetData() + size_t(y) * rgba.GetRowBytes();
        uint8_t* to = out.bgra.data() + size_t(y) * out.bytesPerRow;
        for (uint32_t x = 0; x < out.width; ++x)
        {
            to[x * 4 + 0] = from[x * 4 + 2];
            to[x * 4 + 1] = from[x * 4 + 1];
            to[x * 4 + 2] = from[x * 4 + 0];
            to[x * 4 + 3] = from[x * 4 + 3];
        }
    }
}

// Every live player, moved along by one ticking thread while any exists.
struct PlayerRegistry
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Player*> players;
    bool ticking = false;
};
PlayerRegistry& GetRegistry()
{
    static PlayerRegistry* const registry = new PlayerRegistry();
    return *registry;
}
} // namespace

// What an asset shares with its items. The mutex guards the decoder, `scratch` and `picture`;
// `picture` is the last one converted, which DecodeFor hands out again while the same frame is
// asked for. The rate, duration and count stay zero until LoadTracks finds a decoder.
struct Asset::Media
{
    std::mutex mutex;
    std::shared_ptr<DelegateSlot> slot = std::make_shared<DelegateSlot>();
    std::unique_ptr<MediaDecoder> decoder;
    double frameRate = 0.0, duration = 0.0;
    int64_t frameCount = 0;
    std::vector<std::pair<uint32_t, double>> audio; // channels, rate per track
    ImageBuffer scratch;
    PixelBufferRef picture;
};

// Rounds to the nearest tick: at 90000 ticks a second, 1.5 seconds gives 135000 and 1/30 second
// gives 3000. Infinite and NaN seconds all become INT64_MAX.
Time Time::Make(double seconds, int32_t timescale)
{
    Time t;
    t.timescale = timescale;
    t.value = std::isfinite(seconds) ? int64_t(std::llround(seconds * double(timescale))) : INT64_MAX;
    return t;
}

bool IsWebMMagic(const uint8_t* bytes, size_t size)
{
    return size >= 4 && bytes[0] == 0x1A && bytes[1] == 0x45 && bytes[2] == 0xDF && bytes[3] == 0xA3;
}

void Dispatch(KitQueue queue, std::function<void()> work)
{
    GetQueue(queue).Post(std::move(work));
}

// Waits for the work posted before this call; work posted later may still be pending on return.
// Called on the queue's own thread it would wait for itself forever.
void DrainQueue(KitQueue queue)
{
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    Dispatch(queue,
             [&]
             {
                 std::lock_guard<std::mutex> lock(mutex);
                 done = true;
                 signal.notify_one();
             });
    std::unique_lock<std::mutex> lock(mutex);
    signal.wait(lock, [&] { return done; });
}

// Null goes back to the steady clock. Player anchors hold readings of the clock in use when they
// were set, so changing it under a live player makes its time jump.
void SetHostClock(double (*clock)())
{
    s_HostClock = clock;
}

double HostSeconds()
{
    if (s_HostClock) return s_HostClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SetKitHooks(const KitHooks& hooks)
{
    std::lock_guard<std::mutex> lock(s_HooksMutex);
    s_Hooks = hooks;
}

// ---- LoadingRequest ------------------------------------------------------------

LoadingRequest::LoadingRequest(std::string url, bool wantsInformation, bool wantsData, int64_t offset,
                               int64_t length)
    : m_URL(std::move(url)), m_WantsInformation(wantsInformation), m_WantsData(wantsData)
{
    // currentOffset starts at the requested offset and moves on with each answer: a request at 100
    // answered with 40 bytes stands at 140.
    m_DataPart.requestedOffset = m_DataPart.currentOffset = offset;
    m_DataPart.requestedLength = length;
}

std::string LoadingRequest::Scheme() const
{
    return SchemeOf(m_URL);
}

void LoadingRequest::Respond(const Data& data)
{
    // Answers after the request has ended are dropped, as are null ones.
    if (data == nullptr || m_Finished) return;
    m_Responses.push_back(data);
    m_DataPart.currentOffset += int64_t(data->size);
}

void LoadingRequest::Finish()
{
    m_Finished = true;
}

// A failed request also counts as finished, and a later Finish does not clear the failure.
void LoadingRequest::FinishWithError()
{
    m_Finished = m_Failed = true;
}

// ---- Asset -----------------------------------------------------------------

Asset::Asset(std::string url) : m_URL(std::move(url)), m_Media(new Media()) {}

// Defined here because Asset::Media is a complete type only in this file.
Asset::~Asset() = default;

// The second argument is not used. An empty URL gives null; any other gives an asset without
// touching the source, which is first opened by LoadTracks.
std::shared_ptr<Asset> Asset::Create(const std::string& url, bool)
{
    if (url.empty()) return nullptr;
    return std::shared_ptr<Asset>(new Asset(url));
}

std::string Asset::Scheme() const
{
    return SchemeOf(m_URL);
}

// Waits for a call in flight, so once this returns the previous delegate is no longer being called
// through this slot. The mutex is not recursive: calling this from inside ShouldWaitForLoading
// would deadlock. For a private scheme, set the delegate before loading, since OpenMedia gives up
// without one.
void Asset::SetResourceLoaderDelegate(ResourceLoaderDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(m_Media->slot->mutex);
    m_Media->slot->delegate = delegate;
}

// Marks the keys as loading before anything is queued, so a status asked for right after the call
// is already kKeyLoading. `done` runs on the load thread, after all the keys have settled.
void Asset::LoadValuesAsync(const std::vector<std::string>& keys, std::function<void()> done)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const std::string& key : keys)
            m_Keys.emplace_back(key, kKeyLoading);
    }
    // The work holds the asset, which therefore outlives its load even if the caller lets go.
    std::shared_ptr<Asset> self = shared_from_this();
    Dispatch(kQueueLoad,
             [self, keys, done]
             {
                 for (const std::string& key : keys)
                     self->LoadKey(key);
                 if (done) done();
             });
}

// Every key stands for the same work: the first to succeed opens the movie and later ones find it
// loaded. A key the hook fails does not start a load by itself.
void Asset::LoadKey(const std::string& key)
{
    const KitHooks hooks = GetHooks();
    KeyStatus status = kKeyLoaded;
    if (hooks.failKey && hooks.failKey(m_URL, key))
        status = kKeyFailed;
    else if (!LoadTracks())
        status = kKeyFailed;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& entry : m_Keys)
        if (entry.first == key) entry.second = status;
}

// Runs with the media mutex held, so Tracks and IsPlayable wait for it to finish. For a private
// scheme it also blocks on the resource queue, which is why loading needs a queue of its own.
bool Asset::LoadTracks()
{
    std::lock_guard<std::mutex> lock(m_Media->mutex);
    if (m_Loaded)
        return true;
    bool readable = false;
    m_Media->decoder = OpenMedia(m_URL, m_Media->slot, readable);
    // m_Loaded stays false here, so the next key or load tries the source again.
    if (!readable) return false;
    std::vector<AssetTrack> tracks;
    if (m_Media->decoder)
    {
        MediaDecoder& decoder = *m_Media->decoder;
        m_Media->frameRate = decoder.GetFrameRate();
        m_Media->duration = decoder.GetDuration();
        m_Media->frameCount = decoder.GetFrameCount();
        AssetTrack video;
        video.trackID = kVideoTrackID;
        video.mediaType = kMediaVideo;
        video.naturalWidth = decoder.GetWidth();
        video.naturalHeight = decoder.GetHeight();
        video.naturalTimeScale = kKitTimeScale;
        video.durationSeconds = m_Media->duration;
        video.nominalFrameRate = float(m_Media->frameRate);
        FormatDescription description;
        description.mediaSubType = decoder.GetVideoSubType();
        description.depth = 24;
        video.formatDescriptions.push_back(description);
        tracks.push_back(video);
        const std::vector<DecoderAudioTrack>& sounds = decoder.GetAudioTracks();
        for (size_t i = 0; i < sounds.size(); ++i)
        {
            AssetTrack audio;
            audio.trackID = kVideoTrackID + 1 + int32_t(i);
            audio.mediaType = kMediaAudio;
            audio.naturalTimeScale = int32_t(sounds[i].sampleRate);
            audio.durationSeconds = m_Media->duration;
            FormatDescription sound;
            sound.mediaSubType = decoder.GetAudioSubType();
            sound.channelsPerFrame = sounds[i].channels;
            sound.sampleRate = sounds[i].sampleRate;
            audio.formatDescriptions.push_back(sound);
            audio.languageCode = sounds[i].language;
            tracks.push_back(audio);
            // Kept by decoder track index for RouteAudio. It is filled before the hook below, so
            // changes the hook makes to the tracks do not reach it.
            m_Media->audio.emplace_back(sound.channelsPerFrame, sound.sampleRate);
        }
        m_Decodable = true;
    }
    const KitHooks hooks = GetHooks();
    // Called with the media mutex held; a hook that asked this asset for its tracks would
    // deadlock.
    if (hooks.adjustTracks) hooks.adjustTracks(m_URL, tracks);
    m_Tracks = std::move(tracks);
    // Bytes of another format still load their keys: the item is what fails.
    m_Loaded = true;
    return true;
}

KeyStatus Asset::StatusOfValue(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Searched from the back because loading a key again appends a new entry, and the newest one
    // counts.
    for (auto it = m_Keys.rbegin(); it != m_Keys.rend(); ++it)
        if (it->first == key) return it->second;
    return kKeyUnknown;
}

// False until LoadTracks has found a decoder, so before loading it says nothing about the movie.
bool Asset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Media->mutex);
    return m_Decodable;
}

std::vector<AssetTrack> Asset::Tracks(MediaType type) const
{
    std::lock_guard<std::mutex> lock(m_Media->mutex);
    std::vector<AssetTrack> out;
    for (const AssetTrack& track : m_Tracks)
        if (track.mediaType == type) out.push_back(track);
    return out;
}

// ---- AudioProcessingTap ---------------------------------------------------------

std::shared_ptr<AudioProcessingTap> AudioProcessingTap::Create(const TapCallbacks& callbacks)
{
    // `process` is the one callback that must be there; the others are tested before each use.
    if (callbacks.process == nullptr) return nullptr;
    std::shared_ptr<AudioProcessingTap> tap(new AudioProcessingTap(callbacks));
    if (callbacks.init) callbacks.init(tap.get(), callbacks.clientInfo, &tap->m_Storage);
    return tap;
}

AudioProcessingTap::~AudioProcessingTap()
{
    // Unprepare runs only if prepare had its turn, and it comes before finalize.
    if (m_PreparedFrames != 0 && m_Callbacks.unprepare) m_Callbacks.unprepare(this);
    if (m_Callbacks.finalize) m_Callbacks.finalize(this);
}

// Copies nothing: the buffers are pointed at the block Run has set out, which holds until the next
// Run replaces it. Gives at most the frames of that block: 4096 asked of a block of 1000 gives
// 1000.
bool AudioProcessingTap::GetSourceAudio(uint32_t frames, AudioBufferList& buffers, uint32_t* framesOut)
{
    const uint32_t available = m_Source.empty() ? 0 : uint32_t(m_Source[0].size());
    const uint32_t n = std::min(frames, available);
    for (size_t k = 0; k < buffers.size() && k < m_Source.size(); ++k)
    {
        buffers[k].data = m_Source[k].data();
        buffers[k].dataByteSize = n * sizeof(float);
    }
    if (framesOut) *framesOut = n;
    return true;
}

// Splits interleaved samples into one buffer per channel, lets the tap process them and joins the
// result back into `samples`. Gives false when the tap produced no frames, which tells RouteAudio
// to drop the block.
bool AudioProcessingTap::Run(std::vector<float>& samples, uint32_t channels, double rate)
{
    if (channels == 0) return true;
    const uint32_t frames = uint32_t(samples.size() / channels);
    if (frames > m_PreparedFrames)
    {
        if (m_PreparedFrames != 0 && m_Callbacks.unprepare) m_Callbacks.unprepare(this);
        AudioStreamFormat format;
        format.sampleRate = rate;
        format.channelsPerFrame = channels;
        // Room is prepared for at least 4096 frames so that small changes in block size do not
        // prepare again: blocks of 1000 and 3000 share one prepare, and a block of 5000 brings an
        // unprepare and a prepare for 5000.
        m_PreparedFrames = std::max<uint32_t>(frames, 4096);
        if (m_Callbacks.prepare) m_Callbacks.prepare(this, m_PreparedFrames, format);
    }
    m_Source.assign(channels, std::vector<float>(frames));
    for (uint32_t j = 0; j < frames; ++j)
        for (uint32_t k = 0; k < channels; ++k)
            m_Source[k][j] = samples[size_t(j) * channels + k];
    AudioBufferList buffers(channels);
    for (uint32_t k = 0; k < channels; ++k)
    {
        buffers[k].data = m_Source[k].data();
        buffers[k].dataByteSize = frames * sizeof(float);
    }
    uint32_t out = frames;
    m_Callbacks.process(this, frames, buffers, &out);
    if (out == 0) return false;
    // The callback sets the count itself, so it is capped at the frames the buffers really hold.
    out = std::min(out, frames);
    samples.resize(size_t(out) * channels);
    for (uint32_t j = 0; j < out; ++j)
        for (uint32_t k = 0; k < channels; ++k)
            samples[size_t(j) * channels + k] = buffers[k].data ? buffers[k].data[j] : 0.0f;
    return true;
}

// ---- PlayerItem ------------------------------------------------------------------

PlayerItem::PlayerItem(const std::shared_ptr<Asset>& asset) : m_Asset(asset)
{
    // The list is taken once, so tracks loaded into the asset later do not appear in this item.
    for (const AssetTrack& track : asset->Tracks(kMediaVideo))
        m_Tracks.push_back({track.trackID, kMediaVideo, true});
    for (const AssetTrack& track : asset->Tracks(kMediaAudio))
        m_Tracks.push_back({track.trackID, kMediaAudio, true});
}

PlayerItem::~PlayerItem() = default;

std::shared_ptr<PlayerItem> PlayerItem::Create(const std::shared_ptr<Asset>& asset)
{
    if (asset == nullptr) return nullptr;
    std::shared_ptr<PlayerItem> item(new PlayerItem(asset));
    // A weak reference, so waiting work does not keep alive an item the caller has already
    // dropped.
    std::weak_ptr<PlayerItem> weak = item;
    Dispatch(kQueueKit,
             [weak]
             {
                 std::shared_ptr<PlayerItem> self = weak.lock();
                 if (!self) return;
                 {
                     std::lock_guard<std::mutex> lock(self->m_Mutex);
                     // IsPlayable takes the media mutex while the item's is held. The order is
                     // item first, then media; code holding the media mutex must not take the
                     // item's.
                     if (self->m_Asset->IsPlayable())
                         self->m_Status = kItemReadyToPlay;
                     else
                     {
                         self->m_Error = "Cannot Decode";
                         self->m_Status = kItemFailed;
                     }
                 }
                 self->TellStatus();
             });
    return item;
}

// Tells each status at most once to the current observer, as m_HeardStatus remembers the last one
// told. The observer runs after the lock is released, so it may call back into the item.
void PlayerItem::TellStatus()
{
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_StatusObserver || m_HeardStatus == int(m_Status.load())) return;
        m_HeardStatus = int(m_Status.load());
        observer = m_StatusObserver;
    }
    observer();
}

std::string PlayerItem::GetErrorDescription() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Error;
}

void PlayerItem::ObserveStatus(std::function<void()> observer)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StatusObserver = observer;
        // Matches no status, so a new observer hears the current one even if the previous observer
        // already did. The telling goes through the kit queue and does not happen inside this
        // call.
        m_HeardStatus = -1;
    }
    if (observer)
    {
        std::weak_ptr<PlayerItem> weak = shared_from_this();
        Dispatch(kQueueKit,
                 [weak]
                 {
                     if (std::shared_ptr<PlayerItem> self = weak.lock()) self->TellStatus();
                 });
    }
}

void PlayerItem::ObserveNotice(Notice notice, std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NoticeObservers[notice] = std::move(observer);
}

void PlayerItem::RemoveNoticeObservers()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NoticeObservers[0] = m_NoticeObservers[1] = nullptr;
}

void PlayerItem::PostNotice(Notice notice)
{
    std::weak_ptr<PlayerItem> weak = shared_from_this();
    Dispatch(kQueueKit,
             [weak, notice]
             {
                 std::shared_ptr<PlayerItem> self = weak.lock();
                 if (!self) return;
                 std::function<void()> observer;
                 {
                     std::lock_guard<std::mutex> lock(self->m_Mutex);
                     // Looked up when the work runs, not when the notice is posted, so an observer
                     // removed in between is no longer called.
                     observer = self->m_NoticeObservers[notice];
                 }
                 if (observer) observer();
             });
}

Time PlayerItem::GetCurrentTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // With a player attached the time is the player's clock; without one it is the position left
    // by the last seek or detach. This locks the item and then the player, so the item's mutex
    // must not be taken while a player's is held.
    return Time::Make(m_Player ? m_Player->MediaSeconds() : m_Position, kKitTimeScale);
}

// Only moves the clock: the picture changes when an output next asks for one. The tolerances are
// not used, and the time is held between 0 and the duration, so a movie of unknown (zero) duration
// seeks to 0.
void PlayerItem::SeekToTime(Time time, Time, Time, std::function<void(bool)> done)
{
    const double seconds = std::max(0.0, std::min(time.Seconds(), Duration()));
    if (const KitHooks hooks = GetHooks(); hooks.seeked) hooks.seeked(seconds);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Position = seconds;
        if (m_Player) m_Player->SetMediaSeconds(seconds);
    }
    // A newer seek raises the number, so an older one whose work has not yet run reports false: of
    // two quick seeks, the first can end with false and the second with true.
    const uint64_t generation = ++m_SeekGeneration;
    std::weak_ptr<PlayerItem> weak = shared_from_this();
    Dispatch(kQueueKit,
             [weak, generation, done]
             {
                 std::shared_ptr<PlayerItem> self = weak.lock();
                 const bool finished = self && self->m_SeekGeneration == generation;
                 if (done) done(finished);
             });
}

void PlayerItem::StepByCount(int32_t count)
{
    Asset::Media& media = m_Asset->GetMedia();
    // At 25 pictures a second, a count of -1 moves back by 0.04 seconds. Without a frame rate the
    // step is zero and the item seeks to where it already is.
    const double step = media.frameRate > 0.0 ? double(count) / media.frameRate : 0.0;
    const double at = GetCurrentTime().Seconds() + step;
    SeekToTime(Time::Make(at, kKitTimeScale), Time(), Time(), nullptr);
}

std::vector<PlayerItem::ItemTrack> PlayerItem::GetTracks() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Tracks;
}

void PlayerItem::SetTrackEnabled(int32_t trackID, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (ItemTrack& track : m_Tracks)
        if (track.trackID == trackID) track.enabled = enabled;
}

void PlayerItem::AddOutput(const std::shared_ptr<VideoOutput>& output)
{
    if (!output) return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The item refers to its outputs weakly, so adding one does not keep it alive.
        m_Outputs.push_back(output);
    }
    output->Attach(shared_from_this());
}

void PlayerItem::RemoveOutput(const std::shared_ptr<VideoOutput>& output)
{
    if (!output) return;
    output->Detach();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Entries whose output has already gone are cleared out along the way.
    m_Outputs.erase(std::remove_if(m_Outputs.begin(), m_Outputs.end(),
                                   [&](const std::weak_ptr<VideoOutput>& o)
                                   { return o.lock() == output || o.expired(); }),
                    m_Outputs.end());
}

void PlayerItem::SetAudioMix(const AudioMix& mix)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Mix = mix;
}

AudioMix PlayerItem::GetAudioMix() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Mix;
}

// The pointer does not own the player, so the player must call DetachPlayer before it goes; its
// destructor does.
void PlayerItem::AttachPlayer(Player* player)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Player = player;
}

void PlayerItem::DetachPlayer(Player* player)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Does nothing when another player has attached since, so a late detach cannot cut off the
    // newer one. Otherwise the clock's time is kept as the item's own position.
    if (m_Player == player)
    {
        m_Position = player->MediaSeconds();
        m_Player = nullptr;
    }
}

double PlayerItem::Duration() const
{
    return m_Asset->GetMedia().duration;
}

int64_t PlayerItem::FrameAt(double seconds) const
{
    const Asset::Media& media = m_Asset->GetMedia();
    if (media.frameCount <= 0) return -1;
    // The small addition keeps a product such as 6.9999999 from falling to frame 6 when frame 7 is
    // meant.
    const int64_t frame = int64_t(std::floor(seconds * media.frameRate + 1e-6));
    // Times at or past the end give the last picture: at 25 a second with 250 pictures, 10.0
    // seconds gives 250, which is held at 249. A movie without pictures has already given -1.
    return std::max<int64_t>(0, std::min(frame, media.frameCount - 1));
}

// Gives the picture for a time, decoding only when the kept one is another. It decodes forwards to
// near targets and seeks for the rest, collecting the sound of each picture it passes. If decoding
// stops early the last good picture is given, and it is null only if there has been none.
PixelBufferRef PlayerItem::DecodeFor(double seconds, int64_t* frameOut)
{
    if (m_Status != kItemReadyToPlay) return nullptr;
    Asset::Media& media = m_Asset->GetMedia();
    const int64_t target = FrameAt(seconds);
    std::vector<std::pair<uint32_t, std::vector<float>>> sound;
    PixelBufferRef picture;
    {
        std::lock_guard<std::mutex> lock(media.mutex);
        if (!media.decoder || target < 0) return nullptr;
        MediaDecoder& decoder = *media.decoder;
        // The decoder's next picture follows the one it gave last, which is the one kept.
        int64_t next = decoder.GetCurrentFrame();
        // With picture 10 kept, `next` is 11: target 10 needs no work and target 11 decodes once.
        // Targets up to 71 are reached by decoding on, while 72 or 9 seeks first.
        if (media.picture == nullptr || target != next - 1)
        {
            // Backwards, far ahead or the first picture: land on the target.
            if (target < next || target > next + 60 || media.picture == nullptr)
            {
                // When a seek fails the movie starts over, and the loop below decodes all the way
                // up to the target.
                if (target == 0 || !decoder.SeekToFrame(target)) decoder.Rewind();
                next = decoder.GetCurrentFrame();
            }
            if (media.scratch.GetData() == nullptr)
                media.scratch.Reformat(int(decoder.GetWidth()), int(decoder.GetHeight()), kTexFormatRGBA32,
                                       false);
            bool decoded = false;
            // Runs at least once, so a seek that lands beyond the target still gives a picture.
            while (next <= target || !decoded)
            {
                VideoFrameInfo info;
                if (!decoder.DecodeNextImage(&media.scratch, &info)) break;
                decoded = true;
                next = decoder.GetCurrentFrame();
                for (uint32_t track = 0; track < media.audio.size(); ++track)
                {
                    dynamic_array<float> samples(kMemVideo);
                    if (decoder.TakeAudioSamples(track, samples) && !samples.empty())
                        sound.emplace_back(track, std::vector<float>(samples.begin(), samples.end()));
                }
            }
            if (decoded)
            {
                PixelBufferRef made = std::make_shared<PixelBuffer>();
                ConvertToBGRA(media.scratch, *made);
                media.picture = made;
            }
        }
        picture = media.picture;
        if (frameOut) *frameOut = decoder.GetCurrentFrame() - 1;
    }
    // Handed over after the media mutex is released, in decoding order, which the tap queue keeps.
    for (auto& entry : sound)
        RouteAudio(entry.first, std::move(entry.second));
    return picture;
}

// Sends one block of sound to the tap queue, where the item's mix and track switches are read as
// they stand when the block's turn comes. The tap works on the samples first and the volume is
// applied as the source's gain, so a tap hears the sound before the volume.
void PlayerItem::RouteAudio(uint32_t track, std::vector<float>&& samples)
{
    Asset::Media& media = m_Asset->GetMedia();
    if (track >= media.audio.size()) return;
    const uint32_t channels = media.audio[track].first;
    const double rate = media.audio[track].second;
    const int32_t trackID = kVideoTrackID + 1 + int32_t(track);
    std::weak_ptr<PlayerItem> weak = shared_from_this();
    // std::function copies what it captures, so the samples travel behind a shared pointer and are
    // not duplicated.
    auto moved = std::make_shared<std::vector<float>>(std::move(samples));
    Dispatch(kQueueTap,
             [weak, trackID, track, channels, rate, moved]
             {
                 std::shared_ptr<PlayerItem> self = weak.lock();
                 if (!self) return;
                 float volume = 1.0f;
                 std::shared_ptr<AudioProcessingTap> tap;
                 bool enabled = true;
                 {
                     std::lock_guard<std::mutex> lock(self->m_Mutex);
                     for (const AudioMixInputParameters& p : self->m_Mix)
                         if (p.trackID == trackID)
                         {
                             volume = p.volume;
                             if (p.tap) tap = p.tap;
                         }
                     for (const ItemTrack& t : self->m_Tracks)
                         if (t.trackID == trackID) enabled = t.enabled;
                 }
                 // A disabled track skips the tap as well as the output, so the tap gets no call
                 // for it.
                 if (!enabled) return;
                 if (tap && !tap->Run(*moved, channels, rate)) return;
                 // Made with the first block that is to be heard, so a silent item does not ask
                 // for the audio device.
                 if (!self->m_DirectAudio) self->m_DirectAudio.reset(new DirectAudioOutput());
                 self->m_DirectAudio->Queue(track, moved->data(),
                                            uint32_t(moved->size() / std::max(channels, 1u)), channels,
                                            uint32_t(rate), volume);
             });
}

// ---- VideoOutput ------------------------------------------------------------------

std::shared_ptr<VideoOutput> VideoOutput::Create(const Attributes& attributes)
{
    // BGRA is the only layout ConvertToBGRA makes, so any other is refused here.
    if (attributes.pixelFormat != FourCC('B', 'G', 'R', 'A')) return nullptr;
    return std::shared_ptr<VideoOutput>(new VideoOutput());
}

void VideoOutput::Attach(const std::shared_ptr<PlayerItem>& item)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Item = item;
    // No frame has this number, so the first picture of the newly attached item counts as new.
    m_LastFrame = -1;
}

void VideoOutput::Detach()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Item.reset();
}

bool VideoOutput::HasNewPixelBufferForItemTime(Time time)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::shared_ptr<PlayerItem> item = m_Item.lock();
    if (!item || item->GetStatus() != kItemReadyToPlay) return false;
    const int64_t frame = item->FrameAt(time.Seconds());
    return frame >= 0 && frame != m_LastFrame;
}

PixelBufferRef VideoOutput::CopyPixelBufferForItemTime(Time time, Time* displayTime)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::shared_ptr<PlayerItem> item = m_Item.lock();
    if (!item) return nullptr;
    int64_t frame = -1;
    PixelBufferRef picture = item->DecodeFor(time.Seconds(), &frame);
    // Remembers the frame asked for, not the one the decoder reached, so a decoder that lands
    // elsewhere does not make the same time look new again. After a null picture the old number
    // stays and the frame is still reported as new.
    if (picture) m_LastFrame = item->FrameAt(time.Seconds());
    if (displayTime) *displayTime = time;
    return picture;
}

// ---- AssetReader -------------------------------------------------------------------

std::unique_ptr<AssetReader> AssetReader::Create(const std::shared_ptr<Asset>& asset)
{
    if (!asset) return nullptr;
    std::unique_ptr<AssetReader> reader(new AssetReader());
    reader->m_Asset = asset;
    return reader;
}

AssetReader::~AssetReader() = default;

// Opens the source afresh, so the asset's shared decoder and any playback keep their place, and a
// second call starts again from the beginning. It blocks while the source opens, and for a private
// scheme still needs the asset's delegate.
bool AssetReader::StartReading()
{
    bool readable = false;
    m_Media = OpenMedia(m_Asset->URL(), m_Asset->GetMedia().slot, readable);
    m_Frame = 0;
    return m_Media != nullptr;
}

// Null means the end or a failed decode alike, and also a reader that was not started.
PixelBufferRef AssetReader::CopyNextSampleBuffer(Time* presentationTime)
{
    if (!m_Media) return nullptr;
    ImageBuffer image(int(m_Media->GetWidth()), int(m_Media->GetHeight()), kTexFormatRGBA32);
    VideoFrameInfo info;
    if (!m_Media->DecodeNextImage(&image, &info)) return nullptr;
    // The media pads past its last block up to whole frames; those are no pictures of the movie.
    const double duration = m_Media->GetDuration();
    // With a duration of 2.0 at 25 pictures a second, the picture at 1.96 is given and one stamped
    // 2.0 ends the reading.
    if (duration > 0.0 && info.time >= duration - 1e-9) return nullptr;
    PixelBufferRef picture = std::make_shared<PixelBuffer>();
    ConvertToBGRA(image, *picture);
    // The picture's own time: the media's clock has already moved on to the next one.
    if (presentationTime) *presentationTime = Time::Make(info.time, kKitTimeScale);
    ++m_Frame;
    return picture;
}

// ---- Player -------------------------------------------------------------------------

std::shared_ptr<Player> Player::Create(const std::shared_ptr<PlayerItem>& item)
{
    std::shared_ptr<Player> player(new Player());
    player->m_AnchorHost = HostSeconds();
    if (item)
    {
        player->m_Item = item;
        item->AttachPlayer(player.get());
    }
    // Entered last, once the item is attached, because the clock thread may tick the player as
    // soon as the lock is released.
    PlayerRegistry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.players.push_back(player.get());
    if (!registry.ticking)
    {
        registry.ticking = true;
        // Notices of the end while any player lives; ten ticks a second more than enough.
        std::thread(
            [&registry]
            {
                pthread_setname_np(pthread_self(), "MediaKitClock");
                std::unique_lock<std::mutex> lock(registry.mutex);
                while (!registry.players.empty())
                {
                    // Ticks run with the registry locked, which keeps a player from being
                    // destroyed in the middle of one. Nothing called from Tick may create or
                    // destroy a player, since both take this lock.
                    for (Player* p : registry.players)
                        p->Tick();
                    registry.wake.wait_for(lock, std::chrono::milliseconds(10));
                }
                // Cleared under the same lock that found the list empty, so a player created next
                // either joins a running thread or starts a new one.
                registry.ticking = false;
            })
            .detach();
    }
    return player;
}

// Leaves the registry first, so no tick can reach a player that is being taken apart, and then
// hands its time back to the item.
Player::~Player()
{
    PlayerRegistry& registry = GetRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.players.erase(std::remove(registry.players.begin(), registry.players.end(), this),
                               registry.players.end());
        registry.wake.notify_all();
    }
    if (m_Item) m_Item->DetachPlayer(this);
}

// The time is worked out on demand from the last anchor: anchored at 5 seconds with rate 2, it
// stands at 11 after 3 seconds of host time. It is held between 0 and a known duration.
double Player::MediaSeconds() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    double t = m_AnchorMedia + (HostSeconds() - m_AnchorHost) * double(m_Rate.load());
    const double duration = m_Item ? m_Item->Duration() : 0.0;
    if (duration > 0.0) t = std::min(t, duration);
    return std::max(t, 0.0);
}

void Player::SetMediaSeconds(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AnchorMedia = seconds;
    m_AnchorHost = HostSeconds();
    // Moving the clock arms the end notice again, so a movie sought back and replayed tells its
    // end once more.
    m_EndNoticed = false;
}

void Player::SetRate(float rate)
{
    // The time reached at the old rate becomes the new anchor; otherwise 10 seconds played at rate
    // 1 would jump to 20 on a change to rate 2. MediaSeconds takes the mutex itself, so it has to
    // be called before the lock.
    const double now = MediaSeconds();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AnchorMedia = now;
    m_AnchorHost = HostSeconds();
    m_Rate = rate;
}

// Called by the clock thread to find the end of the movie. A paused player or one without a known
// duration has no end to tell.
void Player::Tick()
{
    std::shared_ptr<PlayerItem> item = GetCurrentItem();
    if (!item || item->GetStatus() != kItemReadyToPlay || m_Rate == 0.0f) return;
    const double duration = item->Duration();
    if (duration <= 0.0 || MediaSeconds() < duration) return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // MediaSeconds stays at the duration once it gets there, so without this flag every later
        // tick would post the notice again.
        if (m_EndNoticed) return;
        m_EndNoticed = true;
    }
    // With any other action the rate is left alone, and the time simply rests at the duration.
    if (m_Action == kActionPause) SetRate(0.0f);
    item->PostNotice(kNoticeDidPlayToEnd);
}

std::shared_ptr<PlayerItem> Player::GetCurrentItem() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Item;
}

// Swaps under the lock but detaches and attaches after it, because those take the item's mutex and
// DetachPlayer then comes back for this player's.
void Player::ReplaceCurrentItem(const std::shared_ptr<PlayerItem>& item)
{
    std::function<void(bool)> observer;
    std::shared_ptr<PlayerItem> old;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Item == item) return;
        old = m_Item;
        m_Item = item;
        observer = m_ItemObserver;
    }
    if (old) old->DetachPlayer(this);
    if (item) item->AttachPlayer(this);
    // Told on the kit queue with whether there is an item now. Replacing an item with itself has
    // returned above and tells nothing.
    if (observer) Dispatch(kQueueKit, [observer, set = item != nullptr] { observer(set); });
}

// A new observer is first told the current state, through the kit queue and not within this call.
void Player::ObserveCurrentItem(std::function<void(bool)> observer)
{
    bool set = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ItemObserver = observer;
        set = m_Item != nullptr;
    }
    if (observer) Dispatch(kQueueKit, [observer, set] { observer(set); });
}

void Player::SeekToTime(Time time, Time toleranceBefore, Time toleranceAfter)
{
    std::shared_ptr<PlayerItem> item = GetCurrentItem();
    if (item) item->SeekToTime(time, toleranceBefore, toleranceAfter, nullptr);
}
// Builds one entry for each sound track. Tracks gives nothing before the asset is loaded, and an
// empty mix leaves RouteAudio at full volume.
AudioMix AudioMixAtVolume(const Asset& asset, float volume)
{
    AudioMix mix;
    for (const AssetTrack& track : asset.Tracks(kMediaAudio))
    {
        AudioMixInputParameters input;
        input.trackID = track.trackID;
        input.volume = volume;
        mix.push_back(input);
    }
    return mix;
}

} // namespace media
