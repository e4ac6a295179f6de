// The raycaster of one canvas: the graphics under a pointer, front-most first,
// behind optional physics blockers.
#pragma once

#include "scripts/ui/eventsystems/Raycasters.h"
#include "scripts/ui/graphics/UIGraphic.h"

namespace VororEngine::EventSystems
{
enum BlockingKind : int32_t
{
    NoBlocking = 0,
    Blocking2D = 1,
    Blocking3D = 2,
    BlockingAll = 3
};

struct GraphicRaycaster : Raycaster
{
    bool ignoreReversedGraphics;
    int32_t blockingObjects;
    int32_t m_BlockingLayers;
    Canvas* m_CachedCanvas;
    ScriptRuntime::ListObject* m_HitGraphics; // List<Graphic>

    static ScriptRuntime::ListObject* s_Candidates; // List<Graphic>, shared scratch

    void Constructor();
    Canvas* get_cachedCanvas();
    Camera* PointerCamera();
    int32_t SortOrderPriority();
    int32_t RenderOrderPriority();
    void CastInto(UiPointerEvent* pointer, ScriptRuntime::ListObject* results);
    float BlockingDistance(Camera* camera, const Ray& ray);
    static void CollectGraphicsUnder(Canvas* canvas, Camera* camera, Vector2 point, ScriptRuntime::ListObject* output);
    static int32_t CompareDepthDescending(UI::Graphic* a, UI::Graphic* b);

    // The pure steps, in the order the raycast takes them.
    static bool InViewport(Vector3 viewport) { return viewport.x >= 0 && viewport.x <= 1 && viewport.y >= 0 && viewport.y <= 1; }
    // The nearer of the blockers a kind admits; a 2D hit replaces a 3D one under BlockingAll.
    static float CombineBlockers(int32_t kind, bool hit3D, float distance3D, bool hit2D, float fraction2D, float reach);
    static bool FacesViewer(Vector3 viewerForward, Vector3 graphicForward) { return Vector3::Dot(viewerForward, graphicForward) > 0; }
    // Along the ray to the graphic's plane; negative behind the camera.
    static float PlaneDistance(Vector3 forward, Vector3 position, const Ray& ray);
};

void DefineGraphicRaycaster(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::EventSystems
