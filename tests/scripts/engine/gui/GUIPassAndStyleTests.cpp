// Pass bookkeeping, contents, styles and skins of the immediate-mode GUI.
#include <cmath>

#include "tests/scripts/engine/gui/GUITestFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
// The tests cover what surrounds the drawing of controls: opening and ending a pass, state kept
// per control ID, shared temporary contents, and how styles and skins resolve. Most of them run
// against the fake engine, whose counters for labels, style draws and ended passes show whether a
// call got through. Several results live in static objects, such as the temporary contents and the
// current skin, so a test that depends on one sets it first.
class GUIPassTest : public GUITest
{
protected:
    ScriptRuntime::Object* Type(const char* name) { return TypeOf(EngineClass(name)); }
};
} // namespace

TEST_F(GUIPassTest, ControlsOutsideAPassRaiseArgumentException)
{
    Fake().BeginEvent(EventType_Redraw);
    // The depth alone decides whether a pass is open: with a redraw event current, depth 0 still
    // refuses each call. Raising it to 1 lets the identical label call through, which shows that
    // the refusals had no other cause.
    Fake().depth = 0;
    const Rect r{0, 0, 10, 10};
    EXPECT_EQ(RaisedBy([&] { GUI::DrawLabel(r, GUIContent::none(), NewStyle()); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { GUI::DrawBox(r, GUIContent::none(), NewStyle()); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { GUI::get_activeSkin(); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { GUIAutoLayout::LayoutLabelStyled(S("x"), NewStyle(), nullptr); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(Fake().labels, 0) << "nothing is drawn";
    Fake().depth = 1;
    EXPECT_EQ(RaisedBy([&] { GUI::DrawLabel(r, GUIContent::none(), NewStyle()); }), "");
    EXPECT_EQ(Fake().labels, 1);
}

TEST_F(GUIPassTest, ControlStatesAreKeptPerIdAndReplacedByAnotherExactType)
{
    ScriptRuntime::Object* a1 = GUIUtility::GetControlState(Type("GUIContent"), 7);
    EXPECT_EQ(GUIUtility::GetControlState(Type("GUIContent"), 7), a1);
    // Each ID holds one object. Asking for another type under the same ID discards the old one, so
    // a later request for the first type makes a fresh object and does not bring the earlier one
    // back.
    ScriptRuntime::Object* b = GUIUtility::GetControlState(Type("GUISettings"), 7);
    EXPECT_NE(b, a1);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(b), EngineClass("GUISettings"));
    EXPECT_TRUE(static_cast<GUISettings*>(b)->m_WordOnDoubleClick) << "made by its parameterless constructor";
    ScriptRuntime::Object* a2 = GUIUtility::GetControlState(Type("GUIContent"), 7);
    EXPECT_NE(a2, a1);
    EXPECT_EQ(GUIUtility::GetControlState(Type("GUIContent"), 8) == a2, false) << "another id, another object";
    // A subclass of the stored object's type is a different type.
    ScriptRuntime::Object* stack = GUIUtility::GetControlState(Type("GUILayoutStack"), 9);
    ScriptRuntime::Object* scroll = GUIUtility::GetControlState(Type("GUIScrollStack"), 9);
    EXPECT_NE(scroll, stack);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(scroll), EngineClass("GUIScrollStack"));
    EXPECT_EQ(RaisedBy([&] { GUIUtility::GetControlState(Type("GUILayoutItem"), 10); }), "");
}

TEST_F(GUIPassTest, ExitSignalIsRecognisedByExactTypeAndEndsThePass)
{
    auto* signal = ScriptRuntime::NewException(m_Image, "VororEngine", "GUIExitSignal", "");
    auto* other = ScriptRuntime::NewSystemException("ArgumentException", "x");
    // The return value only tells whether the exception was the exit signal. The engine's pass is
    // ended in all three calls, including the one with null, so a failing callback cannot leave it
    // open.
    EXPECT_TRUE(GUIUtility::EndGUIFromException(signal));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(other));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(nullptr));
    EXPECT_EQ(Fake().exits, 3) << "the engine's pass ends every time";
    EXPECT_TRUE(GUIUtility::EndContainerGUIFromException(signal));
    EXPECT_EQ(Fake().exits, 3) << "a container ends no engine pass";
    // An exception that only carries the signal inside is not the signal itself.
    other->innerException = signal;
    EXPECT_FALSE(GUIUtility::IsExitSignal(other));
    // A signal that came through reflective calls is unwrapped, however deep.
    auto invocation = [](ScriptRuntime::ExceptionObject* inner) {
        auto* wrapper = ScriptRuntime::NewException(ScriptRuntime::GetCorlibImage(), "System.Reflection", "TargetInvocationException", "");
        wrapper->innerException = inner;
        return wrapper;
    };
    EXPECT_TRUE(GUIUtility::IsExitSignal(invocation(signal)));
    EXPECT_TRUE(GUIUtility::IsExitSignal(invocation(invocation(signal))));
    EXPECT_FALSE(GUIUtility::IsExitSignal(invocation(ScriptRuntime::NewSystemException("ArgumentException", "x"))));
    EXPECT_FALSE(GUIUtility::IsExitSignal(invocation(nullptr))) << "a wrapper with nothing inside is no signal";
    EXPECT_FALSE(GUIUtility::ProcessEvent(1, nullptr));
}

TEST_F(GUIPassTest, EndGuiOfARedrawReselectsTheStoreAndClearsTemporariesWithoutLayout)
{
    RunPass(EventType_Measure, [] { GUIAutoLayout::LayoutLabelStyled(S("abc"), NewStyle(), Constraints({GUIAutoLayout::GrowWidth(false)})); });
    GUILayoutStack* root = GUILayoutUtility::Current()->m_Top;
    // The caption "abc" is 3 * 7 = 21 wide. The rectangle is copied here so that the redraw below
    // has something to be compared with.
    const Rect placed = root->ItemAt(0)->m_Rect;
    EXPECT_EQ(placed.width, 21);
    RunPass(EventType_Redraw, [&] {
        // The redraw makes the same number of calls with another caption. Laid out again it would
        // be 21 * 7 = 147 wide, so a width that is still 21 proves that only measure events run
        // the layout.
        GUIAutoLayout::LayoutLabelStyled(S("a much longer caption"), NewStyle(), Constraints({GUIAutoLayout::GrowWidth(false)}));
        GUILayoutUtility::SelectStore(99, false); // a callback may leave another store selected
    });
    EXPECT_EQ(GUILayoutUtility::Current()->m_Top, root) << "the owner's store is current again";
    EXPECT_EQ(root->ItemAt(0)->m_Rect.width, 21) << "no layout in a redraw";
    EXPECT_EQ(GUIContent::s_TempCaption->m_Caption, nullptr);
    EXPECT_EQ(Fake().exits, 2);
}

TEST_F(GUIPassTest, EndGuiEndsTheEnginePassEvenWhenTheLayoutThrows)
{
    RunPass(EventType_Redraw, [] {}, 0);
    Fake().BeginEvent(EventType_Measure);
    Fake().depth = 1;
    GUIUtility::BeginGUI(0, 3, 1);
    // The first close ends the row and the second the root, so the layout that EndGUI starts finds
    // an empty stack and raises. The engine's pass must be ended all the same, or its depth would
    // stay wrong for later events.
    GUIAutoLayout::OpenRow(nullptr);
    GUILayoutUtility::CloseStack();
    GUILayoutUtility::CloseStack(); // closes the root too
    // The earlier pass has already been counted, so the check is made against this value and not
    // against a fixed number.
    const int32_t exits = Fake().exits;
    EXPECT_EQ(RaisedBy([] { GUIUtility::EndGUI(1); }).rfind("System.InvalidOperationException", 0), 0u);
    EXPECT_EQ(Fake().exits, exits + 1);
}

TEST_F(GUIPassTest, TemporaryContentsAreSharedAndCleared)
{
    Texture* image = static_cast<Texture*>(ScriptRuntime::NewObject(EngineClass("Texture2D")));
    // The image is put on the shared carrier on purpose, to show that later TempCaption calls
    // replace the caption and leave the image alone.
    GUIContent::TempCaption(S("x"))->m_Image = image;
    GUIContent* a = GUIContent::TempCaption(S("first"));
    // Each TempCaption call returns the same object, so a caller that wants to keep a content has
    // to copy it before the next call. The copy still says "first" after the carrier has changed
    // to "second".
    GUIContent* copy = GUIContent::New(nullptr);
    copy->ConstructorCopy(a);
    GUIContent* b = GUIContent::TempCaption(S("second"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(b->m_Caption), "second");
    EXPECT_EQ(b->m_Image, image) << "the caption carrier keeps its image";
    EXPECT_EQ(ScriptRuntime::StringToUtf8(copy->m_Caption), "first");
    // Captions and images have separate carriers, and clearing has to empty both, so that neither
    // keeps the last drawn text or texture referenced.
    GUIContent::TempImage(image);
    GUIContent::ClearTemporaries();
    EXPECT_EQ(GUIContent::s_TempCaption->m_Caption, nullptr);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(GUIContent::s_TempCaption->m_HoverText), "");
    EXPECT_EQ(GUIContent::s_TempImage->m_Image, nullptr);
    GUIContent* none = GUIContent::none();
    EXPECT_EQ(GUIContent::none(), none);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(none->m_Caption), "");
    EXPECT_EQ(none->m_Image, nullptr);
}

TEST_F(GUIPassTest, StyleStatesAndOffsetsAreCachedViewsIntoTheStyle)
{
    GUIStyle* style = NewStyle();
    GUIStyleState* normal = style->get_normal();
    EXPECT_EQ(style->get_normal(), normal);
    // This state belongs to no style. Assigning it copies its values into the style's own state
    // and does not swap the object, so references to the state taken earlier stay valid and see
    // the new colour.
    GUIStyleState* loose = static_cast<GUIStyleState*>(ScriptRuntime::NewObject(EngineClass("GUIStyleState")));
    loose->Constructor();
    loose->set_textColor(Color{0, 1, 0, 1});
    style->set_normal(loose);
    EXPECT_EQ(style->get_normal(), normal) << "the cache stays";
    EXPECT_EQ(FakeTextColor(normal).g, 1.f) << "and sees the copied values";
    RectOffset* padding = style->get_padding();
    padding->set_left(5);
    EXPECT_EQ(style->get_padding(), padding);
    EXPECT_EQ(style->get_padding()->get_left(), 5);
    EXPECT_EQ(padding->m_SourceStyle, style);
    padding->Cleanup(); // a view never frees its style's offset
    EXPECT_EQ(style->get_padding()->get_left(), 5);
}

TEST_F(GUIPassTest, LineHeightsRoundHalfToEven)
{
    GUIStyle* style = NewStyle();
    // The halves are the telling cases: rounding them up would give 15 for 14.5 and 3 for 2.5. The
    // values 14.4 and 14.6 confirm ordinary rounding to the nearest whole number.
    const struct
    {
        float engine, rounded;
    } cases[] = {{14.5f, 14}, {15.5f, 16}, {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {14.4f, 14}, {14.6f, 15}};
    for (const auto& c : cases)
    {
        // One style serves all the cases, so the height must be read from the engine on each call
        // and not be remembered.
        Fake().lineHeight = c.engine;
        EXPECT_EQ(style->get_lineHeight(), c.rounded) << c.engine;
    }
}

TEST_F(GUIPassTest, PaddedContentSizesAndHeightFollowingWidth)
{
    GUIStyle* style = NewStyle();
    RectOffset* padding = style->get_padding();
    padding->set_left(2);
    padding->set_right(3);
    padding->set_top(1);
    padding->set_bottom(1);
    // The width is 10.2 + 2 + 3 = 15.2, rounded up to 16 so that the text is not cut, and the
    // height is 5 + 1 + 1 = 7.
    Vector2 size = style->PadContentSize(Vector2{10.2f, 5});
    EXPECT_EQ(size.x, 16);
    EXPECT_EQ(size.y, 7);
    // A fixed width replaces the padded sum and is not added to it: 40, not 45. The height keeps
    // its padding.
    style->set_fixedWidth(40);
    size = style->PadContentSize(Vector2{10.2f, 5});
    EXPECT_EQ(size.x, 40);
    EXPECT_EQ(size.y, 7);

    const struct
    {
        bool wrap;
        float fixedHeight;
        int32_t imagePosition;
        bool follows;
    } cases[] = {{true, 0, 0, true}, {true, 20, 0, false}, {true, 0, 2, false}, {false, 0, 0, false}};
    for (const auto& c : cases)
    {
        style->set_wordWrap(c.wrap);
        style->set_fixedHeight(c.fixedHeight);
        style->set_imagePosition(c.imagePosition);
        EXPECT_EQ(style->get_heightFollowsWidth(), c.follows) << c.wrap << " " << c.fixedHeight << " " << c.imagePosition;
    }
}

TEST_F(GUIPassTest, DrawingWithoutContentLogsAndDrawsNothing)
{
    InPass(EventType_Redraw);
    ConsoleCapture console;
    // A null content is reported on the console and nothing is raised, so a control with no
    // content does not break the rest of its pass.
    NewStyle()->DrawForControl(Rect{0, 0, 5, 5}, nullptr, 3);
    EXPECT_EQ(Fake().styleDraws, 0);
    EXPECT_EQ(console.Count("without content"), 1u) << console.Get();
}

TEST_F(GUIPassTest, MissingStylesGiveTheErrorStyleAndOneWarningEachTime)
{
    GUISkin* skin = GUISkin::New();
    ConsoleCapture console;
    // An unknown name never yields null: callers get a shared error style that they can draw with.
    // Its full red and zero green make the mistake visible on screen.
    GUIStyle* error = skin->StyleByName(S("nosuchstyle"));
    EXPECT_EQ(error, GUISkin::get_errorStyle());
    EXPECT_EQ(console.Count("Unable to find style 'nosuchstyle' in skin 'test skin'"), 1u) << console.Get();
    // The second lookup warns again; the capture keeps counting, so the total rises from 1 to 2.
    skin->StyleByName(S("nosuchstyle"));
    EXPECT_EQ(console.Count("Unable to find style 'nosuchstyle'"), 2u);
    EXPECT_TRUE(error->get_stretchHeight());
    EXPECT_EQ(FakeTextColor(error->get_normal()).r, 1.f);
    EXPECT_EQ(FakeTextColor(error->get_normal()).g, 0.f);
}

TEST_F(GUIPassTest, StyleNamesMatchRegardlessOfCaseAndCustomStylesShadowSlots)
{
    GUISkin* skin = GUISkin::New();
    // A new skin has a custom array with a single null entry, so each walk over the custom styles
    // has to cope with null.
    EXPECT_EQ(ScriptRuntime::GetArrayLength(skin->m_CustomStyles), 1);
    EXPECT_EQ(ScriptRuntime::ArrayGetRef(skin->m_CustomStyles, 0), nullptr);
    GUIStyle* builtIn = skin->StyleByName(S("button"));
    EXPECT_EQ(builtIn, skin->get_buttonStyle());
    EXPECT_EQ(skin->StyleByName(S("BUTTON")), builtIn);

    GUIStyle* custom = NewStyle();
    custom->set_name(S("Button"));
    GUIStyle* fancy = NewStyle();
    fancy->set_name(S("Fancy"));
    // Entry 1 is left null between two real styles, so the walk must go on past it to reach
    // "Fancy".
    ScriptRuntime::Array* customs = ScriptRuntime::NewArray(EngineClass("GUIStyle"), 3);
    ScriptRuntime::ArraySetRef(customs, 0, custom);
    ScriptRuntime::ArraySetRef(customs, 2, fancy); // an absent entry is skipped
    // Assigning the array has to refresh the name lookup: "button" was found in the slot a moment
    // ago and must now give the custom style. Both spellings reach it, since case is ignored.
    skin->set_customStyles(customs);
    EXPECT_EQ(skin->StyleByName(S("button")), custom);
    EXPECT_EQ(skin->StyleByName(S("Button")), custom);
    EXPECT_EQ(skin->get_buttonStyle(), builtIn) << "the slot keeps its own style";
    EXPECT_EQ(skin->StyleByName(S("fANCY")), fancy);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(skin->GetStyles()), 21);

    // A skin whose engine object is gone answers nothing, with an error.
    skin->m_CachedPtr = nullptr;
    ConsoleCapture console;
    // This differs from an unknown name, which gives the error style: with the engine object gone
    // the lookup returns null, so callers of LookupStyle have to allow for that.
    EXPECT_EQ(skin->LookupStyle(S("button")), nullptr);
    EXPECT_EQ(console.Count("destroyed"), 1u) << console.Get();
}

TEST_F(GUIPassTest, FromNameUsesTheCurrentSkin)
{
    GUISkin* skin = GUISkin::New();
    // FromName has no skin parameter and resolves through the skin made current here. With none
    // current it logs and falls back to the error style, so it still returns something drawable.
    skin->Activate();
    GUIStyle* label = GUIStyle::FromName(S("Label"));
    EXPECT_EQ(label, skin->get_labelStyle());
    GUISkin::s_CurrentSkin = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(GUIStyle::FromName(S("Label")), GUISkin::get_errorStyle());
    EXPECT_EQ(console.Count("no current GUISkin"), 1u) << console.Get();
}

TEST_F(GUIPassTest, CaretBlinkPeriodFallsBackToTheSystemsForNegativeValues)
{
    GUISettings* settings = GUISettings::New();
    EXPECT_EQ(settings->get_caretBlinkPeriod(), 2.0f);
    settings->m_CaretBlinkPeriod = 0;
    EXPECT_EQ(settings->get_caretBlinkPeriod(), 0.f);
    // NaN fails every ordered comparison, so a check for "less than 0" would let it through; the
    // fallback has to apply to whatever is not at least 0. Zero itself is a valid period and is
    // kept.
    settings->m_CaretBlinkPeriod = std::nanf("");
    EXPECT_EQ(settings->get_caretBlinkPeriod(), 2.0f);
    // With a period of 0 the caret shows in every redraw.
    GUISkin* skin = GUISkin::New();
    skin->get_settings()->m_CaretBlinkPeriod = 0;
    skin->Activate();
    InPass(EventType_Redraw);
    NewStyle()->DrawCursor(Rect{0, 0, 50, 20}, GUIContent::none(), 1, 0);
    NewStyle()->DrawCursor(Rect{0, 0, 50, 20}, GUIContent::none(), 1, 0);
    EXPECT_EQ(Fake().styleDraws, 2);
    // The draw counter carries on from the redraw above, so a value that is still 2 means that
    // this call added nothing.
    InPass(EventType_KeyPressed);
    NewStyle()->DrawCursor(Rect{0, 0, 50, 20}, GUIContent::none(), 1, 0);
    EXPECT_EQ(Fake().styleDraws, 2) << "only redraws draw the cursor";
}

namespace
{
struct TargetedBehaviour : ScriptBehaviour
{
    void OnGUI() {}
    void Other() {}
};

// The attribute belongs to the method named just before it, so OnGUI carries displays 0 and 2 and
// Other carries none. Derived adds no methods of its own, which forces the lookup to go on to its
// parent class.
void DefineTargetScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<TargetedBehaviour>("GUITests", "Targeted")
        .Parent<ScriptBehaviour>()
        .Method<&TargetedBehaviour::OnGUI>("OnGUI")
        .Attribute("VororEngine.GUITargetAttribute", {"0", "2"})
        .Method<&TargetedBehaviour::Other>("Other");
    m.DefineClass<TargetedBehaviour>("GUITests", "Derived").Parent("GUITests.Targeted");
}
} // namespace

