// OnlineClient: the app's one contact with its game server, a component that
// wakes once, survives scene loads and is reached through get_Instance. It
// owns the message serializer and the socket client, turns connection events
// and the server's replies into numbered events for the handlers screens
// register (ids 0-11, one handler per id), builds every request, keeps what
// the server said about the session, and runs the heartbeat.
//
// Threads: everything but the frame exchange runs on the main thread (the one
// that ran Awake). The emulator's runner thread takes the game-frame packets,
// queues their inputs, takes the input of each frame and uploads the state;
// the input buffer, its frame numbering and the resume fields sit under one
// lock word held only for each short step; the state-upload request crosses by
// atomic exchange; events it raises cross through Post, id only.
//
// Events: 0 connecting, 1 connected, 2 connect failed, 3 connection lost,
// 4 session accepted (the reply), 5 refused (the reason), 6 status, 7 match
// reply and 8 cancel reply (whether they name this player), 9 state request
// and 10 peer notice (the peer), 11 game start (posted from the runner).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/online/OnlineMessages.h"

namespace Kavrim
{
struct ProtoSerializer;
struct ProtoSocketClient;
struct HeartbeatMonitor;
struct ReplyDispatcher;
struct FrameDataHandler;

// Where to play: what the lobby's web reply names.
struct OnlineServerRecord : ScriptRuntime::Object
{
    ScriptRuntime::String* host;
    int32_t port;
    ScriptRuntime::String* token;

    void Construct() {}
    ScriptRuntime::String* get_Host() { return host; }
    void set_Host(ScriptRuntime::String* value) { host = value; }
    int32_t get_Port() { return port; }
    void set_Port(int32_t value) { port = value; }
    ScriptRuntime::String* get_Token() { return token; }
    void set_Token(ScriptRuntime::String* value) { token = value; }
};

struct OnlineClient : VororEngine::ScriptBehaviour
{
    ProtoSerializer* Serializer;
    ScriptRuntime::String* SessionText;
    ScriptRuntime::String* SessionToken; // never written to any log
    ScriptRuntime::String* PlayerId;
    int32_t SessionNumber;
    ProtoSocketClient* SocketClient;
    HeartbeatMonitor* Heartbeat;
    int32_t postLock;
    int64_t mainThread;                     // a per-thread marker of the thread that woke it
    ScriptRuntime::DictionaryObject* handlers; // Dictionary<int, NetEventHandler>
    ScriptRuntime::ListObject* postedEvents;   // List<int>, under postLock
    int32_t postEpoch;                         // moves on every reset: a drain under way stops
    // The latest play-status message that came while no screen listened (0: none).
    int32_t heldStatusId;
    ScriptRuntime::Object* heldStatusData;
    ReplyDispatcher* replyDispatcher;
    FrameDataHandler* frameHandler;
    int32_t StateUploadRequested; // atomic exchange between the main and runner threads
    int32_t InputPeriod;
    int32_t inputPeriodMinusOne;
    int32_t LastInputFrame;
    int32_t ResumePending;
    int32_t ResumeFrame;
    ScriptRuntime::Array* ResumeState;
    ScriptRuntime::ListObject* inputFrames; // List<int>, ascending
    ScriptRuntime::ListObject* inputs;      // List<NetData>, parallel to inputFrames
    NetData* noChangeInput;
    NetStatus* Status;
    int32_t frameLock; // guards the input buffer, LastInputFrame and the resume fields
    int32_t MatchTimeLimit; // seconds an online match may last; 0 when none was given

    static OnlineClient* s_Instance;

    void Construct();
    void Awake();
    void Update();
    // OnDestroy and OnApplicationQuit: the session ends without an event.
    void Teardown();
    static OnlineClient* get_Instance() { return s_Instance; }
    bool IsMainThread();

    // ---- handlers and events
    void RegisterHandler(ScriptRuntime::DelegateObject* handler, ScriptRuntime::Array* ids);
    void RemoveHandler(int32_t id);
    void RemoveHandlerIf(int32_t id, ScriptRuntime::DelegateObject* handler);
    void UnregisterHandler(ScriptRuntime::DelegateObject* handler);
    // Main thread: dispatches at once. Elsewhere: queues the id alone for the
    // main thread's next frame (the argument is dropped).
    void Post(int32_t id, ScriptRuntime::Object* argument);
    void Dispatch(int32_t id, ScriptRuntime::Object* argument);
    void DispatchPacket(int32_t category, int32_t type, ScriptRuntime::Array* payload);

    // ---- the connection
    void DispatchReply(OnlineServerRecord* record);
    void Connect(ScriptRuntime::String* host, int32_t port);
    void Reconnect();
    // Closes (event 4 when asked), empties the input buffer, forgets every
    // handler and posted event. Session data stays.
    void ResetSession(bool withEvent);
    // Leaves the game on purpose: the server is told (its packet (1,9)), then the session ends.
    void LeaveSession();

