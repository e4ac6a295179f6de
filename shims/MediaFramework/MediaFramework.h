#pragma once

// Our own small media framework: assets that load their keys asynchronously,
// items with a status and end and stall notices, a player with rate, seek and
// steps, a video output handing out 32-bit BGRA pixel buffers by time, an
// asset reader handing them out in order, audio processing taps on a tap
// thread, audio mixes with per-track volume (tracks without a tap play through
// OpenAL Soft) and resource loading through a delegate for private schemes.
// Decoding is the engine's WebM media, or FFmpeg's libraries for the
// platform's formats (H.264 or MPEG-4 part 2 and AAC in MP4); other content
// fails the item with "Cannot Decode". Observers and notices arrive on the kit's own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media
{
class MediaDecoder;
class DirectAudioOutput;

// A rational time; timescale 0 is the all-zero (invalid) time.
struct Time
{
    int64_t value = 0;
    int32_t timescale = 0;

    double Seconds() const { return timescale == 0 ? 0.0 : double(value) / double(timescale); }
    static Time Make(double seconds, int32_t timescale);
};

struct PixelBuffer
{
    uint32_t width = 0, height = 0, bytesPerRow = 0;
    std::vector<uint8_t> bgra;
};
typedef std::shared_ptr<PixelBuffer> PixelBufferRef;

// Bytes handed to the kit; `release` runs once the kit lets them go.
struct DataBlock
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    std::function<void()> release;
    ~DataBlock()
    {
        if (release) release();
    }
};
typedef std::shared_ptr<DataBlock> Data;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
           uint32_t(uint8_t(d));
}

struct FormatDescription
{
    uint32_t mediaSubType = 0;
    int32_t depth = 0; // the depth extension; 0 when absent
    uint32_t channelsPerFrame = 0;
    double sampleRate = 0.0;
};

enum MediaType
{
    kMediaVideo,
    kMediaAudio
};

struct AssetTrack
{
    int32_t trackID = 0;
    MediaType mediaType = kMediaVideo;
    double naturalWidth = 0.0, naturalHeight = 0.0;
    int32_t naturalTimeScale = 0;
    double durationSeconds = 0.0;
    float nominalFrameRate = 0.0f;
    std::vector<FormatDescription> formatDescriptions;
    std::string languageCode;
};

// ---- Resource loading -----------------------------------------------------

class LoadingRequest
{
public:
    struct ContentInformation
    {
        std::string contentType;
        int64_t contentLength = 0;
        bool byteRangeAccessSupported = false;
    };
    struct DataPart
    {
        int64_t requestedOffset = 0;
        int64_t requestedLength = 0;
        int64_t currentOffset = 0;
    };

    LoadingRequest(std::string url, bool wantsInformation, bool wantsData, int64_t offset, int64_t length);
    const std::string& URL() const { return m_URL; }
    std::string Scheme() const;
    ContentInformation* GetContentInformation() { return m_WantsInformation ? &m_Information : nullptr; }
    DataPart* GetDataPart() { return m_WantsData ? &m_DataPart : nullptr; }
    void Respond(const Data& data);
    void Finish();
    void FinishWithError();
    void Cancel() { m_Cancelled = true; }
    bool IsCancelled() const { return m_Cancelled; }

    bool IsFinished() const { return m_Finished; }
    bool Failed() const { return m_Failed; }
    const std::vector<Data>& Responses() const { return m_Responses; }

private:
    std::string m_URL;
    bool m_WantsInformation, m_WantsData;
    ContentInformation m_Information;
    DataPart m_DataPart;
    std::vector<Data> m_Responses;
    std::atomic<bool> m_Cancelled{false};
    bool m_Finished = false, m_Failed = false;
};

class ResourceLoaderDelegate
{
public:
    virtual ~ResourceLoaderDelegate() = default;
    // On the kit's resource thread.
    virtual bool ShouldWaitForLoading(LoadingRequest& request) = 0;
    virtual void DidCancelLoading(LoadingRequest&) {}
};

// ---- Assets -----------------------------------------------------------------

enum KeyStatus
{
    kKeyUnknown,
    kKeyLoading,
    kKeyLoaded,
    kKeyFailed
};

class Asset : public std::enable_shared_from_this<Asset>
{
public:
    static std::shared_ptr<Asset> Create(const std::string& url, bool preciseTiming);
    ~Asset();

    const std::string& URL() const { return m_URL; }
    std::string Scheme() const;
    void SetResourceLoaderDelegate(ResourceLoaderDelegate* delegate);
    // The keys load on the kit's load thread; `done` runs there.
    void LoadValuesAsync(const std::vector<std::string>& keys, std::function<void()> done);
    KeyStatus StatusOfValue(const std::string& key) const;
    bool IsPlayable() const;
    std::vector<AssetTrack> Tracks(MediaType type) const;

    // The kit's side: the open media (no decoder when nothing decodes the bytes).
    struct Media;
    Media& GetMedia() { return *m_Media; }

private:
    explicit Asset(std::string url);
    void LoadKey(const std::string& key);
    bool LoadTracks();

