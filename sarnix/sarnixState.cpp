// The console state record (capture and restore) and the reader of the older
// big-endian save image.
//
// Records come from outside (state files, rewind, a link peer, the front end),
// so every field that the emulation uses as an index, a count or a flag is
// masked to the range the running console can produce. Masking is the identity
// on records this console wrote, so round trips stay exact.
//
// Records are taken between frames. What changes while a game runs and is not
// here needs none of it to go on exactly:
// - the VDP's V-blank, collision and V-interrupt flags, H-interrupt counter and
//   access slots are set anew at every frame's start; its sprite cache and line
//   buffers are made again from VRAM; a half-written control word or an armed
//   fill is dropped by a load, as the layout has always said;
// - the FM's and square-wave generator's waves travel in the sound block
//   beside state files' records (sarnixSoundState.h): no processor reads them,
//   so rewind and link play go on without them (the FM's latches and timers,
//   which the processors see, are in the record, OPN2.cpp); tables, rates and
//   steps follow the replayed registers; the last DAC sample is read by
//   nothing (the frame's queue, empty between frames, carries them);
// - the Z80's count of fetches towards R is folded into R at every run's end;
// - a pad's previous TH level is set by every data write before it reads it,
//   and its buttons are the host's, given for every frame;
// - the console's total of 68000 cycles is the host's count since the reset;
// - the save chip's protocol is the chip's, which the record does not hold (a
//   load in the middle of a transfer ends it); the add-on travels in its own
//   block (sarnixMoxState.h).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/bus/mem68k.h"
#include "sarnix/bus/pads.h"
#include "sarnix/cpu/scZ80.h"
#include "sarnix/sarnix.h"
#include "sarnix/sarnixState.h"

using namespace consolestate;

