/*
 * Loads a cartridge into the console, runs its frames and paces them to the television standard.
 * EmuInit and EmuInitRaw check the image and hand it to StartCartridge, which sizes the sound for
 * the region and starts the console on buffers this object owns; Configure must come first. Each
 * RunFrame then steps the link or the console under mutex_ and sleeps out the period in Pace after
 * releasing it. Refused loads leave their reason in refusal_, which has a mutex of its own.
 */
#include "platform/EmuWrapper.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ClientServerManager.h"
#include "sarnix/EmuAssert.h"
#include "utils/CartridgeHeader.h"

namespace
{

constexpr const char* kSource = "platform/Wrapper";

// Periods are in microseconds. For NTSC, 16666 is 60 frames a second, 16129 is 62 and 14285 is 70;
// for PAL, 20000 is 50, 19230 is 52 and 16666 is 60.
struct Periods
{
    int32_t frameRate, normal, faster, fastest;
};
constexpr Periods kNtscPeriods = {60, 16666, 16129, 14285};
constexpr Periods kPalPeriods = {50, 20000, 19230, 16666};

// A frame that leaves less than this of its period does not sleep.
constexpr int64_t kMinSleepMicros = 101;
// Sleeping in short steps and reading the clock after each keeps an overlong usleep from adding
// up.
constexpr int kSleepStepMicros = 100;
// The sleep loop stops this early; the carry makes up for it next frame.
constexpr int64_t kWakeEarlyMicros = 1000;

int64_t systemNow(void*)
{
    return ClockMicros();
}
void systemSleep(void*, int micros)
{
    usleep(static_cast<useconds_t>(micros));
}

// Any header region other than 1 or 2 counts as overseas.
int32_t regionCodeFromHeader(int32_t headerRegion)
{
    switch (headerRegion)
    {
    case 2:
        return kRegionPal;
    case 1:
        return kRegionDomestic;
    default:
        return kRegionOverseas;
    }
}

} // namespace

void EmuConfig::SetDefaults()
{
    pad1SixButton = 1;
    pad2SixButton = 1;
    sampleRate = 44100;
    screenWidth = 640;
    screenHeight = 480;
    outputWidth = 640;
    outputHeight = 480;
    frameRate = 60;
    padAbsentMask = 0;
    soundOutput = 1;
}

// The pad and sound fields are not checked. One value out of range makes the whole configuration
// invalid.
bool EmuConfig::IsValid() const
{
    auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    return in(sampleRate, 11025, 48000) && in(screenWidth, 320, 3200) && in(screenHeight, 240, 2400) &&
           in(outputWidth, 320, 3200) && in(outputHeight, 200, 2400) && in(frameRate, 50, 120);
}

EmuConfig& EmuGlobalConfig()
{
    static EmuConfig config = []
    {
        EmuConfig c{};
        c.SetDefaults();
        return c;
    }();
    return config;
}

int64_t ClockMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The nanoseconds are truncated: 2 s and 500000999 ns give 2500000.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

EmuWrapper::EmuWrapper()
{
    clock_.now = systemNow;
    clock_.sleep = systemSleep;
}

// Defined here because linkManager_ needs the complete ClientServerManager to delete it. That
// member is declared after console_ and so destroyed before it, which ends the link's worker while
// the console still exists.
EmuWrapper::~EmuWrapper()
{
    sound_.Shutdown();
}

// Keeps the pointer, so the configuration must outlive this object, and StartCartridge reads it
// again at each load. An invalid one is overwritten with the defaults in the caller's own object.
int EmuWrapper::Configure(EmuConfig* config)
{
    config_ = config;
    if (!config_->IsValid()) config_->SetDefaults();
    cartridge_ = std::make_unique<uint8_t[]>(kCartridgeBufferSize);
    UseStandard(false);
    return 1;
}

// StartCartridge calls this for each game, so a new game starts unpaused, at the normal period and
// with no lateness carried over.
void EmuWrapper::UseStandard(bool pal)
{
    const Periods& p = pal ? kPalPeriods : kNtscPeriods;
    frameRate_ = p.frameRate;
    normalPeriod_ = p.normal;
    fasterPeriod_ = p.faster;
    fastestPeriod_ = p.fastest;
    currentPeriod_ = normalPeriod_;
    carry_ = 0;
    paused_ = false;
}

