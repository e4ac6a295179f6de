// FallProbe's lines ("FallProbe n=<fixed steps> y=<height>") as a player run prints them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace ProbeScripts
{
// Runs `player` on the data in `folder` for `frames` frames of 0.02 s and reads
// its last FallProbe line: the step count and the height.
inline ::testing::AssertionResult PlayToLastFallProbeLine(const char* player, const testsupport::TempFolder& folder, int frames, int& steps,
    double& height)
{
    testsupport::Process run(player,
        { "--data", folder.root().string(), "--headless", "--frame-time", "0.02", "--frames", std::to_string(frames) }, folder.path("output.txt"));
    if (!run.started())
        return ::testing::AssertionFailure() << run.startError();
    if (run.wait(120) != 0)
        return ::testing::AssertionFailure() << run.output();
    const std::string output = run.output();
    const size_t at = output.rfind("FallProbe n=");
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "FallProbe n=%d y=%lf", &steps, &height) != 2)
        return ::testing::AssertionFailure() << "no FallProbe line in\n" << output;
    return ::testing::AssertionSuccess();
}
} // namespace ProbeScripts
