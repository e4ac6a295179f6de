/*
 * Finds the graphics of one canvas that lie under a pointer and appends them to a result list.
 * CastInto drives the work: it settles camera and display, rejects points outside the viewport,
 * asks BlockingDistance how far the ray gets before a physics object stops it, and has
 * CollectGraphicsUnder fill m_HitGraphics front-most first. It then drops graphics that face away,
 * lie behind the camera or sit at or beyond the blocker. Candidates pass through the static
 * s_Candidates, which must be empty between casts.
 */
#include "scripts/ui/eventsystems/GraphicRaycaster.h"

#include <cfloat>
#include <cmath>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/eventsystems/ScreenGeometry.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";
constexpr int32_t kOverlay = 0, kCameraSpace = 1;

// Found by name and argument count, so a rename in the Graphic class must be repeated here.
UI::ScriptMethodRef s_ReceivesRaycasts{UI::GraphicClass(), "get_receivesRaycasts", 0};
UI::ScriptMethodRef s_HitTestAt{UI::GraphicClass(), "HitTestAt", 2};

UI::Graphic* GraphicAt(ScriptRuntime::ListObject* list, int32_t i) { return *static_cast<UI::Graphic**>(ScriptRuntime::ListElementAddress(list, i)); }

// ListSort hands over pointers to the list's elements, which are themselves Graphic pointers,
// hence the double indirection.
int CompareGraphics(const void* a, const void* b, void*)
{
    return GraphicRaycaster::CompareDepthDescending(*static_cast<UI::Graphic* const*>(a), *static_cast<UI::Graphic* const*>(b));
}
} // namespace

ScriptRuntime::ListObject* GraphicRaycaster::s_Candidates = nullptr;

void GraphicRaycaster::Constructor()
{
    ignoreReversedGraphics = true;
    blockingObjects = NoBlocking;
    // -1 has every bit set, so as a layer mask it leaves no layer out.
    m_BlockingLayers = -1;
    m_HitGraphics = ScriptRuntime::NewList(UI::GraphicClass().Get());
}

// Searches again only when the cached canvas is no longer alive. The result can still be null if
// the object has no Canvas, so PointerCamera, the priority getters and CastInto test it before
// use.
Canvas* GraphicRaycaster::get_cachedCanvas()
{
    if (!IsAlive(m_CachedCanvas))
        m_CachedCanvas = static_cast<Canvas*>(UI::GetComponentOf(this, UI::EngineClass("Canvas").Get()));
    return m_CachedCanvas;
}

// Null means the canvas is hit by plain screen position: it is an overlay, or a camera-space
// canvas whose camera is unset or gone. In any other mode a missing camera is replaced by the main
// one.
Camera* GraphicRaycaster::PointerCamera()
{
    Canvas* canvas = get_cachedCanvas();
    if (!IsAlive(canvas))
        return nullptr;
    const int32_t mode = canvas->get_renderMode();
    if (mode == kOverlay)
        return nullptr;
    Camera* world = canvas->get_worldCamera();
    if (mode == kCameraSpace && !IsAlive(world))
        return nullptr;
    return IsAlive(world) ? world : Camera::get_main();
}

// Only an overlay canvas reports its sorting order; the others give INT32_MIN, the lowest value
// there is.
int32_t GraphicRaycaster::SortOrderPriority()
{
    Canvas* canvas = get_cachedCanvas();
    return IsAlive(canvas) && canvas->get_renderMode() == kOverlay ? canvas->get_sortingOrder() : INT32_MIN;
}

// Asks the root canvas, so nested overlay canvases under one root report the same order.
int32_t GraphicRaycaster::RenderOrderPriority()
{
    Canvas* canvas = get_cachedCanvas();
    return IsAlive(canvas) && canvas->get_renderMode() == kOverlay ? canvas->get_rootCanvas()->get_renderOrder() : INT32_MIN;
}

