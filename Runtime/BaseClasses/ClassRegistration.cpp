/*
 * Registers the engine's native classes and a set of bare parameter types with TypeRegistry. One
 * macro list expands into a RegisterNativeClass call per class, with the class's callbacks picked
 * at compile time by CallbacksOf. Modules add their own classes through registrars, which link
 * themselves into a list as they are constructed. RegisterAllClasses runs the whole sequence and
 * walks that list last, so a registrar has to be constructed before that call and stay alive until
 * it.
 */
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
    // The per-class callbacks of the classes built so far.
    template<class T>
    ClassCallbacks CallbacksOf()
    {
        return ClassCallbacks();
    }
    // An explicit specialisation has to be declared before its first use, so it must stay above
    // the expansion of VR_ALL_CLASSES.
    template<>
    ClassCallbacks CallbacksOf<GameObject>()
    {
        // InitializeClass creates the two active lists and CleanupClass frees them; the middle
        // step stays null.
        return ClassCallbacks{ &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass };
    }
    template<>
    ClassCallbacks CallbacksOf<UI::RectTransform>()
    {
        return ClassCallbacks{ &UI::RectTransform::InitializeClass, nullptr, nullptr };
    }

    // Constant-initialised, so registrars of any translation unit may add
    // themselves while the process loads.
    constinit ModuleClassRegistrar* s_ModuleRegistrars = nullptr;
}

// Abstract classes are registered with this as their factory, so producing one by type yields null
// and callers have to expect that.
Object* ProduceAbstractObject(MemLabel, ObjectCreationMode)
{
    return nullptr;
}

ModuleClassRegistrar::ModuleClassRegistrar(void (*registerClasses_)()) : registerClasses(registerClasses_), next(s_ModuleRegistrars)
{
    // Pushes to the front, so the walk runs opposite to construction: registrars built as A, then
    // B are visited as B, then A. Modules must not depend on each other's order.
    s_ModuleRegistrars = this;
}

void RegisterScriptMessageParameterTypes()
{
    TypeRegistry::RegisterBareType(100000, &TypeContainer<int>::rtti, "int", "");
    TypeRegistry::RegisterBareType(100001, &TypeContainer<bool>::rtti, "bool", "");
    TypeRegistry::RegisterBareType(100002, &TypeContainer<float>::rtti, "float", "");
    TypeRegistry::RegisterBareType(100011, &TypeContainer<void>::rtti, "void", "");
    TypeRegistry::RegisterBareType(100010, &TypeContainer<Polygon2D>::rtti, "Polygon2D", "");
    TypeRegistry::RegisterBareType(100005, &TypeContainer<Vector3f>::rtti, "Vector3f", "");
    TypeRegistry::RegisterBareType(100009, &TypeContainer<AudioMixerLiveUpdateBool>::rtti, "AudioMixerLiveUpdateBool", "");
    TypeRegistry::RegisterBareType(100008, &TypeContainer<AudioMixerLiveUpdateFloat>::rtti, "AudioMixerLiveUpdateFloat", "");
    TypeRegistry::RegisterBareType(100004, &TypeContainer<Collision>::rtti, "Collision", "");
    TypeRegistry::RegisterBareType(100007, &TypeContainer<Collision2D>::rtti, "Collision2D", "");
    TypeRegistry::RegisterBareType(100003, &TypeContainer<ManagedObject>::rtti, "ManagedObject", "");
    TypeRegistry::RegisterBareType(100006, &TypeContainer<RootMotionData>::rtti, "RootMotionData", "");
}

#define VR_REGISTER_CLASS(T, Base, name, ns, id, abstract) RegisterNativeClass<T, Base>(name, ns, id, abstract, CallbacksOf<T>());
// The order is not base first: Behaviour stands before its base Component. That works because
// registering only records the base, and the numbering comes later. Each line needs its own class
// ID.
#define VR_ALL_CLASSES \
    VR_REGISTER_CLASS(Behaviour, Voror::Component, "Behaviour", "", 8, true) \
    VR_REGISTER_CLASS(Voror::Component, EditorExtension, "Component", "Voror", 2, false) \
    VR_REGISTER_CLASS(EditorExtension, Object, "EditorExtension", "", 18, true) \
    VR_REGISTER_CLASS(GameObject, EditorExtension, "GameObject", "", 1, false) \
    VR_REGISTER_CLASS(LevelGameManager, GameManager, "LevelGameManager", "", 3, true) \
    VR_REGISTER_CLASS(GameManager, Object, "GameManager", "", 9, true) \
    VR_REGISTER_CLASS(GlobalGameManager, GameManager, "GlobalGameManager", "", 6, true) \
    VR_REGISTER_CLASS(NamedObject, EditorExtension, "NamedObject", "", 130, true) \
    VR_REGISTER_CLASS(TextAsset, NamedObject, "TextAsset", "", 49, false) \
    VR_REGISTER_CLASS(Transform, Voror::Component, "Transform", "", 4, false) \
    VR_REGISTER_CLASS(UI::RectTransform, Transform, "RectTransform", "UI", 224, false) \
    VR_REGISTER_CLASS(AssetBundle, NamedObject, "AssetBundle", "", 142, false) \
    VR_REGISTER_CLASS(PreloadData, NamedObject, "PreloadData", "", 150, false) \
    VR_REGISTER_CLASS(TagManager, GlobalGameManager, "TagManager", "", 78, false)

void RegisterAllClasses()
{
    Object::StaticInitialize();
    RegisterScriptMessageParameterTypes();
    // Expands to one registration statement per class; the semicolons come from VR_REGISTER_CLASS.
    VR_ALL_CLASSES
    for (ModuleClassRegistrar* r = s_ModuleRegistrars; r != nullptr; r = r->next)
        r->registerClasses();
}
