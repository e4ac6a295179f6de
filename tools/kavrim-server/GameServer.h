// Our reference game server for the app's online play: pairs two sessions by
// their token, starts their game once both are ready, and steps both at
// 60/D Hz with the pads that changed. One thread, non-blocking sockets and
// poll; every connection reads through the app's own packet intake (framing,
// capped inflation) and every message is parsed with protoc's classes of the
// one online schema. Logs name player ids only, never tokens.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <lz4.h>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"
#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "tools/kavrim-server/AddressLog.h"

namespace KavrimServer
{
using Clock = std::chrono::steady_clock;

// What the store says of an admitted session token.
struct SessionTicket
{
    std::string pair; // the room: two tokens of one pair meet
    std::string text; // what the session reply carries (the match code)
    int seat = -1;    // the place it takes (0 or 1; -1 the first free one)
    // The signed-in account the token was given to; empty for a room made
    // without an account, whose player holds no place until its partner is in.
    std::string account;
    // Not known: why, when it is not that the token is unknown (the store is
    // away, its room is over).
    std::string refusal;
    // How long its room has waited for its second player already (one made
    // before a restart of the wire); negative for a room that was joined.
    Clock::duration waited{};
};

inline constexpr std::chrono::minutes kPartnerWait{5};
// How long a player lost from a game has to come back when the server tells
// none (the app counts its own).
inline constexpr std::chrono::seconds kAppReturnWait{60};
inline constexpr const char* kNobodyCameReason = "Nobody came to play this game; it has ended.";
// What a waiting session hears when its player made another game, which ended this one.
inline constexpr const char* kAnotherGameReason = "You started another game; this one has ended.";

// A pair's room is kept this often while a player of it is on the wire.
inline constexpr std::chrono::seconds kKeepInterval{60};

struct Options
{
    std::string host = "127.0.0.1";
    int port = 0;   // 0: the system picks one
    int period = 1; // D: frames per input step
    // The seconds a player lost from a game has to come back, which the
    // session reply tells each player (their countdown); 0 sends nothing and
    // the app counts its own 60.
    int returnSeconds = 0;
    // Test-only: hold this many steps back, then send them together (0: off).
    int burst = 0;
    // When set, a session token must pass it (false: not known), and it
    // fills in the token's ticket. Unset, the token itself pairs the sessions.
    // These three run on a thread of their own (they ask the store): the
    // game loop never waits for them.
    std::function<bool(const std::string& token, SessionTicket& ticket)> admit;
    // When set, told of each pair (as `admit` named it) that has a player on
    // the wire, at its session and then every `keepInterval`: the room is in
    // use. False when the room is over at the store (its player started
    // another game at another server on it): the pair's players are told.
    std::function<bool(const std::string& pair)> keep;
    Clock::duration keepInterval = kKeepInterval;
    // When set, told of a pair (as `admit` named it) one of whose players
    // left on purpose, or whose partner never came: its game is over.
    std::function<void(const std::string& pair)> end;
    // A pair whose second player has not come this long after its first
    // session ends: its player is told (kNobodyCameReason) and dropped, so
    // that the places go to games that are played.
    Clock::duration partnerWait = kPartnerWait;
    // The per-address log bound, shared with the web services; unset: the
    // wire's own, on standard error.
    std::shared_ptr<AddressLog> log;
};

// The refusal of a player's second machine while its first holds the place.
inline constexpr const char* kOtherMachineReason = "You are in this game on another machine.";
// What the machine that held the place hears when the player took it over on another.
inline constexpr const char* kPlaceTakenReason = "You went on with this game on another machine.";

// Bounds on what one peer can make the server hold.
inline constexpr size_t kMaxQueuedBytes = size_t(4) << 20; // unsent bytes per connection
// Sessions at once; a session request past it is refused.
inline constexpr size_t kMaxConnections = 64;
// Connections that have made no session request yet, in places of their own:
// they never take a session's. One more takes the place of the oldest of
// them (read first: one whose request has come is no longer waiting).
inline constexpr size_t kMaxWaitingConnections = 128;
inline constexpr size_t kAcceptsPerPass = 16;
static_assert(kAcceptsPerPass * 4 <= kMaxWaitingConnections, "a connection is read in several passes before it is the oldest waiting");
// Connections of one client address at once: a few of one address cannot take
// every place.
inline constexpr size_t kMaxConnectionsPerAddress = 8;
// Session places of one client address (a home's two pairs): a few
// addresses cannot fill the server.
inline constexpr size_t kMaxPlacesPerAddress = 4;
static_assert(kMaxPlacesPerAddress * 16 <= kMaxConnections, "it takes sixteen addresses to fill the server");
// Sessions of one signed-in account at once.
inline constexpr size_t kMaxSessionsPerAccount = 4;
// A connection that has sent nothing this soon after it came is dropped; one
// that sends but makes no session request, this soon (so that a byte now and
// then holds no place either).
inline constexpr std::chrono::seconds kSilentDeadline{2};
inline constexpr std::chrono::seconds kSessionDeadline{5};
// Packets of no use (of a kind the server does not handle, a second session
// request); one more drops the connection.
inline constexpr int kMaxBadPackets = 4;
// Bytes read from one connection in one pass of the loop (from all of one
// address's connections without a session together): one peer's flood leaves
// the steps of every pair on time.
inline constexpr size_t kReadPerPass = size_t(16) << 10;
// The work one connection's compressed payloads may cost in one pass; the
// packet that passes it is the pass's last of that connection. Inflating
// costs its output and its input, a byte read as much as kInflateInputWeight
// bytes made (empty blocks make nothing and still take the time to read),
// kInflateBlockCost for each block begun and kInflateCodesCost more for each
// block that brings its own codes (their tables take far longer to build
// than the header's bytes tell: about a microsecond, where a byte made or
// read costs a nanosecond or so). The price is the payload's own, never the
// server's clock: a loaded or descheduled server charges nobody more.
inline constexpr size_t kInflatePerPass = size_t(64) << 10;
inline constexpr size_t kInflateInputWeight = 16;
inline constexpr size_t kInflateBlockCost = 16;
inline constexpr size_t kInflateCodesCost = 2048;
// The largest message a client sends but a state upload (which is as large
// as a packet may be): a compressed payload that inflates past its kind's
// largest drops the connection.
inline constexpr size_t kLargestMessage = size_t(4) << 10;
// What the largest message compresses to at worst (stored or coded with
// fixed codes, with its gzip header): a compressed payload longer than it
// drops the connection before it is inflated.
inline constexpr size_t kLargestCompressedMessage = kLargestMessage * 9 / 8 + 64;
// Bytes of pings and session requests (their packets, and what a compressed
// one costs to inflate) of all of one address's connections without a
// session, a second (bursts of twice as many); each packet costs at least
// kLeastPacketCost. Past it pings are ignored and a session request drops its
// connection. A connection's first session request costs nothing unless it
// comes compressed.
inline constexpr size_t kWaitingBytesPerSecond = size_t(4) << 10;
inline constexpr size_t kLeastPacketCost = 256;
static_assert(2 * kWaitingBytesPerSecond >= kLargestCompressedMessage, "a burst holds the largest message");

// The largest state an app uploads: the whole machine of a game on the
// add-on (the console's record, the add-on's block and the sound generators'
// block, as the emulator captures them), packed at LZ4's worst, in its message
// (the frame, the field tags and lengths: 16 bytes at most). Taken from the
// records themselves, so that a larger one is not refused.
inline constexpr size_t kLargestMachineState = consolestate::kRecordSize + moxstate::kBlockSize + soundstate::kBlockSize;
inline constexpr size_t kLargestStateBytes = size_t(LZ4_COMPRESSBOUND(kLargestMachineState)) + 16;
// What it compresses to at worst, as kLargestCompressedMessage counts it.
inline constexpr size_t kLargestCompressedState = kLargestStateBytes * 9 / 8 + 64;

// A gzip payload inflated in steps, each within a budget of work as
// kInflatePerPass counts it, so that a large one (an asked-for state) goes on
// over the loop's passes. Its stream is made once and reset for each
// payload: a tiny payload costs what it is, not zlib's set-up (nor the
// clock's own reading).
class PayloadInflater
{
public:
    enum class Step
    {
        kDone,
        kMore, // the budget is spent: Run again
        kTooLarge,
        kCorrupt,
    };
    PayloadInflater();
    ~PayloadInflater();
    PayloadInflater(const PayloadInflater&) = delete;
    PayloadInflater& operator=(const PayloadInflater&) = delete;