    std::string m_URL;
    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::string, KeyStatus>> m_Keys;
    [[maybe_unused]] ResourceLoaderDelegate* m_Delegate = nullptr;
    std::vector<AssetTrack> m_Tracks;
    bool m_Decodable = false;
    bool m_Loaded = false;
    std::unique_ptr<Media> m_Media;
};

// ---- Audio --------------------------------------------------------------------

struct AudioBuffer
{
    uint32_t channels = 1;
    uint32_t dataByteSize = 0;
    float* data = nullptr;
};
typedef std::vector<AudioBuffer> AudioBufferList;

struct AudioStreamFormat
{
    double sampleRate = 0.0;
    uint32_t channelsPerFrame = 0;
};

class AudioProcessingTap;
struct TapCallbacks
{
    void* clientInfo = nullptr;
    void (*init)(AudioProcessingTap* tap, void* clientInfo, void** storage) = nullptr;
    void (*finalize)(AudioProcessingTap* tap) = nullptr;
    void (*prepare)(AudioProcessingTap* tap, uint32_t maxFrames, const AudioStreamFormat& format) = nullptr;
    void (*unprepare)(AudioProcessingTap* tap) = nullptr;
    void (*process)(AudioProcessingTap* tap, uint32_t frames, AudioBufferList& buffers,
                    uint32_t* framesOut) = nullptr;
};

// Callbacks run on the kit's tap thread, in the order init, prepare, process…, finalize.
class AudioProcessingTap
{
public:
    static std::shared_ptr<AudioProcessingTap> Create(const TapCallbacks& callbacks);
    ~AudioProcessingTap();
    void* GetStorage() const { return m_Storage; }
    // Within process: the source sound, one buffer per channel.
    bool GetSourceAudio(uint32_t frames, AudioBufferList& buffers, uint32_t* framesOut);

    // The kit's side: runs the tap over interleaved samples; true when the
    // tap let the sound through (then `samples` holds what it left).
    bool Run(std::vector<float>& samples, uint32_t channels, double rate);

private:
    explicit AudioProcessingTap(const TapCallbacks& callbacks) : m_Callbacks(callbacks) {}
    TapCallbacks m_Callbacks;
    void* m_Storage = nullptr;
    uint32_t m_PreparedFrames = 0;
    std::vector<std::vector<float>> m_Source;
};

struct AudioMixInputParameters
{
    int32_t trackID = 0;
    float volume = 1.0f;
    std::shared_ptr<AudioProcessingTap> tap;
};
typedef std::vector<AudioMixInputParameters> AudioMix;
// Every audio track of the asset at one volume.
AudioMix AudioMixAtVolume(const Asset& asset, float volume);

// ---- Items, outputs and players ------------------------------------------------------

enum ItemStatus
{
    kItemUnknown,
    kItemReadyToPlay,
    kItemFailed
};

enum Notice
{
    kNoticeDidPlayToEnd,
    kNoticePlaybackStalled
};

class VideoOutput;
class Player;

class PlayerItem : public std::enable_shared_from_this<PlayerItem>
{
public:
    static std::shared_ptr<PlayerItem> Create(const std::shared_ptr<Asset>& asset);
    ~PlayerItem();

    const std::shared_ptr<Asset>& GetAsset() const { return m_Asset; }
    ItemStatus GetStatus() const { return m_Status; }
    std::string GetErrorDescription() const;
    // The observer sees the initial value and each change (kit thread); null stops.
    void ObserveStatus(std::function<void()> observer);
    void ObserveNotice(Notice notice, std::function<void()> observer);
    void RemoveNoticeObservers();
    // Delivers a notice to its observer on the kit thread.
    void PostNotice(Notice notice);

    Time GetCurrentTime() const;
    // `done` (kit thread) learns whether the seek finished or a later one interrupted it.
    void SeekToTime(Time time, Time toleranceBefore, Time toleranceAfter,
                    std::function<void(bool finished)> done);
    bool CanStepForward() const { return m_Status == kItemReadyToPlay; }
    void StepByCount(int32_t count);

    struct ItemTrack
    {
        int32_t trackID = 0;
        MediaType mediaType = kMediaVideo;
        bool enabled = true;
    };
    std::vector<ItemTrack> GetTracks() const;
    void SetTrackEnabled(int32_t trackID, bool enabled);

    void AddOutput(const std::shared_ptr<VideoOutput>& output);
    void RemoveOutput(const std::shared_ptr<VideoOutput>& output);
    void SetAudioMix(const AudioMix& mix);
    AudioMix GetAudioMix() const;

    // The kit's side.
    void AttachPlayer(Player* player);
    void DetachPlayer(Player* player);
    PixelBufferRef DecodeFor(double seconds, int64_t* frame);
    int64_t FrameAt(double seconds) const;
    double Duration() const;

private:
    explicit PlayerItem(const std::shared_ptr<Asset>& asset);
    void RouteAudio(uint32_t track, std::vector<float>&& samples);
    void TellStatus();

