// The playable and animator calls: the argument check on every playable
// call (a stale handle is checked after its playable's memory is gone, which
// ASan watches), name hashing, the controller playable's layer, parameter,
// request and clip list calls, the offset rotation, the animator calls, and
// the engine-side creation of animation playables and outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EngineBindings.h"
#include "EngineCallWrappers.h"
#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "Runtime/Export/AnimatorBindings.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Hashing/CRC32.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineArguments.h"
#include "tests/Runtime/Animation/Playables/ControllerPlayableFixture.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

// Nothing reads this array. The attribute keeps the compiler from dropping it, and the address in
// it makes this object file refer to gAnimatorClasses, so a linker taking objects from a static
// library has to bring in the one that defines it.
[[gnu::used]] static ModuleClassRegistrar* const kAnimatorBindingRegistrars[] = { &gAnimatorClasses };

namespace
{
namespace animator_binding_tests
{
using namespace animation;
using namespace controller_playable_test;
using namespace EngineBinding;

// "Class: message", with the parameter name of an ArgumentNullException.
std::string Raised(const std::function<void()>& call)
{
    // Only a ScriptThrow is turned into text. A C++ exception of another type passes through to
    // gtest and fails the test. An empty result means that the call returned normally, which is
    // why tests compare with "" to show success.
    try
    {
        call();
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        std::string text = ScriptRuntime::DescribeException(thrown.exception);
        // The class name is compared exactly, so the cast to ArgumentExceptionObject is made for
        // this one class only. In the "null node" case below, the end of the expected text is this
        // parameter name and not part of the message.
        if (ScriptRuntime::GetClassFullName(thrown.exception->klass) == "System.ArgumentNullException")
            text += " " + ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::ArgumentExceptionObject*>(thrown.exception)->paramName);
        return text;
    }
    return "";
}

// A null pointer stays a null string instead of becoming an empty one, so a test can pass either
// and tell the two apart.
ScriptRuntime::String* Text(const char* utf8) { return utf8 != nullptr ? ScriptRuntime::NewString(utf8) : nullptr; }

// Reads layer 0 through the engine-side call, not through the script class, so that state checks
// do not depend on the script wrappers.
AnimatorStateInfoRecord StateOf(ScriptRuntime::Object* animator)
{
    AnimatorStateInfoRecord info;
    Animator_GetCurrentAnimatorStateInfo(animator, 0, &info);
    return info;
}

// Every playable call, each given the handle it is to check.
struct PlayableCall
{
    const char* name;
    // Takes the address of a handle, as the bindings do. The caller owns the handle and must keep
    // it alive for the length of the call.
    std::function<void(void*)> call;
};

// Builds the table that the bad handle test walks. Each entry fixes the other arguments and leaves
// only the handle open, so a difference in outcome can come only from the handle. A new playable
// binding needs an entry here and a change to the expected count in that test.
std::vector<PlayableCall> EveryPlayableCall()
{
    // Static storage lets the lambdas below name these without capturing them, and keeps the
    // addresses good after this function has returned. The getters and setters of the offset
    // playable share them.
    static Vector3f v;
    static Quaternionf q;
    // One string serves each entry that takes a name; the closures copy the pointer. The ID
    // variants pass the plain number 1 instead, which need not be the hash of a real parameter
    // because the handle is expected to be refused first.
    ScriptRuntime::String* name = Text("Speed");
// These shorthands paste the call name onto the long binding prefix. They are undefined again at
// the end of the function because later tests define macros of the same names for themselves.
#define VR_CLIP_CALL(n) Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_##n
#define VR_OFFSET_CALL(n) Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_##n
#define VR_CONTROLLER_CALL(n) Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_##n
    // Some entries pass arguments that would be no use with a live handle, such as the null list
    // given to GetAnimatorClipInfoInternal. That works because the handle check has to raise
    // before the other arguments are looked at.
    return {
        { "GetAnimationClip", [](void* h) { VR_CLIP_CALL(GetAnimationClip)(h); } },
        { "GetSpeed", [](void* h) { VR_CLIP_CALL(GetSpeed)(h); } },
        { "SetSpeed", [](void* h) { VR_CLIP_CALL(SetSpeed)(h, 2); } },
        { "GetApplyFootIK", [](void* h) { VR_CLIP_CALL(GetApplyFootIK)(h); } },
        { "SetApplyFootIK", [](void* h) { VR_CLIP_CALL(SetApplyFootIK)(h, true); } },
        { "GetRemoveStartOffset", [](void* h) { VR_CLIP_CALL(GetRemoveStartOffset)(h); } },
        { "SetRemoveStartOffset", [](void* h) { VR_CLIP_CALL(SetRemoveStartOffset)(h, true); } },
        { "GetPosition", [](void* h) { VR_OFFSET_CALL(GetPosition)(h, &v); } },
        { "SetPosition", [](void* h) { VR_OFFSET_CALL(SetPosition)(h, &v); } },
        { "GetRotation", [](void* h) { VR_OFFSET_CALL(GetRotation)(h, &q); } },
        { "SetRotation", [](void* h) { VR_OFFSET_CALL(SetRotation)(h, &q); } },
        { "GetAnimatorControllerInternal", [](void* h) { VR_CONTROLLER_CALL(GetAnimatorControllerInternal)(h); } },
        { "GetFloatString", [name](void* h) { VR_CONTROLLER_CALL(GetFloatString)(h, name); } },
        { "GetFloatID", [](void* h) { VR_CONTROLLER_CALL(GetFloatID)(h, 1); } },
        { "SetFloatString", [name](void* h) { VR_CONTROLLER_CALL(SetFloatString)(h, name, 1); } },
        { "SetFloatID", [](void* h) { VR_CONTROLLER_CALL(SetFloatID)(h, 1, 1); } },
        { "GetBoolString", [name](void* h) { VR_CONTROLLER_CALL(GetBoolString)(h, name); } },
        { "GetBoolID", [](void* h) { VR_CONTROLLER_CALL(GetBoolID)(h, 1); } },
        { "SetBoolString", [name](void* h) { VR_CONTROLLER_CALL(SetBoolString)(h, name, true); } },
        { "SetBoolID", [](void* h) { VR_CONTROLLER_CALL(SetBoolID)(h, 1, true); } },
        { "GetIntegerString", [name](void* h) { VR_CONTROLLER_CALL(GetIntegerString)(h, name); } },
        { "GetIntegerID", [](void* h) { VR_CONTROLLER_CALL(GetIntegerID)(h, 1); } },
        { "SetIntegerString", [name](void* h) { VR_CONTROLLER_CALL(SetIntegerString)(h, name, 1); } },
        { "SetIntegerID", [](void* h) { VR_CONTROLLER_CALL(SetIntegerID)(h, 1, 1); } },
        { "SetTriggerString", [name](void* h) { VR_CONTROLLER_CALL(SetTriggerString)(h, name); } },
        { "SetTriggerID", [](void* h) { VR_CONTROLLER_CALL(SetTriggerID)(h, 1); } },
        { "ResetTriggerString", [name](void* h) { VR_CONTROLLER_CALL(ResetTriggerString)(h, name); } },
        { "ResetTriggerID", [](void* h) { VR_CONTROLLER_CALL(ResetTriggerID)(h, 1); } },
        { "IsParameterControlledByCurveString", [name](void* h) { VR_CONTROLLER_CALL(IsParameterControlledByCurveString)(h, name); } },
        { "IsParameterControlledByCurveID", [](void* h) { VR_CONTROLLER_CALL(IsParameterControlledByCurveID)(h, 1); } },
        { "GetLayerCountInternal", [](void* h) { VR_CONTROLLER_CALL(GetLayerCountInternal)(h); } },
        { "GetLayerNameInternal", [](void* h) { VR_CONTROLLER_CALL(GetLayerNameInternal)(h, 0); } },
        { "GetLayerIndexInternal", [name](void* h) { VR_CONTROLLER_CALL(GetLayerIndexInternal)(h, name); } },
        { "GetLayerWeightInternal", [](void* h) { VR_CONTROLLER_CALL(GetLayerWeightInternal)(h, 0); } },
        { "SetLayerWeightInternal", [](void* h) { VR_CONTROLLER_CALL(SetLayerWeightInternal)(h, 0, 1); } },
        { "GetCurrentAnimatorStateInfoInternal", [](void* h) { AnimatorStateInfoRecord r; VR_CONTROLLER_CALL(GetCurrentAnimatorStateInfoInternal)(h, 0, &r); } },
        { "GetNextAnimatorStateInfoInternal", [](void* h) { AnimatorStateInfoRecord r; VR_CONTROLLER_CALL(GetNextAnimatorStateInfoInternal)(h, 0, &r); } },
        { "GetAnimatorTransitionInfoInternal", [](void* h) { AnimatorTransitionInfoRecord r; VR_CONTROLLER_CALL(GetAnimatorTransitionInfoInternal)(h, 0, &r); } },
        { "GetCurrentAnimatorClipInfoInternal", [](void* h) { VR_CONTROLLER_CALL(GetCurrentAnimatorClipInfoInternal)(h, 0); } },
        { "GetNextAnimatorClipInfoInternal", [](void* h) { VR_CONTROLLER_CALL(GetNextAnimatorClipInfoInternal)(h, 0); } },
        { "GetAnimatorClipInfoInternal", [](void* h) { VR_CONTROLLER_CALL(GetAnimatorClipInfoInternal)(nullptr, h, 0, true, nullptr); } },
        { "GetAnimatorClipInfoCountInternal", [](void* h) { VR_CONTROLLER_CALL(GetAnimatorClipInfoCountInternal)(h, 0, true); } },
        { "ResolveHashInternal", [](void* h) { VR_CONTROLLER_CALL(ResolveHashInternal)(h, 0); } },
        { "IsInTransitionInternal", [](void* h) { VR_CONTROLLER_CALL(IsInTransitionInternal)(h, 0); } },
        { "GetParameterCountInternal", [](void* h) { VR_CONTROLLER_CALL(GetParameterCountInternal)(h); } },
        { "GetParametersArrayInternal", [](void* h) { VR_CONTROLLER_CALL(GetParametersArrayInternal)(h); } },
        { "CrossFadeInFixedTimeInternal", [](void* h) { VR_CONTROLLER_CALL(CrossFadeInFixedTimeInternal)(h, 1, 0.5f, 0, 0); } },
        { "CrossFadeInternal", [](void* h) { VR_CONTROLLER_CALL(CrossFadeInternal)(h, 1, 0.5f, 0, 0); } },
        { "PlayInFixedTimeInternal", [](void* h) { VR_CONTROLLER_CALL(PlayInFixedTimeInternal)(h, 1, 0, 0); } },
        { "PlayInternal", [](void* h) { VR_CONTROLLER_CALL(PlayInternal)(h, 1, 0, 0); } },
        { "HasStateInternal", [](void* h) { VR_CONTROLLER_CALL(HasStateInternal)(h, 0, 1); } },
    };
#undef VR_CLIP_CALL
#undef VR_OFFSET_CALL
#undef VR_CONTROLLER_CALL
}

// Walks the whole list and keeps the address of the member visited last, so the cost grows with
// the list. An empty list gives null. The creation test uses it to show that new playables and
// outputs are added at the end.
template<class T>
T* AnimatorLastOf(IntrusiveList<T>& list)
{
    T* last = nullptr;
    list.ForEach([&](T& member) { last = &member; });
    return last;
}

// Takes the handle by value so that const handles can be tested too: the binding is given the
// address of this local copy.
bool IsValidInternal(PlayableHandle handle) { return Experimental_Director_PlayableHandle_INTERNAL_CALL_IsValidInternal(&handle); }

class AnimatorBindings : public ControllerFixture
{
protected:
    void SetUp() override
    {
        // The order is base fixture first, then registration of the internal calls, then the start
        // of scripting. Tests that go through script objects rely on all three having run.
        ControllerFixture::SetUp();
        RegisterScriptInternalCalls();
        StartScripting();
    }

