// Sounds: opening their data (decoded samples, encoded bytes of compressed
// samples, or a stream's player) and the calls on them.
#include "shims/SoundKit/SoundKitDecoder.h"
#include "shims/SoundKit/SoundKitInternal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace SoundKit
{
namespace detail
{
namespace
{
// Opens a sound's data and answers the public calls on it. OpenSoundData picks a source and a
// decoder, copies the format into the SoundImpl, then keeps the data in one of three forms: a
// StreamPlayer, encoded bytes that CreateCompressedPlayer decodes anew for each player, or float
// PCM from DecodeAll. It publishes openState last, and calls that need the data check that state
// before reading the fields. The public calls run under the system's guard, except getUserData. A
// user sound's decoders share its gate, which must be open for a callback to run.
constexpr uint32_t kDefaultChunkFrames = 4096;

DecoderRequest RequestOf(const SystemImpl& system, const SoundImpl& sound)
{
    DecoderRequest request;
    request.mode = sound.mode;
    request.outputRate = system.sampleRate;
    if (sound.hasExInfo)
    {
        request.suggested = sound.exInfo.suggestedSoundType;
        request.rawChannels = sound.exInfo.numChannels;
        request.rawRate = sound.exInfo.defaultFrequency;
        request.rawFormat = sound.exInfo.format;
    }
    // Once OpenSoundData has found the type, it overrides the caller's hint, so a later open of
    // the same bytes starts from what was detected.
    if (sound.type != kSoundTypeUnknown)
        request.suggested = sound.type;
    return request;
}

// Each call makes a fresh source, so a sound can be opened more than once. Memory comes first,
// then the sound's own callbacks, then the system's.
Result OpenSource(SystemImpl& system, const SoundImpl& sound, bool onLoader, std::unique_ptr<ByteSource>& source)
{
    if (sound.memory)
    {
        source = MemorySource(sound.memory);
        return kResultOk;
    }
    FileCallbacks callbacks;
    if (sound.hasExInfo && sound.exInfo.userOpen)
    {
        callbacks.open = sound.exInfo.userOpen;
        callbacks.close = sound.exInfo.userClose;
        callbacks.read = sound.exInfo.userRead;
        callbacks.seek = sound.exInfo.userSeek;
        // A sound that brings its own open must bring the other three as well; the two sets are
        // not mixed, because a handle from one open means nothing to the other's read.
        if (!callbacks.close || !callbacks.read || !callbacks.seek)
            return kResultInvalidParam;
    }
    else
    {
        callbacks.open = system.fileOpen;
        callbacks.close = system.fileClose;
        callbacks.read = system.fileRead;
        callbacks.seek = system.fileSeek;
    }
    const uint32_t offset = sound.hasExInfo ? sound.exInfo.fileOffset : 0;
    const uint32_t length = sound.hasExInfo ? sound.exInfo.length : 0;
    return OpenFileSource(callbacks, sound.name.c_str(), offset, length, onLoader, source);
}

// Decodes every frame into the sound's PCM, within the decoded-size cap.
Result DecodeAll(Decoder& decoder, SoundImpl& sound)
{
    const DecodedFormat& format = decoder.Format();
    const size_t channels = size_t(format.channels);
    // The byte cap is turned into frames, so more channels mean fewer frames. Dividing by channels
    // relies on OpenSoundData having refused a count below one.
    const size_t capFrames = kMaxDecodedBytes / sizeof(float) / channels;
    std::vector<float> frames;
    if (format.framesKnown)
    {
        if (format.frames > capFrames)
            return kResultMemory;
        // A header may claim more than the data hold: reserve only a modest share up front.
        frames.reserve(size_t(std::min<uint64_t>(format.frames, uint64_t(1) << 20)) * channels);
    }
    std::vector<float> chunk(size_t(kDefaultChunkFrames) * channels);
    for (;;)
    {
        uint32_t got = 0;
        const Result result = decoder.Read(chunk.data(), kDefaultChunkFrames, &got);
        // Keeps the insert below inside the chunk, whatever count the decoder reports.
        got = std::min(got, kDefaultChunkFrames);
        // Checked for each chunk, because the length may be unknown or the data may run past what
        // the header said.
        if (frames.size() / channels + got > capFrames)
            return kResultMemory;
        frames.insert(frames.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(size_t(got) * channels));
        // An error partway fails the whole sample; the frames gathered so far are thrown away.
        if (result != kResultOk)
            return result;
        // A successful read shorter than asked marks the end, so a decoder must fill the request
        // for as long as it has data.
        if (got < kDefaultChunkFrames)
            break;
    }
    const size_t total = frames.size() / channels;
    // An empty sound still asks for one frame of storage, while its length stays 0.
    if (!sound.pcm.Allocate(std::max<size_t>(total, 1) * channels, kMemorySampleData))
        return kResultMemory;
    if (!frames.empty()) // a sound without frames reads nothing (and has no buffer to read)
        std::memcpy(sound.pcm.data(), frames.data(), sizeof(float) * frames.size());
    // The counted length replaces the one taken from the header, so later range checks match the
    // samples held.
    sound.lengthFrames = total;
    sound.lengthKnown = true;
    return kResultOk;
}

// A user sound's samples, asked of its callbacks under its gate. What a
// failed call leaves is silence, never the block before.
class UserDecoder final : public Decoder
{
public:
    // The callbacks are copied and the gate is shared, so the decoder does not read the sound
    // after construction. It only passes the pointer on, and only while the gate is open.
    UserDecoder(SoundImpl& sound, std::shared_ptr<UserGate> gate)
        : m_Sound(&sound), m_Gate(std::move(gate)), m_Read(sound.exInfo.pcmReadCallback),
          m_SetPosition(sound.exInfo.pcmSetPositionCallback)
    {
        m_Format.type = kSoundTypeUnknown;
        m_Format.format = kSoundFormatPCMFloat;
        m_Format.channels = sound.exInfo.numChannels;
        m_Format.bits = 32;
        m_Format.rate = sound.exInfo.defaultFrequency;
        // The length is in bytes: 384000 bytes of stereo floats make 48000 frames. OpenUserDecoder
        // has already refused a channel count below one, which would divide by zero.
        m_Format.frames = sound.exInfo.length / (uint32_t(m_Format.channels) * sizeof(float));
        m_Format.framesKnown = sound.exInfo.length != 0;
    }

    Result Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        // Limits the request to what is left: at position 900 of 1000, a request for 4096 becomes
        // 100. The inner minimum keeps the subtraction from wrapping below zero.
        if (m_Format.framesKnown)
            frames = uint32_t(std::min<uint64_t>(frames, m_Format.frames - std::min(m_Position, m_Format.frames)));
        if (frames == 0)
            return kResultOk;
        const size_t samples = size_t(frames) * size_t(m_Format.channels);
        std::memset(out, 0, samples * sizeof(float));
        // The gate's mutex is held throughout the callback, so code that closes the gate under the
        // same mutex waits for a running callback to return.
        std::lock_guard<std::mutex> lock(m_Gate->mutex);
        if (!m_Gate->open)
            return kResultInvalidHandle;
        const Result result = m_Read(m_Sound, out, uint32_t(samples * sizeof(float)));
        if (result != kResultOk)
            return result;
        // The position moves only after the callback succeeds, so a failed block does not count as
        // played.
        m_Position += frames;
        *got = frames;
        return kResultOk;
    }

    Result Seek(uint64_t frame) override
    {
        // The callback takes a 32-bit position, hence the upper limit. Seeking exactly to the
        // length is allowed, and the next Read then returns no frames.
        if ((m_Format.framesKnown && frame > m_Format.frames) || frame > 0xffffffffull)
            return kResultInvalidPosition;
        if (m_SetPosition)
        {
            std::lock_guard<std::mutex> lock(m_Gate->mutex);
            if (!m_Gate->open)
                return kResultInvalidHandle;
            const Result result = m_SetPosition(m_Sound, 0, uint32_t(frame), kTimeUnitPCM);
            if (result != kResultOk)
                return result;
        }
        // Reached only when the callback accepted the position or there is none to ask, so a
        // refused seek leaves the old position standing.
        m_Position = frame;
        return kResultOk;
    }

    // Makes OpenSoundData decode a user sample to PCM even when a compressed sample was asked for,
    // since there are no encoded bytes to keep.
    bool IsCompressed() const override { return false; }

private:
    Sound* m_Sound;
    std::shared_ptr<UserGate> m_Gate;
    PCMReadCallback m_Read;
    PCMSetPositionCallback m_SetPosition;
    uint64_t m_Position = 0;
};

Result OpenUserDecoder(SoundImpl& sound, std::unique_ptr<Decoder>& decoder)
{
    const CreateSoundExInfo& info = sound.exInfo;
    // These checks protect the divisions and sizes worked out in UserDecoder's constructor. A
    // format of none is accepted and treated as float.
    if (!sound.hasExInfo || !info.pcmReadCallback || info.numChannels < 1 || info.numChannels > kMaxChannels ||
        info.defaultFrequency <= 0 || (info.format != kSoundFormatPCMFloat && info.format != kSoundFormatNone))
        return kResultInvalidParam;
    // Only a stream may go on for ever; a sample is made whole when it opens.
    if (info.length == 0 && !(sound.mode & kModeCreateStream))
        return kResultInvalidParam;
    // The gate is made once and reused, so closing it stops every decoder made for this sound.
    if (!sound.userGate)
        sound.userGate = std::make_shared<UserGate>();
    decoder = std::make_unique<UserDecoder>(sound, sound.userGate);
    return kResultOk;
}

std::shared_ptr<StreamPlayer> MakePlayer(SystemImpl& system, std::unique_ptr<Decoder> decoder, const SoundImpl& sound)
{
    // The floor affects only the buffer size worked out below; the decoder keeps its own rate.
    const int rate = std::max(decoder->Format().rate, 8000);
    uint32_t chunk = sound.hasExInfo && sound.exInfo.decodeBufferSize > 0 ? sound.exInfo.decodeBufferSize
                                                                          : kDefaultChunkFrames;
    // A request for 100 frames becomes 256 and one for 100000 becomes 16384.
    chunk = std::clamp<uint32_t>(chunk, 256, 16384);
    // Half a second ahead, and never less than a few blocks at the fastest step.
    const uint32_t capacity = std::max<uint32_t>(
        {uint32_t(rate / 2), chunk * 4, uint32_t(double(system.blockLength) * kMaxSequentialStep * 2.0)});
    // At 48000 Hz with the default chunk, half a second is 24000 frames and four chunks are 16384,
    // so the first wins unless the block term is larger. A chunk of 16384 raises the capacity to
    // at least 65536.
    std::shared_ptr<StreamPlayer> player = std::make_shared<StreamPlayer>(std::move(decoder), capacity, chunk);
    if (!player->Valid())
        return nullptr;
    // The first chunk is ready before the sound counts as open.
    std::vector<float> scratch(size_t(chunk) * size_t(player->Channels()));
    // The system does not know the player yet, as both callers add it after this returns, so no
    // other thread can be filling it.
    player->Fill(scratch.data(), chunk);
    return player;
}
} // namespace

// Each stage runs only while result is still kResultOk, and nothing returns early, so a failure at
// any stage still reaches the end, where the source is closed and the error state published.
Result OpenSoundData(SystemImpl& system, SoundImpl& sound, bool onLoader)
{
    Result result = kResultOk;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<ByteSource> source;
    if (sound.mode & kModeOpenUser)
        result = OpenUserDecoder(sound, decoder);
    else
    {
        result = OpenSource(system, sound, onLoader, source);
        if (result == kResultOk)
        {
            // The size has to be read now, because the next line moves the source away.
            const uint64_t bytes = source->Size();
            result = OpenDecoder(std::move(source), RequestOf(system, sound), decoder);
            sound.rawBytes = bytes;
        }
    }
    if (result == kResultOk)
    {
        const DecodedFormat& format = decoder->Format();
        // Checked before the decoded data is used, since DecodeAll divides by the channel count
        // and the millisecond conversions divide by the rate.
        if (format.channels < 1 || format.channels > system.maxInputChannels || format.rate <= 0)
            result = kResultFormat;
        else
        {
            sound.type = format.type;
            sound.format = format.format;
            sound.channels = format.channels;
            sound.bits = format.bits;
            sound.defaultFrequency = float(format.rate);
            sound.lengthFrames = format.frames;
            sound.lengthKnown = format.framesKnown;
        }
    }
    if (result == kResultOk)
    {
        if (sound.mode & kModeCreateStream)
        {
            sound.player = MakePlayer(system, std::move(decoder), sound);
            if (!sound.player)
                result = kResultMemory;
            else
                system.AddPlayer(sound.player);
        }
        else if ((sound.mode & kModeCreateCompressedSample) && decoder->IsCompressed())
        {
            // Every channel decodes its own copy from these bytes.
            if (sound.memory)
                sound.encoded = sound.memory;
            else
            {
                // The first source went to the decoder that probed the format, so the bytes are
                // read through a second one. This path must allow the same file to be opened
                // twice.
                std::unique_ptr<ByteSource> again;
                result = OpenSource(system, sound, onLoader, again);
                std::shared_ptr<std::vector<uint8_t>> bytes = std::make_shared<std::vector<uint8_t>>();
                if (result == kResultOk)
                    result = ReadAll(*again, kMaxEncodedBytes, *bytes);
                if (result == kResultOk)
                    sound.encoded = bytes;
            }
        }
        else
            result = DecodeAll(*decoder, sound);
    }
    if (result == kResultOk)
    {
        sound.loopStart = 0;
        // The loop end is inclusive: 48000 frames give 47999. An unknown or zero length uses the
        // largest value, meaning no fixed end.
        sound.loopEnd = sound.lengthKnown && sound.lengthFrames > 0 ? sound.lengthFrames - 1 : ~uint64_t(0);
        if (sound.player)
            sound.player->SetLoop(false, sound.loopStart, sound.loopEnd);
    }
    // The file is closed before the sound reports itself open.
    decoder.reset();
    source.reset();
    sound.openResult = result;
    // The release store comes after all the fields are written, so a thread that sees the new
    // state through an acquire load also sees the format, the data and openResult.
    sound.openState.store(result == kResultOk ? kOpenStateReady : kOpenStateError, std::memory_order_release);
    return result;
}

// Each call builds its own decoder and player over the shared encoded bytes, so several channels
// can play one sound from different places. The sound must have been opened as a compressed
// sample, since only that path fills encoded.
Result CreateCompressedPlayer(SystemImpl& system, SoundImpl& sound, std::shared_ptr<StreamPlayer>& player)
{
    std::unique_ptr<Decoder> decoder;
    const Result result = OpenDecoder(MemorySource(sound.encoded), RequestOf(system, sound), decoder);
    if (result != kResultOk)
        return result;
    player = MakePlayer(system, std::move(decoder), sound);
    if (!player)
        return kResultMemory;
    system.AddPlayer(player);
    return kResultOk;
}
} // namespace detail

