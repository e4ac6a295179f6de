/*
 * Gives each shader keyword name a small stable index and turns space-separated keyword text into
 * 256-bit sets and back. One process-wide registry holds the names twice, in an ordered map that
 * owns the strings and in a hash index whose keys view them. Initialize has to run first; until
 * then lookups yield kNoShaderKeyword, which ShaderKeywordSet::Enable ignores. Lookups take a
 * shared lock, and only a new name needs the exclusive one.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
// Compares the characters; the default order for const char* would compare addresses, and equal
// names in different buffers would not match.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
// Keys are malloc'ed copies owned by the map and freed in Cleanup; the value is the keyword index.
typedef std::map<const char*, int, CStringLess> KeywordMap;

KeywordMap* gKeywords = nullptr;
// The same names hashed: shader reading looks every variant's keywords up.
std::unordered_map<std::string_view, int>* gKeywordIndex = nullptr;
// Guards the contents of both maps. The null tests on gKeywords happen before it is taken, so
// Initialize and Cleanup must not overlap other registry calls.
ReadWriteSpinLock gKeywordLock;
std::set<std::string> gLimitMessagesLogged;

// The position is the index: Initialize registers these in order into an empty map, so SPOT
// becomes 0 and EDITOR_VISUALIZATION 31. Reordering changes which bit each name sets.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = { "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
    "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "VOROR_HDR_ON", "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON", "VOROR_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION" };
} // namespace

int ShaderKeywordSet::Count() const
{
    return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) + __builtin_popcountll(words[3]);
}

void ShaderKeywordRegistry::Initialize()
{
    if (gKeywords != nullptr)
        return;
    gKeywords = new KeywordMap();
    gKeywordIndex = new std::unordered_map<std::string_view, int>();
    // Both maps must exist by now, since GetIndex returns early without gKeywords.
    for (const char* name : kBuiltinKeywords)
        GetIndex(name);
}

void ShaderKeywordRegistry::Cleanup()
{
    if (gKeywords == nullptr)
        return;
    // Neither map frees the strings, so this comes before the deletes. Pointers handed out by
    // GetName end here.
    for (auto& entry : *gKeywords)
        std::free(const_cast<char*>(entry.first));
    delete gKeywords;
    gKeywords = nullptr;
    delete gKeywordIndex;
    gKeywordIndex = nullptr;
    gLimitMessagesLogged.clear();
}

int ShaderKeywordRegistry::GetIndex(const char* name)
{
    if (gKeywords == nullptr || name == nullptr)
        return kNoShaderKeyword;
    {
        ReadWriteSpinLock::AutoReadLock lock(gKeywordLock);
        auto it = gKeywordIndex->find(std::string_view(name));
        if (it != gKeywordIndex->end())
            return it->second;
    }
    // The copy is made between the two locks, which keeps the allocation out of the exclusive
    // section.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, name, length + 1);
    ReadWriteSpinLock::AutoWriteLock lock(gKeywordLock);
    // Another thread may have added the name after the shared lock was dropped, so it is looked up
    // again.
    auto it = gKeywords->find(name);
    if (it != gKeywords->end())
    {
        std::free(copy);
        return it->second;
    }
    // Entries are never removed singly, so the size is the next free index: 32 after the
    // built-ins, 255 for the last.
    const int n = static_cast<int>(gKeywords->size());
    if (n < kMaxShaderKeywords)
    {
        gKeywords->emplace(copy, n);
        // The view must cover the stored copy, because the caller's buffer may be reused, as in
        // ParseKeywordString.
        gKeywordIndex->emplace(std::string_view(copy, length), n);
        return n;
    }
    std::free(copy);
    // Index 255 belongs to a real keyword: handing it out would switch that
    // keyword on, so an overflowing name selects nothing instead.
    std::string message = "Maximum number (256) of shader keywords exceeded, keyword ";
    message += name;
    message += " will be ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
    for (const auto& entry : *gKeywords)
    {
        message += ' ';
        message += entry.first;
    }
    // A full registry no longer changes, so the text differs only by the rejected name and each
    // such name is logged once.
    if (gLimitMessagesLogged.insert(message).second)
        LogError(message.c_str());
    return kNoShaderKeyword;
}

void ShaderKeywordRegistry::GetIndices(const char* const* names, size_t count, int* indices)
{
    // This is -2, distinct from the -1 that GetIndex may return for a name.
    const int kUnknown = kNoShaderKeyword - 1;
    if (gKeywords == nullptr)
    {
        std::fill(indices, indices + count, int(kNoShaderKeyword));
        return;
    }
    bool anyUnknown = false;
    {
        ReadWriteSpinLock::AutoReadLock lock(gKeywordLock);
        for (size_t i = 0; i < count; ++i)
        {
            auto it = names[i] ? gKeywordIndex->find(std::string_view(names[i])) : gKeywordIndex->end();
            indices[i] = it != gKeywordIndex->end() ? it->second : kUnknown;
            anyUnknown |= indices[i] == kUnknown;
        }
    }
    // Runs after the shared lock is released, because GetIndex may take the exclusive one. Null
    // names also get here and become kNoShaderKeyword.
    if (anyUnknown)
        for (size_t i = 0; i < count; ++i)
            if (indices[i] == kUnknown)
                indices[i] = GetIndex(names[i]);
}

// Scans by value, as the map is ordered by name; cost grows with the number of keywords.
const char* ShaderKeywordRegistry::GetName(int index)
{
    if (gKeywords == nullptr)
        return "";
    ReadWriteSpinLock::AutoReadLock lock(gKeywordLock);
    for (const auto& entry : *gKeywords)
        if (entry.second == index)
            return entry.first;
    return "";
}

int ShaderKeywordRegistry::GetCount()
{
    if (gKeywords == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(gKeywordLock);
    return static_cast<int>(gKeywords->size());
}

// Names not yet known are registered as a side effect, so parsing can use up indices.
void ParseKeywordString(const char* text, ShaderKeywordSet& out)
{
    out.Reset();
    if (text == nullptr)
        return;
    // Pieces are copied into a stack buffer for ordinary strings.
    char local[2000];
    const size_t length = std::strlen(text);
    std::string heap;
    char* piece = local;
    // No piece is longer than the whole text, so one size check covers them all; up to 1999
    // characters stay on the stack.
    if (length + 1 > sizeof(local))
    {
        heap.resize(length + 1);
        piece = heap.data();
    }
    size_t start = 0;
    while (start <= length)
    {
        size_t end = start;
        while (end < length && text[end] != ' ')
            ++end;
        if (end > start)
        {
            std::memcpy(piece, text + start, end - start);
            piece[end - start] = 0;
            out.Enable(ShaderKeywordRegistry::GetIndex(piece));
        }
        // Steps over the blank. For "A  B" the pieces are [0,1), the empty [2,2), which is
        // skipped, and [3,4); start then becomes 5 and the loop ends.
        start = end + 1;
    }
}

void ParseKeywordString(const core::string& text, ShaderKeywordSet& out) { ParseKeywordString(text.c_str(), out); }

void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& out)
{
    out.clear();
    out.reserve(set.Count());
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            out.push_back(core::string(ShaderKeywordRegistry::GetName(i)));
    // Bit order is registration order, which can differ between runs; sorting makes the result
    // independent of it.
    std::sort(out.begin(), out.end(), [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

void JoinWithSpaces(const std::vector<core::string>& names, core::string& out)
{
    size_t length = 0;
    // One separator for each name but the first: "A" and "BC" need 1 + 3 = 4 characters.
    for (size_t i = 0; i < names.size(); ++i)
        length += names[i].size() + (i ? 1 : 0);
    out = core::string();
    out.reserve(length);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i)
            out += ' ';
        out += names[i];
    }
}
