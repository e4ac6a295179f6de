// The kit's one place that calls OpenAL Soft: a streaming source fed float32
// blocks from the mixer thread, the device list, and the disconnect check.
// The output plays on the app's shared device and context
// (shims/AudioDevice), made current per thread, beside the other sound of
// the process.
#include "shims/SoundKit/SoundKitInternal.h"

#include "Runtime/Hashing/SpookyHash.h"
#include "shims/AudioDevice/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace SoundKit
{
namespace detail
{
namespace
{
// Plays the mixer's float blocks by queueing them on one OpenAL source, with its buffers
// circulating between m_Free and the queue. After Open, the mixer thread alternates WaitForRoom,
// which returns once a buffer is free, and Write, which converts a block, fills that buffer and
// queues it. Stop may come from another thread: it sets m_Stop under m_Mutex and wakes the wait.
// Once the device is disconnected, WaitForRoom keeps time by the steady clock and Write drops its
// blocks. EnumerateOpenALDevices gives the order that driver numbers index.
class OpenALOutput final : public Output
{
public:
    ~OpenALOutput() override
    {
        if (!m_Held)
            return;
        // The context is current per thread, and the thread destroying the output need not be the
        // one that mixed.
        audiodevice::MakeCurrent();
        alSourceStop(m_Source);
        // OpenAL refuses to delete a buffer that is still attached to a source, so the queue is
        // detached first.
        alSourcei(m_Source, AL_BUFFER, 0);
        alDeleteSources(1, &m_Source);
        alDeleteBuffers(ALsizei(m_Buffers.size()), m_Buffers.data());
        audiodevice::ClearCurrent();
        audiodevice::Release();
    }

    bool Open(SystemImpl& system, int32_t driver)
    {
        const std::vector<std::string> names = EnumerateOpenALDevices();
        // A number outside the list, such as -1, passes null instead of a name.
        const char* name = driver >= 0 && size_t(driver) < names.size() ? names[size_t(driver)].c_str() : nullptr;
        if (!audiodevice::Acquire(name))
            return false;
        // Set before anything else can fail, so that the destructor gives the device back when
        // Open returns false from here on.
        m_Held = true;
        m_Device = audiodevice::Device();
        if (!audiodevice::MakeCurrent())
            return false;
        m_Rate = system.sampleRate;
        m_Channels = system.outputChannels;
        m_BlockLength = system.blockLength;
        ChooseFormat();
        // With at least two buffers, one can be filled while another plays.
        m_Buffers.resize(size_t(std::max(system.numBuffers, 2)));
        alGenSources(1, &m_Source);
        alGenBuffers(ALsizei(m_Buffers.size()), m_Buffers.data());
        // The source sits on the listener with no distance falloff, so listener movement does not
        // alter the finished mix.
        alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        const bool ok = alGetError() == AL_NO_ERROR;
        // All buffers start free, so the first waits return at once and the queue fills.
        m_Free = m_Buffers;
        // Sized for floats, the larger sample type, so either format fits: 1024 stereo frames take
        // 8192 bytes.
        m_Staging.resize(size_t(m_BlockLength) * size_t(std::max(m_DeviceChannels, 2)) * sizeof(float));
        // The length of one block: 1024 frames at 48000 Hz last about 21.3 ms.
        m_Period = std::chrono::nanoseconds(int64_t(1e9 * double(m_BlockLength) / double(m_Rate)));
        // The binding belongs to the opening thread; the mixer thread makes its own in its first
        // WaitForRoom.
        audiodevice::ClearCurrent();
        return ok;
    }

    bool WaitForRoom() override
    {
        if (!m_ThreadCurrent)
        {
            audiodevice::MakeCurrent();
            m_ThreadCurrent = true;
        }
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            if (m_Stop)
                return false;
            if (!m_Gone)
            {
                ALCint connected = ALC_TRUE;
                alcGetIntegerv(m_Device, ALC_CONNECTED, 1, &connected);
                if (connected == ALC_FALSE)
                {
                    // Nothing sets m_Gone back, so this output stays on the clock for the rest of
                    // its life. m_Disconnect is a separate atomic, which TakeDisconnect can read
                    // without the mutex.
                    m_Gone = true;
                    m_Disconnect.store(true);
                    m_Next = std::chrono::steady_clock::now();
                }
            }
            if (m_Gone)
            {
                // The device went away: the clock runs on until another is chosen.
                m_Wake.wait_until(lock, m_Next, [this] { return m_Stop; });
                // The deadline advances from the last deadline and not from the present time, so
                // late wake-ups do not add up to drift.
                m_Next += m_Period;
                return !m_Stop;
            }
            ALint processed = 0;
            alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
            Reclaim(processed);
            if (!m_Free.empty())
                return true;
            // Nothing here signals a finished buffer, so the queue is polled four times a block,
            // about every 5.3 ms for a block of 21.3 ms. Waiting on m_Wake releases the mutex and
            // lets Stop in.
            m_Wake.wait_for(lock, m_Period / 4, [this] { return m_Stop; });
        }
    }

    void Write(const float* block, uint32_t frames) override
    {
        if (m_Gone || m_Free.empty())
            return;
        // m_Free is used without the mutex, because after Open only the mixer thread touches it.
        const ALuint name = m_Free.back();
        m_Free.pop_back();
        const size_t bytes = Convert(block, frames);
        alBufferData(name, m_Format, m_Staging.data(), ALsizei(bytes), m_Rate);
        alSourceQueueBuffers(m_Source, 1, &name);
        ALint state = 0;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
        {
            // A source that ran dry while this block was mixed restarts from
            // the head of its queue, and everything ahead of this block has
            // been heard already: without this a stall replays old sound.
            ALint queued = 0;
            alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
            // The queue already includes the new block, so one buffer is left in place: with three
            // stale blocks ahead of it, queued is 4 and 3 are reclaimed. On the first block queued
            // is 1 and nothing is.
            Reclaim(queued - 1);
            alSourcePlay(m_Source);
        }
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Wake.notify_all();
    }

    // Reading clears the flag, so one disconnect is reported once.
    bool TakeDisconnect() override { return m_Disconnect.exchange(false); }

private:
    void Reclaim(ALint count)
    {
        // Buffers come off the head of the queue, oldest first. A count of zero or less does
        // nothing.
        for (; count > 0; --count)
        {
            ALuint name = 0;
            alSourceUnqueueBuffers(m_Source, 1, &name);
            m_Free.push_back(name);
        }
    }

    void ChooseFormat()
    {
        const bool floats = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        const bool layouts = alIsExtensionPresent("AL_EXT_MCFORMATS") == AL_TRUE;
        m_Float = floats;
        m_DeviceChannels = m_Channels;
        if (m_Channels == 1)
            m_Format = floats ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
        else if (m_Channels == 4 && layouts)
            m_Format = floats ? AL_FORMAT_QUAD32 : AL_FORMAT_QUAD16;
        else if ((m_Channels == 5 || m_Channels == 6) && layouts)
        {
            // Five speakers go out as 5.1 with a silent low-frequency channel.
            m_DeviceChannels = 6;
            m_Format = floats ? AL_FORMAT_51CHN32 : AL_FORMAT_51CHN16;
        }
        else if (m_Channels == 8 && layouts)
            m_Format = floats ? AL_FORMAT_71CHN32 : AL_FORMAT_71CHN16;
        else
        {
            // Layouts without a matching format go out as stereo, for which Convert keeps the
            // first two channels and drops the rest.
            m_DeviceChannels = 2;
            m_Format = floats ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
        }
    }

    // The block in the device's layout and sample type; returns its bytes.
    size_t Convert(const float* block, uint32_t frames)
    {
        const int in = m_Channels, out = m_DeviceChannels;
        // Both pointers view the same staging bytes; m_Float decides which one is written.
        float* floats = reinterpret_cast<float*>(m_Staging.data());
        int16_t* shorts = reinterpret_cast<int16_t*>(m_Staging.data());
        for (uint32_t k = 0; k < frames; ++k)
            for (int o = 0; o < out; ++o)
            {
                int c = o;
                // Maps five channels to six: outputs 0 to 2 take inputs 0 to 2, output 3 is
                // silent, and outputs 4 and 5 take inputs 3 and 4.
                if (in == 5 && out == 6)
                    c = o < 3 ? o : (o == 3 ? -1 : o - 1);
                const float value = c >= 0 && c < in ? block[size_t(k) * size_t(in) + size_t(c)] : 0.0f;
                const size_t at = size_t(k) * size_t(out) + size_t(o);
                // The 16-bit path clamps first, since a value beyond full scale would not fit an
                // int16_t: 1.5 becomes 32767.
                if (m_Float)
                    floats[at] = value;
                else
                    shorts[at] = int16_t(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
            }
        return size_t(frames) * size_t(out) * (m_Float ? sizeof(float) : sizeof(int16_t));
    }

    bool m_Held = false;
    ALCdevice* m_Device = nullptr;
    ALuint m_Source = 0;
    std::vector<ALuint> m_Buffers;
    std::vector<ALuint> m_Free;
    std::vector<uint8_t> m_Staging;
    ALenum m_Format = AL_FORMAT_STEREO16;
    bool m_Float = false;
    int m_Rate = 48000;
    int m_Channels = 2;
    int m_DeviceChannels = 2;
    uint32_t m_BlockLength = 1024;
    bool m_ThreadCurrent = false;
    bool m_Gone = false;
    std::atomic<bool> m_Disconnect{false};
    std::chrono::steady_clock::duration m_Period{};
    std::chrono::steady_clock::time_point m_Next;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
};
} // namespace

std::unique_ptr<Output> CreateOpenALOutput(SystemImpl& system, int32_t driver)
{
    std::unique_ptr<OpenALOutput> output = std::make_unique<OpenALOutput>();
    // When Open fails, the destructor releases whatever it had acquired.
    if (!output->Open(system, driver))
        return nullptr;
    return output;
}

std::vector<std::string> EnumerateOpenALDevices()
{
    // Quiet unless the person sets a log level (the shared device sets it as
    // the program starts): its failures are the engine's to say, once.
    std::vector<std::string> names;
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const char* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The names lie end to end, each with its terminator, and an empty name closes the list.
    // Stepping by the length plus one reaches the next name.
    while (list && *list)
    {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

Guid GuidOfName(const std::string& name)
{
    uint64_t first = 0, second = 0;
    SpookyHash::Hash128(name.data(), name.size(), &first, &second);
    Guid guid;
    // Each 64-bit half is split low word first: 0x1122334455667788 gives 0x55667788, then
    // 0x11223344. The result depends on the name's bytes alone, so equal names get equal ids.
    guid.data[0] = uint32_t(first);
    guid.data[1] = uint32_t(first >> 32);
    guid.data[2] = uint32_t(second);
    guid.data[3] = uint32_t(second >> 32);
    return guid;
}
} // namespace detail
} // namespace SoundKit
