// EmuDriver: the game scene's owner of the emulator. It makes the bridge,
// chooses whether frames run on the main thread or on a runner thread, starts
// the game from the cartridge resource, shows the picture, forwards the pads,
// pauses, resumes and plays rewind back, applies timed work-RAM patches and
// offers state files, memory access and link control to the rest of the app.
//
// Frames run on the main thread (Update runs unpaced frames: one a player
// frame for a 60 Hz console, which the display paces; those the player's
// clock owes a 50 Hz one) or on a runner thread (EmuRunner: the emulator's paced frame;
// LinkRunner: online frames paced to the game server's inputs); then Update
// only copies the newest picture into the texture.
//
// The state (0 stopped, 1 starting, 2 running, 3 paused, 4 runner ended) and
// the runner's stop flag are read by the runner thread while the main thread
// writes them: every access is atomic. The main thread does everything else.
#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/framework/EmulatorBase.h"

namespace VororEngine::UI
{
struct RawImage;
struct Text;
} // namespace VororEngine::UI

namespace Kavrim
{
struct FrameRunner;

enum EmuState : int32_t
{
    kEmuStopped = 0,
    kEmuStarting = 1,
    kEmuRunning = 2,
    kEmuPaused = 3,
    kEmuRunnerEnded = 4
};

// Play modes held by the UI hub's root.
enum PlayMode : int32_t
{
    kPlayNone = 0,
    kPlayOneDevice = 1,
    kPlayLocalLink = 2,
    kPlayOnline = 3
};

inline constexpr int32_t kRewindCapacity = 15;
inline constexpr float kPatchSeconds = 30.0f;

struct EmuDriver : VororEngine::ScriptBehaviour
{
    VororEngine::Behaviour* padInput;       // the pad source (PadInput)
    VororEngine::ScriptBehaviour* saveSlots; // the save slots (SaveSlotStore), given this driver
    EmulatorBase* bridge;
    VororEngine::UI::RawImage* screenImage;
    VororEngine::UI::Text* fpsLabel;
    int32_t targetFrameRate;
    void* runnerThread; // the std::thread of the runner, null without one
    bool useRunnerThread;
    FrameRunner* runner;
    bool focusLost;
    VororEngine::ScriptBehaviour* hub; // PopupHost
    int32_t state;
    bool rewinding;
    ScriptRuntime::DictionaryObject* savedRamBytes; // int -> int
    // The running game's patch configuration, found by type on first use.
    // No game of the app has patches and no class of it exists here: it stays
    // empty, and key C patches nothing.
    ScriptRuntime::Object* patchSource;
    int32_t padButtons; // the pad type asked for (3 or 6), 0 before any
    int32_t owedMicros; // the player's time a console not paced by the display is owed (UnpacedFramesDue)

    void Constructor();
    void Start();
    void StartGame();
    void Update();
    void Stop();
    void OnDestroy();
    void Pause();
    void Resume();
    bool IsPaused() { return get_State() == kEmuPaused; }
    int32_t get_State() const;
    void set_State(int32_t value);
    bool IsLinkMode();
    void StartRewind() { rewinding = true; }
    void SendInputs();
    void SetInputEnabled(bool enabled);
    int32_t GetTargetFrameRate();
    void SetFrameRate(int32_t rate);
    ScriptRuntime::Array* GetPixels();
    void SaveStateFile(ScriptRuntime::String* path, ScriptRuntime::DelegateObject* done);
    void LoadStateFile(ScriptRuntime::String* path);
    void SuspendAudio();
    void ResumeAudio();
    void LinkDisconnect();
    void LinkReopen();
    void LinkQuit();
    void LinkReconnect();
    void SetButtonCount(int32_t count);
    void ApplyPadButtons();
    void OnFocusChanged(bool focused) { focusLost = !focused; }
    int32_t ReadMemory(int32_t address, bool word, bool raw);
    void WriteMemory(int32_t address, int32_t value, bool word);
    int32_t Read8(int32_t address);
    void Write8(int32_t address, int32_t value);
    int32_t ReadScore();
    // Each (address text, value text) of the patch: the value's low byte to the
    // work-RAM address, its high byte to the next, both put back after 30 s.
    void ApplyTimedPatch(ScriptRuntime::Object* patch);
    // Key C of the game screen: the configuration's current patch (its
    // `Current`, a TimedPatch), when there is a configuration.
    void ApplyCurrentPatch();
    void FindPatchSource();
    ScriptRuntime::Object* RestorePatchRoutine(int32_t address, ScriptRuntime::String* name);

    // A cartridge the emulator refuses (at its load, or when the game starts
    // the add-on): the game stops, a message gives the reason, and closing it
    // goes back to the title.
    ScriptRuntime::String* Refusal();
    void RefuseGame(ScriptRuntime::String* reason);
    // Why the last state file was refused; null when it loaded.
    ScriptRuntime::String* StateRefusal();
    // Why the last state file write failed (null after one wrote) and the
    // system's error number behind it (0: none, or not the system's).
    ScriptRuntime::String* SaveRefusal();
    int32_t SaveErrno();
    void RefuseSave(ScriptRuntime::String* reason);
    void StopAndTell(const char* titleKey, ScriptRuntime::String* text, const std::string& why);
    void OnRefusalClosed(ScriptRuntime::String*);

    // The runner thread's stop: sets the flag, joins and forgets the thread.
    void EndRunner();
    int32_t PlayModeOfHub();
};

// A timed patch: a name and a dictionary from work-RAM address text
// (hexadecimal) to value text (four hexadecimal digits, high byte first).
struct TimedPatch : ScriptRuntime::Object
{
    ScriptRuntime::String* name;
    ScriptRuntime::DictionaryObject* values; // string -> string
};

// "VororEngine.iOS.Device::get_generation()": 12 and 20 run frames on a runner thread.
bool GenerationUsesRunner(int32_t generation);
// The target frame rate for a device generation with or without a runner.
int32_t TargetFrameRateFor(int32_t generation, bool withRunner);
// ReadScore's conversion: the stored value's hexadecimal digits read as a
// decimal number (binary-coded decimal), divided by 100; 0 when a digit is A-F.
int32_t ScoreFromStoredValue(uint32_t stored);

void DefineEmuDriver(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
