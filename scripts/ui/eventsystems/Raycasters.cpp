/*
 * Turns a pointer's screen position into a list of the colliders beneath it and registers the
 * raycaster classes with the script runtime. Enabled raycasters enter one static list and leave it
 * when disabled. A cast takes the raycaster's camera, builds a ray through the pointer, runs a
 * delegate from the shared PhysicsQueryCache and appends one RaycastResult for each hit. The cache
 * binds its delegates by name at first use, and a query that was not found stays null, which makes
 * the cast append nothing. Calls on the Raycaster base are dispatched by script method, so
 * overrides in script subclasses are reached.
 */
#include "scripts/ui/eventsystems/Raycasters.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "EngineCallWrappers.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";

// The method references below take this class reference in their initialisers, so it stays above
// them. The number in each is the method's parameter count: 2 for RaycastInto, 0 for the getters.
UI::ScriptClassRef s_RaycasterClass(UI::kUiAssembly, UI::kEventsNamespace, "Raycaster");
UI::ScriptMethodRef s_RaycastInto{s_RaycasterClass, "RaycastInto", 2};
UI::ScriptMethodRef s_PointerCamera{s_RaycasterClass, "get_pointerCamera", 0};
UI::ScriptMethodRef s_SortOrder{s_RaycasterClass, "get_sortOrderPriority", 0};
UI::ScriptMethodRef s_RenderOrder{s_RaycasterClass, "get_renderOrderPriority", 0};

ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

ScriptRuntime::Object* AllAsObject() { return RaycasterList::get_all(); }

// The four queries: delegate class, engine class, method name, parameter types.
struct QueryBinding
{
    // A pointer to member, so that the constructor can fill the four cache fields in one loop over
    // the table.
    ScriptRuntime::DelegateObject* PhysicsQueryCache::*field;
    const char* delegateClass;
    const char* engineClass;
    const char* method;
    // Sized for the longest signature, which has four types. Shorter ones leave the last slot
    // null, and paramCount keeps FindQuery from reading it.
    const char* paramTypes[4];
    int paramCount;
};

// The parameter types matter because a method name such as Raycast can have several overloads.
// They are compared as text, so each must be spelled as the runtime prints it, including the &
// that marks a by-reference parameter.
const QueryBinding kQueries[] = {
    {&PhysicsQueryCache::m_RayFirstHit3D, "RayFirstHit3DFunc", "Physics", "Raycast",
     {"VororEngine.Ray", "VororEngine.RaycastHit&", "System.Single", "System.Int32"}, 4},
    {&PhysicsQueryCache::m_SegmentHit2D, "SegmentHit2DFunc", "Physics2D", "Raycast",
     {"VororEngine.Vector2", "VororEngine.Vector2", "System.Single", "System.Int32"}, 4},
    {&PhysicsQueryCache::m_RayAllHits3D, "RayAllHits3DFunc", "Physics", "RaycastAll", {"VororEngine.Ray", "System.Single", "System.Int32"}, 3},
    {&PhysicsQueryCache::m_RayAllHits2D, "RayAllHits2DFunc", "Physics2D", "GetRayIntersectionAll",
     {"VororEngine.Ray", "System.Single", "System.Int32"}, 3},
};

// The public static method of that name whose parameter types are exactly these.
const ScriptRuntime::Method* FindQuery(const QueryBinding& q)
{
    ScriptRuntime::Class* k = EngineClass(q.engineClass);
    // An engine class that is not found gives no method, which leaves the query null instead of
    // failing the whole cache.
    if (k == nullptr)
        return nullptr;
    // The loop has no upper bound of its own; it ends when the index runs past the last method and
    // null comes back.
    for (size_t i = 0;; ++i)
    {
        const ScriptRuntime::Method* m = ScriptRuntime::GetClassMethod(k, i);
        if (m == nullptr)
            return nullptr;
        // Static is required because the delegate is later created with a null target. The equal
        // parameter count also keeps the type loop below within both signatures.
        if (std::string(ScriptRuntime::GetMethodName(m)) != q.method || ScriptRuntime::GetMethodParamCount(m) != q.paramCount ||
            !(ScriptRuntime::GetMethodFlags(m) & ScriptRuntime::kMethodStatic))
            continue;
        bool same = true;
        // Stops at the first type that differs. For RayAllHits3D, an overload of three parameters
        // that starts with a Vector3 passes the count test and fails here at p = 0.
        for (int p = 0; p < q.paramCount && same; ++p)
            same = ScriptRuntime::GetTypeName(ScriptRuntime::GetMethodParamType(m, p)) == q.paramTypes[p];
        if (same)
            return m;
    }
}
} // namespace

