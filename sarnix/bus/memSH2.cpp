// The add-on's SH-2 bus. Pages 0x20..0x26 are the cache-through mirrors of
// 0x00..0x06. Every access serves and charges the active processor.

#include "sarnix/bus/memSH2.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "sarnix/EmuAssert.h"
#include "sarnix/sarnixMox.h"

namespace {

constexpr const char* kMemSH2Source = "sarnix/bus/memSH2";

SuperMox* g_mox = nullptr;
const uint8_t* g_rom = nullptr;
SH2Cpu* g_sh2 = nullptr;
uint32_t g_sdramCost = 1;  // alternates 1, 2 over all SDRAM reads of both processors
// Program versions (see SH2Bus::programVersion). SDRAM's is moved by stores
// to the blocks some busy wait runs from, marked as the waits are recorded
// (a mark stays), so that stores to the stack or to data elsewhere leave the
// waits standing; both move when the program memories are replaced as a
// whole (a state load, a reset, new boot images).
constexpr uint32_t kSdramBlockShift = 10;
constexpr uint32_t kSdramBlocks = kMoxSdramBytes >> kSdramBlockShift;
bool g_sdramProgramBlock[kSdramBlocks];
uint32_t g_sdramProgramWrites = 0;
uint32_t g_programsReplaced = 0;
constexpr uint32_t kRomVersion = 0;
bool g_highWriteLogged = false;

// The decoded forms of the program memories' words (see SH2ProgramRegion):
// SDRAM's, shared by both processors, and the ROMs'. The cartridge's is
// allocated zeroed, so only its pages that hold code are ever touched.
constexpr uint32_t kRomWords = 0x400000 / 2;
SH2Handler g_sdramDecoded[kMoxSdramBytes / 2];
SH2Handler g_bootMasterDecoded[kMoxBootMasterBytes / 2];
SH2Handler g_bootSlaveDecoded[kMoxBootSlaveBytes / 2];
struct FreeDecoded {
  void operator()(SH2Handler* p) const { std::free(p); }
};
std::unique_ptr<SH2Handler[], FreeDecoded> g_romDecoded;

inline void charge(int cycles) { g_sh2->cycleBalance += cycles; }

inline uint32_t word(const uint8_t* base, uint32_t offset) {
  uint16_t w;
  std::memcpy(&w, base + (offset & ~1u), 2);
  return w;
}
inline uint32_t byte(const uint8_t* base, uint32_t offset) { return base[offset ^ 1]; }
inline uint32_t longWord(const uint8_t* base, uint32_t offset) {
  return (word(base, offset) << 16) | word(base, offset + 2);
}

const uint8_t* bootRom(uint32_t& mask, SH2Handler** decoded = nullptr) {
  const bool master = g_sh2->cpuId == 0;
  if (decoded) *decoded = master ? g_bootMasterDecoded : g_bootSlaveDecoded;
  mask = master ? kMoxBootMasterBytes - 1 : kMoxBootSlaveBytes - 1;
  return reinterpret_cast<const uint8_t*>(master ? g_mox->bootRomMaster : g_mox->bootRomSlave);
}
const uint8_t* sdram() { return reinterpret_cast<const uint8_t*>(g_mox->sdram); }
uint8_t* sdramMutable() { return reinterpret_cast<uint8_t*>(g_mox->sdram); }

// Page 0 areas, from the address within the page.
enum class Area { BootRom, System, Video, Palette, None };
Area areaOf(uint32_t address) {
  uint32_t a = address & 0xFFFFFF;
  if (a < 0x4000) return Area::BootRom;
  switch ((a >> 8) & 15) {
    case 0: return Area::System;
    case 1: return Area::Video;
    case 2:
    case 3: return Area::Palette;
    default: return Area::None;
  }
}
inline uint32_t paletteEntry(uint32_t address) { return (address >> 1) & 0xFF; }

inline bool commWord(uint32_t address) { return (address & 0xDFFFFFF0) == 0x4020; }

template <int Size> uint32_t memoryValue(const uint8_t* base, uint32_t offset) {
  if (Size == 1) return byte(base, offset);
  if (Size == 2) return word(base, offset);
  return longWord(base, offset & ~3u);
}

// The register block's value (the FIFO word counted down when read by word).
template <int Size> uint32_t systemValue(uint32_t address) {
  if (Size == 1) return SuperMox::readSysReg8(g_mox, address);
  if (Size == 2) return SuperMox::readSysReg16(g_mox, address);
  // The length first: taking the FIFO word counts it down.
  const uint32_t high = SuperMox::readSysReg16(g_mox, address);
  return (high << 16) | SuperMox::readSysReg16(g_mox, address + 2);
}
template <int Size> bool readsFifo(uint32_t address) {
  return Size != 1 && (((address & 0x3E) | (Size == 4 ? 2 : 0)) == 0x12);
}

// Reads by size (1, 2, 4 bytes), one function per area family.
template <int Size> uint32_t readSystem(uint32_t address) {
  // The communication words first: what both processors poll while they wait.
  if (Size == 2 && commWord(address)) {
    charge(1);
    return g_mox->commPorts[(address >> 1) & 7];
  }
  switch (areaOf(address)) {
    case Area::BootRom: {
      uint32_t mask;
      const uint8_t* rom = bootRom(mask);
      charge(Size == 4 ? 2 : 1);
      return memoryValue<Size>(rom, address & mask);
    }
    case Area::System:
      charge(Size == 4 ? 2 : 1);
      // A word read of the FIFO takes a word out of it: a change, like a store.
      if (readsFifo<Size>(address)) ++g_sh2->busWrites;
      return systemValue<Size>(address);
    case Area::Video:
      charge(Size == 4 ? 10 : 5);
      if (Size == 1) return VdpMox::readReg8(&g_mox->vdp, address);
      if (Size == 2) return VdpMox::readReg16(&g_mox->vdp, address);
      return ((uint32_t)VdpMox::readReg16(&g_mox->vdp, address) << 16) |
             VdpMox::readReg16(&g_mox->vdp, address + 2);
    case Area::Palette:
      if (Size == 1) return 0;
      charge(Size == 4 ? 10 : 5);
      if (Size == 2) return g_mox->vdp.palette[paletteEntry(address)];
      return ((uint32_t)g_mox->vdp.palette[paletteEntry(address)] << 16) |
             g_mox->vdp.palette[paletteEntry(address + 2)];
    default: return 0;
  }
}

template <int Size> uint32_t readRom(uint32_t address) {
  uint32_t a = address & 0x3FFFFF;
  charge(Size == 4 ? 20 : 10);
  return memoryValue<Size>(g_rom, a);
}

template <int Size> uint32_t readFrameBuffer(uint32_t address) {
  charge(Size == 4 ? 16 : 8);
  if (Size == 1) return VdpMox::readFb8(&g_mox->vdp, address);
  if (Size == 2) return VdpMox::readFb16(&g_mox->vdp, address);
  return ((uint32_t)VdpMox::readFb16(&g_mox->vdp, address & ~3u) << 16) |
         VdpMox::readFb16(&g_mox->vdp, (address & ~3u) + 2);
}

template <int Size> uint32_t readSdram(uint32_t address) {
  uint32_t a = address & (kMoxSdramBytes - 1);
  charge((int)(Size == 4 ? 2 * g_sdramCost : g_sdramCost));
  g_sdramCost ^= 3;
  return memoryValue<Size>(sdram(), a);
}

template <int Size> uint32_t readCache(uint32_t address) {
  if (Size == 1) return cSH2_ReadCache8(g_sh2, address);
  if (Size == 2) return cSH2_ReadCache16(g_sh2, address);
  return cSH2_ReadCache32(g_sh2, address);
}

template <int Size> uint32_t readWindow(uint32_t address) {
  if (Size == 1) return cSH2_ReadReg8(g_sh2, address);
  if (Size == 2) return cSH2_ReadReg16(g_sh2, address);
  return cSH2_ReadReg32(g_sh2, address);
}

template <int Size> void mapReads(SH2Cpu* cpu, int first, int last, uint32_t (*handler)(uint32_t)) {
  if (Size == 1) cSH2_MapRead8(cpu, first, last, handler);
  if (Size == 2) cSH2_MapRead16(cpu, first, last, handler);
  if (Size == 4) cSH2_MapRead32(cpu, first, last, handler);
}

template <int Size> void mapAll(SH2Cpu* cpu) {
  mapReads<Size>(cpu, 0x00, 0xFF, nullptr);  // unmapped: the 0xA5 pattern
  mapReads<Size>(cpu, 0xC0, 0xEF, readCache<Size>);
  mapReads<Size>(cpu, 0xFF, 0xFF, readWindow<Size>);
  for (int mirror : {0x00, 0x20}) {
    mapReads<Size>(cpu, mirror + 0x00, mirror + 0x00, readSystem<Size>);
    mapReads<Size>(cpu, mirror + 0x02, mirror + 0x02, readRom<Size>);
    mapReads<Size>(cpu, mirror + 0x04, mirror + 0x04, readFrameBuffer<Size>);
    mapReads<Size>(cpu, mirror + 0x06, mirror + 0x06, readSdram<Size>);
  }
}

inline bool overwriteArea(uint32_t address) { return (address & 0x60000) != 0; }

// Writes by size, one function per page family; `value` already truncated to the width.
template <int Size> void writeSystem(uint32_t address, uint32_t value) {
  if ((address & 0xFFFFFF) >= 0x4400) {
    if (!g_highWriteLogged) {
      g_highWriteLogged = true;
      std::fprintf(stderr, "SH-2 %s: write to %08X in the register page ignored\n",
                   g_sh2->cpuId == 0 ? "master" : "slave", address);
    }
    return;
  }
  const bool fm = g_mox->fbAccess != 0;
  switch (areaOf(address)) {
    case Area::System:
      charge(Size == 4 ? 2 : 1);
      if (Size == 1) {
        SuperMox::writeSysReg8(g_mox, address, (uint8_t)value);
      } else if (Size == 2) {
        SuperMox::writeSysReg16(g_mox, address, (uint16_t)value);
      } else {
        SuperMox::writeSysReg16(g_mox, address, (uint16_t)(value >> 16));
        SuperMox::writeSysReg16(g_mox, address + 2, (uint16_t)value);
      }
      break;
    case Area::Video:
      charge(Size == 4 ? 10 : 5);
      if (!fm) break;
      if (Size == 1) {
        VdpMox::writeReg8(&g_mox->vdp, address, (uint8_t)value);
      } else if (Size == 2) {
        VdpMox::writeReg16(&g_mox->vdp, address, (uint16_t)value);
      } else {
        VdpMox::writeReg16(&g_mox->vdp, address, (uint16_t)(value >> 16));
        VdpMox::writeReg16(&g_mox->vdp, address + 2, (uint16_t)value);
      }
      break;
    case Area::Palette:
      charge(Size == 4 ? 10 : 5);
      if (!fm || Size == 1) break;
      if (Size == 2) {
        g_mox->vdp.palette[paletteEntry(address)] = (uint16_t)value;
      } else {
        g_mox->vdp.palette[paletteEntry(address)] = (uint16_t)(value >> 16);
        g_mox->vdp.palette[paletteEntry(address + 2)] = (uint16_t)value;
      }
      break;
    default: break;  // boot ROM and the rest of the page
  }
}

constexpr int kFrameBufferWordCycles = 2;

constexpr int frameBufferCycles(int size) { return size == 4 ? 2 * kFrameBufferWordCycles : kFrameBufferWordCycles; }

// A store to the drawing buffer, without its charge.
template <int Size> inline void storeFrameBuffer(VdpMox* vdp, uint32_t address, uint32_t value, bool overwrite) {
  if (Size == 1) {
    VdpMox::writeFb8(vdp, address, (uint8_t)value, overwrite);
  } else if (Size == 2) {
    VdpMox::writeFb16(vdp, address, (uint16_t)value, overwrite);
  } else {
    VdpMox::writeFb16(vdp, address & ~3u, (uint16_t)(value >> 16), overwrite);
    VdpMox::writeFb16(vdp, (address & ~3u) + 2, (uint16_t)value, overwrite);
  }
}

template <int Size> void writeFrameBuffer(uint32_t address, uint32_t value) {
  charge(frameBufferCycles(Size));
  if (g_mox->fbAccess) storeFrameBuffer<Size>(&g_mox->vdp, address, value, overwriteArea(address));
}

// The stores of writeFrameBuffer<Size>, their charges made at once.
template <int Size> void frameBufferRunSized(uint32_t address, int32_t step, uint32_t value, uint32_t valueStep,
                                             uint32_t count) {
  constexpr uint32_t width = Size == 4 ? ~0u : (1u << (8 * (Size & 3))) - 1;
  charge((int)count * frameBufferCycles(Size));
  if (!g_mox->fbAccess || count == 0) return;
  VdpMox* const vdp = &g_mox->vdp;
  // A run within one 128 KiB window is all in the overwrite area or all out
  // of it: the loop is made for the one it is in.
  const int64_t last = (int64_t)address + (int64_t)step * (count - 1);
  if (last >= 0 && last <= 0xFFFFFFFF && (address >> 17) == ((uint32_t)last >> 17)) {
    if (Size == 1) {
      // The buffer's address held apart: a byte store could otherwise move it.
      uint8_t* const bytes = reinterpret_cast<uint8_t*>(vdp->drawBuffer);
      const bool overwrite = overwriteArea(address);
      if (!overwrite && step == 1) {
        // Rising bytes, as spans are filled: no address to wrap.
        const uint32_t first = address & (kMoxFrameBufferBytes - 1);
        for (uint32_t i = 0; i < count; ++i, value += valueStep) bytes[(first + i) ^ 1] = (uint8_t)value;
        return;
      }
      for (uint32_t i = 0; i < count; ++i, address += (uint32_t)step, value += valueStep)
        if (!overwrite || (value & 0xFF) != 0) bytes[(address & (kMoxFrameBufferBytes - 1)) ^ 1] = (uint8_t)value;
    } else if (Size == 2 && step == 2 && valueStep == 0 && !overwriteArea(address)) {
      // One word over a rising run, as plain spans are filled.
      std::fill_n(vdp->drawBuffer + ((address & (kMoxFrameBufferBytes - 1)) >> 1), count, (uint16_t)value);
    } else if (overwriteArea(address)) {
      for (uint32_t i = 0; i < count; ++i, address += (uint32_t)step, value += valueStep)
        storeFrameBuffer<Size>(vdp, address, value & width, true);
    } else {
      for (uint32_t i = 0; i < count; ++i, address += (uint32_t)step, value += valueStep)
        storeFrameBuffer<Size>(vdp, address, value & width, false);
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i, address += (uint32_t)step, value += valueStep)
    storeFrameBuffer<Size>(vdp, address, value & width, overwriteArea(address));
}

void frameBufferRun(uint32_t size, uint32_t address, int32_t step, uint32_t value, uint32_t valueStep,
                    uint32_t count) {
  if (size == 1) frameBufferRunSized<1>(address, step, value, valueStep, count);
  if (size == 2) frameBufferRunSized<2>(address, step, value, valueStep, count);
  if (size == 4) frameBufferRunSized<4>(address, step, value, valueStep, count);
}

template <int Size> void writeSdram(uint32_t address, uint32_t value) {
  charge(Size == 4 ? 4 : 2);
  uint8_t* mem = sdramMutable();
  uint32_t a = address & (kMoxSdramBytes - 1);
  g_sdramProgramWrites += g_sdramProgramBlock[a >> kSdramBlockShift];
  // The store lands on the aligned unit whatever the address's low bits:
  // every word of it loses its decoded form.
  const uint32_t first = (a & ~(uint32_t)(Size - 1)) >> 1;
  g_sdramDecoded[first] = nullptr;
  if (Size == 4) g_sdramDecoded[first + 1] = nullptr;
  if (Size == 1) {
    mem[a ^ 1] = (uint8_t)value;
  } else {
    uint32_t w = a & ~(uint32_t)(Size - 1);
    uint16_t hi = (uint16_t)(value >> 16), lo = (uint16_t)value;
    if (Size == 4) std::memcpy(mem + w, &hi, 2);
    std::memcpy(mem + w + (Size == 4 ? 2 : 0), &lo, 2);
  }
}

template <int Size> void writeWindow(uint32_t address, uint32_t value) {
  if (Size == 1) cSH2_WriteReg8(g_sh2, address, value);
  if (Size == 2) cSH2_WriteReg16(g_sh2, address, value);
  if (Size == 4) cSH2_WriteReg32(g_sh2, address, value);
}

template <int Size> void writeCache(uint32_t address, uint32_t value) {
  if (Size == 1) cSH2_WriteCache8(g_sh2, address, value);
  if (Size == 2) cSH2_WriteCache16(g_sh2, address, value);
  if (Size == 4) cSH2_WriteCache32(g_sh2, address, value);
}

void writeIgnored(uint32_t, uint32_t) {}  // ROM and unmapped pages

// One write handler per 16 MiB page and size (1, 2, 4 bytes at 0, 1, 2).
struct WriteTables {
  SH2WriteHandler pages[3][256];
  template <int Size> void fill(int index) {
    for (auto& page : pages[index]) page = writeIgnored;
    for (int page = 0xC0; page <= 0xEF; ++page) pages[index][page] = writeCache<Size>;
    pages[index][0xFF] = writeWindow<Size>;
    for (int mirror : {0x00, 0x20}) {
      pages[index][mirror + 0x00] = writeSystem<Size>;
      pages[index][mirror + 0x04] = writeFrameBuffer<Size>;
      pages[index][mirror + 0x06] = writeSdram<Size>;
    }
  }
  WriteTables() {
    fill<1>(0);
    fill<2>(1);
    fill<4>(2);
  }
};
const WriteTables g_writes;

template <int Size> inline void write(uint32_t address, uint32_t value) {
  EMU_ASSERT(g_sh2 != nullptr, kMemSH2Source, "sh2!=NULL");
  g_writes.pages[Size == 4 ? 2 : Size - 1][address >> 24](address, value);
}

// Auto-request DMA from SDRAM into the frame buffer (how programs clear
// and copy pictures) in one loop: the reads alternate their wait and the
// writes cost and land as they would one unit at a time. Anything else, or
// a range that leaves its page, goes unit by unit.
bool moveBlock(uint32_t src, int32_t srcStep, uint32_t dst, int32_t dstStep, uint32_t size, uint32_t units) {
  if (g_sh2 == nullptr || ((src >> 24) & 0xDF) != 0x06 || ((dst >> 24) & 0xDF) != 0x04) return false;
  // Every byte the transfer touches, at either end, in its first page.
  auto withinPage = [units, size](uint32_t start, int32_t step) {
    const int64_t last = (int64_t)start + (int64_t)(units - 1) * step;
    const int64_t low = std::min<int64_t>(start, last), high = std::max<int64_t>(start, last) + size - 1;
    return low >= 0 && (low >> 24) == (start >> 24) && (high >> 24) == (start >> 24);
  };
  if (!withinPage(src, srcStep) || !withinPage(dst, dstStep)) return false;
  // Long reads cost twice the alternating 1, 2: 6 a pair, and an odd last
  // one twice the wait it starts on; every long written costs 4.
  const uint32_t longs = units * (size / 4);
  const uint32_t firstWait = g_sdramCost;
  g_sh2->cycleBalance += (int32_t)(3 * (longs & ~1u) + (longs & 1 ? 2 * firstWait : 0) + 4 * longs);
  if (longs & 1) g_sdramCost ^= 3;
  if (!g_mox->fbAccess) return true;
  const uint16_t* const words = g_mox->sdram;
  uint16_t* const buffer = g_mox->vdp.drawBuffer;
  // A clear: one long over a rising run of longs below the overwrite image.
  const uint32_t fbStart = dst & 0xFFFFFF;
  if (srcStep == 0 && size == 4 && dstStep == 4 && (fbStart & 3) == 0 && fbStart + 4 * units <= 0x20000) {
    const uint32_t from = (src & (kMoxSdramBytes - 1)) >> 1 & ~1u;
    const uint16_t high = words[from], low = words[from + 1];
    uint16_t* to = buffer + (fbStart >> 1);
    for (uint32_t u = 0; u < units; ++u, to += 2) {
      to[0] = high;
      to[1] = low;
    }
    return true;
  }
  for (uint32_t u = 0; u < units; ++u, src += (uint32_t)srcStep, dst += (uint32_t)dstStep) {
    for (uint32_t k = 0; k < size; k += 4) {
      const uint32_t from = ((src + k) & (kMoxSdramBytes - 1)) >> 1 & ~1u;
      const uint16_t high = words[from], low = words[from + 1];
      const uint32_t d = (dst + k) & ~3u;
      if (overwriteArea(d)) {
        VdpMox::writeFb16(&g_mox->vdp, d, high, true);
        VdpMox::writeFb16(&g_mox->vdp, d + 2, low, true);
      } else {
        const uint32_t to = (d & (kMoxFrameBufferBytes - 1)) >> 1;
        buffer[to] = high;
        buffer[to + 1] = low;
      }
    }
  }
  return true;
}

// Reads a busy wait may be forwarded over: the ROMs, the register block but
// its FIFO word (a read takes it) and the video registers (the control
// word's FEN flips when read: repeatable). SDRAM reads move the alternating
// wait; the rest is not polled by waits.
template <int Size> uint32_t peekSized(uint32_t address, uint32_t* value) {
  // The frame-buffer control word first: what waits for a swap poll.
  if (Size == 2 && (address & 0xDFFFFFFE) == 0x410A) {
    *value = VdpMox::controlWord(&g_mox->vdp);
    return kSH2PeekRepeatable;
  }
  if (Size == 2 && commWord(address)) {
    *value = g_mox->commPorts[(address >> 1) & 7];
    return kSH2PeekPure;
  }
  const uint32_t page = (address >> 24) & 0xDF;
  if (page == 0x02) {
    *value = memoryValue<Size>(g_rom, address & 0x3FFFFF);
    return kSH2PeekPure;
  }
  if (page != 0x00) return kSH2PeekNone;
  switch (areaOf(address)) {
    case Area::BootRom: {
      uint32_t mask;
      const uint8_t* rom = bootRom(mask);
      *value = memoryValue<Size>(rom, address & mask);
      return kSH2PeekPure;
    }
    case Area::System:
      if (readsFifo<Size>(address)) return kSH2PeekNone;
      *value = systemValue<Size>(address);
      return kSH2PeekPure;
    case Area::Video: {
      // Read as the processor would, then the flip undone.
      VdpMox* const vdp = &g_mox->vdp;
      const uint16_t control = vdp->fbControl;
      if (Size == 1) *value = VdpMox::readReg8(vdp, address);
      if (Size == 2) *value = VdpMox::readReg16(vdp, address);
      if (Size == 4) *value = (uint32_t)VdpMox::readReg16(vdp, address) << 16 | VdpMox::readReg16(vdp, address + 2);
      vdp->fbControl = control;
      return VdpMox::readFlips(address, Size) ? kSH2PeekRepeatable : kSH2PeekPure;
    }
    default: return kSH2PeekNone;
  }
}

uint32_t peek(uint32_t address, uint32_t size, uint32_t* value) {
  if (g_sh2 == nullptr) return kSH2PeekNone;
  if (size == 1) return peekSized<1>(address, value);
  if (size == 2) return peekSized<2>(address, value);
  return peekSized<4>(address, value);
}

// The words waits poll most: the communication words, the PWM registers
// (as sysRead16 reads them) and the ROMs' words.
bool peekWords(uint32_t address, uint32_t size, const void** first, const void** second) {
  if (g_sh2 == nullptr || size != 2) return false;
  const uint32_t page = (address >> 24) & 0xDF;
  const void* word = nullptr;
  const void* other = nullptr;
  if (page == 0x02) {
    word = g_rom + (address & 0x3FFFFE);
  } else if (page == 0x00 && areaOf(address) == Area::BootRom) {
    uint32_t mask;
    word = bootRom(mask) + (address & mask & ~1u);
  } else if (page == 0x00 && areaOf(address) == Area::System) {
    const uint32_t offset = address & 0x3E;
    if (offset >= 0x20 && offset < 0x30) word = &g_mox->commPorts[(offset - 0x20) >> 1];
    if (offset == 0x30) word = &g_mox->pwmControl;
    if (offset == 0x32) word = &g_mox->pwmCycle;
    if (offset == 0x34 || offset == 0x38) word = &g_mox->pwmLeft;
    if (offset == 0x36) word = &g_mox->pwmRight;
    if (offset == 0x38) other = &g_mox->pwmRight;
  }
  if (word == nullptr) return false;
  *first = word;
  *second = other ? other : word;
  return true;
}

void repeatReads(uint32_t address, uint32_t size, uint32_t count) {
  // The control word first: what waits for a swap poll.
  if (size == 2 && (address & 0xDFFFFFFE) == 0x410A) {
    VdpMox::flipFen(&g_mox->vdp, count);
    return;
  }
  if ((address >> 24 & 0xDF) == 0x00 && areaOf(address) == Area::Video)
    VdpMox::flipFen(&g_mox->vdp, VdpMox::readFlips(address, size) * count);
}

// The cartridge's ROM never changes and the boot ROMs only when replaced.
// The cache's data array, which code may run from, has no version.
const uint32_t* programVersion(uint32_t first, uint32_t last) {
  switch ((first >> 24) & 0xDF) {
    case 0x00: return &g_programsReplaced;
    case 0x02: return &kRomVersion;
    case 0x06: {
      const uint32_t from = first >> kSdramBlockShift, to = last >> kSdramBlockShift;
      if (last < first || to - from >= kSdramBlocks) {
        std::fill(std::begin(g_sdramProgramBlock), std::end(g_sdramProgramBlock), true);
      } else {
        for (uint32_t block = from; block <= to; ++block) g_sdramProgramBlock[block & (kSdramBlocks - 1)] = true;
      }
      return &g_sdramProgramWrites;
    }
    default: return nullptr;
  }
}

void noIrqAck(int) {}

// The alternating SDRAM wait and the frame-buffer control word, whose FEN
// bit flips on every read of it.
uint32_t hiddenState() { return g_sdramCost | (uint32_t)g_mox->vdp.fbControl << 8; }

}  // namespace

void MemSH2Init(SuperMox* mox, const uint8_t* rom) {
  EMU_ASSERT(mox != nullptr && rom != nullptr, kMemSH2Source, "SMox != NULL && Rom!=NULL");
  g_mox = mox;
  g_rom = rom;
  g_sh2 = nullptr;
  g_sdramCost = 1;
  std::fill(std::begin(g_sdramProgramBlock), std::end(g_sdramProgramBlock), false);
  g_sdramProgramWrites = 0;
  g_programsReplaced = 0;
  g_highWriteLogged = false;
  g_romDecoded.reset(static_cast<SH2Handler*>(std::calloc(kRomWords, sizeof(SH2Handler))));
  EMU_ASSERT(g_romDecoded != nullptr, kMemSH2Source, "romDecoded!=NULL");
  MemSH2ForgetDecoded();
}

void MemSH2ForgetDecoded() {
  ++g_programsReplaced;
  ++g_sdramProgramWrites;
  std::memset(g_sdramDecoded, 0, sizeof(g_sdramDecoded));
  std::memset(g_bootMasterDecoded, 0, sizeof(g_bootMasterDecoded));
  std::memset(g_bootSlaveDecoded, 0, sizeof(g_bootSlaveDecoded));
}

uint32_t MemSH2SdramWait() { return g_sdramCost; }

void MemSH2RestoreSdramWait(uint32_t wait) {
  g_sdramCost = wait == 2 ? 2 : 1;
  MemSH2ForgetDecoded();
}

void MemSH2SetActiveCPU(SH2Cpu* cpu) {
  EMU_ASSERT(cpu != nullptr, kMemSH2Source, "cpu != NULL");
  g_sh2 = cpu;
  g_mox->activeCpu = (uint32_t)cpu->cpuId;
}

void MemSH2Write8(uint32_t address, uint32_t value) { write<1>(address, value & 0xFF); }
void MemSH2Write16(uint32_t address, uint32_t value) { write<2>(address, value & 0xFFFF); }
void MemSH2Write32(uint32_t address, uint32_t value) { write<4>(address, value); }

// A page without program memory gets a null base: the processor stops.
void MemSH2GetProgramRegion(SH2ProgramRegion* region, uint32_t pc) {
  EMU_ASSERT(region != nullptr && g_sh2 != nullptr, kMemSH2Source, "reg!=NULL && sh2!=NULL");
  *region = SH2ProgramRegion{nullptr, 0, nullptr};
  switch (pc >> 24) {
    case 0x00:
    case 0x20:
      if ((pc & 0x0FFFFFFF) < 0x4000) region->base = bootRom(region->mask, &region->decoded);
      break;
    case 0x02:
    case 0x22: *region = SH2ProgramRegion{g_rom, kRomWords * 2 - 1, g_romDecoded.get()}; break;
    case 0x06:
    case 0x26: *region = SH2ProgramRegion{sdram(), kMoxSdramBytes - 1, g_sdramDecoded}; break;
    case 0xC0:
    case 0xE0:
      if ((pc & 0xFFFF) < 0x1000) *region = SH2ProgramRegion{g_sh2->cache, 0xFFF, g_sh2->cacheDecoded};
      break;
    default: break;
  }
}

void MemSH2Attach(SH2Cpu* cpu) {
  cpu->bus = SH2Bus{MemSH2Write8, MemSH2Write16,      MemSH2Write32, MemSH2GetProgramRegion,
                    noIrqAck,     MemSH2SetActiveCPU, moveBlock,     peek,
                    repeatReads,  programVersion, peekWords};
  cpu->busHiddenState = hiddenState;
  mapAll<1>(cpu);
  mapAll<2>(cpu);
  mapAll<4>(cpu);
  // Stores reach the page handlers without the size dispatch of the callbacks.
  for (int size = 0; size < 3; ++size)
    for (int page = 0; page < 256; ++page) cSH2_MapWrite(cpu, 1 << size, page, g_writes.pages[size][page]);
  // The frame buffer holds no program and raises nothing.
  for (int page : {0x04, 0x24}) cSH2_MapStoreRun(cpu, page, frameBufferRun, kFrameBufferWordCycles);
}
