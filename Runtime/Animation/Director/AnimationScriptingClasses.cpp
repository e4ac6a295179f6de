/*
 * Resolves the animation module's script classes from a constant table that pairs each slot of the
 * result struct with a namespace, a class name and a lookup mode. The getter hands the fill
 * routine to the shared per-module cache, which decides when it runs; the routine then walks the
 * rows and stores each result through its member pointer.
 */
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"

#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
struct ClassEntry
{
    // A pointer to member, not an address, so the constant row can be applied to whichever table
    // instance is passed in.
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
// Works because the struct holds nothing but class pointers, so its size divided by one pointer
// gives the field count. A field added without a row stops the build; a row naming the wrong slot
// does not.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == sizeof(AnimationScriptingClasses) / sizeof(ScriptingClassPtr),
    "one entry per class of the table");

void Fill(AnimationScriptingClasses& c)
{
    // Rows with the flag clear, such as Animator, go through the plain lookup, so their absence is
    // not reported.
    for (const ClassEntry& e : kEntries)
        c.*e.slot = e.logged ? Scripting::GetClassChecked("VororEngine.dll", e.nameSpace, e.name)
                             : Scripting::FindClass("VororEngine.dll", e.nameSpace, e.name);
}
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return ModuleScriptingClasses<AnimationScriptingClasses, &Fill>::Get();
}