namespace
{

constexpr const char* kSarnixStateSource = "sarnix/sarnix";

static_assert(std::endian::native == std::endian::little, "the state record is little-endian host order");
static_assert(kZ80Offset == kM68kOffset + kM68kRegisterBlockSize);
static_assert(kVdpOffset == kZ80Offset + Z80_STATE_SIZE);
static_assert(kSoundOffset == kVdpOffset + kVdpStateSize);
static_assert(kBusOffset == kSoundOffset + SOUND_STATE_SIZE);
static_assert(kWorkRamOffset == kBusOffset + sizeof(Mem68kBusRegisters));
static_assert(kZ80RamOffset == kWorkRamOffset + kWorkRamSize);
static_assert(kFrameCounterOffset == kZ80RamOffset + kZ80RamSize);
static_assert(kRecordSize == kGameIdentityOffset + 4);
static_assert(kPortsOffset == kBusOffset + offsetof(Mem68kBusRegisters, reserved));
static_assert(2 * kPortBytes == sizeof(Mem68kBusRegisters::reserved));
static_assert(kPortsMarkOffset == kBusOffset + offsetof(Mem68kBusRegisters, reserved2));

// Between frames the 68000's counters hold at most a frame's cycles plus DMA
// stalls; far outside that they could only overflow later arithmetic.
constexpr int32_t kCycleLimit = 1 << 24;
// The Z80 balance is a slice's overshoot between frames; a huge debt would
// make the next slice run for seconds.
constexpr int32_t kZ80BalanceLimit = 1 << 16;

// Z80 block fields the interpreter's own loader does not bound.
constexpr size_t kZ80CycleBalance = 92;
constexpr size_t kZ80IrqLine = 96;
constexpr size_t kZ80NmiLine = 97;
constexpr size_t kZ80IrqRaised = 98;

uint8_t flag(uint32_t v)
{
    return v != 0 ? 1 : 0;
}

int32_t readLe32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeLe32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

// Host-wiring bytes (how the 68000 is connected, not what it was doing) are
// kept from the live processor; everything else is held to its width.
void sanitizeM68k(M68kCpu& c, uint8_t tasNoWrite, uint8_t hasAckCallback)
{
    c.opcode &= 0xFFFF;
    for (uint32_t* f : {&c.flagC, &c.flagV, &c.flagN, &c.flagX, &c.flagS, &c.flagT})
        *f &= 1;
    c.intMask &= 7;
    c.srWord &= 0xFFFF;
    c.cycles = std::clamp(c.cycles, -kCycleLimit, kCycleLimit);
    c.targetCycles = std::clamp(c.targetCycles, -kCycleLimit, kCycleLimit);
    c.deferredCycles = 0;
    c.irqLevel &= 7;
    c.irqPending = flag(c.irqPending);
    c.stopped = flag(c.stopped);
    c.tasNoWrite = tasNoWrite;
    c.hasAckCallback = hasAckCallback;
    c.inRun = 0;
}

void sanitizeZ80(uint8_t* block)
{
    writeLe32(block + kZ80CycleBalance,
              std::clamp(readLe32(block + kZ80CycleBalance), -kZ80BalanceLimit, kZ80BalanceLimit));
    for (size_t at : {kZ80IrqLine, kZ80NmiLine, kZ80IrqRaised})
        block[at] = flag(block[at]);
}

void sanitizeBus(Mem68kBusRegisters& r)
{
    // The ports' bytes are the pads'; the bus keeps its reserved words clear.
    std::memset(r.reserved, 0, sizeof r.reserved);
    std::memset(r.reserved2, 0, sizeof r.reserved2);
    for (int32_t& bank : r.bank)
        bank &= 0x3F;
    r.z80Bank &= 0xFF8000;
    r.saveLines[0] &= 2;
    r.saveLines[1] &= 1;
    r.z80BusRequested = flag(r.z80BusRequested);
    r.z80ResetReleased = flag(r.z80ResetReleased);
    r.z80Unavailable = flag(!(r.z80BusRequested && r.z80ResetReleased));
    r.backupEnabled = flag(r.backupEnabled);
    r.bankSwitching = flag(r.bankSwitching);
    r.cartridgeSelect = flag(r.cartridgeSelect);
}

// A six-button pad clears its pulse count at a write more than 16 lines after
// the last clearing: any age past that acts alike, and so does any count past
// four. The age is counted from the saved frame's first line, so it is the
// same in the run that saved and the one that loads.
constexpr int64_t kPortAgeLimit = 17;
constexpr int64_t kPortAgeFloor = -1024;

int64_t frameStartLine(const SarnixConsole& console)
{
    return int64_t{console.linesPerFrame} * console.frameCounter;
}

// previousTh is not kept: every data write sets it before reading it.
void savePort(const PadState& pad, int64_t frameStart, uint8_t* out)
{
    const int64_t age = std::clamp(frameStart - pad.counterStamp, kPortAgeFloor, kPortAgeLimit);
    out[0] = pad.dataLatch;
    out[1] = pad.control;
    out[2] = pad.thLevel;
    out[3] = static_cast<uint8_t>(std::clamp(pad.pulseCount, 0, 255));
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(age));
    out[4] = static_cast<uint8_t>(word);
    out[5] = static_cast<uint8_t>(word >> 8);
}

void loadPort(PadState& pad, int64_t frameStart, const uint8_t* in)
{
    pad.dataLatch = in[0];
    pad.control = in[1];
    pad.thLevel = in[2] & 1;
    pad.previousTh = pad.thLevel;
    pad.pulseCount = in[3];
    const auto age = static_cast<int16_t>(in[4] | in[5] << 8);
    pad.counterStamp = frameStart - std::clamp<int64_t>(age, kPortAgeFloor, kPortAgeLimit);
}

void sanitizeVdpFlags(Vdp& v)
{
    v.hintPending = flag(v.hintPending);
    v.vintRaised = flag(v.vintRaised);
}

