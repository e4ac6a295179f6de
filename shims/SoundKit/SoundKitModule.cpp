// Tracker modules (MOD, S3M, XM, IT) through libxmp: the whole file is loaded
// (within a cap) and played once through at the mixer's rate, 16-bit stereo.
#include "shims/SoundKit/SoundKitDecoder.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>

namespace SoundKit
{
namespace detail
{
namespace
{
// Loads a whole module into memory, hands it to libxmp and turns the 16-bit buffers libxmp renders
// into interleaved float frames. OpenModuleDecoder gives the decoder out only once Open has
// succeeded, and Open must come before Read and Seek because both use the context and rate it
// sets. Read drains m_Pending and renders another buffer when that runs out. Seek empties
// m_Pending, so the next Read renders from the new place.
constexpr size_t kMaxModuleBytes = size_t(64) << 20;

class ModuleDecoder final : public Decoder
{
public:
    ~ModuleDecoder() override
    {
        // Undoes just the stages Open reached, in reverse: player, module, context. The two flags
        // matter because Open can fail with a context but no module, or with a module but no
        // player.
        if (m_Context)
        {
            if (m_Playing)
                xmp_end_player(m_Context);
            if (m_Loaded)
                xmp_release_module(m_Context);
            xmp_free_context(m_Context);
        }
    }

    Result Open(ByteSource& source, SoundType type, const DecoderRequest& request)
    {
        std::vector<uint8_t> bytes;
        const Result read = ReadAll(source, kMaxModuleBytes, bytes);
        if (read != kResultOk)
            return read;
        m_Context = xmp_create_context();
        if (!m_Context)
            return kResultMemory;
        if (xmp_load_module_from_memory(m_Context, bytes.data(), long(bytes.size())) != 0)
            return kResultFormat;
        m_Loaded = true;
        // A request for 96000 becomes 48000 here, and the format reports the clamped rate, so
        // callers must go by the format and not by what they asked for.
        m_Rate = std::clamp(request.outputRate, 8000, 48000);
        if (xmp_start_player(m_Context, m_Rate, 0) != 0)
            return kResultFormat;
        m_Playing = true;
        xmp_frame_info info;
        xmp_get_frame_info(m_Context, &info);
        m_Format.type = type;
        m_Format.format = kSoundFormatPCM16;
        m_Format.bits = 16;
        m_Format.channels = 2;
        m_Format.rate = m_Rate;
        m_Format.framesKnown = info.total_time > 0;
        // The total time is in milliseconds: 90500 ms at 48000 Hz gives 4344000 frames.
        m_Format.frames = info.total_time > 0 ? uint64_t(info.total_time) * uint64_t(m_Rate) / 1000 : 0;
        return kResultOk;
    }

    Result Read(float* out, uint32_t frames, uint32_t* got) override
    {
        *got = 0;
        while (*got < frames)
        {
            if (m_Offset >= m_Pending.size())
            {
                if (m_Ended)
                    return kResultOk;
                if (xmp_play_frame(m_Context) != 0)
                {
                    // The flag is sticky: later reads return no frames until Seek clears it.
                    m_Ended = true;
                    return kResultOk;
                }
                xmp_frame_info info;
                xmp_get_frame_info(m_Context, &info);
                // Once the song loops back, one play-through is over.
                if (info.loop_count > 0)
                {
                    m_Ended = true;
                    return kResultOk;
                }
                const size_t samples = size_t(std::max(info.buffer_size, 0)) / sizeof(int16_t);
                // An odd trailing sample is dropped, because the code below takes samples in pairs
                // and would index past the end.
                m_Pending.resize(samples - samples % 2);
                if (!m_Pending.empty())
                    std::memcpy(m_Pending.data(), info.buffer, m_Pending.size() * sizeof(int16_t));
                m_Offset = 0;
                continue;
            }
            const size_t frame = m_Offset;
            // Scales to floats: 16384 becomes 0.5 and -32768 becomes -1.0.
            out[size_t(*got) * 2] = float(m_Pending[frame]) * (1.0f / 32768.0f);
            out[size_t(*got) * 2 + 1] = float(m_Pending[frame + 1]) * (1.0f / 32768.0f);
            m_Offset += 2;
            ++*got;
        }
        return kResultOk;
    }

    Result Seek(uint64_t frame) override
    {
        // libxmp seeks by milliseconds: frame 72000 at 48000 Hz becomes 1500. The cap below keeps
        // the value within an int.
        const uint64_t ms = frame * 1000 / uint64_t(m_Rate);
        xmp_restart_module(m_Context);
        if (xmp_seek_time(m_Context, int(std::min<uint64_t>(ms, 0x7fffffff))) < 0)
            return kResultFileCouldNotSeek;
        m_Pending.clear();
        m_Offset = 0;
        m_Ended = false;
        return kResultOk;
    }

private:
    xmp_context m_Context = nullptr;
    bool m_Loaded = false;
    bool m_Playing = false;
    bool m_Ended = false;
    int m_Rate = 48000;
    std::vector<int16_t> m_Pending;
    size_t m_Offset = 0;
};
} // namespace

Result OpenModuleDecoder(std::unique_ptr<ByteSource>& source, SoundType type, const DecoderRequest& request,
    std::unique_ptr<Decoder>& decoder)
{
    std::unique_ptr<ModuleDecoder> module = std::make_unique<ModuleDecoder>();
    const Result result = module->Open(*source, type, request);
    if (result != kResultOk)
        return result;
    // Open has read the whole file, so the source can go. On the failure path above it stays with
    // the caller.
    source.reset();
    decoder = std::move(module);
    return kResultOk;
}
} // namespace detail
} // namespace SoundKit
