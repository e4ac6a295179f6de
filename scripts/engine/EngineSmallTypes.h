// Small script API types with little logic each: the social platform entry,
// remote settings' update event, resource requests, skeleton bones and the
// base of animation state-machine scripts.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineScenes.h"

namespace VororEngine
{

// VororEngine.Social: static forwarders to the active platform (an ISocialPlatform:
// local user, report score, show leaderboard, in that order).
struct Social
{
    static ScriptRuntime::Object* get_Active();
    static ScriptRuntime::Object* get_localUser();
    // callback: an Action<bool> told whether the score was reported.
    static void ReportScore(int64_t score, ScriptRuntime::String* board, ScriptRuntime::DelegateObject* callback);
    static void ShowLeaderboardUI();
};

// VororEngine.SocialPlatforms.ActivePlatform: the one platform, made on first use
// (the game services' GameCenterPlatform, scripts/engine/EngineGameCenter.h).
struct ActivePlatform
{
    static ScriptRuntime::Object* _active;
    static ScriptRuntime::Object* get_Instance();
    static ScriptRuntime::Object* SelectSocialPlatform();
};

// VororEngine.RemoteSettings: the engine calls CallOnUpdate by name.
struct RemoteSettings
{
    static ScriptRuntime::DelegateObject* Updated; // RemoteSettings/UpdatedEventHandler chain
    static void add_Updated(ScriptRuntime::DelegateObject* value);
    static void remove_Updated(ScriptRuntime::DelegateObject* value);
    // Every handler in subscription order; nothing without handlers.
    static void CallOnUpdate();
};

// An asynchronous resource load: its asset is loaded by path and type on each read.
struct ResourceRequest : AsyncOperation
{
    ScriptRuntime::String* m_Path;
    ScriptRuntime::Object* m_Type; // System.Type

    void Construct() {}
    VororEngine::Object* get_asset();
};

struct SkeletonBone
{
    ScriptRuntime::String* name;
    ScriptRuntime::String* parentName;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;

    // Kept for old scripts: reads 0, ignores what is set.
    int32_t get_transformModified() const { return 0; }
    void set_transformModified(int32_t value) { (void)value; }
};

// Base of scripts that receive the animator's state-machine messages; every
// message does nothing until a derived script overrides it.
struct StateMachineBehaviour : ScriptableObject
{
    void Construct();
    void OnStateEnter(Animator*, AnimatorStateInfo, int32_t) {}
    void OnStateEnterController(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable*) {}
    void OnStateExit(Animator*, AnimatorStateInfo, int32_t) {}
    void OnStateExitController(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable*) {}
    void OnStateUpdate(Animator*, AnimatorStateInfo, int32_t) {}
    void OnStateUpdateController(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable*) {}
    void OnStateMove(Animator*, AnimatorStateInfo, int32_t) {}
    void OnStateMoveController(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable*) {}
    void OnStateIK(Animator*, AnimatorStateInfo, int32_t) {}
    void OnStateIKController(Animator*, AnimatorStateInfo, int32_t, AnimatorControllerPlayable*) {}
    void OnStateMachineEnter(Animator*, int32_t) {}
    void OnStateMachineEnterController(Animator*, int32_t, AnimatorControllerPlayable*) {}
    void OnStateMachineExit(Animator*, int32_t) {}
    void OnStateMachineExitController(Animator*, int32_t, AnimatorControllerPlayable*) {}
};
} // namespace VororEngine
