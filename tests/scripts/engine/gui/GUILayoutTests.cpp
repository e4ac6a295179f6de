// The layout tree, its two-pass protocol and the auto-layout controls.
#include "scripts/engine/EngineGUIInternal.h"
#include "tests/scripts/engine/gui/GUITestFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
// The tests build layout trees, either by hand from stacks and items or through the layout calls
// of a GUI pass, and compare the rectangles that come out. Each tree is first measured, which
// gathers minimum and maximum sizes from the children, and then placed, which hands real positions
// down. Tests that go through a pass rely on a fake engine whose text is 7 wide per character and
// 10 high per line, so "abcd" measures 28 by 10. In a measure event the controls record their
// entries; in the redraw that follows they fetch the placed rectangles by position, so both events
// must make the same calls.
class GUILayoutTest : public GUITest
{
protected:
    // NewObject is followed by an explicit Constructor call, and the direction and style are set
    // only after it so that they have the last word. Without a style argument the stack keeps what
    // its constructor gave it, which is the unstyled case that adopts its children's margins.
    GUILayoutStack* Stack(bool vertical, GUIStyle* style = nullptr)
    {
        auto* s = static_cast<GUILayoutStack*>(ScriptRuntime::NewObject(EngineClass("GUILayoutStack")));
        s->Constructor();
        s->m_Vertical = vertical;
        if (style != nullptr)
            s->set_style(style);
        return s;
    }
    GUILayoutItem* Item(float minW, float maxW, float minH, float maxH, GUIStyle* style = nullptr, ScriptRuntime::Array* c = nullptr)
    {
        return GUILayoutItem::New(minW, maxW, minH, maxH, style, c);
    }
    // The content range is 0 to 0, so the width comes from the constraint alone:
    // FixedWidthItem(50) measures exactly 50 wide and 10 high.
    GUILayoutItem* FixedWidthItem(float w) { return Item(0, 0, 10, 10, nullptr, Constraints({GUIAutoLayout::FixWidth(w)})); }
    // Widths are measured and placed before heights are touched, because the height of a wrapping
    // item depends on the width it was given. The column is then placed from 0 at its own maximum
    // height, so it is never short of vertical space.
    static void Layout(GUILayoutItem* g, float x, float width)
    {
        g->MeasureWidth();
        g->PlaceHorizontal(x, width);
        g->MeasureHeight();
        g->PlaceVertical(0, g->m_MaxHeight);
    }
    // The margin getter hands out a view into the style, so setting its sides changes the style
    // itself. Only left and right are set, which leaves vertical positions out of the tests that
    // use it.
    static GUIStyle* MarginStyle(int32_t left, int32_t right)
    {
        GUIStyle* s = NewStyle();
        s->get_margin()->set_left(left);
        s->get_margin()->set_right(right);
        return s;
    }
};
} // namespace

// Spacing goes between children only: 50 + 4 + 30 = 84. Placed at x 10 in a width of 200, the
// fixed children ignore the surplus, so the second one starts at 10 + 50 + 4 = 64.
TEST_F(GUILayoutTest, ARowOfFiftyAndThirtyWithSpacingFourIsEightyFourWide)
{
    GUILayoutStack* row = Stack(false);
    row->m_Spacing = 4;
    row->AddItem(FixedWidthItem(50));
    row->AddItem(FixedWidthItem(30));
    row->MeasureWidth();
    EXPECT_EQ(row->m_MinWidth, 84);
    EXPECT_EQ(row->m_MaxWidth, 84);
    row->PlaceHorizontal(10, 200);
    EXPECT_EQ(row->ItemAt(0)->m_Rect.x, 10);
    EXPECT_EQ(row->ItemAt(0)->m_Rect.width, 50);
    EXPECT_EQ(row->ItemAt(1)->m_Rect.x, 64);
    EXPECT_EQ(row->ItemAt(1)->m_Rect.width, 30);
}

