#pragma once

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"

class Material;
class Transform;

// Renderer type numbers (bits 0 to 5 of the flags word).
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSprite = 3,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticle = 7,
    kRendererTypeCount = 10,
};

// The cached transform record of a renderer: world matrix, then local bounds.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB localAABB;
};

// The component every scene renderer derives from: its materials, sorting,
// static-batch range, and its registration in the renderer scene exactly while
// it is enabled on an active game object.
class Renderer : public Voror::Component, public BaseRenderer
{
    VR_DECLARE_OBJECT_CLASS(Renderer, Voror::Component)
public:
    Renderer(MemLabel label, ObjectCreationMode mode, int rendererType = kRendererUnknown);
    ~Renderer() override;
    // The layer-change handler, the animation bindings, the identity
    // transform's hide flags at shutdown and the hierarchy-change system.
    static void InitializeClass();
    // Makes the identity transform's hidden game object.
    static void PostInitializeClass();
    static void CleanupClass();
    VR_DECLARE_OBJECT_TRANSFERS()
    // Leaves the scene table and the update manager on the main thread.
    void CleanupBeforeDestroy() override;

    // Object and component hooks.
    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // BaseRenderer.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int32_t GetMaterialID(int index) const override { return m_Materials[size_t(index)]; }
    int GetSubsetIndex(int materialIndex) const override;
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }
    void RefreshSceneState() override;

    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    // Brings what the renderer draws up to date before its node is filled
    // outside a camera's culling (a command buffer's draw), where no camera's
    // preparation ran for it this frame: its matrices, and a strip's geometry
    // for the device's current view.
    virtual void PrepareForRender();

    // The renderer's own shader properties, made its own first when shared.
    ShaderPropertySheet& GetPropertySheetForWrite();

    void SetMaterialCount(int count);
    // The renderer's own copy of the material in slot `index` (the default
    // material for an empty slot), made once and stored in the slot, which the
    // list grows to hold; null when there is nothing to copy.
    Material* GetMaterial(int index);
    void SetSharedMaterial(int32_t materialID, int index) { m_Materials[size_t(index)] = materialID; }

    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int32_t order);
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingLayer(int16_t layerValue);
    void UpdateSortingKey();

    void SetStaticBatchInfo(uint16_t first, uint16_t count);
    void ClearStaticBatchInfo();
    void SetStaticBatchRoot(int32_t transformInstanceID) { m_StaticBatchRoot = transformInstanceID; }
    // The space the geometry is in: the static batch root when batched (the
    // identity transform when that root is not loaded), else the own transform.
    Transform* GetTransformForRendering() const;
    Transform* GetTransformPtr() const { return GetTransformForRendering(); }

    void BoundsChanged();
    void SetLocalAABB(const AABB& bounds)
    {
        m_LocalAABB = bounds;
        BoundsChanged();
    }

    // Accessors that bring the renderer's matrices and bounds up to date first.
    const Matrix4x4f& GetWorldMatrix();
    void GetWorldAABB(AABB& out);
    void GetLocalAABB(AABB& out);
    const TransformInfo& GetTransformInfo();

    void UpdateSceneRegistration();
    void AddToScene();
    void RemoveFromScene();
    void UpdateLayerInScene();
    void UpdateLODInScene();

    bool m_Enabled = true;
    bool m_LeftForDestroy = false;

    void LeaveForDestroy();
    int32_t m_UpdateListedFrame = -2; // frame the update manager last listed it as updated
    int32_t m_SortingLayerID = 0;

protected:
    // Most renderers have one material: it lives inline, more go to the heap.
    dynamic_array<int32_t> m_Materials;
    int32_t m_StaticBatchRoot = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;

private:
    void WriteWillRenderObjectBit();
    void WriteCastShadowsToScene();

    TransformInfo m_TransformInfo;
    int32_t m_InlineMaterial = 0;
};

// The hidden transform a statically batched renderer stands in space of when its
// batch root is not loaded.
Transform& GetRendererIdentityTransform();

// The renderer's bounds in the space of its positioning transform; false
// (and the zero box) without a renderer or with empty local bounds.
bool GetRendererBoundsInTransformSpace(GameObject& gameObject, AABB& out);
