// EmulatorBase: the front end's contract with the console emulator. The
// emulator driver holds one object of this type and drives the console only
// through its virtual operations, in the fixed slot order of EmulatorOp;
// EmuBridge is the one implementation. The contract fixes the picture (an
// RGB24 frame of 320 x 240 pixels, rows top to bottom), the console state
// record and the pad records.
//
// Optional capabilities are interfaces the driver tests for before use:
// "IRewindable" (RewindCreate, RewindStep, RewindRestore), "ILinkControl"
// (LinkIsActive, LinkQuit, LinkReconnect), "ISixButtonPad" (SetSixButton) and
// "ICartridgeRefusal" (GetRefusal: why the emulator does not run the
// cartridge, null while it runs it; GetStateRefusal: why it refused the last
// state file, null when that one loaded; GetSaveRefusal and GetSaveErrno:
// why the last state file write failed and the system's error number behind
// it, null and 0 after one wrote).
// Nine operations have a body here, so that an emulator without rewind or
// link play inherits them: the operations the driver reaches only through a
// capability (RunFrameUnpaced, SetSixButton, RewindCreate, RewindStep, which
// gives false, RewindRestore and LinkQuit) and the link-play ones
// (LinkDisconnect, LinkReopen, RegisterHandlers) do nothing. The two link
// queries that answer a bool live on "ILinkControl" only.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
struct Texture2D;
}

namespace Kavrim
{
// The picture: 320 x 240 pixels, bytes R, G, B, row pitch 960 bytes.
inline constexpr int32_t kFrameWidth = 320;
inline constexpr int32_t kFrameHeight = 240;
inline constexpr int32_t kRGB24FrameBytes = kFrameWidth * kFrameHeight * 3; // 230,400
// The engine's texture format of three bytes a pixel, and its wrap mode that clamps at the edges.
inline constexpr int32_t kTextureFormatRGB24 = 3;
inline constexpr int32_t kClampWrapMode = 1;
// One console state as the emulator captures and loads it.
inline constexpr int32_t kConsoleStateBytes = 140620;
// The whole machine of a game on the Mox add-on: the console state, then the
// add-on's, then the sound generators' (what a packed GetState holds for such a game).
inline constexpr int32_t kMachineStateMaxBytes = kConsoleStateBytes + 547145 + 721;
// The largest state file, a slot's: the add-on's and the sound's parts at their worst compression.
inline constexpr int32_t kStateFileMaxBytes = 757015;
// One pad: a byte per button (A, B, C, X, Y, Z, Start, Mode, Up, Down, Left, Right).
inline constexpr int32_t kPadRecordBytes = 12;

// The virtual operations in slot order.
enum class EmulatorOp : int32_t
{
    Init,
    LoadGame,
    RunFrame,
    RunFrameWithPeriod,
    UpdateTexture,
    Shutdown,
    Pause,
    Resume,
    LinkDisconnect,
    LinkReopen,
    SetAudioActive,
    SetSoundEnabled,
    SaveStateFile,
    LoadStateFile,
    GetState,
    SetState,
    SetInputs,
    SetPad1,
    SetPad2,
    WriteWorkRam,
    ReadWorkRam,
    ReadMemory,
    Read8,
    Write8,
    RunFrameUnpaced,
    WriteMemory,
    get_Pixels,
    RegisterHandlers,
    RewindCreate,
    RewindStep,
    RewindRestore,
    LinkQuit,
    SetSixButton,
    Count
};

struct EmulatorOpInfo
{
    const char* name;
    int32_t paramCount;
};
// Name and parameter count of every operation, indexed by EmulatorOp.
extern const EmulatorOpInfo kEmulatorOps[size_t(EmulatorOp::Count)];

struct EmulatorBase : ScriptRuntime::Object
{
    VororEngine::Texture2D* texture; // the screen's picture, 320 x 240 RGB24 without mipmaps
    ScriptRuntime::Array* pixels;    // the RGB24 frame, kRGB24FrameBytes

    void Constructor() {}
    VororEngine::Texture2D* get_Texture() { return texture; }

    // The default bodies.
    void Nothing() {}
    void NothingWithInt(int32_t) {}
    void NothingWithBool(bool) {}
    bool NoStep() { return false; }
};

// The override of an operation in the emulator's class; a null emulator
// raises the null-reference error. The driver reaches the emulator this way.
const ScriptRuntime::Method* EmulatorMethod(EmulatorOp op);
template <class R, class... A> R CallEmulator(EmulatorBase* emulator, EmulatorOp op, A... args)
{
    return ScriptRuntime::CallVirtual<R, A...>(emulator, EmulatorMethod(op), args...);
}

void DefineEmulatorBase(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
