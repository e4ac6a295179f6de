#pragma once

// Least stand-ins of the animation classes whose issues are not built yet:
// each is only its place in the class tree and its class ID.

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/Behaviour.h"

class Animator : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Animator, Behaviour)
public:
    Animator(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};
