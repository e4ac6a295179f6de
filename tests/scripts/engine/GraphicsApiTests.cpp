/*
 * Exercises the script-side checks and default arguments of compute buffers, drawing calls and
 * context menus. Six engine calls are replaced by doubles that append a line of text to one shared
 * list, and tests compare the whole list, so both the forwarded values and the order of calls
 * count. A call that was refused or avoided shows up as a missing entry. Buffer creation and
 * release are not among the doubles, so those tests watch the buffer's native pointer instead.
 */
#include <string>
#include <vector>

#include "scripts/engine/EngineGraphicsApi.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

using namespace VororEngine;

namespace
{
// Global because the doubles are plain functions with no object to hold state. SetUp empties it
// before each test.
std::vector<std::string> g_GraphicsCalls;

// Drops the object and keeps the index and the flag: index 1 with false is logged as
// "SetRandomWriteTarget 1 reset".
void FakeSetRandomWriteTarget(int32_t index, ScriptRuntime::Object*, bool preserve)
{
    g_GraphicsCalls.push_back("SetRandomWriteTarget " + std::to_string(index) + (preserve ? " keep" : " reset"));
}
void FakeBlitMaterial(ScriptRuntime::Object*, ScriptRuntime::Object*, ScriptRuntime::Object*, int32_t pass, bool flag)
{
    g_GraphicsCalls.push_back("BlitMaterial " + std::to_string(pass) + (flag ? " true" : " false"));
}
void FakeSetNullRT() { g_GraphicsCalls.push_back("SetNullRT"); }
// Leaves the output buffer unwritten. Its log entry is all that matters, as the null-target test
// expects it to be absent.
void FakeColorBuffer(ScriptRuntime::Object*, RenderBuffer*) { g_GraphicsCalls.push_back("GetColorBuffer"); }
// Logs a single matrix element, cut to an integer, which is enough to show that the caller's
// matrix arrived.
void FakeDrawMeshNow(ScriptRuntime::Object*, int32_t index, Matrix4x4* m) { g_GraphicsCalls.push_back("DrawMeshNow " + std::to_string(index) + " " + std::to_string(int(m->m00))); }
// std::to_string prints six decimals, so a depth of 1 is logged as "1.000000".
void FakeClear(bool, bool, Color*, float depth) { g_GraphicsCalls.push_back("Clear " + std::to_string(depth)); }

// The parameter an argument failure names, "" when none was raised.
std::string ParamNamedBy(const std::function<void()>& code)
{
    // Catches script exceptions only; any other C++ exception passes through to the test.
    try
    {
        code();
    }
    catch (const ScriptRuntime::ScriptThrow& thrown)
    {
        // Only an argument exception has the field (a disposed object's has none: "[]").
        const bool argument = ScriptRuntime::IsInstance(thrown.exception, ScriptRuntime::FindCorlibClass("System", "ArgumentException"));
        return ScriptRuntime::DescribeException(thrown.exception) + " [" +
               (argument ? ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::ArgumentExceptionObject*>(thrown.exception)->paramName) : "") + "]";
    }
    return "";
}

class GraphicsApiTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        BindEngineCallDoubles({
            {"VororEngine.Graphics::Internal_SetRandomWriteTargetBuffer", EngineDouble::Double<&FakeSetRandomWriteTarget>()},
            {"VororEngine.Graphics::Internal_BlitMaterial", EngineDouble::Double<&FakeBlitMaterial>()},
            {"VororEngine.Graphics::Internal_SetNullRT", EngineDouble::Double<&FakeSetNullRT>()},
            {"VororEngine.RenderTexture::GetColorBuffer", EngineDouble::Double<&FakeColorBuffer>()},
            {"VororEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2", EngineDouble::Double<&FakeDrawMeshNow>()},
            {"VororEngine.GL::INTERNAL_CALL_Internal_Clear", EngineDouble::Double<&FakeClear>()},
        });
        g_GraphicsCalls.clear();
    }
    // Only creates the script object. The caller still has to run Constructor to get a native
    // buffer.
    ComputeBuffer* NewBuffer() { return static_cast<ComputeBuffer*>(ScriptRuntime::NewObject(EngineClass("ComputeBuffer"))); }
};
} // namespace

