#pragma once

#include <cstdint>
#include <functional>

// The frame driver: a 60 Hz tick on the monotonic clock that calls its
// target every `frameInterval` refreshes. Ticks keep their phase from the
// link's start; after a long frame the link waits for the next refresh slot
// instead of firing the missed ones.
class DisplayLink
{
public:
    static constexpr int64_t kRefreshNanoseconds = 1000000000 / 60;

    explicit DisplayLink(std::function<void()> target);

    // max(interval, 1) refreshes per tick.
    void SetFrameInterval(int interval);
    int GetFrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    // Stops the link for good.
    void Invalidate() { m_Valid = false; }
    bool IsValid() const { return m_Valid; }

    // The monotonic time in nanoseconds of the next tick after `now`.
    int64_t NextTickAfter(int64_t now) const;
    // Sleeps until the next tick when `paced`, then fires once. False when
    // the link is invalid.
    bool WaitAndFire(bool paced);
    // Runs the target now unless paused or invalid.
    void Fire();
    uint64_t TickCount() const { return m_Ticks; }
    // When the last tick was due, on the monotonic clock.
    int64_t LastTickDue() const { return m_LastTick; }

    static int64_t Now();
    static void SleepUntil(int64_t monotonicNanoseconds);

private:
    std::function<void()> m_Target;
    int64_t m_Start;
    int64_t m_LastTick;
    int m_FrameInterval = 1;
    bool m_Paused = false;
    bool m_Valid = true;
    uint64_t m_Ticks = 0;
};

// The display link's frame interval for a target frame rate: 1 for rates of
// 0 or less, else 60 / rate truncated, at least 1.
int FrameIntervalForRate(int rate);
