#pragma once

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

struct TypeRecord;

// The bindings of native classes, by class and binding kind.
class AnimationBindingRegistry
{
public:
    enum { kRectTransformBinding = 28 };
    static void Register(const TypeRecord* type, int kind, const GenericPropertyBinding* binding);
    static void Unregister(const TypeRecord* type, int kind);
    static const GenericPropertyBinding* Find(const TypeRecord* type, int kind);
};

// A rect transform's x and y belong to its layout: the only position value an
// animation sets directly is the local z, "m_LocalPosition.z".
float GetRectTransformLocalZ(Object* target, const GenericBoundCurve& curve);
// Writes only a different z (compared exactly), then lays the rect out again.
void SetRectTransformLocalZ(Object* target, const GenericBoundCurve& curve, float value);

// Registers the rect transform's binding; the cleanup frees it.
void InitializeRectTransformAnimationBinding();
void CleanupRectTransformAnimationBinding();
