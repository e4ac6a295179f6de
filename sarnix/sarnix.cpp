/*
 * Runs an emulated console one video frame at a time, interleaving the 68000, the Z80, the video
 * chip and the sound timers in small cycle slices along each scanline. init wires the parts
 * together through plain function pointers and must succeed before reset has any effect or a frame
 * is run. runFrame then takes either the base loop or, when moxMode is set, the add-on loop with
 * its two SH-2s; both draw into one of two output slots and flip to it at the end. Sound is mixed
 * separately by endFrame. The free functions at the end are the callbacks through which the video
 * chip reads, stalls and interrupts the 68000.
 */
#include "sarnix/sarnix.h"

#include <cstring>

#include "sarnix/EmuAssert.h"
#include "sarnix/bus/mem68k.h"
#include "sarnix/bus/memZ80.h"
#include "sarnix/bus/pads.h"
#include "sarnix/cpu/scZ80.h"

namespace
{

constexpr const char* kSarnixSource = "sarnix/sarnix";

// Timing of one television standard. reset copies a row into the console, so the frame loops read
// the copies and not this table.
struct StandardTiming
{
    int32_t masterClock;
    int32_t linesPerFrame;
    int32_t visibleLines;
    int32_t m68kCyclesPerLine;
    int32_t z80CyclesPerLine;
    int32_t z80CyclesPerFrame;
};
// The Z80 frame budget is masterClock / 15 / frame rate, truncated: 53693175 / 15 / 60 gives 59659
// and 53203424 / 15 / 50 gives 70937. The per-line figures are rounded, so lines times cycles per
// line does not hit that budget exactly.
constexpr StandardTiming kNtsc = {53693175, 262, 224, 488, 228, 59659};
constexpr StandardTiming kPal = {53203424, 313, 240, 485, 226, 70937};

// 68000 cycles (master / 7) to Z80 cycles (master / 15), truncated.
constexpr int32_t toZ80(int32_t m68kCycles)
{
    // The multiplication has to come first, since 7 / 15 is 0 in integers. For 19 cycles this is
    // 133 / 15 = 8.
    return 7 * m68kCycles / 15;
}

SarnixConsole* asConsole(SarnixConsole* console)
{
    EMU_ASSERT(console != nullptr, kSarnixSource, "console!=NULL");
    return console;
}

} // namespace

SarnixConsole::SarnixConsole() = default;

SarnixConsole::~SarnixConsole() = default;

// Splits one line at the points where the frame loop must stop the CPUs. A visible line is a + b +
// c and the first blank line is a + d + e, and both must add up to cyclesPerLine: at 488 and 40
// columns, 347 + 19 + 122 and 347 + 112 + 29. The fields ending in 2 are the Z80 shares. Each is
// truncated on its own, so a visible line gives the Z80 161 + 8 + 56 = 225 cycles, not 228;
// runFrame makes up the loss at the end of the frame.
LineSegments SarnixConsole::computeSegments(int32_t cyclesPerLine, bool fortyColumns)
{
    LineSegments s{};
    const int32_t l = cyclesPerLine;
    s.a = fortyColumns ? 347 : 346;
    s.b = fortyColumns ? 19 : 20;
    s.c = l - 366;
    s.d = fortyColumns ? 112 : 107;
    s.e = fortyColumns ? l - 459 : l - 453;
    s.a2 = 161;
    s.b2 = toZ80(s.b);
    s.c2 = toZ80(s.c);
    s.d2 = toZ80(s.d);
    s.e2 = toZ80(s.e);
    return s;
}

