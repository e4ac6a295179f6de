/*
 * Plays one game session on the game screen, from making the emulator bridge to shutting it down.
 * Start makes the bridge and, where one is wanted, a runner thread; StartGame then loads the
 * cartridge and a pending save and sets the state to running. From there Update shows each
 * picture, and runs the frames itself when there is no runner. The state field, shared with the
 * runner's thread, decides which calls reach the console. A refused cartridge or save stops the
 * session and is explained in a message that leads back to the title. Timed patches change work
 * RAM bytes and coroutines put them back.
 */
#include "scripts/app/frontend/EmuDriver.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/frontend/FrameRunners.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/menus/DialogPopups.h"
#include "scripts/app/menus/SceneFader.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "scripts/ui/widgets/UIWidgets.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::Object;
using ScriptRuntime::String;

namespace
{
// The event the settings screen's three-way controls option fires too: the
// game screen lays its controls out again when a game starts.
constexpr const char* kControlsChangedEvent = "ControlsLayoutChanged";
// A refused cartridge's message: its title, the reason when the emulator
// gives none (the emulator's reasons are its own English texts), its close.
constexpr const char* kRefusalTitleKey = "game_refused_title";
constexpr const char* kSaveRefusalTitleKey = "slot_refused_title";
constexpr const char* kSaveDamagedKey = "slot_refused_damaged";
constexpr const char* kSaveForeignKey = "slot_refused_foreign";
// The loader's words for a state of another game (by its identity or its key).
constexpr const char* kForeignStateWords = "belongs to another game";
constexpr const char* kUnknownRefusal = "the emulator gave no reason";
// The delegate type made for OnRefusalClosed: an action taking one string. It has to agree with
// that method's parameter and with the argument count of 1 given to BoundCallback.
constexpr const char* kRefusalClosedAction = "System.Action`1[System.String]";

// These stay null until Resolve fills them from the table below. The five capability entries,
// s_Rewindable to s_FramePeriod, are interfaces a bridge may or may not have, so they are tested
// with Has before use.
ScriptRuntime::Class* s_Int32 = nullptr;
ScriptRuntime::Class* s_Action = nullptr;
ScriptRuntime::Class* s_TextAsset = nullptr;
ScriptRuntime::Class* s_Bridge = nullptr;
ScriptRuntime::Class* s_EmuRunner = nullptr;
ScriptRuntime::Class* s_LinkRunner = nullptr;
ScriptRuntime::Class* s_Rewindable = nullptr;
ScriptRuntime::Class* s_LinkControl = nullptr;
ScriptRuntime::Class* s_SixButton = nullptr;
ScriptRuntime::Class* s_Refusal = nullptr;
ScriptRuntime::Class* s_FramePeriod = nullptr;
ScriptRuntime::Class* s_Driver = nullptr;
ScriptRuntime::Class* s_Restore = nullptr;
// Classes are found by assembly, namespace and name, so an entry has to match the name its class
// is defined under. EmuDriver and EmuDriverPatchRestore are defined at the end of this file;
// renaming one there means renaming it here.
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Int32", &s_Int32},
    {"mscorlib.dll", "System", "Action", &s_Action},
    {"VororEngine.dll", "VororEngine", "TextAsset", &s_TextAsset},
    {kAppAssembly, kAppNamespace, "EmuBridge", &s_Bridge},
    {kAppAssembly, kAppNamespace, "EmuRunner", &s_EmuRunner},
    {kAppAssembly, kAppNamespace, "LinkRunner", &s_LinkRunner},
    {kAppAssembly, kAppNamespace, "IRewindable", &s_Rewindable},
    {kAppAssembly, kAppNamespace, "ILinkControl", &s_LinkControl},
    {kAppAssembly, kAppNamespace, "ISixButtonPad", &s_SixButton},
    {kAppAssembly, kAppNamespace, "ICartridgeRefusal", &s_Refusal},
    {kAppAssembly, kAppNamespace, "IFramePeriod", &s_FramePeriod},
    {kAppAssembly, kAppNamespace, "EmuDriver", &s_Driver},
    {kAppAssembly, kAppNamespace, "EmuDriverPatchRestore", &s_Restore},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, sizeof(kClasses) / sizeof(kClasses[0]), nullptr, 0, 0};

// Called first in the methods that need the class pointers and may be the first to run: the
// constructor, Start, StartGame and RestorePatchRoutine. Update and the capability calls rely on
// one of those having run.
void Resolve() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// The frame lock: held by the main thread around the picture's upload and the
// rewind steps (the runner threads never take it; the emulator serialises
// its frames itself). The runtime has no object monitors, and one driver
// plays at a time, so it is the module's one mutex.
std::mutex g_FrameLock;

// The state stays a plain int32_t so that it can be registered as a script field, and gets atomic
// access through this view. The cast drops const because atomic_ref needs a mutable object; const
// callers only load through it.
std::atomic_ref<int32_t> StateOf(const EmuDriver* d) { return std::atomic_ref<int32_t>(const_cast<int32_t&>(d->state)); }

// Only a game that loaded has a console behind the bridge: before it, after
// it stops and when its cartridge was refused, the rest of the app's calls
// into the emulator end here (a read gives 0).
bool GameLoaded(const EmuDriver* d)
{
    // One load into a local, so both comparisons judge the same value even when another thread
    // changes the state between them.
    const int32_t s = StateOf(d).load();
    return s == kEmuRunning || s == kEmuPaused;
}

