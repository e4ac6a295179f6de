/*
 * Turns the active input device into a small byte record for pad 0, one byte per button or
 * direction, and calls the padChanged delegate when that record differs from the last one
 * reported. Awake claims the shared instance and builds the control map; Start allocates the
 * records, resolves the action codes and creates the action set, which Update requires. Update
 * then polls, holds back presses that belong to a hint, clears the record and lets the button and
 * direction readers set bytes in it. The controller settings and action codes are shared statics
 * in matching order, so an index into one is an index into the other. The remaining code keeps the
 * remapping between controls and button names and stores it.
 */
#include "scripts/app/input/PadInput.h"

#include <cmath>
#include <cstring>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/EmulatorBase.h"
#include "scripts/app/framework/Reachability.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/input/ControllerActionSet.h"
#include "scripts/app/menus/HintOverlay.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/InputKit/ActionSet.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
PadInput* PadInput::s_Instance = nullptr;
// 1 while a controller is in use and 0 otherwise. Update writes it on a transition, which keeps
// the two log lines from repeating each frame.
int32_t PadInput::connectionState = 0;
bool PadInput::s_Flag = true;
// Indexed like kActionNames and ControllerSettings().types. The entries are all zero until Start
// calls ResolveActionCodes.
int32_t PadInput::actionCodes[kPadActionCount] = {};

namespace
{
using InputKit::ControlType;
using ScriptRuntime::Array;
using ScriptRuntime::String;

// These four pointers are null until InitializeMethodMetadata fills them through kClasses, which
// is why the methods that use them call it first.
ScriptRuntime::Class* s_PadInput = nullptr;
ScriptRuntime::Class* s_StatusPopupManager = nullptr;
ScriptRuntime::Class* s_Tracker = nullptr;
ScriptRuntime::Class* s_TouchManager = nullptr;
// Used both to find the delegate class in Awake and as the registered type of sceneLoadedHandler,
// so the two cannot drift apart.
constexpr const char* kSceneLoadedAction =
    "VororEngine.Events.VororAction`2[VororEngine.SceneManagement.Scene,VororEngine.SceneManagement.LoadSceneMode]";
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "PadInput", &s_PadInput},
    {kAppAssembly, kAppNamespace, "StatusPopupManager", &s_StatusPopupManager},
    {kAppAssembly, kAppNamespace, "AnalyticsTracker", &s_Tracker},
    {kAppAssembly, kAppNamespace, "TouchManager", &s_TouchManager},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};

constexpr const char* kActivityObjectName = kAnalyticsObjectName;
// The values in controlMap are indices into this list: 0 is A and 5 is Z.
const char* const kButtonNames[6] = {"A", "B", "C", "X", "Y", "Z"};
// The configured actions by name, in the order of the controller settings,
// and the key table's entry keys with the code each stands for.
const char* const kActionNames[kPadActionCount] = {"ButtonA", "ButtonB", "ButtonC", "Start", "Menu", "ButtonX", "ButtonY", "ButtonZ"};
// Same order as kActionNames. The codes 0 to 5 are used directly as byte positions in the pad
// record, while kActionStart and kActionMenu are picked out by HandleAction before any byte is
// written.
const int32_t kDefaultCodes[kPadActionCount] = {0, 1, 2, kActionStart, kActionMenu, 3, 4, 5};
constexpr const char* kEntryMarker = "Pad";
// Same order again, and each key contains kEntryMarker. ActionCodeForName turns a match at
// position k into kDefaultCodes[k], so the three lists must be changed together.
const char* const kEntryKeys[kPadActionCount] = {"PadA", "PadB", "PadC", "PadStart", "PadMenu", "PadX", "PadY", "PadZ"};
// The three control types whose stored remapping is read back at start.
const ControlType kRestoredTypes[3] = {ControlType::Action1, ControlType::Action2, ControlType::Action3};
// Control names that the remapping screen shows as actions instead.
struct Replaced
{
    const char* control;
    const char* action;
};
const Replaced kReplacedNames[4] = {{"Key 19", "Action1"}, {"Key 20", "Action2"}, {"Key 21", "Action3"}, {"Key 22", "Action4"}};

// Touch pad buttons: control type -> pad byte (RightTrigger is the menu).
struct TouchButton
{
    ControlType type;
    int32_t padByte;
};
// This layout is separate from ControllerSettings: here Action1 presses A, whereas the default
// controller layout has Action3 for A.
const TouchButton kTouchButtons[7] = {{ControlType::Action1, kPadA}, {ControlType::Action2, kPadB}, {ControlType::Action3, kPadC},
    {ControlType::Action4, kPadStart}, {ControlType::LeftBumper, kPadX}, {ControlType::RightBumper, kPadY}, {ControlType::LeftTrigger, kPadZ}};

ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }

Array* NewPadRecord() { return ScriptRuntime::NewArray(Corlib("Byte"), kPadRecordBytes); }

