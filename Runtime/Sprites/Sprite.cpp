/*
 * Builds the small mesh a sprite draws, keeps its texture coordinates in step and uploads it to
 * the device. Create writes the geometry and raises two flags, uvsDirty and uploadPending;
 * PrepareRenderData works them off in that order, because the coordinates live in the vertex data
 * that the upload copies. Mesh and rendering data are reference counted, so a change first
 * replaces what a queued draw still holds. Drawers link nodes into a circular list and are told
 * when the sprite is cleaned up.
 */
#include "Runtime/Sprites/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Sprites/SpriteOutlineMesh.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
    constexpr uint32_t kChannels = (1u << kChannelVertex) | (1u << kChannelTexCoord0);
}

// ---- SpriteRenderData ----

SpriteRenderData::SpriteRenderData(MemLabel label_)
    : meshData(new SharedMeshData(kMemSprites)), renderingData(new SharedMeshRenderingData(kMemSprites)), label(label_)
{
}

SpriteRenderData::~SpriteRenderData()
{
    meshData->Release();
    renderingData->Release();
}

// Copy on write: a count other than 1 means another holder, such as a draw node, still reads the
// mesh. It keeps the old one, and a reference fetched earlier may name that one too.
SharedMeshData& SpriteRenderData::GetMeshForWrite()
{
    if (meshData->RefCount() != 1)
    {
        SharedMeshData* own = new SharedMeshData(*meshData);
        own->m_Label = kMemSprites;
        // Released after the copy, since the other holder could otherwise free the source while it
        // is read.
        meshData->Release();
        meshData = own;
    }
    return *meshData;
}

// With 4 vertices the indices 0 to 3 pass and 4 fails; a sub-mesh without indices passes too.
bool IsDrawableSpriteMesh(const SharedMeshData& mesh)
{
    if (mesh.m_SubMeshes.size() != 1)
        return false;
    const uint32_t vertices = mesh.m_VertexData.GetVertexCount();
    const uint16_t* indices = mesh.GetIndices();
    for (uint32_t i = 0, n = mesh.GetIndexCount(); i < n; ++i)
        if (indices[i] >= vertices)
            return false;
    return true;
}

void SpriteRenderData::UploadGPUData()
{
    GfxDevice* device = GetGfxDevice();
    if (!uploadPending || device == nullptr)
        return;
    // Buffers that a draw node still counts are left as they are; the upload then goes into new
    // rendering data.
    if (renderingData->RefCount() != 1)
        RenewRenderingData();
    SharedMeshData* mesh = meshData;
    mesh->AddRef();
    // Indices past the vertices never reach the device; no node draws such a mesh.
    const bool drawable = IsDrawableSpriteMesh(*mesh);
    const VertexData& v = mesh->m_VertexData;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = v.GetStream(s);
        if (!drawable || v.GetVertexCount() == 0 || stream.channelMask == 0 || v.GetData() == nullptr)
        {
            renderingData->ReleaseVertexBuffer(s);
            continue;
        }
        const GfxBufferDesc desc{ size_t(stream.stride) * v.GetVertexCount(), kGfxBufferVertex, kGfxBufferModeImmutable, int32_t(stream.stride) };
        renderingData->UpdateVertexBuffer(s, desc, v.GetData() + stream.offset, stream.stride, "Sprite-Mesh-VB");
    }
    renderingData->m_VertexFormat = GetMeshVertexFormatManager().GetFormat(v.GetChannels());
    if (!drawable || mesh->m_IndexBuffer.size() < 2)
        renderingData->ReleaseIndexBuffer();
    else
    {
        const GfxBuffer* before = renderingData->m_IndexBuffer;
        const GfxBufferDesc desc{ size_t(mesh->GetIndexCount()) * 2, kGfxBufferIndex, kGfxBufferModeImmutable, 2 };
        renderingData->UpdateIndexBuffer(desc, mesh->GetIndices());
        if (renderingData->m_IndexBuffer != nullptr && renderingData->m_IndexBuffer != before)
            device->SetBufferName(renderingData->m_IndexBuffer, "Sprite-Mesh-IB");
    }
    mesh->Release();
    uploadPending = 0;
}