void LogError(const std::string& text) { VororEngine::DebugApi::LogError(ScriptRuntime::NewString(text.c_str())); }
void LogLine(const std::string& text) { VororEngine::DebugApi::LogDetail(ScriptRuntime::NewString(text.c_str())); }

// A bridge lacking the interface is no error: callers fall back to null, 0 or doing nothing.
bool Has(Object* bridge, ScriptRuntime::Class* capability) { return ScriptRuntime::IsInstance(bridge, capability); }

// An interface operation of the bridge, called through its override.
template <class R, class... A> R CallCapability(Object* bridge, ScriptRuntime::Class* capability, const char* name, A... args)
{
    // The lookup goes by name and number of arguments alone. The result type and argument types
    // given at the call have to match the interface's method, because nothing here compares them.
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(capability, name, int(sizeof...(A)));
    if (!m) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException(name));
    return ScriptRuntime::CallVirtual<R, A...>(bridge, m, args...);
}

// Int32.Parse with the hexadecimal style: blanks around the digits allowed.
int32_t ParseHex(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
    // Eight digits fill 32 bits, so a longer text is refused rather than cut. An empty or
    // all-blank text is refused too.
    if (text.empty() || text.size() > 8) ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
    uint32_t value = 0;
    for (char16_t c : text)
    {
        // Both letter cases are taken; any other character, including the x of a 0x prefix, gives
        // -1 and throws.
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
        if (digit < 0) ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format.");
        value = value << 4 | uint32_t(digit);
    }
    // Digits are gathered unsigned, so the top bit may be set without signed overflow: "FF10"
    // gives 65296 and "FFFFFFFF" gives -1.
    return int32_t(value);
}

// Substring(start, 2) of the value text, as a hexadecimal byte.
int32_t HexByteAt(String* text, size_t start)
{
    const std::u16string_view v = ScriptRuntime::StringView(text);
    // The length is checked first because substr would quietly return fewer characters near the
    // end, and a short value would pass as a smaller number. In "12AB", start 0 gives 0x12 and
    // start 2 gives 0xAB; "12A" with start 2 throws.
    if (v.size() < start + 2) ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "Index and length must refer to a location within the string.");
    return ParseHex(v.substr(start, 2));
}

String* DescribeText(const ScriptRuntime::ScriptThrow& t) { return ScriptRuntime::NewString(ScriptRuntime::DescribeException(t.exception).c_str()); }

// Waits 30 seconds of game time, then puts back the two bytes an address's
// patch replaced, unless the other routine of the pair already did.
struct PatchRestore : ScriptRuntime::IteratorObject
{
    EmuDriver* driver;
    // The byte this routine watches. ApplyTimedPatch starts one routine for the patch's address
    // and one for the byte after it, so this may be either half of a pair.
    int32_t address;
    String* name;

    bool MoveNext()
    {
        // A two-step iterator. State 0 hands the engine the wait and returns true; the next call,
        // after the wait, arrives in state 1 and does the restoring. State -1 marks it finished,
        // so a further call only returns false.
        if (state == 0)
        {
            state = 1;
            current = VororEngine::NewWaitForSeconds(kPatchSeconds);
            return true;
        }
        if (state == 1)
        {
            state = -1;
            ScriptRuntime::DictionaryObject* saved = driver->savedRamBytes;
            if (ScriptRuntime::HashedContains(saved, &address))
            {
                // Works whichever routine of a pair wakes first. For a patch at 100, the routine
                // for 100 finds 100 and 101, writes both back and removes both, so the routine for
                // 101 finds nothing. Should 101 wake first, it finds no entry for 102, restores
                // 101 alone, and the routine for 100 then restores only 100.
                const int32_t next = address + 1;
                const auto* low = static_cast<const int32_t*>(ScriptRuntime::DictionaryFind(saved, &address));
                const auto* high = static_cast<const int32_t*>(ScriptRuntime::DictionaryFind(saved, &next));
                CallEmulator<void>(driver->bridge, EmulatorOp::WriteWorkRam, address, low ? *low : 0);
                if (high) CallEmulator<void>(driver->bridge, EmulatorOp::WriteWorkRam, next, *high);
                // Removed only after the writes, as low and high point at the dictionary's own
                // values. Removal also lets the same address be patched again.
                ScriptRuntime::HashedRemove(saved, &address);
                ScriptRuntime::HashedRemove(saved, &next);
                LogLine("EmuDriver: timed patch ended: " + ScriptRuntime::StringToUtf8(name));
            }
        }
        current = nullptr;
        return false;
    }
};
} // namespace

bool GenerationUsesRunner(int32_t generation) { return generation == 12 || generation == 20; }

// The rate asked of the engine. Without a runner it is 65, just above the 60 Hz display that paces
// the frames in Update; with one it is 30 for generation 12 and 60 otherwise.
int32_t TargetFrameRateFor(int32_t generation, bool withRunner)
{
    if (!withRunner) return 65;
    return generation == 12 ? 30 : 60;
}

