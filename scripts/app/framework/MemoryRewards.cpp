/*
 * Reads and writes the emulated game's memory around ads, in steps spread over callbacks and
 * coroutines. Offer checks the game's state, stores a PendingBoost and opens a dialog; the answer
 * starts the ad, and Grant later takes the stored boost and writes the new counter. The watch and
 * the poke run as iterator objects that call WatchTick and PokeTick on their owner. Callbacks are
 * bound by method name, so the names registered in DefineMemoryRewards are part of the control
 * flow.
 */
#include "scripts/app/framework/MemoryRewards.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/SlotLoadFlow.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/AppServices.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using namespace MenuFlow;
using ScriptRuntime::String;

namespace
{
// These three tables are indexed by Kind, so their order must stay A, B, C. The method names must
// match the ones registered below, since Bind receives them as text.
constexpr const char* kKindLiterals[3] = {kBoostKindA, kBoostKindB, kBoostKindC};
constexpr const char* kGrantMethods[3] = {"GrantBoostA", "GrantBoostB", "GrantBoostC"};
constexpr const char* kRetryMethods[3] = {"RetryBoostA", "RetryBoostB", "RetryBoostC"};

// Turns the text a dialog callback carries back into a table index. The comparison is by content,
// so the string need not be interned; null or unlisted text gives -1.
int32_t KindOf(String* kind)
{
    const std::string k = kind ? ScriptRuntime::StringToUtf8(kind) : std::string();
    for (int32_t i = 0; i < 3; ++i)
        if (k == kKindLiterals[i]) return i;
    return -1;
}

// Searches the scene again when the cached host is no longer alive, and raises the null-reference
// error when there is none, so callers use the result without testing it.
PopupHost* RequireHost(MemoryRewards* rewards)
{
    if (!Alive(rewards->host)) rewards->host = static_cast<PopupHost*>(FindOfType("PopupHost"));
    if (!rewards->host) ScriptRuntime::ThrowNullReference();
    return rewards->host;
}

// The watch: three seconds' grace, then a tick a second until stopped.
struct WatchRoutine : ScriptRuntime::IteratorObject
{
    MemoryRewards* owner;
    int32_t address;
    int32_t value;
    bool MoveNext()
    {
        // State 0, the first call, skips the tick and only sets the longer wait, so ticks fall
        // about 3, 4 and 5 seconds after the start. MoveNext never returns false, so the routine
        // has to be stopped from outside.
        if (state == 1) owner->WatchTick(address, value);
        current = VororEngine::NewWaitForSeconds(state == 0 ? kWatchStartSeconds : kWatchTickSeconds);
        state = 1;
        return true;
    }
};

// The poke: the same rhythm; the tick after the write ends it.
struct PokeRoutine : ScriptRuntime::IteratorObject
{
    MemoryRewards* owner;
    int32_t watched, expected, target, value;
    bool written;
    bool MoveNext()
    {
        if (state == 1)
        {
            // Tested before PokeTick, so the value is written once. A tick that finds no match
            // leaves `written` false and is tried again a second later.
            if (written)
            {
                state = -1;
                current = nullptr;
                return false;
            }
            written = owner->PokeTick(watched, expected, target, value);
        }
        current = VororEngine::NewWaitForSeconds(state == 0 ? kWatchStartSeconds : kWatchTickSeconds);
        state = 1;
        return true;
    }
};
// Filled in by DefineMemoryRewards, which therefore has to run before StartWatch or StartPoke
// creates an object of these classes.
ScriptRuntime::Class* s_Watch = nullptr;
ScriptRuntime::Class* s_Poke = nullptr;
} // namespace

void MemoryRewards::Setup(AdController* adController, EmuDriver* emulator)
{
    ads = adController;
    emu = emulator;
    // May find nothing yet; RequireHost repeats the search when a popup is needed.
    host = static_cast<PopupHost*>(FindOfType("PopupHost"));
}

