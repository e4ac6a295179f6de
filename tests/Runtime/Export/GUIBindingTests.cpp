// The GUI's script calls: each works on the display being dispatched (or the
// event's own display), records behind wrappers, and the texts of misuse.
#include <gtest/gtest.h>

#include "EngineBindings.h"
#include "Runtime/Export/SystemCopyBuffer.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/IMGUI/GUIBodyBehaviour.h"
#include "tests/Runtime/IMGUI/GUILogText.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

namespace
{
// A record wrapper as script code lays it out: the record's address first.
struct Wrapper : ScriptRuntime::Object
{
    // Null until an Init call stores a record here, and set back to null by the style state's
    // Cleanup. The bindings take the address from this place, so a field put in front of it would
    // break them.
    void* m_Ptr;
};

// Describes the wrapper to the runtime, which lets NewWrapper allocate it by class name like a
// script type.
void DefineGUIBindingTests(ScriptRuntime::ModuleBuilder& m) { m.DefineClass<Wrapper>("Test", "Wrapper").Field("m_Ptr", &Wrapper::m_Ptr); }

// Runs a body inside a dispatch of the given display.
using InDispatch = GUIBodyBehaviour;

class GUIBindingTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("GUIBindingTests.dll", &DefineGUIBindingTests);
        EngineApiTest::SetUp();
        // Needs the domain, so it comes after the base setup. If the assembly fails to open, the
        // fatal check below keeps the test body from running with a null image.
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "GUIBindingTests.dll");
        ASSERT_NE(m_Tests, nullptr);
    }
    void TearDown() override
    {
        // The dispatcher goes first, while what the base fixture set up is still there.
        DestroyGUIDispatcher();
        EngineApiTest::TearDown();
    }
    Wrapper* NewWrapper() { return static_cast<Wrapper*>(ScriptRuntime::NewObject(ScriptRuntime::FindClass(m_Tests, "Test", "Wrapper"))); }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

// An event is tied to the display given to Init, not to the one being dispatched. The filtered
// type depends on whether that display's GUI is enabled; the raw type does not.
TEST_F(GUIBindingTest, EventTypesReadTheStateOfTheEventsOwnDisplay)
{
    Wrapper* onOne = NewWrapper();
    Wrapper* onZero = NewWrapper();
    EngineBinding::Event_Init(onOne, 1);
    EngineBinding::Event_Init(onZero, 0);
    EngineBinding::Event_set_type(onOne, kGUIMouseDown);
    EngineBinding::Event_set_type(onZero, kGUIMouseDown);
    GetGUIDisplayState(1).enabled = 0;
    // While display 0 is dispatched, the display 1 event still reads display 1's disabled GUI.
    int32_t seenOne = -1, seenZero = -1;
    // Both values start at -1, which would show that the body never ran. The reads happen inside
    // the dispatch because that is where the current display and the event's display differ.
    InDispatch body([&] {
        seenOne = EngineBinding::Event_get_type(onOne);
        seenZero = EngineBinding::Event_get_type(onZero);
    });
    GetGUIDispatcher().Register(&body);
    InputEvent repaint;
    repaint.type = kGUIRepaint;
    GetGUIDispatcher().DispatchEvent(repaint, false);
    // The dispatcher was handed the address of a local object, so the body is taken out before it
    // goes out of scope.
    GetGUIDispatcher().Unregister(&body);
    EXPECT_EQ(seenOne, kGUIIgnore);
    EXPECT_EQ(seenZero, kGUIMouseDown);
    // The stored type was never changed: the disabled GUI merely made the filtered read answer
    // kGUIIgnore.
    EXPECT_EQ(EngineBinding::Event_get_rawType(onOne), kGUIMouseDown);

    // The script's master event becomes the display's event; once freed, the display has its own again.
    EngineBinding::Event_Internal_SetNativeEvent(onOne->m_Ptr);
    EXPECT_EQ(&GetGUIDisplayState(1).Event(), onOne->m_Ptr);
    // Frees the record display 1 is using at this moment, so the display has to let go of it too.
    // The checks below would otherwise read freed memory.
    EngineBinding::Event_Cleanup(onOne);
    EXPECT_NE(&GetGUIDisplayState(1).Event(), nullptr);
    EXPECT_EQ(GetGUIDisplayState(1).Event().type, InputEvent::kFresh);
}