// The older save image: big-endian fields, some at odd offsets. A field that
// does not lie wholly inside the image reads as 0.
class OldImage
{
public:
    OldImage(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint32_t be32(size_t at) const { return at + 4 <= size_ ? bytesBe(at, 4) : 0; }
    uint32_t be16(size_t at) const { return at + 2 <= size_ ? bytesBe(at, 2) : 0; }
    uint8_t byte(size_t at) const { return at < size_ ? data_[at] : 0; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint32_t bytesBe(size_t at, int n) const
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | data_[at + static_cast<size_t>(i)];
        return v;
    }

    const uint8_t* data_;
    size_t size_;
};

// Offsets of the older save image.
namespace old
{
constexpr size_t kFrameCounter = 4;
constexpr size_t kM68kRegisters = 12;
constexpr size_t kM68kPc = 76;
constexpr size_t kM68kOtherSp = 80;
constexpr size_t kM68kIrqLevel = 84;
constexpr size_t kM68kOpcode = 88;
constexpr size_t kM68kSr = 90;
constexpr size_t kM68kIrqPending = 92;
constexpr size_t kM68kReserved = 93;
constexpr size_t kM68kStopped = 95;
constexpr size_t kWorkRam = 96;
constexpr size_t kZ80BusRequested = 65632;
constexpr size_t kZ80ResetReleased = 65636;
constexpr size_t kZ80Unavailable = 65640;
constexpr size_t kZ80Bank = 65644;
constexpr size_t kBackupEnabled = 65648;
constexpr size_t kBankSwitching = 65652;
constexpr size_t kBanks = 65653;
constexpr size_t kZ80Ram = 65685;
constexpr size_t kVdp = 73877;
constexpr size_t kZ80 = 140525;
constexpr size_t kFmRegisters = 140619;
constexpr size_t kSoundFields = 141131;
constexpr size_t kSoundWord68 = 141155;
constexpr size_t kSoundWord79 = 141159;
// Sound block: ten leading int32 fields, then the FM register image.
constexpr size_t kSoundFmOffset = 40;
} // namespace old

static_assert(old::kVdp + kVdpOldStateSize == old::kZ80);
static_assert(old::kSoundWord79 + 4 == kOldSaveSize);
static_assert(old::kSoundFmOffset + (old::kSoundFields - old::kFmRegisters) == SOUND_STATE_SIZE);

void loadOldM68k(M68kCpu& c, const OldImage& image)
{
    for (size_t i = 0; i < 16; ++i)
        c.registers[i] = image.be32(old::kM68kRegisters + 4 * i);
    c.pc = image.be32(old::kM68kPc);
    c.otherSp = image.be32(old::kM68kOtherSp);
    c.irqLevel = image.be32(old::kM68kIrqLevel);
    c.opcode = image.be16(old::kM68kOpcode);
    const uint32_t sr = image.be16(old::kM68kSr);
    c.flagC = sr & 1;
    c.flagV = (sr >> 1) & 1;
    c.zeroValue = (sr & 4) ? 0 : 1;
    c.flagN = (sr >> 3) & 1;
    c.flagX = (sr >> 4) & 1;
    c.intMask = (sr >> 8) & 7;
    c.flagS = (sr >> 13) & 1;
    c.flagT = (sr >> 15) & 1;
    c.irqPending = image.byte(old::kM68kIrqPending);
    c.reserved157[0] = image.byte(old::kM68kReserved);
    c.reserved157[1] = image.byte(old::kM68kReserved + 1);
    c.reserved157[2] = 0;
    c.stopped = image.byte(old::kM68kStopped);
    c.srWord = 0;
    c.cycles = 0;
    c.reserved128 = 0;
    c.reserved136 = 0;
}

void loadOldBus(Mem68kBusRegisters& r, const OldImage& image)
{
    r.z80BusRequested = flag(image.be32(old::kZ80BusRequested));
    r.z80ResetReleased = flag(image.be32(old::kZ80ResetReleased));
    r.z80Unavailable = flag(image.be32(old::kZ80Unavailable));
    r.z80Bank = static_cast<int32_t>(image.be32(old::kZ80Bank));
    r.backupEnabled = flag(image.be32(old::kBackupEnabled));
    r.bankSwitching = image.byte(old::kBankSwitching);
    for (size_t i = 0; i < 8; ++i)
        r.bank[i] = static_cast<int32_t>(image.be32(old::kBanks + 4 * i));
}

void buildOldSoundBlock(uint8_t* block, const OldImage& image)
{
    for (size_t i = 0; i < 6; ++i)
        writeLe32(block + 4 * i, static_cast<int32_t>(image.be32(old::kSoundFields + 4 * i)));
    const uint32_t w68 = image.be32(old::kSoundWord68);
    const uint32_t w79 = image.be32(old::kSoundWord79);
    writeLe32(block + 4 * 6, static_cast<int32_t>(w68 & 0xFFFF));
    writeLe32(block + 4 * 8, static_cast<int32_t>(w68 >> 16));
    writeLe32(block + 4 * 7, static_cast<int32_t>(w79 & 0xFFFF));
    writeLe32(block + 4 * 9, static_cast<int32_t>((w79 >> 16) & 7));
    for (size_t i = 0; i < SOUND_STATE_SIZE - old::kSoundFmOffset; ++i)
        block[old::kSoundFmOffset + i] = image.byte(old::kFmRegisters + i);
    // The older image kept no latches or timers there: the chip loads as it always did.
    std::memset(block + old::kSoundFmOffset + OPN2_STATE_KEPT_FIRST, 0xFF, OPN2_STATE_KEPT_END - OPN2_STATE_KEPT_FIRST);
}

} // namespace

