/*
 * Runs the popups through which two players meet, either over a direct local link or in an online
 * room known by a code. PlayModeSelectPopup starts a server or asks the web API for a room, then
 * opens LinkLobbyPopup with a text parameter whose exact word or prefix tells Show which role to
 * take. From then on phase and localLink (1 local, 0 online) steer the lobby: Update watches the
 * local link and the typed code, while online answers arrive through handlers registered with
 * OnlineClient. Both ways end in StartOnlineGame, or in Cancel, which stops the link or gives up
 * the room. Callbacks are found by name at run time, so the names registered in DefineLinkLobby
 * must match the strings used here.
 */
#include "scripts/app/frontend/LinkLobby.h"

#include "scripts/app/services/GameServicesManager.h"
#include "scripts/app/services/SocialManager.h"
#include "scripts/app/framework/ShareInfo.h"

#include <arpa/inet.h>

#include <charconv>
#include <string>

#include "EngineCallWrappers.h"
#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/EmuDriver.h"
#include "scripts/app/frontend/RoomCode.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/WebApiClient.h"
#include "shims/ServiceLayer/SocialKit.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// These slots are null until Enter has run; a function that reads one must call Enter first,
// itself or through a caller.
ScriptRuntime::Class* s_Image = nullptr;
ScriptRuntime::Class* s_Text = nullptr;
ScriptRuntime::Class* s_Connect = nullptr;
ScriptRuntime::Class* s_ModeSelect = nullptr;
ScriptRuntime::Class* s_Action = nullptr;
ScriptRuntime::Class* s_Lobby = nullptr;
ScriptRuntime::Class* s_EventHandler = nullptr;
ScriptRuntime::Class* s_WebApi = nullptr;
// Each row names an assembly, a namespace and a class, and gives the slot that receives the class.
// A slash in the name marks a class nested in another, so the ConnectLocalRoutine row depends on
// the NestedIn call in DefineLinkLobby.
const ScriptRuntime::ClassReference kClasses[] = {
    {"VororEngine.UI.dll", "VororEngine.UI", "Image", &s_Image},
    {"VororEngine.UI.dll", "VororEngine.UI", "Text", &s_Text},
    {kAppAssembly, kAppNamespace, "LinkLobbyPopup/ConnectLocalRoutine", &s_Connect},
    {kAppAssembly, kAppNamespace, "PlayModeSelectPopup", &s_ModeSelect},
    {"mscorlib.dll", "System", "Action", &s_Action},
    {kAppAssembly, kAppNamespace, "LinkLobbyPopup", &s_Lobby},
    {kAppAssembly, kAppNamespace, "NetEventHandler", &s_EventHandler},
    {kAppAssembly, kAppNamespace, "WebApiClient", &s_WebApi},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};

// Called at the head of functions that use the class slots above; several of them call each other,
// so it has to bear being run again.
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// A temporary NUL-terminated UTF-8 copy of a script text (null: empty).
std::string Utf8(String* s) { return s ? ScriptRuntime::StringToUtf8(s) : std::string(); }

// Host and guest both read their port from here, so the two ends agree as long as their
// configuration does.
int32_t LinkPort() { return *static_cast<int32_t*>(StaticFieldNamed("AppConfig", "linkPort")); }


// The text must not be null; the callers test that first.
bool StartsWith(String* text, const char* prefix)
{
    const std::u16string_view t = ScriptRuntime::StringView(text);
    const std::u16string_view p = ScriptRuntime::StringView(ScriptRuntime::InternString(prefix));
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of reading too far: "ab" against the prefix "abc" compares "ab" with "abc" and
    // fails.
    return t.substr(0, p.size()) == p;
}

// A null text equals nothing, which lets Show and OnClose pass their arguments on untested.
bool Equals(String* text, const char* literal) { return text && ScriptRuntime::StringView(text) == ScriptRuntime::StringView(ScriptRuntime::InternString(literal)); }

// A popup without its host raises the script's null reference exception here, so callers can use
// the result without a test.
PopupHost* HostOf(PopupBase* popup)
{
    if (!popup->root) ScriptRuntime::ThrowNullReference();
    return popup->root;
}

// A null object gives a null component, so the result of a child search can be passed straight in.
// The cast is unchecked: klass has to be the script class that T stands for.
template <class T> T* ComponentIn(VororEngine::GameObject* go, ScriptRuntime::Class* klass)
{
    return go ? static_cast<T*>(go->GetComponent(VororEngine::TypeOf(klass))) : nullptr;
}

String* Localized(const char* key) { return Localization::Get(ScriptRuntime::InternString(key)); }

void ShowNoteKey(PopupBase* popup, const char* key)
{
    HostOf(popup)->ShowNotice(ScriptRuntime::InternString(""), Localized(key), true, nullptr);
}

OnlineClient* Client()
{
    OnlineClient* client = OnlineClient::get_Instance();
    if (!client) ScriptRuntime::ThrowNullReference();
    return client;
}

// The key goes through Localization::Get, so whatever a caller hands over, the error text of a
// failed join included, is treated as a key and not as finished wording.
void ShowOnlineMessage(PopupBase* popup, String* key)
{
    HostOf(popup)->ShowMessage(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey), Localization::Get(key), nullptr);
}

// The web API's answers: a result taking one object, a failure taking (code, text).
ScriptRuntime::DelegateObject* WebReply(ScriptRuntime::Object* target, ScriptRuntime::Class* klass, const char* method)
{
    // The generic action type is looked up by its full name, starting from the target's class.
    ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(klass, "System.Action`1[System.Object]");
    // The method is found by name and argument count: a reply handler must be registered with
    // exactly one argument, and a failure handler, below, with two.
    return ScriptRuntime::NewDelegate(action, target, ScriptRuntime::FindMethod(klass, method, 1));
}
ScriptRuntime::DelegateObject* WebFailure(ScriptRuntime::Object* target, ScriptRuntime::Class* klass, const char* method)
{
    return ScriptRuntime::NewDelegate(AppClassNamed("ApiErrorCallback"), target, ScriptRuntime::FindMethod(klass, method, 2));
}

String* AppKey() { return *static_cast<String**>(StaticFieldNamed("AppConfig", "appIdentifier")); }
// The web API calls here pass the version as decimal text, so a versionNumber of 120 goes out as
// "120".
String* ConfigNumber()
{
    return ScriptRuntime::NewString(std::to_string(*static_cast<int32_t*>(StaticFieldNamed("AppConfig", "versionNumber"))).c_str());
}

OnlineServerRecord* ServerRecord(ScriptRuntime::Object* reply) { return ServerRecordOfReply(reply); }

