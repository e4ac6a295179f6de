/*
 * Collects usage events for two outlets and keeps track of the user's session. Analytics events
 * wait in a queue that is flushed when a batch is full, after a quiet delay or on pause, while
 * attribution events go out at once. Each frame Update moves the session through a grace period, a
 * running phase whose deadline activity pushes back, and a wait before the next session. Id,
 * start, pause time and deadline also lie in the preferences, so the next Start can resume or
 * close a session left open when the process ended. Awake has to set up attribution before Start,
 * which may already send events.
 */
#include "scripts/app/services/AnalyticsTracker.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ServiceLayer/Analytics.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::DictionaryObject;
using ScriptRuntime::String;

constexpr int32_t kFirstEventKind = 15;
constexpr const char* kEventKindNames[] = {
    "Launch",      "AppChanged", "SessionEnd", "Online",   "Offline",    "Age",       "StartupDone",
    "StartupStep", "FirstUse",   "FirstAdEnd", "TimerStart", "TimerEnd", "SessionActions", "AdEnd",
    "AdShown",     "AdOutcomeA", "AdOutcomeB", "AdOutcomeC", "Attribution"};
// Ties the table to the last kind, 33: 33 - 15 + 1 = 19 names. Kind 17 is entry 2, SessionEnd, so
// a name inserted in the middle would shift all kinds after it.
static_assert(sizeof kEventKindNames / sizeof kEventKindNames[0] == 33 - kFirstEventKind + 1);
constexpr const char* kParamNames[] = {"session_id", "timestamp", "age", "since_start", "duration", "ad_kind", "unused", "app_id", "actions"};
constexpr int32_t kFirstUserProperty = 8;
// Entry 0 belongs to property 8, and the order has to match the kProperty constants below.
constexpr const char* kUserPropertyNames[] = {"manager_value", "push_token", "app_version", "age_choice"};
constexpr const char* kAdEventKindNames[] = {"Banner", "Interstitial", "Rewarded", "Native"};

// These values index kParamNames, so the two have to change together.
enum : int32_t
{
    kParamSessionId = 0,
    kParamTimestamp = 1,
    kParamAge = 2,
    kParamSinceStart = 3,
    kParamDuration = 4,
    kParamAdKind = 5,
    kParamAppId = 7,
    kParamActions = 8,
};

enum : int32_t
{
    kPropertyManager = 8,
    kPropertyPushToken = 9,
    kPropertyVersion = 10,
    kPropertyChoice = 11,
};

constexpr int64_t kDayMillis = 86'400'000;

int64_t Now() { return AppClockNowMillis(); }

// Division rounds towards zero, which puts a negative time one day too late; the step back
// corrects that, so -1 lies in day -1 and gives 0. An exact midnight gives the following one,
// 86,400,000 becoming 172,800,000, so the result is always later than now.
int64_t NextUtcMidnight(int64_t now)
{
    int64_t day = now / kDayMillis;
    if (now < 0 && day * kDayMillis != now) --day;
    return (day + 1) * kDayMillis;
}

