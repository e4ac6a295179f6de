#include "platform/LinkEndpoint.h"

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sarnix/sarnix.h"

static_assert(kLinkStatePcOffset == offsetof(M68kCpu, pc));
static_assert(kLinkHeaderSize + kLinkGameNameSize + LZ4_COMPRESSBOUND(kLinkMachineStateMax) <= kLinkMaxMessageSize);

namespace
{

// Pads queued beyond this drop their oldest record: about two seconds.
constexpr size_t kInputQueueCapacity = 128;
// Received input nodes kept: the server never runs more than ~61 frames ahead.
constexpr size_t kReceivedNodeCapacity = 1024;
// A pass takes at most this many events, so a flooding peer cannot hold the
// worker (and with it Stop) in one pass.
constexpr int kMaxEventsPerPass = 256;
// The server stops while the client's last reported frame is this far behind.
constexpr int64_t kMaxClientLag = 60;
constexpr uint32_t kFarBehindFrames = 5;
// A peer that answers nothing for this long is lost (ENet's time-outs).
constexpr enet_uint32 kPeerTimeoutMinimumMs = 15000;
constexpr enet_uint32 kPeerTimeoutMaximumMs = 30000;
// Malformed messages logged before going quiet.
constexpr uint32_t kMalformedLogLimit = 8;
// Every interface, unless the setting says otherwise.
constexpr const char* kAnyAddress = "0.0.0.0";

std::mutex& defaultAddressMutex()
{
    static std::mutex m;
    return m;
}
std::string& defaultServerAddress()
{
    static std::string address = kAnyAddress;
    return address;
}

bool isPauseLike(int32_t state)
{
    return state == kLinkPauseRequested || state == kLinkPausedByPeer || state == kLinkResumeRequested;
}

// The peer's game name as printable text, for messages.
std::string printableName(const uint8_t* name)
{
    std::string text;
    for (size_t i = 0; i < kLinkGameNameSize && name[i] != 0; ++i)
        text += (name[i] >= 0x20 && name[i] < 0x7F) ? static_cast<char>(name[i]) : '?';
    return text;
}

} // namespace

void LinkSetDefaultServerAddress(const char* address)
{
    std::lock_guard<std::mutex> lock(defaultAddressMutex());
    defaultServerAddress() = address != nullptr ? address : kAnyAddress;
}

// ---------------------------------------------------------------------------
// EnetBase

EnetBase::EnetBase()
    : snapshot_(std::make_unique<uint8_t[]>(kLinkStateSize)), localInputs_(kInputQueueCapacity)
{
}

EnetBase::~EnetBase()
{
    if (host_ != nullptr) enet_host_destroy(host_);
}

void EnetBase::AttachConsole(SarnixConsole* console)
{
    console_ = console;
    CaptureFrameCounter();
}

bool EnetBase::GameLoaded() const
{
    return console_ != nullptr && console_->initialised;
}

void EnetBase::CaptureFrameCounter()
{
    if (GameLoaded()) console_->getState(snapshot_.get());
}

uint32_t EnetBase::FrameNumber() const
{
    return LinkReadU32(snapshot_.get() + kLinkStateFrameOffset);
}

uint32_t EnetBase::Pc() const
{
    uint32_t pc = 0;
    std::memcpy(&pc, snapshot_.get() + kLinkStatePcOffset, sizeof pc);
    return pc;
}

// An ended link stays ended: the refusal's popup pauses the console, and a
// pause sent or taken then would turn the refusal the other side has yet to
// report into the peer's pause.
void EnetBase::Pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != kLinkPausedByPeer && state_ != kLinkEnded) state_ = kLinkPauseRequested;
}

void EnetBase::Resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kLinkPauseRequested) state_ = kLinkResumeRequested;
}

void EnetBase::QueueInput(const uint8_t* pad)
{
    if (pad == nullptr) return;
    const LinkPad record = LinkNormalisePad(pad);
    std::lock_guard<std::mutex> lock(mutex_);
    localInputs_.PushUnlessNewest(record);
}

LinkEvent EnetBase::TakePendingEvent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const LinkEvent event = pendingEvent_;
    pendingEvent_ = LinkEvent::None;
    return event;
}

