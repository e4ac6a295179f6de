// Raycasters: the components that tell the event system what lies under a
// pointer, the class-wide list of the enabled ones, the two physics raycasters
// and the cache of the engine's physics queries they use.
#pragma once

#include "scripts/ui/eventsystems/EventComponentBase.h"
#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::EventSystems
{
struct Raycaster : UiComponentBaseEs
{
    // Virtual operations (overridable by script subclasses).
    void RaycastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results);
    Camera* get_pointerCamera();
    int32_t get_sortOrderPriority();
    int32_t get_renderOrderPriority();

    // Default bodies.
    int32_t DefaultPriority() { return INT32_MIN; }
    int32_t get_legacyPriority() { return 0; }
    void OnEnable();
    void OnDisable();
    ScriptRuntime::String* ToString();
};

struct RaycasterList
{
    static ScriptRuntime::ListObject* s_Raycasters; // List<Raycaster>, in enabling order

    static ScriptRuntime::ListObject* get_all();
    static void Register(Raycaster* raycaster);
    static void Unregister(Raycaster* raycaster);
};

// The engine's physics queries, bound by name once; a query the engine lacks stays null.
struct PhysicsQueryCache : ScriptRuntime::Object
{
    ScriptRuntime::DelegateObject* m_RayFirstHit3D;
    ScriptRuntime::DelegateObject* m_RayAllHits3D;
    ScriptRuntime::DelegateObject* m_SegmentHit2D;
    ScriptRuntime::DelegateObject* m_RayAllHits2D;

    static PhysicsQueryCache* s_Shared;
    static PhysicsQueryCache* get_shared();
    void Constructor();
};

void DefineRaycasters(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
