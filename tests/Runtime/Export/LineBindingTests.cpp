// The colours at a line's two ends through the script calls. A program of its
// own: the line parameters' curve header and the texture headers of the other
// binding tests cannot share a translation unit.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "EngineCallWrappers.h"
#include "Runtime/Renderers/RendererClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

[[gnu::used]] static ModuleClassRegistrar* const kLineRegistrar = &gRendererClasses;

namespace
{
class LineBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterScriptInternalCalls();
        StartScripting();
    }
    void TearDown() override
    {
        if (m_Line)
            Object::DestroySingle(m_Line);
    }
    ScriptRuntime::Object* MakeLine()
    {
        m_Line = static_cast<LineRenderer*>(Object::Produce(TypeOf<LineRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
        return Scripting::GetOrCreateScriptObject(m_Line).Get();
    }
    LineRenderer* m_Line = nullptr;
};
} // namespace

TEST_F(LineBindings, LineColoursAreKeptTo8BitsAndTheEndGetsAKeyOfItsOwn)
{
    ScriptRuntime::Object* r = MakeLine();
    LineRenderer& line = *m_Line;
    // A one-key gradient, as older data may hold.
    const GradientColorKey one[1] = { { ColorRGBAf(1, 0, 0, 1), 0.0f } };
    const GradientAlphaKey oneAlpha[1] = { { 1.0f, 0.0f } };
    line.GetParametersForWrite().colorGradient.SetColorKeys(one, 1);
    line.GetParametersForWrite().colorGradient.SetAlphaKeys(oneAlpha, 1);
    LineParameters* before = const_cast<LineParameters*>(&line.GetParameters());
    before->AddRef(); // a geometry job still reading the old record
    float start[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
    EngineCall::LineRenderer_INTERNAL_set_startColor(r, reinterpret_cast<VororEngine::Color*>(start));
    float end[4] = { 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f };
    EngineCall::LineRenderer_INTERNAL_set_endColor(r, reinterpret_cast<VororEngine::Color*>(end));

    const Gradient& g = line.GetParameters().colorGradient;
    EXPECT_NE(&line.GetParameters(), before);
    EXPECT_EQ(before->colorGradient.GetKey(0).g, 0.0f); // the shared record stays as it was
    before->Release();
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ((&g.GetKey(0).r)[channel], 128.0f / 255.0f) << channel;
    EXPECT_EQ(g.GetKey(0).a, 1.0f);
    ASSERT_EQ(g.GetColorKeyCount(), 2);
    ASSERT_EQ(g.GetAlphaKeyCount(), 2);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    EXPECT_EQ(g.GetAlphaTime(1), 65535);
    EXPECT_EQ(g.GetKey(1).r, 1.0f);
    EXPECT_EQ(g.GetKey(1).g, 0.0f);
    EXPECT_EQ(g.GetKey(1).b, 0.0f);
    EXPECT_EQ(g.GetKey(1).a, 64.0f / 255.0f);
}
