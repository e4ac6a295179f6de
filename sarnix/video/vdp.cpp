// VDP registers, ports, DMA, counters and interrupts. The renderer is in vdpRender.cpp.
#include "sarnix/video/vdp.h"

#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/video/vdpInternal.h"

namespace vdp_detail
{
// The VDP the functions below work on. vdpInit points it at the caller's object, and they
// dereference it without a check, so vdpInit has to run first.
Vdp* g_vdp = nullptr;
}

using vdp_detail::g_vdp;
using vdp_detail::vramWord;

namespace
{

constexpr const char* kVdpSource = "sarnix/video/vdp";

// H counter tables: one byte per 68000 cycle position in the line. Built from
// their runs of values, each value spread evenly over two or three positions.
struct HTables
{
    uint8_t h32[488];
    uint8_t h40[472];
    uint8_t v[320];

    static int appendRun(uint8_t* values, int n, int from, int to)
    {
        // The counter is an int because `to` can be 0xFF: a uint8_t would wrap to 0 and the loop
        // would never end.
        for (int x = from; x <= to; ++x)
            values[n++] = uint8_t(x);
        return n;
    }
    // Each value's end is the next one's start, so the rounding leaves no gap or overlap. With 170
    // values over 485 positions, value 0 fills positions 0 and 1, and value 1 fills 2 to 4.
    static void spread(uint8_t* table, int positions, const uint8_t* values, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            int start = k * positions / count;
            int end = (k + 1) * positions / count;
            for (int p = start; p < end; ++p)
                table[p] = values[k];
        }
    }

    HTables()
    {
        uint8_t values[256];
        // 32-column: 0x44 closes the previous line at position 0, then
        // 0x45..0x93, 0xE9..0xFF, 0x00..0x44 over positions 1..487.
        int n = appendRun(values, 0, 0x45, 0x93);
        n = appendRun(values, n, 0xE9, 0xFF);
        n = appendRun(values, n, 0x00, 0x43);
        h32[0] = 0x44;
        spread(h32 + 1, 485, values, n);
        h32[486] = h32[487] = 0x44;
        // 40-column: 0x45..0xB6, 0xE4..0xFF, 0x00..0x14, 0x1B..0x44.
        n = appendRun(values, 0, 0x45, 0xB6);
        n = appendRun(values, n, 0xE4, 0xFF);
        n = appendRun(values, n, 0x00, 0x14);
        n = appendRun(values, n, 0x1B, 0x44);
        spread(h40, 472, values, n);
        for (int line = 0; line < 320; ++line)
        {
            int value = line <= 234 ? line : 229 + (line - 235);
            v[line] = uint8_t(value > 255 ? 255 : value);
        }
    }
};

const HTables& hTables()
{
    // Built on the first call and shared by later ones.
    static const HTables tables;
    return tables;
}

int lineCycles(const Vdp& v)
{
    // The result serves as a table index, so a negative position becomes 0. The upper end is left
    // to the caller.
    int p = v.getLineCycles(v.consoleRef);
    return p < 0 ? 0 : p;
}

bool displayOn(const Vdp& v)
{
    return (v.regs[1] & 0x40) != 0;
}
bool lineVisible(const Vdp& v)
{
    // Also true for a negative line number; a caller that needs a real line checks for that
    // itself.
    return v.currentLine < v.visibleLines;
}
int increment(const Vdp& v)
{
    return v.regs[15];
}

void recomputeColour(Vdp& v, int index)
{
    uint32_t c = v.cram[index];
    // Moves the three-bit guns from 0x0BGR to 0xRRGGBB: the product puts red at bit 21 and green
    // at bit 13, the shift puts blue at bit 5. For example 0x0E20 becomes 0x0020E0.
    v.palette[index] = ((c * 0x100100u) | (c >> 4)) & 0xE0E0E0u;
    v.paletteChanged |= 1ull << index;
}

