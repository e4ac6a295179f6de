// Engine objects, game objects, components, behaviours and script behaviours
// as script code sees them: the classes the scripting bridge relies on
// (laid out in Runtime/Scripting/EngineScripts.h) and their calls into the engine.
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"

using ScriptRuntime::String;
// Inside VororEngine the bare name Object means the engine's own object class. This alias keeps
// the runtime's root object type distinct from it, which matters in signatures that accept any
// script value, such as a System.Type or an enumerator.
typedef ScriptRuntime::Object ScriptObject;

namespace VororEngine
{
// The delay is handed to the engine as it is. The one-argument script forms come through
// DestroyNow, which passes 0.
void Object::Destroy(Object* object, float delay)
{
    EngineCall::Object_Destroy(object, delay);
}

// The short form passes false, so destroying an asset has to be requested explicitly through the
// two-argument overload.
void Object::DestroyImmediate(Object* object)
{
    DestroyImmediate(object, false);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    EngineCall::Object_DestroyImmediate(object, allowDestroyingAssets);
}

// Runs on a script object that is already allocated and has the engine create the game object
// behind it. The null name marks the unnamed form, so both constructors share one engine call.
void GameObject::Constructor()
{
    EngineCall::GameObject_Internal_CreateGameObject(this, nullptr);
}

void GameObject::ConstructorWithName(String* name)
{
    EngineCall::GameObject_Internal_CreateGameObject(this, name);
}

// The engine object is created first because AddComponent needs it, and the array is looked at
// afterwards. A null array therefore raises when the game object already exists, while an empty
// one adds nothing. Components are added in array order, and the result of each add is not
// examined, so one that yields null does not stop the rest.
void GameObject::ConstructorWithComponents(String* name, ScriptRuntime::Array* components)
{
    EngineCall::GameObject_Internal_CreateGameObject(this, name);
    if (components == nullptr)
        ScriptRuntime::ThrowNullReference();
    const int32_t count = ScriptRuntime::GetArrayLength(components);
    for (int32_t i = 0; i < count; ++i)
        AddComponent(ScriptRuntime::ArrayGetRef(components, i));
}

// Expects a System.Type object, not a runtime class; AddComponentGeneric below shows the
// conversion from one to the other.
Component* GameObject::AddComponent(ScriptObject* componentType)
{
    return static_cast<Component*>(EngineCall::GameObject_Internal_AddComponentWithType(this, componentType));
}

// The class is turned into its System.Type object for the engine call, and the result is then
// tested against the same class. As answers a mismatch with null, where the CastClass used by
// FindObjectOfTypeGeneric insists on a match.
Component* GameObject::AddComponentGeneric(ScriptRuntime::Class* t)
{
    // A component of another class (refused or replaced by the add rules) gives null.
    return static_cast<Component*>(ScriptRuntime::As(AddComponent(ScriptRuntime::SystemTypeFromClass(t)), t));
}

// The options value is an integer matching the SendMessageOptions enum registered below: 0
// requires a receiver and 1 does not.
void GameObject::SendMessage(String* methodName, ScriptObject* value, int32_t options)
{
    EngineCall::GameObject_SendMessage(this, methodName, value, options);
}

// A fresh engine lookup on each call, with no copy kept in the component. The queries that forward
// to the game object obtain their owner through it.
GameObject* Component::get_gameObject()
{
    return static_cast<GameObject*>(EngineCall::Component_get_gameObject(this));
}

void Component::SendMessage(String* methodName, ScriptObject* value, int32_t options)
{
    EngineCall::Component_SendMessage(this, methodName, value, options);
}

void Component::SendMessageUpwards(String* methodName, ScriptObject* value, int32_t options)
{
    EngineCall::Component_SendMessageUpwards(this, methodName, value, options);
}

void Component::BroadcastMessage(String* methodName, ScriptObject* value, int32_t options)
{
    EngineCall::Component_BroadcastMessage(this, methodName, value, options);
}

// Avoids a separate return value: the engine is given an address inside a local record and stores
// its answer relative to that address. The result slot starts as null, so if the engine writes
// nothing the caller gets null.
Component* Component::GetComponent(ScriptObject* type)
{
    // The engine writes the result into the slot just before the address it is given.
    struct
    {
        // The order of these two fields is part of the contract. Both are pointers, so no padding
        // comes between them: with 8-byte pointers result is at offset 0 and marker at offset 8,
        // and the slot just before &cast.marker is result. Swapping them or inserting a field
        // would send the engine's write to the wrong place.
        ScriptObject* result;
        void* marker;
    } cast{nullptr, nullptr};
    // The address of marker is passed, not that of result, because the write goes one slot lower.
    // The marker itself is not read afterwards.
    EngineCall::Component_GetComponentFastPath(this, type, &cast.marker);
    return static_cast<Component*>(cast.result);
}

bool Behaviour::get_enabled()
{
    return EngineCall::Behaviour_get_enabled(this);
}

void Behaviour::set_enabled(bool value)
{
    EngineCall::Behaviour_set_enabled(this, value);
}

// A separate engine query and not a reading of the enabled flag: that flag on its own does not
// tell whether the behaviour is active.
bool Behaviour::get_isActiveAndEnabled() { return EngineCall::Behaviour_get_isActiveAndEnabled(this); }

// Registered under the name Finalize, so it serves as the finalizer of the script object and
// releases the engine's side of the coroutine. Without it the engine would not learn from here
// that the script handle is gone.
void Coroutine::Finalize() { EngineCall::Coroutine_ReleaseCoroutine(this); }

// Takes the enumerator itself, so the caller has already called the coroutine method. The overload
// below takes a method name and leaves that call to the engine.
Coroutine* ScriptBehaviour::StartCoroutine(ScriptObject* routine)
{
    return static_cast<Coroutine*>(EngineCall::ScriptBehaviour_StartCoroutine_Auto_Internal(this, routine));
}

// The value is the single argument for the named method; the script form without a value comes
// through StartNamedCoroutine and passes null.
Coroutine* ScriptBehaviour::StartCoroutine(String* methodName, ScriptObject* value)
{
    return static_cast<Coroutine*>(EngineCall::ScriptBehaviour_StartCoroutine(this, methodName, value));
}

void ScriptBehaviour::StopCoroutine(String* methodName)
{
    EngineCall::ScriptBehaviour_StopCoroutine(this, methodName);
}

// Stops the one coroutine identified by the handle that a StartCoroutine overload returned,
// whereas the overload above goes by method name.
void ScriptBehaviour::StopCoroutine(Coroutine* routine)
{
    EngineCall::ScriptBehaviour_StopCoroutine_Auto(this, routine);
}

// Has its own C++ name, yet scripts see it as one more StopCoroutine overload. The registration
// tells it apart by declaring its parameter as System.Collections.IEnumerator.
void ScriptBehaviour::StopCoroutineViaEnumerator(ScriptObject* routine)
{
    EngineCall::ScriptBehaviour_StopCoroutineViaEnumerator_Auto(this, routine);
}

void ScriptBehaviour::StopAllCoroutines()
{
    EngineCall::ScriptBehaviour_StopAllCoroutines(this);
}

void ScriptBehaviour::Invoke(String* methodName, float time)
{
    EngineCall::ScriptBehaviour_Invoke(this, methodName, time);
}

bool ScriptBehaviour::get_useGUILayout() { return EngineCall::ScriptBehaviour_get_useGUILayout(this); }
void ScriptBehaviour::set_useGUILayout(bool value) { EngineCall::ScriptBehaviour_set_useGUILayout(this, value); }

// Takes two times: the first call is governed by time, and those after it by repeatRate.
void ScriptBehaviour::InvokeRepeating(String* methodName, float time, float repeatRate)
{
    EngineCall::ScriptBehaviour_InvokeRepeating(this, methodName, time, repeatRate);
}

void ScriptBehaviour::CancelInvoke(String* methodName)
{
    EngineCall::ScriptBehaviour_CancelInvoke(this, methodName);
}

// Cancelling everything is a different engine call and not a null method name passed to the
// overload above. IsInvoking is split the same way, so keep the two cases apart when changing
// either.
void ScriptBehaviour::CancelInvoke()
{
    EngineCall::ScriptBehaviour_Internal_CancelInvokeAll(this);
}

bool ScriptBehaviour::IsInvoking(String* methodName)
{
    return EngineCall::ScriptBehaviour_IsInvoking(this, methodName);
}

bool ScriptBehaviour::IsInvoking()
{
    return EngineCall::ScriptBehaviour_Internal_IsInvokingAll(this);
}

// The script methods of the classes above that have no C++ member of their
// own: the receiver comes first.
namespace
{
// Equality for scripts is not plain pointer comparison. CompareBaseObjects also treats a destroyed
// object as equal to null, which Instantiate relies on for its parent argument. Inequality is
// written as the negation of the same call, so the two operators cannot disagree.
bool ObjectOpEquality(ScriptObject* x, ScriptObject* y) { return CompareBaseObjects(x, y); }
bool ObjectOpInequality(ScriptObject* x, ScriptObject* y) { return !CompareBaseObjects(x, y); }
// Lets scripts use an object reference directly as a condition, with the answer coming from
// ObjectIsAlive and not from a bare null test.
bool ObjectOpImplicit(ScriptObject* exists) { return ObjectIsAlive(exists); }
bool ObjectEqualsMethod(ScriptObject* self, ScriptObject* other) { return ObjectEquals(self, other); }
int32_t ObjectHashCode(ScriptObject* self)
{
    // The object's identity: script objects stay where they were made.
    const uintptr_t bits = reinterpret_cast<uintptr_t>(self);
    // The upper half of the address is folded into the lower half and the sign bit is cleared, so
    // the hash is not negative. For example 0x180000010 folds to 0x80000011 and is masked to 0x11,
    // which is 17. The shift by 32 needs a 64-bit uintptr_t. Different objects may share a hash.
    return int32_t(uint32_t(bits ^ (bits >> 32)) & 0x7fffffffu);
}
int32_t ObjectInstanceID(ScriptObject* self) { return ObjectGetInstanceID(self); }
void* ObjectCachedPtr(ScriptObject* self) { return CachedPtrOf(self); }
// A null reference is an error here and not an answer of false. For a real object the test is
// whether its cached engine pointer is set, so false means the script object exists without an
// engine object behind it.
bool ObjectNativeAlive(ScriptObject* o)
{
    if (o == nullptr)
        ScriptRuntime::ThrowNullReference();
    return CachedPtrOf(o) != nullptr;
}
// Backs the one-argument forms of both Destroy and DestroyObject, so those two script names behave
// alike.
void DestroyNow(Object* object) { Object::Destroy(object, 0.0f); }
// A game object is its own game object. Returning the receiver lets scripts read get_gameObject on
// a GameObject just as they do on a Component.
ScriptObject* SelfGameObject(ScriptObject* self) { return self; }
// Passes 0, which is RequireReceiver in the registered enum. The name-only form below does the
// same and also sends a null value.
void GameObjectSendValue(ScriptObject* self, String* methodName, ScriptObject* value)
{
    static_cast<GameObject*>(self)->SendMessage(methodName, value, 0);
}
void GameObjectSendName(ScriptObject* self, String* methodName) { static_cast<GameObject*>(self)->SendMessage(methodName, nullptr, 0); }
// Supplies false for includeInactive, so the short script overload leaves inactive objects out.
ScriptRuntime::Array* GameObjectComponentsInChildren(ScriptObject* self, ScriptObject* type)
{
    return static_cast<GameObject*>(self)->GetComponentsInChildren(type, false);
}
Coroutine* StartNamedCoroutine(ScriptObject* self, String* methodName)
{
    return static_cast<ScriptBehaviour*>(self)->StartCoroutine(methodName, nullptr);
}
// Leads to the same StartCoroutine as the enumerator overload; it exists so that the script name
// StartCoroutine_Auto has something to bind to.
Coroutine* StartCoroutineAuto(ScriptObject* self, ScriptObject* routine) { return static_cast<ScriptBehaviour*>(self)->StartCoroutine(routine); }
// Has no receiver: print is registered on ScriptBehaviour but is a static function that hands its
// message to the debug log.
void Print(ScriptObject* message) { DebugApi::Log(message); }
// The script object is already allocated when its constructor runs, and this call has the engine
// create the counterpart for it. Nothing is returned because the receiver is the object.
void ScriptableObjectConstructor(ScriptObject* self) { EngineCall::ScriptableObject_Internal_CreateScriptableObject(self); }
} // namespace

namespace
{
constexpr const char* kInstantiateNull = "The object to instantiate is null.";

// Catches a null reference only, since CheckNullArgument compares the pointer. An original that
// was destroyed but is still referenced passes this test and goes on to the engine call.
void CheckInstantiateArgument(Object* original)
{
    ObjectApi::CheckNullArgument(original, ScriptRuntime::NewString(kInstantiateNull));
}

// An unchecked downcast that names the type for the compiler. Where the class is in doubt it has
// to be tested first, as FindObjectOfTypeGeneric does with CastClass.
Object* AsObject(ScriptObject* o)
{
    return static_cast<Object*>(o);
}
} // namespace

// Compares the pointer and does not ask whether the object is alive. The message is converted to
// UTF-8 on the failing path alone, because NewSystemException takes a C string.
void ObjectApi::CheckNullArgument(ScriptObject* arg, String* message)
{
    if (arg == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewSystemException("ArgumentException", ScriptRuntime::StringToUtf8(message).c_str()));
}

void ObjectApi::DontDestroyOnLoad(Object* target)
{
    EngineCall::Object_DontDestroyOnLoad(target);
}

ScriptRuntime::Array* ObjectApi::FindObjectsOfType(ScriptObject* type)
{
    return EngineCall::Object_FindObjectsOfType(type);
}

// Runs the full search and takes the first element, so it costs as much as FindObjectsOfType.
// Which match comes first is up to the engine, and an empty result gives null instead of reading
// element 0.
Object* ObjectApi::FindObjectOfType(ScriptObject* type)
{
    ScriptRuntime::Array* found = FindObjectsOfType(type);
    return ScriptRuntime::GetArrayLength(found) > 0 ? AsObject(ScriptRuntime::ArrayGetRef(found, 0)) : nullptr;
}

// The engine searches by System.Type, so the class is converted on the way in and the result is
// checked against that class on the way out.
Object* ObjectApi::FindObjectOfTypeGeneric(ScriptRuntime::Class* t)
{
    return AsObject(ScriptRuntime::CastClass(FindObjectOfType(ScriptRuntime::SystemTypeFromClass(t)), t));
}

// The engine's array is not returned as it is: ConvertObjects receives it together with the wanted
// class, so that generic callers get a result matching their type argument.
ScriptRuntime::Array* ObjectApi::FindObjectsOfTypeGeneric(ScriptRuntime::Class* t)
{
    return ResourcesGenerics::ConvertObjects(FindObjectsOfType(ScriptRuntime::SystemTypeFromClass(t)), t);
}

// The null check comes before the engine call so that scripts get an ArgumentException with a
// clear message.
Object* ObjectApi::Instantiate(Object* original)
{
    CheckInstantiateArgument(original);
    return AsObject(EngineCall::Object_Internal_CloneSingle(original));
}

// Passes false for instantiateInWorldSpace; callers that want world space have to use the overload
// with the flag.
Object* ObjectApi::Instantiate(Object* original, Object* parent)
{
    return Instantiate(original, parent, false);
}

// The parent decides which engine call is made. CompareBaseObjects is used and not a pointer test,
// so a reference to a destroyed parent takes the same path as null and the flag has no effect. The
// parented clone call is reached only with a parent that did not compare equal to null.
Object* ObjectApi::Instantiate(Object* original, Object* parent, bool instantiateInWorldSpace)
{
    // A destroyed parent counts as none.
    if (CompareBaseObjects(parent, nullptr))
        return AsObject(EngineCall::Object_Internal_CloneSingle(original));
    CheckInstantiateArgument(original);
    return AsObject(EngineCall::Object_Internal_CloneSingleWithParent(original, parent, instantiateInWorldSpace));
}

Object* ObjectApi::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    CheckInstantiateArgument(original);
    // A ScriptableObject has no place in the scene, so a position and rotation would mean nothing
    // for it; it is refused before the engine is called. The class is looked up by name at each
    // call, and objects of derived classes are meant to be caught too, hence an instance test and
    // not an exact class comparison.
    if (ScriptRuntime::IsInstance(original, ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "ScriptableObject")))
        ScriptRuntime::Throw(ScriptRuntime::NewSystemException("ArgumentException", "Cannot instantiate a ScriptableObject with a position and rotation"));
    // The engine takes the position and rotation by address. Both are by-value parameters of this
    // method, so the addresses stay valid for the length of the call and the caller's values
    // cannot be altered.
    return AsObject(EngineCall::Object_INTERNAL_CALL_Internal_InstantiateSingle(original, &position, &rotation));
}

