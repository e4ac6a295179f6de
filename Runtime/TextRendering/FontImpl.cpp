/*
 * Answers lookups in a font's character records: a code, size, style and scale become a key that
 * is searched in a sorted set. RebuildCharacterSet fills that set from the stored records, so a
 * texture font needs it before its first query and after its records change. Queries share Find,
 * which folds the code and normalises size and style so that they match the stored keys.
 */
#include "Runtime/TextRendering/FontImpl.h"

#include <cstddef>

namespace TextRendering
{
namespace
{
// A stored offset may be anything: the index wraps rather than overflows.
int32_t WrappingDifference(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
} // namespace


void FontImpl::RebuildCharacterSet()
{
    m_CharacterSet.clear();
    for (std::size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo info = m_CharacterRects[i];
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        if (info.size == 0)
            info.size = m_FontSize;
        m_CharacterSet.emplace(Key{ int32_t(info.index), info.size, info.style, info.scale }, info);
    }
}

int32_t FontImpl::GetCharacterIndex(uint32_t code) const
{
    if (m_ConvertCase == 2)
    {
        // Both folding modes keep the low byte of the code, read as signed. With mode 1 and a
        // start offset of 32, 'a' (97) folds to 65 and gets index 33.
        int32_t c = int8_t(uint8_t(code));
        if (c >= 'A' && c <= 'Z')
            c += 32;
        return WrappingDifference(c, m_AsciiStartOffset);
    }
    if (m_ConvertCase == 1)
    {
        uint32_t c = code & 0xFF;
        if (c >= 'a' && c <= 'z')
            c -= 32;
        return WrappingDifference(int8_t(uint8_t(c)), m_AsciiStartOffset);
    }
    return WrappingDifference(int32_t(code), m_AsciiStartOffset);
}

void FontImpl::NormaliseRequest(int& size, int& style, uint32_t* errorBits) const
{
    if (size == 0)
        size = m_FontSize;
    if (size > kMaxFontRequestSize)
        size = kMaxFontRequestSize;
    // A dynamic font can render other sizes and styles, so the limits below apply to texture fonts
    // alone.
    if (IsDynamic())
        return;
    if (size != m_FontSize)
    {
        size = 0;
        if (errorBits)
            *errorBits |= kFontErrorSize;
    }
    if (style != 0)
    {
        style = 0;
        if (errorBits)
            *errorBits |= kFontErrorStyle;
    }
}

const CharacterInfo* FontImpl::Find(uint32_t code, int size, int style, float scale) const
{
    NormaliseRequest(size, style, nullptr);
    // The scale is part of the key and compared exactly, so a query must pass the same float the
    // record was made with.
    const auto it = m_CharacterSet.find(Key{ GetCharacterIndex(code), size, style, scale });
    return it == m_CharacterSet.end() ? nullptr : &it->second;
}

void FontImpl::GetCharacterRenderInfo(uint32_t code, int size, int style, float scale, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const CharacterInfo* info = Find(code, size, style, scale);
    vert = info ? info->vert : Rectf();
    uv = info ? info->uv : Rectf();
    flipped = info && info->flipped;
}

float FontImpl::GetCharacterAdvance(uint32_t code, int size, int style, float scale) const
{
    const CharacterInfo* info = Find(code, size, style, scale);
    // A missing record yields 0, which TextMeshGenerator::Prepare uses to detect a font without a
    // space.
    return info ? info->advance * m_Tracking : 0.f;
}

bool FontImpl::HasCharacter(uint32_t code, int32_t frame)
{
    // A dynamic font claims printable codes without checking for a glyph.
    if (IsDynamic())
        return code >= 32;
    const auto it = m_CharacterSet.find(Key{ GetCharacterIndex(code), m_FontSize, 0, 1.f });
    if (it == m_CharacterSet.end())
        return false;
    it->second.lastUsedFrame = frame;
    return true;
}

bool FontImpl::GetKerning(uint32_t left, uint32_t right, float& value) const
{
    const auto it = m_KerningValues.find({ uint16_t(left), uint16_t(right) });
    if (it == m_KerningValues.end())
        return false;
    // Written on success alone; otherwise the caller's value stays as it was.
    value = it->second;
    return true;
}
} // namespace TextRendering
