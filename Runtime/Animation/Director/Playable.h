// The node of a playable graph: input ports that take other playables' output
// with a weight each, one output port, a local time the graph advances, a
// duration with a wrap mode, a speed and a play state. Every playable kind
// derives from it. A playable made with a script class carries a script
// object and gets six callbacks, found once per class by name.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Director/DirectorHandles.h"
#include "Runtime/Utilities/IntrusiveList.h"
#include "Runtime/Animation/Director/FrameData.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct PlayablePorts;

enum PlayableType : int32_t
{
    kAnimationPlayableType = 0,
    kGenericPlayableType = 3 // accepted by every output
};

enum PlayableWrapMode : int32_t
{
    kWrapHold = 0,
    kWrapLoop = 1,
    kWrapHoldAndFinish = 2
};

class Playable
{
public:
    // Membership in the list that holds it (its graph's, or the manager's for a graph).
    IntrusiveListNode<Playable>& ListNode() { return m_ListNode; }
    enum Flags : uint16_t
    {
        kDestroyed = 1 << 0,
        kTimeSet = 1 << 1,
        kPropagateSetTime = 1 << 2,
        kGraphStartReported = 1 << 3,
        kGraphStopReported = 1 << 4,
        kDone = 1 << 5,
        kTimeJumped = 1 << 6,
        kChanged = 1 << 7,
        kTraverseInputs = 1 << 8
    };

    // `klass` may be null: a playable without a script object.
    Playable(ScriptingClassPtr klass, int32_t playableType);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool IsJobSafe() const;
    virtual void SetInputWeight(int32_t port, float weight);
    virtual float GetInputWeight(int32_t port) const;
    virtual void PrepareFrame(const TraversalContext& context);
    virtual void SetDuration(double duration) { m_Duration = duration; }
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void NotifyInputs(void* a, void* b);
    virtual void ProcessFrame(void* unused, const FrameData& frame);
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfScriptClass(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }
    virtual void OnPlayStateChanged(int32_t) {}
    // Right before deletion: the graph-stop report, OnDestroy, and the script object let go.
    virtual void Cleanup();
    virtual void AdvanceTime(double delta);
    virtual bool SetInputConnection(Playable* source, int32_t port);
    virtual bool SetOutputConnection(Playable* target, int32_t port);
    virtual void DisconnectInput(int32_t port);
    virtual void DisconnectOutput(int32_t port);

    // Deletes a playable made by a factory (destructor, then its memory).
    static void Delete(Playable* playable);

    PlayableHandle GetHandle();
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetSpeed() const { return m_Speed; }
    double GetPreviousTime() const { return m_PreviousTime; }
    int32_t GetPlayableType() const { return m_PlayableType; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    uint32_t GetCreatorFlags() const { return m_CreatorFlags; }
    void SetCreatorFlags(uint32_t flags) { m_CreatorFlags = flags; }
    uint64_t GetLastFrameId() const { return m_LastFrameId; }
    void SetLastFrameId(uint64_t id) { m_LastFrameId = id; }
    int16_t GetScriptMethodIndex() const { return m_ScriptMethodIndex; }
    ScriptingObjectPtr GetScriptObject() const;

    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    bool IsDestroyed() const { return HasFlag(kDestroyed); }

    // Ports: inputs in order, then the single output.
    int32_t GetInputCount() const;
    Playable* GetInput(int32_t port) const;
    int32_t GetOutputCount() const;
    Playable* GetOutput(int32_t port) const;
    const PlayablePorts* GetPorts() const { return m_Ports; }

    void DisconnectAllInputs();
    void DisconnectFromConsumers();

    // The reports of one visit, in order: graph start, play state change, graph stop.
    void SendNotifications(const FrameData& frame);

protected:
    // Resolves the script method index when needed; false when nothing is to be sent.
    bool SendScriptCallback(int method, const FrameData* frame, int32_t state, bool withState);

private:
    IntrusiveListNode<Playable> m_ListNode{this};
    void ReportGraphStop(const FrameData* frame);

    PlayablePorts* m_Ports;
    uint64_t m_LastFrameId = ~uint64_t(0);
    double m_Time = 0;
    double m_PreviousTime = 0;
    double m_Duration;
    double m_Speed = 1.0;
    int32_t m_PlayState = kPlayStatePlaying;
    int32_t m_LastNotifiedPlayState = -1;
    int32_t m_PlayableType;
    DirectorHandleSlot* m_HandleSlot = nullptr;
    int16_t m_ScriptMethodIndex = 0;
    ScriptingGCHandle m_ScriptObject;
    uint32_t m_CreatorFlags = 0;
    PlayableGraph* m_Graph = nullptr;
    uint16_t m_Flags = kChanged | kTraverseInputs;
    int32_t m_WrapMode = kWrapHoldAndFinish;
};
