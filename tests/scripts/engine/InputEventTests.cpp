/*
 * Checks the script Event class against the native record behind it: parsing key descriptions,
 * equality and hashing, use, the shared master event, the queue and the text form. Most tests
 * build events through Key, which goes through the script setters, and use Record where they must
 * read or write the native fields directly. Parsing, hashing and text tests share the same numeric
 * codes for types, keys and modifier bits. The event queue is reached through a global accessor,
 * so the fixture empties it after each test.
 */
#include <string>

#include "Runtime/Export/EventBindings.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "scripts/engine/EngineInputEvents.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
class InputEventTest : public EngineApiTest
{
protected:
    // Drops events a test left in the queue, before the base fixture tears down, so that they
    // cannot reach the next test.
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        EngineApiTest::TearDown();
    }
    // Passes null on as a null script string, which lets a table row cover the null case.
    static ScriptRuntime::String* S(const char* text) { return text ? ScriptRuntime::NewString(text) : nullptr; }
    // Takes raw numbers so that rows stay short. The types used here are 4 for KeyPressed, 5 for
    // KeyReleased, 7 for Redraw and 8 for the measuring event.
    static Event* Key(int32_t type, int32_t key, char16_t c, int32_t modifiers)
    {
        Event* e = Event::New(0);
        e->set_type(EventType(type));
        e->set_keyCode(KeyCode(key));
        e->set_character(c);
        e->set_modifiers(EventModifiers(modifiers));
        return e;
    }
    // Returns a reference into the event's own native record, so a write through it changes the
    // event itself.
    static InputEvent& Record(Event* e) { return *static_cast<InputEvent*>(e->m_NativePtr); }
};
} // namespace

TEST_F(InputEventTest, ParseKeyEventReadsPrefixesKeyNamesAndSingleCharacters)
{
    const struct
    {
        const char* text;
        int32_t keyCode;
        char16_t character;
        // A sum of bits: # adds 1, ^ adds 2, & adds 4, % adds 8, and named function or navigation
        // keys add 64. So "^page down" gives 2 + 64 = 66.
        int32_t modifiers;
    } cases[] = {
        {"^a", 97, 0, 2},            // a modifier clears the character, the key code stays
        {"a", 97, u'a', 0},
        {"A", 97, u'a', 0},          // lower-cased first
        {"#&%^x", 120, 0, 15},
        {"return", 13, u'\n', 0},
        {"[enter]", 271, u'\n', 0},
        {"#[enter]", 271, u'\n', 1}, // keypad rows keep the modifiers
        {"up", 273, 0, 64},
        {"^page down", 281, 0, 66},
        {"pgup", 280, 0, 64},
        {"F12", 293, 0, 64},
        {"[equals]", 272, u'=', 0},
        {"tab", 9, 0, 0},
        {"escape", 27, 0, 0},
        {"space", 32, u' ', 0},
        {"leftshift", 304, 0, 0},    // a KeyCode name, case ignored
        {"Joystick2Button3", 373, 0, 0},
        {"300", 300, 0, 0},          // a number is the value itself
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Event* e = Event::ParseKeyEvent(S(c.text));
        const std::string label = c.text ? c.text : "(null)";
        // The type is KeyPressed for every input, even for empty or null text.
        EXPECT_EQ(e->get_type(), EventType_KeyPressed) << label;
        EXPECT_EQ(int32_t(e->get_keyCode()), c.keyCode) << label;
        EXPECT_EQ(e->get_character(), c.character) << label;
        EXPECT_EQ(int32_t(e->get_modifiers()), c.modifiers) << label;
    }
}

TEST_F(InputEventTest, ReturnAndSpaceDropTheFunctionKeyFlagAndUnknownNamesLogAnError)
{
    // Rows that remove the flag act on what the prefix set; "%" and the flag
    // itself cannot be written as a prefix, so check the removal on the record.
    Event* e = Event::ParseKeyEvent(S("return"));
    EXPECT_EQ(int32_t(e->get_modifiers()) & EventModifiers_FunctionKey, 0);

    ConsoleCapture console;
    // Both prefixes are consumed, giving 1 + 4 = 5, and the empty name that remains is what the
    // first logged error quotes.
    Event* prefixOnly = Event::ParseKeyEvent(S("#&"));
    EXPECT_EQ(int32_t(prefixOnly->get_modifiers()), 5);
    EXPECT_EQ(int32_t(prefixOnly->get_keyCode()), 0);
    Event* unknown = Event::ParseKeyEvent(S("nosuchkey"));
    EXPECT_EQ(int32_t(unknown->get_keyCode()), 0);
    EXPECT_EQ(console.Count("Unable to find key name that matches ''"), 1u) << console.Get();
    EXPECT_EQ(console.Count("Unable to find key name that matches 'nosuchkey'"), 1u) << console.Get();
    // A number too large for an int32 raises an exception, whereas an unknown name only logs and
    // leaves the key code at 0.
    EXPECT_EQ(RaisedBy([] { Event::ParseKeyEvent(S("99999999999")); }).rfind("System.OverflowException", 0), 0u);
}