// The touch manager's three members, found once per domain: they are read every frame.
struct TouchMembers
{
    ScriptRuntime::Class* klass = nullptr;
    const ScriptRuntime::Method* instance = nullptr;
    const ScriptRuntime::Method* getFlag = nullptr;
    const ScriptRuntime::Method* setFlag = nullptr;
};
const TouchMembers& Touch()
{
    static TouchMembers m;
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    // The lookup is repeated only when the class pointer has changed, so method pointers of an
    // earlier class are not kept. If the class was not found, both sides are null and the members
    // stay null, which the callers test for.
    if (m.klass != s_TouchManager)
    {
        m.klass = s_TouchManager;
        m.instance = s_TouchManager ? ScriptRuntime::FindMethod(s_TouchManager, "get_Instance", 0) : nullptr;
        m.getFlag = s_TouchManager ? ScriptRuntime::FindMethod(s_TouchManager, "get_TouchControlsFlag", 0) : nullptr;
        m.setFlag = s_TouchManager ? ScriptRuntime::FindMethod(s_TouchManager, "set_TouchControlsFlag", 1) : nullptr;
    }
    return m;
}

ScriptRuntime::Object* TouchManagerInstance()
{
    const TouchMembers& m = Touch();
    return m.instance ? ScriptRuntime::CallDirect<ScriptRuntime::Object*>(m.instance, nullptr) : nullptr;
}

bool TouchControlsOn()
{
    // A missing manager or a missing getter counts as touch controls off.
    ScriptRuntime::Object* touch = TouchManagerInstance();
    return touch && Touch().getFlag && ScriptRuntime::CallDirect<bool>(Touch().getFlag, touch);
}

void SetTouchControls(bool on)
{
    if (ScriptRuntime::Object* touch = TouchManagerInstance(); touch && Touch().setFlag)
        ScriptRuntime::CallDirect<void>(Touch().setFlag, touch, on);
}

void Log(const std::string& line) { VelmoraDebug::Log(ScriptRuntime::NewString(line.c_str())); }

// A stored number as an int: boxed integers and reals, or decimal text; -1 otherwise.
int32_t IntOf(ScriptRuntime::Object* value)
{
    if (!value) return -1;
    ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(value);
    if (k == Corlib("Int32")) return *static_cast<int32_t*>(ScriptRuntime::Unbox(value));
    // Wider values are narrowed to 32 bits, and the Double case below drops the fraction, so 2.9
    // becomes 2.
    if (k == Corlib("Int64")) return int32_t(*static_cast<int64_t*>(ScriptRuntime::Unbox(value)));
    if (k == Corlib("Double")) return int32_t(*static_cast<double*>(ScriptRuntime::Unbox(value)));
    if (k == Corlib("String"))
    {
        const std::string text = ScriptRuntime::StringToUtf8(static_cast<String*>(value));
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        // The whole text has to be a number: "12" gives 12, while "12a" and empty text give -1.
        // Awake accepts 0 to 5, so -1 leaves the default mapping in place.
        return !text.empty() && end && *end == 0 ? int32_t(n) : -1;
    }
    return -1;
}

} // namespace

PadControllerSettings& ControllerSettings()
{
    // The types follow the order of kActionNames: Action3 is ButtonA, Action1 is ButtonB, Action2
    // is ButtonC, Command is Start, RightTrigger is Menu, and the bumpers and left trigger are X,
    // Y and Z. The caller gets a reference to the one shared object, so an edit takes effect at
    // the next read.
    static PadControllerSettings settings{{ControlType::Action3, ControlType::Action1, ControlType::Action2, ControlType::Command,
                                              ControlType::RightTrigger, ControlType::LeftBumper, ControlType::RightBumper,
                                              ControlType::LeftTrigger},
        {}, false};
    return settings;
}

void PadInput::Constructor()
{
    // Registered as the script constructor. The three members set after this one are not among the
    // fields that DefinePadInput registers, so their starting values are given here.
    inputEnabled = true;
    holdBackNext = false;
    hintWasUp = false;
    heldBack = 0;
}

void PadInput::Awake()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    s_Instance = this;
    // The defaults must exist before the stored values are read, because the loop below overwrites
    // single entries of controlMap and leaves the rest as built.
    BuildMappings();
    LocalDataStore::Load();
    if (ScriptRuntime::DictionaryObject* stored = LocalDataStore::map)
        for (ControlType type : kRestoredTypes)
        {
            // Stored keys are the control type's number as decimal text, the form that SaveMapping
            // writes.
            String* key = ScriptRuntime::NewString(std::to_string(int32_t(type)).c_str());
            if (auto* at = static_cast<ScriptRuntime::Object**>(ScriptRuntime::DictionaryFind(stored, &key)))
            {
                const int32_t index = IntOf(*at);
                const int32_t t = int32_t(type);
                // Only indices of the six button names are taken. A stored 4 for Action1 replaces
                // its default 1, so that control's button name changes from B to Y.
                if (index >= 0 && index < 6) ScriptRuntime::DictionarySet(controlMap, &t, &index);
            }
        }
    // The delegate is kept in a field for two reasons: a second Awake does not subscribe twice,
    // and OnDestroy can remove the same object it added.
    if (!sceneLoadedHandler)
    {
        sceneLoadedHandler = ScriptRuntime::NewDelegate(ScriptRuntime::FindClassByTypeName(s_PadInput, kSceneLoadedAction), this,
            ScriptRuntime::FindMethod(s_PadInput, "OnSceneLoaded", 2));
        VororEngine::SceneManagerApi::add_sceneLoaded(sceneLoadedHandler);
    }
}

