// The Mox add-on: set-up, the register block of both sides, the FIFO from the
// 68000, the interrupts the add-on raises, and PWM sound.

#include "sarnix/sarnixMox.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <string>

#include "sarnix/EmuAssert.h"
#include "sarnix/bus/memSH2.h"

// Boot images built with the system (cartridges/mox/boot).
extern "C" {
// Start and end symbols of each image, so a length is the difference of the two addresses;
// loadBootImages takes it that way when it gets no folder.
extern const unsigned char kMoxBootMasterImage[], kMoxBootMasterImageEnd[];
extern const unsigned char kMoxBootSlaveImage[], kMoxBootSlaveImageEnd[];
extern const unsigned char kMoxVectorsImage[], kMoxVectorsImageEnd[];
}

namespace {

constexpr const char* kSarnixMoxSource = "sarnix/sarnixMox";

constexpr int32_t kClockNtsc = 23011360, kClockPal = 22801467;
// SH-2 cycles in one frame, the clock divided by 60 or 50 and cut to a whole number: 23011360 / 60
// gives 383522, 22801467 / 50 gives 456029. Change them together with the clocks.
constexpr int32_t kFrameCyclesNtsc = 383522, kFrameCyclesPal = 456029;

// Adapter control (68000 side).
constexpr uint16_t AC_FM = 0x8000, AC_RES = 0x0002, AC_ADEN = 0x0001;
// SH-side control.
constexpr uint16_t SC_FM = 0x8000, SC_ADEN = 0x0200, SC_HEN = 0x0080;
// DREQ control.
constexpr uint16_t DC_RV = 0x0001, DC_68S = 0x0004, DC_EMPTY = 0x4000, DC_FULL = 0x8000;
// PWM width registers.
constexpr uint16_t PW_EMPTY = 0x4000, PW_FULL = 0x8000;
// Corner of the PWM output's DC blocker: far below anything audible, so a
// program's idle width away from the middle costs no headroom.
constexpr double kPwmDcCornerHz = 5.0;

// Per-processor enable bits (SH-side control bits 3..0) and levels.
constexpr uint8_t EN_V = 8, EN_H = 4, EN_CMD = 2, EN_PWM = 1;
// Bit n of irqPending stands for interrupt level n. The clear registers in writeSysReg16 work out
// the same bits from their offsets, so the two must stay in step.
constexpr uint32_t LV_V = 1u << 12, LV_H = 1u << 10, LV_CMD = 1u << 8, LV_PWM = 1u << 6;

constexpr uint32_t kSar0 = 0xFFFFFF80u;
// The FIFO register as the SH-2s address it, offset 0x12 of the block that sysRead16 serves.
constexpr uint32_t kFifoAddress = 0x4012;

int32_t frameCycles(const SuperMox* mox) { return mox->ntsc ? kFrameCyclesNtsc : kFrameCyclesPal; }

// Sets `level` in every processor whose `enable` bit is set; true if any.
bool raise(SuperMox* mox, uint8_t enable, uint32_t level) {
  bool any = false;
  for (int p = 0; p < 2; ++p) {
    // An interrupt is latched only where it is enabled at this moment. One that arrives while
    // masked is dropped, and enabling it later does not bring it back.
    if (mox->irqMask[p] & enable) {
      mox->cpuRecords[p]->irqPending |= level;
      any = true;
    }
  }
  return any;
}

// The processor whose DMA channel 0 reads the FIFO, if any.
SH2Cpu* fifoReader(SuperMox* mox) {
  // Masking off bit 29 lets the cached address 0x4012 and its uncached alias 0x20004012 both
  // match. The master is asked first, so it wins if both channels point at the FIFO.
  for (SH2Cpu* cpu : {&mox->master, &mox->slave})
    if ((cSH2_ReadReg32(cpu, kSar0) & 0xDFFFFFFFu) == kFifoAddress) return cpu;
  return nullptr;
}

// Takes one word from the 68000 into the block being filled. The fourth word hands the block over:
// with write block 0, the read block becomes 0, the write block 1, and FULL is set. Until fifoRead
// has emptied that block further words are refused, so at most one full block is waiting.
void fifoPush(SuperMox* mox, uint16_t value) {
  if (!(mox->dreqControl & DC_68S) || (mox->dreqControl & DC_FULL)) return;
  mox->fifo[mox->fifoWriteBlock][mox->fifoWritePos] = value;
  if (++mox->fifoWritePos < 4) return;
  mox->dreqControl |= DC_FULL;
  mox->fifoReadBlock = mox->fifoWriteBlock;
  mox->fifoWriteBlock ^= 1;
  mox->fifoWritePos = 0;
  // FULL and the read block have to be settled before the request goes up, because the channel may
  // call fifoRead during cSH2_SetDreq and change both again.
  if (SH2Cpu* cpu = fifoReader(mox)) {
    // The transfer runs inside the 68000's write, charged to the processor
    // whose channel moves the words.
    SH2Cpu* previous = mox->cpuRecords[mox->activeCpu];
    MemSH2SetActiveCPU(cpu);
    cSH2_SetDreq(cpu, 0, 1);
    // The 68000's write may have come between two SH-2 slices, so the processor that was active
    // before is put back; register reads and writes pick their interrupt mask by it.
    MemSH2SetActiveCPU(previous);
  }
}

// Hands out the next word of the full block. After the fourth it lets the 68000 push again and
// drops the DMA request, so the channel waits until another block is complete.
uint16_t fifoRead(SuperMox* mox) {
  uint16_t value = mox->fifo[mox->fifoReadBlock][mox->fifoReadPos];
  if (++mox->fifoReadPos == 4) {
    mox->dreqControl &= (uint16_t)~(DC_FULL | DC_EMPTY);
    mox->fifoReadPos = 0;
    if (SH2Cpu* cpu = fifoReader(mox)) cSH2_SetDreq(cpu, 0, 0);
  }
  // The length counts words down as they are read, and the last one ends the transfer by clearing
  // 68S, after which fifoPush refuses words. With length 8 the eighth read finds 1, clears 68S and
  // leaves 0. A length of 0 wraps to 0xFFFF on the first read, so it stands for 65536 words.
  if (mox->dreqLength == 1) mox->dreqControl &= (uint16_t)~DC_68S;
  mox->dreqLength = (uint16_t)(mox->dreqLength - 1);
  return value;
}

// PWM ---------------------------------------------------------------------

void pwmPush(SuperMox* mox, int channel, uint16_t width) {
  // Only 12 bits are width; the two top bits of the register are the status flags. Storing the
  // bare width also clears EMPTY and FULL, and FULL is set again below if the ring has filled.
  width &= 0xFFF;
  uint16_t& reg = channel == 0 ? mox->pwmLeft : mox->pwmRight;
  reg = width;
  // Three pushes into an empty ring count 1, 2, 3, and the third sets FULL. Later pushes are still
  // stored, over older entries, but the count stays at 3 because the ring has no more room.
  if (mox->pwmCount[channel] >= 2) {
    reg |= PW_FULL;
    mox->pwmCount[channel] = 3;
  } else {
    ++mox->pwmCount[channel];
  }
  mox->pwmFifo[channel][mox->pwmWritePos[channel]] = width;
  mox->pwmWritePos[channel] = (mox->pwmWritePos[channel] + 1) % 3;
}

// Takes one width from a ring; a starved ring replays its entries.
uint16_t pwmPop(SuperMox* mox, int channel) {
  uint16_t& reg = channel == 0 ? mox->pwmLeft : mox->pwmRight;
  int32_t c = mox->pwmCount[channel];
  mox->pwmCount[channel] = c - 1;
  if (c <= 3) reg &= (uint16_t)~PW_FULL;
  // c is the count before this pop, so 1 means the last fresh width is being taken and 0 that
  // there was none. Both end at a count of 0, which keeps it from going negative.
  if (c <= 1) {
    reg |= PW_EMPTY;
    mox->pwmCount[channel] = 0;
  }
  uint16_t width = mox->pwmFifo[channel][mox->pwmReadPos[channel]];
  // The read position moves on even when the ring is starved, which is what makes the old entries
  // come round again in turn.
  mox->pwmReadPos[channel] = (mox->pwmReadPos[channel] + 1) % 3;
  return width;
}

// Fills the table that turns a pulse width into a signed 16-bit level. A share r of the period
// maps linearly from -32768 at 0 to 32767 at 1: x = 500 with a period of 1000 gives -0.5, stored
// as 0. Widths beyond the period are held at the top. The period must not be 0, since it is the
// divisor.
void buildPwmTable(SuperMox* mox, uint32_t period) {
  for (uint32_t k = 0; k < 4096; ++k) {
    double x = (double)((k - 1) & 0xFFF);
    double r = x / (double)period;
    double v = r * 32767.0 - (1.0 - r) * 32768.0;
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    mox->pwmTable[k] = (int16_t)v;
  }
}

// Tells whether PWM can run. A cycle register of 1 is refused because it would give a period of 0,
// the divisor in buildPwmTable; a cycle register of 0 is accepted and wraps to 4095.
bool pwmModesValid(const SuperMox* mox) {
  uint32_t modes = mox->pwmControl & 0xF;
  return mox->pwmCycle != 1 && modes != 0 && modes != 15;
}

// Byte write into half of a width register, then the push.
void pwmWidthByte(SuperMox* mox, int channel, bool upper, uint8_t value) {
  uint16_t width = (channel == 0 ? mox->pwmLeft : mox->pwmRight) & 0xFFF;
  // Replaces one half and keeps the other: width 0x123 with 0x0A written to the upper half becomes
  // 0xA23. The flags were masked off above so that they cannot leak into the width.
  width = upper ? (uint16_t)((width & 0xFF) | ((value & 0xF) << 8)) : (uint16_t)((width & 0xF00) | value);
  pwmPush(mox, channel, width);
}

uint16_t pwmRead(const SuperMox* mox, uint32_t offset) {
  switch (offset & 0x3E) {
    case 0x30: return mox->pwmControl;
    case 0x32: return mox->pwmCycle;
    case 0x34: return mox->pwmLeft;
    case 0x36: return mox->pwmRight;
    // The OR of both registers shows EMPTY or FULL as soon as either channel has it.
    case 0x38: return mox->pwmLeft | mox->pwmRight;
    default: return 0;
  }
}

// Word writes to cycle and the widths, the same from both sides.
void pwmWriteShared(SuperMox* mox, uint32_t offset, uint16_t value) {
  switch (offset & 0x3E) {
    case 0x32:
      mox->pwmCycle = value & 0xFFF;
      SuperMox::recalcPwmFrequencies(mox);
      break;
    case 0x34: pwmPush(mox, 0, value); break;
    case 0x36: pwmPush(mox, 1, value); break;
    case 0x38:
      pwmPush(mox, 0, value);
      pwmPush(mox, 1, value);
      break;
    default: break;
  }
}

// Byte writes, the same from both sides except the control register's.
void pwmWriteByte(SuperMox* mox, uint32_t offset, uint8_t value) {
  switch (offset & 0x3F) {
    case 0x31:
      // Keeps the interrupt interval in bits 11 to 8. The other half, offset 0x30, is handled in
      // writeSysReg8 for the SH-2s; from the 68000 it matches no case here and is ignored.
      mox->pwmControl = (uint16_t)((mox->pwmControl & 0x0F00) | (value & 0x8F));
      SuperMox::recalcPwmFrequencies(mox);
      break;
    case 0x32:
      // Each half of the cycle takes effect at once, so between two byte writes the timer already
      // runs on the mixed value.
      mox->pwmCycle = (uint16_t)((mox->pwmCycle & 0xFF) | ((value & 0xF) << 8));
      SuperMox::recalcPwmFrequencies(mox);
      break;
    case 0x33:
      mox->pwmCycle = (uint16_t)((mox->pwmCycle & 0xF00) | value);
      SuperMox::recalcPwmFrequencies(mox);
      break;
    case 0x34:
    case 0x35: pwmWidthByte(mox, 0, (offset & 1) == 0, value); break;
    case 0x36:
    case 0x37: pwmWidthByte(mox, 1, (offset & 1) == 0, value); break;
    case 0x38:
    case 0x39: {
      // A byte to the both-channels register acts as the word write would: the width goes into both rings.
      uint16_t width = mox->pwmLeft & 0xFFF;
      width = (offset & 1) ? (uint16_t)((width & 0xF00) | value)
                           : (uint16_t)((width & 0xFF) | ((value & 0xF) << 8));
      pwmPush(mox, 0, width);
      pwmPush(mox, 1, width);
      break;
    }
    default: break;
  }
}

// Shared registers of both sides ----------------------------------------------

bool isCommPort(uint32_t offset) { return offset >= 0x20 && offset < 0x30; }

// Ports are 16-bit words with the upper byte at the even offset: 0x21 is the low half of port 0,
// 0x22 the high half of port 1. The offset must have passed isCommPort, or the index leaves the
// array.
void writeCommByte(SuperMox* mox, uint32_t offset, uint8_t value) {
  uint16_t& port = mox->commPorts[(offset - 0x20) >> 1];
  port = (offset & 1) ? (uint16_t)((port & 0xFF00) | value) : (uint16_t)((port & 0x00FF) | (value << 8));
}

// The FM bit can be written from either side and is kept in three places: both control registers
// and fbAccess. Changing it only through here keeps them equal.
void setFm(SuperMox* mox, bool fm) {
  mox->fbAccess = fm ? 1 : 0;
  mox->adapterControl = (uint16_t)((mox->adapterControl & ~AC_FM) | (fm ? AC_FM : 0));
  mox->shControl = (uint16_t)((mox->shControl & ~SC_FM) | (fm ? SC_FM : 0));
}

void enableAdapter(SuperMox* mox) {
  mox->adapterEnabled = 1;
  mox->shControl |= SC_ADEN;
  // The hook runs once per reset, however often the enable path is reached. The flag goes up
  // before the call, so a hook that comes back here does not run again.
  if (!mox->enabledOnce) {
    mox->enabledOnce = 1;
    if (mox->onEnable) mox->onEnable(mox->onEnableContext);
  }
}

// Lower byte of adapter control: ADEN and RES.
void adapterLowByte(SuperMox* mox, uint8_t value) {
  // Until the adapter is enabled the two bits are simply stored, and ADEN switches it on.
  // Afterwards a write with RES starts the processors, and from then on the low byte is frozen
  // until the next reset. Writing 1 and then 3 goes through both steps.
  if (!mox->adapterEnabled) {
    mox->adapterControl = (uint16_t)((mox->adapterControl & ~(AC_RES | AC_ADEN)) | (value & 3));
    if (value & AC_ADEN) enableAdapter(mox);
    return;
  }
  if (mox->resetDone) return;
  mox->adapterControl = (uint16_t)((mox->adapterControl & ~(AC_RES | AC_ADEN)) | (value & 3));
  if (value & AC_RES) {
    // Released once: both processors start from their manual-reset vectors.
    mox->resetDone = 1;
    cSH2_Reset(&mox->master, true);
    cSH2_Reset(&mox->slave, true);
  }
}

// Bit 0 asks for a command interrupt on the master, bit 1 on the slave, each granted only if that
// processor has it enabled.
void interruptCommand(SuperMox* mox, uint16_t value) {
  bool raised = false;
  if ((value & 1) && (mox->irqMask[0] & EN_CMD)) {
    mox->master.irqPending |= LV_CMD;
    raised = true;
  }
  if ((value & 2) && (mox->irqMask[1] & EN_CMD)) {
    mox->slave.irqPending |= LV_CMD;
    raised = true;
  }
  if (raised) mox->irqCleared[kMoxIrqCmd] = 0;
  // The request is dealt with at once, so the register reads back as 0 to the 68000.
  mox->interruptControl = 0;
}

// SH-2 side word reads; the FIFO advances only when `consume`.
uint16_t sysRead16(SuperMox* mox, uint32_t address, bool consume) {
  uint32_t offset = address & 0x3E;
  if (isCommPort(offset)) return mox->commPorts[(offset - 0x20) >> 1];
  if (offset >= 0x30) return pwmRead(mox, offset);
  switch (offset) {
    // The low four bits are the interrupt enables of the processor that is reading, so the same
    // address gives the master and the slave different values. This relies on activeCpu being
    // right during the access.
    case 0x00: return (uint16_t)((mox->shControl & 0x8380) | mox->irqMask[mox->activeCpu & 1]);
    case 0x04: return mox->hCount;
    case 0x06: return mox->dreqControl & 0xC007;
    case 0x08: return mox->dreqSourceHigh;
    case 0x0A: return mox->dreqSourceLow;
    case 0x0C: return mox->dreqDestHigh;
    case 0x0E: return mox->dreqDestLow;
    case 0x10: return mox->dreqLength;
    // Byte reads pass consume as false and only look at the current word; otherwise fetching it as
    // two bytes would use up two words.
    case 0x12: return consume ? fifoRead(mox) : mox->fifo[mox->fifoReadBlock][mox->fifoReadPos];
    default: return 0;
  }
}

uint16_t read68k16(SuperMox* mox, uint32_t offset) {
  offset &= 0x3E;
  if (isCommPort(offset)) return mox->commPorts[(offset - 0x20) >> 1];
  if (offset >= 0x30) return pwmRead(mox, offset);
  switch (offset) {
    case 0x00: return mox->adapterControl;
    case 0x02: return mox->interruptControl;
    case 0x04: return mox->bankSet;
    // The 68000 sees FULL in bit 7, the SH-2s in bit 15: a dreqControl of 0x8004 reads as 0x0084
    // here and as 0x8004 through sysRead16.
    case 0x06: return (uint16_t)((mox->dreqControl & 7) | ((mox->dreqControl & DC_FULL) ? 0x80 : 0));
    case 0x08: return mox->dreqSourceHigh;
    case 0x0A: return mox->dreqSourceLow;
    case 0x0C: return mox->dreqDestHigh;
    case 0x0E: return mox->dreqDestLow;
    case 0x10: return mox->dreqLength;
    case 0x1A: return mox->tvRegister;
    default: return 0;
  }
}

// Big-endian image bytes into host-order words.
void storeImage(uint16_t* words, uint32_t capacity, const unsigned char* bytes, uint32_t size) {
  // The capacity is in bytes, not words. Clearing first leaves zeros behind a short image, and an
  // odd last byte becomes the upper half of its word: 12 34 56 is stored as 0x1234, 0x5600.
  std::memset(words, 0, capacity);
  for (uint32_t i = 0; i < size && i < capacity; i += 2)
    words[i / 2] = (uint16_t)((bytes[i] << 8) | (i + 1 < size ? bytes[i + 1] : 0));
}

bool readImage(const std::string& path, uint32_t capacity, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "Mox boot image %s: cannot open\n", path.c_str());
    return false;
  }
  // Asks for one byte more than fits, so a file that is too large shows itself by a count of
  // capacity + 1, without its size being looked up first.
  bytes.assign(capacity + 1, '\0');
  size_t n = std::fread(bytes.data(), 1, capacity + 1, f);
  std::fclose(f);
  if (n == 0 || n > capacity) {
    std::fprintf(stderr, "Mox boot image %s: %s (at most %u bytes)\n", path.c_str(),
                 n == 0 ? "empty" : "too large", capacity);
    return false;
  }
  bytes.resize(n);
  return true;
}

}  // namespace