    // Parameters of each kind on a base layer A → B, and a second layer.
    static Description TwoLayers()
    {
        Description d;
        // The order of the parameters matters. Tests read them back by index, with Count at 0,
        // Speed at 1, Flag at 2 and Go at 3, and the clip list test changes parameters[1]
        // expecting it to be Speed.
        d.parameters = { { "Count", kIntValue, 3 }, { "Speed", kFloatValue, 0.5f }, { "Flag", kBoolValue, 0 }, { "Go", kTriggerValue, 0 } };
        Description::Layer base = LayerOf("Base", { "A", "B" });
        // The only way from A to B by itself is the Go trigger, so a test that never sets Go can
        // count on the base layer staying in A.
        base.transitions = { TransitionOf("A", "B", { { kConditionIf, "Go", 0 } }, 0.5f) };
        // Base becomes layer 0 and Upper layer 1, the indices used by the layer name and index
        // checks.
        d.layers = { base, LayerOf("Upper", { "Idle" }) };
        return d;
    }

    // Each call builds a new controller and a new playable, so a loop that calls it starts every
    // pass from the default state. Play(nullptr) is the counterpart for a playable with no
    // controller.
    AnimatorControllerPlayable& Initialised() { return Play(&Controller(TwoLayers())); }
};

TEST_F(AnimatorBindings, EveryPlayableCallRefusesABadHandleWithItsException)
{
    Playable* released = m_Graph->CreatePlayable<AnimatorControllerPlayable>();
    // The handle has to be copied out while the playable is still alive. Destroying only queues
    // it; DeletePendingPlayables then releases it, and the copy is left naming something that is
    // gone.
    const PlayableHandle stale = released->GetHandle();
    m_Graph->DestroyPlayable(stale);
    m_Graph->DeletePendingPlayables();
    struct Case
    {
        const char* name;
        PlayableHandle handle;
        std::string raised;
    };
    // A default-constructed handle and PlayableHandle::Null() are different values and must raise
    // different exceptions: the first says that no Create method was used, the second that the
    // argument is null. A handle that was once good gives the third kind.
    const Case cases[] = {
        { "default", PlayableHandle{},
          "System.ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method" },
        { "released", stale, "System.InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted." },
        { "null node", PlayableHandle::Null(),
          "System.ArgumentNullException: Value cannot be null. The playable passed as an argument is null. Call IsValid() on playables to "
          "verify that they are valid before you use them." },
    };
    const std::vector<PlayableCall> calls = EveryPlayableCall();
    // Guards the table itself: 7 clip calls, 4 offset calls and 40 controller calls make 51, so an
    // entry lost or added without thought is noticed. With three handles the loops make 153 calls.
    EXPECT_EQ(calls.size(), 7u + 4u + 40u);
    for (const Case& c : cases)
    {
        EXPECT_FALSE(IsValidInternal(c.handle)) << c.name;
        for (const PlayableCall& call : calls)
        {
            // The case is const and the calls take a plain void pointer, so every call gets its
            // own copy and none can alter the handle used by the next.
            PlayableHandle handle = c.handle;
            EXPECT_EQ(Raised([&] { call.call(&handle); }), c.raised) << c.name << " " << call.name;
        }
    }
}

TEST_F(AnimatorBindings, AHandleWhoseSlotWasReusedStaysStale)
{
    // The slot goes back on its stack and names the next playable, one version on.
    Playable* first = m_Graph->CreatePlayable<AnimationOffsetPlayable>();
    // A handle is a slot plus a version number. This copy keeps the old version while the slot is
    // given out again below.
    const PlayableHandle stale = first->GetHandle();
    m_Graph->DestroyPlayable(stale);
    m_Graph->DeletePendingPlayables();
    Playable* second = m_Graph->CreatePlayable<AnimationOffsetPlayable>();
    const PlayableHandle live = second->GetHandle();
    // This is an ASSERT because the rest proves nothing unless the slot really was reused. With
    // the same slot in both handles, the version is all that can tell them apart.
    ASSERT_EQ(live.m_Handle, stale.m_Handle);
    EXPECT_EQ(live.m_Version, stale.m_Version + 1);
    PlayableHandle held = stale;
    Quaternionf q;
    EXPECT_EQ(Raised([&] { Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_GetRotation(&held, &q); }),
        "System.InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.");
    // The same variable now holds the live handle. Slot and call are unchanged and only the
    // version is one higher, yet the call must now go through.
    held = live;
    EXPECT_EQ(Raised([&] { Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_GetRotation(&held, &q); }), "");
}

TEST_F(AnimatorBindings, AHandleOfAnotherKindIsNeverReadAsThatKind)
{
    // A live offset playable handed to clip and controller calls: the check
    // passes, and each call finds no playable of its kind behind the handle.
    PlayableHandle handle = m_Graph->CreatePlayable<AnimationOffsetPlayable>()->GetHandle();
    ConsoleCapture console;
    // The kind mismatch is answered with a neutral result and no exception: false here, 0 for the
    // layer count and null for the controller below.
    EXPECT_FALSE(Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIK(&handle));
    Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_SetSpeed(&handle, 3);
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerCountInternal(&handle), 0);
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetAnimatorControllerInternal(&handle), nullptr);
    Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_SetFloatString(&handle, Text("Speed"), 1);
    // Of the calls made above, exactly one reports this message. The parameter write is the one
    // that needs an initialised controller to look the name up in.
    EXPECT_EQ(console.Count("Animator has not been initialized."), 1u) << console.Get();
    // The offset playable still has its speed of 1, which shows that the 3 given to the clip
    // call's SetSpeed was dropped and not written through a wrongly cast pointer.
    EXPECT_EQ(handle.Resolve()->GetSpeed(), 1.0);
}

