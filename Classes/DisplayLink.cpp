/*
 * Paces the target on the monotonic clock. A paced call picks a slot, sleeps until it, records it
 * as the last tick and then fires. An unpaced call records the current time instead and fires at
 * once.
 */
#include "Classes/DisplayLink.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

DisplayLink::DisplayLink(std::function<void()> target)
    : m_Target(std::move(target))
    , m_Start(Now())
    , m_LastTick(m_Start)
{
}

void DisplayLink::SetFrameInterval(int interval)
{
    m_FrameInterval = std::max(interval, 1);
}

int64_t DisplayLink::NextTickAfter(int64_t now) const
{
    // The next refresh slot that is at least a whole interval after the last
    // tick and still ahead of now.
    int64_t period = kRefreshNanoseconds * m_FrameInterval;
    int64_t earliest = m_LastTick + period;
    int64_t target = std::max(earliest, now + 1);
    // Rounds up to a whole slot counted from the start. With start and last tick 0, interval 1 and
    // now 40000000, target is 40000001, slots is 3 and the result 49999998.
    int64_t slots = (target - m_Start + kRefreshNanoseconds - 1) / kRefreshNanoseconds;
    return m_Start + slots * kRefreshNanoseconds;
}

bool DisplayLink::WaitAndFire(bool paced)
{
    if (!m_Valid)
        return false;
    int64_t now = Now();
    if (paced)
    {
        int64_t due = NextTickAfter(now);
        SleepUntil(due);
        m_LastTick = due;
    }
    else
    {
        m_LastTick = now;
    }
    Fire();
    // Read again because the target may have invalidated the link.
    return m_Valid;
}

void DisplayLink::Fire()
{
    if (!m_Valid || m_Paused)
        return;
    ++m_Ticks;
    if (m_Target)
        m_Target();
}

int64_t DisplayLink::Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void DisplayLink::SleepUntil(int64_t monotonicNanoseconds)
{
    timespec due{};
    due.tv_sec = time_t(monotonicNanoseconds / 1000000000);
    due.tv_nsec = long(monotonicNanoseconds % 1000000000);
    // The deadline is absolute, so retrying after a signal doesn't lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR)
    {
    }
}

int FrameIntervalForRate(int rate)
{
    int interval = rate <= 0 ? 1 : int(60.0f / float(rate));
    return std::max(interval, 1);
}
