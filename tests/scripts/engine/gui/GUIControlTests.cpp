// Controls with explicit rectangles: held buttons, scrollbars and their
// repeating end buttons, groups, scroll areas, windows and text fields.
#include "Runtime/IMGUI/GUIEventManager.h"
#include "tests/scripts/engine/gui/GUITestFixture.h"

using namespace VororEngine;

namespace
{
// Ticks of 100 ns in one millisecond, the unit of Fake().nowTicks.
constexpr int64_t kMs = 10000;

// Holds the two end-button styles of the scrollbar for a whole test. Strong handles keep them from
// being collected between passes, and TearDown frees the handles before the base class cleans up.
class GUIControlTest : public GUITest
{
protected:
    // The fixed size overrides text and padding when measured, so the button is a square of
    // exactly this size.
    GUIStyle* Button(float size)
    {
        GUIStyle* s = NewStyle();
        s->set_fixedWidth(size);
        s->set_fixedHeight(size);
        return s;
    }
    // A horizontal scrollbar 100 wide with 10-pixel end buttons; returns the new value.
    float Scroll(EventType type, Vector2 mouse, float value, float left, float right)
    {
        InPass(type, mouse);
        // The 20 is the size of the visible part and is taken off the range: between 0 and 100 the
        // largest value is 80. Only the end buttons' styles persist between calls; bar and thumb
        // get new ones each time.
        return GUI::ScrollBar(Rect{0, 0, 100, 10}, value, 20, left, right, NewStyle(), NewStyle(), m_First, m_Second, true);
    }
    void SetUp() override
    {
        GUITest::SetUp();
        m_First = Button(10);
        m_Second = Button(10);
        m_Handle = ScriptRuntime::NewGCHandle(m_First, ScriptRuntime::kHandleStrong);
        m_Handle2 = ScriptRuntime::NewGCHandle(m_Second, ScriptRuntime::kHandleStrong);
    }
    void TearDown() override
    {
        ScriptRuntime::FreeGCHandle(m_Handle);
        ScriptRuntime::FreeGCHandle(m_Handle2);
        GUITest::TearDown();
    }
    GUIStyle* m_First = nullptr;
    GUIStyle* m_Second = nullptr;
    uint32_t m_Handle = 0, m_Handle2 = 0;
};
} // namespace

TEST_F(GUIControlTest, HeldButtonsReportWhileThePressingPointerIsOverThem)
{
    const Rect r{10, 10, 20, 20};
    const Vector2 inside{15, 15}, outside{50, 50};
    const struct
    {
        EventType type;
        Vector2 mouse;
        bool result;
        int32_t hotAfter; // 1: the button
        // Whether the call consumed the event, seen by its type having become EventType_Consumed.
        bool used;
    } steps[] = {
        {EventType_ButtonPressed, inside, false, 1, true},
        {EventType_Redraw, inside, true, 1, false},
        {EventType_Redraw, outside, false, 1, false},
        {EventType_ButtonReleased, inside, true, 0, true},
        {EventType_ButtonPressed, inside, false, 1, true},
        {EventType_ButtonReleased, outside, false, 0, true},
    };
    GUIStyle* style = NewStyle();
    // The steps form one sequence: hotControl carries over from pass to pass, so each row relies
    // on the one before. Leaving the button while holding it gives false but keeps it hot, and
    // that is why the later release inside still counts.
    for (const auto& s : steps)
    {
        InPass(s.type, s.mouse);
        EXPECT_EQ(GUI::HeldButton(r, GUIContent::none(), style, FocusType_NoKeyInput), s.result) << s.type;
        EXPECT_EQ(Fake().hotControl, s.hotAfter) << s.type;
        EXPECT_EQ(Event::s_Current->get_type() == EventType_Consumed, s.used) << s.type;
    }
    // Any ID other than 1, the button's own, makes the release belong to another control.
    Fake().hotControl = 42;
    InPass(EventType_ButtonReleased, inside);
    EXPECT_FALSE(GUI::HeldButton(r, GUIContent::none(), style, FocusType_NoKeyInput));
    EXPECT_EQ(Event::s_Current->get_type(), EventType_ButtonReleased) << "another control's release is left alone";
}

