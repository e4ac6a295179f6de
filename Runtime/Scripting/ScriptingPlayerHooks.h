// What the scripting bridge needs of the player loop: the delayed-call queue,
// the per-frame behaviour lists and the play-mode state. The player installs
// them at start-up; tests install their own.
#pragma once

#include <cstdint>

class Object;
class Behaviour;

// A queued call (the delayed-call manager's callback type).
typedef int (*ScriptDelayedFunction)(Object* object, void* userData);
typedef void (*ScriptDelayedCleanup)(void* userData);
// Whether a queued call's user data matches the cancel request.
typedef bool (*ScriptDelayedMatch)(void* callUserData, void* matchUserData);

enum ScriptUpdateList
{
    kScriptUpdateList = 0,
    kScriptLateUpdateList = 1,
    kScriptFixedUpdateList = 2,
    kScriptUpdateListCount = 3
};

struct ScriptingPlayerHooks
{
    // mode: 10 frame clock from the next frame, 1 fixed-step clock, 32 end of frame,
    // 7 the delayed Start, 3 invokes.
    void (*callDelayed)(ScriptDelayedFunction function, int instanceID, float delay, void* userData, float repeatRate,
                        ScriptDelayedCleanup cleanup, int mode);
    // Removes the calls of this object and function whose user data matches
    // (every such call when match is null); their clean-ups run.
    void (*cancelCallDelayed)(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData);
    // Whether a call of this object and function whose user data matches is queued
    // (any such call when match is null).
    bool (*hasCallDelayed)(int instanceID, ScriptDelayedFunction function, ScriptDelayedMatch match, void* matchUserData);
    void (*addToList)(ScriptUpdateList list, Behaviour* behaviour, int executionOrder);
    void (*removeFromList)(ScriptUpdateList list, Behaviour* behaviour);
    bool (*isPlayMode)();
};

void SetScriptingPlayerHooks(const ScriptingPlayerHooks* hooks);
const ScriptingPlayerHooks* GetScriptingPlayerHooks();
