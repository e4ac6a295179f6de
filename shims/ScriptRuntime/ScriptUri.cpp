// System.Uri: RFC 3986 parsing into scheme, authority, path, query and
// fragment, the canonical form (lower-case scheme and host, no default port,
// dot segments removed, bytes outside the allowed sets percent-escaped as
// UTF-8) and reference resolution (section 5.2). Host names are ASCII only.
#include <algorithm>
#include <optional>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace ScriptRuntime
{
namespace
{
const char kRelativeUnsupported[] = "This operation is not supported for a relative URI.";

struct Reference
{
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    // Not optional, since a reference has a path even when it is empty.
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

struct Facts
{
    std::string scheme;
    std::string host;
    // Stays -1 when the text names no port and the scheme has no default one.
    int32_t port = -1;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c)
{
    switch (c)
    {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// Touches ASCII letters alone and uses no locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged.
std::string LowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Surrounding spaces and control characters are not part of a URI text.
std::string_view Trim(std::string_view s)
{
    // The cast matters: where char is signed, bytes of 0x80 and above are negative and would be
    // trimmed as if they were control characters.
    while (!s.empty() && uint8_t(s.front()) <= 0x20)
        s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= 0x20)
        s.remove_suffix(1);
    return s;
}

// The scheme's length when the text begins with one and its colon, else 0.
size_t SchemeLength(std::string_view s)
{
    // A scheme has to start with a letter, so a colon at index 0 never counts and 0 is free to
    // mean "no scheme".
    if (s.empty() || !IsAlpha(s[0]))
        return 0;
    size_t i = 1;
    while (i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i < s.size() && s[i] == ':' ? i : 0;
}

// RFC 3986 appendix B.
Reference Split(std::string_view s)
{
    Reference r;
    size_t i = SchemeLength(s);
    if (i > 0)
    {
        r.scheme = std::string(s.substr(0, i));
        ++i;
    }
    if (s.substr(i, 2) == "//")
    {
        size_t end = s.find_first_of("/?#", i + 2);
        if (end == std::string_view::npos)
            end = s.size();
        r.authority = std::string(s.substr(i + 2, end - i - 2));
        i = end;
    }
    size_t end = s.find_first_of("?#", i);
    if (end == std::string_view::npos)
        end = s.size();
    r.path = std::string(s.substr(i, end - i));
    i = end;
    if (i < s.size() && s[i] == '?')
    {
        // Only '#' ends a query; a further '?' or a '/' belongs to it.
        end = s.find('#', i + 1);
        if (end == std::string_view::npos)
            end = s.size();
        r.query = std::string(s.substr(i + 1, end - i - 1));
        i = end;
    }
    if (i < s.size() && s[i] == '#')
        r.fragment = std::string(s.substr(i + 1));
    return r;
}

// Drops the last segment together with its slash: "/a/b" becomes "/a", and "/a" becomes empty. On
// an empty string it does nothing, which is why surplus ".." segments cannot climb above the root.
void PopSegment(std::string& out)
{
    const size_t k = out.rfind('/');
    out.erase(k == std::string::npos ? 0 : k);
}

// RFC 3986 section 5.2.4, walking the input once.
std::string RemoveDotSegments(std::string_view in)
{
    std::string out;
    size_t i = 0;
    const size_t n = in.size();
    auto at = [&](std::string_view prefix) { return in.substr(i, prefix.size()) == prefix; };
    while (i < n)
    {
        const std::string_view rest = in.substr(i);
        if (at("../"))
            i += 3;
        else if (at("./"))
            i += 2;
        else if (at("/./"))
            i += 2; // leaves its last slash as the input's start
        else if (rest == "/.")
        {
            // A final "/." or "/.." names a directory, so the result keeps a closing slash: "/a/."
            // gives "/a/" and "/a/b/.." gives "/a/".
            out += '/';
            i = n;
        }
        else if (at("/../"))
        {
            // Skips "/.." but not the slash after it, which then starts the next segment.
            i += 3;
            PopSegment(out);
        }
        else if (rest == "/..")
        {
            PopSegment(out);
            out += '/';
            i = n;
        }
        else if (rest == "." || rest == "..")
            i = n;
        else
        {
            // Searching from i + 1 steps over the segment's own leading slash; starting at i would
            // find that slash, append nothing and loop forever.
            size_t k = in.find('/', i + 1);
            if (k == std::string_view::npos)
                k = n;
            out.append(in.substr(i, k - i));
            i = k;
        }
    }
    return out;
}

// Writes a delimiter for each part that is present, even if the part is empty, so it is the exact
// reverse of Split.
std::string Compose(const Reference& r)
{
    std::string out;
    if (r.scheme)
        out += *r.scheme + ':';
    if (r.authority)
        out += "//" + *r.authority;
    out += r.path;
    if (r.query)
        out += '?' + *r.query;
    if (r.fragment)
        out += '#' + *r.fragment;
    return out;
}

// Keeps unreserved and sub-delimiter characters, the part's own extra
// characters and valid escapes; escaping turns the rest (and a '%' that
// starts no escape) into %XX of its bytes.
void AppendPart(std::string& out, std::string_view part, std::string_view extra, bool escape)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < part.size(); ++i)
    {
        const char c = part[i];
        bool keep = IsUnreserved(c) || IsSubDelim(c) || extra.find(c) != std::string_view::npos;
        // Both hex digits must lie inside the part, so a '%' among its last two characters starts
        // no escape.
        if (c == '%')
            keep = i + 2 < part.size() && IsHex(part[i + 1]) && IsHex(part[i + 2]);
        if (keep || !escape)
            out += c;
        else
        {
            out += '%';
            // Without the cast a byte above 0x7F could be negative and index outside the digit
            // table.
            out += kHex[uint8_t(c) >> 4];
            out += kHex[uint8_t(c) & 15];
        }
    }
}

// Compares exactly, so the scheme must already be in lower case. The -1 for an unlisted scheme
// also decides NeedsHost.
int32_t DefaultPort(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

bool NeedsHost(const std::string& scheme) { return DefaultPort(scheme) != -1; }

// The canonical escaped and display forms of an absolute URI text.
bool Canonicalize(std::string_view text, std::string& canonical, std::string& display, Facts& facts, std::string& error)
{
    text = Trim(text);
    if (text.empty())
    {
        error = "Invalid URI: The URI is empty.";
        return false;
    }
    Reference r = Split(text);
    if (!r.scheme)
    {
        error = "Invalid URI: The format of the URI could not be determined.";
        return false;
    }
    facts.scheme = LowerCase(*r.scheme);
    std::string userInfo, host, port;
    if (r.authority)
    {
        std::string_view a = *r.authority;
        // The last '@' separates the user information, so "a@b@h" has host "h", and the '@' left
        // inside "a@b" is later escaped as "%40".
        const size_t at = a.rfind('@');
        if (at != std::string_view::npos)
        {
            userInfo = std::string(a.substr(0, at));
            a.remove_prefix(at + 1);
        }
        size_t colon = std::string_view::npos;
        // A bracketed IPv6 host has colons of its own, so a port colon counts only directly after
        // the ']'. In "[::1]:8080" the bracket closes at index 4, the colon is at 5, and the host
        // keeps its brackets.
        if (!a.empty() && a[0] == '[')
        {
            const size_t close = a.find(']');
            if (close == std::string_view::npos || (close + 1 < a.size() && a[close + 1] != ':'))
            {
                error = "Invalid URI: The hostname could not be parsed.";
                return false;
            }
            for (size_t k = 1; k < close; ++k)
                if (!IsHex(a[k]) && a[k] != ':' && a[k] != '.')
                {
                    error = "Invalid URI: The hostname could not be parsed.";
                    return false;
                }
            colon = close + 1 < a.size() ? close + 1 : std::string_view::npos;
        }
        else
            colon = a.rfind(':');
        // With no colon found, npos makes substr take the whole rest as the host.
        host = LowerCase(a.substr(0, colon));
        if (colon != std::string_view::npos)
            port = std::string(a.substr(colon + 1));
        // An empty host depends on the scheme; a bracketed one was checked above. Any other may
        // hold only ASCII host characters or '%', so a name with raw UTF-8 bytes is rejected.
        if (host.empty() ? NeedsHost(facts.scheme) : host[0] != '[' && !std::all_of(host.begin(), host.end(), [](char c) { return IsUnreserved(c) || IsSubDelim(c) || c == '%'; }))
        {
            error = "Invalid URI: The hostname could not be parsed.";
            return false;
        }
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit) || (!port.empty() && std::stoi(port) > 65535))
        {
            error = "Invalid URI: Invalid port specified.";
            return false;
        }
    }
    facts.host = host;
    facts.port = port.empty() ? DefaultPort(facts.scheme) : std::stoi(port);
    const bool defaultPort = !port.empty() && facts.port == DefaultPort(facts.scheme);
    // Only hierarchical paths have dot segments; in "mailto:a/../b" the path is plain text and
    // stays as it is.
    if (r.authority || (!r.path.empty() && r.path[0] == '/'))
        r.path = RemoveDotSegments(r.path);

    // The first pass builds the escaped form, the second the display form. Sharing the loop body
    // keeps the two alike in everything but escaping.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool escape = pass == 0;
        std::string& out = escape ? canonical : display;
        out = facts.scheme + ':';
        if (r.authority)
        {
            out += "//";
            if (!userInfo.empty() || r.authority->find('@') != std::string::npos)
            {
                AppendPart(out, userInfo, ":", escape);
                out += '@';
            }
            out += host;
            if (!port.empty() && !defaultPort)
                out += ':' + std::to_string(facts.port);
        }
        AppendPart(out, r.path, ":@/", escape);
        if (r.query)
        {
            out += '?';
            AppendPart(out, *r.query, ":@/?", escape);
        }
        if (r.fragment)
        {
            out += '#';
            AppendPart(out, *r.fragment, ":@/?", escape);
        }
    }
    return true;
}

// RFC 3986 section 5.2.2 over split references (the base absolute).
std::string ResolveSplit(const Reference& b, const Reference& r)
{
    Reference t;
    if (r.scheme)
    {
        t = r;
        t.path = RemoveDotSegments(r.path);
        return Compose(t);
    }
    t.scheme = b.scheme;
    if (r.authority)
    {
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.query = r.query;
    }
    else
    {
        t.authority = b.authority;
        if (r.path.empty())
        {
            t.path = b.path;
            // The base's query survives only when the reference has neither a path nor a query. An
            // empty query counts as present, so "?" alone replaces it.
            t.query = r.query ? r.query : b.query;
        }
        else
        {
            if (r.path[0] == '/')
                t.path = RemoveDotSegments(r.path);
            else
            {
                std::string merged;
                if (b.authority && b.path.empty())
                    merged = "/" + r.path;
                else
                {
                    // Everything after the base's last slash is replaced. A base path with no
                    // slash is dropped whole.
                    const size_t slash = b.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                }
                t.path = RemoveDotSegments(merged);
            }
            t.query = r.query;
        }
    }
    // The fragment comes from the reference alone; the base's own is dropped.
    t.fragment = r.fragment;
    return Compose(t);
}

[[noreturn]] void ThrowFormat(const std::string& error) { ThrowSystemException("UriFormatException", error.c_str()); }

// Fills in every field except originalString, which the caller has to set.
void SetAbsolute(UriObject* u, const std::string& canonical, const std::string& display, const Facts& facts)
{
    u->isAbsolute = true;
    u->absoluteUri = NewString(canonical.c_str());
    u->display = NewString(display.c_str());
    u->scheme = NewString(facts.scheme.c_str());
    u->host = NewString(facts.host.c_str());
    u->port = facts.port;
}

// originalString must be set first, because display takes it over. The scheme, host and
// absoluteUri fields are not filled in; RequireAbsolute keeps the getters from handing them out.
void SetRelative(UriObject* u)
{
    u->isAbsolute = false;
    u->display = u->originalString;
    u->port = -1;
}

Class* UriClass() { return FindCorlibClass("System", "Uri"); }

void RequireAbsolute(const UriObject* u)
{
    if (!u->isAbsolute)
        ThrowSystemException("InvalidOperationException", kRelativeUnsupported);
}

// Resolves against the base's canonical text, then canonicalizes the outcome, since the reference
// may bring raw characters or a bad host. u is written only after that succeeds, and its original
// string becomes the resolved text, not the reference that was passed.
void ResolveInto(UriObject* u, UriObject* baseUri, String* relative)
{
    if (baseUri == nullptr)
        Throw(NewArgumentNullException("baseUri"));
    RequireAbsolute(baseUri);
    const std::string reference = StringToUtf8(relative);
    std::string canonical, display, error;
    Facts facts;
    const std::string target = ResolveSplit(Split(StringToUtf8(baseUri->absoluteUri)), Split(Trim(reference)));
    if (!Canonicalize(target, canonical, display, facts, error))
        ThrowFormat(error);
    u->originalString = NewString(target.c_str());
    SetAbsolute(u, canonical, display, facts);
}
} // namespace