// Reads the stored value as eight decimal digits of four bits each, highest first, and drops the
// last two. 0x00012345 gives 12345, then 123 after the division. The largest possible value,
// 99999999, still fits an int32_t.
int32_t ScoreFromStoredValue(uint32_t stored)
{
    int32_t value = 0;
    bool leading = true;
    for (int shift = 28; shift >= 0; shift -= 4)
    {
        const uint32_t digit = stored >> shift & 0xF;
        // Memory that holds no decimal digits (a person's own game keeps
        // something else there) holds no score: nothing to parse or report.
        if (digit > 9) return 0;
        // Skips zeros ahead of the first real digit. The last digit (shift 0) is never skipped, so
        // a stored 0 still passes through and gives 0.
        if (leading && digit == 0 && shift) continue;
        leading = false;
        value = value * 10 + int32_t(digit);
    }
    return value / 100;
}

void EmuDriver::Constructor()
{
    Resolve();
    // Start replaces this with the device's answer only outside the two link modes; in those, the
    // value set here stands.
    useRunnerThread = true;
    savedRamBytes = ScriptRuntime::NewDictionary(s_Int32, s_Int32);
}

int32_t EmuDriver::get_State() const { return StateOf(this).load(); }
void EmuDriver::set_State(int32_t value) { StateOf(this).store(value); }

int32_t EmuDriver::PlayModeOfHub() { return CallNamed<int32_t>(hub, "get_PlayMode"); }

bool EmuDriver::IsLinkMode()
{
    const int32_t mode = PlayModeOfHub();
    return mode == kPlayOnline || mode == kPlayLocalLink;
}

// Prepares everything except the game. The order matters: the hub is found first because the play
// mode comes from it, the bridge is initialised before a runner receives it, and the state is set
// to starting before any thread can read it. StartGame has to follow before a frame runs.
void EmuDriver::Start()
{
    Resolve();
    set_State(kEmuStarting);
    ScriptRuntime::Class* hostClass = AppClassNamed("PopupHost");
    if (!hostClass) ScriptRuntime::ThrowSystemException("TypeLoadException", "PopupHost");
    hub = static_cast<VororEngine::ScriptBehaviour*>(VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(hostClass)));

    auto* made = static_cast<EmulatorBase*>(ScriptRuntime::NewObject(s_Bridge));
    ScriptRuntime::CallDirect<void>(ScriptRuntime::FindMethod(s_Bridge, ".ctor", 0), made);
    bridge = made;
    CallEmulator<void>(bridge, EmulatorOp::Init);

    const int32_t mode = PlayModeOfHub();
    const int32_t generation = EngineCall::iOS_Device_get_generation();
    // Link play keeps the runner setting whatever the device; other modes use a runner only on the
    // generations GenerationUsesRunner names.
    if (mode != kPlayLocalLink && mode != kPlayOnline) useRunnerThread = GenerationUsesRunner(generation);
    targetFrameRate = TargetFrameRateFor(generation, useRunnerThread);
    EngineCall::Application_set_targetFrameRate(targetFrameRate);

    if (useRunnerThread)
    {
        // Online play needs a runner that also holds the network client. Every other mode, local
        // link included, gets the plain EmuRunner.
        if (mode == kPlayOnline)
        {
            // NewObject does not stand in for construction here: Constructor is called explicitly,
            // and the fields are set before the thread starts, since the runner may use them at
            // once.
            auto* link = static_cast<LinkRunner*>(ScriptRuntime::NewObject(s_LinkRunner));
            link->Constructor();
            link->driver = this;
            link->client = CallStaticNamed<Object*>("OnlineClient", "get_Instance");
            link->bridge = bridge;
            runner = link;
            CallNamed<void>(link->client, "SendStartMessage");
        }
        else
        {
            auto* emu = static_cast<EmuRunner*>(ScriptRuntime::NewObject(s_EmuRunner));
            emu->Constructor();
            emu->driver = this;
            emu->bridge = bridge;
            runner = emu;
        }
        // Started while the state is still 1: it runs no frame before StartGame.
        runnerThread = StartRunnerThread(runner);
    }

    // Throws when padInput is not set, so the calls on it below can count on it being there.
    SetInputEnabled(true);
    // SendInputs is looked up by its script name, so it has to stay registered under that name in
    // DefineEmuDriver.
    const ScriptRuntime::Method* send = ScriptRuntime::FindMethod(s_Driver, "SendInputs", 0);
    CallNamed<void>(padInput, "set_OnInput", ScriptRuntime::NewDelegate(s_Action, this, send));

    if (Object* touch = CallStaticNamed<Object*>("TouchManager", "get_Instance")) CallNamed<void>(touch, "set_TouchControlsFlag", true);

    // The save slots come with the slot screens; until then the field may be empty.
    if (saveSlots)
    {
        // The slot screen's type is not known here, so its driver field is searched for by name,
        // from the object's own class up through its parents, and written at its offset. The
        // nearest class that has the field wins; when none has it, nothing is written.
        for (ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(saveSlots); k; k = ScriptRuntime::GetParentClass(k))
            if (ScriptRuntime::Field* f = ScriptRuntime::GetFieldByName(k, "driver"))
            {
                *reinterpret_cast<Object**>(reinterpret_cast<char*>(saveSlots) + ScriptRuntime::GetFieldOffset(f)) = this;
                break;
            }
    }
}