// Returns a reference so that Offer can store through it. There is one slot per kind, so a new
// offer replaces the earlier one of the same kind and leaves the others alone.
PendingBoost& MemoryRewards::Pending(int32_t kind) { return kind == kKindA ? pendingA : kind == kKindB ? pendingB : pendingC; }

void MemoryRewards::ShowMessage(String* options, String* text)
{
    RequireHost(this)->ShowMessage(options, Localized(kBoostTitleKey), text, nullptr);
}

void MemoryRewards::Offer(int32_t kind, int32_t gate, int32_t gateValue, int32_t counter, int32_t amount, int32_t maximum)
{
    if (!Alive(emu)) return;
    // A boost is the reward of an ad: with ads off none can come, whatever the game's state.
    if (Manager()->AdsSuppressed())
    {
        ShowMessage(Text(""), Localized(kBoostNoAdsKey));
        return;
    }
    // The gate is an exact match: the boost is on offer only while this address reads `gateValue`.
    if (emu->ReadMemory(gate, false, false) != gateValue)
    {
        ShowMessage(Text(""), Localized(kBoostNotAvailableKey));
        return;
    }
    // Kind C goes through the 8-bit access and the others through ReadMemory. Grant makes the same
    // choice, and the two must stay in step or the counter would be read one way and written
    // another.
    const int32_t current = kind == kKindC ? emu->Read8(counter) : emu->ReadMemory(counter, false, false);
    // With a maximum of 9, a counter at 9 is full and one at 8 still gets the offer.
    if (current >= maximum)
    {
        ShowMessage(Text(""), Localized(kBoostFullKey));
        return;
    }
    // Stored only once all the checks have passed, and before the dialog opens, because Grant runs
    // from a later callback and has no other source for the address and amount.
    Pending(kind) = PendingBoost{counter, current, amount};
    ShowBoostDialog(ScriptRuntime::InternString(kKindLiterals[kind]));
}

void MemoryRewards::ShowBoostDialog(String* kind)
{
    const int32_t k = KindOf(kind);
    // An unknown kind still opens a dialog, with the general offer text. The last argument of Bind
    // is the parameter count of the method it names.
    RequireHost(this)->ShowDialog(kind, Localized(kBoostTitleKey), Localized(k >= 0 ? kBoostOfferKeys[k] : kBoostOfferKey), Localized(kAffirmativeKey),
                                  Localized(kNegativeKey), Bind(kTextCallback, this, "OnBoostDialogAnswer", 1), nullptr, true, true, nullptr);
}

void MemoryRewards::OnBoostDialogAnswer(String* kind)
{
    const int32_t k = KindOf(kind);
    // Text that is not one of the three kind literals ends here, with no ad requested.
    if (k < 0) return;
    if (!Online())
    {
        // The plain callback carries no argument, so each kind has its own parameterless retry
        // method, which calls this one again with the same literal. The pending boost stays stored
        // meanwhile.
        RequireHost(this)->ShowOfflineDialog(kind, Bind(kPlainCallback, this, kRetryMethods[k], 0), nullptr, Alive(this));
        return;
    }
    if (!Alive(ads)) ScriptRuntime::ThrowNullReference();
    // Set before the ad is requested, so the handler is in place when the reward comes. The method
    // name carries the kind, because Grant uses the callback's text as the message's options.
    ads->set_onReward(Bind(kTextCallback, this, kGrantMethods[k], 1));
    ads->ShowRewarded();
}

void MemoryRewards::Grant(int32_t kind, String* text)
{
    // Removed first, so it is gone even when the emulator no longer lives and the method returns
    // early.
    if (Alive(ads)) ads->set_onReward(nullptr);
    if (!Alive(emu)) return;
    // Offered at 3 with an amount of 5, the counter is set to 8 even if the game has since lowered
    // it to 2.
    const PendingBoost& p = Pending(kind);
    // The value read at offer time: the game may have moved the counter during the ad.
    const int32_t granted = p.oldValue + p.amount;
    if (kind == kKindC)
        emu->Write8(p.address, granted);
    else
        emu->WriteMemory(p.address, granted, false);
    AppServices::get_Instance()->set_BoostUsed(true);
    // Read back so that the message shows what the memory holds after the write, not the computed
    // sum.
    const int32_t now = kind == kKindC ? emu->Read8(p.address) : emu->ReadMemory(p.address, false, false);
    ShowMessage(text, LocalizedFormat(kBoostGrantedKeys[kind], now));
}

