/*
 * Takes paths apart and joins them purely as text, without asking whether anything exists at them.
 * The functions that return core::string build a new string under kMemString, while those that
 * return a pointer point into the caller's buffer. Many of them know only '/' as a separator, so a
 * path with backslashes should be converted first.
 */
#include "Runtime/Files/PathNameUtility.h"

#include <cstring>

namespace
{
// Covers the half-open range [from, to). `from` must not exceed `to`, or the unsigned length wraps
// to a huge value.
core::string Slice(const core::string& s, size_t from, size_t to)
{
    return core::string(s.c_str() + from, to - from, kMemString);
}

core::string WithForwardSlashes(const core::string& s)
{
    core::string copy(s.c_str(), s.size(), kMemString);
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] == '\\')
            copy[i] = '/';
    return copy;
}

// Position of the last '.' of the last component, or npos.
size_t ExtensionDot(const core::string& path)
{
    // `i` stays one ahead of the index, so the unsigned counter can stop at 0.
    for (size_t i = path.size(); i > 0; --i)
    {
        char c = path[i - 1];
        // A slash met first means the dot belongs to a directory: "a.b/c" has no extension.
        if (c == '/')
            return core::string::npos;
        if (c == '.')
            return i - 1;
    }
    return core::string::npos;
}
}

core::string AppendPathName(const core::string& a, const core::string& b)
{
    // Empty parts return early: indexing the last character below needs a non-empty string, and
    // joining "" with "b" must not yield the absolute "/b".
    if (a.empty())
        return Slice(b, 0, b.size());
    if (b.empty())
        return Slice(a, 0, a.size());
    bool aSlash = a[a.size() - 1] == '/';
    bool bSlash = b[0] == '/';
    core::string result = Slice(a, 0, a.size());
    if (aSlash && bSlash)
        result.append(b.c_str() + 1, b.size() - 1);
    else
    {
        // When just one side has a slash, that one serves as the separator.
        if (!aSlash && !bSlash)
            result.push_back('/');
        result.append(b);
    }
    return result;
}

// Adds the dot itself, so pass "txt" and not ".txt", which would give "a..txt".
core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    core::string result = Slice(path, 0, path.size());
    if (!extension.empty())
    {
        result.push_back('.');
        result.append(extension);
    }
    return result;
}

// Excludes the dot: "x.tar.gz" gives "gz". Both "a" and "a." give an empty string.
core::string GetPathNameExtension(const core::string& path)
{
    size_t dot = ExtensionDot(path);
    return dot == core::string::npos ? core::string(kMemString) : Slice(path, dot + 1, path.size());
}

core::string DeletePathNameExtension(const core::string& path)
{
    size_t dot = ExtensionDot(path);
    return Slice(path, 0, dot == core::string::npos ? path.size() : dot);
}

// A trailing slash yields an empty name: "a/b/" gives "", whereas DeleteLastPathNameComponent()
// skips such slashes first.
core::string GetLastPathNameComponent(const core::string& path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (path[i - 1] == '/')
            return Slice(path, i, path.size());
    return Slice(path, 0, path.size());
}

// "a/b/" and "a//b" both give "a", "/a" keeps its root as "/", and a lone "a" or "/" gives an
// empty string.
core::string DeleteLastPathNameComponent(const core::string& path)
{
    size_t i = path.size();
    while (i > 0 && path[i - 1] == '/')
        --i;
    if (i == 0)
        return core::string(kMemString);
    while (i > 0 && path[i - 1] != '/')
        --i;
    if (i == 0)
        return core::string(kMemString);
    // i - 1 is the separator before the last component.
    size_t end = i - 1;
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return core::string("/", kMemString);
    return Slice(path, 0, end);
}

// For a path with a leading slash the first component is empty, so "/a/b" gives "a/b".
core::string DeleteFirstPathNameComponent(const core::string& path)
{
    size_t slash = path.find('/');
    return slash == core::string::npos ? core::string(kMemString) : Slice(path, slash + 1, path.size());
}

core::string RemoveLeadingPathSeparator(const core::string& path)
{
    // A lone "/" and a path starting with "//" stay as they are.
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return Slice(path, 1, path.size());
    return Slice(path, 0, path.size());
}

// Changes the buffer in place and returns its terminating null, not its start, so the result minus
// the argument is the length.
char* ConvertSeparatorsToForwardSlashes(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
    return path;
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    // Null means no match, which keeps an unmatched "/x" from losing its leading slash below.
    const char* after = nullptr;
    if (anchored)
    {
        if (std::strncmp(path, prefix, prefixLength) == 0)
            after = path + prefixLength;
    }
    else if (prefixLength == 0)
    {
        after = path;
    }
    else if (const char* found = std::strstr(path, core::string(prefix, prefixLength, kMemTempAlloc).c_str()))
    {
        // `found` points into `path`, not into the temporary terminated prefix, so it outlives
        // that temporary.
        after = found + prefixLength;
    }
    if (!after)
        return path;
    while (*after == '/')
        ++after;
    return after;
}

// "old\a" with prefixes "old" and "new" becomes "old/a", leaves "/a", and joins to "new/a".
// Without a match the path still comes back with forward slashes.
core::string RemapPathPrefix(const core::string& path, const core::string& oldPrefix, const core::string& newPrefix)
{
    core::string p = WithForwardSlashes(path);
    core::string from = WithForwardSlashes(oldPrefix);
    // The length test comes first so that memcmp stays within `p`.
    if (p.size() < from.size() || std::memcmp(p.c_str(), from.c_str(), from.size()) != 0)
        return p;
    return AppendPathName(WithForwardSlashes(newPrefix), Slice(p, from.size(), p.size()));
}

void SplitStringRange(const char* text, size_t length, char separator, dynamic_array<core::string>& out)
{
    size_t start = 0;
    // Runs one step past the text so that the end closes the last piece; `i == length` is tested
    // first, so text[length] is not read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            // Drops empty pieces: "a//b/" adds just "a" and "b" to whatever `out` already holds.
            if (i > start)
                out.push_back(core::string(text + start, i - start, kMemString));
            start = i + 1;
        }
    }
}

const char* LastPathComponentOf(const char* path)
{
    // Any '/' takes precedence, so "a/b\c" gives "b\c"; backslashes count only in a path without
    // '/'.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool NamesParentFolder(const core::string& path)
{
    const char* s = path.c_str();
    const size_t n = path.size();
    for (size_t start = 0; start <= n;)
    {
        size_t end = start;
        while (end < n && s[end] != '/' && s[end] != '\\')
            ++end;
        // Only a whole component counts: "a/../b" matches, "..a" and "a..b" do not.
        if (end - start == 2 && s[start] == '.' && s[start + 1] == '.')
            return true;
        start = end + 1;
    }
    return false;
}
