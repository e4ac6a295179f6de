// The host's state operations: the state buffer, state files with their
// fallback to older saves, and the rewind buffer.
#include <cstdio>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/RewindBuffer.h"
#include "sarnix/sarnixMoxState.h"
#include "sarnix/sarnixSoundState.h"
#include "sarnix/sarnixState.h"
#include "utils/GameIdentity.h"
#include "utils/StateFile.h"

namespace
{
std::unique_ptr<uint8_t[]> newRecord()
{
    return std::make_unique<uint8_t[]>(consolestate::kRecordSize); // cleared: the reserved tail stays 0
}
} // namespace

// The host keeps ownership of the returned buffer. The next call writes into the same memory, and
// a successful LoadStateFile of a current state file replaces it, so a caller must not hold the
// pointer across either.
const uint8_t* EmuWrapper::GetState()
{
    if (!stateBuffer_) stateBuffer_ = newRecord();
    // Before a game is loaded there is no console to capture; the buffer stays clear.
    if (console_.initialised) console_.getState(stateBuffer_.get());
    return stateBuffer_.get();
}

// Takes the console record alone, with no add-on or sound block. The identity check comes before
// setState, so a refused record leaves the console as it was and its reason in stateRefusal_.
void EmuWrapper::SetState(const uint8_t* state)
{
    if (!console_.initialised) return;
    if (!consolestate::RecordFitsGame(state, console_.gameIdentity))
    {
        stateRefusal_ = "the state belongs to another game (" + GameIdentityText(consolestate::RecordGameIdentity(state)) +
                        "), not to this one (" + GameIdentityText(console_.gameIdentity) + ")";
        std::fprintf(stderr, "EmuWrapper: state not loaded: %s\n", stateRefusal_.c_str());
        return;
    }
    stateRefusal_.clear();
    console_.setState(state);
}

// Once a game is loaded, the record, the add-on block and the sound block are captured one after
// another and handed to the loader together. Each outcome sets both saveRefusal_ and saveErrno_; a
// success leaves them empty and 0, so no earlier failure lingers.
bool EmuWrapper::SaveStateFile(const char* path)
{
    if (!console_.initialised)
    {
        saveRefusal_ = "no game is loaded";
        saveErrno_ = 0;
        std::fprintf(stderr, "EmuWrapper: state not saved: no game is loaded\n");
        return false;
    }
    const std::unique_ptr<uint8_t[]> record = newRecord();
    console_.getState(record.get());
    std::vector<uint8_t> addOn;
    // The vector stays empty for a game without the add-on, and that emptiness later becomes the
    // null pointer given to the loader.
    if (console_.carriesAddOn())
    {
        addOn.resize(moxstate::kBlockSize);
        console_.getMoxState(addOn.data());
    }
    std::vector<uint8_t> sound(soundstate::kBlockSize);
    console_.getSoundState(sound.data());
    const bool written = loader_.WriteStateFile(path, record.get(), addOn.empty() ? nullptr : addOn.data(), sound.data());
    saveRefusal_ = written ? std::string() : loader_.GetStateError();
    saveErrno_ = written ? 0 : loader_.GetStateErrno();
    return written;
}

// One lock covers both the size query and the capture, so the vector fits what is written into it.
// An empty vector means no game is loaded.
std::vector<uint8_t> EmuWrapper::GetMachineState()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!console_.initialised) return {};
    std::vector<uint8_t> state(console_.machineStateSize());
    console_.getMachineState(state.data());
    return state;
}

size_t EmuWrapper::MachineStateSize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return console_.initialised ? console_.machineStateSize() : 0;
}

// RefuseState runs here with mutex_ already held, so it must not lock that mutex itself:
// std::mutex is not recursive.
bool EmuWrapper::SetMachineState(const uint8_t* state, size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!console_.initialised) return RefuseState("no game is loaded");
    std::string reason;
    if (!console_.loadMachineState(state, size, reason)) return RefuseState(reason);
    stateRefusal_.clear();
    return true;
}

// Returns false every time, so a caller can record the reason and fail in one statement.
bool EmuWrapper::RefuseState(const std::string& reason)
{
    stateRefusal_ = reason;
    // A quiet loader's caller words the refusal itself.
    if (!loader_.IsQuiet()) std::fprintf(stderr, "EmuWrapper: state not loaded: %s\n", reason.c_str());
    return false;
}

// Tries the current format first and falls back to an older save only for a file without the
// signature.
bool EmuWrapper::LoadStateFile(const char* path, uint32_t word)
{
    if (!console_.initialised) return RefuseState("no game is loaded");
    std::unique_ptr<uint8_t[]> record = newRecord();
    std::vector<uint8_t> addOn, sound;
    if (loader_.ReadStateFile(path, record.get(), &addOn, &sound))
    {
        std::string reason;
        // Asked before stateBuffer_ or the console is touched, so a refusal leaves both unchanged.
        if (!console_.takesMachineState(!addOn.empty(), reason)) return RefuseState(reason);
        stateRefusal_.clear();
        // The move leaves record null, so the call below has to read from stateBuffer_.
        stateBuffer_ = std::move(record);
        // Files of earlier versions have no sound block: the waves start from the registers.
        console_.setMachineState(stateBuffer_.get(), addOn.empty() ? nullptr : addOn.data(),
                                 sound.empty() ? nullptr : sound.data());
        return true;
    }
    // A file with the state-file signature was refused for a reason of its
    // own; it is never read again as an older save.
    if (statefile::HasSignature(path) || !loader_.ReadOldSaveFile(path, word))
    {
        // For a signed file the short circuit skips ReadOldSaveFile, so the loader's last attempt
        // was ReadStateFile.
        stateRefusal_ = loader_.GetStateError();
        return false;
    }
    // An older save holds the console alone.
    if (std::string reason; !console_.takesMachineState(false, reason)) return RefuseState(reason);
    stateRefusal_.clear();
    // Add-on mode is left before the old state goes in, because that save has no add-on state to
    // fill it.
    if (console_.moxMode) console_.leaveMoxMode();
    console_.setStateWithOldSaveType(loader_.GetOldSave());
    return true;
}

// A repeated call keeps the existing buffer and its frames; the new capacity is ignored.
void EmuWrapper::CreateRewind(int32_t capacity)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (rewind_) return;
    rewind_ = std::make_unique<RewindBuffer>(&console_, capacity);
}

// False without a rewind buffer, in which case destination is not written.
bool EmuWrapper::PopRewindFrame(uint8_t* destination, int32_t pitchPixels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rewind_ && rewind_->PopFrameRGB24(destination, pitchPixels);
}

void EmuWrapper::RewindRestore()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (rewind_ && console_.initialised) rewind_->Restore();
}