void writeVram(Vdp& v, uint16_t word)
{
    uint16_t address = v.address;
    // An odd address still writes the even word, with its bytes swapped: 0x1234 sent to address 3
    // is stored as 0x3412 at address 2.
    if (address & 1) word = uint16_t((word << 8) | (word >> 8));
    uint32_t even = address & 0xFFFEu;
    std::memcpy(v.vram + even, &word, 2);
    vdp_detail::rowWritten(even);
    int tableSize = vdp_detail::is40Column(v) ? 640 : 512;
    // The table holds 80 or 64 sprites of 8 bytes. The end is summed in 32 bits, so a table near
    // the top of VRAM does not wrap to a small limit.
    if (even >= v.spriteBase && even < uint32_t(v.spriteBase) + uint32_t(tableSize)) v.spriteCacheDirty = 1;
}

// One data word into the memory the access code selects: shared by the data
// port and the 68000-bus DMA. Returns false for codes without a target.
bool writeTarget(Vdp& v, uint16_t word)
{
    switch (v.code & 0xF)
    {
    case 1:
        writeVram(v, word);
        break;
    case 3:
    {
        int index = (v.address >> 1) & 0x3F;
        v.cram[index] = word & 0xEEE;
        recomputeColour(v, index);
        break;
    }
    case 5:
        // The address register itself is cut to 7 bits, not just the index. Only the first 80
        // bytes take data; a write at 80 to 127 is dropped but still advances the address.
        v.address &= 0x7F;
        if (v.address <= 79) v.vsram[v.address >> 1] = word;
        break;
    default:
        // Leaves before the increment, so a code without a write target does not move the address.
        return false;
    }
    v.address = uint16_t(v.address + increment(v));
    return true;
}

// Bytes per line the DMA moves, by mode: during blanking and during active display.
constexpr int kRateBlank40 = 205, kRateActive40 = 18;
constexpr int kRateBlank32 = 172, kRateActive32 = 16;

int scaledCycles(int64_t bytes, int rate, int lineLength)
{
    // Lines are counted in 1/4096ths to keep the fraction: 1000 bytes at 205 a line make 19980,
    // which at 488 cycles a line is 2380 cycles.
    int64_t perLine = bytes * 4096 / rate;
    return int(perLine * lineLength / 4096);
}

// The 68000-bus DMA's words to VRAM, as writeTarget writes them, its
// values in locals: its byte stores could alias the VDP's fields. Returns
// the source address after them.
uint32_t dmaToVram(Vdp& v, const uint8_t* base, uint32_t mask, uint32_t source, uint32_t n)
{
    uint8_t* const vram = v.vram;
    const int step = increment(v);
    const uint32_t spritesFrom = v.spriteBase,
                   spritesTo = spritesFrom + uint32_t(vdp_detail::is40Column(v) ? 640 : 512);
    uint16_t address = v.address;
    bool sprites = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint16_t word;
        std::memcpy(&word, base + (source & mask), 2);
        if (address & 1) word = uint16_t((word << 8) | (word >> 8));
        const uint32_t even = address & 0xFFFEu;
        std::memcpy(vram + even, &word, 2);
        vdp_detail::rowWritten(even);
        sprites |= even >= spritesFrom && even < spritesTo;
        address = uint16_t(address + step);
        // Only the low 17 bits count up, so the source wraps inside its 128 KB block: after
        // 0x03FFFE comes 0x020000.
        source = (source & 0xFE0000u) | ((source + 2) & 0x1FFFEu);
    }
    v.address = address;
    if (sprites) v.spriteCacheDirty = 1;
    return source;
}

