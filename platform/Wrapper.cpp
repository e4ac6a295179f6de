/*
 * Exposes the emulator as plain C functions, nearly all of which forward to the object EmuHost()
 * returns and keep no state here. Flags cross the boundary as int, where any non-zero value means
 * true, and bool results come back as 1 or 0. Refusal texts leave through CopyReason, which copies
 * into the caller's buffer, so no C++ string crosses. The compression calls go straight to LZ4 and
 * the audio device query to SoundAL, without touching the host.
 */
#include "platform/Wrapper.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <lz4.h>

#include "platform/EmuWrapper.h"
#include "sarnix/EmuAssert.h"

namespace
{
// Copied NUL-terminated, cut to `capacity` - 1 bytes; the reason's whole length.
int32_t CopyReason(const std::string& reason, char* destination, int32_t capacity)
{
    // A null destination or a capacity of 0 copies nothing but still gets the length, so a caller
    // can ask for the size first and then pass length + 1. With a 10-byte reason and capacity 8, 7
    // bytes and the NUL are written and 10 is returned: a result not below the capacity means the
    // text was cut.
    if (destination != nullptr && capacity > 0)
    {
        const size_t n = std::min(reason.size(), static_cast<size_t>(capacity - 1));
        std::memcpy(destination, reason.data(), n);
        destination[n] = '\0';
    }
    return static_cast<int32_t>(reason.size());
}
} // namespace