TEST_F(GUIControlTest, ScrollbarsClampToTheirRangeInEitherDirection)
{
    const struct
    {
        // The limits follow from the smaller and the larger end, whichever is left. 95 becomes 100
        // - 20 = 80 both for 0 to 100 and for 100 to 0, and -5 becomes 0 in both.
        float value, left, right, expected;
    } cases[] = {{-5, 0, 100, 0}, {95, 0, 100, 80}, {50, 0, 100, 50}, {-5, 100, 0, 0}, {95, 100, 0, 80}};
    // The pointer is far outside the bar and the pass only measures, so any change in the value
    // comes from the clamping alone.
    for (const auto& c : cases)
        EXPECT_EQ(Scroll(EventType_Measure, {500, 500}, c.value, c.left, c.right), c.expected) << c.value << " " << c.left;
}

TEST_F(GUIControlTest, EndButtonsStepAtOnceThenAfter250MsThenEvery30Ms)
{
    const Vector2 onFirst{5, 5};
    Fake().nowTicks = 1000 * kMs;
    float value = Scroll(EventType_ButtonPressed, onFirst, 50, 0, 100);
    EXPECT_EQ(value, 50) << "the press only takes the pointer";
    const struct
    {
        // Time since the press. The first redraw steps from 50 to 40, and the next step waits
        // until 250; from then on each is due 30 ms after the last, at 280 and 310. The entries at
        // 249, 270, 280, 309 and 310 pin down both sides of these limits.
        int64_t atMs;
        float expected;
    } redraws[] = {{0, 40}, {100, 40}, {249, 40}, {250, 30}, {270, 30}, {280, 20}, {309, 20}, {310, 10}};
    for (const auto& r : redraws)
    {
        // At 250 ms this is 1250 * 10000 = 12,500,000 ticks, which the scripts read as 1.25
        // seconds.
        Fake().nowTicks = (1000 + r.atMs) * kMs;
        // The result goes back in as the next value, as a caller keeping its own scroll position
        // would do; the steps add up only because of that.
        value = Scroll(EventType_Redraw, onFirst, value, 0, 100);
        EXPECT_EQ(value, r.expected) << r.atMs << " ms";
    }
    // With no new input arriving while the button is held, the repeat depends on the control
    // asking for further redraws.
    EXPECT_GT(Fake().repaintRequests, 0);
    Scroll(EventType_ButtonReleased, onFirst, value, 0, 100);
    EXPECT_EQ(GUI::s_RepeatingScrollID, 0) << "the release ends the repeat";

    // Reversed, the first button increases the value.
    Scroll(EventType_ButtonPressed, onFirst, 50, 100, 0);
    // The clock has not moved since the last redraw, yet the step from 50 to 60 comes at once:
    // after the release, a new press starts over with an immediate step.
    EXPECT_EQ(Scroll(EventType_Redraw, onFirst, 50, 100, 0), 60);
}

TEST_F(GUIControlTest, GroupsClipTheirContentAndDrawOnlyWithContentOrStyle)
{
    InPass(EventType_ButtonPressed, {5, 5});
    GUI::OpenGroup(Rect{0, 0, 10, 10}, GUIContent::none(), GUIStyle::none());
    // With neither content nor style the group leaves the mouse alone, so a press can reach what
    // lies behind it. The second group differs only in having a style, and that is enough to claim
    // the mouse.
    EXPECT_FALSE(Fake().mouseUsed);
    GUI::CloseGroup();
    GUI::OpenGroup(Rect{0, 0, 10, 10}, GUIContent::none(), NewStyle());
    EXPECT_TRUE(Fake().mouseUsed);
    GUI::CloseGroup();
    // Both groups clip, drawn or not. The list still holds them after closing because a pop only
    // adds to the counter.
    ASSERT_EQ(Fake().clips.size(), 2u);
    EXPECT_EQ(Fake().pops, 2);
    InPass(EventType_Redraw);
    GUI::OpenGroup(Rect{0, 0, 10, 10}, GUIContent::none(), GUIStyle::none());
    GUI::CloseGroup();
    // The counter is not reset between the passes, so this also shows that nothing was drawn
    // during the press.
    EXPECT_EQ(Fake().styleDraws, 0);
}

