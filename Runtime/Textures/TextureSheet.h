#pragma once

#include <cstdint>

class Texture;
class ShaderPropertySheet;

// Binds a texture to a property of a sheet: its id and dimension, texel size
// companions, decode vector, and the scale and offset. A null texture clears it.
void SetSheetTextureFromTexture(ShaderPropertySheet& sheet, int32_t name, const Texture* texture, const float scale[2],
    const float offset[2]);
