// EmuBridge: the script-side object through which the front end runs the
// emulator. Every operation is a synchronous call of the emulator's flat C
// interface (platform/Wrapper.h) on the calling thread; the bridge adds the
// picture buffer and texture the screen shows, the marshalling of arrays and
// texts, the optional LZ4 packing of console states, and the registration of
// the five link-event callbacks. The C host behind it is one process-wide
// object, so there is one live bridge, made and shut down by the driver.
//
// The bridge checks what reaches the C side: a state is loaded only when it is
// (or unpacks to) exactly one console state, a pad record only when it holds
// 12 bytes, a cartridge only within its array; anything else is refused with
// an error in the engine log and the console stays as it was.
//
// EmuNative holds the script-callable forms of the five callback-setting C
// functions, which take the handler and dispatch delegates; the bridge calls
// the rest of the C interface directly. NativeCallbackRouter holds the five
// receivers of the link events, which run on the main thread through the
// native callback dispatcher.
#pragma once

#include <cstdint>

#include "scripts/app/framework/EmulatorBase.h"

namespace Kavrim
{
// The picture's rows the console draws, from its top (224 or 240): the
// game's own picture, which slot and shared pictures keep whole.
int32_t DrawnPictureRows();

struct EmuBridge : EmulatorBase
{
    // The registrar and receiver delegates of RegisterHandlers, made on first
    // use and kept for the life of the domain: NativeCallbackRegistrar[5] and
    // NativeMessageHandler[5], in the order of kLinkEvents.
    static ScriptRuntime::Array* s_Registrars;
    static ScriptRuntime::Array* s_Receivers;
    // The loader's reason for the last state file it refused; null after one loaded.
    ScriptRuntime::String* stateRefusal;
    // Why the last state file write failed and the system's error number
    // behind it (0: none, or not the system's); null and 0 after one wrote.
    ScriptRuntime::String* saveRefusal;
    int32_t saveErrno;

    void Constructor() {}

    // Configures the emulator, then makes the picture array and the texture.
    void Init();
    // The cartridge, `length` bytes of it: a blob (the shipped game's), or a
    // person's own raw image, which runs as it is; non-zero when the game loaded.
    int32_t LoadGame(ScriptRuntime::Array* blob, int32_t length);
    void RunFrame();
    void RunFrameWithPeriod(int32_t periodMicros);
    void RunFrameUnpaced();
    // The last picture into the pixels, then into the texture (allocates nothing).
    void UpdateTexture();
    void Shutdown();
    void Pause();
    void Resume();
    void LinkDisconnect();
    void LinkReopen();
    void SetAudioActive(bool active);
    void SetSoundEnabled(bool enabled);
    bool SaveStateFile(ScriptRuntime::String* path);
    void LoadStateFile(ScriptRuntime::String* path, int32_t word);
    // A fresh console state; packed: LZ4, null when packing fails.
    ScriptRuntime::Array* GetState(bool pack);
    void SetState(ScriptRuntime::Array* state, bool packed);
    // Both pads from the source's get_Pads (element 0 pad 1, element 1 pad 2).
    void SetInputs(ScriptRuntime::Object* source);
    void SetPad1(ScriptRuntime::Array* pad);
    void SetPad2(ScriptRuntime::Array* pad);
    void WriteWorkRam(int32_t index, int32_t value);
    int32_t ReadWorkRam(int32_t index);
    int32_t ReadMemory(int32_t address, bool word, bool raw);
    void WriteMemory(int32_t address, int32_t value, bool word);
    int32_t Read8(int32_t address);
    void Write8(int32_t address, int32_t value);
    ScriptRuntime::Array* get_Pixels() { return pixels; }
    // Hands the five link-event pairs to the native callback dispatcher.
    void RegisterHandlers();

    void RewindCreate(int32_t capacity);
    // The newest rewind picture into the texture; false (texture as it was) when none is left.
    bool RewindStep();
    void RewindRestore();
    bool LinkIsActive();
    void LinkQuit();
    bool LinkReconnect();
    void SetSixButton(bool sixButton);
    // Why the emulator refused the cartridge (its loader, or the add-on once
    // the game starts it); null while there is no refusal.
    ScriptRuntime::String* GetRefusal();
    ScriptRuntime::String* GetStateRefusal() { return stateRefusal; }
    ScriptRuntime::String* GetSaveRefusal() { return saveRefusal; }
    int32_t GetSaveErrno() { return saveErrno; }
    // The console's frame period in microseconds (NTSC's 16,666 or PAL's
    // 20,000); 0 before a game is loaded.
    int32_t GetFramePeriod();
};

// The link events: each callback-setting C function (an EmuNative method) and
// the receiver it is registered with (a NativeCallbackRouter method).
struct LinkEventPair
{
    const char* registrar;
    const char* receiver;
};
extern const LinkEventPair kLinkEvents[5];

struct NativeCallbackRouter : ScriptRuntime::Object
{
    // Each finds the in-game screen (StatusPopupManager) by type and drops the
    // event when there is none.
    static void OnNoticeText(ScriptRuntime::String* text);  // peer paused
    static void OnClosePopup(ScriptRuntime::String* text);  // running again
    static void OnPopupText(ScriptRuntime::String* text);   // the server's peer left
    static void OnOpenPopup(ScriptRuntime::String* text);   // the client lost its server
    static void OnPopupAlert(ScriptRuntime::String* text);  // link refused
};

void DefineEmuBridge(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