void Log(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// A stored 64-bit value: decimal text, 0 when absent; anything else is a format error.
int64_t StoredLong(const char* key)
{
    const std::string text = Prefs::GetString(key, "0");
    int64_t value = 0;
    if (!ParseInt64Text(text, value)) ScriptRuntime::ThrowSystemException("FormatException", ("Input string was not in a correct format: " + text).c_str());
    return value;
}

// Times in milliseconds do not fit the 32 bits of SetInt, so they are kept as decimal text, the
// form StoredLong reads back.
void StoreLong(const char* key, int64_t value) { Prefs::SetString(key, std::to_string(value)); }

ScriptRuntime::Class* TextClass() { return ScriptRuntime::FindCorlibClass("System", "String"); }

DictionaryObject* NewParams() { return ScriptRuntime::NewDictionary(TextClass(), TextClass()); }

void Add(DictionaryObject* d, int32_t param, const std::string& value)
{
    String* key = Text(AnalyticsParamName(param));
    String* text = Text(value);
    ScriptRuntime::DictionaryAdd(d, &key, &text);
}

void AddSessionId(DictionaryObject* d) { Add(d, kParamSessionId, Prefs::GetString(kSessionIdKey, "")); }
void AddTimestamp(DictionaryObject* d) { Add(d, kParamTimestamp, std::to_string(Now())); }

DictionaryObject* SessionAndTime()
{
    DictionaryObject* d = NewParams();
    AddSessionId(d);
    AddTimestamp(d);
    return d;
}

// Copies the pairs out in slot order: the walk starts from -1 and ends at a negative slot. A null
// dictionary gives an empty list, which JsonOf turns into an empty object.
std::vector<std::pair<std::string, std::string>> Entries(DictionaryObject* d)
{
    std::vector<std::pair<std::string, std::string>> entries;
    if (!d) return entries;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(d, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(d, slot))
        entries.emplace_back(Utf8(static_cast<String*>(ScriptRuntime::ArrayGetRef(d->keys, slot))),
                             Utf8(static_cast<String*>(ScriptRuntime::ArrayGetRef(d->values, slot))));
    return entries;
}

std::string JsonOf(DictionaryObject* d)
{
    JsonKit::Value object = JsonKit::Value::Dictionary();
    for (auto& [key, value] : Entries(d))
        object.Set(key, JsonKit::Value::Text(value));
    return JsonKit::Write(object);
}

void SetUserProperty(int32_t property, const std::string& value)
{
    analytics::SetUserProperty(AnalyticsUserPropertyName(property), value);
    Log(std::string("analytics property ") + AnalyticsUserPropertyName(property));
}
} // namespace

const char* AnalyticsEventKindName(int32_t kind)
{
    // A kind below 15 gives a negative index; it reads as "Unknown", like one above 33.
    const int32_t i = kind - kFirstEventKind;
    return i >= 0 && i < int32_t(std::size(kEventKindNames)) ? kEventKindNames[i] : "Unknown";
}

const char* AnalyticsParamName(int32_t param)
{
    return param >= 0 && param < int32_t(std::size(kParamNames)) ? kParamNames[param] : "unknown";
}

const char* AnalyticsUserPropertyName(int32_t property)
{
    const int32_t i = property - kFirstUserProperty;
    return i >= 0 && i < int32_t(std::size(kUserPropertyNames)) ? kUserPropertyNames[i] : "unknown";
}

const char* AdEventKindName(int32_t kind)
{
    return kind >= 0 && kind < int32_t(std::size(kAdEventKindNames)) ? kAdEventKindNames[kind] : "Unknown";
}

// Has to run before anything is queued, as Enqueue and Flush use the list without a null check. -1
// marks a time as not set: the deadlines are acted on only above 0, and ReportTimer tests
// timerMark for -1 itself.
void AnalyticsTracker::Constructor()
{
    queue = ScriptRuntime::NewList(AppClassNamed("AnalyticsTracker/Event"));
    timerMark = flushDeadline = startGraceDeadline = sessionDeadline = restartTime = -1;
}

void AnalyticsTracker::Awake()
{
    if (!Alive(attributionCallback))
        attributionCallback = get_gameObject()->AddComponent(VororEngine::TypeOf(AppClassNamed("AttributionCallbacks")));
    analytics::AttributionSetDebug(false);
    // Key and app id are handed over before the launch is tracked. AppConfig's class constructor
    // runs ahead of GetStoreId, so static fields it fills are ready by then.
    analytics::AttributionSetDeveloperKey(Utf8(developerKey));
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    analytics::AttributionSetAppId(Utf8(AppConfig::GetStoreId()));
    analytics::AttributionTrackLaunch();
    FindPopupHost();
}

void AnalyticsTracker::FindPopupHost()
{
    // A host already found is kept; the search runs again if that object has since been destroyed.
    if (!Alive(popupHost))
        if (ScriptRuntime::Class* host = AppClassNamed("PopupHost"))
            popupHost = VororEngine::ObjectApi::FindObjectOfTypeGeneric(host);
}

