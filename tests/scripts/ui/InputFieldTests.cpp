// The input field component on the engine, which edits through its on-screen
// keyboard: editing start, caret blink, cancel and Return, and what a value
// may never hold.
#include "Classes/UI/Keyboard.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiTestScene.h"

namespace UiTest
{
namespace
{
namespace VUI = VororEngine::UI;

struct InputFields : Scene
{
    ::GameObject* fieldObject = nullptr;
    VUI::InputField* field = nullptr;
    VUI::Text* label = nullptr;

    // A field with a label; `withFont` gives the label a live stand-in font
    // (the field only checks that one is there).
    void MakeField(bool withFont = true)
    {
        MakeEventSystem();
        fieldObject = &Make("Field");
        field = static_cast<VUI::InputField*>(AddScript(*fieldObject, "VororEngine.UI", "InputField"));
        ::GameObject& labelObject = Make("Label", fieldObject);
        label = static_cast<VUI::Text*>(AddScript(labelObject, "VororEngine.UI", "Text"));
        if (withFont)
            label->m_FontSettings->m_Font = reinterpret_cast<VororEngine::Font*>(Script(labelObject));
        field->m_TextView = label;
    }
    void SetUp() override
    {
        Scene::SetUp();
        KeyboardDelegate::Destroy();
    }
    void TearDown() override
    {
        KeyboardDelegate::Destroy();
        Scene::TearDown();
    }
    void Start()
    {
        field->ActivateEditing();
        field->LateUpdate();
        ShowPendingKeyboard();
    }
    std::string Value() const { return ScriptRuntime::StringToUtf8(field->get_text()); }
    std::string Label() const { return ScriptRuntime::StringToUtf8(label->m_TextValue); }
    // Typing on the on-screen keyboard, seen by the field at its next late update.
    void Type(const char* text)
    {
        ASSERT_TRUE(KeyboardDelegate::Instance().insertText(text));
        field->LateUpdate();
    }
};

TEST_F(InputFields, EditingStartsOnTheLateUpdateAfterActivationAndSelectsTheField)
{
    MakeField();
    field->set_text(ScriptRuntime::NewString("abc"));
    EXPECT_EQ(Label(), "abc");
    field->ActivateEditing();
    EXPECT_FALSE(field->get_isEditing());
    field->LateUpdate();
    EXPECT_TRUE(field->get_isEditing());
    EXPECT_EQ(ES::EventSystem::s_Primary->get_selection(), Script(*fieldObject));
    ShowPendingKeyboard();
    Type("xy"); // the keyboard opened on the value with the caret at its end
    EXPECT_EQ(Value(), "abcxy");
    EXPECT_EQ(Label(), "abcxy");
}

TEST_F(InputFields, NothingStartsWithoutALabelFont)
{
    MakeField(false);
    Start();
    EXPECT_FALSE(field->get_isEditing());
}

TEST_F(InputFields, TheCaretBlinksAtTheFrequencyAndRestartsVisibleWhenItMoves)
{
    MakeField();
    field->m_BlinkFrequency = 1.0f;
    Input().time = 10.0f;
    Start();
    ASSERT_TRUE(field->get_isEditing());
    struct Step
    {
        float time;
        bool visible;
    };
    for (const Step& s : {Step{10.2f, true}, Step{10.6f, false}, Step{10.9f, false}, Step{11.1f, true}, Step{11.7f, false}})
    {
        Input().time = s.time;
        field->LateUpdate();
        EXPECT_EQ(field->get_caretVisible(), s.visible) << s.time;
    }
    Type("b"); // the keyboard's caret moved
    EXPECT_TRUE(field->get_caretVisible());
    Input().time = 12.1f;
    field->LateUpdate();
    EXPECT_TRUE(field->get_caretVisible()) << "the move restarted the cycle";
}

TEST_F(InputFields, CancelRestoresTheValueAndReturnKeepsTheEdit)
{
    MakeField();
    field->set_text(ScriptRuntime::NewString("start"));
    Start();
    Type("new");
    EXPECT_EQ(Value(), "startnew");
    KeyboardDelegate::Instance().textInputCancel();
    field->LateUpdate();
    EXPECT_FALSE(field->get_isEditing());
    EXPECT_EQ(Value(), "start");
    EXPECT_EQ(Label(), "start");

    Start();
    Type("ed\nlost");
    EXPECT_FALSE(field->get_isEditing());
    EXPECT_EQ(Value(), "started");
}

TEST_F(InputFields, RefusedLimitsAndValues)
{
    MakeField();
    field->set_characterLimit(-4);
    EXPECT_EQ(field->m_CharacterLimit, 0);
    field->set_text(ScriptRuntime::NewString("a\x01" "b\tc"));
    EXPECT_EQ(Value(), "ab\tc");
    field->set_text(nullptr);
    EXPECT_EQ(Value(), "ab\tc");
    field->set_characterLimit(2);
    EXPECT_EQ(Value(), "ab");
}

// A label whose object has a plain transform, not a rect (as damaged scene
// data leaves one): the caret is made and drawn without a place to copy.
TEST_F(InputFields, ACaretBesideALabelWithoutARectIsMadeWithoutItsPlace)
{
    MakeField();
    field->m_HideMobileInput = true;
    ASSERT_EQ(label->get_cachedRectTransform(), nullptr);
    Start();
    field->RebuildForPhase(VUI::kLateBeforeRender);
    EXPECT_NE(field->m_CaretRect, nullptr);
}
} // namespace
} // namespace UiTest
