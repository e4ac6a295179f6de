// How many redirects a request follows, and where the next one goes.
#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"

class RedirectHelper
{
public:
    enum : uint32_t { kUnlimited = 0xffffffffu, kDefaultLimit = 32, kLargestLimit = 128 };

    // 29 when the limit is above 128 or below the redirects already taken (the
    // limit is then unchanged); a negative limit means no limit. Else 0.
    int32_t SetRedirectLimit(int32_t limit);
    // Counts a followable redirect status; 18 once the count passes the limit.
    int32_t OnRedirectStatus(int64_t status);
    // 302 and 303 turn the next request into a GET.
    static bool ChangesMethodToGet(int64_t status);
    // Main thread: the next URL, made by the script method
    // VororEngineInternal.WebRequestUtils.RedirectTo from the current URL and
    // the Location value. A script exception is logged and gives "" (error 0:
    // the next transmission reports the failure). A result that is not an http
    // or https URL is refused: "" with error 4.
    static core::string ResolveRedirectUrl(const core::string& url, const core::string& location, int32_t& error);
    // An http or https URL (scheme in any case).
    static bool IsFollowableUrl(const core::string& url);

    uint32_t GetRedirectLimit() const { return m_RedirectLimit; }
    uint32_t GetRedirectsTaken() const { return m_RedirectsTaken; }

private:
    uint32_t m_RedirectLimit = kDefaultLimit;
    uint32_t m_RedirectsTaken = 0;
};
