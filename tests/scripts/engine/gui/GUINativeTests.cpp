// The script GUI over the engine's own GUI calls (no stand-in): control IDs,
// the hot control and the clip stack of the display being dispatched, and
// style offsets viewed in the engine's style record.
#include <functional>

#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineObjects.h"
#include "tests/Runtime/IMGUI/GUIBodyBehaviour.h"
#include "tests/Runtime/IMGUI/GUILogText.h"
#include "tests/scripts/engine/EngineApiFixture.h"

namespace
{
namespace V = VororEngine;

// The tests run script GUI calls inside a real engine dispatch and check that IDs, the hot
// control, clips and style values reach the engine. Dispatch sets up the two halves that a pass
// needs, the script's current event and the engine's repaint, and runs the test body as a
// registered behaviour. Both halves are global state, so TearDown clears them after each test.
class GUINativeTest : public EngineApiTest
{
protected:
    void TearDown() override
    {
        V::Event::s_Current = nullptr;
        DestroyGUIDispatcher();
        EngineApiTest::TearDown();
    }
    // Runs the body in a dispatch of a repaint on display 0, with the script's current event a repaint too.
    static void Dispatch(const std::function<void()>& body)
    {
        // The script side reads its own current event and the engine dispatches another one, so
        // both must say repaint. The behaviour lives on this stack frame and is unregistered
        // before the function returns, as the dispatcher would otherwise hold a dangling pointer.
        V::Event::s_Current = V::Event::New(0);
        V::Event::s_Current->set_type(V::EventType_Redraw);
        GUIBodyBehaviour behaviour(body);
        GetGUIDispatcher().Register(&behaviour);
        InputEvent repaint;
        repaint.type = kGUIRepaint;
        GetGUIDispatcher().DispatchEvent(repaint, false);
        GetGUIDispatcher().Unregister(&behaviour);
    }
};
} // namespace

TEST_F(GUINativeTest, ControlsUseTheDispatchedDisplaysIdsHotControlAndClipStack)
{
    GUILogText log;
    // The starting values are ones that the checks reject, so a body that never ran fails the test
    // instead of passing unnoticed.
    int32_t first = 0, second = 0, hot = -1;
    std::string raised = "not run";
    Dispatch([&] {
        raised = RaisedBy([] { V::GUIUtility::RequireGUIPass(); });
        first = V::GUIUtility::GetControlID(V::FocusType_NoKeyInput);
        second = V::GUIUtility::GetControlIDInRect(V::FocusType_KeyInput, V::Rect{0, 0, 10, 10});
        V::GUI::OpenGroup(V::Rect{10, 10, 50, 50}, V::GUIContent::none(), V::GUIStyle::none());
        V::GUI::CloseGroup();
        // The hot control is set to an ID handed out in this same pass, read back, and released
        // again with 0 before the dispatch ends.
        V::GUIUtility::set_hotControl(second);
        hot = V::GUIUtility::get_hotControl();
        V::GUIUtility::set_hotControl(0);
    });
    EXPECT_EQ(raised, "");
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(hot, second);
    EXPECT_EQ(log.Take(), "") << "the group's clip was pushed and popped in balance";
    EXPECT_EQ(RaisedBy([] { V::GUIUtility::RequireGUIPass(); }).rfind("System.ArgumentException", 0), 0u) << "outside a pass";
}

TEST_F(GUINativeTest, StyleOffsetsAndSizesAreViewsIntoTheEngineRecord)
{
    V::GUIStyle* style = V::GUIStyle::New();
    // Without the V prefix, GUIStyle is the engine's own record type, and the script object holds
    // a pointer to it. Writes made through the script's offset objects must appear in this record
    // directly, with no step that copies them back.
    auto* record = static_cast<GUIStyle*>(V::CachedPtrOf(style));
    ASSERT_NE(record, nullptr);
    style->get_margin()->set_left(3);
    style->get_padding()->set_right(4);
    EXPECT_EQ(record->margin.left, 3);
    EXPECT_EQ(record->padding.right, 4);
    style->set_fixedHeight(18);
    EXPECT_EQ(record->fixedHeight, 18.f);
    // The width is 10.5 plus the right padding of 4, 14.5, rounded up to 15. The fixed height of
    // 18 replaces the content's 3; the margin plays no part.
    const V::Vector2 padded = style->PadContentSize(V::Vector2{10.5f, 3});
    EXPECT_EQ(padded.x, 15);
    EXPECT_EQ(padded.y, 18);
    style->set_name(ScriptRuntime::NewString("Fancy"));
    EXPECT_EQ(ScriptRuntime::StringToUtf8(style->get_name()), "Fancy");
}
