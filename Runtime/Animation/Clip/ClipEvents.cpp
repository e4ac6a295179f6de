/*
 * Finds the animation events a playback step crosses and delivers them to script handlers.
 * FireAnimationEvents hands the step to VisitCrossedEvents, which walks an event list it expects
 * sorted by time, pass by pass, and calls back for every hit; the callback goes on to FireEvent.
 * That looks up a method with the event's function name on the script behaviours of the game
 * object, builds the argument the method takes and invokes it. The event's stateSender, stateInfo
 * and clipInfo are shared state: they are set before the argument is built, because NewScriptEvent
 * reads them, and cleared after the call.
 */
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Passes are counted in double: a large clip time neither overflows the
// count nor loses the events of one loop to rounding.
double PassCount(double current, double duration, bool looping)
{
    // Zero is tested first because the division below needs a nonzero duration. A step that does
    // not loop, or ends inside the first pass, counts one pass.
    if (duration == 0 || !looping || current < duration)
        return 1;
    // The pass holding the current time counts too: time 2.5 with duration 1 gives floor(2.5) + 1
    // = 3 passes, numbered 0 to 2.
    return std::floor(current / duration) + 1;
}

// Copies the raw bytes of the value to the field's offset from the object's start, so T must have
// exactly the field's size and representation. A class without a field of that name is left as it
// is.
template<class T>
void SetScriptField(ScriptRuntime::Object* object, ScriptRuntime::Class* klass, const char* name, const T& value)
{
    if (ScriptRuntime::Field* field = ScriptRuntime::GetFieldByName(klass, name))
        std::memcpy(reinterpret_cast<uint8_t*>(object) + ScriptRuntime::GetFieldOffset(field), &value, sizeof(T));
}

// Gives null for ID 0 and for an ID that resolves to no object, so callers must accept a null
// reference.
ScriptRuntime::Object* ScriptObjectOfReference(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointerMaybeLoad(instanceID, false) : nullptr;
    return object ? Scripting::GetOrCreateScriptObject(object).Get() : nullptr;
}

// The script form of an event for a handler that takes one.
ScriptRuntime::Object* NewScriptEvent(ScriptRuntime::Class* klass, const AnimationEvent& event)
{
    ScriptRuntime::Object* object = ScriptRuntime::NewObject(klass);
    if (object == nullptr)
        return nullptr;
    SetScriptField(object, klass, "m_Time", event.time);
    SetScriptField(object, klass, "m_FunctionName", ScriptRuntime::NewStringWithLength(event.functionName.c_str(), event.functionName.size()));
    SetScriptField(object, klass, "m_StringParameter", ScriptRuntime::NewStringWithLength(event.data.c_str(), event.data.size()));
    SetScriptField(object, klass, "m_ObjectReferenceParameter", ScriptObjectOfReference(event.objectReferenceParameter));
    SetScriptField(object, klass, "m_FloatParameter", event.floatParameter);
    SetScriptField(object, klass, "m_IntParameter", event.intParameter);
    SetScriptField(object, klass, "m_MessageOptions", event.messageOptions);
    // A legacy sender wins over clip info. FireAnimationEvents passes a null sender and a clip
    // info pointer, so its events get 2.
    const int32_t source = event.stateSender ? 1 : event.clipInfo ? 2 : 0;
    SetScriptField(object, klass, "m_Source", source);
    return object;
}

// Adds the one argument the handler takes; false when it takes something
// an event cannot give.
bool AddEventArgument(ScriptingInvocation& invocation, ScriptingMethodPtr method, const AnimationEvent& event)
{
    // A handler without parameters is valid and is invoked with nothing added; two or more
    // parameters are refused.
    const int count = ScriptRuntime::GetMethodParamCount(method);
    if (count == 0)
        return true;
    if (count != 1)
        return false;
    ScriptRuntime::Class* parameter = ScriptRuntime::ClassFromType(ScriptRuntime::GetMethodParamType(method, 0));
    if (parameter == nullptr)
        return false;
    // The basic types are matched by class identity, the event class by name and namespace. Engine
    // objects and enums come last because they are matched by kind, not as one exact class.
    if (parameter == ScriptRuntime::FindCorlibClass("System", "Single"))
        invocation.AddFloat(event.floatParameter);
    else if (parameter == ScriptRuntime::FindCorlibClass("System", "Int32"))
        invocation.AddInt(event.intParameter);
    else if (parameter == ScriptRuntime::FindCorlibClass("System", "String"))
        invocation.AddScriptingString(ScriptRuntime::NewStringWithLength(event.data.c_str(), event.data.size()));
    else if (std::strcmp(ScriptRuntime::GetClassName(parameter), "AnimationEvent") == 0 &&
             std::strcmp(ScriptRuntime::GetClassNamespace(parameter), "VororEngine") == 0)
        invocation.AddObject(NewScriptEvent(parameter, event));
    else if (const ScriptingClassPtr engineObject = GetCoreScriptingClasses().object;
             engineObject && ScriptRuntime::IsDerivedFromClass(parameter, engineObject))
    {
        // A null reference skips the class check and is passed on as null, whereas a live object
        // must derive from the parameter's class.
        ScriptRuntime::Object* argument = ScriptObjectOfReference(event.objectReferenceParameter);
        if (argument != nullptr && !ScriptRuntime::IsDerivedFromClass(ScriptRuntime::GetObjectClass(argument), parameter))
            return ScriptRuntime::IsClassEnum(parameter) ? (invocation.AddEnum(event.intParameter), true) : false;
        invocation.AddObject(argument);
    }
    else if (ScriptRuntime::IsClassEnum(parameter))
        invocation.AddEnum(event.intParameter);
    else
        return false;
    return true;
}

