// The input field editing in place on a desktop host: key events queued for
// the GUI reach the selected field through the event system once a frame; the
// label shows the part of the value around the caret and the caret is drawn
// on its own object beside the text.
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "EngineCallWrappers.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/ui/layout/UILayout.h"
#include "scripts/ui/widgets/InputField.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "tests/scripts/ui/UiCanvasScene.h"

namespace UiTest
{
namespace
{
namespace V = VororEngine;
namespace VUI = VororEngine::UI;

class InPlaceFields : public CanvasScene
{
protected:
    void SetUp() override
    {
        CanvasScene::SetUp();
        GetGUIEventManager().Clear();
        MakeEventSystem();
        m_Root = OnCanvas(VUI::WidgetFactory::MakeInputField({}), {0, 0});
        m_Field = Component<VUI::InputField>(m_Root, "InputField");
        ASSERT_NE(m_Field, nullptr);
        m_Label = static_cast<VUI::Text*>(m_Field->m_TextView);
        m_Field->m_OnValueChanged->AddListener(AddRecorder(Make("changed"))->Listener("Texted"));
        m_Field->m_OnEndEdit->AddListener(AddRecorder(Make("ended"))->Listener("Texted"));
        // The first frame activates the input module.
        InputFrame f;
        f.down[0] = true;
        Input().queue.push_back(f);
        Frame();
    }
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        CanvasScene::TearDown();
    }

    // A stand-in font: the field only checks that one is there (no layout).
    void StandInFont() { m_Label->m_FontSettings->m_Font = reinterpret_cast<V::Font*>(m_Root); }
    bool RealFont()
    {
        TextRendering::Font* font = TextRendering::GetBuiltinFont();
        if (font == nullptr)
            return false;
        m_Label->set_font(static_cast<V::Font*>(Scripting::GetOrCreateScriptObject(font).Get()));
        m_Label->set_fontSize(14);
        return true;
    }
    void Begin()
    {
        m_Field->ActivateEditing();
        m_Field->LateUpdate();
        ASSERT_TRUE(m_Field->get_isEditing());
    }
    static void Key(uint16_t keyCode, char16_t character = 0, int32_t modifiers = 0)
    {
        InputEvent e;
        e.type = 4; // key pressed
        e.keyCode = keyCode;
        e.character = character;
        e.modifiers = modifiers;
        GetGUIEventManager().Push(e);
    }
    static void Command(const char* name)
    {
        InputEvent e;
        e.type = 14; // command run
        e.commandName = name;
        GetGUIEventManager().Push(e);
    }
    // A frame of the player: the GUI queue is emptied at its end.
    void KeyFrame()
    {
        Frame();
        GetGUIEventManager().Clear();
    }
    std::string Value() { return ScriptRuntime::StringToUtf8(m_Field->get_text()); }
    std::string Label() { return ScriptRuntime::StringToUtf8(m_Label->get_text()); }

    V::GameObject* m_Root = nullptr;
    VUI::InputField* m_Field = nullptr;
    VUI::Text* m_Label = nullptr;
};

TEST_F(InPlaceFields, QueuedKeysEditTheSelectedFieldOnceAFrame)
{
    StandInFont();
    m_Field->set_text(ScriptRuntime::NewString("hello"));
    Begin(); // everything selected
    Heard().clear();
    Key(0, u'X');
    EXPECT_EQ(Value(), "hello") << "nothing before the frame";
    Frame();
    EXPECT_EQ(Value(), "X");
    Key(276); // left
    Key(0, u'Y');
    Frame();
    EXPECT_EQ(Value(), "YX");
    EXPECT_EQ(Label(), "YX");
    Command("SelectAll");
    Key(0, u'Z');
    Frame();
    EXPECT_EQ(Value(), "Z");
    EXPECT_EQ(Heard(), (std::vector<std::string>{"changed:X", "changed:YX", "changed:Z"}));
    EXPECT_EQ(GetGUIEventManager().Count(), 0u);
}

// Control with C, X and V copy, cut and paste through the desktop's
// clipboard; what is pasted or assigned goes through the field's rule before
// its limit counts it, so a code given with separators keeps all its signs.
TEST_F(InPlaceFields, TheClipboardCopiesCutsAndPastesAndTheRuleComesBeforeTheLimit)
{
    StandInFont();
    constexpr int32_t kControl = 2;
    const auto clipboard = [] { return ScriptRuntime::StringToUtf8(EngineCall::GUIUtility_get_systemCopyBuffer()); };
    m_Field->set_text(ScriptRuntime::NewString("copied"));
    Begin(); // everything selected
    Key(99, 0, kControl);
    KeyFrame();
    EXPECT_EQ(clipboard(), "copied");
    Key(120, 0, kControl);
    KeyFrame();
    EXPECT_EQ(clipboard(), "copied");
    EXPECT_EQ(Value(), "");

    m_Field->set_entryKind(VUI::EntryAlphanumeric);
    m_Field->set_characterLimit(6);
    for (const char* given : {"9EJ-3CY", "9 E J - 3 C Y !"})
    {
        SCOPED_TRACE(given);
        EngineCall::GUIUtility_set_systemCopyBuffer(ScriptRuntime::NewString(given));
        Key(97, 0, kControl);
        Key(118, 0, kControl);
        KeyFrame();
        EXPECT_EQ(Value(), "9EJ3CY") << "pasted";
        m_Field->set_text(ScriptRuntime::NewString(given));
        EXPECT_EQ(Value(), "9EJ3CY") << "assigned";
    }
}

TEST_F(InPlaceFields, EscapeCancelsAndReturnKeepsTheEdit)
{
    StandInFont();
    m_Field->set_text(ScriptRuntime::NewString("keep"));
    Begin();
    Key(279); // end
    Key(0, u'!');
    Key(27); // escape
    Key(0, u'?'); // after the edit ended: for nobody
    KeyFrame();
    EXPECT_FALSE(m_Field->get_isEditing());
    EXPECT_TRUE(m_Field->Session().cancelled);
    EXPECT_EQ(Value(), "keep");
    Heard().clear();
    Begin();
    Key(279);
    Key(0, u's');
    Key(13); // return ends a one-line edit
    KeyFrame();
    EXPECT_FALSE(m_Field->get_isEditing());
    EXPECT_EQ(Value(), "keeps");
    EXPECT_EQ(Heard().back(), "ended:keeps");
}

TEST_F(InPlaceFields, ALongValueShowsItsEndWithTheCaretThereAndTheCaretIsDrawnBesideTheText)
{
    if (!RealFont())
        GTEST_SKIP() << "no system font";
    std::string value(60, 'w');
    m_Field->set_text(ScriptRuntime::NewString(value.c_str()));
    Begin();
    Key(279); // end: the caret at the end
    Frame();
    const std::string shown = Label();
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.size(), value.size()) << "only what fits the 140-wide text rect";
    EXPECT_EQ(m_Field->m_ShownEnd, 60);
    EXPECT_EQ(m_Field->m_ShownStart, int32_t(60 - shown.size()));
    Key(278); // home: the range scrolls back to the start
    Frame();
    EXPECT_EQ(m_Field->m_ShownStart, 0);