int32_t EnetBase::State()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void EnetBase::SetState(int32_t state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void EnetBase::SetPendingEvent(LinkEvent event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pendingEvent_ = event;
}

void EnetBase::Leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kLinkEnded) return;
    if (Connected())
    {
        SendMessage(LinkMessageType::Leave);
        Flush();
        OnLeave();
    }
    pendingEvent_ = LinkEvent::Disconnected;
}

bool EnetBase::SendMessage(LinkMessageType type, const uint8_t* payload, size_t length)
{
    if (peer_ == nullptr) return false;
    const std::vector<uint8_t> message = LinkEncode(type, payload, length);
    ENetPacket* packet = enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet == nullptr) return false;
    if (enet_peer_send(peer_, 0, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetBase::Flush()
{
    if (host_ != nullptr) enet_host_flush(host_);
}

void EnetBase::SendStateChange(bool client)
{
    switch (State())
    {
    case kLinkPauseRequested:
        SendMessage(LinkMessageType::Pause);
        break;
    case kLinkResumeRequested:
        SendMessage(LinkMessageType::Resume);
        break;
    case kLinkResumedByPeer:
        SendMessage(LinkMessageType::ResumeAck);
        break;
    case kLinkEnded:
        if (client) SendMessage(LinkMessageType::Refuse);
        break;
    default:
        break;
    }
}

bool EnetBase::PrepareHost(ENetHost* host)
{
    if (host == nullptr) return false;
    host->maximumPacketSize = kLinkMaxMessageSize;
    host->maximumWaitingData = 4 * kLinkMaxMessageSize;
    return true;
}

void EnetBase::ResetCommon()
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = kLinkIdle;
    pendingEvent_ = LinkEvent::None;
    localInputs_.Clear();
    malformedCount_ = 0;
}

std::string EnetBase::OwnGameName() const
{
    return GameLoaded() ? console_->gameName : std::string();
}

bool EnetBase::Malformed(const char* what)
{
    if (malformedCount_++ < kMalformedLogLimit)
        std::fprintf(stderr, "link: ignored a malformed message from the peer (%s)\n", what);
    return false;
}

void EnetBase::ReceivePauseResume(LinkMessageType type, bool ownPauseWins)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kLinkEnded) return;
    switch (type)
    {
    case LinkMessageType::Pause:
        if (state_ != kLinkPausedByPeer && !(ownPauseWins && state_ == kLinkPauseRequested))
        {
            state_ = kLinkPausedByPeer;
            pendingEvent_ = LinkEvent::Paused;
        }
        break;
    case LinkMessageType::Resume:
        if (state_ == kLinkPausedByPeer)
        {
            state_ = kLinkResumedByPeer;
            pendingEvent_ = LinkEvent::Running;
        }
        break;
    case LinkMessageType::ResumeAck:
        if (state_ == kLinkResumeRequested) state_ = kLinkRunning;
        break;
    default:
        break;
    }
}

bool EnetBase::TakeLocalInput(LinkPad& pad)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (localInputs_.Empty()) return false;
    pad = localInputs_.Front();
    localInputs_.Pop();
    return true;
}

void EnetBase::HandleEvent(ENetEvent& event)
{
    switch (event.type)
    {
    case ENET_EVENT_TYPE_CONNECT:
        // ENet's own minimum gives up on a quiet peer after 5 s, which a Wi-Fi
        // that drops for a few seconds outlasts: the link rides such a gap out.
        enet_peer_timeout(event.peer, 0, kPeerTimeoutMinimumMs, kPeerTimeoutMaximumMs);
        connectedAt_ = enet_time_get();
        OnConnect(event.peer);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (peer_ == nullptr || event.peer == peer_) OnDisconnect();
        break;
    case ENET_EVENT_TYPE_RECEIVE:
    {
        LinkMessage message;
        if (LinkParseMessage(event.packet->data, event.packet->dataLength, message))
            Receive(message);
        else
            Malformed("length does not match the packet");
        enet_packet_destroy(event.packet);
        break;
    }
    default:
        break;
    }
}

