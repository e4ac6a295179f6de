#include "scripts/ui/eventsystems/Raycasters.h"

#include <string>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine::EventSystems
{
namespace
{
constexpr const char* kNs = "VororEngine.EventSystems";

VirtualSlot s_RaycastInto{"Raycaster", "RaycastInto", 2};
VirtualSlot s_PointerCamera{"Raycaster", "get_pointerCamera", 0};
VirtualSlot s_SortOrder{"Raycaster", "get_sortOrderPriority", 0};
VirtualSlot s_RenderOrder{"Raycaster", "get_renderOrderPriority", 0};

ScriptRuntime::Class* EngineClass(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

ScriptRuntime::Object* AllAsObject() { return RaycasterList::get_all(); }

// The four queries: delegate class, engine class, method name, parameter types.
struct QueryBinding
{
    ScriptRuntime::DelegateObject* PhysicsQueryCache::*field;
    const char* delegateClass;
    const char* engineClass;
    const char* method;
    const char* paramTypes[4];
    int paramCount;
};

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
    if (k == nullptr)
        return nullptr;
    for (size_t i = 0;; ++i)
    {
        const ScriptRuntime::Method* m = ScriptRuntime::GetClassMethod(k, i);
        if (m == nullptr)
            return nullptr;
        if (std::string(ScriptRuntime::GetMethodName(m)) != q.method || ScriptRuntime::GetMethodParamCount(m) != q.paramCount ||
            !(ScriptRuntime::GetMethodFlags(m) & ScriptRuntime::kMethodStatic))
            continue;
        bool same = true;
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
    ScriptRuntime::CallVirtual<void>(this, s_RaycastInto.Get(), pointer, results);
}

Camera* Raycaster::get_pointerCamera() { return ScriptRuntime::CallVirtual<Camera*>(this, s_PointerCamera.Get()); }
int32_t Raycaster::get_sortOrderPriority() { return ScriptRuntime::CallVirtual<int32_t>(this, s_SortOrder.Get()); }
int32_t Raycaster::get_renderOrderPriority() { return ScriptRuntime::CallVirtual<int32_t>(this, s_RenderOrder.Get()); }
void Raycaster::OnEnable() { RaycasterList::Register(this); }
void Raycaster::OnDisable() { RaycasterList::Unregister(this); }

ScriptRuntime::String* Raycaster::ToString()
{
    std::string text = "Name: object\neventCamera: ";
    text += get_pointerCamera() ? "set" : "none";
    text += "\nsortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\nrenderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return ScriptRuntime::NewString(text.c_str());
}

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
            ScriptRuntime::ListRemoveAt(all, i);
            return;
        }
}

// ---- physics query cache -------------------------------------------------------------

PhysicsQueryCache* PhysicsQueryCache::s_Shared = nullptr;

PhysicsQueryCache* PhysicsQueryCache::get_shared()
{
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
        this->*q.field = nullptr;
        if (const ScriptRuntime::Method* found = FindQuery(q))
            this->*q.field = ScriptRuntime::NewDelegate(EventSystemsClass(q.delegateClass), nullptr, found);
    }
}

void DefineRaycasters(ScriptRuntime::ModuleBuilder& m)
{
    using R = Raycaster;
    m.DefineClass<R>(kNs, "Raycaster")
        .Parent<ScriptBehaviour>()
        .Abstract()
        .AbstractMethod("RaycastInto", "System.Void",
                        {"VororEngine.EventSystems.UiPointerEvent", "System.Collections.Generic.List`1[VororEngine.EventSystems.RaycastResult]"})
        .AbstractMethod("get_pointerCamera", "VororEngine.Camera")
        .Method<&R::get_legacyPriority>("get_legacyPriority").Virtual()
        .Attribute("System.ObsoleteAttribute", {"Please use sortOrderPriority and renderOrderPriority"})
        .Method<&R::DefaultPriority>("get_sortOrderPriority").Virtual()
        .Method<&R::DefaultPriority>("get_renderOrderPriority").Virtual()
        .Method<&R::OnEnable>("OnEnable").Virtual()
        .Method<&R::OnDisable>("OnDisable").Virtual()
        .Method<&R::ToString>("ToString");
    m.DefineClass<ScriptRuntime::Object>(kNs, "RaycasterList")
        .StaticField("s_Raycasters", &RaycasterList::s_Raycasters, "System.Collections.Generic.List`1[VororEngine.EventSystems.Raycaster]",
                     ScriptRuntime::kFieldPrivate)
        .Method<&AllAsObject>("get_all")
        .Method<&RaycasterList::Register>("Register", {"raycaster"})
        .Method<&RaycasterList::Unregister>("Unregister", {"raycaster"});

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
