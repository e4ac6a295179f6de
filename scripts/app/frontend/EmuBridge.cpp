/*
 * Connects the scripts' emulator interface to the C emulator core. Init makes the pixel array and
 * the texture, LoadGame hands over a cartridge, the RunFrame calls advance the console, and
 * UpdateTexture or RewindStep fills the pixels and uploads them. State goes through files or byte
 * arrays, the packed arrays by way of per-thread scratch buffers. Refused input is logged or kept
 * as a text for the caller to fetch. Link events run the other way: RegisterHandlers pairs each C
 * setter with a router method, which acts on the in-game status popup.
 */
#include "scripts/app/frontend/EmuBridge.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/Wrapper.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/menus/NativeCallbackDispatcher.h"
#include "scripts/app/platform/StatusPopupManager.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgeHeader.h"
#include "utils/GameCartridge.h"
#include "utils/StateFile.h"

namespace Kavrim
{
using ScriptRuntime::Array;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::String;

// Both arrays are made together in RegisterHandlers and then kept. Only s_Registrars is tested
// there, so the two must be set as a pair, with matching indices.
ScriptRuntime::Array* EmuBridge::s_Registrars = nullptr;
ScriptRuntime::Array* EmuBridge::s_Receivers = nullptr;

// Each row joins a setter on EmuNative, looked up with two parameters, to a receiver on
// NativeCallbackRouter, looked up with one. The lookups go by these strings, so a method renamed
// in DefineEmuBridge must be renamed here too. RegisterHandlers and its arrays count on exactly
// five rows.
const LinkEventPair kLinkEvents[5] = {
    {"EmuLinkSetPausedCallback", "OnNoticeText"},
    {"EmuLinkSetRunningCallback", "OnClosePopup"},
    {"EmuLinkSetServerDisconnectedCallback", "OnPopupText"},
    {"EmuLinkSetClientDisconnectedCallback", "OnOpenPopup"},
    {"EmuLinkSetRefusedCallback", "OnPopupAlert"},
};

namespace
{
// Script-callable forms of the callback-setting C functions: the handler and
// dispatch delegates become the C side's (context, function).
struct EmuNative : ScriptRuntime::Object
{
    // The C setter is a template argument, so each setter gets a static function of its own with
    // the same (handler, dispatch) signature. That lets a plain script delegate point at it
    // without carrying which setter is meant.
    template <void (*Set)(void*, EmuLinkCallback)> static void SetLinkCallback(DelegateObject* handler, DelegateObject* dispatch)
    {
        const NativeCallbackPair pair = NativeCallbackDispatcher::ToNative(handler, dispatch);
        Set(pair.context, pair.function);
    }
};

ScriptRuntime::Class* s_Byte = nullptr;
ScriptRuntime::Class* s_Texture2D = nullptr;
ScriptRuntime::Class* s_EmuNative = nullptr;
ScriptRuntime::Class* s_Router = nullptr;
ScriptRuntime::Class* s_Registrar = nullptr;
ScriptRuntime::Class* s_Handler = nullptr;
// Resolve fills the pointers named here. Code that uses one of them has to call Resolve first or
// be reached only from a method that did; IsPadRecord, for one, relies on its callers for s_Byte.
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Byte", &s_Byte},
    {"VororEngine.dll", "VororEngine", "Texture2D", &s_Texture2D},
    {kAppAssembly, kAppNamespace, "EmuNative", &s_EmuNative},
    {kAppAssembly, kAppNamespace, "NativeCallbackRouter", &s_Router},
    {kAppAssembly, kAppNamespace, "NativeCallbackRegistrar", &s_Registrar},
    {kAppAssembly, kAppNamespace, "NativeMessageHandler", &s_Handler},
};
// The 6 is the number of rows in kClasses and has to grow with the table.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 6, nullptr, 0, 0};

void Resolve() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

// A null array gives a null pointer. Callers that go on to read or write through it check the
// array first.
uint8_t* Bytes(Array* a) { return a ? static_cast<uint8_t*>(ScriptRuntime::ArrayData(a)) : nullptr; }

// Only logs; the caller must still return by itself. Being void, it can stand in the return
// statement of a void method, as SetPad1 and SetPad2 use it.
void Refuse(const char* message) { VororEngine::DebugApi::LogError(ScriptRuntime::NewString(message)); }

// The size limits the scripts use are tied to the layouts in the state headers: a whole machine is
// the console record plus the two further blocks. If a block changes size, the build stops here
// instead of the scratch buffers and length limits going out of step.
static_assert(kMachineStateMaxBytes == consolestate::kRecordSize + moxstate::kBlockSize + soundstate::kBlockSize);
static_assert(kStateFileMaxBytes == statefile::kMaxFileSize);

// Per thread (the online runner packs and loads states too), made once: a
// whole machine, and its packed form at its worst.
char* Scratch(int which)
{
    // Buffer 0 holds an unpacked machine, buffer 1 its compressed form. The next call on the same
    // thread that uses a buffer overwrites it, so results are copied out before returning. A
    // thread that never packs or unpacks allocates nothing.
    static const size_t kSizes[2] = {size_t(kMachineStateMaxBytes), size_t(EmuCompressBound(kMachineStateMaxBytes))};
    thread_local std::unique_ptr<char[]> buffers[2];
    if (!buffers[which]) buffers[which] = std::make_unique<char[]>(kSizes[which]);
    return buffers[which].get();
}

// The C side reads 12 bytes of each record.
bool IsPadRecord(ScriptRuntime::Object* pad)
{
    // The class must be exactly a one-dimensional byte array, and it is tested before the cast
    // that reads the length. Longer arrays pass, shorter ones and null do not.
    return pad && ScriptRuntime::GetObjectClass(pad) == ScriptRuntime::GetArrayClass(s_Byte, 1) &&
           ScriptRuntime::GetArrayLength(static_cast<Array*>(pad)) >= kPadRecordBytes;
}

void Upload(VororEngine::Texture2D* texture, Array* pixels)
{
    if (!texture) ScriptRuntime::ThrowNullReference();
    // A filter that reads a texel's neighbours finds in the texture, below a
    // short picture's last drawn row, that row again rather than the black
    // undrawn one: the picture's edge is not darkened. Nothing shows that row;
    // the picture itself keeps it as the console left it.
    const int32_t lines = DrawnPictureRows();
    // Three bytes a pixel, rows packed without padding, the same layout that UpdateTexture writes.
    constexpr size_t kRow = size_t(kFrameWidth) * 3;
    uint8_t undrawn[kRow];
    // Null when the picture fills the frame, since there is then no row below it. DrawnPictureRows
    // never returns less than 1, so the row above always lies inside the array. With 224 drawn
    // rows in a taller frame, row 223 is copied over row 224 for the upload.
    uint8_t* below = lines < kFrameHeight ? Bytes(pixels) + size_t(lines) * kRow : nullptr;
    if (below)
    {
        std::memcpy(undrawn, below, kRow);
        std::memcpy(below, below - kRow, kRow);
    }
    texture->LoadRawTextureData(pixels);
    // Put back after the load, so the texture has the repeated row while the pixel array, which
    // get_Pixels hands to others, has its own bytes again.
    if (below) std::memcpy(below, undrawn, kRow);
    texture->Apply(true, false);
}

template <void (*Set)(void*, EmuLinkCallback)> void DefineLinkSetter(ScriptRuntime::ClassBuilder<EmuNative>& native, const char* name)
{
    // In C++ both parameters are plain DelegateObject pointers, so the script signature has to be
    // told the delegate type of each.
    native.Method<&EmuNative::SetLinkCallback<Set>>(name, {"handler", "dispatch"})
        .ParamType(0, "NativeMessageHandler")
        .ParamType(1, "NativeDispatchCallback");
}

// The in-game screen, when the game scene is loaded.
ScriptRuntime::Object* StatusScreen()
{
    // The screen is searched for on every event and not remembered, because it comes and goes with
    // the game scene. A missing class, no instance and an instance that is no longer alive all
    // give null, which the receivers take as nothing to do.
    Resolve();
    ScriptRuntime::Class* screen = ScriptRuntime::FindClassByTypeName(s_Router, "StatusPopupManager");
    if (!screen) return nullptr;
    ScriptRuntime::Object* found = VororEngine::ObjectApi::FindObjectOfType(VororEngine::TypeOf(screen));
    return VororEngine::ObjectIsAlive(found) ? found : nullptr;
}
} // namespace