// ENet counts its time-out from the first packet the peer left unanswered
// and only once its resends have backed off: a side that was stopped (a
// suspended process, a machine asleep) sent nothing meanwhile, so on waking
// it would take another 9-29 s of resends to learn what the peer, which gave
// up on it after its own minimum, already knows. Its own silence from the
// peer tells it at once; hanging up tells a peer that still waits, and frees
// the server's one slot for a retry.
void EnetBase::LoseSilentPeer()
{
    if (peer_ == nullptr || peer_->state != ENET_PEER_STATE_CONNECTED || !Connected()) return;
    // ENet's clock in ms; unsigned differences stay right across its wrap.
    const enet_uint32 now = enet_time_get();
    const enet_uint32 silent = now - peer_->lastReceiveTime;
    if (now - connectedAt_ < kPeerTimeoutMinimumMs || silent < kPeerTimeoutMinimumMs) return;
    std::fprintf(stderr, "link: nothing heard from the peer for %u ms: the link is lost\n", static_cast<unsigned>(silent));
    enet_peer_disconnect_now(peer_, 0);
    OnDisconnect();
}

int EnetBase::ServiceEvents(int timeoutMs)
{
    if (host_ == nullptr) return 0;
    LoseSilentPeer();
    int result = 0;
    for (int handled = 0; handled < kMaxEventsPerPass; ++handled)
    {
        result = enet_host_service(host_, &event_, static_cast<enet_uint32>(timeoutMs));
        if (result <= 0) break;
        HandleEvent(event_);
    }
    return result;
}

void EnetBase::KeepAlive()
{
    // Without an event ENet dispatches nothing: messages and a lost peer's
    // disconnect wait for the next pass, which handles them as ever.
    if (host_ == nullptr) return;
    LoseSilentPeer();
    enet_host_service(host_, nullptr, 0);
}

// ---------------------------------------------------------------------------
// EnetServer

EnetServer::EnetServer() : remoteInputs_(kInputQueueCapacity)
{
    compressedCapacity_ = LZ4_compressBound(static_cast<int>(kLinkMachineStateMax));
    compressed_ = std::make_unique<uint8_t[]>(kLinkGameNameSize + static_cast<size_t>(compressedCapacity_));
}

EnetServer::~EnetServer()
{
    Close();
}

bool EnetServer::CreateHost()
{
    host_ = enet_host_create(&address_, 1, 2, 0, 0);
    if (!PrepareHost(host_))
    {
        std::fprintf(stderr, "link: cannot listen on port %u\n", static_cast<unsigned>(address_.port));
        return false;
    }
    return true;
}

bool EnetServer::Listen(const char* address, int32_t port)
{
    Close();
    if (address == nullptr || enet_address_set_host(&address_, address) != 0)
    {
        std::fprintf(stderr, "link: cannot resolve the server address \"%s\"\n", address ? address : "");
        return false;
    }
    address_.port = static_cast<enet_uint16>(port);
    // Reported with a lost client: the bind address as stored, as a number.
    disconnectText_ = std::to_string(address_.host);
    return CreateHost();
}

bool EnetServer::Open(SarnixConsole* console)
{
    std::string address;
    {
        std::lock_guard<std::mutex> lock(defaultAddressMutex());
        address = defaultServerAddress();
    }
    if (!Listen(address.c_str(), kLinkDefaultPort)) return false;
    AttachConsole(console);
    return true;
}

void EnetServer::Close()
{
    if (peer_ != nullptr && peerConnected_) enet_peer_disconnect_now(peer_, 0);
    peer_ = nullptr;
    peerConnected_ = false;
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    ResetCommon();
    remoteInputs_.Clear();
    clientFrame_ = 0;
    heldBack_ = false;
    awaitingAck_ = false;
    stateRequested_ = false;
    inputsSent_ = false;
}

bool EnetServer::Reopen()
{
    peer_ = nullptr;
    peerConnected_ = false;
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    if (State() == kLinkEnded) return false;
    return CreateHost();
}

int EnetServer::PollConnect()
{
    if (host_ == nullptr) return 0;
    const int result = enet_host_service(host_, &event_, 1);
    if (result > 0) HandleEvent(event_);
    return result;
}

