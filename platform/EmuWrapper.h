#pragma once
// The emulator's one host object: configuration, cartridge buffer, loader,
// sound output, console, working picture and sound buffer; it runs frames and
// paces them to the console's frame period.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RewindBuffer.h"
#include "platform/soundAL.h"
#include "sarnix/sarnix.h"
#include "utils/CLoader.h"

class ClientServerManager;

struct EmuConfig
{
    uint8_t pad1SixButton;
    uint8_t pad2SixButton;
    int32_t sampleRate;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t outputWidth;
    int32_t outputHeight;
    uint16_t frameRate;
    uint16_t padAbsentMask; // bit 0: pad 1 absent, bit 1: pad 2 absent
    uint8_t soundOutput;

    void SetDefaults();
    bool IsValid() const;
};

// The global configuration that EmuConfigure hands to the host.
EmuConfig& EmuGlobalConfig();

// Microseconds from the monotonic clock.
int64_t ClockMicros();

// Time source of the pacing; tests give a fake one.
struct EmuClock
{
    int64_t (*now)(void* context) = nullptr;
    void (*sleep)(void* context, int micros) = nullptr;
    void* context = nullptr;
};

class EmuWrapper
{
public:
    static constexpr uint32_t kCartridgeBufferSize = 4u * 1024 * 1024;

    EmuWrapper();
    ~EmuWrapper();
    EmuWrapper(const EmuWrapper&) = delete;
    EmuWrapper& operator=(const EmuWrapper&) = delete;

    int Configure(EmuConfig* config);
    int EmuInit(const uint8_t* blob, int32_t length);
    // A raw ROM image (68000 byte order), started as the blob packed from it
    // would start (CLoader's loadRawGame), after the same checks.
    int EmuInitRaw(const uint8_t* rom, int32_t length, int32_t region, const char* name);
    void RunFrame();
    void RunFrameWithPeriod(int32_t periodMicros);
    void RunFrameUnpaced();
    void Pause();
    void Resume();
    // Before a game has made the console there are no pads, chips or memory
    // to reach: the calls below that need them do nothing (reads give 0).
    bool HasConsole() const { return console_.initialised; }
    void SetSixButton(bool sixButton)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (HasConsole()) console_.setSixButton(sixButton);
    }
    void SetSoundEnabled(bool enabled) { soundOutput_ = enabled; }
    // While link play runs, the first record goes to the link manager instead.
    void SetInputs(const uint8_t* pad1, const uint8_t* pad2);
    void SetPad1(const uint8_t* pad)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (HasConsole()) console_.setPad1(pad);
    }
    void SetPad2(const uint8_t* pad)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (HasConsole()) console_.setPad2(pad);
    }
    const uint32_t* GetFrameBuffer() const { return console_.getFrameBuffer(); }
    void CopyFrameRGB24(uint8_t* destination, int32_t pitchPixels) const;
    // The rows of the frame the console draws, from its top: 224, or 240 in its 240-line mode.
    int32_t VisibleLines() const;
    void SetAudioActive(bool active) { sound_.SetActive(active ? 1 : 0); }
    void Shutdown();

    uint8_t ReadByte(uint32_t address)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return HasConsole() ? static_cast<uint8_t>(console_.peek8(address)) : 0;
    }
    void WriteByte(uint32_t address, uint8_t value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (HasConsole()) console_.poke8(address, value);
    }
    uint32_t ReadMemory(uint32_t address, bool word);
    void WriteMemory(uint32_t address, uint32_t value, bool word);
    void WriteRomByte(uint32_t index, uint8_t value) { console_.writeRomByte(index, value); }
    uint8_t ReadRomByte(uint32_t index) const { return console_.readRomByte(index); }
    uint8_t ReadWorkRam(uint32_t index) const;
    void WriteWorkRam(uint32_t index, uint8_t value);

    // Console state and state files (EmuWrapperState.cpp). Before a game is
    // loaded there is nothing to capture or load: loads and saves fail. A
    // record or file that names another game is refused and leaves the
    // console as it was; StateRefusal tells why the last load was refused
    // (empty after a load that succeeded).
    const uint8_t* GetState();
    void SetState(const uint8_t* state);
    bool SaveStateFile(const char* path);
    bool LoadStateFile(const char* path, uint32_t word);
    // The whole machine (SarnixConsole::getMachineState: the record, then the
    // add-on's block for a game that carries it, then the sound's block);
    // empty before a game is loaded. Loading checks it whole first, as state
    // files are.
    std::vector<uint8_t> GetMachineState();
    size_t MachineStateSize();
    bool SetMachineState(const uint8_t* state, size_t size);
    const std::string& StateRefusal() const { return stateRefusal_; }
    // Why the last SaveStateFile failed (empty after one that wrote) and the
    // system's error number behind it (0: not the system's refusal).
    const std::string& SaveRefusal() const { return saveRefusal_; }
    int SaveErrno() const { return saveErrno_; }
    // The rewind buffer captures after every console frame from now until
    // Shutdown, which drops it; while none exists nothing is captured. A
    // second call while one exists changes nothing.
    void CreateRewind(int32_t capacity);
    void RewindRestore();
    // The newest rewind picture (see RewindBuffer::PopFrameRGB24); false when none is kept.
    bool PopRewindFrame(uint8_t* destination, int32_t pitchPixels);
    RewindBuffer* GetRewind() { return rewind_.get(); }

    // Link play (EmuWrapperLink.cpp); the link manager exists only while it runs.
    bool StartLinkServer(const char* address, int32_t port);
    // The server's IPv4 address in network byte order.
    bool StartLinkClient(uint32_t address, int32_t port);
    void AttachLinkConsole();
    void StopLink();
    ClientServerManager* GetLinkManager() { return linkManager_.get(); }

    void SetClock(const EmuClock& clock) { clock_ = clock; }
    // Headless use (tools, tests): later loads open no audio device.
    void DisableAudioDevice() { audioDeviceAllowed_ = false; }
    SarnixConsole& Console() { return console_; }
    const CLoader& Loader() const { return loader_; }
    CLoader& Loader() { return loader_; }
    const int16_t* SoundFrame() const { return soundFrame_.get(); }
    int32_t SamplesPerFrame() const { return samplesPerFrame_; }
    int32_t SampleRate() const { return sampleRate_; }
    int32_t FrameRate() const { return frameRate_; }
    int32_t CurrentPeriod() const { return currentPeriod_; }
    // The console's own period (NTSC's or PAL's); 0 before a game is loaded.
    int32_t FramePeriod() const { return console_.initialised ? normalPeriod_ : 0; }
    int32_t Carry() const { return carry_; }
    bool Paused() const { return paused_.load(); }
    // Why the cartridge does not run: the loader's reason for the last refused
    // load or, once the game has released the add-on's processors, the
    // reason its boot programs refuse the add-on's header; empty otherwise.
    std::string Refusal() const;