void MemoryRewards::StartWatch(int32_t address, int32_t value)
{
    // The routine relies on `state` being 0 in the new object, which gives the first, longer wait.
    auto* routine = static_cast<WatchRoutine*>(ScriptRuntime::NewObject(s_Watch));
    routine->owner = this;
    routine->address = address;
    routine->value = value;
    watchRoutine = StartCoroutine(routine);
}

// Leaves the latch as it is: a watch started again while the address still holds the value does
// not fire until it has changed and come back.
void MemoryRewards::StopWatch()
{
    if (watchRoutine) StopCoroutine(watchRoutine);
    watchRoutine = nullptr;
}

// Fires when the value is reached, not while it lasts. For a value of 5, the readings 0, 5, 5, 0,
// 5 fire at the second and the fifth: the latch blocks the third and the 0 after it releases the
// latch.
void MemoryRewards::WatchTick(int32_t address, int32_t value)
{
    if (Alive(emu))
    {
        if (emu->ReadMemory(address, false, false) != value)
            watchLatched = false;
        else if (!watchLatched)
            watchTriggered = true;
    }
    if (!watchTriggered) return;
    if (Online() && !AdsHeld() && Alive(ads))
    {
        PopupHost* h = RequireHost(this);
        CallGameScreen(h, "PauseForAd");
        // The close handler is set before the ad is requested. Both branches below leave the game
        // screen paused with AdShowing set, and OnWatchAdClosed is what undoes that.
        ads->set_onClosed(Bind(kTextCallback, this, "OnWatchAdClosed", 1));
        if (ads->IsReady())
        {
            Log("rewards: showing the game-event ad");
            ads->RequestPluginAd();
        }
        else
        {
            Log("rewards: ads not ready, setting up");
            ads->Setup(true, true);
        }
        CallGameScreen(h, "set_AdShowing", true);
    }
    // Done whether or not an ad was shown: an event that comes while offline or while ads are held
    // is used up, not kept for later.
    watchTriggered = false;
    watchLatched = true;
}

// Undoes WatchTick's changes to the game screen, clearing AdShowing before the game resumes. The
// text argument is not used.
void MemoryRewards::OnWatchAdClosed(String*)
{
    if (Alive(ads)) ads->set_onClosed(nullptr);
    PopupHost* h = RequireHost(this);
    CallGameScreen(h, "set_AdShowing", false);
    CallGameScreen(h, "ResumeAfterAd");
}

void MemoryRewards::StartPoke(int32_t watched, int32_t expected, int32_t target, int32_t value)
{
    auto* routine = static_cast<PokeRoutine*>(ScriptRuntime::NewObject(s_Poke));
    routine->owner = this;
    routine->watched = watched;
    routine->expected = expected;
    routine->target = target;
    routine->value = value;
    pokeRoutine = StartCoroutine(routine);
}

void MemoryRewards::StopPoke()
{
    if (pokeRoutine) StopCoroutine(pokeRoutine);
    pokeRoutine = nullptr;
}

// Has no latch, unlike the watch: a value already present at the first tick triggers the write at
// once. A missing emulator counts as no match, so the routine goes on waiting.
bool MemoryRewards::PokeTick(int32_t watched, int32_t expected, int32_t target, int32_t value)
{
    if (!Alive(emu) || emu->ReadMemory(watched, false, false) != expected) return false;
    emu->WriteMemory(target, value, false);
    return true;
}