int EnetServer::Service()
{
    return ServiceEvents(1);
}

void EnetServer::OnConnect(ENetPeer* peer)
{
    peer_ = peer;
    peerConnected_ = true;
    // A new client reports its own frame once it has loaded the state.
    clientFrame_ = 0;
    heldBack_ = false;
    remoteInputs_.Clear();
    awaitingAck_ = false;
    stateRequested_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = kLinkRunning;
    pendingEvent_ = LinkEvent::Running;
}

void EnetServer::OnDisconnect()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != kLinkEnded) pendingEvent_ = LinkEvent::Disconnected;
    }
    peerConnected_ = false;
    peer_ = nullptr;
}

void EnetServer::Receive(const LinkMessage& message)
{
    switch (static_cast<LinkMessageType>(message.type))
    {
    case LinkMessageType::Input:
        if (message.length == 0 || message.length % kLinkPadSize != 0)
        {
            Malformed("input of a wrong length");
            break;
        }
        for (size_t at = 0; at < message.length; at += kLinkPadSize)
            remoteInputs_.PushUnlessNewest(LinkNormalisePad(message.payload + at));
        break;
    case LinkMessageType::RequestState:
        // One state in flight at a time: repeated requests cannot pile up
        // copies of the record in the send queue.
        if (!awaitingAck_) SendState();
        break;
    case LinkMessageType::StateAck:
        awaitingAck_ = false;
        break;
    case LinkMessageType::Pause:
    case LinkMessageType::Resume:
    case LinkMessageType::ResumeAck:
        // A pause asked for here stands against the peer's.
        ReceivePauseResume(static_cast<LinkMessageType>(message.type), true);
        break;
    case LinkMessageType::Quit:
    case LinkMessageType::Leave:
        SetPendingEvent(LinkEvent::Disconnected);
        break;
    case LinkMessageType::Refuse:
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != kLinkEnded)
        {
            state_ = kLinkEnded;
            pendingEvent_ = LinkEvent::Refused;
            std::fprintf(stderr, "link: the client refused the link (it runs another game)\n");
        }
        break;
    }
    case LinkMessageType::Frame:
    {
        if (message.length != 4)
        {
            Malformed("frame of a wrong length");
            break;
        }
        clientFrame_ = LinkReadU32(message.payload);
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == kLinkResumedByPeer) state_ = kLinkRunning;
        break;
    }
    default:
        Malformed("unknown type");
        break;
    }
}

void EnetServer::SendState()
{
    // Asked before the host's game is in (the client connects while the host
    // is still in the lobby): an empty console's state would be refused as
    // another game's.
    stateRequested_ = !GameLoaded();
    if (stateRequested_) return;
    CaptureFrameCounter();
    // The whole machine: an add-on game's client goes on from the add-on's state too.
    std::vector<uint8_t> machine(console_->machineStateSize());
    console_->getMachineState(machine.data());
    uint8_t* payload = compressed_.get();
    std::memset(payload, 0, kLinkGameNameSize);
    const std::string name = OwnGameName();
    std::memcpy(payload, name.data(), std::min(name.size(), kLinkGameNameSize));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(machine.data()),
                                          reinterpret_cast<char*>(payload + kLinkGameNameSize),
                                          static_cast<int>(machine.size()), compressedCapacity_);
    if (size <= 0) return;
    if (SendMessage(LinkMessageType::State, payload, kLinkGameNameSize + static_cast<size_t>(size)))
    {
        awaitingAck_ = true;
        std::fprintf(stderr, "link: sent the console state at frame %u\n", FrameNumber());
    }
}

void EnetServer::SendInputs()
{
    // Stamps need the game's frame counter: inputs wait for the game.
    if (inputsSent_ || !GameLoaded()) return;
    LinkPad local{};
    const bool haveLocal = TakeLocalInput(local);
    const bool haveRemote = !remoteInputs_.Empty();
    if (haveLocal || haveRemote)
    {
        CaptureFrameCounter();
        const uint32_t frame = FrameNumber();
        std::vector<uint8_t> payload;
        if (haveLocal)
        {
            console_->setPad1(local.data());
            LinkAppendInputEntry(payload, {frame, 0, local});
        }
        if (haveRemote)
        {
            const LinkPad remote = remoteInputs_.Front();
            remoteInputs_.Pop();
            console_->setPad2(remote.data());
            LinkAppendInputEntry(payload, {frame, 1, remote});
        }
        SendMessage(LinkMessageType::Input, payload.data(), payload.size());
    }
    inputsSent_ = true;
}

