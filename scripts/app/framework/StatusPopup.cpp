/*
 * Shows one of four status messages, handed over as JSON text, and reports the person's choice
 * through stored callbacks. SetMode, ShowText and ShowLost each produce such a text and pass it to
 * the virtual Open, which parses it, sets the state, words and buttons, and may start a countdown.
 * While the countdown is on, each Update redraws the remaining seconds and at the end closes the
 * popup. The two result callbacks are cleared before they are called, whereas the action callback
 * stays and is held back by a pause between presses.
 */
#include "scripts/app/framework/StatusPopup.h"

#include <cctype>
#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PageFlow.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/frontend/RoomCode.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/framework/ShareInfo.h"
#include "scripts/app/services/SocialManager.h"
#include "shims/ServiceLayer/SocialKit.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/widgets/Toggles.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The countdown's place in a message, its size and the invitation code's place.
constexpr int32_t kCountdownSize = 52;
constexpr const char* kCountdownOpen = "\n<size=";
constexpr const char* kCountdownClose = ">{0}</size>\n";
constexpr const char* kCodeOpen = "\n<size=";
// The code takes place 1 and the seconds place 0, so the code can be filled in once while the
// seconds stay open for each redraw.
constexpr const char* kCodeClose = ">{1}</size>";
constexpr const char* kLostWrap = "\n";

// The words of a notice, by why it is shown.
const char* NoticeKey(const std::string& reason)
{
    if (reason == kStatusReasonPaused) return kStatusPeerPausedKey;
    if (reason == kStatusReasonRefused) return kStatusRefusedKey;
    // A missing or unknown reason ends here too.
    return kStatusNoticeKey;
}

ScriptRuntime::Class* s_Action = nullptr;
ScriptRuntime::Class* s_StatusPopupStatusPopup = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Action", &s_Action},
    {kAppAssembly, kAppNamespace, "StatusPopup", &s_StatusPopupStatusPopup},
};
// The class pointers above are null until InitializeMethodMetadata has run with this table, so
// Open and Act call it before using them. The 2 is the number of entries in kClasses.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, nullptr, 0, 0};

std::u16string Utf16(const char* s)
{
    String* t = ScriptRuntime::InternString(s);
    return std::u16string(ScriptRuntime::StringView(t));
}
// Returns a copy, and an empty one for null, so callers can join texts without checking them.
std::u16string ViewOf(String* s) { return s ? std::u16string(ScriptRuntime::StringView(s)) : std::u16string(); }
String* ToString(const std::u16string& s) { return ScriptRuntime::NewStringUtf16(s.data(), s.size()); }
std::u16string Localized(const char* key) { return ViewOf(Localization::Get(ScriptRuntime::InternString(key))); }
std::u16string Decimal(int64_t v)
{
    const std::string digits = std::to_string(v);
    // Digits and the minus sign are ASCII, so widening each char is a valid UTF-16 conversion.
    return std::u16string(digits.begin(), digits.end());
}

void SetText(VororEngine::UI::Text* text, const std::u16string& value)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    text->set_text(ToString(value));
}

void SetShown(VororEngine::GameObject* go, bool shown) { SetObjectShown(go, shown); }
void SetShown(VororEngine::Component* c, bool shown)
{
    if (!c) ScriptRuntime::ThrowNullReference();
    SetObjectShown(c->get_gameObject(), shown);
}

void CallOnce(ScriptRuntime::DelegateObject*& callback, const char* result)
{
    // The field is cleared before the call, so a callback that stores a new one for the next popup
    // does not have it wiped, and a second press finds nothing to call.
    ScriptRuntime::DelegateObject* call = callback;
    callback = nullptr;
    if (call) ScriptRuntime::CallDelegate<void, String*>(call, ScriptRuntime::InternString(result));
}

// The countdown measures a difference: universal ticks give it without a
// local-time conversion per frame, and a clock change for daylight saving
// neither ends nor stretches it.
int64_t NowTicks() { return UtcNow().Ticks(); }