int SarnixConsole::init(const ConsoleInitParams* params)
{
    // Cleared first so that a failed init leaves reset a no-op, even on a console that was running
    // before.
    initialised = false;
    if (params == nullptr) return 0;
    EMU_ASSERT(params->rom != nullptr && params->frameBuffer != nullptr && params->soundBuffer != nullptr,
               kSarnixSource, "params->rom!=NULL && params->framebuffer!=NULL && params->soundbuffer!=NULL");

    rom = params->rom;
    Mem68kInit(ram, rom, this);
    Mem68kSoftReset();

    // Pads are created once and reused by later calls, so a repeated init only reconfigures them.
    if (!pad1) pad1.reset(PadState::create(this));
    if (!pad2) pad2.reset(PadState::create(this));
    pad1->sixButton = params->pad1SixButton;
    pad2->sixButton = params->pad2SixButton;
    pad1->reset();
    pad2->reset();
    pad1->present = params->pad1Present;
    pad2->present = params->pad2Present;

    createNewM68k(&m68k, Mem68kRead8, Mem68kRead16, Mem68kRead32, Mem68kWrite8, Mem68kWrite16, Mem68kWrite32,
                  vdpAckInterrupt, Mem68kGetProgramRegion);
    cM68k_Init(&m68k);
    cM68k_SetVectorBase(&m68k, rom);

    // The one Z80 record outlives a console: a new one must not start from
    // the registers a console before it left there.
    cZ80powerOn();
    cZ80setCallbacks(MemZ80Read8, MemZ80Read16, MemZ80PortRead, MemZ80Write8, MemZ80Write16, MemZ80PortWrite);
    // Z80 RAM sits directly behind the work RAM in the same block. The option is reapplied here
    // because setZ80RamDirect may have been called before this init.
    cZ80setDirectRam(z80RamDirect ? ram + kWorkRamSize : nullptr);
    cZ80reset();
    MemZ80Init(ram + kWorkRamSize, this);

    sampleRate = params->sampleRate;
    soundFlag = params->soundFlag;
    frameBuffer = params->frameBuffer;
    soundBuffer = params->soundBuffer;
    frameSizeCallback = params->frameSizeCallback;
    backupChangedCallback = params->backupChangedCallback;
    versionRegister = static_cast<uint8_t>(params->regionCode | 1);
    ntsc = params->regionCode != kRegionPal;

    vdp.consoleRef = this;
    vdpInit(&vdp, rom, ram, frameBuffer, sarnixGetLineCycles, sarnixFreeze68k, sarnixInterrupt68k);

    gameName = params->gameName ? params->gameName : "";
    gameIdentity = params->gameIdentity;
    addOnGame = params->addOnGame;
    bram.mem = params->backupMemory;
    bram.start = params->backupStart;
    bram.end = params->backupEnd;
    bram.type = params->saveChipType;
    // True when the save area begins inside the address range the ROM occupies.
    bram.overlap = params->backupStart < params->romEnd;
    bram.written = false;
    // Save types 2 to 4 are serial EEPROMs and map to EEPROM modes 0 to 2, so type 3 becomes mode
    // 1.
    if (bram.type >= 2 && bram.type <= 4)
    {
        eepromInit(&eeprom, bram.type - 2, bram.mem, bram.end - bram.start);
    }

    SuperMox::init(&mox, rom, ntsc, sampleRate);
    VdpMox::init(&mox.vdp, vdpIsHBlank, vdpIsVBlank);
    // The lambda captures nothing, so it converts to a plain function pointer, and the console
    // travels in onEnableContext. That pointer, like vdp.consoleRef, ties the object to its
    // address: it must not move after init.
    mox.onEnable = [](void* console) { static_cast<SarnixConsole*>(console)->enterMoxMode(); };
    mox.onEnableContext = this;

    moxMode = false;
    // Must be set before the call to reset, which returns at once otherwise.
    initialised = true;
    reset();
    // -1 means that no picture has been finished yet. reset leaves this alone, so the last picture
    // stays available across a later reset.
    flipIndex = -1;
    std::memset(output, 0, sizeof output);
    return 1;
}

// Returns the machine to its power-up state while keeping what init chose: region, sample rate,
// mute and buffers. The VDP fields are set after vdpReset so that the values for the region are
// the ones that stand.
void SarnixConsole::reset()
{
    if (!initialised) return;
    const StandardTiming& t = ntsc ? kNtsc : kPal;
    vdpReset();
    vdp.pal = !ntsc;
    Mem68kSoftReset();
    cM68k_Reset(&m68k);
    cZ80reset();
    pad1->reset();
    pad2->reset();
    vdp.visibleLines = t.visibleLines;
    vdp.currentLine = 0;
    frameCounter = 0;
    totalM68kCycles = 0;
    z80CyclesThisFrame = 0;
    masterClock = t.masterClock;
    linesPerFrame = t.linesPerFrame;
    m68kCyclesPerLine = t.m68kCyclesPerLine;
    z80CyclesPerLine = t.z80CyclesPerLine;
    z80CyclesPerFrame = t.z80CyclesPerFrame;
    // The first frame after a reset always reports a mode change and recomputes
    // these; until then assume the 40-column mode the VDP resets into.
    seg = computeSegments(m68kCyclesPerLine, true);
    sound.init(sampleRate, linesPerFrame, ntsc, soundBuffer);
    sound.setMute(!soundFlag);
    SuperMox::reset(&mox);
}

