#pragma once
// The add-on's frame-buffer video: two 128 KiB frame buffers drawn by the
// SH-2s, a 256-colour palette and a few registers, composed line by line over
// the main video's picture.

#include <cstdint>

constexpr uint32_t kMoxFrameBufferBytes = 0x20000;

struct VdpMox {
  bool (*vblankCb)();
  bool (*hblankCb)();
  uint16_t frameBuffers[2][kMoxFrameBufferBytes / 2];  // host-order words: byte a at a XOR 1
  uint16_t* displayBuffer;
  uint16_t* drawBuffer;
  uint32_t displayFs;
  uint16_t palette[256];  // bits 0..4 red, 5..9 green, 10..14 blue, 15 priority
  uint32_t mode;          // 0 blank, 1 packed pixel, 2 direct colour, 3 run length
  uint16_t priority;      // 0x8000 with PRI set
  uint16_t modeRegister;
  uint16_t screenShift;
  uint16_t fillLength;
  uint16_t fillAddress;
  uint16_t fillData;
  uint16_t fbControl;  // bit 15 VBLK, 14 HBLK, 13 PEN, 1 FEN, 0 FS as written
  uint8_t swapPending;
  // The packed-pixel compositor's colours, made from the palette and PRI
  // when they differ from the ones it was made for: each entry the colour,
  // with the main video's backdrop bits set where the entry covers the main
  // picture.
  uint16_t composedPalette[256];
  uint16_t composedPriority;
  uint8_t composedValid;
  uint32_t composedColours[256];

  static void init(VdpMox* vdp, bool (*hblankCb)(), bool (*vblankCb)());
  static void reset(VdpMox* vdp, bool ntsc);
  // After a state load: the registers held to their ranges, the buffers
  // shown and drawn as displayFs says, the compositor's colours made anew.
  static void afterLoad(VdpMox* vdp);
  // Registers by address AND 0x3F (the SH-2 side at 0x4100.., the 68000 side at 0xA15180..).
  static uint8_t readReg8(VdpMox* vdp, uint32_t address);
  static uint16_t readReg16(VdpMox* vdp, uint32_t address);
  // What a word read of the frame-buffer control register gives, without
  // the FEN flip the read makes. Inline: forwarded waits for a swap peek it
  // at every slice.
  static uint16_t controlWord(const VdpMox* vdp) {
    const uint16_t control = vdp->fbControl;
    const uint16_t v = (uint16_t)((vdp->displayFs & 1) | (control & 0xE002));
    const bool busy = (vdp->mode == 1 || vdp->mode == 3) && !(control & 0xC000);  // neither VBLK nor HBLK
    return busy ? (uint16_t)(v & ~0x3FFC) : (uint16_t)(v | 0x4000);
  }
  static void writeReg8(VdpMox* vdp, uint32_t address, uint8_t value);
  static void writeReg16(VdpMox* vdp, uint32_t address, uint16_t value);
  // The FEN flips a read of `size` bytes at `address` makes (the control
  // word's low byte flips it on every read), and `count` such flips made.
  static uint32_t readFlips(uint32_t address, uint32_t size);
  static void flipFen(VdpMox* vdp, uint32_t count) {
    if (count & 1) vdp->fbControl ^= 0x0002;
  }

  // The drawing buffer as the buses see it (offset AND 0x1FFFF). Overwrite
  // writes skip zero bytes. Inline: the processors' every pixel comes here.
  static uint8_t readFb8(const VdpMox* vdp, uint32_t offset) {
    return reinterpret_cast<const uint8_t*>(vdp->drawBuffer)[(offset & (kMoxFrameBufferBytes - 1)) ^ 1];
  }
  static uint16_t readFb16(const VdpMox* vdp, uint32_t offset) {
    return vdp->drawBuffer[(offset & (kMoxFrameBufferBytes - 1)) >> 1];
  }
  static void writeFb8(VdpMox* vdp, uint32_t offset, uint8_t value, bool overwrite) {
    if (overwrite && value == 0) return;
    reinterpret_cast<uint8_t*>(vdp->drawBuffer)[(offset & (kMoxFrameBufferBytes - 1)) ^ 1] = value;
  }
  static void writeFb16(VdpMox* vdp, uint32_t offset, uint16_t value, bool overwrite) {
    offset &= (kMoxFrameBufferBytes - 1) & ~1u;
    if (!overwrite) {
      vdp->drawBuffer[offset >> 1] = value;
      return;
    }
    writeFb8(vdp, offset, (uint8_t)(value >> 8), true);
    writeFb8(vdp, offset + 1, (uint8_t)value, true);
  }

  // Frame loop hooks: clears VBLK and PEN at the start of a frame; makes a
  // pending swap and sets VBLK and PEN (and HBLK) at the start of vertical blank.
  static void frameStart(VdpMox* vdp);
  static void vblankStart(VdpMox* vdp);

  // Composes display line `line` into 320 pixels of 0x00RRGGBB. In blank mode
  // the main video renders the line itself; otherwise the main video's marked
  // composition is taken and the add-on's layer laid over it.
  static void renderLine(VdpMox* vdp, uint32_t* row, int line);
};

// Colour word to 0x00RRGGBB (bit 15 ignored); built once, at the first reset.
extern uint32_t g_moxColourLut[65536];
