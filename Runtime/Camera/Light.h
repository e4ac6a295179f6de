#pragma once

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SharedLightData.h"

struct ModuleClassRegistrar;
class Light;
class RenderingCommandBuffer;

// The lights that are active and enabled, in the order they joined: a
// circular doubly linked list through the lights themselves, with a sentinel.
class LightList
{
public:
    struct Node
    {
        Node* prev = nullptr;
        Node* next = nullptr;
        Light* light = nullptr;
        LightList* owner = nullptr;
        uint32_t entry = 0; // index into the owner's culling entries
        bool IsLinked() const { return next != nullptr; }
    };

    // What light culling reads of every listed light, kept side by side in
    // list order so that a cull walks one array instead of every light's record.
    struct CullEntry
    {
        const SharedLightData* data;
        Vector4f sphere; // world position, culling radius
        uint32_t cullingMask;
        int32_t type;
        bool cullable; // everything of IsLightCullable but the camera's mask
        bool hasShadows;
    };

    class Iterator
    {
    public:
        explicit Iterator(const Node* n) : m_Node(n) {}
        Light& operator*() const { return *m_Node->light; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_Node != o.m_Node; }

    private:
        const Node* m_Node;
    };

    LightList();
    LightList(const LightList&) = delete;
    LightList& operator=(const LightList&) = delete;
    ~LightList();

    // Unlinks first when the node sits in a list.
    void Append(Node& node);
    static void Unlink(Node& node);
    bool IsEmpty() const { return m_Sentinel.next == &m_Sentinel; }
    int Count() const;
    Iterator begin() const { return Iterator(m_Sentinel.next); }
    Iterator end() const { return Iterator(&m_Sentinel); }
    const std::vector<CullEntry>& GetCullEntries() const { return m_Entries; }
    // Per entry, the active-light record a cull starts from (what it copies
    // of the light), kept apart so that the culling walk stays small.
    const std::vector<ActiveLight>& GetRecordTemplates() const { return m_Records; }
    // Refreshes a listed light's culling entry and record from its data.
    static void UpdateCullEntry(const Node& node, const SharedLightData& data);

private:
    Node m_Sentinel;
    std::vector<CullEntry> m_Entries;
    std::vector<ActiveLight> m_Records;
};

LightList& GetLightList();

// The scene component that lights the world. Culling and the loops never read
// it: they hold counted references to its SharedLightData.
class Light : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Light, Behaviour)
public:
    static constexpr const char* kReferenceTypeString = "PPtr<Light>";

    Light(MemLabel label, ObjectCreationMode mode);
    ~Light() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int deactivateMode) override;
    void SetEnabled(bool enabled) override;

    static void InitializeClass();

    // Copies the record first when anyone else holds it.
    void UnshareLightData();
    void RefreshDerivedData();
    void OnTransformChanged();

    const SharedLightData& GetLightData() const { return *m_LightData; }
    SharedLightData* GetSharedLightData() const { return m_LightData; }
    int GetBakeType() const;
    bool IsInList() const { return m_ListNode.IsLinked(); }

    // Setters: unshare, store, clamp where the field is clamped, refresh.
    void SetType(int type);
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetCookie(int32_t textureInstanceID);
    void SetRenderMode(int mode);
    void SetCullingMask(uint32_t mask);
    void SetShadowType(int type);
    // Clamps to 0..1 and says so when it had to.
    void SetShadowStrength(float strength);
    void SetShadowBias(float bias);
    void SetShadowNormalBias(float bias);
    void SetShadowNearPlane(float nearPlane);
    void SetBakingOutput(const LightBakingOutput& output);
    void SetAreaSize(const Vector2f& size);
    void SetColorTemperature(float kelvin);
    void SetUseColorTemperature(bool use);
    void SetBounceIntensity(float intensity);
    void SetDrawHalo(bool draw);

    enum { kRefreshHaloAndFlare = 0, kRefreshHaloOnly = 1, kRefreshFlareOnly = 2 };
    // Brings the light's halo entry and flare record in line with its state.
    void RefreshHaloAndFlare(int selector);
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // Command buffers run at the light's events; `shadowPassMask` picks the
    // cube faces (1 to 32), cascades (64 to 512) or spot map (1024) of the
    // shadow-pass events they run for.
    void AddCommandBuffer(int event, const RenderingCommandBuffer& buffer, uint32_t shadowPassMask = 0xFFFFFFFFu);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;

    int32_t GetFlareInstanceID() const { return m_Flare; }
    void SetFlareInstanceID(int32_t id);

private:
    bool IsActiveAndEnabled() const;
    void UpdateRegistration();
    void AddToManager();
    void RemoveFromManager();
    void UpdateMatricesFromTransform();
    // Keeps the light list's culling entry in step with the record.
    void SyncCullEntry();

    LightList::Node m_ListNode;
    SharedLightData* m_LightData;
    int32_t m_Flare = 0; // instance ID of the lens flare asset
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

extern ModuleClassRegistrar gLightClasses;