TEST_F(GUILayoutTest, RowsShareRangeAndSurplusAndRoundHalfToEven)
{
    // Content from 80 to 180 placed in 130: each child takes its min plus half its range.
    GUILayoutStack* row = Stack(false);
    // Stretching is switched off so that the shares come from the ranges alone.
    row->AddItem(Item(30, 80, 10, 10, nullptr, Constraints({GUIAutoLayout::GrowWidth(false)})));
    row->AddItem(Item(50, 100, 10, 10, nullptr, Constraints({GUIAutoLayout::GrowWidth(false)})));
    row->MeasureWidth();
    // The minimums add up to 80 and the maximums to 180, so 130 lies (130 - 80) / 100 = 0.5 of the
    // way: 30 + 0.5 * 50 = 55 and 50 + 0.5 * 50 = 75, which together fill the row.
    row->PlaceHorizontal(0, 130);
    EXPECT_EQ(row->ItemAt(0)->m_Rect.width, 55);
    EXPECT_EQ(row->ItemAt(1)->m_Rect.width, 75);
    EXPECT_EQ(row->ItemAt(1)->m_Rect.x, 55);

    // One stretching child of content max 100 placed in 160 takes the 60 more.
    GUILayoutStack* stretch = Stack(false);
    stretch->AddItem(Item(40, 40, 10, 10, nullptr, Constraints({GUIAutoLayout::GrowWidth(true)})));
    stretch->AddItem(FixedWidthItem(60));
    stretch->MeasureWidth();
    // The children need 40 + 60 = 100, leaving 60 over. The fixed child takes none of it, so the
    // stretching one grows from 40 to 100 and pushes its neighbour to x 100.
    stretch->PlaceHorizontal(0, 160);
    EXPECT_EQ(stretch->ItemAt(0)->m_Rect.width, 100);
    EXPECT_EQ(stretch->ItemAt(1)->m_Rect.x, 100);

    // A computed x of 12.5 places the child at 12.
    GUILayoutStack* rounding = Stack(false);
    rounding->AddItem(Item(12.5f, 12.5f, 10, 10, nullptr, Constraints({GUIAutoLayout::GrowWidth(false)})));
    rounding->AddItem(FixedWidthItem(10));
    rounding->MeasureWidth();
    // The width 22.5 is exactly 12.5 + 10, so there is no surplus to blur the result. Rounding
    // halves away from zero would give 13 for both the first width and the second x.
    rounding->PlaceHorizontal(0, 22.5f);
    EXPECT_EQ(rounding->ItemAt(0)->m_Rect.width, 12);
    EXPECT_EQ(rounding->ItemAt(1)->m_Rect.x, 12);
}

TEST_F(GUILayoutTest, ColumnsUseTheLargerOfMarginAndPaddingOrAdoptTheirChildrensMargins)
{
    GUIStyle* padded = NewStyle();
    padded->get_padding()->set_left(6);
    padded->get_padding()->set_right(6);
    // A stack with a style keeps its own padding, and each child is inset by the larger of that
    // padding and its own margin, not by their sum: max(6, 4) = 6 for the first child and max(6,
    // 8) = 8 for the second.
    GUILayoutStack* styled = Stack(true, padded);
    styled->AddItem(Item(10, 10, 10, 10, MarginStyle(4, 4)));
    styled->AddItem(Item(10, 10, 10, 10, MarginStyle(8, 8)));
    Layout(styled, 0, 100);
    EXPECT_EQ(styled->ItemAt(0)->m_Rect.x, 6);
    EXPECT_EQ(styled->ItemAt(1)->m_Rect.x, 8);

    // Without a style the column takes the smallest margin found on each side, here min(4, 8) = 4
    // on the left and min(4, 6) = 4 on the right.
    GUILayoutStack* bare = Stack(true);
    GUIStyle* wide = MarginStyle(4, 4);
    // Stretching lets the first child fill the 100 it is offered instead of stopping at its
    // maximum of 50.
    wide->set_stretchWidth(true);
    bare->AddItem(Item(10, 50, 10, 10, wide));
    bare->AddItem(Item(10, 50, 10, 10, MarginStyle(8, 6)));
    // With margins the children need 10 + 4 + 4 = 18 and 10 + 8 + 6 = 24. The wider one decides,
    // and the adopted 4 + 4 come off again because the column now reports them as its own margin:
    // 24 - 8 = 16.
    bare->MeasureWidth();
    EXPECT_EQ(bare->m_Margin->get_left(), 4) << "the smallest left margin";
    EXPECT_EQ(bare->m_Margin->get_right(), 4);
    EXPECT_EQ(bare->m_MinWidth, 16) << "the widest child with its margins, less the adopted ones";
    // The given x already lies inside the adopted margin, so a child sits at x minus the adopted
    // left margin plus its own: 20 - 4 + 4 = 20 and 20 - 4 + 8 = 24.
    bare->PlaceHorizontal(20, 100);
    EXPECT_EQ(bare->ItemAt(0)->m_Rect.x, 20) << "x - margin.left + the child's margin";
    EXPECT_EQ(bare->ItemAt(0)->m_Rect.width, 100);
    EXPECT_EQ(bare->ItemAt(1)->m_Rect.x, 24);
}