// Adds a parent to the placed form. As in the other parented overload, a destroyed parent falls
// back to the engine call that takes none, with position and rotation still applied.
Object* ObjectApi::Instantiate(Object* original, Vector3 position, Quaternion rotation, Object* parent)
{
    if (CompareBaseObjects(parent, nullptr))
        return AsObject(EngineCall::Object_INTERNAL_CALL_Internal_InstantiateSingle(original, &position, &rotation));
    CheckInstantiateArgument(original);
    return AsObject(EngineCall::Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, &position, &rotation));
}

// By-value forms of the transform calls: values travel through local records.
namespace
{
// The engine call fills a record by address, and this turns it into a return by value. The record
// starts zeroed, so it holds defined values even if the call writes nothing. Call is a template
// argument, so a getter names its engine function at compile time and needs no body of its own.
template <class T, auto Call> T Read(Transform* self)
{
    T record{};
    Call(self, &record);
    return record;
}

// Like Read, but with an input as well: the value and the result are separate records, so the
// engine can write its output while it still reads the input.
template <auto Call> Vector3 Carry(Transform* self, Vector3 value)
{
    Vector3 result{};
    Call(self, &value, &result);
    return result;
}
} // namespace

// Each read is an engine call that yields a copy. Changing a component of the returned vector
// leaves the transform as it was until the whole vector goes back through set_position. The other
// transform properties below work the same way.
Vector3 Transform::get_position() { return Read<Vector3, &EngineCall::Transform_INTERNAL_get_position>(this); }
void Transform::set_position(Vector3 value) { EngineCall::Transform_INTERNAL_set_position(this, &value); }
Vector3 Transform::get_localPosition() { return Read<Vector3, &EngineCall::Transform_INTERNAL_get_localPosition>(this); }
void Transform::set_localPosition(Vector3 value) { EngineCall::Transform_INTERNAL_set_localPosition(this, &value); }
Quaternion Transform::get_rotation() { return Read<Quaternion, &EngineCall::Transform_INTERNAL_get_rotation>(this); }
void Transform::set_rotation(Quaternion value) { EngineCall::Transform_INTERNAL_set_rotation(this, &value); }
Quaternion Transform::get_localRotation() { return Read<Quaternion, &EngineCall::Transform_INTERNAL_get_localRotation>(this); }
void Transform::set_localRotation(Quaternion value) { EngineCall::Transform_INTERNAL_set_localRotation(this, &value); }
Vector3 Transform::get_localScale() { return Read<Vector3, &EngineCall::Transform_INTERNAL_get_localScale>(this); }
void Transform::set_localScale(Vector3 value) { EngineCall::Transform_INTERNAL_set_localScale(this, &value); }
Matrix4x4 Transform::get_worldToLocalMatrix() { return Read<Matrix4x4, &EngineCall::Transform_INTERNAL_get_worldToLocalMatrix>(this); }
Transform* Transform::get_parent() { return static_cast<Transform*>(EngineCall::Transform_get_parentInternal(this)); }
// Warns and then continues: the parent is set whether or not the message was logged. The transform
// itself is passed along as the second argument of the warning.
void Transform::set_parent(Transform* value)
{
    ScriptRuntime::Class* rect = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "RectTransform");
    // An exact class comparison, so an object of a class derived from RectTransform would not
    // cause the warning.
    if (ScriptRuntime::GetObjectClass(this) == rect)
        DebugApi::LogWarning(ScriptRuntime::NewString("Parent of RectTransform is being set with parent property. Consider using the SetParent "
                                                      "method instead, with the worldPositionStays argument set to false. This will retain "
                                                      "local orientation and scale rather than world orientation and scale, which can prevent "
                                                      "common UI scaling issues."),
                             this);
    EngineCall::Transform_set_parentInternal(this, value);
}