// Set-up -----------------------------------------------------------------------

void SuperMox::init(SuperMox* mox, const uint8_t* rom, bool ntsc, int sampleRate) {
  // Run once before reset, which relies on the processor records, the clock choice and the sample
  // rate set here. The ROM pointer is required.
  EMU_ASSERT(rom != nullptr, kSarnixMoxSource, "rom!=NULL");
  mox->ntsc = ntsc ? 1 : 0;
  mox->sampleRate = sampleRate;
  MemSH2Init(mox, rom);
  mox->activeCpu = 0;
  int32_t clock = ntsc ? kClockNtsc : kClockPal;
  cSH2_Init(&mox->master, 0, clock);
  cSH2_Init(&mox->slave, 1, clock);
  MemSH2Attach(&mox->master);
  MemSH2Attach(&mox->slave);
  mox->cpuRecords[0] = &mox->master;
  mox->cpuRecords[1] = &mox->slave;
  cSH2_SetPeriodicCallback(&mox->master, nullptr, nullptr, 0, 0, false);
  // The PWM timer hangs on the slave's clock and starts disabled; recalcPwmFrequencies turns it on
  // once the registers hold a usable mode.
  cSH2_SetPeriodicCallback(&mox->slave, pwmTimerUpdate, mox, 1, frameCycles(mox), false);
  // With no folder the built-in images are used, a path that has no way to fail, so the result is
  // not looked at.
  loadBootImages(mox, nullptr);
  mox->active = 1;
}