TEST_F(AnimatorBindings, NamesHashWithTheStandardCRC32OfTheirUTF8)
{
    struct Case
    {
        const char* text;
        int32_t hash;
    };
    // The hash is returned as a signed int, so large values come out negative: 0xCBF43926 is
    // 3421780262, and less 4294967296 that is -873187034. Null and empty text both give 0. The
    // last case is one character in two UTF-8 bytes, so hashing UTF-16 units would give another
    // value.
    const Case cases[] = {
        { "123456789", -873187034 },
        { nullptr, 0 },
        { "", 0 },
        { "\xc3\xa9", int32_t(CRC32::Compute("\xc3\xa9", 2)) },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Animator_StringToHash(Text(c.text)), c.hash) << (c.text ? c.text : "null");
        // The animator and the controller playable have separate entry points, which must agree,
        // or a hash made with one would not find a parameter through the other.
        EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_StringToHash(Text(c.text)), c.hash) << (c.text ? c.text : "null");
    }
    EXPECT_EQ(uint32_t(Animator_StringToHash(Text("123456789"))), 0xCBF43926u);
}

TEST_F(AnimatorBindings, LayerWeightOfAnInvalidIndex)
{
    // Without a controller there are no layers to check an index against. The call then answers 1
    // and stays silent, unlike the out of range index further down, which answers 0 and is
    // reported.
    AnimatorControllerPlayable& uninitialised = Play(nullptr);
    PlayableHandle handle = uninitialised.GetHandle();
    ConsoleCapture console;
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerWeightInternal(&handle, 0), 1.0f);
    EXPECT_EQ(console.Get(), "");

    handle = Initialised().GetHandle();
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerCountInternal(&handle), 2);
    // Only indices 0 and 1 exist here, so 5 is out of range. The result is 0 and the message names
    // the index that was asked for.
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerWeightInternal(&handle, 5), 0.0f);
    EXPECT_EQ(console.Count("Invalid Layer Index '5'"), 1u) << console.Get();
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerNameInternal(&handle, 1)), "Upper");
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerIndexInternal(&handle, Text("Upper")), 1);
    // A null name is a lookup that finds nothing, answered with -1 and not with an exception.
    EXPECT_EQ(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetLayerIndexInternal(&handle, nullptr), -1);
}

