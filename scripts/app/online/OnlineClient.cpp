/*
 * Runs one online session for the scripts: it opens the connection, sends the requests, turns what
 * arrives into handler calls, and buffers the game inputs frame by frame. Awake builds the
 * serializer, socket, packet handlers and heartbeat; Update then drains socket events, replies and
 * posted ids on the main thread, while ProcessFramePackets drains the frame packets separately.
 * PushFrameInput and TakeFrameInput are the two ends of the input buffer, which frameLock guards;
 * postLock guards the ids posted from other threads. ResetSession empties both and the handlers,
 * so handlers are registered anew after it. The room functions keep the last room and its return
 * window in the preferences, across restarts of the app.
 */
#include "scripts/app/online/OnlineClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "scripts/app/online/WordLock.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/app/services/WebApiRecords.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::ListObject;
using ScriptRuntime::String;

// Set by Awake and cleared by Teardown, so it is null before the first client wakes and after the
// last one set here is torn down.
OnlineClient* OnlineClient::s_Instance = nullptr;

namespace
{
ScriptRuntime::Class* s_Int32 = nullptr;
ScriptRuntime::Class* s_EventHandler = nullptr;
ScriptRuntime::Class* s_Serializer = nullptr;
ScriptRuntime::Class* s_SocketClient = nullptr;
ScriptRuntime::Class* s_Heartbeat = nullptr;
ScriptRuntime::Class* s_ReplyDispatcher = nullptr;
ScriptRuntime::Class* s_FrameHandler = nullptr;
ScriptRuntime::Class* s_NetData = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Int32", &s_Int32},
    {kAppAssembly, kAppNamespace, "NetEventHandler", &s_EventHandler},
    {kAppAssembly, kAppNamespace, "ProtoSerializer", &s_Serializer},
    {kAppAssembly, kAppNamespace, "ProtoSocketClient", &s_SocketClient},
    {kAppAssembly, kAppNamespace, "HeartbeatMonitor", &s_Heartbeat},
    {kAppAssembly, kAppNamespace, "ReplyDispatcher", &s_ReplyDispatcher},
    {kAppAssembly, kAppNamespace, "FrameDataHandler", &s_FrameHandler},
    {kAppAssembly, kAppNamespace, "NetData", &s_NetData},
};
// Construct and Awake each initialize this before they use the class pointers above, so neither
// depends on the other having run.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof kClasses / sizeof kClasses[0], nullptr, 0, 0};

// Its address tells threads apart without keeping anything non-trivial in
// the script object.
thread_local char t_ThreadMarker;
// Awake keeps this value in mainThread, and IsMainThread compares it with the caller's own. Each
// living thread has its own copy of the marker, so the addresses differ.
int64_t ThisThread() { return int64_t(reinterpret_cast<intptr_t>(&t_ThreadMarker)); }

// The script object keeps a plain int32_t field, and the atomic access is laid over it for the
// length of one call. Code that shares such a field between threads has to go through this rather
// than read or write it directly.
std::atomic_ref<int32_t> Word(int32_t& w) { return std::atomic_ref<int32_t>(w); }

// Frame sums are made in 64 bits and clamped here, since signed 32-bit overflow is undefined in
// C++. For example, 2147483647 + 1 stays 2147483647 instead of wrapping to a negative frame.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

void Log(const std::string& text) { VelmoraDebug::Log(ScriptRuntime::NewString(("[Online] " + text).c_str())); }

// Looks the instance up at each call instead of holding a serializer, so the accessor stays valid
// when a client is torn down or another one wakes.
ProtoSerializer* CurrentSerializer()
{
    OnlineClient* c = OnlineClient::s_Instance;
    return c ? c->Serializer : nullptr;
}

// Two handlers are equal when their chains call the same functions on the
// same objects, in the same order.
bool SameHandler(DelegateObject* a, DelegateObject* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    const int n = ScriptRuntime::GetDelegateCount(a);
    if (n != ScriptRuntime::GetDelegateCount(b)) return false;
    for (int i = 0; i < n; ++i)
    {
        const DelegateObject* x = ScriptRuntime::GetDelegateAt(a, i);
        const DelegateObject* y = ScriptRuntime::GetDelegateAt(b, i);
        // Both the target and the function must match: the same method bound to two different
        // screens counts as two handlers.
        if (x->target != y->target || x->method != y->method) return false;
    }
    return true;
}

// The input buffer's lists worked on in place: their element types are fixed
// (Int32, NetData), so the runner's per-frame steps skip the list calls'
// generic per-element checks. Growing goes through the list call.
template <class T> T* Items(ListObject* list) { return static_cast<T*>(ScriptRuntime::ArrayData(list->items)); }

// The direct path writes into spare capacity; a full list goes through ListAdd, which grows it.
// The version is raised by hand so that an enumeration in progress still notices the change, as it
// would after a normal list call.
template <class T> void Append(ListObject* list, T value)
{
    if (list->size >= ScriptRuntime::GetArrayLength(list->items)) return ScriptRuntime::ListAdd(list, &value);
    Items<T>(list)[list->size++] = value;
    ++list->version;
}

// The list must not be empty, as nothing here checks it. The rest moves down one place and the
// freed slot is cleared, so the list's array keeps no reference to an input already handed out.
// With 7, 9, 12 it returns 7 and leaves 9, 12, 0 with size 2.
template <class T> T TakeFirst(ListObject* list)
{
    T* items = Items<T>(list);
    const T first = items[0];
    const int32_t left = --list->size;
    if (left) std::memmove(items, items + 1, size_t(left) * sizeof(T));
    items[left] = T{};
    ++list->version;
    return first;
}

