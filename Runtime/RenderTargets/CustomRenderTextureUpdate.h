#pragma once

// The planning half of custom render textures: update zones turned into the
// per-zone arrays and draw batches the update material reads, the order in
// which textures that read each other are updated, and when a texture is due.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector.h"

struct CustomRenderTextureUpdateZone
{
    Vector3f center = Vector3f(0.5f, 0.5f, 0.5f);
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    float rotation = 0.0f;
    int pass = -1; // -1: the texture's own pass
    bool needSwap = false; // the twin is refreshed before this zone
};

// Zones sharing one pass, drawn in one call of 6 vertices a zone.
struct CustomRenderTextureZoneBatch
{
    int pass = 0;
    int firstZone = 0;
    int zoneCount = 0;
    bool needSwap = false;
};

struct CustomRenderTextureZoneArrays
{
    enum { kMaxZonesPerBatch = 16 };
    std::vector<Vector4f> centers; // (x, y, z, 0)
    std::vector<Vector4f> sizesAndRotations; // (x, y, z, rotation)
    std::vector<float> primitiveIDs;
    std::vector<CustomRenderTextureZoneBatch> batches;
};

struct CustomRenderTextureZoneSpace
{
    int width = 0, height = 0, volumeDepth = 1;
    bool pixelSpace = false;
    bool wrap = false;
    int texturePass = 0;
};

// Without zones one zone covers the texture. With wrapping, a zone whose
// circle crosses an edge is repeated one texture across that edge (and across
// a touched corner); the copies keep the zone's primitive id.
void BuildCustomRenderTextureZones(const std::vector<CustomRenderTextureUpdateZone>& zones, const CustomRenderTextureZoneSpace& space,
    CustomRenderTextureZoneArrays& out);

// The 3D slices [first, last) the zones cover (all without zones).
void GetCustomRenderTextureSliceRange(const std::vector<CustomRenderTextureUpdateZone>& zones, const CustomRenderTextureZoneSpace& space,
    int& first, int& last);

struct CustomRenderTextureReads
{
    int32_t instanceID = 0;
    std::vector<int32_t> reads; // the custom render textures its materials sample
};

// Update order: textures reading nothing first, then each after the textures
// it reads (unless they read each other); textures the rules leave unordered
// keep their given order, and a cycle through three or more keeps it too.
std::vector<int32_t> SortCustomRenderTexturesByDependencies(const std::vector<CustomRenderTextureReads>& textures);

// When a texture that updates repeatedly is due: its time since the last
// update grows each frame and an update resets it.
struct CustomRenderTextureUpdateTimer
{
    float period = 0.0f;
    float sinceUpdate = 0.0f;

    void Advance(float deltaTime) { sinceUpdate += deltaTime; }
    // True (and the time reset) when the period has passed.
    bool TakeUpdate();
};

// The manager's once-a-frame guard: true when the frame's work should run.
struct CustomRenderTextureFrameGuard
{
    int32_t lastFrame = -1;
    bool Begin(int32_t frame, bool force);
};