// The result is always from 1 to kFrameHeight. A count of zero, a negative one, or one at or above
// the frame's height means the full frame, so Upload needs no check of its own.
int32_t DrawnPictureRows()
{
    const int32_t lines = EmuGetVisibleLines();
    return lines > 0 && lines < kFrameHeight ? lines : kFrameHeight;
}

// Must run before UpdateTexture and RewindStep, which raise the null-reference error without the
// pixel array. The array and the texture share one size and format, so the array can be loaded
// into the texture as it is.
void EmuBridge::Init()
{
    Resolve();
    EmuConfigure();
    pixels = ScriptRuntime::NewArray(s_Byte, kRGB24FrameBytes);
    auto* made = static_cast<VororEngine::Texture2D*>(ScriptRuntime::NewObject(s_Texture2D));
    made->ConstructorWithFormat(kFrameWidth, kFrameHeight, kTextureFormatRGB24, false);
    // The picture's edges read their own texels, not the far side's.
    made->set_wrapMode(kClampWrapMode);
    texture = made;
}

int32_t EmuBridge::LoadGame(Array* blob, int32_t length)
{
    // The length is the caller's claim and may be less than the array, but never more: the C side
    // gets only a pointer and this number, and would read past the end.
    if (!blob || length < 0 || length > ScriptRuntime::GetArrayLength(blob))
    {
        Refuse("EmuBridge.LoadGame: the cartridge length does not fit its array; no game was loaded");
        return 0;
    }
    // A person's own raw image runs as it is, under the name and in the
    // region sarnix-run gives it (a header without a name takes the file's;
    // the region its header names, when it names one only), so that the two
    // link; a blob (the shipped game's) is expanded.
    const bool packed = LooksLikeCartridgeBlob(Bytes(blob), size_t(length));
    // Empty for a blob, which takes its name from the expanded header further down. For a raw
    // image the file name is passed along for headers that have no name.
    const std::string rawName =
        packed ? std::string() : RawGameName(Bytes(blob), size_t(length), ScriptRuntime::StringToUtf8(AppConfig::GetCartridgeFileName()));
    // Either loader answers 0 on failure. LoadGame then returns 0 as well, and GetRefusal can be
    // asked for the reason.
    if (!(packed ? EmuLoadGame(Bytes(blob), length)
                 : EmuLoadRawGame(Bytes(blob), length, HeaderRegion(Bytes(blob), size_t(length)), rawName.c_str())))
        return 0;
    // The log names the game that runs, by its console header, else by the name it runs under.
    uint8_t header[kOverseasNameOffset + kHeaderNameSize];
    // The header is read back from the core, not from the blob, as a blob holds it only in packed
    // form. The xor exchanges the two bytes of each 16-bit word: header[0] comes from index 1,
    // header[1] from index 0, header[2] from index 3. The array ends just after the overseas name,
    // the last part wanted.
    for (uint32_t i = 0; i < sizeof header; ++i) header[i] = EmuReadRomByte(i ^ 1);
    std::string name = HeaderGameName(header, sizeof header);
    if (name.empty()) name = rawName;
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(("game loaded: " + (name.empty() ? std::string("(no name in its header)") : name)).c_str()));
    return 1;
}

