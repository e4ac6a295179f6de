// Mesh effects: components beside a graphic that rewrite its fresh geometry
// (a shadow copy, four outline copies, positions into the second UV set).
#include "scripts/ui/graphics/UIMeshEffects.h"

#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
namespace
{
ScriptClassRef s_BaseMeshEffect(kUiAssembly, kUiNamespace, "BaseMeshEffect");
ScriptMethodRef s_EffectsModifyMesh(s_BaseMeshEffect, "ModifyMesh", 1);
ScriptMethodRef s_EffectsMarkGeometryDirty(GraphicClass(), "MarkGeometryDirty", 0);

// The reference points into the list's own storage. Take it again after a ListAdd, because a list
// that grows may move its elements to a new buffer.
UIVertex& VertexAt(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<UIVertex*>(ScriptRuntime::ListElementAddress(list, i)); }

float ClampOffset(float v) { return Mathf::Clamp(v, -600.0f, 600.0f); }
} // namespace

Graphic* BaseMeshEffect::get_effectGraphic()
{
    // A null cache triggers the lookup again, so a search that found nothing is repeated on the
    // next call, and callers must allow for a null result.
    if (!m_CachedGraphic) m_CachedGraphic = static_cast<Graphic*>(GetComponentOf(this, GraphicClass().Get()));
    return m_CachedGraphic;
}

void BaseMeshEffect::MarkGraphic()
{
    if (Graphic* g = get_effectGraphic()) CallSlot<void>(s_EffectsMarkGeometryDirty, g);
}

void BaseMeshEffect::ModifyMeshLegacy(Object* mesh)
{
    // The helper copies the mesh data out first, which is why WriteToMesh can later clear and
    // refill the same mesh.
    VertexHelper* vh = VertexHelper::NewFromMesh(mesh);
    struct Release
    {
        VertexHelper* vh;
        // Runs after WriteToMesh has used the streams, and also when ModifyMesh or WriteToMesh
        // throws, so the borrowed lists go back to their pool.
        ~Release() { vh->ReleaseStreams(); }
    } release{vh};
    // ModifyMesh is abstract on the base class, so the call goes through the slot to reach the
    // override of the actual effect.
    CallSlot<void>(s_EffectsModifyMesh, this, vh);
    vh->WriteToMesh(mesh);
}

void Shadow::Constructor()
{
    m_ShadowColor = {0, 0, 0, 0.5f};
    m_ShadowOffset = {1, -1};
    m_MultiplyVertexAlpha = true;
}

void Shadow::set_shadowColor(Color c)
{
    // There is no comparison here, so setting the same colour again still dirties the graphic,
    // unlike set_shadowOffset.
    m_ShadowColor = c;
    MarkGraphic();
}

void Shadow::set_shadowOffset(Vector2 v)
{
    // Clamping comes before the comparison: with 600 stored, setting 900 clamps to 600, counts as
    // no change and leaves the graphic alone.
    const Vector2 clamped{ClampOffset(v.x), ClampOffset(v.y)};
    if (clamped == m_ShadowOffset) return;
    m_ShadowOffset = clamped;
    MarkGraphic();
}

void Shadow::set_multiplyVertexAlpha(bool v)
{
    m_MultiplyVertexAlpha = v;
    MarkGraphic();
}

void AppendShadowCopies(ScriptRuntime::ListObject* verts, Color32 color, int32_t start, int32_t end, float dx, float dy, bool multiplyAlpha)
{
    for (int32_t i = start; i < end; ++i)
    {
        // A copy by value, since ListAdd may move the storage that a reference would point into.
        UIVertex original = VertexAt(verts, i);
        ScriptRuntime::ListAdd(verts, &original);
        // Looked up only after the ListAdd, for the same reason. The shadow keeps the earlier
        // slot, so its triangle is drawn first and lies beneath the original.
        UIVertex& shadow = VertexAt(verts, i);
        shadow.position.x += dx;
        shadow.position.y += dy;
        Color32 c = color;
        // Integer scaling that rounds down: shadow alpha 128 on a vertex with alpha 127 gives
        // 16256 / 255 = 63. A vertex alpha of 255 leaves the shadow alpha as it was.
        if (multiplyAlpha) c.a = uint8_t(int32_t(c.a) * int32_t(original.color.a) / 255);
        shadow.color = c;
    }
}

void Shadow::AppendShadowCopies(ScriptRuntime::ListObject* verts, Color32 color, int32_t start, int32_t end, float dx, float dy)
{
    // The UI:: prefix is needed because the member of the same name hides the free function.
    UI::AppendShadowCopies(verts, color, start, end, dx, dy, m_MultiplyVertexAlpha);
}