// ---- raycaster -------------------------------------------------------------------------

void Raycaster::RaycastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
{
    // Runs the override of the object's own class. PhysicsRaycaster::CastInto is registered under
    // the name RaycastInto, so this is how a caller that knows just the base type gets there.
    ScriptRuntime::CallVirtual<void>(this, s_RaycastInto.Get(), pointer, results);
}

Camera* Raycaster::get_pointerCamera() { return ScriptRuntime::CallVirtual<Camera*>(this, s_PointerCamera.Get()); }
// Gives INT32_MIN from DefaultPriority unless a subclass overrides the getter; the render order
// priority works the same way.
int32_t Raycaster::get_sortOrderPriority() { return ScriptRuntime::CallVirtual<int32_t>(this, s_SortOrder.Get()); }
int32_t Raycaster::get_renderOrderPriority() { return ScriptRuntime::CallVirtual<int32_t>(this, s_RenderOrder.Get()); }
// Membership in the list follows the enabled state. A subclass that overrides OnEnable or
// OnDisable without calling these bodies breaks that link.
void Raycaster::OnEnable() { RaycasterList::Register(this); }
void Raycaster::OnDisable() { RaycasterList::Unregister(this); }

ScriptRuntime::String* Raycaster::ToString()
{
    // The name line is fixed text. The camera is tested as a plain pointer, and default priorities
    // print as -2147483648.
    std::string text = "Name: object\neventCamera: ";
    text += get_pointerCamera() ? "set" : "none";
    text += "\nsortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\nrenderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return ScriptRuntime::NewString(text.c_str());
}

// Null until get_all first runs, so code should go through get_all and not read the pointer
// directly.
ScriptRuntime::ListObject* RaycasterList::s_Raycasters = nullptr;

ScriptRuntime::ListObject* RaycasterList::get_all()
{
    if (s_Raycasters == nullptr)
        s_Raycasters = ScriptRuntime::NewList(EventSystemsClass("Raycaster"));
    return s_Raycasters;
}

void RaycasterList::Register(Raycaster* raycaster)
{
    ScriptRuntime::ListObject* all = get_all();
    // A raycaster already in the list is left where it is. This keeps one entry for each, which
    // Unregister relies on when it stops after the first match.
    for (int32_t i = 0; i < ScriptRuntime::ListCount(all); ++i)
        if (*static_cast<Raycaster**>(ScriptRuntime::ListElementAddress(all, i)) == raycaster)
            return;
    ScriptRuntime::ListAdd(all, &raycaster);
}

void RaycasterList::Unregister(Raycaster* raycaster)
{
    ScriptRuntime::ListObject* all = get_all();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(all); ++i)
        if (*static_cast<Raycaster**>(ScriptRuntime::ListElementAddress(all, i)) == raycaster)
        {
            // Removal shifts the later entries down, so the loop has to end here. A raycaster that
            // is not in the list changes nothing.
            ScriptRuntime::ListRemoveAt(all, i);
            return;
        }
}

// ---- physics raycasters ------------------------------------------------------------------

