// The graphics facts that scripts read through SystemInfo; the graphics
// device fills them once it is up. Before that every fact reads as absent
// and the graphics memory follows the machine's memory.
#pragma once

#include <cstdint>
#include <string>

constexpr int kRenderTextureFormatCount = 26;

struct GraphicsFacts
{
    int32_t memorySizeMB = 0; // 0: derived from the physical memory
    std::string rendererName;
    int32_t shaderLevel = 0;
    int32_t renderTextureCount = 0;
    bool has3DTextures = false;
    bool hasComputeShaders = false;
    int32_t maxTextureSize = 0;
    uint8_t renderTextureFormats[kRenderTextureFormatCount] = {};
};

GraphicsFacts& GetGraphicsFacts();

struct GraphicsCaps;
// The facts of a device's capability record (its memory size aside, which
// the record does not hold). Runs by itself each time a device is made.
void FillGraphicsFacts(const GraphicsCaps& caps, GraphicsFacts& facts);