// Copies both arrays, so the caller may free them. Too many vertices leave the old mesh untouched.
// Indices are not checked here; IsDrawableSpriteMesh does that later.
bool SpriteRenderData::SetMesh(const Vector3f* positions, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    if (vertexCount > kMaxMeshVertices)
        return false;
    SharedMeshData& d = GetMeshForWrite();
    if (!d.m_VertexData.Resize(vertexCount, kChannels, ~kChannels & kChannelMaskAll, kSingleStreamArrangement, kDefaultChannelFormats))
        return false;
    StrideIterator it = d.m_VertexData.MakeStrideIterator(kChannelVertex);
    for (uint32_t i = 0; it.pointer && i < vertexCount; ++i, it.pointer += it.stride)
        std::memcpy(it.pointer, &positions[i], sizeof(Vector3f));
    d.m_IndexBuffer.resize_uninitialized(size_t(indexCount) * 2);
    if (indexCount != 0)
        std::memcpy(d.m_IndexBuffer.data(), indices, size_t(indexCount) * 2);
    SubMesh sub;
    sub.indexCount = indexCount;
    sub.triangleIndexCount = indexCount;
    sub.vertexCount = vertexCount;
    d.m_SubMeshes.assign(1, sub);
    uvsDirty = 1;
    uploadPending = 1;
    return true;
}

// The corners run top left, top right, bottom left, bottom right, and both triangles turn
// clockwise with y up. A 64 by 32 rectangle with offset 0 and 100 pixels per unit reaches 0.32 and
// 0.16 from the origin.
void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    const float w = rect.width * 0.5f, h = rect.height * 0.5f;
    const float s = 1.0f / pixelsToUnits;
    const Vector3f positions[4] = {
        Vector3f((-w - offset.x) * s, (h - offset.y) * s, 0),
        Vector3f((w - offset.x) * s, (h - offset.y) * s, 0),
        Vector3f((-w - offset.x) * s, (-h - offset.y) * s, 0),
        Vector3f((w - offset.x) * s, (-h - offset.y) * s, 0),
    };
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    SetMesh(positions, 4, indices, 6);
    // Leads back from local units to texture pixels: a scale, then the pixel under the local
    // origin. With rect.x 10, width 64 and offset 0, y is 42, and the left corner gives -0.32 *
    // 100 + 42 = 10.
    uvTransform = Vector4f(pixelsToUnits, rect.x + w + offset.x, pixelsToUnits, rect.y + h + offset.y);
}

void SpriteRenderData::UpdateUVs(int textureWidth, int textureHeight, const Rectf& rect, const Vector2f& pivot)
{
    SharedMeshData& d = GetMeshForWrite();
    VertexData& v = d.m_VertexData;
    // A sprite without a texture arrives with size 0. Its flag is cleared too, so the next prepare
    // does not come back here.
    if (textureWidth <= 0 || textureHeight <= 0 || !v.HasChannel(kChannelVertex) || !v.HasChannel(kChannelTexCoord0))
    {
        uvsDirty = 0;
        return;
    }
    const uint32_t rotation = GetPackingRotation();
    if (rotation > 4) // no rule of its own: the coordinates stay as they are
    {
        uvsDirty = 0;
        uploadPending = 1;
        return;
    }
    const float tw = float(textureWidth), th = float(textureHeight);
    // The right and top edges of the covered rectangle in texture pixels.
    const float right = textureRectOffset.x + textureRect.width + (uvTransform.y - rect.width * pivot.x);
    // The bracket turns the pixel under the local origin into the rectangle's lower edge: with
    // rect.y 10, height 64 and pivot 0.5, uvTransform.w is 42 and 42 - 32 = 10. A covered height
    // of 64 puts the top at 74.
    const float top = textureRectOffset.y + textureRect.height + (uvTransform.w - rect.height * pivot.y);
    const float left = (right - textureRect.width) / tw;
    const float bottom = (top - textureRect.height) / th;
    StrideIterator pos = v.MakeStrideIterator(kChannelVertex);
    StrideIterator uv = v.MakeStrideIterator(kChannelTexCoord0);
    for (uint32_t i = 0, n = v.GetVertexCount(); i < n; ++i, pos.pointer += pos.stride, uv.pointer += uv.stride)
    {
        Vector3f p;
        std::memcpy(&p, pos.pointer, sizeof(p));
        // Rotation 4 swaps the axes of the position; 1 and 3 mirror x, 2 and 3 mirror y, and 0
        // changes nothing.
        const bool rotated = rotation == 4;
        const float px = rotated ? p.y : p.x, py = rotated ? p.x : p.y;
        Vector2f t((px * uvTransform.x + uvTransform.y) / tw, (py * uvTransform.z + uvTransform.w) / th);
        // Mirrors inside the covered rectangle, not the whole texture: between edges 0.25 and
        // 0.75, 0.30 becomes 0.70.
        if (rotation == 1 || rotation == 3)
            t.x = left + right / tw - t.x;
        if (rotation == 2 || rotation == 3)
            t.y = bottom + top / th - t.y;
        std::memcpy(uv.pointer, &t, sizeof(t));
    }
    uvsDirty = 0;
    uploadPending = 1;
}