bool SuperMox::loadBootImages(SuperMox* mox, const char* folder) {
  struct Image {
    const char* file;
    uint16_t* words;
    uint32_t capacity;
    const unsigned char* builtIn;
    const unsigned char* builtInEnd;
  };
  const Image images[] = {
      {"mox_master.bin", mox->bootRomMaster, kMoxBootMasterBytes, kMoxBootMasterImage, kMoxBootMasterImageEnd},
      {"mox_slave.bin", mox->bootRomSlave, kMoxBootSlaveBytes, kMoxBootSlaveImage, kMoxBootSlaveImageEnd},
      {"mox_vectors.bin", mox->vectors68k, kMoxVectorBytes, kMoxVectorsImage, kMoxVectorsImageEnd},
  };
  // All three images are gathered before one is stored. A missing or oversized file therefore
  // returns false with the previous boot code untouched.
  std::string bytes[3];
  for (int i = 0; i < 3; ++i) {
    if (folder == nullptr)
      bytes[i].assign(reinterpret_cast<const char*>(images[i].builtIn), images[i].builtInEnd - images[i].builtIn);
    else if (!readImage(std::string(folder) + "/" + images[i].file, images[i].capacity, bytes[i]))
      return false;
  }
  for (int i = 0; i < 3; ++i)
    storeImage(images[i].words, images[i].capacity,
               reinterpret_cast<const unsigned char*>(bytes[i].data()), (uint32_t)bytes[i].size());
  // The boot code has been replaced, so instructions decoded from the old words must go, or the
  // processors could keep running them.
  MemSH2ForgetDecoded();
  return true;
}