// FLT_MAX stands for no blocker. The 2D query reports its hit as a fraction of the cast length, so
// it is scaled to the unit of the 3D distance: fraction 0.25 with reach 100 gives 25.
float GraphicRaycaster::CombineBlockers(int32_t kind, bool hit3D, float distance3D, bool hit2D, float fraction2D, float reach)
{
    float blocking = FLT_MAX;
    if ((kind == Blocking3D || kind == BlockingAll) && hit3D)
        blocking = distance3D;
    if ((kind == Blocking2D || kind == BlockingAll) && hit2D)
        blocking = fraction2D * reach;
    return blocking;
}

// Solves for the t at which origin + t * direction lies on the graphic's plane. With forward and
// direction both (0,0,1) and the origin at zero, a graphic at z = 10 gives 10, and one at z = -4
// gives -4, which CastInto drops.
float GraphicRaycaster::PlaneDistance(Vector3 forward, Vector3 position, const Ray& ray)
{
    return Vector3::Dot(forward, position - ray.origin) / Vector3::Dot(forward, ray.direction);
}

// Uses the canvas without a test, so the caller must have checked it, as CastInto does.
float GraphicRaycaster::BlockingDistance(Camera* camera, const Ray& ray)
{
    Canvas* canvas = get_cachedCanvas();
    if (canvas->get_renderMode() == kOverlay || blockingObjects == NoBlocking)
        return FLT_MAX;
    // The cast spans the camera's clip range: far 1000 and near 0.3 give 999.7.
    const float reach = IsAlive(camera) ? camera->get_farClipPlane() - camera->get_nearClipPlane() : 100.0f;
    PhysicsQueryCache* physics = PhysicsQueryCache::get_shared();
    bool hit3D = false, hit2D = false;
    float distance3D = 0, fraction2D = 0;
    // With no 3D query delegate set, hit3D stays false and nothing blocks in 3D; the 2D branch
    // works the same way.
    if ((blockingObjects == Blocking3D || blockingObjects == BlockingAll) && physics->m_RayFirstHit3D != nullptr)
    {
        RaycastHitRecord hit{};
        hit3D = ScriptRuntime::CallDelegate<bool>(physics->m_RayFirstHit3D, ray, &hit, reach, m_BlockingLayers);
        distance3D = hit.distance;
    }
    if ((blockingObjects == Blocking2D || blockingObjects == BlockingAll) && physics->m_SegmentHit2D != nullptr)
    {
        const RaycastHit2DRecord hit = ScriptRuntime::CallDelegate<RaycastHit2DRecord>(
            physics->m_SegmentHit2D, Vector2{ray.origin.x, ray.origin.y}, Vector2{ray.direction.x, ray.direction.y}, reach, m_BlockingLayers);
        // The 2D query returns a record in either case; a null collider marks a miss.
        hit2D = hit.collider != nullptr;
        fraction2D = hit.fraction;
    }
    return CombineBlockers(blockingObjects, hit3D, distance3D, hit2D, fraction2D, reach);
}

