/*
 * Draws a UI element through a canvas renderer and keeps its mesh, material and tint up to date. A
 * change marks the graphic: the mark sets a stale flag and queues the graphic, and RebuildForPhase
 * later pushes what is stale to the renderer. Steps that a subclass may replace are called through
 * script method slots, not as C++ members. The mesh and the vertex helper are shared by all
 * graphics, so each push fills them afresh. GraphicTable records which graphics belong to which
 * canvas, and the enable, disable and reparent hooks keep it current.
 */
#include "scripts/ui/graphics/UIGraphic.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/UIModule.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
using SObject = ScriptRuntime::Object;

Material* Graphic::s_DefaultMaterial;
Texture2D* Graphic::s_BlankTexture;
// One mesh for all graphics: its content belongs to whichever graphic pushed last and must not be
// relied on after that.
Object* Graphic::s_SharedMesh;
VertexHelper* Graphic::s_SharedVertexHelper;
GraphicTable* GraphicTable::s_Shared;
OrderedLookupSet* GraphicTable::s_NoGraphics;

namespace
{
ScriptClassRef s_Graphic(kUiAssembly, kUiNamespace, "Graphic");
ScriptClassRef s_GraphicTable(kUiAssembly, kUiNamespace, "GraphicTable");
ScriptClassRef s_IMaterialRewriter(kUiAssembly, kUiNamespace, "IMaterialRewriter");
ScriptClassRef s_IMeshModifier(kUiAssembly, kUiNamespace, "IMeshModifier");
ScriptClassRef s_IRaycastFilter(kUiAssembly, kUiNamespace, "IRaycastFilter");

// These slots reach the override of the object's own class. The names and parameter counts must
// agree with the registrations in DefineGraphic.
ScriptMethodRef s_GetTint(s_Graphic, "get_tint", 0);
ScriptMethodRef s_MarkLayoutDirty(s_Graphic, "MarkLayoutDirty", 0);
ScriptMethodRef s_MarkGeometryDirty(s_Graphic, "MarkGeometryDirty", 0);
ScriptMethodRef s_MarkMaterialDirty(s_Graphic, "MarkMaterialDirty", 0);
ScriptMethodRef s_GetFallbackMaterial(s_Graphic, "get_fallbackMaterial", 0);
ScriptMethodRef s_GetBaseMaterial(s_Graphic, "get_baseMaterial", 0);
ScriptMethodRef s_GetEffectiveMaterial(s_Graphic, "get_effectiveMaterial", 0);
ScriptMethodRef s_GetDrawTexture(s_Graphic, "get_drawTexture", 0);
ScriptMethodRef s_PushMaterial(s_Graphic, "PushMaterial", 0);
ScriptMethodRef s_PushGeometry(s_Graphic, "PushGeometry", 0);
ScriptMethodRef s_OnPopulateMesh(s_Graphic, "OnPopulateMesh", 1);
ScriptMethodRef s_PopulateMeshObsolete(s_Graphic, "PopulateMeshObsolete", 1);
ScriptMethodRef s_RewriteMaterial(s_IMaterialRewriter, "RewriteMaterial", 1);
ScriptMethodRef s_ModifyMesh(s_IMeshModifier, "ModifyMesh", 1);
ScriptMethodRef s_ModifyMeshLegacy(s_IMeshModifier, "ModifyMeshLegacy", 1);
ScriptMethodRef s_AcceptsRaycastAt(s_IRaycastFilter, "AcceptsRaycastAt", 2);

ScriptRuntime::Class* ComponentClass() { return EngineClass("Component").Get(); }

void Raise(ScriptRuntime::DelegateObject* d)
{
    // A delegate without handlers is null, so raising it does nothing.
    if (d) ScriptRuntime::CallDelegate<void>(d);
}

bool Snaps(Canvas* canvas)
{
    // Liveness comes first because the later tests dereference the canvas. Snapping is off in
    // render mode 2, at a scale factor of 0, and when the canvas does not ask for it.
    return ObjectIsAlive(canvas) && canvas->get_renderMode() != 2 && canvas->get_scaleFactor() != 0 && canvas->get_pixelPerfect();
}
} // namespace

ScriptClassRef& GraphicClass() { return s_Graphic; }
ScriptClassRef& IMeshModifierClass() { return s_IMeshModifier; }

