// AdBreakPauser: around an interstitial ad break, pauses and resumes the
// emulator of the game its owner set, and asks the ad controller to show an
// interstitial that is ready. One instance, the one that woke last.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct EmuDriver;

struct AdBreakPauser : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Object* adController; // AdController
    EmuDriver* gameOwner;

    static AdBreakPauser* s_Instance;
    static AdBreakPauser* get_Instance() { return s_Instance; }

    void Awake();
    void SetGameOwner(EmuDriver* owner) { gameOwner = owner; }
    // Kinds 0 to 2 ask for a follow-up interstitial; then the emulator pauses when asked.
    void OnAdEvent(int32_t kind, bool pause);
    // Kinds 0 and 1: shows a ready interstitial and reports false, or reports
    // true (nothing to show); other kinds report nothing.
    void RequestFollowUpAd(int32_t kind, ScriptRuntime::DelegateObject* callback); // Action<bool>
    // Kinds 1 and 2 resume the emulator.
    void OnAdClosed(int32_t kind);
    void PauseEmulator();
    void ResumeEmulator();
    // The follow-up's answer to this pauser: nothing more to do.
    void FollowUpDone(bool) {}
    void Inert1() {}
    void Inert2() {}
};

void DefineAdBreakPauser(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