TEST_F(InputEventTest, EqualityAndHashIgnoreCapsLockAndFollowTheEventKind)
{
    const struct
    {
        Event* a;
        Event* b;
        bool equal;
        const char* what;
    } cases[] = {
        {Key(4, 97, u'a', 1), Key(4, 97, u'A', 1 | 32), true, "caps lock and the character are ignored"},
        {Key(4, 97, 0, 1), Key(4, 98, 0, 1), false, "key codes differ"},
        {Key(4, 97, 0, 1), Key(5, 97, 0, 1), false, "types differ"},
        {Key(4, 97, 0, 1), Key(4, 97, 0, 2), false, "modifiers differ"},
        {Key(7, 0, 0, 0), Key(7, 0, 0, 0), false, "redraw events are never equal"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a->Equals(c.b), c.equal) << c.what;
        // Hashes are compared only for equal events, since unequal ones are free to share a hash.
        if (c.equal)
        {
            EXPECT_EQ(c.a->GetHashCode(), c.b->GetHashCode()) << c.what;
        }
    }
    Event* redraw = Key(7, 0, 0, 0);
    // Identity wins over the rule that redraw events never match, so an event always equals
    // itself.
    EXPECT_TRUE(redraw->Equals(redraw)) << "the same object";
    EXPECT_FALSE(redraw->Equals(nullptr));
    EXPECT_FALSE(redraw->Equals(ScriptRuntime::NewString("x")));
    // The key code gives 98 * 37 = 3626, and the modifier bits 1 and 2 are then merged in, giving
    // 3627.
    EXPECT_EQ(Key(4, 98, 0, 3 | 32)->GetHashCode(), int32_t(98 * 37) | 3) << "caps lock stays out of the hash";

    Event* p = Key(0, 0, 0, 0);
    Event* q = Key(0, 0, 0, 32);
    // Set on the record directly. The second value is the next float above 10, about 0.000001
    // away, which still counts as equal, while 10.1 does not. The events also differ in caps lock,
    // which is ignored.
    Record(p).mousePosition[0] = 10.0f;
    Record(q).mousePosition[0] = 10.000001f;
    EXPECT_TRUE(p->Equals(q)) << "pointer positions within the vector tolerance";
    Record(q).mousePosition[0] = 10.1f;
    EXPECT_FALSE(p->Equals(q));
}

TEST_F(InputEventTest, UseWarnsForRedrawAndMeasureButMarksEveryEventUsed)
{
    ConsoleCapture console;
    // Types 7 and 8 each log the warning and type 4 does not, hence the count of two after three
    // calls.
    for (int32_t type : {7, 8, 4})
    {
        Event* e = Key(type, 97, 0, 0);
        e->Use();
        EXPECT_EQ(e->get_rawType(), EventType_Consumed);
    }
    EXPECT_EQ(console.Count("Event.Use() should not be called for events of type"), 2u) << console.Get();
}

TEST_F(InputEventTest, MasterEventIsMadeOnceAndBecomesCurrentForEachDisplay)
{
    EXPECT_EQ(Event::get_current(), nullptr);
    Event::Internal_MakeMasterEventCurrent(1);
    Event* master = Event::get_current();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(Record(master).displayIndex, 1);
    // The native side must point at the same record, not at a copy.
    EXPECT_EQ(GetCurrentScriptEvent(), &Record(master));
    Event::Internal_MakeMasterEventCurrent(0);
    // The second call reuses the object and only changes its display index.
    EXPECT_EQ(Event::get_current(), master);
    EXPECT_EQ(Record(master).displayIndex, 0);

    InputEvent queued;
    queued.type = InputEvent::kMouseDrag;
    queued.mousePosition[0] = 3;
    GetGUIEventManager().Push(queued);
    // Popping fills the event passed in with the queued one and returns true. With an empty queue
    // it returns false, and a null event raises.
    EXPECT_TRUE(Event::PopEvent(master));
    EXPECT_EQ(master->get_type(), EventType_PointerDragged);
    EXPECT_EQ(master->get_mousePosition().x, 3.0f);
    EXPECT_FALSE(Event::PopEvent(master)) << "the queue is empty";
    EXPECT_EQ(RaisedBy([] { Event::PopEvent(nullptr); }), "System.NullReferenceException: (null)");
}

TEST_F(InputEventTest, TextFormsShowTheirValues)
{
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Key(4, 97, u'a', 1)->ToString()), "Event:KeyPressed   Character:a   Modifiers:Shift   KeyCode:A");
    // A zero character is shown as a backslash followed by 0, not as a raw null character.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Key(5, 273, 0, 64)->ToString()), "Event:KeyReleased   Character:\\0   Modifiers:FunctionKey   KeyCode:UpArrow");
    // A redraw event prints its type name alone, without key or modifier details.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(Key(7, 0, 0, 0)->ToString()), "Redraw");
}
