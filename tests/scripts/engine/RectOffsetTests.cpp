// Rectangle offsets through the engine's record: owned ones and views into a style.
#include "scripts/engine/EngineGUI.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

// Sets and reads the four edges of a rectangle offset through its engine record, then checks the
// sums, the text form, shrinking a rectangle, and the exception a getter raises once Cleanup has
// dropped the record.
TEST_F(EngineApiTest, RectOffsetEdgesAndSumsReadTheEngineRecord)
{
    auto* offset = static_cast<RectOffset*>(ScriptRuntime::NewObject(EngineClass("RectOffset")));
    offset->_ctor();
    offset->set_left(3);
    offset->set_right(4);
    offset->set_top(-2);
    offset->set_bottom(7);
    EXPECT_EQ(offset->get_left(), 3);
    EXPECT_EQ(offset->get_right(), 4);
    EXPECT_EQ(offset->get_top(), -2);
    EXPECT_EQ(offset->get_bottom(), 7);
    EXPECT_EQ(offset->get_horizontal(), 7);
    EXPECT_EQ(offset->get_vertical(), 5);
    offset->set_left(INT32_MAX);
    // INT32_MAX + 4: the first step lands on INT32_MIN, the other three make it INT32_MIN + 3.
    EXPECT_EQ(offset->get_horizontal(), INT32_MIN + 3) << "the sum wraps as a 32-bit integer";
    offset->Cleanup();
    EXPECT_EQ(RaisedBy([&] { offset->get_left(); }), "System.NullReferenceException: GetRef");
}

TEST_F(EngineApiTest, RectOffsetFromFourEdgesRemovesThemFromARectangle)
{
    auto* offset = static_cast<RectOffset*>(ScriptRuntime::NewObject(EngineClass("RectOffset")));
    // The edges go in as left, right, top, bottom.
    offset->ConstructorEdges(1, 2, 3, 4);
    EXPECT_EQ(offset->get_horizontal(), 3);
    EXPECT_EQ(offset->get_vertical(), 7);
    // The corner moves by left and top to (1, 3); the size loses both edges of its axis: 10 - 1 -
    // 2 = 7 and 10 - 3 - 4 = 3.
    const Rect r = offset->Remove(Rect{ 0, 0, 10, 10 });
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.y, 3.0f);
    EXPECT_EQ(r.width, 7.0f);
    EXPECT_EQ(r.height, 3.0f);
    EXPECT_EQ(ScriptRuntime::StringToUtf8(offset->ToString()), "RectOffset (l:1 r:2 t:3 b:4)");
    offset->Cleanup();
}
