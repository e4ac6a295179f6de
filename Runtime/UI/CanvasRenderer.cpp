/*
 * Keeps what one UI element draws and copies it into its canvas's instructions when it has
 * changed. Setters store a value and set dirty bits, which also enters the renderer in the canvas
 * manager's dirty set. SyncToInstructions later turns those bits into writes to the main and pop
 * instructions and marks the canvas's batches dirty. Structural changes such as reparenting mark
 * the canvas's instruction list dirty instead, and AttachInstruction ties the renderer to its
 * entries. The canvas owns the instructions; m_Main and m_Pop only refer to them and must be
 * detached before the renderer goes away.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"

namespace UI
{
namespace
{
    enum
    {
        kTextureFormatAlpha8 = 1
    };

    void LogRefusal(const char* text, const Object* context)
    {
        DebugLogMessage(text, 0, "", 0, kLogModeError, context ? context->GetInstanceID() : 0);
    }

    // Whether a submesh can be drawn from a canvas: its indices inside the
    // index data and inside its own vertex range, which lies inside the mesh
    // and fits one draw call.
    bool IsDrawableSubMesh(const SharedMeshData& data, const SubMesh& s, const char*& why)
    {
        const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
        if (s.vertexCount > kMaxDrawCallVertices)
        {
            why = "Canvas item refused: a submesh of more than 65535 vertices cannot be drawn with 16-bit indices.";
            return false;
        }
        // The subtractions are unsigned, so each start is tested before it is subtracted. With 100
        // vertices, a submesh of 20 that starts at 90 is refused because 20 exceeds 10. An odd
        // byte offset cannot address 16-bit indices.
        if (s.firstVertex > vertexCount || s.vertexCount > vertexCount - s.firstVertex || (s.firstByte & 1) != 0 ||
            s.firstByte / 2 > data.GetIndexCount() || s.indexCount > data.GetIndexCount() - s.firstByte / 2)
        {
            why = "Canvas item refused: its submesh lies outside the mesh's vertices or indices.";
            return false;
        }
        const uint16_t* indices = data.GetIndices() + s.firstByte / 2;
        // The geometry job subtracts firstVertex from each index without testing it, so a stray
        // index would point into another element's vertices. For firstVertex 4 and four vertices,
        // the indices 4 to 7 pass.
        for (uint32_t i = 0; i < s.indexCount; ++i)
            if (indices[i] < s.firstVertex || indices[i] - s.firstVertex >= s.vertexCount)
            {
                why = "Canvas item refused: its indices lie outside its submesh.";
                return false;
            }
        return true;
    }
}

CanvasRenderer::~CanvasRenderer()
{
    // Covers a renderer whose reference was not already given back by Clear in
    // CleanupBeforeDestroy.
    if (m_Mesh)
        m_Mesh->Release();
}

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

VR_DEFINE_OBJECT_TRANSFERS(CanvasRenderer)

Canvas* CanvasRenderer::FindCanvas(GameObject& gameObject)
{
    // The walk starts at the object itself, so a canvas on the same object wins over one further
    // up.
    for (Transform* t = gameObject.GetTransformPtr(); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Canvas* c = go->QueryComponent<Canvas>())
                return c;
    return nullptr;
}

void CanvasRenderer::MarkDirty(uint16_t flags)
{
    // Bits add up until SyncToInstructions clears them, so several setters in a row cost one
    // synchronisation.
    m_DirtyFlags |= flags;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(*this);
}

void CanvasRenderer::LeaveDirtySet()
{
    // The renderer is removed under its current m_Canvas. This therefore has to be called before
    // m_Canvas changes, or the entry would be looked for under the wrong canvas.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
}

void CanvasRenderer::MarkCanvasesUpTo(Canvas* canvas)
{
    // The mark climbs through canvases that have no instructions and stops after the first that
    // has some. Canvases above that one are not disturbed.
    for (Canvas* c = canvas; c != nullptr; c = c->GetParentCanvas())
    {
        const bool hadInstructions = !c->GetInstructions().empty();
        c->MarkDirty(kCanvasDirtyInstructions);
        if (hadInstructions)
            break;
    }
}

// ---- Setters ----

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_Mesh)
    {
        m_Mesh->Release();
        m_Mesh = nullptr;
    }
    m_SubMeshes.clear();
    m_LocalBounds = MinMaxAABB();
    if (mesh)
    {
        // The shared data is referenced, not copied. This reference is released by the next
        // SetMesh or by the destructor.
        m_Mesh = mesh->AcquireSharedMeshData();
        const AABB& b = mesh->GetLocalAABB();
        m_LocalBounds = MinMaxAABB(b.GetMin(), b.GetMax());
        const uint32_t count = uint32_t(m_Mesh->m_SubMeshes.size());
        if (count > kMaxSubDraws)
        {
            char text[256];
            std::snprintf(text, sizeof(text), "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                int(kMaxSubDraws));
            DebugLogMessage(text, 0, "", 0, kLogModeWarning, mesh->GetInstanceID());
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const SubMesh& s = m_Mesh->m_SubMeshes[std::min(i, count - 1)];
            SubMeshRange r{ s.firstByte, s.indexCount, s.firstVertex, s.vertexCount };
            const char* why = nullptr;
            if (!IsDrawableSubMesh(*m_Mesh, s, why))
            {
                LogRefusal(why, mesh);
                // A refused submesh keeps its place as an empty range, so the submeshes after it
                // still match their materials by index. MakeDrawItem drops the empty one.
                r = SubMeshRange();
            }
            m_SubMeshes.push_back(r);
        }
    }
    // Also reached with a null mesh, so that the old mesh leaves the instruction and the canvas's
    // totals.
    MarkDirty(0x825);
}

void CanvasRenderer::SetMaterialCount(int n)
{
    // A negative count is taken as 0. Added slots hold id 0, which stands for no material.
    n = std::max(n, 0);
    if (size_t(n) == m_Materials.size())
        return;
    m_Materials.resize(size_t(n), 0);
    MarkDirty(0x808);
}

void CanvasRenderer::SetPopMaterialCount(int n)
{
    n = std::max(n, 0);
    if (size_t(n) == m_PopMaterials.size())
        return;
    m_PopMaterials.resize(size_t(n), 0);
    MarkDirty(0x808);
}

namespace
{
    bool StoreMaterial(std::vector<int32_t>& slots, Material* material, int index)
    {
        // Slots are not created here, so SetMaterialCount or SetPopMaterialCount has to make room
        // first.
        if (index < 0 || size_t(index) >= slots.size())
        {
            DebugLogMessage("Failed setting material. Index is out of bounds.", 0, "", 0, kLogModeError, 0);
            return false;
        }
        // Instance ids are stored instead of pointers, so a material destroyed later does not
        // leave a dangling pointer behind.
        const int32_t id = material ? material->GetInstanceID() : 0;
        const bool changed = slots[size_t(index)] != id;
        slots[size_t(index)] = id;
        return changed;
    }
}

void CanvasRenderer::SetMaterial(Material* material, int index)
{
    if (StoreMaterial(m_Materials, material, index))
        MarkDirty(0x808);
}

void CanvasRenderer::SetPopMaterial(Material* material, int index)
{
    if (StoreMaterial(m_PopMaterials, material, index))
        MarkDirty(0x808);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const int32_t id = texture ? int32_t(texture->GetTextureID()) : 0;
    bool alpha8 = false;
    Vector4f texel(0, 0, 0, 0);
    if (texture)
    {
        float tx = 0, ty = 0;
        texture->GetTexelSize(tx, ty);
        texel = Vector4f(tx, ty, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        if (Texture2D* t2 = dynamic_object_cast<Texture2D>(texture))
            alpha8 = t2->GetTextureFormat() == kTextureFormatAlpha8;
    }
    const bool changed = id != m_Texture || alpha8 != m_Alpha8;
    m_Texture = id;
    m_TexelSize = texel;
    m_Alpha8 = alpha8;
    if (changed)
        MarkDirty(0x808);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture ? int32_t(texture->GetTextureID()) : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    MarkDirty(0x808);
}

void CanvasRenderer::SetColor(const Vector4f& color)
{
    m_Color = color;
    MarkDirty(0x840);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(0xa00);
}

void CanvasRenderer::EnableRectClipping(const Vector4f& rect)
{
    // DisableRectClipping leaves m_ClipRect as it was, so the flag is tested as well. Enabling the
    // same rectangle again still marks the renderer.
    if (m_RectClipping && m_ClipRect == rect)
        return;
    m_RectClipping = true;
    m_ClipRect = rect;
    MarkDirty(0x810);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClipping)
        return;
    m_RectClipping = false;
    MarkDirty(0x810);
}

void CanvasRenderer::SetHasPopInstruction(bool v)
{
    if (v == m_HasPopInstruction)
        return;
    m_HasPopInstruction = v;
    // The pop instruction is an extra entry in the canvas's list, so the list itself is out of
    // date and not just this renderer's values.
    if (m_Canvas)
        m_Canvas->MarkDirty(kCanvasDirtyInstructions);
}

void CanvasRenderer::Clear()
{
    // Drops the mesh through SetMesh, which releases the reference. Culling, rectangle clipping
    // and m_HasPopInstruction are not reset by Clear.
    SetMesh(nullptr);
    if (!(m_Color == Vector4f(1, 1, 1, 1)))
        m_Color = Vector4f(1, 1, 1, 1);
    m_Materials.clear();
    m_PopMaterials.clear();
    m_Texture = 0;
    m_AlphaTexture = 0;
    m_Alpha8 = false;
    m_TexelSize = Vector4f(0, 0, 0, 0);
    MarkDirty(0xc6d);
}

// ---- Component ----

void CanvasRenderer::Awake(int awakeMode)
{
    Super::Awake(awakeMode);
    GameObject* go = GetGameObjectPtr();
    const bool active = go && go->IsActive();
    // A renderer that is already attached keeps its canvas and its place in the list. An inactive
    // one finds its canvas once it wakes up active.
    if (active && (awakeMode & 1) == 0 && !m_Main.IsAttached())
    {
        Canvas* canvas = FindCanvas(*go);
        if (canvas != m_Canvas)
            LeaveDirtySet();
        m_Canvas = canvas;
        MarkCanvasesUpTo(canvas);
    }
    if (active && (awakeMode & 8) && m_Main.canvas)
        m_Main.canvas->MarkDirty(kCanvasDirtyInstructions);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Main.canvas)
        m_Main.canvas->MarkDirty(kCanvasDirtyInstructions);
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    // The order matters. The job reads the instructions, so it ends first, and then both entries
    // are detached. Clear marks the renderer dirty, which enters it in the manager's set again, so
    // LeaveDirtySet comes after it or the manager would keep a destroyed renderer.
    if (m_Main.canvas)
        m_Main.canvas->WaitForBatches();
    DetachInstruction(m_Main);
    DetachInstruction(m_Pop);
    Clear();
    LeaveDirtySet();
    m_Canvas = nullptr;
    Super::CleanupBeforeDestroy();
}

void CanvasRenderer::WillDestroyComponent()
{
    LeaveDirtySet();
    m_Canvas = nullptr;
}

void CanvasRenderer::DetachInstruction(InstructionRef& ref)
{
    Canvas* canvas = ref.canvas;
    if (canvas == nullptr)
        return;
    // The batch job may be reading this instruction and its mesh.
    canvas->WaitForBatches();
    canvas->InstructionAt(ref.index).ReleaseMesh();
    canvas->ClearSlot(ref.slot);
    // Reset comes last, as the index and the slot are needed by the two calls before it. The
    // canvas is kept in a local for the same reason.
    ref.Reset();
    canvas->MarkDirty(kCanvasDirtyAll);
}

void CanvasRenderer::AttachInstruction(Canvas& canvas, Which which)
{
    if (&canvas != m_Canvas)
    {
        LeaveDirtySet();
        m_Canvas = &canvas;
    }
    InstructionRef& ref = which == kMain ? m_Main : m_Pop;
    canvas.AppendInstruction(&ref);
    // Counting starts from zero for the new entry, so the next UpdateGeometryCounts adds the full
    // size to the canvas's totals instead of a difference.
    m_VertexCount = 0;
    m_IndexCount = 0;
    MarkDirty(0xbff);
}

// ---- Synchronisation ----

void CanvasRenderer::UpdateGeometryCounts()
{
    int vertices = 0, indices = 0;
    if (!m_Cull)
    {
        // The same limit as in SyncOne, so submeshes beyond kMaxSubDraws take no room in the
        // buffers.
        for (size_t i = 0; i < m_SubMeshes.size() && i < kMaxSubDraws; ++i)
        {
            vertices += int(m_SubMeshes[i].vertexCount);
            indices += int(m_SubMeshes[i].indexCount);
        }
        if (m_HasPopInstruction)
        {
            // The pop instruction draws the same mesh a second time and needs its own vertices and
            // indices.
            vertices *= 2;
            indices *= 2;
        }
    }
    // Only the difference is passed on. Going from 4 vertices and 6 indices to 8 and 12 adds 4 and
    // 6, and culling the element then takes 8 and 12 away. The totals size the buffers in
    // GenerateBatches.
    if (Canvas* c = m_Main.canvas)
        c->AddTotals(vertices - m_VertexCount, indices - m_IndexCount);
    m_VertexCount = vertices;
    m_IndexCount = indices;
}

void CanvasRenderer::SyncOne(UIInstruction& in, uint16_t f, bool pop, bool& markCanvas)
{
    // Matrix, canvas bounds and clipping changes rebuild the batches only if this bit came with
    // them. The other steps do so on their own.
    const bool markTransformSteps = (f & kRendererDirtyMarkCanvas) != 0;
    if (f & kRendererDirtyAttached)
        markCanvas = true;
    if (f & kRendererDirtyMatrix)
    {
        Matrix4x4f local = GetGameObject().GetTransform().GetLocalToWorldMatrix();
        // Takes the element from its own space to the canvas's root space, in which the vertices
        // are written and the bounds compared. The pop instruction uses the main instruction's
        // canvas as well.
        MultiplyMatrices3x4(m_Main.canvas->GetRootMatrix(), local, in.matrix);
        markCanvas |= markTransformSteps;
    }
    if (f & kRendererDirtyCull)
    {
        in.cull = m_Cull;
        markCanvas = true;
    }
    if (f & kRendererDirtyMesh)
    {
        // Releasing first is safe even when the mesh is the same one, because the renderer holds a
        // reference of its own.
        in.ReleaseMesh();
        if (m_Mesh)
        {
            m_Mesh->AddRef();
            in.mesh = m_Mesh;
        }
        for (size_t i = 0; i < kMaxSubDraws; ++i)
            in.subMeshes[i] = i < m_SubMeshes.size() ? m_SubMeshes[i] : SubMeshRange();
        const size_t materials = pop ? m_PopMaterials.size() : m_Materials.size();
        // A sub-draw needs both a submesh and a material: three submeshes with one material give
        // one. The materials step repeats the calculation, since either list can change alone.
        in.subDrawCount = int32_t(std::min({ m_SubMeshes.size(), materials, size_t(kMaxSubDraws) }));
        markCanvas = true;
    }
    if (f & kRendererDirtyLocalBounds)
    {
        in.localBounds = m_LocalBounds;
        markCanvas = true;
    }
    if (f & kRendererDirtyCanvasBounds)
    {
        // Comes after the matrix and local bounds steps, so that it works with their new values.
        in.UpdateCanvasBounds();
        markCanvas |= markTransformSteps;
    }
    if (f & kRendererDirtyClipping)
    {
        in.rectClipping = m_RectClipping;
        in.clipRect = m_ClipRect;
        markCanvas |= markTransformSteps;
    }
    if (f & kRendererDirtyColor)
    {
        in.color = m_Color;
        markCanvas = true;
    }
    if (f & kRendererDirtyGroupAlpha)
    {
        // The walk stops at the canvas's own transform, so groups on the canvas or above it do not
        // enter the element's alpha.
        Transform* stop = m_Main.canvas->GetGameObject().GetTransformPtr();
        in.groupAlpha = GetGroupAlphaBetween(GetGameObject().GetTransformPtr(), stop, 1.0f);
        markCanvas = true;
    }
    if (f & kRendererDirtyMaterials)
    {
        const std::vector<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
        for (size_t i = 0; i < kMaxSubDraws; ++i)
            in.materials[i] = i < materials.size() ? materials[i] : 0;
        in.subDrawCount = int32_t(std::min({ m_SubMeshes.size(), materials.size(), size_t(kMaxSubDraws) }));
        in.texture = m_Texture;
        in.alphaTexture = m_AlphaTexture;
        in.texelSize = m_TexelSize;
        in.alpha8 = m_Alpha8;
        markCanvas = true;
    }
}

void CanvasRenderer::SyncToInstructions()
{
    // The bits are kept on an early return, here and for an inactive object, so the changes are
    // applied once the renderer is attached and active again.
    if (!m_Main.IsAttached() || m_DirtyFlags == 0)
        return;
    GameObject* go = GetGameObjectPtr();
    if ((go == nullptr || !go->IsActive()) && !(m_DirtyFlags & kRendererDirtyEvenInactive))
        return;
    const uint16_t f = m_DirtyFlags;
    // Culling and the mesh are what the counts depend on among the synchronised values, so other
    // changes leave the totals alone.
    if (f & (kRendererDirtyCull | kRendererDirtyMesh))
        UpdateGeometryCounts();
    bool markCanvas = false;
    SyncOne(m_Main.canvas->InstructionAt(m_Main.index), f, false, markCanvas);
    if (m_Pop.IsAttached())
        SyncOne(m_Pop.canvas->InstructionAt(m_Pop.index), f, true, markCanvas);
    if (markCanvas)
        m_Main.canvas->MarkDirty(kCanvasDirtyBatches);
    // Cleared after both instructions are written, because the pop instruction needs the same bits
    // as the main one.
    m_DirtyFlags = 0;
}

// ---- Messages ----

void CanvasRenderer::OnTransformChanged(uint32_t flags)
{
    GameObject* go = GetGameObjectPtr();
    if (!(flags & 0x80) && (go == nullptr || !go->IsActive()))
        return;
    if (m_CanvasMoved)
    {
        // The flag serves for one message. When the canvas itself moved, the short path below
        // replaces the rest of the handling.
        m_CanvasMoved = false;
        if ((flags & 0x10) && !(m_Canvas && m_Canvas->GetRenderMode() != kRenderModeWorld && m_Canvas->IsPixelPerfect()))
        {
            MarkDirty(0x13);
            return;
        }
    }
    // Stays true while a plain update of the renderer's own values is enough. It is cleared when
    // the canvas's instruction list has been marked dirty instead.
    bool sync = true;
    if (flags & 0x80)
    {
        Canvas* canvas = go ? FindCanvas(*go) : nullptr;
        // Done before m_Canvas is replaced further down, since LeaveDirtySet looks under the old
        // canvas.
        if (canvas != m_Canvas)
            LeaveDirtySet();
        if (canvas == nullptr)
        {
            if (m_Main.canvas)
                m_Main.canvas->MarkDirty(kCanvasDirtyInstructions);
            // No canvas was found above the object. While the renderer is still attached, its old
            // canvas has been marked, and there is no point in updating an entry that is about to
            // go.
            sync = !m_Main.IsAttached();
        }
        else
        {
            canvas->MarkDirty(kCanvasDirtyInstructions);
            // After a move between canvases both lists are wrong: the new one lacks the element
            // and the old one still has it.
            if (m_Main.canvas && m_Main.canvas != canvas)
                m_Main.canvas->MarkDirty(kCanvasDirtyInstructions);
            MarkCanvasesUpTo(canvas->GetParentCanvas());
            sync = false;
        }
        m_Canvas = canvas;
    }
    if ((flags & 0x200) && m_Main.canvas)
    {
        m_Main.canvas->MarkDirty(kCanvasDirtyInstructions);
        sync = false;
    }
    if ((flags & 0xB) && m_Canvas && m_Canvas->GetRenderMode() != kRenderModeWorld && m_Canvas->IsPixelPerfect() && go)
        go->SendMessage(kOnRectTransformDimensionsChange);
    if (sync)
        MarkDirty(0x813);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(0x880);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The parent canvases are marked while m_Canvas is still known. It is then forgotten, and
    // Awake, OnTransformChanged or AttachInstruction sets it again.
    if (m_Canvas)
        MarkCanvasesUpTo(m_Canvas->GetParentCanvas());
    LeaveDirtySet();
    m_Canvas = nullptr;
}

void CanvasRenderer::InitializeClass()
{
    MessageHandler& h = GetMessageHandler();
    h.RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) {
            static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(uint32_t(data->value.intValue));
        },
        kOnTransformChanged.parameterClass);
    h.RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasGroupChanged,
        [](Object* receiver, int, MessageData*) { static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged(); }, nullptr);
    h.RegisterMessageCallback(TypeOf<CanvasRenderer>(), kOnCanvasHierarchyChanged,
        [](Object* receiver, int, MessageData*) { static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged(); }, nullptr);
}
} // namespace UI
