/*
 * Keeps a renderer's mesh, bounds and material properties in step with its sprite, draw mode, size
 * and flips. The stored m_Sprite ID is resolved into m_CachedSprite by RelinkSprite, and
 * RefreshRenderData then works from that pointer, so a sprite change runs UpdateSpriteProperties,
 * RelinkSprite and RefreshRenderData in this order. Draw mode 0 draws the sprite's own render
 * data; other modes draw a mesh generated into m_SlicedRenderData, which the renderer owns and
 * which is also entered in a global list. The stored form and the animation binding for swapping
 * sprites follow at the end.
 */
#include "Runtime/Sprites/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteTiling.h"
#include "Runtime/Textures/Texture2D.h"

// ---- Sliced render data list ----

namespace
{
    // The list holds plain pointers and owns nothing, so an entry has to be removed before its
    // render data is freed.
    std::vector<SpriteRenderData*>& SlicedList()
    {
        static std::vector<SpriteRenderData*> s_List;
        return s_List;
    }
}

namespace SlicedRenderDataList
{
    void Insert(SpriteRenderData& data)
    {
        std::vector<SpriteRenderData*>& list = SlicedList();
        if (std::find(list.begin(), list.end(), &data) != list.end())
        {
            LogWarning("Attempt to insert 9Slice RenderData twice");
            return;
        }
        list.push_back(&data);
    }

    // Fills the gap with the last entry, so order is not kept: removing A from A, B, C leaves C,
    // B. Data that is not in the list is ignored.
    void Remove(SpriteRenderData& data)
    {
        std::vector<SpriteRenderData*>& list = SlicedList();
        auto it = std::find(list.begin(), list.end(), &data);
        if (it == list.end())
            return;
        *it = list.back();
        list.pop_back();
    }

    size_t Count()
    {
        return SlicedList().size();
    }

    // Walks the live list, so RenewRenderingData must not insert or remove entries while this loop
    // runs.
    void InvalidateAll()
    {
        for (SpriteRenderData* data : SlicedList())
            data->RenewRenderingData();
    }
}

// ---- SpriteRenderer ----

SpriteRenderer::SpriteRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSprite), m_SlicedRenderData(new SpriteRenderData(label))
{
    // Clears the two-bit shadow casting field and the receive bit, leaving the other renderer
    // flags as the base class set them.
    m_RendererFlags &= ~((3u << kCastShadowsShift) | kReceiveShadowsBit);
    m_LocalAABB = AABB::zero;
    // The node is the link a sprite holds to its user, so the owner is set before RelinkSprite can
    // hand the node to a sprite.
    m_SpriteNode.owner = this;
    SlicedRenderDataList::Insert(*m_SlicedRenderData);
}

SpriteRenderer::~SpriteRenderer()
{
    m_SpriteNode.Unlink();
    // The list is main-thread state: left in the clean-up unless that never ran.
    if (m_InSlicedList)
        SlicedRenderDataList::Remove(*m_SlicedRenderData);
}

// Undoes the links to shared state while the object is still whole. Clearing m_InSlicedList tells
// the destructor that the list no longer needs touching; the second Unlink there then meets a node
// that is already unlinked.
void SpriteRenderer::CleanupBeforeDestroy()
{
    m_SpriteNode.Unlink();
    m_CachedSprite = nullptr;
    SlicedRenderDataList::Remove(*m_SlicedRenderData);
    m_InSlicedList = false;
    Super::CleanupBeforeDestroy();
}

// Writes the defaults only; mesh and bounds stay as they are until the next refresh. Both draw
// modes are set together so that the next Awake sees no mode change.
void SpriteRenderer::Reset()
{
    Super::Reset();
    m_DrawMode = 0;
    m_PreviousDrawMode = 0;
    m_SpriteTileMode = 0;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1, 1);
}

