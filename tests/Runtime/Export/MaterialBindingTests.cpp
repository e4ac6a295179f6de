// Shaders by name, property ids and materials' properties, shader and passes
// through the script calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Runtime/Export/NativeObject.h"
#include "EngineCallWrappers.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "scripts/engine/EngineMath.h"
#include "tests/Runtime/Export/DeviceBindingTest.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"

// The used attribute keeps this array although nothing reads it, so its reference to
// gShaderObjectClasses stays in the object file and the linker has to bring in the definition.
[[gnu::used]] static ModuleClassRegistrar* const kMaterialBindingRegistrars[] = { &gShaderObjectClasses };

namespace
{
const char kLitName[] = "Legacy Shaders/Transparent/Diffuse";

ScriptRuntime::String* Text(const char* s) { return ScriptRuntime::NewString(s); }
// Each call builds a new script string, so equal ids for equal names come from the text and not
// from the string object.
int32_t Id(const char* name) { return EngineCall::Shader_PropertyToID(Text(name)); }

// Only the first component of the default value is set from x; the others stay as
// SerializedProperty's own construction leaves them.
SerializedProperty Prop(const char* name, int type, float x)
{
    SerializedProperty p;
    p.m_Name = name;
    p.m_Type = type;
    p.m_DefValue[0] = x;
    return p;
}

// Each test gets a fresh shader under kLitName and builds its materials on it through NewMaterial.
// The record of the last pass set is shared state outside the fixture, so it is saved in SetUp and
// put back in TearDown.
class MaterialBindings : public DeviceBindingTest
{
protected:
    void SetUp() override
    {
        DeviceBindingTest::SetUp();
        InitializeShaderData();
        // The error shader is global, so one that is already set is kept. Tests compare against
        // Shader::GetErrorShader() and not against a pointer of their own for that reason.
        if (!Shader::GetErrorShader())
            Shader::SetErrorShader(MakeShader("Hidden/InternalErrorShader"));
        // A name that an older name is an alias of.
        lit = MakeShader(kLitName);
        Keep(Scripting::GetOrCreateScriptObject(lit).Get());
        saved = GetLastSetPassRecord();
    }
    void TearDown() override
    {
        // GetLastSetPassRecord returns a reference, so this assignment writes the saved value back
        // into the shared record. Without it, the made-up record of the pass test would leak into
        // later tests.
        GetLastSetPassRecord() = saved;
        DeviceBindingTest::TearDown();
    }
    // Two passes and three properties.
    Shader* MakeShader(const char* name)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        SerializedShader& parsed = s->GetRecord().m_ParsedForm;
        parsed.m_Name = name;
        parsed.m_PropInfo.m_Props = { Prop("_Glossiness", kPropFloat, 0.5f), Prop("_Color", kPropColor, 1), Prop("_MainTex", kPropTexture, 0) };
        SerializedSubShader sub;
        for (const char* pass : { "P0", "P1" })
        {
            SerializedPass p;
            p.m_State.m_Name = pass;
            // 0x6 has bits 1 and 2 set, the same two stages that get one sub-program each in the
            // loop below. Change the mask and the stage list together.
            p.m_ProgramMask = 0x6;
            for (int stage : { 1, 2 })
                p.m_Programs[stage].m_SubPrograms.resize(1);
            sub.m_Passes.push_back(p);
        }
        parsed.m_SubShaders.push_back(sub);
        // Console output from Awake is captured and not checked, so that making a shader does not
        // clutter the test log.
        ConsoleCapture quiet;
        // The parsed form is complete before Awake, so anything built from it there sees both
        // passes and all three properties.
        s->Awake(0);
        return s;
    }
    // A script object from NewObject has no native half yet; the create call attaches a native
    // material that uses lit. The orphan in the error shader test shows the state between these
    // two steps.
    ScriptRuntime::Object* NewMaterial()
    {
        ScriptRuntime::Object* m = Keep(ScriptRuntime::NewObject(
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Material")));
        EngineCall::Material_Internal_CreateWithShader(m, Scripting::GetOrCreateScriptObject(lit).Get());
        return m;
    }

    Shader* lit = nullptr;
    LastSetPassRecord saved;
};
} // namespace

TEST_F(MaterialBindings, PropertyNamesHaveOneIdEach)
{
    // A null name is answered with -1 and raises nothing.
    EXPECT_EQ(EngineCall::Shader_PropertyToID(nullptr), -1);
    EXPECT_EQ(Id("_Glossiness"), Id("_Glossiness"));
    // The script call and the native lookup must agree, since native code and scripts address the
    // same properties by these ids.
    EXPECT_EQ(Id("_Glossiness"), FastPropertyName::IdOfName("_Glossiness"));
    EXPECT_NE(Id("_Glossiness"), Id("_Color"));
    // No shader here declares this name: the first call has to hand out an id and the second has
    // to find it again.
    EXPECT_EQ(Id("_A new name"), Id("_A new name"));
}

TEST_F(MaterialBindings, ShadersAreFoundByNameThenAlias)
{
    ScriptRuntime::Object* byName = EngineCall::Shader_Find(Text(kLitName));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Native<Shader>(byName), lit);
    // No shader made here carries this name, so it can only reach lit through the alias. The
    // result is also the same script object, not a second wrapper around the shader.
    EXPECT_EQ(EngineCall::Shader_Find(Text("Alpha/Diffuse")), byName);
    EXPECT_EQ(EngineCall::Shader_Find(Text("No/Such")), nullptr);
    EXPECT_EQ(EngineCall::Shader_Find(nullptr), nullptr);
    // The native shader supplies the expected value, so the test holds whether or not the device
    // supports the shader.
    EXPECT_EQ(EngineCall::Shader_get_isSupported(byName), lit->IsSupported());
    EXPECT_EQ(RaisedBy([&] { EngineCall::Shader_get_isSupported(nullptr); }), "System.NullReferenceException: ");
}

