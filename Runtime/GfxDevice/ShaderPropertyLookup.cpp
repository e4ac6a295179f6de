/*
 * Resolves a shader parameter name to its value, texture or buffer handle and reports where it was
 * found. The name's kind bits can mark a built-in, whose remaining bits are a slot in the device's
 * tables; with a device given, those are tried before the sheets. Otherwise the draw's sheet hides
 * the globals, and a miss yields zeros, a default texture or handle 0. Found values are pointers
 * into the device's or sheet's own storage, not copies.
 */
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderNames/BuiltinParamNames.h"

namespace
{
// Sixteen floats, enough for a missing matrix to read as zeros.
const float kZeroValue[16] = {};
uint32_t gDefaultTextures[8] = {};

struct SheetHit
{
    const ShaderPropertySheet* sheet;
    int index;
    int32_t source;
};

// The sheet first, then the globals.
SheetHit FindInSheets(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name, int kind)
{
    const ShaderPropertySheet* sources[2] = { sheet, globals };
    for (int s = 0; s < 2; ++s)
    {
        const int i = sources[s] ? sources[s]->FindPropertyIndex(name, kind) : -1;
        if (i >= 0)
            return { sources[s], i, s == 0 ? kPropertyFromSheet : kPropertyFromGlobals };
    }
    return { nullptr, -1, kPropertyMissing };
}
} // namespace

PropertyLookup LookupValueProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int kind, const GfxDevice* device)
{
    // A built-in array (the eight vertex lights, the shadow offsets, split
    // spheres and matrices) lies in consecutive slots from its first one.
    const int kindBits = name & kPropertyKindMask;
    // A built-in vector name asked for as a matrix falls through to the sheets, as does a built-in
    // matrix name asked for as another kind.
    if (device && kindBits == kPropertyBuiltinVector && kind != kSheetMatrix)
    {
        const int slot = name & ~kPropertyKindMask;
        // The offset field carries the slot here, not a byte offset, and the count is never below
        // one.
        return { &device->GetBuiltinParamValues().vectors[slot], slot, std::max(GetBuiltinVectorArraySize(slot), 1), kPropertyFromBuiltin };
    }
    if (device && kindBits == kPropertyBuiltinMatrix && kind == kSheetMatrix)
    {
        const int slot = name & ~kPropertyKindMask;
        return { device->GetBuiltinParamValues().matrices[slot].m_Data, slot, std::max(GetBuiltinMatrixArraySize(slot), 1), kPropertyFromBuiltin };
    }
    const SheetHit hit = FindInSheets(sheet, globals, name, kind);
    if (hit.sheet)
    {
        const int32_t offset = int32_t(hit.sheet->GetValueOffset(hit.index));
        return { hit.sheet->GetValueBytes() + offset, offset, hit.sheet->GetArraySize(hit.index), hit.source };
    }
    return { kZeroValue, -1, 1, kPropertyMissing };
}

uint32_t GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 8 ? gDefaultTextures[dimension] : 0;
}

void SetDefaultTextureID(int dimension, uint32_t id)
{
    if (dimension >= 0 && dimension < 8)
        gDefaultTextures[dimension] = id;
}

namespace
{
// The device's record of a built-in texture name, when it holds a texture of
// the requested dimension (1: any).
bool FindBuiltinTextureRecord(const GfxDevice* device, int32_t name, int dimension, TextureLookup& out)
{
    // Minus one is refused before its bits could pass for a kind and a slot.
    if (device == nullptr || name == -1 || (name & kPropertyKindMask) != kPropertyBuiltinTexture)
        return false;
    const int slot = name & ~kPropertyKindMask;
    const BuiltinTextureValue& t = device->GetBuiltinParamValues().textures[slot];
    // The first word is the texture id, zero when unset, and the second its dimension.
    if (t.words[0] == 0 || (dimension != 1 && t.words[1] != dimension))
        return false;
    out = { t.words[0], dimension == 1 ? t.words[1] : dimension, slot, kPropertyFromBuiltin };
    return true;
}
} // namespace

TextureLookup LookupTextureProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int dimension, const GfxDevice* device)
{
    TextureLookup found;
    if (FindBuiltinTextureRecord(device, name, dimension, found))
        return found;
    const ShaderPropertySheet* sources[2] = { sheet, globals };
    for (int s = 0; s < 2; ++s)
    {
        const int i = sources[s] != nullptr ? sources[s]->FindPropertyIndex(name, kSheetTexture) : -1;
        if (i < 0)
            continue;
        const int32_t offset = int32_t(sources[s]->GetValueOffset(i));
        const SheetTextureEntry* e = sources[s]->TextureEntryAt(offset);
        // A texture of the wrong dimension is treated like an unset one. The entry's default name
        // is then tried before the globals, so a sheet whose default resolves hides a real texture
        // set globally.
        if (e->textureID != 0 && (dimension == 1 || e->dimension == dimension))
            return { e->textureID, e->dimension, offset, s == 0 ? kPropertyFromSheet : kPropertyFromGlobals };
        // An unset property reads its shader's default texture ("white", "bump", ...).
        if (FindBuiltinTextureRecord(device, e->defaultTextureName, dimension, found))
            return found;
    }
    // This is 0 when no default was set for the dimension.
    return { int32_t(GetDefaultTextureID(dimension)), dimension, -1, kPropertyMissing };
}

BufferLookup LookupBufferProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name)
{
    // A handle of 0 stored in the sheet still counts as found and hides the globals.
    const SheetHit hit = FindInSheets(sheet, globals, name, kSheetBuffer);
    if (!hit.sheet)
        return { 0, -1, kPropertyMissing };
    const int32_t offset = int32_t(hit.sheet->GetValueOffset(hit.index));
    int32_t handle;
    std::memcpy(&handle, hit.sheet->GetValueBytes() + offset, 4);
    return { handle, offset, hit.source };
}
