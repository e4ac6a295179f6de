/*
 * Gives scripts their input event: simple accessors forward to engine calls on the same object,
 * while naming, equality, hashing, text output and key parsing are built here on top of those
 * accessors. The static name tables feed both the enum registration and the text output, so the
 * two agree. A key description passes through its modifier prefixes, then the row table, then the
 * single-character case, and last the KeyCode names. The current event, the master event and the
 * lazily built key dictionary are shared static fields, registered with the script runtime at the
 * end.
 */
#include "scripts/engine/EngineInputEvents.h"

#include <cwctype>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
struct NamedValue
{
    const char* name;
    int32_t value;
};

// Values 9 and 10 are unused here, and the types 16, 20 and 21 that IsPointerType accepts have no
// name, so TypeName prints those as numbers.
constexpr NamedValue kEventTypes[] = {
    {"ButtonPressed", 0}, {"ButtonReleased", 1}, {"PointerMoved", 2}, {"PointerDragged", 3}, {"KeyPressed", 4},
    {"KeyReleased", 5},   {"WheelScrolled", 6},  {"Redraw", 7},       {"Measure", 8},        {"Ignored", 11},
    {"Consumed", 12},     {"CommandCheck", 13},  {"CommandRun", 14},
};

// Each value is a single bit, and the table order is the order of the names in ModifiersName: 5
// becomes "Shift, Alt".
constexpr NamedValue kModifiers[] = {{"Shift", 1}, {"Control", 2}, {"Alt", 4}, {"Command", 8}, {"Numeric", 16}, {"CapsLock", 32}, {"FunctionKey", 64}};

// Holds only the names that follow no numeric pattern. The gaps, such as 48 to 57 and 97 to 122,
// are filled by the loops in KeyCodeNames.
constexpr NamedValue kFixedKeyCodes[] = {
    {"None", 0},          {"Backspace", 8},      {"Tab", 9},             {"Clear", 12},         {"Return", 13},       {"Pause", 19},
    {"Escape", 27},       {"Space", 32},         {"Exclaim", 33},        {"DoubleQuote", 34},   {"Hash", 35},         {"Dollar", 36},
    {"Ampersand", 38},    {"Quote", 39},         {"LeftParen", 40},      {"RightParen", 41},    {"Asterisk", 42},     {"Plus", 43},
    {"Comma", 44},        {"Minus", 45},         {"Period", 46},         {"Slash", 47},         {"Colon", 58},        {"Semicolon", 59},
    {"Less", 60},         {"Equals", 61},        {"Greater", 62},        {"Question", 63},      {"At", 64},           {"LeftBracket", 91},
    {"Backslash", 92},    {"RightBracket", 93},  {"Caret", 94},          {"Underscore", 95},    {"BackQuote", 96},    {"Delete", 127},
    {"KeypadPeriod", 266}, {"KeypadDivide", 267}, {"KeypadMultiply", 268}, {"KeypadMinus", 269}, {"KeypadPlus", 270}, {"KeypadEnter", 271},
    {"KeypadEquals", 272}, {"UpArrow", 273},     {"DownArrow", 274},     {"RightArrow", 275},   {"LeftArrow", 276},   {"Insert", 277},
    {"Home", 278},        {"End", 279},          {"PageUp", 280},        {"PageDown", 281},     {"Numlock", 300},     {"CapsLock", 301},
    {"ScrollLock", 302},  {"RightShift", 303},   {"LeftShift", 304},     {"RightControl", 305}, {"LeftControl", 306}, {"RightAlt", 307},
    {"LeftAlt", 308},     {"RightCommand", 309}, {"LeftCommand", 310},   {"LeftWindows", 311},  {"RightWindows", 312}, {"AltGr", 313},
    {"Help", 315},        {"Print", 316},        {"SysReq", 317},        {"Break", 318},        {"Menu", 319},
};

// Owns its text, unlike NamedValue, because the numbered names are put together at run time and
// have no literal to point to.
struct KeyName
{
    std::string name;
    int32_t value;
};