// ---- construction and accessors ---------------------------------------------------------

void Graphic::Constructor()
{
    m_Tint = {1, 1, 1, 1};
    m_ReceivesRaycasts = true;
    // A tween player that is already there is kept and initialised again, so running the
    // constructor twice does not replace it.
    if (!m_TintTweens) m_TintTweens = ColorTweenPlayer::New();
    m_TintTweens->Init(this);
    // On by default, so PushGeometry takes the PopulateMeshObsolete and ModifyMeshLegacy route
    // until a class turns it off.
    m_DirectMeshFill = true;
}

Material* Graphic::get_sharedDefaultMaterial()
{
    // Tests for a live object and not just for null, so a material that was destroyed is fetched
    // again.
    if (!ObjectIsAlive(s_DefaultMaterial)) s_DefaultMaterial = static_cast<Material*>(Canvas::GetDefaultCanvasMaterial());
    return s_DefaultMaterial;
}

Object* Graphic::get_sharedMesh()
{
    if (!ObjectIsAlive(s_SharedMesh)) s_SharedMesh = NewUiMesh("Shared UI Mesh");
    return s_SharedMesh;
}

VertexHelper* Graphic::SharedHelper()
{
    // Created once and shared, so a fill has to be written to the mesh before another graphic
    // starts its own.
    if (!s_SharedVertexHelper) s_SharedVertexHelper = VertexHelper::New();
    return s_SharedVertexHelper;
}

void Graphic::set_tint(Color c)
{
    // The tint is baked into the vertex colours by OnPopulateMesh, so a change needs new geometry
    // and leaves the material alone. Nothing is marked when AssignColor reports no change.
    if (PropertySetter::AssignColor(m_Tint, c)) CallSlot<void>(s_MarkGeometryDirty, this);
}

RectTransform* Graphic::get_cachedRectTransform()
{
    // Looked up once and kept; unlike the renderer and the canvas, it is not tested for liveness
    // again.
    if (!m_CachedRectTransform) m_CachedRectTransform = AsRect(get_transform());
    return m_CachedRectTransform;
}

CanvasRenderer* Graphic::get_cachedRenderer()
{
    if (!ObjectIsAlive(m_CachedRenderer)) m_CachedRenderer = static_cast<CanvasRenderer*>(GetComponentOf(this, EngineClass("CanvasRenderer").Get()));
    return m_CachedRenderer;
}

Canvas* Graphic::get_ownerCanvas()
{
    // May still give null after the search, when no canvas is found above the graphic. AddGraphic
    // and RemoveGraphic accept that.
    if (!ObjectIsAlive(m_OwnerCanvas)) FindOwnerCanvas();
    return m_OwnerCanvas;
}

Material* Graphic::get_baseMaterial()
{
    // A material set on the graphic wins; without a live one the class's fallback is used.
    if (ObjectIsAlive(m_Mat)) return m_Mat;
    return CallSlot<Material*>(s_GetFallbackMaterial, this);
}

void Graphic::set_baseMaterial(Material* m)
{
    // Setting the same material again, or null over null, must not cause a rebuild.
    if (ObjectEquals(m_Mat, m) || (m_Mat == nullptr && m == nullptr)) return;
    m_Mat = m;
    CallSlot<void>(s_MarkMaterialDirty, this);
}

Material* Graphic::get_effectiveMaterial()
{
    Material* material = BaseMaterial();
    BorrowedList rewriters(ComponentClass());
    GetComponentsOf(this, s_IMaterialRewriter.Get(), rewriters.get());
    // Each rewriter receives the result of the one before it, so component order matters: with two
    // rewriters, the second changes the first one's output and not the base material.
    for (int32_t i = 0; i < rewriters.Count(); ++i) material = CallSlot<Material*>(s_RewriteMaterial, rewriters.RefAt(i), material);
    return material;
}

Color Graphic::Tint() { return CallSlot<Color>(s_GetTint, this); }
Texture* Graphic::DrawTexture() { return CallSlot<Texture*>(s_GetDrawTexture, this); }
Material* Graphic::BaseMaterial() { return CallSlot<Material*>(s_GetBaseMaterial, this); }

// ---- marking ------------------------------------------------------------------------------