// Tries the reference the caller already holds, then the scene, then the app manager. The result
// can still be null when all three come up empty.
ScriptRuntime::Object* FindWebApi(ScriptRuntime::Object* current)
{
    if (current) return current;
    if (ScriptRuntime::Object* found = VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(s_WebApi))) return found;
    // The client lives on the app's object, which outlives the scene: its manager holds it.
    AppManager* manager = AppManager::get_Instance();
    return manager ? manager->webClient : nullptr;
}

// The connect attempt: start the client, let the link worker service the
// network for the wait, then look whether the link came up.
struct ConnectLocalRoutine : ScriptRuntime::IteratorObject
{
    // The popup whose code is tried; ConnectLocal sets it before the routine is first stepped.
    LinkLobbyPopup* lobby;

    // Each call runs one step chosen by state: 0 starts the client and yields a timed wait, 1
    // judges the result after that wait, and anything else means finished. Returning true asks to
    // be called again once current has elapsed.
    bool MoveNext()
    {
        LinkLobbyPopup* l = lobby;
        switch (state)
        {
        case 0:
        {
            if (!l->codeInput) ScriptRuntime::ThrowNullReference();
            // A decoded value of 0 stands for no usable code, so the client is not started and the
            // player is told that no host was found.
            const uint32_t number = LinkLobbyPopup::DecodeRoomCode(l->codeInput->get_text());
            if (number != 0 && LinkNative::EmuLinkStartClient(number, LinkPort()) != 0)
            {
                LinkNative::EmuLinkAttachConsole();
                // Idle service is on just for the length of the wait, because the lobby's Update
                // does not poll the link while a code is being entered. State 1 turns it off again
                // whether or not the link came up.
                LinkNative::EmuLinkSetIdleService(1);
                current = VororEngine::NewWaitForSeconds(kLobbyConnectWait);
                state = 1;
                return true;
            }
            ShowNoteKey(l, kLobbyNoHostKey);
            break;
        }
        case 1:
        {
            // The outcome is read before idle service stops, so the decision rests on the link as
            // it stood at the end of the wait.
            const bool connected = LinkNative::EmuLinkClientConnected() != 0;
            LinkNative::EmuLinkSetIdleService(0);
            if (connected)
            {
                l->CloseWith(ScriptRuntime::InternString(""));
                l->StartLinkedPlay();
            }
            else
            {
                // A client that did not connect in time is stopped, so it does not linger behind
                // the lobby and the player can try another code.
                LinkNative::EmuLinkStop();
                ShowNoteKey(l, kLobbyNotConnectedKey);
            }
            break;
        }
        default: return false;
        }
        // A refused code, a failed connection and a success all arrive here, so the indicator that
        // JoinLocal showed is hidden on each way out.
        SetObjectShown(l->busyIndicator, false);
        // Any further call now falls to the default case and returns false at once.
        state = -1;
        current = nullptr;
        return false;
    }
};
} // namespace

// A code's sign as typed, in the form the codes are written in: a
// full-width letter or digit (an East Asian keyboard's) as its compatibility
// form says (U+FF01-U+FF5E are the ASCII signs), and in capitals.
char16_t FoldedCodeSign(char16_t c)
{
    // Full-width signs lie in the same order as ASCII, so an offset is enough: U+FF21 is 0x20 past
    // U+FF01, and 0x20 past '!' (0x21) is 0x41, 'A'.
    if (c >= 0xFF01 && c <= 0xFF5E) c = char16_t(c - 0xFF01 + u'!');
    // This comes after the width fold so that a full-width small letter is changed twice: U+FF41
    // becomes 'a' and then 'A'.
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return c;
}

// Folds the sign first, then swaps look-alikes, then checks the alphabet. A typed 's' becomes 'S'
// and then '5'; a sign outside kOnlineCodeSigns, such as a separator, gives 0, which the callers
// take as refused.
char16_t MeantRoomCodeSign(char16_t c)
{
    // The server's codes hold none of these; each stands for the sign a person takes it for.
    static constexpr struct
    {
        char16_t typed, meant;
    } kLookAlikes[] = {{u'S', u'5'}, {u'Z', u'2'}, {u'B', u'8'}, {u'G', u'6'}, {u'V', u'U'}};
    c = FoldedCodeSign(c);
    // The loop runs on after a match, which is harmless because no replacement is itself in the
    // typed column: a sign changes at most once.
    for (const auto& l : kLookAlikes)
        if (c == l.typed) c = l.meant;
    return kOnlineCodeSigns.find(c) != std::u16string_view::npos ? c : u'\0';
}

// Refused signs are dropped without taking a place, and accepted ones beyond kOnlineCodeLength are
// ignored. Cleaning a text that is already clean gives the same text back, which Update relies on.
std::u16string MeantRoomCode(std::u16string_view typed)
{
    std::u16string meant;
    for (char16_t c : typed)
        if (const char16_t sign = MeantRoomCodeSign(c); sign != 0 && meant.size() < kOnlineCodeLength) meant += sign;
    return meant;
}

// The online code field's filter: each character as it is meant, or refused,
// before the field's limit counts it (so a code's separators take no place).
char16_t LinkLobbyPopup::FilterCodeSign(String*, int32_t, char16_t c) { return MeantRoomCodeSign(c); }
// The local link's field: the signs of a room code, folded as the online one folds them.
char16_t LinkLobbyPopup::FilterLinkCodeSign(String*, int32_t, char16_t c)
{
    // Unlike the online filter, this one swaps no look-alikes; a sign is either in the alphabet or
    // refused.
    c = FoldedCodeSign(c);
    // The test against 128 must come before the narrowing cast: U+0141 cut to one byte is 0x41 and
    // would otherwise pass for 'A'.
    return c < 128 && kRoomCodeAlphabet.find(char(c)) != std::string_view::npos ? c : u'\0';
}

uint32_t HostAddressValue(const char* address)
{
    in_addr a{};
    return address && inet_pton(AF_INET, address, &a) == 1 ? uint32_t(a.s_addr) : 0;
}

// ---- LinkNative ----------------------------------------------------------------------

int32_t LinkNative::EmuLinkStartServer(String* address, int32_t port) { return ::EmuLinkStartServer(Utf8(address).c_str(), port); }
// These methods share their names with the native functions they forward to. The leading ::
// selects the global function; without it each method would call itself.
int32_t LinkNative::EmuLinkServerHasPeer() { return ::EmuLinkServerHasPeer(); }
int32_t LinkNative::EmuLinkStartClient(uint32_t address, int32_t port) { return ::EmuLinkStartClient(address, port); }
void LinkNative::EmuLinkStop() { ::EmuLinkStop(); }
int32_t LinkNative::EmuLinkPollConnect() { return ::EmuLinkPollConnect(); }
int32_t LinkNative::EmuLinkClientConnected() { return ::EmuLinkClientConnected(); }
void LinkNative::EmuLinkSetIdleService(int32_t on) { ::EmuLinkSetIdleService(on); }
void LinkNative::EmuLinkAttachConsole() { ::EmuLinkAttachConsole(); }
// The UTF-8 copies are temporaries that die when the statement ends, so the pointers handed to the
// native side are good for the length of the call and must not be kept there.
void LinkNative::ShareScreenShot(String* imagePath, String* text) { ::ShareScreenShot(Utf8(imagePath).c_str(), Utf8(text).c_str()); }
void LinkNative::ShareText(String* text) { ::ShareText(Utf8(text).c_str()); }
void LinkNative::ShareUrlAndHashtag(String* address, String* text) { ::ShareUrlAndHashtag(Utf8(address).c_str(), Utf8(text).c_str()); }