// Loads the game and then opens the session step by step. Each early return has already stopped
// the driver through a refusal, so the state never becomes running for a game that did not load or
// a save that was refused.
void EmuDriver::StartGame()
{
    Resolve();
    String* resource = *static_cast<String**>(StaticFieldNamed("AppConfig", "cartridgeResource"));
    auto* asset = static_cast<VororEngine::TextAsset*>(VororEngine::Resources::Load(resource, VororEngine::TypeOf(s_TextAsset)));
    // Without a game there is nothing to run: the driver stops instead of
    // running frames of an empty console.
    if (!VororEngine::ObjectIsAlive(asset))
    {
        // The message names the missing resource, as the emulator has not been asked anything yet
        // and has no reason to give.
        RefuseGame(ScriptRuntime::NewString(("the cartridge resource '" + ScriptRuntime::StringToUtf8(resource) + "' is missing from the app's data").c_str()));
        return;
    }
    Array* blob = asset->get_bytes();
    if (CallEmulator<int32_t>(bridge, EmulatorOp::LoadGame, blob, int32_t(ScriptRuntime::GetArrayLength(blob))) == 0)
    {
        // The loader's own reason is preferred. Refusal turns an empty text into null, so the
        // fallback covers both cases and the message is never blank.
        String* reason = Refusal();
        RefuseGame(reason ? reason : ScriptRuntime::NewString(kUnknownRefusal));
        return;
    }
    CallEmulator<void>(bridge, EmulatorOp::SetSoundEnabled, CallNamed<bool>(hub, "get_SoundOn"));
    // Applied before a saved state is loaded, and so before the first frame, which the pad type
    // has to precede.
    ApplyPadButtons();

    Object* services = CallStaticNamed<Object*>("AppServices", "get_Instance");
    String* pending = CallNamed<String*>(services, "get_pendingStatePath");
    if (ScriptRuntime::GetStringLength(pending) > 0)
    {
        CallEmulator<void>(bridge, EmulatorOp::LoadStateFile, pending, int32_t(0));
        // Cleared before the result is looked at, so a refused save is not tried again when the
        // next game starts.
        CallNamed<void>(services, "set_pendingStatePath", static_cast<String*>(nullptr));
        // The console would run from power-on as though that were the save.
        if (String* refused = StateRefusal())
        {
            RefuseSave(refused);
            return;
        }
    }
    const bool linked = IsLinkMode();
    // Linked consoles get no rewind store, since stepping one end back alone would put the two out
    // of step.
    if (!linked && Has(bridge, s_Rewindable)) CallCapability<void>(bridge, s_Rewindable, "RewindCreate", kRewindCapacity);
    CallEmulator<void>(bridge, EmulatorOp::SetAudioActive, true);
    if (!screenImage) ScriptRuntime::ThrowNullReference();
    screenImage->set_texture(bridge->texture);
    // The picture's filter is the display's setting, and a texture to apply
    // it to exists only from here on.
    if (ScriptRuntime::Class* display = AppClassNamed("GameScreenDisplay"))
        if (Object* shown = screenImage->get_gameObject()->GetComponent(VororEngine::TypeOf(display)); VororEngine::ObjectIsAlive(shown))
            CallNamed<void>(shown, "ApplyFilter");
    CallStaticNamed<void>("AppEventHub", "Trigger", ScriptRuntime::NewString(kControlsChangedEvent));
    if (linked) CallEmulator<void>(bridge, EmulatorOp::RegisterHandlers);
    // The press that started the game (a slot, Join) is no press of the game's.
    CallNamed<void>(padInput, "HoldBackHeldControls");
    // Has to come last: a runner thread waits for this state, and from here on it may run frames
    // at any moment. Anything set up after it would race with the first frame.
    set_State(kEmuRunning);
}

// Called by the engine once per display frame. It finishes or continues a rewind first, then, only
// while running, runs the frames due when there is no runner, uploads the picture and looks for a
// late refusal.
void EmuDriver::Update()
{
    if (rewinding)
    {
        if (!Has(bridge, s_Rewindable))
        {
            rewinding = false;
            Resume();
        }
        else
        {
            bool showed;
            {
                // The lock covers just the emulator call, so Resume below runs without it.
                // g_FrameLock is not recursive: nothing called under it may take it again.
                std::lock_guard lock(g_FrameLock);
                showed = CallCapability<bool>(bridge, s_Rewindable, "RewindStep");
            }
            // One rewind picture per Update, with no normal frame beside it. When no picture is
            // left, the console is put back to the rewound point and resumed, and the rest of this
            // Update runs as usual.
            if (showed) return;
            rewinding = false;
            {
                std::lock_guard lock(g_FrameLock);
                CallCapability<void>(bridge, s_Rewindable, "RewindRestore");
            }
            Resume();
        }
    }
    if (get_State() != kEmuRunning) return;
    if (!runner)
    {
        // The display paces a 60 Hz console; the player's clock a 50 Hz one.
        const int32_t period = Has(bridge, s_FramePeriod) ? CallCapability<int32_t>(bridge, s_FramePeriod, "GetFramePeriod") : 0;
        // Seconds become whole microseconds by rounding: 0.0166667 s gives 16667. Unscaled time is
        // used, so the engine's time scale does not change the game's speed.
        const int64_t elapsed = std::llround(double(EngineCall::Time_get_unscaledDeltaTime()) * 1e6);
        for (int32_t n = UnpacedFramesDue(owedMicros, elapsed, period); n > 0; --n)
            CallEmulator<void>(bridge, EmulatorOp::RunFrameUnpaced);
    }
    {
        // Uploaded on each running Update, whether the frames came from the loop above or from the
        // runner's thread.
        std::lock_guard lock(g_FrameLock);
        CallEmulator<void>(bridge, EmulatorOp::UpdateTexture);
    }
    if (VororEngine::ObjectIsAlive(fpsLabel) && runner && fpsLabel->get_enabled() &&
        EngineCall::GameObject_get_activeInHierarchy(fpsLabel->get_gameObject()))
        fpsLabel->set_text(runner->statusText);
    // The add-on judges its header only once the game starts it.
    if (String* reason = Refusal()) RefuseGame(reason);
}

