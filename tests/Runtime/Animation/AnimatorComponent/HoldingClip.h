#pragma once

// A clip that holds the transform at `path` at (x, 0, 0): one constant
// position curve over a looping second, for animator passes and benchmarks.
#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"
#include "Runtime/Hashing/CRC32.h"

inline AnimationClip* NewHoldingClip(const char* path, float x)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Awake(0);
    animation::GenericBinding b;
    b.path = CRC32::OfString(path);
    b.attribute = animation::kPositionAttribute;
    b.typeID = 4; // Transform
    clip->m_ClipBindingConstant.genericBindings.push_back(b);
    animation::ClipMuscleConstant* muscle = clip->GetOrCreateMuscleClip();
    muscle->m_StopTime = 1;
    muscle->m_LoopTime = true;
    clip->SetMuscleClipSize(1);
    roduziz::memory::Allocator& a = clip->GetClipAllocator();
    animation::Clip* sampled = animation::CreateIfNull(muscle->m_Clip, &a);
    animation::ResizeBlobArray(sampled->m_ConstantClip.dataCount, sampled->m_ConstantClip.data, 3u, &a);
    sampled->m_ConstantClip.data[0] = x;
    sampled->m_ConstantClip.data[1] = 0;
    sampled->m_ConstantClip.data[2] = 0;
    return clip;
}
