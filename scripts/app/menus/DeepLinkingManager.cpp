#include "scripts/app/menus/DeepLinkingManager.h"

#include "scripts/app/services/GameServicesManager.h"

#include <algorithm>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/LinkLobby.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/standins/SignedInUserStandIn.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
using std::u16string_view;

ScriptRuntime::Class* s_Manager = nullptr;
ScriptRuntime::Class* s_EventHandler = nullptr;
ScriptRuntime::Class* s_WebApi = nullptr;
ScriptRuntime::Class* s_VororAction = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "DeepLinkingManager", &s_Manager},
    {kAppAssembly, kAppNamespace, "NetEventHandler", &s_EventHandler},
    {kAppAssembly, kAppNamespace, "WebApiClient", &s_WebApi},
    {"VororEngine.dll", "VororEngine.Events", "VororAction", &s_VororAction},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// Up to the first separator; the whole text when there is none or it comes first.
u16string_view UpToSeparator(u16string_view text)
{
    const size_t at = text.find_first_of(kDeepLinkSeparators);
    return at == u16string_view::npos || at == 0 ? text : text.substr(0, at);
}

bool SameWordIgnoringCase(u16string_view a, u16string_view b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The characters of a value whose bytes past ASCII may come %-escaped (as a
// link's do when a program writes it) or raw; empty for a broken escape or
// one that names no character of the first plane.
std::u16string Unescaped(u16string_view value)
{
    std::u16string out;
    for (size_t i = 0; i < value.size();)
    {
        if (value[i] != u'%')
        {
            out += value[i++];
            continue;
        }
        // One UTF-8 character, each of its bytes an escape.
        const auto escaped = [&](size_t at) {
            if (at + 2 >= value.size() || value[at] != u'%' || HexDigit(value[at + 1]) < 0 || HexDigit(value[at + 2]) < 0) return -1;
            return HexDigit(value[at + 1]) * 16 + HexDigit(value[at + 2]);
        };
        const int lead = escaped(i);
        const size_t length = lead < 0 ? 0 : lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
        if (length == 0) return {};
        char32_t c = char32_t(lead) & (0x7F >> (length == 1 ? 0 : length));
        for (size_t k = 1; k < length; ++k)
        {
            const int next = escaped(i + 3 * k);
            if (next < 0 || (next & 0xC0) != 0x80) return {};
            c = (c << 6) | char32_t(next & 0x3F);
        }
        if ((length == 3 && c < 0x800) || (c >= 0xD800 && c <= 0xDFFF)) return {};
        out += char16_t(c);
        i += 3 * length;
    }
    return out;
}

// Steps shared by both link forms, from the body's first segment on. Case
// counts where a link's own rules say it does: the join word is the link's
// host, whose case says nothing (programs that carry a link may change it);
// the code's parameter is in its query, whose names are as the service
// writes them, so "Code=" names no code.
void ParseBody(u16string_view body, DeepLinkState& state)
{
    const u16string_view segment = UpToSeparator(body);
    if (!SameWordIgnoringCase(segment, kDeepLinkJoinWord)) return;
    state.mode = kDeepLinkJoin;
    const u16string_view rest = body.substr(std::min(body.size(), segment.size() + 1));
    // The assignment character is required: "codeXQX7P" names no code.
    if (!rest.starts_with(kDeepLinkParameterPrefix))
    {
        state.mode = kDeepLinkNone;
        return;
    }
    const std::u16string code = ReadLinkCode(UpToSeparator(rest.substr(kDeepLinkParameterPrefix.size())));
    if (!IsJoinCodeForm(code))
    {
        state.mode = kDeepLinkNone;
        state.code.clear();
        return;
    }
    state.code.assign(code);
}

bool SameText(String* text, const char* literal)
{
    return text && ScriptRuntime::StringView(text) == ScriptRuntime::StringView(ScriptRuntime::InternString(literal));
}

u16string_view ViewOf(String* text) { return text ? ScriptRuntime::StringView(text) : u16string_view(); }

// Whether this player is in the online game of that code now: hosting it
// (waiting for the friend) or playing it. The session names its room's code.
bool InTheOnlineGameOf(u16string_view code)
{
    OnlineClient* client = OnlineClient::get_Instance();
    if (!VororEngine::ObjectIsAlive(client) || !client->SocketClient || client->SocketClient->get_State() != kSocketConnected) return false;
    const std::u16string own = MeantRoomCode(ViewOf(client->SessionText));
    return !own.empty() && own == MeantRoomCode(code);
}

// Both players in the room, as the server last said.
bool BothIn()
{
    OnlineClient* client = OnlineClient::get_Instance();
    NetStatus* status = client ? client->get_Status() : nullptr;
    return status && int32_t(status->field1) == kNetStatusBothIn;
}
} // namespace

std::u16string ReadLinkCode(u16string_view value)
{
    std::u16string code = Unescaped(value);
    for (char16_t& c : code) c = FoldedCodeSign(c);
    return code;
}

bool IsJoinCodeForm(u16string_view code)
{
    if (code.size() < kJoinCodeMinLength || code.size() > kJoinCodeMaxLength) return false;
    for (char16_t c : code)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
    return true;
}

void ParseCustomLink(u16string_view link, DeepLinkState& state)
{
    const size_t at = link.find(kDeepLinkSchemeMarker);
    if (at == u16string_view::npos || at < 1)
    {
        state.mode = kDeepLinkNone;
        return;
    }
    ParseBody(link.substr(at + kDeepLinkSchemeMarker.size()), state);
}

void ParseUniversalLink(u16string_view link, u16string_view prefix, DeepLinkState& state)
{
    if (!link.starts_with(prefix))
    {
        state.mode = kDeepLinkNone;
        return;
    }
    const u16string_view body = link.substr(std::min(link.size(), prefix.size() + 1));
    if (!body.starts_with(kDeepLinkUniversalPathWord)) return;
    ParseBody(body.substr(kDeepLinkSchemeMarker.size()), state);
}

// ---- DeepLinkingManager -----------------------------------------------------------------

void DeepLinkingManager::Constructor()
{
    linkMode = kDeepLinkNone;
    joinCode = ScriptRuntime::InternString("");
    takeOver = false;
    awayNotice = nullptr;
    notAJoinKept = false;
}

void DeepLinkingManager::Initialize() { VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject()); }

