// Renderers of the script API beyond the sprite renderer, thin layers over their engine calls.
#pragma once

#include "scripts/engine/EngineSprites.h"

namespace VororEngine
{
struct TrailRenderer : Renderer
{
    float get_time();
    void set_time(float value);
    float get_startWidth();
    void set_startWidth(float value);
    float get_endWidth();
    void set_endWidth(float value);
};
} // namespace VororEngine