// ---- LinkLobbyPopup --------------------------------------------------------------------

void LinkLobbyPopup::Constructor()
{
    phase = 2;
    // 2 is neither local (1) nor online (0), so a Cancel that comes before Show has chosen a role
    // does nothing.
    localLink = 2;
    PopupBase::Constructor();
}

// Qualified with the namespace because the member's own name hides the free function that does the
// encoding. The result is copied into a script string before the local text goes away.
String* LinkLobbyPopup::EncodeRoomCode(uint32_t value)
{
    const std::u16string code = Kavrim::EncodeRoomCode(value);
    return ScriptRuntime::NewStringUtf16(code.data(), code.size());
}

// A null code gives 0, the same value that ConnectLocalRoutine refuses.
uint32_t LinkLobbyPopup::DecodeRoomCode(String* code) { return code ? Kavrim::DecodeRoomCode(ScriptRuntime::StringView(code)) : 0; }

// Update throws without connectImage, so this has to run before the code phase starts; Show sees
// to that. A webApi that is already set is kept.
void LinkLobbyPopup::FindParts()
{
    Enter();
    if (!connectButton) ScriptRuntime::ThrowNullReference();
    connectImage = static_cast<VororEngine::UI::Image*>(connectButton->get_gameObject()->GetComponent(VororEngine::TypeOf(s_Image)));
    webApi = FindWebApi(webApi);
}

// The parameter is the whole message from the opener: two exact words for joining, and prefixes
// followed by data for rejoining and for the two kinds of host. A null or unknown parameter leaves
// phase and localLink as they were and just hides the indicator and renews the focus.
void LinkLobbyPopup::Show(String* parameter)
{
    PopupBase::Show(parameter);
    // Needed before the branches below, because it runs Enter and so fills s_Lobby, from which the
    // filter delegate is made.
    FindParts();
    String* joinLabel = Localization::Get(ScriptRuntime::InternString(kLobbyJoinLabelKey));
    const auto label = [&](String* text) {
        if (connectLabel) connectLabel->set_text(text);
    };
    const auto says = [&](const char* title, const char* prompt) {
        if (titleText) titleText->set_text(Localized(title));
        if (promptText) promptText->set_text(Localized(prompt));
    };
    const bool rejoin = parameter && StartsWith(parameter, kLobbyRejoinOnlinePrefix);
    if (Equals(parameter, kLobbyJoinLocal) || Equals(parameter, kLobbyJoinOnline) || rejoin)
    {
        phase = kLobbyEnteringCode;
        // A rejoin parameter does not equal the local word, so it lands on 0, online.
        localLink = Equals(parameter, kLobbyJoinLocal) ? 1 : 0;
        if (!codeInput) ScriptRuntime::ThrowNullReference();
        ScriptRuntime::Class* filter = ScriptRuntime::FindClassByTypeName(s_Lobby, "VororEngine.UI.InputField/CharacterFilter");
        // localLink must already be set here, since it picks the filter. Both filters are found by
        // name with three arguments, so their registered names and signatures have to stay in step
        // with this line.
        codeInput->set_onValidateInput(
            ScriptRuntime::NewDelegate(filter, this, ScriptRuntime::FindMethod(s_Lobby, localLink == 0 ? "FilterCodeSign" : "FilterLinkCodeSign", 3)));
        // What follows the prefix is the code: if the prefix were 7 bytes long, a 13-byte
        // parameter would leave its last 6. A plain join leaves the text empty, which also clears
        // an earlier entry from the field.
        const std::string code = rejoin ? Utf8(parameter).substr(std::char_traits<char>::length(kLobbyRejoinOnlinePrefix)) : std::string();
        codeInput->set_text(ScriptRuntime::NewString(code.c_str()));
        SetObjectShown(joinPanel, true);
        // A joining player has no code of its own to share.
        if (shareButton) SetObjectShown(shareButton, false);
        label(joinLabel);
        says(kLobbyJoinTitleKey, TextKey(kLobbyTypeCodeKey));
        // The play menu's Join of the last room: its code is known, and the
        // one press that opened the lobby joins.
        if (rejoin && !code.empty()) return JoinOnline();
    }
    else if (parameter && StartsWith(parameter, kLobbyLocalHostPrefix))
    {
        phase = kLobbyHosting;
        localLink = 1;
        const std::string digits = Utf8(parameter).substr(std::char_traits<char>::length(kLobbyLocalHostPrefix));
        // The host address as the mode popup wrote it: unsigned decimal.
        uint32_t host = 0;
        // Accepts plain digits within 32 bits. "16777343" is read as that number; "16777343x"
        // stops before the end, and "4294967296" is out of range, so both throw, as do a sign, a
        // leading space and an empty text.
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), host);
        if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size())
            ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
        if (!codeText) ScriptRuntime::ThrowNullReference();
        // The number becomes the short code that the guest types; on the guest's side
        // DecodeRoomCode turns it back into the address for EmuLinkStartClient.
        codeText->set_text(EncodeRoomCode(host));
        SetObjectShown(joinPanel, false);
        label(joinLabel);
        says(kLobbyHostTitleKey, kLobbyGiveCodeKey);
    }
    else if (parameter && StartsWith(parameter, kLobbyOnlineHostPrefix))
    {
        phase = kLobbyHosting;
        localLink = 0;
        // An online room's code is shown just as it came, with no decoding, because the server and
        // not this machine gives it its meaning.
        const std::string id = Utf8(parameter).substr(std::char_traits<char>::length(kLobbyOnlineHostPrefix));
        if (!codeText) ScriptRuntime::ThrowNullReference();
        codeText->set_text(ScriptRuntime::NewString(id.c_str()));
        // From here this popup hears the room's events; PlayModeSelectPopup drops its own handler
        // once the lobby has been opened.
        RegisterOnline();
        SetObjectShown(joinPanel, true);
        // The join panel carries the waiting button here; a host has no code to type.
        if (codeInput) SetObjectShown(codeInput->get_gameObject(), false);
        label(Localization::Get(ScriptRuntime::InternString(kLobbyWaitingLabelKey)));
        says(kLobbyHostTitleKey, kLobbyGiveCodeKey);
    }
    // A rejoin with a known code has already returned above, so this does not hide the indicator
    // that JoinOnline may just have shown for its request.
    SetObjectShown(busyIndicator, false);
    // The focus was given as the popup came up, before its parts for this
    // phase showed: given again, a Join starts in its code's field.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->SetActivePanel(get_gameObject());
}