void dmaFromBus(Vdp& v)
{
    // A length of zero stands for 65536. The unit is a word here, but a byte in dmaFill and
    // dmaCopy.
    uint32_t n = v.dmaLength ? v.dmaLength : 0x10000u;
    int target = v.code & 0xF;
    // A word costs two bytes of the line's budget in VRAM and one in CRAM or VSRAM.
    int64_t bytes = target == 1 ? int64_t(n) * 2 : int64_t(n);
    bool wide = vdp_detail::is40Column(v);
    int blankRate = wide ? kRateBlank40 : kRateBlank32;
    int activeRate = wide ? kRateActive40 : kRateActive32;
    int lineLength = v.pal ? 485 : 488;
    int cycles;
    if (lineVisible(v) && displayOn(v))
    {
        int64_t remaining = v.visibleLines - v.currentLine;
        if (bytes <= int64_t(activeRate) * remaining)
        {
            cycles = scaledCycles(bytes, activeRate, lineLength);
        }
        else
        {
            bytes -= int64_t(activeRate) * remaining;
            cycles = int(remaining * lineLength) + scaledCycles(bytes, blankRate, lineLength);
        }
    }
    else
    {
        cycles = scaledCycles(bytes, blankRate, lineLength);
    }
    v.freeze68k(v.consoleRef, cycles);

    // Either of the top two address bits selects the 64 KB of RAM; otherwise the source is an
    // offset into 4 MB of ROM.
    const bool fromRam = (v.dmaSource & 0xC00000u) != 0;
    const uint8_t* base = fromRam ? v.ram : v.rom;
    const uint32_t mask = fromRam ? 0xFFFEu : 0x3FFFFEu;
    uint32_t source = v.dmaSource;
    if (target == 1)
    {
        source = dmaToVram(v, base, mask, source, n);
    }
    else if (target == 3 || target == 5)
    {
        // These go through writeTarget word by word, for its colour masking, palette update and
        // VSRAM range check.
        for (uint32_t i = 0; i < n; ++i)
        {
            uint16_t word;
            std::memcpy(&word, base + (source & mask), 2);
            writeTarget(v, word);
            source = (source & 0xFE0000u) | ((source + 2) & 0x1FFFEu);
        }
    }
    // The length is used up while registers 19 and 20 keep their values, so a DMA started without
    // writing them again runs for 65536 units. The source stays where the transfer ended, and the
    // next one can continue from it.
    v.dmaLength = 0;
    v.dmaSource = source;
}

void dmaFill(Vdp& v, uint16_t word)
{
    uint32_t n = v.dmaLength ? v.dmaLength : 0x10000u;
    v.vram[v.address ^ 1] = uint8_t(word);
    v.vram[v.address] = uint8_t(word >> 8);
    vdp_detail::rowWritten(v.address);
    // The address moves before each store and ends on the last byte written: from 0x100 with
    // increment 1 and length 3, the loop stores at 0x101, 0x102 and 0x103.
    for (uint32_t i = 0; i < n; ++i)
    {
        v.address = uint16_t(v.address + increment(v));
        v.vram[v.address] = uint8_t(word);
        vdp_detail::rowWritten(v.address);
    }
    v.dmaLength = 0;
    v.fillPending = 0;
    // Set without comparing addresses: the run may have crossed the sprite table anywhere.
    v.spriteCacheDirty = 1;
}

void dmaCopy(Vdp& v)
{
    uint32_t n = v.dmaLength ? v.dmaLength : 0x10000u;
    // Registers 21 and 22 are kept shifted left by one for the bus DMA, but a copy takes them as a
    // byte address. With 0x34 and 0x12, dmaSource is 0x2468 and the copy starts at 0x1234.
    uint16_t source = uint16_t(v.dmaSource >> 1);
    for (uint32_t i = 0; i < n; ++i)
    {
        // VRAM is held as host-order words, so ^ 1 turns a byte address into an array index. Bytes
        // move one at a time in rising source order, so an overlapping copy can read bytes it has
        // just written.
        v.vram[v.address ^ 1] = v.vram[source ^ 1];
        vdp_detail::rowWritten(v.address);
        source = uint16_t(source + 1);
        v.address = uint16_t(v.address + increment(v));
    }
    v.dmaLength = 0;
    v.spriteCacheDirty = 1;
}

void startDma(Vdp& v)
{
    // Bit 7 clear means a bus transfer, and bit 6 is then the top bit of the source address. A
    // fill only arms itself here: vdpWriteData runs it with the next data word.
    switch (v.regs[23] >> 6)
    {
    case 0:
    case 1:
        dmaFromBus(v);
        break;
    case 2:
        v.fillPending = 1;
        break;
    default:
        dmaCopy(v);
        break;
    }
}