// No setter is registered for this property. Scripts change the rectangle through the anchors, the
// size delta and the related methods.
Rect RectTransform::get_rect()
{
    Rect value{};
    EngineCall::RectTransform_INTERNAL_get_rect(this, &value);
    return value;
}
// The RectTransform properties reuse Read, which takes a Transform pointer; that works because
// RectTransform derives from Transform.
Vector2 RectTransform::get_anchorMin() { return Read<Vector2, &EngineCall::RectTransform_INTERNAL_get_anchorMin>(this); }
void RectTransform::set_anchorMin(Vector2 value) { EngineCall::RectTransform_INTERNAL_set_anchorMin(this, &value); }
Vector2 RectTransform::get_anchorMax() { return Read<Vector2, &EngineCall::RectTransform_INTERNAL_get_anchorMax>(this); }
void RectTransform::set_anchorMax(Vector2 value) { EngineCall::RectTransform_INTERNAL_set_anchorMax(this, &value); }
Vector2 RectTransform::get_anchoredPosition() { return Read<Vector2, &EngineCall::RectTransform_INTERNAL_get_anchoredPosition>(this); }
void RectTransform::set_anchoredPosition(Vector2 value) { EngineCall::RectTransform_INTERNAL_set_anchoredPosition(this, &value); }
Vector2 RectTransform::get_sizeDelta() { return Read<Vector2, &EngineCall::RectTransform_INTERNAL_get_sizeDelta>(this); }
void RectTransform::set_sizeDelta(Vector2 value) { EngineCall::RectTransform_INTERNAL_set_sizeDelta(this, &value); }
Vector2 RectTransform::get_pivot() { return Read<Vector2, &EngineCall::RectTransform_INTERNAL_get_pivot>(this); }
void RectTransform::set_pivot(Vector2 value) { EngineCall::RectTransform_INTERNAL_set_pivot(this, &value); }
// The flag goes straight to the engine. This is the method recommended by the warning in
// set_parent, with worldPositionStays set to false for UI.
void Transform::SetParent(Transform* parent, bool worldPositionStays) { EngineCall::Transform_SetParent(this, parent, worldPositionStays); }
int32_t Transform::get_childCount() { return EngineCall::Transform_get_childCount(this); }
Transform* Transform::GetChild(int32_t index) { return static_cast<Transform*>(EngineCall::Transform_GetChild(this, index)); }
bool Transform::IsChildOf(Transform* parent) { return EngineCall::Transform_IsChildOf(this, parent); }
void Transform::SetAsFirstSibling() { EngineCall::Transform_SetAsFirstSibling(this); }
void Transform::SetAsLastSibling() { EngineCall::Transform_SetAsLastSibling(this); }
void Transform::SetSiblingIndex(int32_t index) { EngineCall::Transform_SetSiblingIndex(this, index); }
int32_t Transform::GetSiblingIndex() { return EngineCall::Transform_GetSiblingIndex(this); }
Transform* Transform::Find(String* name) { return static_cast<Transform*>(EngineCall::Transform_Find(this, name)); }