String* EmuBridge::GetRefusal()
{
    char reason[512];
    // Null means the core has no reason to report, so callers can test the result instead of
    // comparing texts.
    if (EmuGetRefusal(reason, int32_t(sizeof reason)) <= 0) return nullptr;
    return ScriptRuntime::NewString(reason);
}

void EmuBridge::RunFrame() { EmuRunFrame(); }
void EmuBridge::RunFrameWithPeriod(int32_t periodMicros) { EmuRunFrameWithPeriod(periodMicros); }
void EmuBridge::RunFrameUnpaced() { EmuRunFrameUnpaced(); }

void EmuBridge::UpdateTexture()
{
    if (!pixels) ScriptRuntime::ThrowNullReference();
    uint8_t* rgb = Bytes(pixels);
    // A narrow picture starts at column 32 and the copy leaves the columns
    // left of it alone: they are cleared so that no earlier wide picture
    // shows through after a mode change.
    constexpr size_t kMarginBytes = 32 * 3;
    // Clears 96 bytes at the start of every row. This has to come before the copy: done after it,
    // it would wipe the left 32 columns of a wide picture.
    for (int32_t row = 0; row < kFrameHeight; ++row) std::memset(rgb + size_t(row) * kFrameWidth * 3, 0, kMarginBytes);
    EmuCopyFrameRGB24(rgb, kFrameWidth);
    Upload(texture, pixels);
}