void AnalyticsTracker::Start()
{
    const int64_t start = StoredLong(kSessionStartKey);
    const int64_t paused = StoredLong(kPauseTimeKey);
    const int64_t deadline = StoredLong(kSessionDeadlineKey);
    int64_t value = start;
    // With no stored start, value is 0 and a new session begins. A stored start whose deadline is
    // still ahead, or with no pause time stored, is resumed under its old start time. One past its
    // deadline is closed first and then replaced.
    if (start > 0 && paused > 0 && deadline > 0 && deadline < Now())
    {
        // Killed after its deadline: the old session ends where it was last paused.
        EndSession(paused);
        value = 0;
    }
    // The session starts before the launch is counted, so its id holds the count from before this
    // launch: 0 on the very first one. This also clears the restart time that EndSession may just
    // have set.
    StartSession(value);
    CountLaunch();
}

void AnalyticsTracker::Update()
{
    const int64_t now = Now();
    // During the grace after a start the session cannot run out and clicks do not extend it. The
    // frame that ends the grace does nothing more with the session; the other branches take over
    // in the next one.
    if (startGraceDeadline >= 1)
    {
        if (startGraceDeadline < now) startGraceDeadline = -1;
    }
    else if (sessionDeadline < 1)
    {
        // No session is running. EndSession has set the time after which a new one begins, and
        // StartSession clears it again.
        if (restartTime > 0 && restartTime < now) StartSession(0);
    }
    else
    {
        // The click is handled before the deadline test, so a click in the very frame of expiry
        // keeps the session going.
        if (EngineCall::Input_GetMouseButtonDown(0) && sessionDeadline > 0) ExtendSession();
        if (sessionDeadline < now) EndSession(0);
    }
    // Stands outside the branches above, so queued events go out in each phase, also between
    // sessions.
    if (flushDeadline > 0 && flushDeadline < now) Flush();
}

// Acts on pausing, not on resuming. The stored time lets the next Start end a session that ran out
// while the process was gone, and the queue is sent now because it lives in memory alone.
void AnalyticsTracker::OnApplicationPause(bool paused)
{
    if (!paused) return;
    if (StoredLong(kSessionStartKey) > 0) StoreLong(kPauseTimeKey, Now());
    Flush();
}

void AnalyticsTracker::Touch()
{
    // Between sessions the deadline is -1 and the call has no effect.
    if (sessionDeadline > 0) ExtendSession();
}

void AnalyticsTracker::CountAction() { Prefs::CountUp(kActionCountKey, 0); }
void AnalyticsTracker::CountSpare() { Prefs::CountUp(kSpareCountKey, 1); }
int32_t AnalyticsTracker::GetLaunchCount() { return Prefs::GetInt(kLaunchCountPreference, 0); }

// Version and push token are sent on each call, the two arguments only when not null. CountLaunch
// passes neither; ReportAge passes just the second.
void AnalyticsTracker::SetUserProperties(String* value8, String* value11)
{
    SetUserProperty(kPropertyVersion, Utf8(EngineCall::Application_get_version()));
    std::string token;
    FindPopupHost();
    if (Alive(popupHost))
    {
        ScriptRuntime::Object* push = CallNamed<ScriptRuntime::Object*>(popupHost, "get_PushService");
        // The getter is looked up before it is called by name. Without a host, a push service or
        // that getter, an empty token is sent.
        if (Alive(push) && ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(push), "get_Token", 0))
            token = Utf8(CallNamed<String*>(push, "get_Token"));
    }
    SetUserProperty(kPropertyPushToken, token);
    if (value8) SetUserProperty(kPropertyManager, Utf8(value8));
    if (value11) SetUserProperty(kPropertyChoice, Utf8(value11));
}

// The queue holds a reference to data and Flush turns it into JSON later, so the dictionary must
// not be changed after this call.
void AnalyticsTracker::Enqueue(int32_t kind, DictionaryObject* data)
{
    AnalyticsEvent e{kind, data};
    ScriptRuntime::ListAdd(queue, &e);
    // Each event short of a full batch pushes the flush back by the whole delay. A steady stream
    // therefore goes out by batch size, a lone event once the delay has passed.
    if (ScriptRuntime::ListCount(queue) >= kFlushBatch)
        Flush();
    else
        flushDeadline = Now() + kFlushDelayMillis;
    // Queuing an event counts as activity, like a click.
    ExtendSession();
}