// Leaves a single material slot and draw mode 0. Leaving another mode goes through
// RefreshRenderData(true), which also adjusts the transform's scale. With a sprite, the size
// becomes its natural one: a rectangle 200 pixels wide at 100 pixels per unit gives 2.
void SpriteRenderer::ResetForNewComponent(int32_t defaultMaterial)
{
    SetMaterialCount(1);
    SetSharedMaterial(defaultMaterial, 0);
    if (m_DrawMode != 0)
    {
        m_DrawMode = 0;
        RefreshRenderData(true);
    }
    if (Sprite* sprite = GetSprite())
        m_Size = Vector2f(sprite->GetRect().width / sprite->GetPixelsToUnits(), sprite->GetRect().height / sprite->GetPixelsToUnits());
}

void SpriteRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    UpdateSpriteProperties();
    RelinkSprite();
    bool drawModeChanged = false;
    if ((awakeMode & 7) == 0)
    {
        // Without a recorded assignment the stored size says nothing about this sprite, so its
        // natural size is used. This has to run before RefreshRenderData, which sets the flag.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = Vector2f(m_CachedSprite->GetRect().width / m_CachedSprite->GetPixelsToUnits(),
                m_CachedSprite->GetRect().height / m_CachedSprite->GetPixelsToUnits());
        // Loaded values bypass SetDrawMode, so a change of mode is found by comparing with the
        // remembered one.
        drawModeChanged = m_PreviousDrawMode != m_DrawMode;
    }
    m_PreviousDrawMode = m_DrawMode;
    RefreshRenderData(drawModeChanged);
}

// Resolves the ID anew on each call and returns null when it doesn't lead to a Sprite. It can
// therefore differ from m_CachedSprite until RelinkSprite has run.
Sprite* SpriteRenderer::GetSprite() const
{
    return dynamic_object_cast<Sprite>(Object::IDToPointer(m_Sprite));
}

void SpriteRenderer::SetSprite(int32_t spriteID)
{
    if (spriteID == m_Sprite)
        return;
    Sprite* next = dynamic_object_cast<Sprite>(Object::IDToPointer(spriteID));
    // Only the step from no sprite to a sprite takes over the natural size; exchanging one sprite
    // for another keeps m_Size. The test needs the old ID, so it comes before the assignment.
    if (GetSprite() == nullptr && next != nullptr)
        m_Size = Vector2f(next->GetRect().width / next->GetPixelsToUnits(), next->GetRect().height / next->GetPixelsToUnits());
    m_Sprite = spriteID;
    UpdateSpriteProperties();
    RelinkSprite();
    RefreshRenderData(false);
}

// Mirroring moves the bounds when the pivot is off centre, so they are recomputed; the mesh itself
// is not rebuilt.
void SpriteRenderer::SetFlip(bool x, bool y)
{
    m_FlipX = x;
    m_FlipY = y;
    SetLocalAABB(GetLocalBounds(m_DrawMode));
}

void SpriteRenderer::SetDrawMode(int mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    RefreshRenderData(true);
}

// In draw mode 0 the size is merely stored for a later switch; in the other modes each call
// generates the mesh again, even for an equal size.
void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    RefreshRenderData(false);
}

// Writes the sprite's texture and texel size into this renderer's own property sheet. Without a
// sprite the sheet keeps its earlier values; a sprite without a texture writes ID 0 and a zero
// vector.
void SpriteRenderer::UpdateSpriteProperties()
{
    Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    static const int32_t s_MainTex = FastPropertyName::IdOfName("_MainTex");
    static const int32_t s_TexelSize = FastPropertyName::IdOfName("_MainTex_TexelSize");
    // Registered with the others; no value of theirs is written here.
    static const int32_t s_AlphaTex [[maybe_unused]] = FastPropertyName::IdOfName("_AlphaTex");
    static const int32_t s_ExternalAlpha [[maybe_unused]] = FastPropertyName::IdOfName("_EnableExternalAlpha");
    ShaderPropertySheet& sheet = GetPropertySheetForWrite();
    float texel[4] = { 0, 0, 0, 0 };
    uint32_t textureID = 0;
    if (Texture2D* texture = sprite->GetTexture())
    {
        textureID = texture->GetUnscaledTextureID();
        texture->GetTexelSize(texel[0], texel[1]);
        texel[2] = float(texture->GetDataWidth());
        texel[3] = float(texture->GetDataHeight());
    }
    sheet.SetTextureWithID(s_MainTex, int32_t(textureID), 2, 0);
    sheet.SetVector(s_TexelSize, texel);
}