// Puts the add-on back to its switched-off state. The boot images, the clock choice, the sample
// rate and the enable hook survive, so init need not run again.
void SuperMox::reset(SuperMox* mox) {
  std::memset(mox->sdram, 0, sizeof(mox->sdram));
  MemSH2ForgetDecoded();
  mox->activeCpu = 0;
  std::memset(mox->commPorts, 0, sizeof(mox->commPorts));
  std::memset(mox->fifo, 0, sizeof(mox->fifo));
  mox->fifoWriteBlock = mox->fifoWritePos = mox->fifoReadBlock = mox->fifoReadPos = 0;
  mox->interruptControl = mox->bankSet = mox->dreqControl = 0;
  mox->dreqSourceHigh = mox->dreqSourceLow = mox->dreqDestHigh = mox->dreqDestLow = 0;
  mox->dreqLength = mox->tvRegister = 0;
  mox->shControl = mox->hCount = 0;
  mox->adapterEnabled = mox->fbAccess = mox->romToVram = 0;
  mox->irqMask[0] = mox->irqMask[1] = 0;
  // Bit 7 reads as set from the start, and the adapter writes mask around it, so it stays set.
  mox->adapterControl = 0x0080;
  // 1 means nothing is waiting to be acknowledged; raising an interrupt of that kind sets 0, and
  // its clear register sets 1 again.
  for (auto& flag : mox->irqCleared) flag = 1;

  mox->pwmControl = mox->pwmCycle = 0;
  mox->pwmLeft = mox->pwmRight = PW_EMPTY;
  std::memset(mox->pwmTable, 0, sizeof(mox->pwmTable));
  std::memset(mox->pwmFifo, 0, sizeof(mox->pwmFifo));
  for (int c = 0; c < 2; ++c) mox->pwmWritePos[c] = mox->pwmReadPos[c] = mox->pwmCount[c] = 0;
  mox->pwmIntPeriod = mox->pwmIntCounter = 0;
  mox->pwmCaptured = mox->pwmSamplesPerFrame = 0;
  std::memset(mox->pwmCapture, 0, sizeof(mox->pwmCapture));
  // No real period or rate is -1, so the next valid recalcPwmFrequencies sees a change and
  // rebuilds the table that was just cleared.
  mox->pwmPrevFreq = mox->pwmPrevRate = -1;
  mox->pwmDcInput[0] = mox->pwmDcInput[1] = mox->pwmDcOutput[0] = mox->pwmDcOutput[1] = 0;
  mox->pwmDcPrimed = 0;
  mox->hCounter = 0;
  cSH2_SetPeriodicCallback(&mox->slave, pwmTimerUpdate, mox, 1, frameCycles(mox), false);

  cSH2_Reset(&mox->master, false);
  cSH2_Reset(&mox->slave, false);
  VdpMox::reset(&mox->vdp, mox->ntsc != 0);
  // Lets the enable hook and the one-time release of the processors happen again after this reset.
  mox->enabledOnce = mox->resetDone = 0;
}