// Null stands for no refusal, whether the bridge lacks the interface, has no text or has an empty
// one. Callers therefore test only the pointer; StateRefusal and SaveRefusal keep the same rule.
String* EmuDriver::Refusal()
{
    if (!Has(bridge, s_Refusal)) return nullptr;
    String* reason = CallCapability<String*>(bridge, s_Refusal, "GetRefusal");
    return ScriptRuntime::GetStringLength(reason) > 0 ? reason : nullptr;
}

String* EmuDriver::StateRefusal()
{
    if (!Has(bridge, s_Refusal)) return nullptr;
    String* reason = CallCapability<String*>(bridge, s_Refusal, "GetStateRefusal");
    return ScriptRuntime::GetStringLength(reason) > 0 ? reason : nullptr;
}

String* EmuDriver::SaveRefusal()
{
    if (!Has(bridge, s_Refusal)) return nullptr;
    String* reason = CallCapability<String*>(bridge, s_Refusal, "GetSaveRefusal");
    return ScriptRuntime::GetStringLength(reason) > 0 ? reason : nullptr;
}

int32_t EmuDriver::SaveErrno() { return Has(bridge, s_Refusal) ? CallCapability<int32_t>(bridge, s_Refusal, "GetSaveErrno") : 0; }

void EmuDriver::RefuseGame(String* reason)
{
    StopAndTell(kRefusalTitleKey, reason, "EmuDriver: the emulator refused the cartridge: " + ScriptRuntime::StringToUtf8(reason));
}

// The person reads what became of their save in their language; the log keeps the loader's words.
void EmuDriver::RefuseSave(String* reason)
{
    // The message is chosen by searching the loader's English text. Rewording that text without
    // changing kForeignStateWords would make a save of another game read as a damaged one, as
    // every reason without those words does.
    const std::string words = ScriptRuntime::StringToUtf8(reason);
    const char* key = words.find(kForeignStateWords) != std::string::npos ? kSaveForeignKey : kSaveDamagedKey;
    StopAndTell(kSaveRefusalTitleKey, Localization::Get(ScriptRuntime::InternString(key)), "EmuDriver: the save was refused: " + words);
}

// The common end of a refused cartridge and a refused save: log, take the pads away, stop, then
// show the message. Stopping leaves the state at stopped, so Update returns early afterwards and
// the message is not raised again on the next frame.
void EmuDriver::StopAndTell(const char* titleKey, String* text, const std::string& why)
{
    // Without the popup host's message the game screen stays as it is; the log holds the reason.
    auto* host = static_cast<PopupHost*>(hub);
    const bool told = VororEngine::ObjectIsAlive(host);
    String* title = told ? Localization::Get(ScriptRuntime::InternString(titleKey)) : nullptr;
    // Logged before anything that could return early, so the reason is kept even when there is no
    // host to show it.
    LogError(why);
    // The pads have no game to reach any more; the message takes the keys.
    if (padInput) SetInputEnabled(false);
    Stop();
    if (!told) return;
    ScriptRuntime::DelegateObject* back = BoundCallback(kRefusalClosedAction, this, "OnRefusalClosed", 1);
    MessagePopup* popup = host->ShowMessage(ScriptRuntime::InternString(""), title, text, back);
    if (VororEngine::ObjectIsAlive(popup)) popup->resultCallback = back;
}

void EmuDriver::OnRefusalClosed(String*)
{
    SceneFader::FadeToScene(ScriptRuntime::InternString(kTitleSceneName), nullptr, kSceneFadeSeconds, VororEngine::Color{0, 0, 0, 1});
}

// Asks the runner to stop before joining, as the join waits for its thread to end. Both pointers
// are cleared, so a second call, such as OnDestroy after Stop, returns at once.
void EmuDriver::EndRunner()
{
    if (!runner) return;
    runner->RequestStop();
    if (runnerThread) JoinRunnerThread(runnerThread);
    runnerThread = nullptr;
    runner = nullptr;
}

// The runner ends first so that no frame can still be running on its thread when the emulator is
// shut down. The play mode goes back to none, and the stopped state makes later reads give 0.
void EmuDriver::Stop()
{
    EndRunner();
    CallEmulator<void>(bridge, EmulatorOp::Shutdown);
    CallNamed<void>(hub, "set_PlayMode", int32_t(kPlayNone));
    set_State(kEmuStopped);
}

// A driver that goes away with its runner still running ends the thread,
// which would otherwise run on with references to it.
void EmuDriver::OnDestroy() { EndRunner(); }

