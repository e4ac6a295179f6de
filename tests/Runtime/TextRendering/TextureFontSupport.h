// A texture font for tests: size 10, every printable ASCII character
// advances 5 over the same rectangle.
#pragma once

#include "Runtime/TextRendering/Font.h"

inline void MakeTextureFont(TextRendering::Font& f)
{
    TextRendering::FontImpl& impl = f.GetImpl();
    impl.m_FontSize = 10;
    impl.m_Ascent = 8;
    impl.m_Descent = -2;
    impl.m_LineSpacing = 12;
    for (uint32_t c = 32; c < 127; ++c)
    {
        TextRendering::CharacterInfo info;
        info.index = c;
        info.advance = 5;
        info.vert = Rectf(0, 8, 5, -10);
        info.uv = Rectf(float(c) / 128.f, 0, 1.f / 128.f, 0.25f);
        impl.m_CharacterRects.push_back(info);
    }
    f.Awake(kAwakeCreated);
}