TEST_F(MaterialBindings, PropertiesByIdRoundTrip)
{
    ScriptRuntime::Object* m = NewMaterial();
    // The material was given no name, so it shows that of its shader.
    EXPECT_STREQ(Native<Material>(m)->GetName(), kLitName);
    EXPECT_TRUE(EngineCall::Material_HasProperty(m, Id("_Glossiness")));
    EXPECT_FALSE(EngineCall::Material_HasProperty(m, Id("_Missing")));

    // _Glossiness is declared as a float, so the integer 3 is stored in the float property and
    // reads back as 3.0f.
    EngineCall::Material_SetIntImpl(m, Id("_Glossiness"), 3);
    EXPECT_EQ(EngineCall::Material_GetFloatImpl(m, Id("_Glossiness")), 3.0f);
    EngineCall::Material_SetFloatImpl(m, Id("_Glossiness"), 0.25f);
    EXPECT_EQ(EngineCall::Material_GetFloatImpl(m, Id("_Glossiness")), 0.25f);

    // Colours and vectors share one store.
    VororEngine::Color red{ 1, 0, 0, 1 };
    // The colour channels used here are 0 or 1, which the gamma curves leave unchanged, and only
    // alpha takes a value in between.
    EngineCall::Material_INTERNAL_CALL_SetColorImpl(m, Id("_Color"), &red);
    VororEngine::Vector4 asVector{};
    EngineCall::Material_INTERNAL_CALL_GetVectorImpl(m, Id("_Color"), &asVector);
    EXPECT_TRUE(asVector.x == 1 && asVector.y == 0 && asVector.z == 0 && asVector.w == 1);
    VororEngine::Vector4 blue{ 0, 0, 1, 0.5f };
    EngineCall::Material_INTERNAL_CALL_SetVectorImpl(m, Id("_Color"), &blue);
    VororEngine::Color back{};
    EngineCall::Material_INTERNAL_CALL_GetColorImpl(m, Id("_Color"), &back);
    EXPECT_TRUE(back.r == 0 && back.b == 1 && back.a == 0.5f);

    ScriptRuntime::Object* texture = Keep(ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Texture2D")));
    // The script texture needs its native half before it can be assigned to a material.
    EngineCall::Texture2D_Internal_Create(texture, 4, 4, kTexFormatRGBA32, false, false, nullptr);
    EngineCall::Material_SetTextureImpl(m, Id("_MainTex"), texture);
    EXPECT_EQ(EngineCall::Material_GetTextureImpl(m, Id("_MainTex")), texture);
    EngineCall::Material_SetTextureImpl(m, Id("_MainTex"), nullptr);
    EXPECT_EQ(EngineCall::Material_GetTextureImpl(m, Id("_MainTex")), nullptr);
    // A property the shader does not declare holds its texture in the built sheet.
    EXPECT_EQ(EngineCall::Material_GetTextureImpl(m, Id("_Undeclared")), nullptr);
    EngineCall::Material_SetTextureImpl(m, Id("_Undeclared"), texture);
    EXPECT_EQ(EngineCall::Material_GetTextureImpl(m, Id("_Undeclared")), texture);
    EngineCall::Material_SetTextureImpl(m, Id("_Undeclared"), nullptr);
    EXPECT_EQ(EngineCall::Material_GetTextureImpl(m, Id("_Undeclared")), nullptr);

    VororEngine::Matrix4x4 matrix{};
    // Element 5 is row 1, column 1 whether the matrix is stored by rows or by columns (1 * 4 + 1).
    reinterpret_cast<float*>(&matrix)[5] = 2.0f;
    EngineCall::Material_INTERNAL_CALL_SetMatrixImpl(m, Id("_Transform"), &matrix);
    EXPECT_TRUE(EngineCall::Material_HasProperty(m, Id("_Transform")));
    // Setting a null buffer still creates the entry, so HasProperty turns true although there is
    // no buffer behind it.
    EngineCall::Material_SetBufferImpl(m, Id("_Buffer"), nullptr);
    EXPECT_TRUE(EngineCall::Material_HasProperty(m, Id("_Buffer")));
}

TEST_F(MaterialBindings, OffsetAndScaleSettersKeepTheOtherHalf)
{
    ScriptRuntime::Object* m = NewMaterial();
    const int32_t tex = Id("_MainTex");
    VororEngine::Vector2 scale{ 2, 3 }, offset{ 0.5f, 0.25f };
    EngineCall::Material_INTERNAL_CALL_SetTextureScaleImpl(m, tex, &scale);
    EngineCall::Material_INTERNAL_CALL_SetTextureOffsetImpl(m, tex, &offset);
    VororEngine::Vector4 st{};
    // Both halves share one vector, with the scale in x and y and the offset in z and w: (2, 3)
    // and (0.5, 0.25) give (2, 3, 0.5, 0.25).
    EngineCall::Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(m, tex, &st);
    EXPECT_TRUE(st.x == 2 && st.y == 3 && st.z == 0.5f && st.w == 0.25f) << st.x << " " << st.y << " " << st.z << " " << st.w;

    VororEngine::Vector2 bigger{ 4, 5 };
    // Scale is written a second time, now over a non-default offset, so a setter that reset z and
    // w would show up.
    EngineCall::Material_INTERNAL_CALL_SetTextureScaleImpl(m, tex, &bigger);
    EngineCall::Material_INTERNAL_CALL_GetTextureScaleAndOffsetImpl(m, tex, &st);
    EXPECT_TRUE(st.x == 4 && st.y == 5 && st.z == 0.5f && st.w == 0.25f) << st.x << " " << st.y << " " << st.z << " " << st.w;
}

TEST_F(MaterialBindings, WithoutAShaderTheMaterialShowsTheErrorShader)
{
    ScriptRuntime::Object* m = NewMaterial();
    EXPECT_EQ(Native<Shader>(EngineCall::Material_get_shader(m)), lit);
    EngineCall::Material_set_shader(m, nullptr);
    EXPECT_EQ(Native<Shader>(EngineCall::Material_get_shader(m)), Shader::GetErrorShader());
    EngineCall::Material_set_shader(m, Scripting::GetOrCreateScriptObject(lit).Get());
    EXPECT_EQ(Native<Shader>(EngineCall::Material_get_shader(m)), lit);

    ScriptRuntime::Object* orphan = Keep(ScriptRuntime::NewObject(
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Material")));
    // The create call raises before it attaches anything, so the script object stays without a
    // native material and later calls on it raise too.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Material_Internal_CreateWithShader(orphan, nullptr); }), "System.NullReferenceException: ");
    EXPECT_EQ(Native<Material>(orphan), nullptr);
    EXPECT_EQ(RaisedBy([&] { EngineCall::Material_get_passCount(orphan); }), "System.NullReferenceException: ");
}

TEST_F(MaterialBindings, PassOutsideTheShaderIsRefusedAndKeepsTheEarlierPassState)
{
    ScriptRuntime::Object* m = NewMaterial();
    // The refusal message quotes the material's name, which would otherwise be the shader's.
    Native<Material>(m)->SetName("Mat");
    const int32_t count = EngineCall::Material_get_passCount(m);
    EXPECT_EQ(count, 2);

    // This stands for an earlier successful pass of lit whose result was 5. Both refused calls
    // must leave it alone.
    GetLastSetPassRecord() = LastSetPassRecord{ lit->GetInstanceID(), 5 };
    // With two passes the valid range is 0 to 1, so -1 and 2 are the nearest values outside it on
    // either side.
    for (int32_t pass : { -1, count })
    {
        ConsoleCapture capture;
        EXPECT_FALSE(EngineCall::Material_SetPass(m, pass));
        EXPECT_EQ(capture.Count("Trying to access pass " + std::to_string(pass) + ", but material 'Mat' subshader (0) has only 2 valid passes."), 1u);
    }
    EXPECT_EQ(GetLastSetPassRecord().shaderInstanceID, lit->GetInstanceID());
    EXPECT_EQ(GetLastSetPassRecord().result, 5);

    // GL.Begin hands the device the channels of the earlier pass.
    struct BeginRecorder : TextureRecordingDevice
    {
        std::vector<int> channels;
        void ImmediateBegin(int mode, int channelMask) override
        {
            // The mask is noted and the call is then passed on, so the recording device behaves as
            // usual.
            channels.push_back(channelMask);
            TextureRecordingDevice::ImmediateBegin(mode, channelMask);
        }
    } device;
    SetGfxDevice(&device);
    EngineCall::GL_BeginInternal(4);
    EngineCall::GL_End();
    // The local device is taken out before the ASSERT below, which leaves the test on failure;
    // otherwise the global device pointer would outlive the object it points to.
    SetGfxDevice(&m_Device);
    ASSERT_EQ(device.channels.size(), 1u);
    EXPECT_EQ(device.channels[0], 5);
}
