#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineRectTransforms.h"
#include "scripts/ui/layout/UILayout.h"

namespace VororEngine::UI
{
void FlipLayoutOnAxis(RectTransform* rt, int32_t axis, bool keepPositioning, bool recursive)
{
    // The library has always ignored an axis other than 0 or 1; the engine's form raises for one.
    if (axis != 0 && axis != 1)
        return;
    RectTransformUtility::FlipLayoutOnAxis(rt, axis, keepPositioning, recursive);
}

void FlipLayoutAxes(RectTransform* rt, bool keepPositioning, bool recursive) { RectTransformUtility::FlipLayoutAxes(rt, keepPositioning, recursive); }
void SetOffsetMin(RectTransform* rt, Vector2 value) { rt->set_offsetMin(value); }
void SetOffsetMax(RectTransform* rt, Vector2 value) { rt->set_offsetMax(value); }
void WorldCorners(RectTransform* rt, Vector3 corners[4]) { rt->FillWorldCorners(corners); }
} // namespace VororEngine::UI