using namespace detail;

// Declares self and takes the guard before reading alive, so the sound cannot be retired by
// another guarded call between the check and the work. It returns from the calling method when the
// sound is no longer alive, and must stand at the top of it.
#define SOUNDKIT_SOUND(...)                                                                                            \
    SoundImpl* self = Impl(this);                                                                                      \
    Guard guard(self->system);                                                                                         \
    SOUNDKIT_LOG(self->system, __VA_ARGS__);                                                                           \
    if (!self->alive)                                                                                                  \
        return kResultInvalidHandle;

// Used after SOUNDKIT_SOUND, which declares self. A sound still loading gives kResultNotReady and
// a failed one gives the error its open ended with. The acquire load pairs with the release store
// in OpenSoundData.
#define SOUNDKIT_SOUND_READY                                                                                           \
    if (self->openState.load(std::memory_order_acquire) != kOpenStateReady)                                            \
        return self->openState.load() == kOpenStateLoading ? kResultNotReady : self->openResult;

Result Sound::release()
{
    SOUNDKIT_SOUND("Sound::release()");
    self->system->RetireSound(self);
    return kResultOk;
}

Result Sound::getSystemObject(System** system)
{
    SOUNDKIT_SOUND("Sound::getSystemObject()");
    if (!system)
        return kResultInvalidParam;
    *system = self->system;
    return kResultOk;
}