// Compares pointers, not IDs, so it also notices when an unchanged ID starts or stops resolving.
// m_Sprite must already hold the new ID, because GetLocalBounds looks the sprite up through it.
void SpriteRenderer::RelinkSprite()
{
    Sprite* sprite = GetSprite();
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    SetLocalAABB(GetLocalBounds(m_DrawMode));
    // The node leaves the old sprite's users before it joins the new one's.
    m_SpriteNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteNode);
}

// Drops the pointer before it can dangle. m_Sprite keeps its ID, so a later RelinkSprite can pick
// up a sprite that resolves again.
void SpriteRenderer::OnSpriteDestroyed()
{
    m_CachedSprite = nullptr;
}

// Draw mode 0 uses the sprite's own bounds; other modes span m_Size around the pivot. Size x 4
// with pivot x 0.25 reaches from -1 to 3, so centre 1 and extent 2; flipped, it reaches from -3 to
// 1, so centre -1. A flip swaps the two edges, hence the absolute values for the extent.
AABB SpriteRenderer::GetLocalBounds(int drawMode) const
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return AABB::zero;
    if (drawMode == 0)
        return sprite->GetBounds(Vector2f(0, 0), m_FlipX, m_FlipY);
    const float sx = m_FlipX ? -1.0f : 1.0f, sy = m_FlipY ? -1.0f : 1.0f;
    const Vector2f& p = sprite->GetPivot();
    const float x0 = sx * m_Size.x * (1.0f - p.x), x1 = -sx * p.x * m_Size.x;
    const float y0 = sy * m_Size.y * (1.0f - p.y), y1 = -sy * p.y * m_Size.y;
    return AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0), Vector3f(std::fabs(x0 - x1) * 0.5f, std::fabs(y0 - y1) * 0.5f, 0.1f));
}

// Scales the transform by old extent over new extent: from 1 to 2, a scale of 1 becomes 0.5.
// m_LocalAABB must still hold the bounds of the old mode here. An axis whose new extent is zero
// keeps its scale, which avoids a division by zero.
void SpriteRenderer::AdjustScaleForDrawMode()
{
    if (GetSprite() == nullptr || !IsFinite(m_LocalAABB))
        return;
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const AABB before = m_LocalAABB;
    const AABB after = GetLocalBounds(m_DrawMode);
    Vector3f scale = transform->GetLocalScale();
    // The drawn world size stays the same across the switch.
    if (after.m_Extent.x != 0.0f)
        scale.x *= before.m_Extent.x / after.m_Extent.x;
    if (after.m_Extent.y != 0.0f)
        scale.y *= before.m_Extent.y / after.m_Extent.y;
    transform->SetLocalScale(scale);
}

// The old data leaves the list before reset frees it; otherwise InvalidateAll would follow a
// dangling pointer. The new object has a new address and must be inserted itself.
void SpriteRenderer::ReplaceSlicedRenderData()
{
    SlicedRenderDataList::Remove(*m_SlicedRenderData);
    m_SlicedRenderData.reset(new SpriteRenderData(GetMemoryLabel()));
    SlicedRenderDataList::Insert(*m_SlicedRenderData);
}