// Gives scripts a loop over the children. The enumerator class is nested in Transform, hence the
// slash in its name. Its fields are filled in here after NewObject, and the index starts at -1
// because MoveNext advances before it tests.
ScriptObject* Transform::GetEnumerator()
{
    ScriptRuntime::Class* klass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Transform/Enumerator");
    auto* e = static_cast<TransformEnumerator*>(ScriptRuntime::NewObject(klass));
    e->outer = this;
    e->currentIndex = -1;
    return e;
}

// With two children the index goes from -1 to 0 and 1, both giving true, then to 2, which gives
// false. The child count is asked for again at each step, so adding or detaching children inside
// the loop changes where it ends. The null test covers an enumerator whose outer was not set by
// GetEnumerator.
bool TransformEnumerator::MoveNext()
{
    if (outer == nullptr)
        ScriptRuntime::ThrowNullReference();
    const int32_t count = outer->get_childCount();
    return ++currentIndex < count;
}

// Meaningful after a MoveNext that returned true. The index goes to GetChild as it stands, so
// before the first MoveNext the engine is asked for child -1, and after the last one for an index
// equal to the count.
ScriptObject* TransformEnumerator::get_Current()
{
    if (outer == nullptr)
        ScriptRuntime::ThrowNullReference();
    return outer->GetChild(currentIndex);
}

