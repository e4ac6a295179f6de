// The dispatch settings the dispatcher reads: request format, batch size,
// session expiry, the pause after many requests in a row, section names,
// endpoints and the retry schedule.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/String.h"

namespace VororEngine
{
namespace CloudWebService
{
struct DispatchConfig
{
    int32_t mode = 1; // 1 array format, 2 line format
    uint32_t maxNumInGroup = 0; // events a request; 0 no limit
    uint32_t archivedSessionExpiry = 0; // seconds; 0 never
    uint32_t maxContinuousRequest = 0; // 0 no limit
    uint32_t maxContinuousRequestTimeout = 0; // seconds
    core::string headerName = "header";
    core::string commonName = "common";
    core::string eventsName = "events";
    core::string eventsUrl;
    core::string newEventsUrl;
    std::vector<uint32_t> retrySeconds{1, 2, 30, 60, 120, 300};
};
} // namespace CloudWebService
} // namespace VororEngine
