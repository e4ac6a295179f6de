/*
 * Moves material values between the id-keyed maps of a VororPropertySheet and a shader's
 * ShaderPropertySheet, in both directions. Filling the maps from a sheet or from another set of
 * maps inserts absent names only, so values already held win. Writing to a sheet goes the other
 * way: the maps stay unchanged, and the sheet decides which names are accepted. At static
 * initialisation the code also registers the default bytes for a texture entry read from text.
 */
#include "Runtime/Shaders/Objects/MaterialProperties.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Serialize/TextTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSheet.h"

namespace
{
// A texture entry that a description names by its texture alone keeps the
// fresh entry's tiling of 1, not zeros that draw one texel over the whole.
const bool kTexEnvTextDefault = [] {
    SetTextRecordDefault(VororTexEnv::GetTypeString(), [](dynamic_array<uint8_t>& out) {
        VororTexEnv fresh;
        return WriteValueToBytes(fresh, out, 0);
    });
    return true;
}();
} // namespace

bool VororPropertySheet::AddMissingFromShader(const ShaderPropertySheet& sheet)
{
    bool added = false;
    // Each kind occupies a half-open index range that ends where the next kind's begins. The |=
    // matters: emplace runs for every property, whereas a short-circuiting || would stop inserting
    // after the first addition.
    for (int i = sheet.GetRange(kSheetFloat); i < sheet.GetRange(kSheetFloat + 1); ++i)
        added |= floats.emplace(sheet.GetName(i), sheet.GetFloat(i)).second;
    for (int i = sheet.GetRange(kSheetVector); i < sheet.GetRange(kSheetVector + 1); ++i)
    {
        // Companion vectors are left out, or they would become colour entries of their own.
        if (sheet.GetDescriptor(i) & kSheetDescCompanion)
            continue;
        float v[4];
        sheet.GetVector(i, v);
        added |= colors.emplace(sheet.GetName(i), MaterialColor{ v[0], v[1], v[2], v[3] }).second;
    }
    for (int i = sheet.GetRange(kSheetTexture); i < sheet.GetRange(kSheetTexture + 1); ++i)
    {
        const int32_t name = sheet.GetName(i);
        if (texEnvs.count(name))
            continue;
        // Only the tiling is taken from the sheet; the texture reference stays 0.
        VororTexEnv env;
        const SheetTextureEntry* entry = sheet.TextureEntryAt(int(sheet.GetValueOffset(i)));
        if (entry->scaleOffsetIndex >= 0)
        {
            // The stored index counts from the start of the vector range: with a range starting at
            // 10, index 2 reads vector 12. A value of (2, 2, 0.5, 0) gives scale (2, 2) and offset
            // (0.5, 0). A negative or out-of-range index leaves scale 1 and offset 0.
            const int vectorIndex = sheet.GetRange(kSheetVector) + entry->scaleOffsetIndex;
            if (vectorIndex < sheet.GetRange(kSheetVector + 1))
            {
                float st[4];
                sheet.GetVector(vectorIndex, st);
                env.scale = { st[0], st[1] };
                env.offset = { st[2], st[3] };
            }
        }
        texEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void VororPropertySheet::AssignToSheet(ShaderPropertySheet& sheet) const
{
    // A value lands in the space its property declares.
    auto flagsOf = [&sheet](int index) {
        return (sheet.GetDescriptor(index) & kSheetDescGamma) ? uint32_t(kPropertyFlagGamma) : 0u;
    };
    for (const auto& e : floats)
    {
        // A name the sheet lacks under this kind is skipped, but its value stays in the map.
        const int index = sheet.FindPropertyIndex(e.first, kSheetFloat);
        if (index >= 0)
            sheet.SetFloat(e.first, e.second, flagsOf(index));
    }
    for (const auto& e : colors)
    {
        const int index = sheet.FindPropertyIndex(e.first, kSheetVector);
        if (index >= 0)
        {
            const float v[4] = { e.second.r, e.second.g, e.second.b, e.second.a };
            sheet.SetVector(e.first, v, flagsOf(index));
        }
    }
    for (const auto& e : texEnvs)
        if (sheet.FindPropertyIndex(e.first, kSheetTexture) >= 0)
        {
            // Id 0, or an object that is not a Texture, yields null; the call below is still made,
            // with the entry's scale and offset.
            const Texture* texture = e.second.texture.instanceID
                ? dynamic_cast<const Texture*>(Object::IDToPointer(e.second.texture.instanceID))
                : nullptr;
            const float scale[2] = { e.second.scale.x, e.second.scale.y };
            const float offset[2] = { e.second.offset.x, e.second.offset.y };
            SetSheetTextureFromTexture(sheet, e.first, texture, scale, offset);
        }
}

void VororPropertySheet::AddMissingFrom(const VororPropertySheet& other)
{
    // Merging {5: 2.0, 7: 3.0} into {5: 1.0} gives {5: 1.0, 7: 3.0}.
    for (const auto& e : other.floats)
        floats.emplace(e);
    for (const auto& e : other.colors)
        colors.emplace(e);
    for (const auto& e : other.texEnvs)
        texEnvs.emplace(e);
}