// Governs the connect button and nothing else; JoinLocal and AskToJoin make their own check for an
// empty code. "ABC" is too short for a local link, which needs four signs, while an online code is
// let through from its first sign and judged by the server.
bool LinkLobbyPopup::CodeAcceptable()
{
    if (!codeInput) ScriptRuntime::ThrowNullReference();
    String* code = codeInput->get_text();
    const int32_t length = code ? ScriptRuntime::GetStringLength(code) : 0;
    return localLink == 1 ? length > 3 : length >= 1;
}

// Serves two phases and is idle in the others: as host it waits for a peer on the link, and while
// a code is entered it tidies the text and keeps the connect button in step with it.
void LinkLobbyPopup::Update()
{
    if (phase == kLobbyHosting)
    {
        LinkNative::EmuLinkPollConnect();
        if (LinkNative::EmuLinkServerHasPeer() != 0)
        {
            // Set before closing, because OnClose may cancel while the phase is anything but
            // connected, and that would stop the link that has just come up. It also keeps this
            // branch from running again on the next update.
            phase = kLobbyConnected;
            CloseWith(ScriptRuntime::InternString(""));
            LinkNative::EmuLinkAttachConsole();
            StartLinkedPlay();
        }
    }
    else if (phase == kLobbyEnteringCode)
    {
        // Escape while the code is typed (the field takes the keys then) is
        // the lobby's back, as it is once the field has let go.
        const bool editing = codeInput && codeInput->get_isEditing();
        // True just on the update where editing has ended and ended by cancelling; leaving the
        // field by confirming does not count.
        const bool cancelled = codeWasEditing && !editing && codeInput->Session().cancelled;
        // Stored before the return below, so one press of Escape leads to one Back.
        codeWasEditing = editing;
        if (cancelled) return Back();
        // An online code as it is meant: its letters in upper case, each look-alike the sign it stands for.
        if (localLink == 0 && codeInput)
            if (String* typed = codeInput->get_text())
            {
                const std::u16string meant = MeantRoomCode(ScriptRuntime::StringView(typed));
                // Written back only when something changed. Because a cleaned code cleans to
                // itself, the field settles after one write and is not set again on each update.
                if (meant != ScriptRuntime::StringView(typed)) codeInput->set_text(ScriptRuntime::NewStringUtf16(meant.data(), meant.size()));
            }
        const bool acceptable = CodeAcceptable();
        if (!connectImage || !connectButton) ScriptRuntime::ThrowNullReference();
        // The look and the interactable state follow the same test, so a button that cannot be
        // pressed also appears disabled.
        connectImage->set_baseMaterial(acceptable ? nullptr : disabledMaterial);
        connectButton->set_interactable(acceptable);
    }
}

// Both ends of a local link come through here, the host from Update and the guest from
// ConnectLocalRoutine. The play mode is set before the game starts, so that the start already
// finds it.
void LinkLobbyPopup::StartLinkedPlay()
{
    PopupHost* host = HostOf(this);
    host->set_PlayMode(kPlayLocalLink);
    StartOnlineGame(host);
}

void LinkLobbyPopup::JoinLocal()
{
    Enter();
    if (!codeInput) ScriptRuntime::ThrowNullReference();
    String* code = codeInput->get_text();
    if (!code || ScriptRuntime::GetStringLength(code) == 0) return;
    SetObjectShown(busyIndicator, true);
    // The routine hides the indicator again when it ends, so nothing after this line has to.
    StartCoroutine(ConnectLocal());
}

// Builds the routine without running any of it; its first step comes through StartCoroutine, by
// which time lobby must be set.
ScriptRuntime::Object* LinkLobbyPopup::ConnectLocal()
{
    Enter();
    auto* routine = static_cast<ConnectLocalRoutine*>(ScriptRuntime::NewObject(s_Connect));
    routine->lobby = this;
    return routine;
}

void LinkLobbyPopup::JoinOnline() { AskToJoin("JoinRoom"); }

// The text argument is unused. It is there because AskToPlayHere binds this method to an action
// that takes one string.
void LinkLobbyPopup::TakeOver(String*) { AskToJoin("TakeOverRoom"); }

// Sign-in can finish after the popup is gone, hence the Alive test. A declined sign-in leaves the
// lobby as it stands, with the code still in its field.
void LinkLobbyPopup::OnSignedInToJoin(bool signedIn)
{
    if (signedIn && Alive(this)) JoinOnline();
}

// request is the name of the web API method to call; joining and taking over differ in nothing
// else. The answer comes later, to OnJoinReply or OnJoinFailed, and the indicator stays up until
// then.
void LinkLobbyPopup::AskToJoin(const char* request)
{
    Enter();
    if (!codeInput) ScriptRuntime::ThrowNullReference();
    String* code = codeInput->get_text();
    if (!code || ScriptRuntime::GetStringLength(code) == 0) return;
    // A home that never signed in signs in first, then joins.
    if (GameServicesManager::SignInFirst(this, "OnSignedInToJoin")) return;
    SetObjectShown(busyIndicator, true);
    // In the room, the joining player waits for the host as the host waits for it.
    if (connectLabel) connectLabel->set_text(Localized(kLobbyWaitingLabelKey));
    webApi = FindWebApi(webApi);
    CallNamed<void>(webApi, request, AppKey(), ConfigNumber(), code, WebReply(this, s_Lobby, "OnJoinReply"), WebFailure(this, s_Lobby, "OnJoinFailed"));
}

// Only 0 goes online; every other value takes the local path.
void LinkLobbyPopup::Connect()
{
    if (localLink == 0) return JoinOnline();
    JoinLocal();
}

// Both callbacks are looked up on the target's own class, so any registered class can ask: lives
// must take one argument and gone two. With no web API or no target it returns quietly and neither
// callback is called, so a caller must not wait for one without end.
void AskOnlineRoomStatus(ScriptRuntime::Object* target, String* code, const char* lives, const char* gone)
{
    Enter();
    ScriptRuntime::Object* webApi = FindWebApi(nullptr);
    if (!webApi || !target) return;
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(target);
    CallNamed<void>(webApi, "RoomStatus", AppKey(), ConfigNumber(), code, WebReply(target, klass, lives), WebFailure(target, klass, gone));
}

