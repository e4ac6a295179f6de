#pragma once

// How the device finds a program parameter's value: the draw's sheet, then
// the global sheet, then the device's built-in values.

#include <cstdint>

#include "Runtime/ShaderNames/ShaderPropertySheet.h"

class GfxDevice;

enum PropertySource
{
    kPropertyFromSheet = 0,
    kPropertyFromGlobals = 1,
    kPropertyFromBuiltin = 2,
    kPropertyMissing = 4,
};

struct PropertyLookup
{
    const void* data;
    int32_t offset;
    int32_t count;
    int32_t source;
};

// A missing value answers one zero element.
PropertyLookup LookupValueProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int kind, const GfxDevice* device);

struct TextureLookup
{
    int32_t textureID;
    int32_t dimension;
    int32_t offset;
    int32_t source;
};
// A built-in name's device record first; then the sheet and the globals,
// where an entry without a texture of the dimension (1: any) reads its
// default name's record ("white"); the dimension's default when found nowhere.
TextureLookup LookupTextureProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
    int32_t name, int dimension, const GfxDevice* device);

struct BufferLookup
{
    int32_t handle;
    int32_t offset;
    int32_t source;
};
BufferLookup LookupBufferProperty(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals, int32_t name);

// Default texture id of a texture dimension (1 any, 2 2D, 3 3D, 4 cube, ...).
uint32_t GetDefaultTextureID(int dimension);
void SetDefaultTextureID(int dimension, uint32_t id);
