/*
 * Draws through real shaders on an OpenGL ES device and reads the pixels back. The fixture makes
 * the shader tables, installs the device as the current one, and builds a runtime shader from a
 * packed record; a test then applies a pass to get the vertex channels it needs, and draws with
 * those. Other tests look at the variants chosen by keywords, the program types the device
 * accepts, the built-in time values and the warm-up of a variant collection. Pass state and
 * current device are shared by the whole process, so each test must leave them as it found them.
 */
#include "tests/Runtime/GfxDevice/opengles/GLESTestContext.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SubsystemStandIns.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCapsChecks.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"

namespace
{
// The device installed as the current one while a test draws through shaders.
class ShadersOnGLES : public GLESDeviceTest
{
protected:
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be looked for here before the device is used.
        if (HasFatalFailure())
            return;
        InitializeShaderData();
        SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        // Programs go before the device that made them.
        delete runtime;
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        CleanupShaderData();
        GLESDeviceTest::TearDown();
    }
    // An ASSERT in here ends only this function; a caller that goes on to use runtime has to check
    // it again. The old shader is not deleted, so a test that builds twice must do that first. The
    // record dies on return, while some variants get their program only at first use, so the
    // shader may not rely on it after the build.
    void Build(const char* file, int64_t localID)
    {
        ShaderRecord record;
        ASSERT_TRUE(ReadPackedShader(file, localID, record));
        runtime = ShaderFX::RuntimeShader::Build(record.m_ParsedForm, ShaderFX::UsedShaderLookup(), 0, &record.m_ProgramBlob);
        ASSERT_NE(runtime, nullptr);
        runtime->SelectSubShader();
        ASSERT_EQ(runtime->subShaders.size(), 1u);
        ASSERT_GE(runtime->subShaders[0]->passes.size(), 1u);
    }
    void BuildUnlit() { Build("shaders/Unlit-Texture.shader", 1); }
    // The first pass of whatever was built last, which need not be the unlit shader.
    ShaderFX::Pass& UnlitPass() { return *runtime->subShaders[0]->passes[0]; }

    ShaderFX::RuntimeShader* runtime = nullptr;
};

// A quad over the whole target: position (x, y, z) and one texture coordinate.
struct QuadVertex
{
    float x, y, z, u, v;
};

// Channel 0 is the position and channel 3 the first texture coordinate, matching bits 0 and 3 of
// the mask Apply returns. The coordinate starts at byte 12, after three floats.
VertexChannelLayout PositionAndUV()
{
    VertexChannelLayout layout{};
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    layout.channels[3] = { 0, 12, kChannelFormatFloat, 2 };
    return layout;
}
} // namespace

TEST_F(ShadersOnGLES, TheSoftwareRasteriserPassesTheStartUpCheck)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_GE(caps.glesLevel, 3);
    // Version 3.2 gives 3 * 10 + 2 = 32.
    EXPECT_GE(caps.apiMajorVersion * 10 + caps.apiMinorVersion, 32);
    EXPECT_STREQ(CheckGraphicsCapsAtStartup(caps, device->GetRenderer(), 0).c_str(), "");
}

