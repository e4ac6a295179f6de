// Bindings of the animation playables and the animator. Every playable call
// but IsValidInternal checks its handle first and raises on a bad one, so the
// native operations' neutral results for invalid handles are never seen by
// script code. A handle names a slot that is never freed (DirectorHandles.h):
// the check reads live memory however long ago the playable was deleted.
#include <cstring>
#include <string>

#include "EngineBindings.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Director/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimationPosePlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Export/AnimatorBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ScriptLists.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Records of this type are written straight into memory that script code supplies, so size and
// offsets have to agree with the script struct. A changed member should stop the build here rather
// than shift the fields script code reads.
static_assert(sizeof(AnimatorTransitionInfoRecord) == 24 && offsetof(AnimatorTransitionInfoRecord, anyState) == 16 &&
                  offsetof(AnimatorTransitionInfoRecord, transitionType) == 20,
    "the script transition record's layout");
// Clip records are stored side by side in script arrays and lists, so a different size would
// misplace every element after the first.
static_assert(sizeof(AnimatorClipInfoRecord) == 8, "the script clip record: instance ID, weight");

// Turns the raw pointer from script code into a checked handle, or raises. There are three
// failures: version 0 is an invalid argument, a null pointer or a null m_Handle is a null
// argument, and a handle that names a slot but fails IsValid is an invalid operation. The raising
// calls do not return, so callers can use the reference without a test of their own.
const PlayableHandle& CheckPlayableArgument(const void* argument)
{
    const PlayableHandle* handle = static_cast<const PlayableHandle*>(argument);
    // The version is tested before m_Handle, so a zero-filled handle gets this message and not the
    // null one at the end.
    if (handle != nullptr && handle->m_Version == 0)
        Scripting::RaiseArgumentException(
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
    if (handle != nullptr && handle->m_Handle != nullptr)
    {
        // The reference points at the caller's own handle, not at a copy, so it lasts only as long
        // as that memory.
        if (handle->IsValid())
            return *handle;
        Scripting::RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
    }
    Scripting::RaiseArgumentNullException(
        "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
}

namespace
{
// A script name as UTF-8 with its hash. Parameter names are short and ASCII:
// those are copied into the object, so a call by name allocates nothing.
class AnimatorScriptName
{
public:
    // Tries the inline buffer first and falls back to a heap string. "Speed" has 5 characters, all
    // below 0x80, so it is copied inline with size 5. An empty name, one of 64 or more characters,
    // or one with a non-ASCII character takes the fallback.
    explicit AnimatorScriptName(const ScriptRuntime::String* name)
    {
        const int32_t length = ScriptRuntime::GetStringLength(name);
        // The strict comparison leaves room for the terminator: at most 63 characters fit in the
        // 64 bytes.
        if (length > 0 && length < int32_t(sizeof(m_Short)))
        {
            const char16_t* chars = ScriptRuntime::Chars(const_cast<ScriptRuntime::String*>(name));
            int32_t i = 0;
            // Below 0x80 a UTF-16 unit and its UTF-8 byte have the same value, so narrowing is
            // exact. The first larger unit ends the loop early.
            for (; i < length && chars[i] < 0x80; ++i)
                m_Short[i] = char(chars[i]);
            // Reached with i below length when a non-ASCII character was met. The part already
            // copied is then ignored, because m_Text is pointed at m_Long below.
            if (i == length)
            {
                m_Short[length] = '\0';
                m_Size = size_t(length);
                return;
            }
        }
        m_Long = ScriptRuntime::StringToUtf8(name);
        m_Text = m_Long.c_str();
        // The size is in UTF-8 bytes, not characters, which is what Hash needs.
        m_Size = m_Long.size();
    }
    // m_Text may point into this very object, so a member-wise copy would keep pointing into the
    // source. Copying is therefore ruled out.
    AnimatorScriptName(const AnimatorScriptName&) = delete;
    AnimatorScriptName& operator=(const AnimatorScriptName&) = delete;

    // The pointer is valid only while this object lives. A temporary is enough for a call
    // argument, since it lasts until the full expression ends, but the pointer must not be kept
    // longer.
    const char* Text() const { return m_Text; }
    // Hashes the UTF-8 bytes without the terminator, so a name gives the same value whether it was
    // stored inline or on the heap.
    uint32_t Hash() const { return CRC32::Compute(m_Text, m_Size); }

private:
    char m_Short[64] = {};
    std::string m_Long;
    // The initial value suits the inline case; only the fallback in the constructor changes it.
    const char* m_Text = m_Short;
    size_t m_Size = 0;
};
} // namespace

// Uses the same conversion and hash as the name forms of the parameter calls, so an ID obtained
// here finds the same parameter as the name does.
uint32_t ScriptNameHash(const ScriptRuntime::String* name) { return AnimatorScriptName(name).Hash(); }

// Creates the playable of the requested kind, sets up its inputs, adds it to the graph and returns
// its handle. The graph sees the playable only after the input loop has run.
PlayableHandle CreateAnimationPlayable(PlayableGraph& graph, AnimationPlayableKind kind, int32_t inputCount)
{
    // Stays null for a kind the switch does not list, which leads to the null handle below instead
    // of a raise.
    Playable* playable = nullptr;
    switch (kind)
    {
    case kAnimationClipPlayableKind: playable = DirectorNew<AnimationClipPlayable>(); break;
    case kAnimationMixerPlayableKind: playable = DirectorNew<AnimationMixerPlayable>(); break;
    case kAnimatorControllerPlayableKind: playable = DirectorNew<AnimatorControllerPlayable>(); break;
    case kAnimationLayerMixerPlayableKind: playable = DirectorNew<AnimationLayerMixerPlayable>(); break;
    }
    if (playable == nullptr)
        return PlayableHandle::Null();
    // Makes one call with no source for each requested input; a count of zero or less makes none.
    for (int32_t i = 0; i < inputCount; ++i)
        playable->SetInputConnection(nullptr, -1);
    graph.AddPlayable(*playable);
    return playable->GetHandle();
}

PlayableOutputHandle CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name)
{
    // A null name hashes to 0 without reaching strlen, which must not be given null.
    const uint32_t nameHash = name != nullptr ? CRC32::Compute(name, std::strlen(name)) : 0u;
    return PlayableOutput::Create<AnimationPlayableOutput>(graph, nameHash, &graph);
}

namespace
{
ScriptRuntime::String* AnimatorNewString(const core::string& text) { return Scripting::NewString(text.c_str()); }

// A null engine object becomes a script null, so callers can pass on a missing clip or controller
// without a test.
ScriptRuntime::Object* AnimatorScriptObjectOf(Object* object)
{
    return object != nullptr ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
}

// The clips as script AnimatorClipInfo values; an ID that no longer resolves reads 0.
void AnimatorCopyClipInfo(const dynamic_array<AnimatorClipInfoRecord>& clips, AnimatorClipInfoRecord* out)
{
    // The caller must have made room for clips.size() records. A clip that is gone keeps its place
    // and its weight, and only its ID becomes 0, so the element count still matches the query.
    for (size_t i = 0; i < clips.size(); ++i)
        out[i] = AnimatorClipInfoRecord{ Object::IDToPointer(clips[i].clipInstanceID) != nullptr ? clips[i].clipInstanceID : 0, clips[i].weight };
}

// The handle is checked and the clips are gathered before the script class is looked up, so a bad
// handle is reported first. No clips gives an empty array, not null.
ScriptRuntime::Array* AnimatorClipInfoArray(const void* handle, int32_t layer, bool current)
{
    const dynamic_array<AnimatorClipInfoRecord> clips = AnimatorControllerPlayableGetClipInfo(CheckPlayableArgument(handle), layer, current);
    ScriptRuntime::Class* klass = GetAnimationScriptingClasses().animatorClipInfo;
    if (klass == nullptr)
        Scripting::RaiseInvalidOperationException("The script class VororEngine.AnimatorClipInfo is not loaded");
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(klass, intptr_t(clips.size()));
    // The records are written directly into the array's storage, which works because the elements
    // are values of the record's layout and not references.
    AnimatorCopyClipInfo(clips, static_cast<AnimatorClipInfoRecord*>(ScriptRuntime::ArrayData(array)));
    return array;
}

// Finds a field by its position in the class and returns a reference into the object. Nothing here
// checks the type: T must be the field's real type, and the index must name an existing field, or
// the access lands on the wrong bytes.
template<class T>
T& AnimatorFieldAt(ScriptRuntime::Object* object, const ScriptRuntime::Class* klass, size_t index)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ScriptRuntime::GetFieldOffset(ScriptRuntime::GetClassField(klass, index)));
}