private:
    // Runs the image the loader has just put into `cartridge` (`length`
    // bytes); `addOnGame` is the check's answer (MadeForAddOn), the one every
    // state of the game follows.
    int StartCartridge(std::unique_ptr<uint8_t[]> cartridge, uint32_t length, bool addOnGame);
    // Logs and keeps the reason; 0.
    int RefuseCartridge(const std::string& reason);
    void RunConsoleFrame();
    // The add-on's header is judged once, when the game first releases the add-on's processors.
    void CheckAddOnStart();
    void SetRefusal(const std::string& reason);
    // Logs and keeps why a state was not loaded; false.
    bool RefuseState(const std::string& reason);
    // One link-play frame: zero or one console frame, paced by the link.
    void RunLinkFrame();
    // Frame rate and periods of NTSC or PAL; pacing starts afresh.
    void UseStandard(bool pal);
    void Pace(int64_t start, int32_t period);
    int64_t Now() { return clock_.now(clock_.context); }

    int32_t regionCode_ = kRegionOverseas;
    std::string gameName_;
    std::unique_ptr<uint8_t[]> cartridge_;
    SoundAL sound_;
    EmuConfig* config_ = nullptr;
    CLoader loader_;
    uint32_t lastSoundedFrame_ = 0;
    SarnixConsole console_;
    std::unique_ptr<RewindBuffer> rewind_;
    std::unique_ptr<uint32_t[]> workingFrame_;
    std::unique_ptr<int16_t[]> soundFrame_;
    int32_t sampleRate_ = 0;
    int32_t samplesPerFrame_ = 0;
    int32_t bytesPerFrame_ = 0;
    int32_t frameRate_ = 60;
    std::unique_ptr<uint8_t[]> stateBuffer_;
    // Set by the main thread while a runner thread runs frames.
    std::atomic<bool> soundOutput_{false};
    int32_t currentPeriod_ = 0;
    int32_t normalPeriod_ = 0;
    int32_t fasterPeriod_ = 0;
    int32_t fastestPeriod_ = 0;
    int32_t carry_ = 0;
    // Serialises the console between a runner thread's frames and the main
    // thread's picture copies, rewind steps, pads and memory access.
    mutable std::mutex mutex_;
    std::atomic<bool> paused_{false};
    EmuClock clock_;
    bool audioDeviceAllowed_ = true;
    std::unique_ptr<ClientServerManager> linkManager_;
    uint32_t romLength_ = 0;
    bool addOnChecked_ = false;
    // Written by the thread that runs frames, read by the main thread.
    std::atomic<bool> refused_{false};
    mutable std::mutex refusalMutex_;
    std::string refusal_;
    std::string stateRefusal_;
    std::string saveRefusal_;
    int saveErrno_ = 0;
};

// The process's one host object.
EmuWrapper& EmuHost();
