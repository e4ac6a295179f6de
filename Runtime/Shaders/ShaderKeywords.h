#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Core/String.h"

enum
{
    kMaxShaderKeywords = 256,
    kBuiltinShaderKeywordCount = 32,
    // A name the full registry cannot take: it selects nothing.
    kNoShaderKeyword = -1
};

// 256 bits, keyword index i is bit (i mod 64) of word (i div 64).
struct ShaderKeywordSet
{
    uint64_t words[4] = { 0, 0, 0, 0 };

    void Enable(int index)
    {
        if (index >= 0 && index < kMaxShaderKeywords)
            words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (index >= 0 && index < kMaxShaderKeywords)
            words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const
    {
        return index >= 0 && index < kMaxShaderKeywords && (words[index >> 6] >> (index & 63)) & 1;
    }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const;
    void Union(const ShaderKeywordSet& o)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= o.words[i];
    }
    bool operator==(const ShaderKeywordSet& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }
};

namespace ShaderKeywordRegistry
{
void Initialize();
void Cleanup();
// Registers the name when new. With all 256 taken, a new name logs the limit
// once and gives kNoShaderKeyword.
int GetIndex(const char* name);
// GetIndex of each name, known ones looked up together under one lock.
void GetIndices(const char* const* names, size_t count, int* indices);
// "" when no name has the index.
const char* GetName(int index);
int GetCount();
} // namespace ShaderKeywordRegistry

// Space-separated names; runs of spaces are skipped.
void ParseKeywordString(const core::string& text, ShaderKeywordSet& out);
void ParseKeywordString(const char* text, ShaderKeywordSet& out);
// Names of the set bits, sorted by byte value.
void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& out);
void JoinWithSpaces(const std::vector<core::string>& names, core::string& out);