Animator& AnimatorOrRaise(ScriptRuntime::Object* self) { return Binding::EngineObjectOrRaise<Animator>(self); }
} // namespace

namespace EngineBinding
{
// ---- AnimationClipPlayable ----

ScriptRuntime::Object* Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_GetAnimationClip(void* handle)
{
    return AnimatorScriptObjectOf(AnimationClipPlayableGetClip(CheckPlayableArgument(handle)));
}
float Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_GetSpeed(void* handle)
{
    // Speed is a float in script code and is passed to the native setter as a double; this cast
    // narrows the native result to match.
    return float(AnimationClipPlayableGetSpeed(CheckPlayableArgument(handle)));
}
void Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_SetSpeed(void* handle, float value)
{
    AnimationClipPlayableSetSpeed(CheckPlayableArgument(handle), double(value));
}
bool Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_GetApplyFootIK(void* handle)
{
    return AnimationClipPlayableGetApplyFootIK(CheckPlayableArgument(handle));
}
void Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_SetApplyFootIK(void* handle, bool value)
{
    AnimationClipPlayableSetApplyFootIK(CheckPlayableArgument(handle), value);
}
bool Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_GetRemoveStartOffset(void* handle)
{
    return AnimationClipPlayableGetRemoveStartOffset(CheckPlayableArgument(handle));
}
void Experimental_Director_AnimationClipPlayable_INTERNAL_CALL_SetRemoveStartOffset(void* handle, bool value)
{
    AnimationClipPlayableSetRemoveStartOffset(CheckPlayableArgument(handle), value);
}

// ---- AnimationOffsetPlayable ----

void Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_GetPosition(void* handle, Vector3f* out)
{
    float position[3];
    // The native call fills a plain float array, and the script's vector is written only after it
    // returns. With a bad handle the check raises first and leaves that vector untouched.
    AnimationOffsetPlayableGetPosition(CheckPlayableArgument(handle), position);
    *out = Vector3f(position[0], position[1], position[2]);
}
void Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_SetPosition(void* handle, Vector3f* value)
{
    // The handle is checked in its own statement so that a bad one raises before value is read.
    const PlayableHandle& checked = CheckPlayableArgument(handle);
    const float position[3] = { value->x, value->y, value->z };
    AnimationOffsetPlayableSetPosition(checked, position);
}
void Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_GetRotation(void* handle, Quaternionf* out)
{
    // The four components travel in the order x, y, z, w in both the getter and the setter.
    float rotation[4];
    AnimationOffsetPlayableGetRotation(CheckPlayableArgument(handle), rotation);
    *out = Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]);
}
void Experimental_Director_AnimationOffsetPlayable_INTERNAL_CALL_SetRotation(void* handle, Quaternionf* value)
{
    const PlayableHandle& checked = CheckPlayableArgument(handle);
    const float rotation[4] = { value->x, value->y, value->z, value->w };
    AnimationOffsetPlayableSetRotation(checked, rotation);
}