void Graphic::MarkAllDirty()
{
    // Goes through the slots, so a subclass that overrides one of the marks is respected here too.
    CallSlot<void>(s_MarkLayoutDirty, this);
    CallSlot<void>(s_MarkGeometryDirty, this);
    CallSlot<void>(s_MarkMaterialDirty, this);
}

void Graphic::MarkLayoutDirty()
{
    // Marks on a graphic that is not live are dropped. OnEnable marks everything again, so the
    // change still shows up later.
    if (!Live()) return;
    LayoutRebuildJob::MarkForRebuild(get_cachedRectTransform());
    Raise(m_OnLayoutMarked);
}

void Graphic::MarkGeometryDirty()
{
    if (!Live()) return;
    // The flag tells RebuildForPhase what to redo. Queueing alone is not enough, since a queued
    // graphic with no stale flag pushes nothing.
    m_GeometryStale = true;
    CanvasRebuildQueue::QueueGraphicRebuild(this);
    Raise(m_OnGeometryMarked);
}

void Graphic::MarkMaterialDirty()
{
    if (!Live()) return;
    // Kept apart from the geometry flag, so a new material does not cause the mesh to be filled
    // again.
    m_MaterialStale = true;
    CanvasRebuildQueue::QueueGraphicRebuild(this);
    Raise(m_OnMaterialMarked);
}

// ---- rebuild ---------------------------------------------------------------------------------

void Graphic::RebuildForPhase(int32_t phase)
{
    CanvasRenderer* renderer = get_cachedRenderer();
    // A culled graphic returns with its flags still set, so the pending work is done by a later
    // rebuild and is not lost.
    if (!renderer || renderer->get_cull()) return;
    // All drawing work belongs to this one phase; calls for other phases do nothing.
    if (phase != kBeforeRender) return;
    if (m_GeometryStale)
    {
        CallSlot<void>(s_PushGeometry, this);
        m_GeometryStale = false;
    }
    if (m_MaterialStale)
    {
        CallSlot<void>(s_PushMaterial, this);
        m_MaterialStale = false;
    }
}

void Graphic::PushMaterial()
{
    if (!Live()) return;
    CanvasRenderer* renderer = get_cachedRenderer();
    // The count is set before the material so that slot 0 exists when SetMaterial addresses it.
    renderer->set_materialCount(1);
    // Uses the effective material, which is the base material after all rewriters have run.
    renderer->SetMaterial(CallSlot<Material*>(s_GetEffectiveMaterial, this), 0);
    renderer->SetTexture(DrawTexture());
}

void Graphic::PushGeometry()
{
    RectTransform* rt = get_cachedRectTransform();
    bool sized = false;
    if (ObjectIsAlive(rt))
    {
        const Rect r = rt->get_rect();
        // A size of zero still counts as sized. A negative width or height, say -5, gives an empty
        // mesh, as does a rect transform that is not alive.
        sized = r.width >= 0 && r.height >= 0;
    }
    Object* mesh = get_sharedMesh();
    BorrowedList modifiers(ComponentClass());
    GetComponentsOf(this, s_IMeshModifier.Get(), modifiers.get());
    // Both routes fill first, then let the modifiers change the result. They differ in what a
    // modifier receives: the vertex helper here, the finished mesh in the other branch.
    if (!m_DirectMeshFill)
    {
        VertexHelper* vh = SharedHelper();
        // The shared helper may still hold another graphic's vertices, so it has to be emptied
        // when there is nothing to draw.
        if (sized) CallSlot<void>(s_OnPopulateMesh, this, vh);
        else vh->ClearStreams();
        for (int32_t i = 0; i < modifiers.Count(); ++i) CallSlot<void>(s_ModifyMesh, modifiers.RefAt(i), vh);
        // Written after the last modifier, because changes made to the helper later would not
        // reach the mesh.
        vh->WriteToMesh(mesh);
    }
    else
    {
        // The mesh is cleared for an unsized graphic, for the same reason as the helper above.
        if (sized) CallSlot<void>(s_PopulateMeshObsolete, this, mesh);
        else EngineCall::Mesh_Clear(mesh, true);
        for (int32_t i = 0; i < modifiers.Count(); ++i) CallSlot<void>(s_ModifyMeshLegacy, modifiers.RefAt(i), mesh);
    }
    // Comes last on both routes, so the renderer gets the mesh with all modifiers applied.
    get_cachedRenderer()->SetMesh(mesh);
}

