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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "tools/mkplayerdata/SoundEncoding.h"
#include "tools/mkplayerdata/SoundEncodingOgg.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Long enough for any test tone, short enough that a typo cannot fill a disk.
constexpr double kMaxSeconds = 600.0;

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
        bytes = SoundEncoding::EncodeWav(samples, channels, rate, false);
    else if (!SoundEncoding::EncodeOggVorbis(samples, channels, rate, 0.5f, bytes))
    {
        error = "the tone could not be encoded as Ogg Vorbis";
        return false;
    }

    std::string resourceName;
    uint64_t offset = 0;
    if (!AppendToPlayerDataResource(bytes, resourceName, offset, error))
        return false;
    AudioClip& clip = static_cast<AudioClip&>(object);
    clip.m_Resource.m_Source = core::string(resourceName.c_str());
    clip.m_Resource.m_Offset = offset;
    clip.m_Resource.m_Size = bytes.size();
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

ModuleClassRegistrar gPlayerDataAudioExtras([] {
    RegisterPlayerDataExtra("AudioClip", "tone", &MakeTone);
    RegisterMixerExtras();
});
