#pragma once
// Helpers of benchmarks that time two ways of doing the same work round by
// round in one run and report the ratio of the two.
#include <algorithm>
#include <chrono>
#include <vector>

namespace testsupport
{

inline double SecondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The middle of the per-round ratios: a busy machine slows single rounds.
inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace testsupport
