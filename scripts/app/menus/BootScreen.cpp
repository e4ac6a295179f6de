/*
 * Runs the boot scene from intro to title. Start registers the screen with the popup host,
 * schedules the ad preparation and starts the intro, which a coroutine then steps through. However
 * the intro finishes, the path goes through IntroMoviePlayer::End, whose flag lets the title's
 * name be raised once. Continue is a separate way on, which may show the request notice first.
 * Delayed calls and event handlers are bound by method name, so they depend on the registrations
 * in DefineBootScreen.
 */
#include "scripts/app/menus/BootScreen.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/AdController.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/standins/NativeRequestBridgeStandIn.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineVideo.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::String;

Class* s_VideoPlayer = nullptr;
Class* s_RawImage = nullptr;
Class* s_Camera = nullptr;
Class* s_Relay = nullptr;
Class* s_PopupHost = nullptr;
Class* s_PlayIterator = nullptr;
Class* s_ErrorHandler = nullptr;
// Each entry pairs a class name with the static that receives the class. The statics are null
// until Enter has run, so a method that reads one calls Enter first; a new method using them must
// do the same.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.dll", "VororEngine.Video", "VideoPlayer/ErrorEventHandler", &s_ErrorHandler},
    {"VororEngine.dll", "VororEngine.Video", "VideoPlayer", &s_VideoPlayer},
    {"VororEngine.UI.dll", "VororEngine.UI", "RawImage", &s_RawImage},
    {"VororEngine.dll", "VororEngine", "Camera", &s_Camera},
    {kAppAssembly, kAppNamespace, "TextEventRelay", &s_Relay},
    {kAppAssembly, kAppNamespace, "PopupHost", &s_PopupHost},
    {kAppAssembly, kAppNamespace, "IntroMoviePlayer/PlayIterator", &s_PlayIterator},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

template <class T> T* OwnComponent(VororEngine::Component* self, Class* klass)
{
    return static_cast<T*>(ScriptRuntime::As(self->get_gameObject()->GetComponent(VororEngine::TypeOf(klass)), klass));
}

// Raises the title scene's name on the given relay; a missing relay throws instead of leaving the
// boot scene waiting silently.
void RaiseTitleOn(TextEventRelay* relay)
{
    if (!relay) ScriptRuntime::ThrowNullReference();
    relay->Raise(ScriptRuntime::InternString(kTitleSceneName));
}

// One step a frame: prepare, wait until prepared, show the clip's texture and
// play, then wait while it plays; the first playing check is in the frame
// of the play request. An intro ended otherwise (skipped, or a clip that
// cannot be played) stops the steps.
struct PlayIterator : ScriptRuntime::IteratorObject
{
    IntroMoviePlayer* owner;

    // Returns true to be called again and false when finished. The state moves from 0 (prepare) to
    // 1 (wait until prepared) to 2 (wait while playing), and ends at -1, where further calls fall
    // to the default case and return false again.
    bool MoveNext()
    {
        VororEngine::VideoPlayer* player = owner->videoPlayer;
        if (!Alive(player)) ScriptRuntime::ThrowNullReference();
        current = nullptr;
        switch (state)
        {
        case 0:
            player->Prepare();
            state = 1;
            // Falling through lets a clip that is already prepared start within this same step.
            [[fallthrough]];
        case 1:
            // Checked before anything is shown, so an intro skipped while still preparing never
            // starts to play.
            if (owner->ended) break;
            if (!player->get_isPrepared()) return true;
            if (!Alive(owner->image)) ScriptRuntime::ThrowNullReference();
            owner->image->set_texture(player->get_texture());
            owner->image->set_enabled(true);
            player->Play();
            state = 2;
            [[fallthrough]];
        case 2:
            if (owner->ended) break;
            if (player->get_isPlaying()) return true;
            // The clip stopped by itself. End does nothing if a skip or an error got there first.
            owner->End();
            break;
        default:
            break;
        }
        state = -1;
        return false;
    }
};
} // namespace

void IntroMoviePlayer::Awake()
{
    Enter();
    // Both components are looked up on this object itself, so the video player and the raw image
    // must sit on the same game object as this script.
    videoPlayer = OwnComponent<VororEngine::VideoPlayer>(this, s_VideoPlayer);
    image = OwnComponent<VororEngine::UI::RawImage>(this, s_RawImage);
    sceneCamera = VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_Camera);
}