TEST_F(AnimatorBindings, ParameterCallsReportFailuresByNameOrHash)
{
    AnimatorControllerPlayable& p = Initialised();
    PlayableHandle handle = p.GetHandle();
#define VR_CONTROLLER_CALL(n) Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_##n
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* warning; // null: none
    };
    // The cases run in order on one playable and leave their effects behind, and the checks after
    // the loop depend on that. Setting a trigger on a bool is accepted without a warning, whereas
    // setting a float on an integer is refused. A parameter given by hash is reported as 'Hash
    // 77', since there is no name to show.
    const Case cases[] = {
        { "a float set on an integer", [&] { VR_CONTROLLER_CALL(SetFloatString)(&handle, Text("Count"), 9); }, "Parameter type 'Count' does not match." },
        { "a trigger set on a bool", [&] { VR_CONTROLLER_CALL(SetTriggerString)(&handle, Text("Flag")); }, nullptr },
        { "an absent name's curve test", [&] { EXPECT_FALSE(VR_CONTROLLER_CALL(IsParameterControlledByCurveString)(&handle, Text("Nope"))); },
          "Parameter 'Nope' does not exist." },
        { "an absent hash", [&] { VR_CONTROLLER_CALL(SetBoolID)(&handle, 77, true); }, "Parameter 'Hash 77' does not exist." },
        { "a null name", [&] { VR_CONTROLLER_CALL(GetFloatString)(&handle, nullptr); }, "Parameter '' does not exist." },
        { "a present float", [&] { EXPECT_EQ(VR_CONTROLLER_CALL(GetFloatString)(&handle, Text("Speed")), 0.5f); }, nullptr },
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the messages of one case out of the counts of the
        // next.
        ConsoleCapture console;
        c.call();
        if (c.warning != nullptr)
        {
            EXPECT_EQ(console.Count(c.warning), 1u) << c.what << ": " << console.Get();
        }
        // Counting the shared word as well catches a second warning with different text, and any
        // warning at all in the cases that expect none.
        EXPECT_EQ(console.Count("Parameter"), c.warning != nullptr ? 1u : 0u) << c.what << ": " << console.Get();
    }
    // Still the default of 3, so the refused float write of 9 in the first case did not reach the
    // integer.
    EXPECT_EQ(VR_CONTROLLER_CALL(GetIntegerString)(&handle, Text("Count")), 3);
    // Flag starts as false. It reads true because the second case set it through the trigger call,
    // so removing that case would break this line.
    EXPECT_TRUE(VR_CONTROLLER_CALL(GetBoolID)(&handle, int32_t(Hash("Flag"))));
    EXPECT_EQ(VR_CONTROLLER_CALL(GetParameterCountInternal)(&handle), 4);
