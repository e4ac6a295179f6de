#include "scripts/app/online/OnlinePlayController.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/StatusPopup.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/SceneFader.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/TextEventRelay.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

namespace
{
ScriptRuntime::Class* s_Int32 = nullptr;
ScriptRuntime::Class* s_Boolean = nullptr;
ScriptRuntime::Class* s_Controller = nullptr;
ScriptRuntime::Class* s_EventHandler = nullptr;
ScriptRuntime::Class* s_Manager = nullptr;
ScriptRuntime::Class* s_Host = nullptr;
ScriptRuntime::Class* s_Relay = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Int32", &s_Int32},
    {"mscorlib.dll", "System", "Boolean", &s_Boolean},
    {kAppAssembly, kAppNamespace, "OnlinePlayController", &s_Controller},
    {kAppAssembly, kAppNamespace, "NetEventHandler", &s_EventHandler},
    {kAppAssembly, kAppNamespace, "StatusPopupManager", &s_Manager},
    {kAppAssembly, kAppNamespace, "PopupHost", &s_Host},
    {kAppAssembly, kAppNamespace, "TextEventRelay", &s_Relay},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

template <class T> T* FindByType(ScriptRuntime::Class* klass)
{
    return static_cast<T*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(klass)));
}

String* Empty() { return ScriptRuntime::InternString(""); }

NetStatus* StatusOf(Object* data)
{
    return static_cast<NetStatus*>(ScriptRuntime::CastClass(data, NetClassForKey(NetStatus::kKey)));
}

bool SameText(String* a, String* b)
{
    if (!a || !b) return a == b;
    return ScriptRuntime::StringView(a) == ScriptRuntime::StringView(b);
}
} // namespace

String* OnlineText(const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); }

String* RefusalKey(String* reason)
{
    // The game server's reasons (and the client's own), each with its sentence in the text table.
    static const struct
    {
        const char* reason;
        const char* key;
    } kReasons[] = {
        {kServerFullReason, TextKey(kSessionFullKey)},
        {"A session token is needed.", TextKey("online_refused_no_token")},
        {"The session token is not known.", TextKey("online_refused_unknown_token")},
        {"The session is open already.", TextKey("online_refused_open_already")},
        {"The server is full.", TextKey("online_refused_server_full")},
        {"The server is busy; try again.", TextKey("online_refused_busy")},
        {"You are in this game on another machine.", TextKey("online_refused_other_machine")},
        {"You went on with this game on another machine.", TextKey("online_place_taken")},
        {kBadInputPeriodReason, TextKey("online_refused_input_period")},
    };
    if (!reason) return reason;
    const std::string text = ScriptRuntime::StringToUtf8(reason);
    for (const auto& r : kReasons)
        if (text == r.reason) return ScriptRuntime::InternString(r.key);
    return reason;
}

// The table's sentence for a refusal the app knows, else the reason as given.
static String* RefusalText(String* reason) { return Localization::Get(RefusalKey(reason)); }

ScriptRuntime::Array* OnlineEventIds(const int32_t* ids, int32_t count)
{
    Enter();
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(s_Int32, count);
    for (int32_t i = 0; i < count; ++i) ScriptRuntime::ArrayAt<int32_t>(a, i) = ids[i];
    return a;
}

void SendOnlineSessionRequest(OnlineClient* client)
{
    if (!client) ScriptRuntime::ThrowNullReference();
    String* text = *static_cast<String**>(StaticFieldNamed("AppConfig", "appIdentifier"));
    const int32_t number = *static_cast<int32_t*>(StaticFieldNamed("AppConfig", "versionNumber"));
    client->SendSessionRequest(text, number);
}