    // Begins a payload that inflates to at most `largest` bytes; `keep`
    // copies it (its packet is gone before it is done), else it must outlive
    // the steps.
    void Begin(const uint8_t* data, size_t size, size_t largest, bool keep);
    // Inflates on until the payload is done or `budget` is spent; `work` is
    // what this step cost its sender.
    Step Run(size_t budget, size_t& work);
    // The content, once done.
    std::vector<uint8_t>& Output();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Inflates a compressed payload into `out` (at most `largest` bytes) and
// sets `work` to what that cost its sender, as kInflatePerPass counts it
// (this thread's one inflater, reset for each).
OnlineWire::InflateStatus InflateCharged(const uint8_t* payload, size_t size, std::vector<uint8_t>& out, size_t largest, size_t& work);
// Session tokens the store is asked about at once, and of one client
// address; one more is refused ("The server is busy; try again."). Only
// connections without a session ask, and one whose question is at the store
// keeps its waiting place: fewer questions than waiting places by two
// passes' accepts, so that a new connection always finds a place it may take.
inline constexpr size_t kMaxQuestions = kMaxWaitingConnections - 2 * kAcceptsPerPass;
static_assert(kMaxQuestions >= kMaxWaitingConnections / 2, "most waiting connections may ask at once");
// What a connection hears that cannot be let in, or whose waiting place went
// to a newer connection after it asked: never a close without a word.
inline constexpr const char* kBusyReason = "The server is busy; try again.";
inline constexpr size_t kMaxQuestionsPerAddress = 4;
// The signed-in players' tokens the game wire knows of (rooms made lately through this server).
inline constexpr size_t kExpectedPlayers = 4096;
inline constexpr size_t kPadRecordSize = 12;
inline constexpr std::chrono::seconds kPingInterval{5};
inline constexpr std::chrono::seconds kSilenceLimit{20};

// One connection: its intake and its bounded send queue.
class Connection
{
public:
    Connection(int fd, int number, std::string address = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return m_Fd; }
    int Number() const { return m_Number; }
    const std::string& Address() const { return m_Address; }
    Clock::time_point Opened() const { return m_Opened; }
    // Queues a whole packet; false (nothing queued) when the queue would pass
    // its bound: the peer reads too slowly to stay.
    bool Queue(const uint8_t* data, size_t size);
    // Writes what the socket takes now; false on a write error.
    bool Flush();
    bool HasUnsent() const { return m_Sent < m_Out.size(); }
    OnlineWire::PacketReader& Reader() { return m_Reader; }