void DeepLinkingManager::Keep(const DeepLinkState& state)
{
    linkMode = state.mode;
    joinCode = ScriptRuntime::NewStringUtf16(state.code.data(), state.code.size());
}

void DeepLinkingManager::OnDeepLinkCallBack(String* link)
{
    DeepLinkState state;
    ParseCustomLink(ViewOf(link), state);
    Take(state);
}

void DeepLinkingManager::OnUniversalLinkCallBack(String* link)
{
    std::u16string prefix(ViewOf(EngineCall::Application_get_identifier()));
    prefix += kDeepLinkUniversalSuffix;
    DeepLinkState state;
    ParseUniversalLink(ViewOf(link), prefix, state);
    Take(state);
}

// A link a person clicked that names no game to join (a code cut short, a
// word mistyped) is said to be none; a join waiting from before stays. What
// a link says or asks comes before a hint that is up, whose panel would hide
// the answers.
void DeepLinkingManager::Take(const DeepLinkState& state)
{
    if (HintOverlay* hints = HintOverlay::get_Instance(); VororEngine::ObjectIsAlive(hints)) hints->GiveWay();
    if (state.mode != kDeepLinkJoin)
    {
        // One that opened the app comes before any screen could say so: it is
        // kept for the title, as a join is.
        Enter();
        if (host && !SameText(VororEngine::SceneManagerApi::GetActiveScene().get_name(), kDeepLinkStartScene))
            ShowMessage(ScriptRuntime::InternString(kDeepLinkNotAJoinKey));
        else
        {
            notAJoinKept = true;
            ListenForTheLobby();
        }
        return;
    }
    // The link to the game this player hosts or plays: joining it would end
    // it. It goes on as it was.
    if (InTheOnlineGameOf(state.code))
    {
        if (host) ShowMessage(ScriptRuntime::InternString(kDeepLinkOwnGameKey));
        return;
    }
    Keep(state);
    ProcessLink();
}

void DeepLinkingManager::ProcessLink()
{
    if (linkMode != kDeepLinkJoin) return;
    Enter();
    String* scene = VororEngine::SceneManagerApi::GetActiveScene().get_name();
    if (SameText(scene, kDeepLinkLobbyScene))
    {
        JoinSession();
        return;
    }
    // A game that runs is not left without asking: the person chooses.
    if (SameText(scene, kDeepLinkOtherScene) && host)
    {
        if (VororEngine::ObjectIsAlive(leaveQuestion)) return;
        leaveQuestion = reinterpret_cast<ScriptRuntime::Object*>(host->ShowDialog(ScriptRuntime::InternString(""), Localization::Get(ScriptRuntime::InternString(kDeepLinkJoinTitleKey)),
                                         Localization::Get(ScriptRuntime::InternString(kDeepLinkLeaveToJoinKey)),
                                         Localization::Get(ScriptRuntime::InternString(kDeepLinkStayKey)),
                                         Localization::Get(ScriptRuntime::InternString(kDeepLinkJoinTitleKey)), Answer("OnStayInTheGame"),
                                         Answer("OnLeaveToJoin"), false, true, Answer("OnStayInTheGame")));
        if (VororEngine::ObjectIsAlive(leaveQuestion)) return;
    }
    LeaveForTheLobby();
}