void PadInput::OnDestroy()
{
    // The subscription holds this component as its target, so it has to end before the component
    // goes away.
    if (sceneLoadedHandler) VororEngine::SceneManagerApi::remove_sceneLoaded(sceneLoadedHandler);
    sceneLoadedHandler = nullptr;
    ReleaseDevice();
    // If another instance has claimed s_Instance since, its claim is left alone.
    if (s_Instance == this) s_Instance = nullptr;
}

void PadInput::Start()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    inputEnabled = true;
    // Called for its side effect: it allocates pads and previous, and Update throws when either is
    // null.
    get_Pads();
    // ResolveActionCodes reads KeyTable::bindings, so the table is loaded before it.
    if (!KeyTable::setUp) KeyTable::Load(false);
    ResolveActionCodes();
    if (!actionSet) actionSet = reinterpret_cast<intptr_t>(ControllerActionSet::CreateWithListeners());
}

Array* PadInput::get_Pads()
{
    // An outer array whose first row is null is treated as missing too. Both rows and the previous
    // record are then replaced together, which keeps their sizes equal for the comparison in
    // Update.
    if (!pads || !ScriptRuntime::ArrayGetRef(pads, 0))
    {
        pads = ScriptRuntime::NewArray(ScriptRuntime::GetArrayClass(Corlib("Byte"), 1), 2);
        for (int i = 0; i < 2; ++i) ScriptRuntime::ArraySetRef(pads, i, NewPadRecord());
        previous = NewPadRecord();
    }
    return pads;
}

uint8_t* PadInput::Pad(int32_t pad)
{
    // pads must already be allocated. The result points straight at the record's bytes, and the
    // index a caller applies to it is not checked here.
    auto* record = static_cast<Array*>(ScriptRuntime::ArrayGetRef(pads, pad));
    if (!record) ScriptRuntime::ThrowNullReference();
    return static_cast<uint8_t*>(ScriptRuntime::ArrayElementAddress(record, 0));
}

void PadInput::SetPad(int32_t pad, int32_t index)
{
    // Bytes are only ever set here, never cleared; Update wipes the record first. The changed flag
    // therefore means that some input was down this frame, not that the record differs from the
    // last one.
    Pad(pad)[index] = 1;
    changed = true;
}

void PadInput::FindMenuTarget()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    // Cleared first, so that a scene without the object leaves no target from an earlier scene.
    menuTarget = nullptr;
    auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString(kMenuTargetObjectName)));
    if (Alive(go))
        menuTarget = static_cast<VororEngine::ScriptBehaviour*>(
            ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_StatusPopupManager)), s_StatusPopupManager));
}

// The order matters: poll, point the action set at the current device, hold back presses owned by
// a hint, then clear and refill the record. The comparison with the previous record comes last,
// once both readers have run.
void PadInput::Update()
{
    if (!inputEnabled) return;
    if (!pads || !previous) ScriptRuntime::ThrowNullReference();
    ControllerActionSet* set = GetActionSet();
    if (!set) ScriptRuntime::ThrowNullReference();
    InputKit::Poll();
    const InputKit::InputDevice& device = InputKit::ActiveInputDevice();
    set->SetDevice(&device);
    set->Update(InputKit::KeyboardDevice());
    // A hint over running play takes the presses made while it is up (its
    // OK by Return is no Start of the game's), and they stay the hint's
    // until let go.
    HintOverlay* hint = HintOverlay::get_Instance();
    const bool hintUp = Alive(hint) && hint->currentHint != kNoHint;
    // hintWasUp adds one more frame after the hint closes, so the press that dismissed it is held
    // back as well. holdBackNext asks for the same thing once and is used up here.
    if (holdBackNext || hintUp || hintWasUp)
    {
        holdBackNext = false;
        HoldBack(device);
    }
    hintWasUp = hintUp;

    const InputKit::DeviceKind kind = device.Kind();
    // The keys play the pad without the touch controls, but they are no
    // controller: with none plugged in, the options' Controls is the touch
    // pad's editor, not a controller's mapping.
    const bool keys = kind == InputKit::DeviceKind::Keyboard;
    if (keys) SetTouchControls(false);
    // A keyboard counts as an active controller only while a real controller is connected. Touch
    // and no device at all always count as inactive.
    if (kind == InputKit::DeviceKind::None || kind == InputKit::DeviceKind::Touch || (keys && !InputKit::ControllerConnected()))
    {
        if (connectionState == 1)
        {
            connectionState = 0;
            Log("controller inactive");
        }
    }
    else
    {
        SetTouchControls(false);
        if (connectionState == 0)
        {
            connectionState = 1;
            Log("controller active");
        }
        PadControllerSettings& settings = ControllerSettings();
        // The name is remembered so that a change of controller is logged once and not on each
        // frame.
        if (device.Name() != settings.controllerName)
        {
            Log("controller " + device.Name());
            settings.controllerName = device.Name();
        }
    }

    changed = false;
    // The record is rebuilt from nothing each frame, so a released button disappears without any
    // release event. Only pad 0 is filled here.
    std::memset(Pad(0), 0, kPadRecordBytes);
    ReadFixedButtons(0, device);
    ReadDirections(0, device);
    if (changed)
    {
        changed = false;
        // The tracker is searched for by name only while the cached one is not alive, and only on
        // frames with input.
        if (!Alive(activityTarget))
        {
            auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString(kActivityObjectName)));
            if (Alive(go))
                activityTarget = static_cast<VororEngine::ScriptBehaviour*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_Tracker)), s_Tracker));
        }
        if (Alive(activityTarget)) CallNamed<void>(activityTarget, "Touch");
    }
    uint8_t* before = static_cast<uint8_t*>(ScriptRuntime::ArrayElementAddress(previous, 0));
    // Holding a button calls the delegate once: the first frame differs from previous, the
    // following frames are equal, and the release differs again. Without a delegate previous is
    // not updated, so a listener set later is compared against the last reported record.
    if (padChanged && std::memcmp(Pad(0), before, kPadRecordBytes) != 0)
    {
        // Copied before the call, so previous already matches the current record while the
        // listener runs.
        std::memcpy(before, Pad(0), kPadRecordBytes);
        ScriptRuntime::CallDelegate<void>(padChanged);
    }
}