// The return value is copied while the lock is still held, because the lock is released after the
// copy is made. For an object reference this covers the reference alone, not the contents of the
// object.
template <class T> T ReadLocked(int32_t& lockWord, const T& field)
{
    WordLock lock(lockWord);
    return field;
}

template <class T> void WriteLocked(int32_t& lockWord, T& field, T value)
{
    WordLock lock(lockWord);
    field = value;
}

template <class T> T* NewScript(ScriptRuntime::Class* klass)
{
    auto* o = static_cast<T*>(ScriptRuntime::NewObject(klass));
    o->Construct();
    return o;
}

NetStatus* NewStatus(int32_t code)
{
    NetStatus* s = NewNetMessage<NetStatus>();
    s->field1 = NetStatusCode(code);
    return s;
}
} // namespace

void OnlineClient::Construct()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    InputPeriod = 1;
    inputPeriodMinusOne = 0;
    // -1 means no frame is covered yet: TakeFrameInput(0) finds 0 > -1 and returns null.
    LastInputFrame = -1;
    handlers = ScriptRuntime::NewDictionary(s_Int32, s_EventHandler);
    postedEvents = ScriptRuntime::NewList(s_Int32);
    inputFrames = ScriptRuntime::NewList(s_Int32);
    inputs = ScriptRuntime::NewList(s_NetData);
    // One shared object answers for every frame without an entry of its own, so whoever receives
    // it from TakeFrameInput must not change it.
    noChangeInput = NewNetMessage<NetData>();
}

void OnlineClient::Awake()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    Serializer = NewScript<ProtoSerializer>(s_Serializer);
    // The thread that runs Awake becomes the main thread. Post dispatches at once on this thread
    // and queues on others, so Update has to run on the same one.
    mainThread = ThisThread();
    SocketClient = NewScript<ProtoSocketClient>(s_SocketClient);
    // The instance is published once Serializer is set, so CurrentSerializer does not find a
    // client that still lacks one.
    s_Instance = this;
    SetNetSerializerSource(&CurrentSerializer);
    replyDispatcher = NewScript<ReplyDispatcher>(s_ReplyDispatcher);
    replyDispatcher->client = this;
    frameHandler = NewScript<FrameDataHandler>(s_FrameHandler);
    frameHandler->client = this;
    VororEngine::ObjectApi::DontDestroyOnLoad(get_gameObject());
    Heartbeat = NewScript<HeartbeatMonitor>(s_Heartbeat);
    Heartbeat->client = this;
}

void OnlineClient::Update()
{
    // A socket event: 1 connecting, 2 connected, 3 failed, 4 lost -> ids 0 to
    // 3. A loss comes after the replies that came before it: what the server
    // said before it closed is heard first.
    const int32_t event = SocketClient->TakePendingEvent();
    const bool lost = event == kSocketEventLost;
    // Shifts the event number to its handler id, for example 2 (connected) to id 1. A loss is held
    // back until the replies below are through.
    if (event != kSocketEventNone && !lost) Dispatch(event - 1, nullptr);
    // A held status is older than the replies about to be read, so it goes out before them and a
    // newer status has the last word.
    DeliverHeldStatus();
    ListObject* replies = SocketClient->TakeReplyPackets();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(replies); ++i)
    {
        NetPacket* p = *static_cast<NetPacket**>(ScriptRuntime::ListElementAddress(replies, i));
        DispatchPacket(p->category, p->type, p->payload);
    }
    if (lost) Dispatch(event - 1, nullptr);
    // Posted ids follow the replies and a possible loss. If one of those handlers reset the
    // session, the list is already empty here.
    DispatchPosted();
    Heartbeat->Tick();
    // While it plays in a room, the time it was last there: an app that dies
    // knows, once started again, how long the other player still waits.
    if (SocketClient->get_State() == kSocketConnected && PlayerId) NoteOnlineRoomSeen(SessionNumber > 0 ? SessionNumber : kDefaultReturnSeconds);
}

// Bound to OnDestroy, OnApplicationQuit and Teardown, so it may run more than once. The socket is
// null when Awake did not run, and the instance is cleared just when it is still this client, so
// that a newer client keeps its place.
void OnlineClient::Teardown()
{
    if (SocketClient) ResetSession(false);
    if (s_Instance == this) s_Instance = nullptr;
}

bool OnlineClient::IsMainThread() { return mainThread == ThisThread(); }

// ---- handlers and events ---------------------------------------------------------------------

void OnlineClient::RegisterHandler(DelegateObject* handler, Array* ids)
{
    // The check comes before any id is stored, so a call without ids changes nothing.
    if (!ids) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("ids"));
    const int32_t n = ScriptRuntime::GetArrayLength(ids);
    // An id has one handler at a time, so registering replaces what was there. The same delegate
    // is stored under each id of the array; an empty array registers nothing.
    for (int32_t i = 0; i < n; ++i) ScriptRuntime::DictionarySet(handlers, &ScriptRuntime::ArrayAt<int32_t>(ids, i), &handler);
}

void OnlineClient::RemoveHandler(int32_t id) { ScriptRuntime::HashedRemove(handlers, &id); }

