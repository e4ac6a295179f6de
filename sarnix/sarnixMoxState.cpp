// The add-on's block (sarnixMoxState.h) and the whole machine's load: the
// console state record with the add-on and the sound generators beside it.
//
// Blocks come from outside (state files, a link peer, the app's online
// state), so after the fields are read every one that the add-on uses as an
// index, a count or a flag is held to the range the running add-on gives it;
// on blocks this console wrote that is the identity, so round trips are exact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/StateFields.h"
#include "sarnix/bus/memSH2.h"
#include "sarnix/sarnix.h"
#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"

using namespace moxstate;

namespace
{

constexpr const char* kSource = "sarnix/sarnixMoxState";

// A PWM period is 12 bits; the rings hold three widths.
constexpr int32_t kPwmPeriodLimit = 0xFFF;
constexpr int32_t kPwmRing = 3;
// The DC blocker's levels stay within a few sample ranges of 16 bits.
constexpr double kPwmLevelLimit = 1 << 20;

uint32_t readLe32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeLe32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// The fields of the add-on in the block's order. The SH-2s are blocks of
// their own (cSH2_GetState), walked by the caller around this list.
template <class Io, class Mox> void fields(Io& io, Mox& m)
{
    io(m.sdram);
    io(m.vectors68k);
    io(m.vdp.frameBuffers);
    io(m.vdp.displayFs);
    io(m.vdp.palette);
    io(m.vdp.mode);
    io(m.vdp.priority);
    io(m.vdp.modeRegister);
    io(m.vdp.screenShift);
    io(m.vdp.fillLength);
    io(m.vdp.fillAddress);
    io(m.vdp.fillData);
    io(m.vdp.fbControl);
    io(m.vdp.swapPending);
    io(m.activeCpu);
    io(m.commPorts);
    io(m.fifo);
    io(m.fifoWriteBlock);
    io(m.fifoWritePos);
    io(m.fifoReadBlock);
    io(m.fifoReadPos);
    io(m.adapterControl);
    io(m.interruptControl);
    io(m.bankSet);
    io(m.dreqControl);
    io(m.dreqSourceHigh);
    io(m.dreqSourceLow);
    io(m.dreqDestHigh);
    io(m.dreqDestLow);
    io(m.dreqLength);
    io(m.tvRegister);
    io(m.pwmControl);
    io(m.pwmCycle);
    io(m.pwmLeft);
    io(m.pwmRight);
    io(m.shControl);
    io(m.hCount);
    io(m.irqCleared);
    io(m.adapterEnabled);
    io(m.fbAccess);
    io(m.romToVram);
    io(m.irqMask);
    io(m.pwmTable);
    io(m.pwmFifo);
    io(m.pwmWritePos);
    io(m.pwmReadPos);
    io(m.pwmCount);
    io(m.pwmIntPeriod);
    io(m.pwmIntCounter);
    io(m.pwmCaptured);
    io(m.pwmSamplesPerFrame);
    io(m.pwmCapture);
    io(m.pwmPrevFreq);
    io(m.pwmPrevRate);
    io(m.pwmDcInput);
    io(m.pwmDcOutput);
    io(m.pwmDcPrimed);
    io(m.hCounter);
    io(m.enabledOnce);
    io(m.resetDone);
}

uint8_t flag(uint32_t v)
{
    return v != 0 ? 1 : 0;
}

double level(double v)
{
    return std::isfinite(v) ? std::clamp(v, -kPwmLevelLimit, kPwmLevelLimit) : 0.0;
}

void holdToRange(SuperMox& m)
{
    m.activeCpu &= 1;
    m.fifoWriteBlock &= 1;
    m.fifoReadBlock &= 1;
    m.fifoWritePos &= 3;
    m.fifoReadPos &= 3;
    m.bankSet &= 3;
    m.hCount &= 0xFF;
    for (uint16_t& cleared : m.irqCleared)
        cleared = flag(cleared);
    m.adapterEnabled = flag(m.adapterEnabled);
    m.fbAccess = flag(m.fbAccess);
    m.romToVram = flag(m.romToVram);
    for (uint8_t& mask : m.irqMask)
        mask &= 0xF;
    for (int c = 0; c < 2; ++c)
    {
        m.pwmWritePos[c] = std::clamp(m.pwmWritePos[c], 0, kPwmRing - 1);
        m.pwmReadPos[c] = std::clamp(m.pwmReadPos[c], 0, kPwmRing - 1);
        m.pwmCount[c] = std::clamp(m.pwmCount[c], 0, kPwmRing);
        m.pwmDcInput[c] = level(m.pwmDcInput[c]);
        m.pwmDcOutput[c] = level(m.pwmDcOutput[c]);
    }
    m.pwmIntPeriod = std::clamp(m.pwmIntPeriod, 0, 16);
    m.pwmIntCounter = std::clamp(m.pwmIntCounter, 0, 16);
    m.pwmCaptured = std::min<uint32_t>(m.pwmCaptured, kPwmCaptureSamples);
    m.pwmPrevFreq = std::clamp(m.pwmPrevFreq, -1, kPwmPeriodLimit);
    m.pwmDcPrimed = flag(m.pwmDcPrimed);
    m.hCounter = std::clamp(m.hCounter, -1, 0xFF);
    m.enabledOnce = flag(m.enabledOnce);
    m.resetDone = flag(m.resetDone);
}

// The frame's PWM samples are counted for this host's output rate: the mix
// writes that many into the frame's sound buffers. A block saved at another
// rate (or a hostile one) has its table made again for this one.
void fitPwmToHost(SuperMox& m)
{
    const uint32_t samples = static_cast<uint32_t>(m.sampleRate) / (m.ntsc ? 60u : 50u);
    if (m.pwmSamplesPerFrame == 0 && m.pwmPrevFreq < 0) return;
    if (m.pwmSamplesPerFrame == samples && m.pwmPrevRate == m.sampleRate) return;
    m.pwmPrevFreq = -1;
    m.pwmSamplesPerFrame = samples;
    SH2Periodic kept = m.slave.periodic;
    SuperMox::recalcPwmFrequencies(&m);
    // The timer goes on where it was; only the table and the counts change.
    if (m.slave.periodic.enabled)
    {
        m.slave.periodic.accumulated = kept.accumulated;
        m.slave.periodic.nextPoint = kept.nextPoint;
    }
}

} // namespace