// Works only from running and Resume only from paused, so a pause before the game starts or after
// it stops changes nothing, and a repeated call has no effect.
void EmuDriver::Pause()
{
    if (get_State() != kEmuRunning) return;
    set_State(kEmuPaused);
    CallEmulator<void>(bridge, EmulatorOp::Pause);
}

void EmuDriver::Resume()
{
    if (get_State() != kEmuPaused) return;
    set_State(kEmuRunning);
    // Nor is the press of the menu that resumed it.
    if (padInput) CallNamed<void>(padInput, "HoldBackHeldControls");
    CallEmulator<void>(bridge, EmulatorOp::Resume);
    // The sound setting is read again here, so a change made while paused takes effect on return.
    CallEmulator<void>(bridge, EmulatorOp::SetSoundEnabled, CallNamed<bool>(hub, "get_SoundOn"));
}

// The callback Start gives to padInput. With one device or a local link, the pad source goes to
// the bridge, which takes both pads from it; otherwise only element 0, this player's pad, goes to
// the online client.
void EmuDriver::SendInputs()
{
    const int32_t mode = PlayModeOfHub();
    if (mode == kPlayOneDevice || mode == kPlayLocalLink)
    {
        if (GameLoaded(this)) CallEmulator<void>(bridge, EmulatorOp::SetInputs, static_cast<Object*>(padInput));
        return;
    }
    Array* pads = CallNamed<Array*>(padInput, "get_Pads");
    if (!pads) ScriptRuntime::ThrowNullReference();
    if (ScriptRuntime::GetArrayLength(pads) < 1) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    Object* client = CallStaticNamed<Object*>("OnlineClient", "get_Instance");
    CallNamed<void>(client, "SendPad", static_cast<Array*>(ScriptRuntime::ArrayGetRef(pads, 0)));
}

void EmuDriver::SetInputEnabled(bool enabled)
{
    if (!padInput) ScriptRuntime::ThrowNullReference();
    padInput->set_enabled(enabled);
}

// The rate from the device alone, 30 or 60. It leaves out the 65 that TargetFrameRateFor gives
// when there is no runner.
int32_t EmuDriver::GetTargetFrameRate() { return EngineCall::iOS_Device_get_generation() == 12 ? 30 : 60; }
void EmuDriver::SetFrameRate(int32_t rate) { EngineCall::Application_set_targetFrameRate(rate); }
Array* EmuDriver::GetPixels() { return CallEmulator<Array*>(bridge, EmulatorOp::get_Pixels); }

void EmuDriver::SaveStateFile(String* path, ScriptRuntime::DelegateObject* done)
{
    // With no game loaded nothing is written and saved is false, but done is still called, so a
    // caller waiting for the result always hears back.
    const bool saved = GameLoaded(this) && CallEmulator<bool>(bridge, EmulatorOp::SaveStateFile, path);
    if (done) ScriptRuntime::CallDelegate<void>(done, saved);
}

void EmuDriver::LoadStateFile(String* path)
{
    if (GameLoaded(this)) CallEmulator<void>(bridge, EmulatorOp::LoadStateFile, path, int32_t(0));
}
void EmuDriver::SuspendAudio() { CallEmulator<void>(bridge, EmulatorOp::SetAudioActive, false); }
void EmuDriver::ResumeAudio() { CallEmulator<void>(bridge, EmulatorOp::SetAudioActive, true); }

void EmuDriver::LinkDisconnect()
{
    CallEmulator<void>(bridge, EmulatorOp::LinkDisconnect);
    CallEmulator<void>(bridge, EmulatorOp::SetAudioActive, false);
}

void EmuDriver::LinkReopen()
{
    CallEmulator<void>(bridge, EmulatorOp::LinkReopen);
    CallEmulator<void>(bridge, EmulatorOp::SetAudioActive, true);
}

void EmuDriver::LinkQuit()
{
    if (Has(bridge, s_LinkControl)) CallCapability<void>(bridge, s_LinkControl, "LinkQuit");
}

void EmuDriver::LinkReconnect()
{
    if (Has(bridge, s_LinkControl)) CallCapability<bool>(bridge, s_LinkControl, "LinkReconnect");
}

// The pad type is the console's from its first frame: asked for before the
// game is loaded, it is kept for the load, which starts the console afresh.
// Linked consoles keep the pad both ends started with: one end changing its
// own alone would put the two out of step.
void EmuDriver::SetButtonCount(int32_t count)
{
    // Any count other than 6 means three buttons. The field's 0 is kept for a pad type nobody has
    // asked for, which ApplyPadButtons leaves alone.
    padButtons = count == 6 ? 6 : 3;
    // Asked for before the game loads, StartGame applies it.
    if (GameLoaded(this)) ApplyPadButtons();
}

void EmuDriver::ApplyPadButtons()
{
    // The play mode is known once the driver has found its hub.
    if (VororEngine::ObjectIsAlive(hub) && IsLinkMode()) return;
    if (padButtons != 0 && Has(bridge, s_SixButton)) CallCapability<void>(bridge, s_SixButton, "SetSixButton", padButtons == 6);
}