void SarnixConsole::getState(uint8_t* state)
{
    EMU_ASSERT(state != nullptr, kSarnixStateSource, "state!=NULL");
    EMU_ASSERT(initialised, kSarnixStateSource, "initialised");
    std::memcpy(state + kM68kOffset, &m68k, kM68kRegisterBlockSize);
    cZ80getState(state + kZ80Offset);
    vdpGetState(state + kVdpOffset);
    sound.getState(state + kSoundOffset);
    std::memcpy(state + kBusOffset, Mem68kRegisters(), sizeof(Mem68kBusRegisters));
    savePort(*pad1, frameStartLine(*this), state + kPortsOffset);
    savePort(*pad2, frameStartLine(*this), state + kPortsOffset + kPortBytes);
    state[kPortsMarkOffset] = kPortsMark;
    state[kPortsMarkOffset + 1] = 0;
    std::memcpy(state + kWorkRamOffset, ram, kWorkRamSize);
    std::memcpy(state + kZ80RamOffset, ram + kWorkRamSize, kZ80RamSize);
    std::memcpy(state + kFrameCounterOffset, &frameCounter, sizeof frameCounter);
    std::memcpy(state + kGameIdentityOffset, &gameIdentity, sizeof gameIdentity);
}

void SarnixConsole::setState(const uint8_t* state)
{
    EMU_ASSERT(state != nullptr, kSarnixStateSource, "state!=NULL");
    EMU_ASSERT(initialised, kSarnixStateSource, "initialised");
    reset();

    uint8_t z80Block[Z80_STATE_SIZE];
    std::memcpy(z80Block, state + kZ80Offset, sizeof z80Block);
    sanitizeZ80(z80Block);
    cZ80setState(z80Block);

    vdpSetState(state + kVdpOffset);
    sanitizeVdpFlags(vdp);
    sound.setState(state + kSoundOffset);

    const uint8_t tasNoWrite = m68k.tasNoWrite;
    const uint8_t hasAckCallback = m68k.hasAckCallback;
    std::memcpy(&m68k, state + kM68kOffset, kM68kRegisterBlockSize);
    sanitizeM68k(m68k, tasNoWrite, hasAckCallback);

    std::memcpy(ram, state + kWorkRamOffset, kWorkRamSize);
    std::memcpy(ram + kWorkRamSize, state + kZ80RamOffset, kZ80RamSize);

    Mem68kBusRegisters& bus = *Mem68kRegisters();
    std::memcpy(&bus, state + kBusOffset, sizeof bus);
    sanitizeBus(bus);

    std::memcpy(&frameCounter, state + kFrameCounterOffset, sizeof frameCounter);
    if (state[kPortsMarkOffset] == kPortsMark)
    {
        loadPort(*pad1, frameStartLine(*this), state + kPortsOffset);
        loadPort(*pad2, frameStartLine(*this), state + kPortsOffset + kPortBytes);
    }
    cM68k_RefreshProgramRegion(&m68k);
}

void SarnixConsole::setStateWithOldSaveType(const uint8_t* oldSaveData)
{
    EMU_ASSERT(oldSaveData != nullptr, kSarnixStateSource, "oldSaveData != NULL");
    EMU_ASSERT(initialised, kSarnixStateSource, "initialised");
    const OldImage image(oldSaveData, kOldSaveSize);
    reset();

    frameCounter = image.be32(old::kFrameCounter);

    loadOldM68k(m68k, image);
    sanitizeM68k(m68k, m68k.tasNoWrite, m68k.hasAckCallback);

    for (size_t a = 0; a < kWorkRamSize; ++a)
        ram[a ^ 1] = image.byte(old::kWorkRam + a);
    Mem68kBusRegisters& bus = *Mem68kRegisters();
    loadOldBus(bus, image);
    sanitizeBus(bus);

    std::memcpy(ram + kWorkRamSize, image.data() + old::kZ80Ram, kZ80RamSize);

    vdpSetStateOld(image.data() + old::kVdp);
    cZ80setStateOld(image.data(), static_cast<int>(old::kZ80), static_cast<int>(image.size()));

    uint8_t soundBlock[SOUND_STATE_SIZE];
    buildOldSoundBlock(soundBlock, image);
    sound.setState(soundBlock);

    cM68k_RefreshProgramRegion(&m68k);
}