int EmuWrapper::EmuInit(const uint8_t* blob, int32_t length)
{
    EMU_ASSERT(config_ != nullptr && blob != nullptr, kSource, "config != NULL && data != NULL");
    if (length <= 0) return RefuseCartridge("the blob is empty");
    // Expand into a fresh buffer, so that a refused blob leaves the game that
    // is loaded running.
    auto cartridge = std::make_unique<uint8_t[]>(kCartridgeBufferSize);
    const uint32_t expanded = loadGame(&loader_, blob, static_cast<uint32_t>(length), cartridge.get(), kCartridgeBufferSize, 1, 1);
    if (expanded == 0)
    {
        SetRefusal(loader_.GetLastError());
        return 0;
    }
    // The same check of the image as every program makes of a person's cartridge.
    std::vector<uint8_t> image(expanded);
    // The buffer holds 16-bit words in host order, so each pair of bytes is swapped: image byte 0
    // comes from index 1, byte 1 from index 0. The checks need 68000 order.
    for (uint32_t i = 0; i < expanded; ++i) image[i] = cartridge[i ^ 1];
    if (std::string reason; !CheckCartridgeImage(image.data(), image.size(), reason)) return RefuseCartridge(reason);
    return StartCartridge(std::move(cartridge), expanded, MadeForAddOn(image.data(), image.size()));
}

int EmuWrapper::EmuInitRaw(const uint8_t* rom, int32_t length, int32_t region, const char* name)
{
    EMU_ASSERT(config_ != nullptr && rom != nullptr, kSource, "config != NULL && data != NULL");
    if (length <= 0) return RefuseCartridge("the ROM image is empty");
    // Checked where it lies, before anything is copied: the image is already in 68000 byte order.
    if (std::string reason; !CheckCartridgeImage(rom, static_cast<size_t>(length), reason)) return RefuseCartridge(reason);
    const bool addOnGame = MadeForAddOn(rom, static_cast<size_t>(length));
    auto cartridge = std::make_unique<uint8_t[]>(kCartridgeBufferSize);
    // The new buffer replaces cartridge_ only in StartCartridge, so a failure here leaves the
    // loaded game's buffer untouched.
    const uint32_t loaded = loadRawGame(&loader_, rom, static_cast<uint32_t>(length), cartridge.get(), kCartridgeBufferSize, region, name);
    if (loaded == 0)
    {
        SetRefusal(loader_.GetLastError());
        return 0;
    }
    return StartCartridge(std::move(cartridge), loaded, addOnGame);
}

int EmuWrapper::RefuseCartridge(const std::string& reason)
{
    if (!loader_.IsQuiet()) std::fprintf(stderr, "EmuWrapper: cartridge refused: %s\n", reason.c_str());
    SetRefusal(reason);
    return 0;
}

