#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace testsupport
{
// Fixed-seed damaged copies of stored bytes for readers that must survive them:
// each copy is cut short at a random length and has up to five bytes changed.
// The number of copies is the environment variable's value, else `defaultRuns`.
template<class Bytes, class Visit>
void ForEachDamagedCopy(const Bytes& bytes, const char* runsVariable, int defaultRuns, uint32_t seed, Visit visit)
{
    const char* env = std::getenv(runsVariable);
    const int runs = env ? std::atoi(env) : defaultRuns;
    std::mt19937 rng(seed);
    for (int i = 0; i < runs; ++i)
    {
        Bytes damaged(bytes);
        const size_t length = rng() % (bytes.size() + 1);
        if constexpr (requires { damaged.resize_uninitialized(length); })
            damaged.resize_uninitialized(length);
        else
            damaged.resize(length);
        for (int flips = int(rng() % 6); flips > 0 && !damaged.empty(); --flips)
            damaged[rng() % damaged.size()] = uint8_t(rng());
        visit(damaged);
    }
}

// Fixed-seed damaged copies of a text description: each has one to six
// characters replaced by characters of `alphabet`, so that the damage stays
// close to the syntax the reader knows.
template<class Visit>
void ForEachDamagedText(const std::string& text, const char* alphabet, const char* runsVariable, int defaultRuns, uint32_t seed, Visit visit)
{
    const char* env = std::getenv(runsVariable);
    const int runs = env ? std::atoi(env) : defaultRuns;
    const size_t letters = std::strlen(alphabet);
    std::mt19937 rng(seed);
    for (int i = 0; i < runs && !text.empty() && letters != 0; ++i)
    {
        std::string damaged = text;
        for (int edits = 1 + int(rng() % 6); edits > 0; --edits)
            damaged[rng() % damaged.size()] = alphabet[rng() % letters];
        visit(damaged);
    }
}
}