// On-chip modules: register window, division unit, DMA, watchdog, on-chip
// interrupts and the cache data array used as fast memory.

#include <initializer_list>

#include "sarnix/cpu/sh2/sh2Internal.h"

namespace {

using namespace sh2;

constexpr uint32_t WTCSR = 0xFFFFFE80u;
constexpr uint32_t VCRWDT = 0xFFFFFEE4u;
constexpr uint32_t IPRA = 0xFFFFFEE2u;
constexpr uint32_t DVSR = 0xFFFFFF00u;
constexpr uint32_t DVDNT = 0xFFFFFF04u;
constexpr uint32_t DVCR = 0xFFFFFF08u;
constexpr uint32_t DVDNTH = 0xFFFFFF10u;
constexpr uint32_t DVDNTL = 0xFFFFFF14u;
// Second addresses of the 64-bit dividend. A successful division stores its results at both
// places, and a 32-bit write to a mirror is copied to the main register, because divide64 reads
// only the main pair.
constexpr uint32_t DVDNTH_MIRROR = 0xFFFFFF18u;
constexpr uint32_t DVDNTL_MIRROR = 0xFFFFFF1Cu;
constexpr uint32_t SAR0 = 0xFFFFFF80u;  // channel 1 at +0x10
constexpr uint32_t VCRDMA0 = 0xFFFFFFA0u;  // channel 1 at +8
constexpr uint32_t DMAOR = 0xFFFFFFB0u;

constexpr uint32_t kChannelStride = 0x10;
// Offsets from a channel's source address register: channel 1's CHCR is 0xFFFFFF80 + 0x10 + 12 =
// 0xFFFFFF9C.
constexpr uint32_t DAR = 4, TCR = 8, CHCR = 12;

constexpr uint32_t CHCR_DE = 1u << 0, CHCR_TE = 1u << 1, CHCR_IE = 1u << 2, CHCR_AR = 1u << 9;
constexpr uint32_t DVCR_OVF = 1u << 0, DVCR_OVFIE = 1u << 1;

// Cycles per watchdog count, indexed by the low three bits of WTCSR.
constexpr int32_t kWatchdogClocks[8] = {2, 64, 128, 256, 512, 1024, 4096, 8192};

constexpr int kDivideCycles = 39;
constexpr int kOverflowCycles = 6;

// The mask keeps the index within 0 to 127 for whatever address comes in. Registers are kept as
// 32-bit host integers, so the narrower accessors pick their part by shifting, with the lowest
// address in the top bits.
inline uint32_t& word(SH2Cpu* cpu, uint32_t address) {
  return cpu->regs[((address - REG_IO_BASE) >> 2) & 127];
}
inline uint32_t reg32(SH2Cpu* cpu, uint32_t address) { return word(cpu, address); }
inline void setReg32(SH2Cpu* cpu, uint32_t address, uint32_t value) { word(cpu, address) = value; }
inline uint32_t reg16(SH2Cpu* cpu, uint32_t address) {
  return (word(cpu, address) >> ((address & 2) ? 0 : 16)) & 0xFFFF;
}
// Byte 0 of a word is bits 31-24, so WTCSR + 1, the watchdog counter, is read with a shift of 16.
inline uint32_t reg8(SH2Cpu* cpu, uint32_t address) {
  return (word(cpu, address) >> ((3 - (address & 3)) * 8)) & 0xFF;
}
inline void setReg16(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  int shift = (address & 2) ? 0 : 16;
  uint32_t& w = word(cpu, address);
  w = (w & ~(0xFFFFu << shift)) | ((value & 0xFFFF) << shift);
}
inline void setReg8(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  int shift = (3 - (address & 3)) * 8;
  uint32_t& w = word(cpu, address);
  w = (w & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
}

// Misaligned or out-of-window accesses are ignored (reads give 0).
bool regAccessOk(SH2Cpu* cpu, uint32_t address, uint32_t alignMask) {
  if (address >= REG_IO_BASE && (address & alignMask) == 0) return true;
  logFault(cpu, kFaultRegAddress, "on-chip register access at %08X ignored", address);
  return false;
}

bool cacheAccessOk(SH2Cpu* cpu, uint32_t address, uint32_t alignMask) {
  if (address >= CACHE_BASE && address < CACHE_END && (address & alignMask) == 0) return true;
  logFault(cpu, kFaultCacheAddress, "cache array access at %08X ignored", address);
  return false;
}

void divide32(SH2Cpu* cpu);
void divide64(SH2Cpu* cpu);

// Shared ending for a zero divisor and for a quotient that does not fit. The flag is added to DVCR
// without touching its other bits and stays until a write to DVCR clears it.
void divideOverflow(SH2Cpu* cpu) {
  setReg32(cpu, DVCR, reg32(cpu, DVCR) | DVCR_OVF);
  setReg32(cpu, DVDNTH, 0x7FFFFFFF);
  setReg32(cpu, DVDNTL, 0x7FFFFFFF);
  cpu->cycleBalance += kOverflowCycles;
}

void divide32(SH2Cpu* cpu) {
  int32_t divisor = (int32_t)reg32(cpu, DVSR);
  int32_t dividend = (int32_t)reg32(cpu, DVDNT);
  if (divisor == 0) {
    divideOverflow(cpu);
    return;
  }
  // INT32_MIN / -1 is the one quotient that does not fit; it wraps as the
  // 64-bit arithmetic would.
  int64_t q = (int64_t)dividend / divisor;
  // C++ division truncates toward zero, so the remainder takes the dividend's sign: -7 / 2 gives q
  // = -3 and r = -1.
  int64_t r = (int64_t)dividend - q * divisor;
  setReg32(cpu, DVDNTH, (uint32_t)r);
  setReg32(cpu, DVDNTH_MIRROR, (uint32_t)r);
  // The quotient replaces the dividend, so a program reads its result from the register whose
  // write started the division.
  setReg32(cpu, DVDNT, (uint32_t)q);
  setReg32(cpu, DVDNTL, (uint32_t)q);
  setReg32(cpu, DVDNTL_MIRROR, (uint32_t)q);
  cpu->cycleBalance += kDivideCycles;
}

// Divides the 64-bit DVDNTH:DVDNTL by the 32-bit DVSR. With DVDNTH = 1 and DVDNTL = 0, a divisor
// of 4 gives 0x40000000, while a divisor of 2 gives 0x80000000, which is above INT32_MAX and ends
// in divideOverflow. INT64_MIN / -1 has to be caught before dividing, since that quotient is
// undefined in C++.
void divide64(SH2Cpu* cpu) {
  int64_t divisor = (int32_t)reg32(cpu, DVSR);
  int64_t dividend = (int64_t)(((uint64_t)reg32(cpu, DVDNTH) << 32) | reg32(cpu, DVDNTL));
  if (divisor == 0 || (dividend == INT64_MIN && divisor == -1)) {
    divideOverflow(cpu);
    return;
  }
  int64_t q = dividend / divisor;
  if (q < INT32_MIN || q > INT32_MAX) {
    divideOverflow(cpu);
    return;
  }
  // The remainder is smaller in magnitude than the 32-bit divisor, so narrowing it loses nothing.
  uint32_t r = (uint32_t)(dividend - q * divisor);
  setReg32(cpu, DVDNTL, (uint32_t)q);
  setReg32(cpu, DVDNTL_MIRROR, (uint32_t)q);
  setReg32(cpu, DVDNTH, r);
  setReg32(cpu, DVDNTH_MIRROR, r);
  cpu->cycleBalance += kDivideCycles;
}

// Address step of a unit per mode: fixed, increment, decrement; the reserved
// mode counts as fixed.
inline int32_t modeStep(uint32_t mode, int32_t size) {
  return mode == 1 ? size : mode == 2 ? -size : 0;
}

void moveUnit(SH2Cpu* cpu, uint32_t src, uint32_t dst, uint32_t size) {
  switch (size) {
    case 1: write8(cpu, dst, read8(cpu, src)); break;
    case 2: write16(cpu, dst, read16(cpu, src)); break;
    case 4: write32(cpu, dst, read32(cpu, src)); break;
    default:
      // A 16-byte unit goes as four longs in ascending order, each written before the next is
      // read, whichever way the addresses step between units.
      for (uint32_t k = 0; k < 16; k += 4) write32(cpu, dst + k, read32(cpu, src + k));
      break;
  }
}

// These numbers are bit positions in the 8-bit onChipHeld, so they must stay below 8. Zero must
// stay unused, because takeHeldOnChip takes it to mean that nothing was found.
constexpr int kSourceDma0 = 1, kSourceDma1 = 2, kSourceWatchdog = 5;

int dmaSource(int channel) { return channel == 0 ? kSourceDma0 : kSourceDma1; }

void withdraw(SH2Cpu* cpu, int source) { cpu->onChipHeld &= (uint8_t)~(1u << source); }

// Vector and priority of an on-chip source; false for one the model lacks.
bool onChipSource(SH2Cpu* cpu, int source, uint32_t& vector, uint32_t& priority) {
  switch (source) {
    case kSourceDma0:
    case kSourceDma1:
      vector = reg32(cpu, VCRDMA0 + (source == kSourceDma1 ? 8u : 0u)) & 0x7F;
      // Both DMA channels share one priority field and differ only in vector. An IPRA of 0x0350
      // gives DMA priority 3 and the watchdog priority 5.
      priority = (reg16(cpu, IPRA) >> 8) & 15;
      return true;
    case kSourceWatchdog:
      vector = (reg16(cpu, VCRWDT) >> 8) & 0x7F;
      priority = (reg16(cpu, IPRA) >> 4) & 15;
      return true;
    default: return false;
  }
}

}  // namespace

namespace sh2 {

// Whole counts only, in O(1): a slice of any length ends.
void stepWatchdog(SH2Cpu* cpu, int cycles) {
  uint32_t csr = reg8(cpu, WTCSR);
  // A watchdog enabled by a byte write has no period yet: it does not count.
  if (!(csr & 0x20) || cpu->wdtPeriod <= 0 || cycles <= 0) return;
  // The sum is 64-bit so that a long slice cannot overflow it.
  int64_t accumulated = (int64_t)cpu->wdtAccumulated + cycles;
  int64_t counts = accumulated / cpu->wdtPeriod;
  // The remainder carries over to the next call: with a period of 64, 50 cycles left over plus 100
  // new ones make 2 counts and leave 22.
  cpu->wdtAccumulated = (int32_t)(accumulated % cpu->wdtPeriod);
  if (counts == 0) return;
  uint64_t total = reg8(cpu, WTCSR + 1) + (uint64_t)counts;
  setReg8(cpu, WTCSR + 1, (uint32_t)total);
  // The 8-bit counter wraps: 0xFE plus 5 counts gives 0x103, which leaves 3 in the register and
  // raises the request. Several wraps within one call still raise it once.
  if (total > 0xFF) {
    cSH2_UpdateIrq(cpu, kSourceWatchdog);
    setReg8(cpu, WTCSR, reg8(cpu, WTCSR) | 0x80);
  }
}

// Enters the most urgent held request if it beats both the mask and externalLevel, and returns
// whether it did. Requests that lose stay held for a later call.
bool takeHeldOnChip(SH2Cpu* cpu, uint32_t externalLevel) {
  int best = 0;
  uint32_t bestVector = 0, bestPriority = 0;
  // Equal priorities go to the channels before the watchdog.
  for (int source : {kSourceDma0, kSourceDma1, kSourceWatchdog}) {
    uint32_t vector, priority;
    if (!(cpu->onChipHeld & (1u << source)) || !onChipSource(cpu, source, vector, priority)) continue;
    // The strict comparison keeps the earlier source on a tie, and it also passes over priority 0,
    // as bestPriority starts there.
    if (priority > bestPriority) {
      best = source;
      bestVector = vector;
      bestPriority = priority;
    }
  }
  // The external level wins a tie.
  if (best == 0 || bestPriority <= cpu->I || bestPriority <= externalLevel) return false;
  withdraw(cpu, best);
  enterException(cpu, bestVector, cpu->PC - 4, 13);
  // The mask is raised after the entry, so enterException still sees the old I. From here on,
  // requests at or below this priority wait.
  cpu->I = bestPriority;
  return true;
}

}  // namespace sh2

uint32_t cSH2_ReadReg8(SH2Cpu* cpu, uint32_t address) {
  return regAccessOk(cpu, address, 0) ? reg8(cpu, address) : 0;
}
uint32_t cSH2_ReadReg16(SH2Cpu* cpu, uint32_t address) {
  return regAccessOk(cpu, address, 1) ? reg16(cpu, address) : 0;
}
uint32_t cSH2_ReadReg32(SH2Cpu* cpu, uint32_t address) {
  return regAccessOk(cpu, address, 3) ? reg32(cpu, address) : 0;
}

// A byte write just stores: it starts no division or DMA transfer and bypasses the watchdog's
// write protocol.
void cSH2_WriteReg8(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (regAccessOk(cpu, address, 0)) setReg8(cpu, address, value);
}

void cSH2_WriteReg16(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (!regAccessOk(cpu, address, 1)) return;
  value &= 0xFFFF;
  if (address == WTCSR) {
    // The watchdog's write protocol: the upper byte says which register.
    if ((value >> 8) == 0xA5) {
      setReg8(cpu, WTCSR, value);
      if (!(value & 0x80)) withdraw(cpu, kSourceWatchdog);
      // Writing 0xA53D stores 0x3D, whose low bits 5 select 1024 cycles per count. The partial
      // count is dropped, so the new period starts from zero. An upper byte other than 0xA5 or
      // 0x5A changes nothing.
      cpu->wdtPeriod = kWatchdogClocks[value & 7];
      cpu->wdtAccumulated = 0;
    } else if ((value >> 8) == 0x5A) {
      setReg8(cpu, WTCSR + 1, value);
    }
  } else if (address == DVCR + 2) {
    setReg32(cpu, DVCR, reg32(cpu, DVCR) & ~DVCR_OVF);
  } else {
    setReg16(cpu, address, value);
  }
}

void cSH2_WriteReg32(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (!regAccessOk(cpu, address, 3)) return;
  // Taken before the store, because the flag bits below depend on what the register held.
  uint32_t previous = reg32(cpu, address);
  setReg32(cpu, address, value);
  switch (address) {
    case DVDNT: divide32(cpu); break;
    case DVCR:
      // OVF survives only if it was set and is written as 1, so a program can clear it here but
      // not raise it.
      setReg32(cpu, DVCR, (value & DVCR_OVFIE) | (previous & value & DVCR_OVF));
      break;
    case DVDNTL:
    case DVDNTL_MIRROR:
      // This write starts the division, so DVSR and the high half must already be in place.
      setReg32(cpu, DVDNTL, value);
      divide64(cpu);
      break;
    case DVDNTH_MIRROR: setReg32(cpu, DVDNTH, value); break;
    case SAR0 + TCR:
    case SAR0 + kChannelStride + TCR: setReg32(cpu, address, value & 0xFFFFFF); break;
    case SAR0 + CHCR:
    case SAR0 + kChannelStride + CHCR: {
      // TE follows the same rule: writing 1 keeps it, writing 0 clears it, and it cannot be set
      // from here.
      uint32_t te = (value & CHCR_TE) ? (previous & CHCR_TE) : 0;
      setReg32(cpu, address, (value & 0xFFFF & ~CHCR_TE) | te);
      const int channel = address == SAR0 + CHCR ? 0 : 1;
      // A held end-of-transfer request stands only while both its flag and its enable remain.
      if (!te || !(value & CHCR_IE)) withdraw(cpu, dmaSource(channel));
      // Has to follow the store, since cSH2_Dma reads CHCR again to decide whether the channel may
      // start.
      cSH2_Dma(cpu, channel);
      break;
    }
    case DMAOR: {
      // NMIF and AE can only be cleared by writing 0; DME and PR are taken.
      uint32_t sticky = previous & value & 0x6;
      setReg32(cpu, DMAOR, sticky | (value & 0x9));
      cSH2_Dma(cpu, 0);
      cSH2_Dma(cpu, 1);
      break;
    }
    default: break;
  }
}

uint32_t cSH2_ReadCache8(SH2Cpu* cpu, uint32_t address) {
  if (!cacheAccessOk(cpu, address, 0)) return 0;
  cpu->cycleBalance += 1;
  // The array holds 16-bit words in host order, so on a little-endian host the two bytes of a word
  // are swapped: the byte at offset 0x100 lies at index 0x101.
  return cpu->cache[(address & 0xFFF) ^ 1];
}
uint32_t cSH2_ReadCache16(SH2Cpu* cpu, uint32_t address) {
  if (!cacheAccessOk(cpu, address, 1)) return 0;
  cpu->cycleBalance += 1;
  uint16_t w;
  std::memcpy(&w, cpu->cache + (address & 0xFFF), 2);
  return w;
}
uint32_t cSH2_ReadCache32(SH2Cpu* cpu, uint32_t address) {
  if (!cacheAccessOk(cpu, address, 3)) return 0;
  cpu->cycleBalance += 2;
  uint16_t hi, lo;
  std::memcpy(&hi, cpu->cache + (address & 0xFFF), 2);
  std::memcpy(&lo, cpu->cache + (address & 0xFFF) + 2, 2);
  // The high word lies at the lower address. Copying all four bytes at once on a little-endian
  // host would exchange the halves.
  return ((uint32_t)hi << 16) | lo;
}
namespace {
// The decoded forms of `words` words of the array from `address` on.
void forgetCacheWords(SH2Cpu* cpu, uint32_t address, uint32_t words) {
  // There is one decoded entry per 16-bit word, and a write must clear those it covers or old
  // instructions could still be run. A long at offset 0x204 clears entries 0x102 and 0x103.
  for (uint32_t i = 0; i < words; ++i) cpu->cacheDecoded[((address & 0xFFF) >> 1) + i] = nullptr;
}
}  // namespace

void cSH2_WriteCache8(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (!cacheAccessOk(cpu, address, 0)) return;
  cpu->cycleBalance += 1;
  cpu->cache[(address & 0xFFF) ^ 1] = (uint8_t)value;
  forgetCacheWords(cpu, address, 1);
}
void cSH2_WriteCache16(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (!cacheAccessOk(cpu, address, 1)) return;
  cpu->cycleBalance += 1;
  uint16_t w = (uint16_t)value;
  std::memcpy(cpu->cache + (address & 0xFFF), &w, 2);
  forgetCacheWords(cpu, address, 1);
}
void cSH2_WriteCache32(SH2Cpu* cpu, uint32_t address, uint32_t value) {
  if (!cacheAccessOk(cpu, address, 3)) return;
  cpu->cycleBalance += 2;
  uint16_t hi = (uint16_t)(value >> 16), lo = (uint16_t)value;
  std::memcpy(cpu->cache + (address & 0xFFF), &hi, 2);
  std::memcpy(cpu->cache + (address & 0xFFF) + 2, &lo, 2);
  forgetCacheWords(cpu, address, 2);
}

void cSH2_SetDreq(SH2Cpu* cpu, int channel, int level) {
  channel &= 1;
  // Stored before the transfer is tried, because cSH2_Dma tests it. Dropping the line only records
  // the level, which the transfer loop looks at after each unit.
  cpu->dreq[channel] = level ? 1 : 0;
  if (level) cSH2_Dma(cpu, channel);
}

// An auto-request transfer completes here at once; an external-request one
// moves units while the request line stays raised. Both end at a zero count:
// a count that is not a multiple of the 16-byte unit is rounded down to it.
void cSH2_Dma(SH2Cpu* cpu, int channel) {
  channel &= 1;
  // Bit 0 must be set, and the two status bits above it must be clear.
  if ((reg32(cpu, DMAOR) & 7) != 1) return;
  const uint32_t base = SAR0 + (uint32_t)channel * kChannelStride;
  uint32_t chcr = reg32(cpu, base + CHCR);
  if (!(chcr & CHCR_DE) || (chcr & CHCR_TE)) return;
  const bool autoRequest = (chcr & CHCR_AR) != 0;
  if (!autoRequest && !cpu->dreq[channel]) return;
  // A unit's own write may reach this channel's registers or request line and call back in here.
  // The busy mark stops a second transfer from nesting in the first.
  if (cpu->dmaBusy[channel]) return;

  const uint32_t sizeCode = (chcr >> 10) & 3;
  const uint32_t size = sizeCode == 3 ? 16 : 1u << sizeCode;
  // The count is in longs for 16-byte units, so each uses up 4: a count of 8 moves two units, 32
  // bytes.
  const uint32_t countStep = sizeCode == 3 ? 4 : 1;
  int32_t srcStep = modeStep((chcr >> 12) & 3, (int32_t)size);
  const int32_t dstStep = modeStep((chcr >> 14) & 3, (int32_t)size);
  if (srcStep == 0 && dstStep == 0) {
    logFault(cpu, kFaultDmaFixed, "DMA channel %u with both addresses fixed ignored",
             (uint32_t)channel);
    return;
  }
  // With 16-byte units a decrementing source moves forward instead, while the destination keeps
  // its direction.
  if (size == 16 && srcStep < 0) srcStep = 16;

  uint32_t src = reg32(cpu, base), dst = reg32(cpu, base + DAR);
  uint32_t count = reg32(cpu, base + TCR) & 0xFFFFFF;
  cpu->dmaBusy[channel] = 1;
  if (autoRequest) {
    const uint32_t units = (count + countStep - 1) / countStep;
    // The block move takes the whole transfer or, by returning false, leaves count as it was for
    // the loop below.
    if (units != 0 && cpu->blockMoves && cpu->bus.moveBlock && size >= 4 &&
        cpu->bus.moveBlock(src, srcStep, dst, dstStep, size, units)) {
      // Writes are counted in longs, so a 16-byte unit adds 4.
      cpu->busWrites += units * (size / 4);
      // Unsigned wrapping makes negative steps work: 3 units of step -4 leave src 12 lower.
      src += units * (uint32_t)srcStep;
      dst += units * (uint32_t)dstStep;
      count = 0;
    }
    while (count != 0) {
      count = count >= countStep ? count - countStep : 0;
      moveUnit(cpu, src, dst, size);
      src += (uint32_t)srcStep;
      dst += (uint32_t)dstStep;
    }
  } else {
    // A count of zero stands for the full 2^24 units, as on the chip.
    do {
      count = (count >= countStep ? count - countStep : 0x1000000 - countStep) & 0xFFFFFF;
      moveUnit(cpu, src, dst, size);
      src += (uint32_t)srcStep;
      dst += (uint32_t)dstStep;
    } while (count != 0 && cpu->dreq[channel]);
  }
  cpu->dmaBusy[channel] = 0;
  // The registers are brought up to date only now. A request line that drops early leaves a
  // nonzero count and no TE, so the next raise carries on from these addresses.
  setReg32(cpu, base, src);
  setReg32(cpu, base + DAR, dst);
  setReg32(cpu, base + TCR, count);
  if (count == 0) {
    // CHCR is read again because the transfer may have written to it; chcr below still holds the
    // value from the start.
    setReg32(cpu, base + CHCR, reg32(cpu, base + CHCR) | CHCR_TE);
    if (chcr & CHCR_IE) cSH2_UpdateIrq(cpu, dmaSource(channel));
  }
}

void cSH2_UpdateIrq(SH2Cpu* cpu, int source) {
  uint32_t vector, priority;
  if (!onChipSource(cpu, source, vector, priority)) return;
  // Below the mask the request waits, as its flag would on the chip, until
  // the mask drops (or the program withdraws it by clearing the flag).
  if (priority <= cpu->I) {
    // One bit per source, so repeated requests merge into one until takeHeldOnChip or withdraw
    // clears it. Priority 0 ends up here whatever the mask is.
    cpu->onChipHeld |= (uint8_t)(1u << source);
    return;
  }
  enterException(cpu, vector, cpu->PC - 4, 13);
  cpu->I = priority;
}