    // Session state, kept by the server.
    std::string playerId; // empty until the session is accepted
    int pairIndex = -1;
    int slot = -1;
    Clock::time_point lastHeard;
    bool heard = false; // a byte came
    bool left = false;  // it said it leaves (on purpose, not lost)
    int badPackets = 0;
    bool requested = false; // it made a session request
    bool asking = false;    // its token is with the store
    bool player = false;    // its token is one this server handed a signed-in player (ExpectPlayer)
    // A token whose place another machine holds, while the store says whether
    // that machine's token is still admitted.
    std::string pendingToken;
    SessionTicket pendingTicket;
    bool backlog = false; // packets are in whose pass's share ran out
    std::string account;  // the signed-in account of its session; empty without one
    bool accountless = false;
    uint64_t pass = 0; // the pass its shares are of
    size_t readLeft = 0, inflateLeft = 0;
    // An asked-for state upload being inflated over the passes: the
    // connection's next packets wait for it.
    std::unique_ptr<PayloadInflater> stateUpload;

private:
    int m_Fd;
    int m_Number;
    std::string m_Address;
    Clock::time_point m_Opened;
    std::vector<uint8_t> m_Out;
    size_t m_Sent = 0;
    OnlineWire::PacketReader m_Reader;
};

// The latest pad record of one player and whether it changed since the last step.
struct PadState
{
    std::array<uint8_t, kPadRecordSize> record{};
    bool changed = false;
};

// The packet of one step: NetData with field 2 and/or 3 for the pads that
// changed, or the single byte 00 when none did. Clears the changed flags.
void EncodeStep(PadState& first, PadState& second, std::vector<uint8_t>& out);

class Server
{
public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with the reason on failure.
    bool Listen(std::string& error);
    int Port() const { return m_Port; }
    // Serves until Stop (from any thread or a signal handler).
    void Run();
    void Stop();
    // The room (as `admit` names its pair) is over: its sessions are told
    // `reason` and dropped at once. From any thread.
    void EndRoom(const std::string& pair, const std::string& reason);
    // A session token this server's web front handed a signed-in player for
    // a room: while the store is slow, its question never gives its place to
    // a stranger's. The last kExpectedPlayers are known. From any thread.
    void ExpectPlayer(const std::string& token);

private:
    enum class Phase
    {
        kWaiting,  // joining and getting ready
        kRunning,  // stepping
        kResuming, // a player was lost during play: waiting for the state and the return
        kStarting, // both ready: waiting for the first player's state, which both start from
    };
    struct Pair
    {
        std::string token;
        std::array<std::string, 2> ids;
        std::array<std::string, 2> seatTokens; // the token each place was taken with
        std::array<Connection*, 2> players{};
        std::array<bool, 2> ready{};
        std::array<PadState, 2> pads;
        Phase phase = Phase::kWaiting;
        bool paused = false;
        bool haveState = false;
        int asked = -1; // the place whose player was asked for the state (kStarting, kResuming)
        int32_t stateFrame = 0;
        std::string state;
        Clock::time_point nextStep;
        Clock::time_point kept;
        Clock::time_point made; // its first session
        bool met = false;       // both of its players were in at once
        // Both players were lost with the state they go on from in: kept for
        // their return time from then, and no other state taken.
        Clock::time_point bothGone;
        int heldSteps = 0;
        std::vector<uint8_t> held;
    };