TEST_F(GUILayoutTest, FixedAndEmptyStacks)
{
    GUIStyle* fixed = NewStyle();
    fixed->set_fixedWidth(70);
    fixed->get_padding()->set_left(3);
    fixed->get_padding()->set_right(2);
    GUILayoutStack* s = Stack(true, fixed);
    // The child asks for 200 to 300, yet the style's fixed width of 70 decides both limits and
    // turns stretching off.
    s->AddItem(Item(200, 300, 10, 10));
    s->MeasureWidth();
    EXPECT_EQ(s->m_MinWidth, 70);
    EXPECT_EQ(s->m_MaxWidth, 70);
    EXPECT_EQ(s->m_StretchX, 0);
    // The style is the same one with the fixed width of 70, so the empty case has to be decided
    // before the fixed width is looked at: the result is the padding, 3 + 2 = 5.
    GUILayoutStack* empty = Stack(true, fixed);
    empty->MeasureWidth();
    EXPECT_EQ(empty->m_MinWidth, 5) << "an empty stack measures its padding";
}

TEST_F(GUILayoutTest, ScrollStacksShowBarsWhenContentExceedsTheView)
{
    auto* scroll = static_cast<GUIScrollStack*>(ScriptRuntime::NewObject(EngineClass("GUIScrollStack")));
    scroll->Constructor();
    GUIStyle* bar = NewStyle();
    bar->set_fixedHeight(15);
    bar->set_fixedWidth(15);
    // One style serves both bars, which is why it fixes a height as well as a width.
    scroll->m_HorizontalBarStyle = scroll->m_VerticalBarStyle = bar;
    scroll->AddItem(Item(400, 400, 300, 300));
    // A scroll stack can shrink below its content, so the 400 of the child must not become its
    // minimum; otherwise an enclosing layout could never make the view smaller than what it
    // scrolls.
    scroll->MeasureWidth();
    EXPECT_LE(scroll->m_MinWidth, 32) << "never more than 32 unless a constraint says so";
    // The view gets 200 but the content needs 400. The stack's own rectangle keeps the 200, while
    // the child is laid out in the client width of 400 and is not squeezed.
    scroll->PlaceHorizontal(0, 200);
    EXPECT_TRUE(scroll->m_ShowHorizontalBar);
    EXPECT_EQ(scroll->m_ClientWidth, 400);
    EXPECT_EQ(scroll->m_Rect.width, 200);
    EXPECT_EQ(scroll->ItemAt(0)->m_Rect.width, 400);
    // The vertical axis works the same way: 300 of content in a view of 100 leaves the rectangle
    // at 100 and the client height at 300.
    scroll->MeasureHeight();
    scroll->PlaceVertical(0, 100);
    EXPECT_EQ(scroll->m_ClientHeight, 300);
    EXPECT_EQ(scroll->m_Rect.height, 100);

    // Placing again at a width that holds the content must take the bar away, so the flag is
    // worked out anew in each placement. The client width then follows the view, 500, and not the
    // content's 400.
    scroll->PlaceHorizontal(0, 500);
    EXPECT_FALSE(scroll->m_ShowHorizontalBar);
    EXPECT_EQ(scroll->m_ClientWidth, 500);

    auto* constrained = static_cast<GUIScrollStack*>(ScriptRuntime::NewObject(EngineClass("GUIScrollStack")));
    constrained->Constructor();
    // The constraint is in place before measuring and overrides the cap of 32, so the minimum is
    // 120 even though the content is 400 wide.
    constrained->ApplyConstraints(Constraints({GUIAutoLayout::AtLeastWidth(120)}));
    constrained->AddItem(Item(400, 400, 10, 10));
    constrained->MeasureWidth();
    EXPECT_EQ(constrained->m_MinWidth, 120);
}

