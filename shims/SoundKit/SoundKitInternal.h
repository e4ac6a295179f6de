#pragma once

// The kit's inner objects. Every public object is the empty base of one of
// these; a call casts `this` back. One recursive mutex per system guards all of
// them; the mixer thread holds it while it mixes a block, so state changes land
// between blocks. Released objects become husks (alive = false) kept in a FIFO
// for a long while, so late calls answer kResultInvalidHandle.

#include "shims/SoundKit/SoundKit.h"
#include "shims/SoundKit/SoundKitHooks.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SoundKit
{
namespace detail
{
struct SystemImpl;
struct DSPImpl;
struct ChannelGroupImpl;
struct SoundImpl;
struct Voice;
class Decoder;
class Output;
class StreamPlayer;

constexpr int kMaxChannels = 8;        // per sound and per output
constexpr uint32_t kMaxBlockLength = 16384;
constexpr double kMaxSequentialStep = 8.0; // streams and played units: source frames per output frame
constexpr size_t kMaxDecodedBytes = size_t(512) << 20;
constexpr size_t kMaxEncodedBytes = size_t(256) << 20;
constexpr size_t kHuskCapacity = 4096;

// Allocation through the memory callbacks of Memory_Initialize.
void* Allocate(size_t bytes, MemoryType type);
void Deallocate(void* pointer, MemoryType type);

// A float buffer allocated through the memory callbacks.
class FloatBuffer
{
public:
    FloatBuffer() = default;
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    ~FloatBuffer() { Reset(); }
    bool Allocate(size_t count, MemoryType type);
    void Reset();
    float* data() const { return m_Data; }
    size_t size() const { return m_Count; }

private:
    float* m_Data = nullptr;
    size_t m_Count = 0;
    MemoryType m_Type = kMemoryNormal;
};

bool IsFinite(float value);

struct ConnectionImpl final : DSPConnection
{
    SystemImpl* system = nullptr;
    bool alive = true;
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

enum class UnitKind
{
    User,      // createDSP
    Mixer,     // createDSPByType
    GroupHead, // a group's top unit
    GroupMix,  // where a group's channels and subgroups join
    Root       // the output unit
};

struct DSPImpl final : DSP
{
    SystemImpl* system = nullptr;
    bool alive = true;
    UnitKind kind = UnitKind::User;
    DSPDescription description{};
    DSPState state{};
    void* userData = nullptr;
    bool bypass = false;
    bool active = true;
    std::vector<ConnectionImpl*> inputs;
    std::vector<ConnectionImpl*> outputs;
    FloatBuffer inBuffer;
    FloatBuffer outBuffer;
    uint64_t mixedBlock = ~uint64_t(0);
    const float* result = nullptr; // this block's output
    ChannelGroupImpl* group = nullptr; // for group units
    Voice* playingVoice = nullptr;     // set while played with playDSP
};

struct ChannelGroupImpl final : ChannelGroup
{
    SystemImpl* system = nullptr;
    bool alive = true;
    std::string name;
    ChannelGroupImpl* parent = nullptr;
    std::vector<ChannelGroupImpl*> children;
    DSPImpl* head = nullptr;
    DSPImpl* mix = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    float audibilityFactor = 1.0f;
    bool mute = false;
    bool paused = false;
    void* userData = nullptr;
    // The channels directly in this group, in play order.
    Voice* firstVoice = nullptr;
    Voice* lastVoice = nullptr;
};

// What a user sound's callbacks run under: a release waits for a call in
// progress and no call starts after it.
struct UserGate
{
    std::mutex mutex;
    bool open = true;
};

// One segment of a stream's output in play order: frames from playIndex on
// come from source frame sourceFrame on.
struct StreamSegment
{
    uint64_t playIndex;
    uint64_t sourceFrame;
};

// The decoded frames of a stream or of one channel of a compressed sample,
// filled ahead by the loader thread and drained by the mixer.
class StreamPlayer
{
public:
    StreamPlayer(std::unique_ptr<Decoder> decoder, uint32_t capacityFrames, uint32_t chunkFrames);
    ~StreamPlayer();

    int Channels() const { return m_Channels; }
    bool Valid() const { return m_Ring.data() != nullptr; }

    // Loader side: one refill step (seek, then decode up to a chunk). True when it did work.
    bool Fill(float* scratch, size_t scratchFrames);
    bool NeedsFill();

    // Mixer side: frames in play order. Returns frames copied.
    uint32_t Read(float* out, uint32_t frames);
    uint32_t Discard(uint32_t frames);
    // Whether every frame has been read and the decoder is done.
    bool Finished();
    // Waits (bounded) until `frames` frames are there or the stream is done.
    void WaitFor(uint32_t frames);
    uint64_t SourceFrameOf(uint64_t playIndex);

    // Main side.
    void RequestSeek(uint64_t sourceFrame);
    bool SeekPending();
    // True when frames decoded under the old loop were dropped: the reader then
    // continues from ReadIndex().
    bool SetLoop(bool loop, uint64_t loopStart, uint64_t loopEnd);
    void Close();
    bool Closed() const { return m_Closed.load(std::memory_order_acquire); }
    uint64_t ReadIndex();

private:
    void DropReadSegments();
    void AddSegment(uint64_t playIndex, uint64_t sourceFrame);

    std::unique_ptr<Decoder> m_Decoder; // loader thread only, once opened
    int m_Channels = 0;
    uint32_t m_Capacity = 0;
    uint32_t m_Chunk = 0;
    FloatBuffer m_Ring;

    std::mutex m_Mutex;
    std::condition_variable m_DataReady;
    uint64_t m_ReadIndex = 0;  // play-order frames consumed
    uint64_t m_WriteIndex = 0; // play-order frames produced
    uint64_t m_DecoderFrame = 0; // source frame the decoder reads next (loader thread)
    uint64_t m_PublishedDecoderFrame = 0; // the same, as of the last write to the ring
    bool m_EndOfData = false;
    bool m_SeekPending = false;
    uint64_t m_SeekTarget = 0;
    uint32_t m_Epoch = 0;
    bool m_Loop = false;
    uint64_t m_LoopStart = 0;
    uint64_t m_LoopEnd = ~uint64_t(0);
    static constexpr int kSegments = 32;
    static constexpr uint64_t kInterpolationFrames = 2; // a voice's history behind the reader
    StreamSegment m_Segments[kSegments];
    int m_SegmentCount = 0;
    std::atomic<bool> m_Closed{false};
};

enum class VoiceState
{
    Free,
    Playing,
    Ended // mixed to its end; the end callback comes at the next update
};

struct ChannelHandle final : Channel
{
    SystemImpl* system = nullptr;
    Voice* voice = nullptr;
    uint32_t generation = 0;
};

struct Voice
{
    uint32_t index = 0;
    uint32_t generation = 0;
    VoiceState state = VoiceState::Free;
    ChannelHandle* handle = nullptr;
    uint64_t playOrder = 0;
    bool stopping = false;

    SoundImpl* sound = nullptr;
    DSPImpl* dsp = nullptr;
    std::shared_ptr<StreamPlayer> player; // streams and compressed samples
    int channels = 1;                     // source channels

    ChannelGroupImpl* group = nullptr;
    Voice* groupPrev = nullptr;
    Voice* groupNext = nullptr;

    // Parameters.
    float volume = 1.0f;
    float frequency = 48000.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    int32_t priority = 128;
    uint32_t mode = 0;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    ReverbChannelProperties reverb{0, 0, 0, nullptr};
    uint32_t delayHigh[kDelayTypeCount] = {};
    uint32_t delayLow[kDelayTypeCount] = {};
    Vector position3D{0, 0, 0};
    Vector velocity3D{0, 0, 0};
    Vector cone{0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel3D = 1.0f;
    float spread3D = 0.0f;
    float dopplerLevel3D = 1.0f;

    // 3D results of the last update.
    float gain3D = 1.0f;
    float pan3D = 0.0f;
    float audibility = 1.0f;

    // Real or virtual, as chosen and as last reported.
    bool isVirtual = false;
    bool reportedVirtual = false;

    // Play state: position in source frames, 32.32 fixed point. Streams and
    // played units count frames in play order.
    int64_t position = 0;
    // Frames kept from the previous block of a stream or unit, for interpolation.
    float history[2][kMaxChannels] = {};
    int64_t historyBase = 0; // play index of history[0]
    int historyCount = 0;

    // This block's plan: frames [from, to) sound, at `step` source frames per frame (32.32).
    int64_t step = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    bool endThisBlock = false;
    bool pauseThisBlock = false;
    uint64_t mixedBlock = ~uint64_t(0);

    // Gains source channel → output channel, now and at the end of the last block.
    float gains[kMaxChannels][kMaxChannels] = {};
    float lastGains[kMaxChannels][kMaxChannels] = {};
    bool gainsValid = false;
};

struct SoundImpl final : Sound
{
    SystemImpl* system = nullptr;
    bool alive = true;
    std::atomic<int32_t> openState{kOpenStateLoading};
    Result openResult = kResultOk;
    // Set while the loader thread works on the sound; its husk stays until then.
    std::atomic<bool> loaderBusy{false};

    uint32_t mode = 0;
    std::string name;
    std::shared_ptr<std::vector<uint8_t>> memory; // kModeOpenMemory: the caller's bytes, copied
    CreateSoundExInfo exInfo{};
    bool hasExInfo = false;
    // Read without the lock: a user sound's callbacks ask for it on the loader thread.
    std::atomic<void*> userData{nullptr};
    std::atomic<bool> retired{false};
    // A user sound's callbacks run under it; closed when the sound is released.
    std::shared_ptr<UserGate> userGate;

    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kSoundFormatNone;
    int32_t channels = 0;
    int32_t bits = 0;
    float defaultFrequency = 44100.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int32_t defaultPriority = 128;
    uint64_t lengthFrames = 0;
    bool lengthKnown = false;
    uint64_t rawBytes = 0;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;

    // Frees the decoded or encoded data and closes the stream (data only; the husk stays).
    void ReleaseData();

    FloatBuffer pcm;                           // samples
    std::shared_ptr<std::vector<uint8_t>> encoded; // compressed samples
    std::shared_ptr<StreamPlayer> player;      // streams
    Voice* streamVoice = nullptr;              // the channel a stream plays on
};

// Output device behind the mixer thread.
class Output
{
public:
    virtual ~Output() = default;
    // Waits until the device takes another block; false when the thread is to stop.
    virtual bool WaitForRoom() = 0;
    virtual void Write(const float* block, uint32_t frames) = 0;
    // Wakes WaitForRoom so that the thread can stop.
    virtual void Stop() = 0;
    // True once after the device went away.
    virtual bool TakeDisconnect() { return false; }
};

struct Listener
{
    Vector position{0, 0, 0};
    Vector velocity{0, 0, 0};
    Vector forward{0, 0, 1};
    Vector up{0, 1, 0};
};

// Bookkeeping of a released object kept until the FIFO passes it.
struct Husk
{
    enum Kind
    {
        kSound,
        kGroup,
        kDSP,
        kConnection
    } kind;
    void* object;
};

struct ManualRequest
{
    float* out = nullptr;
    uint32_t blocks = 0;
    uint32_t done = 0;
};

struct SystemImpl final : System
{
    SystemImpl();
    ~SystemImpl();

    std::recursive_mutex mutex;
    bool released = false;
    void* userData = nullptr;

    // Settings.
    OutputType outputType = kOutputAutoDetect;
    int32_t driver = 0;
    int32_t sampleRate = 48000;
    SoundFormat softwareFormat = kSoundFormatPCM16;
    int32_t rawOutputChannels = 2;
    int32_t maxInputChannels = 6;
    Resampler resampler = kResamplerLinear;
    SpeakerMode speakerMode = kSpeakerModeStereo;
    uint32_t blockLength = 1024;
    int32_t numBuffers = 4;
    int32_t realVoices = 32;
    uint32_t streamBufferBytes = 16384;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    SystemCallback systemCallback = nullptr;
    RolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Listener listener;

    // Running state.
    bool initialized = false;
    OutputType activeOutput = kOutputNoSound;
    int32_t outputChannels = 2;
    ChannelGroupImpl* master = nullptr;
    DSPImpl* root = nullptr;
    std::vector<Voice> voices;
    std::vector<ChannelHandle*> handles;
    std::vector<ChannelHandle*> freeHandles; // FIFO ring
    size_t freeHandleHead = 0;
    size_t freeHandleCount = 0;
    uint64_t nextPlayOrder = 0;
    std::vector<SoundImpl*> sounds;
    std::vector<ChannelGroupImpl*> groups;
    std::vector<DSPImpl*> units;
    std::vector<Husk> husks;
    size_t huskHead = 0;
    std::vector<Voice*> ranking; // ChooseRealVoices' scratch, reserved at init
    std::vector<SoundImpl*> dataToRelease; // released while the loader still opened them

    // Mixer.
    uint64_t dspClock = 0;
    uint64_t blockIndex = 0;
    FloatBuffer mixOut;
    FloatBuffer sourceScratch; // one voice's resampled frames
    FloatBuffer windowScratch; // frames pulled from a stream or unit
    FloatBuffer zeroBlock;
    std::unique_ptr<Output> output;
    std::thread mixerThread;
    std::atomic<bool> mixerQuit{false};
    std::atomic<bool> devicesChanged{false};

    // Manual output hand-over.
    std::mutex manualMutex;
    std::condition_variable manualCv;
    ManualRequest manual;

    // Loader thread.
    std::thread loaderThread;
    std::mutex loaderMutex;
    std::condition_variable loaderCv;
    std::atomic<bool> loaderQuit{false};
    std::atomic<bool> loaderHeld{false};
    std::vector<SoundImpl*> openQueue;
    std::vector<std::shared_ptr<StreamPlayer>> players;

    CallLogCallback callLog = nullptr;
    void* callLogUser = nullptr;

    // Mixer thread and outputs.
    Result StartOutput();
    void StopOutput();
    void MixerThreadMain();
    void MixBlock(float* out);
    // Loader thread.
    void StartLoader();
    void StopLoader();
    void LoaderThreadMain();
    void WakeLoader();
    void QueueOpen(SoundImpl* sound);
    void AddPlayer(const std::shared_ptr<StreamPlayer>& player);

    // Objects.
    DSPImpl* NewUnit(UnitKind kind, const DSPDescription* description);
    ChannelGroupImpl* NewGroup(const char* name);
    ConnectionImpl* Connect(DSPImpl* input, DSPImpl* output, float mix);
    void Disconnect(ConnectionImpl* connection);
    void RetireUnit(DSPImpl* unit);
    void RetireGroup(ChannelGroupImpl* group);
    void RetireSound(SoundImpl* sound);
    void AddHusk(Husk::Kind kind, void* object);
    void FreeHusk(const Husk& husk);
    void ReleaseAllObjects();

    // Voices.
    Voice* AllocateVoice();
    void FreeVoice(Voice& voice);
    // Stops and delivers the end callback at once.
    void StopVoice(Voice& voice);
    void LinkVoice(Voice& voice, ChannelGroupImpl* group);
    void UnlinkVoice(Voice& voice);
    void ChooseRealVoices();
    void Update3D(Voice& voice);
    void Apply3D();
    float EffectiveVolume(const Voice& voice) const;
    float EffectivePitch(const Voice& voice) const;
    bool EffectivePaused(const Voice& voice) const;
    void ComputeGains(Voice& voice);
    // A stream voice goes on from its player's read index (after a seek).
    static void FollowPlayer(Voice& voice);

    // Mixer pieces (SoundKitMixer.cpp).
    const float* MixUnit(DSPImpl* unit);
    void PlanVoice(Voice& voice, uint64_t blockStart);
    void RenderVoice(Voice& voice, float* destination);
    void AdvanceVoice(Voice& voice);
    uint32_t ProduceSample(Voice& voice, float* out, uint32_t frames, bool write);
    uint32_t ProduceSequential(Voice& voice, float* out, uint32_t frames, bool write);
    uint32_t PullSequential(Voice& voice, float* out, uint32_t frames);

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Records a call in the installed call log; formats nothing without one.
#define SOUNDKIT_LOG(system, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((system)->callLog)                                                                                         \
            (system)->Log(__VA_ARGS__);                                                                                \
    } while (0)

// Locks an object's system for the length of a call.
class Guard
{
public:
    explicit Guard(SystemImpl* system) : m_Lock(system->mutex) {}

private:
    std::lock_guard<std::recursive_mutex> m_Lock;
};

inline SystemImpl* Impl(System* system) { return static_cast<SystemImpl*>(system); }
inline SoundImpl* Impl(Sound* sound) { return static_cast<SoundImpl*>(sound); }
inline ChannelHandle* Impl(Channel* channel) { return static_cast<ChannelHandle*>(channel); }
inline ChannelGroupImpl* Impl(ChannelGroup* group) { return static_cast<ChannelGroupImpl*>(group); }
inline DSPImpl* Impl(DSP* dsp) { return static_cast<DSPImpl*>(dsp); }
inline ConnectionImpl* Impl(DSPConnection* connection) { return static_cast<ConnectionImpl*>(connection); }

void SystemCreated();
void SystemReleased();

// Output channels of a speaker mode; raw takes the software format's count.
int OutputChannelsOf(SpeakerMode mode, int rawChannels);

// Opening a sound's data (SoundKitSound.cpp): decodes samples, keeps compressed
// bytes, or starts a stream's player. Runs on the creating or the loader thread.
Result OpenSoundData(SystemImpl& system, SoundImpl& sound, bool onLoader);
// The player for one channel of a compressed sample.
Result CreateCompressedPlayer(SystemImpl& system, SoundImpl& sound, std::shared_ptr<StreamPlayer>& player);

// Outputs (SoundKitOutput.cpp, SoundKitOpenAL.cpp).
std::unique_ptr<Output> CreateNoSoundOutput(SystemImpl& system);
std::unique_ptr<Output> CreateManualOutput(SystemImpl& system);
// Null when the device cannot be opened.
std::unique_ptr<Output> CreateOpenALOutput(SystemImpl& system, int32_t driver);
// Devices OpenAL Soft lists; empty without any.
std::vector<std::string> EnumerateOpenALDevices();
Guid GuidOfName(const std::string& name);
} // namespace detail
} // namespace SoundKit