void EmuBridge::Shutdown() { EmuShutdown(); }
void EmuBridge::Pause() { EmuPause(); }
void EmuBridge::Resume() { EmuResume(); }
void EmuBridge::LinkDisconnect() { EmuLinkDisconnect(); }
void EmuBridge::LinkReopen() { EmuLinkReopen(); }
void EmuBridge::SetAudioActive(bool active) { EmuSetAudioActive(active ? 1 : 0); }
void EmuBridge::SetSoundEnabled(bool enabled) { EmuSetSoundEnabled(enabled ? 1 : 0); }

// True means the file was written, and both refusal fields are then cleared. After a failure
// GetSaveRefusal and GetSaveErrno tell why. A null path returns false before the fields are
// touched, so they still describe the save before it.
bool EmuBridge::SaveStateFile(String* path)
{
    if (!path) return false;
    const std::string utf8 = ScriptRuntime::StringToUtf8(path);
    saveRefusal = nullptr;
    saveErrno = 0;
    if (EmuSaveStateFile(utf8.c_str()) != 0) return true;
    char reason[512];
    int32_t systemError = 0;
    // This call fills both the reason text and systemError, so saveErrno can be set only after it.
    // When the core gives no reason, a general sentence stands in, and the refusal is non-null
    // after every failed save.
    saveRefusal = ScriptRuntime::NewString(EmuGetSaveRefusal(reason, int32_t(sizeof reason), &systemError) > 0 ? reason : "the state file was not written");
    saveErrno = systemError;
    return false;
}

// Reports nothing directly: after a call with a path, a null stateRefusal means the state was
// loaded, and any text means it was not. A null path leaves the previous refusal in place.
void EmuBridge::LoadStateFile(String* path, int32_t word)
{
    if (!path) return;
    const std::string utf8 = ScriptRuntime::StringToUtf8(path);
    stateRefusal = nullptr;
    if (EmuLoadStateFile(utf8.c_str(), uint32_t(word)) != 0) return;
    char reason[512];
    stateRefusal = ScriptRuntime::NewString(EmuGetStateRefusal(reason, int32_t(sizeof reason)) > 0 ? reason : "the state file was refused");
}

