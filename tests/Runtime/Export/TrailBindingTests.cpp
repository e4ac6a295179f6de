/*
 * Checks that a trail renderer's time and end widths, set through the script calls, reach the
 * native object behind the script object, which the test reads directly.
 */
#include <gtest/gtest.h>

#include "EngineCallWrappers.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineRenderers.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

// Nothing reads this pointer; the attribute keeps it in the object file, and with it the reference
// to the registrar.
[[gnu::used]] static ModuleClassRegistrar* const kTrailRegistrar = &gRendererClasses;

using TrailBindings = DeviceBindingTest;

TEST_F(TrailBindings, TimeAndEndWidthsReachTheRenderer)
{
    ScriptRuntime::Object* trail = MakeKept<TrailRenderer>();
    TrailRenderer* native = static_cast<TrailRenderer*>(Scripting::GetCachedPtr(ScriptingObjectPtr(trail)));
    EXPECT_EQ(ScriptRuntime::GetObjectClass(trail),
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "TrailRenderer"));

    EXPECT_EQ(EngineCall::TrailRenderer_get_time(trail), 5.0f);
    EngineCall::TrailRenderer_set_time(trail, 2.5f);
    EXPECT_EQ(native->GetTime(), 2.5f);

    // Widths of the default curve (one key, multiplier 1): the end gets a key of its own.
    EXPECT_EQ(EngineCall::TrailRenderer_get_startWidth(trail), 1.0f);
    EngineCall::TrailRenderer_set_startWidth(trail, 3.0f);
    // The end is written after the start, so the start's 3 must survive the second write.
    EngineCall::TrailRenderer_set_endWidth(trail, 1.0f);
    EXPECT_EQ(EngineCall::TrailRenderer_get_startWidth(trail), 3.0f);
    EXPECT_EQ(EngineCall::TrailRenderer_get_endWidth(trail), 1.0f);

    // rfind with position 0 matches only at the very start, so 0 means the text begins with the
    // exception's name.
    EXPECT_EQ(RaisedBy([] { EngineCall::TrailRenderer_get_time(nullptr); }).rfind("System.NullReferenceException", 0), 0u);
}