// Takes one of three paths. A touch device with touch controls on uses kTouchButtons; if just one
// of the two holds, nothing is read; with neither, the configured controller types go through
// HandleAction.
void PadInput::ReadFixedButtons(int32_t pad, const InputKit::InputDevice& device)
{
    const bool touchOn = TouchControlsOn();
    const bool touchDevice = device.Kind() == InputKit::DeviceKind::Touch;
    ControllerActionSet* set = GetActionSet();
    // A control counts as down either on the device itself or through the action bound to the same
    // type in the action set.
    auto pressed = [&](ControlType type) {
        if (device.GetControl(type).IsPressed()) return true;
        InputKit::PlayerAction* action = set ? set->ActionFor(type) : nullptr;
        return action && action->IsPressed();
    };
    if (touchDevice && touchOn)
    {
        for (const TouchButton& b : kTouchButtons)
            if (pressed(b.type))
            {
                Log("touch " + std::to_string(int32_t(b.type)) + " pressed");
                SetPad(pad, b.padByte);
            }
        // The menu control writes no pad byte, so changed is set by hand to let the frame count as
        // activity.
        if (pressed(ControlType::RightTrigger))
        {
            changed = true;
            if (Alive(menuTarget)) CallNamed<void, String*>(menuTarget, "Open", ScriptRuntime::NewString(""));
        }
        return;
    }
    if (touchDevice || touchOn) return;
    const PadControllerSettings& settings = ControllerSettings();
    // The press that opened the remapping prompt is still down when it starts
    // listening: a control counts once all of them have been let go.
    if (!listening) listenArmed = false;
    if (listening && !listenArmed)
    {
        bool held = false;
        for (int32_t k = 0; k < kPadActionCount; ++k) held = held || device.GetControl(ControlType(settings.types[k])).IsPressed();
        // The frame that finds all eight configured controls released arms the prompt and still
        // returns, so a press is accepted from the next frame on.
        listenArmed = !held;
        return;
    }
    // types[k] and actionCodes[k] describe the same action, which is what ties a physical control
    // to its pad byte.
    for (int32_t k = 0; k < kPadActionCount; ++k) HandleAction(pad, device, int32_t(settings.types[k]), actionCodes[k]);
}

namespace
{
// Types 0 to 62 get a bit of their own, so type 19 is bit 19. Anything outside that range, such as
// -1 or 70, shares bit 63, which also keeps the shift within the width of the type.
uint64_t ControlBit(int32_t type) { return uint64_t(1) << (type >= 0 && type < 63 ? type : 63); }
} // namespace

// Marks the configured controls that are down now; HandleAction ignores a marked control until it
// is released. Bits are added to those already held, so presses from several frames gather.
// Directions are not affected.
void PadInput::HoldBack(const InputKit::InputDevice& device)
{
    const PadControllerSettings& settings = ControllerSettings();
    for (int32_t k = 0; k < kPadActionCount; ++k)
        if (device.GetControl(settings.types[k]).IsPressed()) heldBack |= ControlBit(int32_t(settings.types[k]));
    // A Start hold begun earlier must be forgotten, or its release would look like a short tap and
    // press Start in the game.
    holdTimer0 = holdTimer1 = 0;
}

