// Stands for the ad controller and the push-messaging manager until their
// owners land: the members the app manager, the age prompt and the ad
// visibility applier and the ad-break pauser call, by name. No ad loads: an
// interstitial is ready only when a test says so; set-up, initialisation and
// shows are remembered so that callers see them take hold.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct AdController : VororEngine::ScriptBehaviour
{
    bool initialized;
    int32_t setups;
    int32_t hiddenSlots; // bit per slot asked to hide
    bool interstitialReady;
    int32_t interstitialShows;

    bool IsInitialized() { return initialized; }
    bool IsEnabled() { return initialized; }
    void Initialize() { initialized = true; }
    bool IsReady() { return initialized && interstitialReady; }
    void ShowInterstitial()
    {
        if (!IsReady()) return;
        interstitialReady = false;
        ++interstitialShows;
    }
    void Setup(bool, bool) { ++setups; }
    void ShowAd(int32_t slot, bool visible)
    {
        if (!visible && slot >= 0 && slot < 31) hiddenSlots |= 1 << slot;
    }
};

struct PushMessagingManager : VororEngine::ScriptBehaviour
{
    int32_t lastAge;
    void SubscribeAge(int32_t age) { lastAge = age; }
};
} // namespace

void DefineAdControllerStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using A = AdController;
    m.DefineClass<A>(kAppNamespace, "AdController")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("initialized", &A::initialized, ScriptRuntime::kFieldPrivate)
        .Field("setups", &A::setups, ScriptRuntime::kFieldPrivate)
        .Field("hiddenSlots", &A::hiddenSlots, ScriptRuntime::kFieldPrivate)
        .Field("interstitialReady", &A::interstitialReady, ScriptRuntime::kFieldPrivate)
        .Field("interstitialShows", &A::interstitialShows, ScriptRuntime::kFieldPrivate)
        .Method<&A::IsInitialized>("IsInitialized")
        .Method<&A::IsEnabled>("IsEnabled")
        .Method<&A::Initialize>("Initialize")
        .Method<&A::IsReady>("IsReady")
        .Method<&A::ShowInterstitial>("ShowInterstitial")
        .Method<&A::Setup>("Setup", {"force", "load"})
        .Method<&A::ShowAd>("ShowAd", {"slot", "visible"});
    using P = PushMessagingManager;
    m.DefineClass<P>(kAppNamespace, "PushMessagingManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("lastAge", &P::lastAge, ScriptRuntime::kFieldPrivate)
        .Method<&P::SubscribeAge>("SubscribeAge", {"age"});
}
} // namespace Kavrim