    // ---- requests (raise when not connected or when a message cannot be encoded)
    void SendSessionRequest(ScriptRuntime::String* text, int32_t number);
    void SendPing(int64_t time, ScriptRuntime::String* text);
    void SendMatchRequest(int32_t kind);
    void SendMatchCancel();
    void SendStateUpload(ScriptRuntime::Array* state, int32_t frame);
    void SendPong();
    void SendReady();
    void SendInput(ScriptRuntime::Array* record);

    // ---- the frame exchange (runner thread)
    void ProcessFramePackets();
    void OnGameStart(int32_t startFrame, ScriptRuntime::Array* state);
    void PushFrameInput(NetData* input);
    // Null when the frame is not known yet; the no-change input for a known
    // frame without its own input; else the queued input, taken off the queue.
    NetData* TakeFrameInput(int32_t frame);
    int32_t FramesAhead(int32_t frame);
    // Reads and clears the state-upload request in one step.
    bool TakeStateUploadRequest();

    // ---- properties
    ProtoSerializer* get_Serializer() { return Serializer; }
    ScriptRuntime::String* get_SessionText() { return SessionText; }
    void set_SessionText(ScriptRuntime::String* v) { SessionText = v; }
    ScriptRuntime::String* get_SessionToken() { return SessionToken; }
    void set_SessionToken(ScriptRuntime::String* v) { SessionToken = v; }
    ScriptRuntime::String* get_PlayerId() { return PlayerId; }
    void set_PlayerId(ScriptRuntime::String* v) { PlayerId = v; }
    int32_t get_SessionNumber() { return SessionNumber; }
    void set_SessionNumber(int32_t v) { SessionNumber = v; }
    ProtoSocketClient* get_SocketClient() { return SocketClient; }
    HeartbeatMonitor* get_Heartbeat() { return Heartbeat; }
    // The runner thread marks the game start in the current status; the
    // pointer crosses threads atomically.
    NetStatus* get_Status();
    void set_Status(NetStatus* v);
    int32_t get_StateUploadRequested();
    void set_StateUploadRequested(int32_t v);
    int32_t get_ResumePending();
    void set_ResumePending(int32_t v);
    int32_t get_ResumeFrame();
    void set_ResumeFrame(int32_t v);
    ScriptRuntime::Array* get_ResumeState();
    void set_ResumeState(ScriptRuntime::Array* v);
    // Not script properties; for the client's own code and tests.
    int32_t InputPeriodValue() const { return InputPeriod; }
    int32_t get_MatchTimeLimit() { return MatchTimeLimit; }
    void set_MatchTimeLimit(int32_t seconds) { MatchTimeLimit = seconds; }
    int32_t LastInputFrameValue();
    void SetInputPeriod(int32_t period);

    // Internals.
    void EmptyInputBufferLocked();
    // Connect (host, port) or, again, Reconnect to the recorded ones.
    void StartConnection(ScriptRuntime::String* host, int32_t port, bool again);
    void DispatchPosted();
    void DeliverHeldStatus();
    void ForgetHeldStatus();
};

// The game server a web reply names: an OnlineServerRecord as it is, or the
// lobby service's answer (LobbyResult) as its host, port and room, the room
// being the token that pairs the two sessions. Anything else raises
// InvalidCastException.
OnlineServerRecord* ServerRecordOfReply(ScriptRuntime::Object* reply);

// The environment variable naming the game server ("HOST:PORT", "[::1]:PORT")
// that replaces the one a reply names (the player's --game-server sets it).
inline constexpr const char* kGameServerSetting = "KAVRIM_GAME_SERVER";
// The leave packet's type (category 1, no payload).
inline constexpr int32_t kLeaveType = 9;
// A setting's host and port; false for a text of another form.
bool ParseGameServerSetting(std::string_view text, std::string& host, int32_t& port);

// The last online room this player hosted or joined, by its code, kept in
// the preferences while its game may go on: the play menu offers its Join.
// Forgotten when the game ends on purpose (a leave, the friend's leave, the
// room gone). Empty: none.
inline constexpr const char* kLastOnlineRoomKey = "online.lastRoom";
inline constexpr const char* kLastOnlineSeenKey = "online.lastSeen";
inline constexpr const char* kLastOnlineWindowKey = "online.returnSeconds";
inline constexpr int64_t kOnlineSeenEveryMs = 2000;
// The seconds a lost player has to come back when the server names none.
inline constexpr int32_t kDefaultReturnSeconds = 60;
std::string RememberedOnlineRoom();
void RememberOnlineRoom(std::string_view code);
void ForgetOnlineRoom();
// The room's time of this app's last presence, noted now and then while it
// plays there, with the seconds a player lost from it has to come back.
void NoteOnlineRoomSeen(int32_t returnSeconds);
// The seconds left to come back to the remembered room (its other player
// waiting that long for this one), reckoned from its last presence; 0 once
// they ran out, -1 with no room or no presence known.
int32_t OnlineRoomSecondsLeft();

void DefineOnlineClient(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