// Every KeyCode name with its value: the fixed names, then the runs of letters,
// digits, keypad digits, function keys, mouse and joystick buttons.
const std::vector<KeyName>& KeyCodeNames()
{
    // Built once on first use and constant from then on, so references to the list and c_str()
    // pointers into it stay valid for later callers.
    static const std::vector<KeyName> names = [] {
        // Appended rather than `"Alpha" + std::to_string(i)`: GCC 12 at -O3 reports
        // a memcpy bound out of range in that operator's inlined insert.
        auto numbered = [](const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); };
        std::vector<KeyName> n;
        for (const NamedValue& v : kFixedKeyCodes)
            n.push_back({v.name, v.value});
        // Digit keys carry their character code: Alpha7 is 48 + 7 = 55, the code of '7'.
        for (int i = 0; i < 10; ++i)
            n.push_back({numbered("Alpha", i), 48 + i});
        // The name is upper case but the value is the lower-case character, so "A" is 97.
        // ParseKeyEvent depends on this when it casts one lowered character straight to a KeyCode.
        for (int i = 0; i < 26; ++i)
            n.push_back({std::string(1, char('A' + i)), 97 + i});
        // Must agree with the bracketed rows of kKeyRows: Keypad3 is 256 + 3 = 259, as in the
        // "[3]" row.
        for (int i = 0; i < 10; ++i)
            n.push_back({numbered("Keypad", i), 256 + i});
        // Counts from 1, so the base is one below the first key: F1 is 282 and F15 is 296, as in
        // the "f1" to "f15" rows.
        for (int i = 1; i <= 15; ++i)
            n.push_back({numbered("F", i), 281 + i});
        // Seven values, 323 to 329, ending just before the joystick buttons begin.
        for (int i = 0; i < 7; ++i)
            n.push_back({numbered("Mouse", i), 323 + i});
        for (int i = 0; i < 20; ++i)
            n.push_back({numbered("JoystickButton", i), 330 + i});
        // Every joystick has a block of 20 values after the shared block 330 to 349.
        // Joystick2Button3 is 350 + 1 * 20 + 3 = 373, and the last one, Joystick8Button19, is 509.
        for (int j = 1; j <= 8; ++j)
            for (int i = 0; i < 20; ++i)
                n.push_back({numbered("Joystick", j) + "Button" + std::to_string(i), 350 + (j - 1) * 20 + i});
        return n;
    }();
    return names;
}

std::string NameOf(int32_t value, const NamedValue* table, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value)
            return table[i].name;
    // An unknown value is still printed, as its decimal number, so no caller has to handle a
    // failed lookup.
    return std::to_string(value);
}

std::string TypeName(int32_t type) { return NameOf(type, kEventTypes, std::size(kEventTypes)); }

std::string KeyCodeName(int32_t key)
{
    for (const KeyName& k : KeyCodeNames())
        if (k.value == key)
            return k.name;
    return std::to_string(key);
}

// Flags as their names joined by ", ", "None" for none; unnamed bits as a number.
std::string ModifiersName(int32_t modifiers)
{
    // Zero has no row in kModifiers, so without this test the result would be an empty text.
    if (modifiers == 0)
        return "None";
    std::string text;
    // Starts with all the flags and loses each one that has a name; what remains is printed as one
    // number. For 129 the loop names Shift and leaves 128, giving "Shift, 128".
    int32_t rest = modifiers;
    for (const NamedValue& m : kModifiers)
        if ((modifiers & m.value) != 0)
        {
            text += (text.empty() ? "" : ", ") + std::string(m.name);
            rest &= ~m.value;
        }
    if (rest != 0)
        text += (text.empty() ? "" : ", ") + std::to_string(rest);
    return text;
}

bool IsKeyType(int32_t type) { return type == EventType_KeyPressed || type == EventType_KeyReleased; }
// The wheel event, 6, is outside this set, so two separate wheel events never compare equal in
// Equals.
bool IsPointerType(int32_t type) { return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21; }