// ---- AnimatorControllerPlayable: layers, states and clips ----

#define VR_CONTROLLER_CALL(name) Experimental_Director_AnimatorControllerPlayable_INTERNAL_CALL_##name

ScriptRuntime::Object* VR_CONTROLLER_CALL(GetAnimatorControllerInternal)(void* handle)
{
    return AnimatorScriptObjectOf(AnimatorControllerPlayableGetController(CheckPlayableArgument(handle)));
}
int32_t VR_CONTROLLER_CALL(GetLayerCountInternal)(void* handle)
{
    return AnimatorControllerPlayableGetLayerCount(CheckPlayableArgument(handle));
}
ScriptRuntime::String* VR_CONTROLLER_CALL(GetLayerNameInternal)(void* handle, int32_t layer)
{
    return AnimatorNewString(AnimatorControllerPlayableGetLayerName(CheckPlayableArgument(handle), layer));
}
int32_t VR_CONTROLLER_CALL(GetLayerIndexInternal)(void* handle, ScriptRuntime::String* name)
{
    // C++ leaves the order between the arguments of one call open. A separate statement makes sure
    // a bad handle raises before the name is converted.
    const PlayableHandle& checked = CheckPlayableArgument(handle);
    return AnimatorControllerPlayableGetLayerIndex(checked, AnimatorScriptName(name).Text());
}
float VR_CONTROLLER_CALL(GetLayerWeightInternal)(void* handle, int32_t layer)
{
    return AnimatorControllerPlayableGetLayerWeight(CheckPlayableArgument(handle), layer);
}
void VR_CONTROLLER_CALL(SetLayerWeightInternal)(void* handle, int32_t layer, float weight)
{
    AnimatorControllerPlayableSetLayerWeight(CheckPlayableArgument(handle), layer, weight);
}
// The last argument picks the state: false is the current one and true the next. The clip queries
// below use the opposite sense, where true means current, so the flags cannot be swapped between
// the two.
void VR_CONTROLLER_CALL(GetCurrentAnimatorStateInfoInternal)(void* handle, int32_t layer, AnimatorStateInfoRecord* result)
{
    *result = AnimatorControllerPlayableGetStateInfo(CheckPlayableArgument(handle), layer, false);
}
// Same query as for the current state, with the flag set to true for the next one.
void VR_CONTROLLER_CALL(GetNextAnimatorStateInfoInternal)(void* handle, int32_t layer, AnimatorStateInfoRecord* result)
{
    *result = AnimatorControllerPlayableGetStateInfo(CheckPlayableArgument(handle), layer, true);
}
void VR_CONTROLLER_CALL(GetAnimatorTransitionInfoInternal)(void* handle, int32_t layer, AnimatorTransitionInfoRecord* result)
{
    *result = AnimatorControllerPlayableGetTransitionInfo(CheckPlayableArgument(handle), layer);
}
ScriptRuntime::Array* VR_CONTROLLER_CALL(GetCurrentAnimatorClipInfoInternal)(void* handle, int32_t layer)
{
    return AnimatorClipInfoArray(handle, layer, true);
}
ScriptRuntime::Array* VR_CONTROLLER_CALL(GetNextAnimatorClipInfoInternal)(void* handle, int32_t layer)
{
    return AnimatorClipInfoArray(handle, layer, false);
}
// Fills a list that script code owns instead of allocating an array. The first parameter is
// unnamed and unused; the handle is the second.
void VR_CONTROLLER_CALL(GetAnimatorClipInfoInternal)(ScriptRuntime::Object*, void* handle, int32_t layer, bool current, ScriptRuntime::Object* clips)
{
    const PlayableHandle& checked = CheckPlayableArgument(handle);
    // The element class is passed along because raw records are written into the list's storage,
    // which is only right for a list of AnimatorClipInfo.
    ScriptRuntime::ListObject* list = Binding::ListOf(clips, GetAnimationScriptingClasses().animatorClipInfo);
    if (list == nullptr)
        Scripting::RaiseArgumentException("The clips list must be a list of AnimatorClipInfo");
    // The clips are gathered before the list is resized, so the list gets exactly the number found
    // and a raise in the handle or list check leaves it as it was.
    const dynamic_array<AnimatorClipInfoRecord> found = AnimatorControllerPlayableGetClipInfo(checked, layer, current);
    AnimatorClipInfoRecord* out = Binding::ResizeListForWrite<AnimatorClipInfoRecord>(*list, found.size());
    // A null result means there is nowhere to write, so the copy is skipped.
    if (out != nullptr)
        AnimatorCopyClipInfo(found, out);
}
int32_t VR_CONTROLLER_CALL(GetAnimatorClipInfoCountInternal)(void* handle, int32_t layer, bool current)
{
    return AnimatorControllerPlayableGetClipInfoCount(CheckPlayableArgument(handle), layer, current);
}
ScriptRuntime::String* VR_CONTROLLER_CALL(ResolveHashInternal)(void* handle, int32_t hash)
{
    // Script code holds hashes as signed integers and the native side as unsigned. The cast keeps
    // all 32 bits: -1 becomes 4294967295, and casting back gives -1 again. The state and parameter
    // IDs below are converted in the same way.
    return AnimatorNewString(AnimatorControllerPlayableResolveHash(CheckPlayableArgument(handle), uint32_t(hash)));
}
bool VR_CONTROLLER_CALL(IsInTransitionInternal)(void* handle, int32_t layer)
{
    return AnimatorControllerPlayableIsInTransition(CheckPlayableArgument(handle), layer);
}
bool VR_CONTROLLER_CALL(HasStateInternal)(void* handle, int32_t layer, int32_t stateID)
{
    return AnimatorControllerPlayableHasState(CheckPlayableArgument(handle), layer, uint32_t(stateID));
}

