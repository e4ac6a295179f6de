// The add-on's frame-buffer video: registers, auto-fill, buffer swap and the
// line compositor over the main video.

#include "sarnix/video/vdpMox.h"

#include <algorithm>
#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/video/vdp.h"

uint32_t g_moxColourLut[65536];

namespace {

constexpr const char* kVdpMoxSource = "sarnix/video/vdpMox";
constexpr uint32_t kFbMask = kMoxFrameBufferBytes - 1;
constexpr uint16_t VBLK = 0x8000, HBLK = 0x4000, PEN = 0x2000, FEN = 0x0002;
constexpr int kLineWidth = 320;

bool g_lutBuilt = false;

void buildColourLut() {
  for (uint32_t c = 0; c < 65536; ++c) {
    uint32_t r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
    g_moxColourLut[c] = (r << 16) | (g << 8) | b;
  }
  g_lutBuilt = true;
}

void swapTo(VdpMox* vdp, uint32_t fs) {
  vdp->displayFs = fs & 1;
  vdp->displayBuffer = vdp->frameBuffers[vdp->displayFs];
  vdp->drawBuffer = vdp->frameBuffers[vdp->displayFs ^ 1];
}

void selectBuffer(VdpMox* vdp, uint32_t value) {
  vdp->fbControl = (vdp->fbControl & 0xE002) | (value & 1);
  if (vdp->mode == 0 || (vdp->fbControl & VBLK)) {
    swapTo(vdp, value);
  } else {
    vdp->swapPending = 1;
  }
}

void setMode(VdpMox* vdp, uint32_t value) {
  vdp->modeRegister = (uint16_t)((value & 0xC3) | (vdp->modeRegister & 0x8000));
  vdp->priority = (value & 0x80) ? 0x8000 : 0;
  vdp->mode = value & 3;
}

// Fills n + 1 words from fillAddress, wrapping within its 256-word row.
void autoFill(VdpMox* vdp) {
  uint32_t a = vdp->fillAddress, n = vdp->fillLength;
  uint32_t row = a & 0xFF00;
  for (uint32_t i = 0; i <= n; ++i) vdp->drawBuffer[row | ((a + i) & 0xFF)] = vdp->fillData;
  vdp->fillAddress = (uint16_t)(row | ((a + n + 1) & 0xFF));
  vdp->fbControl |= FEN;
}

bool displayBusy(const VdpMox* vdp, uint16_t control) {
  return (vdp->mode == 1 || vdp->mode == 3) && !(control & (VBLK | HBLK));
}

inline uint16_t wordAt(const uint16_t* buffer, uint32_t offset) {
  return buffer[(offset & kFbMask) >> 1];
}

}  // namespace

void VdpMox::init(VdpMox* vdp, bool (*hblankCb)(), bool (*vblankCb)()) {
  EMU_ASSERT(hblankCb && vblankCb, kVdpMoxSource, "hblankCb && vblankCb");
  vdp->hblankCb = hblankCb;
  vdp->vblankCb = vblankCb;
  vdp->composedValid = 0;
  swapTo(vdp, 0);
}

void VdpMox::reset(VdpMox* vdp, bool ntsc) {
  vdp->modeRegister = ntsc ? 0x8000 : 0;
  vdp->screenShift = 0;
  vdp->fillLength = vdp->fillAddress = vdp->fillData = 0;
  vdp->fbControl = PEN;
  vdp->swapPending = 0;
  vdp->composedValid = 0;
  std::memset(vdp->frameBuffers, 0, sizeof(vdp->frameBuffers));
  std::memset(vdp->palette, 0, sizeof(vdp->palette));
  swapTo(vdp, 0);
  if (!g_lutBuilt) buildColourLut();
}

void VdpMox::afterLoad(VdpMox* vdp) {
  vdp->mode &= 3;
  vdp->priority &= 0x8000;
  vdp->modeRegister &= 0x80C3;
  vdp->screenShift &= 1;
  vdp->fillLength &= 0xFF;
  vdp->fbControl &= 0xE003;
  vdp->swapPending = vdp->swapPending != 0 ? 1 : 0;
  vdp->composedValid = 0;
  swapTo(vdp, vdp->displayFs);
}