TEST_F(ShadersOnGLES, UnlitShaderDrawsTexelsTimesItsColour)
{
    BuildUnlit();
    ASSERT_TRUE(UnlitPass().IsSupported());
    const uint8_t texels[16] = { 200, 100, 40, 255, 16, 240, 128, 255, 255, 255, 255, 255, 0, 80, 252, 255 };
    const uint32_t texture = 77;
    device->UploadTexture2D(texture, 2, texels, sizeof(texels), 2, 2, 4 /* RGBA32 */, 1, 0, 0);
    device->SetTextureParams(texture, 2, 0, 1, 0, 0.0f);

    std::unique_ptr<ShaderPropertySheet, void (*)(ShaderPropertySheet*)> material(new ShaderPropertySheet(),
        [](ShaderPropertySheet* s) { s->Release(); });
    // Starting from the shader's defaults gives a value to each property that the test does not
    // set itself.
    material->CopyFrom(*runtime->defaultProperties);
    const float colour[4] = { 0.5f, 1.0f, 0.25f, 1.0f };
    material->SetVector(GetPropertyNameID("_Color"), colour);
    material->SetTextureWithID(GetPropertyNameID("_MainTex"), int32_t(texture), 2, 0);

    // With identity matrices the quad's corners, -1 to 1, are already the corners of the target.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity);
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(identity);
    device->UpdateViewProjectionMatrix();
    ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
    ShaderFX::SubProgram* chosen[6] = {};
    const int channels = UnlitPass().Apply(0, material.get(), passState, 0, chosen);
    ASSERT_NE(chosen[1], nullptr);
    ASSERT_NE(chosen[1]->gpuProgram, nullptr) << chosen[1]->code.size() << " type " << chosen[1]->programType << " companion " << chosen[1]->IsGlslCompanion();
    EXPECT_EQ(chosen[1]->keywords, ShaderKeywordSet());
    // Position and the first texture coordinate.
    EXPECT_EQ(channels, (1 << 0) | (1 << 3));

    // Clockwise, the front face the pass's back-face culling keeps.
    const QuadVertex quad[6] = { { -1, -1, 0, 0, 0 }, { -1, 1, 0, 0, 1 }, { 1, 1, 0, 1, 1 }, { -1, -1, 0, 0, 0 }, { 1, 1, 0, 1, 1 },
        { 1, -1, 0, 1, 0 } };
    GfxBuffer* vb = device->CreateBuffer({ sizeof(quad), kGfxBufferVertex, kGfxBufferModeImmutable, sizeof(QuadVertex) }, quad);
    const float clear[4] = { 0, 0, 0, 0 };
    device->Clear(1, clear, 1.0f, 0);
    VertexStreamSource stream{ vb, sizeof(QuadVertex) };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 6, 1, 0 };
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(PositionAndUV()), uint32_t(channels));

    // Each texel covers one quarter of the target (rows bottom first, as uploaded).
    const std::vector<uint8_t> pixels = ReadMain();
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // The upper right quarter takes texel 3, {0, 80, 252, 255}; times the colour that is
            // {0, 80, 63, 255}. One step of difference is allowed for rounding.
            const uint8_t* texel = &texels[size_t((y >= kSize / 2) * 2 + (x >= kSize / 2)) * 4];
            const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
            for (int c = 0; c < 4; ++c)
                wrong += std::abs(int(p[c]) - int(std::lround(texel[c] * colour[c]))) > 1;
        }
    EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
    device->DeleteBuffer(vb);
    device->DeleteTexture(texture);
}

TEST_F(ShadersOnGLES, KeywordsChooseTheFogVariantAndItsProgramOnce)
{
    BuildUnlit();
    // This is the state shared by all passes, which is why the keywords are cleared again at the
    // end of the test.
    ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
    passState.keywords.Enable(ShaderKeywordRegistry::GetIndex("FOG_LINEAR"));
    ShaderFX::SubProgram* first[6] = {};
    ShaderFX::SubProgram* again[6] = {};
    EXPECT_NE(UnlitPass().Apply(0, runtime->defaultProperties, passState, 0, first), -1);
    EXPECT_NE(UnlitPass().Apply(0, runtime->defaultProperties, passState, 0, again), -1);
    ASSERT_NE(first[1], nullptr);
    EXPECT_TRUE(first[1]->keywords.IsEnabled(ShaderKeywordRegistry::GetIndex("FOG_LINEAR")));
    // The second Apply must find the same sub-programs, not make new ones.
    EXPECT_EQ(first[1], again[1]);
    EXPECT_EQ(first[2], again[2]);
    // The evaluated state is kept per key: one set for key 0.
    EXPECT_EQ(UnlitPass().stateSets.size(), 1u);
    passState.keywords = ShaderKeywordSet();
}

