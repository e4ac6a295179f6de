#pragma once

// Our own sound kit: the object interface the engine's audio module plays
// through (a system with its output, sounds, channels, channel groups and a
// network of DSP units), mixed in software on the "SoundKitMixer" thread and
// sent to OpenAL Soft, to nowhere (nosound) or to the caller (manual).
//
// Every call returns a Result; 0 is success and ErrorString gives the text of
// any code. Objects are handed out as pointers the kit owns: sounds, groups and
// DSP units live until released, channels until their sound ends or they are
// stopped. A call on a released object or an ended channel answers
// kResultInvalidHandle for a long while after (the kit keeps the husk), never
// touching freed memory. Calls may come from any thread; the kit serialises
// them with the mixer. Callbacks of channels, the system and the 3D roll-off run
// inside System::update on its caller's thread; DSP read callbacks run on the
// mixer thread.

#include <cstddef>
#include <cstdint>

namespace SoundKit
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;

// Result codes: the values the engine tests are fixed; the table of texts has 96
// entries (ErrorString), anything else reads "Unknown error.".
enum Result : int32_t
{
    kResultOk = 0,
    kResultBadCommand = 1,
    kResultChannelAlloc = 10,
    kResultDSPConnection = 14,
    kResultDSPFormat = 16,
    kResultFileBad = 19,
    kResultFileCouldNotSeek = 20,
    kResultFileEOF = 22,
    kResultFileNotFound = 23,
    kResultFormat = 25,
    kResultFileHandle = 33,
    kResultInitialized = 34,
    kResultInvalidFloat = 35,
    kResultInvalidHandle = 36,
    kResultInvalidParam = 37,
    kResultInvalidPosition = 38,
    kResultMemory = 43,
    kResultNeeds3D = 48,
    kResultNotInitialized = 50,
    kResultNotReady = 54,
    kResultOutputInit = 60,
    kResultOutputNoDrivers = 64,
    kResultUnsupported = 80,
    kResultCount = 96
};

// The text of a result code; "Unknown error." outside the table.
const char* ErrorString(int32_t result);

// Mode bits of sounds and channels.
enum Mode : uint32_t
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    // Accepted and mixed in software like everything else.
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    // Decoded while it plays, one channel at a time.
    kModeCreateStream = 0x80,
    // Decoded to PCM when opened.
    kModeCreateSample = 0x100,
    // Kept encoded in memory; every channel decodes its own copy as it plays.
    kModeCreateCompressedSample = 0x200,
    // The name is a pointer to the data; CreateSoundExInfo::length gives its size.
    kModeOpenMemory = 0x800,
    // Samples made by CreateSoundExInfo::pcmReadCallback (channels, rate, format
    // kSoundFormatPCMFloat; length in bytes, 0 for an endless stream).
    kModeOpenUser = 0x400,
    // Headerless PCM described by CreateSoundExInfo (channels, rate, format).
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    // createSound returns at once; the "SoundKitLoader" thread opens the sound.
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000
};

enum SoundType : int32_t
{
    kSoundTypeUnknown = 0,
    kSoundTypeSoundBank = 8, // not readable here: opening one answers kResultFormat
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21
};

enum SoundFormat : int32_t
{
    kSoundFormatNone = 0,
    kSoundFormatPCM8 = 1,
    kSoundFormatPCM16 = 2,
    kSoundFormatPCM24 = 3,
    kSoundFormatPCM32 = 4,
    kSoundFormatPCMFloat = 5
};

enum TimeUnit : uint32_t
{
    kTimeUnitMs = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4,
    kTimeUnitRawBytes = 8
};

enum OpenState : int32_t
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2
};

// Delays on the DSP clock; index 0 is not a delay kind of this kit.
enum DelayType : int32_t
{
    kDelayTypeDSPClockStart = 1,
    kDelayTypeDSPClockEnd = 2,
    kDelayTypeDSPClockPause = 3,
    kDelayTypeCount = 4
};

// The channel index of playSound and playDSP: any free channel.
enum ChannelIndex : int32_t
{
    kChannelFree = -1
};