TEST_F(GUILayoutTest, WrapItemsTakeTheirHeightFromThePlacedWidth)
{
    GUIStyle* wrap = NewStyle();
    wrap->set_wordWrap(true);
    // The items are recorded by a real measure pass here, because it is ReserveRect that picks the
    // item class from the style.
    InPass(EventType_Measure);
    GUIUtility::BeginGUI(0, 5, 1);
    GUILayoutUtility::ReserveRect(GUIContent::TempCaption(S("twenty characters ok")), wrap);
    // A fixed height means the width no longer influences the height, so this caption gets a plain
    // item although its style wraps.
    GUIStyle* fixedWrap = NewStyle();
    fixedWrap->set_wordWrap(true);
    fixedWrap->set_fixedHeight(20);
    GUILayoutUtility::ReserveRect(GUIContent::TempCaption(S("x")), fixedWrap);
    GUILayoutStack* root = GUILayoutUtility::Current()->m_Top;
    EXPECT_EQ(ScriptRuntime::GetObjectClass(root->ItemAt(0)), EngineClass("GUIWrapItem"));
    EXPECT_EQ(ScriptRuntime::GetObjectClass(root->ItemAt(1)), EngineClass("GUILayoutItem"));
    GUILayoutItem* item = root->ItemAt(0);
    // The 20 characters take 20 * 7 = 140 on one line. Placed at 70 they break into two lines of
    // 10, giving 20. MeasureHeight has to come after PlaceHorizontal, since it reads the placed
    // width.
    item->MeasureWidth();
    EXPECT_EQ(item->m_MaxWidth, 140);
    item->PlaceHorizontal(0, 70);
    item->MeasureHeight();
    EXPECT_EQ(item->m_MinHeight, 20) << "two lines at 70 wide";
}

TEST_F(GUILayoutTest, AWidthAtMostConstraintLimitsTheMeasuredWidth)
{
    InPass(EventType_Measure);
    GUIUtility::BeginGUI(0, 5, 1);
    // At 7 per character the 19 characters would need 133, so the limit of 120 really bites. It
    // has to reach the engine's size calculation too, where the height entry stays 0 because no
    // height limit was given.
    GUILayoutUtility::ReserveRectCore(GUIContent::TempCaption(S("a long caption text")), NewStyle(),
        Constraints({GUILayoutConstraint::New(Constraint_WidthAtMost, BoxFloat(120))}));
    EXPECT_EQ(Fake().lastSizeConstraints.x, 120);
    EXPECT_EQ(Fake().lastSizeConstraints.y, 0);
    EXPECT_EQ(GUILayoutUtility::Current()->m_Top->ItemAt(0)->m_MaxWidth, 120);
    Rect last = GUILayoutUtility::LastRect();
    EXPECT_EQ(last.width, 1) << "the placeholder in a measure event";
}