// Raising both flags makes the next PrepareRenderData rebuild coordinates and buffers. Shared data
// is swapped for a new object, while data held here alone just drops its buffers.
void SpriteRenderData::RenewRenderingData()
{
    if (renderingData->RefCount() != 1)
    {
        renderingData->Release();
        renderingData = new SharedMeshRenderingData(kMemSprites);
    }
    else
        renderingData->ReleaseBuffers();
    uvsDirty = 1;
    uploadPending = 1;
}

// ---- Users ----

void SpriteUserNode::Unlink()
{
    // Null links mark a node outside any list, so a second call does nothing. Inside a list
    // neither neighbour is null, because the sentinel closes the circle.
    if (!IsLinked())
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

// ---- Sprite ----

Sprite::Sprite(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_RD(label)
{
    m_Users.prev = m_Users.next = &m_Users;
}

// Detaches the nodes without notifying their owners, so that none keeps a pointer into the
// destroyed sentinel.
Sprite::~Sprite()
{
    while (m_Users.next != &m_Users)
        m_Users.next->Unlink();
}

void Sprite::CleanupBeforeDestroy()
{
    // Every drawer forgets the sprite before it goes.
    while (m_Users.next != &m_Users)
    {
        SpriteUserNode* node = m_Users.next;
        // Unlinked before the callback, so the owner finds its node already free; the head is read
        // again on each turn in case the callback changed the list.
        node->Unlink();
        if (node->owner != nullptr)
            node->owner->OnSpriteDestroyed();
    }
    m_RD.RenewRenderingData();
    Super::CleanupBeforeDestroy();
}

// A node sits in one list at most: unlinking first moves it over from another sprite, and adding
// it twice leaves one entry.
void Sprite::AddUser(SpriteUserNode& node)
{
    node.Unlink();
    node.prev = &m_Users;
    node.next = m_Users.next;
    m_Users.next->prev = &node;
    m_Users.next = &node;
}

int Sprite::CountUsers() const
{
    int n = 0;
    for (const SpriteUserNode* p = m_Users.next; p != &m_Users; p = p->next)
        ++n;
    return n;
}

Texture2D* Sprite::GetTexture() const
{
    return dynamic_object_cast<Texture2D>(Object::IDToPointer(m_RD.texture));
}

void Sprite::Create(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int meshType, const Vector4f& border,
    bool isPolygon, float pixelsToUnits, float detail)
{
    // Both sides need at least 32 pixels: a 200 by 31 rectangle asked to be tight gets a quad,
    // unless it is a polygon.
    bool tight = meshType == kSpriteMeshTypeTight && rect.width >= 32.0f && rect.height >= 32.0f;
    const SharedTextureData* image = texture.GetImageData();
    tight = tight && image != nullptr && image->HasPixels();

    m_Rect = rect;
    m_Pivot = pivot;
    // The pivot relative to the centre in pixels, width * (pivot - 0.5): width 64 and pivot 0.25
    // give -16.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.x + rect.width * 0.5f), (rect.y + rect.height * pivot.y) - (rect.y + rect.height * 0.5f));
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture.GetInstanceID();

    bool madeTight = false;
    if (tight || isPolygon)
    {
        const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        SpriteOutlineMeshData outline;
        const SpriteRect r{ rect.x, rect.y, rect.width, rect.height };
        // The steps stop at the first failure; SetMesh comes last, so the mesh is not touched
        // before a non-empty outline exists.
        if (!pixels.empty() && texture.GetPixels32(0, pixels.data(), pixels.size()) &&
            GenerateSpriteOutlineMesh(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, r, m_Offset, extrude, isPolygon, m_PixelsToUnits,
                detail, outline) &&
            !outline.indices.empty() && m_RD.SetMesh(outline.positions.data(), uint32_t(outline.positions.size()), outline.indices.data(),
                                            uint32_t(outline.indices.size())))
        {
            madeTight = true;
            m_RD.uvTransform = Vector4f(m_PixelsToUnits, rect.x + rect.width * 0.5f + m_Offset.x, m_PixelsToUnits, rect.y + rect.height * 0.5f + m_Offset.y);
            m_RD.textureRect = Rectf(outline.bounds[0] + rect.x, outline.bounds[1] + rect.y, outline.bounds[2], outline.bounds[3]);
        }
        m_RD.SetMeshType(1);
    }
    if (!madeTight)
    {
        m_RD.GenerateQuadMesh(rect, m_Offset, m_PixelsToUnits);
        m_RD.textureRect = rect;
        // An attempted outline has already recorded type 1, even if the quad replaced it;
        // otherwise the requested type is kept, though the mesh is a quad.
        if (!(tight || isPolygon))
            m_RD.SetMeshType(uint32_t(meshType) & 1u);
    }
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    m_RD.uvsDirty = 1;
    m_RD.uploadPending = 1;
}

// Taken from the whole rectangle, so a tight outline does not shrink it. Flips mirror about the
// local origin after the offset is added: 0 to 0.64 becomes -0.64 to 0. The z extent keeps the box
// from being flat.
AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    float left = -0.5f * m_Rect.width / ppu - m_Offset.x / ppu + offset.x;
    float right = 0.5f * m_Rect.width / ppu - m_Offset.x / ppu + offset.x;
    float bottom = -0.5f * m_Rect.height / ppu - m_Offset.y / ppu + offset.y;
    float top = 0.5f * m_Rect.height / ppu - m_Offset.y / ppu + offset.y;
    if (flipX)
    {
        const float l = left;
        left = -right;
        right = -l;
    }
    if (flipY)
    {
        const float b = bottom;
        bottom = -top;
        top = -b;
    }
    return AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0), Vector3f(std::fabs(right - left) * 0.5f, std::fabs(top - bottom) * 0.5f, 0.1f));
}

