#pragma once

#include <cstdint>

#include "scripts/ui/graphics/UIGraphic.h"

namespace VororEngine::UI
{
struct BaseMeshEffect : UiComponentBase
{
    Graphic* m_CachedGraphic;

    Graphic* get_effectGraphic();
    void MarkGraphic();
    void OnEnable() { MarkGraphic(); }
    void OnDisable() { MarkGraphic(); }
    void OnDidApplyAnimationProperties() { MarkGraphic(); }
    // The mesh form: through a helper made from the mesh, released on every path.
    void ModifyMeshLegacy(Object* mesh);
};

struct Shadow : BaseMeshEffect
{
    Color m_ShadowColor;
    Vector2 m_ShadowOffset;
    bool m_MultiplyVertexAlpha;

    void Constructor();
    Color get_shadowColor() { return m_ShadowColor; }
    void set_shadowColor(Color c);
    Vector2 get_shadowOffset() { return m_ShadowOffset; }
    void set_shadowOffset(Vector2 v);
    bool get_multiplyVertexAlpha() { return m_MultiplyVertexAlpha; }
    void set_multiplyVertexAlpha(bool v);
    void AppendShadowCopies(ScriptRuntime::ListObject* verts, Color32 color, int32_t start, int32_t end, float dx, float dy);
    void ModifyMesh(VertexHelper* vh);
};

struct Outline : Shadow
{
    void ModifyMesh(VertexHelper* vh);
};

struct PositionAsUV1 : BaseMeshEffect
{
    void ModifyMesh(VertexHelper* vh);
};

// Vertices start..end-1 become shadows in place; their originals go to the end of the list.
void AppendShadowCopies(ScriptRuntime::ListObject* verts, Color32 color, int32_t start, int32_t end, float dx, float dy, bool multiplyAlpha);

void DefineMeshEffects(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