TEST_F(GUIControlTest, ScrollAreasShowBarsAndShiftTheirContent)
{
    GUISkin* skin = DefaultSkin();
    GUIStyle* h = skin->get_horizontalScrollbarStyle();
    GUIStyle* v = skin->get_verticalScrollbarStyle();
    h->set_fixedHeight(15);
    v->set_fixedWidth(15);
    // The margin counts towards the space the bar takes: 200 - 15 - 1 = 184. The horizontal bar
    // has only its height to take off, 200 - 15 = 185.
    v->get_margin()->set_left(1);
    InPass(EventType_Redraw);
    GUI::ApplySkin(skin);
    // Neither bar is forced by the two flags; both appear because the 300 by 500 view is larger
    // than the 200 by 200 area.
    const Vector2 scroll = GUI::OpenScrollArea(Rect{0, 0, 200, 200}, Vector2{10.5f, 30}, Rect{0, 0, 300, 500}, false, false, h, v, GUIStyle::none());
    GUI::CloseScrollArea(true);
    EXPECT_EQ(scroll.x, 10.5f);
    EXPECT_EQ(scroll.y, 30);
    // The last push is the clip around the scrolled content. Its offset is the negated scroll
    // position in whole pixels, while the position returned to the caller keeps its fraction.
    const FakeClip& clip = Fake().clips.back();
    EXPECT_EQ(clip.rect.width, 184) << "less the vertical bar and its margin";
    EXPECT_EQ(clip.rect.height, 185) << "less the horizontal bar";
    EXPECT_EQ(clip.scroll.x, -10) << "rounded half to even";
    EXPECT_EQ(clip.scroll.y, -30);
}

TEST_F(GUIControlTest, TheWheelMovesAScrollAreaAndTheNextOpenReturnsIt)
{
    const auto frame = [&](EventType type, Vector2 mouse, Vector2 delta, Vector2 scroll) {
        InPass(type, mouse);
        // The delta is written straight into the native record of the current event, so it has to
        // come after InPass, which starts the pass.
        static_cast<InputEvent*>(Event::s_Current->m_NativePtr)->delta[0] = delta.x;
        static_cast<InputEvent*>(Event::s_Current->m_NativePtr)->delta[1] = delta.y;
        const Vector2 result = GUI::OpenScrollArea(Rect{0, 0, 100, 100}, scroll, Rect{0, 0, 100, 400}, false, false, GUIStyle::none(),
            GUIStyle::none(), GUIStyle::none());
        GUI::CloseScrollArea(true);
        return result;
    };
    // The result of the wheel pass is dropped on purpose: the moved position only comes back from
    // the next open, although that one is again given the old position. A delta of 3 moves the
    // content by 3 * 20 = 60.
    frame(EventType_WheelScrolled, {50, 50}, {0, 3}, {0, 0});
    EXPECT_EQ(frame(EventType_Redraw, {50, 50}, {0, 0}, {0, 0}).y, 60);
    // From 60, a delta of 100 would lead to 2060. The view is 400 high and the area 100, so the
    // position stops at 300.
    frame(EventType_WheelScrolled, {50, 50}, {0, 100}, {0, 60});
    EXPECT_EQ(frame(EventType_Redraw, {50, 50}, {0, 0}, {0, 60}).y, 300) << "clamped to the view";
    // Over the area, this delta of -3 would have moved the content back to 240.
    frame(EventType_WheelScrolled, {500, 50}, {0, -3}, {0, 300});
    EXPECT_EQ(frame(EventType_Redraw, {50, 50}, {0, 0}, {0, 300}).y, 300) << "the pointer outside changes nothing";
}