Result Sound::getOpenState(OpenState* state, uint32_t* percentBuffered, bool* starving)
{
    SOUNDKIT_SOUND("Sound::getOpenState()");
    // There is no readiness check here, because this call has to answer while the sound is loading
    // and after it has failed.
    const int32_t current = self->openState.load(std::memory_order_acquire);
    if (state)
        *state = OpenState(current);
    // Progress is all or nothing: 0 until the sound is ready, then 100.
    if (percentBuffered)
        *percentBuffered = current == kOpenStateReady ? 100 : 0;
    if (starving)
        *starving = false;
    return kResultOk;
}

Result Sound::getLength(uint32_t* length, TimeUnit unit)
{
    SOUNDKIT_SOUND("Sound::getLength(%u)", uint32_t(unit));
    if (!length)
        return kResultInvalidParam;
    SOUNDKIT_SOUND_READY
    const uint64_t frames = self->lengthKnown ? self->lengthFrames : 0;
    // A length that is not known counts as 0 frames, and values beyond 32 bits are held at the
    // maximum. For 72000 frames of 16-bit stereo at 48000 Hz, the result is 1500 ms or 288000 PCM
    // bytes.
    uint64_t value;
    switch (unit)
    {
    case kTimeUnitPCM: value = frames; break;
    case kTimeUnitMs: value = uint64_t(double(frames) * 1000.0 / double(self->defaultFrequency)); break;
    // The floor of 8 bits makes a format with fewer, or with no bit count, count as one byte per
    // sample.
    case kTimeUnitPCMBytes: value = frames * uint64_t(self->channels) * uint64_t(std::max(self->bits, 8) / 8); break;
    case kTimeUnitRawBytes: value = self->rawBytes; break;
    default: return kResultInvalidParam;
    }
    *length = uint32_t(std::min<uint64_t>(value, 0xffffffffu));
    return kResultOk;
}

