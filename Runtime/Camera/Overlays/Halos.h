#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Camera;
class Light;

// One light's glow, drawn by every camera after its scene.
struct HaloEntry
{
    Vector3f position;
    Vector3f viewPosition;
    ColorRGBA32 color;
    float size = 1;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "24-byte halo vertices");

constexpr int kHaloVertexCount = 21;

class HaloList
{
public:
    // Handle = the last entry's + 1 (1 when empty).
    int32_t Add();
    // An unknown handle changes nothing.
    void Update(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask, float size);
    void Remove(int32_t handle);
    const HaloEntry* Find(int32_t handle) const;
    std::vector<HaloEntry>& Entries() { return m_Entries; }
    bool IsEmpty() const { return m_Entries.empty(); }
    void Clear() { m_Entries.clear(); }

private:
    std::vector<HaloEntry> m_Entries;
};

HaloList& GetHaloList();

// The 21 strip vertices of one halo already placed in view space (or, in
// world-space mode, around its world position facing `cameraPosition`).
void BuildHaloVertices(const HaloEntry& entry, bool worldSpace, const Vector3f& cameraPosition, bool linear, HaloVertex* out);

// Refreshes or drops the light's halo entry; `handle` is the light's (0 = none).
void UpdateLightHalo(Light& light, int32_t& handle);

// Every halo the camera sees, in one triangle-strip draw. False when nothing was drawn.
bool DrawHalos(Camera& camera, const Matrix4x4f& view, bool hasReplacement);
