/*
 * Maps a screen point into a rect's local space, by intersecting the camera's ray with the rect's
 * plane or by using the point directly, and builds the containment test on that.
 */
#include "scripts/ui/eventsystems/ScreenGeometry.h"

#include <cmath>

#include "scripts/ui/eventsystems/EventData.h"

namespace VororEngine::UI
{
using EventSystems::IsAlive;

bool ScreenToRectLocal(RectTransform* rect, Vector2 screen, Camera* camera, Vector2* local)
{
    if (!IsAlive(rect))
        return false;
    Vector3 world{screen.x, screen.y, 0};
    if (IsAlive(camera))
    {
        const Ray ray = camera->ScreenPointToRay(Vector3{screen.x, screen.y, 0});
        const Vector3 n = rect->get_rotation() * Vector3{0, 0, -1};
        const float denom = n.x * ray.direction.x + n.y * ray.direction.y + n.z * ray.direction.z;
        // The ray runs almost parallel to the plane, so there is no usable crossing.
        if (std::fabs(denom) < 1e-6f)
            return false;
        const Vector3 p = rect->get_position();
        const float t = (n.x * (p.x - ray.origin.x) + n.y * (p.y - ray.origin.y) + n.z * (p.z - ray.origin.z)) / denom;
        // A negative t puts the plane behind the ray's origin.
        if (t < 0)
            return false;
        world = ray.GetPoint(t);
    }
    const Vector3 l = rect->InverseTransformPoint(world);
    *local = Vector2{l.x, l.y};
    return true;
}

bool RectContainsScreenPoint(RectTransform* rect, Vector2 screen, Camera* camera)
{
    Vector2 l;
    if (!ScreenToRectLocal(rect, screen, camera, &l))
        return false;
    const Rect r = rect->get_rect();
    // Left and bottom edges count as inside, right and top do not: with x = 0 and width = 100, 0
    // is a hit and 100 is not.
    return l.x >= r.x && l.x < r.x + r.width && l.y >= r.y && l.y < r.y + r.height;
}
} // namespace VororEngine::UI