// Events share one name, the product name plus a suffix; the kind follows in lower case,
// SessionEnd as sessionend, with the data as JSON. An empty queue sends nothing and just clears
// the deadline.
void AnalyticsTracker::Flush()
{
    const std::string name = Utf8(EngineCall::Application_get_productName()) + kAnalyticsEventSuffix;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(queue); ++i)
    {
        const AnalyticsEvent& e = *static_cast<AnalyticsEvent*>(ScriptRuntime::ListElementAddress(queue, i));
        analytics::LogEvent(name, LowerAscii(AnalyticsEventKindName(e.Kind)), JsonOf(e.Data));
        Log(std::string("analytics event ") + AnalyticsEventKindName(e.Kind));
    }
    ScriptRuntime::ListClear(queue);
    flushDeadline = -1;
}

// Sends at once: the event is neither queued nor counted as activity, so it leaves the session
// deadline alone.
void AnalyticsTracker::SendAttribution(int32_t kind, DictionaryObject* data)
{
    analytics::AttributionRichEvent(LowerAscii(AnalyticsEventKindName(kind)), Entries(data));
    Log(std::string("attribution event ") + AnalyticsEventKindName(kind));
}

// The deadline becomes one session length from now or the next UTC midnight, whichever is nearer,
// so an extended session does not run on into the next day. Only the field changes; the stored
// deadline is still the one StartSession wrote.
void AnalyticsTracker::ExtendSession()
{
    const int64_t now = Now();
    const int64_t untilMidnight = NextUtcMidnight(now) - now;
    sessionDeadline = now + (untilMidnight < kSessionLengthMillis ? untilMidnight : kSessionLengthMillis);
}

// A start above 0 resumes a session under that time, anything else begins one now. Grace and
// deadline count from now in both cases.
void AnalyticsTracker::StartSession(int64_t start)
{
    const int64_t now = Now();
    if (start <= 0) start = now;
    // Appended, not `prefix + std::to_string(...)`: GCC 12 at -O3 reports a
    // memcpy bound out of range in that operator's inlined insert.
    std::string id = kSessionIdPrefix;
    // Launch count and start time make up the id: count 3 and start 5000 give the prefix, 3, the
    // separator and 5000. It is stored because the parameter helpers read it from the preferences.
    id.append(std::to_string(GetLaunchCount())).append(kSessionIdSeparator).append(std::to_string(start));
    Prefs::SetString(kSessionIdKey, id);
    startGraceDeadline = now + kStartGraceMillis;
    sessionDeadline = now + kSessionLengthMillis;
    // A leftover restart time could otherwise start another session once this one has no deadline.
    restartTime = -1;
    StoreLong(kSessionStartKey, start);
    StoreLong(kSessionDeadlineKey, sessionDeadline);
    Prefs::SetInt(kActionCountKey, 0);
    Log("analytics session " + Prefs::GetString(kSessionIdKey, ""));
}

// An end above 0 closes the session at that time, anything else closes it now. The length is
// reported first, then the session is marked closed in the fields and preferences, then its
// actions are reported. The early return below leaves all of this state unchanged.
void AnalyticsTracker::EndSession(int64_t end)
{
    const int64_t now = Now();
    const int64_t start = StoredLong(kSessionStartKey);
    const int64_t until = end > 0 ? end : now;
    // A session ended by the clock before 10 s is not worth a report; an explicit end always is.
    if (until < start || start < 0 || until < 0 || (until - start <= kShortestReportedSessionMillis && end <= 0)) return;
    DictionaryObject* length = NewParams();
    AddSessionId(length);
    // Whole seconds, rounded down: 61,900 ms is reported as 61.
    Add(length, kParamDuration, std::to_string((until - start) / 1000));
    // Has to come before the deadline is cleared below: Enqueue extends the session and would
    // otherwise give the ended one a new deadline.
    Enqueue(17, length);
    SendAttribution(17, length);
    StoreLong(kSessionStartKey, 0);
    StoreLong(kSessionDeadlineKey, 0);
    startGraceDeadline = -1;
    sessionDeadline = -1;
    restartTime = now + kRestartDelayMillis;
    DictionaryObject* actions = NewParams();
    // The preferences still hold the ended session's id here, since it is not replaced until
    // StartSession runs.
    AddSessionId(actions);
    Add(actions, kParamActions, std::to_string(Prefs::GetInt(kActionCountKey, 0)));
    SendAttribution(27, actions);
    Prefs::SetInt(kActionCountKey, 0);
}

