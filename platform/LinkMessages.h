#pragma once
// Link-play messages on the wire: one ENet packet each, little-endian, a type
// and a payload length in bytes, then the payload. Everything received is a
// peer's word: parsing checks every length before reading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"

enum class LinkMessageType : int32_t
{
    Input = 0,
    RequestState = 1,
    State = 2,
    StateAck = 3,
    Pause = 4,
    Resume = 5,
    ResumeAck = 6,
    Quit = 7,
    Leave = 8,
    Refuse = 9,
    Frame = 10,
};

inline constexpr size_t kLinkHeaderSize = 8;
inline constexpr size_t kLinkPadSize = 12;
inline constexpr size_t kLinkGameNameSize = 48;
inline constexpr size_t kLinkInputEntrySize = 17;
inline constexpr uint32_t kLinkStateSize = consolestate::kRecordSize;
// A State's block expands to the whole machine: the record, then for a game
// that carries the Mox add-on the add-on's block, then the sound generators'
// block (SarnixConsole::getMachineState).
inline constexpr uint32_t kLinkMachineStateMax = consolestate::kRecordSize + moxstate::kBlockSize + soundstate::kBlockSize;
// Where the 68000 pc and the frame counter sit in the console state record.
inline constexpr size_t kLinkStatePcOffset = consolestate::kM68kOffset + 68;
inline constexpr size_t kLinkStateFrameOffset = consolestate::kFrameCounterOffset;
// The largest legitimate message is a State: name plus a worst-case LZ4 block
// of the whole machine. Anything bigger is refused by the transport itself.
inline constexpr size_t kLinkMaxMessageSize = 1024 * 1024;
// Both sides send the 68000 pc with frame numbers divisible by this.
inline constexpr uint32_t kLinkCheckpointFrames = 120;

using LinkPad = std::array<uint8_t, kLinkPadSize>;

// A pad record as the console takes it: any non-zero byte means pressed.
LinkPad LinkNormalisePad(const uint8_t* record);

struct LinkMessage
{
    int32_t type = -1;
    const uint8_t* payload = nullptr;
    size_t length = 0;
};

// False when the packet is shorter than the header or its declared length is
// negative or differs from the bytes that follow it.
bool LinkParseMessage(const uint8_t* data, size_t size, LinkMessage& out);

// A whole message: header and payload.
std::vector<uint8_t> LinkEncode(LinkMessageType type, const uint8_t* payload = nullptr, size_t length = 0);

// One stamped input of the server: pad 0 is pad 1, anything else pad 2.
struct LinkInputEntry
{
    uint32_t frame = 0;
    uint8_t pad = 0;
    LinkPad record{};
};

// The server's Input payload: 17 to 33 bytes hold one entry, 34 to 50 two;
// other lengths hold none. Returns the number of entries read.
int LinkParseInputEntries(const LinkMessage& message, LinkInputEntry entries[2]);
void LinkAppendInputEntry(std::vector<uint8_t>& payload, const LinkInputEntry& entry);

uint32_t LinkReadU32(const uint8_t* p);
void LinkWriteU32(uint8_t* p, uint32_t value);

// A FIFO that never grows past its capacity: a push into a full queue drops
// the oldest element, so a peer cannot make it grow without end.
template <typename T> class LinkQueue
{
public:
    explicit LinkQueue(size_t capacity) : capacity_(capacity) {}
    void Push(const T& value)
    {
        if (items_.size() >= capacity_) items_.pop_front();
        items_.push_back(value);
    }
    // A pad record equal to the newest one still waiting adds only delay (the
    // pad keeps it until the next one), so it is not queued again. Queued,
    // such records would pile up whenever one side queues faster than the
    // other runs frames (the client catching up, the server waiting for a
    // state acknowledgement), each a frame of delay before the next press:
    // a client that catches up met 3 more frames every 100.
    void PushUnlessNewest(const T& value)
    {
        if (items_.empty() || !(items_.back() == value)) Push(value);
    }
    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }
    const T& Front() const { return items_.front(); }
    void Pop() { items_.pop_front(); }
    void Clear() { items_.clear(); }

private:
    size_t capacity_;
    std::deque<T> items_;
};
