// Our reference game server for the app's online play: pairs two sessions by
// their token, starts their game once both are ready, and steps both at
// 60/D Hz with the pads that changed. One thread, non-blocking sockets and
// poll; every connection reads through the app's own packet intake (framing,
// capped inflation) and every message is parsed with protoc's classes of the
// one online schema. Logs name player ids only, never tokens.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scripts/app/online/wire/PacketIntake.h"

namespace KavrimServer
{
using Clock = std::chrono::steady_clock;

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
    // When set, a session token must pass it: it names the pair the token
    // belongs to (two tokens of one pair meet) and the text the session reply
    // carries (the match code), and the place it takes (0 or 1; -1 the first
    // free one). Unset, the token itself pairs the sessions.
    std::function<bool(const std::string& token, std::string& pair, std::string& text, int& seat)> admit;
    // When set, told of each pair (as `admit` named it) that has a player on
    // the wire, at its session and then every kKeepInterval: the room is in use.
    std::function<void(const std::string& pair)> keep;
    // When set, told of a pair (as `admit` named it) one of whose players
    // left on purpose: its game is over.
    std::function<void(const std::string& pair)> end;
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
// A connection that has sent nothing this soon after it came is dropped; one
// that sends but makes no session request, this soon (so that a byte now and
// then holds no place either).
inline constexpr std::chrono::seconds kSilentDeadline{2};
inline constexpr std::chrono::seconds kSessionDeadline{5};
// Packets of no use (of a kind the server does not handle, a second session
// request); one more drops the connection.
inline constexpr int kMaxBadPackets = 4;
// Bytes read from one connection in one pass of the loop: one peer's flood
// leaves the steps of every pair on time.
inline constexpr size_t kReadPerPass = size_t(16) << 10;
// Log lines of one connection per window; past them, one line says the rest is held back.
inline constexpr int kLogLinesPerWindow = 8;
inline constexpr std::chrono::seconds kLogWindow{10};
// A pair's room is kept this often while a player of it is on the wire.
inline constexpr std::chrono::seconds kKeepInterval{60};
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
    OnlineWire::PacketIntake& Intake() { return m_Intake; }

    // Session state, kept by the server.
    std::string playerId; // empty until the session is accepted
    int pairIndex = -1;
    int slot = -1;
    Clock::time_point lastHeard;
    bool heard = false; // a byte came
    bool left = false;  // it said it leaves (on purpose, not lost)
    int badPackets = 0;
    int logLines = 0; // in the window from logWindow
    Clock::time_point logWindow;

private:
    int m_Fd;
    int m_Number;
    std::string m_Address;
    Clock::time_point m_Opened;
    std::vector<uint8_t> m_Out;
    size_t m_Sent = 0;
    OnlineWire::PacketIntake m_Intake;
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
        int32_t stateFrame = 0;
        std::string state;
        Clock::time_point nextStep;
        Clock::time_point kept;
        int heldSteps = 0;
        std::vector<uint8_t> held;
    };

    void Accept();
    void Read(Connection& c);
    void Handle(Connection& c, const OnlineWire::ReceivedPacket& p);
    void HandleSessionRequest(Connection& c, const std::vector<uint8_t>& payload);
    void HandleReady(Connection& c);
    void HandleInput(Connection& c, const std::vector<uint8_t>& payload);
    void HandlePing(Connection& c, const std::vector<uint8_t>& payload);
    void HandlePause(Connection& c, const std::vector<uint8_t>& payload);
    void HandleContinue(Connection& c);
    void HandleStateUpload(Connection& c, const std::vector<uint8_t>& payload);
    void Drop(Connection& c, const std::string& why);
    // A packet of no use: logged (within the connection's share), the connection dropped past kMaxBadPackets.
    void BadPacket(Connection& c, const std::string& what);
    // A line about one connection, within its share of the log.
    void PeerLog(Connection& c, const std::string& line);
    bool Dropped(const Connection& c) const;
    // Makes room for one more connection without a session; false when none can be made.
    bool MakeWaitingPlace();
    void KeepRooms(Clock::time_point now);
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
};
} // namespace KavrimServer