int64_t SecondsOf(const JsonKit::Value* v)
{
    int64_t n = 0;
    if (v && v->kind == JsonKit::Kind::Number && v->integral)
        n = v->integer;
    else if (v && v->kind == JsonKit::Kind::String)
        std::from_chars(v->text.data(), v->text.data() + v->text.size(), n);
    // Zero, negative and unreadable values all fall back to the default, so a countdown lasts at
    // least one second.
    return n < 1 ? kStatusDefaultSeconds : n;
}

int32_t PlayModeOf(StatusPopup* popup)
{
    // The host found is kept in root for later calls. The search needs the class pointer from the
    // metadata table, so Open must have initialized it first.
    if (!popup->root)
        popup->root = static_cast<PopupHost*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(ScriptRuntime::FindClassByTypeName(s_StatusPopupStatusPopup, "PopupHost"))));
    if (!popup->root) ScriptRuntime::ThrowNullReference();
    return popup->root->get_PlayMode();
}

// Open compares the timed flag with kStatusYes letter for letter, so the writer and the reader
// must share that constant.
const char* FlagText(bool b) { return b ? kStatusYes : "False"; }
} // namespace

// Fills {0} and {1} in one pass and does not look again at the text it puts in, so a replacement
// may itself contain a placeholder. Doubled braces become single ones, and other braces are copied
// as they are: "{{0}} {1}" with the second text "AB" gives "{0} AB".
std::u16string FormatStatusText(std::u16string_view pattern, std::u16string_view first, std::u16string_view second)
{
    std::u16string out;
    out.reserve(pattern.size() + first.size() + second.size());
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char16_t c = pattern[i];
        if ((c == u'{' || c == u'}') && i + 1 < pattern.size() && pattern[i + 1] == c)
        {
            out += c;
            ++i;
        }
        else if (c == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}' && (pattern[i + 1] == u'0' || pattern[i + 1] == u'1'))
        {
            out += pattern[i + 1] == u'0' ? first : second;
            i += 2;
        }
        else
            out += c;
    }
    return out;
}

String* StatusTextMessage(String* text, bool numeric, bool timedCountdown, int32_t countdownSeconds)
{
    JsonKit::Value m = JsonKit::Value::Dictionary();
    m.Set(kStatusTypeKey, JsonKit::Value::Text(kStatusTypeNames[kStatusInvitation]));
    // A null text is sent as an empty code.
    m.Set(kStatusCodeKey, JsonKit::Value::Text(text ? ScriptRuntime::StringToUtf8(text) : std::string()));
    m.Set(kStatusNumericKey, JsonKit::Value::Text(FlagText(numeric)));
    m.Set(kStatusTimedKey, JsonKit::Value::Text(FlagText(timedCountdown)));
    m.Set(kStatusSecondsKey, JsonKit::Value::Integer(countdownSeconds));
    // With this reason Open treats the invitation as one for a peer that dropped out: it puts the
    // peer-lost words first and gives the countdown its waiting text.
    m.Set(kStatusReasonKey, JsonKit::Value::Text(kStatusReasonPeerLost));
    return ScriptRuntime::NewString(JsonKit::Write(m).c_str());
}

void StatusPopup::Constructor()
{
    // Act refuses to run while this is false, so the first press depends on it.
    ready = true;
    code = ScriptRuntime::InternString("");
    seconds = kStatusDefaultSeconds;
    // Open appends to this text, so it has to start as a valid empty string.
    message = ScriptRuntime::InternString("");
    PopupBase::Constructor();
}