void writeRegister(Vdp& v, int r, uint8_t value)
{
    // The raw value is stored first, as the code called below may read it from regs. The cases
    // keep the derived fields in step; registers without one are read from regs where needed.
    v.regs[r] = value;
    switch (r)
    {
    case 0:
        // An interrupt that came due while disabled stays pending, so setting the enable bit
        // raises it at once. Register 1 does the same for level 6.
        if ((value & 0x10) && v.hintPending) v.interrupt68k(v.consoleRef, 4);
        break;
    case 1:
        if ((value & 0x20) && v.vintRaised) v.interrupt68k(v.consoleRef, 6);
        if (lineVisible(v) && v.currentLine >= 0 && !(value & 0x40)) vdpRenderLine();
        break;
    case 2:
        v.planeABase = uint16_t((value << 10) & 0xE000);
        break;
    case 3:
        v.windowBase = uint16_t((value << 10) & 0xF800);
        break;
    case 4:
        v.planeBBase = uint16_t((value << 13) & 0xFFFF);
        break;
    case 5:
    {
        uint16_t base = uint16_t((value << 9) & 0xFFFF);
        // Writing the same base again must not cost another pass over the sprites.
        if (base != v.spriteBase)
        {
            v.spriteBase = base;
            vdpCacheSprites(true);
        }
        break;
    }
    case 13:
        v.hscrollBase = uint16_t((value << 10) & 0xFFFF);
        break;
    case 19:
        v.dmaLength = uint16_t((v.dmaLength & 0xFF00) | value);
        break;
    case 20:
        v.dmaLength = uint16_t((v.dmaLength & 0x00FF) | (value << 8));
        break;
    case 21:
        // Registers 21, 22 and 23 supply bits 1 to 8, 9 to 16 and 17 to 23 of an even byte
        // address: 0x00, 0x80 and 0x7F give 0xFF0000.
        v.dmaSource = (v.dmaSource & ~0x1FEu) | (uint32_t(value) << 1);
        break;
    case 22:
        v.dmaSource = (v.dmaSource & ~0x1FE00u) | (uint32_t(value) << 9);
        break;
    case 23:
        v.dmaSource = (v.dmaSource & ~0xFE0000u) | (uint32_t(value & 0x7F) << 17);
        break;
    default:
        break;
    }
}

uint16_t readData(Vdp& v)
{
    // A data read drops a half-written command. Unlike a write, it advances the address even when
    // the code selects nothing and the result is 0.
    v.controlPending = 0;
    uint16_t value = 0;
    switch (v.code & 0xF)
    {
    case 0:
        value = vramWord(v, v.address);
        break;
    case 4:
        value = v.vsram[(v.address >> 1) & 0x3F];
        break;
    case 8:
        value = v.cram[(v.address >> 1) & 0x3F];
        break;
    default:
        break;
    }
    v.address = uint16_t(v.address + increment(v));
    return value;
}

// What the 40- and 32-column modes set at frame start.
struct ModeGeometry
{
    // The two constants below fill these fields by position, so a change of order here must be
    // made there too.
    int32_t slotLimit, activeWidth, columns, lineOffset;
    uint16_t windowMask;
    // The last three are cycle positions in the line; from vcounterStep on, the V counter shows
    // the current line instead of the previous one.
    int32_t spritesPerFrame, spritesPerLine, hblankStart, hblankEnd, vcounterStep;
};
constexpr ModeGeometry kGeometry40{18, 320, 40, 8, 0xF000, 80, 20, 382, 482, 347};
constexpr ModeGeometry kGeometry32{16, 256, 32, 40, 0xF800, 64, 16, 387, 470, 346};

void applyGeometry(Vdp& v, const ModeGeometry& g)
{
    v.slotLimit = g.slotLimit;
    v.activeWidth = g.activeWidth;
    v.columns = g.columns;
    v.lineOffset = g.lineOffset;
    v.windowMask = g.windowMask;
    v.spritesPerFrame = g.spritesPerFrame;
    v.spritesPerLine = g.spritesPerLine;
    v.hblankStart = g.hblankStart;
    v.hblankEnd = g.hblankEnd;
    v.vcounterStep = g.vcounterStep;
}

uint8_t highOrLow(uint16_t word, uint32_t port)
{
    return (port & 1) ? uint8_t(word) : uint8_t(word >> 8);
}

} // namespace

void vdpInit(Vdp* vdp, const uint8_t* rom, const uint8_t* ram, uint32_t* frameBuffer,
             VdpGetLineCyclesFn getCycles, VdpFreeze68kFn freeze, VdpInterrupt68kFn interrupt)
{
    EMU_ASSERT(getCycles != nullptr && rom != nullptr && ram != nullptr && vdp != nullptr &&
                   frameBuffer != nullptr && vdp->consoleRef != nullptr,
               kVdpSource,
               "getCycles!=NULL && rom!=NULL && ram != NULL && vdp!=NULL && framebuffer!=NULL && "
               "vdp->consoleRef!=NULL");
    EMU_ASSERT(freeze != nullptr && interrupt != nullptr, kVdpSource, "freeze!=NULL && interrupt!=NULL");
    // The caller sets consoleRef beforehand; it is held here across the clearing of the whole
    // struct.
    SarnixConsole* console = vdp->consoleRef;
    std::memset(static_cast<void*>(vdp), 0, sizeof(Vdp));
    vdp->consoleRef = console;
    vdp->rom = rom;
    vdp->ram = ram;
    vdp->frameBuffer = frameBuffer;
    vdp->getLineCycles = getCycles;
    vdp->freeze68k = freeze;
    vdp->interrupt68k = interrupt;
    // Must precede vdpReset, which reaches the VDP through this pointer.
    g_vdp = vdp;
    vdp_detail::allRowsWritten();
    ++vdp_detail::g_spriteCacheVersion; // a new VDP's lines reuse no other's sprite list
    // Until the first frame start: 40-column geometry, so a line can be drawn.
    applyGeometry(*vdp, kGeometry40);
    vdp->rows = 28;
    vdp->visibleLines = 224;
    vdp->planeWidth = vdp->planeHeight = 32;
    vdp->planeWidthShift = 5;
    vdp->partialSprite = -1;
    vdp->paletteChanged = ~0ull;
    vdp->lineSpriteLast = -1;
    std::memset(vdp->maskSprite, 0xFF, sizeof vdp->maskSprite);
    vdpReset();
}

void vdpReset()
{
    Vdp& v = *g_vdp;
    v.fifoEmpty = 1;
    v.fifoFull = 0;
    v.vintFlag = 0;
    v.spriteOverflow = 0;
    v.spriteCollision = 0;
    v.oddFrame = 1;
    v.vblank = v.hblank = v.dmaBusy = v.pal = 0;
    v.prev40Column = 1;
    v.prev30Row = 0;
    v.modeChanged = 1;
    // Makes the next vdpBeginFrame report a change even if the mode is the one assumed here.
    v.forceModeChange = 1;
    v.slotLine = v.slotCount = 0;
    v.slotLimit = 18;
}

Vdp* vdpCurrent()
{
    return g_vdp;
}

void vdpWriteControl(uint16_t w)
{
    Vdp& v = *g_vdp;
    if (v.controlPending)
    {
        v.controlPending = 0;
        // The second word brings code bits 2 to 5 and address bits 14 and 15. For example 0x4000
        // then 0x0003 gives code 1, a VRAM write, at 0xC000; 0x0083 as second word would also set
        // code bit 5 and request a DMA.
        v.code = uint8_t((v.code & 3) | ((w >> 2) & 0x3C));
        v.address = uint16_t((v.address & 0x3FFF) | (w << 14));
        if ((v.regs[1] & 0x10) && (w & 0x80)) startDma(v);
        return;
    }
    if ((w & 0xC000) == 0x8000)
    {
        int r = (w >> 8) & 0x1F;
        // With code 0, data writes go nowhere until a new command is given. This holds even if the
        // register write is then ignored.
        v.code = 0;
        if (r >= 11 && !(v.regs[1] & 0x04)) return;
        writeRegister(v, r, uint8_t(w));
        return;
    }
    // The first word acts at once on the low address bits and the low code bits; the others keep
    // their old values until the second word comes.
    v.controlPending = 1;
    v.code = uint8_t((v.code & 0x3C) | (w >> 14));
    v.address = uint16_t((v.address & 0xC000) | (w & 0x3FFF));
}

void vdpWriteData(uint16_t w)
{
    Vdp& v = *g_vdp;
    if (lineVisible(v) && displayOn(v))
    {
        if (v.slotLine != v.currentLine)
        {
            v.slotLine = v.currentLine;
            v.slotCount = 0;
        }
        // The count is not cleared by a stall. In 40 columns the eighth VRAM word on a line
        // reaches 16 and stalls, and so does each later write on that line.
        v.slotCount += (v.code & 0xF) == 1 ? 2 : 1;
        if (v.slotCount >= v.slotLimit - 2) v.freeze68k(v.consoleRef, vdp_detail::is40Column(v) ? 162 : 184);
    }
    if (v.controlPending)
    {
        v.controlPending = 0;
        // A data write ends a half-given command, whose upper code bits are still the previous
        // one's. This comes before the fill test, so a fill armed here takes this same word.
        if ((v.regs[1] & 0x10) && v.code == 0x20) startDma(v);
    }
    if (v.fillPending)
    {
        dmaFill(v, w);
        return;
    }
    writeTarget(v, w);
}

uint16_t vdpReadStatus()
{
    Vdp& v = *g_vdp;
    v.controlPending = 0;
    int p = v.getLineCycles(v.consoleRef);
    v.hblank = p >= v.hblankStart && p < v.hblankEnd;
    v.vblank = v.currentLine > v.visibleLines || (v.currentLine == v.visibleLines && p >= v.hblankStart);
    uint16_t status = uint16_t(v.fifoEmpty << 9 | v.fifoFull << 8 | v.vintFlag << 7 | v.spriteOverflow << 6 |
                               v.spriteCollision << 5 | v.oddFrame << 4 | (v.vblank || !displayOn(v)) << 3 |
                               v.hblank << 2 | v.dmaBusy << 1 | v.pal);
    // Cleared only after the status word is built, so each is reported once. The vertical
    // interrupt flag is not cleared by reading.
    v.spriteOverflow = 0;
    v.spriteCollision = 0;
    return status;
}

bool vdpStatusSteady(uint16_t mask)
{
    const Vdp& v = *g_vdp;
    // True if the bits asked for cannot change within the current line. Only bit 3 qualifies: it
    // turns partway through line visibleLines, unless the display is off, which holds it at 1.
    return (mask & ~0x0008u) == 0 && (v.currentLine != v.visibleLines || !displayOn(v));
}

uint16_t vdpReadHVCounter()
{
    const Vdp& v = *g_vdp;
    const HTables& t = hTables();
    int p = lineCycles(v);
    uint8_t h;
    if (vdp_detail::is40Column(v))
    {
        h = t.h40[p < 472 ? p : 471];
    }
    else
    {
        h = t.h32[p < 488 ? p : 487];
    }
    int line = p >= v.vcounterStep ? v.currentLine : v.currentLine - 1;
    if (line < 0) line = 319;
    if (line > 319) line = 319;
    uint8_t vc = t.v[line];
    // Rotates left by one, so the top bit lands in bit 0: 0x81 reads as 0x03.
    if (v.interlaceDouble) vc = uint8_t((vc << 1) | (vc >> 7));
    return uint16_t(vc << 8 | h);
}

uint16_t vdpReadWord(uint32_t port)
{
    port &= 0x1F;
    if (port < 0x04) return readData(*g_vdp);
    if (port < 0x08) return vdpReadStatus();
    if (port < 0x10) return vdpReadHVCounter();
    return 0x4E71;
}

uint8_t vdpReadByte(uint32_t port)
{
    port &= 0x1F;
    // A byte read does the whole word's work: the address advances by the full increment, and a
    // status byte read clears the sprite flags whichever half is asked for.
    if (port < 0x04) return highOrLow(readData(*g_vdp), port);
    if (port < 0x08) return highOrLow(vdpReadStatus(), port);
    if (port < 0x10) return highOrLow(vdpReadHVCounter(), port);
    return (port & 1) ? 0x71 : 0x4E;
}