ScriptRuntime::Object* IntroMoviePlayer::PlayRoutine()
{
    Enter();
    auto* it = static_cast<PlayIterator*>(ScriptRuntime::NewObject(s_PlayIterator));
    it->owner = this;
    return it;
}

void IntroMoviePlayer::Play()
{
    Enter();
    // A clip that cannot be opened or decoded says so only through this event.
    if (Alive(videoPlayer))
        videoPlayer->AddHandler<&VororEngine::VideoPlayer::errorReceived>(
            ScriptRuntime::NewDelegate(s_ErrorHandler, this, MemberNamed(this, "OnVideoError", 2)));
    StartCoroutine(PlayRoutine());
}

// Uses the relay on this player's own object, whereas BootScreen::RaiseStartEvent searches the
// scene for one.
void IntroMoviePlayer::OnFinished()
{
    Enter();
    RaiseTitleOn(OwnComponent<TextEventRelay>(this, s_Relay));
}

void IntroMoviePlayer::OnVideoError(VororEngine::VideoPlayer*, String* message)
{
    // An error that arrives after a skip or after the end is neither logged nor acted on.
    if (ended) return;
    VororEngine::DebugApi::LogError(Text("The intro cannot be played (" + (message ? Utf8(message) : std::string()) + "); on to the title"));
    End();
}

void IntroMoviePlayer::End()
{
    if (ended) return;
    // Set before OnFinished, so a listener that calls End or Skip while the title's name is being
    // raised returns at once instead of raising it twice. Nothing here clears the flag again, so a
    // later Play on the same object stops at the routine's first check.
    ended = true;
    OnFinished();
}

void BootScreen::Constructor()
{
    UIManager::Constructor();
    promptPending = true;
}

void BootScreen::Start()
{
    Enter();
    VelmoraDebug::LoadConfig();
    // A host already assigned is kept; the scene is searched only when there is none.
    if (!Alive(root)) root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_PopupHost));
    if (Alive(root)) root->set_BootScreen(this);
    // A missing answer counts as 1, so the prompt is pending on a first run. Any stored value
    // other than 1 means it is no longer pending.
    promptPending = Prefs::GetInt(kRequestAnswerKey, 1) == 1;
    if (Alive(hiddenAtStart)) EngineCall::GameObject_SetActive(hiddenAtStart, false);
    RunAfterDelay(this, BoundCallback("System.Action", this, "PrepareAds", 0), kPrepareAdsSeconds);
    // The scene's start is what plays the intro; its end leads to the title.
    if (Alive(introMovie)) PlayIntro();
}

// Runs kPrepareAdsSeconds after Start. A controller that is already active ends it here, so it is
// not initialised twice and no interstitial is requested either.
void BootScreen::PrepareAds()
{
    if (!Alive(adController)) ScriptRuntime::ThrowNullReference();
    if (adController->IsActive()) return;
    adController->Initialize();
    // The controller's stored switch (default 1) keeps the boot free of an interstitial request.
    const int32_t stored = HasMember(adController, "GetStoredSwitch", 0) ? CallNamed<int32_t>(adController, "GetStoredSwitch") : 1;
    // With a stored 0, for example, the request follows after a second delay of 0.05 s, about 0.1
    // s after Start. With 1, or a controller lacking the getter, no request is made.
    if (stored != 1) RunAfterDelay(this, BoundCallback("System.Action", this, "RequestInterstitial", 0), kPrepareAdsSeconds);
}

void BootScreen::RequestInterstitial()
{
    // The method is called by name and only if the controller has it, so a controller without
    // preloading is passed over quietly.
    if (Alive(adController) && HasMember(adController, "PreloadInterstitial", 0)) CallNamed<void>(adController, "PreloadInterstitial");
}

// Marks the intro as seen before it plays, so one that is skipped or fails counts as seen as well.
// It also reads skipPrompt, which Continue relies on later.
void BootScreen::PlayIntro()
{
    SetIntroSeen(1);
    skipPrompt = AppServicesStub::QueryFlag();
    if (!Alive(introMovie)) ScriptRuntime::ThrowNullReference();
    introMovie->Play();
}

void BootScreen::Continue()
{
    VelmoraDebug::Log(ScriptRuntime::NewString((std::string("boot: skip prompt ") + (skipPrompt ? "true" : "false")).c_str()));
    // The notice needs both conditions: skipPrompt false and promptPending true. In the other
    // three combinations the title's name is raised directly.
    if (!skipPrompt && promptPending)
        StartCoroutine(ShowRequestNotice());
    else
        RaiseStartEvent(nullptr);
}