#undef VR_CONTROLLER_CALL
}

TEST_F(AnimatorBindings, TheParametersArrayFillsEachFieldInOrder)
{
    PlayableHandle handle = Initialised().GetHandle();
    ScriptRuntime::Array* parameters = Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal(&handle);
    // An ASSERT, since the element reads below use indices up to 3 and would run past the end of a
    // shorter array.
    ASSERT_EQ(ScriptRuntime::GetArrayLength(parameters), 4);
    auto* count = static_cast<VororEngine::AnimatorControllerParameter*>(ScriptRuntime::ArrayGetRef(parameters, 0));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(count->m_Name), "Count");
    // This 3 is the type code of an integer parameter. The 3 on the next line is the default value
    // of Count, and the two are equal only by chance. A float gives code 1 and a trigger gives 9.
    EXPECT_EQ(count->m_Type, 3);
    EXPECT_EQ(count->m_DefaultInt, 3);
    auto* speed = static_cast<VororEngine::AnimatorControllerParameter*>(ScriptRuntime::ArrayGetRef(parameters, 1));
    EXPECT_EQ(speed->m_Type, 1);
    EXPECT_EQ(speed->m_DefaultFloat, 0.5f);
    auto* go = static_cast<VororEngine::AnimatorControllerParameter*>(ScriptRuntime::ArrayGetRef(parameters, 3));
    EXPECT_EQ(go->m_Type, 9);
    EXPECT_FALSE(go->m_DefaultBool);

    // A playable without a controller gives an array of length 0, so a script can loop over the
    // result without a special case.
    handle = Play(nullptr).GetHandle();
    EXPECT_EQ(ScriptRuntime::GetArrayLength(Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal(&handle)), 0);
}

TEST_F(AnimatorBindings, PlayWithoutATimeOnTheCurrentStateRequestsNothing)
{
    // Negative infinity stands for "no time given". A time of 0 could not, because 0 is itself a
    // valid start time.
    constexpr float kNoTime = -std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* state;
        bool requested;
    };
    // The current state must be recognised by its short name and by its full path, since the call
    // receives only a hash that may be of either. A request for B, which is not current, has to go
    // through. Every pass takes a new playable so no earlier request is seen.
    for (const Case& c : { Case{ "A", false }, Case{ "Base.A", false }, Case{ "B", true } })
    {
        AnimatorControllerPlayable& p = Initialised();
        PlayableHandle handle = p.GetHandle();
        Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_PlayInternal(&handle, int32_t(Hash(c.state)), 0, kNoTime);
        EXPECT_EQ(Machine(p).m_ActiveGotoState, c.requested) << c.state;
        const animation::GotoStateInfo& request = p.GetRuntimeMemory().m_Input->gotoStates[0];
        // The request is left untouched when nothing is asked for, so its state stays 0.
        EXPECT_EQ(request.stateID, c.requested ? Hash(c.state) : 0u) << c.state;
        // Holds for B as well: the infinity is only a marker and must be stored as 0, because it
        // would be useless as a time to play from.
        EXPECT_EQ(request.normalizedTime, 0.0f) << c.state;
    }
}