// 68000 side ---------------------------------------------------------------

uint16_t SuperMox::read16From68k(SuperMox* mox, uint32_t offset) { return read68k16(mox, offset); }

uint8_t SuperMox::read8From68k(SuperMox* mox, uint32_t offset) {
  uint16_t word = read68k16(mox, offset & ~1u);
  return (offset & 1) ? (uint8_t)word : (uint8_t)(word >> 8);
}

void SuperMox::write16From68k(SuperMox* mox, uint32_t offset, uint16_t value) {
  offset &= 0x3E;
  if (isCommPort(offset)) {
    mox->commPorts[(offset - 0x20) >> 1] = value;
    return;
  }
  switch (offset) {
    case 0x00:
      // A word write can set ADEN and RES only while the adapter is off. Once it is on, only FM is
      // taken from it, and the low bits are left to byte writes through adapterLowByte.
      if (!mox->adapterEnabled) {
        mox->adapterControl = (uint16_t)((mox->adapterControl & ~(AC_FM | AC_RES | AC_ADEN)) |
                                         (value & (AC_FM | AC_RES | AC_ADEN)));
        setFm(mox, value & AC_FM);
        if (value & AC_ADEN) enableAdapter(mox);
      } else {
        setFm(mox, value & AC_FM);
      }
      break;
    case 0x02: interruptCommand(mox, value); break;
    case 0x04: mox->bankSet = value & 3; break;
    case 0x06:
      // FULL belongs to the FIFO and is carried over; a program can change only the three low
      // bits. romToVram is a copy of the RV bit and has to follow it here and in the byte write.
      mox->dreqControl = (uint16_t)((mox->dreqControl & DC_FULL) | (value & 7));
      mox->romToVram = value & DC_RV;
      break;
    case 0x08: mox->dreqSourceHigh = value & 0xFF; break;
    case 0x0A: mox->dreqSourceLow = value & 0xFFFE; break;
    case 0x0C: mox->dreqDestHigh = value & 0xFF; break;
    case 0x0E: mox->dreqDestLow = value; break;
    // The FIFO hands over words in blocks of four, so the length is cut to a multiple of four:
    // 0x0103 becomes 0x0100. Otherwise the last words would sit in a block that never fills.
    case 0x10: mox->dreqLength = value & 0xFFFC; break;
    case 0x12: fifoPush(mox, value); break;
    case 0x1A: mox->tvRegister = value & 1; break;
    case 0x30:
      // The 68000 reaches only the channel modes; the interrupt interval and bit 7 keep what the
      // SH-2 side wrote.
      mox->pwmControl = (uint16_t)((mox->pwmControl & ~0xF) | (value & 0xF));
      recalcPwmFrequencies(mox);
      break;
    default: pwmWriteShared(mox, offset, value); break;
  }
}

