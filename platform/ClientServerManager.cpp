/*
 * Runs one end of a link-play session on a worker thread and passes frames between it and the
 * frame thread. SyncFrame waits until the worker has finished the pass last asked for, steps the
 * endpoint, raises framePending_ and then reports at most one event through the callback registry.
 * Run answers the flag with a WorkerPass and clears it. passMutex_ keeps passes and steps apart,
 * while signalMutex_ and signal_ carry the flags between the threads. One manager serves one
 * session: role_ does not go back to kNone, even after Stop.
 */
#include "platform/ClientServerManager.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/LinkEndpoint.h"

namespace
{

// How long the frame thread waits for the worker's pass before it gives up on
// this frame; a pass normally takes a few milliseconds.
constexpr auto kWorkerWait = std::chrono::seconds(2);
// SetIdleService sets its flag without a notify, so the worker's wait must end by itself to see
// the change. The same wake-ups check whether a keep-alive is due.
constexpr auto kIdlePoll = std::chrono::microseconds(100);
// Longest the connected peer goes unserviced while no frame asks: a frame
// thread that stalls (a slow window system, a blocked write) must not leave
// the peer's packets unacknowledged until it gives the link up.
constexpr auto kKeepAliveInterval = std::chrono::milliseconds(50);

struct CallbackSlot
{
    void* context = nullptr;
    LinkCallback function = nullptr;
};
// Must match the number of LinkCallbackSlot values, which index the array without a range check.
constexpr int kSlotCount = 5;

std::mutex& callbackMutex()
{
    static std::mutex m;
    return m;
}
CallbackSlot* callbackSlots()
{
    static CallbackSlot slots[kSlotCount];
    return slots;
}

// Copies the slot under the lock but calls it after the release, so a callback may itself set or
// clear callbacks; the mutex is not recursive.
void fire(LinkCallbackSlot slot, const char* text)
{
    CallbackSlot copy;
    {
        std::lock_guard<std::mutex> lock(callbackMutex());
        copy = callbackSlots()[static_cast<int>(slot)];
    }
    if (copy.function != nullptr && copy.context != nullptr) copy.function(copy.context, text);
}

// Later managers find ENet already set up. It is torn down at process exit, not with a manager,
// and only if enet_initialize reported success (0).
void initialiseEnet()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (enet_initialize() == 0) std::atexit(enet_deinitialize);
                   });
}

// Port numbers have 16 bits: 65535 passes, 65536 does not. 0 is refused too, since binding to it
// means any free port.
bool validPort(int32_t port)
{
    return port > 0 && port <= 65535;
}

} // namespace

void LinkSetCallback(LinkCallbackSlot slot, void* context, LinkCallback function)
{
    std::lock_guard<std::mutex> lock(callbackMutex());
    callbackSlots()[static_cast<int>(slot)] = {context, function};
}

void LinkClearCallbacks()
{
    std::lock_guard<std::mutex> lock(callbackMutex());
    for (int i = 0; i < kSlotCount; ++i)
        callbackSlots()[i] = {};
}

ClientServerManager::ClientServerManager()
{
    initialiseEnet();
}

ClientServerManager::~ClientServerManager()
{
    Stop();
}

// The endpoint must listen before it is stored, so a failed Listen leaves role_ at kNone and
// another start is possible. Both endpoint_ and role_ are set before the thread starts, because
// the worker reads them from its first pass on.
bool ClientServerManager::StartServer(const char* address, int32_t port)
{
    if (role_ != kNone || !validPort(port)) return false;
    auto server = std::make_unique<EnetServer>();
    if (!server->Listen(address, port)) return false;
    endpoint_ = std::move(server);
    role_ = kServer;
    return StartThread();
}

bool ClientServerManager::StartClient(uint32_t address, int32_t port)
{
    if (role_ != kNone || !validPort(port)) return false;
    auto client = std::make_unique<EnetClient>();
    if (!client->Connect(address, port)) return false;
    endpoint_ = std::move(client);
    role_ = kClient;
    return StartThread();
}