TEST_F(AnimatorBindings, OffsetRotationReadsNormalisedAndIsStoredAsGiven)
{
    auto& offset = *m_Graph->CreatePlayable<AnimationOffsetPlayable>();
    // Through the script side, whose wrappers now reach the bindings.
    auto* script = static_cast<VororEngine::AnimationOffsetPlayable*>(
        ScriptRuntime::NewObject(VororEngine::EngineApiClass("VororEngine.Experimental.Director", "AnimationOffsetPlayable")));
    const PlayableHandle handle = offset.GetHandle();
    // The script object carries its own copy of the slot and version, not a pointer to the
    // playable. The version is unsigned in the engine and signed on the script side, hence the
    // cast.
    script->m_Handle = VororEngine::PlayableHandle{ handle.m_Handle, int32_t(handle.m_Version) };
    struct Case
    {
        VororEngine::Quaternion set, read;
    };
    // For { 0, 3, 0, 4 } the length is the root of 9 + 16, which is 5, so it reads as 0.6 and 0.8.
    // The all-zero rotation has no length to divide by and reads as the identity.
    const Case cases[] = {
        { { 0, 0, 0, 2 }, { 0, 0, 0, 1 } },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 1 } },
        { { 0, 3, 0, 4 }, { 0, 0.6f, 0, 0.8f } },
    };
    for (const Case& c : cases)
    {
        script->set_rotation(c.set);
        const VororEngine::Quaternion q = script->get_rotation();
        EXPECT_FLOAT_EQ(q.x, c.read.x);
        EXPECT_FLOAT_EQ(q.y, c.read.y);
        EXPECT_FLOAT_EQ(q.z, c.read.z);
        EXPECT_FLOAT_EQ(q.w, c.read.w);
        // The playable keeps the raw 3 and 4, so the scaling happens on each read and not on the
        // write. Checking y and w is enough, as x and z are 0 in every case.
        EXPECT_EQ(offset.m_Rotation[1], c.set.y);
        EXPECT_EQ(offset.m_Rotation[3], c.set.w);
    }
    script->set_position(VororEngine::Vector3{ 1, 2, 3 });
    EXPECT_EQ(script->get_position().z, 3.0f);
}

TEST_F(AnimatorBindings, ClipPlayableFieldsRoundTrip)
{
    auto& clip = *m_Graph->CreatePlayable<AnimationClipPlayable>();
    PlayableHandle handle = clip.GetHandle();
#define VR_CLIP_CALL(n) Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_##n
    VR_CLIP_CALL(SetSpeed)(&handle, 0.1f);
    // The engine keeps the speed as a double and the script passes a float. The value must be the
    // widened 0.1f, which is not equal to the double 0.1; narrowing it again gives back exactly
    // the same float.
    EXPECT_EQ(clip.GetSpeed(), double(0.1f));
    EXPECT_EQ(VR_CLIP_CALL(GetSpeed)(&handle), 0.1f);
    // The two flags are set to opposite values so that a mix-up between their fields would show.
    VR_CLIP_CALL(SetApplyFootIK)(&handle, false);
    VR_CLIP_CALL(SetRemoveStartOffset)(&handle, true);
    EXPECT_FALSE(VR_CLIP_CALL(GetApplyFootIK)(&handle));
    EXPECT_TRUE(VR_CLIP_CALL(GetRemoveStartOffset)(&handle));
    EXPECT_EQ(VR_CLIP_CALL(GetAnimationClip)(&handle), nullptr);
    AnimationClip& asset = Keep(cliptest::NewClip());
    clip.SetClip(&asset);
    // The call returns the script object of the clip, so the test goes back through its cached
    // pointer to compare with the engine object. Before SetClip the same call gave null.
    EXPECT_EQ(Scripting::GetCachedPtr(ScriptingObjectPtr(VR_CLIP_CALL(GetAnimationClip)(&handle))), &asset);
#undef VR_CLIP_CALL
}