void BootScreen::RaiseStartEvent(String*)
{
    Enter();
    RaiseTitleOn(static_cast<TextEventRelay*>(ScriptRuntime::As(VororEngine::ObjectApi::FindObjectOfTypeGeneric(s_Relay), s_Relay)));
}

// Needs the popup host that Start looks up, and throws without one. The close callback has an
// empty body, so closing the notice leads nowhere further.
void BootScreen::ShowProductNotice()
{
    if (!Alive(root)) ScriptRuntime::ThrowNullReference();
    root->ShowNotice(ScriptRuntime::InternString(""), LocalizedWithProductName(kProductNoticeKey), false,
                     BoundCallback("System.Action`1[System.String]", this, "OnProductNoticeClosed", 1));
}

// A missing key reads as 0, which means not seen. Start does not consult this, so the intro plays
// on every boot.
bool BootScreen::IsIntroSeen() { return Prefs::GetInt(kIntroSeenKey, 0) > 0; }
void BootScreen::SetIntroSeen(int32_t value) { Prefs::SetInt(kIntroSeenKey, value); }

// The names given here are what the callbacks look up at run time: OnVideoError with two
// parameters, PrepareAds and RequestInterstitial with none, OnProductNoticeClosed with one.
// Renaming a method or changing its parameters means changing the matching BoundCallback or
// MemberNamed call too.
void DefineBootScreen(ScriptRuntime::ModuleBuilder& m)
{
    using I = IntroMoviePlayer;
    // For run-time state: fields with these flags are kept out of the serialized scene data.
    constexpr uint32_t kState = ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    Class* player = m.DefineClass<I>(kAppNamespace, "IntroMoviePlayer")
                        .Parent<VororEngine::ScriptBehaviour>()
                        .Field("videoPlayer", &I::videoPlayer, "VororEngine.Video.VideoPlayer", kState)
                        .Field("image", &I::image, "VororEngine.UI.RawImage", kState)
                        .Field("sceneCamera", &I::sceneCamera, "VororEngine.Camera", kState)
                        .Field("ended", &I::ended, kState)
                        .Method<&I::Awake>("Awake")
                        .Method<&I::Play>("Play")
                        .Method<&I::PlayRoutine>("PlayRoutine")
                        .Method<&I::OnFinished>("OnFinished")
                        .Method<&I::Skip>("Skip")
                        .Method<&I::OnVideoError>("OnVideoError", {"source", "message"})
                        .ParamType(0, "VororEngine.Video.VideoPlayer")
                        .Method<&I::End>("End")
                        .Get();
    VororEngine::DeclareEnumeratorMethod(player, "PlayRoutine");
    // The nesting has to match the "IntroMoviePlayer/PlayIterator" entry in kClasses, through
    // which PlayRoutine gets the class it instantiates.
    m.DefineClass<PlayIterator>("", "PlayIterator")
        .NestedIn(player)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &PlayIterator::owner, "IntroMoviePlayer")
        .Method<&PlayIterator::MoveNext>("MoveNext")
        .Override();
    using B = BootScreen;
    m.DefineClass<B>(kAppNamespace, "BootScreen")
        .Parent<UIManager>()
        .Field("introMovie", &B::introMovie, "IntroMoviePlayer")
        .Field("hiddenAtStart", &B::hiddenAtStart)
        .Field("skipPrompt", &B::skipPrompt, kState)
        .Field("promptPending", &B::promptPending, kState)
        .Field("adController", &B::adController, "AdController")
        .Method<&B::Constructor>(".ctor")
        .Method<&B::CustomQuery>("CustomQuery")
        .Override()
        .Method<&B::OnBackKey>("OnBackKey")
        .Override()
        .Method<&B::Start>("Start")
        .Method<&B::PrepareAds>("PrepareAds")
        .Method<&B::RequestInterstitial>("RequestInterstitial")
        .Method<&B::PlayIntro>("PlayIntro")
        .Method<&B::Continue>("Continue")
        .Method<&B::ShowProductNotice>("ShowProductNotice")
        .Method<&B::OnProductNoticeClosed>("OnProductNoticeClosed", {"data"})
        .Method<&B::RaiseStartEvent>("RaiseStartEvent", {"ignored"})
        .Method<&B::IsIntroSeen>("IsIntroSeen")
        .Method<&B::SetIntroSeen>("SetIntroSeen", {"value"});
}
} // namespace Kavrim