enum OutputType : int32_t
{
    // OpenAL Soft when it opens a device, else nosound.
    kOutputAutoDetect = 0,
    // The DSP clock runs on in real time; nothing is heard.
    kOutputNoSound = 1,
    kOutputOpenAL = 2,
    // Blocks are mixed only when System::mixBlocks asks for them.
    kOutputManual = 3
};

// Speaker modes and their output channel counts: raw (setSoftwareFormat's count),
// mono 1, stereo 2, quad 4, surround 5, 5.1 6, 7.1 8, matrix-encoded stereo 2.
enum SpeakerMode : int32_t
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeStereoMatrix = 7,
    kSpeakerModeCount = 8
};

enum Resampler : int32_t
{
    kResamplerNone = 0,
    kResamplerLinear = 1
};

// createDSPByType: only the plain mixing unit exists here.
enum DSPType : int32_t
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1
};

enum ChannelCallbackType : int32_t
{
    // The channel ended or was stopped; its handle is invalid once the callback returns.
    kChannelCallbackEnd = 0,
    // The channel became virtual (commandData1 non-null) or real again (null).
    kChannelCallbackVirtualVoice = 1
};

enum SystemCallbackType : int32_t
{
    kSystemCallbackDeviceListChanged = 0
};

// Memory types handed to the memory callbacks (bits).
enum MemoryType : uint32_t
{
    kMemoryNormal = 0x0,
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPBuffer = 0x8,
    kMemoryAll = 0xffffffffu
};

// Driver capability bits.
enum DriverCaps : uint32_t
{
    kDriverCapsNone = 0x0,
    kDriverCapsMultichannel = 0x1
};

struct Vector
{
    float x, y, z;
};

struct Guid
{
    uint32_t data[4];
};

// A channel's send to the global reverb; kept and returned, not rendered here.
struct ReverbChannelProperties
{
    int32_t direct;
    int32_t room; // millibels
    uint32_t flags;
    DSP* connectionPoint;
};

// File callbacks: positions and sizes in bytes of the opened file.
typedef Result (*FileOpenCallback)(const char* name, uint32_t* fileSize, void** handle, void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead, void* userData);
typedef Result (*FileSeekCallback)(void* handle, uint32_t position, void* userData);

typedef void* (*MemoryAllocCallback)(uint32_t size, MemoryType type);
typedef void* (*MemoryReallocCallback)(void* pointer, uint32_t size, MemoryType type);
typedef void (*MemoryFreeCallback)(void* pointer, MemoryType type);

typedef Result (*ChannelCallback)(Channel* channel, ChannelCallbackType type, void* commandData1, void* commandData2);
typedef Result (*SystemCallback)(System* system, SystemCallbackType type, void* commandData1, void* commandData2);
// Gain 0 … 1 of a 3D channel at a distance; replaces the kit's own roll-off.
typedef float (*RolloffCallback)(Channel* channel, float distance);

// A user sound's samples: fill `bytes` bytes of interleaved samples. Called
// on the loader thread for a stream (on the creating thread for its first
// chunk and for a sample); Sound::getUserData may be called from it, other
// kit calls may not. A release of the sound waits for a call in progress.
typedef Result (*PCMReadCallback)(Sound* sound, void* data, uint32_t bytes);
// The sound plays on from `position` (kTimeUnitPCM frames).
typedef Result (*PCMSetPositionCallback)(Sound* sound, int32_t subsound, uint32_t position, TimeUnit unit);

// Extra facts for createSound; zero-fill it and set cbSize.
struct CreateSoundExInfo
{
    int32_t cbSize;
    // Bytes of the sound within the file or memory (0: to the end).
    uint32_t length;
    // Where the sound begins within the file.
    uint32_t fileOffset;
    // For raw PCM: channel count, rate and sample format; a rate for any sound.
    int32_t numChannels;
    int32_t defaultFrequency;
    SoundFormat format;
    // Frames a stream decodes at a time (0: the kit's choice).
    uint32_t decodeBufferSize;
    // Tried first; kSoundTypeSoundBank answers kResultFormat.
    SoundType suggestedSoundType;
    // This sound's own file callbacks, in place of the system's.
    FileOpenCallback userOpen;
    FileCloseCallback userClose;
    FileReadCallback userRead;
    FileSeekCallback userSeek;
    // The sound's user data from the start (Sound::getUserData).
    void* userData;
    // kModeOpenUser: where the samples come from.
    PCMReadCallback pcmReadCallback;
    PCMSetPositionCallback pcmSetPositionCallback;
};

