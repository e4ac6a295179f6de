// The input field's session driven through the engine's own on-screen
// keyboard: typing, a rule applied on the way back, cancelling.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/UI/Keyboard.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/widgets/InputFieldKeyboard.h"
#include "tests/Runtime/Export/InputTestSupport.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace VororEngine::UI
{
namespace
{
// The fixture is itself the session's host, so whatever the session asks for or reports lands in
// its members. It owns the keyboard view, while the session only holds a plain pointer to it.
struct KeyboardField : EngineApiTest, SessionHost
{
    InputManagerImpl* input = nullptr;
    InputFieldSession session;
    std::unique_ptr<ScriptKeyboardView> view;
    std::vector<std::u16string> endEdits;
    int changes = 0;

    void SetUp() override
    {
        EngineApiTest::SetUp();
        input = StartInputPath();
        ASSERT_NE(nullptr, input);
        // Destroyed before and after each test, so no keyboard state carries over from one test to
        // the next.
        KeyboardDelegate::Destroy();
        session.host = this;
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        StopInputPath(input);
        EngineApiTest::TearDown();
    }

    bool CanStart() const override { return true; }
    bool CanReport() const override { return true; }
    bool HasEventSystem() const override { return true; }
    void SelectSelf() override {}
    bool TouchEditing() const override { return ScriptKeyboardView::Supported(); }
    SoftKeyboardView* OpenKeyboard(const std::u16string& value, bool autocorrect, bool multiLine, bool secure) override
    {
        view = std::make_unique<ScriptKeyboardView>(value, 0, autocorrect, multiLine, secure);
        // Without a native handle the session gets null, although the view object itself stays
        // with the fixture.
        return view->Handle() != nullptr ? view.get() : nullptr;
    }
    void SetCompositionMode(int32_t) override {}
    void SetPlaceholderShown(bool) override {}
    void RaiseValueChanged() override { ++changes; }
    void RaiseEndEdit(const std::u16string& value) override { endEdits.push_back(value); }
    void RefreshLabel() override {}
    void QueueCaretRebuild() override {}
    void Deselect() override { session.EndEditing(); }
    double UnscaledTime() const override { return 0; }

    // The value goes straight into the editor before activation, since the keyboard is opened with
    // the value held at that moment. LateUpdate is what starts the edit, so the pending keyboard
    // can only be shown after it.
    void Begin(const char16_t* value)
    {
        session.editor.value = value;
        session.ActivateEditing();
        session.LateUpdate();
        ShowPendingKeyboard();
    }
};

TEST_F(KeyboardField, TypedTextReachesTheValueThroughTheRule)
{
    session.editor.settings.rule = IntegerRule;
    Begin(u"4");
    ASSERT_TRUE(session.editing);
    ASSERT_NE(session.keyboard, nullptr);
    EXPECT_EQ(view->Text(), u"4");
    // The keyboard then holds "42x"; the integer rule refuses the x, and "42" becomes both the
    // value and the keyboard's text, with one change reported for the whole insertion.
    ASSERT_TRUE(KeyboardDelegate::Instance().insertText("2x"));
    session.LateUpdate();
    EXPECT_EQ(session.editor.value, u"42");
    EXPECT_EQ(view->Text(), u"42"); // the refused character is taken off the keyboard too
    EXPECT_EQ(changes, 1);
    int32_t start = -1, length = -1;
    view->Selection(&start, &length);
    EXPECT_EQ(session.editor.FocusInternal(), start + length);
}

TEST_F(KeyboardField, ReturnOnAOneLineKeyboardEndsTheEditWithTheValue)
{
    Begin(u"ab");
    // The line feed ends the edit, so of "c\nd" only the c is added to "ab".
    ASSERT_TRUE(KeyboardDelegate::Instance().insertText("c\nd"));
    session.LateUpdate();
    EXPECT_FALSE(session.editing);
    ASSERT_EQ(endEdits.size(), 1u);
    EXPECT_EQ(endEdits[0], u"abc");
}

TEST_F(KeyboardField, CancellingOnTheKeyboardRestoresTheValue)
{
    Begin(u"keep");
    ASSERT_TRUE(KeyboardDelegate::Instance().insertText("more"));
    session.LateUpdate();
    EXPECT_EQ(session.editor.value, u"keepmore");
    // The longer text had already reached the value, so cancelling has to bring back the text from
    // before the edit, not merely ignore the last input.
    KeyboardDelegate::Instance().textInputCancel();
    session.LateUpdate();
    EXPECT_FALSE(session.editing);
    ASSERT_EQ(endEdits.size(), 1u);
    EXPECT_EQ(endEdits[0], u"keep");
    EXPECT_EQ(session.keyboard, nullptr); // handed back
    // The view can still be asked because the fixture owns it; the session has only dropped its
    // pointer.
    EXPECT_TRUE(view->Done());
}
} // namespace
} // namespace VororEngine::UI