TEST_F(GraphicsApiTest, BufferConstructionRefusesBadCountsAndStridesNamingTheParameter)
{
    // The row with both values bad expects "count", which fixes the order of the checks: count
    // first, then stride.
    const struct
    {
        int32_t count, stride;
        const char* param;
    } cases[] = {{0, 4, "count"}, {4, -1, "stride"}, {0, -1, "count"}, {-3, 4, "count"}};
    for (const auto& c : cases)
    {
        const std::string raised = ParamNamedBy([&] { NewBuffer()->Constructor(c.count, c.stride); });
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(raised.rfind("System.ArgumentException", 0), 0u) << raised;
        EXPECT_NE(raised.find(std::string("[") + c.param + "]"), std::string::npos) << raised;
    }
    // Zero is a valid stride although -1 is refused, so the lower bound differs from that of
    // count, where 0 is already refused.
    ComputeBuffer* zeroStride = NewBuffer();
    zeroStride->Constructor(4, 0);
    EXPECT_NE(zeroStride->m_NativePtr, nullptr);
    zeroStride->Release();
}

TEST_F(GraphicsApiTest, AReleasedBufferIsRefusedAsDisposedBeforeTheEngineIsCalled)
{
    ComputeBuffer* buffer = NewBuffer();
    buffer->Constructor(16, 4);
    Graphics::SetRandomWriteTarget(1, buffer);
    Graphics::SetRandomWriteTarget(2, buffer, true);
    buffer->Release();
    // Release clears the pointer, which is what marks the buffer as disposed for the calls that
    // follow.
    EXPECT_EQ(buffer->m_NativePtr, nullptr);
    EXPECT_EQ(ParamNamedBy([&] { Graphics::SetRandomWriteTarget(3, buffer); }),
              "System.ObjectDisposedException: Cannot access a disposed object.\nObject name: 'uav'. []");
    EXPECT_EQ(RaisedBy([&] { Graphics::SetRandomWriteTarget(3, nullptr); }), "System.ArgumentNullException: Value cannot be null.");
    // Index 3 is missing: the disposed buffer and the null were both refused before the double was
    // reached.
    EXPECT_EQ(g_GraphicsCalls, (std::vector<std::string>{"SetRandomWriteTarget 1 reset", "SetRandomWriteTarget 2 keep"}));
    // SetData reports a released buffer as a null reference, not as a disposed object.
    EXPECT_EQ(RaisedBy([&] { buffer->SetData(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 4)); }),
              "System.NullReferenceException: GetRef") << "the engine buffer is gone";

    ConsoleCapture console;
    // Finalizing a released buffer must stay silent. The leaked one below is both released and
    // reported, so the captured total is exactly one.
    buffer->Finalize();
    ComputeBuffer* leaked = NewBuffer();
    leaked->Constructor(1, 4);
    leaked->Finalize();
    EXPECT_EQ(leaked->m_NativePtr, nullptr);
    EXPECT_EQ(console.Count("GarbageCollector disposing of ComputeBuffer"), 1u) << "only the unreleased buffer warns";
}

TEST_F(GraphicsApiTest, DrawingMembersSupplyTheirDefaults)
{
    // Without a pass the call sends -1, while the next call sends its own 2. Both forms send true
    // as the last flag.
    Graphics::Blit(nullptr, nullptr, nullptr);
    Graphics::Blit(nullptr, nullptr, nullptr, 2);
    // A null target goes to SetNullRT, with no GetColorBuffer entry in the list.
    Graphics::SetRenderTarget(nullptr);
    Matrix4x4 m{};
    // A recognisable value, so the log shows this matrix together with the default index of -1.
    m.m00 = 5;
    Graphics::DrawMeshNow(nullptr, m);
    GL::Clear(true, true, Color{0, 0, 0, 1});
    EXPECT_EQ(g_GraphicsCalls, (std::vector<std::string>{"BlitMaterial -1 true", "BlitMaterial 2 true", "SetNullRT", "DrawMeshNow -1 5", "Clear 1.000000"}))
        << "a missing target never asks for its buffers";

    auto* menu = static_cast<ContextMenu*>(ScriptRuntime::NewObject(EngineClass("ContextMenu")));
    menu->Constructor(ScriptRuntime::NewString("Reset"));
    EXPECT_EQ(menu->m_Priority, 1000000);
    EXPECT_FALSE(menu->m_IsValidator);
}
