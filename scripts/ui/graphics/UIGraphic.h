// The drawable UI element: geometry, material and colour marked stale and
// rebuilt once per frame into the canvas renderer, colour fades, hit filtering,
// and the table of enabled graphics per canvas.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineFonts.h"
#include "scripts/ui/core/UICore.h"
#include "scripts/ui/core/UITweens.h"
#include "scripts/ui/graphics/UIVertexHelper.h"

namespace VororEngine::UI
{
// MaskAwareGraphic builds on this type and chains to its Constructor, OnEnable, OnDisable and
// hierarchy callbacks. Layout, geometry and material each have their own mark method and their own
// handler chain, so one kind of change can be marked without the others.
struct Graphic : UiComponentBase
{
    Material* m_Mat;
    Color m_Tint;
    bool m_ReceivesRaycasts;
    // This pointer and the renderer and canvas below are reached through their getters, in the
    // inline methods here and in the masking code, not by reading the fields.
    RectTransform* m_CachedRectTransform;
    CanvasRenderer* m_CachedRenderer;
    Canvas* m_OwnerCanvas;
    bool m_GeometryStale;
    bool m_MaterialStale;
    ScriptRuntime::DelegateObject* m_OnLayoutMarked;
    ScriptRuntime::DelegateObject* m_OnGeometryMarked;
    ScriptRuntime::DelegateObject* m_OnMaterialMarked;
    ColorTweenPlayer* m_TintTweens;
    bool m_DirectMeshFill;

    // These four are static, so all graphics share them, and a change made to one of the objects
    // shows up in every element that uses it.
    static Material* s_DefaultMaterial;
    static Texture2D* s_BlankTexture;
    static Object* s_SharedMesh;
    static VertexHelper* s_SharedVertexHelper;

    void Constructor();
    static Material* get_sharedDefaultMaterial();
    static Object* get_sharedMesh();
    static VertexHelper* SharedHelper();

    Color get_tint() { return m_Tint; }
    void set_tint(Color c);
    bool get_receivesRaycasts() { return m_ReceivesRaycasts; }
    // A plain store: it marks nothing stale and calls no handler, so toggling hit testing does not
    // cause a rebuild.
    void set_receivesRaycasts(bool v) { m_ReceivesRaycasts = v; }
    bool get_directMeshFill() { return m_DirectMeshFill; }
    void set_directMeshFill(bool v) { m_DirectMeshFill = v; }
    // Asks the renderer on each call instead of keeping a copy, so the depth cannot lag behind the
    // renderer's own value.
    int32_t get_renderDepth() { return get_cachedRenderer()->get_absoluteDepth(); }
    RectTransform* get_cachedRectTransform();
    CanvasRenderer* get_cachedRenderer();
    Canvas* get_ownerCanvas();
    Material* get_fallbackMaterial() { return get_sharedDefaultMaterial(); }
    Material* get_baseMaterial();
    void set_baseMaterial(Material* m);
    Material* get_effectiveMaterial();
    // The base element has no texture of its own and returns the shared blank one, whatever the
    // instance holds.
    Texture* get_drawTexture() { return s_BlankTexture; }

    void MarkAllDirty();
    void MarkLayoutDirty();
    void MarkGeometryDirty();
    void MarkMaterialDirty();
    // The combined chain has to be stored back into the field; the same goes for the removal below
    // and for the other two handler pairs.
    void AddLayoutMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnLayoutMarked = ScriptRuntime::CombineDelegates(m_OnLayoutMarked, d); }
    void RemoveLayoutMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnLayoutMarked = ScriptRuntime::RemoveDelegate(m_OnLayoutMarked, d); }
    void AddGeometryMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnGeometryMarked = ScriptRuntime::CombineDelegates(m_OnGeometryMarked, d); }
    void RemoveGeometryMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnGeometryMarked = ScriptRuntime::RemoveDelegate(m_OnGeometryMarked, d); }
    void AddMaterialMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnMaterialMarked = ScriptRuntime::CombineDelegates(m_OnMaterialMarked, d); }
    void RemoveMaterialMarkedHandler(ScriptRuntime::DelegateObject* d) { m_OnMaterialMarked = ScriptRuntime::RemoveDelegate(m_OnMaterialMarked, d); }

    // ICanvasRebuildable
    void RebuildForPhase(int32_t phase);
    void OnLayoutPassDone() {}
    void OnGraphicPassDone() {}
    bool HasBeenDestroyed() { return IsGone(); }

    void PushMaterial();
    void PushGeometry();
    void FillVertexList(ScriptRuntime::Object*) {}
    void PopulateMeshObsolete(Object* mesh);
    void OnPopulateMesh(VertexHelper* vh);
    void SizeToContent() {}
    bool HitTestAt(Vector2 screenPoint, Camera* camera);
    void FadeTint(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void FadeTintChannels(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void FadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    // Only alpha carries information here: 0.5 gives {0, 0, 0, 0.5}. Used as a fade target that
    // also writes RGB, it would turn the element black.
    static Color BlackWithAlpha(float alpha) { return {0, 0, 0, alpha}; }
    Rect GetPixelSnappedRect();
    Vector2 SnapPointToPixels(Vector2 point);
    void FindOwnerCanvas();

    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    void OnBeforeTransformParentChanged();
    void OnTransformParentChanged();
    void OnDidApplyAnimationProperties() { MarkAllDirty(); }
    void OnCanvasHierarchyChanged();

    // Virtual calls made by library code (overrides run).
    Color Tint();
    // get_drawTexture returns the blank texture without dispatch, so code that must see a
    // subclass's texture has to come through here.
    Texture* DrawTexture();
    Material* BaseMaterial();
};

struct GraphicTable : ScriptRuntime::Object
{
    ScriptRuntime::DictionaryObject* m_ByCanvas; // Canvas -> OrderedLookupSet of Graphic

    static GraphicTable* s_Shared;
    static OrderedLookupSet* s_NoGraphics;

    static GraphicTable* get_shared();
    static void AddGraphic(Canvas* canvas, Graphic* graphic);
    // Sets are kept per canvas, so a graphic that changes canvas must be removed under the old
    // one, not the new one.
    static void RemoveGraphic(Canvas* canvas, Graphic* graphic);
    // The enabled graphics of the canvas; the caller must not keep or change the set.
    static OrderedLookupSet* GraphicsOf(Canvas* canvas);
};

// UIMasking.cpp calls this while its own file-level statics are initialised, so the reference must
// already be usable then.
ScriptClassRef& GraphicClass();
ScriptClassRef& IMeshModifierClass();
void DefineGraphic(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