// Unpacked, the result is always kConsoleStateBytes long and holds the console alone. Packed, its
// length varies, and it is null when compression fails. SetState must be given the same choice for
// its packed argument, as nothing in the array says which form it is.
Array* EmuBridge::GetState(bool pack)
{
    Resolve();
    if (!pack)
    {
        Array* state = ScriptRuntime::NewArray(s_Byte, kConsoleStateBytes);
        EmuGetState(Bytes(state));
        return state;
    }
    // Packed, it is the whole machine: a joining player goes on from the
    // sound's state too, and in an add-on game from the add-on's.
    char* state = Scratch(0);
    char* packed = Scratch(1);
    int32_t size = EmuGetMachineState(reinterpret_cast<uint8_t*>(state), kMachineStateMaxBytes);
    // Size 0 means no whole-machine state was given, so the console record alone is packed in its
    // place. It fits the same buffer, being one part of the whole machine.
    if (size == 0)
    {
        EmuGetState(reinterpret_cast<uint8_t*>(state));
        size = kConsoleStateBytes;
    }
    // The capacity is the bound for the largest machine, which is the size buffer 1 was made with,
    // so a smaller state fits as well.
    const int length = EmuCompress(state, packed, size, EmuCompressBound(kMachineStateMaxBytes));
    if (length <= 0) return nullptr;
    Array* result = ScriptRuntime::NewArray(s_Byte, length);
    std::memcpy(ScriptRuntime::ArrayData(result), packed, size_t(length));
    return result;
}

void EmuBridge::SetState(Array* state, bool packed)
{
    if (!state)
    {
        Refuse("EmuBridge.SetState: no state given; the console is unchanged");
        return;
    }
    const int32_t length = ScriptRuntime::GetArrayLength(state);
    if (!packed)
    {
        // EmuSetState takes no length and reads a whole console record, so an array of another
        // size is turned away here, before the call.
        if (length != kConsoleStateBytes)
        {
            Refuse(("EmuBridge.SetState: a state of " + std::to_string(length) + " bytes is not a console state (" +
                    std::to_string(kConsoleStateBytes) + " bytes); the console is unchanged")
                       .c_str());
            return;
        }
        EmuSetState(Bytes(state));
        return;
    }
    char* unpacked = Scratch(0);
    // The last argument caps the output at the size of the scratch buffer, so data that would
    // expand further fails instead of overrunning it. The state is unpacked to scratch first, and
    // a failure leaves the console as it was.
    const int unpackedLength = EmuDecompress(reinterpret_cast<const char*>(Bytes(state)), unpacked, length, kMachineStateMaxBytes);
    if (unpackedLength <= 0)
    {
        Refuse("EmuBridge.SetState: the packed state does not unpack to a console state; the console is unchanged");
        return;
    }
    // Checked whole (its size, its game, the add-on's part) before anything loads.
    if (EmuSetMachineState(reinterpret_cast<const uint8_t*>(unpacked), unpackedLength) == 0)
    {
        char reason[512];
        EmuGetStateRefusal(reason, int32_t(sizeof reason));
        Refuse(("EmuBridge.SetState: the packed state was refused (" + std::string(reason) + "); the console is unchanged").c_str());
    }
}

void EmuBridge::SetInputs(ScriptRuntime::Object* source)
{
    Resolve();
    if (!source) ScriptRuntime::ThrowNullReference();
    // The pad source's class comes with the controller input; any object
    // whose get_Pads gives the two records serves.
    const ScriptRuntime::Method* getPads = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(source), "get_Pads", 0);
    if (!getPads) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException("get_Pads"));
    ScriptRuntime::Object* pad1 = ScriptRuntime::ArrayGetRef(ScriptRuntime::CallDirect<Array*>(getPads, source), 0);
    ScriptRuntime::Object* pad2 = ScriptRuntime::ArrayGetRef(ScriptRuntime::CallDirect<Array*>(getPads, source), 1);
    // Both records are checked before either is sent, so one bad record holds back the good one
    // too and the console never gets half an update.
    if (!IsPadRecord(pad1) || !IsPadRecord(pad2))
    {
        Refuse("EmuBridge.SetInputs: a pad record is missing or shorter than 12 bytes; no pads were sent");
        return;
    }
    EmuSetInputs(Bytes(static_cast<Array*>(pad1)), Bytes(static_cast<Array*>(pad2)));
}