// A shader's blob may hold entries for other devices: an entry whose stored
// program type this device cannot run makes no sub-program, whatever the
// serialized sub-program says.
TEST_F(ShadersOnGLES, ABlobEntryOfAProgramTypeTheDeviceCannotRunMakesNoSubProgram)
{
    struct Case
    {
        const char* what;
        uint32_t type;
        bool kept;
    };
    for (const Case& c : { Case{ "OpenGL ES 3", uint32_t(kGpuProgramGLES3), true }, Case{ "Metal", uint32_t(kGpuProgramMetalVS), false } })
    {
        SCOPED_TRACE(c.what);
        ShaderRecord record;
        ASSERT_TRUE(ReadPackedShader("shaders/Unlit-Texture.shader", 1, record));
        // Every entry's type word (its second) says the case's type.
        ShaderProgramBlob& blob = record.m_ProgramBlob;
        ASSERT_GE(blob.size(), 4u);
        uint32_t count = 0;
        std::memcpy(&count, blob.data(), 4);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t offset = 0;
            ASSERT_LE(4 + 8 * size_t(i) + 8, blob.size());
            // The blob starts with the number of entries, then has 8 bytes for each, the first
            // four being the entry's offset. For entry 2 the offset is read at 4 + 16 = 20; if it
            // says 100, the type word is at 104. The size checks come before each access.
            std::memcpy(&offset, blob.data() + 4 + 8 * size_t(i), 4);
            ASSERT_LE(size_t(offset) + 8, blob.size());
            std::memcpy(blob.data() + offset + 4, &c.type, 4);
        }
        std::unique_ptr<ShaderFX::RuntimeShader> built(
            ShaderFX::RuntimeShader::Build(record.m_ParsedForm, ShaderFX::UsedShaderLookup(), 0, &record.m_ProgramBlob));
        bool vertexProgram = false;
        // A build that returns nothing counts as having no vertex program, which is a valid
        // outcome for the refused type.
        if (built != nullptr)
            for (const ShaderFX::SubShader* sub : built->subShaders)
                for (const ShaderFX::Pass* pass : sub->passes)
                    vertexProgram = vertexProgram || pass->programs[1] != nullptr;
        EXPECT_EQ(vertexProgram, c.kept);
    }
}

TEST_F(ShadersOnGLES, TimeValuesFollowTheGivenTime)
{
    // A time of 10 gives 10 / 20, 10, 20 and 30 in _Time. The steps 0.001 and 0.5 do not go in as
    // given: they come out as 0.005 and 0.2, with their reciprocals 200 and 5 beside them.
    ShaderFX::SetShaderTimeParameters(10.0f, 0.001f, 0.5f);
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    int time = 0, pi = 0, delta = 0;
    ASSERT_TRUE(FindBuiltinVector("_Time", time));
    ASSERT_TRUE(FindBuiltinVector("_PiTime", pi));
    ASSERT_TRUE(FindBuiltinVector("voror_DeltaTime", delta));
    EXPECT_FLOAT_EQ(values.vectors[time].x, 0.5f);
    EXPECT_FLOAT_EQ(values.vectors[time].y, 10.0f);
    EXPECT_FLOAT_EQ(values.vectors[time].z, 20.0f);
    EXPECT_FLOAT_EQ(values.vectors[time].w, 30.0f);
    // The time modulo pi: 10 - 3 * 3.14159 = 0.575222.
    EXPECT_NEAR(values.vectors[pi].x, 0.575222f, 1e-5f);
    EXPECT_FLOAT_EQ(values.vectors[delta].x, 0.005f);
    EXPECT_FLOAT_EQ(values.vectors[delta].y, 200.0f);
    EXPECT_FLOAT_EQ(values.vectors[delta].z, 0.2f);
    EXPECT_FLOAT_EQ(values.vectors[delta].w, 5.0f);
}