void StatusPopup::Open(String* text)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    cancelable = false;
    // The event goes out before the text is examined, so listeners hear of an opening even when
    // the text is empty or turns out to be invalid.
    InvokeOpenedEvent(text);
    // An empty text leaves words, buttons and state as they are; SetMode relies on this for modes
    // without a message.
    if (!text || ScriptRuntime::GetStringLength(text) == 0) return;
    JsonKit::Value parsed;
    std::string error;
    // Both checks come before any button is touched, so a bad message leaves the previous handlers
    // in place.
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(text), parsed, &error))
        ScriptRuntime::ThrowSystemException("ArgumentException", error.c_str());
    if (parsed.kind != JsonKit::Kind::Object)
        ScriptRuntime::ThrowSystemException("InvalidCastException", "The status message is not a JSON object.");
    // The same popup is opened again for different messages, and each kind attaches its own
    // handlers. Without this, the first button could run both ChooseFirst and ChooseSecond after a
    // change of kind.
    ClearClicks(firstButton);
    ClearClicks(secondButton);
    ClearClicks(shareButton);
    // Hidden for every kind; only the invitation branch shows it again.
    SetShown(shareButton, false);

    const JsonKit::Value* type = parsed.Find(kStatusTypeKey);
    const JsonKit::Value* reasonValue = parsed.Find(kStatusReasonKey);
    const std::string reason = reasonValue ? JsonKit::TextForm(*reasonValue) : std::string();
    const bool peerLost = reason == kStatusReasonPeerLost;
    // Stays -1 when the type is missing or unknown, and then neither the heading nor the words are
    // changed.
    int32_t kind = -1;
    for (int32_t i = 0; type && i < 4; ++i)
        if (JsonKit::TextForm(*type) == kStatusTypeNames[i]) kind = i;

    // Waiting and invitation: the countdown when the message asks for one.
    const auto countdown = [&] {
        const JsonKit::Value* t = parsed.Find(kStatusTimedKey);
        if (t && JsonKit::TextForm(*t) == kStatusYes)
        {
            timed = true;
            // A lost peer's countdown is the time it has to come back.
            message = ToString(Localized(peerLost ? kStatusPeerWaitKey : kStatusCountdownKey) + Utf16(kCountdownOpen) + Decimal(kCountdownSize) + Utf16(kCountdownClose));
            // Tick compares the time since start with this length, so length and start are set
            // together.
            seconds = SecondsOf(parsed.Find(kStatusSecondsKey));
            elapsed = 0;
            start = NowTicks();
        }
        else
            timed = false;
    };

    std::u16string shown;
    bool setText = true;
    switch (kind)
    {
    case kStatusWaiting:
        state = kStatusWaiting;
        SetShown(extraObject, true);
        SetShown(secondButton, false);
        countdown();
        // The countdown part, when there is one, comes first and the waiting words follow it.
        message = ToString(ViewOf(message) + Localized(kStatusWaitingKey));
        shown = ViewOf(message);
        ListenToClick(firstButton, this, "ChooseFirst");
        break;
    case kStatusInvitation:
    {
        state = kStatusInvitation;
        SetShown(extraObject, false);
        SetShown(secondButton, false);
        countdown();
        // The peer-lost words go in front of whatever the countdown step has left in the message.
        if (peerLost) message = ToString(Localized(kStatusPeerLostKey) + u"\n" + ViewOf(message));
        message = ToString(ViewOf(message) + Localized(kStatusInvitationKey) + Utf16(kCodeOpen) + Decimal(kCountdownSize) + Utf16(kCodeClose));
        if (const JsonKit::Value* c = parsed.Find(kStatusCodeKey))
        {
            std::string value = JsonKit::TextForm(*c);
            const JsonKit::Value* numeric = parsed.Find(kStatusNumericKey);
            std::string flag = numeric ? JsonKit::TextForm(*numeric) : std::string();
            // This flag is compared in lower case, so "True" and "true" count alike, unlike the
            // timed flag.
            for (char& ch : flag) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (flag == kStatusPositive)
            {
                // Addresses fill all 32 bits: the number is read unsigned, as
                // the link layer writes it (a signed reading would refuse half
                // of them).
                uint32_t number = 0;
                const char* end = value.data() + value.size();
                const char* begin = value.data();
                int32_t negative = 0;
                auto r = std::from_chars(begin, end, number);
                // The end pointer is tested too, so digits followed by other characters are not
                // accepted as a number.
                if (r.ec != std::errc() || r.ptr != end)
                {
                    // Negative text is still understood: "-1" fails the unsigned reading, is read
                    // as signed and becomes 4294967295, giving the same code as that number
                    // written out.
                    auto s = std::from_chars(begin, end, negative);
                    if (s.ec != std::errc() || s.ptr != end)
                        ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
                    number = uint32_t(negative);
                }
                // The casts to signed here and back to unsigned in EncodeCode keep all 32 bits, so
                // large numbers survive the trip.
                code = EncodeCode(int32_t(number));
            }
            else
                code = ScriptRuntime::NewString(value.c_str());
        }
        // Puts the code in place of {1} and writes {0} back as itself, so the stored message keeps
        // its place for the seconds and Tick can fill it again and again.
        message = ToString(FormatStatusText(ViewOf(message), u"{0}", ViewOf(code)));
        start = NowTicks();
        // Shows the full number of seconds at once instead of waiting for the first Tick.
        shown = FormatStatusText(ViewOf(message), Decimal(seconds));
        // Here the first button gives the second result, while for waiting and notice it gives the
        // first.
        ListenToClick(firstButton, this, "ChooseSecond");
        // Sharing is offered in mode 3 only, the same mode that picks kStatusLostOnlineKey below.
        if (PlayModeOf(this) == 3)
        {
            SetShown(shareButton, true);
            ListenToClick(shareButton, this, "ShareCode");
        }
        break;
    }
    case kStatusConnectionLost:
    {
        state = kStatusConnectionLost;
        SetShown(extraObject, false);
        SetShown(secondButton, true);
        const int32_t mode = PlayModeOf(this);
        // In other modes there are no words for a lost connection, so the text already on the
        // popup stays.
        if (mode == 3 || mode == 2)
        {
            shown = Utf16(kLostWrap) + Localized(mode == 3 ? kStatusLostOnlineKey : kStatusLostLocalKey) + Utf16(kLostWrap);
            // The reason serves directly as a localization key, so a sender has to pass a key and
            // not a finished sentence.
            if (!reason.empty()) shown += Localized(reason.c_str()) + Utf16(kLostWrap);
        }
        else
            setText = false;
        ListenToClick(firstButton, this, "ChooseSecond");
        // The second button runs the action and leaves the popup open, so it can be pressed again
        // after the pause.
        ListenToClick(secondButton, this, "Act");
        break;
    }
    case kStatusNotice:
        state = kStatusNotice;
        SetShown(extraObject, false);
        SetShown(secondButton, false);
        // The heading names it a notice, the words below say why: without a
        // heading of its own the popup shows the heading in its words.
        if (titleText)
            shown = std::string_view(NoticeKey(reason)) != kStatusNoticeKey ? Utf16(kLostWrap) + Localized(NoticeKey(reason)) + Utf16(kLostWrap) : std::u16string();
        else
            shown = Utf16(kLostWrap) + Localized(NoticeKey(reason)) + Utf16(kLostWrap);
        ListenToClick(firstButton, this, "ChooseFirst");
        break;
    default:
        setText = false;
        break;
    }
    if (kind >= 0 && titleText)
    {
        // The heading belongs to notices; other kinds hide it, so that one from an earlier notice
        // does not remain.
        SetShown(titleText, kind == kStatusNotice);
        if (kind == kStatusNotice) SetText(titleText, Localized(kStatusNoticeKey));
    }
    if (kind >= 0 && setText) SetText(messageText, shown);
    // The press a person makes at once never ends the game: a lost
    // connection offers Retry first, a friend who dropped out (waited for)
    // its code to share.
    VororEngine::UI::Button* first = kind == kStatusConnectionLost ? secondButton : kind == kStatusInvitation && peerLost ? shareButton : nullptr;
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance())
        focus->ReturnFocus(get_gameObject(), first ? first->get_gameObject() : nullptr);
}