void SuperMox::write8From68k(SuperMox* mox, uint32_t offset, uint8_t value) {
  offset &= 0x3F;
  if (isCommPort(offset)) {
    writeCommByte(mox, offset, value);
    return;
  }
  switch (offset) {
    case 0x00: setFm(mox, value & 0x80); break;
    case 0x01: adapterLowByte(mox, value); break;
    case 0x03: interruptCommand(mox, value); break;
    case 0x05: mox->bankSet = value & 3; break;
    case 0x07:
      mox->dreqControl = (uint16_t)((mox->dreqControl & DC_FULL) | (value & 7));
      mox->romToVram = value & DC_RV;
      break;
    case 0x09: mox->dreqSourceHigh = value; break;
    case 0x0D: mox->dreqDestHigh = value; break;
    // Offsets below 0x31 that have no case above, such as the low address halves and the length,
    // match nothing in pwmWriteByte either, so byte writes to them are dropped.
    default: pwmWriteByte(mox, offset, value); break;
  }
}

// SH-2 side -----------------------------------------------------------------

uint16_t SuperMox::readSysReg16(SuperMox* mox, uint32_t address) { return sysRead16(mox, address, true); }

uint8_t SuperMox::readSysReg8(SuperMox* mox, uint32_t address) {
  uint16_t word = sysRead16(mox, address & ~1u, false);
  return (address & 1) ? (uint8_t)word : (uint8_t)(word >> 8);
}

