#include "Runtime/Web/HeaderHelper.h"

#include <cstring>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Web/WebRequestErrors.h"

namespace
{
unsigned char Fold(char c)
{
    return static_cast<unsigned char>(ToLower(c));
}

bool EqualsIgnoringCase(const core::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    return a.size() == n && StrNICmp(a.c_str(), b, n) == 0;
}

// Headers the system sets or that shape the connection itself.
const char* const kReservedHeaderNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection", "Content-Length", "Date",
    "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "Via",
    "X-Voror-Version",
};
static_assert(sizeof(kReservedHeaderNames) / sizeof(kReservedHeaderNames[0]) == 18, "eighteen reserved names");

bool IsReservedHeaderName(const core::string& name)
{
    if (BeginsWithCaseInsensitive(name.c_str(), "sec-") || BeginsWithCaseInsensitive(name.c_str(), "proxy-"))
        return true;
    // Any case: "host" names the same header as "Host" on the wire.
    for (const char* reserved : kReservedHeaderNames)
        if (EqualsIgnoringCase(name, reserved))
            return true;
    return false;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsControl(char c)
{
    return static_cast<signed char>(c) < 0x20 || c == 0x7f;
}
} // namespace

bool HeaderNameLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool HeaderHelper::IsValidHeaderName(const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        if (IsControl(c) || c == ' ' || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    }
    return true;
}

bool HeaderHelper::IsValidHeaderValue(const char* value, size_t length)
{
    bool inQuotes = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = value[i];
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\')
        {
            if (!inQuotes)
                return false;
            ++i; // the escaped byte is taken as it is
            continue;
        }
        if (c == '\r')
        {
            if (i + 2 >= length || value[i + 1] != '\n' || !IsBlank(value[i + 2]))
                return false;
            i += 2;
            continue;
        }
        // Comments are not allowed, so no parenthesis outside quotes.
        if (!inQuotes && (c == '(' || c == ')'))
            return false;
        if (IsControl(c))
            return false;
    }
    return !inQuotes;
}

int32_t HeaderHelper::SetRequestHeader(HeaderMap& map, const core::string& name, const core::string& value, bool replace)
{
    if (name.empty() || !IsValidHeaderName(name.c_str(), name.size()))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value.c_str(), value.size()))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsReservedHeaderName(name))
        return kWebErrorCannotOverrideSystemHeaders;
    SetHeader(map, name, value, replace);
    return kWebErrorOK;
}

void HeaderHelper::SetHeader(HeaderMap& map, const core::string& name, const core::string& value, bool replace)
{
    HeaderMap::iterator it = map.find(name);
    if (it == map.end())
        map.emplace(name, value);
    else if (replace)
        it->second = value;
    else
    {
        it->second += ',';
        it->second += value;
    }
}

const core::string* HeaderHelper::GetHeader(const HeaderMap& map, const core::string& name)
{
    HeaderMap::const_iterator it = map.find(name);
    return it != map.end() ? &it->second : nullptr;
}

core::string HeaderHelper::ToHeaderText(const HeaderMap& map)
{
    core::string text;
    for (const auto& [name, value] : map)
    {
        text += name;
        text.append(": ", 2);
        text += value;
        text.append("\r\n", 2);
    }
    return text;
}

void HeaderHelper::ParseHeaderText(HeaderMap& map, const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    while (*p != 0)
    {
        while (*p == '\r' || *p == '\n')
            ++p;
        const char* line = p;
        while (*p != 0 && *p != '\r' && *p != '\n')
            ++p;
        const char* end = p;
        const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(end - line)));
        if (colon == nullptr)
            continue;
        const char* value = colon + 1;
        while (value < end && IsBlank(*value))
            ++value;
        const core::string name(line, size_t(colon - line));
        if (value == end)
            SetHeader(map, name, core::string(), true);
        else
            SetHeader(map, name, core::string(value, size_t(end - value)), false);
    }
}
