#pragma once

// Custom render textures: render textures first initialised (from a material,
// a tinted texture or a colour) and then updated by drawing their update zones
// with their material. The manager keeps them, orders them by what they read
// and runs their initialisation and update passes once a frame.

#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/RenderTargets/CustomRenderTextureUpdate.h"
#include "Runtime/RenderTargets/RenderTexture.h"

class Material;
struct DeviceDepthState;

class CustomRenderTexture : public RenderTexture
{
    VR_DECLARE_OBJECT_CLASS(CustomRenderTexture, RenderTexture)
public:
    CustomRenderTexture(MemLabel label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    enum { kInitFromMaterial = 1 };
    enum { kEveryFrame = 1 }; // initialisation mode
    enum { kRealtime = 1 }; // update mode: repeatedly, with a period
    enum { kPixelSpace = 1 };

    int32_t updateMaterial = 0; // instance ids
    int shaderPass = 0;
    int initSource = 0;
    int32_t initMaterial = 0;
    int initMode = 0;
    ColorRGBAf initColor = ColorRGBAf(1, 1, 1, 1);
    int32_t initTexture = 0;
    int updateMode = 0;
    float updatePeriod = 0.0f;
    int zoneSpace = 0;
    uint32_t cubeFaceMask = 0x3F;
    bool doubleBuffered = false;
    bool wrapZones = false;

    void SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones);
    const std::vector<CustomRenderTextureUpdateZone>& GetUpdateZones() const { return m_Zones; }
    RenderTexture* GetDoubleBufferTexture() const { return m_Twin; }
    const std::set<int32_t>& GetReads() const { return m_Reads; }
    const std::set<int32_t>& GetReadBy() const { return m_ReadBy; }

private:
    friend class CustomRenderTextureManager;
    void CleanupBeforeDestroy() override;
    void RebuildZonesIfChanged();
    void CheckTwin();
    CustomRenderTextureZoneSpace ZoneSpace() const;
    // Double-buffered textures draw into their twin.
    RenderTexture* DrawTarget() { return doubleBuffered && m_Twin != nullptr ? m_Twin : this; }

    std::vector<CustomRenderTextureUpdateZone> m_Zones;
    CustomRenderTextureZoneArrays m_Arrays;
    bool m_ZonesChanged = true;
    RenderTexture* m_Twin = nullptr;
    uint32_t m_MaterialHash = 0, m_InitMaterialHash = 0;
    std::set<int32_t> m_Reads, m_ReadBy;
    CustomRenderTextureUpdateTimer m_Timer;
};

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    // Made with the render settings module; hears of every device start.
    static void Create();
    static void Destroy();
    static CustomRenderTextureManager* Get();

    void Add(CustomRenderTexture& texture);
    void Remove(CustomRenderTexture& texture);
    void OnGraphicsReady();
    void Prepare();
    // Once a frame from the player loop (or forced).
    void Update(bool force);
    void UpdateFrame(int32_t frame, float deltaTime, bool force);

    // The textures the last step updated, in update order.
    const std::vector<int32_t>& GetLastUpdated() const { return m_LastUpdated; }
    // The vertex counts of the last step's zone draws.
    const std::vector<int>& GetLastZoneDraws() const { return m_LastZoneDraws; }
    bool IsPrepared() const { return m_Prepared; }
    size_t GetTextureCount() const { return m_All.size(); }

private:
    void CollectDependencies(CustomRenderTexture& texture);
    void SortByDependencies(std::vector<CustomRenderTexture*>& list);
    void Initialize(CustomRenderTexture& texture);
    void UpdateTexture(CustomRenderTexture& texture);
    void DrawInitialization(CustomRenderTexture& texture, RenderTexture* target, int slice);
    void DrawZones(CustomRenderTexture& texture, RenderTexture* target, int slice);
    void SetSliceParameters(Material& material, const CustomRenderTexture& texture, int slice);
    void ForgetTexture(CustomRenderTexture& texture);

    std::vector<CustomRenderTexture*> m_All, m_InitializeOnce, m_InitializeEveryFrame, m_UpdateEveryFrame, m_UpdateOnce,
        m_DependenciesChanged;
    Material* m_BlitMaterial = nullptr;
    int32_t m_BlitMaterialID = 0;
    DeviceDepthState* m_DepthState = nullptr;
    bool m_Prepared = false;
    bool m_UpdateOrderDirty = false;
    int32_t m_Centers, m_SizesAndRotations, m_PrimitiveIDs, m_Parameters, m_Info, m_Self2D, m_Self3D, m_SelfCube;
    CustomRenderTextureFrameGuard m_Frame;
    std::vector<int32_t> m_LastUpdated;
    std::vector<int> m_LastZoneDraws;
};

extern ModuleClassRegistrar gCustomRenderTextureClasses;
