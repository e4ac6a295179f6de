#pragma once
// Link play: two consoles run the same game in lockstep over ENet. The server's
// console is the reference; it stamps every pad input with the frame at which
// it applies and sends it to the client, which applies it at the same frame. A
// worker thread services the network (the transport alone between frames, so a
// stalled frame thread still answers the peer); the frame thread steps the
// endpoint once per host frame through SyncFrame.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct SarnixConsole;
class EnetBase;

// The five link events reported to the front end.
enum class LinkEvent : int32_t
{
    None = 0,
    Paused = 1,
    Running = 2,
    Disconnected = 3,
    Refused = 4,
};

using LinkCallback = void (*)(void* context, const char* text);
enum class LinkCallbackSlot
{
    Paused,
    Running,
    ServerDisconnected,
    ClientDisconnected,
    Refused,
};
// Module-level registry: a slot fires only when both its function and its
// context are non-null.
void LinkSetCallback(LinkCallbackSlot slot, void* context, LinkCallback function);
void LinkClearCallbacks();

class Runable
{
public:
    virtual ~Runable() = default;
    virtual void Run() = 0;
};

class ClientServerManager : public Runable
{
public:
    enum Role : int32_t
    {
        kNone = 0,
        kServer = 1,
        kClient = 2,
    };

    ClientServerManager();
    ~ClientServerManager() override;
    ClientServerManager(const ClientServerManager&) = delete;
    ClientServerManager& operator=(const ClientServerManager&) = delete;

    // Server: binds to a host name or dotted IPv4 address.
    bool StartServer(const char* address, int32_t port);
    // Client: the server's IPv4 address in network byte order (as inet_pton
    // stores it).
    bool StartClient(uint32_t address, int32_t port);
    void AttachConsole(SarnixConsole* console);
    // Frame thread, once per host frame: may run zero or one console frame.
    void SyncFrame();
    void Pause();
    void Resume();
    void SendQuit();
    void Disconnect();
    void Reopen();
    // Safe in every state of the worker; returns once the worker has ended and
    // the endpoint is closed.
    void Stop();

    int PollConnect();
    bool Reconnect();
    void QueueInput(const uint8_t* pad);
    void SetIdleService(bool on) { idleService_ = on; }

    Role GetRole() const { return role_; }
    bool ServerHasPeer() const;
    bool ClientConnected() const;
    // Client pacing flags (frame thread).
    bool FarBehind() const;
    bool Behind() const;
    // Server (frame thread): its last step waited for a client too far behind.
    bool HeldBack() const;
    // The last frame number the peer reported (0 before any).
    uint32_t PeerFrame();
    bool WorkerRunning() const { return running_; }

    void Run() override;

private:
    bool StartThread();
    // One network pass of the worker, under passMutex_.
    void WorkerPass();

    std::atomic<bool> stop_{false};
    std::atomic<bool> framePending_{false};
    std::atomic<bool> idleService_{false};
    std::atomic<bool> running_{false};
    std::thread worker_;
    Role role_ = kNone;
    std::unique_ptr<EnetBase> endpoint_;
    bool paused_ = false;

    // The worker's pass and the frame thread's step never overlap, with or
    // without idle service; anything else touching the ENet host takes it too.
    std::mutex passMutex_;
    std::mutex signalMutex_;
    std::condition_variable signal_;
};
