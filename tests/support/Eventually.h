#pragma once
// Waits for a condition another thread brings about, checking every
// millisecond: a failure guard, never a measure of time.
#include <chrono>
#include <thread>

namespace testsupport
{

// False when `seconds` passed first.
template <class Done> bool Eventually(Done done, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testsupport