void StatusPopup::SetMode(int32_t mode)
{
    // Set before Open because a mode outside the message table sends an empty text, for which Open
    // returns before it reaches any state.
    state = mode;
    // Open is looked up on the object's actual class and called virtually, so a derived popup's
    // own version runs.
    ScriptRuntime::CallVirtual<void, String*>(this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "Open", 1),
                                              ScriptRuntime::InternString(mode >= 0 && mode < int32_t(std::size(kStatusModeMessages)) ? kStatusModeMessages[mode] : ""));
}

void StatusPopup::ShowText(String* text, bool numeric, bool timedCountdown, int32_t countdownSeconds)
{
    state = kStatusInvitation;
    ScriptRuntime::CallVirtual<void, String*>(this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "Open", 1),
                                              StatusTextMessage(text, numeric, timedCountdown, countdownSeconds));
}

void StatusPopup::ShowLost(String* reasonKey)
{
    JsonKit::Value m = JsonKit::Value::Dictionary();
    m.Set(kStatusTypeKey, JsonKit::Value::Text(kStatusTypeNames[kStatusConnectionLost]));
    // Without a reason the key is left out, Open reads it as empty and shows the lost-connection
    // words alone.
    if (reasonKey) m.Set(kStatusReasonKey, JsonKit::Value::Text(ScriptRuntime::StringToUtf8(reasonKey)));
    ScriptRuntime::CallVirtual<void, String*>(this, ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(this), "Open", 1),
                                              ScriptRuntime::NewString(JsonKit::Write(m).c_str()));
}

