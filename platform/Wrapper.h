#pragma once
/* The emulator's flat C interface. Every function forwards to the one global
 * host object; none takes a handle. Call EmuConfigure once, then EmuLoadGame,
 * then one frame function per displayed frame (pads before, picture after),
 * and EmuShutdown at the end. Booleans are returned as int (non-zero true). */
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Set-up and frames. */
    int EmuConfigure(void);
    int EmuLoadGame(const uint8_t* blob, int32_t length);
    /* A raw 68000 ROM image (68000 byte order, at most 4 MiB) loaded as
     * EmuLoadGame loads the blob packed from it, with the same checks but
     * without its compression: `region` as a blob header's (1 domestic NTSC,
     * 2 PAL, other overseas NTSC), `name` at most 47 bytes (null: the name in
     * the console's header). Its state files are those of that blob. */
    int EmuLoadRawGame(const uint8_t* rom, int32_t length, int32_t region, const char* name);
    void EmuSetSixButton(int sixButton);
    void EmuSetSoundEnabled(int enabled);
    /* 1 when the host has an audio output device the game's sound can play
     * on, 0 when sound stays off for the want of one. */
    int EmuAudioOutputAvailable(void);
    void EmuRunFrame(void);
    void EmuRunFrameWithPeriod(int32_t periodMicros);
    void EmuRunFrameUnpaced(void);
    /* The console's frame period in microseconds: 16666 for an NTSC
     * console (60 Hz), 20000 for a PAL one (50 Hz); 0 before a game is
     * loaded. Unpaced frames are the caller's to pace. */
    int32_t EmuGetFramePeriod(void);
    void EmuPause(void);
    void EmuResume(void);
    void EmuSetAudioActive(int active);
    void EmuShutdown(void);
    /* Why the cartridge does not run (the loader's reason for the last refused
     * EmuLoadGame, or the add-on's refusal of its header once the game starts
     * the add-on): copied NUL-terminated into `destination` (cut to
     * `capacity` - 1 bytes); the result is the reason's whole length, 0 when
     * there is none. */
    int32_t EmuGetRefusal(char* destination, int32_t capacity);

    /* Picture and pads. A pad record is 12 bytes, one per button (A, B, C, X, Y,
     * Z, Start, Mode, Up, Down, Left, Right), 1 when pressed. */
    void EmuCopyFrameRGB24(uint8_t* destination, int32_t pitchPixels);
    void EmuGetFirstPixelRGB(uint8_t* destination);
    /* The picture's rows the console draws, from the top: 224, or 240 in its
     * 240-line mode; the rest of the 240 stay undrawn. 0 before a game is loaded. */
    int32_t EmuGetVisibleLines(void);
    void EmuSetInputs(const uint8_t* pad1, const uint8_t* pad2);
    void EmuSetPad1(const uint8_t* pad);
    void EmuSetPad2(const uint8_t* pad);

    /* Console state: a 140,620-byte record, captured into or loaded from the
     * caller's buffer; state files (false with a logged reason when refused;
     * a file that is not a state file may be an older save scrambled with
     * `word`). */
    void EmuGetState(uint8_t* destination);
    void EmuSetState(const uint8_t* source);
    int EmuSaveStateFile(const char* path);
    int EmuLoadStateFile(const char* path, uint32_t word);
    /* Why the last EmuLoadStateFile or EmuSetState left the console as it was
     * (a file that is no state, a state of another game, ...), copied as
     * EmuGetRefusal copies; 0 when the last one loaded. */
    int32_t EmuGetStateRefusal(char* destination, int32_t capacity);
    /* Why the last EmuSaveStateFile wrote nothing, copied as EmuGetRefusal
     * copies (0 after one that wrote); `systemError` (may be null) gets the
     * system's error number behind it, 0 when the refusal was not the
     * system's (a folder at the path, no game loaded). */
    int32_t EmuGetSaveRefusal(char* destination, int32_t capacity, int32_t* systemError);
    /* The whole machine: the console state record, then for a game that
     * carries the Mox add-on the add-on's state, then the sound generators'
     * (the state files' add-on and sound parts, uncompressed). The size is 0
     * before a game is loaded; the copy returns the bytes written, 0 when
     * `capacity` is short of the size; a load checks the bytes whole (size,
     * game, add-on, sound) and refuses as EmuLoadStateFile does, leaving the
     * console as it was. A load without the sound's part (an earlier
     * version's) starts the waves from the record's registers. */
    int32_t EmuGetMachineStateSize(void);
    int32_t EmuGetMachineState(uint8_t* destination, int32_t capacity);
    int EmuSetMachineState(const uint8_t* source, int32_t length);

    /* Rewind: created with its capacity for the game loaded, captured after
     * each of its frames (raw pictures and states, nothing compressed) and
     * dropped by EmuShutdown; pictures popped newest first as RGB24, then the
     * oldest kept state restored. Without it no frame captures anything. */
    void EmuRewindCreate(int32_t capacity);
    void EmuRewindRestore(void);
    int EmuRewindPopFrame(uint8_t* destination, int32_t pitchPixels);

    /* LZ4 block compression for the front end's own data. */
    int EmuCompress(const char* source, char* destination, int sourceLength, int capacity);
    /* The capacity that EmuCompress always fits `sourceLength` bytes into. */
    int EmuCompressBound(int sourceLength);
    int EmuDecompress(const char* source, char* destination, int compressedLength, int capacity);

    /* Memory, through the 68000 memory map with its side effects. */
    uint8_t EmuRead8(uint32_t address);
    void EmuWrite8(uint32_t address, uint8_t value);
    uint32_t EmuReadMemory(uint32_t address, int word, int raw);
    void EmuWriteMemory(uint32_t address, uint32_t value, int word);
    /* The cartridge buffer as stored: index i holds the 68000's byte at i ^ 1. */
    void EmuWriteRomByte(uint32_t index, uint8_t value);
    uint8_t EmuReadRomByte(uint32_t index);
    /* Work RAM byte at 68000 address 0xFF0000 + index, without side effects. */
    uint8_t EmuReadWorkRam(uint32_t index);
    void EmuWriteWorkRam(uint32_t index, uint8_t value);

    /* Link play between two consoles (WrapperLink.cpp). Every function does
     * nothing, or returns 0, while no link manager exists. */
    typedef void (*EmuLinkCallback)(void* context, const char* text);
    int EmuLinkStartServer(const char* bindAddress, int32_t port);
    /* The server's IPv4 address in network byte order (as inet_pton stores it). */
    int EmuLinkStartClient(uint32_t address, int32_t port);
    int EmuLinkPollConnect(void);
    int EmuLinkServerHasPeer(void);
    int EmuLinkClientConnected(void);
    int EmuLinkReconnect(void);
    void EmuLinkAttachConsole(void);
    void EmuLinkSetIdleService(int on);
    void EmuLinkQuit(void);
    void EmuLinkDisconnect(void);
    void EmuLinkReopen(void);
    void EmuLinkStop(void);
    int EmuLinkIsActive(void);
    /* A callback fires only when both its function and its context are set. The
     * server-disconnected text is the bind address as an unsigned decimal. */
    void EmuLinkSetPausedCallback(void* context, EmuLinkCallback callback);
    void EmuLinkSetRunningCallback(void* context, EmuLinkCallback callback);
    void EmuLinkSetServerDisconnectedCallback(void* context, EmuLinkCallback callback);
    void EmuLinkSetClientDisconnectedCallback(void* context, EmuLinkCallback callback);
    void EmuLinkSetRefusedCallback(void* context, EmuLinkCallback callback);

#ifdef __cplusplus
}
#endif
