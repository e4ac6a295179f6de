#pragma once
// The Mox add-on: two SH-2 processors with their SDRAM and boot programs, the
// register block shared by the 68000 and the SH-2s (with the 68000-to-SH-2
// FIFO and the add-on's interrupts), PWM sound and the frame-buffer video.
// Created with the console, switched on by the 68000 program.

#include <cstdint>

#include "sarnix/cpu/cSH2.h"
#include "sarnix/video/vdpMox.h"

constexpr uint32_t kMoxSdramBytes = 0x40000;
constexpr uint32_t kMoxBootMasterBytes = 0x800;
constexpr uint32_t kMoxBootSlaveBytes = 0x400;
constexpr uint32_t kMoxVectorBytes = 0x100;
constexpr int kPwmCaptureSamples = 1024;

// Interrupts the add-on raises, in the order of the irqCleared flags.
enum MoxIrq { kMoxIrqVres = 0, kMoxIrqV, kMoxIrqH, kMoxIrqCmd, kMoxIrqPwm };

struct SuperMox {
  uint16_t sdram[kMoxSdramBytes / 2];  // host-order words: byte a at (a AND 0x3FFFF) XOR 1
  uint16_t bootRomMaster[kMoxBootMasterBytes / 2];
  uint16_t bootRomSlave[kMoxBootSlaveBytes / 2];
  uint16_t vectors68k[kMoxVectorBytes / 2];  // the 68000's vector block in add-on mode
  SH2Cpu master;
  SH2Cpu slave;
  VdpMox vdp;
  SH2Cpu* cpuRecords[2];
  uint32_t activeCpu;
  uint16_t commPorts[8];

  // FIFO from the 68000: two blocks of four words.
  uint16_t fifo[2][4];
  uint32_t fifoWriteBlock, fifoWritePos;
  uint32_t fifoReadBlock, fifoReadPos;

  // 68000-side registers.
  uint16_t adapterControl;  // bit 15 FM, bit 1 RES, bit 0 ADEN
  uint16_t interruptControl;
  uint16_t bankSet;
  uint16_t dreqControl;  // bit 0 RV, 1 DMA, 2 68S, 14 EMPTY, 15 FULL
  uint16_t dreqSourceHigh, dreqSourceLow;
  uint16_t dreqDestHigh, dreqDestLow;
  uint16_t dreqLength;
  uint16_t tvRegister;

  // PWM registers.
  uint16_t pwmControl, pwmCycle, pwmLeft, pwmRight;

  uint16_t shControl;  // bit 15 FM, 9 ADEN, 8 CART, 7 HEN as the SH-2s see them
  uint16_t hCount;
  uint16_t irqCleared[5];
  uint8_t adapterEnabled, fbAccess, romToVram;
  uint8_t irqMask[2];  // per processor: bit 3 V, 2 H, 1 CMD, 0 PWM

  // PWM state.
  int16_t pwmTable[4096];
  uint16_t pwmFifo[2][3];  // left, right
  int32_t pwmWritePos[2], pwmReadPos[2], pwmCount[2];
  int32_t pwmIntPeriod, pwmIntCounter;
  uint32_t pwmCaptured, pwmSamplesPerFrame;
  int16_t pwmCapture[2][kPwmCaptureSamples];
  int32_t pwmPrevFreq, pwmPrevRate;  // what pwmTable was built for; -1 after a reset
  // The output is AC-coupled: a one-pole DC blocker per channel (its last
  // input and output), primed with the first sample after a reset.
  double pwmDcInput[2], pwmDcOutput[2];
  uint8_t pwmDcPrimed;

  int32_t hCounter;
  int32_t sampleRate;
  uint8_t active, enabledOnce, resetDone, ntsc;

  // Called once when the 68000 enables the adapter: the console enters add-on mode.
  void (*onEnable)(void* context);
  void* onEnableContext;

  static void init(SuperMox* mox, const uint8_t* rom, bool ntsc, int sampleRate);
  static void reset(SuperMox* mox);

  // Boot programs and the 68000 vector block: from the files in `folder`
  // (mox_master.bin, mox_slave.bin, mox_vectors.bin) or, for a null folder,
  // the ones built with the system. False, with a message, when a file is
  // missing or too large; the images then stay as they were.
  static bool loadBootImages(SuperMox* mox, const char* folder);

  // The 68000 side (offsets 0x00..0x3F of its add-on register window).
  static uint8_t read8From68k(SuperMox* mox, uint32_t offset);
  static uint16_t read16From68k(SuperMox* mox, uint32_t offset);
  static void write8From68k(SuperMox* mox, uint32_t offset, uint8_t value);
  static void write16From68k(SuperMox* mox, uint32_t offset, uint16_t value);

  // The SH-2 side (0x4000..0x403F), for the active processor.
  static uint8_t readSysReg8(SuperMox* mox, uint32_t address);
  static uint16_t readSysReg16(SuperMox* mox, uint32_t address);
  static void writeSysReg8(SuperMox* mox, uint32_t address, uint8_t value);
  static void writeSysReg16(SuperMox* mox, uint32_t address, uint16_t value);

  // Frame loop hooks.
  static void frameStart(SuperMox* mox);   // video flags, H counter reload, per-frame cycle counts
  static void runSlice(SuperMox* mox, int cycles);  // master, then slave (with the PWM timer)
  static void raiseVInt(SuperMox* mox);
  static void reloadHCounter(SuperMox* mox);
  static void stepHInt(SuperMox* mox);

  // PWM.
  static void recalcPwmFrequencies(SuperMox* mox);
  // Adds the frame's PWM samples, stretched over the frame and with their
  // constant part removed: left into `first`, right into `second`, the
  // console's two sound accumulation buffers in their order.
  static void mixPwm(SuperMox* mox, int32_t* first, int32_t* second);
};

void pwmTimerUpdate(void* mox);
