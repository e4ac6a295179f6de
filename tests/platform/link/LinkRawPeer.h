#pragma once
// A raw ENet endpoint for link tests: it plays a peer message by message, well
// behaved or not, and keeps everything it receives.
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/LinkMessages.h"

namespace linktest
{

using Clock = std::chrono::steady_clock;

inline std::vector<uint8_t> raw(uint32_t type, uint32_t declared, size_t payloadBytes, uint8_t fill = 0x5A)
{
    std::vector<uint8_t> bytes(kLinkHeaderSize + payloadBytes, fill);
    LinkWriteU32(bytes.data(), type);
    LinkWriteU32(bytes.data() + 4, declared);
    return bytes;
}

inline std::vector<uint8_t> message(LinkMessageType type, const std::vector<uint8_t>& payload = {})
{
    return LinkEncode(type, payload.data(), payload.size());
}

inline std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes(4 * values.size());
    size_t at = 0;
    for (uint32_t v : values)
        LinkWriteU32(bytes.data() + 4 * at++, v);
    return bytes;
}

// One raw ENet endpoint of the test.
class RawPeer
{
public:
    RawPeer() { enet_initialize(); }
    ~RawPeer()
    {
        if (host_ != nullptr) enet_host_destroy(host_);
        enet_deinitialize();
    }
    // Listens on 127.0.0.1 at a port the system chooses; Port() tells which.
    bool Listen()
    {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        host_ = enet_host_create(&address, 1, 2, 0, 0);
        return host_ != nullptr && Port() != 0;
    }
    int Port() const { return host_ != nullptr ? host_->address.port : 0; }
    bool Connect(int port)
    {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        if (host_ == nullptr) return false;
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        peer_ = enet_host_connect(host_, &address, 2, 0);
        return peer_ != nullptr;
    }
    // Services until `done` holds, asked after every event, or the time is
    // up (false); every message is kept. A partner that streams its frames
    // gives an event every millisecond: `done` is never left waiting for a
    // quiet moment.
    bool Pump(
        double seconds, const std::function<bool()>& done = [] { return false; })
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        ENetEvent event;
        while (!done())
        {
            if (Clock::now() >= deadline) return false;
            if (enet_host_service(host_, &event, 5) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT)
            {
                peer_ = event.peer;
                connected_ = true;
            }
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            {
                connected_ = false;
            }
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                LinkMessage m;
                if (LinkParseMessage(event.packet->data, event.packet->dataLength, m))
                {
                    received_.push_back({m.type, std::vector<uint8_t>(m.payload, m.payload + m.length)});
                    if (m.type == static_cast<int32_t>(LinkMessageType::Frame) && m.length >= 4)
                        highestFrame_ = std::max(highestFrame_, LinkReadU32(m.payload));
                }
                enet_packet_destroy(event.packet);
            }
        }
        return true;
    }
    void Send(const std::vector<uint8_t>& bytes, uint8_t channel = 0,
              enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE)
    {
        enet_peer_send(peer_, channel, enet_packet_create(bytes.data(), bytes.size(), flags));
    }
    // Services until the other side has acknowledged everything sent (the
    // transport resends only while it is serviced); false when `seconds`, a
    // guard, passed first.
    bool Flush(double seconds)
    {
        return Pump(seconds, [&] { return enet_list_empty(&peer_->outgoingCommands) && enet_list_empty(&peer_->sentReliableCommands); });
    }
    // Sends them and services until the other side has them all.
    bool SendAndFlush(const std::vector<std::vector<uint8_t>>& messages, double seconds)
    {
        for (const auto& m : messages)
            Send(m);
        return Flush(seconds);
    }
    // A reliable command went out more than once: the other side did not take
    // it (or not in time) the first time.
    bool Resent() const
    {
        for (ENetList* list : {&peer_->sentReliableCommands, &peer_->outgoingCommands})
            for (ENetListIterator at = enet_list_begin(list); at != enet_list_end(list); at = enet_list_next(at))
                if (reinterpret_cast<const ENetOutgoingCommand*>(at)->sendAttempts > 1) return true;
        return false;
    }
    // The transport's limits on a silent partner (ENet's own otherwise).
    void SetTimeouts(enet_uint32 minimumMs, enet_uint32 maximumMs) { enet_peer_timeout(peer_, 0, minimumMs, maximumMs); }
    void Disconnect()
    {
        enet_peer_disconnect_now(peer_, 0);
        connected_ = false;
    }
    bool Connected() const { return connected_; }
    size_t Count(LinkMessageType type) const
    {
        size_t n = 0;
        for (const auto& r : received_)
            n += r.type == static_cast<int32_t>(type);
        return n;
    }
    // The highest frame the partner's Frame messages reported, 0 before the first.
    uint32_t HighestFrame() const { return highestFrame_; }
    const std::vector<uint8_t>* Last(LinkMessageType type) const
    {
        for (auto it = received_.rbegin(); it != received_.rend(); ++it)
            if (it->type == static_cast<int32_t>(type)) return &it->payload;
        return nullptr;
    }

    struct Received
    {
        int32_t type;
        std::vector<uint8_t> payload;
    };
    const std::vector<Received>& Messages() const { return received_; }
    void ClearMessages()
    {
        received_.clear();
        highestFrame_ = 0;
    }

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    std::vector<Received> received_;
    uint32_t highestFrame_ = 0;
};

} // namespace linktest