void SuperMox::writeSysReg16(SuperMox* mox, uint32_t address, uint16_t value) {
  uint32_t offset = address & 0x3E;
  SH2Cpu* writer = mox->cpuRecords[mox->activeCpu & 1];
  if (isCommPort(offset)) {
    mox->commPorts[(offset - 0x20) >> 1] = value;
    return;
  }
  switch (offset) {
    case 0x00:
      // ADEN and bit 8 cannot be written from this side and are kept. The enables go into the
      // writer's own mask, so neither processor disturbs the other's.
      mox->shControl = (uint16_t)((mox->shControl & 0x0300) | (value & (SC_FM | SC_HEN)));
      mox->irqMask[mox->activeCpu & 1] = value & 0xF;
      setFm(mox, value & SC_FM);
      break;
    case 0x04: mox->hCount = value & 0xFF; break;
    case 0x14:
    case 0x16:
    case 0x18:
    case 0x1A:
    case 0x1C: {
      // VRES, V, H, CMD, PWM: levels 14, 12, 10, 8, 6.
      int index = (int)(offset - 0x14) / 2;
      // Offset 0x1A gives index 3 and clears bit 14 - 6 = 8, the command level. Only the writing
      // processor's request goes; the other must acknowledge its own.
      writer->irqPending &= ~(1u << (14 - 2 * index));
      mox->irqCleared[index] = 1;
      break;
    }
    case 0x30:
      mox->pwmControl = value & 0x0F8F;
      recalcPwmFrequencies(mox);
      break;
    default:
      // What is left below 0x30, the DREQ registers among them, cannot be written by the SH-2s.
      if (offset >= 0x30) pwmWriteShared(mox, offset, value);
      break;
  }
}

void SuperMox::writeSysReg8(SuperMox* mox, uint32_t address, uint8_t value) {
  uint32_t offset = address & 0x3F;
  if (isCommPort(offset)) {
    writeCommByte(mox, offset, value);
    return;
  }
  switch (offset) {
    case 0x00: setFm(mox, value & 0x80); break;
    case 0x01:
      mox->shControl = (uint16_t)((mox->shControl & ~SC_HEN) | (value & SC_HEN));
      // The enables and HEN share the low byte; FM is in the upper one, so this write leaves it
      // alone.
      mox->irqMask[mox->activeCpu & 1] = value & 0xF;
      break;
    case 0x05: mox->hCount = value; break;
    case 0x30:
      mox->pwmControl = (uint16_t)((mox->pwmControl & 0x00FF) | ((value & 0xF) << 8));
      recalcPwmFrequencies(mox);
      break;
    default: pwmWriteByte(mox, offset, value); break;
  }
}

// Frame loop hooks --------------------------------------------------------------

void SuperMox::frameStart(SuperMox* mox) {
  VdpMox::frameStart(&mox->vdp);
  reloadHCounter(mox);
  mox->master.cyclesRun = 0;
  mox->slave.cyclesRun = 0;
}

void SuperMox::runSlice(SuperMox* mox, int cycles) {
  // The master goes first, so what it leaves in the shared registers during this slice is there
  // when the slave runs the same stretch.
  cSH2_Run(&mox->master, cycles);
  cSH2_RunSynced(&mox->slave, cycles);
}

void SuperMox::raiseVInt(SuperMox* mox) {
  if (raise(mox, EN_V, LV_V)) mox->irqCleared[kMoxIrqV] = 0;
}

void SuperMox::reloadHCounter(SuperMox* mox) { mox->hCounter = mox->hCount; }

void SuperMox::stepHInt(SuperMox* mox) {
  // Raises the interrupt on every (hCount + 1)th call. With hCount 2 the counter goes 2, 1, 0 and
  // the third call raises and reloads; with 0 every call raises. A new hCount counts only from the
  // next reload.
  int32_t before = mox->hCounter;
  if (before > 0) {
    mox->hCounter = before - 1;
    return;
  }
  mox->hCounter = mox->hCount;
  if (raise(mox, EN_H, LV_H)) mox->irqCleared[kMoxIrqH] = 0;
}

// PWM -----------------------------------------------------------------------

