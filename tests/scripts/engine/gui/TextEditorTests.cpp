// The text editor over the fake GUI engine (one line of 7-pixel characters):
// word boundaries, moves and deletes, the selection rules, the clipboard, key
// tables, character classes, and the drawn composition.
#include <string>

#include "tests/scripts/engine/gui/GUITestFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
class TextEditorTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        InPass(EventType_KeyPressed);
        m_Editor = static_cast<TextEditor*>(ScriptRuntime::NewObject(EngineClass("TextEditor")));
        m_Editor->Constructor();
        m_Handle = ScriptRuntime::NewGCHandle(m_Editor, ScriptRuntime::kHandleStrong);
        m_Editor->style = NewStyle();
        m_Editor->m_Position = Rect{ 0, 0, 400, 20 };
        m_Editor->controlID = 3; // another control has the keyboard: no focus changes
    }
    void TearDown() override
    {
        ScriptRuntime::FreeGCHandle(m_Handle);
        GUITest::TearDown();
    }
    TextEditor* Editor(const char* text, int32_t cursor, int32_t anchor)
    {
        m_Editor->set_text(S(text));
        m_Editor->set_cursorIndex(cursor);
        m_Editor->set_selectIndex(anchor);
        m_Editor->m_RevealCursor = false;
        return m_Editor;
    }
    std::string Text() const { return ScriptRuntime::StringToUtf8(m_Editor->get_text()); }
    TextEditor* m_Editor = nullptr;
    uint32_t m_Handle = 0;
};
} // namespace

TEST_F(TextEditorTest, WordMovesStopAtTheWordsOfTheText)
{
    const struct
    {
        const char* text;
        int32_t operation, from, to;
    } cases[] = {
        { "hello world", TextEdit_MoveToStartOfNextWord, 5, 6 },
        // From inside a word the move passes the word and the spaces after it.
        { "hello world", TextEdit_MoveToStartOfNextWord, 0, 6 },
        { "hello world", TextEdit_MoveToEndOfPreviousWord, 11, 6 },
        { "hello world", TextEdit_MoveWordRight, 0, 5 },
        { "hello world", TextEdit_MoveWordLeft, 11, 6 },
        { "don't stop", TextEdit_MoveWordRight, 0, 5 },
        { "a\nb", TextEdit_MoveToStartOfNextWord, 1, 2 },
    };
    for (const auto& c : cases)
    {
        Editor(c.text, c.from, c.from)->PerformOperation(c.operation);
        EXPECT_EQ(m_Editor->get_cursorIndex(), c.to) << c.text << " op " << c.operation << " from " << c.from;
        EXPECT_EQ(m_Editor->get_selectIndex(), c.to) << c.text << " op " << c.operation << " from " << c.from;
    }
    Editor("don't stop", 1, 1)->SelectCurrentWord();
    EXPECT_EQ(m_Editor->get_selectIndex(), 0);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 5);
}

TEST_F(TextEditorTest, DeletesWithNothingToDeleteChangeNothing)
{
    const struct
    {
        const char* text;
        int32_t operation, at;
    } cases[] = { { "abc", TextEdit_Backspace, 0 }, { "abc", TextEdit_Delete, 3 }, { "ab\ncd", TextEdit_DeleteLineBack, 3 },
        { "ab", TextEdit_DeleteWordForward, 2 }, { "ab", TextEdit_DeleteWordBack, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Editor(c.text, c.at, c.at)->PerformOperation(c.operation)) << c.operation;
        EXPECT_EQ(Text(), c.text) << c.operation;
    }
    EXPECT_TRUE(Editor("ab\ncd", 5, 5)->PerformOperation(TextEdit_DeleteLineBack));
    EXPECT_EQ(Text(), "ab\n");
    EXPECT_EQ(m_Editor->get_cursorIndex(), 3);
    EXPECT_TRUE(Editor("hello world", 11, 11)->PerformOperation(TextEdit_DeleteWordBack));
    EXPECT_EQ(Text(), "hello ");
}

TEST_F(TextEditorTest, SelectionRules)
{
    Editor("ab\ncdef", 1, 4)->PerformOperation(TextEdit_SelectParagraphBackward);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 0);
    EXPECT_EQ(m_Editor->get_selectIndex(), 0);

    Editor("hello world", 8, 2)->PerformOperation(TextEdit_MoveUp);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 8);
    EXPECT_EQ(m_Editor->get_selectIndex(), 8);
    Editor("hello world", 8, 2)->PerformOperation(TextEdit_MoveDown);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 2);
    EXPECT_EQ(m_Editor->get_selectIndex(), 2);

    // A shorter text clamps both ends without asking for a scroll.
    Editor("hello world", 11, 9)->set_text(S("hey"));
    EXPECT_EQ(m_Editor->get_cursorIndex(), 3);
    EXPECT_EQ(m_Editor->get_selectIndex(), 3);
    EXPECT_FALSE(m_Editor->get_revealCursor());
    m_Editor->set_cursorIndex(1);
    EXPECT_TRUE(m_Editor->get_revealCursor());
}

TEST_F(TextEditorTest, AShiftClickMovesOnlyTheAnchor)
{
    Editor("hello world", 2, 2);
    InPass(EventType_ButtonPressed, { 0, 0 });
    Event::s_Current->set_modifiers(EventModifiers_Shift);
    m_Editor->MoveCursorToPosition(Vector2{ 63, 5 });
    EXPECT_EQ(m_Editor->get_selectIndex(), 9);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 2);
    Event::s_Current->set_modifiers(EventModifiers_None);
    m_Editor->MoveCursorToPosition(Vector2{ 35, 5 });
    EXPECT_EQ(m_Editor->get_selectIndex(), 5);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 5);
}

