/*
 * These tests check which pass numbers a blit accepts, when the copy materials become available
 * and how multi-tap offsets turn into texture coordinates; no pixels are compared. Shaders are
 * assembled in memory from serialized records, and the outcome is read from printed messages,
 * returned materials and calls caught by a recording device. The object model is started once for
 * the whole process, while the shaders and materials of a test are collected in a list and
 * destroyed after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/ImageBlit.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

namespace
{
    SerializedPass PassWithPrograms(const char* name)
    {
        SerializedPass p;
        p.m_State.m_Name = name;
        // Bits 1 and 2 are set, 2 + 4 = 6, which matches the two stages that receive a subprogram
        // in the loop below.
        p.m_ProgramMask = 0x6;
        for (int stage : { 1, 2 })
            p.m_Programs[stage].m_SubPrograms.resize(1);
        return p;
    }

    class ImageBlitTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The test framework makes a new fixture object for each test, so the flag is static
            // to keep the start-up from running twice.
            static bool started = false;
            if (!started)
            {
                RunStaticInitializers();
                InitializeShaderData();
                // The lambda does nothing when called; naming gShaderObjectClasses is enough to
                // make the linker bring in its definition.
                StartObjectModel(nullptr, [] { (void)&gShaderObjectClasses; });
                started = true;
            }
            // The error shader is made with keep set, so it stays out of the list, survives
            // TearDown and is found here by later tests.
            if (!Shader::GetErrorShader())
                Shader::SetErrorShader(MakeShader("Hidden/InternalErrorShader", 1, true));
        }
        void TearDown() override
        {
            // The cache may hold a material that is also in the list, so it is emptied before the
            // loop destroys that object.
            ImageBlit::ForgetCachedMaterials();
            for (Object* o : made)
                Object::DestroySingle(o);
            made.clear();
        }
        Shader* MakeShader(const char* name, int passes, bool keep = false)
        {
            Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
            SerializedShader& parsed = s->GetRecord().m_ParsedForm;
            parsed.m_Name = name;
            SerializedSubShader sub;
            for (int i = 0; i < passes; ++i)
                sub.m_Passes.push_back(PassWithPrograms("P"));
            parsed.m_SubShaders.push_back(sub);
            // Name and passes are filled in first, so the shader wakes with a complete record.
            s->Awake(0);
            if (!keep)
                made.push_back(s);
            return s;
        }
        std::vector<Object*> made;
    };
}

TEST_F(ImageBlitTest, InvalidPassNumbersAreRefusedWithTheMaterialName)
{
    Material* m = Material::CreateMaterial(MakeShader("Test/TwoPasses", 2), 0);
    made.push_back(m);
    m->SetName("Blit Test");
    PrintedText printed;
    // With two passes the accepted numbers run from -1 to 1; 2 and -2 are the nearest values
    // outside on either side.
    ImageBlit::Blit(nullptr, nullptr, 0, *m, 2);
    ImageBlit::Blit(nullptr, nullptr, 0, *m, -2);
    EXPECT_EQ(printed.Count("Invalid pass number (2) for Graphics.Blit (Material \"Blit Test\" with 2 passes)"), 1u);
    EXPECT_EQ(printed.Count("Invalid pass number (-2) for Graphics.Blit (Material \"Blit Test\" with 2 passes)"), 1u);
    ImageBlit::Blit(nullptr, nullptr, 0, *m, 1);
    ImageBlit::Blit(nullptr, nullptr, 0, *m, -1);
    // The count is still 2, so the blits with 1 and -1 printed no complaint.
    EXPECT_EQ(printed.Count("Invalid pass number"), 2u);
}

TEST_F(ImageBlitTest, CopyMaterialsWaitForTheirShaders)
{
    PrintedText printed;
    EXPECT_EQ(ImageBlit::GetBlitCopyMaterial(false), nullptr);
    EXPECT_EQ(ImageBlit::GetBlitCopyMaterial(true), nullptr);
    EXPECT_EQ(printed.Count("Unable to use Blit. Shader is not yet initialized!"), 1u);
    EXPECT_EQ(printed.Count("Unable to use Blit from Texture Array. Shader is not yet initialized!"), 1u);
    // Making a shader of this name is all it takes: the null returned earlier is not remembered,
    // and the next request succeeds.
    Shader* copy = MakeShader("Hidden/BlitCopy", 1);
    Material* material = ImageBlit::GetBlitCopyMaterial(false);
    ASSERT_NE(material, nullptr);
    // The test takes over destroying the material, although ImageBlit still has it cached and
    // returns the same pointer below.
    made.push_back(material);
    EXPECT_EQ(material->GetShader(), copy);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(ImageBlit::GetBlitCopyMaterial(false), material);
}

namespace
{
    // Keeps the per-unit texture coordinates a multi-tap blit hands over.
    class TapRecordingDevice : public RecordingGfxDevice
    {
    public:
        struct Tap
        {
            int unit;
            float u, v;
        };
        std::vector<Tap> taps;
        void ImmediateTexCoord(int unit, float x, float y, float) override { taps.push_back({ unit, x, y }); }
    };
}

// Unit k takes offset k in texels from the base coordinate; a flipped source moves the other way vertically.
TEST(ImageBlitMultiTap, EachOffsetGoesToItsOwnUnitInTexels)
{
    const Vector2f offsets[3] = { Vector2f(1, 2), Vector2f(-3, 0), Vector2f(0.5f, 4) };
    for (bool flipped : { false, true })
    {
        SCOPED_TRACE(flipped);
        TapRecordingDevice device;
        // The scale is 0.25 across and 0.125 down, the base 1.0, 0.5. Offset (1, 2) thus gives u =
        // 1 + 1 * 0.25 = 1.25 and v = 0.5 + 2 * 0.125 = 0.75, or 0.25 when flipped; u is the same
        // both ways.
        ImageBlit::EmitMultiTapTexCoords(device, flipped, 3, offsets, 0.25f, 0.125f, 1.0f, 0.5f);
        ASSERT_EQ(device.taps.size(), 3u);
        for (int k = 0; k < 3; ++k)
        {
            const float dy = (flipped ? -offsets[k].y : offsets[k].y) * 0.125f;
            EXPECT_EQ(device.taps[size_t(k)].unit, k);
            EXPECT_FLOAT_EQ(device.taps[size_t(k)].u, 1.0f + offsets[k].x * 0.25f);
            EXPECT_FLOAT_EQ(device.taps[size_t(k)].v, 0.5f + dy);
        }
    }
}
