/*
 * Implements a node of a playable graph: its connections, its local time and its link to a script
 * object. Ports live in a pooled record, and each connect method changes one end only, so both
 * nodes of a link have to be updated. Evaluation advances the time, sends notifications and calls
 * the prepare and process steps, which all reach the script through SendScriptCallback. That
 * method finds the class's methods by an index from the director manager, where 0 means not looked
 * up and -1 means no callbacks. Cleanup has to run while the script object is still held, since it
 * sends the last callbacks.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorMemory.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayablePorts.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

Playable::Playable(ScriptingClassPtr klass, int32_t playableType)
    : m_Ports(GetPlayablePortsPool().Acquire(0))
    , m_Duration(std::numeric_limits<double>::max())
    , m_PlayableType(playableType)
{
    // A new playable has no inputs and one unconnected output, which is why SetOutputConnection
    // can treat port -1 as port 0.
    m_Ports->outputs[0] = PlayablePort{ 0.0f, nullptr };
    m_Ports->outputs.size = 1;
    if (klass == nullptr)
        return;
    ScriptingObjectPtr object = Scripting::NewObject(klass);
    if (object.Get() == nullptr)
        return;
    Scripting::AcquireGCHandle(m_ScriptObject, object, ScriptingGCHandle::kStrong);
    m_ScriptMethodIndex = GetDirectorManager().ResolveScriptMethods(klass);
}

// Sends no callbacks and does not touch the neighbours' ports; Cleanup and the disconnect methods
// must have done that before.
Playable::~Playable()
{
    GetPlayablePortsPool().Release(m_Ports);
    ReleaseHandleSlot(kPlayableHandleKind, m_HandleSlot);
    if (m_ScriptObject.kind != ScriptingGCHandle::kNone)
        Scripting::ReleaseAndClearGCHandle(m_ScriptObject);
}

void Playable::Delete(Playable* playable)
{
    // The memory came from the director's allocator, so a plain delete would not match it.
    DirectorDelete(playable);
}

PlayableHandle Playable::GetHandle()
{
    // The slot is taken on first request, so playables nobody refers to use none. The handle
    // copies the version of this moment, and Cleanup raises the slot's version so that older
    // handles no longer match.
    if (m_HandleSlot == nullptr)
        m_HandleSlot = AcquireHandleSlot(kPlayableHandleKind, this);
    return PlayableHandle{ m_HandleSlot, m_HandleSlot->GetVersion() };
}

ScriptingObjectPtr Playable::GetScriptObject() const
{
    if (m_ScriptObject.kind == ScriptingGCHandle::kNone)
        return ScriptingObjectPtr();
    return Scripting::GetGCHandleObject(m_ScriptObject);
}

bool Playable::IsJobSafe() const
{
    // True only while no script class has been looked up. A class without callbacks stores -1 and
    // so answers false too.
    return m_ScriptMethodIndex == 0;
}

void Playable::SetInputWeight(int32_t port, float weight)
{
    // Negative weights, NaN and unknown ports are ignored silently. Since no negative weight gets
    // in here, GetInputWeight can use -1 for a missing port.
    if (weight >= 0.0f && m_Ports->inputs.Contains(port))
        m_Ports->inputs[uint32_t(port)].weight = weight;
}

float Playable::GetInputWeight(int32_t port) const
{
    return m_Ports->inputs.Contains(port) ? m_Ports->inputs[uint32_t(port)].weight : -1.0f;
}

void Playable::PrepareFrame(const TraversalContext& context)
{
    SendScriptCallback(ScriptPlayableMethods::kPrepareFrame, context.frameData, 0, false);
}

void Playable::SetTime(double time)
{
    m_Time = time;
    // Tells the next AdvanceTime to keep this time and not add its delta.
    SetFlag(kTimeSet, true);
    if (!HasFlag(kPropagateSetTime))
        return;
    // Each input decides again by its own flag whether to pass the time on, so the spread stops at
    // the first playable without it.
    for (uint32_t i = 0; i < m_Ports->inputs.size; ++i)
        if (Playable* input = m_Ports->inputs[i].playable)
            input->SetTime(time);
}

void Playable::NotifyInputs(void* a, void* b)
{
    for (uint32_t i = 0; i < m_Ports->inputs.size; ++i)
        if (Playable* input = m_Ports->inputs[i].playable)
            input->NotifyInputs(a, b);
}

void Playable::ProcessFrame(void*, const FrameData& frame)
{
    SendScriptCallback(ScriptPlayableMethods::kProcessFrame, &frame, 0, false);
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr object = GetScriptObject(); object.Get() != nullptr)
        return ScriptRuntime::GetObjectClass(object.Get());
    return GetCoreScriptingClasses().playable;
}

// Moves the time by delta under the wrap mode and notes whether it landed elsewhere than plain
// addition would put it.
void Playable::AdvanceTime(double delta)
{
    double expected;
    // The time was set since the last advance, so it stays and is only compared. With previous
    // time 1, delta 0.5 and time set to 5, 1.5 is expected and a jump is flagged.
    if (HasFlag(kTimeSet))
        expected = m_PreviousTime + delta;
    else
    {
        m_PreviousTime = m_Time;
        expected = m_Time + delta;
        const double advanced = m_Time + delta;
        switch (m_WrapMode)
        {
            case kWrapHoldAndFinish:
                m_Time = std::min(advanced, m_Duration);
                // After the clamp a finished playable's time equals the duration exactly, so this
                // tiny tolerance is enough. The flag is cleared again when a graph start is
                // reported.
                if (std::fabs(m_Time - m_Duration) <= 1e-30)
                    SetFlag(kDone, true);
                break;
            case kWrapLoop:
                if (advanced < m_Duration)
                    m_Time = advanced;
                else if (std::fabs(m_Duration) <= 1e-6)
                    m_Time = 0.0;
                else
                    m_Time = std::fmod(advanced, m_Duration);
                break;
            case kWrapHold:
                m_Time = std::min(advanced, m_Duration);
                break;
            default:
                m_Time = advanced;
                break;
        }
    }
    // Wrapping and clamping count as jumps too: looping over duration 2 from 1.9 by 0.3 lands on
    // 0.2 where 2.2 was expected.
    SetFlag(kTimeJumped, std::fabs(expected - m_Time) > 1e-6);
    SetFlag(kTimeSet, false);
}

// Sets this end only. Port -1 appends an input of weight 1; an existing port keeps its weight and
// has its source replaced without a check.
bool Playable::SetInputConnection(Playable* source, int32_t port)
{
    if (port == -1)
    {
        // Grows one place early, at size 3 of capacity 4. Grow returns the record to use from now
        // on, so references to ports taken before it must not be kept.
        if (m_Ports->inputs.size + 1 >= m_Ports->inputs.capacity)
            m_Ports = GetPlayablePortsPool().Grow(m_Ports);
        m_Ports->inputs[m_Ports->inputs.size++] = PlayablePort{ 1.0f, source };
    }
    else if (m_Ports->inputs.Contains(port))
        m_Ports->inputs[uint32_t(port)].playable = source;
    else
        return false;
    SetFlag(kChanged, true);
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int32_t port)
{
    if (port == -1)
        port = 0;
    if (!m_Ports->outputs.Contains(port))
    {
        DebugLogMessage("attempting to explicitely set an output connection to a non-existing port", 0, "", 0, kLogModeError);
        return false;
    }
    // Unlike an input, a connected output is not overwritten: the old consumer would still list
    // this playable as its source.
    if (m_Ports->outputs[uint32_t(port)].playable != nullptr)
    {
        LogFormat(kLogModeError, __LINE__, "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
            port);
        return false;
    }
    m_Ports->outputs[uint32_t(port)].playable = target;
    SetFlag(kChanged, true);
    return true;
}

void Playable::DisconnectInput(int32_t port)
{
    if (!m_Ports->inputs.Contains(port))
    {
        LogFormat(kLogModeError, __LINE__, "Attempt to disconnect invalid input (%d)", port);
        return;
    }
    // The port is emptied but not removed, so the numbers of the other ports and the input count
    // stay the same.
    m_Ports->inputs[uint32_t(port)] = PlayablePort{ 1.0f, nullptr };
    SetFlag(kChanged, true);
}

void Playable::DisconnectOutput(int32_t port)
{
    if (!m_Ports->outputs.Contains(port))
    {
        LogFormat(kLogModeError, __LINE__, "Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Ports->outputs[uint32_t(port)] = PlayablePort{ 1.0f, nullptr };
    SetFlag(kChanged, true);
}

int32_t Playable::GetInputCount() const
{
    return int32_t(m_Ports->inputs.size);
}

Playable* Playable::GetInput(int32_t port) const
{
    return m_Ports->inputs.Contains(port) ? m_Ports->inputs[uint32_t(port)].playable : nullptr;
}

int32_t Playable::GetOutputCount() const
{
    return int32_t(m_Ports->outputs.size);
}

Playable* Playable::GetOutput(int32_t port) const
{
    return m_Ports->outputs.Contains(port) ? m_Ports->outputs[uint32_t(port)].playable : nullptr;
}

void Playable::DisconnectAllInputs()
{
    // Goes through PlayableGraph::Disconnect because DisconnectInput would clear this end alone.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (GetInput(i) != nullptr)
            PlayableGraph::Disconnect(this, i);
}

void Playable::DisconnectFromConsumers()
{
    for (int32_t o = 0; o < GetOutputCount(); ++o)
    {
        Playable* consumer = GetOutput(o);
        if (consumer == nullptr)
            continue;
        for (int32_t i = 0; i < consumer->GetInputCount(); ++i)
            if (consumer->GetInput(i) == this)
            {
                PlayableGraph::Disconnect(consumer, i);
                // One output stands for one link, so only the first matching input is cut. A
                // consumer fed by two outputs loses its second link when the loop reaches the
                // second output.
                break;
            }
    }
}

// Returns true if a method was invoked, even if the script threw, and false without an object or a
// matching method.
bool Playable::SendScriptCallback(int method, const FrameData* frame, int32_t state, bool withState)
{
    ScriptingObjectPtr object = GetScriptObject();
    if (m_ScriptMethodIndex == 0)
    {
        if (object.Get() == nullptr)
            return false;
        // Looked up on first use if the constructor did not do it. The result is never 0, so this
        // happens once, even for a class without callbacks.
        m_ScriptMethodIndex = GetDirectorManager().ResolveScriptMethods(ScriptRuntime::GetObjectClass(object.Get()));
    }
    if (object.Get() == nullptr)
        return false;
    ScriptingMethodPtr target = GetDirectorManager().GetScriptMethods(m_ScriptMethodIndex).methods[method];
    if (target == nullptr)
        return false;
    ScriptingInvocation invocation(object, target);
    // Declared outside the block below so that it is still alive when Invoke runs.
    ScriptFrameData data{};
    // Without a frame the method gets no arguments, as for graph start, graph stop and destroy.
    // Otherwise it gets the frame record, then the play state or, for ProcessFrame, the player
    // data.
    if (frame != nullptr)
    {
        data.frameId = frame->frameId;
        data.deltaTime = frame->deltaTime;
        data.weight = frame->weight;
        data.effectiveWeight = frame->effectiveWeight;
        data.effectiveSpeed = frame->effectiveSpeed;
        data.flags = (frame->evaluationKind == kEvaluateImmediate ? ScriptFrameData::kEvaluationImmediate : 0) |
                     (HasFlag(kTimeJumped) ? ScriptFrameData::kTimeJumped : 0);
        invocation.AddStruct(&data);
        if (withState)
            invocation.AddEnum(state);
        else if (method == ScriptPlayableMethods::kProcessFrame)
            invocation.AddObject(ScriptingObjectPtr(static_cast<ScriptRuntime::Object*>(frame->playerData)));
    }
    // The invocation reports a script exception itself; the evaluation goes on.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

void Playable::SendNotifications(const FrameData& frame)
{
    const int32_t kind = frame.evaluationKind;
    // The flag lets repeated immediate evaluations report the start only once, until a stop has
    // been reported.
    if ((kind == kEvaluateGraphStarted || kind == kEvaluateImmediate) && !HasFlag(kGraphStartReported))
    {
        SendScriptCallback(ScriptPlayableMethods::kOnGraphStart, nullptr, 0, false);
        SetFlag(kGraphStartReported, true);
        SetFlag(kGraphStopReported, false);
        SetFlag(kDone, false);
    }
    if (frame.effectivePlayState != m_LastNotifiedPlayState)
    {
        // Stored before the callbacks, so a nested evaluation with the same state does not report
        // it again.
        m_LastNotifiedPlayState = frame.effectivePlayState;
        OnPlayStateChanged(frame.effectivePlayState);
        SendScriptCallback(ScriptPlayableMethods::kOnPlayStateChanged, &frame, frame.effectivePlayState, true);
    }
    if (kind == kEvaluateGraphStopped)
        ReportGraphStop(&frame);
}

void Playable::ReportGraphStop(const FrameData*)
{
    // Sent only after a reported start and once for each, so a graph that is stopped and then
    // destroyed does not report the stop twice.
    if (!HasFlag(kGraphStartReported) || HasFlag(kGraphStopReported))
        return;
    SendScriptCallback(ScriptPlayableMethods::kOnGraphStop, nullptr, 0, false);
    SetFlag(kGraphStartReported, false);
    SetFlag(kGraphStopReported, true);
}

void Playable::Cleanup()
{
    // Stop comes before destroy, and both before the handle is released, because without the
    // object no callback can be sent.
    ReportGraphStop(nullptr);
    SendScriptCallback(ScriptPlayableMethods::kOnDestroy, nullptr, 0, false);
    if (m_ScriptObject.kind == ScriptingGCHandle::kNone)
        return;
    Scripting::ReleaseAndClearGCHandle(m_ScriptObject);
    // With index 0 and no object, later callbacks end early. A second Cleanup therefore sends
    // nothing and returns before the version is raised again.
    m_ScriptMethodIndex = 0;
    if (m_HandleSlot != nullptr)
        m_HandleSlot->SetVersion(m_HandleSlot->GetVersion() + 1);
}
