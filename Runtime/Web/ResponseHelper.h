// The responses of a request, one per transmission: the first and one per
// followed redirect. Records never move once appended, so the transport may
// keep a pointer to the one it fills.
#pragma once

#include <cstddef>
#include <deque>

#include "Runtime/Core/String.h"
#include "Runtime/Web/HeaderHelper.h"
#include "Runtime/Web/StatusHelper.h"

struct ResponseRecord
{
    StatusHelper status;
    HeaderMap headers;
    // The URL the response belongs to; the legacy download object fills it.
    core::string url;
};

class ResponseHelper
{
public:
    // A new record (status 0, no headers, no URL) at the end.
    ResponseRecord& AppendResponse() { return m_Responses.emplace_back(); }
    size_t GetResponseCount() const { return m_Responses.size(); }
    ResponseRecord& GetResponse(size_t index) { return m_Responses[index]; }
    const ResponseRecord& GetResponse(size_t index) const { return m_Responses[index]; }
    // Null before the first transmission.
    ResponseRecord* GetLastResponse() { return m_Responses.empty() ? nullptr : &m_Responses.back(); }
    const ResponseRecord* GetLastResponse() const { return m_Responses.empty() ? nullptr : &m_Responses.back(); }

private:
    std::deque<ResponseRecord> m_Responses;
};