Result Sound::getFormat(SoundType* type, SoundFormat* format, int32_t* channels, int32_t* bits)
{
    SOUNDKIT_SOUND("Sound::getFormat()");
    SOUNDKIT_SOUND_READY
    if (type)
        *type = self->type;
    if (format)
        *format = self->format;
    if (channels)
        *channels = self->channels;
    if (bits)
        *bits = self->bits;
    return kResultOk;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int32_t* priority)
{
    SOUNDKIT_SOUND("Sound::getDefaults()");
    SOUNDKIT_SOUND_READY
    if (frequency)
        *frequency = self->defaultFrequency;
    if (volume)
        *volume = self->defaultVolume;
    if (pan)
        *pan = self->defaultPan;
    if (priority)
        *priority = self->defaultPriority;
    return kResultOk;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int32_t priority)
{
    SOUNDKIT_SOUND("Sound::setDefaults(%g, %g, %g, %d)", double(frequency), double(volume), double(pan), priority);
    SOUNDKIT_SOUND_READY
    if (!IsFinite(frequency) || !IsFinite(volume) || !IsFinite(pan))
        return kResultInvalidFloat;
    if (priority < 0 || priority > 256)
        return kResultInvalidParam;
    // Every argument has been checked by now, so a rejected call changes none of the defaults.
    // Volume and pan are pulled into range instead of refused, and volume has no upper limit.
    self->defaultFrequency = frequency;
    self->defaultVolume = std::max(volume, 0.0f);
    self->defaultPan = std::clamp(pan, -1.0f, 1.0f);
    self->defaultPriority = priority;
    return kResultOk;
}

