#pragma once

// Least stand-ins of the animation classes whose issues are not built yet:
// each is only its place in the class tree and its class ID.

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/Behaviour.h"

class Animation : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Animation, Behaviour)
public:
    Animation(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};