LobbyEventResult HandleLobbyEvent(int32_t id, Object* data, DelegateObject* handler, PopupHost* hub)
{
    OnlineClient* client = OnlineClient::get_Instance();
    const auto end = [&](LobbyOutcome outcome, String* text) {
        if (client) client->UnregisterHandler(handler);
        return LobbyEventResult{outcome, text};
    };
    switch (id)
    {
    case 1: SendOnlineSessionRequest(client); break;
    case 2: return end(LobbyOutcome::kFailed, ScriptRuntime::InternString(TextKey(kOnlineConnectFailedKey)));
    case 3: return end(LobbyOutcome::kFailed, ScriptRuntime::InternString(TextKey(kOnlineConnectionLostKey)));
    case 5:
    {
        auto* reason = static_cast<String*>(data ? ScriptRuntime::As(data, ScriptRuntime::FindCorlibClass("System", "String")) : nullptr);
        // A refused session is over: the next join connects afresh.
        if (client) client->ResetSession(false);
        return end(LobbyOutcome::kFailed, reason ? RefusalKey(reason) : ScriptRuntime::InternString(TextKey(kOnlineErrorKey)));
    }
    case 6:
    {
        NetStatus* status = StatusOf(data);
        // The other player left on purpose while this one waited: the room is over.
        if (status && int32_t(status->field1) == kNetStatusLeft)
        {
            VororEngine::DebugApi::Log(ScriptRuntime::InternString(kOtherLeftLog));
            if (client) client->ResetSession(false);
            ForgetOnlineRoom();
            return end(LobbyOutcome::kFailed, ScriptRuntime::InternString(TextKey(kPeerLeftKey)));
        }
        if (!status || int32_t(status->field1) != kNetStatusBothIn) break;
        if (!hub) ScriptRuntime::ThrowNullReference();
        hub->set_PlayMode(kPlayOnline);
        return end(LobbyOutcome::kPlay, nullptr);
    }
    default: break;
    }
    return {LobbyOutcome::kNone, nullptr};
}

void StartOnlineGame(PopupHost* hub)
{
    if (!hub) ScriptRuntime::ThrowNullReference();
    if (Alive(hub->get_MenuScreen()))
    {
        CallNamed<void>(hub->get_MenuScreen(), "StartPlay");
        return;
    }
    auto* game = static_cast<StatusPopupManager*>(ScriptRuntime::As(hub->get_GameScreen(), AppClassNamed("StatusPopupManager")));
    if (!Alive(game)) ScriptRuntime::ThrowNullReference();
    game->HidePauseMenu(ScriptRuntime::InternString(""));
    // The one-device game ends now: stopped as its scene goes, it would
    // clear the play mode the new game starts in.
    const int32_t mode = hub->get_PlayMode();
    game->StopDriver();
    hub->set_PlayMode(mode);
    SceneFader::FadeToScene(ScriptRuntime::InternString(kLoadingSceneName), nullptr, kSceneFadeSeconds, VororEngine::Color{0, 0, 0, 1});
}

// ---- OnlinePlayController -------------------------------------------------------------

void OnlinePlayController::Constructor(OnlineClient* onlineClient)
{
    Enter();
    client = onlineClient;
    screen = FindByType<StatusPopupManager>(s_Manager);
    hub = FindByType<PopupHost>(s_Host);
    state = kOnlinePlaying;
}

StatusPopupManager* OnlinePlayController::Screen()
{
    Enter();
    if (!screen) screen = FindByType<StatusPopupManager>(s_Manager);
    if (!screen) ScriptRuntime::ThrowNullReference();
    return screen;
}

PopupHost* OnlinePlayController::Hub()
{
    if (!hub) ScriptRuntime::ThrowNullReference();
    return hub;
}

OnlineClient* OnlinePlayController::Client()
{
    if (!client) ScriptRuntime::ThrowNullReference();
    return client;
}

DelegateObject* OnlinePlayController::EventHandler(const char* method)
{
    Enter();
    return ScriptRuntime::NewDelegate(s_EventHandler, this, ScriptRuntime::FindMethod(s_Controller, method, 2));
}

DelegateObject* OnlinePlayController::Action(const char* method)
{
    Enter();
    ScriptRuntime::Class* textAction = ScriptRuntime::FindClassByTypeName(s_Controller, "System.Action`1[System.String]");
    return ScriptRuntime::NewDelegate(textAction, this, ScriptRuntime::FindMethod(s_Controller, method, 1));
}

void OnlinePlayController::RequestPlayState(int32_t request)
{
    switch (request)
    {
    case 0:
        if (state == kOnlinePausedHere) return;
        state = kOnlinePausedHere;
        Client()->SendMatchRequest(1);
        return;
    case 1:
        if (state == kOnlinePausedHere) Client()->SendMatchCancel();
        return;
    case 2: Client()->SendMatchRequest(2); return;
    case 3: Client()->SendMatchCancel(); return;
    case 4: Client()->LeaveSession(); return;
    default: return;
    }
}

