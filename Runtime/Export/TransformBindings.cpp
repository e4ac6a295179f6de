// Bindings of transforms: local and world pose, the parent and children with
// their sibling order and path search, points and directions carried between
// local and world space, and the layout rectangle of rect transforms. Receivers that
// are null or destroyed raise NullReferenceException before anything else.
#include <algorithm>
#include <string>
#include <string_view>

#include "EngineBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}

Quaternionf WorldRotation(const Transform& t)
{
    Quaternionf rotation = t.GetLocalRotation();
    for (const Transform* p = t.GetParent(); p != nullptr; p = p->GetParent())
        rotation = p->GetLocalRotation() * rotation;
    return rotation;
}

Transform& TransformOrRaise(const ScriptObject* self)
{
    return Binding::EngineObjectOrRaise<Transform>(self);
}

// A transform that is not a rect transform counts as missing.
RectTransform& RectOrRaise(const ScriptObject* self)
{
    RectTransform* rect = dynamic_object_cast<RectTransform>(&Binding::EngineObjectOrRaise<Object>(self));
    if (rect == nullptr)
        ScriptRuntime::ThrowSystemException("NullReferenceException", "");
    return *rect;
}

template <const Vector2f& (RectTransform::*Get)() const> void ReadLayout(ScriptObject* self, Vector2f* value)
{
    RectTransform& rect = RectOrRaise(self);
    Binding::RaiseIfNull(value);
    *value = (rect.*Get)();
}

template <void (RectTransform::*Set)(const Vector2f&)> void WriteLayout(ScriptObject* self, Vector2f* value)
{
    RectTransform& rect = RectOrRaise(self);
    Binding::RaiseIfNull(value);
    (rect.*Set)(*value);
}

ScriptObject* ScriptObjectOf(Object* object)
{
    return object != nullptr ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
}

// Moves the transform to `index` among its siblings (the last place for an
// index out of range, negative ones included) and tells the parent.
void SetSiblingIndex(Transform& t, int32_t index)
{
    Transform* parent = t.GetParent();
    if (parent == nullptr)
        return; // roots keep no sibling order
    dynamic_array<Transform*>& children = parent->GetChildrenInternal();
    const size_t count = children.size();
    if (index >= 0 && size_t(index) < count && children[size_t(index)] == &t)
        return;
    const size_t target = uint64_t(int64_t(index)) >= count ? count - 1 : size_t(index);
    const size_t from = size_t(std::find(children.begin(), children.end(), &t) - children.begin());
    if (from == count)
        return;
    if (from < target)
        std::rotate(children.begin() + from, children.begin() + from + 1, children.begin() + target + 1);
    else
        std::rotate(children.begin() + target, children.begin() + from, children.begin() + from + 1);
    if (GameObject* go = parent->GetGameObjectPtr())
        go->SendMessage(kOnTransformChildrenChanged);
}

// Searches nested beyond this depth give up.
constexpr int kMaxFindNesting = 2000;
int g_FindNesting = 0;

Transform* FindPath(Transform& t, std::string_view path);

Transform* FindInChildren(Transform& t, std::string_view segment, std::string_view rest, bool last)
{
    for (int i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform& child = t.GetChild(i);
        const GameObject* go = child.GetGameObjectPtr();
        if (go == nullptr || std::string_view(go->GetName()) != segment)
            continue;
        if (last)
            return &child;
        if (Transform* found = FindPath(child, rest))
            return found;
    }
    return nullptr;
}

Transform* FindFromSceneRoots(std::string_view path)
{
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    RuntimeSceneManager& scenes = GetSceneManager();
    for (size_t s = 0; s < scenes.GetSceneCount(); ++s)
    {
        const VororScene& scene = scenes.GetSceneAt(s);
        if (!scene.IsLoaded())
            continue;
        for (int32_t id : scene.GetRoots())
        {
            GameObject* go = dynamic_object_cast<GameObject>(Object::IDToPointer(id));
            Transform* root = go ? go->GetTransformPtr() : nullptr;
            if (root == nullptr || std::string_view(go->GetName()) != segment)
                continue;
            if (slash == std::string_view::npos)
                return root;
            if (Transform* found = FindPath(*root, rest))
                return found;
        }
    }
    return nullptr;
}

Transform* FindPath(Transform& t, std::string_view path)
{
    struct Nesting
    {
        Nesting() { ++g_FindNesting; }
        ~Nesting() { --g_FindNesting; }
    } nesting;
    if (g_FindNesting > kMaxFindNesting)
        return nullptr;
    if (path.empty())
        return &t;
    if (path.front() == '/')
        return FindFromSceneRoots(path.substr(1));
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment == "..")
    {
        Transform* parent = t.GetParent();
        return parent != nullptr && !rest.empty() ? FindPath(*parent, rest) : parent;
    }
    return FindInChildren(t, segment, rest, slash == std::string_view::npos);
}
} // namespace

