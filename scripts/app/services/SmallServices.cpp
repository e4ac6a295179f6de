/*
 * Implements a handful of small script-visible services and registers them with the script
 * runtime. The ad part resolves its collaborators once, at construction, and later asks the app
 * manager whether ads are suppressed before it drives the ad controller by method name. The
 * notification part builds a request object, logs a line and hands back the request's id, so
 * callers get a usable number though nothing is scheduled. The prompt part keeps its state in
 * statics: a latch that records that a prompt was asked for, and a callback that receives a result
 * text.
 */
#include "scripts/app/services/SmallServices.h"

#include <algorithm>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PopupStack.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineGenerics.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The start-up screen's class, when the app has one.
ScriptRuntime::Class* StartupScreenClass() { return AppClassNamed("StartupScreen"); }

// The class is looked up by name at each call, and an app without it gets false. Alive comes
// before IsInstance, so a null or destroyed object is turned away before its class is examined.
bool IsLiveStartupScreen(ScriptRuntime::Object* o)
{
    ScriptRuntime::Class* k = StartupScreenClass();
    return k && Alive(o) && ScriptRuntime::IsInstance(o, k);
}

// The notification resource kinds by member name.
constexpr const char* kResourceKinds[] = {"Icon", "Sound", "Picture"};
} // namespace

// Fills the fields in two steps: first from the owner itself, then from components of the main
// scene object. The second step fills just the fields that are not alive yet, so what the owner
// supplied wins.
void AdVisibilityApplier::ConstructWithOwner(ScriptRuntime::Object* screen)
{
    owner = screen;
    ScriptRuntime::Class* hub = AppClassNamed("UIManager");
    // The cast to UIManager is valid only after the IsInstance test. A root taken here is kept
    // below, where PopupHost is used merely as the fallback.
    if (hub && screen && ScriptRuntime::IsInstance(screen, hub)) root = reinterpret_cast<ScriptRuntime::Object*>(static_cast<UIManager*>(screen)->get_Root());
    auto* main = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(kMainSceneObjectName)));
    if (!Alive(main)) return; // no such object: the applier keeps what the owner gave
    // Yields null when the app has no class of that name, so a missing service leaves its field
    // null instead of failing the construction.
    auto componentOf = [&](const char* name) -> ScriptRuntime::Object* {
        ScriptRuntime::Class* k = AppClassNamed(name);
        return k ? VororEngine::GameObjectGenerics::GetComponent(main, k) : nullptr;
    };
    if (!Alive(firstComponent)) firstComponent = static_cast<VororEngine::Component*>(componentOf("AnalyticsTracker"));
    if (!Alive(root)) root = componentOf("PopupHost");
    if (!Alive(adController)) adController = componentOf("AdController");
}

// Tells whether ApplyAdState would address the owner directly, as both use the same test.
bool AdVisibilityApplier::HasPlaceholder() { return IsLiveStartupScreen(owner); }

// Brings the ad controller in line with the manager's current answer. With ads allowed it sets the
// controller up unless that is already ready; with ads suppressed it makes one ShowAd call, and
// only in the two known scenes. A missing manager, or a missing controller at the point where it
// is needed, throws a null reference.
void AdVisibilityApplier::ApplyAdState()
{
    AppManager* manager = AppManager::get_Instance();
    if (!manager) ScriptRuntime::ThrowNullReference();
    // Bought removal and the age threshold both end in the same off flag. It is set before
    // AdsSuppressed is asked, so the question comes after the flag is up to date.
    if (manager->AdsRemoved() || manager->IsUnderAgeThreshold()) AppManager::SetAdsOffFlag(1);
    if (!manager->AdsSuppressed())
    {
        // The start-up screen is told first, before the controller is checked, so it has
        // registered its ad even when the check below throws.
        if (IsLiveStartupScreen(owner))
        {
            CallNamed<void>(owner, "set_AdEnabled", true);
            CallNamed<void>(owner, "RegisterAd");
        }
        if (!Alive(adController)) ScriptRuntime::ThrowNullReference();
        // Makes repeated calls harmless to a running controller: Setup is called just while
        // IsReady answers false.
        if (CallNamed<bool>(adController, "IsReady")) return;
        CallNamed<void>(adController, "Setup", false, true);
        return;
    }
    const std::string scene = Utf8(VororEngine::SceneManagerApi::GetActiveScene().get_name());
    // The value -1 means a scene without an ad slot. "Menu" gives 0 and "Game" gives 1; another
    // scene returns before the controller is touched, so there it may be null.
    int32_t slot = -1;
    if (scene == kMenuAdSceneName) slot = 0;
    if (scene == kGameAdSceneName) slot = 1;
    if (slot < 0) return;
    if (!Alive(adController)) ScriptRuntime::ThrowNullReference();
    CallNamed<void>(adController, "ShowAd", slot, false);
}