void OnlinePlayController::OnClientEvent(int32_t id, Object* data)
{
    switch (id)
    {
    case 1: SendOnlineSessionRequest(Client()); return;
    case 2:
    case 3:
        // A retry that found no server says so on the popup it came from.
        if (state == kOnlineConnectionProblem) return NoteOnLostPopup(TextKey(kRetryUnansweredKey));
        state = kOnlineConnectionProblem;
        Screen()->ResumeFromPopups();
        Screen()->OpenPopup(Empty(), Action("Leave"), Action("Retry"));
        return;
    case 4:
        // Back on the server after a retry: the other player has yet to come back.
        if (state == kOnlineConnectionProblem) NoteOnLostPopup(kRetryWaitingKey);
        return;
    case 5:
    {
        // The session is over here (refused, or its place taken on another
        // machine): no lost connection follows to offer a Retry.
        Client()->ResetSession(false);
        Screen()->ResumeFromPopups();
        String* reason = data ? static_cast<String*>(ScriptRuntime::As(data, ScriptRuntime::FindCorlibClass("System", "String"))) : nullptr;
        Hub()->ShowMessage(Empty(), OnlineText(kOnlineTitleKey), reason ? RefusalText(reason) : ScriptRuntime::InternString(kOnlineRefusedText),
                           Action("Leave"));
        return;
    }
    case 6:
    {
        NetStatus* status = StatusOf(data);
        // The friend left on purpose before the game began: it will not.
        if (status && int32_t(status->field1) == kNetStatusLeft)
        {
            Screen()->ClosePopup();
            return EndOverGame(TextKey(kPeerLeftKey));
        }
        if (!status || int32_t(status->field1) != kNetStatusBothIn) return;
        // Both in again after the peer was lost: the peer is back.
        const bool peerBack = state == kOnlinePeerLost;
        state = kOnlinePlaying;
        Client()->SendReady();
        Screen()->ClosePopup();
        if (peerBack) TellPeerBack();
        return;
    }
    default: return;
    }
}

void OnlinePlayController::OnStatusMessage(int32_t id, Object* data)
{
    OnlineClient* c = Client();
    NetStatus* status = c->get_Status();
    const int32_t code = status ? int32_t(status->field1) : 0;
    switch (id)
    {
    case 9:
        // A state request naming no lost player is the start's: both start from this console.
        if (!data) return;
        // The peer left on purpose: no countdown, the game is over.
        if (code == kNetStatusLeft)
        {
            Screen()->ClosePopup();
            return EndOverGame(TextKey(kPeerLeftKey));
        }
        if (state == kOnlinePeerLost) return;
        state = kOnlinePeerLost;
        Screen()->ResumeFromPopups();
        Screen()->ShowPopupText(c->SessionText, Action("LeaveLostGame"), false, true, c->SessionNumber);
        return;
    case 11:
        // The peer came back and play goes on from the uploaded state.
        if (state != kOnlinePeerLost) return;
        state = kOnlinePlaying;
        Screen()->ClosePopup();
        TellPeerBack();
        return;
    case 8:
        if (code != kNetStatusPlaying) return;
        state = kOnlinePlaying;
        Screen()->ClosePopup();
        return;
    case 7:
    {
        if (code != kNetStatusPaused)
        {
            std::string text = std::string(kOnlineCodeOpen) + std::to_string(code) + kOnlineCodeMiddle;
            if (status && status->field2) text += ScriptRuntime::StringToUtf8(status->field2);
            Hub()->ShowMessage(Empty(), OnlineText(kOnlineTitleKey), ScriptRuntime::NewString(text.c_str()), nullptr);
            return;
        }
        // The reply says whether its player is this one; without it, the
        // status text names the pausing player.
        Enter();
        const bool mine = data && ScriptRuntime::IsInstance(data, s_Boolean) ? *static_cast<bool*>(ScriptRuntime::Unbox(data))
                                                                             : SameText(status ? status->field2 : nullptr, c->PlayerId);
        if (mine)
        {
            if (state == kOnlinePausedHere) return;
            state = kOnlinePausedHere;
            Screen()->ResumeFromPopups();
            Screen()->OpenPauseMenu();
        }
        else
        {
            if (state == kOnlinePausedByPeer) return;
            state = kOnlinePausedByPeer;
            Screen()->ResumeFromPopups();
            ShowPeerPausedNotice();
        }
        return;
    }
    default: return;
    }
}

void RaiseGameExit(TextEventRelay* screenRelay)
{
    Enter();
    // The boot scene keeps a relay of its own: the screen's is the one whose listener leaves the game.
    auto* relay = Alive(screenRelay) ? screenRelay : FindByType<TextEventRelay>(s_Relay);
    if (!relay) ScriptRuntime::ThrowNullReference();
    relay->Raise(ScriptRuntime::InternString(kGameExitText));
}

