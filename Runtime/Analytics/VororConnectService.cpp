#include "Runtime/Analytics/VororConnectService.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "Classes/Voror/PlayerPrefs.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GameCode/PlayerLoop.h"

namespace VororEngine
{
namespace Connect
{
namespace
{
const char* const kCloudUserIdKey = "voror.cloud_userid";
const char* const kSessionIdKey = "voror.player_sessionid";
const char* const kElapsedTimeKey = "voror.player_session_elapsed_time";
const char* const kBackgroundTimeKey = "voror.player_session_background_time";

int64_t SystemWallMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t SystemMonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<VororConnectService::Clock> gWallClock{&SystemWallMilliseconds};
std::atomic<VororConnectService::Clock> gMonotonicClock{&SystemMonotonicNanoseconds};

// Stored as decimal text; anything that is not a number reads as 0.
uint64_t ReadNumber(const char* key)
{
    const std::string text = PlayerPrefs::GetString(key, "");
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    return *end == 0 ? uint64_t(value) : 0;
}

void WriteNumber(const char* key, uint64_t value)
{
    PlayerPrefs::TrySetSetString(key, std::to_string(value).c_str());
}

// What deleting every preference keeps.
struct KeptValues
{
    std::string cloudUserId;
    uint64_t sessionId = 0, elapsedTime = 0, backgroundTime = 0;
};
KeptValues gKept;

void OnPreferencesDeleted(int phase, void*)
{
    if (phase == 0)
    {
        gKept.cloudUserId = PlayerPrefs::GetString(kCloudUserIdKey, "");
        gKept.sessionId = ReadNumber(kSessionIdKey);
        gKept.elapsedTime = ReadNumber(kElapsedTimeKey);
        gKept.backgroundTime = ReadNumber(kBackgroundTimeKey);
        return;
    }
    if (!gKept.cloudUserId.empty())
        PlayerPrefs::TrySetSetString(kCloudUserIdKey, gKept.cloudUserId.c_str());
    const std::pair<const char*, uint64_t> values[] = {
        {kSessionIdKey, gKept.sessionId}, {kElapsedTimeKey, gKept.elapsedTime}, {kBackgroundTimeKey, gKept.backgroundTime}};
    for (const auto& [key, value] : values)
        if (value != 0)
            WriteNumber(key, value);
}

VororConnectService* gService = nullptr;

VororConnectService& Of(const void* self)
{
    return *static_cast<VororConnectService*>(const_cast<void*>(self));
}

void ReportPauseChange(const void* self)
{
    Of(self).SetSessionState(GetPlayerPauseState() != 0 ? kSessionPaused : kSessionResumed);
}

void ReportQuit(const void* self)
{
    Of(self).SetSessionState(kSessionStopped);
}

void ReportFirstScene(const void* self)
{
    Of(self).SetSessionState(kSessionStarted);
}

StaticInitializerRegistration gServiceRegistration(
    [](void*) {
        if (gService == nullptr)
            gService = new VororConnectService();
    },
    [](void*) {
        delete gService;
        gService = nullptr;
    });
} // namespace

void VororConnectService::SetClocks(Clock wallMilliseconds, Clock monotonicNanoseconds)
{
    gWallClock = wallMilliseconds ? wallMilliseconds : &SystemWallMilliseconds;
    gMonotonicClock = monotonicNanoseconds ? monotonicNanoseconds : &SystemMonotonicNanoseconds;
}

int64_t VororConnectService::NowMilliseconds()
{
    return gWallClock.load()();
}

VororConnectService* VororConnectService::Get()
{
    return gService;
}

VororConnectService::VororConnectService()
{
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists[kPlayerPauseChangedList].Register(&ReportPauseChange, this);
    lists[kPlayerQuitList].Register(&ReportQuit, this);
    lists[kAfterSceneLoadPlayerStepList].Register(&ReportFirstScene, this);
    PlayerPrefsAddDeleteAllListener(&OnPreferencesDeleted, nullptr);
}

VororConnectService::~VororConnectService()
{
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists[kPlayerPauseChangedList].Unregister(&ReportPauseChange, this);
    lists[kPlayerQuitList].Unregister(&ReportQuit, this);
    lists[kAfterSceneLoadPlayerStepList].Unregister(&ReportFirstScene, this);
    PlayerPrefsRemoveDeleteAllListener(&OnPreferencesDeleted, nullptr);
}

uint64_t VororConnectService::NewSessionId()
{
    const uint32_t x = uint32_t(gMonotonicClock.load()());
    // Three steps of s = 1812433253 s + 1 from x.
    const uint32_t w = 1790253981u * x + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}

void VororConnectService::SetSessionState(int32_t state)
{
    if (state == m_SessionState || (state != kSessionStarted && m_SessionState == kSessionStopped))
        return;
    const int64_t now = NowMilliseconds();
    m_SessionState = state;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        if (state == kSessionStarted)
        {
            m_SessionId = ReadNumber(kSessionIdKey);
            m_ElapsedTime = int64_t(ReadNumber(kElapsedTimeKey));
            m_BackgroundTime = int64_t(ReadNumber(kBackgroundTimeKey));
        }
        m_StartTime = now;
        if (m_SessionId == 0 || now - m_BackgroundTime > kSessionResumeTimeoutMs || m_ElapsedTime == 0)
        {
            m_ElapsedTime = 0;
            m_SessionId = NewSessionId();
            WriteNumber(kElapsedTimeKey, 0);
            WriteNumber(kSessionIdKey, m_SessionId);
        }
    }
    else
    {
        if (m_StartTime != 0)
            m_ElapsedTime += now - m_StartTime;
        m_BackgroundTime = now;
        WriteNumber(kElapsedTimeKey, uint64_t(m_ElapsedTime));
        WriteNumber(kBackgroundTimeKey, uint64_t(m_BackgroundTime));
    }
    GlobalCallbacks::Get().sessionStateChanged.Invoke(state, m_SessionId, m_ElapsedTime);
}
} // namespace Connect
} // namespace VororEngine