void Graphic::PopulateMeshObsolete(Object* mesh)
{
    VertexHelper* vh = SharedHelper();
    // Calls the same slot as the helper route, so a class that overrides OnPopulateMesh draws the
    // same shape either way.
    CallSlot<void>(s_OnPopulateMesh, this, vh);
    vh->WriteToMesh(mesh);
}

void Graphic::OnPopulateMesh(VertexHelper* vh)
{
    const Rect r = GetPixelSnappedRect();
    // Opposite corners of the rect. With x = -50, y = -25, width 100 and height 50 they are (-50,
    // -25) and (50, 25), and the four vertices run from bottom left through top left and top right
    // to bottom right.
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const Color32 c = Color32::FromColor(Tint());
    // Besides dropping old vertices, this makes the new ones start at index 0, which the triangle
    // indices below assume.
    vh->ClearStreams();
    vh->AppendVertexSimple({x0, y0, 0}, c, {0, 0});
    vh->AppendVertexSimple({x0, y1, 0}, c, {0, 1});
    vh->AppendVertexSimple({x1, y1, 0}, c, {1, 1});
    vh->AppendVertexSimple({x1, y0, 0}, c, {1, 0});
    // The two triangles share the diagonal from vertex 0 to vertex 2 and run in the same
    // direction, so both face the same way.
    vh->AppendTriangle(0, 1, 2);
    vh->AppendTriangle(2, 3, 0);
}

Rect Graphic::GetPixelSnappedRect()
{
    RectTransform* rt = get_cachedRectTransform();
    Canvas* canvas = get_ownerCanvas();
    // Without snapping, the plain rect is returned, so callers need not know which case applies.
    if (!Snaps(canvas)) return rt->get_rect();
    Rect r{};
    EngineCall::RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(rt, canvas, &r);
    return r;
}

Vector2 Graphic::SnapPointToPixels(Vector2 point)
{
    Canvas* canvas = get_ownerCanvas();
    if (!Snaps(canvas)) return point;
    Vector2 result{};
    EngineCall::RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(&point, get_transform(), canvas, &result);
    return result;
}

// ---- hit filtering and fades -----------------------------------------------------------------

bool Graphic::HitTestAt(Vector2 screenPoint, Camera* camera)
{
    if (!IsActiveAndEnabled(this)) return false;
    BorrowedList components(ComponentClass());
    ScriptRuntime::Class* canvasClass = EngineClass("Canvas").Get();
    ScriptRuntime::Class* groupClass = EngineClass("CanvasGroup").Get();
    ScriptRuntime::Class* filterClass = s_IRaycastFilter.Get();
    bool ignoreParentGroups = false;
    bool continueUp = true;
    // Climbs from this graphic towards the root and asks the components on each level. The climb
    // ends at the root, or after a level whose canvas overrides sorting.
    for (Transform* t = get_transform(); ObjectIsAlive(t); t = continueUp ? ParentOf(t) : nullptr)
    {
        // The list is reused for each level; without the clear, components from lower levels could
        // be asked again.
        ScriptRuntime::ListClear(components.get());
        GetComponentsOf(t, ComponentClass(), components.get());
        for (int32_t i = 0; i < components.Count(); ++i)
        {
            SObject* c = components.RefAt(i);
            // Stops the climb but not this level: the remaining components on the same object are
            // still asked.
            if (ScriptRuntime::IsInstance(c, canvasClass) && static_cast<Canvas*>(c)->get_overrideSorting()) continueUp = false;
            const bool group = ScriptRuntime::IsInstance(c, groupClass);
            bool accepts;
            if (group)
            {
                // Once a group has asked to ignore its parents, later groups are skipped while
                // raycast filters still count. If a child group sets the flag and accepts, a
                // parent group that would block no longer matters.
                if (ignoreParentGroups) continue;
                auto* g = static_cast<CanvasGroup*>(c);
                // Read before the group's own verdict, which still applies: a group that ignores
                // its parents can itself refuse the point.
                ignoreParentGroups = g->get_ignoreParentGroups();
                accepts = g->IsRaycastLocationValid(screenPoint, camera);
            }
            else if (ScriptRuntime::IsInstance(c, filterClass))
                accepts = CallSlot<bool>(s_AcceptsRaycastAt, c, screenPoint, camera);
            else
                continue;
            // One refusal settles the result, so nothing further up is asked.
            if (!accepts) return false;
        }
    }
    return true;
}