int32_t EmuDriver::ReadMemory(int32_t address, bool word, bool raw)
{
    return GameLoaded(this) ? CallEmulator<int32_t>(bridge, EmulatorOp::ReadMemory, address, word, raw) : 0;
}
void EmuDriver::WriteMemory(int32_t address, int32_t value, bool word)
{
    if (GameLoaded(this)) CallEmulator<void>(bridge, EmulatorOp::WriteMemory, address, value, word);
}
int32_t EmuDriver::Read8(int32_t address) { return GameLoaded(this) ? CallEmulator<int32_t>(bridge, EmulatorOp::Read8, address) : 0; }
void EmuDriver::Write8(int32_t address, int32_t value)
{
    if (GameLoaded(this)) CallEmulator<void>(bridge, EmulatorOp::Write8, address, value);
}

int32_t EmuDriver::ReadScore()
{
    const int32_t s = get_State();
    if (s != kEmuRunning && s != kEmuPaused) return 0;
    // A script exception while reading is logged and counts as a score of 0, so it does not reach
    // the caller.
    try
    {
        const int32_t address = *static_cast<int32_t*>(StaticFieldNamed("AppConfig", "scoreAddress"));
        const bool raw = *static_cast<bool*>(StaticFieldNamed("AppConfig", "scoreRaw"));
        return ScoreFromStoredValue(uint32_t(CallEmulator<int32_t>(bridge, EmulatorOp::ReadMemory, address, false, raw)));
    }
    catch (const ScriptRuntime::ScriptThrow& t)
    {
        VororEngine::DebugApi::Log(DescribeText(t));
        return 0;
    }
}

// Applies each entry of the patch: the key is a hexadecimal address, the value four hexadecimal
// digits. The first two digits go to the byte after the address and the last two to the address
// itself: "FF10" with "12AB" puts 0xAB at 0xFF10 and 0x12 at 0xFF11.
void EmuDriver::ApplyTimedPatch(ScriptRuntime::Object* patchObject)
{
    auto* patch = static_cast<TimedPatch*>(patchObject);
    if (!patch || !patch->values) ScriptRuntime::ThrowNullReference();
    ScriptRuntime::DictionaryObject* values = patch->values;
    const std::string name = ScriptRuntime::StringToUtf8(patch->name);
    // Walks the dictionary's used slots: -1 as the argument asks for the first, and -1 as the
    // result means there are no more.
    for (int32_t slot = ScriptRuntime::HashedNextSlot(values, -1); slot != -1; slot = ScriptRuntime::HashedNextSlot(values, slot))
    {
        String* addressText = ScriptRuntime::ArrayAt<String*>(values->keys, slot);
        String* valueText = ScriptRuntime::ArrayAt<String*>(values->values, slot);
        // Both texts are parsed before this entry touches any memory, so a malformed one throws
        // with its own bytes unchanged. Entries handled before it stay applied, with their restore
        // routines already started.
        const int32_t address = ParseHex(ScriptRuntime::StringView(addressText));
        const int32_t high = HexByteAt(valueText, 0);
        const int32_t low = HexByteAt(valueText, 2);
        const int32_t next = address + 1;
        // Either byte being saved already means a patch is active there. Saving again would store
        // the patched byte as the original, and the restore would then put the patch back. The
        // entry is skipped whole; the others still go on.
        if (ScriptRuntime::HashedContains(savedRamBytes, &address) || ScriptRuntime::HashedContains(savedRamBytes, &next))
        {
            LogLine("EmuDriver: timed patch already active: " + name);
            continue;
        }
        // Both old bytes are read before either is written, and stored before the writes, so the
        // restore routines have the values from before the patch.
        const int32_t before = CallEmulator<int32_t>(bridge, EmulatorOp::ReadWorkRam, address);
        const int32_t beforeNext = CallEmulator<int32_t>(bridge, EmulatorOp::ReadWorkRam, next);
        ScriptRuntime::DictionarySet(savedRamBytes, &address, &before);
        ScriptRuntime::DictionarySet(savedRamBytes, &next, &beforeNext);
        CallEmulator<void>(bridge, EmulatorOp::WriteWorkRam, address, low);
        CallEmulator<void>(bridge, EmulatorOp::WriteWorkRam, next, high);
        StartCoroutine(RestorePatchRoutine(address, patch->name));
        StartCoroutine(RestorePatchRoutine(next, patch->name));
        LogLine("EmuDriver: timed patch applied: " + name);
    }
}

void EmuDriver::FindPatchSource()
{
    // The configuration's class is none of this app's, so no object of it is
    // in any scene: the field stays as it is.
}

void EmuDriver::ApplyCurrentPatch()
{
    if (!VororEngine::ObjectIsAlive(patchSource))
        FindPatchSource();
    if (!VororEngine::ObjectIsAlive(patchSource))
        return;
    ApplyTimedPatch(CallNamed<Object*>(patchSource, "get_Current"));
}

// Only builds the routine; nothing runs until the caller passes it to StartCoroutine. The fields
// carry what MoveNext needs after the wait.
Object* EmuDriver::RestorePatchRoutine(int32_t address, String* name)
{
    Resolve();
    auto* routine = static_cast<PatchRestore*>(ScriptRuntime::NewObject(s_Restore));
    routine->driver = this;
    routine->address = address;
    routine->name = name;
    return routine;
}

