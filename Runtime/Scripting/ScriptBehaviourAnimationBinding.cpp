/*
 * Binds animation curves to a component's enabled flag and owns the single binding object.
 * GenerateBinding accepts the attribute name, BindValue stores the target in the bound curve, and
 * GetFloatValue and SetFloatValue then go through that target. The animation module is handed a
 * raw pointer to the object, so unregistering withdraws it before the delete.
 */
#include "Runtime/Scripting/ScriptBehaviourAnimationBinding.h"

#include <cstring>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

namespace
{
ScriptBehaviourPropertyBinding* gBinding = nullptr;
}

float ScriptBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    Voror::Component* c = dynamic_object_cast<Voror::Component>(bound.targetObject);
    return c != nullptr && c->GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // Values within 0.001 of zero count as off: 0.0005 disables the component, while 0.5 and -1
    // both enable it.
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(bound.targetObject))
        c->SetEnabled(value > 0.001f || value < -0.001f);
}

bool ScriptBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isReferenceCurve, animation::GenericBinding&) const
{
    return !isReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

const TypeRecord* ScriptBehaviourPropertyBinding::BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const
{
    if (binding.isPPtrCurve)
        return nullptr;
    out.targetObject = &target;
    return TypeOf<bool>();
}

void RegisterScriptBehaviourAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // A repeated call keeps the first object, since a new one would overwrite the only pointer
    // through which it can be deleted.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = new ScriptBehaviourPropertyBinding();
    animation->RegisterAnimationBinding(TypeOf<ScriptBehaviour>(), kScriptBehaviourBinding, gBinding);
}

void UnregisterScriptBehaviourAnimationBinding()
{
    if (gBinding == nullptr)
        return;
    if (IAnimation* animation = GetAnimationInterface())
        animation->RegisterAnimationBinding(TypeOf<ScriptBehaviour>(), kScriptBehaviourBinding, nullptr);
    delete gBinding;
    gBinding = nullptr;
}

const ScriptBehaviourPropertyBinding* GetScriptBehaviourAnimationBinding()
{
    return gBinding;
}