uint32_t moxstate::BlockChecksum(const uint8_t* block, size_t size)
{
    return consolestate::RollingChecksum(block + kFlagsOffset, size - kFlagsOffset, kChecksumSeed);
}

namespace
{
constexpr consolestate::BlockForm kForm{kSignature, kVersion, kBlockSize, kFieldsOffset, BlockChecksum, "the add-on's part", "an add-on state"};
} // namespace

bool moxstate::CheckBlock(const uint8_t* block, size_t size, uint32_t identity, std::string& error)
{
    return consolestate::CheckBlock(kForm, block, size, identity, error);
}

void SarnixConsole::getMoxState(uint8_t* block, bool sealed)
{
    EMU_ASSERT(block != nullptr, kSource, "block!=NULL");
    EMU_ASSERT(initialised, kSource, "initialised");
    consolestate::WriteBlockHead(kForm, block, gameIdentity);
    writeLe32(block + kFlagsOffset, moxMode ? kFlagOn : 0);
    uint8_t* at = block + kFieldsOffset;
    cSH2_GetState(&mox.master, at);
    cSH2_GetState(&mox.slave, at + kSH2StateSize);
    statefields::Writer out(at + 2 * kSH2StateSize);
    fields(out, mox);
    out(MemSH2SdramWait());
    EMU_ASSERT(out.at() == block + kBlockSize, kSource, "kBlockSize");
    writeLe32(block + kChecksumOffset, sealed ? BlockChecksum(block, kBlockSize) : 0);
}

