// Lets animation curves switch a script component on and off through its
// one animatable property, "m_Enabled".
#pragma once

#include "Runtime/Animation/Binding/AnimationBinding.h"

class ScriptBehaviourPropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, animation::GenericBinding& out) const override;
    // The component's enabled flag, a bool; reference curves take nothing.
    const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const override;
};

// Registered with the animation module as custom kind 24 when the module
// exists; without it nothing is made. The unregistering withdraws it.
void RegisterScriptBehaviourAnimationBinding();
void UnregisterScriptBehaviourAnimationBinding();
const ScriptBehaviourPropertyBinding* GetScriptBehaviourAnimationBinding();