extern "C"
{

    int EmuConfigure(void)
    {
        return EmuHost().Configure(&EmuGlobalConfig());
    }
    int EmuLoadGame(const uint8_t* blob, int32_t length)
    {
        return EmuHost().EmuInit(blob, length);
    }
    int EmuLoadRawGame(const uint8_t* rom, int32_t length, int32_t region, const char* name)
    {
        return EmuHost().EmuInitRaw(rom, length, region, name);
    }
    void EmuSetSixButton(int sixButton)
    {
        EmuHost().SetSixButton(sixButton != 0);
    }
    void EmuSetSoundEnabled(int enabled)
    {
        EmuHost().SetSoundEnabled(enabled != 0);
    }
    int EmuAudioOutputAvailable(void)
    {
        return SoundAL::OutputDeviceAvailable() ? 1 : 0;
    }
    void EmuRunFrame(void)
    {
        EmuHost().RunFrame();
    }
    void EmuRunFrameWithPeriod(int32_t periodMicros)
    {
        EmuHost().RunFrameWithPeriod(periodMicros);
    }
    void EmuRunFrameUnpaced(void)
    {
        EmuHost().RunFrameUnpaced();
    }
    void EmuPause(void)
    {
        EmuHost().Pause();
    }
    void EmuResume(void)
    {
        EmuHost().Resume();
    }
    void EmuSetAudioActive(int active)
    {
        EmuHost().SetAudioActive(active != 0);
    }
    void EmuShutdown(void)
    {
        EmuHost().Shutdown();
    }
    int32_t EmuGetRefusal(char* destination, int32_t capacity)
    {
        return CopyReason(EmuHost().Refusal(), destination, capacity);
    }

    void EmuCopyFrameRGB24(uint8_t* destination, int32_t pitchPixels)
    {
        EmuHost().CopyFrameRGB24(destination, pitchPixels);
    }

    void EmuGetFirstPixelRGB(uint8_t* destination)
    {
        // Red sits in bits 16 to 23, so a pixel of 0x00123456 gives the bytes 0x12, 0x34, 0x56.
        // The destination needs room for three bytes.
        const uint32_t pixel = EmuHost().GetFrameBuffer()[0];
        destination[0] = static_cast<uint8_t>(pixel >> 16);
        destination[1] = static_cast<uint8_t>(pixel >> 8);
        destination[2] = static_cast<uint8_t>(pixel);
    }

    int32_t EmuGetVisibleLines(void)
    {
        return EmuHost().VisibleLines();
    }

    int32_t EmuGetFramePeriod(void)
    {
        return EmuHost().FramePeriod();
    }

    void EmuSetInputs(const uint8_t* pad1, const uint8_t* pad2)
    {
        EmuHost().SetInputs(pad1, pad2);
    }
    void EmuSetPad1(const uint8_t* pad)
    {
        EmuHost().SetPad1(pad);
    }
    void EmuSetPad2(const uint8_t* pad)
    {
        EmuHost().SetPad2(pad);
    }

    void EmuGetState(uint8_t* destination)
    {
        EMU_ASSERT(destination != nullptr, "platform/Wrapper", "state!=NULL");
        // Copies the console state record alone, and the destination must hold all kRecordSize
        // bytes of it. The add-on and sound blocks travel only with EmuGetMachineState.
        std::memcpy(destination, EmuHost().GetState(), consolestate::kRecordSize);
    }
    void EmuSetState(const uint8_t* source)
    {
        EMU_ASSERT(source != nullptr, "platform/Wrapper", "state!=NULL");
        // No length comes with the pointer, so the caller must supply a whole record.
        EmuHost().SetState(source);
    }
    int EmuSaveStateFile(const char* path)
    {
        return EmuHost().SaveStateFile(path) ? 1 : 0;
    }
    int EmuLoadStateFile(const char* path, uint32_t word)
    {
        return EmuHost().LoadStateFile(path, word) ? 1 : 0;
    }
    int32_t EmuGetStateRefusal(char* destination, int32_t capacity)
    {
        return CopyReason(EmuHost().StateRefusal(), destination, capacity);
    }
    int32_t EmuGetSaveRefusal(char* destination, int32_t capacity, int32_t* systemError)
    {
        // Written even when no text is asked for; a caller that does not want the code passes
        // null.
        if (systemError != nullptr) *systemError = EmuHost().SaveErrno();
        return CopyReason(EmuHost().SaveRefusal(), destination, capacity);
    }

    int32_t EmuGetMachineStateSize(void)
    {
        return static_cast<int32_t>(EmuHost().MachineStateSize());
    }
    int32_t EmuGetMachineState(uint8_t* destination, int32_t capacity)
    {
        EMU_ASSERT(destination != nullptr, "platform/Wrapper", "state!=NULL");
        const std::vector<uint8_t> state = EmuHost().GetMachineState();
        // The size can grow when a game turns the add-on on mid-play, so it is checked against the
        // state just taken, not an earlier EmuGetMachineStateSize. A negative capacity is refused
        // before the cast, which would turn -1 into a huge size. On 0 nothing has been written.
        if (capacity < 0 || state.size() > static_cast<size_t>(capacity)) return 0;
        std::memcpy(destination, state.data(), state.size());
        return static_cast<int32_t>(state.size());
    }
    int EmuSetMachineState(const uint8_t* source, int32_t length)
    {
        EMU_ASSERT(source != nullptr, "platform/Wrapper", "state!=NULL");
        // A negative length becomes 0 rather than wrapping to a huge size_t that would claim bytes
        // the source does not have.
        return EmuHost().SetMachineState(source, length < 0 ? 0 : static_cast<size_t>(length)) ? 1 : 0;
    }

    void EmuRewindCreate(int32_t capacity)
    {
        // In RewindBuffer the capacity sets both spacing and depth: 10 gives a picture every 5
        // frames with a limit of 120 - 60 / 5 = 108, and a state every 60 frames.
        EmuHost().CreateRewind(capacity);
    }
    void EmuRewindRestore(void)
    {
        EmuHost().RewindRestore();
    }
    int EmuRewindPopFrame(uint8_t* destination, int32_t pitchPixels)
    {
        // RewindBuffer removes each picture it hands out, so repeated calls step further back
        // until 0 says none was written. At a pitch of 320 the destination needs 320 * 3 * 240 =
        // 230400 bytes.
        return EmuHost().PopRewindFrame(destination, pitchPixels) ? 1 : 0;
    }

    int EmuCompressBound(int sourceLength)
    {
        // The worst-case compressed size: a destination this large lets EmuCompress succeed on any
        // input of that length. It is 0 for a length LZ4 cannot take.
        return LZ4_compressBound(sourceLength);
    }
    int EmuCompress(const char* source, char* destination, int sourceLength, int capacity)
    {
        // Returns the bytes written, or 0 when the result does not fit the capacity.
        return LZ4_compress_default(source, destination, sourceLength, capacity);
    }

    int EmuDecompress(const char* source, char* destination, int compressedLength, int capacity)
    {
        // Here the capacity is the room for the expanded data. A negative result means the block
        // was malformed or did not fit, so callers must test the sign before using it as a length.
        return LZ4_decompress_safe(source, destination, compressedLength, capacity);
    }

    uint8_t EmuRead8(uint32_t address)
    {
        return EmuHost().ReadByte(address);
    }
    void EmuWrite8(uint32_t address, uint8_t value)
    {
        EmuHost().WriteByte(address, value);
    }
    uint32_t EmuReadMemory(uint32_t address, int word, int)
    {
        return EmuHost().ReadMemory(address, word != 0);
    }
    void EmuWriteMemory(uint32_t address, uint32_t value, int word)
    {
        EmuHost().WriteMemory(address, value, word != 0);
    }
    void EmuWriteRomByte(uint32_t index, uint8_t value)
    {
        // This call and the three below take an index, not the address that the memory calls above
        // take.
        EmuHost().WriteRomByte(index, value);
    }
    uint8_t EmuReadRomByte(uint32_t index)
    {
        return EmuHost().ReadRomByte(index);
    }
    uint8_t EmuReadWorkRam(uint32_t index)
    {
        return EmuHost().ReadWorkRam(index);
    }
    void EmuWriteWorkRam(uint32_t index, uint8_t value)
    {
        EmuHost().WriteWorkRam(index, value);
    }

} // extern "C"
