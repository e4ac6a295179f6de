/*
 * Fills a binding record from the texture's current state and stores it on a shader property
 * sheet, then sets the scale and offset, which are written for a null texture too.
 */
#include "Runtime/Textures/TextureSheet.h"

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"

void SetSheetTextureFromTexture(ShaderPropertySheet& sheet, int32_t name, const Texture* texture, const float scale[2], const float offset[2])
{
    if (!texture)
        sheet.SetTextureFromRecord(name, nullptr);
    else
    {
        TextureBindingRecord record{};
        record.textureID = int32_t(texture->GetTextureID());
        record.dimension = texture->GetDimension();
        record.usageWord = texture->GetUsageMode();
        float tx, ty;
        texture->GetTexelSize(tx, ty);
        record.texelSize[0] = tx;
        record.texelSize[1] = ty;
        // The last two components recover the size from the texel size: 1/256 gives 256, and a
        // zero texel size gives 0 instead of a division by zero.
        record.texelSize[2] = tx != 0 ? 1.0f / tx : 0.0f;
        record.texelSize[3] = ty != 0 ? 1.0f / ty : 0.0f;
        const bool srgbSampled = texture->GetStoredColorSpace() == 1 && GetActiveColorSpace() == 1;
        GetTextureDecodeValues(texture->GetUsageMode(), srgbSampled, record.hdrDecode);
        sheet.SetTextureFromRecord(name, &record);
    }
    sheet.SetTextureScaleOffset(name, scale, offset);
}
