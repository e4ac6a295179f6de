// RawImage: any texture, or a region of it, as one quad over the rect.
#include "scripts/ui/widgets/UIWidgets.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
namespace
{
// These slots are looked up on the graphic class by name and argument count, so renaming one there
// means changing the string here too.
ScriptMethodRef s_RawImageMarkGeometryDirty(GraphicClass(), "MarkGeometryDirty", 0);
ScriptMethodRef s_RawImageMarkMaterialDirty(GraphicClass(), "MarkMaterialDirty", 0);
ScriptMethodRef s_DrawTexture(GraphicClass(), "get_drawTexture", 0);
} // namespace

// The default region {0, 0, 1, 1} covers the whole texture once. The direct fill flag is set after
// ConstructMaskAware so that false stands whatever the base construction leaves there.
void RawImage::Constructor()
{
    m_UvRegion = {0, 0, 1, 1};
    ConstructMaskAware();
    m_DirectMeshFill = false;
}

void RawImage::set_texture(Texture* t)
{
    // Two null pointers also count as no change, so clearing an already empty texture asks for no
    // rebuild.
    if (ObjectEquals(m_Tex, t) || (!m_Tex && !t)) return;
    m_Tex = t;
    CallSlot<void>(s_RawImageMarkGeometryDirty, this);
    CallSlot<void>(s_RawImageMarkMaterialDirty, this);
}

void RawImage::set_uvRegion(Rect r)
{
    // Exact comparison: even a tiny change rebuilds the quad. The material stays as it is, since
    // the region only alters texture coordinates.
    if (r.x == m_UvRegion.x && r.y == m_UvRegion.y && r.width == m_UvRegion.width && r.height == m_UvRegion.height) return;
    m_UvRegion = r;
    CallSlot<void>(s_RawImageMarkGeometryDirty, this);
}

Texture* RawImage::get_drawTexture()
{
    // A live texture of its own wins, then the base material's main texture, then the shared blank
    // one.
    if (ObjectIsAlive(m_Tex)) return m_Tex;
    Material* material = BaseMaterial();
    if (ObjectIsAlive(material))
        if (auto* main = material->get_mainTexture(); ObjectIsAlive(main)) return main;
    return s_BlankTexture;
}

void RawImage::SizeToContent()
{
    auto* tex = CallSlot<Texture*>(s_DrawTexture, this);
    if (!ObjectIsAlive(tex)) return;
    // The region scales the texture's size: 256 pixels wide with a region width of 0.5 gives 128,
    // and a region width of 2 gives 512.
    const int32_t w = Mathf::RoundToInt(float(tex->get_width()) * m_UvRegion.width);
    const int32_t h = Mathf::RoundToInt(float(tex->get_height()) * m_UvRegion.height);
    RectTransform* rt = get_cachedRectTransform();
    // With both anchors at one point the size delta is the size itself, not an addition to the
    // parent's stretch.
    rt->set_anchorMax(rt->get_anchorMin());
    rt->set_sizeDelta({float(w), float(h)});
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    auto* tex = CallSlot<Texture*>(s_DrawTexture, this);
    // Cleared before the null check, so a missing texture leaves an empty mesh and not the
    // previous quad.
    vh->ClearStreams();
    if (!tex) return;
    AppendRawQuad(vh, GetPixelSnappedRect(), m_UvRegion, {1, 1}, Color32::FromColor(Tint()));
}

// Corners go bottom left, top left, top right, bottom right. The triangles use the fixed indices 0
// to 3, so the helper must hold no vertices on entry. A region x of 0.25 and width of 0.5 spans
// 0.25 to 0.75 at scale 1, or 0.5 to 1.5 at scale 2.
void AppendRawQuad(VertexHelper* vh, Rect r, Rect uv, Vector2 texelScale, Color32 c)
{
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const float uMin = uv.x, uMax = uv.x + uv.width, vMin = uv.y, vMax = uv.y + uv.height;
    const float sx = texelScale.x, sy = texelScale.y;
    vh->AppendVertexSimple({x0, y0, 0}, c, {uMin * sx, vMin * sy});
    vh->AppendVertexSimple({x0, y1, 0}, c, {uMin * sx, vMax * sy});
    vh->AppendVertexSimple({x1, y1, 0}, c, {uMax * sx, vMax * sy});
    vh->AppendVertexSimple({x1, y0, 0}, c, {uMax * sx, vMin * sy});
    vh->AppendTriangle(0, 1, 2);
    vh->AppendTriangle(2, 3, 0);
}

void DefineRawImage(ScriptRuntime::ModuleBuilder& m)
{
    using R = RawImage;
    m.DefineClass<R>(kUiNamespace, "RawImage")
        .Parent<MaskAwareGraphic>()
        .Field("m_Tex", &R::m_Tex)
        .Field("m_UvRegion", &R::m_UvRegion)
        .Method<&R::Constructor>(".ctor")
        .Method<&R::get_texture>("get_texture")
        .Method<&R::set_texture>("set_texture", {"value"})
        .Method<&R::get_uvRegion>("get_uvRegion")
        .Method<&R::set_uvRegion>("set_uvRegion", {"value"})
        .Method<&R::get_drawTexture>("get_drawTexture").Override()
        .Method<&R::SizeToContent>("SizeToContent").Override()
        .Method<&R::OnPopulateMesh>("OnPopulateMesh", {"vh"}).Override();
}
} // namespace VororEngine::UI