// Makes a new delegate on each call. Cancel passes a fresh one to UnregisterHandler, so handlers
// have to be matched by target and method rather than by object identity.
ScriptRuntime::DelegateObject* LinkLobbyPopup::OnlineHandler()
{
    Enter();
    return ScriptRuntime::NewDelegate(s_EventHandler, this, ScriptRuntime::FindMethod(s_Lobby, "OnOnlineEvent", 2));
}

void LinkLobbyPopup::RegisterOnline()
{
    Client()->RegisterHandler(OnlineHandler(), OnlineEventIds(kLobbyOnlineIds, int32_t(std::size(kLobbyOnlineIds))));
}

// The handler is registered before the reply is dispatched, so that events raised by the dispatch
// already find this lobby listening.
void LinkLobbyPopup::OnJoinReply(ScriptRuntime::Object* reply)
{
    RegisterOnline();
    Client()->DispatchReply(ServerRecord(reply));
}

// Null means the code has no wording of its own; the caller then keeps the error it was given.
const char* JoinRefusalKey(int32_t code)
{
    // Each in its own words: a room that ended (its host left for good) or
    // expired, a code no game has, a full game.
    if (code == kLobbyRoomGoneCode) return TextKey(kLobbyRoomGoneKey);
    if (code == kLobbyRoomUnknownCode) return TextKey(kLobbyNoSuchCodeKey);
    if (code == kLobbyRoomFullCode) return TextKey(kSessionFullKey);
    return nullptr;
}

// The cancel choice has no callback, so declining changes nothing. Confirming calls playHere on
// the target, which must be a registered method with one string argument.
void AskToPlayHere(PopupHost* host, ScriptRuntime::Object* target, const char* playHere)
{
    if (!host || !target) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(target);
    ScriptRuntime::Class* textAction = ScriptRuntime::FindClassByTypeName(klass, "System.Action`1[System.String]");
    host->ShowDialog(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey), Localized(kTakeOverMessageKey), Localized(kTakeOverCancelKey),
                     Localized(kTakeOverKey), nullptr, ScriptRuntime::NewDelegate(textAction, target, ScriptRuntime::FindMethod(klass, playHere, 1)), false,
                     true, nullptr);
}

// root and busyIndicator are still read after CloseWith, so this relies on the popup object
// outliving the request to close it.
void LinkLobbyPopup::OnJoinFailed(int32_t code, String* error)
{
    CloseWith(ScriptRuntime::InternString(""));
    // A room that ended or expired is no one's to come back to: no longer offered.
    if (code == kLobbyRoomGoneCode)
    {
        VororEngine::DebugApi::Log(ScriptRuntime::InternString(kLobbyRoomGoneLog));
        ForgetOnlineRoom();
    }
    // A known refusal code takes precedence over the error that came with it; the general error
    // key is used only when neither gives a text.
    if (const char* key = JoinRefusalKey(code)) error = ScriptRuntime::InternString(key);
    ShowOnlineMessage(this, error ? error : ScriptRuntime::InternString(kOnlineErrorKey));
    SetObjectShown(busyIndicator, false);
}

void LinkLobbyPopup::OnOnlineEvent(int32_t id, ScriptRuntime::Object* data)
{
    // Event 0 just shows that work is under way and never reaches HandleLobbyEvent.
    if (id == 0)
    {
        SetObjectShown(busyIndicator, true);
        return;
    }
    const LobbyEventResult r = HandleLobbyEvent(id, data, OnlineHandler(), HostOf(this));
    switch (r.outcome)
    {
    case LobbyOutcome::kFailed:
        // A connection that failed or was lost, or a room that ended, closes
        // the lobby; a refusal leaves it open.
        if (id == 2 || id == 3 || id == 6) CloseWith(ScriptRuntime::InternString(""));
        // After a refusal the lobby stays open for another try, so the indicator goes and the
        // label that AskToJoin changed to waiting goes back to joining.
        SetObjectShown(busyIndicator, false);
        if (phase == kLobbyEnteringCode && connectLabel) connectLabel->set_text(Localized(kLobbyJoinLabelKey));
        // This player is in the game on another machine: it plays here only
        // when asked, and staying as it is comes first.
        if (Equals(r.key, kOtherMachineKey))
        {
            AskToPlayHere(HostOf(this), this, "TakeOver");
            return;
        }
        ShowOnlineMessage(this, r.key);
        return;
    case LobbyOutcome::kPlay:
        // Marked as connected first, so that closing the lobby during the start of the game does
        // not make OnClose give up the room.
        phase = kLobbyConnected;
        StartOnlineGame(HostOf(this));
        return;
    case LobbyOutcome::kNone: return;
    }
}

// Undoes whatever the lobby has under way, by the kind of link. For an online room the handler
// goes first, so that events caused by leaving no longer reach this popup.
void LinkLobbyPopup::Cancel()
{
    if (localLink == 1)
        LinkNative::EmuLinkStop();
    else if (localLink == 0)
    {
        OnlineClient* client = Client();
        client->UnregisterHandler(OnlineHandler());
        // Backing out of a room gives it up: a friend who comes with its code
        // is told the game ended rather than waiting for this player.
        if (client->SocketClient->get_State() == kSocketConnected)
            client->LeaveSession();
        else
            client->ResetSession(false);
    }
}

// Calls Cancel itself, since OnClose does so only for a close whose result is kBackReason.
void LinkLobbyPopup::Back()
{
    Cancel();
    Popups::Close(this, ScriptRuntime::InternString(""));
}

void LinkLobbyPopup::OnClose(String* result)
{
    // Covers a close that did not pass through Back. Once connected, the link or room must outlast
    // the lobby, so nothing is cancelled.
    if (Equals(result, kBackReason) && phase != kLobbyConnected) Cancel();
    PopupBase::OnClose(result);
}

void LinkLobbyPopup::ShareRoomCode()
{
    if (!codeText) ScriptRuntime::ThrowNullReference();
    // The invitation with the code (an online one as its join link), on the clipboard; the person is told so.
    SocialManager::ShareText(ShareInfo::InvitationFor(codeText->get_text(), localLink == 0));
}

// The value is stored before the callback runs, so a callback that looks at the popup finds it
// already there.
void LinkLobbyPopup::SetResult(ScriptRuntime::Object* value)
{
    result = value;
    if (onResult) ScriptRuntime::CallDelegate<void, ScriptRuntime::Object*>(onResult, value);
}

// Closes without calling Cancel, which is what the paths that go on to play need: their link has
// to stay up.
void LinkLobbyPopup::CloseWith(String* value) { Popups::Close(this, value); }

// ---- PlayModeSelectPopup -----------------------------------------------------------------

void PlayModeSelectPopup::Constructor()
{
    // Until Show runs this is neither 0 nor 1, and both Host and QuickMatch return without
    // starting anything.
    localLink = 2;
    PopupBase::Constructor();
}

