#include "Runtime/Scripting/ScriptBehaviourAnimationBinding.h"

#include <cstring>

#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
ScriptBehaviourPropertyBinding* gBinding = nullptr;
}

float ScriptBehaviourPropertyBinding::GetFloatValue(Object* target) const
{
    Voror::Component* c = dynamic_object_cast<Voror::Component>(target);
    return c != nullptr && c->GetEnabled() ? 1.0f : 0.0f;
}

void ScriptBehaviourPropertyBinding::SetFloatValue(Object* target, float value) const
{
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(target))
        c->SetEnabled(value > 0.001f || value < -0.001f);
}

bool ScriptBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isReferenceCurve) const
{
    return !isReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

const TypeRecord* ScriptBehaviourPropertyBinding::BindValue(Object*) const
{
    return TypeRegistry::FindTypeByName("bool");
}

void RegisterScriptBehaviourAnimationBinding()
{
    // The animation module's binding registry is not part of this player yet:
    // without the module there is nothing to bind to.
    if (GetAnimationInterface() == nullptr || gBinding != nullptr)
        return;
    gBinding = new ScriptBehaviourPropertyBinding();
}

void UnregisterScriptBehaviourAnimationBinding()
{
    delete gBinding;
    gBinding = nullptr;
}

const ScriptBehaviourPropertyBinding* GetScriptBehaviourAnimationBinding()
{
    return gBinding;
}