void EmuBridge::SetPad1(Array* pad)
{
    // IsPadRecord compares against s_Byte, which must be resolved by now.
    Resolve();
    if (!IsPadRecord(pad)) return Refuse("EmuBridge.SetPad1: the pad record is missing or shorter than 12 bytes; it was not sent");
    EmuSetPad1(Bytes(pad));
}

void EmuBridge::SetPad2(Array* pad)
{
    Resolve();
    if (!IsPadRecord(pad)) return Refuse("EmuBridge.SetPad2: the pad record is missing or shorter than 12 bytes; it was not sent");
    EmuSetPad2(Bytes(pad));
}

// Indexes and addresses keep their bits when made unsigned. The value is cut to its low byte:
// 0x1FF is written as 0xFF. Write8 does the same, while WriteMemory passes the whole value on with
// the width flag.
void EmuBridge::WriteWorkRam(int32_t index, int32_t value) { EmuWriteWorkRam(uint32_t(index), uint8_t(value)); }
int32_t EmuBridge::ReadWorkRam(int32_t index) { return EmuReadWorkRam(uint32_t(index)); }
int32_t EmuBridge::ReadMemory(int32_t address, bool word, bool raw) { return int32_t(EmuReadMemory(uint32_t(address), word ? 1 : 0, raw ? 1 : 0)); }
void EmuBridge::WriteMemory(int32_t address, int32_t value, bool word) { EmuWriteMemory(uint32_t(address), uint32_t(value), word ? 1 : 0); }
int32_t EmuBridge::Read8(int32_t address) { return EmuRead8(uint32_t(address)); }
void EmuBridge::Write8(int32_t address, int32_t value) { EmuWrite8(uint32_t(address), uint8_t(value)); }

// The first call builds the delegates, later calls register the same ones again. The dispatcher
// must exist by then.
void EmuBridge::RegisterHandlers()
{
    Resolve();
    NativeCallbackDispatcher* dispatcher = NativeCallbackDispatcher::get_Instance();
    if (!dispatcher) ScriptRuntime::ThrowNullReference();
    if (!s_Registrars)
    {
        Array* registrars = ScriptRuntime::NewArray(s_Registrar, 5);
        Array* receivers = ScriptRuntime::NewArray(s_Handler, 5);
        for (int i = 0; i < 5; ++i)
        {
            // The null target fits because the setters are static. Row i of both arrays comes from
            // row i of kLinkEvents, which is what joins a setter to its receiver.
            ScriptRuntime::ArraySetRef(registrars, i,
                                       ScriptRuntime::NewDelegate(s_Registrar, nullptr, ScriptRuntime::FindMethod(s_EmuNative, kLinkEvents[i].registrar, 2)));
            ScriptRuntime::ArraySetRef(receivers, i,
                                       ScriptRuntime::NewDelegate(s_Handler, nullptr, ScriptRuntime::FindMethod(s_Router, kLinkEvents[i].receiver, 1)));
        }
        // Published only after both arrays are full: if making a delegate raises, the fields stay
        // null and the next call starts over.
        s_Registrars = registrars;
        s_Receivers = receivers;
    }
    for (int i = 0; i < 5; ++i)
        dispatcher->Register(static_cast<DelegateObject*>(ScriptRuntime::ArrayGetRef(s_Registrars, i)),
                             static_cast<DelegateObject*>(ScriptRuntime::ArrayGetRef(s_Receivers, i)));
}

void EmuBridge::RewindCreate(int32_t capacity) { EmuRewindCreate(capacity); }

// Takes one recorded frame into the pixel array and shows it. False means there was no frame to
// take; the texture then keeps the last picture.
bool EmuBridge::RewindStep()
{
    if (!pixels) ScriptRuntime::ThrowNullReference();
    if (EmuRewindPopFrame(Bytes(pixels), kFrameWidth) == 0) return false;
    Upload(texture, pixels);
    return true;
}

