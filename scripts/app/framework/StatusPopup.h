// StatusPopup: the popup through which link play tells the player what the
// connection is doing. It opens on a short JSON message: waiting (with a
// countdown), an invitation showing a room code that can be shared, a lost
// connection with a retry action, or a plain notice. The game screen either
// builds a message (ShowText) or picks one of four fixed ones by mode
// (SetMode), and reuses the one popup for every message. Its buttons report
// through the three callbacks the game screen sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
struct Button;
} // namespace VororEngine::UI

namespace Kavrim
{
struct ShareInfo;

// The message types, as the state holds them.
enum StatusState : int32_t
{
    kStatusInvitation = 0,
    kStatusWaiting = 1,
    kStatusConnectionLost = 2,
    kStatusNotice = 3,
};

// Message keys and literals.
inline constexpr const char* kStatusTypeKey = "type";
inline constexpr const char* kStatusTimedKey = "timed";
inline constexpr const char* kStatusSecondsKey = "seconds";
inline constexpr const char* kStatusCodeKey = "code";
inline constexpr const char* kStatusNumericKey = "numeric";
// Why a message is shown, where its type alone does not say: the peer
// paused or refused the link (a notice), the peer was lost (an invitation to come back), or a
// line on the connection's state (the lost connection's, a text key).
inline constexpr const char* kStatusReasonKey = "reason";
inline constexpr const char* kStatusReasonPaused = "paused";
// The link was refused (the other device runs another game or turned it down).
inline constexpr const char* kStatusReasonRefused = "refused";
inline constexpr const char* kStatusReasonPeerLost = "peer-lost";
inline constexpr const char* kStatusYes = "True";       // a flag written as text
inline constexpr const char* kStatusPositive = "true";  // compared lower-cased
inline constexpr const char* kStatusTypeNames[] = {"invitation", "waiting", "lost", "notice"};
// The parameter of each mode's fixed message (SetMode's, and the popups the
// manager opens itself: the lost connection and the refused link's notice).
inline constexpr const char* kStatusModeMessages[] = {
    "{\"type\":\"invitation\"}",
    "{\"type\":\"waiting\",\"timed\":\"True\"}",
    "{\"type\":\"lost\"}",
    "{\"type\":\"notice\",\"reason\":\"refused\"}",
};
inline constexpr int64_t kStatusDefaultSeconds = 60;
inline constexpr float kStatusActionPause = 2.0f;
// Results handed to the callbacks.
inline constexpr const char* kStatusFirstResult = "first";
inline constexpr const char* kStatusSecondResult = "second";
inline constexpr const char* kStatusActionResult = "retry";
// Localization keys.
inline constexpr const char* kStatusCountdownKey = "status_countdown";
inline constexpr const char* kStatusWaitingKey = "status_waiting";
inline constexpr const char* kStatusInvitationKey = "status_invitation";
inline constexpr const char* kStatusLostOnlineKey = "status_lost_online";
inline constexpr const char* kStatusLostLocalKey = "status_lost_local";
inline constexpr const char* kStatusNoticeKey = "status_notice";
inline constexpr const char* kStatusPeerPausedKey = "status_peer_paused";
inline constexpr const char* kStatusRefusedKey = "status_link_refused";
inline constexpr const char* kStatusPeerLostKey = "status_peer_lost";
inline constexpr const char* kStatusPeerWaitKey = "status_peer_wait";

struct StatusPopup : PopupBase
{
    VororEngine::UI::Text* messageText;
    // The notice's heading above its words; hidden for the other types (may be null).
    VororEngine::UI::Text* titleText;
    VororEngine::GameObject* extraObject;
    VororEngine::UI::Button* firstButton;
    VororEngine::UI::Button* secondButton;
    VororEngine::UI::Button* shareButton;
    VororEngine::GameObject* busyIndicator;
    ShareInfo* shareInfo;
    bool ready;
    ScriptRuntime::String* code;
    bool timed;
    int64_t seconds;
    int64_t start; // universal clock ticks (100 ns)
    ScriptRuntime::String* message;
    int32_t state;
    ScriptRuntime::DelegateObject* firstResult;  // Action<string>
    ScriptRuntime::DelegateObject* secondResult; // Action<string>
    ScriptRuntime::DelegateObject* action;       // Action<string>
    int64_t elapsed;

    void Constructor();
    // Opens on a message; null or empty only raises the opened event. A text
    // that is not a JSON object raises InvalidCastException, a numeric code
    // that is no 32-bit number FormatException.
    void Open(ScriptRuntime::String* text);
    void SetMode(int32_t mode);
    void ShowText(ScriptRuntime::String* text, bool numeric, bool timedCountdown, int32_t countdownSeconds);
    // The lost connection again, with a line (a text key) on what the retry does.
    void ShowLost(ScriptRuntime::String* reasonKey);
    int32_t get_State() { return state; }
    void ResetText() { message = ScriptRuntime::InternString(""); }
    void ClearAction() { action = nullptr; }
    void Update();
    // One countdown step: the remaining seconds into the text, or the timeout.
    void Tick();

    void Dismiss();
    void ChooseFirst();
    void ChooseSecond();
    // The retry: at most once per kStatusActionPause seconds.
    void Act();
    void EnableAction();
    void ShareCode();

    static ScriptRuntime::String* EncodeCode(int32_t value);
};

// The class library's composite format for {0} and {1} (doubled braces stand
// for themselves), as the popup fills its countdown and code in.
std::u16string FormatStatusText(std::u16string_view pattern, std::u16string_view first, std::u16string_view second = {});

// The message of ShowText, also the game screen's text-popup parameter: the
// game screen shows a text popup only when the peer is lost.
ScriptRuntime::String* StatusTextMessage(ScriptRuntime::String* text, bool numeric, bool timedCountdown, int32_t countdownSeconds);

void DefineStatusPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