bool vdpBeginFrame()
{
    Vdp& v = *g_vdp;
    v.oddFrame ^= 1;
    v.vblank = 0;
    v.spriteCollision = 0;
    v.vintFlag = 0;
    v.hintCounter = v.regs[10];
    v.spriteCacheDirty = 1;
    v.slotLine = v.slotCount = 0;

    const bool wide = (v.regs[12] & 0x81) != 0;
    // The geometry, rows and plane size are taken from the registers here, so writes during a
    // frame reach these fields at the next one.
    applyGeometry(v, wide ? kGeometry40 : kGeometry32);
    v.modeChanged = v.prev40Column != (wide ? 1 : 0);
    v.prev40Column = wide ? 1 : 0;
    uint8_t rows30 = (v.regs[1] & 0x08) ? 1 : 0;
    v.rows = rows30 ? 30 : 28;
    v.visibleLines = rows30 ? 240 : 224;
    if (!v.modeChanged) v.modeChanged = v.prev30Row != rows30;
    v.prev30Row = rows30;

    static const int kCells[4] = {32, 64, 64, 128};
    // The base-2 logarithms of kCells, entry by entry; the two tables must agree.
    static const int kShift[4] = {5, 6, 6, 7};
    v.planeWidth = kCells[v.regs[16] & 3];
    v.planeWidthShift = kShift[v.regs[16] & 3];
    v.planeHeight = kCells[(v.regs[16] >> 4) & 3];
    v.interlaceDouble = (v.regs[12] & 0x06) == 0x06;

    bool changed = v.modeChanged || v.forceModeChange;
    v.forceModeChange = 0;
    return changed;
}

void vdpStepHInt()
{
    Vdp& v = *g_vdp;
    if (v.currentLine >= v.visibleLines)
    {
        v.hintCounter = v.regs[10];
        return;
    }
    // Fires when the counter is already 0 before the step, so register 10 holding 2 gives an
    // interrupt every third line, and 0 gives one on every visible line.
    int before = v.hintCounter--;
    if (before <= 0)
    {
        v.hintCounter = v.regs[10];
        v.hintPending = 1;
        if (v.regs[0] & 0x10) v.interrupt68k(v.consoleRef, 4);
    }
}

void vdpAckInterrupt(int level)
{
    Vdp& v = *g_vdp;
    if (level == 4)
    {
        v.hintPending = 0;
    }
    else
    {
        // Any level but 4 counts as the vertical interrupt. Its status flag is set on
        // acknowledgement and lasts until vdpBeginFrame.
        v.vintRaised = 0;
        v.vintFlag = 1;
    }
}

bool vdpIsVBlank()
{
    const Vdp& v = *g_vdp;
    // The rule of vdpReadStatus without its side effects, and without counting a disabled display
    // as blanking.
    return v.currentLine > v.visibleLines ||
           (v.currentLine == v.visibleLines && lineCycles(v) >= v.hblankStart);
}

bool vdpIsHBlank()
{
    const Vdp& v = *g_vdp;
    int p = lineCycles(v);
    return p >= v.hblankStart && p < v.hblankEnd;
}

// ---- state ---------------------------------------------------------------