TEST_F(TextEditorTest, PastingAndThePasswordGuard)
{
    const struct
    {
        bool multiline;
        const char* clipboard;
        bool pasted;
        const char* result;
    } cases[] = { { false, "a\nb", true, "[a b]" }, { true, "a\nb", true, "[a\nb]" }, { false, "a\r\nb\rc", true, "[a b c]" }, { false, "", false, "[]" } };
    for (const auto& c : cases)
    {
        Editor("[]", 1, 1)->multiline = c.multiline;
        Fake().copyBuffer = c.clipboard;
        EXPECT_EQ(m_Editor->PerformOperation(TextEdit_Paste), c.pasted) << c.clipboard;
        EXPECT_EQ(Text(), c.result) << c.clipboard;
    }
    m_Editor->multiline = false;

    Fake().copyBuffer = "kept";
    Editor("secret", 0, 6)->isPasswordField = true;
    EXPECT_FALSE(m_Editor->PerformOperation(TextEdit_Cut));
    m_Editor->PerformOperation(TextEdit_Copy);
    EXPECT_EQ(Fake().copyBuffer, "kept");
    EXPECT_EQ(Text(), "secret");
    m_Editor->isPasswordField = false;
    EXPECT_TRUE(m_Editor->PerformOperation(TextEdit_Cut));
    EXPECT_EQ(Fake().copyBuffer, "secret");
    EXPECT_EQ(Text(), "");
}

TEST_F(TextEditorTest, ReplacingWithNullRaisesBeforeAnythingIsDeleted)
{
    Editor("hello", 1, 4);
    EXPECT_EQ(RaisedBy([&] { m_Editor->ReplaceSelection(nullptr); }).rfind("System.ArgumentNullException", 0), 0u);
    EXPECT_EQ(Text(), "hello");
    EXPECT_EQ(m_Editor->get_selectIndex(), 4);
    m_Editor->ReplaceSelection(S("ipp"));
    EXPECT_EQ(Text(), "hippo");
    EXPECT_EQ(m_Editor->get_cursorIndex(), 4);
}

TEST_F(TextEditorTest, KeysFindTheirOperationWhateverTheCapsLock)
{
    Editor("hello world", 3, 3);
    Event* e = Event::ParseKeyEvent(S("^a"));
    e->set_modifiers(EventModifiers(e->get_modifiers() | EventModifiers_CapsLock));
    const EventModifiers before = e->get_modifiers();
    EXPECT_TRUE(m_Editor->HandleKeyEvent(e));
    EXPECT_EQ(m_Editor->get_cursorIndex(), 0);
    EXPECT_EQ(m_Editor->get_selectIndex(), 11);
    EXPECT_EQ(e->get_modifiers(), before);
    // The common and family-0 keys, and one no table holds.
    const struct
    {
        const char* key;
        bool handled;
        int32_t cursor;
    } keys[] = { { "left", true, 2 }, { "^right", true, 5 }, { "%right", true, 6 }, { "home", true, 0 }, { "#home", true, 0 }, { "^q", false, 3 } };
    for (const auto& k : keys)
    {
        Editor("hello world", 3, 3);
        EXPECT_EQ(m_Editor->HandleKeyEvent(Event::ParseKeyEvent(S(k.key))), k.handled) << k.key;
        EXPECT_EQ(m_Editor->get_cursorIndex(), k.cursor) << k.key;
    }
}

TEST_F(TextEditorTest, AnOperationWithoutBehaviourLogsAndOnlyAsksForAScroll)
{
    Editor("hello", 2, 2);
    ConsoleCapture capture;
    EXPECT_FALSE(m_Editor->PerformOperation(8));
    EXPECT_EQ(capture.Count("Unimplemented: 8"), 1u) << capture.Get();
    EXPECT_TRUE(m_Editor->get_revealCursor());
    EXPECT_EQ(m_Editor->get_cursorIndex(), 2);
    EXPECT_EQ(Text(), "hello");
}

TEST_F(TextEditorTest, CharacterClassesComeFromTheUnicodeTables)
{
    const struct
    {
        char16_t c;
        int32_t cls;
    } cases[] = { { 0x00A0, 3 }, { 0x2028, 3 }, { 0x205F, 3 }, { 0x0085, 3 }, { u' ', 3 }, { u'\t', 3 }, { 0x00E9, 0 }, { 0x0663, 0 },
        { u'\'', 0 }, { u'z', 0 }, { 0x4E2D, 0 }, { u'-', 1 }, { u'_', 1 }, { 0xD800, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(TextEditor::ClassifyChar(c.c), c.cls) << std::hex << int(c.c);
}

TEST_F(TextEditorTest, AComposedTextReplacesTheSelectionWhicheverEndComesFirst)
{
    InPass(EventType_Redraw);
    Fake().composition = "XY";
    for (const auto& ends : { std::pair<int32_t, int32_t>{ 1, 4 }, std::pair<int32_t, int32_t>{ 4, 1 } })
    {
        Editor("abcdef", ends.first, ends.second)->DrawCursor(S("abcdef"));
        EXPECT_EQ(Fake().selectionText, "aXYef") << ends.first;
        EXPECT_EQ(Text(), "abcdef") << "the text is restored";
    }
    Fake().composition = "";
}

TEST_F(TextEditorTest, ABackwardParagraphDragFromTheEndTakesTheLastLineFeed)
{
    Editor("ab\ncd\nef", 8, 8);
    m_Editor->MouseDragSelectsWholeWords(true);
    m_Editor->SetDoubleClickSnapping(1);
    m_Editor->SelectToPosition(Vector2{ 7, 5 });
    EXPECT_EQ(m_Editor->get_selectIndex(), 5);
    EXPECT_EQ(m_Editor->get_cursorIndex(), 0);
}
