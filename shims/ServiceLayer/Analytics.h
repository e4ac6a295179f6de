#pragma once

// Analytics and install attribution on a layer of our own. This host reaches
// no analytics or attribution service: the layer keeps the calls the app's
// scripts make, in order (the last kMaxRecorded of them), for whoever looks
// (tests, a diagnostics screen), and writes each to the debug log as one
// line ("analytics: event <name> <parameter> <value>", "attribution: event
// <name> <key>=<value>..."). Nothing answers back.
//
// The attribution developer key is a setting: it is kept, never recorded as a
// call's text and never logged.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace analytics
{
enum class CallKind
{
    Event,           // name, parameter name, parameter value
    UserProperty,    // name, value
    AttributionDebug,        // "true" or "false"
    AttributionDeveloperKey, // no text: the key stays out of the record
    AttributionAppId,        // the store id
    AttributionTrackLaunch,
    AttributionRichEvent,    // name, parameters
};

struct Call
{
    CallKind kind;
    std::string name;
    std::string parameter;
    std::string value;
    std::vector<std::pair<std::string, std::string>> parameters; // rich events, in the order given
};

inline constexpr size_t kMaxRecorded = 4096;

// The analytics service: one event with one parameter, and user properties.
void LogEvent(const std::string& name, const std::string& parameter, const std::string& value);
void SetUserProperty(const std::string& name, const std::string& value);

// The attribution service.
void AttributionSetDebug(bool on);
void AttributionSetDeveloperKey(const std::string& key);
void AttributionSetAppId(const std::string& appId);
void AttributionTrackLaunch();
void AttributionRichEvent(const std::string& name, std::vector<std::pair<std::string, std::string>> parameters);
// Whether a developer key was given (the key itself is never handed out).
bool AttributionHasDeveloperKey();

// The calls so far, oldest first; Clear forgets them and the developer key.
std::vector<Call> Recorded();
void Clear();
} // namespace analytics
