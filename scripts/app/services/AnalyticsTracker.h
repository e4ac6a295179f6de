// AnalyticsTracker: usage sessions (kept across restarts in the
// preferences), the launch count, and the app's events for the analytics
// service (queued, sent in small batches) and the attribution service (sent
// at once), both through shims/ServiceLayer/Analytics. Main thread only; every time comes
// from the app's clock (TimeUtils).
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
// Stored values.
inline constexpr const char* kSessionStartKey = "AnalyticsSessionStart";
inline constexpr const char* kSessionDeadlineKey = "AnalyticsSessionDeadline";
inline constexpr const char* kPauseTimeKey = "AnalyticsPauseTime";
inline constexpr const char* kLaunchCountPreference = "LaunchCount";
inline constexpr const char* kActionCountKey = "AnalyticsActionCount";
inline constexpr const char* kSpareCountKey = "AnalyticsSpareCount";
inline constexpr const char* kSessionIdKey = "AnalyticsSessionId";
inline constexpr const char* kLastAppIdentifierKey = "AnalyticsLastAppId";

inline constexpr const char* kSessionIdPrefix = "s";
inline constexpr const char* kSessionIdSeparator = "-";
// The one event name of the analytics service: the product name, then this.
inline constexpr const char* kAnalyticsEventSuffix = "_event";
inline constexpr const char* kAttributionOneParamEvent = "app_step";
inline constexpr const char* kAttributionOneParamKey = "step";
inline constexpr const char* kAttributionThreeParamsEvent = "app_detail";
inline constexpr const char* kAttributionThreeParamsKeys[3] = {"detail_a", "detail_b", "detail_c"};
inline constexpr const char* kAgeChoiceFirst = "choice_first";
inline constexpr const char* kAgeChoiceSecond = "choice_second";

inline constexpr int64_t kFlushDelayMillis = 10'000;
inline constexpr int32_t kFlushBatch = 5;
inline constexpr int64_t kSessionLengthMillis = 1'800'000;
inline constexpr int64_t kStartGraceMillis = 10'000;
inline constexpr int64_t kRestartDelayMillis = 1'000;
inline constexpr int64_t kShortestReportedSessionMillis = 9'999;

// Event kinds 15 to 33, parameters 0 to 8 and user properties 8 to 11, by
// their member names (events go out lower-cased).
const char* AnalyticsEventKindName(int32_t kind);
const char* AnalyticsParamName(int32_t param);
const char* AnalyticsUserPropertyName(int32_t property);
const char* AdEventKindName(int32_t kind);

// A queued event: its kind and its parameters (Dictionary<string, string>).
struct AnalyticsEvent
{
    int32_t Kind;
    ScriptRuntime::DictionaryObject* Data;
};

struct AnalyticsTracker : VororEngine::ScriptBehaviour
{
    ScriptRuntime::ListObject* queue; // List<Event>
    int64_t timerMark;
    int64_t flushDeadline;
    int64_t startGraceDeadline;
    int64_t sessionDeadline;
    int64_t restartTime;
    ScriptRuntime::Object* popupHost;
    VororEngine::Component* attributionCallback;
    // The dictionary of the offline report sent when the connection returns; null when none waits.
    ScriptRuntime::DictionaryObject* pendingOfflineReport;
    bool reported23;
    bool reported24;
    bool reported21;
    // Settings of the scene: the attribution developer key (never logged).
    ScriptRuntime::String* developerKey;

    void Constructor();
    void Awake();
    void FindPopupHost();
    void Start();
    void Update();
    void OnApplicationPause(bool paused);

    void Touch();
    static void CountAction();
    static void CountSpare();
    static int32_t GetLaunchCount();
    void SetUserProperties(ScriptRuntime::String* value8, ScriptRuntime::String* value11);

    void ReportOnce23();
    void ReportOnce24();
    void ReportAd28(int32_t adKind);
    void ReportAd29(int32_t adKind);
    void ReportAdOutcome(int32_t outcome);
    void ReportStartupDone();
    void ReportStartupStep();
    void MarkTimer();
    void ReportTimer();
    void ReportAge(int32_t age, bool first, bool second);
    void OnConnectivityChanged(bool online);
    static void SendAttribution33();
    static void SendAttributionOneParam(ScriptRuntime::String* value);
    static void SendAttributionThreeParams(ScriptRuntime::String* a, ScriptRuntime::String* b, ScriptRuntime::String* c);
    static void LogParams(ScriptRuntime::DictionaryObject* parameters);

    // The session machinery, open to the tests' calls.
    void Enqueue(int32_t kind, ScriptRuntime::DictionaryObject* data);
    void Flush();
    static void SendAttribution(int32_t kind, ScriptRuntime::DictionaryObject* data);
    void ExtendSession();
    void StartSession(int64_t start);
    void EndSession(int64_t end);
    void CountLaunch();
    int32_t QueuedCount();
};

// The attribution service's answers land on this component of the tracker's
// object; nothing answers on this host.
struct AttributionCallbacks : VororEngine::ScriptBehaviour
{
    void OnConversionData(ScriptRuntime::String*) {}
    void OnConversionFailure(ScriptRuntime::String*) {}
};

void DefineAnalyticsTracker(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