// Appends to results without clearing it, so hits already in the list stay.
void GraphicRaycaster::CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
{
    Canvas* canvas = get_cachedCanvas();
    if (!IsAlive(canvas))
        return;
    Camera* camera = PointerCamera();
    const int32_t mode = canvas->get_renderMode();
    // An overlay canvas, or one without a live camera, names its own display; otherwise the
    // camera's display counts.
    const int32_t display = mode == kOverlay || !IsAlive(camera) ? canvas->get_targetDisplay() : camera->get_targetDisplay();
    Vector3 position = Display::RelativeMouseAt(Vector3{pointer->m_ScreenPoint.x, pointer->m_ScreenPoint.y, 0});
    // RelativeMouseAt gives the display index in z. (300, 200, 1) goes on only if this canvas is
    // on display 1. A vector of practically zero length is taken as no answer: the raw screen
    // point is used and the display is not compared.
    if (position.x * position.x + position.y * position.y + position.z * position.z >= 1e-10f)
    {
        if (int32_t(position.z) != display)
            return;
    }
    else
        position = Vector3{pointer->m_ScreenPoint.x, pointer->m_ScreenPoint.y, 0};

    Vector3 viewport;
    if (!IsAlive(camera))
    {
        float w = float(EngineCall::Screen_get_width()), h = float(EngineCall::Screen_get_height());
        ScriptRuntime::Array* displays = Display::displays;
        // Display 0, or an index outside the array, keeps the Screen size taken above.
        if (display >= 1 && display < ScriptRuntime::GetArrayLength(displays))
        {
            auto* d = static_cast<Display*>(ScriptRuntime::ArrayGetRef(displays, display));
            w = float(d->get_systemWidth());
            h = float(d->get_systemHeight());
        }
        // A target without pixels holds no pointer.
        if (w <= 0 || h <= 0)
            return;
        // Pixels become a 0 to 1 position: x = 960 on a width of 1920 gives 0.5.
        viewport = Vector3{position.x / w, position.y / h, 0};
    }
    else
        viewport = camera->ScreenToViewportPoint(position);
    // Leaving here saves the physics queries and the walk over the graphics for a pointer that is
    // elsewhere.
    if (!InViewport(viewport))
        return;

    const Ray ray = IsAlive(camera) ? camera->ScreenPointToRay(position) : Ray{};
    const float blocking = BlockingDistance(camera, ray);
    // The list is reused from cast to cast and CollectGraphicsUnder only appends, so old hits must
    // go first.
    ScriptRuntime::ListClear(m_HitGraphics);
    CollectGraphicsUnder(canvas, camera, Vector2{position.x, position.y}, m_HitGraphics);
    const Vector3 viewerForward = IsAlive(camera) ? camera->get_transform()->get_rotation() * Vector3{0, 0, 1} : Vector3{0, 0, 1};
    for (int32_t i = 0; i < ScriptRuntime::ListCount(m_HitGraphics); ++i)
    {
        UI::Graphic* g = GraphicAt(m_HitGraphics, i);
        GameObject* go = GameObjectOf(g);
        Transform* t = g->get_transform();
        const Vector3 forward = t->get_rotation() * Vector3{0, 0, 1};
        // An unrotated graphic seen along +z has a dot product of 1 and stays; turned half way
        // round its y axis it gives -1 and is dropped.
        if (ignoreReversedGraphics && !FacesViewer(viewerForward, forward))
            continue;
        float distance = 0;
        // Without a live camera, or on an overlay, the distance stays 0.
        if (IsAlive(camera) && mode != kOverlay)
        {
            distance = PlaneDistance(forward, t->get_position(), ray);
            if (distance < 0)
                continue;
        }
        // A graphic at exactly the blocker's distance counts as hidden.
        if (distance >= blocking)
            continue;
        RaycastResult r{};
        r.m_GameObject = go;
        r.m_Raycaster = this;
        r.m_Distance = distance;
        r.m_ScreenPoint = Vector2{position.x, position.y};
        // Read before the add, so the first hit in an empty list gets 0.
        r.m_AppendIndex = float(ScriptRuntime::ListCount(results));
        r.m_Depth = g->get_renderDepth();
        r.m_SortingLayer = canvas->get_sortingLayerID();
        r.m_SortingOrder = canvas->get_sortingOrder();
        ScriptRuntime::ListAdd(results, &r);
    }
}

// Puts the larger depth first: 7 against 3 gives -1. Comparing instead of subtracting cannot
// overflow.
int32_t GraphicRaycaster::CompareDepthDescending(UI::Graphic* a, UI::Graphic* b)
{
    const int32_t da = a->get_renderDepth(), db = b->get_renderDepth();
    return db < da ? -1 : (db > da ? 1 : 0);
}