void AnalyticsTracker::CountLaunch()
{
    const int32_t launches = GetLaunchCount();
    // The very first launch is just counted: it queues no event, stores no app identifier and sets
    // no user properties.
    if (launches == 0)
    {
        Prefs::SetInt(kLaunchCountPreference, 1);
        return;
    }
    DictionaryObject* d = NewParams();
    AddTimestamp(d);
    Enqueue(15, d);
    // At its largest the count stays there: a stored count must not wrap to a first launch.
    Prefs::CountUp(kLaunchCountPreference, 0);
    const std::string last = Prefs::GetString(kLastAppIdentifierKey, "");
    const std::string current = Utf8(EngineCall::Application_get_identifier());
    // Empty text means that no identifier was stored yet. As the first launch returns early, the
    // second stores one and the third is the first that can notice a change.
    if (!last.empty() && last != current)
    {
        DictionaryObject* changed = NewParams();
        Add(changed, kParamAppId, current);
        Enqueue(16, changed);
    }
    Prefs::SetString(kLastAppIdentifierKey, current);
    SetUserProperties(nullptr, nullptr);
}

int32_t AnalyticsTracker::QueuedCount() { return ScriptRuntime::ListCount(queue); }

// The flag is a field and not a preference, so the event is sent once for each tracker object and
// again after a restart of the app.
void AnalyticsTracker::ReportOnce23()
{
    if (reported23) return;
    reported23 = true;
    Enqueue(23, NewParams());
}

void AnalyticsTracker::ReportOnce24()
{
    if (reported24) return;
    reported24 = true;
    Enqueue(24, NewParams());
}

void AnalyticsTracker::ReportAd28(int32_t adKind)
{
    DictionaryObject* d = SessionAndTime();
    Add(d, kParamAdKind, AdEventKindName(adKind));
    Enqueue(28, d);
}

void AnalyticsTracker::ReportAd29(int32_t adKind)
{
    DictionaryObject* d = SessionAndTime();
    Add(d, kParamAdKind, AdEventKindName(adKind));
    Enqueue(29, d);
}

void AnalyticsTracker::ReportAdOutcome(int32_t outcome)
{
    // Outcomes 0 to 2 become kinds 30 to 32. Without this test 3 would go out as kind 33 and -1 as
    // kind 29.
    if (outcome < 0 || outcome > 2) return;
    Enqueue(30 + outcome, SessionAndTime());
}

// Goes to both outlets, once for each tracker object. The seconds since startup are cut to whole
// ones, 7.9 to 7.
void AnalyticsTracker::ReportStartupDone()
{
    if (reported21) return;
    reported21 = true;
    DictionaryObject* d = NewParams();
    Add(d, kParamSinceStart, std::to_string(int64_t(EngineCall::Time_get_realtimeSinceStartup())));
    Enqueue(21, d);
    SendAttribution(21, d);
}

void AnalyticsTracker::ReportStartupStep() { Enqueue(22, SessionAndTime()); }

// A second call before ReportTimer replaces the mark, so the duration counts from the latest one.
void AnalyticsTracker::MarkTimer()
{
    timerMark = Now();
    DictionaryObject* d = SessionAndTime();
    Enqueue(25, d);
    SendAttribution(25, d);
}

