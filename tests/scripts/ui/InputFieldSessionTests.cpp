/*
 * Drives an input field's editing session without the engine, with a fake host that counts what
 * the session asks for and a fake keyboard whose text and flags the tests set directly. Starting
 * an edit takes an activation followed by a late update; a test then changes the keyboard, the
 * clock or the editor and runs the next step to see what the session made of it. Time moves only
 * when a test sets it, which makes the blink checks exact. The last test needs no session and
 * checks how the shown range follows the caret.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/ui/widgets/InputFieldSession.h"

namespace VororEngine::UI
{
namespace
{
// Tests write these fields to play the user, and the session's SetText lands in the same text, so
// what was typed and what was written back are read from one place.
struct FakeKeyboard : SoftKeyboardView
{
    std::u16string text;
    bool done = false, cancelledByUser = false, active = true, canSelect = false;
    int32_t selStart = 0, selLength = 0;
    std::u16string Text() const override { return text; }
    void SetText(const std::u16string& t) override { text = t; }
    bool Done() const override { return done; }
    bool WasCancelled() const override { return cancelledByUser; }
    bool Active() const override { return active; }
    void SetActive(bool a) override { active = a; }
    bool CanGetSelection() const override { return canSelect; }
    void Selection(int32_t* s, int32_t* l) const override
    {
        *s = selStart;
        *l = selLength;
    }
};

// The session points back at this object and may hold the address of its board, so a Field has to
// stay where it was built and must not be copied.
struct Field : SessionHost
{
    InputFieldSession session;
    FakeKeyboard board;
    bool touch = false, canStart = true, eventSystem = true, placeholderShown = false;
    double now = 0;
    // Composition starts at -1 so that a mode never set can be told from the 0 and 1 the session
    // sets.
    int selects = 0, changes = 0, labelRefreshes = 0, caretRebuilds = 0, composition = -1;
    std::vector<std::u16string> endEdits;
    bool openedSecure = false, openedMultiLine = false;

    explicit Field(std::u16string value = u"")
    {
        session.host = this;
        session.editor.value = std::move(value);
    }
    bool CanStart() const override { return canStart; }
    bool CanReport() const override { return true; }
    bool HasEventSystem() const override { return eventSystem; }
    void SelectSelf() override { ++selects; }
    bool TouchEditing() const override { return touch; }
    SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool, bool multiLine, bool secure) override
    {
        // The keyboard opens holding the field's value, so the two agree until a test types
        // something.
        board.text = value;
        openedSecure = secure;
        openedMultiLine = multiLine;
        return &board;
    }
    void SetCompositionMode(int32_t mode) override { composition = mode; }
    void SetPlaceholderShown(bool shown) override { placeholderShown = shown; }
    void RaiseValueChanged() override { ++changes; }
    void RaiseEndEdit(const std::u16string& v) override { endEdits.push_back(v); }
    void RefreshLabel() override { ++labelRefreshes; }
    void QueueCaretRebuild() override { ++caretRebuilds; }
    // Deselecting ends the edit at once, so a session that asks for it is finished before its own
    // call returns.
    void Deselect() override { session.EndEditing(); }
    double UnscaledTime() const override { return now; }

    void Start()
    {
        session.ActivateEditing();
        session.LateUpdate();
    }
};

TEST(InputFieldSession, EditingStartsOnTheLateUpdateAfterActivation)
{
    Field f(u"hello");
    f.session.ActivateEditing();
    EXPECT_FALSE(f.session.editing);
    EXPECT_TRUE(f.session.activatePending);
    // The clock is moved between activation and start to show that the blink is timed from the
    // late update.
    f.now = 3.0;
    f.session.LateUpdate();
    EXPECT_TRUE(f.session.editing);
    EXPECT_FALSE(f.session.activatePending);
    EXPECT_EQ(f.selects, 1);
    EXPECT_EQ(f.composition, 1);
    // In place the whole value is selected; the caret restarts visible.
    EXPECT_EQ(f.session.editor.SelectedText(), u"hello");
    EXPECT_TRUE(f.session.caretShown);
    EXPECT_EQ(f.session.blinkStart, 3.0);
    EXPECT_EQ(f.session.TextBeforeEdit(), u"hello");

    // Activating again while editing only clears the pending flag.
    f.session.ActivateEditing();
    f.session.LateUpdate();
    EXPECT_TRUE(f.session.editing);
    EXPECT_FALSE(f.session.activatePending);
    EXPECT_EQ(f.selects, 1);
}

// In both cases the request must be dropped as well, or a later late update could start an edit
// nobody asked for any more.
TEST(InputFieldSession, NoEditingWithoutAnInteractableFieldOrAnEventSystem)
{
    Field refused;
    refused.canStart = false;
    refused.Start();
    EXPECT_FALSE(refused.session.activatePending);
    EXPECT_FALSE(refused.session.editing);

    Field alone;
    alone.eventSystem = false;
    alone.Start();
    EXPECT_FALSE(alone.session.editing);
    EXPECT_FALSE(alone.session.activatePending);
}

TEST(InputFieldSession, CancelRestoresTheValueAndStillReportsTheEnd)
{
    Field f(u"before");
    f.session.hasPlaceholder = true;
    f.Start();
    // Emptied before the cancel, so the value at the end differs from the one to restore and the
    // placeholder has a reason to show.
    f.session.editor.AssignText(u"");
    f.session.cancelled = true;
    f.session.EndEditing();
    EXPECT_FALSE(f.session.editing);
    ASSERT_EQ(f.endEdits.size(), 1u);
    EXPECT_EQ(f.endEdits[0], u"before");
    EXPECT_EQ(f.session.editor.value, u"before");
    EXPECT_TRUE(f.placeholderShown); // shown for the value at the end, before the restore
    EXPECT_EQ(f.composition, 0);
    EXPECT_EQ(f.session.editor.anchor, 0);
    EXPECT_EQ(f.session.editor.focus, 0);
    // The host's Deselect also leads to EndEditing, so ending twice must not report twice.
    f.session.EndEditing(); // a second end reports nothing
    EXPECT_EQ(f.endEdits.size(), 1u);
}

TEST(InputFieldSession, TouchEditingOpensTheKeyboardWithTheCaretAtTheEnd)
{
    Field f(u"abc");
    f.touch = true;
    f.session.editor.settings.textMode = TextHidden;
    f.session.editor.settings.lineMode = ManyLinesNewline;
    f.Start();
    EXPECT_TRUE(f.session.editing);
    EXPECT_EQ(f.session.keyboard, &f.board);
    EXPECT_TRUE(f.openedSecure);
    EXPECT_TRUE(f.openedMultiLine);
    // On a keyboard the caret goes after the third character with nothing selected, unlike editing
    // in place, which selects the whole value.
    EXPECT_EQ(f.session.editor.anchor, 3);
    EXPECT_EQ(f.session.editor.focus, 3);
    EXPECT_EQ(f.composition, -1); // the composition mode is for in-place editing
}

TEST(InputFieldSession, KeyboardTextIsFilteredCutAndWrittenBack)
{
    struct Case
    {
        int32_t rule, limit;
        bool canSelect;
        std::u16string typed, value, keyboardAfter;
        int32_t focus;
    };
    // A focus equal to the value's length means the caret went to the end, as it does when the
    // keyboard cannot tell its selection. In the last case the emoji takes two UTF-16 units, so a
    // limit of 2 would cut it in half; it is dropped whole and only the a remains.
    const Case cases[] = {
        {NoRule, 0, false, u"hey", u"hey", u"hey", 3},
        {IntegerRule, 0, false, u"1a2", u"12", u"12", 2},
        // A sign only at the start, wherever the editor's own caret was.
        {IntegerRule, 0, false, u"12ab3.4-5x", u"12345", u"12345", 5},
        {DecimalRule, 0, false, u"12ab3.4-5x", u"123.45", u"123.45", 6},
        {IntegerRule, 0, false, u"-1-2", u"-12", u"-12", 3},
        {DecimalRule, 0, false, u"-.5-", u"-.5", u"-.5", 3},
        {NoRule, 4, false, u"abcdef", u"abcd", u"abcd", 4},
        {NoRule, 0, true, u"hey", u"hey", u"hey", 1}, // the keyboard's own caret
        {NoRule, 0, false, u"a\x01" u"b", u"ab", u"ab", 2}, // control characters never reach the value
        {NoRule, 2, false, u"a\U0001F600", u"a", u"a", 1}, // the limit never splits a pair
    };
    for (const Case& c : cases)
    {
        Field f;
        f.touch = true;
        f.session.editor.settings.rule = c.rule;
        f.session.editor.settings.characterLimit = c.limit;
        f.board.canSelect = c.canSelect;
        // Set for every case but used only where the keyboard can give its selection: there the
        // focus is 1 instead of 3.
        f.board.selStart = 1;
        f.Start();
        f.board.text = c.typed;
        f.session.LateUpdate();
        // Each UTF-16 unit is narrowed to one char, so signs outside ASCII are garbled in the
        // trace, though not in the comparisons.
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        EXPECT_EQ(f.session.editor.value, c.value);
        EXPECT_EQ(f.board.text, c.keyboardAfter);
        EXPECT_EQ(f.session.editor.focus, c.focus);
        // One change for the whole text, however many characters came in or were refused.
        EXPECT_EQ(f.changes, 1);
        EXPECT_TRUE(f.session.editing);
    }
}

// Past its limit a field keeps what it held and cuts only what came in to
// the room left: a sign typed into a full field's middle is refused as at
// its end, and a paste into the middle keeps what followed the caret.
TEST(InputFieldSession, KeyboardTextPastTheLimitCutsOnlyWhatCameIn)
{
    struct Case
    {
        std::u16string before, typed, value;
    };
    // With a limit of 8, "ABCD" leaves room for 4, so of the seven X typed in its middle four stay
    // and CD still follows. A full field has no room, so the K is dropped wherever it was typed.
    // Replacing Y by K frees one place first, which is why that K is kept.
    const Case cases[] = {
        {u"ABXY12CD", u"ABXYK12CD", u"ABXY12CD"},
        {u"ABXY12CD", u"KABXY12CD", u"ABXY12CD"},
        {u"ABXY12CD", u"ABXY12CDK", u"ABXY12CD"},
        {u"AB", u"ABCDEFGHIJ", u"ABCDEFGH"},
        {u"ABCD", u"ABXXXXXXXCD", u"ABXXXXCD"},
        // A full field's sign typed in place of a selected one.
        {u"ABXY12CD", u"ABXK12CD", u"ABXK12CD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        Field f(c.before);
        f.touch = true;
        f.session.editor.settings.characterLimit = 8;
        f.Start();
        f.board.text = c.typed;
        f.session.LateUpdate();
        EXPECT_EQ(f.session.editor.value, c.value);
        EXPECT_EQ(f.board.text, c.value);
    }
}

TEST(InputFieldSession, ALineFeedInSubmitModeEndsTheEditAndDropsTheRest)
{
    Field f;
    f.touch = true;
    f.session.editor.settings.lineMode = ManyLinesSubmit;
    f.Start();
    // A carriage return counts as the line feed here. The text before it is still taken as the
    // value and reported, and the keyboard is cut to match before it is put away.
    f.board.text = u"one\rtwo";
    f.session.LateUpdate();
    EXPECT_FALSE(f.session.editing);
    EXPECT_EQ(f.board.text, u"one");
    ASSERT_EQ(f.endEdits.size(), 1u);
    EXPECT_EQ(f.endEdits[0], u"one");
    EXPECT_FALSE(f.board.active);
}

TEST(InputFieldSession, KeyboardDoneOrCancelledOrGoneEndsTheEdit)
{
    struct Case
    {
        bool done, cancelled, gone;
        std::u16string reported;
    };
    // A finished keyboard has its last text taken in the same update. Cancelled wins over done,
    // and when the keyboard is gone its text can no longer be read, so both report the old value.
    const Case cases[] = {
        {true, false, false, u"new"},
        {true, true, false, u"old"},
        {false, false, true, u"old"},
    };
    for (const Case& c : cases)
    {
        Field f(u"old");
        f.touch = true;
        f.Start();
        f.board.text = u"new";
        f.board.done = c.done;
        f.board.cancelledByUser = c.cancelled;
        if (c.gone)
            f.session.keyboard = nullptr;
        f.session.LateUpdate();
        EXPECT_FALSE(f.session.editing);
        ASSERT_EQ(f.endEdits.size(), 1u);
        EXPECT_EQ(f.endEdits[0], c.reported);
    }
}

TEST(InputFieldSession, AViewOnlyFieldResetsTheKeyboardText)
{
    Field f(u"fixed");
    f.touch = true;
    f.session.editor.settings.viewOnly = true;
    f.Start();
    // The typed x is overwritten from the value rather than filtered into it, so no change is
    // reported.
    f.board.text = u"fixedx";
    f.session.LateUpdate();
    EXPECT_EQ(f.board.text, u"fixed");
    EXPECT_EQ(f.session.editor.value, u"fixed");
    EXPECT_EQ(f.changes, 0);
}

TEST(InputFieldSession, CaretBlinksHalfAPeriodVisibleAndRestartsVisibleOnAMove)
{
    struct Case
    {
        float frequency;
        double at;
        bool visible;
    };
    // At 2 Hz a period lasts 0.5 and its visible half 0.25, so 0.26 is already hidden. A frequency
    // of zero or below keeps the caret shown.
    const Case cases[] = {
        {1.0f, 0.0, true}, {1.0f, 0.49, true}, {1.0f, 0.5, false}, {1.0f, 0.99, false}, {1.0f, 1.0, true},
        {2.0f, 0.26, false}, {0.0f, 0.75, true}, {-1.0f, 0.75, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaretVisibleAt(10.0 + c.at, 10.0, c.frequency), c.visible) << c.frequency << " Hz at " << c.at;

    Field f(u"ab");
    f.session.blinkFrequency = 1.0f;
    f.Start();
    // Starting in place selected the whole value, and a flip is only redrawn when there is no
    // range.
    f.session.editor.anchor = f.session.editor.focus = 2; // no range
    // Starting may have queued rebuilds of its own, so only the difference from here on is
    // compared.
    const int rebuilds = f.caretRebuilds;
    f.now = 0.6;
    EXPECT_TRUE(f.session.BlinkStep());
    EXPECT_FALSE(f.session.caretShown);
    EXPECT_EQ(f.caretRebuilds, rebuilds + 1);
    EXPECT_FALSE(f.session.BlinkStep()); // no flip, no redraw
    f.session.ShowCaret();
    EXPECT_TRUE(f.session.caretShown);
    EXPECT_EQ(f.session.blinkStart, 0.6);
    f.now = 1.0;
    EXPECT_FALSE(f.session.BlinkStep());
    EXPECT_TRUE(f.session.caretShown);

    // A selection is drawn without the caret: flips are kept but never redrawn.
    f.session.editor.anchor = 0;
    // This is 0.6 after the restart, hence hidden. Counted from the first start it would be 0.2
    // into a period and still visible, so the result also shows that ShowCaret moved the start.
    f.now = 1.2;
    EXPECT_FALSE(f.session.BlinkStep());
    EXPECT_FALSE(f.session.caretShown);
    EXPECT_EQ(f.caretRebuilds, rebuilds + 1);
}

TEST(InputFieldSession, OneLineShownRangeFollowsTheCaret)
{
    const std::vector<float> widths(10, 10.0f); // ten characters, 100 wide, in a 35 wide rect
    // Both are read and written by each call, so the order of the calls below matters.
    int32_t start = 0, end = 10; // the whole value, as outside editing
    FitShownRangeOneLine(widths, 35.0f, 10, &start, &end);
    EXPECT_EQ(start, 0); // a caret at the old end keeps the start in view
    EXPECT_EQ(end, 3);
    // The same caret gives another range because the end is now 3: the caret lies past it, so the
    // range moves to 7 to 10, the three characters that fit in 35.
    FitShownRangeOneLine(widths, 35.0f, 10, &start, &end); // past the end: the end shows
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 10);
    FitShownRangeOneLine(widths, 35.0f, 5, &start, &end); // moving left past the start scrolls
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 8);
    FitShownRangeOneLine(widths, 35.0f, 6, &start, &end); // inside the range nothing moves
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 8);
    FitShownRangeOneLine(widths, 35.0f, 0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // With no characters the range left by the call before, 0 to 3, must fall back to 0 to 0, or
    // it would reach past the value.
    FitShownRangeOneLine({}, 35.0f, 0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}
} // namespace
} // namespace VororEngine::UI