Camera* PhysicsRaycaster::PointerCamera()
{
    // The camera on the raycaster's own object is preferred, and the main camera is the fallback.
    // A null result is not remembered as an answer: the component is looked up again on the next
    // call.
    if (!IsAlive(m_CachedCamera))
        m_CachedCamera = static_cast<Camera*>(GameObjectOf(this)->GetComponent(ScriptRuntime::SystemTypeFromClass(EngineClass("Camera"))));
    // A plain reference test: a destroyed camera still held is returned.
    return m_CachedCamera != nullptr ? m_CachedCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_cameraDepth()
{
    Camera* camera = PointerCamera();
    // The cast drops the fraction, so a depth of 1.9 becomes 1. With no live camera the result is
    // the fixed value 0xFFFFFF.
    return IsAlive(camera) ? int32_t(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_effectiveMask()
{
    Camera* camera = PointerCamera();
    // A layer is hit when its bit is set in both masks: a culling mask of binary 0111 and a filter
    // of 0101 give 0101. The constructor's filter of -1 has every bit set and leaves the culling
    // mask as it is. With no live camera, the result is -1 and no layer is excluded.
    return IsAlive(camera) ? (camera->get_cullingMask() & m_LayerFilter) : -1;
}

void PhysicsRaycaster::BuildRay(UiPointerEvent* pointer, Ray* ray, float* distance)
{
    // The camera is used here without a test, so callers must have checked PointerCamera first, as
    // both CastInto methods do.
    Camera* camera = PointerCamera();
    *ray = camera->ScreenPointToRay(Vector3{pointer->m_ScreenPoint.x, pointer->m_ScreenPoint.y, 0});
    // The clip range is divided by the ray's z component to give a length along the ray. With
    // planes at 0.3 and 1000 and a z of 0.5, that is 999.7 / 0.5 = 1999.4. A z close to zero would
    // blow up the division, so the length becomes infinite.
    const float dz = ray->direction.z;
    *distance = std::fabs(dz) < 1e-6f ? INFINITY : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dz);
}

namespace
{
// Appends one physics hit; depth, sorting layer and order as given.
void AppendHit(ScriptRuntime::ListObject* results, Raycaster* raycaster, UiPointerEvent* pointer, Component* collider, float distance,
               Vector3 position, Vector3 normal, int32_t sortingLayer, int32_t sortingOrder)
{
    RaycastResult r{};
    r.m_GameObject = GameObjectOf(collider);
    r.m_Raycaster = raycaster;
    r.m_Distance = distance;
    r.worldPosition = position;
    r.worldNormal = normal;
    r.m_ScreenPoint = pointer->m_ScreenPoint;
    // Taken before the add, so the first hit in an empty list gets 0 and the next gets 1. If the
    // list already holds results from another raycaster, the numbering continues from there.
    r.m_AppendIndex = float(ScriptRuntime::ListCount(results));
    r.m_SortingLayer = sortingLayer;
    r.m_SortingOrder = sortingOrder;
    ScriptRuntime::ListAdd(results, &r);
}

int CompareHitDistance(const void* a, const void* b)
{
    const float da = static_cast<const RaycastHitRecord*>(a)->distance, db = static_cast<const RaycastHitRecord*>(b)->distance;
    // Compares instead of returning the difference, because a gap of 0.4 would truncate to 0 and
    // count as equal.
    return da < db ? -1 : (da > db ? 1 : 0);
}
} // namespace

void PhysicsRaycaster::CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
{
    // Without a camera there is no ray, and BuildRay would dereference the missing one.
    if (!IsAlive(PointerCamera()))
        return;
    Ray ray{};
    float distance = 0;
    BuildRay(pointer, &ray, &distance);
    ScriptRuntime::DelegateObject* query = PhysicsQueryCache::get_shared()->m_RayAllHits3D;
    if (query == nullptr)
        return;
    ScriptRuntime::Array* hits = ScriptRuntime::CallDelegate<ScriptRuntime::Array*>(query, ray, distance, get_effectiveMask());
    const int32_t n = ScriptRuntime::GetArrayLength(hits);
    // Sorts the returned array in place, nearest first, so that append indices rise with distance.
    // The element size must equal the engine's record size, which the header asserts. Hits at
    // equal distance may end up in either order. With one hit or none there is nothing to sort.
    if (n > 1)
        std::qsort(ScriptRuntime::ArrayElementAddress(hits, 0), size_t(n), sizeof(RaycastHitRecord), &CompareHitDistance);
    for (int32_t i = 0; i < n; ++i)
    {
        const RaycastHitRecord& h = ScriptRuntime::ArrayAt<RaycastHitRecord>(hits, i);
        // 3D hits carry sorting layer 0 and order 0.
        AppendHit(results, this, pointer, h.collider, h.distance, h.point, h.normal, 0, 0);
    }
}

void Physics2DRaycaster::CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results)
{
    Camera* camera = PointerCamera();
    if (!IsAlive(camera))
        return;
    Ray ray{};
    float distance = 0;
    BuildRay(pointer, &ray, &distance);
    // Unlike the 3D version, the hits are not sorted here; they are appended in the order the
    // query returns them.
    ScriptRuntime::DelegateObject* query = PhysicsQueryCache::get_shared()->m_RayAllHits2D;
    if (query == nullptr)
        return;
    ScriptRuntime::Array* hits = ScriptRuntime::CallDelegate<ScriptRuntime::Array*>(query, ray, distance, get_effectiveMask());
    ScriptRuntime::Object* spriteType = ScriptRuntime::SystemTypeFromClass(EngineClass("SpriteRenderer"));
    // Read once, since it is the same for all hits of this cast.
    const Vector3 eye = camera->get_transform()->get_position();
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(hits); ++i)
    {
        const RaycastHit2DRecord& h = ScriptRuntime::ArrayAt<RaycastHit2DRecord>(hits, i);
        GameObject* go = GameObjectOf(h.collider);
        Component* sprite = IsAlive(go) && spriteType ? go->GetComponent(spriteType) : nullptr;
        const Vector3 at{h.point.x, h.point.y, 0};
        // The distance is measured from the camera to the hit point at z = 0, not taken from the
        // hit record. An eye at (0, 0, -10) and a hit at (3, 4) give the square root of 125, about
        // 11.18. A collider without a live sprite renderer gets layer 0 and order 0.
        AppendHit(results, this, pointer, h.collider, Vector3::Distance(eye, at), at, Vector3{h.normal.x, h.normal.y, 0},
                  IsAlive(sprite) ? EngineCall::Renderer_get_sortingLayerID(sprite) : 0,
                  IsAlive(sprite) ? EngineCall::Renderer_get_sortingOrder(sprite) : 0);
    }
}