int EmuWrapper::StartCartridge(std::unique_ptr<uint8_t[]> cartridge, uint32_t length, bool addOnGame)
{
    SetRefusal("");
    // Frees the previous game's image, so all checks that may refuse the new one have to come
    // before this.
    cartridge_ = std::move(cartridge);
    romLength_ = length;
    addOnChecked_ = false;
    regionCode_ = regionCodeFromHeader(loader_.GetRegion());
    gameName_ = loader_.GetGameName();

    // Must precede the sound sizes, which divide by the frame rate it sets.
    UseStandard(regionCode_ == kRegionPal);

    sampleRate_ = config_->sampleRate;
    // 44100 Hz gives 735 samples (2940 bytes) a frame at 60 frames a second and 882 (3528 bytes)
    // at 50. A remainder is dropped: 11025 at 50 gives 220.
    samplesPerFrame_ = sampleRate_ / frameRate_;
    bytesPerFrame_ = 4 * samplesPerFrame_;
    soundFrame_ = std::make_unique<int16_t[]>(static_cast<size_t>(bytesPerFrame_)); // twice the bytes
    if (audioDeviceAllowed_) sound_.Init(bytesPerFrame_, sampleRate_, frameRate_);

    // Allocated once and reused by later games, but blanked each time so that the last game's
    // picture does not show.
    if (!workingFrame_) workingFrame_ = std::make_unique<uint32_t[]>(kFramePixels + 1);
    std::fill_n(workingFrame_.get(), kFramePixels + 1, 0u);

    ConsoleInitParams params;
    params.rom = cartridge_.get();
    params.sampleRate = sampleRate_;
    params.frameBuffer = workingFrame_.get();
    params.soundBuffer = soundFrame_.get();
    params.soundFlag = config_->soundOutput != 0;
    soundOutput_ = params.soundFlag;
    params.pad1SixButton = config_->pad1SixButton != 0;
    params.pad2SixButton = config_->pad2SixButton != 0;
    // A set bit means absent: a mask of 2 leaves pad 1 present and pad 2 missing.
    params.pad1Present = (config_->padAbsentMask & 1) == 0;
    params.pad2Present = (config_->padAbsentMask & 2) == 0;
    params.regionCode = regionCode_;
    params.gameName = gameName_.c_str();
    params.gameIdentity = loader_.GetGameIdentity();
    params.addOnGame = addOnGame;
    if (!console_.init(&params)) return 0;
    lastSoundedFrame_ = console_.frameCounter;
    // Pictures and states of the previous game must not be wound back into this one.
    if (rewind_) rewind_->Clear();
    return 1;
}

// Takes no lock; RunFrame and RunFrameWithPeriod hold mutex_ around it. The rewind capture comes
// after endFrame, so it gets the finished frame.
void EmuWrapper::RunConsoleFrame()
{
    if (!HasConsole()) return;
    console_.runFrame();
    console_.endFrame();
    if (rewind_) rewind_->Capture(console_.getFrameBuffer());
    if (soundOutput_) sound_.QueueBuffer(soundFrame_.get());
    CheckAddOnStart();
}

void EmuWrapper::CheckAddOnStart()
{
    if (addOnChecked_ || !console_.mox.resetDone) return;
    // Set before the check, so a refusal is logged once and not every frame; StartCartridge clears
    // it for the next game. A refusal is only recorded here, and frames go on running.
    addOnChecked_ = true;
    // The headers in 68000 byte order (the buffer holds 16-bit words in host order).
    uint8_t head[kAddOnHeaderEnd];
    for (uint32_t i = 0; i < kAddOnHeaderEnd; ++i) head[i] = cartridge_[i ^ 1];
    std::string reason;
    // A cartridge shorter than the headers is checked with its real length, not with the size of
    // the copy.
    if (!CheckAddOnHeader(head, romLength_ < kAddOnHeaderEnd ? romLength_ : kAddOnHeaderEnd, reason))
    {
        if (!loader_.IsQuiet()) std::fprintf(stderr, "EmuWrapper: the add-on refused the cartridge: %s\n", reason.c_str());
        SetRefusal("the add-on refused the cartridge: " + reason);
    }
}

void EmuWrapper::SetRefusal(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(refusalMutex_);
    refusal_ = reason;
    // Lets Refusal return at once, without the mutex, while there is no reason to report. An empty
    // reason clears the refusal.
    refused_ = !reason.empty();
}

std::string EmuWrapper::Refusal() const
{
    if (!refused_) return {};
    std::lock_guard<std::mutex> lock(refusalMutex_);
    return refusal_;
}

void EmuWrapper::RunFrame()
{
    // Taken before the lock, so time spent waiting for another thread counts as part of the frame.
    const int64_t start = Now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (linkManager_)
            RunLinkFrame();
        else if (!paused_)
            RunConsoleFrame();
    }
    // Paces after the lock is released, so other threads can reach the console during the sleep. A
    // paused game sleeps too, which keeps the caller's loop from spinning.
    Pace(start, currentPeriod_);
}

// Unlike RunFrame, runs the console even while paused_ is set.
void EmuWrapper::RunFrameWithPeriod(int32_t periodMicros)
{
    const int64_t start = Now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (linkManager_)
            RunLinkFrame();
        else
            RunConsoleFrame();
    }
    Pace(start, periodMicros);
}