// One row of the key-name table: the names that reach it, what it sets.
enum ModifierChange : int32_t
{
    // The change applies on top of whatever the prefix characters have already set.
    kKeepModifiers,
    kAddFunctionKey,
    kRemoveFunctionKey
};
struct KeyRow
{
    const char* name;
    // Zero for keys that produce no text.
    char16_t character;
    int32_t keyCode;
    ModifierChange change;
};

// Names are in lower case because ParseKeyEvent lowers its text before the lookup. Several names
// may share a key: "pgup" and "page up" both give 280. Keep the explicit size equal to the number
// of rows; a larger one would add zeroed rows whose null name goes into NewString.
constexpr KeyRow kKeyRows[49] = {
    {"[0]", u'0', 256, kKeepModifiers},       {"[1]", u'1', 257, kKeepModifiers},       {"[2]", u'2', 258, kKeepModifiers},
    {"[3]", u'3', 259, kKeepModifiers},       {"[4]", u'4', 260, kKeepModifiers},       {"[5]", u'5', 261, kKeepModifiers},
    {"[6]", u'6', 262, kKeepModifiers},       {"[7]", u'7', 263, kKeepModifiers},       {"[8]", u'8', 264, kKeepModifiers},
    {"[9]", u'9', 265, kKeepModifiers},       {"[.]", u'.', 266, kKeepModifiers},       {"[/]", u'/', 267, kKeepModifiers},
    {"[-]", u'-', 269, kKeepModifiers},       {"[+]", u'+', 270, kKeepModifiers},       {"[=]", u'=', 272, kKeepModifiers},
    {"[equals]", u'=', 272, kKeepModifiers},  {"[enter]", u'\n', 271, kKeepModifiers},  {"up", 0, 273, kAddFunctionKey},
    {"down", 0, 274, kAddFunctionKey},        {"left", 0, 276, kAddFunctionKey},        {"right", 0, 275, kAddFunctionKey},
    {"insert", 0, 277, kAddFunctionKey},      {"home", 0, 278, kAddFunctionKey},        {"end", 0, 279, kAddFunctionKey},
    {"pgdown", 0, 281, kAddFunctionKey},      {"page up", 0, 280, kAddFunctionKey},     {"pgup", 0, 280, kAddFunctionKey},
    {"page down", 0, 281, kAddFunctionKey},   {"backspace", 0, 8, kAddFunctionKey},     {"delete", 0, 127, kAddFunctionKey},
    {"tab", 0, 9, kKeepModifiers},            {"f1", 0, 282, kAddFunctionKey},          {"f2", 0, 283, kAddFunctionKey},
    {"f3", 0, 284, kAddFunctionKey},          {"f4", 0, 285, kAddFunctionKey},          {"f5", 0, 286, kAddFunctionKey},
    {"f6", 0, 287, kAddFunctionKey},          {"f7", 0, 288, kAddFunctionKey},          {"f8", 0, 289, kAddFunctionKey},
    {"f9", 0, 290, kAddFunctionKey},          {"f10", 0, 291, kAddFunctionKey},         {"f11", 0, 292, kAddFunctionKey},
    {"f12", 0, 293, kAddFunctionKey},         {"f13", 0, 294, kAddFunctionKey},         {"f14", 0, 295, kAddFunctionKey},
    {"f15", 0, 296, kAddFunctionKey},         {"escape", 0, 27, kKeepModifiers},        {"return", u'\n', 13, kRemoveFunctionKey},
    {"space", u' ', 32, kRemoveFunctionKey},
};

ScriptRuntime::DictionaryObject* KeyNameTable()
{
    // Built on the first lookup and kept in the static field for all later ones.
    if (Event::s_KeyNameTable == nullptr)
    {
        ScriptRuntime::DictionaryObject* table = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "String"),
                                                                              ScriptRuntime::FindCorlibClass("System", "Int32"));
        for (int32_t i = 0; i < int32_t(std::size(kKeyRows)); ++i)
        {
            ScriptRuntime::String* name = ScriptRuntime::NewString(kKeyRows[i].name);
            // The stored value is the row index and not the key code, so that one hit yields the
            // character, the code and the modifier change together.
            ScriptRuntime::DictionaryAdd(table, &name, &i);
        }
        // Published only once it is full: if building it throws, the field stays null and the next
        // call starts again.
        Event::s_KeyNameTable = table;
    }
    return Event::s_KeyNameTable;
}

