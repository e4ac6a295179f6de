/*
 * Exercises the clip stack that GUI events pass through: BeginEvent sets up the base clip, pushes
 * and pops move the event's pointer between coordinate systems, and EndEvent reports what was left
 * unbalanced. Each test works on a local stack and event, and the pointer is rewritten in the
 * event itself. Error texts are compared through a captured log.
 */
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "tests/Runtime/IMGUI/GUILogText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const char kTooManyPops[] = "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
const char kTooManyPushes[] = "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";

InputEvent PointerAt(float x, float y, int type = 0)
{
    InputEvent e;
    e.type = type;
    e.mousePosition[0] = x;
    e.mousePosition[1] = y;
    return e;
}

// Pushes with no render offset and with the last flag off, so a test varies just the rectangle and
// the scroll.
void Push(GUIClipStack& stack, InputEvent& e, GUIRect r, float sx = 0.f, float sy = 0.f)
{
    float scroll[2] = {sx, sy}, render[2] = {};
    stack.Push(e, r, scroll, render, false);
}
}

// The pointer becomes relative to the clip's corner: 15 - 10 = 5 and 20 - 10 = 10. The pop has to
// give back the old position.
TEST(GUIClipStack, PushReportsThePointerInTheClipsCoordinates)
{
    GUIClipStack stack;
    InputEvent e = PointerAt(15.f, 20.f);
    stack.BeginEvent(e);
    EXPECT_EQ(e.mousePosition[0], 15.f);
    Push(stack, e, GUIRect{10, 10, 100, 50});
    const GUIClipRecord* top = stack.Top();
    EXPECT_EQ(top->physicalRect.x, 10.f);
    EXPECT_EQ(top->physicalRect.width, 100.f);
    EXPECT_EQ(e.mousePosition[0], 5.f);
    EXPECT_EQ(e.mousePosition[1], 10.f);
    EXPECT_TRUE(stack.MouseInside());
    stack.Pop(e);
    EXPECT_EQ(e.mousePosition[0], 15.f);
    GUILogText log;
    stack.EndEvent(e);
    EXPECT_EQ(log.Take(), "");
}

// The inner clip begins at x = 10 - 20 = -10 and ends at 40. The parent shows nothing left of 10,
// so 30 units remain, and the -20 that was cut is kept as scroll offset. Vertically it starts at
// 15 and is cut at 110, which leaves 95.
TEST(GUIClipStack, ClippingAtTheParentsEdges)
{
    GUIClipStack stack;
    InputEvent e = PointerAt(0, 0);
    stack.BeginEvent(e);
    Push(stack, e, GUIRect{10, 10, 100, 100});
    Push(stack, e, GUIRect{-20, 5, 50, 200});
    const GUIClipRecord* top = stack.Top();
    EXPECT_EQ(top->physicalRect.x, 10.f);
    EXPECT_EQ(top->scrollOffset[0], -20.f);
    EXPECT_EQ(top->physicalRect.width, 30.f);
    EXPECT_EQ(top->physicalRect.height, 95.f); // cut at the parent's bottom
    // Entirely outside: nothing visible.
    Push(stack, e, GUIRect{500, 0, 10, 10});
    EXPECT_EQ(stack.Top()->physicalRect.width, 0.f);
    EXPECT_EQ(stack.VisibleRect().width, 0.f);
}

TEST(GUIClipStack, UnbalancedStacksAreReportedAtTheEnd)
{
    struct Case { int pushes, pops, type; const char* text; } cases[] = {
        {0, 0, 0, ""},
        {2, 1, 0, kTooManyPushes},
        {1, 2, 7, ""},           // the surplus pop is refused on its own
        {1, 0, 12, ""},          // used events skip the check
        {1, 0, 11, ""},          // and so do ignored ones
    };
    for (const Case& c : cases)
    {
        GUIClipStack stack;
        InputEvent e = PointerAt(1, 1, c.type);
        stack.BeginEvent(e);
        GUILogText log;
        for (int i = 0; i < c.pushes; ++i)
            Push(stack, e, GUIRect{0, 0, 10, 10});
        for (int i = 0; i < c.pops; ++i)
            stack.Pop(e);
        // Taken before EndEvent, so that the message of a refused pop isn't counted as part of the
        // end report.
        std::string popText = log.Take();
        stack.EndEvent(e);
        std::string endText = log.Take();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (c.text[0] == '\0')
            EXPECT_EQ(endText, "") << c.pushes << "/" << c.pops;
        else
            EXPECT_EQ(endText.rfind(c.text, 0), 0u) << endText;
        EXPECT_EQ(popText.find("Invalid GUIClip stack popping") != std::string::npos, c.pops > c.pushes);
    }
}

// BeginEvent is left out on purpose, so there is no base clip. A push is refused and leaves the
// depth at 0, and EndEvent finds nothing to take off.
TEST(GUIClipStack, EmptyStackRefusesPushAndReportsPopsAtTheEnd)
{
    GUIClipStack stack;
    InputEvent e = PointerAt(3, 4);
    GUILogText log;
    Push(stack, e, GUIRect{0, 0, 1, 1});
    EXPECT_NE(log.Take().find("GUIClip pushing empty stack not allowed."), std::string::npos);
    EXPECT_EQ(stack.Depth(), 0u);
    stack.EndEvent(e);
    EXPECT_NE(log.Take().find(kTooManyPops), std::string::npos);
}

TEST(GUIClipStack, SingularGUIMatrixIsRefused)
{
    GUIClipStack stack;
    InputEvent e = PointerAt(40, 40);
    stack.BeginEvent(e);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.f, 2.f, 1.f));
    ASSERT_TRUE(stack.SetMatrix(e, scale));
    // A GUI scale of 2 halves the pointer position, since the pointer is mapped through the
    // inverse: 40 / 2 = 20.
    EXPECT_EQ(e.mousePosition[0], 20.f);

    Matrix4x4f flat;
    // A z scale of 0 leaves the matrix without an inverse, so the pointer couldn't be mapped. The
    // call must fail and keep both the earlier matrix and the earlier pointer.
    flat.SetScale(Vector3f(1.f, 1.f, 0.f));
    GUILogText log;
    EXPECT_FALSE(stack.SetMatrix(e, flat));
    EXPECT_NE(log.Take().find("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"), std::string::npos);
    EXPECT_EQ(stack.GUIMatrix().Get(0, 0), 2.f);
    EXPECT_EQ(e.mousePosition[0], 20.f);
}
