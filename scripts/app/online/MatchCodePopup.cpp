/*
 * Runs the wait for a second player, from getting a match code to starting the game or giving up.
 * The wait begins either from options that carry the code or from RequestMatch, whose server reply
 * travels through OnRequestDone and the client's handlers to OnReply. Both ways meet in Open,
 * which picks its branch by the marker and then by state, so state has to be set before Open is
 * called. While counting is true, each Update recomputes the seconds left from the clock. Every
 * way out of the wait clears counting first, so that a finished wait cannot time out later.
 */
#include "scripts/app/online/MatchCodePopup.h"

#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/services/WebApiClient.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::DelegateObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

namespace
{
ScriptRuntime::Class* s_Popup = nullptr;
ScriptRuntime::Class* s_EventHandler = nullptr;
ScriptRuntime::Class* s_WebClient = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "MatchCodePopup", &s_Popup},
    {kAppAssembly, kAppNamespace, "NetEventHandler", &s_EventHandler},
    {kAppAssembly, kAppNamespace, "WebApiClient", &s_WebClient},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};

// Fills the three class pointers above. Methods that read them call this first, as the pointers
// are null until then.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// The two big lines of the wait: the code, then the seconds left.
constexpr const char* kWaitCodeOpen = "\n<size=";
constexpr const char* kWaitCodeClose = ">{1}</size>\n";
constexpr const char* kWaitSecondsOpen = "\n<size=";
constexpr const char* kWaitSecondsClose = ">{0}</size>";
constexpr int32_t kWaitFontSize = 52;
constexpr const char* kSecondsPlaceholder = "{0}";

std::string Utf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string(); }

bool HasMarker(String* options)
{
    if (!options) return false;
    return ScriptRuntime::StringView(options).find(ScriptRuntime::StringView(ScriptRuntime::InternString(kMatchCodeMarker))) !=
           std::u16string_view::npos;
}

void SetText(VororEngine::UI::Text* text, String* value)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    text->set_text(value);
}
} // namespace