uint32_t consolestate::RecordGameIdentity(const uint8_t* record)
{
    uint32_t identity = 0;
    std::memcpy(&identity, record + kGameIdentityOffset, sizeof identity);
    return identity;
}

bool consolestate::RecordFitsGame(const uint8_t* record, uint32_t identity)
{
    const uint32_t named = RecordGameIdentity(record);
    return named == 0 || identity == 0 || named == identity;
}

uint32_t consolestate::RollingChecksum(const uint8_t* data, size_t length, uint32_t seed)
{
    uint32_t h = seed;
    for (size_t i = 0; i < length; ++i)
        h = ((h << 5) | (h >> 27)) + data[i];
    return h;
}

bool consolestate::CheckBlock(const BlockForm& form, const uint8_t* block, size_t size, uint32_t identity, std::string& error)
{
    const auto le32 = [block](size_t at) { return uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 | uint32_t(block[at + 3]) << 24; };
    const std::string part = form.part;
    if (size < form.fieldsAt || std::memcmp(block, form.signature, 4) != 0)
        error = "damaged: " + part + " is not " + form.kind;
    else if (le32(4) != form.version)
        error = part + " is of version " + std::to_string(le32(4)) + ", which this version cannot load";
    else if (size != form.size)
        error = "damaged: " + part + " has " + std::to_string(size) + " bytes, not " + std::to_string(form.size);
    else if (le32(8) != form.size)
        error = "damaged: " + part + " says it has " + std::to_string(le32(8)) + " bytes, not " + std::to_string(form.size);
    else if (le32(12) != form.checksum(block, size))
        error = "damaged: " + part + " fails its checksum";
    else if (le32(16) != 0 && identity != 0 && le32(16) != identity)
        error = part + " belongs to another game";
    else
        return true;
    return false;
}

void consolestate::WriteBlockHead(const BlockForm& form, uint8_t* block, uint32_t identity)
{
    std::memcpy(block, form.signature, 4);
    const uint32_t words[] = {form.version, static_cast<uint32_t>(form.size), 0, identity};
    for (size_t w = 0; w < 4; ++w)
        for (size_t i = 0; i < 4; ++i)
            block[4 + 4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
}

uint32_t consolestate::Crc32c(const uint8_t* data, size_t length, uint32_t crc)
{
    static const auto table = []
    {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool consolestate::OldSaveHasMarks(const uint8_t* image, uint32_t romLength, std::string& reason)
{
    // Bits 0-4, 8-10, 13 and 15: the flags, the mask, S and T.
    constexpr uint32_t kSrBits = 0xA71F;
    constexpr uint32_t kCodeStart = 0x200;
    constexpr uint32_t kCartridgeArea = 0x400000;
    const OldImage saved(image, kOldSaveSize);
    const uint32_t sr = saved.be16(old::kM68kSr);
    const uint32_t level = saved.be32(old::kM68kIrqLevel);
    const uint32_t pc = saved.be32(old::kM68kPc) & 0xFFFFFF;
    char text[96];
    if ((sr & ~kSrBits) != 0)
        std::snprintf(text, sizeof text, "its 68000 status register (0x%04X) sets bits the processor does not have", sr);
    else if (level > 7)
        std::snprintf(text, sizeof text, "its 68000 interrupt level (%u) is not 0 to 7", level);
    else if ((pc & 1) != 0 || pc < kCodeStart || (pc < kCartridgeArea && pc >= romLength))
        std::snprintf(text, sizeof text, "its 68000 program counter (0x%06X) points where no game's code runs", pc);
    else
        return true;
    reason = text;
    return false;
}