ScriptRuntime::DelegateObject* DeepLinkingManager::Answer(const char* method)
{
    Enter();
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(s_Manager, "System.Action`1[System.String]");
    return ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(s_Manager, method, 1));
}

void DeepLinkingManager::OnLeaveToJoin(String*)
{
    if (!leaveQuestion) return;
    leaveQuestion = nullptr;
    LeaveForTheLobby();
}

// The link is let go: a later one asks again.
void DeepLinkingManager::OnStayInTheGame(String*)
{
    if (!leaveQuestion) return;
    leaveQuestion = nullptr;
    linkMode = kDeepLinkNone;
}

void DeepLinkingManager::ListenForTheLobby()
{
    if (lobbyListener || !EventHub::get_Instance()) return;
    lobbyListener = ScriptRuntime::NewDelegate(s_VororAction, this, ScriptRuntime::FindMethod(s_Manager, "JoinSession", 0));
    EventHub::StartListening(ScriptRuntime::InternString(kLobbyReadyEvent), lobbyListener);
}

void DeepLinkingManager::LeaveForTheLobby()
{
    String* scene = VororEngine::SceneManagerApi::GetActiveScene().get_name();
    ListenForTheLobby();
    // The boot scene goes on to the lobby by itself; the game's screen owner
    // is its scene's, so it is the host's game screen while one runs.
    ScriptRuntime::Object* screens = VororEngine::ObjectIsAlive(owner) ? owner : nullptr;
    if (!screens && host && SameText(scene, kDeepLinkOtherScene) && VororEngine::ObjectIsAlive(host->get_GameScreen())) screens = host->get_GameScreen();
    if ((SameText(scene, kDeepLinkStartScene) || SameText(scene, kDeepLinkOtherScene)) && screens)
        CallNamed<void>(screens, "ChangeScene", ScriptRuntime::InternString(kDeepLinkLobbyScene));
}

void DeepLinkingManager::JoinSession()
{
    Enter();
    if (lobbyListener)
    {
        EventHub::StopListening(ScriptRuntime::InternString(kLobbyReadyEvent), lobbyListener);
        lobbyListener = nullptr;
    }
    if (notAJoinKept && host)
    {
        notAJoinKept = false;
        ShowMessage(ScriptRuntime::InternString(kDeepLinkNotAJoinKey));
    }
    // Only a code that passed the parse is ever sent.
    if (linkMode != kDeepLinkJoin || !IsJoinCodeForm(ViewOf(joinCode))) return;
    // A home that never signed in signs in first, then joins.
    if (GameServicesManager::SignInFirst(this, "OnSignedInToJoin")) return;
    if (!webApi) webApi = VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_WebApi));
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(s_Manager, "System.Action`1[System.Object]");
    ScriptRuntime::DelegateObject* success = ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(s_Manager, "OnJoinReply", 1));
    ScriptRuntime::DelegateObject* failure =
        ScriptRuntime::NewDelegate(AppClassNamed("ApiErrorCallback"), this, ScriptRuntime::FindMethod(s_Manager, "OnJoinError", 2));
    // The lobby takes the app's identity and configuration, as the lobby
    // screen's join does; the signed-in account travels in the request's
    // access headers, never in its form.
    String* config = ScriptRuntime::NewString(std::to_string(AppConfig::versionNumber).c_str());
    CallNamed<void>(webApi, takeOver ? "TakeOverRoom" : "JoinRoom", AppConfig::appIdentifier, config, joinCode, success, failure);
}

// Asked, the player plays here: the link's room again, taking its place over.
void DeepLinkingManager::OnPlayHere(String*)
{
    takeOver = true;
    JoinSession();
    takeOver = false;
}

void DeepLinkingManager::OnSignedInToJoin(bool signedIn)
{
    if (signedIn) JoinSession();
}

ScriptRuntime::DelegateObject* DeepLinkingManager::OnlineHandler()
{
    Enter();
    return ScriptRuntime::NewDelegate(s_EventHandler, this, ScriptRuntime::FindMethod(s_Manager, "OnOnlineReply", 2));
}

void DeepLinkingManager::OnJoinReply(ScriptRuntime::Object* reply)
{
    Enter();
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    client->RegisterHandler(OnlineHandler(), OnlineEventIds(kDeepLinkOnlineIds, int32_t(std::size(kDeepLinkOnlineIds))));
    client->DispatchReply(ServerRecordOfReply(reply));
}