TEST_F(GUIControlTest, AutoLayoutScrollAreasReportTheContentAsTheirView)
{
    GUISkin* skin = DefaultSkin();
    skin->get_verticalScrollbarStyle()->set_fixedWidth(15);
    skin->get_horizontalScrollbarStyle()->set_fixedHeight(15);
    Fake().screenHeight = 100;
    const auto callback = [] {
        GUIAutoLayout::OpenScrollArea(Vector2{0, 0}, Constraints({GUIAutoLayout::FixHeight(100)}));
        for (int i = 0; i < 30; ++i)
            GUIAutoLayout::LayoutLabelStyled(S("line"), NewStyle(), nullptr);
        GUIAutoLayout::CloseScrollArea();
    };
    // The measure pass works out sizes and positions, and the redraw uses them. Both must run the
    // same callback, since the entries have to match.
    RunPass(EventType_Measure, callback);
    auto* area = static_cast<GUIScrollStack*>(GUILayoutUtility::Current()->m_Top->ItemAt(0));
    // 30 labels of one 10-pixel line each make 300, while the area itself stays at the 100 asked
    // for. As the content is higher than the area, the vertical bar has to appear.
    EXPECT_EQ(area->m_ClientHeight, 300);
    EXPECT_EQ(area->m_Rect.height, 100);
    // Forgets the pushes of the measure pass, so that the count below covers the redraw alone.
    Fake().clips.clear();
    RunPass(EventType_Redraw, callback);
    ASSERT_EQ(Fake().clips.size(), 1u);
    EXPECT_EQ(Fake().clips[0].rect.width, area->m_Rect.width - 15) << "the vertical bar is shown";
}

TEST_F(GUIControlTest, WindowDelegatesRunInTheirOwnStoreWithForcedSize)
{
    InPass(EventType_Measure);
    GUIUtility::BeginGUI(0, 1, 1);
    GUI::set_activeSkin(DefaultSkin());
    ScriptRuntime::Class* klass = EngineClass("GUI/WindowFunction");
    ASSERT_NE(klass, nullptr);
    // The function is any delegate of a static method taking the window id.
    ScriptRuntime::Method* method = ScriptRuntime::FindMethod(EngineClass("GUIUtility"), "set_hotControl", 1);
    // No target object is given because the method is static. Its one parameter receives the
    // window ID, so running it leaves a visible mark in Fake().hotControl.
    ScriptRuntime::DelegateObject* function = ScriptRuntime::NewDelegate(klass, nullptr, method);
    GUI::CallWindowDelegate(function, 9, 1, DefaultSkin(), 1, 120, 80, NewStyle());
    EXPECT_EQ(Fake().hotControl, 9) << "the function ran with the window id";
    // Looks up the store kept for window 9, not the one that BeginGUI opened with ID 0. The forced
    // 120 by 80 must have arrived there.
    GUILayoutStack* root = GUILayoutUtility::SelectStore(9, true)->m_Top;
    EXPECT_EQ(root->m_WindowID, 9);
    EXPECT_EQ(root->m_Rect.width, 120) << "laid out at the forced size";
    EXPECT_EQ(root->m_Rect.height, 80);
}

TEST_F(GUIControlTest, MaskedTextShowsTheMaskOnlyWhenDrawingOrPressing)
{
    InPass(EventType_Redraw);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(GUI::MaskedText(S("0123456789"), u'*')), "**********");
    // With a key event the real text has to come back, because a field edits what it gets and
    // would otherwise store the asterisks.
    InPass(EventType_KeyPressed);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(GUI::MaskedText(S("0123456789"), u'*')), "0123456789");
}