bool ClientServerManager::StartThread()
{
    try
    {
        worker_ = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        std::fprintf(stderr, "thread constructor failed\n");
        return false;
    }
    return true;
}

void ClientServerManager::AttachConsole(SarnixConsole* console)
{
    // Before a start there is no endpoint and the console is not remembered, so attach after
    // StartServer or StartClient.
    std::lock_guard<std::mutex> lock(passMutex_);
    if (endpoint_) endpoint_->AttachConsole(console);
}

void ClientServerManager::Run()
{
    running_ = true;
    signal_.notify_all();
    auto lastPass = std::chrono::steady_clock::now();
    try
    {
        while (!stop_)
        {
            bool keepAlive = false;
            {
                std::unique_lock<std::mutex> lock(signalMutex_);
                // With idle service on, this wait is skipped and passes follow one another whether
                // or not a frame has asked.
                if (!framePending_ && !idleService_)
                {
                    signal_.wait_for(lock, kIdlePoll, [this] { return framePending_ || stop_; });
                    // A request or a stop is handled by the next round of the loop. Otherwise a
                    // keep-alive is due only after 50 ms: at 49 ms since the last pass the worker
                    // just waits again.
                    if (framePending_ || stop_ || std::chrono::steady_clock::now() - lastPass < kKeepAliveInterval)
                        continue;
                    keepAlive = true;
                }
            }
            {
                std::lock_guard<std::mutex> lock(passMutex_);
                if (!keepAlive)
                    WorkerPass();
                else if (endpoint_ && endpoint_->Connected())
                    endpoint_->KeepAlive();
            }
            lastPass = std::chrono::steady_clock::now();
            // A keep-alive is not the pass a frame asked for. A request may have arrived
            // meanwhile, and clearing framePending_ here would lose it.
            if (keepAlive) continue;
            {
                std::lock_guard<std::mutex> lock(signalMutex_);
                framePending_ = false;
            }
            signal_.notify_all();
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "link: the network worker stopped: %s\n", e.what());
    }
    {
        // Changed under the lock so that SyncFrame cannot test its predicate, miss the notify and
        // sleep out its whole wait. With running_ false, SyncFrame goes on without a worker.
        std::lock_guard<std::mutex> lock(signalMutex_);
        running_ = false;
    }
    signal_.notify_all();
}

// The server sends before it services the network; the client services first and checks for a
// connection afterwards.
void ClientServerManager::WorkerPass()
{
    if (!endpoint_) return;
    if (role_ == kServer)
    {
        if (endpoint_->Connected()) endpoint_->SendPending();
        endpoint_->Service();
    }
    else
    {
        endpoint_->Service();
        if (endpoint_->Connected()) endpoint_->SendPending();
    }
}

void ClientServerManager::SyncFrame()
{
    if (!endpoint_) return;
    LinkEvent event = LinkEvent::None;
    std::string text;
    if (!paused_)
    {
        // On a timeout SyncFrame returns before taking the event, which is left for a later call.
        std::unique_lock<std::mutex> lock(signalMutex_);
        // A worker that has ended or is stuck must not hang the frame thread.
        if (!signal_.wait_for(lock, kWorkerWait, [this] { return !framePending_ || !running_ || stop_; }))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(passMutex_);
        // Events are reported even while paused or without a peer: otherwise
        // the disconnect that caused either would never be reported.
        event = endpoint_->TakePendingEvent();
        // Copied under the lock, because the callback gets the text after the lock is released.
        text = endpoint_->DisconnectText();
        // A server takes no step without a peer; a client's endpoint is stepped whether connected
        // or not.
        if (!paused_ && (role_ != kServer || endpoint_->Connected())) endpoint_->StepFrame();
    }
    if (!paused_)
    {
        {
            std::lock_guard<std::mutex> lock(signalMutex_);
            framePending_ = true;
        }
        signal_.notify_all();
    }
    const Role role = role_;
    // Last: a callback may stop and delete this manager.
    switch (event)
    {
    case LinkEvent::Paused:
        fire(LinkCallbackSlot::Paused, nullptr);
        break;
    case LinkEvent::Running:
        fire(LinkCallbackSlot::Running, nullptr);
        break;
    case LinkEvent::Disconnected:
        // Of the five callbacks only this one gets text. The string is a local, so it outlives a
        // manager deleted by the callback.
        if (role == kServer)
            fire(LinkCallbackSlot::ServerDisconnected, text.c_str());
        else
            fire(LinkCallbackSlot::ClientDisconnected, nullptr);
        break;
    case LinkEvent::Refused:
        fire(LinkCallbackSlot::Refused, nullptr);
        break;
    case LinkEvent::None:
        break;
    }
}

