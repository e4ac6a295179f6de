// SlotLoadFlow: the save-slot screen's load mode, from a chosen slot to the
// game: the slot's check and the ad question when ads are due, then the
// slot's state file for the next game start and the title screen's start.
// A slot kept on this machine loads whatever the connection or the sign-in:
// the save is here, and nothing on the way needs the services (the ad
// question is skipped offline). Dialog and ad callbacks only ask for the
// next step; it runs at the next Poll, and a step equal to the current one
// is not started again.
#pragma once

#include "scripts/app/menus/MenuUtilities.h"

namespace Kavrim
{
struct AdController;

inline constexpr const char* kLoadAdTitleKey = "load_ad_title";
inline constexpr const char* kLoadAdMessageKey = "load_ad_message";
inline constexpr const char* kAffirmativeKey = "popup_yes";
inline constexpr const char* kNegativeKey = "popup_no";
// The failed interstitial's analytics event, as the title screen sends it.
inline constexpr const char* kInterstitialFailedEvent = "interstitial_failed";
inline constexpr const char* kInterstitialFailedParameter = "screen";
inline constexpr const char* kInterstitialFailedValue = "load";

struct SlotLoadFlow : PopupHostClient
{
    enum Step : int32_t
    {
        kNone = 0,
        kCheck = 1,
        kAsk = 3,
        kLoad = 4,
    };
    AdController* ads;
    int32_t slot;
    int32_t currentStep;
    int32_t requestedStep;

    void Constructor();
    void Request(int32_t chosen);
    void RequestLoad() { requestedStep = kLoad; }
    void Poll();
    void Reset();
    void ResetWith(ScriptRuntime::String*) { Reset(); }
    void ShowAd(ScriptRuntime::String*);
    void OnAdClosed(ScriptRuntime::String*);
    // The person agreed to the ad; that none came is no reason to keep their
    // save from them: it loads once the ad's notice is closed, or at once.
    void OnAdFailed(ScriptRuntime::String*);
    void OnAdNoticeClosed(ScriptRuntime::String*) { requestedStep = kLoad; }
    void OnAdVideoResult(ScriptRuntime::String*);
    void Check();
    void Ask();
    void Load();
};

void DefineSlotLoadFlow(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