uint8_t VdpMox::readReg8(VdpMox* vdp, uint32_t address) {
  EMU_ASSERT(vdp->vblankCb && vdp->hblankCb, kVdpMoxSource, "inVBlank && inHBlank");
  switch (address & 0x3F) {
    case 0x00: return vdp->modeRegister >> 8;
    case 0x01: return vdp->modeRegister & 0xFF;
    case 0x02: return vdp->screenShift >> 8;
    case 0x03: return vdp->screenShift & 0xFF;
    case 0x04: return vdp->fillLength >> 8;
    case 0x05: return vdp->fillLength & 0xFF;
    case 0x06: return vdp->fillAddress >> 8;
    case 0x07: return vdp->fillAddress & 0xFF;
    case 0x08: return vdp->fillData >> 8;
    case 0x09: return vdp->fillData & 0xFF;
    case 0x0A:
      if (displayBusy(vdp, vdp->fbControl)) return 0;
      return (uint8_t)((vdp->fbControl >> 8) | 0x20);
    case 0x0B: {
      uint8_t v = (uint8_t)((vdp->fbControl & 0xFE) | (vdp->displayFs & 1));
      vdp->fbControl ^= FEN;
      return v;
    }
    default: return 0;
  }
}

uint16_t VdpMox::readReg16(VdpMox* vdp, uint32_t address) {
  EMU_ASSERT(vdp->vblankCb && vdp->hblankCb, kVdpMoxSource, "inVBlank && inHBlank");
  switch (address & 0x3E) {
    case 0x00: return vdp->modeRegister;
    case 0x02: return vdp->screenShift;
    case 0x04: return vdp->fillLength;
    case 0x06: return vdp->fillAddress;
    case 0x08: return vdp->fillData;
    case 0x0A: {
      const uint16_t v = controlWord(vdp);
      vdp->fbControl ^= FEN;
      return v;
    }
    default: return 0;
  }
}

uint32_t VdpMox::readFlips(uint32_t address, uint32_t size) {
  const uint32_t a = address & 0x3F;
  if (size == 1) return a == 0x0B ? 1 : 0;
  const uint32_t word = a & 0x3E;
  return (word == 0x0A || (size == 4 && word == 0x08)) ? 1 : 0;
}

void VdpMox::writeReg8(VdpMox* vdp, uint32_t address, uint8_t value) {
  switch (address & 0x3F) {
    case 0x01: setMode(vdp, value); break;
    case 0x03: vdp->screenShift = value & 1; break;
    case 0x05: vdp->fillLength = value; break;
    case 0x06: vdp->fillAddress = (uint16_t)((vdp->fillAddress & 0x00FF) | (value << 8)); break;
    case 0x07: vdp->fillAddress = (uint16_t)((vdp->fillAddress & 0xFF00) | value); break;
    case 0x0B: selectBuffer(vdp, value); break;
    default: break;
  }
}

void VdpMox::writeReg16(VdpMox* vdp, uint32_t address, uint16_t value) {
  switch (address & 0x3E) {
    case 0x00: setMode(vdp, value & 0xFF); break;
    case 0x02: vdp->screenShift = value & 1; break;
    case 0x04: vdp->fillLength = value & 0xFF; break;
    case 0x06: vdp->fillAddress = value; break;
    case 0x08:
      vdp->fillData = value;
      autoFill(vdp);
      break;
    case 0x0A: selectBuffer(vdp, value); break;
    default: break;
  }
}

void VdpMox::frameStart(VdpMox* vdp) { vdp->fbControl &= 0x5FFF; }

void VdpMox::vblankStart(VdpMox* vdp) {
  if (vdp->swapPending) {
    vdp->swapPending = 0;
    swapTo(vdp, vdp->fbControl & 1);
  }
  vdp->fbControl |= VBLK | PEN;
}

namespace {
// Remade only when the palette or PRI changed since: a compare of the
// palette costs far less than a line's lookups.
const uint32_t* coloursForPalette(VdpMox* vdp) {
  if (!vdp->composedValid || vdp->composedPriority != vdp->priority ||
      std::memcmp(vdp->composedPalette, vdp->palette, sizeof vdp->palette) != 0) {
    std::memcpy(vdp->composedPalette, vdp->palette, sizeof vdp->palette);
    vdp->composedPriority = vdp->priority;
    vdp->composedValid = 1;
    for (int i = 0; i < 256; ++i) {
      const uint16_t c = vdp->palette[i];
      vdp->composedColours[i] = g_moxColourLut[c] | ((c & 0x8000) != vdp->priority ? kVdpBackdrop : 0);
    }
  }
  return vdp->composedColours;
}
}  // namespace

