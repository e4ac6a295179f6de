// The audio extras of player data descriptions: an audio clip's "tone" line
//
//   tone FREQUENCY LEVEL SECONDS RATE CHANNELS wav|ogg
//
// makes a sine tone (Hz, peak level 0 … 1, length in seconds, sample rate,
// channel count), and its "score" line
//
//   score FILE RATE CHANNELS wav|ogg
//
// plays the score a text file writes out (Score.h gives its lines). Either
// is encoded as 16-bit PCM WAV or Ogg Vorbis, appended to the data file's
// resource file ("<file>.resource" next to it) and the clip's resource points
// at it, with the clip's format facts and compression format (0 PCM, 1 Ogg
// Vorbis) to match. Linking this library also links the audio classes, so
// descriptions may name them.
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
#include "tools/mkplayerdata/Score.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Long enough for any test tone, short enough that a typo cannot fill a disk.
constexpr double kMaxSeconds = 600.0;

// Encodes the one-channel samples on every channel, appends them to the
// resource file and points the clip at them.
bool StoreClip(Object& object, const std::vector<float>& mono, int rate, int channels, const std::string& kind, std::string& error)
{
    const size_t frames = mono.size();
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = mono[i];
    std::vector<uint8_t> bytes;
    if (kind == "wav")
        bytes = SoundEncoding::EncodeWav(samples, channels, rate, false);
    else if (!SoundEncoding::EncodeOggVorbis(samples, channels, rate, 0.5f, bytes))
    {
        error = "the clip could not be encoded as Ogg Vorbis";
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
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = float(level * std::sin(2.0 * kPi * frequency * double(i) / double(rate)));
    return StoreClip(object, samples, rate, channels, kind, error);
}

// Long enough for any menu music; the score's own checks keep it to this.
constexpr long kMaxScoreBytes = 256 * 1024;

bool MakeScore(Object& object, const std::string& value, std::string& error)
{
    std::istringstream words(value);
    std::string file, kind, extra;
    int rate = 0, channels = 0;
    if (!(words >> file >> rate >> channels >> kind) || (words >> extra))
    {
        error = "a score is FILE RATE CHANNELS wav|ogg";
        return false;
    }
    if (rate < 8000 || rate > 96000 || channels < 1 || channels > 8 || (kind != "wav" && kind != "ogg"))
    {
        error = "a score takes a rate of 8000 to 96000, 1 to 8 channels and wav or ogg";
        return false;
    }
    std::string text;
    if (!ReadPlayerDataFileBytes(file, kMaxScoreBytes, "256 KiB", text, error))
        return false;
    std::vector<float> mono;
    if (!Score::Render(text, rate, kMaxSeconds, mono, error))
    {
        error = file + ": " + error;
        return false;
    }
    return StoreClip(object, mono, rate, channels, kind, error);
}
} // namespace

// Naming the audio registrars links the audio classes wherever the extras are.
[[gnu::used]] static ModuleClassRegistrar* const kAudioRegistrars[] = { &gAudioClasses, &gAudioModule };

ModuleClassRegistrar gPlayerDataAudioExtras([] {
    RegisterPlayerDataExtra("AudioClip", "tone", &MakeTone);
    RegisterPlayerDataExtra("AudioClip", "score", &MakeScore);
    RegisterMixerExtras();
});
