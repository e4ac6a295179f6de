// The player loop's web work for tests that run requests without a player:
// one frame runs the background queue's main-thread calls and pumps the
// script download handlers; FramesUntil runs frames until a condition holds.
#pragma once

#include <chrono>
#include <thread>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"

namespace WebFrames
{
inline void Frame()
{
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    DownloadHandlerScript::PumpAll();
}

// False when the guard ran out first (a failure guard, never a measure).
template<class Done>
bool FramesUntil(Done done, std::chrono::seconds guard = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Frame();
        std::this_thread::yield();
    }
    return true;
}
} // namespace WebFrames