TEST_F(GUILayoutTest, TopLevelLayoutIsClampedToTheScreenInPoints)
{
    // The layout works in points, so the available width is 2048 / 2 = 1024.
    Fake().screenWidth = 2048;
    Fake().pixelsPerPoint = 2;
    const struct
    {
        float contentWidth;
        int32_t mode;
        float placed;
    } cases[] = {{300, 1, 300}, {5000, 1, 1024}, {300, 2, 1024}, {5000, 2, 1024}};
    // Mode 1 takes the content's width up to the screen, so 300 stays 300 and 5000 becomes 1024.
    // Mode 2 takes the full 1024 in both cases.
    for (const auto& c : cases)
    {
        // The owner is derived from the mode, 41 or 42, so the two modes do not share a store. The
        // layout runs when the measure pass ends, so the root can be read right after.
        RunPass(EventType_Measure,
            [&] { GUILayoutUtility::ReserveRectSized(c.contentWidth, 10, NewStyle(), Constraints({GUIAutoLayout::GrowWidth(false)})); },
            c.mode, 40 + c.mode);
        EXPECT_EQ(GUILayoutUtility::Current()->m_Top->m_Rect.width, c.placed) << c.contentWidth << " mode " << c.mode;
    }
}

TEST_F(GUILayoutTest, APixelDensityOfZeroIsRefused)
{
    Fake().pixelsPerPoint = 0;
    InPass(EventType_Measure);
    GUIUtility::BeginGUI(0, 6, 1);
    // Searching backwards from position 0 can match only at the very start, so comparing with 0
    // checks a prefix. RaisedBy answers an empty string when nothing was raised, which fails the
    // check.
    EXPECT_EQ(RaisedBy([] { GUILayoutUtility::ComputeLayout(); }).rfind("System.ArgumentException: The GUI's pixels per point", 0), 0u);
    EXPECT_EQ(RaisedBy([] { GUILayoutUtility::ComputeScreenLayout(); }).rfind("System.ArgumentException", 0), 0u);
}

TEST_F(GUILayoutTest, TwoPassesHandBackThePlacedRectangles)
{
    std::vector<Rect> seen;
    // The same callback serves both events, which guarantees the matching call order that the
    // second event depends on.
    const auto callback = [&] {
        GUIAutoLayout::OpenRow(nullptr);
        GUIAutoLayout::LayoutLabelStyled(S("ab"), NewStyle(), Constraints({GUIAutoLayout::GrowWidth(false)}));
        GUIAutoLayout::LayoutLabelStyled(S("abcd"), NewStyle(), Constraints({GUIAutoLayout::GrowWidth(false)}));
        // The rectangle is read before the row closes, while the row is still the innermost stack
        // and its latest item is the second label.
        seen.push_back(GUILayoutUtility::LastRect());
        GUIAutoLayout::CloseRow();
    };
    RunPass(EventType_Measure, callback);
    // Now the measured results come back: "ab" is 2 * 7 = 14 wide, so "abcd" starts at 14 and is 4
    // * 7 = 28 wide. The fake counts label calls in both events, hence 2 * 2 = 4 labels.
    RunPass(EventType_Redraw, callback);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].width, 1) << "measure events get the placeholder";
    EXPECT_EQ(seen[1].x, 14);
    EXPECT_EQ(seen[1].width, 28);
    EXPECT_EQ(seen[1].height, 10);
    EXPECT_EQ(Fake().labels, 4);
}

TEST_F(GUILayoutTest, CallSequencesThatDifferBetweenPassesAreRefused)
{
    RunPass(EventType_Measure, [] { GUIAutoLayout::LayoutLabelStyled(S("a"), NewStyle(), nullptr); });
    // The redraw is opened by hand and left open, so the exception can be caught at the call that
    // raises it. One control was recorded, so the first label finds entry 0 and the second asks
    // for an entry 1 that does not exist.
    Fake().BeginEvent(EventType_Redraw);
    Fake().depth = 1;
    GUIUtility::BeginGUI(0, 1, 1);
    GUIAutoLayout::LayoutLabelStyled(S("a"), NewStyle(), nullptr);
    EXPECT_EQ(RaisedBy([] { GUIAutoLayout::LayoutLabelStyled(S("b"), NewStyle(), nullptr); }),
        "System.ArgumentException: Getting control 1's position in a group with only 1 controls when doing 7");

    // Another owner, 2, gives this case a store of its own, apart from the entries recorded above.
    RunPass(EventType_Measure, [] { GUIAutoLayout::LayoutLabelStyled(S("a"), NewStyle(), nullptr); }, 1, 2);
    Fake().BeginEvent(EventType_Redraw);
    Fake().depth = 1;
    GUIUtility::BeginGUI(0, 2, 1);
    // An entry exists at this position, but it is a plain item. A row needs a stack there, so
    // finding an entry is not enough; its type is checked as well.
    EXPECT_EQ(RaisedBy([] { GUIAutoLayout::OpenRow(nullptr); }).rfind("System.ArgumentException", 0), 0u)
        << "a group where a plain control was recorded";
}