TEST_F(AnimatorBindings, TheClipListKeepsALongEnoughArray)
{
    // The default state blends two clips half and half.
    Description d = TwoLayers();
    d.parameters[1].value = 0.5f;
    Description::State blend;
    blend.name = "Blend";
    blend.blendParameter = "Speed";
    blend.children = { { 0, 0 }, { 1, 1 } };
    // Inserted at the front because the first state is where the layer starts. Appended at the
    // end, Blend would never be entered and only the clip of A would be listed.
    d.layers[0].states.insert(d.layers[0].states.begin(), blend);
    // With no transitions the layer stays in Blend, which is why the list of next clips is empty
    // further down.
    d.layers[0].transitions.clear();
    AnimatorControllerPlayable& p = Play(&Controller(d));
    p.UpdateStateMachines(0.1f);
    PlayableHandle handle = p.GetHandle();
#define VR_CONTROLLER_CALL(n) Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_##n
    ASSERT_EQ(VR_CONTROLLER_CALL(GetAnimatorClipInfoCountInternal)(&handle, 0, true), 2);

    ScriptRuntime::Class* info = VororEngine::EngineApiClass("VororEngine", "AnimatorClipInfo");
    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(info, 8);
    // Kept so that the test can later tell a reused array from a new one of the same length.
    ScriptRuntime::Array* backing = list->items;
    ASSERT_EQ(ScriptRuntime::GetArrayLength(backing), 8);
    const int32_t version = list->version;
    VR_CONTROLLER_CALL(GetAnimatorClipInfoInternal)(nullptr, &handle, 0, true, list);
    EXPECT_EQ(list->items, backing);
    // The size drops to the number of clips while the array keeps its 8 places, so a list that is
    // filled again and again need not allocate each time.
    EXPECT_EQ(list->size, 2);
    // The version goes up by one for the whole fill, not once per clip. Script enumerators use it
    // to notice that the list changed under them.
    EXPECT_EQ(list->version, version + 1);
    // The elements are structs stored inline in the array, so the data pointer can be read as a
    // plain C++ array. The parameter objects in the earlier test are references and are fetched
    // one by one.
    const auto* clips = static_cast<const VororEngine::AnimatorClipInfo*>(ScriptRuntime::ArrayData(backing));
    EXPECT_NE(clips[0].m_ClipInstanceID, 0);
    EXPECT_NE(clips[0].m_ClipInstanceID, clips[1].m_ClipInstanceID);
    // Speed at 0.5 lies midway between the two blend positions 0 and 1, so both clips take part
    // and their weights add up to 1.
    EXPECT_FLOAT_EQ(clips[0].m_Weight + clips[1].m_Weight, 1.0f);

    // A list too short gets a new array of exactly the count.
    ScriptRuntime::ListObject* shortList = ScriptRuntime::NewList(info, 1);
    VR_CONTROLLER_CALL(GetAnimatorClipInfoInternal)(nullptr, &handle, 0, true, shortList);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(shortList->items), 2);
    ScriptRuntime::Array* array = VR_CONTROLLER_CALL(GetCurrentAnimatorClipInfoInternal)(&handle, 0);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(array), 2);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(VR_CONTROLLER_CALL(GetNextAnimatorClipInfoInternal)(&handle, 0)), 0);
    // A list of another element type is refused.
    EXPECT_EQ(Raised([&] { VR_CONTROLLER_CALL(GetAnimatorClipInfoInternal)(nullptr, &handle, 0, true, ScriptRuntime::NewList(ScriptRuntime::FindCorlibClass("System", "Int32"), 1)); }),
        "System.ArgumentException: The clips list must be a list of AnimatorClipInfo");
#undef VR_CONTROLLER_CALL
}

TEST_F(AnimatorBindings, AnimatorCallsReachTheComponent)
{
    EXPECT_EQ(Raised([] { Animator_StopPlayback(nullptr); }), "System.NullReferenceException: ");
    // The name is null here too, but the missing animator must be what is reported, so the
    // receiver is checked before the arguments.
    EXPECT_EQ(Raised([] { Animator_SetTriggerString(nullptr, nullptr); }), "System.NullReferenceException: ");

    AnimatorController& controller = Controller(TwoLayers());
    Animator& animator = Keep(cliptest::NewObjectOf<Animator>());
    GameObject& go = Keep(cliptest::NewObjectOf<GameObject>());
    // The animator needs an active game object around it before it can be woken. The cached active
    // state is cleared after the flag is set so that the new value is worked out again.
    go.AppendComponent(animator);
    go.SetSelfActiveInternal(true);
    go.ClearCachedActive();
    ScriptRuntime::Object* self = Scripting::GetOrCreateScriptObject(&animator).Get();
    ASSERT_NE(self, nullptr);
    {
        // Without bound playables: code 64, not reported.
        ConsoleCapture console;
        Animator_SetTriggerString(self, Text("Go"));
        EXPECT_EQ(console.Get(), "");
        EXPECT_FALSE(Animator_get_hasBoundPlayables(self));
        // With nothing bound there is no state to report, so the record has to come back with a
        // path hash of 0.
        EXPECT_EQ(StateOf(self).fullPathID, 0u);
    }
    animator.SetControllerInstanceID(controller.GetInstanceID());
    // The controller is assigned before Awake. The checks that follow show that the playables are
    // bound by then and that the base layer already stands in its default state A.
    animator.Awake(0);
    EXPECT_TRUE(Animator_get_hasBoundPlayables(self));
    EXPECT_EQ(Scripting::GetCachedPtr(ScriptingObjectPtr(Animator_get_runtimeAnimatorController(self))), &controller);
    EXPECT_EQ(StateOf(self).fullPathID, Hash("Base.A"));
    {
        ConsoleCapture console;
        Animator_SetTriggerString(self, Text("Count"));
        EXPECT_EQ(console.Count("Parameter type 'Count' does not match."), 1u) << console.Get();
        Animator_SetTriggerString(self, Text("Go"));
        Animator_ResetTriggerString(self, Text("Nope"));
        EXPECT_EQ(console.Count("Parameter 'Nope' does not exist."), 1u) << console.Get();
        // Two in total: the type mismatch of Count and the missing Nope. The valid call on Go in
        // between must therefore have been silent.
        EXPECT_EQ(console.Count("Parameter"), 2u) << console.Get();
    }
    // The script side's own calls, as a script component makes them.
    auto* script = static_cast<VororEngine::Animator*>(self);
    // Clears the Go set above through the engine call, so that the transition tested next is
    // started by the script side's own SetTrigger.
    script->ResetTrigger(Text("Go"));
    script->SetTrigger(Text("Go"));
    // B is expected as the current state only after two updates of 0.6 each, which leaves time for
    // the transition to be entered and then completed.
    animator.GetControllerPlayable()->UpdateStateMachines(0.6f);
    animator.GetControllerPlayable()->UpdateStateMachines(0.6f);
    EXPECT_EQ(uint32_t(script->GetCurrentAnimatorStateInfo(0).m_Name), Hash("B"));
    EXPECT_EQ(uint32_t(script->GetCurrentAnimatorStateInfo(0).m_FullPath), Hash("Base.B"));
    EXPECT_TRUE(script->get_hasBoundPlayables());
    EXPECT_EQ(VororEngine::Animator::StringToHash(Text("Base.B")), int32_t(Hash("Base.B")));
    Animator_Play(self, int32_t(Hash("Base.A")), 0, 0.25f);
    // An update of zero length applies the pending Play request without moving time on. Unlike the
    // earlier test the call gives a time, 0.25.
    animator.GetControllerPlayable()->UpdateStateMachines(0);
    EXPECT_EQ(StateOf(self).fullPathID, Hash("Base.A"));
}