// Shared frame of Shadow and Outline: flatten the geometry into one list, let passes grow it, then
// replace the streams with the result. CopyToTriangleList must come before ClearStreams, which
// empties its source. The uv2 and uv3 streams are not part of the conversion, so they come back as
// zeros.
template <class Passes> void RewriteWithCopies(UiComponentBase* effect, VertexHelper* vh, Passes passes)
{
    if (!effect->Live()) return;
    BorrowedList verts(EngineClass("UIVertex").Get());
    vh->CopyToTriangleList(verts.get());
    // The count is read before passes adds anything, so it stands for the original vertices only.
    passes(verts.get(), verts.Count());
    vh->ClearStreams();
    vh->AppendTriangleList(verts.get());
}

void Shadow::ModifyMesh(VertexHelper* vh)
{
    RewriteWithCopies(this, vh, [this](ScriptRuntime::ListObject* verts, int32_t n) {
        AppendShadowCopies(verts, Color32::FromColor(m_ShadowColor), 0, n, m_ShadowOffset.x, m_ShadowOffset.y);
    });
}

void Outline::ModifyMesh(VertexHelper* vh)
{
    RewriteWithCopies(this, vh, [this](ScriptRuntime::ListObject* verts, int32_t n) {
        const Color32 c = Color32::FromColor(m_ShadowColor);
        const float x = m_ShadowOffset.x, y = m_ShadowOffset.y;
        const float offsets[4][2] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}};
        // Each pass shadows the originals that the pass before it appended, so the offsets don't
        // add up. With n = 6 the passes cover 0-5, 6-11, 12-17 and 18-23, and the untouched
        // originals end at 24-29, drawn last.
        for (int32_t pass = 0; pass < 4; ++pass) AppendShadowCopies(verts, c, pass * n, (pass + 1) * n, offsets[pass][0], offsets[pass][1]);
    });
}

void PositionAsUV1::ModifyMesh(VertexHelper* vh)
{
    UIVertex v{};
    for (int32_t i = 0; i < vh->get_streamVertexCount(); ++i)
    {
        vh->ReadVertex(v, i);
        // The position is stored in local units, not scaled to 0..1: a vertex at (50, -20) gets
        // uv1 (50, -20). The other channels are written back as they were read.
        v.uv1 = {v.position.x, v.position.y};
        vh->WriteVertex(v, i);
    }
}

void DefineMeshEffects(ScriptRuntime::ModuleBuilder& m)
{
    using B = BaseMeshEffect;
    m.DefineClass<B>(kUiNamespace, "BaseMeshEffect")
        .Parent<UiComponentBase>()
        .Abstract()
        .Implements("VororEngine.UI.IMeshModifier")
        .Field("m_CachedGraphic", &B::m_CachedGraphic, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&B::get_effectGraphic>("get_effectGraphic")
        .Method<&B::OnEnable>("OnEnable").Override()
        .Method<&B::OnDisable>("OnDisable").Override()
        .Method<&B::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override()
        .Method<&B::ModifyMeshLegacy>("ModifyMeshLegacy", {"mesh"}).ParamType(0, "VororEngine.Mesh").Virtual()
        .AbstractMethod("ModifyMesh", "System.Void", {"VororEngine.UI.VertexHelper"});

    using S = Shadow;
    m.DefineClass<S>(kUiNamespace, "Shadow")
        .Parent<B>()
        .Field("m_ShadowColor", &S::m_ShadowColor)
        .Field("m_ShadowOffset", &S::m_ShadowOffset)
        .Field("m_MultiplyVertexAlpha", &S::m_MultiplyVertexAlpha)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::get_shadowColor>("get_shadowColor")
        .Method<&S::set_shadowColor>("set_shadowColor", {"value"})
        .Method<&S::get_shadowOffset>("get_shadowOffset")
        .Method<&S::set_shadowOffset>("set_shadowOffset", {"value"})
        .Method<&S::get_multiplyVertexAlpha>("get_multiplyVertexAlpha")
        .Method<&S::set_multiplyVertexAlpha>("set_multiplyVertexAlpha", {"value"})
        .Method<&S::AppendShadowCopies>("AppendShadowCopies", {"verts", "color", "start", "end", "x", "y"})
        .ParamType(0, "System.Collections.Generic.List`1[VororEngine.UIVertex]")
        .Method<&S::ModifyMesh>("ModifyMesh", {"vh"}).Override();
    // Outline registers Shadow's constructor as its own, so it starts with the same colour, offset
    // and alpha flag.
    m.DefineClass<Outline>(kUiNamespace, "Outline")
        .Parent<S>()
        .Method<&S::Constructor>(".ctor")
        .Method<&Outline::ModifyMesh>("ModifyMesh", {"vh"})
        .Override();
    m.DefineClass<PositionAsUV1>(kUiNamespace, "PositionAsUV1").Parent<B>().Method<&PositionAsUV1::ModifyMesh>("ModifyMesh", {"vh"}).Override();
}
} // namespace VororEngine::UI
