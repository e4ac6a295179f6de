#include "Runtime/Analytics/ConnectConfig.h"

#include <cmath>
#include <limits>

#include "shims/JsonKit/JsonKit.h"

namespace VororEngine
{
namespace Connect
{
namespace
{
using JsonKit::Kind;
using JsonKit::Value;

// Array elements past this many are not looked at.
const size_t kMaxArrayElements = 20;

template<class Int>
Int ReadInteger(const Value& v)
{
    return Int(ReadLenientInteger(v, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

template<class Int>
void ReadInteger(const Value& object, std::string_view name, Int& field)
{
    if (const Value* v = object.Find(name))
        field = ReadInteger<Int>(*v);
}

void ReadText(const Value& object, std::string_view name, core::string& field)
{
    const Value* v = object.Find(name);
    if (v != nullptr && v->kind == Kind::String)
        field.assign(v->text.data(), v->text.size());
}

// The non-zero ones of the first twenty elements, when there are any.
void ReadList(const Value& object, std::string_view name, std::vector<int32_t>& field)
{
    const Value* v = object.Find(name);
    if (v == nullptr || v->kind != Kind::Array)
        return;
    std::vector<int32_t> read;
    for (size_t i = 0; i < v->items.size() && i < kMaxArrayElements; ++i)
        if (const int32_t value = ReadInteger<int32_t>(v->items[i]))
            read.push_back(value);
    if (!read.empty())
        field = std::move(read);
}

void ReadGrouping(const Value& g, GroupingConfig& grouping)
{
    ReadInteger(g, "max_num_in_queue", grouping.maxNumInQueue);
    ReadInteger(g, "max_num_in_group", grouping.maxNumInGroup);
    ReadInteger(g, "min_wait_num_in_group", grouping.minWaitNumInGroup);
    ReadInteger(g, "max_timeout_in_sec", grouping.maxTimeoutInSec);
    ReadInteger(g, "archived_session_expiry_time_in_sec", grouping.archivedSessionExpiryTimeInSec);
    ReadInteger(g, "max_continuous_request", grouping.maxContinuousRequest);
    ReadInteger(g, "max_continuous_request_timeout_in_sec", grouping.maxContinuousRequestTimeoutInSec);
}

void ReadSession(const Value& s, SessionConfig& session)
{
    if (const Value* v = s.Find("resume_timeout_in_sec"))
        if (const int32_t timeout = ReadInteger<int32_t>(*v))
            session.resumeTimeoutInSec = timeout;
    ReadList(s, "dispatch_retry_in_sec", session.dispatchRetryInSec);
    const Value* grouping = s.Find("grouping");
    if (grouping != nullptr && grouping->kind == Kind::Object)
        ReadGrouping(*grouping, session.grouping);
}
} // namespace

bool ReadLenientBool(const Value& v)
{
    switch (v.kind)
    {
        case Kind::Bool:
            return v.boolean;
        case Kind::Number:
            return v.integral ? v.integer != 0 : v.number != 0;
        case Kind::String:
        {
            if (v.text.size() != 4)
                return false;
            const char* word = "true";
            for (size_t i = 0; i < 4; ++i)
                if ((v.text[i] | 0x20) != word[i])
                    return false;
            return true;
        }
        default:
            return false;
    }
}

int64_t ReadLenientInteger(const Value& v, int64_t low, int64_t high)
{
    if (v.kind == Kind::Number && v.integral)
        return v.integer < low ? low : v.integer > high ? high : v.integer;
    double value = 0;
    if (v.kind == Kind::Number)
        value = v.number;
    else if (v.kind == Kind::String)
    {
        size_t i = 0;
        const bool negative = !v.text.empty() && v.text[0] == '-';
        if (negative || (!v.text.empty() && v.text[0] == '+'))
            ++i;
        // Digits past the range only clamp.
        for (; i < v.text.size() && v.text[i] >= '0' && v.text[i] <= '9' && value <= 1e19; ++i)
            value = value * 10 + (v.text[i] - '0');
        if (negative)
            value = -value;
    }
    if (std::isnan(value))
        return 0;
    if (value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    return int64_t(std::trunc(value));
}

bool ReadConnectSection(const Value& root, ConfigValue& config)
{
    const Value* connect = root.kind == Kind::Object ? root.Find("connect") : nullptr;
    if (connect == nullptr || connect->kind != Kind::Object)
        return false;
    if (const Value* v = connect->Find("enabled"))
        config.enabled = ReadLenientBool(*v);
    ReadText(*connect, "events_end_point", config.eventsEndPoint);
    ReadText(*connect, "events_new_end_point", config.eventsNewEndPoint);
    ReadInteger(*connect, "protocol_version", config.protocolVersion);
    ReadList(*connect, "app_running_timeout_in_sec", config.appRunningTimeoutInSec);
    const Value* session = connect->Find("session");
    if (session != nullptr && session->kind == Kind::Object)
        ReadSession(*session, config.session);
    return true;
}

bool ReadConnectSection(std::string_view document, ConfigValue& config)
{
    Value root;
    return JsonKit::Parse(document, root) && ReadConnectSection(root, config);
}

void UpdateDispatchConfig(const ConfigValue& config, const core::string& testEventUrl, const core::string& testNewEventUrl,
                          CloudWebService::DispatchConfig& dispatch)
{
    const GroupingConfig& g = config.session.grouping;
    dispatch.mode = 1;
    dispatch.maxNumInGroup = g.maxNumInGroup;
    dispatch.archivedSessionExpiry = g.archivedSessionExpiryTimeInSec;
    dispatch.maxContinuousRequest = g.maxContinuousRequest;
    dispatch.maxContinuousRequestTimeout = g.maxContinuousRequestTimeoutInSec;
    dispatch.eventsUrl = testEventUrl.empty() ? config.eventsEndPoint : testEventUrl;
    dispatch.newEventsUrl = testNewEventUrl.empty() ? config.eventsNewEndPoint : testNewEventUrl;
    dispatch.retrySeconds.assign(config.session.dispatchRetryInSec.begin(), config.session.dispatchRetryInSec.end());
}
} // namespace Connect
} // namespace VororEngine