void Graphic::FadeTint(Color target, float duration, bool ignoreTimeScale, bool useAlpha)
{
    FadeTintChannels(target, duration, ignoreTimeScale, useAlpha, true);
}

void Graphic::FadeTintChannels(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    CanvasRenderer* renderer = get_cachedRenderer();
    // There is nothing to fade without a renderer or without a chosen channel. This also leaves
    // three cases for the channel choice below.
    if (!ObjectIsAlive(renderer) || (!useRGB && !useAlpha)) return;
    const Color current = renderer->GetColor();
    // The renderer already shows the target, so any tween still running is stopped before it can
    // move the colour away again. All four channels are compared, even when fewer of them are to
    // be faded.
    if (current.r == target.r && current.g == target.g && current.b == target.b && current.a == target.a)
    {
        m_TintTweens->StopTween();
        return;
    }
    ColorTween tween{};
    tween.m_Seconds = duration;
    // Starts from the colour the renderer has now, so a fade that interrupts another continues
    // without a jump.
    tween.m_FromColor = renderer->GetColor();
    tween.m_ToColor = target;
    tween.m_Unscaled = ignoreTimeScale;
    tween.m_Channels = useRGB && useAlpha ? kAllChannels : (useRGB ? kRgbOnly : kAlphaOnly);
    ScriptRuntime::Class* color = EngineClass("Color").Get();
    const ScriptRuntime::Method* setColor = ScriptRuntime::FindMethod(EngineClass("CanvasRenderer").Get(), "SetColor", 1);
    // The tween writes straight to the renderer's SetColor. The stored tint and the mesh stay as
    // they are, so a fade needs no rebuild.
    tween.AddChangeListener(ScriptRuntime::NewDelegate(ActionClass(&color, 1), renderer, setColor));
    m_TintTweens->StartTween(tween);
}

void Graphic::FadeAlpha(float alpha, float duration, bool ignoreTimeScale)
{
    // Colour channels are switched off, so just the alpha of the colour passed here takes effect.
    FadeTintChannels(BlackWithAlpha(alpha), duration, ignoreTimeScale, true, false);
}

// ---- owner canvas and engine hooks --------------------------------------------------------------

void Graphic::FindOwnerCanvas()
{
    BorrowedList canvases(EngineClass("Canvas").Get());
    GetComponentsInParentOf(this, EngineClass("Canvas").Get(), false, canvases.get());
    if (canvases.Count() == 0)
    {
        m_OwnerCanvas = nullptr;
        return;
    }
    for (int32_t i = 0; i < canvases.Count(); ++i)
        if (IsActiveAndEnabled(canvases.RefAt(i)))
        {
            // The first canvas in the list that is active and enabled wins. If canvases were found
            // but none qualifies, the field keeps its earlier value, so the reparent and hierarchy
            // hooks clear it before they search.
            m_OwnerCanvas = static_cast<Canvas*>(canvases.RefAt(i));
            return;
        }
}

void Graphic::OnEnable()
{
    // The canvas has to be known first, because the graphic is filed in the table under it.
    FindOwnerCanvas();
    GraphicTable::AddGraphic(get_ownerCanvas(), this);
    if (!ObjectIsAlive(s_BlankTexture)) s_BlankTexture = static_cast<Texture2D*>(EngineCall::Texture2D_get_whiteTexture());
    MarkAllDirty();
}

void Graphic::OnDisable()
{
    // Uses the canvas the graphic was filed under, so this runs while that reference is still
    // held.
    GraphicTable::RemoveGraphic(get_ownerCanvas(), this);
    // Takes a pending rebuild out of the queue, so that it does not run for a disabled graphic.
    // Clearing the renderer then removes what was already drawn.
    CanvasRebuildQueue::UnqueueRebuild(this);
    if (CanvasRenderer* renderer = get_cachedRenderer(); ObjectIsAlive(renderer)) renderer->Clear();
    // Calls the rebuild job directly because MarkLayoutDirty returns early for a graphic that is
    // not live, and the surrounding layout still has to close the gap.
    LayoutRebuildJob::MarkForRebuild(get_cachedRectTransform());
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!EngineCall::GameObject_get_activeInHierarchy(get_gameObject())) return;
    CallSlot<void>(s_MarkGeometryDirty, this);
    // During a layout pass the size change may come from that pass itself, so marking the layout
    // again is skipped. The geometry is marked in either case, as the mesh depends on the size.
    if (!CanvasRebuildQueue::IsRunningLayout()) CallSlot<void>(s_MarkLayoutDirty, this);
}