TEST_F(GUIControlTest, DesktopTextFieldsEditWithinTheirLimits)
{
    const Rect r{0, 0, 200, 20};
    GUIStyle* style = NewStyle();
    GUIContent* content = GUIContent::New(S("abcd"));
    const auto key = [&](int32_t keyCode, char16_t c, int32_t modifiers = 0) {
        InPass(EventType_KeyPressed);
        Event::s_Current->set_keyCode(KeyCode(keyCode));
        Event::s_Current->set_character(c);
        Event::s_Current->set_modifiers(EventModifiers(modifiers));
        // Cleared before each key, so a later check of changed speaks only for the key just sent.
        Fake().changed = false;
        GUI::RunTextField(r, 5, content, false, 5, style);
        return Event::s_Current->get_type() == EventType_Consumed;
    };
    // The field gets the keyboard without a press; the next pass notices this and treats it as
    // gaining focus.
    Fake().keyboardControl = 5;
    InPass(EventType_Redraw);
    GUI::RunTextField(r, 5, content, false, 5, style);
    EXPECT_TRUE(Fake().textFieldInput);
    // Focus selected the whole text; right collapses the selection to its end.
    EXPECT_TRUE(key(275, 0, EventModifiers_FunctionKey));

    // The font of the fake has no characters, so only line feeds and editing keys count here.
    EXPECT_FALSE(key(0, u'\n')) << "a single-line field ignores a line feed";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(content->m_Caption), "abcd");
    EXPECT_TRUE(key(0, u'\n', EventModifiers_Alt)) << "unless Alt is held";
    EXPECT_EQ(ScriptRuntime::GetStringLength(content->m_Caption), 5);
    EXPECT_TRUE(Fake().changed);
    // The field is already full with five characters. A sixth goes in and is cut off again, so the
    // length alone would not show that the key was handled.
    EXPECT_TRUE(key(0, u'\n', EventModifiers_Alt));
    EXPECT_EQ(ScriptRuntime::GetStringLength(content->m_Caption), 5) << "cut to the limit, still changed";
    EXPECT_TRUE(Fake().changed);
    EXPECT_FALSE(key(9, u'\t')) << "a tab is never inserted and the event stays unused";
    EXPECT_TRUE(key(8, 0, EventModifiers_FunctionKey)) << "backspace";
    EXPECT_EQ(ScriptRuntime::GetStringLength(content->m_Caption), 4);

    Fake().keyboardControl = 77;
    EXPECT_FALSE(key(8, 0, EventModifiers_FunctionKey)) << "keys go only to the field that owns the keyboard";
}

TEST_F(GUIControlTest, APressPlacesTheCursorAndTakesTheKeyboard)
{
    const Rect r{0, 0, 200, 20};
    GUIContent* content = GUIContent::New(S("hello world"));
    InPass(EventType_Redraw);
    // Makes this skin the active one, so that the double-click setting switched off below is the
    // one the field reads.
    GUI::ApplySkin(DefaultSkin());
    InPass(EventType_ButtonPressed, {21, 5});
    GUI::RunTextField(r, 6, content, false, -1, NewStyle());
    EXPECT_EQ(Fake().hotControl, 6);
    EXPECT_EQ(Fake().keyboardControl, 6);
    auto* editor = static_cast<TextEditor*>(GUIUtility::GetControlState(TypeOf(EngineClass("TextEditor")), 6));
    // 21 pixels at 7 per character put the cursor after the third one. Cursor and selection end
    // together there, so nothing is selected.
    EXPECT_EQ(editor->m_CursorIndex, 3);
    EXPECT_EQ(editor->m_SelectIndex, 3);
    // A double click selects the word when the skin's settings allow it.
    InPass(EventType_ButtonPressed, {21, 5});
    // The click count belongs to the event, so it is set again for each pass. The double click at
    // index 3 selects "hello", from 0 to 5.
    static_cast<InputEvent*>(Event::s_Current->m_NativePtr)->clickCount = 2;
    GUI::RunTextField(r, 6, content, false, -1, NewStyle());
    EXPECT_EQ(editor->m_SelectIndex, 0);
    EXPECT_EQ(editor->m_CursorIndex, 5);
    // With the setting off, the same double click only places the cursor, and the selection start
    // goes back to 3.
    DefaultSkin()->get_settings()->m_WordOnDoubleClick = false;
    InPass(EventType_ButtonPressed, {21, 5});
    static_cast<InputEvent*>(Event::s_Current->m_NativePtr)->clickCount = 2;
    GUI::RunTextField(r, 6, content, false, -1, NewStyle());
    EXPECT_EQ(editor->m_SelectIndex, 3);
}