    std::shared_ptr<Asset> m_Asset;
    std::atomic<ItemStatus> m_Status{kItemUnknown};
    std::string m_Error;
    mutable std::mutex m_Mutex;
    std::function<void()> m_StatusObserver;
    // The last status the observer heard: it hears each value once.
    int m_HeardStatus = -1;
    std::function<void()> m_NoticeObservers[2];
    std::vector<ItemTrack> m_Tracks;
    std::vector<std::weak_ptr<VideoOutput>> m_Outputs;
    AudioMix m_Mix;
    Player* m_Player = nullptr;
    double m_Position = 0.0;
    std::atomic<uint64_t> m_SeekGeneration{0};
    std::unique_ptr<DirectAudioOutput> m_DirectAudio;
};

class VideoOutput
{
public:
    struct Attributes
    {
        uint32_t pixelFormat = FourCC('B', 'G', 'R', 'A');
        bool glesCompatible = false;
        bool metalCompatible = false;
    };
    // Only 32-bit BGRA is made: other formats answer null.
    static std::shared_ptr<VideoOutput> Create(const Attributes& attributes);

    bool HasNewPixelBufferForItemTime(Time time);
    PixelBufferRef CopyPixelBufferForItemTime(Time time, Time* displayTime);

    void Attach(const std::shared_ptr<PlayerItem>& item);
    void Detach();

private:
    VideoOutput() = default;
    std::weak_ptr<PlayerItem> m_Item;
    std::mutex m_Mutex;
    int64_t m_LastFrame = -1;
};

// Pictures in order from the start, without a clock (the asset reader).
class AssetReader
{
public:
    static std::unique_ptr<AssetReader> Create(const std::shared_ptr<Asset>& asset);
    ~AssetReader();
    bool StartReading();
    // Null at the end.
    PixelBufferRef CopyNextSampleBuffer(Time* presentationTime);

private:
    std::shared_ptr<Asset> m_Asset;
    std::unique_ptr<MediaDecoder> m_Media;
    int64_t m_Frame = 0;
};

enum ActionAtItemEnd
{
    kActionPause,
    kActionNone
};

class Player
{
public:
    static std::shared_ptr<Player> Create(const std::shared_ptr<PlayerItem>& item);
    ~Player();

    float GetRate() const { return m_Rate; }
    void SetRate(float rate);
    void Pause() { SetRate(0.0f); }
    std::shared_ptr<PlayerItem> GetCurrentItem() const;
    void ReplaceCurrentItem(const std::shared_ptr<PlayerItem>& item);
    // Initial value and changes, on the kit thread; the argument tells whether an item is set.
    void ObserveCurrentItem(std::function<void(bool)> observer);
    void SetActionAtItemEnd(ActionAtItemEnd action) { m_Action = action; }
    ActionAtItemEnd GetActionAtItemEnd() const { return m_Action; }
    void SeekToTime(Time time, Time toleranceBefore, Time toleranceAfter);

    // The kit's side: media seconds now, and moving the clock.
    double MediaSeconds() const;
    void SetMediaSeconds(double seconds);
    void Tick();

private:
    Player() = default;
    mutable std::mutex m_Mutex;
    std::shared_ptr<PlayerItem> m_Item;
    std::function<void(bool)> m_ItemObserver;
    std::atomic<float> m_Rate{0.0f};
    std::atomic<ActionAtItemEnd> m_Action{kActionPause};
    double m_AnchorMedia = 0.0, m_AnchorHost = 0.0;
    bool m_EndNoticed = false;
};

// ---- The kit's threads and seams ----------------------------------------------------

// Work on one of the kit's serial threads ("MediaKit", "MediaKitLoad",
// "MediaKitResource", "MediaKitTap").
enum KitQueue
{
    kQueueKit,
    kQueueLoad,
    kQueueResource,
    kQueueTap,
    kQueueCount
};
void Dispatch(KitQueue queue, std::function<void()> work);
// Blocks until everything posted to the queue before this call has run.
void DrainQueue(KitQueue queue);

// The host clock in seconds (the steady clock unless set; null restores it).
void SetHostClock(double (*clock)());
double HostSeconds();

// Test seams of the kit: a key that should fail, changes to the facts of an
// asset's tracks as the platform would report them, and each item seek.
struct KitHooks
{
    std::function<bool(const std::string& url, const std::string& key)> failKey;
    std::function<void(const std::string& url, std::vector<AssetTrack>& tracks)> adjustTracks;
    std::function<void(double seconds)> seeked;
};
void SetKitHooks(const KitHooks& hooks);

// A path or URL with the bytes a URL cannot hold as they are %-escaped
// (file URLs are %-decoded when opened).
std::string PercentEscaped(const std::string& text);

// True when the bytes begin with the EBML magic of WebM files.
bool IsWebMMagic(const uint8_t* bytes, size_t size);
} // namespace media