// The class library's enum parse of a KeyCode: a name ignoring case, or a
// decimal number taken as the value. False when neither.
bool ParseKeyCode(std::u16string_view text, int32_t& value)
{
    // Only the space character is trimmed; a tab stays in the text and makes the match fail.
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    // Has to come before the sign test, since front() on an empty view is undefined.
    if (text.empty())
        return false;
    const bool negative = text.front() == u'-';
    std::u16string_view digits = (negative || text.front() == u'+') ? text.substr(1) : text;
    // A lone "-" or "+" leaves no digits and goes on to the name search, which does not know it. A
    // number need not belong to a named key: "55" gives 55, which is Alpha7, but a value without a
    // name is accepted too.
    if (!digits.empty() && digits.find_first_not_of(u"0123456789") == std::u16string_view::npos)
    {
        int64_t v = 0;
        for (char16_t c : digits)
        {
            v = v * 10 + (c - u'0');
            // The limit is one above INT32_MAX so that "-2147483648" gets through. Checking after
            // each digit also keeps the 64-bit total from overflowing on long input.
            if (v > int64_t(INT32_MAX) + 1)
                ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int32.");
        }
        v = negative ? -v : v;
        // Refuses 2147483648 without a minus sign, the one value that the looser limit in the loop
        // lets past.
        if (v > INT32_MAX)
            ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int32.");
        value = int32_t(v);
        return true;
    }
    for (const KeyName& k : KeyCodeNames())
    {
        // Comparing lengths first also keeps the index into k.name within bounds in the loop
        // below.
        if (k.name.size() != text.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < text.size() && same; ++i)
            same = std::towlower(wint_t(text[i])) == std::towlower(wint_t(k.name[i]));
        if (same)
        {
            value = k.value;
            return true;
        }
    }
    return false;
}
} // namespace

Event* Event::s_Current = nullptr;
Event* Event::s_MasterEvent = nullptr;
ScriptRuntime::DictionaryObject* Event::s_KeyNameTable = nullptr;

Event* Event::New(int32_t displayIndex)
{
    // NewObject does not stand in for the constructor here; the constructor is called by hand on
    // the next line and sets up the engine record.
    auto* e = static_cast<Event*>(ScriptRuntime::NewObject(EngineApiClass("VororEngine", "Event")));
    e->ConstructorWithDisplay(displayIndex);
    return e;
}

// The plain constructor is the same as asking for display 0.
void Event::Constructor() { EngineCall::Event_Init(this, 0); }
void Event::ConstructorWithDisplay(int32_t displayIndex) { EngineCall::Event_Init(this, displayIndex); }
void Event::Finalize() { EngineCall::Event_Cleanup(this); }

EventType Event::get_type() { return EventType(EngineCall::Event_get_type(this)); }
void Event::set_type(EventType type) { EngineCall::Event_set_type(this, type); }
EventType Event::get_rawType() { return EventType(EngineCall::Event_get_rawType(this)); }
EventType Event::GetTypeForControl(int32_t controlId) { return EventType(EngineCall::Event_GetTypeForControl(this, controlId)); }

Vector2 Event::get_mousePosition()
{
    // Zeroed first, then filled by the engine through the pointer.
    Vector2 v{};
    EngineCall::Event_Internal_GetMousePosition(this, &v);
    return v;
}

Vector2 Event::get_mouseDelta()
{
    Vector2 v{};
    EngineCall::Event_Internal_GetMouseDelta(this, &v);
    return v;
}

