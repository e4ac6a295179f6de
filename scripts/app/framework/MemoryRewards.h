// MemoryRewards: ties ads to what happens inside the emulated game, through
// bytes of its memory. A rewarded boost raises a counter (a stock of lives,
// say) once the game is in a given state and the counter below its maximum;
// the game-event watch shows an interstitial each time a byte takes a value;
// the conditional poke writes one byte once another takes a value. The
// addresses and values are the callers'; the component knows no game.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct AdController;
struct EmuDriver;
struct PopupHost;

inline constexpr const char* kBoostKindA = "#boost-a";
inline constexpr const char* kBoostKindB = "#boost-b";
inline constexpr const char* kBoostKindC = "#boost-c";
inline constexpr const char* kBoostTitleKey = "boost_title";
inline constexpr const char* kBoostNotAvailableKey = "boost_not_available";
inline constexpr const char* kBoostNoAdsKey = "boost_no_ads";
inline constexpr const char* kBoostFullKey = "boost_full";
inline constexpr const char* kBoostOfferKey = "boost_offer";
inline constexpr const char* kBoostOfferKeys[3] = {"boost_offer_a", "boost_offer_b", "boost_offer_c"};
inline constexpr const char* kBoostGrantedKeys[3] = {"boost_granted_a", "boost_granted_b", "boost_granted_c"}; // {0}: the new value
inline constexpr float kWatchStartSeconds = 3.0f;
inline constexpr float kWatchTickSeconds = 1.0f;

// A boost waiting for its reward: where the counter is, what it held when offered, what it gains.
struct PendingBoost
{
    int32_t address;
    int32_t oldValue;
    int32_t amount;
};

struct MemoryRewards : VororEngine::ScriptBehaviour
{
    enum Kind : int32_t
    {
        kKindA = 0,
        kKindB = 1,
        kKindC = 2,
    };
    EmuDriver* emu;
    AdController* ads;
    bool watchTriggered;
    bool watchLatched;
    VororEngine::Coroutine* watchRoutine;
    VororEngine::Coroutine* pokeRoutine;
    PendingBoost pendingA;
    PendingBoost pendingC;
    PendingBoost pendingB;
    PopupHost* host;

    void Setup(AdController* adController, EmuDriver* emulator);
    void StartWatch(int32_t address, int32_t value);
    void StopWatch();
    bool IsWatchLatched() { return watchLatched; }
    void OfferBoostA(int32_t gate, int32_t gateValue, int32_t counter, int32_t amount, int32_t maximum) { Offer(kKindA, gate, gateValue, counter, amount, maximum); }
    void OfferBoostB(int32_t gate, int32_t gateValue, int32_t counter, int32_t amount, int32_t maximum) { Offer(kKindB, gate, gateValue, counter, amount, maximum); }
    void OfferBoostC(int32_t gate, int32_t gateValue, int32_t counter, int32_t amount, int32_t maximum) { Offer(kKindC, gate, gateValue, counter, amount, maximum); }
    void ShowBoostDialog(ScriptRuntime::String* kind);
    void OnBoostDialogAnswer(ScriptRuntime::String* kind);
    void RetryBoostA() { OnBoostDialogAnswer(ScriptRuntime::InternString(kBoostKindA)); }
    void RetryBoostB() { OnBoostDialogAnswer(ScriptRuntime::InternString(kBoostKindB)); }
    void RetryBoostC() { OnBoostDialogAnswer(ScriptRuntime::InternString(kBoostKindC)); }
    void GrantBoostA(ScriptRuntime::String* text) { Grant(kKindA, text); }
    void GrantBoostB(ScriptRuntime::String* text) { Grant(kKindB, text); }
    void GrantBoostC(ScriptRuntime::String* text) { Grant(kKindC, text); }
    void StartPoke(int32_t watched, int32_t expected, int32_t target, int32_t value);
    void StopPoke();

    // One second of the watch and of the poke (true once the poke wrote).
    void WatchTick(int32_t address, int32_t value);
    bool PokeTick(int32_t watched, int32_t expected, int32_t target, int32_t value);
    void OnWatchAdClosed(ScriptRuntime::String*);

private:
    void Offer(int32_t kind, int32_t gate, int32_t gateValue, int32_t counter, int32_t amount, int32_t maximum);
    void Grant(int32_t kind, ScriptRuntime::String* text);
    PendingBoost& Pending(int32_t kind);
    void ShowMessage(ScriptRuntime::String* options, ScriptRuntime::String* text);
};

void DefineMemoryRewards(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
