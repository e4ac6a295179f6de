/*
 * Gives the SH-2 interpreter a machine to run on, routing each access by the top address byte to
 * mirrored RAM, the cache array or the on-chip registers. Cache and register accesses need the
 * processor itself and take it from g_active, which is set through the activateCpu callback.
 * setUpMachine() fills RAM and the vectors first, then installs callbacks and read maps, and
 * resets last because the reset takes PC and stack pointer from RAM.
 */
#include "tests/sarnix/cpu/sh2/sh2TestBus.h"

#include <cstring>

namespace sh2test {

uint8_t g_ram[kRamMask + 1];
std::vector<int> g_irqAcks;

namespace {

SH2Cpu* g_active = nullptr;

bool isRam(uint32_t a) { return (a >> 24) < 0x80; }
bool isCache(uint32_t a) { return (a >> 24) == 0xC0; }
bool isRegs(uint32_t a) { return (a >> 24) == 0xFF; }

// RAM is kept as host-order 16-bit words, so on a little-endian host big-endian byte 0 sits at
// index 1; the mask also wraps address 0x10000 to 0.
uint32_t ramRead8(uint32_t a) { return g_ram[(a & kRamMask) ^ 1]; }
uint32_t ramRead16(uint32_t a) { return ramRead8(a) << 8 | ramRead8(a + 1); }
uint32_t ramRead32(uint32_t a) { return ramRead16(a) << 16 | ramRead16(a + 2); }

uint32_t read8(uint32_t a) {
  if (isCache(a)) return cSH2_ReadCache8(g_active, a);
  if (isRegs(a)) return cSH2_ReadReg8(g_active, a);
  return ramRead8(a);
}
uint32_t read16(uint32_t a) {
  if (isCache(a)) return cSH2_ReadCache16(g_active, a);
  if (isRegs(a)) return cSH2_ReadReg16(g_active, a);
  return ramRead16(a);
}
uint32_t read32(uint32_t a) {
  if (isCache(a)) return cSH2_ReadCache32(g_active, a);
  if (isRegs(a)) return cSH2_ReadReg32(g_active, a);
  return ramRead32(a);
}

void write8(uint32_t a, uint32_t v) {
  if (isRam(a)) g_ram[(a & kRamMask) ^ 1] = (uint8_t)v;
  else if (isCache(a)) cSH2_WriteCache8(g_active, a, v);
  else if (isRegs(a)) cSH2_WriteReg8(g_active, a, v);
}
void write16(uint32_t a, uint32_t v) {
  if (isRam(a)) {
    write8(a, v >> 8);
    write8(a + 1, v);
  } else if (isCache(a)) {
    cSH2_WriteCache16(g_active, a, v);
  } else if (isRegs(a)) {
    cSH2_WriteReg16(g_active, a, v);
  }
}
void write32(uint32_t a, uint32_t v) {
  if (isRam(a)) {
    write16(a, v >> 16);
    write16(a + 2, v);
  } else if (isCache(a)) {
    cSH2_WriteCache32(g_active, a, v);
  } else if (isRegs(a)) {
    cSH2_WriteReg32(g_active, a, v);
  }
}

// A null base marks a page without program memory. The decoded field is written for the cache page
// alone and otherwise stays as the caller passed it.
void getPR(SH2ProgramRegion* region, uint32_t a) {
  if (isRam(a)) {
    region->base = g_ram;
    region->mask = kRamMask;
  } else if (isCache(a)) {
    region->base = g_active->cache;
    region->mask = 0xFFF;
    region->decoded = g_active->cacheDecoded;
  } else {
    region->base = nullptr;
    region->mask = 0;
  }
}

void irqAck(int level) { g_irqAcks.push_back(level); }
void activateCpu(SH2Cpu* cpu) { g_active = cpu; }

}  // namespace

uint32_t peek32(uint32_t address) { return ramRead32(address); }
void poke16(uint32_t address, uint32_t value) { write16(address & kRamMask, value); }
void poke32(uint32_t address, uint32_t value) { write32(address & kRamMask, value); }
void pokeWords(uint32_t address, std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) {
    poke16(address, w);
    address += 2;
  }
}

void setUpMachine(SH2Cpu* cpu) {
  for (uint32_t a = 0; a <= kRamMask; a += 2) poke16(a, 0x0009);
  // Vector 64 gets 0x4400, for example, with room for eight NOPs before the next handler.
  for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, kHandlerBase + v * 16);
  // Must follow the loop, which has just given vectors 0 and 1 handler addresses.
  poke32(0, kCodeBase);
  poke32(4, kStackTop);
  g_irqAcks.clear();
  cSH2_Init(cpu, 0, 23011360);
  // DMA unit by unit; busy waits are not forwarded.
  cpu->bus = SH2Bus{write8, write16, write32, getPR, irqAck, activateCpu, nullptr, nullptr, nullptr, nullptr, nullptr};
  cSH2_MapRead8(cpu, 0x00, 0x7F, read8);
  cSH2_MapRead16(cpu, 0x00, 0x7F, read16);
  cSH2_MapRead32(cpu, 0x00, 0x7F, read32);
  for (int page : {0xC0, 0xFF}) {
    cSH2_MapRead8(cpu, page, page, read8);
    cSH2_MapRead16(cpu, page, page, read16);
    cSH2_MapRead32(cpu, page, page, read32);
  }
  cSH2_Reset(cpu, false);
}

}  // namespace sh2test
