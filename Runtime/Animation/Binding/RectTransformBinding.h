#pragma once

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

// A rect transform's x and y belong to its layout: the only position value an
// animation sets directly is the local z, "m_LocalPosition.z".
float GetRectTransformLocalZ(Object* target, const BoundCurve& curve);
// Writes only a different z (compared exactly), then lays the rect out again.
void SetRectTransformLocalZ(Object* target, const BoundCurve& curve, float value);

// Makes the rect transform's binding and registers it with the animation
// module as custom kind 28 (nothing is registered while the module is
// absent); the cleanup withdraws and frees it.
void InitializeRectTransformAnimationBinding();
void CleanupRectTransformAnimationBinding();
// The binding while it exists.
const GenericPropertyBinding* GetRectTransformAnimationBinding();
