#pragma once

// Grab passes: a pass that draws nothing but copies what the current camera
// has rendered so far into a temporary texture that later passes sample.
// The default name ("_GrabTexture") is copied at every use; a named texture
// once per camera rendering.

#include <cstdint>
#include <map>
#include "Runtime/Allocator/MemoryLabels.h"
#include <cstddef>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Rect.h"

class Camera;
class RenderTexture;
class ShaderPropertySheet;
struct RenderSurfaceBase;
namespace ShaderFX
{
class Pass;
}

struct GrabPassRecord;

// A render loop's grab textures by name: filled while the loop gathers its
// draws, used when it draws them.
class GrabPassRecordMap
{
public:
    explicit GrabPassRecordMap(MemLabel label) : m_Label(label) {}
    ~GrabPassRecordMap();
    GrabPassRecordMap(const GrabPassRecordMap&) = delete;
    GrabPassRecordMap& operator=(const GrabPassRecordMap&) = delete;

    GrabPassRecord* Find(int32_t name) const;
    void Add(int32_t name, GrabPassRecord* record) { m_Records[name] = record; }
    MemLabel GetLabel() const { return m_Label; }
    size_t GetCount() const { return m_Records.size(); }

private:
    MemLabel m_Label;
    std::map<int32_t, GrabPassRecord*> m_Records;
};

int32_t GetDefaultGrabTextureName();
// The active render texture's full size, else the camera's pixel rectangle.
RectInt GetGrabRectangle(Camera& camera);
RenderTexture* GetGrabPassTexture(Camera& camera, int32_t name, bool isDefaultName, bool copyNow, bool& alreadyGrabbed);
// True when the pass's texture is ready for the loop to fill at draw time.
bool PrepareGrabPass(GrabPassRecordMap& records, const ShaderFX::Pass& pass, Camera& camera);
void ApplyGrabPassDeferred(int32_t name, ShaderPropertySheet& context, GrabPassRecordMap& records);
void ApplyGrabPassImmediate(int32_t name, ShaderPropertySheet& context);
// At the end of every camera's rendering: every grab texture goes back to the pool.
void ReleaseGrabPassTextures();
// At shutdown, after the pool destroyed its textures.
void ForgetGrabPassTextures();
// Copies taken from a render target into grab textures so far.
int GetGrabCopyCount();
