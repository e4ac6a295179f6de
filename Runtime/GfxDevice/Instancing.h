#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/SubsystemStandIns.h"

class GfxDevice;
class GpuProgramParamLayout;

enum InstancedPropertyType
{
    kInstancedNone = 0, // read outside the instancing buffers
    kInstancedFloat = 1,
    kInstancedVector = 2,
    kInstancedMatrix = 3,
};

struct InstancedProperty
{
    int32_t name;
    int32_t type;
};

struct InstancingLayout
{
    int32_t maxInstances = 0;
    uint8_t hasObjectToWorld = 0;
    uint8_t hasWorldToObject = 0;
    uint8_t hasLODFade = 0;
    uint8_t hasSpriteFlip = 0;
    uint8_t hasSpriteColor = 0;
    const ShaderPropertySheet* defaultSheet = nullptr;
    std::vector<InstancedProperty> properties;
    int32_t propertyCount = 0;
    int32_t bytesPerInstance = 0;
};

struct InstanceItem
{
    uint32_t node;
    int32_t subMesh;
};

// A run of items whose per-instance values are read the same way.
struct InstanceDataRun
{
    uint32_t first, count, firstSlot;
};

// A run of items drawn with one call.
struct InstanceDrawRun
{
    uint32_t first, count, firstSlot;
    uint8_t newDrawState;
};

void BuildInstancingLayout(InstancingLayout& layout, const GpuProgramParamLayout* const programs[6]);
void ResetInstancingLayout(InstancingLayout& layout);
bool CanInstanceWithProperties(const InstancingLayout& layout, const ShaderPropertySheet* sheet);
// A new sheet with every per-instance array of n elements; one reference.
ShaderPropertySheet* CreateInstanceSheet(const InstancingLayout& layout, int n);
void FillInstanceValues(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t firstSlot,
    const InstanceItem* items, uint32_t count, const RenderNode* nodes);

// Splits items into data runs and draw runs; `sprites` compares sprites instead of submeshes.
void SplitInstanceRuns(const InstancingLayout& layout, const InstanceItem* items, uint32_t count, const RenderNode* nodes,
    bool sprites, std::vector<InstanceDataRun>& dataRuns, std::vector<InstanceDrawRun>& drawRuns);

void DrawInstancedMeshNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNode* nodes,
    const InstanceItem* items, uint32_t count, uint32_t channelMask);
void DrawInstancedSpriteNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNode* nodes,
    const InstanceItem* items, uint32_t count, uint32_t channelMask);
// A node run handed to a batch draw callback: drawn instanced (mesh or sprite
// nodes) when its `RenderNodePass` carries an instancing layout; false, with
// nothing drawn, when it carries none.
bool DrawInstancedNodeRun(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeSubMeshPair* run, size_t count, const void* pass,
    bool sprites);
void DrawInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& arrays,
    const MeshDrawBuffers& mesh, uint32_t channelMask);

// Quantised LOD fade as the instancing arrays carry it.
float QuantizeLODFade(float fade);

// The instancing names' ids.
struct InstancingNames
{
    int32_t drawCallInfo, baseInstanceID, objectToWorld, worldToObject, lodFade, spriteColor, spriteFlip;
};
const InstancingNames& GetInstancingNames();

// Start-up of instanced drawing: the names, and the support flag that follows
// the capabilities once they are known. Shutdown removes the callback.
void InitializeInstancing();
void CleanupInstancing();
// What the render loops read to decide whether to instance at all.
bool IsInstancingSupported();
