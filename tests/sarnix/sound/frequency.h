#pragma once
// Frequency of a periodic signal from its samples: rising zero crossings of the
// mean-removed signal, interpolated between samples, over whole periods.
#include <cstddef>
#include <cstdint>
#include <vector>

inline double estimateFrequency(const std::vector<double>& samples, double rate)
{
    if (samples.size() < 3) return 0.0;
    double mean = 0.0;
    for (double s : samples) mean += s;
    mean /= static_cast<double>(samples.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        double a = samples[i - 1] - mean, b = samples[i] - mean;
        if (a < 0.0 && b >= 0.0) {
            double at = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0.0) first = at;
            else ++crossings;
            last = at;
        }
    }
    if (crossings == 0) return 0.0;
    return crossings * rate / (last - first);
}

// Left channel of interleaved 16-bit stereo.
inline std::vector<double> leftChannel(const int16_t* interleaved, size_t frames)
{
    std::vector<double> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = interleaved[2 * i];
    return out;
}