TEST_F(AnimatorBindings, AnimationPlayablesAndOutputsAreMadeIntoTheGraph)
{
    struct Case
    {
        AnimationPlayableKind kind;
        std::function<bool(Playable*)> isKind;
    };
    const Case cases[] = {
        { kAnimationClipPlayableKind, [](Playable* p) { return dynamic_cast<AnimationClipPlayable*>(p) != nullptr; } },
        { kAnimationMixerPlayableKind, [](Playable* p) { return dynamic_cast<AnimationMixerPlayable*>(p) != nullptr; } },
        { kAnimatorControllerPlayableKind, [](Playable* p) { return dynamic_cast<AnimatorControllerPlayable*>(p) != nullptr; } },
        { kAnimationLayerMixerPlayableKind, [](Playable* p) { return dynamic_cast<AnimationLayerMixerPlayable*>(p) != nullptr; } },
    };
    for (const Case& c : cases)
    {
        const int32_t before = m_Graph->GetPlayableCount();
        // Cleared on each pass so that the bit checked at the end can only have been set by this
        // creation and not by the one before it.
        m_Graph->ClearDirtyBits();
        // A count read before the creation. It must be higher afterwards, which shows that the
        // memory of the playable comes from the director's allocator.
        const uint64_t blocks = GetDirectorAllocationCount();
        const PlayableHandle handle = CreateAnimationPlayable(*m_Graph, c.kind, 3);
        Playable* playable = handle.Resolve();
        ASSERT_NE(playable, nullptr) << c.kind;
        EXPECT_TRUE(c.isKind(playable)) << c.kind;
        EXPECT_GT(GetDirectorAllocationCount(), blocks) << c.kind;
        EXPECT_EQ(playable->GetInputCount(), 3) << c.kind;
        EXPECT_EQ(playable->GetGraph(), m_Graph) << c.kind;
        EXPECT_EQ(AnimatorLastOf(m_Graph->GetPlayables()), playable) << c.kind;
        EXPECT_EQ(m_Graph->GetPlayableCount(), before + 1) << c.kind;
        // Only this bit is tested; others may be set as well without failing the check.
        EXPECT_EQ(m_Graph->GetDirtyBits() & 8u, 8u) << c.kind;
    }
    const int32_t before = m_Graph->GetPlayableCount();
    // Takes the playable made last out again. The count is read after the pending deletions have
    // run, since DestroyPlayable by itself only queues the removal.
    m_Graph->DestroyPlayable(AnimatorLastOf(m_Graph->GetPlayables())->GetHandle());
    m_Graph->DeletePendingPlayables();
    EXPECT_EQ(m_Graph->GetPlayableCount(), before - 1);

    const PlayableOutputHandle output = CreateAnimationPlayableOutput(*m_Graph, "Motion");
    ASSERT_TRUE(output.IsValid());
    PlayableOutput* made = output.Resolve();
    EXPECT_NE(dynamic_cast<AnimationPlayableOutput*>(made), nullptr);
    // The output is identified by the CRC32 of its name, taken over the 6 bytes of "Motion"
    // without the terminating zero.
    EXPECT_EQ(made->GetNameHash(), CRC32::Compute("Motion", 6));
    EXPECT_EQ(made->GetGraph(), m_Graph);
    EXPECT_EQ(AnimatorLastOf(m_Graph->GetOutputs()), made);
    EXPECT_EQ(made->GetHandle(), output);
}

struct ThrowingPlayable : Playable
{
    // The throw comes from the constructor body, when the Playable base is already complete. C++
    // then runs the base destructor but not the one of this class, and giving the raw block back
    // is left to the code that allocated it.
    ThrowingPlayable() : Playable(nullptr, kGenericPlayableType) { throw std::runtime_error("refused"); }
};

TEST_F(AnimatorBindings, AConstructionFailureGivesTheBlockBack)
{
    // Under ASan a kept block would be reported as a leak; here the thrown
    // constructor must leave the director's label as it was.
    const size_t before = GetMemoryManager().GetAllocator(kMemDirector)->GetAllocatedMemorySize();
    // The exception must also reach the caller with its own type; swallowing it and returning null
    // would fail here.
    EXPECT_THROW(DirectorNew<ThrowingPlayable>(), std::runtime_error);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDirector)->GetAllocatedMemorySize(), before);
}
} // namespace animator_binding_tests
} // namespace
