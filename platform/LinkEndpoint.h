#pragma once
// The two ends of a link: the server, whose console is the reference, and the
// client. The worker thread calls Service and SendPending; the frame thread
// calls StepFrame; ClientServerManager keeps the two from overlapping.
#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ClientServerManager.h"
#include "platform/LinkMessages.h"

struct SarnixConsole;

// Link state of an endpoint.
enum LinkState : int32_t
{
    kLinkIdle = 0,
    kLinkRunning = 1,
    kLinkPauseRequested = 2,
    kLinkPausedByPeer = 3,
    kLinkResumedByPeer = 5,
    kLinkResumeRequested = 6,
    kLinkEnded = 8,
};

class EnetBase
{
public:
    EnetBase();
    virtual ~EnetBase();
    EnetBase(const EnetBase&) = delete;
    EnetBase& operator=(const EnetBase&) = delete;

    // Opens unconnected (client) or bound to the default address set with
    // LinkSetDefaultServerAddress and port 7777 (server); the system itself
    // starts endpoints through Listen/Connect.
    virtual bool Open(SarnixConsole* console) = 0;
    virtual void Close() = 0;
    // Takes every available network event; returns the last service result.
    virtual int Service() = 0;
    // Between frames: the transport alone (acknowledgements, pings, resends,
    // its time-outs), without waiting; what came stays queued for Service.
    void KeepAlive();
    virtual void StepFrame() = 0;
    // Worker: the messages of one pass.
    virtual void SendPending() = 0;
    virtual bool Connected() const = 0;

    void AttachConsole(SarnixConsole* console);
    // A console with a game in. The lobby links before the game scene loads
    // one: until then there is no state to take, send, load or step.
    bool GameLoaded() const;
    // Refreshes the snapshot from the console (frame number and 68000 pc);
    // without a game it keeps what it had.
    void CaptureFrameCounter();
    uint32_t FrameNumber() const;
    uint32_t Pc() const;

    void Pause();
    void Resume();
    void QueueInput(const uint8_t* pad);
    // The event to report; clears it.
    LinkEvent TakePendingEvent();
    int32_t State();
    // The server-disconnected text: the bind address as a decimal number.
    const std::string& DisconnectText() const { return disconnectText_; }
    bool SendMessage(LinkMessageType type, const uint8_t* payload = nullptr, size_t length = 0);
    void Flush();
    // Tells a connected peer that this side leaves and reports disconnected.
    void Leave();

protected:
    // Header and length checks done; dispatches by type.
    virtual void Receive(const LinkMessage& message) = 0;
    virtual void OnConnect(ENetPeer* peer) = 0;
    virtual void OnDisconnect() = 0;
    virtual void OnLeave() {}
    // Handles one event of any kind (the packet is destroyed here).
    void HandleEvent(ENetEvent& event);
    int ServiceEvents(int timeoutMs);
    // A connected peer not heard from for the peer's own minimum time-out is lost.
    void LoseSilentPeer();
    // Pause, Resume and ResumeAck from the peer. On the server a pause asked
    // for here is not overridden by the peer's.
    void ReceivePauseResume(LinkMessageType type, bool ownPauseWins);
    bool TakeLocalInput(LinkPad& pad);
    // The message a pending pause, resume or refusal repeats every pass.
    void SendStateChange(bool client);
    void SetState(int32_t state);
    void SetPendingEvent(LinkEvent event);
    // Apply limits to a new host: one peer, two channels, bounded packets.
    bool PrepareHost(ENetHost* host);
    void ResetCommon();
    std::string OwnGameName() const;
    bool Malformed(const char* what);

    SarnixConsole* console_ = nullptr;
    std::unique_ptr<uint8_t[]> snapshot_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    ENetAddress address_{};
    ENetEvent event_{};
    int32_t state_ = kLinkIdle;
    LinkEvent pendingEvent_ = LinkEvent::None;
    std::string disconnectText_;
    // Pause, resume, quit, leave and the input queue.
    std::mutex mutex_;
    LinkQueue<LinkPad> localInputs_;
    uint32_t malformedCount_ = 0;
    uint32_t connectedAt_ = 0; // enet_time_get at the connection
};

class EnetServer : public EnetBase
{
public:
    EnetServer();
    ~EnetServer() override;
    bool Listen(const char* address, int32_t port);
    int PollConnect();
    bool Reopen();

    bool Open(SarnixConsole* console) override;
    void Close() override;
    int Service() override;
    void StepFrame() override;
    void SendPending() override;
    bool Connected() const override { return peerConnected_; }
    uint32_t ClientFrame() const { return clientFrame_; }
    // The last step ran no frame: the client is too far behind.
    bool HeldBack() const { return heldBack_; }

protected:
    void Receive(const LinkMessage& message) override;
    void OnConnect(ENetPeer* peer) override;
    void OnDisconnect() override;

private:
    void SendInputs();
    // Sends the state now, or once the game is in when it is not yet.
    void SendState();
    bool CreateHost();

    std::atomic<bool> peerConnected_{false};
    bool stateRequested_ = false;
    uint32_t clientFrame_ = 0;
    LinkQueue<LinkPad> remoteInputs_;
    std::unique_ptr<uint8_t[]> compressed_;
    int compressedCapacity_ = 0;
    bool awaitingAck_ = false;
    bool inputsSent_ = false;
    std::atomic<bool> heldBack_{false};
};

class EnetClient : public EnetBase
{
public:
    EnetClient();
    ~EnetClient() override;
    bool Connect(uint32_t address, int32_t port);
    bool Reconnect();

    bool Open(SarnixConsole* console) override;
    void Close() override;
    int Service() override;
    void StepFrame() override;
    void SendPending() override;
    bool Connected() const override { return connected_; }
    uint32_t ServerFrame() const { return serverFrame_; }
    bool FarBehind() const { return farBehind_; }
    bool Behind() const { return behind_; }

protected:
    void Receive(const LinkMessage& message) override;
    void OnConnect(ENetPeer* peer) override;
    void OnDisconnect() override;
    void OnLeave() override;

private:
    struct InputNode
    {
        uint32_t frame = 0;
        bool hasPad1 = false;
        bool hasPad2 = false;
        LinkPad pad1{};
        LinkPad pad2{};
    };
    void ResetClient();
    void DeliverRefusal();
    void ReceiveState(const LinkMessage& message);
    // Frame thread, with a game in: refuses another game's state or loads it.
    void LoadReceivedState();

    std::atomic<bool> connected_{false};
    std::unique_ptr<uint8_t[]> incoming_;
    // The newest State payload as it came, until the frame thread takes it;
    // a state that comes before this console's game is in waits for it.
    std::vector<uint8_t> receivedState_;
    bool acknowledge_ = false;
    uint32_t serverFrame_ = 0;
    uint32_t syncFrame_ = 0;
    uint32_t syncPc_ = 0;
    // The checkpoint whose mismatch was already reported, so one desync asks
    // for one state.
    uint32_t requestedSyncFrame_ = 0;
    LinkQueue<InputNode> received_;
    std::atomic<bool> ahead_{false};
    std::atomic<bool> behind_{false};
    std::atomic<bool> farBehind_{false};
};

// The address the open operation binds a server to ("0.0.0.0" unless set).
void LinkSetDefaultServerAddress(const char* address);
inline constexpr int32_t kLinkDefaultPort = 7777;