void DefineMemoryRewards(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineValueType<PendingBoost>(kAppNamespace, "PendingBoost")
        .Field("address", &PendingBoost::address)
        .Field("oldValue", &PendingBoost::oldValue)
        .Field("amount", &PendingBoost::amount);
    using R = MemoryRewards;
    // A named list keeps its backing array alive until the function ends, so the three offers can
    // share it.
    const std::initializer_list<const char*> offer = {"gate", "gateValue", "counter", "amount", "maximum"};
    ScriptRuntime::Class* rewards = m.DefineClass<R>(kAppNamespace, "MemoryRewards")
                                        .Parent<VororEngine::ScriptBehaviour>()
                                        .Field("emu", &R::emu, "EmuDriver")
                                        .Field("ads", &R::ads, "AdController")
                                        .Field("watchTriggered", &R::watchTriggered, kFieldPrivate)
                                        .Field("watchLatched", &R::watchLatched, kFieldPrivate)
                                        .Field("watchRoutine", &R::watchRoutine, "VororEngine.Coroutine", kFieldPrivate)
                                        .Field("pokeRoutine", &R::pokeRoutine, "VororEngine.Coroutine", kFieldPrivate)
                                        .Field("pendingA", &R::pendingA, kFieldPrivate)
                                        .Field("pendingC", &R::pendingC, kFieldPrivate)
                                        .Field("pendingB", &R::pendingB, kFieldPrivate)
                                        .Field("host", &R::host, "PopupHost", kFieldPrivate)
                                        .Method<&R::Setup>("Setup", {"ads", "emulator"})
                                        .Method<&R::StartWatch>("StartWatch", {"address", "value"})
                                        .Method<&R::StopWatch>("StopWatch")
                                        .Method<&R::IsWatchLatched>("IsWatchLatched")
                                        .Method<&R::OfferBoostA>("OfferBoostA", offer)
                                        .Method<&R::OfferBoostB>("OfferBoostB", offer)
                                        .Method<&R::OfferBoostC>("OfferBoostC", offer)
                                        .Method<&R::ShowBoostDialog>("ShowBoostDialog", {"kind"})
                                        .Method<&R::OnBoostDialogAnswer>("OnBoostDialogAnswer", {"kind"})
                                        .Method<&R::RetryBoostA>("RetryBoostA")
                                        .Method<&R::RetryBoostB>("RetryBoostB")
                                        .Method<&R::RetryBoostC>("RetryBoostC")
                                        .Method<&R::GrantBoostA>("GrantBoostA", {"text"})
                                        .Method<&R::GrantBoostB>("GrantBoostB", {"text"})
                                        .Method<&R::GrantBoostC>("GrantBoostC", {"text"})
                                        .Method<&R::StartPoke>("StartPoke", {"watched", "expected", "target", "value"})
                                        .Method<&R::StopPoke>("StopPoke")
                                        .Method<&R::OnWatchAdClosed>("OnWatchAdClosed", {"text"})
                                        .Get();
    // Comes after MemoryRewards because NestedIn needs its class. MoveNext is registered as an
    // override of the iterator base's method.
    s_Watch = m.DefineClass<WatchRoutine>("", "WatchRoutine")
                  .NestedIn(rewards)
                  .Parent<ScriptRuntime::IteratorObject>()
                  .Field("owner", &WatchRoutine::owner, "MemoryRewards")
                  .Field("address", &WatchRoutine::address)
                  .Field("value", &WatchRoutine::value)
                  .Method<&WatchRoutine::MoveNext>("MoveNext")
                  .Override()
                  .Get();
    s_Poke = m.DefineClass<PokeRoutine>("", "PokeRoutine")
                 .NestedIn(rewards)
                 .Parent<ScriptRuntime::IteratorObject>()
                 .Field("owner", &PokeRoutine::owner, "MemoryRewards")
                 .Field("watched", &PokeRoutine::watched)
                 .Field("expected", &PokeRoutine::expected)
                 .Field("target", &PokeRoutine::target)
                 .Field("value", &PokeRoutine::value)
                 .Field("written", &PokeRoutine::written)
                 .Method<&PokeRoutine::MoveNext>("MoveNext")
                 .Override()
                 .Get();
}
} // namespace Kavrim
