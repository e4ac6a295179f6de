// The shared device opens without touching the process's environment: by
// then the graphics driver's threads may be reading it, and a setenv beside
// their getenv can hand them a freed block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shims/AudioDevice/AudioDevice.h"

extern char** environ;

namespace
{
std::vector<std::string> Environment()
{
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry)
        all.emplace_back(*entry);
    return all;
}

TEST(AudioDevice, OpeningAndClosingLeavesTheEnvironmentAsItWas)
{
    char** const table = environ;
    const std::vector<std::string> before = Environment();
    // With a device or without one: the first open is when the library starts.
    const bool opened = audiodevice::Acquire();
    EXPECT_EQ(environ, table);
    if (opened) audiodevice::Release();
    (void)audiodevice::OutputAvailable();
    EXPECT_EQ(environ, table);
    EXPECT_EQ(Environment(), before);
}
} // namespace