void DefineEmuDriver(ScriptRuntime::ModuleBuilder& m)
{
    using D = EmuDriver;
    using ScriptRuntime::kFieldPrivate;
    // Tells the script runtime the driver's fields and methods by name. SendInputs and
    // OnRefusalClosed are looked up through these names by the code above, and OnFocusChanged goes
    // under the engine's own message name, so the strings matter as much as the member pointers.
    ScriptRuntime::Class* driver =
        m.DefineClass<D>(kAppNamespace, "EmuDriver")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("padInput", &D::padInput, "PadInput")
        .Field("saveSlots", &D::saveSlots, "VororEngine.ScriptBehaviour")
        .Field("bridge", &D::bridge, "EmulatorBase", kFieldPrivate)
        .Field("screenImage", &D::screenImage, "VororEngine.UI.RawImage")
        .Field("fpsLabel", &D::fpsLabel, "VororEngine.UI.Text")
        .Field("targetFrameRate", &D::targetFrameRate, kFieldPrivate)
        .Field("runnerThread", &D::runnerThread, "System.IntPtr", kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("useRunnerThread", &D::useRunnerThread)
        .Field("runner", &D::runner, "FrameRunner", kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("focusLost", &D::focusLost, kFieldPrivate)
        .Field("hub", &D::hub, "PopupHost", kFieldPrivate)
        .Field("state", &D::state, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("rewinding", &D::rewinding, kFieldPrivate)
        .Field("padButtons", &D::padButtons, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("owedMicros", &D::owedMicros, kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("savedRamBytes", &D::savedRamBytes, "System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]",
               kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("patchSource", &D::patchSource, "VororEngine.Object", kFieldPrivate)
        .Method<&D::Constructor>(".ctor")
        .Method<&D::Start>("Start")
        .Method<&D::StartGame>("StartGame")
        .Method<&D::Update>("Update")
        .Method<&D::Stop>("Stop")
        .Method<&D::OnDestroy>("OnDestroy")
        .Method<&D::Pause>("Pause")
        .Method<&D::Resume>("Resume")
        .Method<&D::IsPaused>("IsPaused")
        .Method<&D::get_State>("get_State")
        .Method<&D::set_State>("set_State", {"value"})
        .Method<&D::IsLinkMode>("IsLinkMode")
        .Method<&D::StartRewind>("StartRewind")
        .Method<&D::SendInputs>("SendInputs")
        .Method<&D::SetInputEnabled>("SetInputEnabled", {"enabled"})
        .Method<&D::GetTargetFrameRate>("GetTargetFrameRate")
        .Method<&D::SetFrameRate>("SetFrameRate", {"rate"})
        .Method<&D::GetPixels>("GetPixels")
        .ReturnType("System.Byte[]")
        .Method<&D::SaveStateFile>("SaveStateFile", {"path", "done"})
        .ParamType(1, "System.Action`1[System.Boolean]")
        .Method<&D::LoadStateFile>("LoadStateFile", {"path"})
        .Method<&D::SuspendAudio>("SuspendAudio")
        .Method<&D::ResumeAudio>("ResumeAudio")
        .Method<&D::LinkDisconnect>("LinkDisconnect")
        .Method<&D::LinkReopen>("LinkReopen")
        .Method<&D::LinkQuit>("LinkQuit")
        .Method<&D::LinkReconnect>("LinkReconnect")
        .Method<&D::SetButtonCount>("SetButtonCount", {"count"})
        // The engine's focus message.
        .Method<&D::OnFocusChanged>("OnApplicationFocus", {"focused"})
        .Method<&D::ReadMemory>("ReadMemory", {"address", "word", "raw"})
        .Method<&D::WriteMemory>("WriteMemory", {"address", "value", "word"})
        .Method<&D::Read8>("Read8", {"address"})
        .Method<&D::Write8>("Write8", {"address", "value"})
        .Method<&D::OnRefusalClosed>("OnRefusalClosed", {"text"})
        .Method<&D::ReadScore>("ReadScore")
        .Method<&D::ApplyTimedPatch>("ApplyTimedPatch", {"patch"})
        .ParamType(0, "TimedPatch")
        .Method<&D::ApplyCurrentPatch>("ApplyCurrentPatch")
        .Method<&D::FindPatchSource>("FindPatchSource")
        .Method<&D::RestorePatchRoutine>("RestorePatchRoutine", {"address", "name"})
        .ReturnType("System.Collections.IEnumerator")
        .Get();
    VororEngine::DeclareEnumeratorMethod(driver, "RestorePatchRoutine");
    // Defined under the name kClasses looks for, which is how RestorePatchRoutine comes to create
    // it. MoveNext is marked as an override so that the iterator base's call reaches it.
    m.DefineClass<PatchRestore>(kAppNamespace, "EmuDriverPatchRestore")
        .Parent("System.Runtime.CompilerServices.IteratorBase")
        .Field("driver", &PatchRestore::driver, "EmuDriver")
        .Field("address", &PatchRestore::address)
        .Field("name", &PatchRestore::name)
        .Method<&PatchRestore::MoveNext>("MoveNext")
        .Override();

    // Both the keys and the values are texts; ApplyTimedPatch parses them as hexadecimal when the
    // patch is applied, not when it is made.
    m.DefineClass<TimedPatch>(kAppNamespace, "TimedPatch")
        .Field("name", &TimedPatch::name)
        .Field("values", &TimedPatch::values, "System.Collections.Generic.Dictionary`2[System.String,System.String]");
}
} // namespace Kavrim
