// The sound generators' block (sarnixSoundState.h). Blocks come from state
// files, so after the fields are read every one the chips use as an index, a
// count or a level is held to the range the running chips give it; on blocks
// this console wrote that is the identity, so a continued game sounds as the
// run that saved, sample for sample.
#include <algorithm>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/StateFields.h"
#include "sarnix/sarnix.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"

using namespace soundstate;

namespace
{

constexpr const char* kSource = "sarnix/sarnixSoundState";

// A sine is within +-(2^28 - 1); a channel's sample within 16 bits.
constexpr int32_t kSineLimit = (1 << 28) - 1;
constexpr int32_t kSampleLimit = 0x7FFF;
// A tone's period is 10 bits, the noise's longest 16 << 3 ticks.
constexpr int32_t kToneCounterLimit = 0x3FF;
constexpr int32_t kNoiseCounterLimit = 16 << 3;
constexpr int32_t kLevel = 4096;

void writeLe32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// The moving parts of the FM synthesiser that renders (`wave`), of the one
// that counts the timers (`timers`, the same chip unless its samples are
// batched) and of the square-wave generator, in the block's order.
template <class Io, class Chip> void fields(Io& io, Chip& wave, Chip& timers, PSG& psg)
{
    for (auto& ch : wave.channels)
    {
        for (auto& s : ch.slots)
        {
            io(s.phase);
            io(s.envCounter);
            io(s.envStep);
            io(s.envLimit);
            io(s.envPhase);
            io(s.envMask);
        }
        io(ch.op1Out);
        io(ch.out);
    }
    io(wave.lfoCounter);
    io(timers.timerACount);
    io(timers.timerBCount);
    io(timers.status);
    io(psg.counter);
    io(psg.level);
    io(psg.fraction);
    io(psg.noiseToggle);
}

constexpr size_t fieldBytes()
{
    constexpr size_t slot = 6 * sizeof(int32_t), channel = 4 * slot + 3 * sizeof(int32_t);
    return 6 * channel + 4 * sizeof(int32_t) + 9 * sizeof(int32_t) + 1;
}
static_assert(kFieldsOffset + fieldBytes() == kBlockSize);

void holdToRange(OPN2& wave, OPN2& timers, PSG& psg)
{
    for (OPN2Channel& ch : wave.channels)
    {
        for (OPN2Slot& s : ch.slots)
        {
            s.envCounter = std::clamp(s.envCounter, 0, ENV_END);
            s.envStep = std::clamp(s.envStep, 0, ENV_END);
            s.envLimit = std::clamp(s.envLimit, 0, ENV_END + 1);
            s.envPhase &= 3;
            // All ones once the operator has been keyed on.
            s.envMask = s.envMask != 0 ? -1 : 0;
        }
        for (int32_t& out : ch.op1Out)
            out = std::clamp(out, -kSineLimit, kSineLimit);
        ch.out = std::clamp(ch.out, -kSampleLimit, kSampleLimit);
    }
    timers.timerACount = std::clamp(timers.timerACount, 0, std::max(timers.timerAPeriod, 0));
    timers.timerBCount = std::clamp(timers.timerBCount, 0, std::max(timers.timerBPeriod, 0));
    timers.status &= 3;
    for (int c = 0; c < 3; ++c)
    {
        psg.counter[c] = std::clamp(psg.counter[c], 0, kToneCounterLimit);
        psg.level[c] = psg.level[c] < 0 ? -kLevel : kLevel;
    }
    psg.counter[3] = std::clamp(psg.counter[3], 0, kNoiseCounterLimit);
    psg.level[3] = psg.level[3] != 0 ? kLevel : 0;
    psg.fraction &= 0xFFF;
    psg.noiseToggle &= 1;
}

uint32_t blockChecksum(const uint8_t* block, size_t size)
{
    return consolestate::Crc32c(block + kIdentityOffset, size - kIdentityOffset);
}

constexpr consolestate::BlockForm kForm{kSignature, kVersion, kBlockSize, kFieldsOffset, blockChecksum, "the sound's part", "a sound state"};

} // namespace

bool soundstate::CheckBlock(const uint8_t* block, size_t size, uint32_t identity, std::string& error)
{
    return consolestate::CheckBlock(kForm, block, size, identity, error);
}

void SarnixConsole::getSoundState(uint8_t* block)
{
    EMU_ASSERT(block != nullptr, kSource, "block!=NULL");
    EMU_ASSERT(initialised, kSource, "initialised");
    consolestate::WriteBlockHead(kForm, block, gameIdentity);
    statefields::Writer out(block + kFieldsOffset);
    fields(out, sound.fmBatched() ? sound.fmSound : sound.fm, sound.fm, sound.psg);
    EMU_ASSERT(out.at() == block + kBlockSize, kSource, "kBlockSize");
    writeLe32(block + kChecksumOffset, blockChecksum(block, kBlockSize));
}

void SarnixConsole::setSoundState(const uint8_t* block)
{
    EMU_ASSERT(block != nullptr, kSource, "block!=NULL");
    EMU_ASSERT(initialised, kSource, "initialised");
    // The record has set the registers, and with them every table and rate
    // the waves run on; the block puts the waves where they stood.
    statefields::Reader in(block + kFieldsOffset);
    fields(in, sound.fm, sound.fm, sound.psg);
    EMU_ASSERT(in.at() == block + kBlockSize, kSource, "kBlockSize");
    holdToRange(sound.fm, sound.fm, sound.psg);
    sound.fmSound.copyFrom(sound.fm);
}