// The setters take no display argument; they find it through the running dispatch. The event's
// displayIndex of 2 picks it, and the loop afterwards checks that the keyboard control of the
// other displays stayed 0.
TEST_F(GUIBindingTest, CallsChangeOnlyTheDisplayBeingDispatched)
{
    InDispatch body([] {
        EngineBinding::GUIUtility_Internal_SetKeyboardControl(5);
        EngineBinding::GUI_set_changed(true);
        EngineBinding::GUIUtility_set_mouseUsed(true);
    });
    GetGUIDispatcher().Register(&body);
    InputEvent repaint;
    repaint.type = kGUIRepaint;
    repaint.displayIndex = 2;
    GetGUIDispatcher().DispatchEvent(repaint, false);
    GetGUIDispatcher().Unregister(&body);
    for (int d = 0; d < kGUIDisplayCount; ++d)
        EXPECT_EQ(GetGUIDisplayState(d).keyboardControl, d == 2 ? 5 : 0) << "display " << d;
    EXPECT_EQ(EngineBinding::GUIUtility_Internal_GetKeyboardControl(), 0); // outside dispatch: display 0
    // The depth is also back at 0 once the dispatch has ended.
    EXPECT_EQ(EngineBinding::GUIUtility_Internal_GetGUIDepth(), 0);
}

// The script property and the native calls share the one text.
TEST_F(GUIBindingTest, TheCopyBufferIsOneTextForScriptsAndEngine)
{
    SetSystemCopyBuffer("from the engine");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineBinding::GUIUtility_get_systemCopyBuffer()), "from the engine");
    EngineBinding::GUIUtility_set_systemCopyBuffer(ScriptRuntime::NewString("from a script"));
    EXPECT_STREQ(GetSystemCopyBuffer().c_str(), "from a script");
    // The text is not part of the fixture, so the test does not leave its own string behind.
    SetSystemCopyBuffer("");
}

TEST_F(GUIBindingTest, StyleAndStateRecords)
{
    Wrapper* style = NewWrapper();
    EngineBinding::GUIStyle_Init(style);
    EngineBinding::GUIStyle_set_name(style, ScriptRuntime::NewString("box"));
    EngineBinding::GUIStyle_set_fontSize(style, 14);
    EngineBinding::GUIStyle_set_wordWrap(style, true);
    Wrapper* copy = NewWrapper();
    // The copy gets a record of its own in a second wrapper, and text, number and flag settings
    // all have to arrive there.
    EngineBinding::GUIStyle_InitCopy(copy, style);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineBinding::GUIStyle_get_name(copy)), "box");
    EXPECT_EQ(EngineBinding::GUIStyle_get_fontSize(copy), 14);
    EXPECT_TRUE(EngineBinding::GUIStyle_get_wordWrap(copy));

    // A free-standing state: a null background stores 0 and reads back null.
    Wrapper* state = NewWrapper();
    EngineBinding::GUIStyleState_Init(state);
    // Plants a nonzero ID, so that the 0 read below must come from the null assignment and not
    // from the fresh record.
    static_cast<GUIStyleState*>(state->m_Ptr)->background.instanceID = 1234;
    EngineBinding::GUIStyleState_SetBackgroundInternal(state, nullptr);
    EXPECT_EQ(static_cast<GUIStyleState*>(state->m_Ptr)->background.instanceID, 0);
    EXPECT_EQ(EngineBinding::GUIStyleState_GetBackgroundInternal(state), nullptr);
    float red[4] = {1, 0, 0, 1};
    EngineBinding::GUIStyleState_INTERNAL_set_textColor(state, red);

    // Assigned into the style's state 3 (focused), seen through the state's address.
    EngineBinding::GUIStyle_AssignStyleState(style, 3, state->m_Ptr);
    void* focused = nullptr;
    EngineBinding::GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, 3, &focused);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(static_cast<GUIStyleState*>(focused)->textColor.r, 1.f);
    // Starts as a valid address, so a null afterwards proves that the call wrote its answer. Index
    // 3 is accepted above; 8 is past the end and yields null, not an exception.
    void* outOfRange = &focused;
    EngineBinding::GUIStyle_INTERNAL_CALL_GetStyleStatePtr(style, 8, &outOfRange);
    EXPECT_EQ(outOfRange, nullptr);

    // Never given to an Init call, so it is a wrapper without a record. Getters raise the same
    // exception for it as for a null wrapper.
    Wrapper* unbound = NewWrapper();
    EXPECT_EQ(RaisedBy([&] { EngineBinding::GUIStyle_get_fontSize(unbound); }), "System.NullReferenceException: GetRef");
    EXPECT_EQ(RaisedBy([&] { EngineBinding::GUIStyle_Internal_GetLineHeight(nullptr); }), "System.NullReferenceException: GetRef");
    EngineBinding::GUIStyleState_Cleanup(unbound); // nothing for an empty wrapper
    EngineBinding::GUIStyleState_Cleanup(state);
    // Clearing the address turns the wrapper into an empty one, for which a further cleanup does
    // nothing, as with the unbound wrapper above.
    EXPECT_EQ(state->m_Ptr, nullptr);
}