void EnetServer::SendPending()
{
    if (stateRequested_) SendState();
    SendStateChange(false);
    if (!isPauseLike(State()))
    {
        const uint32_t frame = FrameNumber();
        if (frame != 0)
        {
            uint8_t payload[8];
            LinkWriteU32(payload, frame);
            LinkWriteU32(payload + 4, Pc());
            SendMessage(LinkMessageType::Frame, payload, frame % kLinkCheckpointFrames == 0 ? 8 : 4);
        }
        SendInputs();
    }
    Flush();
}

void EnetServer::StepFrame()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == kLinkIdle) state_ = kLinkRunning;
    }
    if (!GameLoaded() || awaitingAck_) return;
    heldBack_ = int64_t{clientFrame_} + kMaxClientLag < int64_t{FrameNumber()};
    if (heldBack_) return;
    const int32_t state = State();
    if (isPauseLike(state) || state == kLinkEnded || !inputsSent_) return;
    console_->runFrame();
    console_->endFrame();
    CaptureFrameCounter();
    inputsSent_ = false;
}

// ---------------------------------------------------------------------------
// EnetClient

EnetClient::EnetClient() : received_(kReceivedNodeCapacity) {}

EnetClient::~EnetClient()
{
    Close();
}

void EnetClient::ResetClient()
{
    ResetCommon();
    connected_ = false;
    receivedState_.clear();
    acknowledge_ = false;
    serverFrame_ = 0;
    syncFrame_ = 0;
    syncPc_ = 0;
    requestedSyncFrame_ = 0;
    received_.Clear();
    ahead_ = false;
    behind_ = false;
    farBehind_ = false;
}

bool EnetClient::Connect(uint32_t address, int32_t port)
{
    Close();
    if (!incoming_) incoming_ = std::make_unique<uint8_t[]>(kLinkMachineStateMax);
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!PrepareHost(host_))
    {
        std::fprintf(stderr, "link: cannot create the client's network host\n");
        return false;
    }
    address_.host = address;
    address_.port = static_cast<enet_uint16>(port);
    peer_ = enet_host_connect(host_, &address_, 2, 0);
    if (peer_ == nullptr)
    {
        std::fprintf(stderr, "link: cannot start connecting to the server\n");
        enet_host_destroy(host_);
        host_ = nullptr;
        return false;
    }
    return true;
}

bool EnetClient::Open(SarnixConsole* console)
{
    Close();
    if (!incoming_) incoming_ = std::make_unique<uint8_t[]>(kLinkMachineStateMax);
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!PrepareHost(host_)) return false;
    AttachConsole(console);
    return true;
}

void EnetClient::Close()
{
    if (peer_ != nullptr)
    {
        if (connected_ && State() == kLinkEnded) DeliverRefusal();
        // Tell a connected server at once rather than leave it to time out.
        if (connected_)
            enet_peer_disconnect_now(peer_, 0);
        else
            enet_peer_reset(peer_);
    }
    peer_ = nullptr;
    if (host_ != nullptr) enet_host_destroy(host_);
    host_ = nullptr;
    ResetClient();
}