bool Sprite::IsRenderDataReady() const
{
    return m_RD.renderingData != nullptr && m_RD.uvsDirty == 0 && m_RD.uploadPending == 0;
}

void Sprite::PrepareRenderData()
{
    if (m_RD.uvsDirty)
    {
        const Texture2D* texture = GetTexture();
        m_RD.UpdateUVs(texture ? texture->GetDataWidth() : 0, texture ? texture->GetDataHeight() : 0, m_Rect, m_Pivot);
    }
    m_RD.UploadGPUData();
}

// ---- Utilities ----

namespace SpriteDataUtility
{
    namespace
    {
        bool TexelSize(const Sprite& sprite, float& x, float& y)
        {
            const Texture2D* texture = sprite.GetTexture();
            if (texture == nullptr)
                return false;
            texture->GetTexelSize(x, y);
            return true;
        }
    }

    Vector4f GetOuterUV(const Sprite& sprite)
    {
        float sx, sy;
        if (!TexelSize(sprite, sx, sy))
            return Vector4f(0, 0, 1, 1);
        const Rectf& tr = sprite.GetRenderData().textureRect;
        return Vector4f(tr.x * sx, tr.y * sy, (tr.x + tr.width) * sx, (tr.y + tr.height) * sy);
    }

    // Borders count from the full rectangle while textureRect may be trimmed, so the trimmed
    // margin comes off each border. With width 64, textureRectOffset.x 4 and covered width 54, a
    // left border of 10 moves in by 6 and a right one by 4.
    Vector4f GetInnerUV(const Sprite& sprite)
    {
        float sx, sy;
        if (!TexelSize(sprite, sx, sy))
            return Vector4f(0, 0, 1, 1);
        const Rectf& tr = sprite.GetRenderData().textureRect;
        const Vector2f& to = sprite.GetRenderData().textureRectOffset;
        const Rectf& r = sprite.GetRect();
        const Vector4f& b = sprite.GetBorder();
        return Vector4f((tr.x + b.x - to.x) * sx, (tr.y + b.y - to.y) * sy, (tr.x + tr.width - (b.z - (r.width - (to.x + tr.width)))) * sx,
            (tr.y + tr.height - (b.w - (r.height - (to.y + tr.height)))) * sy);
    }

    // Trimmed pixels in the order left, bottom, right, top: width 64, offset 4 and covered width
    // 54 give 4 left and 6 right.
    Vector4f GetPadding(const Sprite& sprite)
    {
        const Rectf& tr = sprite.GetRenderData().textureRect;
        const Vector2f& to = sprite.GetRenderData().textureRectOffset;
        const Rectf& r = sprite.GetRect();
        return Vector4f(to.x, to.y, r.width - (to.x + tr.width), r.height - (to.y + tr.height));
    }

    Vector2f GetMinSize(const Sprite& sprite)
    {
        const Vector4f& b = sprite.GetBorder();
        return Vector2f(b.x + b.z, b.y + b.w);
    }
}

// Converted as floats before rounding to 8 bits; alpha is not a colour and passes unchanged.
ColorRGBA32 SpriteVertexColor(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != 1)
        return ToColorRGBA32(color);
    return ToColorRGBA32(ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a));
}
