// Lets animation curves switch a script component on and off through its
// one animatable property, "m_Enabled".
#pragma once

#include "Runtime/Core/String.h"

class Object;
struct TypeRecord;

class ScriptBehaviourPropertyBinding
{
public:
    float GetFloatValue(Object* target) const;
    void SetFloatValue(Object* target, float value) const;
    void SetPPtrValue(Object*, int) const {}
    int GetPPtrValue(Object*) const { return 0; }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve) const;
    const TypeRecord* BindValue(Object* target) const;
    core::string GetAttributeName() const { return core::string(); }
    core::string GetTypeName() const { return core::string(); }
};

// Registered with the animation module under binding type 24 when the module
// exists; without it nothing is made.
void RegisterScriptBehaviourAnimationBinding();
void UnregisterScriptBehaviourAnimationBinding();
const ScriptBehaviourPropertyBinding* GetScriptBehaviourAnimationBinding();
