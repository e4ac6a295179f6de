/*
 * Packs shader descriptions in process through PackShader and by running the packer program, then
 * checks the records, messages and exit status. The unlit shader meets one set of expectations,
 * ExpectUnlitReflection, on two paths: fresh from PackShader, and read from the serialized file
 * the build packed. Further tests cover stencil and grab pass lines and inputs that have to be
 * refused: broken sources, hostile files and too many keywords. The fixture starts the shader data
 * before the first test and cleans it up after the last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Player.h"
#include "tools/shader-pack/ShaderPack.h"

namespace
{
const std::string kBuiltin = std::string(VR_SOURCE_DIR) + "/Runtime/Shaders/BuiltinShaders/";

// gtest runs these two once for the suite, not around each test, so shader state set by one test
// is still there for the next. A test that changes a process-wide setting has to put it back
// itself.
class ShaderPack : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitializeShaderData(); }
    static void TearDownTestSuite() { CleanupShaderData(); }
};

// Gives the first element of that name, or null when there is none, so callers can test for
// absence as well as presence. The pointer leads into the list itself and holds only while the
// list lives and is not resized.
template<class List>
const auto* Find(const List& list, const char* name)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.m_Name == name; });
    return it == list.end() ? nullptr : &*it;
}

// What the unlit description and its sources declare, stage by stage.
void ExpectUnlitReflection(const SerializedPass& pass)
{
    // Each stage is expected to hold two variants in a fixed order: index 0 without keywords,
    // index 1 with FOG_LINEAR.
    const ShaderKeywordSet none;
    ShaderKeywordSet fog;
    fog.Enable(ShaderKeywordRegistry::GetIndex("FOG_LINEAR"));
    const auto& vertex = pass.m_Programs[1].m_SubPrograms;
    const auto& fragment = pass.m_Programs[2].m_SubPrograms;
    // The loop below indexes both lists up to 1, so the sizes are asserted first. An ASSERT in a
    // helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(vertex.size(), 2u);
    ASSERT_EQ(fragment.size(), 2u);
    // 6 is (1 << 1) | (1 << 2), the bits of the two program slots read above.
    EXPECT_EQ(pass.m_ProgramMask, 6u);
    for (int v = 0; v < 2; ++v)
    {
        const SerializedSubProgram& vs = vertex[v];
        const SerializedSubProgram& fs = fragment[v];
        EXPECT_EQ(vs.m_KeywordSet, v ? fog : none);
        EXPECT_EQ(fs.m_KeywordSet, v ? fog : none);
        EXPECT_EQ(vs.m_GpuProgramType, kGpuProgramGLES3);
        EXPECT_EQ(vs.m_MatrixParams.size(), 2u);
        for (const char* m : { "voror_MatrixVP", "voror_ObjectToWorld" })
        {
            const MatrixParameter* p = Find(vs.m_MatrixParams, m);
            ASSERT_TRUE(p) << m;
            EXPECT_EQ(p->m_RowCount, 4);
        }
        ASSERT_TRUE(Find(vs.m_VectorParams, "_MainTex_ST"));
        EXPECT_EQ(Find(vs.m_VectorParams, "_MainTex_ST")->m_Dim, 4);
        // Fog parameters belong to the fog variant alone: v 0 has just _MainTex_ST, v 1 has
        // voror_FogParams as well, which gives the counts 1 and 2 below.
        EXPECT_EQ(Find(vs.m_VectorParams, "voror_FogParams") != nullptr, v == 1);
        EXPECT_EQ(vs.m_VectorParams.size(), v ? 2u : 1u);
        // Position and the first texture coordinate feed attribute slots.
        ASSERT_EQ(vs.m_Channels.m_Channels.size(), 2u);
        // The map has one bit for each source channel used: channels 0 and 3 give 1 + 8 = 9.
        EXPECT_EQ(vs.m_Channels.m_SourceMap, (1 << 0) | (1 << 3));
        // Source 0 has to go to target 12 and source 3 to target 15.
        for (const ShaderBindChannel& c : vs.m_Channels.m_Channels)
            EXPECT_EQ(c.target, 12 + c.source);

        ASSERT_EQ(fs.m_TextureParams.size(), 1u);
        EXPECT_STREQ(fs.m_TextureParams[0].m_Name.c_str(), "_MainTex");
        EXPECT_EQ(fs.m_TextureParams[0].m_Dim, 2);
        ASSERT_TRUE(Find(fs.m_VectorParams, "_Color"));
        EXPECT_EQ(Find(fs.m_VectorParams, "voror_FogColor") != nullptr, v == 1);
        // Channels describe vertex inputs, so the fragment program has none.
        EXPECT_TRUE(fs.m_Channels.m_Channels.empty());
    }
}

TEST_F(ShaderPack, UnlitReflectionMatchesItsDescription)
{
    ShaderRecord record;
    std::string error;
    ASSERT_TRUE(PackShader(kBuiltin + "Unlit-Texture.shader.txt", ShaderPackOptions(), record, error)) << error;
    const SerializedShader& s = record.m_ParsedForm;
    EXPECT_STREQ(s.m_Name.c_str(), "Unlit/Texture");
    ASSERT_EQ(s.m_PropInfo.m_Props.size(), 2u);
    EXPECT_EQ(s.m_PropInfo.m_Props[0].m_Type, kPropColor);
    EXPECT_EQ(s.m_PropInfo.m_Props[1].m_Type, kPropTexture);
    EXPECT_STREQ(s.m_PropInfo.m_Props[1].m_DefTexture.m_DefaultName.c_str(), "white");
    EXPECT_EQ(s.m_PropInfo.m_Props[1].m_DefTexture.m_TexDim, 2);
    ASSERT_EQ(s.m_SubShaders.size(), 1u);
    EXPECT_EQ(s.m_SubShaders[0].m_LOD, 100);
    // at() throws when the tag is absent, and gtest reports that as a failure of this test.
    EXPECT_EQ(s.m_SubShaders[0].m_Tags.tags.at(kTagRenderType), GetShaderTagID("Opaque"));
    ASSERT_EQ(s.m_SubShaders[0].m_Passes.size(), 1u);
    const SerializedPass& pass = s.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(pass.m_State.m_Tags.tags.at(kTagLightMode), GetPassTypeTag(kPassAlways));
    // These states are stored as floats; small whole numbers are exact in a float, so plain
    // equality is enough.
    EXPECT_EQ(pass.m_State.culling.val, 2.0f);
    EXPECT_EQ(pass.m_State.zTest.val, 4.0f);
    EXPECT_EQ(pass.m_State.zWrite.val, 1.0f);
    ExpectUnlitReflection(pass);

    // Each program's blob entry rebuilds the same reflection.
    for (int stage : { 1, 2 })
        for (const SerializedSubProgram& sp : pass.m_Programs[stage].m_SubPrograms)
        {
            const uint8_t *b, *e;
            // m_BlobIndex ties the subprogram to its entry in the blob; b and e come back as the
            // bounds of that entry's bytes.
            ASSERT_TRUE(GetShaderBlobEntry(record.m_ProgramBlob, sp.m_BlobIndex, b, e));
            // The unique_ptr owns the rebuilt subprogram, so it is freed even when an ASSERT
            // returns early.
            std::unique_ptr<SerializedSubProgram> back(ReadSubProgramFromBlobEntry(b, e));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->m_KeywordSet, sp.m_KeywordSet);
            EXPECT_EQ(back->m_ProgramCode, sp.m_ProgramCode);
            // Keywords, code and source map are compared in full, the parameter lists by their
            // counts only.
            EXPECT_EQ(back->m_VectorParams.size(), sp.m_VectorParams.size());
            EXPECT_EQ(back->m_MatrixParams.size(), sp.m_MatrixParams.size());
            EXPECT_EQ(back->m_TextureParams.size(), sp.m_TextureParams.size());
            EXPECT_EQ(back->m_Channels.m_SourceMap, sp.m_Channels.m_SourceMap);
        }
}

TEST_F(ShaderPack, TheBuildsPackedShaderReadsBackWithItsPrograms)
{
    // Reads the build's own output, so the shader data has to be built before this test can pass.
    const std::vector<uint8_t> data = testsupport::readFile(std::string(VR_BINARY_DIR) + "/data/shaders/Unlit-Texture.shader");
    ASSERT_FALSE(data.empty());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data.data(), data.data() + data.size());
    SerializedFile* file = new SerializedFile();
    ASSERT_EQ(file->InitializeRead(new MemoryCacheReader(bytes), 0), SerializedFile::kReady);
    EXPECT_EQ(file->GetClassID(1), kShaderClassID);
    // Set around ReadObject alone and put back to -1 straight after, because the setting is not
    // part of the record and would outlast this test.
    SetShaderBlobRendererOverride(11); // OpenGL ES 3
    ShaderRecord record;
    ValueReadTarget<ShaderRecord> target(record);
    file->ReadObject(1, target, true, nullptr, nullptr);
    SetShaderBlobRendererOverride(-1);
    file->Release();
    EXPECT_TRUE(record.m_ShaderIsBaked);
    // Two stages with two variants each make 4 entries.
    EXPECT_EQ(GetShaderBlobEntryCount(record.m_ProgramBlob), 4u);
    ASSERT_EQ(record.m_ParsedForm.m_SubShaders.size(), 1u);
    ExpectUnlitReflection(record.m_ParsedForm.m_SubShaders[0].m_Passes[0]);
}

TEST_F(ShaderPack, BrokenSourceFailsWithGlslangsMessage)
{
    testsupport::TempFolder folder("shader-pack");
    // The fragment source is wrong only where FOG_LINEAR is defined. The plain variant compiles,
    // so the message has to name the variant that failed as well as the file.
    testsupport::writeText(folder.path("broken.shader.txt"),
        "shader Broken\nsubshader\n  pass\n    variant\n    variant FOG_LINEAR\n    vertex ok.vert\n    fragment broken.frag\n");
    testsupport::writeText(folder.path("ok.vert"), "#version 300 es\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n");
    testsupport::writeText(folder.path("broken.frag"),
        "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() {\n#ifdef FOG_LINEAR\n  c = undefinedThing;\n#else\n  c = vec4(1.0);\n#endif\n}\n");
    const testsupport::RunResult r = testsupport::runProgram(VR_SHADER_PACK, { folder.path("broken.shader.txt"), folder.path("out.shader") });
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    EXPECT_NE(r.output.find("broken.frag (variant FOG_LINEAR)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("'undefinedThing' : undeclared identifier"), std::string::npos) << r.output;
    // A failed run has to leave no packed bytes at the output path.
    EXPECT_TRUE(testsupport::readFile(folder.path("out.shader")).empty());

    // A vertex input that names no channel is refused too.
    testsupport::writeText(folder.path("ok.frag"), "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    testsupport::writeText(folder.path("input.shader.txt"), "shader In\nsubshader\n  pass\n    vertex odd.vert\n    fragment ok.frag\n");
    // This source is valid GLSL, so the refusal comes from the packer's own check of input names;
    // in_POSITION0 above is a name it accepts.
    testsupport::writeText(folder.path("odd.vert"), "#version 300 es\nin highp vec4 somewhere;\nvoid main() { gl_Position = somewhere; }\n");
    const testsupport::RunResult r2 = testsupport::runProgram(VR_SHADER_PACK, { folder.path("input.shader.txt"), folder.path("out.shader") });
    EXPECT_EQ(r2.exitCode, 1) << r2.describe();
    EXPECT_NE(r2.output.find("vertex input somewhere names no vertex channel"), std::string::npos) << r2.output;
}
// A description or a stage's source that is no regular file within 4 MiB
// is refused in one line naming it and why, status 1, never waited on or
// read without end; damaged bytes end in a refusal too (the packer's or
// glslang's), never a crash.
TEST_F(ShaderPack, HostileDescriptionsAndSourcesAreRefused)
{
    testsupport::TempFolder folder("shader-pack-hostile");
    const std::string description = testsupport::readText(kBuiltin + "Unlit-Texture.shader.txt");
    const std::string vertex = testsupport::readText(kBuiltin + "Unlit-Texture.vert");
    ASSERT_FALSE(description.empty());
    ASSERT_FALSE(vertex.empty());
    // Stage sources are named relative to the description, so the fragment source has to stand
    // beside the rewritten descriptions. Their vertex source is given by its full path instead.
    testsupport::writeText(folder.path("Unlit-Texture.frag"), testsupport::readText(kBuiltin + "Unlit-Texture.frag"));
    // (4 << 20) + 1 is 4194305 bytes, one more than the 4 MiB accepted.
    const auto descriptions = testsupport::HostileFiles(folder, description, (4 << 20) + 1);
    testsupport::TempFolder sourceFolder("shader-pack-hostile-source");
    // A folder of its own keeps the hostile sources from sharing paths with the hostile
    // descriptions, which the same helper makes.
    const auto sources = testsupport::HostileFiles(sourceFolder, vertex, (4 << 20) + 1);
    // The pairs hold pointers because the elements of an initializer list are copied into the
    // loop; this way the file lists are not.
    for (const auto& [files, asSource] : { std::pair{ &descriptions, false }, std::pair{ &sources, true } })
        for (const testsupport::HostileFile& file : *files)
        {
            std::string described = file.path;
            if (asSource)
            {
                // The built-in description with its vertex source replaced.
                std::string text = description;
                // replace() throws if find() comes back with npos, so the built-in description has
                // to keep naming its vertex source exactly so.
                text.replace(text.find("Unlit-Texture.vert"), std::string("Unlit-Texture.vert").size(), file.path);
                described = folder.path("with-source.shader.txt");
                testsupport::writeText(described, text);
            }
            const std::string context = std::string(asSource ? "source " : "description ") + file.what;
            const testsupport::RunResult r = testsupport::runProgram(VR_SHADER_PACK, { described, folder.path("out.shader") });
            EXPECT_EQ(r.exitCode, 1) << context << "\n" << r.describe();
            // A case without a fixed reason is held to the exit status alone, as its message may
            // be the packer's or glslang's.
            if (file.reason.empty())
                continue;
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(r.output.rfind("shader-pack: ", 0), 0u) << context << "\n" << r.output;
            EXPECT_NE(r.output.find("cannot read " + file.path + ": " + file.reason), std::string::npos) << context << "\n" << r.output;
            // The first line break has to be the last character, which leaves room for exactly one
            // line.
            EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << context << ": one line\n" << r.output;
        }
}

// More keywords than the registry holds are refused before glslang runs for
// any variant: the glslang named here does not exist, so a compiled variant
// would fail with another text.
TEST_F(ShaderPack, KeywordLimitIsCheckedBeforeAnyVariantCompiles)
{
    testsupport::TempFolder folder("shader-pack-many");
    std::string description = "shader Many\nsubshader\n  pass\n    vertex ok.vert\n    fragment ok.frag\n";
    // 300 has to stay above the room left beside the built-in keywords. If the registry grows past
    // that, no name is over the limit and the expected message does not appear.
    for (int i = 0; i < 300; ++i)
        description += "    variant K" + std::to_string(i) + "\n";
    testsupport::writeText(folder.path("many.shader.txt"), description);
    const testsupport::RunResult r = testsupport::runProgram(VR_SHADER_PACK,
        { folder.path("many.shader.txt"), folder.path("out.shader"), "--glslang", folder.path("no-such-glslang") });
    EXPECT_EQ(r.exitCode, 1) << r.describe();
    // The built-in keywords take the first indices; the first name past the
    // limit is refused on its own line (variants start on line 6).
    const int first = kMaxShaderKeywords - kBuiltinShaderKeywordCount;
    EXPECT_NE(r.output.find("many.shader.txt:" + std::to_string(6 + first) + ": too many shader keywords at K" + std::to_string(first)),
        std::string::npos)
        << r.output;
    // Compile errors name their variant in this form, so its absence shows that no variant's
    // failure was reported.
    EXPECT_EQ(r.output.find("(variant"), std::string::npos) << r.output;
    EXPECT_TRUE(testsupport::readFile(folder.path("out.shader")).empty());
}

// Stencil state: the UI shader takes every value from material properties; a
// stencil line without masks reads and writes the whole byte.
TEST_F(ShaderPack, StencilLinesTakeMasksOrTheWholeByte)
{
    ShaderRecord ui;
    std::string error;
    ASSERT_TRUE(PackShader(kBuiltin + "UI-Default.shader.txt", ShaderPackOptions(), ui, error)) << error;
    const SerializedShaderState& s = ui.m_ParsedForm.m_SubShaders.at(0).m_Passes.at(0).m_State;
    // Pairs each state value with the material property it has to come from.
    const std::pair<const SerializedShaderFloatValue*, const char*> named[] = { { &s.stencilRef, "_Stencil" },
        { &s.stencilOp.comp, "_StencilComp" }, { &s.stencilOp.pass, "_StencilOp" }, { &s.stencilReadMask, "_StencilReadMask" },
        { &s.stencilWriteMask, "_StencilWriteMask" }, { &s.rtBlend[0].colMask, "_ColorMask" } };
    for (const auto& [value, name] : named)
    {
        // The state keeps the property's name as an ID, so the text is turned into its ID before
        // comparing. The check below also requires the shader to declare that property, or the
        // state would refer to one the shader does not offer.
        EXPECT_EQ(value->name, FastPropertyName::IdOfName(name)) << name;
        EXPECT_TRUE(Find(ui.m_ParsedForm.m_PropInfo.m_Props, name)) << name;
    }

    ShaderRecord write;
    ASSERT_TRUE(PackShader(kBuiltin + "Internal-StencilWrite.shader.txt", ShaderPackOptions(), write, error)) << error;
    const SerializedShaderState& w = write.m_ParsedForm.m_SubShaders.at(0).m_Passes.at(0).m_State;
    EXPECT_EQ(w.stencilRef.val, 1.0f);
    EXPECT_EQ(w.stencilReadMask.val, 255.0f);
    EXPECT_EQ(w.stencilWriteMask.val, 255.0f);
    // A name of -1 marks a value taken from val and not from a property, so the 255 above is a
    // constant.
    EXPECT_EQ(w.stencilWriteMask.name, -1);
}

} // namespace

// A grab pass is a pass without programs that names its texture (none for
// the default one) and keeps the tags given it; any other pass line is refused.
TEST_F(ShaderPack, GrabPassesNameTheirTextureAndTakeOnlyTags)
{
    testsupport::TempFolder folder("shader-pack-grab");
    struct Case
    {
        const char* line;
        const char* texture;
    };
    // The same tag line follows both forms, with and without a texture name, so tags are shown to
    // be accepted either way.
    for (const Case& c : { Case{ "grabpass", "" }, Case{ "grabpass _Behind", "_Behind" } })
    {
        SCOPED_TRACE(c.line);
        testsupport::writeText(folder.path("grab.shader.txt"),
            std::string("shader Grab\nsubshader\n  ") + c.line + "\n    tag LightMode Always\n");
        ShaderRecord record;
        std::string error;
        ASSERT_TRUE(PackShader(folder.path("grab.shader.txt"), ShaderPackOptions(), record, error)) << error;
        ASSERT_EQ(record.m_ParsedForm.m_SubShaders.size(), 1u);
        ASSERT_EQ(record.m_ParsedForm.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = record.m_ParsedForm.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_Type, int32_t(kSerializedPassGrab));
        EXPECT_STREQ(pass.m_TextureName.c_str(), c.texture);
        // No program bit is set, since a grab pass has no stages.
        EXPECT_EQ(pass.m_ProgramMask, 0u);
        EXPECT_EQ(pass.m_Tags.tags.count(GetShaderTagID("LightMode")), 1u);
    }
    // One line of each refused kind: a stage, a state and a variant. a.vert is not written to the
    // folder, and the message expected is about the line, not about a file that cannot be read.
    for (const char* line : { "vertex a.vert", "zwrite off", "variant" })
    {
        SCOPED_TRACE(line);
        testsupport::writeText(folder.path("bad.shader.txt"), std::string("shader Bad\nsubshader\n  grabpass\n    ") + line + "\n");
        ShaderRecord record;
        std::string error;
        EXPECT_FALSE(PackShader(folder.path("bad.shader.txt"), ShaderPackOptions(), record, error));
        EXPECT_NE(error.find(":4: a grab pass takes no '"), std::string::npos) << error;
    }
}