void SuperMox::recalcPwmFrequencies(SuperMox* mox) {
  if (!pwmModesValid(mox)) {
    // Stops the timer but keeps the table and the remembered period, so returning to the same
    // cycle value needs no rebuild.
    cSH2_SetPeriodicCallback(&mox->slave, pwmTimerUpdate, mox, 0, frameCycles(mox), false);
    return;
  }
  uint32_t tm = (mox->pwmControl >> 8) & 0xF;
  // An interval field of 0 means 16 timer ticks between interrupts, not none.
  mox->pwmIntPeriod = tm ? (int32_t)tm : 16;
  int32_t period = (int32_t)((mox->pwmCycle - 1u) & 0xFFF);
  // Building 4096 entries is worth avoiding, as this runs on each write to control or cycle. When
  // the scale does change, samples already captured are dropped, since they were converted with
  // the old one. At 44100 Hz a frame is 735 samples at 60 per second, 882 at 50.
  if (period != mox->pwmPrevFreq || mox->sampleRate != mox->pwmPrevRate) {
    buildPwmTable(mox, (uint32_t)period);
    mox->pwmPrevFreq = period;
    mox->pwmPrevRate = mox->sampleRate;
    mox->pwmSamplesPerFrame = (uint32_t)mox->sampleRate / (mox->ntsc ? 60u : 50u);
    mox->pwmCaptured = 0;
  }
  // Keep the timer's phase: only the period and the enable change.
  SH2Periodic& p = mox->slave.periodic;
  p.callback = pwmTimerUpdate;
  p.context = mox;
  p.limit = frameCycles(mox);
  p.period = period;
  p.enabled = 1;
}

void pwmTimerUpdate(void* context) {
  EMU_ASSERT(context != nullptr, kSarnixMoxSource, "SMox!=NULL");
  SuperMox* mox = static_cast<SuperMox*>(context);
  // One call is one PWM cycle. The interrupt comes after pwmIntPeriod of them: an interval of 1
  // raises it on each cycle, 16 on every sixteenth.
  if (++mox->pwmIntCounter >= mox->pwmIntPeriod) {
    mox->pwmIntCounter = 0;
    raise(mox, EN_PWM, LV_PWM);
  }
  uint16_t left = pwmPop(mox, 0);
  uint16_t right = pwmPop(mox, 1);
  // The widths are popped above even if the capture is full, so the rings and their flags keep
  // time with the program while surplus samples are discarded.
  if (mox->active && mox->pwmCaptured < kPwmCaptureSamples) {
    mox->pwmCapture[0][mox->pwmCaptured] = mox->pwmTable[(left - 1u) & 0xFFF];
    mox->pwmCapture[1][mox->pwmCaptured] = mox->pwmTable[(right - 1u) & 0xFFF];
    ++mox->pwmCaptured;
  }
}

// Stretches the frame's captured samples over the output samples, filters them and adds the result
// to what both buffers already hold. Each buffer needs room for pwmSamplesPerFrame entries.
void SuperMox::mixPwm(SuperMox* mox, int32_t* first, int32_t* second) {
  const uint32_t captured = mox->pwmCaptured;
  // Cleared before the early return, so the next frame's capture starts at the front whichever way
  // this call ends.
  mox->pwmCaptured = 0;
  const uint32_t samples = mox->pwmSamplesPerFrame;
  const bool fresh = captured > 0 && samples > 0 && pwmModesValid(mox);
  // Without new samples the output holds its last level, which the filter
  // lets die away; once it has, there is nothing to add.
  if (!fresh && (!mox->pwmDcPrimed || (std::fabs(mox->pwmDcOutput[0]) < 0.5 &&
                                       std::fabs(mox->pwmDcOutput[1]) < 0.5)))
    return;
  if (!mox->pwmDcPrimed) {
    // Starting from the first level rather than from zero: no thump.
    mox->pwmDcInput[0] = mox->pwmCapture[0][0];
    mox->pwmDcInput[1] = mox->pwmCapture[1][0];
    mox->pwmDcPrimed = 1;
  }
  // The share of the last output that survives one sample; at 44100 Hz it is about 0.9993.
  const double pole = std::exp(-2.0 * std::numbers::pi * kPwmDcCornerHz / (double)mox->sampleRate);
  int32_t* out[2] = {first, second};
  // Advance through the capture per output sample, in 1/65536ths: 366 captured for 735 wanted
  // gives 32634, so each one is used about twice.
  const uint32_t step = fresh ? (captured * 65536u) / samples : 0;
  uint32_t acc = 0, j = 0;
  for (uint32_t i = 0; i < samples; ++i) {
    // Never past the captured samples, whatever the rounding.
    const uint32_t k = j < captured ? j : captured - 1;
    for (int c = 0; c < 2; ++c) {
      // Without fresh samples the input repeats its last value and k is not used, which matters
      // because captured - 1 wraps when nothing was captured.
      const double x = fresh ? (double)mox->pwmCapture[c][k] : mox->pwmDcInput[c];
      // Passes changes and lets a constant level fade: an input stepping from 0 to 1000 gives
      // 1000, then about 999.3, and so on down. Input and output are kept between frames so that
      // no click appears at the seam.
      const double y = x - mox->pwmDcInput[c] + pole * mox->pwmDcOutput[c];
      mox->pwmDcInput[c] = x;
      mox->pwmDcOutput[c] = y;
      out[c][i] += (int32_t)std::lrint(y);
    }
    acc += step;
    if (acc > 0xFFFF) {
      ++j;
      acc -= 0x10000;
    }
  }
}