Result Sound::getMode(uint32_t* mode)
{
    SOUNDKIT_SOUND("Sound::getMode()");
    if (!mode)
        return kResultInvalidParam;
    *mode = self->mode;
    return kResultOk;
}

Result Sound::setMode(uint32_t mode)
{
    SOUNDKIT_SOUND("Sound::setMode(0x%x)", mode);
    // Only the loop and 2D/3D bits may change. The others, such as the stream bit, decided how the
    // data was opened and must keep describing it.
    const uint32_t changeable = kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D;
    self->mode = (self->mode & ~changeable) | (mode & changeable);
    return kResultOk;
}

Result Sound::getNumSubSounds(int32_t* count)
{
    SOUNDKIT_SOUND("Sound::getNumSubSounds()");
    if (!count)
        return kResultInvalidParam;
    *count = 0;
    return kResultOk;
}

Result Sound::getSubSound(int32_t index, Sound** subSound)
{
    SOUNDKIT_SOUND("Sound::getSubSound(%d)", index);
    // The call fails for any index, but the caller's pointer is still cleared so that it does not
    // keep an old value.
    if (subSound)
        *subSound = nullptr;
    return kResultInvalidParam;
}

namespace
{
// Converts by the sound's default frequency: 1500 ms at 44100 Hz is frame 66150. Any unit other
// than PCM and milliseconds is refused and leaves frames unset.
bool ToFrames(const SoundImpl& sound, uint32_t value, TimeUnit unit, uint64_t& frames)
{
    if (unit == kTimeUnitPCM)
        frames = value;
    else if (unit == kTimeUnitMs)
        frames = uint64_t(double(value) * double(sound.defaultFrequency) / 1000.0);
    else
        return false;
    return true;
}
} // namespace