    // What one client address has spent of its shares.
    struct AddressState
    {
        double bytes = 2 * double(kWaitingBytesPerSecond); // of its share before a session
        Clock::time_point refilled = Clock::now();
        uint64_t pass = 0;
        size_t readLeft = 0;
        size_t asking = 0; // its connections' questions at the store
    };
    // A question for the store's thread, and its answer.
    struct Question
    {
        enum class Kind
        {
            kAdmit,
            kHolderStillAdmitted,
            kKeep,
            kEnd,
            kEnded // (an answer only: a room ended elsewhere)
        } kind;
        int connection;
        std::string text;    // the token, or the pair
        std::string address; // the asking connection's client address (none for a pair's keeping)
        bool player = false; // a signed-in player's (Connection::player)
    };
    struct Answer
    {
        Question::Kind kind;
        int connection;
        std::string token;
        bool known;
        SessionTicket ticket;
    };

    void Loop();
    void Ask(Question question);
    void AnswerQuestions();
    void Accept();
    void Read(Connection& c);
    // Cuts and handles the packets that are in, within the pass's shares;
    // false when the connection was dropped or its share ran out.
    bool CutPackets(Connection& c);
    void Take(Connection& c, const OnlineWire::Packet& p);
    // Inflates on the connection's asked-for state within its pass's share; false while it is not done (or dropped).
    bool InflateState(Connection& c);
    void Handle(Connection& c, int key, const std::vector<uint8_t>& payload);
    void HandleSessionRequest(Connection& c, const std::vector<uint8_t>& payload);
    // A known token's place in its pair, or a refusal.
    // `holderGone`: the store said the token of the machine in this ticket's
    // place is no longer admitted (the player took the place over).
    void Seat(Connection& c, const std::string& token, const SessionTicket& ticket, bool holderGone = false);
    void RefuseSession(Connection& c, const std::string& reason);
    // Whether a connection holds one of the kMaxConnections places: a
    // session's, but one of a room made without an account only while its partner is in.
    bool HoldsPlace(const Connection& c);
    AddressState& AddressOf(const Connection& c);
    // Whether a connection without a session has its address's share left;
    // Charge takes a packet's cost from it.
    bool WithinShare(Connection& c);
    void Charge(Connection& c, size_t cost);
    // The store is asked for the connection; false (and refused) past a bound.
    // At the bound of all, a question not yet taken by the store's thread
    // gives its place up (its connection told the server is busy): for a
    // signed-in player's (Connection::player), a stranger's; else one of the
    // address that has the most at the store and more than this one's, of
    // the address served most recently among those, its oldest; never a
    // signed-in player's to a stranger.
    bool StartAsking(Connection& c);
    // The question the store's thread takes next (m_QuestionMutex held).
    Question TakeQuestion();
    // Its question is answered, or taken back (the connection is gone).
    void StopAsking(Connection& c);
    // Whether the connection's pair waits for its state upload: its player
    // was asked for it and has not sent it yet.
    bool StateAsked(const Connection& c);
    void HandleReady(Connection& c);
    void HandleInput(Connection& c, const std::vector<uint8_t>& payload);
    void HandlePing(Connection& c, const std::vector<uint8_t>& payload);
    void HandlePause(Connection& c, const std::vector<uint8_t>& payload);
    void HandleContinue(Connection& c);
    void HandleStateUpload(Connection& c, const std::vector<uint8_t>& payload);
    void Drop(Connection& c, const std::string& why);
    // A packet of no use: logged (within the connection's share), the connection dropped past kMaxBadPackets.
    void BadPacket(Connection& c, const std::string& what);
    // A line about one connection, within its address's share of the log.
    void PeerLog(const Connection& c, const std::string& line);
    bool Dropped(const Connection& c) const;
    // Makes room for one more connection without a session; false when none can be made.
    bool MakeWaitingPlace();
    void KeepRooms(Clock::time_point now);
    // Ends the pairs whose partner has not come within the wait, and forgets
    // those both of whose players were lost and have not come back in time.
    void EndUnmetPairs(Clock::time_point now);
    Clock::duration ReturnWait() const;
    void StartPair(Pair& pair, Clock::time_point now);
    void StepPairs(Clock::time_point now);
    void PingAll(Clock::time_point now);
    // Drops the connections past their session deadline.
    void DropLate(Clock::time_point now);
    void SendTo(Connection* c, const std::vector<uint8_t>& bytes);
    void SendBoth(Pair& pair, const std::vector<uint8_t>& bytes);
    void SendMessage(Connection* c, int category, int type, const std::string& body);
    Pair* PairOf(const Connection& c);
    std::string Who(const Connection& c) const;
    Clock::duration StepInterval() const;