bool CanonicalAbsoluteUri(std::string_view text, std::string& out, std::string& error)
{
    std::string display;
    Facts facts;
    return Canonicalize(text, out, display, facts, error);
}

// The base is canonicalized first, so a relative or malformed one fails here with its own error.
// out is written only when the resolved text is valid too.
bool ResolveUriReference(std::string_view base, std::string_view reference, std::string& out, std::string& error)
{
    std::string canonicalBase;
    if (!CanonicalAbsoluteUri(base, canonicalBase, error))
        return false;
    return CanonicalAbsoluteUri(ResolveSplit(Split(canonicalBase), Split(Trim(reference))), out, error);
}

void UriObject::Construct(String* text, int32_t kind)
{
    if (text == nullptr)
        Throw(NewArgumentNullException("uriString"));
    // The range check relies on kUriRelativeOrAbsolute being the lowest kind and kUriRelative the
    // highest.
    if (kind < kUriRelativeOrAbsolute || kind > kUriRelative)
        ThrowSystemException("ArgumentException", ("The value '" + std::to_string(kind) + "' passed for the UriKind parameter is invalid.").c_str());
    originalString = text;
    const std::string s = StringToUtf8(text);
    const bool hasScheme = SchemeLength(Trim(s)) > 0;
    if (kind == kUriRelative && hasScheme)
        ThrowFormat("Invalid URI: A relative URI cannot be created because the 'uriString' parameter represents an absolute URI.");
    if (kind == kUriRelative || (kind == kUriRelativeOrAbsolute && !hasScheme))
    {
        SetRelative(this);
        return;
    }
    std::string canonical, display, error;
    Facts facts;
    // For kUriAbsolute without a scheme, this call is what reports the error.
    if (!Canonicalize(s, canonical, display, facts, error))
        ThrowFormat(error);
    SetAbsolute(this, canonical, display, facts);
}

