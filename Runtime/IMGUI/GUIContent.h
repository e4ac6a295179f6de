#pragma once

#include <cstdint>
#include <string>

// The engine's copy of a script GUIContent: text, tooltip and an image (texture instance ID, 0 none).
struct GUIContentRecord
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;

    void Clear()
    {
        text.clear();
        tooltip.clear();
        image = 0;
    }
};