EventModifiers Event::get_modifiers() { return EventModifiers(EngineCall::Event_get_modifiers(this)); }
void Event::set_modifiers(EventModifiers modifiers) { EngineCall::Event_set_modifiers(this, modifiers); }
int32_t Event::get_clickCount() { return EngineCall::Event_get_clickCount(this); }
char16_t Event::get_character() { return EngineCall::Event_get_character(this); }
void Event::set_character(char16_t c) { EngineCall::Event_set_character(this, c); }
ScriptRuntime::String* Event::get_commandName() { return EngineCall::Event_get_commandName(this); }
KeyCode Event::get_keyCode() { return KeyCode(EngineCall::Event_get_keyCode(this)); }
void Event::set_keyCode(KeyCode key) { EngineCall::Event_set_keyCode(this, key); }
void Event::set_displayIndex(int32_t displayIndex) { EngineCall::Event_set_displayIndex(this, displayIndex); }
bool Event::get_isKeyEvent() { return IsKeyType(get_type()); }
bool Event::get_isPointerEvent() { return IsPointerType(get_type()); }

void Event::Use()
{
    // Read once, so that the test and the warning text speak of the same type.
    const EventType type = get_type();
    // The warning does not stop the call: the event is used in either case.
    if (type == EventType_Redraw || type == EventType_Measure)
    {
        const std::string text = "Event.Use() should not be called for events of type " + TypeName(type);
        DebugApi::LogWarning(ScriptRuntime::NewString(text.c_str()));
    }
    EngineCall::Event_Internal_Use(this);
}

bool Event::Equals(ScriptRuntime::Object* other)
{
    if (other == nullptr)
        return false;
    // Lets an event of any type equal itself. For two distinct objects, types that are neither key
    // nor pointer events end at the final return and are unequal.
    if (other == this)
        return true;
    // The classes must be identical; an instance of a derived class is never equal to a plain
    // Event.
    if (ScriptRuntime::GetObjectClass(other) != ScriptRuntime::GetObjectClass(this))
        return false;
    auto* e = static_cast<Event*>(other);
    const EventType type = get_type();
    if (type != e->get_type())
        return false;
    // XOR leaves the bits that differ, and the mask then drops caps lock. Shift (1) against Shift
    // with caps lock (33) differs by 32, which is masked to 0, so the comparison goes on.
    if (((get_modifiers() ^ e->get_modifiers()) & ~EventModifiers_CapsLock) != 0)
        return false;
    // The character is left out of the comparison: with equal types and modifiers, the key code
    // decides.
    if (IsKeyType(type))
        return get_keyCode() == e->get_keyCode();
    if (IsPointerType(type))
        return get_mousePosition() == e->get_mousePosition();
    return false;
}

int32_t Event::GetHashCode()
{
    // The start value stays for types that are neither key nor pointer events, so those all hash
    // alike apart from their modifiers.
    int32_t h = 1;
    const EventType type = get_type();
    if (IsKeyType(type))
        h = uint16_t(get_keyCode());
    if (IsPointerType(type))
        h = get_mousePosition().GetHashCode();
    // Caps lock is masked as in Equals, so that two equal key events get equal hashes. The product
    // is computed unsigned because signed overflow is undefined. Control with the A key gives 97 *
    // 37 = 3589, and OR with 2 makes 3591. The event type is not mixed in, so a press and a
    // release of one key share a hash and Equals tells them apart.
    return int32_t(uint32_t(h) * 37u) | (get_modifiers() & ~EventModifiers_CapsLock);
}

ScriptRuntime::String* Event::ToString()
{
    const EventType type = get_type();
    std::string text;
    if (IsKeyType(type))
    {
        // A zero character is written as a backslash and a 0, because the finished text goes
        // through c_str() and a real zero would cut it off there.
        const char16_t c = get_character();
        if (c == 0)
            text = "Event:" + TypeName(type) + "   Character:\\0   Modifiers:" + ModifiersName(get_modifiers()) + "   KeyCode:" +
                   KeyCodeName(get_keyCode());
        else
        {
            // The single UTF-16 unit goes through a script string to be turned into UTF-8 before
            // it joins the 8-bit text.
            const std::u16string one(1, c);
            text = "Event:" + TypeName(type) + "   Character:" + ScriptRuntime::StringToUtf8(ScriptRuntime::NewStringUtf16(one.data(), 1)) +
                   "   Modifiers:" + ModifiersName(get_modifiers()) + "   KeyCode:" + KeyCodeName(get_keyCode());
        }
    }
    else if (IsPointerType(type))
        text = "Event: " + TypeName(type) + "   Position: " + ScriptRuntime::StringToUtf8(get_mousePosition().ToString()) +
               " Modifiers: " + ModifiersName(get_modifiers());
    else if (type == EventType_CommandCheck || type == EventType_CommandRun)
        text = "Event: " + TypeName(type) + "  \"" + ScriptRuntime::StringToUtf8(get_commandName()) + "\"";
    else
        text = TypeName(type);
    return ScriptRuntime::NewString(text.c_str());
}