void UriObject::Construct(UriObject* baseUri, String* relative)
{
    if (relative == nullptr)
        Throw(NewArgumentNullException("relativeUri"));
    ResolveInto(this, baseUri, relative);
}

void UriObject::Construct(UriObject* baseUri, UriObject* relative)
{
    if (relative == nullptr)
        Throw(NewArgumentNullException("relativeUri"));
    // An absolute second argument needs no resolving, so the new object takes over its string
    // pointers and builds nothing.
    if (relative->isAbsolute)
    {
        originalString = relative->originalString;
        absoluteUri = relative->absoluteUri;
        display = relative->display;
        scheme = relative->scheme;
        host = relative->host;
        port = relative->port;
        isAbsolute = true;
        return;
    }
    ResolveInto(this, baseUri, relative->originalString);
}

String* UriObject::get_AbsoluteUri()
{
    RequireAbsolute(this);
    return absoluteUri;
}

String* UriObject::get_Scheme()
{
    RequireAbsolute(this);
    return scheme;
}

String* UriObject::get_Host()
{
    RequireAbsolute(this);
    return host;
}

int32_t UriObject::get_Port()
{
    RequireAbsolute(this);
    return port;
}

// Stricter than AppendPart: sub-delimiters are escaped and '%' is never taken as an existing
// escape, so "a&b" becomes "a%26b" and "%20" becomes "%2520". Calling it twice escapes twice.
String* UriObject::EscapeDataString(String* text)
{
    if (text == nullptr)
        Throw(NewArgumentNullException("stringToEscape"));
    static const char kHex[] = "0123456789ABCDEF";
    const std::string s = StringToUtf8(text);
    std::string out;
    for (char c : s)
    {
        if (IsUnreserved(c))
            out += c;
        else
        {
            out += '%';
            out += kHex[uint8_t(c) >> 4];
            out += kHex[uint8_t(c) & 15];
        }
    }
    return NewString(out.c_str());
}

