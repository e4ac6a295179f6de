#pragma once

// What an animated curve is bound to, and the interface through which other
// modules animate properties that no stored field holds directly (renderer
// materials, sprites, a rect transform's z, particle modules...). A module
// registers one binding object per custom kind with the animation module
// (IAnimation::RegisterAnimationBinding); the binding cache asks it to name
// attributes and to bind them, and the scene bindings read and write through it.

#include <cstdint>

class Object;
struct TypeRecord;
class IAnimationBinding;
namespace animation
{
struct GenericBinding;
}

// Bind kinds of a BoundCurve. Values other than these name a custom kind,
// read and written by the curve's custom binding.
enum BoundCurveKind : uint32_t
{
    kUnbound = 0,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindAnimatorMuscle = 8,
    kBindObjectReference = 9,
};

// Custom kinds of the modules that register bindings.
enum CustomBindingKind : int32_t
{
    kRendererBinding = 21,
    kRendererMaterialBinding = 22,
    kSpriteRendererBinding = 23,
    kScriptBehaviourBinding = 24,
    kGenericPropertyBinding = 25,
    kRendererGenericBinding = 26,
    kParticleSystemBinding = 27,
    kRectTransformBinding = 28,
    kStripRendererBinding = 30,
    kCustomBindingKindCount = 31, // kinds are 0..30
};

struct BoundCurve
{
    void* address = nullptr;                   // the value, for kinds 5, 6 and 9
    uint32_t bindType = kUnbound;
    const IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;            // told about writes (Awake mode 16)
    int32_t customValue = 0;                   // the custom binding's own slot (a property, a material index)
    const TypeRecord* referencedType = nullptr; // kind 9: the class the field holds
};

class IAnimationBinding
{
public:
    IAnimationBinding() = default;
    IAnimationBinding(const IAnimationBinding&) = delete;
    IAnimationBinding& operator=(const IAnimationBinding&) = delete;

    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetObjectReferenceValue(const BoundCurve& bound) const = 0;
    // True when the attribute is this binding's; it may rewrite the binding's
    // attribute to a value of its own (a property index, a slot).
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const = 0;
    // Fills `out` for the target component; the value type, or null when the
    // binding does not take it.
    virtual const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const = 0;
    virtual ~IAnimationBinding() {}
};
