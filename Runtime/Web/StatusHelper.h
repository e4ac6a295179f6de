// The status code of one response and how the request pipeline reads it. The
// transport writes it from its callbacks while scripts may poll it, so it is
// atomic. A negative code is a platform error the transport stored (a timed
// out request holds -1001).
#pragma once

#include <atomic>
#include <cstdint>

class StatusHelper
{
public:
    virtual ~StatusHelper() = default;

    virtual int64_t GetStatusCode() const { return m_StatusCode.load(std::memory_order_acquire); }
    virtual void SetStatusCode(int64_t code) { m_StatusCode.store(code, std::memory_order_release); }
    // 400 and above (signed: platform errors are not HTTP errors).
    virtual bool IsError() const { return GetStatusCode() >= 400; }
    // A final response: neither a redirect to follow nor 100 or 101.
    virtual bool IsDone() const
    {
        const int64_t s = GetStatusCode();
        return !IsRedirectStatus(s) && s != 100 && s != 101;
    }
    virtual bool IsRedirect() const { return IsRedirectStatus(GetStatusCode()); }

    // The redirects that are followed: 300 to 308 but 304 and 306.
    static bool IsRedirectStatus(int64_t s) { return s >= 300 && s <= 308 && s != 304 && s != 306; }

private:
    std::atomic<int64_t> m_StatusCode{0};
};