// ---- the local-notification facade -----------------------------------------------------

namespace
{
// Builds the request both public send methods share; they differ only in the sound argument. The
// object comes from the class registered as NotificationRequest, so DefineSmallServices must have
// run first.
NotificationRequest* NewRequest(int64_t value, String* title, String* body, int32_t number, VororEngine::Color colour, bool sound)
{
    auto* r = static_cast<NotificationRequest*>(ScriptRuntime::NewObject(AppClassNamed("NotificationRequest")));
    // A random id, not a counter; it is the number Send later returns to the caller.
    r->id = EngineCall::Random_RandomRangeInt(0, 2147483647);
    r->value = value;
    r->title = title;
    r->body = body;
    // Both fields refer to the same string object; the text is not duplicated.
    r->bodyCopy = body;
    r->flag1 = r->flag2 = r->flag3 = true;
    r->number = number;
    r->colour = colour;
    r->sound = ScriptRuntime::NewString(sound ? kNotificationSoundName : "");
    return r;
}
} // namespace

int32_t LocalNotifier::SendNotification(int64_t value, String* title, String* body, int32_t number, VororEngine::Color colour)
{
    return Send(NewRequest(value, title, body, number, colour, false));
}
int32_t LocalNotifier::SendNotificationWithSound(int64_t value, String* title, String* body, int32_t number, VororEngine::Color colour)
{
    return Send(NewRequest(value, title, body, number, colour, true));
}
// Null is refused by a throw, because the id is read from the request. The request is not stored,
// so the returned id is the one thing the caller keeps.
int32_t LocalNotifier::Send(NotificationRequest* request)
{
    if (!request) ScriptRuntime::ThrowNullReference();
    VelmoraDebug::Log(ScriptRuntime::NewString("local notification (inert)"));
    return request->id;
}
// Packs red, green and blue into one number as 0xRRGGBB and drops alpha. Channels are clamped to
// 0..1 and then truncated, not rounded: (1, 0.5, 0) gives 255, 127 and 0, which is 16711680 +
// 32512 = 16744192.
int32_t LocalNotifier::ToRgbInt(VororEngine::Color c)
{
    auto channel = [](float v) { return int32_t(std::clamp(v, 0.f, 1.f) * 255.f); };
    return channel(c.r) * 65536 + channel(c.g) * 256 + channel(c.b);
}
// Kind 0 gives "notify_icon". A kind outside the table falls back to its number, so 7 gives
// "notify_7" and no index leaves the array. Lowercasing touches A to Z alone and does not depend
// on the locale.
String* LocalNotifier::ResourceName(int32_t kind)
{
    std::string name = kind >= 0 && kind < int32_t(std::size(kResourceKinds)) ? kResourceKinds[kind] : std::to_string(kind);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return Text(kNotificationResourcePrefix + name);
}

ScriptRuntime::DelegateObject* PlatformPromptBridge::resultCallback = nullptr;
bool PlatformPromptBridge::requested = false;

