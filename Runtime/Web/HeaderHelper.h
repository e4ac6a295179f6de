// Request and response headers of a web request: the map (names compared
// ASCII-case-insensitively, the first spelling kept), the checked setter that
// scripts go through, and the text forms the transport and the legacy download
// object exchange with the host.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/String.h"

struct HeaderNameLess
{
    // A-Z fold to a-z, bytes compare unsigned, a prefix orders first.
    bool operator()(const core::string& a, const core::string& b) const;
};

typedef std::map<core::string, core::string, HeaderNameLess> HeaderMap;

struct HeaderHelper
{
    // A token: no control byte, no byte 0x80-0xFF, no blank and none of ()<>@,;:\"/[]?={}.
    static bool IsValidHeaderName(const char* name, size_t length);
    // Quotes may hold anything printable (a backslash escapes one byte); a CR must
    // start a folded line (CR LF, then blank or tab); comments are not allowed.
    static bool IsValidHeaderValue(const char* value, size_t length);

    // The setter of script headers: 32 for a bad name, 33 for a bad value, 34 for
    // a name the system sets itself (any case), else SetHeader and 0.
    static int32_t SetRequestHeader(HeaderMap& map, const core::string& name, const core::string& value, bool replace);
    // Inserts, replaces (replace) or appends ("old,new") the value; the key keeps
    // the spelling it was first inserted with.
    static void SetHeader(HeaderMap& map, const core::string& name, const core::string& value, bool replace);
    // The value under the name, or null.
    static const core::string* GetHeader(const HeaderMap& map, const core::string& name);
    // "Name: value\r\n" per entry, in map order.
    static core::string ToHeaderText(const HeaderMap& map);
    // Parses "Name: value" lines (CR or LF ends a line; lines without a colon are
    // ignored; repeated names join with ","; an empty value is stored empty).
    static void ParseHeaderText(HeaderMap& map, const char* text);
};
