// The console's video display processor: 64 KiB VRAM, CRAM, VSRAM, 24
// registers, the data/control/HV ports, DMA and the per-line renderer.
//
// One VDP per process: the console owns the record, sets `consoleRef`, then
// calls vdpInit, which makes the record the module's VDP. Every other
// function works on that module VDP.
#pragma once

#include <cstdint>

struct SarnixConsole;

// Callbacks into the console driver; `console` is the record's consoleRef.
using VdpGetLineCyclesFn = int (*)(SarnixConsole* console);          // 68000 position in the line
using VdpFreeze68kFn = void (*)(SarnixConsole* console, int cycles); // stall the 68000 (DMA, slots)
using VdpInterrupt68kFn = void (*)(SarnixConsole* console, int level);

constexpr int kVdpFrameWidth = 320;
constexpr int kVdpFrameHeight = 240;
constexpr int kVdpVramSize = 0x10000;
// The DMA source covers a 4 MiB cartridge window and 64 KiB of work RAM.
constexpr uint32_t kVdpRomSize = 0x400000;
constexpr uint32_t kVdpRamSize = 0x10000;
// Size of the VDP block of the console state record.
constexpr int kVdpStateSize = 65996;
// Bytes of the old save image from its VRAM through its 24 registers.
constexpr int kVdpOldStateSize = 65536 + 512 + 320 + 256 + 24;

// Line-buffer marker bits (shadow/highlight and the add-on's compositor).
constexpr uint32_t kVdpShadowed = 1u << 24;
constexpr uint32_t kVdpNormal = 1u << 25;
constexpr uint32_t kVdpSpritePixel = 1u << 26;
constexpr uint32_t kVdpHighlighted = 1u << 27;
constexpr uint32_t kVdpDarkened = 1u << 28;
constexpr uint32_t kVdpBackdrop = 3u << 30;

struct VdpSprite
{
    int32_t rawX, rawY;
    int32_t screenX, screenY;
    int32_t cellsW, cellsH;
    int32_t width, height; // pixels, lines
    int32_t link;
    int32_t tableIndex;
    uint8_t priority, vflip, hflip;
    uint8_t onScreenY, onScreenX;
    int32_t palette;  // 0, 16, 32, 48
    uint32_t pattern; // VRAM byte address
};

constexpr int kVdpMaxSprites = 80;
constexpr int kVdpMaxLineSprites = 20;
constexpr int kVdpLineTableSize = 480;
constexpr int kVdpLineBufferSize = 360;
constexpr int kVdpSpriteLineSize = 336;

struct Vdp
{
    uint8_t vram[kVdpVramSize]; // byte address a at a ^ 1
    uint16_t cram[64];          // 9-bit colour words, mask 0xEEE
    uint16_t vsram[80];         // entries 0..39 addressable
    uint16_t planeABase, planeBBase, windowBase, spriteBase, hscrollBase;
    // 32-bit line entries (colour and marker bits): composed here in
    // shadow/highlight and interlace-double modes and by vdpRenderLineMarked;
    // the plain mode composes palette indices of its own.
    uint32_t lineBuffer[kVdpLineBufferSize + 1];
    uint8_t spriteLineBuffer[kVdpSpriteLineSize];
    uint32_t palette[64]; // CRAM as 0x00RRGGBB
    uint8_t regs[32];

    const uint8_t* rom;    // kVdpRomSize bytes, 16-bit words in host order
    const uint8_t* ram;    // kVdpRamSize bytes, same order
    uint32_t* frameBuffer; // kVdpFrameWidth x kVdpFrameHeight

    uint8_t fifoEmpty, fifoFull, vintFlag, spriteOverflow, spriteCollision;
    uint8_t oddFrame, vblank, hblank, dmaBusy, pal;

    int32_t slotLine, slotCount, slotLimit;

    VdpGetLineCyclesFn getLineCycles;
    VdpFreeze68kFn freeze68k;
    VdpInterrupt68kFn interrupt68k;
    SarnixConsole* consoleRef;

