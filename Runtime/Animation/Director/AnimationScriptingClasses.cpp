#include "Runtime/Animation/Director/AnimationScriptingClasses.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
struct ClassEntry
{
    ScriptingClassPtr AnimationScriptingClasses::*slot;
    const char* nameSpace;
    const char* name;
    bool logged; // a missing class is reported
};

const char* const kEngine = "VororEngine";
const char* const kDirector = "VororEngine.Experimental.Director";
using C = AnimationScriptingClasses;
const ClassEntry kEntries[] = {
    { &C::animationEvent, kEngine, "AnimationEvent", true },
    { &C::animationState, kEngine, "AnimationState", false },
    { &C::animator, kEngine, "Animator", false },
    { &C::animatorClipInfo, kEngine, "AnimatorClipInfo", false },
    { &C::animatorControllerParameter, kEngine, "AnimatorControllerParameter", false },
    { &C::animatorStateInfo, kEngine, "AnimatorStateInfo", true },
    { &C::animatorTransitionInfo, kEngine, "AnimatorTransitionInfo", true },
    { &C::animationClipPlayable, kDirector, "AnimationClipPlayable", true },
    { &C::animationLayerMixerPlayable, kDirector, "AnimationLayerMixerPlayable", true },
    { &C::animationMixerPlayable, kDirector, "AnimationMixerPlayable", true },
    { &C::animationOffsetPlayable, kDirector, "AnimationOffsetPlayable", true },
    { &C::animationPlayable, kDirector, "AnimationPlayable", true },
    { &C::animatorControllerPlayable, kDirector, "AnimatorControllerPlayable", true },
    { &C::humanBone, kEngine, "HumanBone", true },
    { &C::sharedBetweenAnimatorsAttribute, kEngine, "SharedBetweenAnimatorsAttribute", true },
    { &C::skeletonBone, kEngine, "SkeletonBone", true },
    { &C::stateMachineBehaviour, kEngine, "StateMachineBehaviour", true },
};
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == sizeof(AnimationScriptingClasses) / sizeof(ScriptingClassPtr),
    "one entry per class of the table");

AnimationScriptingClasses* s_Classes = nullptr;

void BuildClasses()
{
    if (s_Classes != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(AnimationScriptingClasses), 16, kMemScriptManager);
    std::memset(memory, 0, sizeof(AnimationScriptingClasses));
    s_Classes = static_cast<AnimationScriptingClasses*>(memory);
    for (const ClassEntry& e : kEntries)
        s_Classes->*e.slot = e.logged ? Scripting::GetClassChecked("VororEngine.dll", e.nameSpace, e.name)
                                      : Scripting::FindClass("VororEngine.dll", e.nameSpace, e.name);
}

void FreeClasses()
{
    if (s_Classes == nullptr)
        return;
    FreeMemory(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildClasses();
        Scripting::RegisterClassCacheCallbacks(&BuildClasses, &FreeClasses);
    }
    return *s_Classes;
}