void OnlinePlayController::Leave(String*)
{
    Client()->LeaveSession();
    RaiseGameExit(Screen()->eventRelay);
}

void OnlinePlayController::ShowPeerPausedNotice()
{
    // Its one button (which Start presses too) asks before it leaves.
    Screen()->ShowNotice(Empty(), Action("AskLeave"), true, Client()->SessionNumber);
}

void OnlinePlayController::AskLeave(String*)
{
    // Stay first: the button a second Start presses keeps the game for both.
    Hub()->ShowDialog(ScriptRuntime::NewString(std::to_string(kLeaveDialogOptions).c_str()), OnlineText(kLeaveTitleKey), OnlineText(kLeaveLinkMessageKey),
                      OnlineText(kLeaveLinkFirstKey), OnlineText(kLeaveFirstKey), Action("StayPaused"), Action("Leave"), false, false, nullptr);
}

void OnlinePlayController::StayPaused(String*)
{
    if (state == kOnlinePausedByPeer) return ShowPeerPausedNotice();
    // The friend went on while the question was up: the console its notice
    // paused is still held, and goes on with the friend.
    Screen()->ResumeFromPopups();
}

void OnlinePlayController::LeaveLostGame(String* result)
{
    if (result && ScriptRuntime::GetStringLength(result) > 0) return Leave(result);
    EndOverGame(TextKey(kPeerGoneKey));
}

void OnlinePlayController::EndOverGame(const char* why)
{
    // Left at once, the person would find the title with no word of why. The
    // session ends now, so that nothing of the game comes back under the
    // message; the paused console stays on screen until they close it.
    Client()->ResetSession(false);
    ForgetOnlineRoom();
    // A message that cannot be made now would leave the person in a game that has ended.
    if (!Alive(Hub()->ShowMessage(Empty(), OnlineText(kOnlineTitleKey), OnlineText(why), Action("ExitGame")))) ExitGame(nullptr);
}

void OnlinePlayController::ExitGame(String*) { RaiseGameExit(Screen()->eventRelay); }

void OnlinePlayController::Retry(String*)
{
    OnlineClient* c = OnlineClient::get_Instance();
    if (!c) ScriptRuntime::ThrowNullReference();
    NoteOnLostPopup(TextKey(kRetryConnectingKey));
    c->Reconnect();
}

// A message the player closes while play goes on: the game screen's status
// popups pause the console, which would hold the peer that just came back.
void OnlinePlayController::TellPeerBack() { Hub()->ShowNotice(Empty(), OnlineText(kPeerBackKey), true, nullptr); }

void OnlinePlayController::NoteOnLostPopup(const char* key)
{
    StatusPopup* popup = Screen()->statusPopup;
    if (Alive(popup) && popup->get_State() == kStatusConnectionLost) popup->ShowLost(ScriptRuntime::InternString(key));
}

void DefineOnlinePlayController(ScriptRuntime::ModuleBuilder& m)
{
    using C = OnlinePlayController;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<C>(kAppNamespace, "OnlinePlayController")
        .Field("screen", &C::screen, "StatusPopupManager", kFieldPrivate)
        .Field("client", &C::client, "OnlineClient", kFieldPrivate)
        .Field("hub", &C::hub, "PopupHost", kFieldPrivate)
        .Field("state", &C::state, kFieldPrivate)
        .Method<&C::Constructor>(".ctor", {"client"})
        .ParamType(0, "OnlineClient")
        .Method<&C::RequestPlayState>("RequestPlayState", {"request"})
        .Method<&C::OnClientEvent>("OnClientEvent", {"id", "data"})
        .Method<&C::OnStatusMessage>("OnStatusMessage", {"id", "data"})
        .Method<&C::Leave>("Leave", {"result"})
        .Method<&C::Retry>("Retry", {"result"})
        .Method<&C::LeaveLostGame>("LeaveLostGame", {"result"})
        .Method<&C::AskLeave>("AskLeave", {"result"})
        .Method<&C::StayPaused>("StayPaused", {"result"})
        .Method<&C::ExitGame>("ExitGame", {"result"});
    m.DefineClass<OnlineSessionStatus>(kAppNamespace, "OnlineSessionStatus")
        .Parent<C>()
        .Method<&OnlineSessionStatus::ConstructStatus>(".ctor", {"client"})
        .ParamType(0, "OnlineClient")
        .Method<&OnlineSessionStatus::Set>("Set", {"status"});
}
} // namespace Kavrim