// Reports once for each mark: without one nothing is sent, and the mark is cleared at the end. A
// span of 4,999 ms is reported as 4.
void AnalyticsTracker::ReportTimer()
{
    if (timerMark == -1) return;
    DictionaryObject* d = SessionAndTime();
    Add(d, kParamDuration, std::to_string((Now() - timerMark) / 1000));
    Enqueue(26, d);
    SendAttribution(26, d);
    timerMark = -1;
}

// AgePrompt::Submit reaches this by name. The event carries the age alone; the choice goes out as
// a user property, the first winning if both are set, and with neither no property is touched.
void AnalyticsTracker::ReportAge(int32_t age, bool first, bool second)
{
    DictionaryObject* d = NewParams();
    Add(d, kParamAge, std::to_string(age));
    Enqueue(20, d);
    if (first || second) SetUserProperties(nullptr, Text(first ? kAgeChoiceFirst : kAgeChoiceSecond));
}

// Both events go through attribution and bypass the queue. A loss is held until the connection is
// back, in memory alone, so it is gone if the process ends before that.
void AnalyticsTracker::OnConnectivityChanged(bool online)
{
    DictionaryObject* d = NewParams();
    AddSessionId(d);
    if (online)
    {
        // The loss goes out ahead of the online event, in the order in which the two happened.
        // Clearing the field keeps the same loss from being sent again at the next online call.
        if (pendingOfflineReport)
        {
            DictionaryObject* pending = pendingOfflineReport;
            pendingOfflineReport = nullptr;
            SendAttribution(19, pending);
        }
        SendAttribution(18, d);
    }
    else
    {
        // Only the latest loss is reported, with the session of that moment.
        pendingOfflineReport = d;
    }
}

void AnalyticsTracker::SendAttribution33() { SendAttribution(33, SessionAndTime()); }

// Uses an event name of its own instead of one from the kind table, so it is sent directly and not
// through SendAttribution.
void AnalyticsTracker::SendAttributionOneParam(String* value)
{
    analytics::AttributionRichEvent(kAttributionOneParamEvent, {{kAttributionOneParamKey, Utf8(value)}});
}

void AnalyticsTracker::SendAttributionThreeParams(String* a, String* b, String* c)
{
    analytics::AttributionRichEvent(kAttributionThreeParamsEvent, {{kAttributionThreeParamsKeys[0], Utf8(a)},
                                                                   {kAttributionThreeParamsKeys[1], Utf8(b)},
                                                                   {kAttributionThreeParamsKeys[2], Utf8(c)}});
}

// A null dictionary logs nothing, because Entries returns an empty list for it.
void AnalyticsTracker::LogParams(DictionaryObject* parameters)
{
    for (const auto& [key, value] : Entries(parameters))
        Log("param [" + key + "] = [" + value + "]");
}

