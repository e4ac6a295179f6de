/*
 * Loads 16-bit PCM sound from a WAV file and measures its level and pitch. readWav() fills a Wav,
 * channelSamples() takes one channel out of it as doubles, and rootMeanSquare(),
 * estimateFrequency() and powerAt() work on such a vector, keeping no state between calls.
 */
#include "tests/support/Sound.h"

#include <cmath>
#include <cstring>

#include "tests/support/Files.h"

namespace testsupport
{

namespace
{

// Little-endian value of up to four bytes, built from the last byte down: 0x44 0xAC gives 0xAC,
// then 0xAC44, which is 44100.
uint32_t le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

std::vector<double> Wav::channelSamples(int channel, size_t first, size_t count) const
{
    std::vector<double> out;
    if (channel < 0 || channel >= channels) return out;
    // A channel the file lacks gives an empty result. Otherwise frame 3 of channel 1 in stereo is
    // index 3 * 2 + 1 = 7.
    for (size_t f = first; f < first + count && f < frames(); ++f)
        out.push_back(interleaved[f * static_cast<size_t>(channels) + static_cast<size_t>(channel)]);
    return out;
}

double rootMeanSquare(const std::vector<double>& samples)
{
    double sum = 0;
    for (double s : samples) sum += s * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Walks the chunks until the sound data. A failure met after the format fields are read leaves
// channels and rate already changed in `out`.
bool readWav(const std::string& path, Wav& out, std::string& error)
{
    const std::vector<uint8_t> bytes = readFile(path);
    if (bytes.empty())
    {
        error = path + ": cannot open, or empty";
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = path + ": not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint8_t* chunk = bytes.data() + at;
        const size_t size = le(chunk + 4, 4);
        // Cannot wrap below zero, because the loop only runs while a whole 8-byte chunk header
        // fits.
        const size_t available = bytes.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || size > available)
            {
                error = path + ": short format chunk";
                return false;
            }
            uint32_t format = le(chunk + 8, 2);
            // Offsets count from the chunk header: 8 bytes of header plus 14 into the format gives
            // 22.
            const uint32_t bits = le(chunk + 22, 2);
            // The extensible form names its encoding at the head of its sub-format.
            if (format == 0xFFFE && size >= 40)
                format = le(chunk + 8 + 24, 2);
            out.channels = static_cast<int>(le(chunk + 10, 2));
            out.rate = static_cast<int>(le(chunk + 12, 4));
            if (format != 1 || bits != 16 || out.channels == 0)
            {
                error = path + ": not 16-bit PCM";
                return false;
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = path + ": sound data before its format";
                return false;
            }
            if (size > available)
            {
                error = path + ": sound data cut short";
                return false;
            }
            out.interleaved.resize(size / 2);
            for (size_t i = 0; i < out.interleaved.size(); ++i)
                out.interleaved[i] = static_cast<int16_t>(le(chunk + 8 + 2 * i, 2));
            return true;
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    error = path + ": no sound data";
    return false;
}

double estimateFrequency(const std::vector<double>& samples, double rate)
{
    if (samples.size() < 3) return 0.0;
    double mean = 0.0;
    for (double s : samples)
        mean += s;
    mean /= static_cast<double>(samples.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        const double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (a < 0.0 && b >= 0.0)
        {
            // The straight line between the two samples crosses zero here: a = -1 and b = 3 at i =
            // 5 give 4.25. b - a is above zero, since a is negative and b is not.
            const double at = static_cast<double>(i - 1) + (-a) / (b - a);
            // The first crossing only starts the measure, so `crossings` counts whole periods.
            // Crossings at 10, 110 and 210 are 2 periods in 200 samples, or 480 Hz at a rate of
            // 48000.
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    if (crossings == 0) return 0.0;
    return crossings * rate / (last - first);
}

double powerAt(const std::vector<double>& samples, double frequency, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : samples)
    {
        // The recurrence needs just its last two values, and the return line turns them into a
        // squared magnitude. It is not divided by the sample count, so compare results only over
        // equally long runs.
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

} // namespace testsupport