void StatusPopup::Update()
{
    // Costs nothing beyond this test while no countdown is running.
    if (timed) Tick();
}

void StatusPopup::Tick()
{
    // Whole seconds, rounded down and measured from the start rather than added up per frame, so
    // uneven frames cause no drift. With 30 seconds set and 12.7 gone, elapsed is 12 and the popup
    // shows 18.
    elapsed = (NowTicks() - start) / ScriptRuntime::kTicksPerSecond;
    // The last number shown is 1: at 29 elapsed of 30 one second is left, and at 30 the popup
    // closes instead of showing 0.
    if (elapsed < seconds)
    {
        SetText(messageText, FormatStatusText(ScriptRuntime::StringView(message), Decimal(seconds - elapsed)));
        return;
    }
    // Switched off before closing, so a later Update cannot run the ending a second time.
    timed = false;
    Popups::Close(this, ScriptRuntime::InternString(kSilentMarker));
    // Only one callback hears of the timeout, the first if it is set. Both fields are emptied
    // before the call, so neither can fire later for this popup and a callback may store new ones.
    ScriptRuntime::DelegateObject* call = firstResult ? firstResult : secondResult;
    firstResult = nullptr;
    secondResult = nullptr;
    if (call) ScriptRuntime::CallDelegate<void, String*>(call, ScriptRuntime::InternString(""));
}

void StatusPopup::Dismiss()
{
    Popups::Close(this, ScriptRuntime::InternString(kSilentMarker));
    // The first callback is dropped without being called, so a dismissal is not reported as a
    // choice.
    firstResult = nullptr;
}

void StatusPopup::ChooseFirst()
{
    // Closes before reporting, so a callback that opens another popup does so after this one has
    // been closed.
    Popups::Close(this, ScriptRuntime::InternString(kSilentMarker));
    CallOnce(firstResult, kStatusFirstResult);
}

void StatusPopup::ChooseSecond()
{
    Popups::Close(this, ScriptRuntime::InternString(kSilentMarker));
    CallOnce(secondResult, kStatusSecondResult);
}