// Handles one control in stages: held-back presses are swallowed, a listening prompt takes the
// press as a binding, Start is split into tap and hold, and what remains opens the menu or sets a
// pad byte.
void PadInput::HandleAction(int32_t pad, const InputKit::InputDevice& device, int32_t type, int32_t code)
{
    const bool pressed = device.GetControl(ControlType(type)).IsPressed();
    if (heldBack & ControlBit(type))
    {
        if (pressed) return;
        // The release ends the hold-back. The code below then runs with pressed false, and since
        // HoldBack zeroed the timers, Start does not report a tap.
        heldBack &= ~ControlBit(type);
    }
    if (pressed && listening)
    {
        std::string name = ScriptRuntime::StringToUtf8(KeyTable::GetName(type));
        for (const Replaced& r : kReplacedNames)
            if (name == r.control) name = r.action;
        if (remapScreen) CallNamed<void, String*>(remapScreen, "ReceiveBinding", ScriptRuntime::NewString(name.c_str()));
        Log("remap " + name);
        // The press was consumed by the remapping screen and must not also play the game.
        return;
    }
    // Start has two meanings, so a tap can be reported only on release; until then the press might
    // still become a hold that opens the pause menu.
    if (code == kActionStart)
    {
        float& timer = HoldTimer(pad);
        if (pressed)
        {
            if (timer < kStartHoldSeconds) timer += EngineCall::Time_get_deltaTime();
            if (timer >= kStartHoldSeconds)
            {
                changed = true;
                if (Alive(menuTarget))
                {
                    Log("menu by holding Start");
                    CallNamed<void>(menuTarget, "OpenPauseMenu");
                }
            }
            return;
        }
        // A timer that reached kStartHoldSeconds was a hold and gives no Start. After a shorter
        // press the byte is set on the release frame alone, because the timer is zeroed and the
        // next Update clears the record.
        if (timer > 0 && timer < kStartHoldSeconds)
        {
            SetPad(pad, kPadStart);
            Log("Start");
        }
        timer = 0;
        return;
    }
    if (!pressed) return;
    if (code == kActionMenu)
    {
        if (Alive(menuTarget)) CallNamed<void, String*>(menuTarget, "Open", ScriptRuntime::NewString(""));
        return;
    }
    // Bounds the write to the record, since the code comes from a table lookup and is used as an
    // index.
    if (code >= 0 && code < kPadRecordBytes) SetPad(pad, code);
}

// Combines several sources: the device's named controls, then one direction vector taken from the
// touch stick, the device or the action set. As SetPad only sets bytes, the sources add up and
// none cancels another.
void PadInput::ReadDirections(int32_t pad, const InputKit::InputDevice& device)
{
    // secondSense turns the vertical axis over and ignores the separate direction controls 3 to 6.
    auto named = [&](bool secondSense) {
        for (const InputKit::NamedControl& c : device.namedControls)
        {
            if (c.filtered || c.name == 0 || c.value == 0) continue;
            const float v = c.value;
            switch (c.name)
            {
            case 1:
                if (v < -0.2f) SetPad(pad, kPadLeft);
                if (v > 0.2f) SetPad(pad, kPadRight);
                break;
            case 2:
                // A value of -0.5 is up in the first sense and down in the second. Values from
                // -0.33 to 0.33 count as centred.
                if (v < -0.33f) SetPad(pad, secondSense ? kPadDown : kPadUp);
                if (v > 0.33f) SetPad(pad, secondSense ? kPadUp : kPadDown);
                break;
            case 3: if (!secondSense && v > 0) SetPad(pad, kPadUp); break;
            case 4: if (!secondSense && v > 0) SetPad(pad, kPadDown); break;
            case 5: if (!secondSense && v > 0) SetPad(pad, kPadRight); break;
            case 6: if (!secondSense && v > 0) SetPad(pad, kPadLeft); break;
            default: break;
            }
        }
    };
    if (device.namedKind == InputKit::NamedKind::First) named(false);

    InputKit::Vector2 v;
    const InputKit::TouchStickReading& stick = InputKit::TouchStickState();
    // An active touch stick replaces the other sources even when its vector is zero; there is no
    // fallback in that case.
    if (stick.exists && stick.active)
        v = stick.vector;
    else
    {
        v = device.Direction();
        if (!v.IsZero())
        {
            // The inversion applies to the device's own direction, not to the touch stick or to
            // the action set's movement used below.
            if (ControllerSettings().invertY) v.y = -v.y;
        }
        else if (ControllerActionSet* set = GetActionSet())
            v = set->Move();
    }
    if (!v.IsZero())
    {
        // The sideways threshold grows once the vector leans up or down, so a slightly crooked
        // push stays vertical. (0.2, 0.1) gives right, (0.2, 0.5) gives up alone, and (0.4, 0.5)
        // gives up and right.
        const float threshold = std::fabs(v.y) <= 0.2f ? 0.15f : 0.30f;
        if (v.x < -threshold) SetPad(pad, kPadLeft);
        if (v.x > threshold) SetPad(pad, kPadRight);
        if (v.y > 0.2f) SetPad(pad, kPadUp);
        if (v.y < -0.2f) SetPad(pad, kPadDown);
    }
    if (device.namedKind == InputKit::NamedKind::Second) named(true);
}