void DefineAnalyticsTracker(ScriptRuntime::ModuleBuilder& m)
{
    using T = AnalyticsTracker;
    // Lookups by name find the methods under these strings, ReportAge among them. The developer
    // key is private but carries SerializeField, so its value can come from serialized data. The
    // class is kept in a variable because the event type is nested in it below.
    ScriptRuntime::Class* tracker =
        m.DefineClass<T>(kAppNamespace, "AnalyticsTracker")
            .Parent<VororEngine::ScriptBehaviour>()
            .Field("queue", &T::queue, "System.Collections.Generic.List`1[AnalyticsTracker/Event]", ScriptRuntime::kFieldPrivate)
            .Field("timerMark", &T::timerMark, ScriptRuntime::kFieldPrivate)
            .Field("flushDeadline", &T::flushDeadline, ScriptRuntime::kFieldPrivate)
            .Field("startGraceDeadline", &T::startGraceDeadline, ScriptRuntime::kFieldPrivate)
            .Field("sessionDeadline", &T::sessionDeadline, ScriptRuntime::kFieldPrivate)
            .Field("restartTime", &T::restartTime, ScriptRuntime::kFieldPrivate)
            .Field("popupHost", &T::popupHost, ScriptRuntime::kFieldPrivate)
            .Field("attributionCallback", &T::attributionCallback, ScriptRuntime::kFieldPrivate)
            .Field("pendingOfflineReport", &T::pendingOfflineReport, "System.Collections.Generic.Dictionary`2[System.String,System.String]",
                   ScriptRuntime::kFieldPrivate)
            .Field("reported23", &T::reported23, ScriptRuntime::kFieldPrivate)
            .Field("reported24", &T::reported24, ScriptRuntime::kFieldPrivate)
            .Field("reported21", &T::reported21, ScriptRuntime::kFieldPrivate)
            .Field("developerKey", &T::developerKey, ScriptRuntime::kFieldPrivate)
            .Attribute("VororEngine.SerializeField")
            .Method<&T::Constructor>(".ctor")
            .Method<&T::Awake>("Awake")
            .Method<&T::FindPopupHost>("FindPopupHost")
            .Method<&T::Start>("Start")
            .Method<&T::Update>("Update")
            .Method<&T::OnApplicationPause>("OnApplicationPause", {"paused"})
            .Method<&T::Touch>("Touch")
            .Method<&T::CountAction>("CountAction")
            .Method<&T::CountSpare>("CountSpare")
            .Method<&T::GetLaunchCount>("GetLaunchCount")
            .Method<&T::SetUserProperties>("SetUserProperties", {"value8", "value11"})
            .Method<&T::ReportOnce23>("ReportOnce23")
            .Method<&T::ReportOnce24>("ReportOnce24")
            .Method<&T::ReportAd28>("ReportAd28", {"kind"})
            .Method<&T::ReportAd29>("ReportAd29", {"kind"})
            .Method<&T::ReportAdOutcome>("ReportAdOutcome", {"outcome"})
            .Method<&T::ReportStartupDone>("ReportStartupDone")
            .Method<&T::ReportStartupStep>("ReportStartupStep")
            .Method<&T::MarkTimer>("MarkTimer")
            .Method<&T::ReportTimer>("ReportTimer")
            .Method<&T::ReportAge>("ReportAge", {"age", "first", "second"})
            .Method<&T::OnConnectivityChanged>("OnConnectivityChanged", {"online"})
            .Method<&T::SendAttribution33>("SendAttribution33")
            .Method<&T::SendAttributionOneParam>("SendAttributionOneParam", {"value"})
            .Method<&T::SendAttributionThreeParams>("SendAttributionThreeParams", {"a", "b", "c"})
            .Method<&T::LogParams>("LogParams", {"parameters"})
            .ParamType(0, "System.Collections.Generic.Dictionary`2[System.String,System.String]")
            .Method<&T::Enqueue>("Enqueue", {"kind", "data"})
            .ParamType(1, "System.Collections.Generic.Dictionary`2[System.String,System.String]")
            .Method<&T::Flush>("Flush")
            .Method<&T::SendAttribution>("SendAttribution", {"kind", "data"})
            .ParamType(1, "System.Collections.Generic.Dictionary`2[System.String,System.String]")
            .Method<&T::ExtendSession>("ExtendSession")
            .Method<&T::StartSession>("StartSession", {"start"})
            .Method<&T::EndSession>("EndSession", {"end"})
            .Method<&T::CountLaunch>("CountLaunch")
            .Method<&T::QueuedCount>("QueuedCount")
            .Get();
    // Constructor looks this type up as AnalyticsTracker/Event for the queue's elements, so the
    // nesting and the name have to agree with that string.
    m.DefineValueType<AnalyticsEvent>(kAppNamespace, "Event")
        .NestedIn(tracker)
        .Field("Kind", &AnalyticsEvent::Kind)
        .Field("Data", &AnalyticsEvent::Data, "System.Collections.Generic.Dictionary`2[System.String,System.String]");
    // Awake finds this class by its name in order to add it as a component.
    m.DefineClass<AttributionCallbacks>(kAppNamespace, "AttributionCallbacks")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&AttributionCallbacks::OnConversionData>("OnConversionData", {"data"})
        .Method<&AttributionCallbacks::OnConversionFailure>("OnConversionFailure", {"error"});
}
} // namespace Kavrim