// A disconnect that arrives with the refusal would make the server drop the
// refusal unread, so it learns of it only as a lost peer. The refusal goes out
// on its own, and the server, which ends the link when it reads it, is given a
// moment to hang up first.
void EnetClient::DeliverRefusal()
{
    SendMessage(LinkMessageType::Refuse);
    Flush();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (connected_ && std::chrono::steady_clock::now() < deadline)
    {
        ENetEvent event;
        if (enet_host_service(host_, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            connected_ = false;
    }
}

bool EnetClient::Reconnect()
{
    if (host_ == nullptr) return false;
    if (peer_ != nullptr)
    {
        // The server has one peer slot: it must learn at once that the old
        // connection is gone, or it refuses the new one until it times out.
        if (connected_)
            enet_peer_disconnect_now(peer_, 0);
        else
            enet_peer_reset(peer_);
    }
    connected_ = false;
    peer_ = enet_host_connect(host_, &address_, 2, 0);
    if (peer_ == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!connected_ && peer_ != nullptr)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Short slices: a service call only wakes for incoming data, and a
        // connect the server ignored must be sent again.
        if (enet_host_service(host_, &event_, static_cast<enet_uint32>(std::min<int64_t>(left.count(), 10))) >
            0)
            HandleEvent(event_);
    }
    if (connected_)
    {
        Flush();
        return true;
    }
    if (peer_ != nullptr) enet_peer_reset(peer_);
    return false;
}

int EnetClient::Service()
{
    return ServiceEvents(1);
}

void EnetClient::OnConnect(ENetPeer* peer)
{
    peer_ = peer;
    connected_ = true;
    SendMessage(LinkMessageType::RequestState);
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = kLinkRunning;
    pendingEvent_ = LinkEvent::Running;
}

void EnetClient::OnDisconnect()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != kLinkEnded) pendingEvent_ = LinkEvent::Disconnected;
    }
    connected_ = false;
}

void EnetClient::OnLeave()
{
    if (peer_ != nullptr) enet_peer_disconnect(peer_, 0);
}

void EnetClient::ReceiveState(const LinkMessage& message)
{
    if (message.length < kLinkGameNameSize)
    {
        Malformed("state without a game name");
        return;
    }
    receivedState_.assign(message.payload, message.payload + message.length);
}

void EnetClient::LoadReceivedState()
{
    const std::vector<uint8_t> message = std::move(receivedState_);
    receivedState_.clear();
    const std::string name = OwnGameName();
    uint8_t own[kLinkGameNameSize] = {};
    std::memcpy(own, name.data(), std::min(name.size(), kLinkGameNameSize));
    if (std::memcmp(own, message.data(), kLinkGameNameSize) != 0)
    {
        std::fprintf(stderr, "link: refused: the server runs \"%s\", this console runs \"%s\"\n",
                     printableName(message.data()).c_str(), printableName(own).c_str());
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = kLinkEnded;
        pendingEvent_ = LinkEvent::Refused;
        return;
    }
    const size_t blockSize = message.size() - kLinkGameNameSize;
    const int size =
        blockSize > kLinkMaxMessageSize
            ? -1
            : LZ4_decompress_safe(reinterpret_cast<const char*>(message.data() + kLinkGameNameSize),
                                  reinterpret_cast<char*>(incoming_.get()), static_cast<int>(blockSize),
                                  static_cast<int>(kLinkMachineStateMax));
    // Only a whole machine (the record, with its blocks if any) is a state; the buffer may now be half written.
    SarnixConsole::MachineStateParts parts;
    if (size <= 0 || !SarnixConsole::machineStateParts(incoming_.get(), static_cast<size_t>(size), parts))
    {
        Malformed("state that does not expand to a whole record");
        return;
    }
    // Two games of one name are still two games: the record names its own,
    // and an add-on game's state is never half loaded.
    std::string reason;
    if (!console_->loadMachineState(incoming_.get(), static_cast<size_t>(size), reason))
    {
        std::fprintf(stderr, "link: refused: the server's state cannot load here: %s\n", reason.c_str());
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = kLinkEnded;
        pendingEvent_ = LinkEvent::Refused;
        return;
    }
    CaptureFrameCounter();
    const uint32_t frame = FrameNumber();
    while (!received_.Empty() && received_.Front().frame < frame)
        received_.Pop();
    acknowledge_ = true;
    std::fprintf(stderr, "link: loaded the server's state at frame %u\n", frame);
}

