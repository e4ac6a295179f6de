// Bindings of transforms: local and world pose, the parent and children with
// their sibling order and path search, points and directions carried between
// local and world space, and the layout rectangle of rect transforms. Receivers that
// are null or destroyed raise NullReferenceException before anything else.
#include <string>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
using Binding::ScriptObjectOf;
typedef ScriptRuntime::Object ScriptObject;

Transform& TransformOrRaise(const ScriptObject* self)
{
    return Binding::EngineObjectOrRaise<Transform>(self);
}

// A transform that is not a rect transform counts as missing.
RectTransform& RectOrRaise(const ScriptObject* self)
{
    // The receiver is first resolved as a plain Object, which raises for null or destroyed ones,
    // and only then cast. An ordinary Transform passes the first step and fails the second, with
    // the same exception type.
    RectTransform* rect = dynamic_object_cast<RectTransform>(&Binding::EngineObjectOrRaise<Object>(self));
    if (rect == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *rect;
}

// The getter is a template argument, so each layout property below needs only one line and all
// share the same checks. The receiver is resolved before the value pointer is tested, so a missing
// receiver is the error reported when both are bad.
template <const Vector2f& (RectTransform::*Get)() const> void ReadLayout(ScriptObject* self, Vector2f* value)
{
    RectTransform& rect = RectOrRaise(self);
    Binding::ArgumentOrRaise(value) = (rect.*Get)();
}

// The writing counterpart of ReadLayout, with the same order of checks. The setter is not reached
// unless both the receiver and the value are present.
template <void (RectTransform::*Set)(const Vector2f&)> void WriteLayout(ScriptObject* self, Vector2f* value)
{
    RectTransform& rect = RectOrRaise(self);
    (rect.*Set)(Binding::ArgumentOrRaise(value));
}

} // namespace