// One millisecond is 10,000 ticks of 100 ns; UpdateCountdown divides the difference of two such
// readings by kTicksPerSecond.
int64_t OnlineClockTicks() { return AppClockNowMillis() * 10'000; }

// Works in one pass over the format, so inserted text is not searched for placeholders again. A
// null argument removes its placeholder, and a null format throws. With first "7", "{0} of {2}"
// becomes "7 of {2}".
String* FormatOnlineText(String* format, String* first, String* second)
{
    if (!format) ScriptRuntime::ThrowNullReference();
    const std::u16string_view f = ScriptRuntime::StringView(format);
    std::u16string out;
    for (size_t i = 0; i < f.size(); ++i)
    {
        if (f[i] == u'{' && i + 2 < f.size() && (f[i + 1] == u'0' || f[i + 1] == u'1') && f[i + 2] == u'}')
        {
            if (String* arg = f[i + 1] == u'0' ? first : second) out += ScriptRuntime::StringView(arg);
            i += 2;
            continue;
        }
        out += f[i];
    }
    return ScriptRuntime::NewStringUtf16(out.data(), out.size());
}

// Without the limit set here, a zero timeoutSeconds would end the wait at its first
// UpdateCountdown.
void MatchCodePopup::Constructor()
{
    timeoutSeconds = kMatchTimeoutSeconds;
    message = ScriptRuntime::InternString("");
    PopupBase::Constructor();
}

// Makes a new delegate on each call, so Unregister passes a different object from the one
// registered. Removal therefore depends on the client comparing target and method, not identity.
// The 2 is OnReply's parameter count.
DelegateObject* MatchCodePopup::ReplyHandler()
{
    Enter();
    return ScriptRuntime::NewDelegate(s_EventHandler, this, ScriptRuntime::FindMethod(s_Popup, "OnReply", 2));
}

void MatchCodePopup::Unregister()
{
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    client->UnregisterHandler(ReplyHandler());
}

void MatchCodePopup::Show(String* options)
{
    PopupBase::Show(options);
    Open(options);
}

void MatchCodePopup::Open(String* options)
{
    InvokeOpenedEvent(options);
    if (HasMarker(options))
    {
        SetObjectShown(closeButton, false);
        const std::u16string_view o = ScriptRuntime::StringView(options);
        const size_t skip = std::char_traits<char>::length(kMatchCodeMarker);
        // The code is what follows the 11 characters of the marker: "online-host4821" gives
        // "4821", and the marker alone gives an empty code.
        const std::u16string_view code = o.size() > skip ? o.substr(skip) : std::u16string_view();
        matchCode = ScriptRuntime::NewStringUtf16(code.data(), code.size());
        return StartWait();
    }
    // Here options is a localization key, not finished text; null shows an empty message. Clearing
    // counting keeps Update from writing the countdown over the result.
    if (state == kMatchResult)
    {
        message = options ? Localization::Get(options) : ScriptRuntime::InternString("");
        SetText(messageText, message);
        SetText(buttonText, OnlineText(kMatchCloseKey));
        counting = false;
        SetObjectShown(closeButton, true);
        return;
    }
    if (state == kMatchWaiting)
    {
        SetObjectShown(closeButton, false);
        StartWait();
    }
}

void MatchCodePopup::StartWait()
{
    startTicks = OnlineClockTicks();
    elapsedSeconds = 0;
    const std::string size = std::to_string(kWaitFontSize);
    const std::string layout = Utf8(OnlineText(kMatchWaitTitleKey)) + kWaitCodeOpen + size + kWaitCodeClose +
                               Utf8(OnlineText(kMatchWaitTextKey)) + kWaitSecondsOpen + size + kWaitSecondsClose;
    // Puts the code in for {1} and replaces {0} with itself, so that message stays a template for
    // the seconds. For the code "4821" its second line is "<size=52>4821</size>", and {0} still
    // stands in the last one.
    message = FormatOnlineText(ScriptRuntime::NewString(layout.c_str()), ScriptRuntime::InternString(kSecondsPlaceholder), matchCode);
    SetText(messageText, message);
    SetText(buttonText, OnlineText(kMatchCancelKey));
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    // Registers on every start of a wait, which is why OnReply unregisters before it opens the
    // popup again.
    client->RegisterHandler(ReplyHandler(), OnlineEventIds(kMatchReplyIds, int32_t(std::size(kMatchReplyIds))));
    counting = true;
    state = kMatchWaiting;
    // The first second shows at once, not a frame later.
    UpdateCountdown();
}

void MatchCodePopup::UpdateCountdown()
{
    // Whole seconds, rounded down, and taken from the clock rather than summed per frame, so slow
    // frames do not stretch the wait. After 29.9 s elapsedSeconds is 29 and the text shows 1; at
    // 30 the wait ends, so 0 is never shown.
    elapsedSeconds = (OnlineClockTicks() - startTicks) / ScriptRuntime::kTicksPerSecond;
    if (elapsedSeconds < timeoutSeconds)
    {
        const std::string left = std::to_string(timeoutSeconds - elapsedSeconds);
        SetText(messageText, FormatOnlineText(message, ScriptRuntime::NewString(left.c_str()), nullptr));
        return;
    }
    // The wait is given up before the result is shown, so no reply to this handler can change the
    // time-out text. Open receives a key because its result branch does the lookup.
    GiveUpMatch();
    state = kMatchResult;
    Open(ScriptRuntime::InternString(TextKey(kMatchTimeoutKey)));
    SetObjectShown(waitingPanel, false);
}

void MatchCodePopup::FindWebClient()
{
    Enter();
    // The found client is kept and looked up again only when it is no longer alive. The result can
    // still be null, which RequestMatch checks.
    if (!Alive(webClient)) webClient = static_cast<WebApiClient*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_WebClient)));
}

void MatchCodePopup::GiveUpMatch()
{
    counting = false;
    Unregister();
    // The match's room ends with its session: no stranger is paired into a
    // game nobody waits in, and the next game of this player starts afresh.
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    client->LeaveSession();
}

void MatchCodePopup::Cancel()
{
    // Clears counting before the popup closes, so OnClose does not give up the same match a second
    // time.
    GiveUpMatch();
    Popups::Close(this, ScriptRuntime::InternString(""));
}

void MatchCodePopup::OnClose(String* result)
{
    // Backing out (the back key) while it waits is its Cancel.
    if (counting) GiveUpMatch();
    PopupBase::OnClose(result);
}

void MatchCodePopup::RequestMatch()
{
    Enter();
    // Covers the popup until an answer comes: an accepted match, a failure or a time-out hides the
    // panel again.
    SetObjectShown(waitingPanel, true);
    FindWebClient();
    if (!webClient) ScriptRuntime::ThrowNullReference();
    String* text = *static_cast<String**>(StaticFieldNamed("AppConfig", "appIdentifier"));
    const int32_t number = *static_cast<int32_t*>(StaticFieldNamed("AppConfig", "versionNumber"));
    // Both callbacks are found by name and parameter count, so they have to agree with the methods
    // registered in DefineMatchCodePopup.
    ScriptRuntime::Class* lobbyDone = ScriptRuntime::FindClassByTypeName(s_Popup, "System.Action`1[System.Object]");
    DelegateObject* done = ScriptRuntime::NewDelegate(lobbyDone, this, ScriptRuntime::FindMethod(s_Popup, "OnRequestDone", 1));
    DelegateObject* failed =
        ScriptRuntime::NewDelegate(AppClassNamed("ApiErrorCallback"), this, ScriptRuntime::FindMethod(s_Popup, "OnRequestFailed", 2));
    webClient->PostAccountBytes(text, number, done, failed);
}

void MatchCodePopup::OnRequestDone(ScriptRuntime::Object* reply)
{
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    // Registered before the dispatch, so that OnReply already listens when this reply is handed
    // out.
    client->RegisterHandler(ReplyHandler(), OnlineEventIds(kMatchReplyIds, int32_t(std::size(kMatchReplyIds))));
    client->DispatchReply(ServerRecordOfReply(reply));
}

// The number is ignored. A null key falls back to the general online error text, and state stays
// as it was.
void MatchCodePopup::OnRequestFailed(int32_t, String* key)
{
    if (!root) ScriptRuntime::ThrowNullReference();
    root->ShowMessage(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey),
                      key ? Localization::Get(key) : OnlineText(kOnlineErrorKey), nullptr);
    SetObjectShown(waitingPanel, false);
}

// Type 4 brings the match code and starts the wait; the other types go through HandleLobbyEvent,
// whose outcome decides between showing a failure, starting the game and doing nothing.
void MatchCodePopup::OnReply(int32_t type, ScriptRuntime::Object* reply)
{
    if (type == 4)
    {
        auto* accepted = static_cast<NetReply0*>(ScriptRuntime::CastClass(reply, NetClassForKey(NetReply0::kKey)));
        SetObjectShown(waitingPanel, false);
        state = kMatchWaiting;
        // Drops the registration made in OnRequestDone, since StartWait, reached through Open,
        // adds its own. Left out, the handler would be registered twice.
        Unregister();
        // CastClass lets null through, so an empty reply gives a null code; FormatOnlineText then
        // leaves the code's line blank.
        matchCode = accepted ? accepted->field4 : nullptr;
        Open(ScriptRuntime::InternString(""));
        return;
    }
    const LobbyEventResult r = HandleLobbyEvent(type, reply, ReplyHandler(), root);
    switch (r.outcome)
    {
    case LobbyOutcome::kFailed:
        SetObjectShown(waitingPanel, false);
        state = kMatchResult;
        counting = false;
        Open(r.key);
        return;
    case LobbyOutcome::kPlay:
        // Stops the countdown before the game starts. Otherwise a later Update or OnClose would
        // call GiveUpMatch and leave the session the game is played in.
        counting = false;
        StartOnlineGame(root);
        return;
    case LobbyOutcome::kNone: return;
    }
}

void DefineMatchCodePopup(ScriptRuntime::ModuleBuilder& m)
{
    using P = MatchCodePopup;
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    // Marks the popup's working state as private and not serialized; the two texts and two objects
    // it shows are registered without these flags.
    constexpr uint32_t kHidden = kFieldPrivate | kFieldNotSerialized;
    m.DefineClass<P>(kAppNamespace, "MatchCodePopup")
        .Parent<PopupBase>()
        .Field("webClient", &P::webClient, "WebApiClient", kHidden)
        .Field("messageText", &P::messageText, "VororEngine.UI.Text")
        .Field("buttonText", &P::buttonText, "VororEngine.UI.Text")
        .Field("closeButton", &P::closeButton)
        .Field("waitingPanel", &P::waitingPanel)
        .Field("state", &P::state, kHidden)
        .Field("timeoutSeconds", &P::timeoutSeconds, kHidden)
        .Field("startTicks", &P::startTicks, kHidden)
        .Field("message", &P::message, kHidden)
        .Field("counting", &P::counting, kHidden)
        .Field("elapsedSeconds", &P::elapsedSeconds, kHidden)
        .Field("matchCode", &P::matchCode, kHidden)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Show>("Show", {"options"})
        .Override()
        .Method<&P::Open>("Open", {"options"})
        .Method<&P::Update>("Update")
        .Method<&P::UpdateCountdown>("UpdateCountdown")
        .Method<&P::FindWebClient>("FindWebClient")
        .Method<&P::Cancel>("Cancel")
        .Method<&P::OnClose>("OnClose", {"result"})
        .Override()
        .Method<&P::RequestMatch>("RequestMatch")
        .Method<&P::OnReply>("OnReply", {"type", "reply"})
        .Method<&P::OnRequestDone>("OnRequestDone", {"reply"})
        .Method<&P::OnRequestFailed>("OnRequestFailed", {"code", "key"});
}
} // namespace Kavrim