void EmuBridge::RewindRestore() { EmuRewindRestore(); }
bool EmuBridge::LinkIsActive() { return EmuLinkIsActive() != 0; }
int32_t EmuBridge::GetFramePeriod() { return EmuGetFramePeriod(); }
void EmuBridge::LinkQuit() { EmuLinkQuit(); }
bool EmuBridge::LinkReconnect() { return EmuLinkReconnect() != 0; }
void EmuBridge::SetSixButton(bool sixButton) { EmuSetSixButton(sixButton ? 1 : 0); }

// Each receiver acts on the in-game screen's status popup; without a screen
// the event is dropped.
void NativeCallbackRouter::OnNoticeText(String* text)
{
    if (auto* screen = static_cast<StatusPopupManager*>(StatusScreen())) screen->ShowNotice(text, nullptr, false, 0);
}
// The text goes unused, but the parameter has to stay: RegisterHandlers looks every receiver up
// with one parameter, and the handler delegate passes one. OnPopupAlert keeps its own for the same
// reason.
void NativeCallbackRouter::OnClosePopup(String*)
{
    if (auto* screen = static_cast<StatusPopupManager*>(StatusScreen())) screen->ClosePopup();
}
void NativeCallbackRouter::OnPopupText(String* text)
{
    // Leave, or the partner's time to come back running out, ends the game with a word.
    if (auto* screen = static_cast<StatusPopupManager*>(StatusScreen())) screen->ShowPopupText(text, screen->PartnerWaitHandler(), true, true, 0);
}
void NativeCallbackRouter::OnOpenPopup(String* text)
{
    if (auto* screen = static_cast<StatusPopupManager*>(StatusScreen())) screen->OpenPopup(text, nullptr, nullptr);
}
void NativeCallbackRouter::OnPopupAlert(String*)
{
    if (auto* screen = static_cast<StatusPopupManager*>(StatusScreen())) screen->ShowAlert();
}

