#pragma once
// The emulated console as one record: it owns the 68000, the video display
// processor, work RAM and Z80 RAM, the two pads, the save chip and the sound
// system, and drives them through one video frame at a time, line by line.
// One console per process: the VDP, the memory maps and the Z80 keep
// module-level state.
#include <cstdint>
#include <memory>
#include <string>

#include "sarnix/bus/eeprom.h"
#include "sarnix/cpu/cM68k.h"
#include "sarnix/sarnixMox.h"
#include "sarnix/sarnixState.h"
#include "sarnix/sound/Soundsystem.h"
#include "sarnix/video/vdp.h"

struct PadState;

// Version register bits 7 (overseas) and 6 (PAL).
inline constexpr int32_t kRegionDomestic = 0x00;
inline constexpr int32_t kRegionOverseas = 0x80;
inline constexpr int32_t kRegionPal = 0xC0;

inline constexpr int kWorkRamSize = 0x10000;
inline constexpr int kZ80RamSize = 0x2000;
inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 240;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;

// What the host hands the console at initialisation.
struct ConsoleInitParams
{
    void (*backupChangedCallback)(int) = nullptr;
    void (*frameSizeCallback)(int width, int height) = nullptr;
    int32_t regionCode = kRegionOverseas;
    // 0 none, 1 battery-backed RAM, 2-4 serial EEPROM kinds 0-2, 5 not mapped.
    int32_t saveChipType = 0;
    const char* gameName = nullptr;
    // The cartridge is made for the add-on (MadeForAddOn, utils/CartridgeHeader.h:
    // its header names it, or it is laid out for it); SarnixConsole::addOnGame.
    bool addOnGame = false;
    // The game's identity, written into every state record (sarnixState.h); 0 names none.
    uint32_t gameIdentity = 0;
    uint8_t* backupMemory = nullptr;
    int32_t backupStart = 0;
    int32_t backupEnd = 0;
    int32_t romEnd = 0;
    uint8_t* rom = nullptr;          // 4 MiB, 16-bit words in host order; required
    uint32_t* frameBuffer = nullptr; // what the first frame leaves unrendered, kFramePixels; required
    int16_t* soundBuffer = nullptr;  // one frame of interleaved stereo; required
    int32_t sampleRate = 44100;
    bool soundFlag = true;
    bool pad1SixButton = false;
    bool pad2SixButton = false;
    bool pad1Present = true;
    bool pad2Present = true;
};

// Backup memory and save chip as seen through the cartridge area.
struct BackupMemory
{
    uint8_t* mem = nullptr;
    int32_t start = 0;
    int32_t end = 0;
    int32_t type = 0;
    bool overlap = false; // starts below ROM end: visible only while enabled
    bool written = false; // set by writes, reported once per frame
};

// 68000 and Z80 cycles each part of a line gets (see computeSegments).
struct LineSegments
{
    int32_t a, b, c, d, e;      // 68000
    int32_t a2, b2, c2, d2, e2; // Z80
};

struct SarnixConsole
{
    SarnixConsole();
    ~SarnixConsole();
    SarnixConsole(const SarnixConsole&) = delete;
    SarnixConsole& operator=(const SarnixConsole&) = delete;

    int init(const ConsoleInitParams* params);
    void reset();
    void runFrame();
    void runFrameMox();
    void endFrame();
    void enterMoxMode();
    void leaveMoxMode();

    // The console state record (consolestate::kRecordSize bytes, sarnixState.cpp);
    // only after a successful init.
    // Loading resets first and masks every field into range, so any record,
    // however hostile, loads and runs; the add-on and the save chip are not in it.
    void getState(uint8_t* state);
    void setState(const uint8_t* state);
    // The older big-endian save image (consolestate::kOldSaveSize bytes).
    void setStateWithOldSaveType(const uint8_t* oldSaveData);
    // The sound generators' block (soundstate::kBlockSize bytes,
    // sarnixSoundState.cpp): the waves' phases the record does not hold.
    // Loaded after the record (the caller checks it, soundstate::CheckBlock).
    void getSoundState(uint8_t* block);
    void setSoundState(const uint8_t* block);