void Graphic::OnBeforeTransformParentChanged()
{
    // Has to happen before the move, while the old canvas can still be found; afterwards the entry
    // would stay under the wrong key.
    GraphicTable::RemoveGraphic(get_ownerCanvas(), this);
    LayoutRebuildJob::MarkForRebuild(get_cachedRectTransform());
}

void Graphic::OnTransformParentChanged()
{
    // Dropped even when the graphic is not live, so the next use looks for the canvas under the
    // new parent.
    m_OwnerCanvas = nullptr;
    if (!Live()) return;
    FindOwnerCanvas();
    GraphicTable::AddGraphic(get_ownerCanvas(), this);
    MarkAllDirty();
}

void Graphic::OnCanvasHierarchyChanged()
{
    Canvas* old = m_OwnerCanvas;
    m_OwnerCanvas = nullptr;
    if (!Live()) return;
    FindOwnerCanvas();
    // With the same canvas as before, or none before and none now, the table entry is already
    // right. The second test covers the case of two nulls.
    if (ObjectEquals(old, m_OwnerCanvas) || (!old && !m_OwnerCanvas)) return;
    // The old canvas may have been destroyed, in which case RemoveGraphic does nothing.
    GraphicTable::RemoveGraphic(old, this);
    if (Live()) GraphicTable::AddGraphic(get_ownerCanvas(), this);
}

// ---- graphic table --------------------------------------------------------------------------------

GraphicTable* GraphicTable::get_shared()
{
    if (!s_Shared)
    {
        s_Shared = static_cast<GraphicTable*>(ScriptRuntime::NewObject(s_GraphicTable.Get()));
        s_Shared->m_ByCanvas = ScriptRuntime::NewDictionary(EngineClass("Canvas").Get(), OrderedLookupSetClass().Get());
    }
    return s_Shared;
}

void GraphicTable::AddGraphic(Canvas* canvas, Graphic* graphic)
{
    if (!ObjectIsAlive(canvas)) return;
    ScriptRuntime::DictionaryObject* table = get_shared()->m_ByCanvas;
    // A canvas that already has a set gets the graphic through AddUnique, because the hooks may
    // add the same graphic more than once. A new set is empty, so the plain Add further down needs
    // no such check.
    if (void* found = ScriptRuntime::DictionaryFind(table, &canvas))
    {
        (*static_cast<OrderedLookupSet**>(found))->AddUnique(graphic);
        return;
    }
    OrderedLookupSet* set = OrderedLookupSet::New(s_Graphic.Get());
    set->Add(graphic);
    ScriptRuntime::DictionaryAdd(table, &canvas, &set);
}

void GraphicTable::RemoveGraphic(Canvas* canvas, Graphic* graphic)
{
    if (!ObjectIsAlive(canvas)) return;
    ScriptRuntime::DictionaryObject* table = get_shared()->m_ByCanvas;
    void* found = ScriptRuntime::DictionaryFind(table, &canvas);
    if (!found) return;
    OrderedLookupSet* set = *static_cast<OrderedLookupSet**>(found);
    set->Remove(graphic);
    // An empty set is removed with its key, so the table does not go on holding canvases that have
    // no graphics left.
    if (set->get_Count() == 0) ScriptRuntime::HashedRemove(table, &canvas);
}

OrderedLookupSet* GraphicTable::GraphicsOf(Canvas* canvas)
{
    // Tests for null alone, since null cannot be looked up as a key. An unknown canvas falls
    // through to the empty set.
    if (canvas)
        if (void* found = ScriptRuntime::DictionaryFind(get_shared()->m_ByCanvas, &canvas)) return *static_cast<OrderedLookupSet**>(found);
    // Callers get a set in every case and can loop without a null test. This empty one is shared
    // by all such calls, so it must not be added to.
    if (!s_NoGraphics) s_NoGraphics = OrderedLookupSet::New(s_Graphic.Get());
    return s_NoGraphics;
}