// Cycles are counted only when the Z80 really runs. Time during which it is held is therefore
// still open when the frame's end compares the count with the budget.
void SarnixConsole::runZ80(int32_t cycles)
{
    if (!Mem68kZ80CanRun()) return;
    cZ80run(cycles);
    z80CyclesThisFrame += cycles;
}

// Takes master clocks and drops the fraction, so 100 clocks run 6 cycles. Whether the Z80 may run
// is not asked here, unlike in runZ80, so that is up to the caller. The cycles count towards the
// frame and shrink the final top-up.
void SarnixConsole::runZ80Slice(int masterClocks)
{
    const int32_t cycles = static_cast<int32_t>(masterClocks / 15.0);
    cZ80run(cycles);
    z80CyclesThisFrame += cycles;
}

void SarnixConsole::runFrame()
{
    // A true result means that the display mode changed. The host hears of the size before any
    // line is drawn, and the segments are recomputed because their split depends on the width.
    if (vdpBeginFrame())
    {
        if (frameSizeCallback) frameSizeCallback(vdp.activeWidth, vdp.visibleLines);
        seg = computeSegments(m68kCyclesPerLine, vdp.activeWidth != 256);
    }
    // Save writes are reported once per frame, at the start of the next one, however many bytes
    // changed.
    if (bram.written)
    {
        if (backupChangedCallback) backupChangedCallback(0);
        bram.written = false;
    }
    // The counter restarts with each frame so that sarnixGetLineCycles can derive the position in
    // the line from it; the running total is kept here.
    totalM68kCycles += cM68k_GetCycles(&m68k);
    cM68k_ResetCycles(&m68k);
    z80CyclesThisFrame = 0;
    beginPicture();
    // Tested once per frame: if the add-on is enabled in mid-frame, the base loop still finishes
    // that frame.
    if (moxMode) return runFrameMox();

    const int32_t visible = vdp.visibleLines;
    keepRowsFrom(visible);
    int32_t line = 0;
    for (; line < visible; ++line)
    {
        vdp.currentLine = line;
        sound.updateTimers(line);
        cM68k_Run(&m68k, seg.a);
        runZ80(seg.a2);
        // Has to precede rendering. A renderer may write beyond the active width, and its pixels
        // must win over the copied ones.
        keepColumnsPastWidth(line);
        vdpRenderLine();
        vdpStepHInt();
        cM68k_Run(&m68k, seg.b + seg.c);
        runZ80(seg.b2 + seg.c2);
        if (line == 0 && z80.irqLine) cZ80setIrq(0, 0);
    }

    // First V-blank line: the V-interrupt.
    vdp.currentLine = line;
    sound.updateTimers(line);
    cM68k_Run(&m68k, seg.a);
    runZ80(seg.a2);
    vdpStepHInt();
    // Bit 0x20 of register 1 enables the V-interrupt, and the 68000 accepts level 6 only with a
    // mask of 5 or less. The flag goes up one segment before the interrupt itself, 112 cycles in
    // 40-column mode.
    if ((vdp.regs[1] & 0x20) && m68k.intMask <= 5) vdp.vintFlag = 1;
    cM68k_Run(&m68k, seg.d);
    runZ80(seg.d2);
    raiseVBlankInterrupts();
    cM68k_Run(&m68k, seg.e);
    runZ80(seg.e2);

    for (++line; line < linesPerFrame; ++line)
    {
        vdp.currentLine = line;
        sound.updateTimers(line);
        cM68k_Run(&m68k, m68kCyclesPerLine);
        runZ80(z80CyclesPerLine);
    }

    // Makes up for truncated segments. An NTSC frame in 40 columns with the Z80 never held runs
    // 224 * 225 + 226 + 37 * 228 = 59062 cycles, leaving 597. The test keeps a negative count from
    // reaching the Z80 when the budget is already spent.
    if (z80CyclesThisFrame < z80CyclesPerFrame) runZ80(z80CyclesPerFrame - z80CyclesThisFrame);
    flip();
    ++frameCounter;
}

// The Z80 interrupt is raised whether or not the 68000 one is enabled in register 1.
void SarnixConsole::raiseVBlankInterrupts()
{
    if (vdp.regs[1] & 0x20) sarnixInterrupt68k(this, 6);
    vdp.vintRaised = 1;
    cZ80setIrq(0, 1);
}

// Add-on frames interleave the 68000, both SH-2s and the Z80 in small steps:
// 15 slices and a tail make one line (488 68000, 1464 SH-2 and 227 Z80 cycles).
void SarnixConsole::runMoxSlices(int count)
{
    for (int i = 0; i < count; ++i)
    {
        cM68k_Run(&m68k, 30);
        SuperMox::runSlice(&mox, 90);
        runZ80(14);
    }
}