void OnlineClient::RemoveHandlerIf(int32_t id, DelegateObject* handler)
{
    auto* slot = static_cast<DelegateObject**>(ScriptRuntime::DictionaryFind(handlers, &id));
    // Removes the entry if it still holds an equal handler. When another screen has meanwhile
    // registered for the id, its handler stays.
    if (slot && SameHandler(*slot, handler)) ScriptRuntime::HashedRemove(handlers, &id);
}

void OnlineClient::UnregisterHandler(DelegateObject* handler)
{
    // The ids are collected first and removed after the walk, because removing entries while
    // stepping through the dictionary's slots would change what is being walked.
    std::vector<int32_t> ids;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(handlers, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(handlers, slot))
        if (SameHandler(ScriptRuntime::ArrayAt<DelegateObject*>(handlers->values, slot), handler))
            ids.push_back(ScriptRuntime::ArrayAt<int32_t>(handlers->keys, slot));
    for (int32_t id : ids) ScriptRuntime::HashedRemove(handlers, &id);
}

void OnlineClient::Post(int32_t id, ScriptRuntime::Object* argument)
{
    // On the main thread the handler runs before Post returns and gets the argument. From another
    // thread the id alone is queued, and DispatchPosted later calls the handler with a null
    // argument.
    if (IsMainThread()) return Dispatch(id, argument);
    WordLock lock(postLock);
    ScriptRuntime::ListAdd(postedEvents, &id);
}

// A play-status message (the peer paused, went on, was lost, came back) tells
// a lasting state: one that comes between the lobby's handler and the game
// screen's, as when this player is slower to start than the peer, is kept,
// the latest only, for the screen that registers for it.
void OnlineClient::Dispatch(int32_t id, ScriptRuntime::Object* argument)
{
    auto* slot = static_cast<DelegateObject**>(ScriptRuntime::DictionaryFind(handlers, &id));
    if (!slot || !*slot)
    {
        // An id without a handler is dropped quietly unless it is a play status. A handler
        // registered as null counts as none.
        if (std::find(std::begin(kPlayStatusMessages), std::end(kPlayStatusMessages), id) != std::end(kPlayStatusMessages))
        {
            heldStatusId = id;
            heldStatusData = argument;
        }
        return;
    }
    ScriptRuntime::CallDelegate<void>(*slot, id, argument);
}

void OnlineClient::DeliverHeldStatus()
{
    const int32_t id = heldStatusId;
    // Id 0 stands for nothing held. Without an entry for the id, the status stays held and is
    // looked at again in the next Update.
    if (!id || !ScriptRuntime::DictionaryFind(handlers, &id)) return;
    ScriptRuntime::Object* argument = heldStatusData;
    // Forgotten before the call, so a status that gets held while the handler runs is not wiped
    // afterwards. If the entry found is a null handler, Dispatch simply puts the status back.
    ForgetHeldStatus();
    Dispatch(id, argument);
}

void OnlineClient::ForgetHeldStatus()
{
    heldStatusId = 0;
    heldStatusData = nullptr;
}