// ---- play and cross-fade requests ----

void VR_CONTROLLER_CALL(CrossFadeInFixedTimeInternal)(void* handle, int32_t stateID, float duration, int32_t layer, float time)
{
    // The final flag tells the native call how to take the times: true here for the fixed-time
    // form, false in CrossFadeInternal. The two play calls differ in the same manner.
    AnimatorControllerPlayableCrossFade(CheckPlayableArgument(handle), uint32_t(stateID), duration, layer, time, true);
}
void VR_CONTROLLER_CALL(CrossFadeInternal)(void* handle, int32_t stateID, float duration, int32_t layer, float time)
{
    AnimatorControllerPlayableCrossFade(CheckPlayableArgument(handle), uint32_t(stateID), duration, layer, time, false);
}
void VR_CONTROLLER_CALL(PlayInFixedTimeInternal)(void* handle, int32_t stateID, int32_t layer, float time)
{
    AnimatorControllerPlayablePlay(CheckPlayableArgument(handle), uint32_t(stateID), layer, time, true);
}
void VR_CONTROLLER_CALL(PlayInternal)(void* handle, int32_t stateID, int32_t layer, float time)
{
    AnimatorControllerPlayablePlay(CheckPlayableArgument(handle), uint32_t(stateID), layer, time, false);
}