namespace {
// A line is made in two passes: each pixel's colour with the backdrop mark
// set where it covers the main picture, then the mix with the main line,
// which is branch-free and runs several pixels at a time.

// Packed pixels: bytes from byte offset s, the first byte of a word its high
// half.
void packedEntries(uint32_t* out, const uint16_t* fb, uint32_t s, const uint32_t* colours) {
  uint32_t a = s & kFbMask;
  if (a + kLineWidth > kMoxFrameBufferBytes) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(fb);
    for (int x = 0; x < kLineWidth; ++x, ++a) out[x] = colours[bytes[(a & kFbMask) ^ 1]];
    return;
  }
  int x = 0;
  if (a & 1) out[x++] = colours[fb[a >> 1] & 0xFF];
  const uint16_t* w = fb + ((a + 1) >> 1);
  for (; x + 7 < kLineWidth; x += 8, w += 4) {
    const uint16_t w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    out[x] = colours[w0 >> 8];
    out[x + 1] = colours[w0 & 0xFF];
    out[x + 2] = colours[w1 >> 8];
    out[x + 3] = colours[w1 & 0xFF];
    out[x + 4] = colours[w2 >> 8];
    out[x + 5] = colours[w2 & 0xFF];
    out[x + 6] = colours[w3 >> 8];
    out[x + 7] = colours[w3 & 0xFF];
  }
  for (; x + 1 < kLineWidth; x += 2, ++w) {
    const uint16_t pair = *w;
    out[x] = colours[pair >> 8];
    out[x + 1] = colours[pair & 0xFF];
  }
  if (x < kLineWidth) out[x] = colours[*w >> 8];
}

inline uint32_t directEntry(uint16_t c, uint16_t priority) {
  return g_moxColourLut[c] | ((c & 0x8000) != priority ? kVdpBackdrop : 0);
}

// A marked pixel, or any over the main video's backdrop, shows the add-on's
// colour; past the main picture's width lies its backdrop, which every pixel
// covers.
void mixOver(uint32_t* row, const uint32_t* main, int mainWidth) {
  for (int x = 0; x < mainWidth; ++x) {
    const uint32_t entry = row[x], under = main[x];
    row[x] = ((entry | under) & kVdpBackdrop) ? entry & ~kVdpBackdrop : under;
  }
  for (int x = mainWidth; x < kLineWidth; ++x) row[x] &= ~kVdpBackdrop;
}
}  // namespace

void VdpMox::renderLine(VdpMox* vdp, uint32_t* row, int line) {
  // Without a main video (a bare add-on), the whole line is backdrop.
  const Vdp* mainVdp = vdpCurrent();
  if (vdp->mode == 0) {
    if (mainVdp) vdpRenderLine();
    return;
  }
  const uint32_t* main = nullptr;
  int mainWidth = 0;
  if (mainVdp) {
    vdpRenderLineMarked();
    main = vdpLinePixels();
    mainWidth = std::min<int>(mainVdp->activeWidth, kLineWidth);
  }

  const uint16_t* fb = vdp->displayBuffer;
  uint32_t s = (uint32_t)fb[line & 0xFF] * 2;
  // A Mox pixel covers the main picture when its priority bit differs from
  // PRI, and shows through the main video's backdrop otherwise.
  const uint16_t priority = vdp->priority;
  switch (vdp->mode) {
    case 1:
      packedEntries(row, fb, s | vdp->screenShift, coloursForPalette(vdp));
      break;
    case 2:
      for (int x = 0; x < kLineWidth; ++x, s += 2) row[x] = directEntry(wordAt(fb, s), priority);
      break;
    default: {
      // Copied out so that the stores to the row cannot make them reload.
      const uint16_t* const palette = vdp->palette;
      int x = 0;
      while (x < kLineWidth) {
        const uint16_t run = wordAt(fb, s);
        s += 2;
        const uint32_t entry = directEntry(palette[run & 0xFF], priority);
        const int end = std::min(kLineWidth, x + (run >> 8) + 1);
        for (; x < end; ++x) row[x] = entry;
      }
      break;
    }
  }
  mixOver(row, main, mainWidth);
}