// The lobby's refusals in its own words, as the lobby screen says them; any
// other failure comes as the web client's sentence, said as it is.
void DeepLinkingManager::OnJoinError(int32_t code, String* error)
{
    if (const char* key = JoinRefusalKey(code)) return ShowMessage(ScriptRuntime::InternString(key));
    ShowText(error ? error : Localization::Get(ScriptRuntime::InternString(kOnlineErrorKey)));
}

void DeepLinkingManager::ShowMessage(String* key) { ShowText(Localization::Get(key)); }

MessagePopup* DeepLinkingManager::ShowText(String* text)
{
    if (!host) ScriptRuntime::ThrowNullReference();
    return host->ShowMessage(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey), text, nullptr);
}

// The lobbies' one handling of the client's events; the session request
// carries the app's identity as on every other online path, which keeps the
// account's sign-in token off the game server.
void DeepLinkingManager::OnOnlineReply(int32_t type, ScriptRuntime::Object* message)
{
    // In the room, but the friend is not (their app closed or lost): the link
    // waits for them, as the lobby's join waits, and says why nothing starts.
    if (type == 4 && !BothIn())
    {
        if (host) awayNotice = ShowText(Localization::Get(ScriptRuntime::InternString(kDeepLinkFriendAwayKey)));
        return;
    }
    const LobbyEventResult r = HandleLobbyEvent(type, message, OnlineHandler(), host);
    // In the game on another machine: asked, as the lobby asks, never only told.
    if (r.outcome == LobbyOutcome::kFailed && r.key && ScriptRuntime::StringView(r.key) == ScriptRuntime::StringView(ScriptRuntime::InternString(kOtherMachineKey)))
    {
        if (!host) ScriptRuntime::ThrowNullReference();
        AskToPlayHere(host, this, "OnPlayHere");
        return;
    }
    if (r.outcome == LobbyOutcome::kFailed) ShowMessage(r.key);
    if (r.outcome == LobbyOutcome::kPlay)
    {
        if (!host) ScriptRuntime::ThrowNullReference();
        // The friend came: what said they were away goes.
        if (VororEngine::ObjectIsAlive(awayNotice)) Popups::Close(awayNotice, ScriptRuntime::InternString(""));
        awayNotice = nullptr;
        // The title starts it; a person who went on to a game of their own
        // while the friend was away is in the game scene, whose screen does.
        if (VororEngine::ObjectIsAlive(host->get_MenuScreen()))
            CallNamed<void>(host->get_MenuScreen(), "StartGame");
        else
            StartOnlineGame(host);
    }
}

void DefineDeepLinkingManager(ScriptRuntime::ModuleBuilder& m)
{
    DefineSignedInUserStandIn(m);
    using D = DeepLinkingManager;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<D>(kAppNamespace, "DeepLinkingManager")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("owner", &D::owner, "IScreenOwner")
        .Field("host", &D::host, "PopupHost")
        .Field("webApi", &D::webApi, "WebApiClient")
        .Field("linkMode", &D::linkMode, kFieldPrivate)
        .Field("joinCode", &D::joinCode, kFieldPrivate)
        .Field("lobbyListener", &D::lobbyListener, "VororEngine.Events.VororAction", uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Field("leaveQuestion", &D::leaveQuestion, "DialogPopup", uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Field("takeOver", &D::takeOver, uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Field("awayNotice", &D::awayNotice, "MessagePopup", uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Field("notAJoinKept", &D::notAJoinKept, uint32_t(kFieldPrivate | ScriptRuntime::kFieldNotSerialized))
        .Method<&D::Constructor>(".ctor")
        .Method<&D::Awake>("Awake")
        .Method<&D::Initialize>("Initialize")
        .Method<&D::OnDeepLinkCallBack>("OnDeepLinkCallBack", {"link"})
        .Method<&D::OnUniversalLinkCallBack>("OnUniversalLinkCallBack", {"link"})
        .Method<&D::ProcessLink>("ProcessLink")
        .Method<&D::JoinSession>("JoinSession")
        .Method<&D::OnSignedInToJoin>("OnSignedInToJoin", {"signedIn"})
        .Method<&D::OnLeaveToJoin>("OnLeaveToJoin", {"result"})
        .Method<&D::OnStayInTheGame>("OnStayInTheGame", {"result"})
        .Method<&D::OnJoinReply>("OnJoinReply", {"reply"})
        .Method<&D::OnJoinError>("OnJoinError", {"code", "error"})
        .Method<&D::OnPlayHere>("OnPlayHere", {"result"})
        .Method<&D::OnOnlineReply>("OnOnlineReply", {"type", "message"});
}
} // namespace Kavrim
