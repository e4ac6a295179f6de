#pragma once

// Least stand-ins of the animation classes whose issues are not built yet:
// each is only its place in the class tree and its class ID.

#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Jobs/JobFence.h"

namespace animation
{
struct Skeleton;
}

class Animator : public Behaviour
{
    VR_DECLARE_OBJECT_CLASS(Animator, Behaviour)
public:
    Animator(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    // What the animation interface reads of an animator.
    bool m_HasTransformHierarchy = true;
    const NamedObject* m_Avatar = nullptr;                  // names the avatar in errors
    const animation::Skeleton* m_AvatarSkeleton = nullptr;  // the avatar constant's skeleton
    JobFence m_PendingJobFence;                             // the animator's animation jobs of the frame
};