// Appends to output without clearing it. A canvas with no registered set of graphics yields
// nothing.
void GraphicRaycaster::CollectGraphicsUnder(Canvas* canvas, Camera* camera, Vector2 point, ScriptRuntime::ListObject* output)
{
    if (s_Candidates == nullptr)
        s_Candidates = ScriptRuntime::NewList(UI::GraphicClass().Get());
    UI::OrderedLookupSet* graphics = UI::GraphicTable::GraphicsOf(canvas);
    const int32_t n = graphics ? graphics->get_Count() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        auto* g = static_cast<UI::Graphic*>(graphics->get_Item(i));
        // Cheapest tests first: drawn at all, wants rays, under the point, then its own filters.
        CanvasRenderer* renderer = g->get_cachedRenderer();
        if (renderer->get_cull() || g->get_renderDepth() == -1)
            continue;
        if (!UI::CallSlot<bool>(s_ReceivesRaycasts, g))
            continue;
        if (!UI::RectContainsScreenPoint(g->get_cachedRectTransform(), point, camera))
            continue;
        if (UI::CallSlot<bool>(s_HitTestAt, g, point, camera))
            ScriptRuntime::ListAdd(s_Candidates, &g);
    }
    // Sorting the scratch list rather than output leaves whatever output already held in place.
    ScriptRuntime::ListSort(s_Candidates, &CompareGraphics, nullptr);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(s_Candidates); ++i)
    {
        UI::Graphic* g = GraphicAt(s_Candidates, i);
        ScriptRuntime::ListAdd(output, &g);
    }
    // The next call appends without clearing, so leftovers would turn up as hits on another
    // canvas.
    ScriptRuntime::ListClear(s_Candidates);
}

void DefineGraphicRaycaster(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using G = GraphicRaycaster;
    // These numbers repeat the BlockingKind enum and must change with it.
    m.DefineEnum<BlockingKind>(kNs, "BlockingKind").Value("NoBlocking", 0).Value("Blocking2D", 1).Value("Blocking3D", 2).Value("BlockingAll", 3);
    m.DefineClass<G>(kNs, "GraphicRaycaster")
        .Parent<Raycaster>()
        .Field("ignoreReversedGraphics", &G::ignoreReversedGraphics, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("blockingObjects", &G::blockingObjects, "VororEngine.EventSystems.BlockingKind", kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("m_BlockingLayers", &G::m_BlockingLayers, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("m_CachedCanvas", &G::m_CachedCanvas, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_HitGraphics", &G::m_HitGraphics, "System.Collections.Generic.List`1[VororEngine.UI.Graphic]",
               kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .StaticField("s_Candidates", &G::s_Candidates, "System.Collections.Generic.List`1[VororEngine.UI.Graphic]", kFieldPrivate)
        .Method<&G::Constructor>(".ctor")
        .Method<&G::get_cachedCanvas>("get_cachedCanvas")
        .Method<kGet<&G::ignoreReversedGraphics>>("get_ignoreReversedGraphics")
        .Method<kSet<&G::ignoreReversedGraphics>>("set_ignoreReversedGraphics", {"value"})
        .Method<kGet<&G::blockingObjects>>("get_blockingObjects")
        .Method<kSet<&G::blockingObjects>>("set_blockingObjects", {"value"})
        .Method<&G::PointerCamera>("get_pointerCamera").Override()
        .Method<&G::SortOrderPriority>("get_sortOrderPriority").Override()
        .Method<&G::RenderOrderPriority>("get_renderOrderPriority").Override()
        .Method<&G::CastInto>("RaycastInto", {"eventData", "resultAppendList"}).Override()
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]")
        .Method<&G::CollectGraphicsUnder>("CollectGraphicsUnder", {"canvas", "eventCamera", "pointerPosition", "results"})
        .ParamType(3, "System.Collections.Generic.List`1[VororEngine.UI.Graphic]")
        .Method<&G::CompareDepthDescending>("CompareDepthDescending", {"lhs", "rhs"});
}
} // namespace VororEngine::EventSystems
