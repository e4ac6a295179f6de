#pragma once
// The add-on's SH-2 bus: per-page read handlers, the three write functions,
// the program-region lookup for instruction fetch, and the active processor
// that every access serves and charges. One bus per process.

#include <cstdint>

#include "sarnix/cpu/cSH2.h"

struct SuperMox;

// Keeps the add-on and the cartridge image (4 MiB of host-order words).
void MemSH2Init(SuperMox* mox, const uint8_t* rom);
void MemSH2SetActiveCPU(SH2Cpu* cpu);
void MemSH2Write8(uint32_t address, uint32_t value);
void MemSH2Write16(uint32_t address, uint32_t value);
void MemSH2Write32(uint32_t address, uint32_t value);
void MemSH2GetProgramRegion(SH2ProgramRegion* region, uint32_t pc);
// Drops the decoded words of SDRAM and the boot programs, for whoever
// replaced them other than by the processors' stores.
void MemSH2ForgetDecoded();
// Gives a processor the add-on's read tables and bus.
void MemSH2Attach(SH2Cpu* cpu);

// The bus's own state that a saved add-on carries: the alternating SDRAM
// wait (1 or 2). Restoring it also moves SDRAM's program version, since
// the memory under any recorded busy wait has been replaced.
uint32_t MemSH2SdramWait();
void MemSH2RestoreSdramWait(uint32_t wait);