Result Sound::setLoopPoints(uint32_t start, TimeUnit startUnit, uint32_t end, TimeUnit endUnit)
{
    SOUNDKIT_SOUND("Sound::setLoopPoints(%u, %u, %u, %u)", start, uint32_t(startUnit), end, uint32_t(endUnit));
    SOUNDKIT_SOUND_READY
    uint64_t first, last;
    // If a conversion fails, the checks after it are skipped, so first and last are compared only
    // when both are set. Equal points are refused.
    if (!ToFrames(*self, start, startUnit, first) || !ToFrames(*self, end, endUnit, last) || first >= last)
        return kResultInvalidParam;
    // The end is inclusive, so the last valid value is one less than the length: 47999 for 48000
    // frames.
    if (self->lengthKnown && last >= self->lengthFrames)
        return kResultInvalidParam;
    self->loopStart = first;
    self->loopEnd = last;
    // A stream that is playing must hear of the new points at once. Whether it loops comes from
    // its voice's mode, which can differ from the sound's.
    if (self->player && self->streamVoice &&
        self->player->SetLoop((self->streamVoice->mode & kModeLoopNormal) != 0, first, last))
        SystemImpl::FollowPlayer(*self->streamVoice);
    return kResultOk;
}

Result Sound::getLoopPoints(uint32_t* start, TimeUnit startUnit, uint32_t* end, TimeUnit endUnit)
{
    SOUNDKIT_SOUND("Sound::getLoopPoints()");
    SOUNDKIT_SOUND_READY
    auto convert = [&](uint64_t frames, TimeUnit unit, uint32_t* out) {
        // A null pointer counts as converted, so a caller may ask for just one of the two points.
        if (!out)
            return true;
        // An end left open by an unknown length is reported as 0xffffffff.
        if (unit == kTimeUnitPCM)
            *out = uint32_t(std::min<uint64_t>(frames, 0xffffffffu));
        else if (unit == kTimeUnitMs)
            *out = uint32_t(double(frames) * 1000.0 / double(self->defaultFrequency));
        else
            return false;
        return true;
    };
    if (!convert(self->loopStart, startUnit, start) || !convert(self->loopEnd, endUnit, end))
        return kResultInvalidParam;
    return kResultOk;
}

Result Sound::setUserData(void* userData)
{
    SOUNDKIT_SOUND("Sound::setUserData()");
    // Stored with release order because getUserData loads it without taking the lock.
    self->userData.store(userData, std::memory_order_release);
    return kResultOk;
}

Result Sound::getUserData(void** userData)
{
    // Without the lock: a user sound's read callback asks from the loader
    // thread while the mixer may hold the lock waiting for that very read.
    SoundImpl* self = Impl(this);
    // An atomic flag is tested here in place of alive, which the other calls read under the guard.
    if (self->retired.load(std::memory_order_acquire))
        return kResultInvalidHandle;
    if (!userData)
        return kResultInvalidParam;
    *userData = self->userData.load(std::memory_order_acquire);
    return kResultOk;
}
} // namespace SoundKit
