/*
 * Declares a component that holds an element's geometry, materials, textures, colour and clipping
 * next to two links into canvas instructions, one main and one pop. Script calls store into the
 * private members through the setters, and the inline getters read those members straight back.
 * The canvas works on the same object through the attach, detach and sync calls, so a change to a
 * member matters to both sides. One 16-bit mask records what is dirty, and GetHasMoved reduces
 * part of it to a yes or no.
 */
#pragma once

// Hands one UI element's geometry to its canvas: what scripts set is kept
// here with dirty flags and copied into the canvas's render instructions once
// a frame, before batching.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Bounds.h"
#include "Runtime/Math/Vector.h"
#include "Runtime/UI/CanvasBatching.h"

class Material;
class Mesh;
class Texture;

namespace UI
{
class Canvas;
struct UIInstruction;

// A renderer's link to one of its instructions.
struct InstructionRef
{
    // This pointer alone decides IsAttached; the three numbers below play no part in it.
    Canvas* canvas = nullptr;
    int32_t index = -1;
    int32_t slot = -1;
    int32_t absoluteDepth = -1;
    bool IsAttached() const { return canvas != nullptr; }
    // Assigning a fresh object restores the member initialisers, so canvas becomes null and the
    // numbers become -1. A field added with an initialiser is reset as well.
    void Reset() { *this = InstructionRef(); }
};

// Each value is a bit of its own, so changes combine with OR: matrix and colour together give
// 0x002 | 0x040 = 0x042. The type is 16 bits wide, which leaves 0x1000 to 0x8000 for new flags.
enum CanvasRendererDirty : uint16_t
{
    kRendererDirtyCanvasBounds = 0x001,
    kRendererDirtyMatrix = 0x002,
    kRendererDirtyLocalBounds = 0x004,
    kRendererDirtyMaterials = 0x008,
    kRendererDirtyClipping = 0x010,
    kRendererDirtyMesh = 0x020,
    kRendererDirtyColor = 0x040,
    kRendererDirtyGroupAlpha = 0x080,
    kRendererDirtyAttached = 0x100,
    kRendererDirtyCull = 0x200,
    kRendererDirtyEvenInactive = 0x400,
    kRendererDirtyMarkCanvas = 0x800,
};

class CanvasRenderer : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(CanvasRenderer, Voror::Component)
public:
    CanvasRenderer(MemLabel label, ObjectCreationMode mode) : Voror::Component(label, mode) {}
    ~CanvasRenderer() override;
    VR_DECLARE_OBJECT_TRANSFERS()

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void WillDestroyComponent() override;

    // ---- Setters ----
    // A submesh whose indices leave its own vertex range or the index data,
    // or that has more vertices than one draw call can address, is refused
    // with an error and draws nothing.
    void SetMesh(Mesh* mesh);
    void SetMaterialCount(int n);
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterial(Material* material, int index);
    void SetPopMaterialCount(int n);
    void SetPopMaterial(Material* material, int index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetColor(const Vector4f& color);
    const Vector4f& GetColor() const { return m_Color; }
    // Passes the stored red, green and blue back through SetColor, so an alpha change takes the
    // same path as a full colour change.
    void SetAlpha(float alpha) { SetColor(Vector4f(m_Color.x, m_Color.y, m_Color.z, alpha)); }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const Vector4f& rect);
    void DisableRectClipping();
    void SetHasPopInstruction(bool v);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void Clear();

    // Gives -1 while m_Main holds its defaults, as it does after Reset.
    int GetAbsoluteDepth() const { return m_Main.absoluteDepth; }
    // 0x407 is 0x400 | 0x004 | 0x002 | 0x001: even-inactive, local bounds, matrix and canvas
    // bounds. A colour change alone gives 0x040 & 0x407 = 0, hence false. The literal must follow
    // the enum if those values are renumbered.
    bool GetHasMoved() const { return (m_DirtyFlags & 0x407) != 0; }
    Canvas* GetCanvas() const { return m_Canvas; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetIndexCount() const { return m_IndexCount; }
    const std::vector<SubMeshRange>& GetSubMeshes() const { return m_SubMeshes; }
    InstructionRef& GetMainRef() { return m_Main; }
    InstructionRef& GetPopRef() { return m_Pop; }

    // ---- Canvas side ----
    enum Which
    {
        kMain,
        kPop
    };
    void AttachInstruction(Canvas& canvas, Which which);
    void DetachInstruction(InstructionRef& ref);
    void SyncToInstructions();
    // Sets a separate bool and leaves m_DirtyFlags alone, so this call does not change what
    // GetHasMoved returns.
    void SetCanvasMoved() { m_CanvasMoved = true; }
    static Canvas* FindCanvas(GameObject& gameObject);

    // Message handlers.
    void OnTransformChanged(uint32_t flags);
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();
    static void InitializeClass();

private:
    void MarkDirty(uint16_t flags);
    void LeaveDirtySet();
    void UpdateGeometryCounts();
    void MarkCanvasesUpTo(Canvas* canvas);
    void SyncOne(UIInstruction& instruction, uint16_t flags, bool pop, bool& markCanvas);

    Vector4f m_Color{ 1, 1, 1, 1 };
    SharedMeshData* m_Mesh = nullptr;
    MinMaxAABB m_LocalBounds;
    std::vector<SubMeshRange> m_SubMeshes;
    std::vector<int32_t> m_Materials;
    std::vector<int32_t> m_PopMaterials;
    int32_t m_Texture = 0;
    Vector4f m_TexelSize{ 0, 0, 0, 0 };
    bool m_Alpha8 = false;
    int32_t m_AlphaTexture = 0;
    uint16_t m_DirtyFlags = 0;
    bool m_Cull = false;
    bool m_RectClipping = false;
    Vector4f m_ClipRect{ 0, 0, 0, 0 };
    bool m_HasPopInstruction = false;
    // GetCanvas returns this pointer, which is stored apart from the canvas pointers inside m_Main
    // and m_Pop.
    Canvas* m_Canvas = nullptr;
    int32_t m_VertexCount = 0;
    int32_t m_IndexCount = 0;
    bool m_CanvasMoved = false;
    InstructionRef m_Main;
    InstructionRef m_Pop;
};
} // namespace UI