    Options m_Options;
    int m_Listener = -1;
    int m_Port = 0;
    int m_Wake[2] = {-1, -1};
    int m_NextConnection = 0;
    int m_NextPair = 0;
    int m_NextPlayer = 0;
    std::map<int, std::unique_ptr<Connection>> m_Connections; // by number
    std::map<int, Pair> m_Pairs;                              // by index
    std::vector<int> m_Dropped;                               // numbers to remove after the pass
    Clock::time_point m_NextPing;
    // Connections without a session dropped since the last line that told of them.
    int m_WaitingDropped = 0;
    Clock::time_point m_WaitingDroppedTold;
    std::map<std::string, AddressState> m_Addresses;
    std::shared_ptr<AddressLog> m_Log;
    uint64_t m_Pass = 0;
    // The store's thread: questions in, answers back (the second pipe wakes the loop).
    int m_Answered[2] = {-1, -1};
    std::thread m_Worker;
    std::mutex m_QuestionMutex;
    std::condition_variable m_QuestionReady;
    // The questions not yet taken by the store's thread, which takes next a
    // pair's (keep, end), else one of the address with the fewest waiting,
    // among those the one served least recently (one never served first; the
    // oldest among equals), as the web front shares its workers: strangers
    // asking again and again keep no other address waiting behind them.
    std::deque<Question> m_Questions;
    std::map<std::string, uint64_t> m_Served; // an address's last question taken, by serial
    uint64_t m_ServedSerial = 0;
    std::vector<Answer> m_Answers;
    size_t m_Asking = 0; // admissions asked and not yet answered
    bool m_WorkerStopping = false;
    // The tokens ExpectPlayer was told of, the oldest first.
    std::mutex m_ExpectedMutex;
    std::deque<std::string> m_ExpectedOrder;
    std::set<std::string> m_Expected;
};
} // namespace KavrimServer