void SarnixConsole::runMoxTail()
{
    cM68k_Run(&m68k, 38);
    SuperMox::runSlice(&mox, 114);
    runZ80(17);
}

// Same line structure as runFrame, counted in slices. Each line must total 15 slices and one tail:
// 9 + 6 on visible lines, 4 + 8 + 3 on the first blank line. Changing one count means adjusting
// another, or the processors drift against the video.
void SarnixConsole::runFrameMox()
{
    SuperMox::frameStart(&mox);
    const int32_t visible = vdp.visibleLines;
    keepRowsFrom(visible);
    int32_t line = 0;
    for (; line < visible; ++line)
    {
        vdp.currentLine = line;
        sound.updateTimers(line);
        runMoxSlices(9);
        keepColumnsPastWidth(line);
        VdpMox::renderLine(&mox.vdp, vdp.frameBuffer + line * kFrameWidth, line);
        vdpStepHInt();
        SuperMox::stepHInt(&mox);
        runMoxSlices(6);
        runMoxTail();
        if (line == 0 && z80.irqLine) cZ80setIrq(0, 0);
    }

    vdp.currentLine = line;
    sound.updateTimers(line);
    runMoxSlices(4);
    vdpStepHInt();
    SuperMox::stepHInt(&mox);
    if ((vdp.regs[1] & 0x20) && m68k.intMask <= 5) vdp.vintFlag = 1;
    VdpMox::vblankStart(&mox.vdp);
    runMoxSlices(8);
    raiseVBlankInterrupts();
    SuperMox::raiseVInt(&mox);
    runMoxSlices(3);
    runMoxTail();

    for (++line; line < linesPerFrame; ++line)
    {
        vdp.currentLine = line;
        sound.updateTimers(line);
        runMoxSlices(15);
        runMoxTail();
    }

    if (z80CyclesThisFrame < z80CyclesPerFrame) runZ80(z80CyclesPerFrame - z80CyclesThisFrame);
    flip();
    ++frameCounter;
}

void SarnixConsole::setBusyWaitSkip(bool on)
{
    m68k.idleSkip = on ? 1 : 0;
    cSH2_SetIdleSkip(&mox.master, on);
    cSH2_SetIdleSkip(&mox.slave, on);
}

void SarnixConsole::setZ80RamDirect(bool on)
{
    z80RamDirect = on;
    cZ80setDirectRam(on ? ram + kWorkRamSize : nullptr);
}

void SarnixConsole::setDmaBlockMoves(bool on)
{
    cSH2_SetBlockMoves(&mox.master, on);
    cSH2_SetBlockMoves(&mox.slave, on);
}

// Reached through mox.onEnable. The memory map, the program region lookup and the vector base have
// to switch together, or the 68000 would fetch code and vectors from a different map than its
// data. leaveMoxMode undoes the same three.
void SarnixConsole::enterMoxMode()
{
    moxMode = true;
    Mem68kEnterMoxMode(&mox);
    m68k.getProgramRegion = Mem68kMoxGetProgramRegion;
    cM68k_SetVectorBase(&m68k, mox.vectors68k);
}

void SarnixConsole::leaveMoxMode()
{
    moxMode = false;
    Mem68kLeaveMoxMode();
    m68k.getProgramRegion = Mem68kGetProgramRegion;
    cM68k_SetVectorBase(&m68k, rom);
}

// The video renders straight into the slot the flip then shows, so no frame is
// copied. What it leaves unwritten (rows past the visible lines, columns past a
// narrower mode) must read as the last picture had it: the shown slot, or
// before the first frame the host's working frame.
void SarnixConsole::beginPicture()
{
    vdp.frameBuffer = output[flipIndex != 0 ? 0 : 1];
}

const uint32_t* SarnixConsole::lastPicture() const
{
    return flipIndex < 0 ? frameBuffer : output[flipIndex];
}

void SarnixConsole::keepRowsFrom(int32_t line)
{
    if (line >= kFrameHeight) return;
    const size_t start = size_t(line) * kFrameWidth;
    std::memcpy(vdp.frameBuffer + start, lastPicture() + start, (kFramePixels - start) * sizeof(uint32_t));
}

// Every renderer writes at least the active width of its row.
void SarnixConsole::keepColumnsPastWidth(int32_t line)
{
    const int32_t width = vdp.activeWidth;
    if (width >= kFrameWidth) return;
    const size_t start = size_t(line) * kFrameWidth + size_t(width);
    std::memcpy(vdp.frameBuffer + start, lastPicture() + start, size_t(kFrameWidth - width) * sizeof(uint32_t));
}

