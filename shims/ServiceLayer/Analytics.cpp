/*
 * Turns each analytics or attribution call into a record entry and a debug-log line. The public
 * functions pack their arguments into a Call and hand it to Record, which formats, stores and logs
 * it. The entries and the developer key sit in one process-wide State behind one mutex, which each
 * function takes for itself.
 */
#include "shims/ServiceLayer/Analytics.h"

#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "shims/ServiceLayer/CallRecord.h"

namespace analytics
{
namespace
{
struct State
{
    std::mutex mutex;
    CallRecord<Call> calls{kMaxRecorded};
    std::string developerKey;
};

State& TheState()
{
    static State state;
    return state;
}

// What would go out, one debug-log line per call: a person (or a test)
// reading the log sees what the app tells the services.
std::string LogLine(const Call& call)
{
    switch (call.kind)
    {
    case CallKind::Event: return "analytics: event " + call.name + " " + call.parameter + " " + call.value;
    case CallKind::UserProperty: return "analytics: user property " + call.name + " " + call.value;
    case CallKind::AttributionDebug: return "attribution: debug " + call.value;
    case CallKind::AttributionDeveloperKey: return std::string("attribution: developer key ") + (call.value.empty() ? "none" : "given");
    case CallKind::AttributionAppId: return "attribution: app id " + call.value;
    case CallKind::AttributionTrackLaunch: return "attribution: launch";
    case CallKind::AttributionRichEvent:
    {
        std::string line = "attribution: event " + call.name;
        // Pairs keep the caller's order: event "buy" with sku=a and qty=2 gives "attribution:
        // event buy sku=a qty=2".
        for (const auto& [key, value] : call.parameters) line += " " + key + "=" + value;
        return line;
    }
    }
    // Reached only by a kind outside the enumerators, since each case above returns.
    return "analytics: call";
}

void Record(Call call)
{
    // The line is built first because the call is moved into the record below, after which its
    // strings can't be relied on.
    const std::string line = LogLine(call);
    {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.calls.Add(std::move(call));
    }
    // Logged after the lock is released, so the log code doesn't run under it. Two threads may
    // therefore log in a different order than they were recorded.
    DebugLogMessage(line.c_str(), 0, __FILE__, __LINE__, kLogModeLog | kLogModeDetail);
}
} // namespace

void LogEvent(const std::string& name, const std::string& parameter, const std::string& value)
{
    Record({CallKind::Event, name, parameter, value, {}});
}

void SetUserProperty(const std::string& name, const std::string& value)
{
    Record({CallKind::UserProperty, name, {}, value, {}});
}

void AttributionSetDebug(bool on)
{
    Record({CallKind::AttributionDebug, {}, {}, on ? "true" : "false", {}});
}

void AttributionSetDeveloperKey(const std::string& key)
{
    {
        // This block ends before Record is called: Record locks the same non-recursive mutex, so
        // holding it on would deadlock. An empty key replaces an earlier one, and
        // AttributionHasDeveloperKey then answers false.
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.developerKey = key;
    }
    // The record says only whether a key was given, never the key.
    Record({CallKind::AttributionDeveloperKey, {}, {}, key.empty() ? "" : "given", {}});
}

void AttributionSetAppId(const std::string& appId)
{
    Record({CallKind::AttributionAppId, {}, {}, appId, {}});
}

void AttributionTrackLaunch()
{
    Record({CallKind::AttributionTrackLaunch, {}, {}, {}, {}});
}

void AttributionRichEvent(const std::string& name, std::vector<std::pair<std::string, std::string>> parameters)
{
    Record({CallKind::AttributionRichEvent, name, {}, {}, std::move(parameters)});
}

bool AttributionHasDeveloperKey()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.developerKey.empty();
}

std::vector<Call> Recorded()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls.Calls();
}

void Clear()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.Clear();
    s.developerKey.clear();
}
} // namespace analytics