TEST_F(ShadersOnGLES, EveryBuiltinShaderRunsAndTheErrorShaderDrawsMagenta)
{
    // The built-in resources file at the local IDs the start-up loads.
    const struct
    {
        int64_t localID;
        const char* name;
    } builtins[] = { { 17, "Hidden/InternalErrorShader" }, { 68, "Hidden/InternalClear" }, { 20001, "Standard" },
        { 20002, "Hidden/Internal-StencilWrite" }, { 20003, "Unlit/Texture" }, { 20004, "UI/Default" }, { 20005, "Hidden/BlitCopy" }, { 20006, "UI/Opaque" }, { 20007, "UI/OpaqueCrisp" },
        { 20101, "Skybox/6 Sided" }, { 20102, "Skybox/Cubemap" } };
    for (const auto& b : builtins)
    {
        SCOPED_TRACE(b.name);
        // Build overwrites the pointer, so the previous shader has to go first. Setting it to null
        // keeps TearDown from deleting it again if the build fails.
        delete runtime;
        runtime = nullptr;
        Build("voror default resources", b.localID);
        ASSERT_NE(runtime, nullptr);
        EXPECT_EQ(runtime->name, b.name);
        for (ShaderFX::Pass* pass : runtime->subShaders[0]->passes)
            EXPECT_TRUE(pass->IsSupported());
    }
    delete runtime;
    runtime = nullptr;
    Build("voror default resources", 17);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);
    // One triangle with corners at -1 and 3 covers the whole target, since its long edge passes
    // through the corner (1, 1).
    const float v[] = { -1, -1, 0, -1, 3, 0, 3, -1, 0 };
    GfxBuffer* vb = device->CreateBuffer({ sizeof(v), kGfxBufferVertex, kGfxBufferModeImmutable, 12 }, v);
    const int channels = UnlitPass().Apply(0, runtime->defaultProperties, ShaderFX::GetShaderPassState(), 0);
    // The error shader reads positions only, so the layout below needs no texture coordinate.
    EXPECT_EQ(channels, 1);
    VertexChannelLayout layout{};
    layout.channels[0] = { 0, 0, kChannelFormatFloat, 3 };
    const float clear[4] = { 0, 0, 0, 0 };
    device->Clear(1, clear, 1.0f, 0);
    VertexStreamSource stream{ vb, 12 };
    DrawBuffersRange range{ kPrimitiveTriangles, 0, 0, 0, 0, 3, 1, 0 };
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), uint32_t(channels));
    const std::vector<uint8_t> pixels = ReadMain();
    int wrong = 0;
    // The target was cleared to zero, so a pixel the triangle missed counts as wrong too.
    for (size_t i = 0; i < pixels.size(); i += 4)
        wrong += !(pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255 && pixels[i + 3] == 255);
    EXPECT_EQ(wrong, 0);
    device->DeleteBuffer(vb);
}

TEST_F(ShadersOnGLES, WarmUpBuildsEveryListedVariantOnce)
{
    BuildUnlit();
    ShaderFX::Program& vertex = *UnlitPass().programs[1];
    ASSERT_EQ(vertex.GetSubProgramCount(), 2);
    // The build made the first variant's program; the fog variant waits for its first use.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(vertex.GetSubProgramAt(i)->gpuProgram != nullptr, vertex.GetSubProgramAt(i)->keywords.IsEmpty());
    ShaderKeywordSet fog;
    fog.Enable(ShaderKeywordRegistry::GetIndex("FOG_LINEAR"));
    ShaderFX::ShaderVariantCollection collection;
    // The unlit pass is an Always pass: a ForwardBase variant selects nothing.
    collection.shaders.push_back({ runtime, { { ShaderKeywordSet(), kPassAlways }, { fog, kPassAlways }, { fog, kPassForwardBase } } });
    const int callsBefore = device->GetFrameStats().counters.calls;
    collection.WarmUp();
    EXPECT_TRUE(collection.IsWarmedUp());
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(vertex.GetSubProgramAt(i)->gpuProgram, nullptr);
    // Three variants are listed but only two draws are made, one for each that selects something.
    EXPECT_EQ(device->GetFrameStats().counters.calls - callsBefore, 2);
    // The pass state's own keywords are left as they were.
    EXPECT_TRUE(ShaderFX::GetShaderPassState().keywords.IsEmpty());
    const int callsAfter = device->GetFrameStats().counters.calls;
    // A collection that is warmed up draws nothing more.
    collection.WarmUp();
    EXPECT_EQ(device->GetFrameStats().counters.calls, callsAfter);
}