// Describes the three classes to the script runtime. The strings are the names that by-name
// lookups see, such as those of kLinkEvents, so they matter as much as the C++ names.
void DefineEmuBridge(ScriptRuntime::ModuleBuilder& m)
{
    using B = EmuBridge;
    using ScriptRuntime::kFieldPrivate;
    // ParamType applies to the method just above it and names the element type, which a C++ Array
    // pointer does not tell. Methods marked Override replace those of EmulatorBase; the ones from
    // GetRefusal on are not marked and are added by this class.
    m.DefineClass<B>(kAppNamespace, "EmuBridge")
        .Parent<EmulatorBase>()
        .Implements("IRewindable")
        .Implements("ILinkControl")
        .Implements("ISixButtonPad")
        .Implements("ICartridgeRefusal")
        .Implements("IFramePeriod")
        .StaticField("s_Registrars", &B::s_Registrars, "NativeCallbackRegistrar[]", kFieldPrivate)
        .StaticField("s_Receivers", &B::s_Receivers, "NativeMessageHandler[]", kFieldPrivate)
        .Field("stateRefusal", &B::stateRefusal, kFieldPrivate)
        .Field("saveRefusal", &B::saveRefusal, kFieldPrivate)
        .Field("saveErrno", &B::saveErrno, kFieldPrivate)
        .Method<&B::Constructor>(".ctor")
        .Method<&B::Init>("Init").Override()
        .Method<&B::LoadGame>("LoadGame", {"blob", "length"}).Override()
        .ParamType(0, "System.Byte[]")
        .Method<&B::RunFrame>("RunFrame").Override()
        .Method<&B::RunFrameWithPeriod>("RunFrameWithPeriod", {"periodMicros"}).Override()
        .Method<&B::UpdateTexture>("UpdateTexture").Override()
        .Method<&B::Shutdown>("Shutdown").Override()
        .Method<&B::Pause>("Pause").Override()
        .Method<&B::Resume>("Resume").Override()
        .Method<&B::LinkDisconnect>("LinkDisconnect").Override()
        .Method<&B::LinkReopen>("LinkReopen").Override()
        .Method<&B::SetAudioActive>("SetAudioActive", {"active"}).Override()
        .Method<&B::SetSoundEnabled>("SetSoundEnabled", {"enabled"}).Override()
        .Method<&B::SaveStateFile>("SaveStateFile", {"path"}).Override()
        .Method<&B::LoadStateFile>("LoadStateFile", {"path", "word"}).Override()
        .Method<&B::GetState>("GetState", {"pack"}).Override()
        .Method<&B::SetState>("SetState", {"state", "packed"}).Override()
        .ParamType(0, "System.Byte[]")
        .Method<&B::SetInputs>("SetInputs", {"source"}).Override()
        .Method<&B::SetPad1>("SetPad1", {"pad"}).Override()
        .ParamType(0, "System.Byte[]")
        .Method<&B::SetPad2>("SetPad2", {"pad"}).Override()
        .ParamType(0, "System.Byte[]")
        .Method<&B::WriteWorkRam>("WriteWorkRam", {"index", "value"}).Override()
        .Method<&B::ReadWorkRam>("ReadWorkRam", {"index"}).Override()
        .Method<&B::ReadMemory>("ReadMemory", {"address", "word", "raw"}).Override()
        .Method<&B::Read8>("Read8", {"address"}).Override()
        .Method<&B::Write8>("Write8", {"address", "value"}).Override()
        .Method<&B::RunFrameUnpaced>("RunFrameUnpaced").Override()
        .Method<&B::WriteMemory>("WriteMemory", {"address", "value", "word"}).Override()
        .Method<&B::get_Pixels>("get_Pixels").Override()
        .Method<&B::RegisterHandlers>("RegisterHandlers").Override()
        .Method<&B::RewindCreate>("RewindCreate", {"capacity"}).Override()
        .Method<&B::RewindStep>("RewindStep").Override()
        .Method<&B::RewindRestore>("RewindRestore").Override()
        .Method<&B::LinkQuit>("LinkQuit").Override()
        .Method<&B::SetSixButton>("SetSixButton", {"sixButton"}).Override()
        .Method<&B::GetRefusal>("GetRefusal")
        .Method<&B::GetStateRefusal>("GetStateRefusal")
        .Method<&B::GetSaveRefusal>("GetSaveRefusal")
        .Method<&B::GetSaveErrno>("GetSaveErrno")
        .Method<&B::GetFramePeriod>("GetFramePeriod")
        .Method<&B::LinkIsActive>("LinkIsActive")
        .Method<&B::LinkReconnect>("LinkReconnect");

    // The five names must equal the registrar strings in kLinkEvents, as RegisterHandlers finds
    // these functions through them.
    auto native = m.DefineClass<EmuNative>(kAppNamespace, "EmuNative");
    DefineLinkSetter<&::EmuLinkSetPausedCallback>(native, "EmuLinkSetPausedCallback");
    DefineLinkSetter<&::EmuLinkSetRunningCallback>(native, "EmuLinkSetRunningCallback");
    DefineLinkSetter<&::EmuLinkSetServerDisconnectedCallback>(native, "EmuLinkSetServerDisconnectedCallback");
    DefineLinkSetter<&::EmuLinkSetClientDisconnectedCallback>(native, "EmuLinkSetClientDisconnectedCallback");
    DefineLinkSetter<&::EmuLinkSetRefusedCallback>(native, "EmuLinkSetRefusedCallback");

    using R = NativeCallbackRouter;
    // These are the receiver names of kLinkEvents, each with the single text parameter that its
    // lookup asks for.
    m.DefineClass<R>(kAppNamespace, "NativeCallbackRouter")
        .Method<&R::OnNoticeText>("OnNoticeText", {"text"})
        .Method<&R::OnClosePopup>("OnClosePopup", {"text"})
        .Method<&R::OnPopupText>("OnPopupText", {"text"})
        .Method<&R::OnOpenPopup>("OnOpenPopup", {"text"})
        .Method<&R::OnPopupAlert>("OnPopupAlert", {"text"});
}
} // namespace Kavrim
