#pragma once

#include <cstdint>

#include "Runtime/Animation/Binding/AnimationBinding.h"

class GenericPropertyBinding;

// A binding of object-reference curves only: float values read 0 and are
// ignored; the bound slot (the curve's custom value) is the binding's
// attribute, which GenerateBinding set.
class ObjectReferenceAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    // The referenced class; null for a float curve.
    const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const override;

protected:
    virtual const TypeRecord* GetReferencedType() const = 0;
};

// Which material sits in a renderer's material slot ("m_Materials.Array.data[N]").
class RendererAnimationBinding : public ObjectReferenceAnimationBinding
{
public:
    void SetObjectReferenceValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetObjectReferenceValue(const BoundCurve& bound) const override;
    // The slot number becomes the binding's attribute.
    bool GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const override;

protected:
    const TypeRecord* GetReferencedType() const override;
};

// The shader properties of the materials a renderer draws with
// ("material._Color.g", "material._Glossiness"). The generated attribute is
// the name's hash (low 28 bits), its component (bits 28-29) and its kind
// (bits 30-31: vector component, colour component, whole float); the bound
// value holds the name's id in place of the hash. Writes go to the
// renderer's own property sheet, reads fall back to its materials.
class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    enum Kind
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kWholeFloat = 2,
    };
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetObjectReferenceValue(const BoundCurve&, int32_t) const override {}
    int32_t GetObjectReferenceValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isObjectReference, animation::GenericBinding& out) const override;
    const TypeRecord* BindValue(Object& target, const animation::GenericBinding& binding, BoundCurve& out) const override;
};

// The renderer's generic property "m_ReceiveShadows": 1 or 0; any value
// further than 0.001 from 0 turns receiving on.
float GetRendererReceiveShadows(Object* target, const BoundCurve& curve);
void SetRendererReceiveShadows(Object* target, const BoundCurve& curve, float value);

// Adds the renderer's generic properties to the animation module's binding.
void AddRendererGenericProperties(GenericPropertyBinding& binding);

// The renderer's bindings (material slots, material properties, generic
// properties) made and handed to the animation module, once; nothing
// without an animation module. Unregistering frees them.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();

// The trail's and the line renderer's generic property
// "m_Parameters.widthMultiplier": one binding, custom kind 30, for both
// classes, registered by each class's start and withdrawn after the last.
void AddStripRendererGenericProperties(GenericPropertyBinding& binding);
void RegisterStripRendererAnimationBinding(const TypeRecord* rendererClass);
void UnregisterStripRendererAnimationBinding();