// Reads a controller whose stick directions are turned by a quarter, with few buttons that carry
// two meanings each. Tap and hold are told apart by microTimer0 and microTimer1, which stay
// separate from the timers of HandleAction.
void PadInput::ReadMicroController(int32_t pad, const InputKit::InputDevice& device)
{
    uint8_t* p = Pad(pad);
    auto quarter = [&](ControlType type, int32_t index) {
        const bool on = device.GetControl(type).value > 0.5f;
        // Writes both states, unlike SetPad, so a direction let go is cleared here without relying
        // on the caller.
        p[index] = on ? 1 : 0;
        if (on) changed = true;
    };
    quarter(ControlType::LeftStickRight, kPadUp);
    quarter(ControlType::LeftStickLeft, kPadDown);
    quarter(ControlType::LeftStickUp, kPadLeft);
    quarter(ControlType::LeftStickDown, kPadRight);
    // The button bytes set below are cleared first; Start is written outright at the end.
    for (int32_t i : {kPadA, kPadB, kPadC, kPadY, kPadZ}) p[i] = 0;
    const float dt = EngineCall::Time_get_deltaTime();
    // Action2: a tap gives B and Y, a hold of 0.33 s gives A and Z once.
    if (device.GetControl(ControlType::Action2).IsPressed())
    {
        // The timer stops growing once it passes the limit, so the branch that crosses it runs
        // once per hold. A later release then fails the tap test, and the reset to zero makes the
        // next press start afresh.
        if (microTimer0 < kMicroHoldSeconds)
        {
            microTimer0 += dt;
            if (microTimer0 >= kMicroHoldSeconds) SetPad(pad, kPadA), SetPad(pad, kPadZ);
        }
    }
    else
    {
        if (microTimer0 > 0 && microTimer0 < kMicroHoldSeconds) SetPad(pad, kPadB), SetPad(pad, kPadY);
        microTimer0 = 0;
    }
    if (device.GetControl(ControlType::Action3).IsPressed()) SetPad(pad, kPadC);
    bool start = false;
    if (device.GetControl(ControlType::Command).IsPressed())
    {
        if (microTimer1 < kStartHoldSeconds)
        {
            microTimer1 += dt;
            // Tested inside the branch that advances the timer, so one hold asks for the pause
            // menu once.
            if (microTimer1 >= kStartHoldSeconds && Alive(menuTarget)) CallNamed<void>(menuTarget, "OpenPauseMenu");
        }
    }
    else
    {
        if (microTimer1 > 0 && microTimer1 < kStartHoldSeconds) start = true;
        microTimer1 = 0;
    }
    // A pending startRequest acts like a tap of Start for one call and is cleared as it is used.
    if (startRequest) start = true, startRequest = false;
    p[kPadStart] = start ? 1 : 0;
    if (start) changed = true;
}

void PadInput::BuildMappings()
{
    // A new dictionary replaces any earlier one, so calling this again discards swaps that were
    // not saved.
    controlMap = ScriptRuntime::NewDictionary(Corlib("Int32"), Corlib("Int32"));
    // Maps a control type to its index in kButtonNames: Action1 is 1, which is B, and Action3 is
    // 0, which is A. This agrees with the default types in ControllerSettings.
    const std::pair<ControlType, int32_t> defaults[6] = {{ControlType::Action1, 1}, {ControlType::Action2, 2}, {ControlType::Action3, 0},
        {ControlType::LeftBumper, 3}, {ControlType::RightBumper, 4}, {ControlType::LeftTrigger, 5}};
    for (auto [type, index] : defaults)
    {
        const int32_t t = int32_t(type);
        ScriptRuntime::DictionarySet(controlMap, &t, &index);
    }
    buttonNames = ScriptRuntime::NewArray(Corlib("String"), 6);
    for (int i = 0; i < 6; ++i) ScriptRuntime::ArraySetRef(buttonNames, i, ScriptRuntime::NewString(kButtonNames[i]));
}

int32_t PadInput::ControlMapOf(int32_t type)
{
    // -1 stands for both a missing map and an unmapped control, and the callers treat the two
    // alike.
    if (!controlMap) return -1;
    auto* at = static_cast<int32_t*>(ScriptRuntime::DictionaryFind(controlMap, &type));
    return at ? *at : -1;
}

void PadInput::SwapControls(int32_t a, int32_t b)
{
    // Both values are read before either is written, and the swap is dropped if one control is
    // unmapped. Swapping Action1 (1) with Action3 (0) leaves them at 0 and 1. The result stays in
    // memory until SaveMapping.
    const int32_t ia = ControlMapOf(a), ib = ControlMapOf(b);
    if (ia < 0 || ib < 0) return;
    ScriptRuntime::DictionarySet(controlMap, &a, &ib);
    ScriptRuntime::DictionarySet(controlMap, &b, &ia);
}

String* PadInput::GetButtonName(int32_t index)
{
    // An index outside the list yields empty text, so a caller can show the result without testing
    // it.
    if (!buttonNames || index < 0 || index >= ScriptRuntime::GetArrayLength(buttonNames)) return ScriptRuntime::NewString("");
    return static_cast<String*>(ScriptRuntime::ArrayGetRef(buttonNames, index));
}

