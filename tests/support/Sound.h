#pragma once
// Sound as the headless player writes it: 16-bit PCM WAV files, and the pitch
// of a periodic signal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{

struct Wav
{
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> interleaved;

    size_t frames() const { return channels > 0 ? interleaved.size() / static_cast<size_t>(channels) : 0; }
    // `count` samples of `channel` from sample frame `first`, cut at the end.
    std::vector<double> channelSamples(int channel, size_t first, size_t count) const;
};

// Reads a RIFF/WAVE file of 16-bit PCM (plain or extensible format chunk); on
// failure says why in `error`.
bool readWav(const std::string& path, Wav& out, std::string& error);

// Root mean square of the samples; 0 for none.
double rootMeanSquare(const std::vector<double>& samples);

// Frequency in Hz of a periodic signal: rising zero crossings of the
// mean-removed signal, interpolated between samples, over whole periods.
// 0 when fewer than two crossings are found.
double estimateFrequency(const std::vector<double>& samples, double rate);

// Power of `frequency` in the samples (one Goertzel bin), to find a tone's
// peak among nearby frequencies.
double powerAt(const std::vector<double>& samples, double frequency, double rate);

} // namespace testsupport
