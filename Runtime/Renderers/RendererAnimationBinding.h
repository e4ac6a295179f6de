#pragma once

#include <cstdint>

class Object;
class GenericPropertyBinding;
struct GenericBoundCurve;

// A bound animated value: the binding's custom value, then the target object.
struct BoundCurveValue
{
    int32_t customValue = 0;
    Object* targetObject = nullptr;
};

// A class-specific binding that turns a curve's attribute path into a value the
// animation runtime reads and writes each frame.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurveValue& bound) const = 0;
    virtual void SetFloatValue(const BoundCurveValue& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurveValue& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurveValue& bound) const = 0;
    virtual bool GenerateBinding(const char* path, bool isObjectReference, int32_t& customValue) const = 0;
};

// A binding of object-reference curves only: float values read 0 and are ignored.
class ObjectReferenceAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurveValue&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurveValue&, float) const override {}
};

// Which material sits in a renderer's material slot ("m_Materials.Array.data[N]").
class RendererAnimationBinding : public ObjectReferenceAnimationBinding
{
public:
    void SetPPtrValue(const BoundCurveValue& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurveValue& bound) const override;
    bool GenerateBinding(const char* path, bool isObjectReference, int32_t& customValue) const override;
};

// The renderer's generic property "m_ReceiveShadows": 1 or 0; any value
// further than 0.001 from 0 turns receiving on.
float GetRendererReceiveShadows(Object* target, const GenericBoundCurve& curve);
void SetRendererReceiveShadows(Object* target, const GenericBoundCurve& curve, float value);

// Adds the renderer's generic properties to the animation module's binding.
void AddRendererGenericProperties(GenericPropertyBinding& binding);