// ---- parameters ----

// The name forms hash the name and report failures with it; the ID forms
// report with "Hash %d" (the native side's default).
#define VR_PARAMETER_GET(Kind, Result)                                                                                                  \
    Result VR_CONTROLLER_CALL(Get##Kind##String)(void* handle, ScriptRuntime::String* name)                                              \
    {                                                                                                                                   \
        const PlayableHandle& checked = CheckPlayableArgument(handle);                                                                  \
        const AnimatorScriptName text(name);                                                                                            \
        return AnimatorControllerPlayableGet##Kind(checked, text.Hash(), text.Text());                                                  \
    }                                                                                                                                   \
    Result VR_CONTROLLER_CALL(Get##Kind##ID)(void* handle, int32_t id)                                                                  \
    {                                                                                                                                   \
        return AnimatorControllerPlayableGet##Kind(CheckPlayableArgument(handle), uint32_t(id));                                        \
    }
// The value goes before the text here, because the name is the trailing optional argument of the
// native setters. The ID form leaves it out and so gets the default report.
#define VR_PARAMETER_SET(Kind, Value)                                                                                                   \
    void VR_CONTROLLER_CALL(Set##Kind##String)(void* handle, ScriptRuntime::String* name, Value value)                                  \
    {                                                                                                                                   \
        const PlayableHandle& checked = CheckPlayableArgument(handle);                                                                  \
        const AnimatorScriptName text(name);                                                                                            \
        AnimatorControllerPlayableSet##Kind(checked, text.Hash(), value, text.Text());                                                  \
    }                                                                                                                                   \
    void VR_CONTROLLER_CALL(Set##Kind##ID)(void* handle, int32_t id, Value value)                                                       \
    {                                                                                                                                   \
        AnimatorControllerPlayableSet##Kind(CheckPlayableArgument(handle), uint32_t(id), value);                                        \
    }
// Covers calls whose native function is given by its full name instead of being put together from
// a Kind. Result may be void, since C++ lets a void function return a void expression.
#define VR_PARAMETER_NAMED(Call, Native, Result)                                                                                        \
    Result VR_CONTROLLER_CALL(Call##String)(void* handle, ScriptRuntime::String* name)                                                  \
    {                                                                                                                                   \
        const PlayableHandle& checked = CheckPlayableArgument(handle);                                                                  \
        const AnimatorScriptName text(name);                                                                                            \
        return Native(checked, text.Hash(), text.Text());                                                                               \
    }                                                                                                                                   \
    Result VR_CONTROLLER_CALL(Call##ID)(void* handle, int32_t id) { return Native(CheckPlayableArgument(handle), uint32_t(id)); }

// Each line defines two functions, one by name and one by ID: the first gives GetFloatString and
// GetFloatID. Kind becomes part of both the binding's name and the native function's name, so it
// must match them exactly.
VR_PARAMETER_GET(Float, float)
VR_PARAMETER_SET(Float, float)
VR_PARAMETER_GET(Integer, int32_t)
VR_PARAMETER_SET(Integer, int32_t)
VR_PARAMETER_GET(Bool, bool)
VR_PARAMETER_SET(Bool, bool)
VR_PARAMETER_NAMED(SetTrigger, AnimatorControllerPlayableSetTrigger, void)
VR_PARAMETER_NAMED(ResetTrigger, AnimatorControllerPlayableResetTrigger, void)
VR_PARAMETER_NAMED(IsParameterControlledByCurve, AnimatorControllerPlayableIsParameterControlledByCurve, bool)
#undef VR_PARAMETER_GET
#undef VR_PARAMETER_SET
#undef VR_PARAMETER_NAMED

int32_t VR_CONTROLLER_CALL(GetParameterCountInternal)(void* handle)
{
    return AnimatorControllerPlayableGetParameterCount(CheckPlayableArgument(handle));
}

// Builds a script array of new AnimatorControllerParameter objects from a native snapshot. The
// elements are references, so each is allocated and filled on its own, unlike the clip records,
// which are copied as values.
ScriptRuntime::Array* VR_CONTROLLER_CALL(GetParametersArrayInternal)(void* handle)
{
    const std::vector<AnimatorControllerParameterRecord> parameters = AnimatorControllerPlayableGetParameters(CheckPlayableArgument(handle));
    ScriptRuntime::Class* klass = Scripting::FindClass("VororEngine.dll", "VororEngine", "AnimatorControllerParameter");
    // Field 4 is the last one written below, so finding it shows that the class has enough fields
    // for the loop.
    if (klass == nullptr || ScriptRuntime::GetClassField(klass, 4) == nullptr)
        Scripting::RaiseInvalidOperationException("The script class VororEngine.AnimatorControllerParameter is not loaded");
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(klass, intptr_t(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const AnimatorControllerParameterRecord& p = parameters[i];
        ScriptRuntime::Object* element = ScriptRuntime::NewObject(klass);
        // Fields are addressed by position, not by name. The script class must therefore declare
        // them in this order: name, type, default float, default int, default bool. Reordering
        // them there would put values in the wrong fields without an error.
        AnimatorFieldAt<ScriptRuntime::String*>(element, klass, 0) = Scripting::NewString(p.name.c_str());
        AnimatorFieldAt<int32_t>(element, klass, 1) = p.type;
        AnimatorFieldAt<float>(element, klass, 2) = p.defaultFloat;
        AnimatorFieldAt<int32_t>(element, klass, 3) = p.defaultInt;
        AnimatorFieldAt<bool>(element, klass, 4) = p.defaultBool;
        // The element is stored through ArraySetRef because the slot holds an object reference,
        // not plain data.
        ScriptRuntime::ArraySetRef(array, intptr_t(i), element);
    }
    return array;
}
#undef VR_CONTROLLER_CALL

// Gives the signed form of the hash, which the ID calls above cast back to unsigned without losing
// bits.
int32_t Experimental_Director_AnimatorControllerPlayable_StringToHash(ScriptRuntime::String* name) { return int32_t(ScriptNameHash(name)); }

// ---- Animator ----

void Animator_SetTriggerString(ScriptRuntime::Object* self, ScriptRuntime::String* name)
{
    // The text goes to the animator as it is, with no hash made here. The temporary name lives
    // until the call returns, so the pointer is valid throughout it.
    AnimatorOrRaise(self).SetTriggerString(AnimatorScriptName(name).Text());
}
void Animator_ResetTriggerString(ScriptRuntime::Object* self, ScriptRuntime::String* name)
{
    AnimatorOrRaise(self).ResetTriggerString(AnimatorScriptName(name).Text());
}
void Animator_GetCurrentAnimatorStateInfo(ScriptRuntime::Object* self, int32_t layer, AnimatorStateInfoRecord* result)
{
    *result = AnimatorOrRaise(self).GetCurrentAnimatorStateInfo(layer);
}
void Animator_Play(ScriptRuntime::Object* self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    // The state hash arrives signed and is reinterpreted as unsigned, as in the controller
    // playable's play calls.
    AnimatorOrRaise(self).Play(uint32_t(stateHash), layer, normalizedTime);
}
void Animator_StopPlayback(ScriptRuntime::Object* self) { AnimatorOrRaise(self).StopPlayback(); }
ScriptRuntime::Object* Animator_get_runtimeAnimatorController(ScriptRuntime::Object* self)
{
    // An animator with no controller gives a script null, through AnimatorScriptObjectOf.
    return AnimatorScriptObjectOf(AnimatorOrRaise(self).GetRuntimeAnimatorController());
}
bool Animator_get_hasBoundPlayables(ScriptRuntime::Object* self) { return AnimatorOrRaise(self).HasBoundPlayables(); }
// Returns the same number as the controller playable's StringToHash, as both go through
// ScriptNameHash, so IDs from either can be used with both.
int32_t Animator_StringToHash(ScriptRuntime::String* name) { return int32_t(ScriptNameHash(name)); }
} // namespace EngineBinding