// Leaves paused_ alone: that flag belongs to Disconnect and Reopen, and SyncFrame keeps stepping
// here.
void ClientServerManager::Pause()
{
    if (endpoint_) endpoint_->Pause();
}

void ClientServerManager::Resume()
{
    if (endpoint_) endpoint_->Resume();
}

void ClientServerManager::SendQuit()
{
    std::lock_guard<std::mutex> lock(passMutex_);
    if (endpoint_ && endpoint_->Connected())
    {
        endpoint_->SendMessage(LinkMessageType::Quit);
        endpoint_->Flush();
    }
}

void ClientServerManager::Disconnect()
{
    {
        std::lock_guard<std::mutex> lock(passMutex_);
        if (endpoint_) endpoint_->Leave();
    }
    // From now on SyncFrame neither waits, steps nor asks for passes, but it still reports events,
    // so the disconnect gets through.
    paused_ = true;
}

void ClientServerManager::Reopen()
{
    paused_ = false;
    std::lock_guard<std::mutex> lock(passMutex_);
    // The cast holds because role_ becomes kServer only after an EnetServer is stored. On a client
    // only paused_ changes.
    if (role_ == kServer) static_cast<EnetServer*>(endpoint_.get())->Reopen();
}

void ClientServerManager::Stop()
{
    // The worker is ended before the endpoint is closed. A second call, such as the destructor's
    // after an explicit Stop, finds no joinable thread and just closes again.
    if (role_ == kNone) return;
    if (worker_.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(signalMutex_);
            stop_ = true;
        }
        signal_.notify_all();
        // A thread cannot join itself, so a stop that comes from the worker detaches it.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
    std::lock_guard<std::mutex> lock(passMutex_);
    if (endpoint_) endpoint_->Close();
}

int ClientServerManager::PollConnect()
{
    if (role_ != kServer) return 0;
    std::lock_guard<std::mutex> lock(passMutex_);
    return static_cast<EnetServer*>(endpoint_.get())->PollConnect();
}

bool ClientServerManager::Reconnect()
{
    if (role_ != kClient) return false;
    std::lock_guard<std::mutex> lock(passMutex_);
    return static_cast<EnetClient*>(endpoint_.get())->Reconnect();
}

void ClientServerManager::QueueInput(const uint8_t* pad)
{
    if (endpoint_) endpoint_->QueueInput(pad);
}

bool ClientServerManager::ServerHasPeer() const
{
    // A role other than kNone implies an endpoint, so no null check is needed here or in the
    // queries below.
    return role_ == kServer && endpoint_->Connected();
}

bool ClientServerManager::ClientConnected() const
{
    return role_ == kClient && endpoint_->Connected();
}

bool ClientServerManager::HeldBack() const
{
    return role_ == kServer && static_cast<const EnetServer*>(endpoint_.get())->HeldBack();
}

bool ClientServerManager::FarBehind() const
{
    return role_ == kClient && static_cast<const EnetClient*>(endpoint_.get())->FarBehind();
}

bool ClientServerManager::Behind() const
{
    return role_ == kClient && static_cast<const EnetClient*>(endpoint_.get())->Behind();
}

uint32_t ClientServerManager::PeerFrame()
{
    std::lock_guard<std::mutex> lock(passMutex_);
    if (role_ == kServer) return static_cast<const EnetServer*>(endpoint_.get())->ClientFrame();
    if (role_ == kClient) return static_cast<const EnetClient*>(endpoint_.get())->ServerFrame();
    return 0;
}