String* PadInput::GetControlButtonName(int32_t type)
{
    const int32_t index = ControlMapOf(type);
    return index < 0 ? ScriptRuntime::NewString("") : GetButtonName(index);
}

void PadInput::SaveMapping()
{
    // The store may not have been loaded yet, and the entries below need a map to go into.
    if (!LocalDataStore::map) LocalDataStore::Load();
    // Walks the occupied slots: -1 asks for the first one and a negative result ends the walk. The
    // loops over the key table use the same pattern.
    for (int32_t slot = ScriptRuntime::HashedNextSlot(controlMap, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(controlMap, slot))
    {
        const int32_t type = *static_cast<int32_t*>(ScriptRuntime::ArrayElementAddress(controlMap->keys, slot));
        const int32_t index = *static_cast<int32_t*>(ScriptRuntime::ArrayElementAddress(controlMap->values, slot));
        String* key = ScriptRuntime::NewString(std::to_string(type).c_str());
        // Boxed because the store holds objects; IntOf unboxes the Int32 again when Awake reads it
        // back.
        ScriptRuntime::Object* value = ScriptRuntime::Box(Corlib("Int32"), &index);
        ScriptRuntime::DictionarySet(LocalDataStore::map, &key, &value);
    }
    LocalDataStore::Save();
}

void PadInput::ResolveActionCodes()
{
    // Before the key table holds any pad entry each action keeps its own
    // code, so that play works before any configuration was stored.
    bool stored = false;
    // One key containing the marker is enough to switch to stored bindings, so the scan ends at
    // the first.
    if (ScriptRuntime::DictionaryObject* bindings = KeyTable::bindings)
        for (int32_t slot = ScriptRuntime::HashedNextSlot(bindings, -1); slot >= 0 && !stored; slot = ScriptRuntime::HashedNextSlot(bindings, slot))
            if (auto* key = static_cast<String*>(ScriptRuntime::ArrayGetRef(bindings->keys, slot)))
                stored = ScriptRuntime::StringToUtf8(key).find(kEntryMarker) != std::string::npos;
    // The choice is made for the whole set: the eight codes come either from the table or from the
    // defaults, never a mixture.
    for (int32_t k = 0; k < kPadActionCount; ++k)
        actionCodes[k] = stored ? ActionCodeForName(ScriptRuntime::NewString(kActionNames[k])) : kDefaultCodes[k];
}

// The code of the first marked key table entry naming the action; 0 without one.
int32_t PadInput::ActionCodeForName(String* nameText)
{
    // The key says which pad button an entry belongs to and its parts say which action it
    // performs. If the entry PadX lists ButtonA, asking for ButtonA finds PadX at position 5 and
    // returns kDefaultCodes[5], which is 3.
    ScriptRuntime::DictionaryObject* bindings = KeyTable::bindings;
    const std::string name = nameText ? ScriptRuntime::StringToUtf8(nameText) : std::string();
    if (!bindings || name.empty()) return 0;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(bindings, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(bindings, slot))
    {
        auto* keyText = static_cast<String*>(ScriptRuntime::ArrayGetRef(bindings->keys, slot));
        const std::string key = keyText ? ScriptRuntime::StringToUtf8(keyText) : std::string();
        if (key.find(kEntryMarker) == std::string::npos) continue;
        auto* parts = static_cast<Array*>(ScriptRuntime::ArrayGetRef(bindings->values, slot));
        const int32_t n = parts ? ScriptRuntime::GetArrayLength(parts) : 0;
        bool named = false;
        // Looks at no more than the first two parts, and a part matches when it contains the name
        // anywhere within it.
        for (int32_t i = 0; i < n && i < 2 && !named; ++i)
            if (String* part = static_cast<String*>(ScriptRuntime::ArrayGetRef(parts, i)))
                named = ScriptRuntime::StringToUtf8(part).find(name) != std::string::npos;
        if (!named) continue;
        // A marked key that is not in kEntryKeys does not end the search; the outer loop goes on
        // to the next entry.
        for (int32_t k = 0; k < kPadActionCount; ++k)
            if (key == kEntryKeys[k])
            {
                Log("action " + name + " is " + key);
                return kDefaultCodes[k];
            }
    }
    return 0;
}

void PadInput::ReleaseDevice()
{
    // The set is owned through the integer field. Zeroing the field makes a second call harmless
    // and lets the guard in Start create a new set.
    delete GetActionSet();
    actionSet = 0;
}

// Returns the first entry that is neither null nor the touch device's name as text. Entries of
// other classes are returned without a look at their content, and null means that nothing else was
// found.
ScriptRuntime::Object* PadInput::FirstOtherDevice(Array* devices)
{
    const int32_t n = devices ? ScriptRuntime::GetArrayLength(devices) : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        ScriptRuntime::Object* d = ScriptRuntime::ArrayGetRef(devices, i);
        if (!d) continue;
        if (ScriptRuntime::GetObjectClass(d) == Corlib("String") &&
            ScriptRuntime::StringToUtf8(static_cast<String*>(d)) == InputKit::kTouchDeviceName)
            continue;
        return d;
    }
    return nullptr;
}