bool Event::PopEvent(Event* into) { return EngineCall::Event_PopEvent(into); }

Event* Event::ParseKeyEvent(ScriptRuntime::String* key)
{
    // The caller gets a new KeyPressed event even when the name is unknown; that failure shows
    // only in the log. A number too large for an Int32 leaves by exception instead.
    Event* e = New(0);
    e->set_type(EventType_KeyPressed);
    const std::u16string_view text = ScriptRuntime::StringView(key);
    if (text.empty())
        return e;

    int32_t modifiers = 0;
    size_t start = 0;
    // Reads prefix characters until the first that is none of the four. For "^#a" the flags grow
    // from 2 to 3 and the loop stops at 'a'. A text of prefixes alone, such as "#", leaves an
    // empty name, which ends in the logged error below.
    for (; start < text.size(); ++start)
    {
        const char16_t c = text[start];
        const int32_t bit = c == u'#' ? 1 : c == u'^' ? 2 : c == u'&' ? 4 : c == u'%' ? 8 : 0;
        if (bit == 0)
            break;
        modifiers |= bit;
        e->set_modifiers(EventModifiers(modifiers));
    }
    // Lowers only what follows the prefixes, so "Page Down" finds the "page down" row.
    std::u16string lowered(text.substr(start));
    for (char16_t& c : lowered)
        c = char16_t(std::towlower(wint_t(c)));
    ScriptRuntime::String* k = ScriptRuntime::NewStringUtf16(lowered.data(), lowered.size());

    // The lookup yields a pointer to the stored row index, or null when the name is not in the
    // table.
    if (const auto* row = static_cast<const int32_t*>(ScriptRuntime::DictionaryFind(KeyNameTable(), &k)))
    {
        const KeyRow& r = kKeyRows[*row];
        e->set_character(r.character);
        e->set_keyCode(KeyCode(r.keyCode));
        // Works on the flags the prefixes have set: "^up" has 2 and ends with 2 | 64 = 66.
        if (r.change == kAddFunctionKey)
            e->set_modifiers(EventModifiers(e->get_modifiers() | EventModifiers_FunctionKey));
        else if (r.change == kRemoveFunctionKey)
            e->set_modifiers(EventModifiers(e->get_modifiers() & ~EventModifiers_FunctionKey));
        return e;
    }
    // One character serves as both text and key code: "a" gives character 'a' and code 97. A digit
    // is handled here too, so "5" means the key 53 and not the number 5.
    if (lowered.size() == 1)
    {
        e->set_character(lowered[0]);
        e->set_keyCode(KeyCode(lowered[0]));
        // With a modifier held the key is a shortcut and no typed text: "^a" keeps code 97 but has
        // character 0.
        if (e->get_modifiers() != 0)
            e->set_character(0);
        return e;
    }
    // Reached by longer names outside the row table, such as "keypadenter", which matches
    // KeypadEnter and gives 271.
    int32_t code = 0;
    if (ParseKeyCode(lowered, code))
        e->set_keyCode(KeyCode(code));
    else
    {
        // Quotes the name as it was looked up, lowered and without its prefixes.
        const std::string text8 = "Unable to find key name that matches '" + ScriptRuntime::StringToUtf8(k) + "'";
        DebugApi::LogError(ScriptRuntime::NewString(text8.c_str()));
    }
    return e;
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    // One master event is made and then reused for every display, so the display index must be set
    // again on each call.
    if (s_MasterEvent == nullptr)
        s_MasterEvent = New(displayIndex);
    s_MasterEvent->set_displayIndex(displayIndex);
    // Scripts get the shared object itself, so a reference kept from get_current goes on to show
    // later events.
    s_Current = s_MasterEvent;
    // The engine takes the raw record and not the script object, so this can only follow the
    // creation of the master event, whose constructor sets up that record.
    EngineCall::Event_Internal_SetNativeEvent(s_MasterEvent->m_NativePtr);
}