void PlayModeSelectPopup::Show(String* parameter)
{
    PopupBase::Show(parameter);
    // Every parameter other than the online word selects the local link, null included.
    localLink = Equals(parameter, kModeSelectOnline) ? 0 : 1;
    ToggleExtras();
}

// Dresses the buttons from the list that belongs to the current mode. An entry whose name matches
// no button is skipped, and so is a button's icon or label that is not there, so a list may hold
// entries that a given layout does not use.
void PlayModeSelectPopup::RefreshButtons()
{
    Enter();
    ScriptRuntime::ListObject* skins = localLink == 0 ? onlineButtons : localButtons;
    for (int32_t i = 0; i < ScriptRuntime::ListCount(skins); ++i)
    {
        auto* skin = *static_cast<ModeButtonSkin**>(ScriptRuntime::ListElementAddress(skins, i));
        if (!skin || !skin->buttonName) continue;
        // The online panel is searched first, so when the same name occurs both there and
        // elsewhere in the popup, the panel's button gets the skin.
        VororEngine::GameObject* button = onlineExtras ? SceneUtils::VisitChildren(onlineExtras, skin->buttonName) : nullptr;
        if (!button) button = SceneUtils::VisitChildren(get_gameObject(), skin->buttonName);
        if (!button) continue;
        if (auto* image = ComponentIn<VororEngine::UI::Image>(button, s_Image)) image->set_sprite(skin->sprite);
        VororEngine::GameObject* icon = SceneUtils::FindChild(button, ScriptRuntime::InternString(kModeButtonIconName));
        if (auto* image = ComponentIn<VororEngine::UI::Image>(icon, s_Image)) image->set_sprite(skin->secondSprite);
        VororEngine::GameObject* label = SceneUtils::FindChild(button, ScriptRuntime::InternString(kModeButtonLabelName));
        if (auto* text = ComponentIn<VororEngine::UI::Text>(label, s_Text)) text->set_text(Localization::Get(skin->labelKey));
    }
}

// Show calls this after setting localLink, which decides both whether the panel is visible and
// which list of skins applies.
void PlayModeSelectPopup::ToggleExtras()
{
    if (onlineExtras) SetObjectShown(onlineExtras, localLink == 0);
    RefreshButtons();
}

void PlayModeSelectPopup::ShowModeInfo()
{
    if (!root) ScriptRuntime::ThrowNullReference();
    std::string help = kModeInfoOpen;
    // The localized text is set between a fixed opening and closing part, so a translation holds
    // just the wording.
    help.append(Utf8(Localized(localLink == 0 ? kModeInfoOnlineKey : kModeInfoLocalKey))).append(kModeInfoClose);
    root->ShowMessage(ScriptRuntime::InternString(""), Localized(kModeInfoTitleKey), ScriptRuntime::NewString(help.c_str()), nullptr);
}

// Asks the menu screen through a getter found by name at run time. No host, no screen or a screen
// without that getter all count as not busy, so a press is then let through.
bool PlayModeSelectPopup::ScreenBusy()
{
    ScriptRuntime::Object* screen = root ? root->get_MenuScreen() : nullptr;
    if (!screen) return false;
    const ScriptRuntime::Method* busy = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(screen), kScreenBusyGetter, 0);
    return busy && ScriptRuntime::CallDirect<bool>(busy, screen);
}

void PlayModeSelectPopup::ScheduleFollowUp()
{
    Enter();
    // On the hub: the lobby the press opened has hidden this popup, whose own
    // coroutines would not start.
    VororEngine::ScriptBehaviour* runner = Alive(root) ? static_cast<VororEngine::ScriptBehaviour*>(root) : this;
    UIManager::RunAfterDelay(runner, ScriptRuntime::NewDelegate(s_Action, this, ScriptRuntime::FindMethod(s_ModeSelect, "FollowUp", 0)),
                             kLobbyFollowUpSeconds);
}

// Gives null when the host has no factory. The parameter is the text that the lobby's Show takes
// apart.
PopupBase* PlayModeSelectPopup::OpenLobby(String* parameter)
{
    if (!root) ScriptRuntime::ThrowNullReference();
    PopupSpawner* factory = root->GetFactory();
    return factory ? factory->CreateFrom(lobbyPrefab, parameter) : nullptr;
}

// Goes through Host again from the top, so the busy test is repeated for the moment at which
// sign-in finished.
void PlayModeSelectPopup::OnSignedInToHost(bool signedIn)
{
    if (signedIn && Alive(this)) Host();
}

void PlayModeSelectPopup::OnSignedInToMatch(bool signedIn)
{
    if (signedIn && Alive(this)) QuickMatch();
}

// Online it sends a request, and the lobby opens later from OnReply; locally it starts the server
// and opens the lobby at once.
void PlayModeSelectPopup::Host()
{
    if (ScreenBusy()) return;
    if (localLink == 0)
    {
        // A home that never signed in signs in first, then hosts.
        if (GameServicesManager::SignInFirst(this, "OnSignedInToHost")) return;
        Enter();
        SetObjectShown(busyIndicator, true);
        FindParts();
        CallNamed<void>(webApi, "CreateRoom", AppKey(), ConfigNumber(), WebReply(this, s_ModeSelect, "OnFirstRequestDone"),
                        WebFailure(this, s_ModeSelect, "OnFirstRequestFailed"));
        // Scheduled as soon as the request is sent, without waiting for its answer.
        ScheduleFollowUp();
        return;
    }
    if (localLink != 1) return;
    String* address = VororEngine::Network::get_player().get_ipAddress();
    const std::string text = Utf8(address);
    const uint32_t host = LinkNative::EmuLinkStartServer(address, LinkPort()) != 0 ? HostAddressValue(text.c_str()) : 0;
    if (host == 0)
    {
        // No code reaches a host that does not listen (its port held by
        // another program, say): said, and Host stays here to try again.
        LinkNative::EmuLinkStop();
        ShowNoteKey(this, kLobbyHostFailedKey);
    }
    else
        OpenLobby(ScriptRuntime::NewString((std::string(kLobbyLocalHostPrefix) + std::to_string(host)).c_str()));
    // Runs after a failed start as well as after the lobby has opened.
    ScheduleFollowUp();
}

// No sign-in is asked for here; for an online room the lobby does that once a code is sent.
void PlayModeSelectPopup::Join()
{
    if (ScreenBusy()) return;
    OpenLobby(ScriptRuntime::InternString(localLink == 1 ? kLobbyJoinLocal : kLobbyJoinOnline));
    ScheduleFollowUp();
}

void PlayModeSelectPopup::StopLink() { LinkNative::EmuLinkStop(); }

void PlayModeSelectPopup::FindParts() { webApi = FindWebApi(webApi); }

