#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector.h"

class SharedMeshData;
class SharedMeshRenderingData;
class Texture2D;
class SpriteRenderer;

enum SpriteMeshType
{
    kSpriteMeshTypeFullRect = 0,
    kSpriteMeshTypeTight = 1,
};

// The mesh a sprite draws and the rule that gives its texture coordinates.
// `meshData` and `renderingData` are counted and shared with the render thread.
struct SpriteRenderData
{
    explicit SpriteRenderData(MemLabel label);
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    bool IsPacked() const { return (settingsRaw & 1u) != 0; }
    bool IsRectanglePacked() const { return (settingsRaw & 2u) != 0; }
    uint32_t GetPackingRotation() const { return (settingsRaw >> 2) & 0xFu; }
    uint32_t GetMeshType() const { return (settingsRaw >> 6) & 1u; }
    void SetMeshType(uint32_t type) { settingsRaw = (settingsRaw & ~(1u << 6)) | ((type & 1u) << 6); }
    void SetPacking(bool packed, bool rectangle, uint32_t rotation)
    {
        settingsRaw = (settingsRaw & ~0x3Fu) | (packed ? 1u : 0u) | (rectangle ? 2u : 0u) | ((rotation & 0xFu) << 2);
    }

    // The mesh, made this data's own first when another holder shares it.
    SharedMeshData& GetMeshForWrite();
    const SharedMeshData& GetMesh() const { return *meshData; }
    // Positions (local units) and 16-bit indices as one triangle sub-mesh with a zero box.
    bool SetMesh(const Vector3f* positions, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // The four-vertex quad of a full-rectangle sprite.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // Texture coordinates of every vertex from its position (see uvTransform).
    void UpdateUVs(int textureWidth, int textureHeight, const Rectf& rect, const Vector2f& pivot);
    // Fresh rendering data in place of one the render thread may still hold.
    void RenewRenderingData();
    // The device buffers rebuilt from the mesh when an upload is pending
    // (nothing without a device: the upload stays pending). A mesh that
    // cannot be drawn gets no buffers.
    void UploadGPUData();

    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Rectf textureRect;
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(-1, -1);
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    uint32_t settingsRaw = 0;
    SharedMeshData* meshData;
    SharedMeshRenderingData* renderingData;
    uint8_t uvsDirty = 1;
    uint8_t uploadPending = 1;
    MemLabel label;
};

// Exactly one sub-mesh, and every index names a vertex: what a sprite needs
// to be uploaded and drawn.
bool IsDrawableSpriteMesh(const SharedMeshData& mesh);

// A node a drawer of a sprite links into the sprite's user list.
struct SpriteUserNode
{
    SpriteUserNode* prev = nullptr;
    SpriteUserNode* next = nullptr;
    SpriteRenderer* owner = nullptr;
    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

// A rectangle of a 2D texture drawn as a small mesh.
class Sprite : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Sprite, NamedObject)
public:
    Sprite(MemLabel label, ObjectCreationMode mode);
    ~Sprite() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void CleanupBeforeDestroy() override;

    // Fills a new sprite; `pixelsToUnits` ≤ 0 keeps the current value.
    void Create(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int meshType, const Vector4f& border,
        bool isPolygon, float pixelsToUnits, float detail);

    AABB GetBounds(const Vector2f& offset = Vector2f(0, 0), bool flipX = false, bool flipY = false) const;
    bool IsRenderDataReady() const;
    void PrepareRenderData();

    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    Texture2D* GetTexture() const;

    void AddUser(SpriteUserNode& node);
    int CountUsers() const;

private:
    Rectf m_Rect;
    Vector2f m_Offset = Vector2f(0, 0);
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    Vector2f m_Pivot = Vector2f(0, 0);
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteUserNode m_Users; // sentinel of the circular user list
};

// The texture-coordinate and margin helpers of scripts and the UI.
namespace SpriteDataUtility
{
    Vector4f GetOuterUV(const Sprite& sprite);
    Vector4f GetInnerUV(const Sprite& sprite);
    Vector4f GetPadding(const Sprite& sprite);
    Vector2f GetMinSize(const Sprite& sprite);
}

// The vertex colour of a sprite draw: linear colour space takes the colour's
// red, green and blue through the sRGB curve.
ColorRGBA32 SpriteVertexColor(const ColorRGBAf& color);

// Registers the sprite and the sprite renderer.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gSpriteClasses;
