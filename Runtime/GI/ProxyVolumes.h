#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class GfxDevice;
class Texture3D;
class Transform;

// One light-probe proxy volume: a box over a renderer hierarchy sampled on a
// grid into a 3D texture of probe coefficients.
struct ProxyVolume
{
    enum BoxMode { kBoxAutomaticLocal = 0, kBoxAutomaticWorld = 1, kBoxCustom = 2 };

    int boxMode = kBoxAutomaticLocal;
    int resolutionMode = 0; // 0 automatic, else custom
    int refreshMode = 0;    // 1 every frame, else on demand
    int customResolution[3] = { 1, 1, 1 };
    float probeDensity = 1.0f;
    Vector3f customSize = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f customCenter;
    Transform* transform = nullptr;
    bool noWidening = false;

    // Kept by the manager.
    Vector3f boxCenter, boxSize = Vector3f(1, 1, 1);
    int resolution[3] = { 1, 1, 1 };
    Texture3D* textures[2] = { nullptr, nullptr };
    int current = -1;
    bool dirty = true;
    int index = -1;
    int refills = 0;
};

struct ProxyVolumeRecord
{
    int32_t textureID = 0;
    int32_t textureValue = 1;
    Vector3f boxCenter;
    Vector3f boxSize;
    Matrix4x4f worldToObject = Matrix4x4f::identity;
    bool local = false;
};

// The renderer types whose devices have the coefficient textures.
bool ProxyVolumesSupported(const GfxDevice& device);
// A grid dimension for an automatic resolution: size × density, to the nearer
// of the power of two at or above it and its half (the larger on a tie), below 2 → 1.
int ProxyVolumeAutomaticResolution(float size, float density);
int ProxyVolumeCustomResolution(int value);

class ProxyVolumeManager
{
public:
    ~ProxyVolumeManager();
    void Register(ProxyVolume& volume);
    void Unregister(ProxyVolume& volume);
    // Once per frame before the cameras render: refreshes what needs it and rebuilds the records.
    void Update();
    const std::vector<ProxyVolumeRecord>& Records() const { return m_Records; }
    bool IsEnabled() const { return m_Enabled; }
    // Every volume refreshed on demand is filled again.
    void MarkOnDemandVolumesDirty();

private:
    void Refresh(ProxyVolume& volume);
    void Fill(ProxyVolume& volume, Texture3D& texture);

    std::vector<ProxyVolume*> m_Volumes;
    std::vector<ProxyVolumeRecord> m_Records;
    bool m_Enabled = false;
};

ProxyVolumeManager& GetProxyVolumeManager();