void DefineInputEvents(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    // Registered from the same table that TypeName reads, so a new row reaches both the script
    // enum and the text output.
    auto types = m.DefineEnum<EventType>(ns, "EventType");
    for (const NamedValue& v : kEventTypes)
        types.Value(v.name, v.value);
    // "None" is added by hand because the modifier table holds only single bits.
    auto modifiers = m.DefineEnum<EventModifiers>(ns, "EventModifiers").Value("None", 0);
    for (const NamedValue& v : kModifiers)
        modifiers.Value(v.name, v.value);
    // The C++ KeyCode enum has no enumerators of its own; the generated list is where its script
    // names come from.
    auto keys = m.DefineEnum<KeyCode>(ns, "KeyCode");
    for (const KeyName& k : KeyCodeNames())
        keys.Value(k.name.c_str(), k.value);
    // Both constructors register as ".ctor" and differ in their parameters. The static fields are
    // registered as well, which shows the runtime the script objects they refer to.
    m.DefineClass<Event>(ns, "Event")
        .Field("m_NativePtr", &Event::m_NativePtr, ScriptRuntime::kFieldPrivate)
        .StaticField("s_Current", &Event::s_Current, ScriptRuntime::kFieldPrivate)
        .StaticField("s_MasterEvent", &Event::s_MasterEvent, ScriptRuntime::kFieldPrivate)
        .StaticField("s_KeyNameTable", &Event::s_KeyNameTable, "System.Collections.Generic.Dictionary`2[System.String,System.Int32]",
                     ScriptRuntime::kFieldPrivate)
        .Method<&Event::Constructor>(".ctor")
        .Method<&Event::ConstructorWithDisplay>(".ctor", {"displayIndex"})
        .Method<&Event::Finalize>("Finalize")
        .Method<&Event::get_type>("get_type")
        .Method<&Event::set_type>("set_type", {"value"})
        .Method<&Event::get_rawType>("get_rawType")
        .Method<&Event::GetTypeForControl>("GetTypeForControl", {"controlID"})
        .Method<&Event::get_mousePosition>("get_mousePosition")
        .Method<&Event::get_mouseDelta>("get_mouseDelta")
        .Method<&Event::get_modifiers>("get_modifiers")
        .Method<&Event::set_modifiers>("set_modifiers", {"value"})
        .Method<&Event::get_clickCount>("get_clickCount")
        .Method<&Event::get_character>("get_character")
        .Method<&Event::set_character>("set_character", {"value"})
        .Method<&Event::get_commandName>("get_commandName")
        .Method<&Event::get_keyCode>("get_keyCode")
        .Method<&Event::set_keyCode>("set_keyCode", {"value"})
        .Method<&Event::set_displayIndex>("set_displayIndex", {"value"})
        .Method<&Event::get_shiftHeld>("get_shiftHeld")
        .Method<&Event::get_altHeld>("get_altHeld")
        .Method<&Event::get_isKeyEvent>("get_isKeyEvent")
        .Method<&Event::get_isPointerEvent>("get_isPointerEvent")
        .Method<&Event::Use>("Use")
        .Method<&Event::Equals>("Equals", {"obj"})
        .Method<&Event::GetHashCode>("GetHashCode")
        .Method<&Event::ToString>("ToString")
        .Method<&Event::get_current>("get_current")
        .Method<&Event::PopEvent>("PopEvent", {"outEvent"})
        .Method<&Event::ParseKeyEvent>("ParseKeyEvent", {"key"})
        .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent", {"displayIndex"});
}
} // namespace VororEngine