namespace EngineBinding
{
void Transform_INTERNAL_get_position(ScriptObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetPosition(); }
void Transform_INTERNAL_set_position(ScriptObject* self, Vector3f* value) { TransformOrRaise(self).SetPosition(*value); }
void Transform_INTERNAL_get_localPosition(ScriptObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(ScriptObject* self, Vector3f* value) { TransformOrRaise(self).SetLocalPosition(*value); }
void Transform_INTERNAL_get_rotation(ScriptObject* self, Quaternionf* value) { *value = TransformOrRaise(self).GetRotation(); }
void Transform_INTERNAL_set_rotation(ScriptObject* self, Quaternionf* value) { TransformOrRaise(self).SetRotation(*value); }
void Transform_INTERNAL_get_localRotation(ScriptObject* self, Quaternionf* value) { *value = TransformOrRaise(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(ScriptObject* self, Quaternionf* value) { TransformOrRaise(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localScale(ScriptObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(ScriptObject* self, Vector3f* value) { TransformOrRaise(self).SetLocalScale(*value); }

ScriptObject* Transform_get_parentInternal(ScriptObject* self)
{
    return ScriptObjectOf(TransformOrRaise(self).GetParent());
}

void Transform_SetParent(ScriptObject* self, ScriptObject* parent, bool worldPositionStays)
{
    Transform& t = TransformOrRaise(self);
    // A null or destroyed parent both mean none; a refusal leaves everything as it was.
    Transform* newParent = static_cast<Transform*>(Binding::CachedPtr(parent));
    // Keeping the world position recomputes the local one. With an unrotated, unscaled parent at x
    // = 2, a root at x = 5 gets local x = 3 when the flag is true; when it is false it keeps local
    // x = 5 and moves to world x = 7. A refusal is not reported to the script here.
    t.SetParent(newParent, worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

void Transform_set_parentInternal(ScriptObject* self, ScriptObject* parent)
{
    // Assigning the parent property has no flag of its own and always keeps the world position.
    // Null and destroyed parents are handled by the shared call.
    Transform_SetParent(self, parent, true);
}

void Transform_INTERNAL_get_worldToLocalMatrix(ScriptObject* self, Matrix4x4f* value)
{
    *value = TransformOrRaise(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_CALL_TransformDirection(ScriptObject* self, Vector3f* direction, Vector3f* result)
{
    *result = TransformOrRaise(self).TransformDirection(*direction);
}

void Transform_INTERNAL_CALL_TransformVector(ScriptObject* self, Vector3f* vector, Vector3f* result)
{
    *result = TransformOrRaise(self).TransformVector(*vector);
}

void Transform_INTERNAL_CALL_TransformPoint(ScriptObject* self, Vector3f* point, Vector3f* result)
{
    *result = TransformOrRaise(self).TransformPoint(*point);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptObject* self, Vector3f* point, Vector3f* result)
{
    *result = TransformOrRaise(self).InverseTransformPoint(*point);
}

int32_t Transform_get_childCount(ScriptObject* self)
{
    return TransformOrRaise(self).GetChildrenCount();
}

ScriptObject* Transform_GetChild(ScriptObject* self, int32_t index)
{
    Transform& t = TransformOrRaise(self);
    // The range is checked here because GetChild returns a reference and so has no way to say that
    // there is no such child. With three children, 0 to 2 pass while -1 and 3 raise; with none,
    // every index raises.
    if (index < 0 || index >= t.GetChildrenCount())
        Binding::RaiseVororException("Transform child out of bounds");
    return ScriptObjectOf(&t.GetChild(index));
}

void Transform_SetAsFirstSibling(ScriptObject* self) { TransformOrRaise(self).SetSiblingIndex(0); }
// The largest 32-bit integer stands for the end of the list without asking for the number of
// siblings. This relies on SetSiblingIndex bringing an index that is too large down to the last
// place.
void Transform_SetAsLastSibling(ScriptObject* self) { TransformOrRaise(self).SetSiblingIndex(2147483647); }
void Transform_SetSiblingIndex(ScriptObject* self, int32_t index) { TransformOrRaise(self).SetSiblingIndex(index); }
int32_t Transform_GetSiblingIndex(ScriptObject* self) { return TransformOrRaise(self).GetSiblingIndex(); }

ScriptObject* Transform_Find(ScriptObject* self, ScriptRuntime::String* name)
{
    // Resolved before the name is converted, so a missing receiver raises whatever the name is.
    Transform& t = TransformOrRaise(self);
    // The converted path is kept in a local variable because Find is given a bare pointer to its
    // characters, which must stay valid during the search.
    const std::string path = ScriptRuntime::StringToUtf8(name);
    return ScriptObjectOf(t.Find(path.c_str(), false));
}

bool Transform_IsChildOf(ScriptObject* self, ScriptObject* parent)
{
    const Transform& t = TransformOrRaise(self);
    // Unlike in Transform_SetParent, a null or destroyed parent is an error here and raises; it
    // does not give false. The receiver is checked first.
    return t.IsChildOf(&Binding::EngineObjectOrRaise<Transform>(parent));
}

// Writes x, y, width and height, so value must have room for four floats. Both the receiver and
// the pointer are checked before the rectangle is computed.
void RectTransform_INTERNAL_get_rect(ScriptObject* self, float* value)
{
    RectTransform& rect = RectOrRaise(self);
    Binding::RaiseIfNull(value);
    // The rectangle is taken once and held, so the four numbers written belong to the same layout.
    const RectTransform::Rect r = rect.GetRect();
    value[0] = r.x;
    value[1] = r.y;
    value[2] = r.width;
    value[3] = r.height;
}

// This and the following accessors differ only in the member function given to ReadLayout or
// WriteLayout. A new Vector2f layout property can be added the same way and gets both checks with
// it.
void RectTransform_INTERNAL_get_anchorMin(ScriptObject* self, Vector2f* v) { ReadLayout<&RectTransform::GetAnchorMin>(self, v); }
void RectTransform_INTERNAL_set_anchorMin(ScriptObject* self, Vector2f* v) { WriteLayout<&RectTransform::SetAnchorMin>(self, v); }
void RectTransform_INTERNAL_get_anchorMax(ScriptObject* self, Vector2f* v) { ReadLayout<&RectTransform::GetAnchorMax>(self, v); }
void RectTransform_INTERNAL_set_anchorMax(ScriptObject* self, Vector2f* v) { WriteLayout<&RectTransform::SetAnchorMax>(self, v); }
void RectTransform_INTERNAL_get_anchoredPosition(ScriptObject* self, Vector2f* v) { ReadLayout<&RectTransform::GetAnchoredPosition>(self, v); }
void RectTransform_INTERNAL_set_anchoredPosition(ScriptObject* self, Vector2f* v) { WriteLayout<&RectTransform::SetAnchoredPosition>(self, v); }
void RectTransform_INTERNAL_get_sizeDelta(ScriptObject* self, Vector2f* v) { ReadLayout<&RectTransform::GetSizeDelta>(self, v); }
void RectTransform_INTERNAL_set_sizeDelta(ScriptObject* self, Vector2f* v) { WriteLayout<&RectTransform::SetSizeDelta>(self, v); }
void RectTransform_INTERNAL_get_pivot(ScriptObject* self, Vector2f* v) { ReadLayout<&RectTransform::GetPivot>(self, v); }
void RectTransform_INTERNAL_set_pivot(ScriptObject* self, Vector2f* v) { WriteLayout<&RectTransform::SetPivot>(self, v); }
} // namespace EngineBinding