// ---- definitions -----------------------------------------------------------------------------------

void DefineGraphic(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineInterface(kUiNamespace, "IMaterialRewriter").AbstractMethod("RewriteMaterial", "VororEngine.Material", {"VororEngine.Material"});
    m.DefineInterface(kUiNamespace, "IMeshModifier")
        .AbstractMethod("ModifyMesh", "System.Void", {"VororEngine.UI.VertexHelper"})
        .AbstractMethod("ModifyMeshLegacy", "System.Void", {"VororEngine.Mesh"})
        .Attribute("System.ObsoleteAttribute", {"use IMeshModifier.ModifyMesh (VertexHelper verts) instead", "false"});
    m.DefineInterface(kUiNamespace, "IRaycastFilter").AbstractMethod("AcceptsRaycastAt", "System.Boolean", {"VororEngine.Vector2", "VororEngine.Camera"});

    const uint32_t priv = ScriptRuntime::kFieldPrivate;
    // For caches, stale flags and handlers, which are found or set again at run time and are not
    // saved with the component.
    const uint32_t transient = priv | ScriptRuntime::kFieldNotSerialized;
    const char* action = "VororEngine.Events.VororAction";
    using G = Graphic;
    // The names given here are what the slots at the top look up, so renaming a method means
    // changing both places. FadeTintChannels is registered as a second FadeTint with five
    // parameters. Material, tint and the raycast switch are the fields without the transient
    // flags.
    m.DefineClass<G>(kUiNamespace, "Graphic")
        .Parent<UiComponentBase>()
        .Abstract()
        .Implements("VororEngine.UI.ICanvasRebuildable")
        .Field("m_Mat", &G::m_Mat)
        .Field("m_Tint", &G::m_Tint)
        .Field("m_ReceivesRaycasts", &G::m_ReceivesRaycasts)
        .Field("m_CachedRectTransform", &G::m_CachedRectTransform, "VororEngine.RectTransform", transient)
        .Field("m_CachedRenderer", &G::m_CachedRenderer, transient)
        .Field("m_OwnerCanvas", &G::m_OwnerCanvas, transient)
        .Field("m_GeometryStale", &G::m_GeometryStale, transient)
        .Field("m_MaterialStale", &G::m_MaterialStale, transient)
        .Field("m_OnLayoutMarked", &G::m_OnLayoutMarked, action, transient)
        .Field("m_OnGeometryMarked", &G::m_OnGeometryMarked, action, transient)
        .Field("m_OnMaterialMarked", &G::m_OnMaterialMarked, action, transient)
        .Field("m_TintTweens", &G::m_TintTweens, transient)
        .Field("m_DirectMeshFill", &G::m_DirectMeshFill, transient)
        .StaticField("s_DefaultMaterial", &G::s_DefaultMaterial, priv)
        .StaticField("s_BlankTexture", &G::s_BlankTexture, priv)
        .StaticField("s_SharedMesh", &G::s_SharedMesh, "VororEngine.Mesh", priv)
        .StaticField("s_SharedVertexHelper", &G::s_SharedVertexHelper, priv)
        .Method<&G::Constructor>(".ctor")
        .Method<&G::get_sharedDefaultMaterial>("get_sharedDefaultMaterial")
        .Method<&G::get_tint>("get_tint").Virtual()
        .Method<&G::set_tint>("set_tint", {"value"}).Virtual()
        .Method<&G::get_receivesRaycasts>("get_receivesRaycasts").Virtual()
        .Method<&G::set_receivesRaycasts>("set_receivesRaycasts", {"value"}).Virtual()
        .Method<&G::MarkAllDirty>("MarkAllDirty").Virtual()
        .Method<&G::MarkLayoutDirty>("MarkLayoutDirty").Virtual()
        .Method<&G::MarkGeometryDirty>("MarkGeometryDirty").Virtual()
        .Method<&G::MarkMaterialDirty>("MarkMaterialDirty").Virtual()
        .Method<&G::get_fallbackMaterial>("get_fallbackMaterial").Virtual()
        .Method<&G::get_baseMaterial>("get_baseMaterial").Virtual()
        .Method<&G::set_baseMaterial>("set_baseMaterial", {"value"}).Virtual()
        .Method<&G::get_effectiveMaterial>("get_effectiveMaterial").Virtual()
        .Method<&G::get_drawTexture>("get_drawTexture").Virtual()
        .Method<&G::RebuildForPhase>("RebuildForPhase", {"phase"}).ParamType(0, "VororEngine.UI.RebuildPhase").Virtual()
        .Method<&G::OnLayoutPassDone>("OnLayoutPassDone").Virtual()
        .Method<&G::OnGraphicPassDone>("OnGraphicPassDone").Virtual()
        .Method<&G::PushMaterial>("PushMaterial").Virtual()
        .Method<&G::PushGeometry>("PushGeometry").Virtual()
        .Method<&G::FillVertexList>("FillVertexList", {"vbo"}).Virtual()
        .Attribute("System.ObsoleteAttribute", {"Use OnPopulateMesh instead.", "true"})
        .Method<&G::PopulateMeshObsolete>("PopulateMeshObsolete", {"m"}).ParamType(0, "VororEngine.Mesh").Virtual()
        .Attribute("System.ObsoleteAttribute", {"Use OnPopulateMesh(VertexHelper vh) instead.", "false"})
        .Method<&G::OnPopulateMesh>("OnPopulateMesh", {"vh"}).Virtual()
        .Method<&G::SizeToContent>("SizeToContent").Virtual()
        .Method<&G::HitTestAt>("HitTestAt", {"sp", "eventCamera"}).Virtual()
        .Method<&G::FadeTint>("FadeTint", {"targetColor", "duration", "ignoreTimeScale", "useAlpha"}).Virtual()
        .Method<&G::FadeTintChannels>("FadeTint", {"targetColor", "duration", "ignoreTimeScale", "useAlpha", "useRGB"}).Virtual()
        .Method<&G::FadeAlpha>("FadeAlpha", {"alpha", "duration", "ignoreTimeScale"}).Virtual()
        .Method<&G::get_directMeshFill>("get_directMeshFill")
        .Method<&G::set_directMeshFill>("set_directMeshFill", {"value"})
        .Method<&G::get_renderDepth>("get_renderDepth")
        .Method<&G::get_cachedRectTransform>("get_cachedRectTransform")
        .Method<&G::get_cachedRenderer>("get_cachedRenderer")
        .Method<&G::get_ownerCanvas>("get_ownerCanvas")
        .Method<&G::HasBeenDestroyed>("HasBeenDestroyed")
        .Method<&G::BlackWithAlpha>("BlackWithAlpha", {"alpha"})
        .Method<&G::GetPixelSnappedRect>("GetPixelSnappedRect")
        .Method<&G::SnapPointToPixels>("SnapPointToPixels", {"point"})
        .Method<&G::AddLayoutMarkedHandler>("AddLayoutMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::RemoveLayoutMarkedHandler>("RemoveLayoutMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::AddGeometryMarkedHandler>("AddGeometryMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::RemoveGeometryMarkedHandler>("RemoveGeometryMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::AddMaterialMarkedHandler>("AddMaterialMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::RemoveMaterialMarkedHandler>("RemoveMaterialMarkedHandler", {"action"}).ParamType(0, action)
        .Method<&G::OnEnable>("OnEnable").Override()
        .Method<&G::OnDisable>("OnDisable").Override()
        .Method<&G::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange").Override()
        .Method<&G::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged").Override()
        .Method<&G::OnTransformParentChanged>("OnTransformParentChanged").Override()
        .Method<&G::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties").Override()
        .Method<&G::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged").Override();

    m.DefineClass<GraphicTable>(kUiNamespace, "GraphicTable")
        .Field("m_ByCanvas", &GraphicTable::m_ByCanvas, "System.Collections.Generic.Dictionary`2[VororEngine.Canvas,VororEngine.UI.OrderedLookupSet]", priv)
        .StaticField("s_Shared", &GraphicTable::s_Shared, priv)
        .StaticField("s_NoGraphics", &GraphicTable::s_NoGraphics, priv)
        .Method<&GraphicTable::get_shared>("get_shared")
        .Method<&GraphicTable::AddGraphic>("AddGraphic", {"c", "graphic"})
        .Method<&GraphicTable::RemoveGraphic>("RemoveGraphic", {"c", "graphic"})
        .Method<&GraphicTable::GraphicsOf>("GraphicsOf", {"canvas"});
}
} // namespace VororEngine::UI
