// Raycasters: the components that tell the event system what lies under a
// pointer, the class-wide list of the enabled ones, the two physics raycasters
// and the cache of the engine's physics queries they use.
#pragma once

#include "scripts/ui/core/UICore.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/engine/EngineCameraCanvas.h"

namespace VororEngine::EventSystems
{
struct Raycaster : UI::UiComponentBase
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

// The engine's hit records as the physics queries hand them over.
struct RaycastHitRecord
{
    Vector3 point;
    Vector3 normal;
    uint32_t faceIndex;
    float distance;
    Vector2 textureCoord;
    Component* collider;
};
static_assert(sizeof(RaycastHitRecord) == 48, "the engine's 3D hit layout");

struct RaycastHit2DRecord
{
    Vector2 centroid;
    Vector2 point;
    Vector2 normal;
    float distance;
    float fraction;
    Component* collider;
};
static_assert(sizeof(RaycastHit2DRecord) == 40, "the engine's 2D hit layout");

// Finds 3D colliders along the ray from the pointer's camera through the pointer.
struct PhysicsRaycaster : Raycaster
{
    Camera* m_CachedCamera;
    int32_t m_LayerFilter;

    void Constructor() { m_LayerFilter = -1; }
    Camera* PointerCamera();
    int32_t get_cameraDepth();
    int32_t get_effectiveMask();
    void BuildRay(UiPointerEvent* pointer, Ray* ray, float* distance);
    void CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results);
};

// The same for 2D colliders, ordered by the query and sorted by their sprite renderers.
struct Physics2DRaycaster : PhysicsRaycaster
{
    void CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results);
};

void DefineRaycasters(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