void EnetClient::Receive(const LinkMessage& message)
{
    switch (static_cast<LinkMessageType>(message.type))
    {
    case LinkMessageType::Input:
    {
        LinkInputEntry entries[2];
        const int count = LinkParseInputEntries(message, entries);
        if (count == 0)
        {
            Malformed("input of a wrong length");
            break;
        }
        InputNode node;
        node.frame = entries[0].frame;
        for (int i = 0; i < count; ++i)
        {
            if (entries[i].frame != node.frame) continue;
            if (entries[i].pad == 0)
            {
                node.hasPad1 = true;
                node.pad1 = entries[i].record;
            }
            else
            {
                node.hasPad2 = true;
                node.pad2 = entries[i].record;
            }
        }
        received_.Push(node);
        break;
    }
    case LinkMessageType::State:
        ReceiveState(message);
        break;
    case LinkMessageType::Pause:
    case LinkMessageType::Resume:
    case LinkMessageType::ResumeAck:
        ReceivePauseResume(static_cast<LinkMessageType>(message.type), false);
        break;
    case LinkMessageType::Quit:
    case LinkMessageType::Leave:
        SetPendingEvent(LinkEvent::Disconnected);
        if (peer_ != nullptr) enet_peer_disconnect(peer_, 0);
        break;
    case LinkMessageType::Frame:
    {
        if (message.length != 4 && message.length != 8)
        {
            Malformed("frame of a wrong length");
            break;
        }
        serverFrame_ = LinkReadU32(message.payload);
        if (message.length == 8)
        {
            syncFrame_ = serverFrame_;
            syncPc_ = LinkReadU32(message.payload + 4);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == kLinkResumedByPeer) state_ = kLinkRunning;
        break;
    }
    case LinkMessageType::RequestState:
    case LinkMessageType::StateAck:
    case LinkMessageType::Refuse:
        break; // for the server only
    default:
        Malformed("unknown type");
        break;
    }
}

void EnetClient::SendPending()
{
    const uint32_t frame = FrameNumber();
    // A checkpoint of 0 is none yet: the first Frame message has not come.
    if (receivedState_.empty() && syncFrame_ != 0 && frame == syncFrame_ && Pc() != syncPc_ &&
        requestedSyncFrame_ != syncFrame_)
    {
        std::fprintf(stderr, "link: out of step at frame %u (pc %06X, server %06X); asking for the state\n",
                     frame, Pc(), syncPc_);
        SendMessage(LinkMessageType::RequestState);
        requestedSyncFrame_ = syncFrame_;
    }
    if (acknowledge_)
    {
        SendMessage(LinkMessageType::StateAck);
        acknowledge_ = false;
    }
    SendStateChange(true);
    if (!isPauseLike(State()))
    {
        if (frame != 0)
        {
            uint8_t payload[4];
            LinkWriteU32(payload, frame);
            SendMessage(LinkMessageType::Frame, payload, sizeof payload);
        }
        LinkPad local{};
        if (TakeLocalInput(local)) SendMessage(LinkMessageType::Input, local.data(), local.size());
    }
    Flush();
}

void EnetClient::StepFrame()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == kLinkIdle) state_ = kLinkRunning;
    }
    if (!GameLoaded()) return;
    if (!receivedState_.empty())
    {
        LoadReceivedState();
        return;
    }
    const int32_t state = State();
    if (isPauseLike(state) || state == kLinkEnded) return;
    const uint32_t s = serverFrame_;
    const uint32_t c = FrameNumber();
    if (s == 0) return;
    if (c != 0)
    {
        if (c < s)
        {
            ahead_ = false;
            if (c + kFarBehindFrames < s)
            {
                farBehind_ = true;
            }
            else
            {
                farBehind_ = false;
                behind_ = true;
                if (s == c + 2) behind_ = false;
            }
        }
        else
        {
            ahead_ = true;
            behind_ = false;
        }
    }
    if (!ahead_)
    {
        // A node for a frame already run can never apply; it would only hold
        // back the nodes behind it.
        while (!received_.Empty() && received_.Front().frame < c)
            received_.Pop();
        if (!received_.Empty() && received_.Front().frame == c)
        {
            const InputNode& node = received_.Front();
            if (node.hasPad1) console_->setPad1(node.pad1.data());
            if (node.hasPad2) console_->setPad2(node.pad2.data());
            received_.Pop();
        }
        console_->runFrame();
        console_->endFrame();
        CaptureFrameCounter();
    }
    ahead_ = false;
}
