// The audio extras of player data descriptions: an audio clip's "tone" line
//
//   tone FREQUENCY LEVEL SECONDS RATE CHANNELS wav|ogg
//
// makes a sine tone (Hz, peak level 0 … 1, length in seconds, sample rate,
// channel count), encodes it as 16-bit PCM WAV or Ogg Vorbis, appends it to
// the data file's resource file ("<file>.resource" next to it) and points the
// clip's resource at it, with the clip's format facts and compression format
// (0 PCM, 1 Ogg Vorbis) to match. Linking this library also links the audio
// classes, so descriptions may name them.
#include "tools/mkplayerdata/AudioExtras.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Long enough for any test tone, short enough that a typo cannot fill a disk.
constexpr double kMaxSeconds = 600.0;

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xffffu);
    Put16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

std::vector<uint8_t> EncodeWav16(const std::vector<float>& samples, int channels, int rate)
{
    const uint32_t dataBytes = uint32_t(samples.size()) * 2;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate) * uint32_t(channels) * 2);
    Put16(out, uint32_t(channels) * 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (float sample : samples)
        Put16(out, uint32_t(uint16_t(int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)))));
    return out;
}

bool EncodeOggVorbis(const std::vector<float>& samples, int channels, int rate, std::vector<uint8_t>& out)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.5f) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        const size_t at = out.size();
        out.resize(at + size_t(p.header_len) + size_t(p.body_len));
        std::memcpy(out.data() + at, p.header, size_t(p.header_len));
        std::memcpy(out.data() + at + size_t(p.header_len), p.body, size_t(p.body_len));
    };
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    const size_t frames = samples.size() / size_t(channels);
    size_t at = 0;
    bool ended = false;
    while (!ended)
    {
        const size_t count = std::min<size_t>(1024, frames - at);
        if (count == 0)
            vorbis_analysis_wrote(&dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t k = 0; k < count; ++k)
                for (int c = 0; c < channels; ++c)
                    buffer[c][k] = samples[(at + k) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    append(page);
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

// The resource files this run has started, with their sizes so far.
std::map<std::string, uint64_t>& ResourceSizes()
{
    static std::map<std::string, uint64_t> sizes;
    return sizes;
}

bool MakeTone(Object& object, const std::string& value, std::string& error)
{
    std::istringstream words(value);
    double frequency = 0, level = 0, seconds = 0;
    int rate = 0, channels = 0;
    std::string kind, extra;
    if (!(words >> frequency >> level >> seconds >> rate >> channels >> kind) || (words >> extra))
    {
        error = "a tone is FREQUENCY LEVEL SECONDS RATE CHANNELS wav|ogg";
        return false;
    }
    if (!(frequency > 0 && frequency < 96000) || !(level >= 0 && level <= 1) || !(seconds > 0 && seconds <= kMaxSeconds) ||
        rate < 8000 || rate > 96000 || channels < 1 || channels > 8 || (kind != "wav" && kind != "ogg"))
    {
        error = "a tone takes a frequency under 96000 Hz, a level 0 to 1, 0 to 600 seconds, a rate of 8000 to 96000, 1 to 8 "
                "channels and wav or ogg";
        return false;
    }
    const size_t frames = size_t(std::llround(seconds * rate));
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
    {
        const float s = float(level * std::sin(2.0 * kPi * frequency * double(i) / double(rate)));
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = s;
    }
    std::vector<uint8_t> bytes;
    if (kind == "wav")
        bytes = EncodeWav16(samples, channels, rate);
    else if (!EncodeOggVorbis(samples, channels, rate, bytes))
    {
        error = "the tone could not be encoded as Ogg Vorbis";
        return false;
    }

    const std::string resourceName = CurrentPlayerDataFile() + ".resource";
    const std::string path = PlayerDataOutputFolder() + "/" + resourceName;
    // Once per run the resource file starts afresh; later tones append to it.
    static int s_Serial = -1;
    if (s_Serial != PlayerDataWriteSerial())
    {
        s_Serial = PlayerDataWriteSerial();
        ResourceSizes().clear();
    }
    const bool started = ResourceSizes().count(path) != 0;
    std::FILE* file = std::fopen(path.c_str(), started ? "ab" : "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written)
    {
        error = "cannot write " + path;
        return false;
    }
    uint64_t& size = ResourceSizes()[path];
    AudioClip& clip = static_cast<AudioClip&>(object);
    clip.m_Resource.m_Source = core::string(resourceName.c_str());
    clip.m_Resource.m_Offset = size;
    clip.m_Resource.m_Size = bytes.size();
    size += bytes.size();
    clip.m_Frequency = rate;
    clip.m_Channels = channels;
    clip.m_BitsPerSample = 16;
    clip.m_Length = float(double(frames) / double(rate));
    clip.m_CompressionFormat = kind == "wav" ? 0 : 1;
    return true;
}
} // namespace

// Naming the audio registrars links the audio classes wherever the extras are.
[[gnu::used]] static ModuleClassRegistrar* const kAudioRegistrars[] = { &gAudioClasses, &gAudioModule };

ModuleClassRegistrar gPlayerDataAudioExtras([] { RegisterPlayerDataExtra("AudioClip", "tone", &MakeTone); });