TEST_F(GUIPassTest, GuiTargetsAreTheDisplaysNamedOnTheCallback)
{
    // The module must be registered before OpenAssembly, which finds it by this name.
    ScriptRuntime::RegisterModule("GUITargetScripts.dll", &DefineTargetScripts);
    ScriptRuntime::Image* image = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "GUITargetScripts.dll");
    ASSERT_NE(image, nullptr);
    ScriptRuntime::Object* targeted = TypeOf(ScriptRuntime::FindClass(image, "GUITests", "Targeted"));
    // Each display sets one bit, so displays 0 and 2 give 1 + 4 = 5. The value -1 stands for no
    // attribute, and a method that does not exist answers the same way without raising.
    EXPECT_EQ(GUITargetAttribute::GetGUITargetAttrValue(targeted, S("OnGUI")), 5);
    EXPECT_EQ(GUITargetAttribute::GetGUITargetAttrValue(targeted, S("Other")), -1) << "no attribute";
    EXPECT_EQ(GUITargetAttribute::GetGUITargetAttrValue(targeted, S("Missing")), -1);
    EXPECT_EQ(GUITargetAttribute::GetGUITargetAttrValue(TypeOf(ScriptRuntime::FindClass(image, "GUITests", "Derived")), S("OnGUI")), 5)
        << "an inherited callback";
}