// Neither locks nor looks at the link or the pause flag; the caller must keep other threads off
// the console.
void EmuWrapper::RunFrameUnpaced()
{
    RunConsoleFrame();
}

// carry_ is how late the last frame ended, negative if early. With a period of 16666, 4000 elapsed
// and no carry, 12666 remain; if the loop ends after 11700, the carry is -966 and the next frame
// waits that much longer. With 20000 elapsed the carry is 3334, and after a stall of 500000 it is
// capped at 16666.
void EmuWrapper::Pace(int64_t start, int32_t period)
{
    const int64_t elapsed = Now() - start;
    const int64_t remaining = int64_t{period} - (elapsed + carry_);
    if (remaining >= kMinSleepMicros)
    {
        const int64_t s = Now();
        while (Now() - s + kWakeEarlyMicros < remaining)
            clock_.sleep(clock_.context, kSleepStepMicros);
        carry_ = static_cast<int32_t>(Now() - s) - static_cast<int32_t>(remaining);
    }
    else
    {
        // Late (or nearly due): carry the lateness, but at most one period, so
        // that a long stall is not followed by a long burst of unpaced frames.
        carry_ = static_cast<int32_t>(std::min<int64_t>(-remaining, period));
    }
}

// The pitch is in pixels, and the destination needs room for kFrameHeight rows of it at 3 bytes
// each, however many lines are visible.
void EmuWrapper::CopyFrameRGB24(uint8_t* destination, int32_t pitchPixels) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t* frame = console_.getFrameBuffer();
    // A line offset of 40 starts the picture at column 32; offsets up to 8 start at 0. Columns to
    // the left are not written, and the width is cut so that no row runs past the pitch.
    const int32_t startColumn = std::max(0, console_.vdp.lineOffset - 8);
    const int32_t count = std::min<int32_t>(kFrameWidth, pitchPixels - startColumn);
    if (destination == nullptr || count <= 0) return;
    for (int row = 0; row < kFrameHeight; ++row)
    {
        const uint32_t* src = frame + row * kFrameWidth;
        uint8_t* dst = destination + (static_cast<int64_t>(row) * pitchPixels + startColumn) * 3;
        for (int x = 0; x < count; ++x)
        {
            // Red lies in bits 16 to 23, so 0x112233 is stored as the bytes 11, 22, 33.
            dst[3 * x] = static_cast<uint8_t>(src[x] >> 16);
            dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
            dst[3 * x + 2] = static_cast<uint8_t>(src[x]);
        }
    }
}

int32_t EmuWrapper::VisibleLines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return console_.vdp.visibleLines;
}

void EmuWrapper::Shutdown()
{
    {
        // The game that could rewind has ended: a next one captures only when
        // it asks for a buffer again (link and online play never do).
        std::lock_guard<std::mutex> lock(mutex_);
        rewind_.reset();
    }
    sound_.Shutdown();
    StopLink();
}

uint32_t EmuWrapper::ReadMemory(uint32_t address, bool word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HasConsole()) return 0;
    // word selects 16 bits; false reads 32.
    return word ? console_.peek16(address) : console_.peek32(address);
}

void EmuWrapper::WriteMemory(uint32_t address, uint32_t value, bool word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!HasConsole()) return;
    if (word)
    {
        // The upper half is dropped: 0x12345678 writes 0x5678.
        console_.poke16(address, value & 0xFFFF);
    }
    else
    {
        console_.poke32(address, value);
    }
}

uint8_t EmuWrapper::ReadWorkRam(uint32_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Work RAM is also kept as host-order words, so byte 0 lies at index 1. Reads past the end
    // give 0, and writes there are ignored.
    return index < kWorkRamSize ? console_.ram[index ^ 1] : 0;
}

void EmuWrapper::WriteWorkRam(uint32_t index, uint8_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < kWorkRamSize) console_.ram[index ^ 1] = value;
}

EmuWrapper& EmuHost()
{
    static EmuWrapper host;
    return host;
}