// The posted ids are taken out under the lock and dispatched after it: a
// thread posting meanwhile lands in the next frame, as it would waiting on the
// lock, and a handler that resets the session cannot wait on itself. A reset
// during the drain drops the rest; a handler that throws leaves the rest
// first in line for the next frame.
void OnlineClient::DispatchPosted()
{
    {
        // A look at the count first lets the usual frame with nothing posted return without
        // allocating a list.
        WordLock lock(postLock);
        if (ScriptRuntime::ListCount(postedEvents) == 0) return;
    }
    // Allocated between the two locked blocks, so posting threads do not wait on an allocation.
    // The second block then just swaps two references.
    ListObject* fresh = ScriptRuntime::NewList(s_Int32);
    ListObject* batch;
    {
        WordLock lock(postLock);
        batch = postedEvents;
        postedEvents = fresh;
    }
    // ResetSession raises postEpoch. It cannot clear this batch, which is no longer in
    // postedEvents, so the changed number is what ends the loop.
    const int32_t epoch = postEpoch;
    const int32_t count = ScriptRuntime::ListCount(batch);
    int32_t next = 0;
    try
    {
        while (next < count && postEpoch == epoch)
        {
            // The index moves on before the dispatch, so an id whose handler throws is not tried
            // again. With 5, 6, 7 and a throw from 6, next is already 2 and only 7 is left over.
            const int32_t id = *static_cast<int32_t*>(ScriptRuntime::ListElementAddress(batch, next++));
            Dispatch(id, nullptr);
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // After a reset the leftovers belong to the old session and are not put back; the
        // exception still goes on to the caller.
        if (postEpoch == epoch)
        {
            ListObject* rest = ScriptRuntime::NewList(s_Int32);
            for (int32_t i = next; i < count; ++i) ScriptRuntime::ListAdd(rest, ScriptRuntime::ListElementAddress(batch, i));
            WordLock lock(postLock);
            // Ids posted during the drain are appended behind the leftovers, which keeps the order
            // of posting. The copy and the swap share one hold of the lock, so no id posted in
            // between is lost.
            for (int32_t i = 0; i < ScriptRuntime::ListCount(postedEvents); ++i)
                ScriptRuntime::ListAdd(rest, ScriptRuntime::ListElementAddress(postedEvents, i));
            postedEvents = rest;
        }
        throw;
    }
}

void OnlineClient::DispatchPacket(int32_t category, int32_t type, Array* payload)
{
    // Both Update and ProcessFramePackets come through here. Category 0 carries the frame exchange
    // and 1 the replies; a type byte can also give 2 or 3, which are logged and dropped.
    switch (category)
    {
    case 0: frameHandler->HandlePacket(type, payload); return;
    case 1: replyDispatcher->HandlePacket(type, payload); return;
    default: Log("no handler for packets of category " + std::to_string(category) + "; dropped");
    }
}

// ---- the connection --------------------------------------------------------------------------

OnlineServerRecord* ServerRecordOfReply(ScriptRuntime::Object* reply)
{
    ScriptRuntime::Class* record = AppClassNamed("OnlineServerRecord");
    ScriptRuntime::Class* lobby = AppClassNamed("LobbyResult");
    // A reply may be a lobby result or already a server record. The lobby result is copied into a
    // new record with its room as the token, so DispatchReply handles one type; anything else has
    // to pass the cast below.
    auto* answer = static_cast<LobbyResult*>(reply && lobby ? ScriptRuntime::As(reply, lobby) : nullptr);
    if (!answer) return static_cast<OnlineServerRecord*>(ScriptRuntime::CastClass(reply, record));
    auto* server = static_cast<OnlineServerRecord*>(ScriptRuntime::NewObject(record));
    server->host = answer->host;
    server->port = answer->port;
    server->token = answer->room;
    return server;
}

// Splits "host:port" at the last colon, so the colons inside a bracketed IPv6 host do not matter:
// "[::1]:7000" gives host "::1" and port 7000. On false, host and port are left untouched.
bool ParseGameServerSetting(std::string_view text, std::string& host, int32_t& port)
{
    const size_t colon = text.rfind(':');
    // Refuses a missing colon, an empty host, an empty port and more than five port digits. The
    // last keeps the sum below at 99999 or less, so it cannot overflow.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6) return false;
    std::string_view name = text.substr(0, colon);
    if (name.front() == '[')
    {
        // A bracketed host needs its closing bracket and at least one character between the two,
        // so "[]" is refused.
        if (name.size() < 3 || name.back() != ']') return false;
        name = name.substr(1, name.size() - 2);
    }
    int32_t value = 0;
    for (char c : text.substr(colon + 1))
    {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    host.assign(name);
    port = value;
    return true;
}

void OnlineClient::DispatchReply(OnlineServerRecord* record)
{
    if (!record) ScriptRuntime::ThrowNullReference();
    // Kept for SendSessionRequest, which puts it into its message. It is not among the things
    // ResetSession clears, so it survives the reset that Connect may make.
    SessionToken = record->token;
    // The setting, when given, names the game server in place of the reply's.
    std::string host;
    int32_t port = 0;
    const char* setting = std::getenv(kGameServerSetting);
    // An empty or malformed setting is passed over, and the address from the reply is used
    // instead.
    if (setting && *setting && ParseGameServerSetting(setting, host, port)) return Connect(ScriptRuntime::NewString(host.c_str()), port);
    Connect(record->host, record->port);
}

void OnlineClient::Connect(String* host, int32_t port) { StartConnection(host, port, false); }
void OnlineClient::Reconnect() { StartConnection(nullptr, 0, true); }

void OnlineClient::StartConnection(String* host, int32_t port, bool again)
{
    const int32_t state = SocketClient->get_State();
    // A call during a running attempt is ignored, even when it names another host.
    if (state == kSocketConnecting) return;
    // Connecting over an open connection ends that session first. This clears the handlers too, so
    // they have to be registered again; from the other states they are kept.
    if (state == kSocketConnected) ResetSession(false);
    {
        WordLock lock(frameLock);
        // Emptied before the socket starts, so inputs of the earlier run cannot be taken for
        // frames of the new one.
        EmptyInputBufferLocked();
    }
    if (again) SocketClient->Reconnect();
    else SocketClient->Connect(host, port);
    set_Status(NewStatus(1));
}

// The socket is closed before the buffers are emptied. withEvent is handed on to the socket's
// Close; the callers here pass false.
void OnlineClient::ResetSession(bool withEvent)
{
    SocketClient->Close(withEvent);
    // A closed session owes the server no state.
    Word(StateUploadRequested).store(0);
    {
        // This block ends, and frameLock with it, before postLock is taken further down, so the
        // two locks are not held together and cannot block each other.
        WordLock lock(frameLock);
        EmptyInputBufferLocked();
    }
    ScriptRuntime::HashedClear(handlers);
    ForgetHeldStatus();
    // Raised even when no id is waiting, because the call may come from a handler that
    // DispatchPosted is running; its loop stops at the next check.
    ++postEpoch;
    WordLock lock(postLock);
    ScriptRuntime::ListClear(postedEvents);
}

void OnlineClient::LeaveSession()
{
    // The server tells the other player this one left, rather than that it was lost.
    if (SocketClient->get_State() == kSocketConnected) SocketClient->SendBare(1, kLeaveType);
    // Comes after the leave word, which needs the connection still open.
    ResetSession(false);
    // A plain reset keeps the remembered room, so a broken session can still be returned to.
    // Leaving on purpose deletes it.
    ForgetOnlineRoom();
}

std::string RememberedOnlineRoom() { return Prefs::GetString(kLastOnlineRoomKey, ""); }

void RememberOnlineRoom(std::string_view code)
{
    // An unchanged code is not written again, which spares a save to disk.
    if (code.empty() || code == RememberedOnlineRoom()) return;
    Prefs::SetString(kLastOnlineRoomKey, code);
    Prefs::Save();
}

void ForgetOnlineRoom()
{
    // Tests for the room code alone; without it nothing is deleted and nothing is saved.
    if (!Prefs::Has(kLastOnlineRoomKey)) return;
    for (const char* key : {kLastOnlineRoomKey, kLastOnlineSeenKey, kLastOnlineWindowKey}) Prefs::Delete(key);
    Prefs::Save();
}

namespace
{
// The wall clock is needed because the time is stored and compared after a restart, where a steady
// clock's readings could not be relied on to match.
int64_t WallClockMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

void NoteOnlineRoomSeen(int32_t returnSeconds)
{
    // Every few seconds, not every frame: the preferences go to disk each time.
    static int64_t s_Noted = 0;
    const int64_t now = WallClockMillis();
    // The time test stands first, so most frames return without reading the preferences. s_Noted
    // starts at 0, which lets the first call with a remembered room write at once.
    if (now - s_Noted < kOnlineSeenEveryMs || RememberedOnlineRoom().empty()) return;
    s_Noted = now;
    // Stored as text because milliseconds since the epoch do not fit into 32 bits.
    Prefs::SetString(kLastOnlineSeenKey, std::to_string(now));
    Prefs::SetInt(kLastOnlineWindowKey, returnSeconds);
    Prefs::Save();
}

// Returns -1 when nothing is known, 0 when the window has run out, and otherwise the whole seconds
// left. With a window of 60 and 12500 ms gone, 12500 / 1000 is 12 and 48 are left; after 61000 ms
// the result is 0, not -1.
int32_t OnlineRoomSecondsLeft()
{
    if (RememberedOnlineRoom().empty() || !Prefs::Has(kLastOnlineSeenKey)) return -1;
    // Text that is not a number reads as 0, which the test on seen below turns into -1.
    const int64_t seen = std::atoll(Prefs::GetString(kLastOnlineSeenKey, "0").c_str());
    const int64_t window = Prefs::GetInt(kLastOnlineWindowKey, kDefaultReturnSeconds);
    const int64_t gone = WallClockMillis() - seen;
    // A clock set back, or a time from nowhere: nothing is promised.
    if (seen <= 0 || gone < 0) return -1;
    return int32_t(std::max<int64_t>(0, window - gone / 1000));
}

// The caller holds frameLock; this does not take it. ResumeFrame and ResumeState keep their old
// values, so they mean something only while ResumePending is set.
void OnlineClient::EmptyInputBufferLocked()
{
    LastInputFrame = -1;
    ResumePending = 0;
    ScriptRuntime::ListClear(inputFrames);
    ScriptRuntime::ListClear(inputs);
}

// ---- requests --------------------------------------------------------------------------------

namespace
{
// Pings, pongs, the ready word and pads are worth nothing once the connection
// is gone: the peer may close it between the caller's look at the state and
// the write (a friend who left ends the room), and the lost event that follows
// tells the game screen. Anything else a write throws is a fault.
template <class Write>
void SendWhileConnected(ProtoSocketClient* socket, Write write)
{
    if (socket->get_State() != kSocketConnected) return;
    try
    {
        write();
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // The state is read again after the failure: still connected means the write itself went
        // wrong and the error goes on, otherwise it is swallowed.
        if (socket->get_State() == kSocketConnected) throw;
    }
}
} // namespace

// Sends directly, not through SendWhileConnected, so a failure reaches the caller; match requests,
// cancels and state uploads do the same. The token has to be there already, as DispatchReply sets
// it.
void OnlineClient::SendSessionRequest(String* text, int32_t number)
{
    NetReq10* m = NewNetMessage<NetReq10>();
    m->field1 = SessionToken;
    m->field2 = text;
    m->field3 = number;
    SocketClient->Send(1, 0, m);
}

void OnlineClient::SendPing(int64_t time, String* text)
{
    NetReq11* m = NewNetMessage<NetReq11>();
    // A null text leaves the field as the new message has it.
    if (text) m->field1 = text;
    m->field2 = time;
    SendWhileConnected(SocketClient, [&] { SocketClient->Send(1, 1, m); });
}

void OnlineClient::SendMatchRequest(int32_t kind)
{
    NetReq13* m = NewNetMessage<NetReq13>();
    m->field1 = NetMatchKind(kind);
    SocketClient->Send(1, 3, m);
}

void OnlineClient::SendMatchCancel() { SocketClient->Send(1, 4, NewNetMessage<NetReq14>()); }

void OnlineClient::SendStateUpload(Array* state, int32_t frame)
{
    NetReq17* m = NewNetMessage<NetReq17>();
    m->field1 = frame;
    m->field2 = state;
    SocketClient->Send(1, 7, m);
}

void OnlineClient::SendPong()
{
    SendWhileConnected(SocketClient, [&] { SocketClient->SendBare(1, 8); });
}
void OnlineClient::SendReady()
{
    SendWhileConnected(SocketClient, [&] { SocketClient->SendBare(0, 1); });
}

void OnlineClient::SendInput(Array* record)
{
    // Pads change every frame the game runs, also between a leave (the session
    // closed) and the title taking over: without a connection they go nowhere.
    if (SocketClient->get_State() != kSocketConnected) return;
    // Built after the state check above, so no message is allocated per frame without a
    // connection. SendWhileConnected checks again, as the connection may go in between.
    NetReq03* m = NewNetMessage<NetReq03>();
    m->field1 = record;
    SendWhileConnected(SocketClient, [&] { SocketClient->Send(0, 3, m); });
}

// ---- the frame exchange ----------------------------------------------------------------------

void OnlineClient::ProcessFramePackets()
{
    // Taken apart from the replies that Update reads, so the game can call this at its own pace
    // and from its own thread.
    ListObject* packets = SocketClient->TakeFramePackets();
    for (int32_t i = 0; i < ScriptRuntime::ListCount(packets); ++i)
    {
        NetPacket* p = *static_cast<NetPacket**>(ScriptRuntime::ListElementAddress(packets, i));
        DispatchPacket(p->category, p->type, p->payload);
    }
}

void OnlineClient::OnGameStart(int32_t startFrame, Array* state)
{
    {
        WordLock lock(frameLock);
        EmptyInputBufferLocked();
        // The first frames have no input of their own. With start 0 and period 2 this gives 1:
        // frames 0 and 1 answer noChangeInput, and the first pushed input belongs to frame 2.
        LastInputFrame = Saturate(int64_t(startFrame) + inputPeriodMinusOne);
        // A start above 0 resumes a running game, so the state and its frame are kept for the game
        // to load. A start at 0 leaves ResumePending at the 0 set by the emptying above.
        if (startFrame > 0)
        {
            ResumeFrame = startFrame;
            ResumeState = state;
            ResumePending = 1;
        }
    }
    // The server sends the start before any pause of the run, but the replies
    // are read on the main thread and the start here: a pause status already
    // in is the later news and stands.
    if (NetStatus* s = get_Status())
    {
        std::atomic_ref<NetStatusCode> code(s->field1);
        NetStatusCode seen = code.load();
        // Sets playing unless paused is seen. A failed exchange reloads seen, so a pause written
        // by the main thread in between ends the loop instead of being overwritten; the weak form
        // may also fail for no reason, which just means another round.
        while (seen != NetStatusCode(kNetStatusPaused) && !code.compare_exchange_weak(seen, NetStatusCode(kNetStatusPlaying)))
        {
        }
    }
}

// Each call covers one input period, with the input on its first frame. With period 3 and
// LastInputFrame 2, the input is stored for frame 3 and LastInputFrame becomes 5. A null input
// moves the frame on without storing anything.
void OnlineClient::PushFrameInput(NetData* input)
{
    WordLock lock(frameLock);
    const int32_t frame = Saturate(int64_t(LastInputFrame) + 1);
    if (input)
    {
        // The two lists run in parallel: entry i of inputFrames is the frame of entry i of inputs.
        // They must grow and shrink together, under the same hold of the lock.
        Append(inputFrames, frame);
        Append(inputs, input);
    }
    LastInputFrame = Saturate(int64_t(frame) + inputPeriodMinusOne);
}

// Null means the frame has not arrived and the game must wait; noChangeInput means it has arrived
// without a new input. Frames have to be asked for in rising order without gaps: just the front
// entry is compared, so a skipped one would stay there and hide those behind it.
NetData* OnlineClient::TakeFrameInput(int32_t frame)
{
    WordLock lock(frameLock);
    if (frame > LastInputFrame) return nullptr;
    if (inputFrames->size == 0 || Items<int32_t>(inputFrames)[0] != frame) return noChangeInput;
    TakeFirst<int32_t>(inputFrames);
    return TakeFirst<NetData*>(inputs);
}

// How many frames past the given one are covered. With LastInputFrame 5, frame 3 gives 2 and frame
// 5 gives 0; frame 6 gives -1, and there TakeFrameInput returns null.
int32_t OnlineClient::FramesAhead(int32_t frame)
{
    WordLock lock(frameLock);
    return Saturate(int64_t(LastInputFrame) - frame);
}

// The reference is swapped atomically because OnGameStart may read it on another thread while the
// main thread sets a new status.
NetStatus* OnlineClient::get_Status() { return std::atomic_ref<NetStatus*>(Status).load(); }
void OnlineClient::set_Status(NetStatus* v) { std::atomic_ref<NetStatus*>(Status).store(v); }

// Reads and clears in one step, so a request is taken once, and one that arrives just after the
// exchange stays for the next call.
bool OnlineClient::TakeStateUploadRequest() { return Word(StateUploadRequested).exchange(0) != 0; }

int32_t OnlineClient::get_StateUploadRequested() { return Word(StateUploadRequested).load(); }
void OnlineClient::set_StateUploadRequested(int32_t v) { Word(StateUploadRequested).store(v); }

// Each accessor here holds the lock for its one field. Changes that must be seen together, like
// the three resume fields in OnGameStart, are written under a single hold instead.
int32_t OnlineClient::get_ResumePending() { return ReadLocked(frameLock, ResumePending); }
void OnlineClient::set_ResumePending(int32_t v) { WriteLocked(frameLock, ResumePending, v); }
int32_t OnlineClient::get_ResumeFrame() { return ReadLocked(frameLock, ResumeFrame); }
void OnlineClient::set_ResumeFrame(int32_t v) { WriteLocked(frameLock, ResumeFrame, v); }
Array* OnlineClient::get_ResumeState() { return ReadLocked(frameLock, ResumeState); }
void OnlineClient::set_ResumeState(Array* v) { WriteLocked(frameLock, ResumeState, v); }
int32_t OnlineClient::LastInputFrameValue() { return ReadLocked(frameLock, LastInputFrame); }

// Both fields change under one hold, since the frame sums use the second. Frames already counted
// in LastInputFrame stay as they are; the new period applies from the next push or game start.
// Period 1 gives 0, one input per frame.
void OnlineClient::SetInputPeriod(int32_t period)
{
    WordLock lock(frameLock);
    InputPeriod = period;
    inputPeriodMinusOne = period - 1;
}

// Scripts find the members by the strings given here, so renaming a C++ member leaves them working
// while changing a string does not. Several strings may lead to one method, so a change to that
// method reaches the users of all its names.
void DefineOnlineClient(ScriptRuntime::ModuleBuilder& m)
{
    using C = OnlineClient;
    using ScriptRuntime::kFieldNotSerialized;
    using ScriptRuntime::kFieldPrivate;
    constexpr uint32_t kHidden = kFieldPrivate | kFieldNotSerialized;

    // The multicast parent is what lets one handler be a chain of several calls, which SameHandler
    // compares link by link.
    m.DefineClass<DelegateObject>(kAppNamespace, "NetEventHandler").Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    m.DefineClass<OnlineServerRecord>(kAppNamespace, "OnlineServerRecord")
        .Field("host", &OnlineServerRecord::host, kFieldPrivate)
        .Field("port", &OnlineServerRecord::port, kFieldPrivate)
        .Field("token", &OnlineServerRecord::token, kFieldPrivate)
        .Method<&OnlineServerRecord::Construct>(".ctor")
        .Method<&OnlineServerRecord::get_Host>("get_Host")
        .Method<&OnlineServerRecord::set_Host>("set_Host", {"value"})
        .Method<&OnlineServerRecord::get_Port>("get_Port")
        .Method<&OnlineServerRecord::set_Port>("set_Port", {"value"})
        .Method<&OnlineServerRecord::get_Token>("get_Token")
        .Method<&OnlineServerRecord::set_Token>("set_Token", {"value"});

    // Where two names stand for one operation, the second is the name the
    // front end's older scripts use.
    m.DefineClass<C>(kAppNamespace, "OnlineClient")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("Serializer", &C::Serializer, kHidden)
        .Field("SessionText", &C::SessionText, kHidden)
        .Field("SessionToken", &C::SessionToken, kHidden)
        .Field("PlayerId", &C::PlayerId, kHidden)
        .Field("SessionNumber", &C::SessionNumber, kHidden)
        .Field("SocketClient", &C::SocketClient, kHidden)
        .Field("Heartbeat", &C::Heartbeat, kHidden)
        .Field("postLock", &C::postLock, kHidden)
        .Field("mainThread", &C::mainThread, kHidden)
        .Field("handlers", &C::handlers, "System.Collections.Generic.Dictionary`2[System.Int32,NetEventHandler]", kHidden)
        .Field("postedEvents", &C::postedEvents, "System.Collections.Generic.List`1[System.Int32]", kHidden)
        .Field("postEpoch", &C::postEpoch, kHidden)
        .Field("heldStatusId", &C::heldStatusId, kHidden)
        .Field("heldStatusData", &C::heldStatusData, "System.Object", kHidden)
        .Field("replyDispatcher", &C::replyDispatcher, kHidden)
        .Field("frameHandler", &C::frameHandler, kHidden)
        .Field("StateUploadRequested", &C::StateUploadRequested, kHidden)
        .Field("InputPeriod", &C::InputPeriod, kHidden)
        .Field("inputPeriodMinusOne", &C::inputPeriodMinusOne, kHidden)
        .Field("LastInputFrame", &C::LastInputFrame, kHidden)
        .Field("ResumePending", &C::ResumePending, kHidden)
        .Field("ResumeFrame", &C::ResumeFrame, kHidden)
        .Field("ResumeState", &C::ResumeState, "System.Byte[]", kHidden)
        .Field("inputFrames", &C::inputFrames, "System.Collections.Generic.List`1[System.Int32]", kHidden)
        .Field("inputs", &C::inputs, "System.Collections.Generic.List`1[NetData]", kHidden)
        .Field("noChangeInput", &C::noChangeInput, kHidden)
        .Field("Status", &C::Status, kHidden)
        .Field("frameLock", &C::frameLock, kHidden)
        .Field("MatchTimeLimit", &C::MatchTimeLimit, kHidden)
        .Method<&C::get_MatchTimeLimit>("get_MatchTimeLimit")
        .Method<&C::set_MatchTimeLimit>("set_MatchTimeLimit", {"seconds"})
        .StaticField("s_Instance", &C::s_Instance, kFieldPrivate)
        .Method<&C::Construct>(".ctor")
        .Method<&C::Awake>("Awake")
        .Method<&C::Update>("Update")
        .Method<&C::Teardown>("OnDestroy")
        .Method<&C::Teardown>("OnApplicationQuit")
        .Method<&C::Teardown>("Teardown")
        .Method<&C::get_Instance>("get_Instance")
        .Method<&C::IsMainThread>("IsMainThread")
        .Method<&C::RegisterHandler>("RegisterHandler", {"handler", "ids"})
        .ParamType(0, "NetEventHandler")
        .ParamType(1, "System.Int32[]")
        .Method<&C::RemoveHandler>("RemoveHandler", {"id"})
        .Method<&C::RemoveHandlerIf>("RemoveHandlerIf", {"id", "handler"})
        .ParamType(1, "NetEventHandler")
        .Method<&C::UnregisterHandler>("UnregisterHandler", {"handler"})
        .ParamType(0, "NetEventHandler")
        .Method<&C::Post>("Post", {"id", "argument"})
        .Method<&C::Dispatch>("Dispatch", {"id", "argument"})
        .Method<&C::DispatchPacket>("DispatchPacket", {"category", "type", "payload"})
        .ParamType(2, "System.Byte[]")
        .Method<&C::DispatchReply>("DispatchReply", {"record"})
        .Method<&C::Connect>("Connect", {"host", "port"})
        .Method<&C::Reconnect>("Reconnect")
        .Method<&C::Reconnect>("RestartGame")
        .Method<&C::ResetSession>("ResetSession", {"withEvent"})
        .Method<&C::LeaveSession>("LeaveSession")
        .Method<&C::SendSessionRequest>("SendSessionRequest", {"text", "number"})
        .Method<&C::SendPing>("SendPing", {"time", "text"})
        .Method<&C::SendMatchRequest>("SendMatchRequest", {"kind"})
        .Method<&C::SendMatchRequest>("SendPlayState", {"kind"})
        .Method<&C::SendMatchCancel>("SendMatchCancel")
        .Method<&C::SendMatchCancel>("SendContinue")
        .Method<&C::SendStateUpload>("SendStateUpload", {"state", "frame"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::SendStateUpload>("SendState", {"state", "frame"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::SendPong>("SendPong")
        .Method<&C::SendReady>("SendReady")
        .Method<&C::SendReady>("SendStartMessage")
        .Method<&C::SendInput>("SendInput", {"record"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::SendInput>("SendPad", {"record"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::ProcessFramePackets>("ProcessFramePackets")
        .Method<&C::ProcessFramePackets>("ProcessReceived")
        .Method<&C::OnGameStart>("OnGameStart", {"startFrame", "state"})
        .ParamType(1, "System.Byte[]")
        .Method<&C::PushFrameInput>("PushFrameInput", {"input"})
        .Method<&C::TakeFrameInput>("TakeFrameInput", {"frame"})
        .Method<&C::TakeFrameInput>("GetInputsForFrame", {"frame"})
        .Method<&C::FramesAhead>("FramesAhead", {"frame"})
        .Method<&C::FramesAhead>("FramesQueued", {"frame"})
        .Method<&C::TakeStateUploadRequest>("TakeStateUploadRequest")
        .Method<&C::get_Serializer>("get_Serializer")
        .Method<&C::get_SessionText>("get_SessionText")
        .Method<&C::set_SessionText>("set_SessionText", {"value"})
        .Method<&C::get_SessionText>("get_statusText")
        .Method<&C::set_SessionText>("set_statusText", {"value"})
        .Method<&C::get_SessionToken>("get_SessionToken")
        .Method<&C::set_SessionToken>("set_SessionToken", {"value"})
        .Method<&C::get_PlayerId>("get_PlayerId")
        .Method<&C::set_PlayerId>("set_PlayerId", {"value"})
        .Method<&C::get_PlayerId>("get_playerId")
        .Method<&C::set_PlayerId>("set_playerId", {"value"})
        .Method<&C::get_SessionNumber>("get_SessionNumber")
        .Method<&C::set_SessionNumber>("set_SessionNumber", {"value"})
        .Method<&C::get_SessionNumber>("get_statusValue")
        .Method<&C::set_SessionNumber>("set_statusValue", {"value"})
        .Method<&C::get_SocketClient>("get_SocketClient")
        .Method<&C::get_Heartbeat>("get_Heartbeat")
        .Method<&C::get_Status>("get_Status")
        .Method<&C::set_Status>("set_Status", {"value"})
        .Method<&C::get_Status>("get_currentStatus")
        .Method<&C::set_Status>("set_currentStatus", {"value"})
        .Method<&C::get_StateUploadRequested>("get_StateUploadRequested")
        .Method<&C::set_StateUploadRequested>("set_StateUploadRequested", {"value"})
        .Method<&C::get_StateUploadRequested>("get_stateRequested")
        .Method<&C::set_StateUploadRequested>("set_stateRequested", {"value"})
        .Method<&C::get_ResumePending>("get_ResumePending")
        .Method<&C::set_ResumePending>("set_ResumePending", {"value"})
        .Method<&C::get_ResumePending>("get_stateReceived")
        .Method<&C::set_ResumePending>("set_stateReceived", {"value"})
        .Method<&C::get_ResumeFrame>("get_ResumeFrame")
        .Method<&C::set_ResumeFrame>("set_ResumeFrame", {"value"})
        .Method<&C::get_ResumeFrame>("get_receivedStateFrame")
        .Method<&C::set_ResumeFrame>("set_receivedStateFrame", {"value"})
        .Method<&C::get_ResumeState>("get_ResumeState")
        .ReturnType("System.Byte[]")
        .Method<&C::set_ResumeState>("set_ResumeState", {"value"})
        .ParamType(0, "System.Byte[]")
        .Method<&C::get_ResumeState>("get_receivedState")
        .ReturnType("System.Byte[]")
        .Method<&C::set_ResumeState>("set_receivedState", {"value"})
        .ParamType(0, "System.Byte[]");
}
} // namespace Kavrim