namespace
{
// Byte offsets in the saved block. Saved states depend on them: CRAM takes 4 bytes a colour, VSRAM
// 160 bytes, the registers 32.
constexpr int kStCram = 65536, kStVsram = 65792, kStRegs = 65952, kStDmaSource = 65984, kStDmaLength = 65988,
              kStAddress = 65990, kStCode = 65992, kStHint = 65993, kStReserved = 65994, kStVint = 65995;
// Status bits the frame's start does not set anew, in the reserved byte: bit
// 0, the odd-frame bit is clear (it turns at every frame); bit 1, a line had
// more sprites than it shows (kept until the status is read). Records of
// earlier versions left the byte clear: they load odd and without overflow,
// as the reset leaves them and as every load left them before.
constexpr uint8_t kStEvenFrame = 1, kStSpriteOverflow = 2, kStStatusBits = kStEvenFrame | kStSpriteOverflow;

// Registers again through the write path so derived state follows them; the
// port state they might disturb is restored by the caller.
void replayRegisters(Vdp& v, int count)
{
    // A pending command would swallow the first register word as its second half, and a pending
    // interrupt would be raised when registers 0 and 1 are written.
    v.controlPending = 0;
    v.fillPending = 0;
    v.hintPending = 0;
    v.vintRaised = 0;
    for (int r = 0; r < count; ++r)
        vdpWriteControl(uint16_t(0x8000 | r << 8 | v.regs[r]));
    for (int i = 0; i < 64; ++i)
        recomputeColour(v, i);
    v.spriteCacheDirty = 1;
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
} // namespace

void vdpGetState(uint8_t* block)
{
    EMU_ASSERT(block != nullptr, kVdpSource, "state!=NULL");
    const Vdp& v = *g_vdp;
    std::memcpy(block, v.vram, kVdpVramSize);
    // Only two of each colour's four bytes are filled below, so the rest are zeroed to make equal
    // states give equal blocks.
    std::memset(block + kStCram, 0, kStVsram - kStCram);
    for (int i = 0; i < 64; ++i)
        std::memcpy(block + kStCram + 4 * i, &v.cram[i], 2);
    std::memcpy(block + kStVsram, v.vsram, sizeof v.vsram);
    std::memcpy(block + kStRegs, v.regs, 32);
    std::memcpy(block + kStDmaSource, &v.dmaSource, 4);
    std::memcpy(block + kStDmaLength, &v.dmaLength, 2);
    std::memcpy(block + kStAddress, &v.address, 2);
    block[kStCode] = v.code;
    block[kStHint] = v.hintPending;
    block[kStReserved] = static_cast<uint8_t>((v.reservedByte & ~kStStatusBits) | (v.oddFrame ? 0 : kStEvenFrame) |
                                              (v.spriteOverflow ? kStSpriteOverflow : 0));
    block[kStVint] = v.vintRaised;
}

void vdpSetState(const uint8_t* block)
{
    EMU_ASSERT(block != nullptr, kVdpSource, "state!=NULL");
    Vdp& v = *g_vdp;
    std::memcpy(v.vram, block, kVdpVramSize);
    vdp_detail::allRowsWritten();
    for (int i = 0; i < 64; ++i)
    {
        std::memcpy(&v.cram[i], block + kStCram + 4 * i, 2);
        v.cram[i] &= 0xEEE;
    }
    std::memcpy(v.vsram, block + kStVsram, sizeof v.vsram);
    std::memcpy(v.regs, block + kStRegs, 32);
    // Must come before the fields below: the replay sets the code to 0 and rebuilds the DMA source
    // and length from the registers, losing how far they had advanced.
    replayRegisters(v, 32);
    std::memcpy(&v.dmaSource, block + kStDmaSource, 4);
    v.dmaSource &= 0xFFFFFEu;
    std::memcpy(&v.dmaLength, block + kStDmaLength, 2);
    std::memcpy(&v.address, block + kStAddress, 2);
    v.code = block[kStCode] & 0x3F;
    v.hintPending = block[kStHint];
    v.reservedByte = block[kStReserved] & ~kStStatusBits;
    v.oddFrame = (block[kStReserved] & kStEvenFrame) ? 0 : 1;
    v.spriteOverflow = (block[kStReserved] & kStSpriteOverflow) ? 1 : 0;
    v.vintRaised = block[kStVint];
    // Neither a half-given command nor an armed fill is saved, so a load starts without them.
    v.controlPending = 0;
    v.fillPending = 0;
}

void vdpSetStateOld(const uint8_t* image)
{
    EMU_ASSERT(image != nullptr, kVdpSource, "oldSaveData != NULL");
    Vdp& v = *g_vdp;
    // This format stores VRAM in address order, so each byte pair is swapped into host-order
    // words.
    for (int a = 0; a < kVdpVramSize; ++a)
        v.vram[a ^ 1] = image[a];
    vdp_detail::allRowsWritten();
    const uint8_t* cram = image + 65536;
    for (int j = 0; j < 64; ++j)
        v.cram[j] = uint16_t(be32(cram + 8 * j) & 0xEEE);
    const uint8_t* vsram = image + 65536 + 512;
    for (int i = 0; i < 80; ++i)
        v.vsram[i] = uint16_t(be32(vsram + 4 * i));
    // Only 24 registers are stored, after 512 bytes of colours, 320 of VSRAM and 256 that are
    // skipped. The DMA source and length follow from the replay.
    std::memcpy(v.regs, image + 65536 + 512 + 320 + 256, 24);
    replayRegisters(v, 24);
}