TEST_F(GUIControlTest, OnATouchPlatformAPressMovesTheKeyboardToThePressedField)
{
    // Has to be set before the first field runs, because the platform decides whether a field uses
    // the on-screen keyboard or handles keys itself.
    Fake().platform = 8;
    const Rect first{0, 0, 100, 20}, second{0, 30, 100, 20};
    GUIContent* a = GUIContent::New(S("alpha"));
    GUIContent* b = GUIContent::New(S("beta"));
    // Both fields run in every pass with fixed IDs, so each finds its own editor again. The first
    // must also run during the press on the second, or it could not give up its keyboard.
    const auto frame = [&](EventType type, Vector2 mouse) {
        InPass(type, mouse);
        GUI::RunTextField(first, 1, a, false, -1, NewStyle());
        GUI::RunTextField(second, 2, b, false, 3, NewStyle());
    };
    const auto editor = [&](int32_t id) {
        return static_cast<TextEditor*>(GUIUtility::GetControlState(TypeOf(EngineClass("TextEditor")), id));
    };
    frame(EventType_ButtonPressed, {5, 5});
    EXPECT_NE(editor(1)->touchKeyboard, nullptr);
    EXPECT_EQ(GUI::s_TouchTextFieldID, 1);
    EXPECT_EQ(Fake().keyboardControl, 1);
    EXPECT_EQ(Event::s_Current->get_type(), EventType_Consumed);

    frame(EventType_ButtonPressed, {5, 35});
    EXPECT_EQ(editor(1)->touchKeyboard, nullptr) << "the first field forgets its keyboard";
    ASSERT_NE(editor(2)->touchKeyboard, nullptr);
    EXPECT_EQ(GUI::s_TouchTextFieldID, 2);

    // A redraw copies the keyboard's text back, cut to the field's limit.
    editor(2)->touchKeyboard->set_text(S("gamma"));
    // The second field's limit is 3, so "gamma" arrives as "gam". The first field no longer has a
    // keyboard and keeps its text.
    frame(EventType_Redraw, {0, 0});
    EXPECT_EQ(ScriptRuntime::StringToUtf8(b->m_Caption), "gam");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(a->m_Caption), "alpha");
    EXPECT_GT(Fake().styleDraws, 0);
}

TEST_F(GUIControlTest, CutAndPasteGoThroughTheSystemClipboard)
{
    const Rect r{0, 0, 200, 20};
    GUIContent* content = GUIContent::New(S("abcd"));
    const auto key = [&](int32_t keyCode) {
        InPass(EventType_KeyPressed);
        Event::s_Current->set_keyCode(KeyCode(keyCode));
        // Caps lock is set along with Control for every key, so all three shortcuts are checked to
        // ignore it.
        Event::s_Current->set_modifiers(EventModifiers(EventModifiers_Control | EventModifiers_CapsLock));
        GUI::RunTextField(r, 5, content, false, -1, NewStyle());
    };
    Fake().keyboardControl = 5;
    // The cut takes only what is selected, so this must come first. The selection survives into
    // the next pass because the editor is kept under control ID 5.
    key(97);  // select all, caps lock ignored
    key(120); // cut
    EXPECT_EQ(Fake().copyBuffer, "abcd");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(content->m_Caption), "");
    // Replaces the text that was just cut, so the paste shows that the clipboard is read again and
    // not remembered by the editor.
    Fake().copyBuffer = "x\ny";
    key(118); // paste
    EXPECT_EQ(ScriptRuntime::StringToUtf8(content->m_Caption), "x y") << "a single-line field takes line feeds as spaces";
}
