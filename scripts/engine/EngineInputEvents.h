// The GUI's input event (VororEngine.Event): one engine record per script
// object, the master event made current before each GUI pass, the derived
// predicates, equality that ignores caps lock (events key the text editor's
// key map) and the parser of key descriptions such as "^#a" or "page down".
#pragma once

#include <cstdint>

#include "scripts/engine/EngineMath.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
enum EventType : int32_t
{
    EventType_ButtonPressed = 0,
    EventType_ButtonReleased = 1,
    EventType_PointerMoved = 2,
    EventType_PointerDragged = 3,
    EventType_KeyPressed = 4,
    EventType_KeyReleased = 5,
    EventType_WheelScrolled = 6,
    EventType_Redraw = 7,
    EventType_Measure = 8,
    EventType_Ignored = 11,
    EventType_Consumed = 12,
    EventType_CommandCheck = 13,
    EventType_CommandRun = 14,
};

enum EventModifiers : int32_t
{
    EventModifiers_None = 0,
    EventModifiers_Shift = 1,
    EventModifiers_Control = 2,
    EventModifiers_Alt = 4,
    EventModifiers_Command = 8,
    EventModifiers_Numeric = 16,
    EventModifiers_CapsLock = 32,
    EventModifiers_FunctionKey = 64,
};

enum KeyCode : int32_t
{
};

struct Event : ScriptRuntime::Object
{
    void* m_NativePtr; // the engine record, owned from Init to Cleanup

    static Event* s_Current;
    static Event* s_MasterEvent;
    static ScriptRuntime::DictionaryObject* s_KeyNameTable; // key name -> row of the key table

    static Event* New(int32_t displayIndex);
    void Constructor();
    void ConstructorWithDisplay(int32_t displayIndex);
    void Finalize();

    EventType get_type();
    void set_type(EventType type);
    EventType get_rawType();
    EventType GetTypeForControl(int32_t controlId);
    Vector2 get_mousePosition();
    Vector2 get_mouseDelta();
    EventModifiers get_modifiers();
    void set_modifiers(EventModifiers modifiers);
    int32_t get_clickCount();
    char16_t get_character();
    void set_character(char16_t c);
    ScriptRuntime::String* get_commandName();
    KeyCode get_keyCode();
    void set_keyCode(KeyCode key);
    void set_displayIndex(int32_t displayIndex);
    bool get_shiftHeld() { return (get_modifiers() & EventModifiers_Shift) != 0; }
    bool get_altHeld() { return (get_modifiers() & EventModifiers_Alt) != 0; }
    bool get_isKeyEvent();
    bool get_isPointerEvent();
    void Use();

    bool Equals(ScriptRuntime::Object* other);
    int32_t GetHashCode();
    ScriptRuntime::String* ToString();

    static Event* get_current() { return s_Current; }
    static bool PopEvent(Event* into);
    static Event* ParseKeyEvent(ScriptRuntime::String* key);
    // Called by the engine before it delivers GUI events for a display.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
};

void DefineInputEvents(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine
