/*
 * Tests materials on top of shaders built in memory: defaults and saved values, copying of shared
 * state, hashes, instances for renderers, fallback to the error shader, and the stored form. The
 * object model and the error shader are set up once per process, while the shader called lit is
 * made anew for each test. The fixture owns what its helpers make and destroys it in TearDown,
 * except for the error shader, which has to outlive the single test.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/DamagedBytes.h"
#include "tests/Runtime/Shaders/Objects/ShaderFixtures.h"

using shader_fixtures::PassWithPrograms;
using shader_fixtures::Prop;

namespace
{
// Makes no call; mentioning gShaderObjectClasses is enough to have its definition linked in.
void RegisterClasses()
{
    (void)&gShaderObjectClasses;
}

int32_t Id(const char* name)
{
    return FastPropertyName::IdOfName(name);
}

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test, but these steps may run only once per process, hence the
        // static flag.
        static bool started = false;
        if (!started)
        {
            RunStaticInitializers();
            InitializeShaderData();
            StartObjectModel(nullptr, &RegisterClasses);
            started = true;
        }
        // Passed with keep set, so TearDown does not destroy a shader that Shader still points to.
        // Its magenta differs from lit's white, which lets tests tell the two apart.
        if (!Shader::GetErrorShader())
        {
            Shader* error = MakeShader("Hidden/InternalErrorShader", { Prop("_Color", kPropColor, 1, 0, 1, 1) }, true, true);
            Shader::SetErrorShader(error);
        }
        // _Cull is an ordinary float here, but MakeShader ties the culling state of pass 0 to it.
        lit = MakeShader("Test/Lit", { Prop("_Color", kPropColor, 1, 1, 1, 1), Prop("_Glossiness", kPropFloat, 0.5f),
                                         Prop("_Cull", kPropFloat, 2), Prop("_MainTex", kPropTexture, 0) }, true);
    }
    void TearDown() override
    {
        for (Object* o : made)
            Object::DestroySingle(o);
        made.clear();
    }

    // Fills the parsed form completely before Awake, which works from it. There is one subshader
    // with two passes, so the valid pass indices are 0 and 1. Unless keep is set, the fixture
    // destroys the shader after the test.
    Shader* MakeShader(const char* name, std::vector<SerializedProperty> props, bool supported, bool keep = false)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        SerializedShader& parsed = s->GetRecord().m_ParsedForm;
        parsed.m_Name = name;
        parsed.m_PropInfo.m_Props = std::move(props);
        SerializedSubShader sub;
        sub.m_Passes.push_back(PassWithPrograms("P0", supported));
        sub.m_Passes.push_back(PassWithPrograms("P1", supported));
        sub.m_Passes[0].m_State.culling.name = Id("_Cull");
        parsed.m_SubShaders.push_back(sub);
        s->Awake(0);
        if (!keep)
            made.push_back(s);
        return s;
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        return m;
    }
    // A material with no shader that has not been awakened, as a target for reading. The caller
    // has to run Awake after the read.
    Material* Blank()
    {
        Material* m = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
        made.push_back(m);
        return m;
    }

    Shader* lit = nullptr;
    std::vector<Object*> made;
};

dynamic_array<uint8_t> Write(Object& o)
{
    dynamic_array<uint8_t> bytes;
    SerializeObjectToBytes(o, bytes, 0);
    return bytes;
}

enum ReadKind { kPlain, kSwapped, kChecked };
// Reads the bytes with one of three readers. The tree is used only by kChecked, so the other kinds
// would accept null. The plain and swapped readers are opened on a cache local to this function,
// so they are closed before it goes away.
void ReadInto(Object& into, const dynamic_array<uint8_t>& bytes, ReadKind kind, const TypeTree* tree)
{
    MemoryCacheReader cache(bytes);
    if (kind == kChecked)
    {
        TypeTreeReader reader(tree->Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        return;
    }
    if (kind == kPlain)
    {
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferRead(reader);
        reader.GetCachedReader().Close();
        return;
    }
    // Write stores native byte order, so this reader sees each multi-byte number reversed: a
    // length of 6 becomes 0x06000000.
    SwappedBinaryStreamReader reader(0x200, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferReadSwapped(reader);
    reader.GetCachedReader().Close();
}
} // namespace

TEST_F(MaterialTest, BuildsFromShaderDefaultsAndSavedValuesWin)
{
    Material* m = MakeMaterial(lit);
    EXPECT_FLOAT_EQ(m->GetFloat(Id("_Glossiness")), 0.5f);
    EXPECT_TRUE(m->HasProperty(Id("_MainTex")));
    m->SetFloat(Id("_Glossiness"), 0.25f);
    m->SetFloat(Id("_NotDeclared"), 3);
    EXPECT_FLOAT_EQ(m->GetFloat(Id("_NotDeclared")), 3);
    // The rebuild starts from the properties the shader declares and lays saved values over them.
    // That keeps 0.25 for _Glossiness and drops _NotDeclared, which was usable only until now.
    m->BuildProperties();
    EXPECT_FLOAT_EQ(m->GetFloat(Id("_Glossiness")), 0.25f);
    EXPECT_FALSE(m->HasProperty(Id("_NotDeclared")));
    float st[4];
    // An unknown texture gives scale 1, 1 and offset 0, 0, so the array is filled even though
    // nothing was found.
    m->GetTextureScaleAndOffset(Id("_Unknown"), st);
    EXPECT_EQ(std::vector<float>(st, st + 4), std::vector<float>({ 1, 1, 0, 0 }));
}

TEST_F(MaterialTest, SavedValuesSurviveAShaderWithoutThem)
{
    Material* m = MakeMaterial(lit);
    m->SetFloat(Id("_Glossiness"), 0.75f);
    m->SetCustomRenderQueue(3100);
    Shader* plain = MakeShader("Test/Plain", { Prop("_Color", kPropColor, 0, 0, 0, 1) }, true);
    // Changing the shader hides values it does not declare but keeps them saved, so they return
    // with the old shader. The custom queue is not kept: it goes back to -1.
    m->SetShader(plain);
    EXPECT_FALSE(m->HasProperty(Id("_Glossiness")));
    EXPECT_EQ(m->GetCustomRenderQueue(), -1);
    m->SetShader(lit);
    EXPECT_FLOAT_EQ(m->GetFloat(Id("_Glossiness")), 0.75f);
}

TEST_F(MaterialTest, ChangesCopyOnlyWhenTheStateIsShared)
{
    Material* m = MakeMaterial(lit);
    const SharedMaterialData* before = m->PeekSharedMaterialData();
    m->SetFloat(Id("_Glossiness"), 0.1f);
    EXPECT_EQ(m->PeekSharedMaterialData(), before); // nobody else holds it: no copy

    // This adds a second holder, as a frame being drawn would. The next change therefore has to go
    // to a copy, and the test must give its hold back with Release.
    SharedMaterialData* held = m->AcquireSharedMaterialData();
    const float red[4] = { 1, 0, 0, 1 };
    m->SetColor(Id("_Color"), red);
    EXPECT_NE(m->PeekSharedMaterialData(), held);
    float seen[4];
    held->sheet.GetVector(held->sheet.FindPropertyIndex(Id("_Color"), kSheetVector), seen);
    EXPECT_FLOAT_EQ(seen[1], 1); // the frame in flight still sees the shader's white, not the error shader's magenta
    held->Release();
}

TEST_F(MaterialTest, RenderStatePropertiesMakeTheStateKey)
{
    Material* a = MakeMaterial(lit);
    Material* b = MakeMaterial(lit);
    SharedMaterialData* first = a->AcquireSharedMaterialData();
    SharedMaterialData* second = b->AcquireSharedMaterialData();
    EXPECT_EQ(first->stateKey, second->stateKey);
    first->Release();
    second->Release();
    // Pass 0 takes its culling from _Cull, so changing it from 2 to 0 changes the state itself and
    // not only a shader value.
    b->SetFloat(Id("_Cull"), 0);
    // Both are acquired again because the first pair was released, and the change may have given b
    // other state.
    SharedMaterialData* sa = a->AcquireSharedMaterialData();
    SharedMaterialData* sb = b->AcquireSharedMaterialData();
    EXPECT_NE(sa->stateKey, sb->stateKey);
    sa->Release();
    sb->Release();
}

TEST_F(MaterialTest, EqualMaterialsHashEqual)
{
    Material* a = MakeMaterial(lit);
    Material* b = MakeMaterial(lit);
    a->EnableKeyword("FOG_LINEAR");
    b->EnableKeyword("FOG_LINEAR");
    EXPECT_EQ(a->ComputeHash(), b->ComputeHash());
    b->SetFloat(Id("_Glossiness"), 0.9f);
    EXPECT_NE(a->ComputeHash(), b->ComputeHash());
    // The two hashes match again once the values do, so the hash depends on the current content
    // and not on how it was reached.
    a->SetFloat(Id("_Glossiness"), 0.9f);
    EXPECT_EQ(a->ComputeHash(), b->ComputeHash());
    a->DisableKeyword("FOG_LINEAR");
    EXPECT_NE(a->ComputeHash(), b->ComputeHash());
    EXPECT_EQ(a->GetShaderKeywords(), "");
    EXPECT_EQ(b->GetShaderKeywords(), "FOG_LINEAR");
}

TEST_F(MaterialTest, OneInstancePerRenderer)
{
    Material* shared = MakeMaterial(lit);
    shared->SetName("Rock");
    shared->SetFloat(Id("_Glossiness"), 0.3f);
    Material* first = Material::InstantiateForRenderer(shared, 1001);
    made.push_back(first);
    EXPECT_STREQ(first->GetName(), "Rock (Instance)");
    // An instance already made for renderer 1001 is returned as it is. It is not added to made a
    // second time, as that would destroy it twice.
    EXPECT_EQ(Material::InstantiateForRenderer(first, 1001), first);
    // Another renderer gets its own copy even when the source is itself an instance, so the suffix
    // is added once more.
    Material* other = Material::InstantiateForRenderer(first, 1002);
    made.push_back(other);
    EXPECT_NE(other, first);
    EXPECT_STREQ(other->GetName(), "Rock (Instance) (Instance)");
    EXPECT_FLOAT_EQ(first->GetFloat(Id("_Glossiness")), 0.3f);
    first->SetFloat(Id("_Glossiness"), 0.6f);
    EXPECT_FLOAT_EQ(shared->GetFloat(Id("_Glossiness")), 0.3f);
}

TEST_F(MaterialTest, SetPassOutsideThePassesIsRefused)
{
    Material* m = MakeMaterial(lit);
    m->SetName("Mat");
    // The shader has passes 0 and 1, so these are the nearest indices on either side of the range.
    for (int index : { -1, 2 })
    {
        ConsoleCapture console;
        EXPECT_FALSE(m->ScriptSetPass(index));
        EXPECT_EQ(console.Count(std::string("Trying to access pass ") + std::to_string(index) +
                      ", but material 'Mat' subshader (0) has only 2 valid passes."),
            1u);
    }
}

TEST_F(MaterialTest, UnsupportedShaderUsesTheErrorShadersForm)
{
    // The capture starts before MakeShader, since the messages are written while the shader is
    // made.
    ConsoleCapture console;
    Shader* broken = MakeShader("Test/Broken", {}, false);
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(broken->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    // The error shader counts as unsupported although its passes are built with supported
    // programs.
    EXPECT_FALSE(Shader::GetErrorShader()->IsSupported());
    EXPECT_EQ(console.Count("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"), 1u);
    EXPECT_EQ(console.Count("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n"), 1u);
    EXPECT_TRUE(lit->IsSupported());
}

TEST_F(MaterialTest, StoredFormRoundTripsInEveryReader)
{
    Material* m = MakeMaterial(lit);
    m->SetName("Stored");
    m->SetFloat(Id("_Glossiness"), 0.125f);
    const float c[4] = { 0.5f, 0.25f, 1, 1 };
    m->SetColor(Id("_Color"), c);
    m->SetOverrideTag(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
    m->EnableKeyword("_EMISSION");
    // Written straight into the saved properties, bypassing SetFloat, and in the reverse of their
    // name order, so the order in the bytes comes from the writer.
    m->GetSavedProperties().floats[Id("_Zeta")] = 7;
    m->GetSavedProperties().floats[Id("_Alpha")] = 8;
    const dynamic_array<uint8_t> bytes = Write(*m);
    TypeTree tree;
    BuildObjectTypeTree(*m, tree, 0);
    for (ReadKind kind : { kPlain, kChecked })
    {
        Material* back = Blank();
        ReadInto(*back, bytes, kind, &tree);
        // The read only fills the stored fields; Awake comes before the comparisons, which look at
        // the state built from them.
        back->Awake(0);
        EXPECT_STREQ(back->GetName(), "Stored");
        EXPECT_EQ(back->ComputeHash(), m->ComputeHash()) << kind;
        EXPECT_FLOAT_EQ(back->GetFloat(Id("_Glossiness")), 0.125f);
        EXPECT_EQ(back->PeekSharedMaterialData()->tagOverrides.at(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
        EXPECT_EQ(back->GetShaderKeywords(), "_EMISSION");
        // Writing the copy again must give the same length, so nothing was lost or added on the
        // way.
        EXPECT_EQ(Write(*back).size(), bytes.size());
    }
    // Names are written in byte order: "_Alpha" before "_Zeta" whatever their ids.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_LT(text.find("_Alpha"), text.find("_Zeta"));
}

TEST_F(MaterialTest, EmptyMaterialLayout)
{
    // With no name, shader, keywords or properties each variable part shrinks to its count, which
    // leaves 52 bytes. A field added to the stored form changes this number.
    Material* m = Blank();
    const dynamic_array<uint8_t> bytes = Write(*m);
    // name (4), shader reference (12), keywords (4), flags (4), two bools and
    // padding (4), queue (4), five empty counts (20).
    EXPECT_EQ(bytes.size(), 4u + 12u + 4u + 4u + 4u + 4u + 20u);
}

TEST_F(MaterialTest, DamagedStoredMaterialsAreReadWithoutHarm)
{
    Material* m = MakeMaterial(lit);
    m->SetName("Fuzzed");
    m->SetOverrideTag(GetShaderTagID("Queue"), GetShaderTagID("Transparent"));
    m->EnableKeyword("_NORMALMAP");
    const dynamic_array<uint8_t> bytes = Write(*m);
    TypeTree tree;
    BuildObjectTypeTree(*m, tree, 0);
    // One target takes all the reads, so each damaged copy lands on whatever the previous one left
    // behind.
    Material* target = Blank();
    int run = 0;
    // No values are checked: the test passes if reading, awakening, hashing and writing get
    // through each copy. The remainder of the run number cycles through the plain, swapped and
    // checked readers.
    testsupport::ForEachDamagedCopy(bytes, "VR_MATERIAL_FUZZ_RUNS", 300, 35, [&](const dynamic_array<uint8_t>& damaged) {
        ReadInto(*target, damaged, ReadKind(run++ % 3), &tree);
        target->Awake(0);
        (void)target->ComputeHash();
        (void)Write(*target);
    });
}

TEST_F(MaterialTest, ArraysKeepTheirFirstSizeAndCopyWhenShared)
{
    Material* m = MakeMaterial(lit);
    // Sixteen vectors of four floats; the length passed below counts vectors, not floats.
    std::vector<float> zeros(16 * 4, 0.0f);
    m->SetVectorArray(Id("_Centers"), zeros.data(), 16);
    SharedMaterialData* held = m->AcquireSharedMaterialData();
    std::vector<float> longer(17 * 4, 2.0f);
    // The state is held at this point, so the new values go to a copy. Of the 68 floats given, 64
    // are kept.
    m->SetVectorArray(Id("_Centers"), longer.data(), 17); // cut to the 16 it began with
    int count = 0;
    const float* values = m->GetArray(Id("_Centers"), kSheetVector, count);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(count, 16);
    // The last float of the sixteenth vector, index 63, shows that the whole array was replaced
    // and not only its start.
    EXPECT_FLOAT_EQ(values[16 * 4 - 1], 2.0f);
    int heldCount = 0;
    const int heldIndex = held->sheet.FindPropertyIndex(Id("_Centers"), kSheetVector);
    // The index is used on the held sheet next, so a missing property has to end the test here.
    ASSERT_GE(heldIndex, 0);
    heldCount = held->sheet.GetArraySize(heldIndex);
    EXPECT_EQ(heldCount, 16);
    EXPECT_FLOAT_EQ(held->sheet.GetStoredValue(heldIndex)[0], 0.0f); // the frame in flight keeps its zeros
    held->Release();

    const float ids[3] = { 0, 1, 2 };
    m->SetFloatArray(Id("_Ids"), ids, 3);
    EXPECT_FLOAT_EQ(m->GetArray(Id("_Ids"), kSheetFloat, count)[2], 2.0f);
    EXPECT_EQ(count, 3);
    m->SetFloatArray(Id("_Empty"), ids, 0); // nothing to set: no property
    // count still holds 3 from the array before, so the 0 below shows that a failed lookup resets
    // it.
    EXPECT_EQ(m->GetArray(Id("_Empty"), kSheetFloat, count), nullptr);
    EXPECT_EQ(count, 0);
}