void SarnixConsole::setMachineState(const uint8_t* record, const uint8_t* moxBlock, const uint8_t* soundBlock)
{
    EMU_ASSERT(record != nullptr, kSource, "state!=NULL");
    EMU_ASSERT(initialised, kSource, "initialised");
    const bool on = moxBlock != nullptr && (readLe32(moxBlock + kFlagsOffset) & kFlagOn) != 0;
    // The 68000's map and its program region must be the saved one's before
    // the record's registers are loaded through them.
    if (moxMode && !on) leaveMoxMode();
    setState(record);
    // After the record, whose registers set the tables the waves run on.
    if (soundBlock != nullptr) setSoundState(soundBlock);
    if (moxBlock == nullptr) return;

    const uint8_t* at = moxBlock + kFieldsOffset;
    statefields::Reader in(at + 2 * kSH2StateSize);
    fields(in, mox);
    uint32_t sdramWait = 1;
    in(sdramWait);
    EMU_ASSERT(in.at() == moxBlock + kBlockSize, kSource, "kBlockSize");
    holdToRange(mox);
    // Each processor's load makes it the bus's for its program region.
    const uint32_t active = mox.activeCpu;
    VdpMox::afterLoad(&mox.vdp);
    MemSH2RestoreSdramWait(sdramWait);
    cSH2_SetState(&mox.master, at);
    cSH2_SetState(&mox.slave, at + kSH2StateSize);
    fitPwmToHost(mox);
    // Between slices the bus serves the processor that ran last.
    MemSH2SetActiveCPU(mox.cpuRecords[active]);
    if (on && !moxMode) enterMoxMode();
    cM68k_RefreshProgramRegion(&m68k);
}

bool SarnixConsole::takesMachineState(bool withAddOn, std::string& reason) const
{
    if (withAddOn && !carriesAddOn())
    {
        reason = "the state belongs to another game: it holds the add-on's part, and this game does not use the add-on";
        return false;
    }
    if (!withAddOn && addOnGame)
    {
        reason = "the state has no part of the add-on, which this game runs on (it was saved without it and cannot go on)";
        return false;
    }
    return true;
}

size_t SarnixConsole::machineStateSize() const
{
    return consolestate::kRecordSize + (carriesAddOn() ? kBlockSize : 0) + soundstate::kBlockSize;
}

void SarnixConsole::getMachineState(uint8_t* out, bool sealed)
{
    getState(out);
    uint8_t* at = out + consolestate::kRecordSize;
    if (carriesAddOn())
    {
        getMoxState(at, sealed);
        at += kBlockSize;
    }
    getSoundState(at);
}

bool SarnixConsole::machineStateParts(const uint8_t* data, size_t size, MachineStateParts& parts)
{
    constexpr size_t kRecord = consolestate::kRecordSize, kSound = soundstate::kBlockSize;
    parts = MachineStateParts{data, nullptr, nullptr};
    if (size == kRecord + kBlockSize || size == kRecord + kBlockSize + kSound) parts.moxBlock = data + kRecord;
    else if (size != kRecord && size != kRecord + kSound) return false;
    if (size == kRecord + kSound || size == kRecord + kBlockSize + kSound) parts.soundBlock = data + size - kSound;
    return true;
}

bool SarnixConsole::loadMachineState(const uint8_t* data, size_t size, std::string& reason)
{
    EMU_ASSERT(data != nullptr, kSource, "state!=NULL");
    MachineStateParts parts;
    if (!machineStateParts(data, size, parts))
    {
        reason = "damaged: " + std::to_string(size) + " bytes are no console state";
        return false;
    }
    if (!consolestate::RecordFitsGame(data, gameIdentity))
    {
        char text[96];
        std::snprintf(text, sizeof text, "the state belongs to another game (%08x), not to this one (%08x)",
                      consolestate::RecordGameIdentity(data), gameIdentity);
        reason = text;
        return false;
    }
    const bool withAddOn = parts.moxBlock != nullptr;
    if (withAddOn && !CheckBlock(parts.moxBlock, kBlockSize, gameIdentity, reason)) return false;
    if (parts.soundBlock != nullptr && !soundstate::CheckBlock(parts.soundBlock, soundstate::kBlockSize, gameIdentity, reason))
        return false;
    if (!takesMachineState(withAddOn, reason)) return false;
    setMachineState(data, parts.moxBlock, parts.soundBlock);
    return true;
}
