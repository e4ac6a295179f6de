// OnlinePlayController: the in-game side of online play. The game screen
// makes one when an online game starts; it turns the online client's
// connection events (1-6) and the game's status messages (7 pause reply,
// 8 continue reply, 9 the server asks for this player's state because it lost
// the peer, 11 the game starts again after the peer came back) into the screen's status popups, and the screen's pause, resume
// and leave requests into messages to the server. The state only keeps a
// transition from acting twice: 0 playing, 1 paused by this player, 2 paused
// by the peer, 3 peer lost, 4 connection problem.
//
// OnlineSessionStatus is the same object under the game screen's name: Set is
// RequestPlayState.
//
// The lobby popups (LinkLobbyPopup, OnlineLobbyPopup, MatchCodePopup) share
// the handling of the connection events 1, 2/3, 5 and 6 through
// HandleLobbyEvent.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct OnlineClient;
struct StatusPopupManager;
struct PopupHost;
struct TextEventRelay;

enum OnlinePlayState : int32_t
{
    kOnlinePlaying = 0,
    kOnlinePausedHere = 1,
    kOnlinePausedByPeer = 2,
    kOnlinePeerLost = 3,
    kOnlineConnectionProblem = 4,
};

// The status codes the server's status record carries.
inline constexpr int32_t kNetStatusBothIn = 3;
inline constexpr int32_t kNetStatusPlaying = 4;
inline constexpr int32_t kNetStatusPaused = 5;
// A lost player's status when it left on purpose: it will not come back.
inline constexpr int32_t kNetStatusLeft = 6;

// The online messages' heading, the text table's.
inline constexpr const char* kOnlineTitleKey = "label_online";
// Fixed texts: the text around an unexpected pause-reply code, the exit text
// the game screen's quit paths raise.
inline constexpr const char* kOnlineCodeOpen = "The server answered with status ";
inline constexpr const char* kOnlineCodeMiddle = ": ";
inline constexpr const char* kOnlineRefusedText = "The server refused the session.";
inline constexpr const char* kGameExitText = "exit";
// Localization keys of the lobby popups.
inline constexpr const char* kOnlineConnectFailedKey = "online_connect_failed";
inline constexpr const char* kOnlineConnectionLostKey = "online_connection_lost";
inline constexpr const char* kOnlineErrorKey = "online_error";
// The game server refuses a session with a reason in its own words (English):
// those the app knows are shown as the text table's sentences.
inline constexpr const char* kServerFullReason = "The session is full.";
inline constexpr const char* kSessionFullKey = "online_session_full";
// The staying player's notes: the peer back, and a retry's progress on the
// lost connection's popup.
inline constexpr const char* kPeerBackKey = "status_peer_back";
// The lost peer's countdown ran out: the game is over.
inline constexpr const char* kPeerGoneKey = "status_peer_gone";
// The peer left the game on purpose: the game is over.
inline constexpr const char* kPeerLeftKey = "status_peer_left";
inline constexpr const char* kOtherLeftLog = "Online: the other player left the room before the game began; it has ended";
inline constexpr const char* kRetryConnectingKey = "status_retry_connecting";
inline constexpr const char* kRetryUnansweredKey = "status_retry_waiting";
inline constexpr const char* kRetryWaitingKey = "status_waiting";

// The client's event ids each handler takes.
inline constexpr int32_t kPlayClientEvents[] = {1, 2, 3, 4, 5, 6};
inline constexpr int32_t kPlayStatusMessages[] = {7, 8, 9, 11};

struct OnlinePlayController : ScriptRuntime::Object
{
    StatusPopupManager* screen;
    OnlineClient* client;
    PopupHost* hub;
    int32_t state;

    void Constructor(OnlineClient* onlineClient);
    void RequestPlayState(int32_t request);
    void OnClientEvent(int32_t id, ScriptRuntime::Object* data);
    void OnStatusMessage(int32_t id, ScriptRuntime::Object* data);
    void Leave(ScriptRuntime::String* result);
    void Retry(ScriptRuntime::String* result);
    // The friend's pause notice: its button asks whether to leave (the game
    // ends for both) or stay, which shows the notice again while the pause lasts.
    void ShowPeerPausedNotice();
    void AskLeave(ScriptRuntime::String* result);
    void StayPaused(ScriptRuntime::String* result);
    // The lost peer's popup: its Leave leaves; its countdown running out
    // (the empty result) ends the session and tells the person, who leaves
    // the game by closing the message (ExitGame).
    void LeaveLostGame(ScriptRuntime::String* result);
    void ExitGame(ScriptRuntime::String* result);
    // The game is over (the peer did not come back, or left): the session
    // ends and the person is told `why` (a text key), leaving by closing it.
    void EndOverGame(const char* why);
    // A line on the lost connection's popup, when it is the one open.
    void NoteOnLostPopup(const char* key);
    // The staying player told that the lost peer is back.
    void TellPeerBack();

    // The handlers as the client's NetEventHandler delegates, and the popup
    // actions as one-text delegates.
    ScriptRuntime::DelegateObject* EventHandler(const char* method);
    ScriptRuntime::DelegateObject* Action(const char* method);
    StatusPopupManager* Screen();
    PopupHost* Hub();
    OnlineClient* Client();
};

struct OnlineSessionStatus : OnlinePlayController
{
    void ConstructStatus(OnlineClient* onlineClient) { Constructor(onlineClient); }
    void Set(int32_t status) { RequestPlayState(status); }
};

// What a lobby popup does after the shared handling of an event.
enum class LobbyOutcome
{
    kNone,   // nothing more (also: an event the lobbies do not handle)
    kFailed, // the attempt ended: the handler is unregistered; show the text of `key`
    kPlay,   // the server reports both players in: the handler is
             // unregistered and the hub's play mode is 3; start the game
};

struct LobbyEventResult
{
    LobbyOutcome outcome;
    ScriptRuntime::String* key; // the failure's localization key
};

// The lobbies' shared handling of the client's events: 1 sends the session
// request; 2 and 3 end the attempt with their own text; 5 with the reason's
// text as the key (or the generic key); 6 with a status record (else the
// invalid-cast error) whose code is 3 hands over to play, and whose code 6
// (the other player left on purpose) ends the attempt with the session closed. `handler` is the
// popup's registered handler, unregistered on every outcome but kNone.
LobbyEventResult HandleLobbyEvent(int32_t id, ScriptRuntime::Object* data, ScriptRuntime::DelegateObject* handler, PopupHost* hub);

// The session request's two values: the app's identifier and its
// configuration number.
void SendOnlineSessionRequest(OnlineClient* client);
// The game screen's exit text raised through the screen's text relay, or
// without one the scene's (the null-reference error when there is none).
void RaiseGameExit(TextEventRelay* screenRelay = nullptr);
// The game starts in the hub's play mode (online or linked): the menu screen
// the hub holds starts it; in the game scene, where that screen is gone, the
// game screen leaves its menus and the game starts anew through the loading
// scene, so that both consoles begin from their first frame.
void StartOnlineGame(PopupHost* hub);
// An int[] of the ids.
ScriptRuntime::Array* OnlineEventIds(const int32_t* ids, int32_t count);
ScriptRuntime::String* OnlineText(const char* key);
// The localization key of a server's refusal reason: the table's sentence for
// a reason the app knows, else the reason itself (shown as the server gave it).
ScriptRuntime::String* RefusalKey(ScriptRuntime::String* reason);

void DefineOnlinePlayController(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
