#pragma once

#include <memory>
#include "Runtime/Math/Color.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/RendererAnimationBinding.h"
#include "Runtime/Sprites/Sprite.h"

// What a 2D collider on the same game object needs to follow a sliced or tiled
// sprite renderer's shape; sent with "OnSpriteTilingPropertyChange".
class SpriteTilingProperty
{
public:
    Vector4f border = Vector4f(0, 0, 0, 0); // local units
    Vector2f pivot = Vector2f(0, 0);
    Vector2f spriteSize = Vector2f(0, 0);
    Vector2f newSize = Vector2f(0, 0);
    int32_t drawMode = 0;
    bool adaptive = false;
    float adaptiveModeThreshold = 0.0f;
};

// Draws one sprite on its game object, tinted and optionally mirrored, in the
// sprite's own mesh (Simple) or a sliced or tiled mesh of a requested size.
class SpriteRenderer : public Renderer
{
    VR_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
public:
    SpriteRenderer(MemLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    // A new component: the one default material and Simple mode.
    void ResetForNewComponent(int32_t defaultMaterial);

    int32_t GetSpriteID() const { return m_Sprite; }
    Sprite* GetSprite() const;
    void SetSprite(int32_t spriteID);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlip(bool x, bool y);
    int GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    bool WasSpriteAssigned() const { return m_WasSpriteAssigned; }

    AABB GetLocalBounds(int drawMode) const;
    void RefreshRenderData(bool drawModeChanged);
    SpriteTilingProperty GetTilingProperty() const;
    SpriteRenderData* GetActiveRenderData();
    const SpriteRenderData& GetSlicedRenderData() const { return *m_SlicedRenderData; }
    bool PrepareRenderData(bool checkOnly);
    // The render data a render node of this frame draws; null (after the
    // warning when the material list is to blame) when there is nothing to draw.
    SpriteRenderData* GetRenderDataForNode();
    void OnSpriteDestroyed();

private:
    void UpdateSpriteProperties();
    void RelinkSprite();
    void AdjustScaleForDrawMode();
    void NotifyTilingChange();
    void ReplaceSlicedRenderData();

    int32_t m_Sprite = 0;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_FlipX = false;
    bool m_FlipY = false;
    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_SpriteNode;
    std::unique_ptr<SpriteRenderData> m_SlicedRenderData;
    Vector2f m_Size = Vector2f(1, 1);
    int32_t m_DrawMode = 0;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    int32_t m_PreviousDrawMode = 0;
    bool m_WasSpriteAssigned = false;
    bool m_InSlicedList = true;
};

// Every sprite renderer's sliced render data, for the pass that drops all
// device buffers at once.
namespace SlicedRenderDataList
{
    void Insert(SpriteRenderData& data);
    void Remove(SpriteRenderData& data);
    size_t Count();
    void InvalidateAll();
}

// The sprite renderer's animation binding: object curves on "m_Sprite" switch the sprite.
class SpriteRendererAnimationBinding : public ObjectReferenceAnimationBinding
{
public:
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const override;

protected:
    const TypeRecord* GetReferencedType() const override;
};

// Made and handed to the animation module once (nothing without one); freed by the unregistering.
void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