// The context behind the visitor's userData. It only borrows both pointers, which is enough
// because the visits finish before FireAnimationEvents returns.
struct AnimatorDelivery
{
    Voror::Component* component;
    const AnimationClipEventRequest* request;
};
} // namespace

void AnimationClip::VisitCrossedEvents(Events& events, float previous, float current, float duration, bool looping, float speed,
    bool fireAtLoopStart, EventVisitor visit, void* userData)
{
    // A step of no length crosses nothing. The empty test also protects the front() and back()
    // calls below.
    if (current == previous || events.empty())
        return;
    const double p = previous;
    const double c = current;
    const double d = duration;
    const double passes = PassCount(c, d, looping);
    if (p < c)
    {
        // A forward step fires nothing while the speed's sign bit is set, which includes negative
        // zero.
        if (std::signbit(speed) || passes < 1)
            return;
        // Passes whose last event lies at or before the previous time fire nothing.
        double first = 0;
        // With duration 2, last event at 1 and previous time 3.5, floor(2.5 / 2) = 1: pass 0 is
        // skipped, as its last event at 1 is long past.
        if (d != 0)
            first = std::max(0.0, std::floor((p - double(events.back().time)) / d));
        for (double i = first; i < passes; ++i)
        {
            // In the newest of several passes an event at time 0 sits on the loop point. With
            // duration 1, a step from 0.9 to 1.1 meets it at 1.0 and skips it unless
            // fireAtLoopStart is set.
            const bool lastOfSeveral = passes >= 2 && i == passes - 1;
            for (AnimationEvent& event : events)
            {
                if (lastOfSeveral && event.time == 0 && !fireAtLoopStart)
                    continue;
                const double t = i * d + event.time;
                // Later events of the pass lie later still, which holds only for a list sorted by
                // time.
                if (t > c)
                    break;
                // The step excludes its start and includes its end, so an event exactly on the
                // border of two forward steps fires once, in the first.
                if (t > p)
                    visit(event, userData);
            }
        }
    }
    else
    {
        // Passes whose first event lies at or after the previous time fire nothing.
        double first = 0;
        if (d != 0 && double(events.front().time) - p >= 0)
            first = std::floor((double(events.front().time) - p) / d) + 1;
        for (double i = first; i < passes; ++i)
        {
            if (double(events.back().time) - i * d < c)
                break; // this and every later pass lie before the step
            // Going backwards the events are met last to first, so the list is walked from its
            // end.
            for (size_t k = events.size(); k-- > 0;)
            {
                const double t = double(events[k].time) - i * d;
                // Mirrors the forward rule: the end of the step is included and its start is not.
                if (t >= c && t < p)
                    visit(events[k], userData);
                if (!(c < t))
                    break;
            }
        }
    }
}

void AnimationClip::FireAnimationEvents(const AnimationClipEventRequest& request, Voror::Component& component)
{
    AnimatorDelivery delivery{ &component, &request };
    // The visitor is a plain function pointer, so the lambda captures nothing and gets its context
    // through userData. The clip info handed on is the address of the request's clipInstanceID,
    // valid only while the request lives.
    VisitCrossedEvents(m_Events, request.previousTime, request.currentTime, GetAverageDuration(), IsLooping(), request.effectiveSpeed,
        request.fireEventsAtLoopStart,
        [](AnimationEvent& event, void* userData) {
            const AnimatorDelivery& d = *static_cast<const AnimatorDelivery*>(userData);
            FireEvent(event, *d.component, nullptr, d.request->stateInfo, &d.request->clipInstanceID);
        },
        &delivery);
}

bool AnimationClip::FireEvent(AnimationEvent& event, Voror::Component& component, void* legacyState, const void* stateInfo,
    const void* clipInfo)
{
    // Checked once per event, so when a handler deactivates the game object, the remaining
    // behaviours still get this event but the next event is refused.
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // A handler may add or remove components: the count is read every round.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        ScriptBehaviour* behaviour = dynamic_object_cast<ScriptBehaviour>(&gameObject->GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        const ScriptingClassPtr klass = behaviour->GetScriptClass();
        // Behaviours without a class, a matching method or a script instance are passed over
        // silently; the result is true even if nobody handled the event.
        const ScriptingMethodPtr method = klass ? LookupMethodCached(klass, event.functionName.c_str()) : nullptr;
        const ScriptingObjectPtr instance = method ? behaviour->GetInstance() : ScriptingObjectPtr();
        if (instance == nullptr)
            continue;
        event.stateSender = legacyState;
        event.stateInfo = stateInfo;
        event.clipInfo = clipInfo;
        ScriptingInvocation invocation(instance, method);
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        if (!AddEventArgument(invocation, method, event))
        {
            DebugLogMessage(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
                                         "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                ScriptRuntime::GetMethodName(method), ScriptRuntime::GetClassName(klass))
                                .c_str(),
                0, "", 0, kLogModeError, behaviour->GetInstanceID());
        }
        else
        {
            ScriptingObjectPtr result;
            {
                // The behaviour is used again after the handler returns, so immediate destruction
                // is disabled during the call. The block ends before a coroutine is started, which
                // keeps the flag to the handler alone.
                ScopedExecutionFlags noImmediateDestruction(kDisableImmediateDestruction);
                ScriptingExceptionPtr exception = nullptr;
                result = invocation.Invoke(&exception);
            }
            // A handler that returns an enumerator has only created it; it runs once it is started
            // as a coroutine on the behaviour.
            if (result != nullptr && IsEnumeratorMethod(method))
                behaviour->StartCoroutineFromResult(method, result);
        }
        event.stateSender = nullptr;
        event.stateInfo = nullptr;
        event.clipInfo = nullptr;
    }
    return true;
}
