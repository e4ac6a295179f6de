// The remote configuration's "connect" section with its defaults, read from
// the downloaded document, and the dispatch settings made from it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/Analytics/DispatchConfig.h"
#include "Runtime/Core/String.h"

namespace JsonKit
{
class Value;
}

namespace VororEngine
{
namespace Connect
{
struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
};

struct SessionConfig
{
    int32_t resumeTimeoutInSec = 1800;
    std::vector<int32_t> dispatchRetryInSec{1, 2, 30, 60, 120, 300};
    GroupingConfig grouping;
};

struct ConfigValue
{
    bool enabled = true;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    core::string configEndPoint; // not changed by a document
    int32_t protocolVersion = -1; // -1: not given
    std::vector<int32_t> appRunningTimeoutInSec{60, 120, 120, 300, 600, 900};
    SessionConfig session;
};

// The engine's lenient reading of stored JSON members: a bool from true or
// false, "true" in any letter case or a non-zero number (anything else
// false); an integer from a number (clamped to the range) or a decimal
// text's sign and leading digits (anything else 0).
bool ReadLenientBool(const JsonKit::Value& value);
int64_t ReadLenientInteger(const JsonKit::Value& value, int64_t low, int64_t high);

// The "connect" section of a parsed document into `config`: absent members
// keep what they had. False, changing nothing, when the root is no object or
// has no "connect" object.
bool ReadConnectSection(const JsonKit::Value& root, ConfigValue& config);
// The same from the document's text; a text that is not JSON changes nothing.
bool ReadConnectSection(std::string_view document, ConfigValue& config);

// The dispatch settings at the start of a session: the test URLs when set,
// else the configuration's endpoints; the grouping values and retry list.
void UpdateDispatchConfig(const ConfigValue& config, const core::string& testEventUrl, const core::string& testNewEventUrl,
                          CloudWebService::DispatchConfig& dispatch);
} // namespace Connect
} // namespace VororEngine
