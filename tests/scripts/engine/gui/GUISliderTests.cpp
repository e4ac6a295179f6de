// The immediate-mode slider over the fake GUI engine: its geometry, grabbing
// and dragging the thumb, paging with its repeats on the engine's real-time
// clock, and the scales that would give no usable value.
#include <cmath>
#include <limits>

#include "tests/scripts/engine/gui/GUITestFixture.h"

using namespace VororEngine;

namespace
{
constexpr int64_t kSliderMs = 10000;
constexpr int32_t kSliderID = 7;

class GUISliderTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        m_Trough = NewStyle();
        m_Thumb = NewStyle();
        m_Thumb->set_fixedWidth(10);
        m_Handles[0] = ScriptRuntime::NewGCHandle(m_Trough, ScriptRuntime::kHandleStrong);
        m_Handles[1] = ScriptRuntime::NewGCHandle(m_Thumb, ScriptRuntime::kHandleStrong);
        GUI::set_scrollTrackSide(0);
        Fake().nowTicks = 1000 * kSliderMs;
    }
    void TearDown() override
    {
        for (uint32_t h : m_Handles)
            ScriptRuntime::FreeGCHandle(h);
        GUITest::TearDown();
    }
    SliderHandler Handler(float value, float size, float start, float end, Rect position = Rect{ 0, 0, 110, 20 })
    {
        SliderHandler h{};
        h.Constructor(position, value, size, start, end, m_Trough, m_Thumb, true, kSliderID);
        return h;
    }
    float Run(EventType type, float x, float value, float size, float start, float end, Rect position = Rect{ 0, 0, 110, 20 })
    {
        InPass(type, Vector2{ x, 10 });
        return Handler(value, size, start, end, position).Handle();
    }
    GUIStyle* m_Trough = nullptr;
    GUIStyle* m_Thumb = nullptr;
    uint32_t m_Handles[2] = {};
};

void ExpectRect(Rect r, float x, float y, float w, float h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}
} // namespace

TEST_F(GUISliderTest, TheThumbSitsAtTheValueAndIsHitWithinTwelvePixels)
{
    const SliderHandler h = Handler(50, 0, 0, 100);
    EXPECT_EQ(h.PixelsPerValue(), 1.0f);
    ExpectRect(h.ThumbRect(), 50, 0, 10, 20);
    ExpectRect(h.ThumbHitRect(), 49, 0, 12, 20);
}

TEST_F(GUISliderTest, ATroughPressPagesTowardThePointerThenRepeats)
{
    const struct
    {
        float start, end, expected;
    } directions[] = { { 0, 100, 59 }, { 100, 0, 41 } };
    for (const auto& d : directions)
    {
        Fake().hotControl = 0;
        EXPECT_EQ(Run(EventType_ButtonPressed, 90, 50, 10, d.start, d.end), d.expected) << d.start;
        EXPECT_EQ(Fake().hotControl, kSliderID);
        EXPECT_TRUE(Fake().changed);
    }

    // Held right of the thumb: nothing before 250 ms, then a page every 30 ms
    // until the thumb reaches the pointer, which ends the repeat.
    Fake().hotControl = 0;
    float value = Run(EventType_ButtonPressed, 90, 50, 10, 0, 100);
    const struct
    {
        int64_t atMs;
        float expected;
        int32_t hot;
    } repaints[] = { { 0, 59, kSliderID }, { 249, 59, kSliderID }, { 250, 68, kSliderID }, { 279, 68, kSliderID }, { 280, 77, kSliderID },
        { 400, 77, 0 } };
    for (const auto& r : repaints)
    {
        Fake().nowTicks = (1000 + r.atMs) * kSliderMs;
        value = Run(EventType_Redraw, 90, value, 10, 0, 100);
        EXPECT_EQ(value, r.expected) << r.atMs << " ms";
        EXPECT_EQ(Fake().hotControl, r.hot) << r.atMs << " ms";
    }
}

TEST_F(GUISliderTest, AnEmptyRangeTakesNoPointer)
{
    EXPECT_EQ(Run(EventType_ButtonPressed, 55, 30, 0, 40, 40), 30);
    EXPECT_EQ(Fake().hotControl, 0);
    EXPECT_NE(Event::s_Current->get_type(), EventType_Consumed);
}

TEST_F(GUISliderTest, ADragMovesByTheTravelOverThePixelsPerValueClamped)
{
    EXPECT_EQ(Run(EventType_ButtonPressed, 55, 50, 0, 0, 100), 50) << "a press on the thumb only grabs it";
    const struct
    {
        float x, expected;
    } drags[] = { { 75, 70 }, { 500, 100 }, { -100, 0 }, { 54, 49 } };
    for (const auto& d : drags)
        EXPECT_EQ(Run(EventType_PointerDragged, d.x, 50, 0, 0, 100), d.expected) << d.x;
    EXPECT_EQ(Run(EventType_ButtonReleased, 54, 49, 0, 0, 100), 49);
    EXPECT_EQ(Fake().hotControl, 0);
    EXPECT_EQ(Run(EventType_PointerDragged, 75, 49, 0, 0, 100), 49) << "released: no longer dragged";
}

TEST_F(GUISliderTest, OtherControlsPointersAndOtherEventsLeaveTheValue)
{
    Fake().hotControl = 42;
    EXPECT_EQ(Run(EventType_ButtonReleased, 55, 50, 0, 0, 100), 50);
    EXPECT_EQ(Fake().hotControl, 42);
    EXPECT_EQ(Event::s_Current->get_type(), EventType_ButtonReleased);
    Fake().hotControl = 0;
    EXPECT_EQ(Run(EventType_KeyPressed, 55, 50, 0, 0, 100), 50);
    EXPECT_EQ(Fake().styleDraws, 0);
    EXPECT_EQ(Run(EventType_Redraw, 55, 50, 0, 0, 100), 50);
    EXPECT_EQ(Fake().styleDraws, 2) << "the trough and the thumb";
}

TEST_F(GUISliderTest, AScaleWithoutUsableLengthKeepsTheValueAndTheThumbAtTheStart)
{
    const struct
    {
        const char* what;
        float end;
        Rect position;
    } cases[] = {
        { "no room for travel", 100, Rect{ 20, 0, 10, 20 } },
        { "a range too small to divide by", std::numeric_limits<float>::denorm_min(), Rect{ 20, 0, 110, 20 } },
    };
    for (const auto& c : cases)
    {
        Fake().hotControl = 0;
        EXPECT_EQ(Handler(50, 0, 0, c.end, c.position).PixelsPerValue(), 0.0f) << c.what;
        EXPECT_EQ(Run(EventType_ButtonPressed, 25, 50, 0, 0, c.end, c.position), 50) << c.what;
        EXPECT_EQ(Fake().hotControl, 0) << c.what;
        Fake().hotControl = kSliderID;
        const float dragged = Run(EventType_PointerDragged, 100, 50, 0, 0, c.end, c.position);
        EXPECT_FALSE(std::isnan(dragged)) << c.what;
        EXPECT_EQ(Handler(50, 0, 0, c.end, c.position).ThumbRect().x, 20.0f) << c.what;
    }
}