// Brings mesh, bounds and listeners up to date after any change. Without a sprite it swaps a
// filled sliced mesh for an empty one and returns, with neither new bounds nor a message.
void SpriteRenderer::RefreshRenderData(bool drawModeChanged)
{
    if (m_CachedSprite == nullptr)
    {
        m_WasSpriteAssigned = false;
        if (m_SlicedRenderData->GetMesh().m_VertexData.GetVertexCount() != 0)
            ReplaceSlicedRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    // Has to come before SetLocalAABB below, which overwrites the old bounds it compares with.
    if (drawModeChanged)
        AdjustScaleForDrawMode();
    if (m_DrawMode != 0)
    {
        const Sprite& sprite = *m_CachedSprite;
        SpriteRenderData& sliced = *m_SlicedRenderData;
        // The generated mesh samples the same textures as the sprite, so they are taken over on
        // each rebuild.
        sliced.texture = sprite.GetRenderData().texture;
        sliced.alphaTexture = sprite.GetRenderData().alphaTexture;
        const SpriteTilingProperty tiling = GetTilingProperty();
        SlicedMeshInput in;
        in.border = tiling.border;
        in.pivot = tiling.pivot;
        in.spriteSize = tiling.spriteSize;
        in.newSize = tiling.newSize;
        in.drawMode = m_DrawMode;
        in.adaptive = tiling.adaptive;
        in.adaptiveModeThreshold = tiling.adaptiveModeThreshold;
        in.uvRect = SpriteDataUtility::GetOuterUV(sprite);
        SlicedMesh mesh;
        GenerateSlicedMesh(in, mesh);
        if (sliced.SetMesh(mesh.positions.data(), uint32_t(mesh.positions.size()), mesh.indices.data(), uint32_t(mesh.indices.size())))
        {
            VertexData& v = sliced.GetMeshForWrite().m_VertexData;
            StrideIterator uv = v.MakeStrideIterator(kChannelTexCoord0);
            // The coordinates sit interleaved in the vertex buffer, so they are written one by one
            // at its stride; a null pointer means there is no such channel and skips the loop.
            for (size_t i = 0; uv.pointer && i < mesh.uvs.size(); ++i, uv.pointer += uv.stride)
                std::memcpy(uv.pointer, &mesh.uvs[i], sizeof(Vector2f));
        }
        sliced.RenewRenderingData();
        // The generator wrote the coordinates; only the device buffers are due.
        sliced.uvsDirty = 0;
    }
    SetLocalAABB(GetLocalBounds(m_DrawMode != 0 ? m_DrawMode : 0));
    NotifyTilingChange();
}

// Converts pixels to local units, so a 16-pixel border at 100 pixels per unit becomes 0.16. The
// pivot stays a fraction of the size. Without a cached sprite, only the draw mode is filled in.
SpriteTilingProperty SpriteRenderer::GetTilingProperty() const
{
    SpriteTilingProperty p;
    p.drawMode = m_DrawMode;
    if (const Sprite* sprite = m_CachedSprite)
    {
        const float ppu = sprite->GetPixelsToUnits();
        const Vector4f& b = sprite->GetBorder();
        p.border = Vector4f(b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu);
        p.pivot = sprite->GetPivot();
        p.spriteSize = Vector2f(sprite->GetRect().width / ppu, sprite->GetRect().height / ppu);
        p.newSize = m_Size;
        p.adaptive = m_SpriteTileMode == 1;
        p.adaptiveModeThreshold = m_AdaptiveModeThreshold;
    }
    return p;
}

// Also sends in draw mode 0, so listeners learn that tiling has ended. The property lives on this
// stack frame, so a receiver must not keep its address.
void SpriteRenderer::NotifyTilingChange()
{
    if ((m_DrawMode != 0 && m_CachedSprite == nullptr) || GetGameObjectPtr() == nullptr)
        return;
    SpriteTilingProperty p = GetTilingProperty();
    GetGameObject().SendMessage(kOnSpriteTilingPropertyChange, MessageData::FromObject(&p));
}

// The result stays owned by the sprite or by this renderer. In draw mode 0 it is shared with the
// sprite's other users, so changes to it reach them too; a sliced pointer ends with
// ReplaceSlicedRenderData.
SpriteRenderData* SpriteRenderer::GetActiveRenderData()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    if (m_DrawMode == 0)
        return &m_CachedSprite->GetRenderData();
    return m_SlicedRenderData.get();
}

// With checkOnly it just reports whether drawing could start now. Otherwise it does the
// preparation and returns true, even without a sprite, when the renderer's own data is uploaded
// instead.
bool SpriteRenderer::PrepareRenderData(bool checkOnly)
{
    if (checkOnly)
    {
        if (m_CachedSprite == nullptr)
            return false;
        if (m_DrawMode == 0)
            return m_CachedSprite->IsRenderDataReady();
        const SpriteRenderData& d = *m_SlicedRenderData;
        // Ready means that buffers exist and neither texture coordinates nor an upload are
        // outstanding.
        return d.renderingData != nullptr && d.uvsDirty == 0 && d.uploadPending == 0;
    }
    if (m_CachedSprite != nullptr && m_DrawMode == 0)
        m_CachedSprite->PrepareRenderData();
    else
        m_SlicedRenderData->UploadGPUData();
    return true;
}