UriObject* NewUri(String* text, int32_t kind)
{
    auto* u = static_cast<UriObject*>(NewObject(UriClass()));
    u->Construct(text, kind);
    return u;
}

UriObject* NewUri(UriObject* baseUri, UriObject* relative)
{
    auto* u = static_cast<UriObject*>(NewObject(UriClass()));
    u->Construct(baseUri, relative);
    return u;
}

namespace Internal
{
// The casts pick one overload of Construct for each constructor, since the bare name would be
// ambiguous. The kind is an int32_t in C++, so ParamType gives parameter 1, counted from zero, its
// enum type.
void DefineUri(ModuleBuilder& m)
{
    using U = UriObject;
    m.DefineClass<ExceptionObject>("System", "UriFormatException").Parent("System.FormatException");
    m.DefineEnum<UriKind>("System", "UriKind").Value("RelativeOrAbsolute", kUriRelativeOrAbsolute).Value("Absolute", kUriAbsolute).Value("Relative", kUriRelative);
    m.DefineClass<U>("System", "Uri")
        .Flags(kTypeSerializable)
        .Field("_originalString", &U::originalString, kFieldPrivate)
        .Field("_absoluteUri", &U::absoluteUri, kFieldPrivate)
        .Field("_display", &U::display, kFieldPrivate)
        .Field("_scheme", &U::scheme, kFieldPrivate)
        .Field("_host", &U::host, kFieldPrivate)
        .Field("_port", &U::port, kFieldPrivate)
        .Field("_isAbsolute", &U::isAbsolute, kFieldPrivate)
        .Method<static_cast<void (U::*)(String*)>(&U::Construct)>(".ctor", {"uriString"})
        .Method<static_cast<void (U::*)(String*, int32_t)>(&U::Construct)>(".ctor", {"uriString", "uriKind"}).ParamType(1, "System.UriKind")
        .Method<static_cast<void (U::*)(U*, String*)>(&U::Construct)>(".ctor", {"baseUri", "relativeUri"})
        .Method<static_cast<void (U::*)(U*, U*)>(&U::Construct)>(".ctor", {"baseUri", "relativeUri"})
        .Method<&U::get_IsAbsoluteUri>("get_IsAbsoluteUri")
        .Method<&U::get_AbsoluteUri>("get_AbsoluteUri")
        .Method<&U::get_Scheme>("get_Scheme")
        .Method<&U::get_Host>("get_Host")
        .Method<&U::get_Port>("get_Port")
        .Method<&U::get_OriginalString>("get_OriginalString")
        .Method<&U::ToString>("ToString")
        .Method<&U::EscapeDataString>("EscapeDataString", {"stringToEscape"});
}
} // namespace Internal
} // namespace ScriptRuntime