bool PlatformPromptBridge::IsAvailable()
{
    VelmoraDebug::Log(ScriptRuntime::NewString("platform prompt unavailable"));
    return false;
}
// Logs each request, while the latch changes on the first one only. No method here sets it back to
// false.
void PlatformPromptBridge::Request(int32_t kind)
{
    VelmoraDebug::Log(Text("platform prompt " + std::to_string(kind)));
    if (!requested) requested = true;
}
// Sets the same latch as Request, without a log line.
void PlatformPromptBridge::RequestOnce()
{
    if (!requested) requested = true;
}
// Without a callback the text is dropped; it is not kept for a callback set later.
void PlatformPromptBridge::DeliverResult(String* text)
{
    if (resultCallback) ScriptRuntime::CallDelegate<void, String*>(resultCallback, text);
}

// Makes the classes reachable by name from scripts. The names here are what lookups such as
// AppClassNamed("NotificationRequest") must match, so renaming one means changing its users too.
// Fields held as plain Object pointers carry their script type as a string.
void DefineSmallServices(ScriptRuntime::ModuleBuilder& m)
{
    using A = AdVisibilityApplier;
    m.DefineClass<A>(kAppNamespace, "AdVisibilityApplier")
        .Field("firstComponent", &A::firstComponent, "VororEngine.Component")
        .Field("adController", &A::adController, "AdController")
        .Field("owner", &A::owner, "System.Object")
        .Field("root", &A::root, "System.Object")
        .Method<&A::Constructor>(".ctor")
        .Method<&A::ConstructWithOwner>(".ctor", {"owner"})
        .ParamType(0, "System.Object")
        .Method<&A::ApplyAdState>("ApplyAdState")
        .Method<&A::HasPlaceholder>("HasPlaceholder");
    using N = NotificationRequest;
    m.DefineClass<N>(kAppNamespace, "NotificationRequest")
        .Field("id", &N::id)
        .Field("value", &N::value)
        .Field("title", &N::title)
        .Field("body", &N::body)
        .Field("bodyCopy", &N::bodyCopy)
        .Field("flag1", &N::flag1)
        .Field("flag2", &N::flag2)
        .Field("flag3", &N::flag3)
        .Field("number", &N::number)
        .Field("colour", &N::colour, "VororEngine.Color")
        .Field("sound", &N::sound);
    using L = LocalNotifier;
    m.DefineClass<L>(kAppNamespace, "LocalNotifier")
        .Method<&L::SendNotification>("SendNotification", {"value", "title", "body", "number", "colour"})
        .Method<&L::SendNotificationWithSound>("SendNotificationWithSound", {"value", "title", "body", "number", "colour"})
        .Method<&L::Send>("Send", {"request"})
        .Method<&L::ToRgbInt>("ToRgbInt", {"colour"})
        .Method<&L::ResourceName>("ResourceName", {"kind"})
        .Method<&L::Inert1>("Inert1")
        .Method<&L::Inert2>("Inert2")
        .Method<&L::Inert3>("Inert3");
    using P = PlatformPromptBridge;
    m.DefineClass<P>(kAppNamespace, "PlatformPromptBridge")
        .StaticField("resultCallback", &P::resultCallback, "System.Action`1[System.String]")
        .StaticField("requested", &P::requested)
        .Method<&P::IsAvailable>("IsAvailable")
        .Method<&P::Request>("Request", {"kind"})
        .Method<&P::RequestOnce>("RequestOnce")
        .Method<&P::DeliverResult>("DeliverResult", {"text"})
        .Method<&P::get_ResultCallback>("get_ResultCallback")
        .ReturnType("System.Action`1[System.String]")
        .Method<&P::set_ResultCallback>("set_ResultCallback", {"value"})
        .ParamType(0, "System.Action`1[System.String]")
        .Method<&P::Inert1>("Inert1")
        .Method<&P::Inert2>("Inert2");
    using I = InertPluginStub;
    m.DefineClass<I>(kAppNamespace, "InertPluginStub")
        .Method<&I::Configure>("Configure", {"text"})
        .Method<&I::Start>("Start")
        .Method<&I::Stop>("Stop");
    // The marker adds no fields or methods, so it has no struct of its own and uses the base
    // behaviour's C++ type.
    m.DefineClass<VororEngine::ScriptBehaviour>(kAppNamespace, "MarkerBehaviour").Parent<VororEngine::ScriptBehaviour>();
}
} // namespace Kavrim