// Works only in online mode. It leaves firstPathPending alone, and that is how OnReply tells a
// matched room from a hosted one.
void PlayModeSelectPopup::QuickMatch()
{
    if (localLink != 0) return;
    if (GameServicesManager::SignInFirst(this, "OnSignedInToMatch")) return;
    Enter();
    SetObjectShown(busyIndicator, true);
    FindParts();
    CallNamed<void>(webApi, "MatchRoom", AppKey(), ConfigNumber(), WebReply(this, s_ModeSelect, "OnSecondRequestDone"),
                    WebFailure(this, s_ModeSelect, "OnSecondRequestFailed"));
}

// Like the lobby's handler, a new delegate on each call, so adding and removing depend on target
// and method being the same.
ScriptRuntime::DelegateObject* PlayModeSelectPopup::OnlineHandler()
{
    Enter();
    return ScriptRuntime::NewDelegate(s_EventHandler, this, ScriptRuntime::FindMethod(s_ModeSelect, "OnReply", 2));
}

// Shared by hosting and matching, which differ in the event ids they listen for. Registration
// comes before the dispatch, so that events raised by it are heard.
void PlayModeSelectPopup::RequestDone(ScriptRuntime::Object* reply, const int32_t* ids, int32_t count)
{
    OnlineClient* client = Client();
    client->RegisterHandler(OnlineHandler(), OnlineEventIds(ids, count));
    client->DispatchReply(ServerRecord(reply));
}

void PlayModeSelectPopup::OnFirstRequestDone(ScriptRuntime::Object* reply)
{
    // Set before the dispatch, because an answer handled within it would already read the flag in
    // OnReply.
    firstPathPending = true;
    RequestDone(reply, kHostReplyIds, int32_t(std::size(kHostReplyIds)));
}

void PlayModeSelectPopup::OnSecondRequestDone(ScriptRuntime::Object* reply)
{
    RequestDone(reply, kMatchRequestReplyIds, int32_t(std::size(kMatchRequestReplyIds)));
}

// The key is looked up as a localization key, with the general online error standing in for null.
void PlayModeSelectPopup::RequestFailed(String* key)
{
    if (!root) ScriptRuntime::ThrowNullReference();
    root->ShowMessage(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey),
                      Localization::Get(key ? key : ScriptRuntime::InternString(kOnlineErrorKey)), nullptr);
    SetObjectShown(busyIndicator, false);
}

void PlayModeSelectPopup::OnFirstRequestFailed(int32_t, String* key)
{
    RequestFailed(key);
    // Cleared so that a later quick match is not opened with the prefab meant for hosting.
    firstPathPending = false;
}

void PlayModeSelectPopup::OnSecondRequestFailed(int32_t, String* key) { RequestFailed(key); }

void PlayModeSelectPopup::OnReply(int32_t id, ScriptRuntime::Object* reply)
{
    if (id == 4)
    {
        SetObjectShown(busyIndicator, false);
        // A checked cast to the class registered for this reply's key, so a reply of another type
        // is not read as if it had this layout.
        auto* accepted = static_cast<NetReply0*>(ScriptRuntime::CastClass(reply, NetClassForKey(NetReply0::kKey)));
        // The flag picks the prefab and is then reset at once, so it counts for one reply.
        VororEngine::Component* prefab = firstPathPending ? lobbyPrefab : secondCodePopupPrefab;
        firstPathPending = false;
        // The prefix leads the popup's Show into its online host branch, which displays the rest
        // as the code. A null reply leaves the code part empty.
        const std::string options = std::string(kLobbyOnlineHostPrefix) + Utf8(accepted ? accepted->field4 : nullptr);
        // The code popup registers its own handler as it opens; this one goes after.
        if (!root) ScriptRuntime::ThrowNullReference();
        if (PopupSpawner* factory = root->GetFactory()) factory->CreateFrom(prefab, ScriptRuntime::NewString(options.c_str()));
        Client()->UnregisterHandler(OnlineHandler());
        return;
    }
    // Other ids share their handling with the lobby; the outcome says whether to show a message,
    // start the game or do nothing.
    const LobbyEventResult r = HandleLobbyEvent(id, reply, OnlineHandler(), root);
    switch (r.outcome)
    {
    case LobbyOutcome::kFailed:
        SetObjectShown(busyIndicator, false);
        if (!root) ScriptRuntime::ThrowNullReference();
        root->ShowMessage(ScriptRuntime::InternString(""), OnlineText(kOnlineTitleKey), Localization::Get(r.key), nullptr);
        return;
    case LobbyOutcome::kPlay:
        SetObjectShown(busyIndicator, false);
        StartOnlineGame(root);
        return;
    case LobbyOutcome::kNone: return;
    }
}