    VUI::CanvasRebuildQueue::get_shared()->RunRebuilds();
    ASSERT_TRUE(V::ObjectIsAlive(m_Field->m_CaretRenderer)) << "the caret object is made at the first caret rebuild";
    V::Transform* caret = m_Field->m_CaretRect;
    EXPECT_EQ(caret->get_parent(), m_Label->get_transform()->get_parent());
    EXPECT_EQ(caret->GetSiblingIndex(), 0);
    EXPECT_FLOAT_EQ(m_Field->m_CaretRect->get_sizeDelta().x, Rect(m_Label->get_gameObject())->get_sizeDelta().x);
}
} // namespace
} // namespace UiTest

namespace UiTest
{
namespace
{
class PointerFields : public InPlaceFields
{
protected:
    // The pointer at a fraction of the text rect's width, at its middle height
    // (an overlay canvas: screen points are world points).
    InputFrame At(float fraction, bool down, bool held, bool up)
    {
        V::Vector3 corners[4];
        VUI::WorldCorners(Rect(m_Label->get_gameObject()), corners);
        InputFrame f;
        f.mouse = V::Vector2{corners[0].x + (corners[2].x - corners[0].x) * fraction, (corners[0].y + corners[1].y) / 2};
        f.down[0] = down;
        f.held[0] = held;
        f.up[0] = up;
        return f;
    }
    void Play(std::initializer_list<InputFrame> frames)
    {
        Regions() = {{-1e6f, 1e6f, static_cast<::GameObject*>(m_Root->m_CachedPtr), 0, 0}};
        for (const InputFrame& f : frames)
            Input().queue.push_back(f);
        while (!Input().queue.empty())
        {
            Frame();
            VUI::CanvasRebuildQueue::get_shared()->RunRebuilds(); // the text lays itself out before drawing
        }
    }
};

TEST_F(PointerFields, APressPlacesTheCaretAndADragExtendsTheSelection)
{
    if (!RealFont())
        GTEST_SKIP() << "no system font";
    m_Field->set_text(ScriptRuntime::NewString("wwwwwwww"));
    Begin();
    VUI::CanvasRebuildQueue::get_shared()->RunRebuilds();
    const VUI::TextEditor& ed = m_Field->Session().editor;
    Play({At(0.01f, true, true, false), At(0.01f, false, false, true)});
    EXPECT_EQ(ed.anchor, 0);
    EXPECT_EQ(ed.focus, 0);
    Play({At(0.99f, true, true, false), At(0.99f, false, false, true)});
    EXPECT_EQ(ed.anchor, 8) << "past the text: its end";
    Play({At(0.01f, true, true, false), At(0.5f, false, true, false), At(0.99f, false, true, false), At(0.99f, false, false, true)});
    EXPECT_EQ(ed.anchor, 0);
    EXPECT_EQ(ed.focus, 8);
    EXPECT_FALSE(m_Field->m_Dragging);
}
} // namespace
} // namespace UiTest