TEST_F(GUILayoutTest, ClosingAnEmptyStackAndNonStackTypesAreRefused)
{
    InPass(EventType_Measure);
    GUIUtility::BeginGUI(0, 8, 1);
    // BeginGUI leaves the root as the only open stack, so this first close succeeds and removes
    // it. After that a further close fails, and so does a control, which has no stack left to be
    // added to.
    GUILayoutUtility::CloseStack();
    EXPECT_EQ(RaisedBy([] { GUILayoutUtility::CloseStack(); }), "System.InvalidOperationException: Stack empty.");
    EXPECT_EQ(RaisedBy([] { GUIAutoLayout::LayoutLabelStyled(S("x"), NewStyle(), nullptr); }).rfind("System.InvalidOperationException", 0), 0u);
    // Only the stack class and its subclasses are accepted: the item class is the stack's base and
    // GUIContent is unrelated. For a subclass the object made has exactly the requested class.
    EXPECT_EQ(RaisedBy([&] { GUILayoutUtility::CreateStack(TypeOf(EngineClass("GUILayoutItem"))); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(RaisedBy([&] { GUILayoutUtility::CreateStack(TypeOf(EngineClass("GUIContent"))); }).rfind("System.ArgumentException", 0), 0u);
    EXPECT_EQ(ScriptRuntime::GetObjectClass(GUILayoutUtility::CreateStack(TypeOf(EngineClass("GUIScrollStack")))), EngineClass("GUIScrollStack"));
}

TEST_F(GUILayoutTest, LastItemRectBeforeAnyControlLogsAndAnswersThePlaceholder)
{
    GUILayoutStack* s = Stack(true);
    ConsoleCapture console;
    // Asking too early is reported once on the console and answered with a 1 by 1 rectangle;
    // nothing is raised.
    const Rect r = s->LastItemRect();
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(console.Count("before any control"), 1u) << console.Get();
}

TEST_F(GUILayoutTest, StoresAreKeptPerOwnerAndPerWindow)
{
    // A store is found by its owner ID together with the window flag, so a window numbered 1 and
    // an owner numbered 1 never mix their entries. Selecting the same pair again returns the same
    // object.
    GUILayoutStore* a = GUILayoutUtility::SelectStore(1, false);
    EXPECT_EQ(GUILayoutUtility::SelectStore(1, false), a);
    GUILayoutStore* window = GUILayoutUtility::SelectStore(1, true);
    EXPECT_NE(window, a);
    // Selecting also makes the store current. Store 2 is therefore already the current one in the
    // next check, whichever side of the comparison is evaluated first.
    EXPECT_NE(GUILayoutUtility::SelectStore(2, false), a);
    EXPECT_EQ(GUILayoutUtility::Current()->m_Top, GUILayoutUtility::SelectStore(2, false)->m_Top);
}

TEST_F(GUILayoutTest, GapsAndFlexibleGaps)
{
    // AddGap asks the enclosing stack for its direction: 20 becomes a height in the column and a
    // width in the row, and the other axis stays 0 so that a gap never widens its stack crosswise.
    RunPass(EventType_Measure, [] {
        GUIAutoLayout::OpenColumn(nullptr);
        GUIAutoLayout::AddGap(20);
        GUIAutoLayout::CloseColumn();
        GUIAutoLayout::OpenRow(nullptr);
        GUIAutoLayout::AddGap(20);
        GUIAutoLayout::CloseRow();
    });
    GUILayoutStack* root = GUILayoutUtility::Current()->m_Top;
    auto* column = static_cast<GUILayoutStack*>(root->ItemAt(0));
    auto* row = static_cast<GUILayoutStack*>(root->ItemAt(1));
    EXPECT_EQ(column->ItemAt(0)->m_MaxWidth, 0);
    EXPECT_EQ(column->ItemAt(0)->m_MinHeight, 20);
    EXPECT_EQ(column->ItemAt(0)->m_MaxHeight, 20);
    EXPECT_EQ(row->ItemAt(0)->m_MinWidth, 20);
    EXPECT_EQ(row->ItemAt(0)->m_MaxHeight, 0);

    // Two flexible gaps around a fixed button centre it.
    RunPass(EventType_Measure, [] {
        GUIAutoLayout::OpenRow(Constraints({GUIAutoLayout::FixWidth(300)}));
        GUIAutoLayout::AddFlexibleGap();
        GUIAutoLayout::LayoutButtonStyled(S("ok"), NewStyle(), Constraints({GUIAutoLayout::FixWidth(100)}));
        GUIAutoLayout::AddFlexibleGap();
        GUIAutoLayout::CloseRow();
    }, 1, 20);
    auto* centred = static_cast<GUILayoutStack*>(GUILayoutUtility::Current()->m_Top->ItemAt(0));
    EXPECT_EQ(centred->ItemAt(0)->m_Rect.width, 100);
    EXPECT_EQ(centred->ItemAt(1)->m_Rect.x, 100);
    EXPECT_EQ(centred->ItemAt(1)->m_Rect.width, 100);
    EXPECT_EQ(centred->ItemAt(2)->m_Rect.x, 200);
}

TEST_F(GUILayoutTest, AreasKeepTheirRectangleWhateverTheirContentNeeds)
{
    const auto callback = [] {
        GUIAutoLayout::OpenArea(Rect{50, 40, 200, 100});
        // The 51 characters need about 357, well over the area's 200, so a rectangle fitted to its
        // content would show up in the clip.
        GUIAutoLayout::LayoutLabelStyled(S("a caption far wider than two hundred points, surely"), NewStyle(), nullptr);
        GUIAutoLayout::CloseArea();
    };
    RunPass(EventType_Measure, callback);
    // The clips of the measure event are dropped so that the redraw's single one can be counted.
    // The pops are not reset, so they reach 2, one for each event.
    Fake().clips.clear();
    RunPass(EventType_Redraw, callback);
    ASSERT_EQ(Fake().clips.size(), 1u);
    const Rect clip = Fake().clips[0].rect;
    EXPECT_EQ(clip.x, 50);
    EXPECT_EQ(clip.y, 40);
    EXPECT_EQ(clip.width, 200);
    EXPECT_EQ(clip.height, 100);
    EXPECT_EQ(Fake().pops, 2);
    // Areas hang in a tree of their own beside the root. Their content is placed relative to the
    // area, since the clip already moves the origin to (50, 40); adding the 50 here would shift it
    // twice.
    GUILayoutStack* area = GUILayoutUtility::Current()->m_FreeAreas;
    EXPECT_EQ(static_cast<GUILayoutStack*>(area->ItemAt(0))->ItemAt(0)->m_Rect.x, 0) << "content from (0, 0)";
}

TEST_F(GUILayoutTest, RowsWithAStyleDrawABoxOverThePlacedRectangle)
{
    GUIStyle* boxed = NewStyle();
    const auto callback = [&] {
        GUIAutoLayout::OpenRow(nullptr);
        GUIAutoLayout::CloseRow();
        GUIAutoLayout::OpenRowStyled(boxed, nullptr);
        GUIAutoLayout::CloseRow();
    };
    RunPass(EventType_Measure, callback);
    // Resetting the counter leaves only the redraw's draws. The unstyled row draws nothing and the
    // styled one draws a single box, hence 1.
    Fake().styleDraws = 0;
    RunPass(EventType_Redraw, callback);
    EXPECT_EQ(Fake().styleDraws, 1);
}