    int32_t visibleLines, currentLine; // written by the console driver
    int32_t hblankStart, hblankEnd, vcounterStep;
    int32_t hintCounter;
    int32_t activeWidth, columns, lineOffset, rows;
    int32_t planeWidth, planeHeight, planeWidthShift;
    int32_t interlaceDouble;
    int32_t spritesPerFrame, spritesPerLine;
    uint16_t windowMask;

    uint32_t dmaSource;
    uint16_t dmaLength;
    uint16_t address;
    uint8_t code;
    uint8_t hintPending, reservedByte, vintRaised;
    uint8_t controlPending;
    uint8_t fillPending;
    uint8_t spriteCacheDirty;
    uint8_t prev40Column, prev30Row, modeChanged, forceModeChange;

    // Renderer state (not part of the saved state).
    uint64_t paletteChanged; // bit i: palette[i] changed since the renderer last read it
    uint8_t otherPriorityFound;
    int32_t spriteCount;
    VdpSprite sprites[kVdpMaxSprites];
    uint8_t maskSprite[kVdpLineTableSize]; // 0xFF: no masking sprite
    uint64_t lineSpriteBits[kVdpLineTableSize][2]; // bit i: cache position i covers the line
    uint8_t xOneLine[kVdpLineTableSize];
    uint8_t lineSprites[kVdpMaxLineSprites];
    int32_t lineSpriteLast; // index of the last entry, -1 when empty
    int32_t lineSpriteTotal, lineWidthSum;
    uint8_t lineMasked;
    int32_t partialSprite, partialStart, partialCount; // partialSprite -1: none
};

// Life cycle. vdp->consoleRef must be set before vdpInit.
void vdpInit(Vdp* vdp, const uint8_t* rom, const uint8_t* ram, uint32_t* frameBuffer,
             VdpGetLineCyclesFn getCycles, VdpFreeze68kFn freeze, VdpInterrupt68kFn interrupt);
void vdpReset();
Vdp* vdpCurrent();

// Ports as the 68000 memory map decodes them (port = address & 0x1F).
uint8_t vdpReadByte(uint32_t port);
uint16_t vdpReadWord(uint32_t port);
void vdpWriteControl(uint16_t word);
void vdpWriteData(uint16_t word);
// Inline: the 68000's map writes the ports on its hot path.
inline void vdpWriteWord(uint32_t port, uint16_t value)
{
    port &= 0x1F;
    if (port < 0x04)
    {
        vdpWriteData(value);
    }
    else if (port < 0x08)
    {
        vdpWriteControl(value);
    }
}
// A byte reaches the port on both halves of the data bus.
inline void vdpWriteByte(uint32_t port, uint8_t value)
{
    vdpWriteWord(port, uint16_t(value * 0x101));
}
uint16_t vdpReadStatus();
// True when the status bits of mask read the same until the 68000's run on
// this line ends: only the V-blank bit (3) is known, and it changes within a
// line only on the first V-blank line.
bool vdpStatusSteady(uint16_t mask);
uint16_t vdpReadHVCounter();

// Console driver.
bool vdpBeginFrame(); // true when the display mode changed
void vdpStepHInt();
void vdpAckInterrupt(int level);
bool vdpIsVBlank();
bool vdpIsHBlank();

// Line rendering of the current line into the frame buffer.
void vdpRenderLine();
// Same composition with the backdrop marked; the caller reads the line buffer
// from vdpLinePixels() and nothing is copied to the frame.
void vdpRenderLineMarked();
const uint32_t* vdpLinePixels();
// Sprite cache: a full rebuild walks the links; attributesOnly re-reads the
// attribute word and x of the sprites already cached (sprite base change).
void vdpCacheSprites(bool attributesOnly);
// Builds the sprite list of a line (lineSprites...); true when it has an entry.
bool vdpSelectLineSprites(int line);

// The VDP block of the console state record (kVdpStateSize bytes).
void vdpGetState(uint8_t* block);
void vdpSetState(const uint8_t* block);
// VRAM, CRAM, VSRAM and registers of the old save image (kVdpOldStateSize
// bytes from its VRAM onward, big-endian fields).
void vdpSetStateOld(const uint8_t* image);