    // The whole machine (sarnixMoxState.cpp): the record, and for a game
    // that carries the add-on (made for it, or having switched it on) the
    // add-on's block (moxstate::kBlockSize bytes) beside it.
    bool carriesAddOn() const { return addOnGame || moxMode; }
    // `sealed`: with the block's checksum, for states that leave this
    // console (files, link play, the front end); rewind's own, kept in
    // memory and never checked, go without it.
    void getMoxState(uint8_t* block, bool sealed = true);
    // Loads the record and, when `moxBlock` is not null, the add-on's block
    // (checked by the caller, moxstate::CheckBlock; its fields are held to
    // their ranges here). Without a block the add-on stays as reset and off.
    // A sound block (checked by the caller) puts the waves where they stood;
    // without one they start from the record's registers.
    void setMachineState(const uint8_t* record, const uint8_t* moxBlock, const uint8_t* soundBlock = nullptr);
    // Whether a state with (or without) the add-on's block belongs on this
    // console: the add-on's part only into a game that carries the add-on,
    // and never a state without it into a game made for the add-on. False
    // with a clause a person can be shown.
    bool takesMachineState(bool withAddOn, std::string& reason) const;
    // The whole machine as one run of bytes, for rewind, link play and the
    // front end: the record, then the add-on's block when the game carries
    // it, then the sound generators' block, so that a game moved or wound
    // back sounds as it went on the first time.
    size_t machineStateSize() const;
    void getMachineState(uint8_t* out, bool sealed = true);
    // Where the parts of `size` bytes of a whole machine lie (null: not
    // there; states of earlier versions have no sound block); false when no
    // whole machine has that size.
    struct MachineStateParts
    {
        const uint8_t* record = nullptr;
        const uint8_t* moxBlock = nullptr;
        const uint8_t* soundBlock = nullptr;
    };
    static bool machineStateParts(const uint8_t* data, size_t size, MachineStateParts& parts);
    // Checks such bytes whole (size, game, the add-on's and the sound's
    // blocks) and only then loads them; false with the reason, the console
    // as it was.
    bool loadMachineState(const uint8_t* data, size_t size, std::string& reason);

    void setInputs(const uint8_t* pad1Record, const uint8_t* pad2Record);
    void setPad1(const uint8_t* record);
    void setPad2(const uint8_t* record);
    void setSixButton(bool sixButton);

    void runZ80Slice(int masterClocks);
    // Busy-wait skipping of the 68000 and both SH-2s, on by default; off, every
    // loop is interpreted pass by pass (the reference the skip must equal).
    void setBusyWaitSkip(bool on);
    // The SH-2s' auto-request DMA moved in blocks by the bus, on by default;
    // off, unit by unit through the handlers (the reference).
    void setDmaBlockMoves(bool on);
    // The Z80's own RAM read and written directly by the interpreter, on by
    // default; off, every access through the bus's callbacks (the reference).
    void setZ80RamDirect(bool on);
    int64_t getCycleCount() const;
    uint8_t readIo(uint32_t offset);
    void writeIo(uint32_t offset, uint8_t value);

    uint32_t peek8(uint32_t address);
    uint32_t peek16(uint32_t address);
    uint32_t peek32(uint32_t address);
    void poke8(uint32_t address, uint32_t value);
    void poke16(uint32_t address, uint32_t value);
    void poke32(uint32_t address, uint32_t value);
    void writeRomByte(uint32_t index, uint8_t value);
    uint8_t readRomByte(uint32_t index) const;

    // The last finished frame (slot 0 before the first one).
    const uint32_t* getFrameBuffer() const;

    static LineSegments computeSegments(int32_t cyclesPerLine, bool fortyColumns);

    // Fields in the console record's order.
    Soundsystem sound;
    Eeprom eeprom{};
    BackupMemory bram;
    SuperMox mox{};
    // Set once the 68000 enables the add-on: every frame then runs runFrameMox.
    bool moxMode = false;
    M68kCpu m68k{};
    Vdp vdp{};
    std::unique_ptr<PadState> pad1;
    std::unique_ptr<PadState> pad2;
    void (*frameSizeCallback)(int, int) = nullptr;
    void (*backupChangedCallback)(int) = nullptr;
    uint8_t* rom = nullptr;
    // Work RAM then, at once, Z80 RAM: one block, saved as such.
    alignas(4) uint8_t ram[kWorkRamSize + kZ80RamSize]{};
    uint32_t* frameBuffer = nullptr;
    int16_t* soundBuffer = nullptr;
    int64_t totalM68kCycles = 0;
    uint32_t frameCounter = 0;
    int32_t masterClock = 0;
    int32_t m68kCyclesPerLine = 0;
    int32_t z80CyclesPerLine = 0;
    int32_t z80CyclesPerFrame = 0;
    int32_t z80CyclesThisFrame = 0;
    int32_t linesPerFrame = 0;
    LineSegments seg{};
    int32_t sampleRate = 0;
    uint8_t versionRegister = 0;
    bool ntsc = true;
    bool initialised = false;
    bool soundFlag = false;
    bool z80RamDirect = true;
    int32_t flipIndex = -1;
    uint32_t output[2][kFramePixels + 1]{};
    std::string gameName;
    // Written into the last four bytes of every state record (sarnixState.h).
    uint32_t gameIdentity = 0;
    // The cartridge is made for the add-on (ConsoleInitParams::addOnGame):
    // its whole state always includes the add-on's block, from its first
    // frame on.
    bool addOnGame = false;

private:
    void runZ80(int32_t cycles);
    void runMoxSlices(int count);
    void runMoxTail();
    void raiseVBlankInterrupts();
    void beginPicture();
    const uint32_t* lastPicture() const;
    void keepRowsFrom(int32_t line);
    void keepColumnsPastWidth(int32_t line);
    void flip();
};

// Called back by the VDP with the console as context.
int sarnixGetLineCycles(SarnixConsole* console);
void sarnixFreeze68k(SarnixConsole* console, int cycles);
void sarnixInterrupt68k(SarnixConsole* console, int level);
