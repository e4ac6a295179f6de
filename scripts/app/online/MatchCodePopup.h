// MatchCodePopup: shows the match code the server gave, counts 30 seconds
// down while the other player is awaited, and starts the game in play mode 3
// when the server reports both players in. A time-out, a failure or an error
// shows its text with a close button (state 1); a new code starts the wait
// again (state 0). Its reply handler is registered while it waits and
// unregistered on every outcome.
#pragma once

#include <cstdint>

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
}

namespace Kavrim
{
struct WebApiClient;

// The options that carry a match code start with this 11-character marker
// (the lobby's online-host prefix).
inline constexpr const char* kMatchCodeMarker = "online-host";
inline constexpr int64_t kMatchTimeoutSeconds = 30;
inline constexpr int32_t kMatchReplyIds[] = {1, 2, 3, 4, 5, 6};
// Localization keys.
inline constexpr const char* kMatchTimeoutKey = "match_timeout";
inline constexpr const char* kMatchWaitTitleKey = "match_wait_title";
inline constexpr const char* kMatchWaitTextKey = "match_wait_text";
inline constexpr const char* kMatchCloseKey = "match_close";
inline constexpr const char* kMatchCancelKey = "match_cancel";

enum MatchCodeState : int32_t
{
    kMatchWaiting = 0,
    kMatchResult = 1,
};

struct MatchCodePopup : PopupBase
{
    WebApiClient* webClient;
    VororEngine::UI::Text* messageText;
    VororEngine::UI::Text* buttonText;
    VororEngine::GameObject* closeButton;
    VororEngine::GameObject* waitingPanel;
    int32_t state;
    int64_t timeoutSeconds;
    int64_t startTicks;
    ScriptRuntime::String* message; // {0} stands for the seconds left
    bool counting;
    int64_t elapsedSeconds;
    ScriptRuntime::String* matchCode;

    void Constructor();
    // The popup base's Show, then Open.
    void Show(ScriptRuntime::String* options);
    void Open(ScriptRuntime::String* options);
    void Update() { if (counting) UpdateCountdown(); }
    void UpdateCountdown();
    void FindWebClient();
    void Cancel();
    // Closed while it waits (the back key): the wait is given up as by Cancel.
    void OnClose(ScriptRuntime::String* result);
    void RequestMatch();
    void OnReply(int32_t type, ScriptRuntime::Object* reply);
    void OnRequestDone(ScriptRuntime::Object* reply);
    void OnRequestFailed(int32_t code, ScriptRuntime::String* key);

    void StartWait();
    // Ends the wait, its session and the match's room.
    void GiveUpMatch();
    void Unregister();
    ScriptRuntime::DelegateObject* ReplyHandler();
};

// The message with {0} and {1} put in (other braces stay as they are).
ScriptRuntime::String* FormatOnlineText(ScriptRuntime::String* format, ScriptRuntime::String* first, ScriptRuntime::String* second);
// Whole seconds of the app clock's ticks (100 ns) since the start.
int64_t OnlineClockTicks();

void DefineMatchCodePopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