// Two or more materials yield a warning and null rather than render data; null also comes back
// when there is no cached sprite.
SpriteRenderData* SpriteRenderer::GetRenderDataForNode()
{
    if (GetMaterialCount() >= 2)
    {
        const char* name = GetGameObjectPtr() ? GetGameObject().GetName() : "";
        DebugLogMessage(FormatString("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.", name)
                            .c_str(),
            0, "", 0, kLogModeWarning, GetInstanceID());
        return nullptr;
    }
    return GetActiveRenderData();
}

// ---- Stored form ----

namespace
{
    // Wraps the bare ID by reference, so reading writes straight into m_Sprite while the stored
    // type is named as a sprite reference.
    struct SpriteReference
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Sprite>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };

    struct StoredColor
    {
        ColorRGBAf& c;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(c.r, "r");
            transfer.Transfer(c.g, "g");
            transfer.Transfer(c.b, "b");
            transfer.Transfer(c.a, "a");
        }
    };

    struct StoredSize
    {
        Vector2f& v;
        static const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };
}

// Field names, order and alignment make up the stored layout, so changing them affects data
// already saved. Reading only fills the fields; Awake afterwards resolves the sprite and rebuilds
// the rest.
template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Older data has no such field: it reads as not assigned.
    if constexpr (TransferFunction::IsReading())
        m_WasSpriteAssigned = false;
    SpriteReference sprite{ m_Sprite };
    transfer.Transfer(sprite, "m_Sprite");
    StoredColor color{ m_Color };
    transfer.Transfer(color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    StoredSize size{ m_Size };
    transfer.Transfer(size, "m_Size", 0x200000);
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", 0x800001);
    transfer.Align();
}

VR_DEFINE_OBJECT_TRANSFERS(SpriteRenderer)

// ---- Animation binding ----

bool SpriteRendererAnimationBinding::GenerateBinding(const char* path, bool isObjectReference, animation::GenericBinding& out) const
{
    // Accepts object reference curves on m_Sprite alone and leaves out untouched for others. With
    // a single property, attribute 0 is enough.
    if (!isObjectReference || path == nullptr || std::strcmp(path, "m_Sprite") != 0)
        return false;
    out.attribute = 0;
    return true;
}

const TypeRecord* SpriteRendererAnimationBinding::GetReferencedType() const
{
    return TypeOf<Sprite>();
}

// Goes through SetSprite, so a curve that repeats the same sprite returns early and rebuilds
// nothing.
void SpriteRendererAnimationBinding::SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const
{
    if (SpriteRenderer* r = dynamic_object_cast<SpriteRenderer>(bound.targetObject))
        r->SetSprite(instanceID);
}

int32_t SpriteRendererAnimationBinding::GetObjectReferenceValue(const BoundCurve& bound) const
{
    const SpriteRenderer* r = dynamic_object_cast<SpriteRenderer>(bound.targetObject);
    return r != nullptr ? r->GetSpriteID() : 0;
}

namespace
{
// Not null exactly while the binding is registered, which makes repeated register and unregister
// calls harmless.
SpriteRendererAnimationBinding* gSpriteBinding = nullptr;
}

void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // Without an animation interface the pointer stays null, so a later call can still register.
    if (animation == nullptr || gSpriteBinding != nullptr)
        return;
    gSpriteBinding = VR_NEW(SpriteRendererAnimationBinding, kMemAnimation)();
    animation->RegisterAnimationBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBinding, gSpriteBinding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    if (gSpriteBinding == nullptr)
        return;
    // Unregisters before the delete, so the animation system isn't left with a freed binding. If
    // the interface is already gone, the object is still freed.
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<SpriteRenderer>(), kSpriteRendererBinding, nullptr);
    DeleteWithLabel(gSpriteBinding, kMemAnimation);
    gSpriteBinding = nullptr;
}