// The tooltip call checks its style as the style's own calls do; a failed
// check leaves the display's tooltip as it was.
TEST_F(GUIBindingTest, MouseTooltipNeedsALiveStyle)
{
    Wrapper* style = NewWrapper();
    EngineBinding::GUIStyle_Init(style);
    Wrapper* unbound = NewWrapper();
    float rect[4] = {0, 0, 10, 10};
    const struct
    {
        const char* what;
        Wrapper* style;
        const char* tooltip;
        // Blank when the call is expected to raise nothing.
        const char* raised;
        const char* after;
    } cases[] = {
        {"a live style", style, "hello", "", "hello"},
        {"an empty text", style, "", "", ""},
        {"a null style", nullptr, "lost", "System.NullReferenceException: GetRef", "before"},
        {"a style without its record", unbound, "lost", "System.NullReferenceException: GetRef", "before"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set afresh for each case. Without it the text left by the case before would decide
        // whether "before" is still there.
        GetCurrentGUIDisplayState().mouseTooltip = "before";
        EXPECT_EQ(RaisedBy([&] { EngineBinding::GUIStyle_INTERNAL_CALL_SetMouseTooltip(c.style, ScriptRuntime::NewString(c.tooltip), rect); }),
            c.raised);
        EXPECT_EQ(GetCurrentGUIDisplayState().mouseTooltip, c.after);
    }
    // The display state is shared beyond this test, so its tooltip is cleared at the end.
    GetCurrentGUIDisplayState().mouseTooltip.clear();
    EngineBinding::GUIStyle_Cleanup(style);
}

TEST_F(GUIBindingTest, ModalWindowCallReturnsTheRectAndRefusesASecondModal)
{
    GUILogText log;
    float first[4] = {10, 20, 100, 50}, second[4] = {1, 2, 3, 4}, out[4] = {};
    // The null content is logged as an error but does not stop the call: the window is still
    // registered and its rect comes back.
    EngineBinding::GUI_INTERNAL_CALL_Internal_DoModalWindow(1, 0, first, nullptr, nullptr, nullptr, nullptr, out);
    EXPECT_EQ(out[0], 10.f);
    EXPECT_EQ(out[3], 50.f);
    // The second modal is refused with a log line, yet the caller still gets its own rect back, so
    // out[0] is 1 and not the first window's 10.
    EngineBinding::GUI_INTERNAL_CALL_Internal_DoModalWindow(2, 0, second, nullptr, nullptr, nullptr, nullptr, out);
    EXPECT_EQ(out[0], 1.f);
    const std::string text = log.Take();
    EXPECT_NE(text.find("GUIContent is null. Use GUIContent.none."), std::string::npos);
    EXPECT_NE(text.find("You cannot show two modal windows at once"), std::string::npos);
    float moved[4] = {7, 7, 7, 7};
    // Works by window ID. Window 1 is known from the first modal call, so the new rect can be read
    // back from it.
    EngineBinding::GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(1, moved);
    EngineBinding::GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(1, out);
    EXPECT_EQ(out[0], 7.f);
    // An unknown ID gives an empty rect. The array still held 7s from the read before, so the 0
    // shows it was overwritten.
    EngineBinding::GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(99, out);
    EXPECT_EQ(out[2], 0.f);
}
