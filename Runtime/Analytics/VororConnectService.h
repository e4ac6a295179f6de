// The analytics session: what a session is, told to the session-state
// listeners as the player starts, pauses, resumes and quits. The session id
// and the session's elapsed and background times live in the player
// preferences, so a restart within half an hour continues the session.
#pragma once

#include <cstdint>

namespace VororEngine
{
namespace Connect
{
enum SessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

class VororConnectService
{
public:
    // Milliseconds since 1970, and a monotonic clock in nanoseconds (it only
    // seeds session ids); tests install their own, null restores the system's.
    typedef int64_t (*Clock)();
    static void SetClocks(Clock wallMilliseconds, Clock monotonicNanoseconds);
    static int64_t NowMilliseconds();

    // Registers on the player's pause, quit and first-scene lists and on the
    // preferences' deletion; the destructor removes all of it.
    VororConnectService();
    ~VororConnectService();
    VororConnectService(const VororConnectService&) = delete;
    VororConnectService& operator=(const VororConnectService&) = delete;

    // Main thread.
    void SetSessionState(int32_t state);

    int32_t GetSessionState() const { return m_SessionState; }
    uint64_t GetSessionId() const { return m_SessionId; }
    int64_t GetElapsedTime() const { return m_ElapsedTime; }
    int64_t GetStartTime() const { return m_StartTime; }

    static uint64_t NewSessionId();
    // Null before the engine's static initialisers have run.
    static VororConnectService* Get();

private:
    int32_t m_SessionState = kSessionStopped;
    uint64_t m_SessionId = 0;
    int64_t m_ElapsedTime = 0;
    int64_t m_StartTime = 0;
    int64_t m_BackgroundTime = 0;
};

// A session is continued when the player comes back within this time.
const int64_t kSessionResumeTimeoutMs = 1800000;
} // namespace Connect
} // namespace VororEngine