// The four conversions share Carry and differ in nothing but the engine call they name, so a
// mix-up between point, direction and vector would still compile.
Vector3 Transform::TransformPoint(Vector3 position) { return Carry<&EngineCall::Transform_INTERNAL_CALL_TransformPoint>(this, position); }
Vector3 Transform::InverseTransformPoint(Vector3 position) { return Carry<&EngineCall::Transform_INTERNAL_CALL_InverseTransformPoint>(this, position); }
Vector3 Transform::TransformDirection(Vector3 direction) { return Carry<&EngineCall::Transform_INTERNAL_CALL_TransformDirection>(this, direction); }
Vector3 Transform::TransformVector(Vector3 vector) { return Carry<&EngineCall::Transform_INTERNAL_CALL_TransformVector>(this, vector); }

// Text and bytes are two separate engine calls: the string is not built here from the byte array.
String* TextAsset::get_text() { return EngineCall::TextAsset_get_text(this); }
ScriptRuntime::Array* TextAsset::get_bytes() { return EngineCall::TextAsset_get_bytes(this); }

// Describes the classes to the runtime from the base downwards, so each parent is defined before
// the classes that name it. A ParamType or ReturnType call refers to the method registered just
// before it, with parameters counted from 0, and has to stay directly behind that method. It is
// needed where the C++ type is less specific than the script type.
void DefineComponents(ScriptRuntime::ModuleBuilder& m)
{
    namespace V = VororEngine;
    using ScriptRuntime::kFieldPrivate;
    // The static_cast expressions choose one C++ overload, since the bare name would be ambiguous
    // as a template argument. The parent parameters are Object in C++ but are declared to scripts
    // as Transform. The op_ names are the standard .NET operator names, through which ==, != and
    // the conversion to bool reach the helpers above.
    m.DefineClass<V::Object>("VororEngine", "Object")
        .Field("m_CachedPtr", &V::Object::m_CachedPtr, kFieldPrivate)
        .Method<&V::Object::Destroy>("Destroy", {"obj", "t"})
        .Method<static_cast<void (*)(V::Object*)>(&V::Object::DestroyImmediate)>("DestroyImmediate", {"obj"})
        .Method<static_cast<void (*)(V::Object*, bool)>(&V::Object::DestroyImmediate)>("DestroyImmediate", {"obj", "allowDestroyingAssets"})
        .Method<&ObjectApi::DontDestroyOnLoad>("DontDestroyOnLoad", {"target"})
        .Method<&ObjectApi::FindObjectsOfType>("FindObjectsOfType", {"type"})
        .ParamType(0, "System.Type")
        .Method<&ObjectApi::FindObjectOfType>("FindObjectOfType", {"type"})
        .ParamType(0, "System.Type")
        .Method<&ObjectApi::CheckNullArgument>("CheckNullArgument", {"arg", "message"})
        .ParamType(0, "System.Object")
        .Method<static_cast<V::Object* (*)(V::Object*)>(&ObjectApi::Instantiate)>("Instantiate", {"original"})
        .Method<static_cast<V::Object* (*)(V::Object*, V::Object*)>(&ObjectApi::Instantiate)>("Instantiate", {"original", "parent"})
        .ParamType(1, "VororEngine.Transform")
        .Method<static_cast<V::Object* (*)(V::Object*, V::Object*, bool)>(&ObjectApi::Instantiate)>("Instantiate",
                                                                                               {"original", "parent", "instantiateInWorldSpace"})
        .ParamType(1, "VororEngine.Transform")
        .Method<static_cast<V::Object* (*)(V::Object*, Vector3, Quaternion)>(&ObjectApi::Instantiate)>("Instantiate", {"original", "position", "rotation"})
        .Method<static_cast<V::Object* (*)(V::Object*, Vector3, Quaternion, V::Object*)>(&ObjectApi::Instantiate)>(
            "Instantiate", {"original", "position", "rotation", "parent"})
        .ParamType(3, "VororEngine.Transform")
        .Method<&ObjectOpEquality>("op_Equality", {"x", "y"}).ParamType(0, "VororEngine.Object").ParamType(1, "VororEngine.Object")
        .Method<&ObjectOpInequality>("op_Inequality", {"x", "y"}).ParamType(0, "VororEngine.Object").ParamType(1, "VororEngine.Object")
        .Method<&ObjectOpImplicit>("op_Implicit", {"exists"}).ParamType(0, "VororEngine.Object")
        .ReceiverMethod<&ObjectEqualsMethod>("Equals", {"other"})
        .ReceiverMethod<&ObjectHashCode>("GetHashCode")
        .ReceiverMethod<&ObjectInstanceID>("GetInstanceID")
        .ReceiverMethod<&ObjectCachedPtr>("GetCachedPtr")
        .Method<&ObjectNativeAlive>("IsNativeObjectAlive", {"o"}).ParamType(0, "VororEngine.Object")
        .Method<&DestroyNow>("Destroy", {"obj"})
        .Method<&V::Object::Destroy>("DestroyObject", {"obj", "t"})
        .Method<&DestroyNow>("DestroyObject", {"obj"});
    // Short overloads such as SendMessage with just a name are bound to free functions through
    // ReceiverMethod, because there is no C++ member with that signature. For them the receiver is
    // not counted: ParamType(0) means the first parameter after it.
    m.DefineClass<V::GameObject>("VororEngine", "GameObject")
        .Parent<V::Object>()
        .Method<&V::GameObject::Constructor>(".ctor")
        .Method<&V::GameObject::ConstructorWithName>(".ctor", {"name"})
        .Method<&V::GameObject::ConstructorWithComponents>(".ctor", {"name", "components"})
        .ParamType(1, "System.Type[]")
        .Method<&V::GameObject::AddComponent>("AddComponent", {"componentType"})
        .ParamType(0, "System.Type")
        .Method<&V::GameObject::SendMessage>("SendMessage", {"methodName", "value", "options"})
        .Method<&V::GameObject::GetComponent>("GetComponent", {"type"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::GetComponentInChildren>("GetComponentInChildren", {"type", "includeInactive"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::GetComponentInParent>("GetComponentInParent", {"type"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::GetComponents>("GetComponents", {"type"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::GetComponentsInChildren>("GetComponentsInChildren", {"type", "includeInactive"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::GetComponentsInParent>("GetComponentsInParent", {"type", "includeInactive"}).ParamType(0, "System.Type")
        .Method<&V::GameObject::get_tag>("get_tag")
        .Method<&V::GameObject::set_tag>("set_tag", {"value"})
        .Method<&V::GameObject::get_scene>("get_scene")
        .ReceiverMethod<&SelfGameObject>("get_gameObject").ReturnType("VororEngine.GameObject")
        .ReceiverMethod<&GameObjectSendValue>("SendMessage", {"methodName", "value"})
        .ReceiverMethod<&GameObjectSendName>("SendMessage", {"methodName"})
        .ReceiverMethod<&GameObjectComponentsInChildren>("GetComponentsInChildren", {"type"}).ParamType(0, "System.Type")
        .ReturnType("VororEngine.Component[]");
    // The numbers have to match what the C++ code passes as options: the short GameObject forms
    // send a literal 0 and depend on it meaning RequireReceiver.
    m.DefineEnum<V::SendMessageOptions>("VororEngine", "SendMessageOptions").Value("RequireReceiver", 0).Value("DontRequireReceiver", 1);
    // Two different methods share the script name GetComponent: one is declared with System.Type,
    // the other takes the type name as a string. The messaging calls likewise come in forms with
    // value and options, value alone, name alone and options alone. The notation List`1[...] is
    // the .NET spelling of a generic list with one type argument.
    m.DefineClass<V::Component>("VororEngine", "Component")
        .Parent<V::Object>()
        .Method<&V::Component::get_gameObject>("get_gameObject")
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*, int32_t)>(&V::Component::SendMessage)>(
            "SendMessage", {"methodName", "value", "options"})
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*, int32_t)>(&V::Component::SendMessageUpwards)>(
            "SendMessageUpwards", {"methodName", "value", "options"})
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*, int32_t)>(&V::Component::BroadcastMessage)>(
            "BroadcastMessage", {"methodName", "value", "options"})
        .Method<&V::Component::GetComponent>("GetComponent", {"type"}).ParamType(0, "System.Type")
        .Method<&V::Component::get_transform>("get_transform")
        .Method<&V::Component::GetComponentByName>("GetComponent", {"type"})
        .Method<&V::Component::GetComponentsForListInternal>("GetComponentsForListInternal", {"searchType", "resultList"})
        .ParamType(0, "System.Type")
        .Method<&V::Component::CompareTag>("CompareTag", {"tag"})
        .Method<static_cast<V::Component* (V::Component::*)(ScriptObject*, bool)>(&V::Component::GetComponentInChildren)>(
            "GetComponentInChildren", {"t", "includeInactive"})
        .ParamType(0, "System.Type")
        .Method<static_cast<V::Component* (V::Component::*)(ScriptObject*)>(&V::Component::GetComponentInChildren)>("GetComponentInChildren", {"t"})
        .ParamType(0, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (V::Component::*)(ScriptObject*, bool)>(&V::Component::GetComponentsInChildren)>(
            "GetComponentsInChildren", {"t", "includeInactive"})
        .ParamType(0, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (V::Component::*)(ScriptObject*)>(&V::Component::GetComponentsInChildren)>(
            "GetComponentsInChildren", {"t"})
        .ParamType(0, "System.Type")
        .Method<&V::Component::GetComponentInParent>("GetComponentInParent", {"t"})
        .ParamType(0, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (V::Component::*)(ScriptObject*, bool)>(&V::Component::GetComponentsInParent)>(
            "GetComponentsInParent", {"t", "includeInactive"})
        .ParamType(0, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (V::Component::*)(ScriptObject*)>(&V::Component::GetComponentsInParent)>(
            "GetComponentsInParent", {"t"})
        .ParamType(0, "System.Type")
        .Method<static_cast<ScriptRuntime::Array* (V::Component::*)(ScriptObject*)>(&V::Component::GetComponents)>("GetComponents", {"type"})
        .ParamType(0, "System.Type")
        .Method<static_cast<void (V::Component::*)(ScriptObject*, ScriptObject*)>(&V::Component::GetComponents)>("GetComponents",
                                                                                                                {"type", "results"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Collections.Generic.List`1[VororEngine.Component]")
        .Method<&V::Component::get_tag>("get_tag")
        .Method<&V::Component::set_tag>("set_tag", {"value"})
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*)>(&V::Component::SendMessage)>("SendMessage", {"methodName", "value"})
        .Method<static_cast<void (V::Component::*)(String*)>(&V::Component::SendMessage)>("SendMessage", {"methodName"})
        .Method<&V::Component::SendMessageWithOptions>("SendMessage", {"methodName", "options"})
        .ParamType(1, "VororEngine.SendMessageOptions")
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*)>(&V::Component::SendMessageUpwards)>("SendMessageUpwards",
                                                                                                              {"methodName", "value"})
        .Method<static_cast<void (V::Component::*)(String*)>(&V::Component::SendMessageUpwards)>("SendMessageUpwards", {"methodName"})
        .Method<&V::Component::SendMessageUpwardsWithOptions>("SendMessageUpwards", {"methodName", "options"})
        .ParamType(1, "VororEngine.SendMessageOptions")
        .Method<static_cast<void (V::Component::*)(String*, ScriptObject*)>(&V::Component::BroadcastMessage)>("BroadcastMessage",
                                                                                                            {"methodName", "parameter"})
        .Method<static_cast<void (V::Component::*)(String*)>(&V::Component::BroadcastMessage)>("BroadcastMessage", {"methodName"})
        .Method<&V::Component::BroadcastMessageWithOptions>("BroadcastMessage", {"methodName", "options"})
        .ParamType(1, "VororEngine.SendMessageOptions");
    // The class handle returned by Get is kept because the Enumerator class further down is nested
    // in it.
    ScriptRuntime::Class* transform = m.DefineClass<V::Transform>("VororEngine", "Transform")
        .Parent<V::Component>()
        .Method<&V::Transform::get_position>("get_position")
        .Method<&V::Transform::set_position>("set_position", {"value"})
        .Method<&V::Transform::get_localPosition>("get_localPosition")
        .Method<&V::Transform::set_localPosition>("set_localPosition", {"value"})
        .Method<&V::Transform::get_rotation>("get_rotation")
        .Method<&V::Transform::set_rotation>("set_rotation", {"value"})
        .Method<&V::Transform::get_localRotation>("get_localRotation")
        .Method<&V::Transform::set_localRotation>("set_localRotation", {"value"})
        .Method<&V::Transform::get_localScale>("get_localScale")
        .Method<&V::Transform::set_localScale>("set_localScale", {"value"})
        .Method<&V::Transform::get_eulerAngles>("get_eulerAngles")
        .Method<&V::Transform::get_localEulerAngles>("get_localEulerAngles")
        .Method<&V::Transform::get_right>("get_right")
        .Method<&V::Transform::get_up>("get_up")
        .Method<&V::Transform::get_forward>("get_forward")
        .Method<&V::Transform::get_worldToLocalMatrix>("get_worldToLocalMatrix")
        .Method<&V::Transform::get_parent>("get_parent")
        .Method<&V::Transform::set_parent>("set_parent", {"value"})
        .Method<static_cast<void (V::Transform::*)(V::Transform*)>(&V::Transform::SetParent)>("SetParent", {"parent"})
        .Method<static_cast<void (V::Transform::*)(V::Transform*, bool)>(&V::Transform::SetParent)>("SetParent", {"parent", "worldPositionStays"})
        .Method<&V::Transform::get_childCount>("get_childCount")
        .Method<&V::Transform::GetChild>("GetChild", {"index"})
        .Method<&V::Transform::IsChildOf>("IsChildOf", {"parent"})
        .Method<&V::Transform::TransformPoint>("TransformPoint", {"position"})
        .Method<&V::Transform::InverseTransformPoint>("InverseTransformPoint", {"position"})
        .Method<&V::Transform::TransformDirection>("TransformDirection", {"direction"})
        .Method<&V::Transform::TransformVector>("TransformVector", {"vector"})
        .Method<&V::Transform::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&V::Transform::SetAsLastSibling>("SetAsLastSibling")
        .Method<&V::Transform::SetSiblingIndex>("SetSiblingIndex", {"index"})
        .Method<&V::Transform::GetSiblingIndex>("GetSiblingIndex")
        .Method<&V::Transform::Find>("Find", {"name"})
        .Method<&V::Transform::GetEnumerator>("GetEnumerator")
        .Get();
    // The delegate type ReapplyDrivenProperties is referred to by its full nested name here,
    // although it is defined in the next statement; that definition needs the class handle this
    // chain returns. The strings and the nested class name must therefore stay in step. The static
    // field is private, so scripts subscribe through the add and remove methods.
    ScriptRuntime::Class* rectTransform = m.DefineClass<V::RectTransform>("VororEngine", "RectTransform")
        .Parent<V::Transform>()
        .Method<&V::RectTransform::get_rect>("get_rect")
        .Method<&V::RectTransform::get_anchorMin>("get_anchorMin")
        .Method<&V::RectTransform::set_anchorMin>("set_anchorMin", {"value"})
        .Method<&V::RectTransform::get_anchorMax>("get_anchorMax")
        .Method<&V::RectTransform::set_anchorMax>("set_anchorMax", {"value"})
        .Method<&V::RectTransform::get_anchoredPosition>("get_anchoredPosition")
        .Method<&V::RectTransform::set_anchoredPosition>("set_anchoredPosition", {"value"})
        .Method<&V::RectTransform::get_sizeDelta>("get_sizeDelta")
        .Method<&V::RectTransform::set_sizeDelta>("set_sizeDelta", {"value"})
        .Method<&V::RectTransform::get_pivot>("get_pivot")
        .Method<&V::RectTransform::set_pivot>("set_pivot", {"value"})
        .Method<&V::RectTransform::GetLocalCorners>("GetLocalCorners", {"fourCornersArray"})
        .ParamType(0, "VororEngine.Vector3[]")
        .Method<&V::RectTransform::GetWorldCorners>("GetWorldCorners", {"fourCornersArray"})
        .ParamType(0, "VororEngine.Vector3[]")
        .Method<&V::RectTransform::set_offsetMin>("set_offsetMin", {"value"})
        .Method<&V::RectTransform::set_offsetMax>("set_offsetMax", {"value"})
        .Method<&V::RectTransform::SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge", {"edge", "inset", "size"})
        .Method<&V::RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors", {"axis", "size"})
        .Method<&V::RectTransform::get_anchoredPosition3D>("get_anchoredPosition3D")
        .Method<&V::RectTransform::set_anchoredPosition3D>("set_anchoredPosition3D", {"value"})
        .StaticField("reapplyDrivenProperties", &V::RectTransform::reapplyDrivenProperties, "VororEngine.RectTransform/ReapplyDrivenProperties",
            kFieldPrivate)
        .Method<&V::RectTransform::add_reapplyDrivenProperties>("add_reapplyDrivenProperties", {"value"})
        .ParamType(0, "VororEngine.RectTransform/ReapplyDrivenProperties")
        .Method<&V::RectTransform::remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties", {"value"})
        .ParamType(0, "VororEngine.RectTransform/ReapplyDrivenProperties")
        .Method<&V::RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties", {"driven"})
        .Get();
    // Deriving from System.MulticastDelegate is what makes this class a delegate type in .NET
    // terms, and so usable for the event on RectTransform.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "ReapplyDrivenProperties")
        .NestedIn(rectTransform)
        .Parent("System.MulticastDelegate");
    m.DefineValueType<V::DrivenRectTransformTracker>("VororEngine", "DrivenRectTransformTracker")
        .Field("unused", &V::DrivenRectTransformTracker::unused, kFieldPrivate)
        .Method<&V::DrivenRectTransformTracker::Add>("Add", {"driver", "rectTransform", "drivenProperties"})
        .Method<&V::DrivenRectTransformTracker::Clear>("Clear");
    // Implementing IEnumerator is what lets a script foreach loop run over a transform. MoveNext,
    // get_Current and Reset are the members of that interface, so their names must not change. The
    // fields are private to scripts and are set up by GetEnumerator.
    m.DefineClass<V::TransformEnumerator>("", "Enumerator")
        .NestedIn(transform)
        .Implements("System.Collections.IEnumerator")
        .Field("outer", &V::TransformEnumerator::outer, kFieldPrivate)
        .Field("currentIndex", &V::TransformEnumerator::currentIndex, kFieldPrivate)
        .Method<&V::TransformEnumerator::MoveNext>("MoveNext")
        .Method<&V::TransformEnumerator::get_Current>("get_Current")
        .Method<&V::TransformEnumerator::Reset>("Reset");
    m.DefineClass<V::Behaviour>("VororEngine", "Behaviour")
        .Parent<V::Component>()
        .Method<&V::Behaviour::get_enabled>("get_enabled")
        .Method<&V::Behaviour::set_enabled>("set_enabled", {"value"})
        .Method<&V::Behaviour::get_isActiveAndEnabled>("get_isActiveAndEnabled");
    // The common base of everything registered below that a coroutine can yield for the engine to
    // wait on. Its constructor is reused by the wait classes that carry no data.
    m.DefineClass<V::YieldInstruction>("VororEngine", "YieldInstruction").Method<&V::YieldInstruction::Construct>(".ctor");
    // The field m_Ptr is private to scripts. The Finalize method registered with it hands the
    // coroutine back to the engine when the script object is collected.
    m.DefineClass<V::Coroutine>("VororEngine", "Coroutine")
        .Parent<V::YieldInstruction>()
        .Field("m_Ptr", &V::Coroutine::m_Ptr, kFieldPrivate)
        .Method<&V::Coroutine::Finalize>("Finalize");
    // The cast selects the constructor that takes a float. The delay is kept in a field of the
    // object, unlike the two wait classes below, which register no field and are told apart by
    // their class alone.
    m.DefineClass<V::WaitForSeconds>("VororEngine", "WaitForSeconds")
        .Parent<V::YieldInstruction>()
        .Field("m_Seconds", &V::WaitForSeconds::m_Seconds)
        .Method<static_cast<void (V::WaitForSeconds::*)(float)>(&V::WaitForSeconds::Construct)>(".ctor", {"seconds"});
    m.DefineClass<V::WaitForFixedUpdate>("VororEngine", "WaitForFixedUpdate").Parent<V::YieldInstruction>().Method<&V::YieldInstruction::Construct>(".ctor");
    m.DefineClass<V::WaitForEndOfFrame>("VororEngine", "WaitForEndOfFrame").Parent<V::YieldInstruction>().Method<&V::YieldInstruction::Construct>(".ctor");
    // Three StopCoroutine overloads are registered under one name, for a method name, an
    // enumerator and a coroutine handle, and their parameter types are all that separates them.
    // The enumerator forms need ParamType because their C++ parameter is a plain script object.
    m.DefineClass<V::ScriptBehaviour>("VororEngine", "ScriptBehaviour")
        .Parent<V::Behaviour>()
        .Method<static_cast<V::Coroutine* (V::ScriptBehaviour::*)(ScriptObject*)>(&V::ScriptBehaviour::StartCoroutine)>("StartCoroutine",
                                                                                                                      {"routine"})
        .ParamType(0, "System.Collections.IEnumerator")
        .Method<static_cast<V::Coroutine* (V::ScriptBehaviour::*)(String*, ScriptObject*)>(&V::ScriptBehaviour::StartCoroutine)>(
            "StartCoroutine", {"methodName", "value"})
        .ReceiverMethod<&StartCoroutineAuto>("StartCoroutine_Auto", {"routine"})
        .ParamType(0, "System.Collections.IEnumerator")
        .ReceiverMethod<&StartNamedCoroutine>("StartCoroutine", {"methodName"})
        .Method<static_cast<void (V::ScriptBehaviour::*)(String*)>(&V::ScriptBehaviour::StopCoroutine)>("StopCoroutine", {"methodName"})
        .Method<&V::ScriptBehaviour::StopCoroutineViaEnumerator>("StopCoroutine", {"routine"})
        .ParamType(0, "System.Collections.IEnumerator")
        .Method<static_cast<void (V::ScriptBehaviour::*)(V::Coroutine*)>(&V::ScriptBehaviour::StopCoroutine)>("StopCoroutine", {"routine"})
        .Method<&Print>("print", {"message"})
        .Method<&V::ScriptBehaviour::StopAllCoroutines>("StopAllCoroutines")
        .Method<&V::ScriptBehaviour::Invoke>("Invoke", {"methodName", "time"})
        .Method<&V::ScriptBehaviour::InvokeRepeating>("InvokeRepeating", {"methodName", "time", "repeatRate"})
        .Method<static_cast<void (V::ScriptBehaviour::*)(String*)>(&V::ScriptBehaviour::CancelInvoke)>("CancelInvoke", {"methodName"})
        .Method<static_cast<void (V::ScriptBehaviour::*)()>(&V::ScriptBehaviour::CancelInvoke)>("CancelInvoke")
        .Method<static_cast<bool (V::ScriptBehaviour::*)(String*)>(&V::ScriptBehaviour::IsInvoking)>("IsInvoking", {"methodName"})
        .Method<static_cast<bool (V::ScriptBehaviour::*)()>(&V::ScriptBehaviour::IsInvoking)>("IsInvoking")
        .Method<&V::ScriptBehaviour::get_useGUILayout>("get_useGUILayout")
        .Method<&V::ScriptBehaviour::set_useGUILayout>("set_useGUILayout", {"value"});
    // CreateInstance is offered for a System.Type and for a class name. The constructor is bound
    // to the helper that calls the engine, so constructing the script object also creates its
    // engine counterpart.
    m.DefineClass<V::ScriptableObject>("VororEngine", "ScriptableObject")
        .Parent<V::Object>()
        .ReceiverMethod<&ScriptableObjectConstructor>(".ctor")
        .Method<&ScriptableObjectApi::CreateInstance>("CreateInstance", {"type"})
        .ParamType(0, "System.Type")
        .Method<&ScriptableObjectApi::CreateInstanceByName>("CreateInstance", {"className"});
    m.DefineClass<V::TextAsset>("VororEngine", "TextAsset")
        .Parent<V::Object>()
        .Method<&V::TextAsset::get_text>("get_text")
        .Method<&V::TextAsset::get_bytes>("get_bytes")
        .Method<&V::TextAsset::ToString>("ToString");
    // Derives from System.Exception, so script code can catch it like any other .NET exception.
    m.DefineClass<ScriptRuntime::ExceptionObject>("VororEngine", "VororException").Parent("System.Exception");
    // Registered without a C++ type argument, as it offers functions and no fields. InvokeMoveNext
    // receives an address for its return value, so the outcome of a step is passed back through
    // memory that the caller owns.
    m.DefineRuntimeClass("VororEngine", "SetupCoroutine")
        .Method<&V::SetupCoroutine::InvokeMoveNext>("InvokeMoveNext", {"enumerator", "returnValueAddress"})
        .Method<&V::SetupCoroutine::InvokeMember>("InvokeMember", {"behaviour", "name", "variable"});
}
} // namespace VororEngine