void DefinePadInput(ScriptRuntime::ModuleBuilder& m)
{
    using P = PadInput;
    // Scripts and the engine reach these members by the strings given here, so renaming one breaks
    // its callers without a compile error. Four methods are registered under two names, for
    // instance SwapControls and Swap, and both names run the same code. ReturnType and ParamType
    // describe the method registered just before them.
    m.DefineClass<P>(kAppNamespace, "PadInput")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("pads", &P::pads, "System.Byte[][]", ScriptRuntime::kFieldPrivate)
        .Field("previous", &P::previous, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Field("holdTimer0", &P::holdTimer0, ScriptRuntime::kFieldPrivate)
        .Field("holdTimer1", &P::holdTimer1, ScriptRuntime::kFieldPrivate)
        .Field("changed", &P::changed, ScriptRuntime::kFieldPrivate)
        .Field("inputEnabled", &P::inputEnabled, ScriptRuntime::kFieldPrivate)
        .Field("listening", &P::listening, ScriptRuntime::kFieldPrivate)
        .Field("listenArmed", &P::listenArmed, ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("capture", &P::capture, ScriptRuntime::kFieldPrivate)
        .Field("remapScreen", &P::remapScreen, ScriptRuntime::kFieldPrivate)
        .Field("menuTarget", &P::menuTarget, "StatusPopupManager", ScriptRuntime::kFieldPrivate)
        .Field("activityTarget", &P::activityTarget, "AnalyticsTracker", ScriptRuntime::kFieldPrivate)
        .Field("actionSet", &P::actionSet, "System.IntPtr", ScriptRuntime::kFieldPrivate)
        .Field("controlMap", &P::controlMap, "System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]", ScriptRuntime::kFieldPrivate)
        .Field("buttonNames", &P::buttonNames, "System.String[]", ScriptRuntime::kFieldPrivate)
        .Field("padChanged", &P::padChanged, "System.Action", ScriptRuntime::kFieldPrivate)
        .Field("sceneLoadedHandler", &P::sceneLoadedHandler, kSceneLoadedAction, ScriptRuntime::kFieldPrivate)
        .Field("microTimer0", &P::microTimer0, ScriptRuntime::kFieldPrivate)
        .Field("microTimer1", &P::microTimer1, ScriptRuntime::kFieldPrivate)
        .Field("startRequest", &P::startRequest, ScriptRuntime::kFieldPrivate)
        .Field("held", &P::held, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Instance", &P::s_Instance, ScriptRuntime::kFieldPrivate)
        .StaticField("connectionState", &P::connectionState, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Flag", &P::s_Flag, ScriptRuntime::kFieldPrivate)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Awake>("Awake")
        .Method<&P::Start>("Start")
        .Method<&P::HoldBackHeldControls>("HoldBackHeldControls")
        .Method<&P::Update>("Update")
        .Method<&P::OnDestroy>("OnDestroy")
        .Method<&P::FindMenuTarget>("FindMenuTarget")
        .Method<&P::OnSceneLoaded>("OnSceneLoaded", {"scene", "mode"})
        .Method<&P::get_Pads>("get_Pads")
        .ReturnType("System.Byte[][]")
        .Method<&P::set_PadChanged>("set_PadChanged", {"value"})
        .ParamType(0, "System.Action")
        .Method<&P::set_PadChanged>("set_OnInput", {"value"})
        .ParamType(0, "System.Action")
        .Method<&P::GetMapping>("GetMapping")
        .ReturnType("System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]")
        .Method<&P::SwapControls>("SwapControls", {"a", "b"})
        .Method<&P::SwapControls>("Swap", {"a", "b"})
        .Method<&P::GetButtonName>("GetButtonName", {"index"})
        .Method<&P::GetControlButtonName>("GetControlButtonName", {"type"})
        .Method<&P::GetControlButtonName>("GetAssignedName", {"buttonId"})
        .Method<&P::SaveMapping>("SaveMapping")
        .Method<&P::BuildMappings>("BuildMappings")
        .Method<&P::ResolveActionCodes>("ResolveActionCodes")
        .Method<&P::ResolveActionCodes>("ApplyBindings")
        .Method<&P::ActionCodeForName>("ActionCodeForName", {"name"})
        .Method<&P::ReleaseDevice>("ReleaseDevice")
        .Method<&P::FirstOtherDevice>("FirstOtherDevice", {"devices"})
        .ParamType(0, "System.Object[]")
        .Method<&P::get_Held>("get_Held")
        .Method<&P::set_Held>("set_Held", {"value"})
        .Method<&P::get_Listening>("get_Listening")
        .Method<&P::set_Listening>("set_Listening", {"value"})
        .Method<&P::set_RemapScreen>("set_RemapScreen", {"value"});
    // Other names of the same component.
    m.DefineClass<ControllerInputService>(kAppNamespace, "ControllerInputService").Parent<P>();
    m.DefineClass<ButtonMapService>(kAppNamespace, "ButtonMapService").Parent<P>();
}
} // namespace Kavrim
