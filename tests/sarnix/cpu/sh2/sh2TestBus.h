#pragma once
// A small SH-2 machine for tests and benchmarks: 64 KiB of RAM mirrored over
// pages 0x00..0x7F, the cache array at page 0xC0, the on-chip register window
// at page 0xFF; every other page is unmapped (reads 0xA5.., writes ignored,
// no program region).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sarnix/cpu/cSH2.h"

namespace sh2test {

constexpr uint32_t kRamMask = 0xFFFF;
constexpr uint32_t kCodeBase = 0x1000;
constexpr uint32_t kStackTop = 0x8000;
constexpr uint32_t kHandlerBase = 0x4000;  // vector v's handler is at kHandlerBase + v * 16

extern uint8_t g_ram[kRamMask + 1];
extern std::vector<int> g_irqAcks;

uint32_t peek32(uint32_t address);
void poke16(uint32_t address, uint32_t value);
void poke32(uint32_t address, uint32_t value);
void pokeWords(uint32_t address, std::initializer_list<uint16_t> words);

// Fills RAM with NOPs, points every vector at its own NOP-filled handler,
// the reset vectors at kCodeBase and kStackTop, and resets the processor.
void setUpMachine(SH2Cpu* cpu);

}  // namespace sh2test