// ---- physics query cache -------------------------------------------------------------

PhysicsQueryCache* PhysicsQueryCache::s_Shared = nullptr;

PhysicsQueryCache* PhysicsQueryCache::get_shared()
{
    // Built at the first request, and the same object is returned afterwards, so the search
    // through the engine's methods is not repeated for each cast.
    if (s_Shared == nullptr)
    {
        s_Shared = static_cast<PhysicsQueryCache*>(ScriptRuntime::NewObject(EventSystemsClass("PhysicsQueryCache")));
        s_Shared->Constructor();
    }
    return s_Shared;
}

void PhysicsQueryCache::Constructor()
{
    for (const QueryBinding& q : kQueries)
    {
        // Cleared first, so a query that is not found reads as null, the state CastInto tests for.
        // The delegate gets no target because FindQuery accepts static methods alone.
        this->*q.field = nullptr;
        if (const ScriptRuntime::Method* found = FindQuery(q))
            this->*q.field = ScriptRuntime::NewDelegate(EventSystemsClass(q.delegateClass), nullptr, found);
    }
}

void DefineRaycasters(ScriptRuntime::ModuleBuilder& m)
{
    using R = Raycaster;
    // The priority getters are registered with DefaultPriority and not with the C++ members of the
    // same name. Those members make the virtual call themselves, so registering them as the bodies
    // would recurse without end.
    m.DefineClass<R>(kNs, "Raycaster")
        .Parent<UI::UiComponentBase>()
        .Abstract()
        .AbstractMethod("RaycastInto", "System.Void",
                        {"VororEngine.EventSystems.UiPointerEvent", "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]"})
        .AbstractMethod("get_pointerCamera", "VororEngine.Camera")
        .Method<&R::get_legacyPriority>("get_legacyPriority").Virtual()
        .Attribute("System.ObsoleteAttribute", {"Please use sortOrderPriority and renderOrderPriority"})
        .Method<&R::DefaultPriority>("get_sortOrderPriority").Virtual()
        .Method<&R::DefaultPriority>("get_renderOrderPriority").Virtual()
        .Method<&R::OnEnable>("OnEnable").Override()
        .Method<&R::OnDisable>("OnDisable").Override()
        .Method<&R::ToString>("ToString");
    using P = PhysicsRaycaster;
    // The C++ names PointerCamera and CastInto differ from the script names they override; the
    // strings here make the connection.
    m.DefineClass<P>(kNs, "PhysicsRaycaster")
        .Parent<Raycaster>()
        .Field("m_CachedCamera", &P::m_CachedCamera, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_LayerFilter", &P::m_LayerFilter, ScriptRuntime::kFieldPrivate)
        .Attribute("VororEngine.SerializeField")
        .Method<&P::Constructor>(".ctor")
        .Method<&P::PointerCamera>("get_pointerCamera").Override()
        .Method<&P::CastInto>("RaycastInto", {"eventData", "resultAppendList"}).Override()
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]")
        .Method<&P::get_cameraDepth>("get_cameraDepth")
        .Method<&P::get_effectiveMask>("get_effectiveMask")
        .Method<kGet<&P::m_LayerFilter>>("get_layerFilter")
        .Method<kSet<&P::m_LayerFilter>>("set_layerFilter", {"value"});
    // Adds no fields, so the PhysicsRaycaster constructor serves for both classes.
    m.DefineClass<Physics2DRaycaster>(kNs, "Physics2DRaycaster")
        .Parent<PhysicsRaycaster>()
        .Method<&P::Constructor>(".ctor")
        .Method<&Physics2DRaycaster::CastInto>("RaycastInto", {"eventData", "resultAppendList"}).Override()
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]");
    m.DefineClass<ScriptRuntime::Object>(kNs, "RaycasterList")
        .StaticField("s_Raycasters", &RaycasterList::s_Raycasters, "System.Collections.Generic.List`1[VororEngine.EventSystems.Raycaster]",
                     ScriptRuntime::kFieldPrivate)
        .Method<&AllAsObject>("get_all")
        .Method<&RaycasterList::Register>("Register", {"raycaster"})
        .Method<&RaycasterList::Unregister>("Unregister", {"raycaster"});

    // These names must match the delegateClass entries in kQueries, because the cache constructor
    // looks the classes up by them.
    for (const char* name : {"RayFirstHit3DFunc", "SegmentHit2DFunc", "RayAllHits3DFunc", "RayAllHits2DFunc"})
        m.DefineClass<ScriptRuntime::DelegateObject>(kNs, name).Parent("System.MulticastDelegate");
    using Q = PhysicsQueryCache;
    m.DefineClass<Q>(kNs, "PhysicsQueryCache")
        .Field("m_RayFirstHit3D", &Q::m_RayFirstHit3D, "VororEngine.EventSystems.RayFirstHit3DFunc")
        .Field("m_RayAllHits3D", &Q::m_RayAllHits3D, "VororEngine.EventSystems.RayAllHits3DFunc")
        .Field("m_SegmentHit2D", &Q::m_SegmentHit2D, "VororEngine.EventSystems.SegmentHit2DFunc")
        .Field("m_RayAllHits2D", &Q::m_RayAllHits2D, "VororEngine.EventSystems.RayAllHits2DFunc")
        .StaticField("s_Shared", &Q::s_Shared, "VororEngine.EventSystems.PhysicsQueryCache", ScriptRuntime::kFieldPrivate)
        .Method<&Q::get_shared>("get_shared")
        .Method<&Q::Constructor>(".ctor");
}
} // namespace VororEngine::EventSystems