// DSP units: a description turns into a unit that reads its mixed inputs and
// writes its output, interleaved floats, a block at a time on the mixer thread.
struct DSPState
{
    DSP* instance;
    void* pluginData;
};

typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
    int32_t outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, uint32_t position);
typedef Result (*DSPSetParamCallback)(DSPState* state, int32_t index, float value);
typedef Result (*DSPGetParamCallback)(DSPState* state, int32_t index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    uint32_t version;
    // Channels the unit makes when played with playDSP; 0: the output's count.
    int32_t channels;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setPosition;
    int32_t numParameters;
    DSPParameterDesc* paramDesc;
    DSPSetParamCallback setParameter;
    DSPGetParamCallback getParameter;
    // Copied into each unit made from the description (DSP::getUserData).
    void* userData;
};

// Before System_Create: the kit allocates its sample data, stream and DSP
// buffers and objects through these. Null callbacks keep malloc.
Result Memory_Initialize(void* poolMemory, int32_t poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
    MemoryFreeCallback free, MemoryType typeFlags);

Result System_Create(System** system);

// The kit's objects; made by the kit, never by the caller.
class System
{
public:
    Result release();
    Result getVersion(uint32_t* version);

    // Set-up before init.
    Result setOutput(OutputType output);
    Result getOutput(OutputType* output);
    Result getNumDrivers(int32_t* count);
    // name: up to nameLength bytes including the terminating zero.
    Result getDriverInfo(int32_t id, char* name, int32_t nameLength, Guid* guid);
    Result getDriverCaps(int32_t id, uint32_t* caps, int32_t* outputRate, SpeakerMode* speakerMode);
    // Also after init: reopens the output on that device.
    Result setDriver(int32_t driver);
    Result getDriver(int32_t* driver);
    Result setSoftwareChannels(int32_t realVoices);
    Result getSoftwareChannels(int32_t* realVoices);
    Result setSoftwareFormat(int32_t sampleRate, SoundFormat format, int32_t numOutputChannels, int32_t maxInputChannels,
        Resampler resampler);
    Result getSoftwareFormat(int32_t* sampleRate, SoundFormat* format, int32_t* numOutputChannels,
        int32_t* maxInputChannels, Resampler* resampler, int32_t* bits);
    Result setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers);
    Result getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers);
    Result setSpeakerMode(SpeakerMode mode);
    Result getSpeakerMode(SpeakerMode* mode);
    Result setStreamBufferSize(uint32_t size, TimeUnit unit);
    // Null callbacks: the kit reads files itself. blockAlign is accepted and ignored.
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
        int32_t blockAlign);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);

    // maxChannels is the number of virtual voices; the real ones are setSoftwareChannels'.
    Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData);
    // Stops the output and releases every object made since init.
    Result close();
    // Delivers callbacks, applies 3D and chooses real and virtual voices.
    Result update();

    // The Doppler scale is kept but the kit shifts no pitch itself: callers that
    // want Doppler compute it. The roll-off scale stretches the kit's own curve.
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    // Only listener 0 exists. Null vectors keep their value.
    Result set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
        const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int32_t listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);

    // Frames mixed since init, as two 32-bit halves.
    Result getDSPClock(uint32_t* high, uint32_t* low);
    Result getChannelsPlaying(int32_t* channels);

    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createStream(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exInfo, Sound** sound);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(DSPType type, DSP** dsp);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result playSound(ChannelIndex index, Sound* sound, bool paused, Channel** channel);
    Result playDSP(ChannelIndex index, DSP* dsp, bool paused, Channel** channel);

    // Manual output only: mixes `blocks` blocks on the mixer thread and copies
    // them to `out` (blocks × buffer length × output channels floats). Streams
    // are waited for rather than starved. Not to be called from a kit callback.
    Result mixBlocks(uint32_t blocks, float* out);

    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    Result release();
    Result getSystemObject(System** system);
    Result getOpenState(OpenState* state, uint32_t* percentBuffered, bool* starving);
    Result getLength(uint32_t* length, TimeUnit unit);
    Result getFormat(SoundType* type, SoundFormat* format, int32_t* channels, int32_t* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int32_t* priority);
    Result setDefaults(float frequency, float volume, float pan, int32_t priority);
    Result getMode(uint32_t* mode);
    Result setMode(uint32_t mode);
    // Sound banks are not read here: always 0 sub-sounds.
    Result getNumSubSounds(int32_t* count);
    Result getSubSound(int32_t index, Sound** subSound);
    // Both ends inclusive.
    Result setLoopPoints(uint32_t start, TimeUnit startUnit, uint32_t end, TimeUnit endUnit);
    Result getLoopPoints(uint32_t* start, TimeUnit startUnit, uint32_t* end, TimeUnit endUnit);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    Result getSystemObject(System** system);
    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    // −1 left … 1 right; a mono channel at 0 reaches both sides at full gain.
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // 0 most important … 256 least.
    Result setPriority(int32_t priority);
    Result getPriority(int32_t* priority);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setPosition(uint32_t position, TimeUnit unit);
    Result getPosition(uint32_t* position, TimeUnit unit);
    Result setDelay(DelayType type, uint32_t high, uint32_t low);
    Result getDelay(DelayType type, uint32_t* high, uint32_t* low);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result setCallback(ChannelCallback callback);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual);
    Result getCurrentSound(Sound** sound);
    Result getAudibility(float* audibility);

    // 3D; null vectors keep their value.
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // 0 (2D) … 1 (fully 3D).
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    // Degrees 0 … 360.
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    // Kept for callers; see System::set3DSettings.
    Result set3DDopplerLevel(float level);
    Result get3DDopplerLevel(float* level);
    Result set3DConeOrientation(Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup
{
public:
    Result release();
    Result getSystemObject(System** system);
    Result getName(char* name, int32_t nameLength);
    // Volume, pitch, mute and pause act on every channel below the group.
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    // Weighs the group's channels when real voices are chosen; the signal is untouched.
    Result setAudibilityFactor(float factor);
    Result getAudibilityFactor(float* factor);
    // Moves `group` under this one, out of its previous parent.
    Result addGroup(ChannelGroup* group);
    Result getParentGroup(ChannelGroup** group);
    Result getNumGroups(int32_t* count);
    Result getGroup(int32_t index, ChannelGroup** group);
    Result getNumChannels(int32_t* count);
    Result getChannel(int32_t index, Channel** channel);
    // The unit the group's sound leaves through.
    Result getDSPHead(DSP** dsp);
    // Inserts the unit just below the head: units added later process later.
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    Result release();
    Result getSystemObject(System** system);
    Result getInfo(char* name, uint32_t* version, int32_t* channels);
    // Takes the unit out of its chain, joining its inputs to its outputs.
    Result remove();
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectFrom(DSP* target);
    Result disconnectAll(bool inputs, bool outputs);
    Result getNumInputs(int32_t* count);
    Result getNumOutputs(int32_t* count);
    Result getInput(int32_t index, DSP** input, DSPConnection** connection);
    Result getOutput(int32_t index, DSP** output, DSPConnection** connection);
    // A bypassed unit passes its input on; an inactive one is silent and leaves its
    // inputs unread (channels below it still move on).
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result reset();
    Result setParameter(int32_t index, float value);
    Result getParameter(int32_t index, float* value, char* valueText, int32_t valueTextLength);
    Result getNumParameters(int32_t* count);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection
{
public:
    Result getInput(DSP** input);
    Result getOutput(DSP** output);
    Result setMix(float volume);
    Result getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
} // namespace SoundKit