void StatusPopup::Act()
{
    // Presses during the pause, or with no action set, are ignored.
    if (!ready || !action) return;
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ready = false;
    SetShown(busyIndicator, true);
    if (!secondButton) ScriptRuntime::ThrowNullReference();
    secondButton->set_interactable(false);
    // The return to readiness is scheduled before the action runs, so it does not depend on how
    // the action ends. EnableAction is found by name and must stay registered below.
    UIManager::RunAfterDelay(this, ScriptRuntime::NewDelegate(s_Action, this, ScriptRuntime::FindMethod(s_StatusPopupStatusPopup, "EnableAction", 0)),
                             kStatusActionPause);
    // The callback stays in its field, unlike the two results, so each retry calls the same one.
    ScriptRuntime::CallDelegate<void, String*>(action, ScriptRuntime::InternString(kStatusActionResult));
}

void StatusPopup::EnableAction()
{
    // Undoes each step of Act: the indicator goes, the button reacts again and the next press is
    // accepted.
    SetShown(busyIndicator, false);
    if (!secondButton) ScriptRuntime::ThrowNullReference();
    secondButton->set_interactable(true);
    ready = true;
}

void StatusPopup::ShareCode()
{
    if (!shareInfo) ScriptRuntime::ThrowNullReference();
    // On the clipboard, and the person is told so.
    SocialManager::ShareText(shareInfo->BuildShareTextFor(code));
}

String* StatusPopup::EncodeCode(int32_t value) { return ToString(EncodeRoomCode(uint32_t(value))); }

void DefineStatusPopup(ScriptRuntime::ModuleBuilder& m)
{
    using S = StatusPopup;
    using ScriptRuntime::kFieldPrivate;
    const char* textAction = "System.Action`1[System.String]";
    // Several methods are reached by name at run time: the button handlers, EnableAction and Open.
    // Renaming one here means changing the string at its call as well. Open is marked as an
    // override so that a call through the base class arrives at this version.
    m.DefineClass<S>(kAppNamespace, "StatusPopup")
        .Parent<PopupBase>()
        .Field("messageText", &S::messageText, "VororEngine.UI.Text")
        .Field("titleText", &S::titleText, "VororEngine.UI.Text")
        .Field("extraObject", &S::extraObject)
        .Field("firstButton", &S::firstButton, "VororEngine.UI.Button")
        .Field("secondButton", &S::secondButton, "VororEngine.UI.Button")
        .Field("shareButton", &S::shareButton, "VororEngine.UI.Button")
        .Field("busyIndicator", &S::busyIndicator)
        .Field("shareInfo", &S::shareInfo, "ShareInfo")
        .Field("ready", &S::ready, kFieldPrivate)
        .Field("code", &S::code, kFieldPrivate)
        .Field("timed", &S::timed, kFieldPrivate)
        .Field("seconds", &S::seconds, kFieldPrivate)
        .Field("start", &S::start, kFieldPrivate)
        .Field("message", &S::message, kFieldPrivate)
        .Field("state", &S::state, kFieldPrivate)
        .Field("firstResult", &S::firstResult, textAction, kFieldPrivate)
        .Field("secondResult", &S::secondResult, textAction, kFieldPrivate)
        .Field("action", &S::action, textAction, kFieldPrivate)
        .Field("elapsed", &S::elapsed, kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Open>("Open", {"text"}).Override()
        .Method<&S::SetMode>("SetMode", {"mode"})
        .Method<&S::ShowText>("ShowText", {"text", "numeric", "timed", "seconds"})
        .Method<&S::ShowLost>("ShowLost", {"reasonKey"})
        .Method<&S::get_State>("get_State")
        .Method<&S::ResetText>("ResetText")
        .Method<&S::ClearAction>("ClearAction")
        .Method<&S::Update>("Update")
        .Method<&S::Tick>("Tick")
        .Method<&S::Dismiss>("Dismiss")
        .Method<&S::ChooseFirst>("ChooseFirst")
        .Method<&S::ChooseSecond>("ChooseSecond")
        .Method<&S::Act>("Act")
        .Method<&S::EnableAction>("EnableAction")
        .Method<&S::ShareCode>("ShareCode")
        .Method<&S::EncodeCode>("EncodeCode", {"value"});
}
} // namespace Kavrim
