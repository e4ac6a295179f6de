#include "shims/ServiceLayer/Analytics.h"

#include <mutex>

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

void Record(Call call)
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.Add(std::move(call));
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
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.developerKey = key;
    }
    Record({CallKind::AttributionDeveloperKey, {}, {}, {}, {}});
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