// Makes these classes known to the script runtime. The strings are the names by which delegates
// and requests find their methods, so renaming one here means changing its FindMethod, WebReply,
// WebFailure or SignInFirst use above as well.
void DefineLinkLobby(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    using N = LinkNative;
    m.DefineClass<N>(kAppNamespace, "LinkNative")
        .Method<&N::EmuLinkStartServer>("EmuLinkStartServer", {"address", "port"})
        .Method<&N::EmuLinkServerHasPeer>("EmuLinkServerHasPeer")
        .Method<&N::EmuLinkStartClient>("EmuLinkStartClient", {"address", "port"})
        .Method<&N::EmuLinkStop>("EmuLinkStop")
        .Method<&N::EmuLinkPollConnect>("EmuLinkPollConnect")
        .Method<&N::EmuLinkClientConnected>("EmuLinkClientConnected")
        .Method<&N::EmuLinkSetIdleService>("EmuLinkSetIdleService", {"on"})
        .Method<&N::EmuLinkAttachConsole>("EmuLinkAttachConsole")
        .Method<&N::ShareScreenShot>("ShareScreenShot", {"imagePath", "text"})
        .Method<&N::ShareText>("ShareText", {"text"})
        .Method<&N::ShareUrlAndHashtag>("ShareUrlAndHashtag", {"address", "text"});

    using L = LinkLobbyPopup;
    // Show and OnClose are marked as overrides, so calls made through PopupBase reach this class.
    // codeWasEditing is kept out of serialization, being the state of one update and not a
    // setting.
    ScriptRuntime::Class* lobby = m.DefineClass<L>(kAppNamespace, "LinkLobbyPopup")
                                      .Parent<PopupBase>()
                                      .Field("phase", &L::phase, kFieldPrivate)
                                      .Field("codeWasEditing", &L::codeWasEditing, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
                                      .Field("localLink", &L::localLink, kFieldPrivate)
                                      .Field("onClosed", &L::onClosed, "System.Action", kFieldPrivate)
                                      .Field("onResult", &L::onResult, "System.Action`1[System.Object]", kFieldPrivate)
                                      .Field("result", &L::result, kFieldPrivate)
                                      .Field("webApi", &L::webApi)
                                      .Field("codeText", &L::codeText, "VororEngine.UI.Text")
                                      .Field("codeInput", &L::codeInput, "VororEngine.UI.InputField")
                                      .Field("connectButton", &L::connectButton, "VororEngine.UI.Button")
                                      .Field("joinPanel", &L::joinPanel)
                                      .Field("connectImage", &L::connectImage, "VororEngine.UI.Image", kFieldPrivate)
                                      .Field("busyIndicator", &L::busyIndicator)
                                      .Field("disabledMaterial", &L::disabledMaterial, "VororEngine.Material")
                                      .Field("connectLabel", &L::connectLabel, "VororEngine.UI.Text")
                                      .Field("titleText", &L::titleText, "VororEngine.UI.Text")
                                      .Field("promptText", &L::promptText, "VororEngine.UI.Text")
                                      .Field("shareButton", &L::shareButton)
                                      .Method<&L::Constructor>(".ctor")
                                      .Method<&L::FindParts>("FindParts")
                                      .Method<&L::Show>("Show", {"parameter"}).Override()
                                      .Method<&L::Update>("Update")
                                      .Method<&L::JoinLocal>("JoinLocal")
                                      .Method<&L::JoinOnline>("JoinOnline")
                                      .Method<&L::OnSignedInToJoin>("OnSignedInToJoin", {"signedIn"})
                                      .Method<&L::OnJoinReply>("OnJoinReply", {"reply"})
                                      .Method<&L::OnJoinFailed>("OnJoinFailed", {"code", "error"})
                                      .Method<&L::OnOnlineEvent>("OnOnlineEvent", {"id", "data"})
                                      .Method<&L::Connect>("Connect")
                                      .Method<&L::TakeOver>("TakeOver", {"result"})
                                      .Method<&L::FilterCodeSign>("FilterCodeSign", {"text", "index", "c"})
                                      .Method<&L::FilterLinkCodeSign>("FilterLinkCodeSign", {"text", "index", "c"})
                                      .Method<&L::OnClose>("OnClose", {"result"}).Override()
                                      .Method<&L::Cancel>("Cancel")
                                      .Method<&L::Back>("Back")
                                      .Method<&L::ShareRoomCode>("ShareRoomCode")
                                      .Method<&L::SetResult>("SetResult", {"value"})
                                      .Method<&L::CloseWith>("CloseWith", {"value"})
                                      .Method<&L::ConnectLocal>("ConnectLocal")
                                      .Method<&L::CodeAcceptable>("CodeAcceptable")
                                      .Method<&L::StartLinkedPlay>("StartLinkedPlay")
                                      .Method<&L::EncodeRoomCode>("EncodeRoomCode", {"value"})
                                      .Method<&L::DecodeRoomCode>("DecodeRoomCode", {"code"})
                                      .Get();
    // Has to follow the definition above, since it refers to the lobby class and to its
    // ConnectLocal method by name.
    VororEngine::DeclareEnumeratorMethod(lobby, "ConnectLocal");
    // Nesting under the lobby yields the name LinkLobbyPopup/ConnectLocalRoutine, which kClasses
    // uses to find the class that ConnectLocal creates.
    m.DefineClass<ConnectLocalRoutine>("", "ConnectLocalRoutine")
        .NestedIn(lobby)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("lobby", &ConnectLocalRoutine::lobby, "LinkLobbyPopup")
        .Method<&ConnectLocalRoutine::MoveNext>("MoveNext")
        .Override();

    using K = ModeButtonSkin;
    // One button's look: the name it is found by, its two sprites and its label's key.
    // PlayModeSelectPopup holds two lists of these.
    m.DefineClass<K>(kAppNamespace, "ModeButtonSkin")
        .Attribute("System.SerializableAttribute")
        .Field("buttonName", &K::buttonName)
        .Field("sprite", &K::sprite, "VororEngine.Sprite")
        .Field("secondSprite", &K::secondSprite, "VororEngine.Sprite")
        .Field("labelKey", &K::labelKey);

    using P = PlayModeSelectPopup;
    // The element name in this type must match the class registered just above.
    const char* skins = "System.Collections.Generic.List`1[ModeButtonSkin]";
    m.DefineClass<P>(kAppNamespace, "PlayModeSelectPopup")
        .Parent<PopupBase>()
        .Field("localLink", &P::localLink, kFieldPrivate)
        .Field("onlineExtras", &P::onlineExtras)
        .Field("localButtons", &P::localButtons, skins)
        .Field("onlineButtons", &P::onlineButtons, skins)
        .Field("lobbyPrefab", &P::lobbyPrefab, "VororEngine.Component")
        .Field("webApi", &P::webApi)
        .Field("busyIndicator", &P::busyIndicator)
        .Field("secondCodePopupPrefab", &P::secondCodePopupPrefab, "VororEngine.Component")
        .Field("firstPathPending", &P::firstPathPending, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Show>("Show", {"parameter"}).Override()
        .Method<&P::RefreshButtons>("RefreshButtons")
        .Method<&P::ToggleExtras>("ToggleExtras")
        .Method<&P::ShowModeInfo>("ShowModeInfo")
        .Method<&P::Host>("Host")
        .Method<&P::OnSignedInToHost>("OnSignedInToHost", {"signedIn"})
        .Method<&P::OnSignedInToMatch>("OnSignedInToMatch", {"signedIn"})
        .Method<&P::Join>("Join")
        .Method<&P::ScreenBusy>("ScreenBusy")
        .Method<&P::FollowUp>("FollowUp")
        .Method<&P::ScheduleFollowUp>("ScheduleFollowUp")
        .Method<&P::StopLink>("StopLink")
        .Method<&P::FindParts>("FindParts")
        .Method<&P::QuickMatch>("QuickMatch")
        .Method<&P::OnFirstRequestDone>("OnFirstRequestDone", {"reply"})
        .Method<&P::OnSecondRequestDone>("OnSecondRequestDone", {"reply"})
        .Method<&P::OnFirstRequestFailed>("OnFirstRequestFailed", {"code", "key"})
        .Method<&P::OnSecondRequestFailed>("OnSecondRequestFailed", {"code", "key"})
        .Method<&P::OnReply>("OnReply", {"id", "reply"})
        .Method<&P::OpenLobby>("OpenLobby", {"parameter"});
    // Registered after its parent, PlayModeSelectPopup. It adds a constructor of its own and takes
    // the rest of its script methods from that parent.
    m.DefineClass<OnlineLobbyPopup>(kAppNamespace, "OnlineLobbyPopup")
        .Parent<P>()
        .Method<&OnlineLobbyPopup::ConstructOnline>(".ctor");
}
} // namespace Kavrim