void SarnixConsole::flip()
{
    // Must pick the same slot as beginPicture: -1 and 1 lead to 0, and 0 leads to 1. Otherwise the
    // slot shown would not be the one just drawn.
    flipIndex = flipIndex != 0 ? 0 : 1;
}

// runFrame does not call this. The PWM is added to the accumulators first because mixFrame turns
// them into output.
void SarnixConsole::endFrame()
{
    // A muted sound system never clears its accumulators, so the PWM must not
    // keep adding into them.
    if (!sound.muted) SuperMox::mixPwm(&mox, sound.accL, sound.accR);
    sound.mixFrame();
}

const uint32_t* SarnixConsole::getFrameBuffer() const
{
    return output[flipIndex < 0 ? 0 : flipIndex];
}

int64_t SarnixConsole::getCycleCount() const
{
    return int64_t{linesPerFrame} * frameCounter + vdp.currentLine;
}

void SarnixConsole::setInputs(const uint8_t* pad1Record, const uint8_t* pad2Record)
{
    setPad1(pad1Record);
    setPad2(pad2Record);
}

void SarnixConsole::setPad1(const uint8_t* record)
{
    pad1->setFromRecord(record);
}
void SarnixConsole::setPad2(const uint8_t* record)
{
    pad2->setFromRecord(record);
}

void SarnixConsole::setSixButton(bool sixButton)
{
    pad1->sixButton = sixButton;
    pad2->sixButton = sixButton;
}

// The mask drops bit 0 and everything above bit 4, so both bytes of a word reach the same register
// and the block repeats every 32 bytes: 0x03 and 0x23 both read pad 1.
uint8_t SarnixConsole::readIo(uint32_t offset)
{
    switch (offset & 0x1E)
    {
    case 0x00:
        return versionRegister;
    case 0x02:
        return pad1->read();
    case 0x04:
        return pad2->read();
    case 0x06:
        return 0x7F;
    case 0x08:
        return pad1->control;
    case 0x0A:
        return pad2->control;
    case 0x0E:
    case 0x14:
    case 0x1A:
        return 0xFF;
    default:
        return 0;
    }
}

void SarnixConsole::writeIo(uint32_t offset, uint8_t value)
{
    switch (offset & 0x1E)
    {
    case 0x02:
        pad1->write(value);
        break;
    case 0x04:
        pad2->write(value);
        break;
    case 0x08:
        pad1->control = value;
        break;
    case 0x0A:
        pad2->control = value;
        break;
    default:
        break;
    }
}

// The peek and poke methods use the same handlers that init gives the 68000, so they see the
// current memory map and trigger whatever a CPU access at that address would.
uint32_t SarnixConsole::peek8(uint32_t address)
{
    return Mem68kRead8(address);
}
uint32_t SarnixConsole::peek16(uint32_t address)
{
    return Mem68kRead16(address);
}
uint32_t SarnixConsole::peek32(uint32_t address)
{
    return Mem68kRead32(address);
}
void SarnixConsole::poke8(uint32_t address, uint32_t value)
{
    Mem68kWrite8(address, value);
}
void SarnixConsole::poke16(uint32_t address, uint32_t value)
{
    Mem68kWrite16(address, value);
}
void SarnixConsole::poke32(uint32_t address, uint32_t value)
{
    Mem68kWrite32(address, value);
}

// Patches the buffer handed to init in place. kVdpRomSize is the only bound tested, so that buffer
// must be at least that long.
void SarnixConsole::writeRomByte(uint32_t index, uint8_t value)
{
    if (rom != nullptr && index < kVdpRomSize) rom[index] = value;
}

uint8_t SarnixConsole::readRomByte(uint32_t index) const
{
    return (rom != nullptr && index < kVdpRomSize) ? rom[index] : 0;
}

int sarnixGetLineCycles(SarnixConsole* console)
{
    SarnixConsole* c = asConsole(console);
    const int32_t position = cM68k_GetCycles(&c->m68k) % c->m68kCyclesPerLine;
    // A C++ remainder keeps the sign of the dividend, so a count of -3 would give -3; it is
    // reported as the start of the line instead.
    return position < 0 ? 0 : position;
}

void sarnixFreeze68k(SarnixConsole* console, int cycles)
{
    cM68k_ConsumeCycles(&asConsole(console)->m68k, cycles);
}

void sarnixInterrupt68k(SarnixConsole* console, int level)
{
    cM68k_SetIrq(&asConsole(console)->m68k, level);
}
