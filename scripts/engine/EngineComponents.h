// Script members of VororEngine.Object that need the API's value types: copies
// of objects (Instantiate) and their argument check.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace VororEngine
{
struct Transform : Component
{
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_eulerAngles() { return get_rotation().get_eulerAngles(); }
    Vector3 get_localEulerAngles() { return get_localRotation().get_eulerAngles(); }
    Vector3 get_right() { return get_rotation() * Vector3{1, 0, 0}; }
    Vector3 get_up() { return get_rotation() * Vector3{0, 1, 0}; }
    Vector3 get_forward() { return get_rotation() * Vector3{0, 0, 1}; }
    Matrix4x4 get_worldToLocalMatrix();
    Transform* get_parent();
    void set_parent(Transform* value);
    void SetParent(Transform* parent) { SetParent(parent, true); }
    void SetParent(Transform* parent, bool worldPositionStays);
    int32_t get_childCount();
    Transform* GetChild(int32_t index);
    bool IsChildOf(Transform* parent);
    void SetAsFirstSibling();
    void SetAsLastSibling();
    void SetSiblingIndex(int32_t index);
    int32_t GetSiblingIndex();
    Transform* Find(ScriptRuntime::String* name);
    ScriptRuntime::Object* GetEnumerator();
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);
    Vector3 TransformDirection(Vector3 direction);
    Vector3 TransformVector(Vector3 vector);
};

struct RectTransform : Transform
{
    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    // Managed layout logic (EngineRectTransforms.cpp).
    // corners[0..3]: bottom left, top left, top right, bottom right of the
    // rect in local space, then in world space. An array that is null or
    // shorter than four logs an error and is left as it was.
    void GetLocalCorners(ScriptRuntime::Array* corners);
    void GetWorldCorners(ScriptRuntime::Array* corners);
    void FillWorldCorners(Vector3* four);
    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);
    // Edge 0 left, 1 right, 2 top, 3 bottom.
    void SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size);
    // An axis other than 0 or 1 raises IndexOutOfRangeException before anything is written.
    void SetSizeWithCurrentAnchors(int32_t axis, float size);
    // The parent's rect size; (0, 0) when the parent is not a live rect transform.
    Vector2 GetParentSize();
    Vector3 get_anchoredPosition3D();
    void set_anchoredPosition3D(Vector3 value);

    // Called with each transform the layout drives; changed lock-free from any thread.
    static ScriptRuntime::DelegateObject* reapplyDrivenProperties;
    static void add_reapplyDrivenProperties(ScriptRuntime::DelegateObject* handler);
    static void remove_reapplyDrivenProperties(ScriptRuntime::DelegateObject* handler);
    // The engine calls this by name.
    static void SendReapplyDrivenProperties(RectTransform* driven);
};

// What the layout code controls of rect transforms; the player records nothing.
struct DrivenRectTransformTracker
{
    int32_t unused;

    void Add(Object* driver, RectTransform* rectTransform, int32_t drivenProperties)
    {
        (void)driver, (void)rectTransform, (void)drivenProperties;
    }
    void Clear() {}
};

// Walks a transform's children; the count is read again on every step, so
// children added meanwhile are seen.
struct TransformEnumerator : ScriptRuntime::Object
{
    Transform* outer;
    int32_t currentIndex;

    bool MoveNext();
    ScriptRuntime::Object* get_Current();
    void Reset() { currentIndex = -1; }
};

struct TextAsset : Object
{
    ScriptRuntime::String* get_text();
    ScriptRuntime::Array* get_bytes();
    ScriptRuntime::String* ToString() { return get_text(); }
};

struct ObjectApi
{
    // ArgumentException with the message when the reference is null; a destroyed object passes.
    static void CheckNullArgument(ScriptRuntime::Object* arg, ScriptRuntime::String* message);

    static void DontDestroyOnLoad(Object* target);
    static ScriptRuntime::Array* FindObjectsOfType(ScriptRuntime::Object* type);
    static Object* FindObjectOfType(ScriptRuntime::Object* type);
    // The generic forms: compiled generic code passes T's script class.
    // FindObjectOfType<T>: the first found, type-tested against T.
    static Object* FindObjectOfTypeGeneric(ScriptRuntime::Class* t);
    // FindObjectsOfType<T>: what was found, as an array of T.
    static ScriptRuntime::Array* FindObjectsOfTypeGeneric(ScriptRuntime::Class* t);
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Object* parent);
    static Object* Instantiate(Object* original, Object* parent, bool instantiateInWorldSpace);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation, Object* parent);
};
} // namespace VororEngine