namespace EngineBinding
{
void Transform_INTERNAL_get_position(ScriptObject* self, Vector3f* value)
{
    *value = TransformOrRaise(self).GetLocalToWorldMatrix().GetPosition();
}

void Transform_INTERNAL_set_position(ScriptObject* self, Vector3f* value)
{
    Transform& t = TransformOrRaise(self);
    const Transform* parent = t.GetParent();
    t.SetLocalPosition(parent ? parent->GetWorldToLocalMatrix().MultiplyPoint3(*value) : *value);
}

void Transform_INTERNAL_get_localPosition(ScriptObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(ScriptObject* self, Vector3f* value) { TransformOrRaise(self).SetLocalPosition(*value); }

void Transform_INTERNAL_get_rotation(ScriptObject* self, Quaternionf* value)
{
    *value = WorldRotation(TransformOrRaise(self));
}

void Transform_INTERNAL_set_rotation(ScriptObject* self, Quaternionf* value)
{
    Transform& t = TransformOrRaise(self);
    const Transform* parent = t.GetParent();
    t.SetLocalRotation(NormalizeSafe(parent ? Conjugate(WorldRotation(*parent)) * *value : *value));
}

void Transform_INTERNAL_get_localRotation(ScriptObject* self, Quaternionf* value) { *value = TransformOrRaise(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(ScriptObject* self, Quaternionf* value) { TransformOrRaise(self).SetLocalRotation(NormalizeSafe(*value)); }
void Transform_INTERNAL_get_localScale(ScriptObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(ScriptObject* self, Vector3f* value) { TransformOrRaise(self).SetLocalScale(*value); }

ScriptObject* Transform_get_parentInternal(ScriptObject* self)
{
    return ScriptObjectOf(TransformOrRaise(self).GetParent());
}

void Transform_SetParent(ScriptObject* self, ScriptObject* parent, bool worldPositionStays)
{
    Transform& t = TransformOrRaise(self);
    // A null or destroyed parent both mean none.
    Transform* newParent = static_cast<Transform*>(Binding::CachedPtr(parent));
    if (!worldPositionStays)
    {
        t.SetParent(newParent);
        return;
    }
    const Vector3f position = t.GetLocalToWorldMatrix().GetPosition();
    const Quaternionf rotation = WorldRotation(t);
    t.SetParent(newParent);
    if (t.GetParent() != newParent)
        return; // refused (a cycle): the pose stays as it was
    t.SetLocalPosition(newParent ? newParent->GetWorldToLocalMatrix().MultiplyPoint3(position) : position);
    t.SetLocalRotation(NormalizeSafe(newParent ? Conjugate(WorldRotation(*newParent)) * rotation : rotation));
}

void Transform_set_parentInternal(ScriptObject* self, ScriptObject* parent)
{
    Transform_SetParent(self, parent, true);
}

void Transform_INTERNAL_get_worldToLocalMatrix(ScriptObject* self, Matrix4x4f* value)
{
    *value = TransformOrRaise(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_CALL_TransformDirection(ScriptObject* self, Vector3f* direction, Vector3f* result)
{
    *result = Rotate(WorldRotation(TransformOrRaise(self)), *direction);
}

void Transform_INTERNAL_CALL_TransformVector(ScriptObject* self, Vector3f* vector, Vector3f* result)
{
    Vector3f v = *vector;
    for (const Transform* t = &TransformOrRaise(self); t != nullptr; t = t->GetParent())
        v = Rotate(t->GetLocalRotation(), Scale(v, t->GetLocalScale()));
    *result = v;
}

void Transform_INTERNAL_CALL_TransformPoint(ScriptObject* self, Vector3f* point, Vector3f* result)
{
    *result = TransformOrRaise(self).GetLocalToWorldMatrix().MultiplyPoint3(*point);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptObject* self, Vector3f* point, Vector3f* result)
{
    *result = TransformOrRaise(self).GetWorldToLocalMatrix().MultiplyPoint3(*point);
}

int32_t Transform_get_childCount(ScriptObject* self)
{
    return TransformOrRaise(self).GetChildrenCount();
}

ScriptObject* Transform_GetChild(ScriptObject* self, int32_t index)
{
    Transform& t = TransformOrRaise(self);
    if (index < 0 || index >= t.GetChildrenCount())
        Binding::RaiseVororException("Transform child out of bounds");
    return ScriptObjectOf(&t.GetChild(index));
}

void Transform_SetAsFirstSibling(ScriptObject* self) { SetSiblingIndex(TransformOrRaise(self), 0); }
void Transform_SetAsLastSibling(ScriptObject* self) { SetSiblingIndex(TransformOrRaise(self), 2147483647); }
void Transform_SetSiblingIndex(ScriptObject* self, int32_t index) { SetSiblingIndex(TransformOrRaise(self), index); }

int32_t Transform_GetSiblingIndex(ScriptObject* self)
{
    Transform& t = TransformOrRaise(self);
    const Transform* parent = t.GetParent();
    if (parent == nullptr)
        return 0;
    for (int i = 0; i < parent->GetChildrenCount(); ++i)
        if (&parent->GetChild(i) == &t)
            return i;
    return 0;
}

ScriptObject* Transform_Find(ScriptObject* self, ScriptRuntime::String* name)
{
    Transform& t = TransformOrRaise(self);
    const std::string path = ScriptRuntime::StringToUtf8(name);
    return ScriptObjectOf(FindPath(t, path));
}

bool Transform_IsChildOf(ScriptObject* self, ScriptObject* parent)
{
    const Transform& t = TransformOrRaise(self);
    const Transform& p = Binding::EngineObjectOrRaise<Transform>(parent);
    for (const Transform* x = &t; x != nullptr; x = x->GetParent())
        if (x == &p)
            return true;
    return false;
}

void RectTransform_INTERNAL_get_rect(ScriptObject* self, float* value)
{
    RectTransform& rect = RectOrRaise(self);
    Binding::RaiseIfNull(value);
    const RectTransform::Rect r = rect.GetRect();
    value[0] = r.x;
    value[1] = r.y;
    value[2] = r.width;
    value[3] = r.height;
}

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
