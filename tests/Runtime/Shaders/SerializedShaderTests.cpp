/*
 * Builds shaders in code, stores them as bytes and reads them back, checking that what returns
 * equals what went in. MakeShader and MakeSubProgram supply the common sample. The
 * SerializedShader tests send it through the plain binary reader, a block-wise reader and a file
 * whose type tree differs from the current layout; the ShaderBlob tests cover the separate form
 * that holds GPU programs per platform. Comparison mostly goes through ExpectSameParsedForm, which
 * writes both sides again and compares bytes, so it relies on the writer being right. Two tests
 * feed randomly damaged input and pass when reading simply returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "ShaderTestSupport.h"

namespace
{
::testing::Environment* const gSerializedEnv = ::testing::AddGlobalTestEnvironment(new ShaderDataEnvironment);

// The result has two enabled keywords, the one passed in and "_Color". The name "_Color" is used
// on purpose as a vector, a UAV and a keyword, so that the name table tests can see one index
// shared by three kinds of use.
SerializedSubProgram MakeSubProgram(const char* keyword)
{
    SerializedSubProgram sp;
    sp.m_GpuProgramType = kGpuProgramGLES3;
    // Sources 0 and 3 give a source map of (1 << 0) | (1 << 3) = 9, which the round trip test
    // checks.
    sp.m_Channels.Add(0, 12);
    sp.m_Channels.Add(3, 13);
    sp.AddVectorParam("_Color", 0, 0, 0, 4);
    sp.AddMatrixParam("voror_ObjectToWorld", 1, 0, 0, 4);
    sp.AddTextureParam("_MainTex", 0, 0, 2);
    // Order matters here: parameters added before this call belong to the subprogram itself, while
    // "_InBuffer", added after it, lands in the new constant buffer. Moving it up would change the
    // parameter counts the blob test expects.
    sp.AddConstantBuffer("VororDrawCallInfo", 16);
    sp.AddVectorParam("_InBuffer", 0, 0, 0, 4);
    sp.AddConstantBufferBinding("VororDrawCallInfo", 0);
    sp.AddBufferParam("_Buffer", 2);
    sp.AddUAVParam("_Color", 1, 5); // shares the uniform's name
    sp.m_KeywordSet.Enable(ShaderKeywordRegistry::GetIndex(keyword));
    sp.m_KeywordSet.Enable(ShaderKeywordRegistry::GetIndex("_Color"));
    sp.m_ProgramCode = { 1, 2, 3, 4, 5 };
    return sp;
}

// Fields left alone here are as important as those set, since tests read them back as defaults:
// rtBlend[1].colMask is expected to be 15 and zTest.name to be -1.
ShaderRecord MakeShader()
{
    ShaderRecord s;
    s.m_Name = "Unlit/Test";
    SerializedShader& p = s.m_ParsedForm;
    p.m_Name = "Unlit/Test";
    p.m_FallbackName = "Unlit/Other";
    p.m_DisableNoSubshadersMessage = true;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Tint";
    color.m_Attributes = { "HDR", "MainColor" };
    color.m_Type = kPropColor;
    color.m_DefValue[0] = 0.5f;
    color.m_DefValue[3] = 1.0f;
    SerializedProperty tex;
    tex.m_Name = "_MainTex";
    tex.m_Type = kPropTexture;
    tex.m_DefTexture.m_DefaultName = "white";
    tex.m_DefTexture.m_TexDim = 2;
    p.m_PropInfo.m_Props = { color, tex };
    p.m_Dependencies.push_back(SerializedShaderDependency{ "BaseMap", "Unlit/Base" });

    SerializedSubShader sub;
    sub.m_LOD = 100;
    sub.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "MAIN";
    pass.m_State.rtBlend[0].srcBlend = ConstantValue(5);
    pass.m_State.rtBlend[0].destBlend = ConstantValue(10);
    // Only the name of the value is set, so the state refers to a property by its ID; the tests
    // compare this ID after reading.
    pass.m_State.zWrite.name = FastPropertyName::IdOfName("_ZWrite");
    pass.m_State.m_Tags.tags[kTagLightMode] = GetShaderTagID("ForwardBase");
    pass.m_State.gpuProgramID = 7;
    // Bits 1 and 2 match the two slots of m_Programs filled below, 1 << 1 | 1 << 2 = 6. Keep the
    // mask and the slots in step when adding a stage.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms = { MakeSubProgram("FOG_LINEAR"), MakeSubProgram("FOG_EXP") };
    // The second subprogram differs from the first in blob index and tier as well as keyword, so a
    // reader that mixed up neighbouring elements would be noticed.
    pass.m_Programs[1].m_SubPrograms[1].m_BlobIndex = 1;
    pass.m_Programs[1].m_SubPrograms[1].m_ShaderHardwareTier = 1;
    pass.m_Programs[2].m_SubPrograms = { MakeSubProgram("FOG_LINEAR") };
    pass.m_HasInstancingVariant = true;
    sub.m_Passes.push_back(pass);
    // A grab pass carries its name and texture name in the pass itself, whereas the normal pass
    // above is named through its state. It has no programs.
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_Name = "GRAB";
    grab.m_TextureName = "_GrabTexture";
    sub.m_Passes.push_back(grab);
    p.m_SubShaders.push_back(sub);
    s.m_Dependencies.push_back(ShaderReference{ 1234 });
    // Set to false because the writer forces the flag to true when programs are left out; a false
    // that survives shows the full form was written.
    s.m_ShaderIsBaked = false;
    return s;
}

// A failed ASSERT in here leaves only this helper, so the calling test goes on with its remaining
// checks.
void ExpectSameParsedForm(const SerializedShader& a, const SerializedShader& b)
{
    // Written bytes say it all: equal forms write equal bytes.
    SerializedShader ca = a, cb = b;
    // The sizes are compared before memcmp, which keeps it from running past the shorter array.
    dynamic_array<uint8_t> ba(kMemTempAlloc), bb(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(ca, ba, 0));
    ASSERT_TRUE(WriteValueToBytes(cb, bb, 0));
    EXPECT_TRUE(ba.size() == bb.size() && std::memcmp(ba.data(), bb.data(), ba.size()) == 0);
}

TEST(SerializedShader, RoundTripsPlainAndSwapped)
{
    // The same bytes in both byte orders: flags 0 writes the machine's own order, kSwapEndianess
    // the opposite one. Writer and reader must be given the same flags.
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        ShaderRecord original = MakeShader();
        // Without this the writer drops the programs, marks the shader as baked and logs a
        // warning, and the check on m_ShaderIsBaked below would fail.
        original.m_WritePrograms = true;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(original, bytes, flags));
        ShaderRecord back;
        ASSERT_TRUE(ReadValueFromBytes(back, bytes, flags)) << flags;
        EXPECT_STREQ(back.m_Name.c_str(), "Unlit/Test");
        EXPECT_FALSE(back.m_ShaderIsBaked);
        ASSERT_EQ(back.m_Dependencies.size(), 1u);
        EXPECT_EQ(back.m_Dependencies[0].instanceID, 1234);
        ExpectSameParsedForm(original.m_ParsedForm, back.m_ParsedForm);

        // From here on single fields are checked by value. The byte comparison above would not
        // notice a field that the transfer leaves out on both sides.
        const SerializedProperty& tex = back.m_ParsedForm.m_PropInfo.m_Props[1];
        EXPECT_STREQ(tex.m_DefTexture.m_DefaultName.c_str(), "white");
        EXPECT_EQ(tex.m_DefTexture.m_TexDim, 2);
        const SerializedPass& pass = back.m_ParsedForm.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_EQ(pass.m_State.rtBlend[1].colMask.val, 15.0f);
        EXPECT_EQ(pass.m_State.zWrite.name, FastPropertyName::IdOfName("_ZWrite"));
        EXPECT_EQ(pass.m_State.zTest.name, -1);
        // The tag was stored as "ForwardBase"; finding the same ID for "FORWARDBASE" shows that
        // tag IDs ignore case.
        EXPECT_EQ(pass.m_State.m_Tags.tags.at(kTagLightMode), GetShaderTagID("FORWARDBASE"));
        const SerializedSubProgram& sp = pass.m_Programs[1].m_SubPrograms[1];
        EXPECT_EQ(sp.m_BlobIndex, 1u);
        EXPECT_EQ(sp.m_ShaderHardwareTier, 1);
        EXPECT_TRUE(sp.m_KeywordSet.IsEnabled(ShaderKeywordRegistry::GetIndex("FOG_EXP")));
        // The two are "FOG_EXP" and "_Color". Keywords are stored as indices into the pass's name
        // table, so this also shows that the indices were turned back into a set.
        EXPECT_EQ(sp.m_KeywordSet.Count(), 2);
        EXPECT_STREQ(sp.m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str(), "_InBuffer");
        EXPECT_STREQ(sp.m_UAVParams[0].m_Name.c_str(), "_Color");
        EXPECT_EQ(sp.m_Channels.m_SourceMap, (1 << 0) | (1 << 3));
    }
}

// Subprograms are decoded straight from stored bytes that lie in memory; ones
// that straddle a block of a block-wise backing take the field-by-field path.
// Both give the same shader, whatever the block size.
TEST(SerializedShader, BlockWiseReadingMatchesReadingFromOnePiece)
{
    // The shader read from one piece is first checked against the original and then serves as the
    // reference for each block size.
    ShaderRecord original = MakeShader();
    original.m_WritePrograms = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(original, bytes, 0));
    ShaderRecord whole;
    ASSERT_TRUE(ReadValueFromBytes(whole, bytes, 0));
    ExpectSameParsedForm(original.m_ParsedForm, whole.m_ParsedForm);
    // Small blocks make many values straddle a border, while at 256 more of them lie whole within
    // one block, so both decoding paths get used.
    for (size_t blockSize : { size_t(16), size_t(52), size_t(256) })
    {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<uint8_t*> starts;
        // The last block is padded with zeros to the full block size. With 100 bytes and blocks of
        // 52, the second block copies 48 bytes and gains 4.
        for (size_t at = 0; at < bytes.size(); at += blockSize)
            blocks.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + blockSize)).resize(blockSize);
        // The pointers are taken after the blocks have their final size, because resize may move a
        // block's storage.
        for (auto& b : blocks)
            starts.push_back(b.data());
        // The cache gets the true length and not the padded one, so reading into the padding
        // counts as out of bounds.
        MemoryCacherReadBlocks cache(starts.data(), bytes.size(), blockSize);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        ShaderRecord back;
        TransferRoot(back, reader);
        EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds()) << blockSize;
        // Close gives the position reached. It must equal the stored size, which shows that the
        // reader neither skipped nor left over bytes at a block border.
        EXPECT_EQ(reader.GetCachedReader().Close(), bytes.size()) << blockSize;
        ExpectSameParsedForm(whole.m_ParsedForm, back.m_ParsedForm);
        const SerializedSubProgram& a = whole.m_ParsedForm.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[1];
        const SerializedSubProgram& b = back.m_ParsedForm.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[1];
        EXPECT_STREQ(b.m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str(), "_InBuffer") << blockSize;
        EXPECT_STREQ(b.m_UAVParams[0].m_Name.c_str(), "_Color") << blockSize;
        EXPECT_EQ(b.m_Channels.m_Channels.size(), a.m_Channels.m_Channels.size()) << blockSize;
        EXPECT_TRUE(b.m_KeywordSet == a.m_KeywordSet) << blockSize;
        EXPECT_EQ(back.m_ProgramBlob, whole.m_ProgramBlob) << blockSize;
    }
}

// One table serves the whole pass: "_Color" has index 0 in the vertex subprogram, in the fragment
// subprogram and as a UAV. "_MainTex" has 2, which fits numbering by first use after "_Color" and
// "voror_ObjectToWorld".
TEST(SerializedShader, NameTableSharesIndicesAcrossSubProgramsAndKeywords)
{
    ShaderRecord s = MakeShader();
    SerializedPass& pass = s.m_ParsedForm.m_SubShaders[0].m_Passes[0];
    pass.NamesToIndices();
    const SerializedSubProgram& a = pass.m_Programs[1].m_SubPrograms[0];
    const SerializedSubProgram& b = pass.m_Programs[2].m_SubPrograms[0];
    EXPECT_EQ(a.m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(b.m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(a.m_UAVParams[0].m_NameIndex, 0);
    // "_Color" is also a keyword: same index.
    EXPECT_NE(std::find(a.m_KeywordIndices.begin(), a.m_KeywordIndices.end(), 0), a.m_KeywordIndices.end());
    EXPECT_EQ(pass.m_NameIndices.at("_MainTex"), 2);
}

// A pass's name table is stored as a map of names to indices: the same
// bytes as a map, and stored data out of order or with a name twice reads as
// a map would (sorted, the first of equal names kept).
TEST(SerializedShader, NameTableReadsAndWritesAsAMap)
{
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        // A vector of pairs can hold what a map cannot, a repeated name and names out of order.
        // Reading must leave three entries, "_Alpha" 1, "_Mid" 3 and "_Zeta" 0, the later "_Zeta"
        // 2 being dropped.
        std::vector<std::pair<core::string, int32_t>> stored = { { "_Zeta", 0 }, { "_Alpha", 1 }, { "_Zeta", 2 }, { "_Mid", 3 } };
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(stored, bytes, flags));
        std::map<core::string, int32_t, StringBytesLess> asMap;
        NameIndexTable table;
        ASSERT_TRUE(ReadValueFromBytes(asMap, bytes, flags));
        ASSERT_TRUE(ReadValueFromBytes(table, bytes, flags));
        ASSERT_EQ(table.size(), asMap.size());
        // The sizes were asserted equal just above, so walking asMap alongside the table cannot
        // pass its end.
        EXPECT_TRUE(std::equal(table.begin(), table.end(), asMap.begin(), [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
        EXPECT_EQ(table.at("_Zeta"), 0);
        EXPECT_EQ(table.find("_Other"), table.end());

        // Both containers are written again, now sorted and without duplicates, and must give
        // identical bytes.
        dynamic_array<uint8_t> fromMap(kMemTempAlloc), fromTable(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(asMap, fromMap, flags));
        ASSERT_TRUE(WriteValueToBytes(table, fromTable, flags));
        EXPECT_TRUE(fromMap.size() == fromTable.size() && std::memcmp(fromMap.data(), fromTable.data(), fromMap.size()) == 0);
    }
}

// Pins the exact byte layout, so a change that reads and writes consistently but breaks stored
// data still fails. The sum is 16 bytes up to and including the count, 8 for indices, tier and
// type, and 28 for the empty lists: 52.
TEST(SerializedShader, SubProgramBinaryFormWithThreeKeywords)
{
    SerializedSubProgram sp;
    sp.m_KeywordIndices = { 1, 2, 3 };
    sp.m_ShaderHardwareTier = 2;
    sp.m_GpuProgramType = 5;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(sp, bytes, 0));
    // blob index, channels (count 0), source map, count 3, three indices,
    // tier, type (8 bytes after the count), then seven empty lists.
    ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 8 + 7 * 4);
    // Blob index, channel count and source map take 4 bytes each, so the keyword count starts at
    // 12. The three 2-byte indices fill 16 to 21, which puts the tier at 22 and the type at 23.
    int32_t count;
    std::memcpy(&count, bytes.data() + 12, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(bytes[23], 5);
    SerializedSubProgram back;
    ASSERT_TRUE(ReadValueFromBytes(back, bytes, 0));
    EXPECT_EQ(back.m_KeywordIndices, sp.m_KeywordIndices);
    // Indices are two bytes wide but tier and type one byte each, so swapping must treat them
    // differently although they lie side by side.
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(sp, swapped, kSwapEndianess));
    SerializedSubProgram backSwapped;
    ASSERT_TRUE(ReadValueFromBytes(backSwapped, swapped, kSwapEndianess));
    EXPECT_EQ(backSwapped.m_KeywordIndices, sp.m_KeywordIndices);
}

// m_WritePrograms is left unset here, unlike in the round trip tests. MakeShader sets the baked
// flag to false, so the true read back can only come from the writer.
TEST(SerializedShader, RuntimeWriterForcesBakedDropsProgramsAndWarns)
{
    ShaderRecord s = MakeShader();
    s.m_ProgramBlob = { 1, 2, 3 };
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Must exist before the write, or the warning would not be caught.
    LogCapture capture;
    ASSERT_TRUE(WriteValueToBytes(s, bytes, 0));
    const std::string log = capture.Get();
    EXPECT_NE(log.find("Shader 'Unlit/Test' is written without its GPU programs"), std::string::npos) << log;
    ShaderRecord back;
    // Filled beforehand so that a blob left untouched can be told from one that was emptied or
    // replaced.
    back.m_ProgramBlob = { 9 };
    ASSERT_TRUE(ReadValueFromBytes(back, bytes, 0));
    EXPECT_TRUE(back.m_ShaderIsBaked);
    EXPECT_EQ(back.m_ProgramBlob, ShaderProgramBlob{ 9 }); // no platforms: kept
}

TEST(SerializedShader, TypeTreeMarksAlignmentWhereTheRecordSays)
{
    ShaderRecord s;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(s, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "Shader");
    // A missing path fails the inner check as well as returning false; otherwise the loop of
    // EXPECT_FALSE below would pass for a misspelled field.
    auto aligned = [&](const char* path) {
        TypeTreeIterator it = root.FindByPath(path);
        EXPECT_FALSE(it.IsNull()) << path;
        return !it.IsNull() && (it.GetNode().metaFlag & kMetaFlagAlign) != 0;
    };
    // The mark sits on the array inside compressedBlob and not on the field itself, which is why
    // the list below names "compressedBlob" among the unaligned ones.
    EXPECT_TRUE(aligned("compressedBlob.Array"));
    EXPECT_TRUE(aligned("m_ShaderIsBaked"));
    for (const char* path : { "platforms", "offsets", "compressedLengths", "decompressedLengths", "m_Dependencies", "compressedBlob" })
        EXPECT_FALSE(aligned(path)) << path;
    EXPECT_STREQ(root.FindByPath("m_Dependencies.Array.data").Type(), "PPtr<Shader>");
    EXPECT_STREQ(root.FindByPath("m_ParsedForm.m_PropInfo.m_Props.Array.data.m_DefValue[1]").Type(), "float");
    const TypeTreeIterator pass = root.FindByPath("m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data");
    EXPECT_EQ(pass.FindByPath("m_State").GetNode().version, 2);
    EXPECT_FALSE(pass.FindByPath("m_State.rtBlend7.colMask.name").IsNull());
    EXPECT_EQ(pass.FindByPath("progVertex.m_SubPrograms.Array.data").GetNode().version, 2);
    // Two bytes per index, the width on which the binary form test counts.
    EXPECT_EQ(pass.FindByPath("progVertex.m_SubPrograms.Array.data.m_KeywordIndices.Array.data").GetNode().byteSize, 2);
}

// A file holding `stored` (with its own type tree), read into `into`
// through the file's reader: the checked reader when the trees differ.
template<class Stored, class Into>
bool ReadThroughFile(Stored& stored, Into& into, bool bigEndian = false)
{
    // Returns true only if the file opened and the checked reader was really used. Trees that
    // match would give false, so callers must store a type whose layout differs from Into.
    SerializedFileWriter::Options options;
    options.bigEndian = bigEndian;
    SerializedFileWriter writer(options);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeOf(stored, tree, 0);
    const int type = writer.AddType(1, &tree);
    dynamic_array<uint8_t> data(kMemTempAlloc), file(kMemTempAlloc);
    // The object's bytes must be written with the writer's own flags, since these carry the byte
    // order chosen in the options. The object gets local ID 1, which ReadObject asks for below.
    if (!WriteValueToBytes(stored, data, writer.GetObjectTransferFlags()) || !writer.AddObject(1, type, data) || !writer.WriteToBytes(file))
        return false;
    SerializedFile* serialized = new SerializedFile();
    bool usedTypeTreeReader = false;
    const bool ok = serialized->InitializeRead(new MemoryCacheReader(file), 0) == SerializedFile::kReady;
    if (ok)
    {
        ValueReadTarget<Into> target(into);
        serialized->ReadObject(1, target, true, nullptr, &usedTypeTreeReader);
    }
    // Released whether or not the file opened, and while `file` still exists, because the cache
    // reader works on those bytes in place.
    serialized->Release();
    return ok && usedTypeTreeReader;
}

// The first layout of a pass state: one blend state in the record itself,
// and neither fog mode nor program id.
struct StateVersion1
{
    // Type string and field names must match those the current state knows, as the checked reader
    // pairs stored and current fields by them.
    core::string m_Name = "OLD";
    SerializedShaderFloatValue srcBlend = ConstantValue(5), destBlend = ConstantValue(10);
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
    }
};

// A subprogram stored without blob index and tier.
struct SubProgramWithoutBlobIndex
{
    std::vector<uint16_t> m_KeywordIndices = { 4 };
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The same version as the current subprogram, so this exercises absent fields and not a
        // conversion between versions.
        transfer.SetVersion(2);
        transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
    }
};

TEST(SerializedShader, CheckedReaderConvertsVersion1AndKeepsDefaults)
{
    StateVersion1 old;
    SerializedShaderState state;
    // Set to true so that the false expected below proves that conversion writes the flag; a field
    // merely left alone would stay true.
    state.rtSeparateBlend = true;
    ASSERT_TRUE(ReadThroughFile(old, state));
    EXPECT_STREQ(state.m_Name.c_str(), "OLD");
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
    // Version 1 stored neither a colour mask nor a second blend state, so this value and the one
    // for rtBlend[1] are the defaults of a fresh state.
    EXPECT_EQ(state.rtBlend[0].colMask.val, 15.0f);
    EXPECT_EQ(state.rtBlend[1].srcBlend.val, 1.0f);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);

    SubProgramWithoutBlobIndex storedSub;
    SerializedSubProgram sub;
    ASSERT_TRUE(ReadThroughFile(storedSub, sub));
    // Blob index and tier are missing from the stored form and keep what the constructor gave
    // them.
    EXPECT_EQ(sub.m_BlobIndex, kNoBlobIndex);
    EXPECT_EQ(sub.m_ShaderHardwareTier, int(kShaderTierAny));
    EXPECT_EQ(sub.m_KeywordIndices, std::vector<uint16_t>{ 4 });
}

// The shader record as stored before it carried programs and a baked flag.
struct ShaderWithoutPrograms
{
    core::string m_Name = "Old/Shader";
    SerializedShader m_ParsedForm;
    static const char* GetTypeString() { return "Shader"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // Only the name and the parsed form are stored; their names and the "Shader" type string
        // let the reader place them in a current record.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
    }
};

TEST(SerializedShader, WholeRecordThroughTheCheckedReaderInBothByteOrders)
{
    for (bool bigEndian : { false, true })
    {
        ShaderWithoutPrograms old;
        old.m_ParsedForm = MakeShader().m_ParsedForm;
        ShaderRecord back;
        // The stored form has no programs, so this blob must survive the read. The parsed form is
        // checked in both byte orders.
        back.m_ProgramBlob = { 7 };
        ASSERT_TRUE(ReadThroughFile(old, back, bigEndian));
        EXPECT_STREQ(back.m_Name.c_str(), "Old/Shader");
        EXPECT_FALSE(back.m_ShaderIsBaked);
        EXPECT_EQ(back.m_ProgramBlob, ShaderProgramBlob{ 7 });
        ExpectSameParsedForm(old.m_ParsedForm, back.m_ParsedForm);
    }
}

// Reading a tag map adds to what the target holds and does not clear it first. "Queue" remains
// from the first read, while "RenderType", present in both, takes the value read last.
TEST(SerializedShader, TagMapsReadTwiceHoldTheUnion)
{
    SerializedTagMap first, second;
    first.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    first.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    second.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Transparent");
    dynamic_array<uint8_t> a(kMemTempAlloc), b(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(first, a, 0));
    ASSERT_TRUE(WriteValueToBytes(second, b, 0));
    SerializedTagMap target;
    ASSERT_TRUE(ReadValueFromBytes(target, a, 0));
    ASSERT_TRUE(ReadValueFromBytes(target, b, 0));
    EXPECT_EQ(target.tags.size(), 2u);
    EXPECT_EQ(target.tags.at(kTagQueue), GetShaderTagID("Geometry"));
    EXPECT_EQ(target.tags.at(kTagRenderType), GetShaderTagID("transparent"));
}

// The renderer is mapped to a compiler platform, which is then looked up in the list. Renderer 16
// maps to 14 and finds it at slot 2 of { 5, 9, 14, 15 }; with { 9 } alone it falls back to slot 0
// and logs. Renderer 4 maps to 20 and also takes slot 0, but without a message.
TEST(ShaderBlob, SlotChoicePerRenderer)
{
    struct Case
    {
        std::vector<uint32_t> platforms;
        int renderer;
        uint32_t slot;
        bool logs;
    } cases[] = {
        { { 5, 9, 14, 15 }, 16, 2, false },
        { { 5, 9, 14, 15 }, 11, 1, false },
        { { 5, 9, 14, 15 }, 8, 0, false },
        { { 5, 9, 14, 15 }, 17, 3, false },
        { { 9 }, 16, 0, true },
        { { 9, 5 }, 4, 0, false },
        { { 9 }, 99, 0, true },
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        EXPECT_EQ(FindShaderBlobPlatformIndex(c.platforms, c.renderer), c.slot) << c.renderer;
        const std::string log = capture.Get();
        EXPECT_EQ(log.find("Desired shader compiler platform") != std::string::npos, c.logs) << log;
    }
    // Indexed by renderer, for example table[11] = 9 and table[17] = 15. The slot cases above and
    // the other blob tests, which pass renderer 11 and platform 9, depend on these values.
    const uint32_t table[23] = { 20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19 };
    for (int r = 0; r < 23; ++r)
        EXPECT_EQ(ShaderCompilerPlatformOfRenderer(r), table[r]);
}

// Keywords are given by name apart from the subprogram: "SOME_NEW_KEYWORD" is never enabled in the
// one written, yet is enabled in the one read back.
std::vector<uint8_t> Entry(const SerializedSubProgram& sp, std::vector<core::string> keywords = {})
{
    std::vector<uint8_t> e;
    WriteBlobEntry(sp, keywords, e);
    return e;
}

TEST(ShaderBlob, EntriesRoundTripThroughCompression)
{
    SerializedSubProgram sp = MakeSubProgram("FOG_EXP2");
    std::vector<uint8_t> blob;
    BuildShaderBlob({ Entry(sp, { "FOG_EXP2", "SOME_NEW_KEYWORD" }), Entry(SerializedSubProgram()) }, blob);
    ShaderPlatformArrays arrays;
    // A decoy in slot 0. If the choice wrongly fell back to the first slot, the output would be
    // forty sevens and not the real blob.
    ASSERT_TRUE(AddShaderBlobPlatform(arrays, kShaderCompPlatformGLES20, std::vector<uint8_t>(40, 7)));
    ASSERT_TRUE(AddShaderBlobPlatform(arrays, kShaderCompPlatformGLES3Plus, blob));
    ShaderProgramBlob out;
    ChooseAndDecompressShaderBlob(arrays, 11, out, "t");
    ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.end()), blob);
    const uint8_t *b, *e;
    ASSERT_TRUE(GetShaderBlobEntry(out, 0, b, e));
    EXPECT_EQ(ReadBlobEntryProgramType(b, e), kGpuProgramGLES3);
    std::unique_ptr<SerializedSubProgram> back(ReadSubProgramFromBlobEntry(b, e));
    ASSERT_TRUE(back);
    // The entry does not carry the subprogram's place in the blob, so the index comes back as the
    // default.
    EXPECT_EQ(back->m_BlobIndex, kNoBlobIndex);
    EXPECT_EQ(back->m_ProgramCode, sp.m_ProgramCode);
    EXPECT_TRUE(back->m_KeywordSet.IsEnabled(ShaderKeywordRegistry::GetIndex("SOME_NEW_KEYWORD")));
    // Only "_Color" counts here, since "_InBuffer" belongs to the constant buffer.
    EXPECT_EQ(back->m_VectorParams.size(), 1u);
    EXPECT_EQ(back->m_MatrixParams.size(), 1u);
    ASSERT_EQ(back->m_ConstantBuffers.size(), 1u);
    EXPECT_STREQ(back->m_ConstantBuffers[0].m_Name.c_str(), "VororDrawCallInfo");
    EXPECT_EQ(back->m_ConstantBuffers[0].m_Size, 16);
    EXPECT_EQ(back->m_TextureParams[0].m_SamplerIndex, 0);
    EXPECT_EQ(back->m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(back->m_BufferParams[0].m_Index, 2);
    EXPECT_EQ(back->m_UAVParams[0].m_OriginalIndex, 5);
    EXPECT_EQ(back->m_Channels.m_Channels.size(), 2u);
    // The blob was built from two entries, so index 2 is the first one past the end.
    EXPECT_FALSE(GetShaderBlobEntry(out, 2, b, e));
}

// Appends the low byte first whatever the machine's order: 0x302 becomes 02 03 00 00.
void PutWord(std::vector<uint8_t>& v, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(w >> (8 * i)));
}

TEST(ShaderBlob, EntryEdgeCases)
{
    // Four bytes of version and three of the next word, one too few to read the program type. The
    // type then reads as 0 and the entry gives null.
    std::vector<uint8_t> seven;
    PutWord(seven, kShaderBlobEntryVersion);
    seven.insert(seven.end(), { 5, 0, 0 });
    EXPECT_EQ(ReadBlobEntryProgramType(seven.data(), seven.data() + 7), 0);
    EXPECT_EQ(ReadSubProgramFromBlobEntry(seven.data(), seven.data() + 7), nullptr);

    // Hand-built: one texture binding with sampler -1, one with sampler 3,
    // a binding of kind 7 skipped, and a channel source of 8 refused.
    auto build = [](uint32_t channelSource) {
        // Words must follow the order the entry reader expects, and text is padded to four bytes.
        // The channel source is the one thing that varies between the good and the bad entry.
        std::vector<uint8_t> e;
        PutWord(e, kShaderBlobEntryVersion);
        for (uint32_t w : { 5u, 0u, 0u, 0u, 0u, 0u /*K*/, 0u /*L*/, 0u /*mask*/, 1u /*C*/, channelSource, 12u, 1u /*B*/ })
            PutWord(e, w);
        for (uint32_t w : { 5u })
            PutWord(e, w);
        e.insert(e.end(), { 'a', 'b', 'c', 'd', 'e', 0, 0, 0 }); // text of length 5: 4 + 8 bytes
        PutWord(e, 16);
        PutWord(e, 0);
        PutWord(e, 3); // R
        // The last word packs two values: the low byte is the dimension and the rest a signed
        // sampler index. 0xFFFFFF02 gives dimension 2 and sampler -1, 0x302 gives 2 and 3. The
        // kind 7 binding stands between them to show that skipping it still leaves the reader at
        // the right place.
        for (auto [kind, extra] : { std::pair<uint32_t, uint32_t>{ 0, 0xFFFFFF02u }, { 7, 0 }, { 0, 0x302 } })
        {
            PutWord(e, 1);
            e.insert(e.end(), { 't', 0, 0, 0 });
            PutWord(e, kind);
            PutWord(e, 4);
            PutWord(e, extra);
        }
        return e;
    };
    std::vector<uint8_t> good = build(3);
    std::unique_ptr<SerializedSubProgram> sp(ReadSubProgramFromBlobEntry(good.data(), good.data() + good.size()));
    ASSERT_TRUE(sp);
    EXPECT_TRUE(sp->m_ConstantBuffers.empty()); // the first buffer is the subprogram's own
    ASSERT_EQ(sp->m_TextureParams.size(), 2u);
    EXPECT_EQ(sp->m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(sp->m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(sp->m_TextureParams[1].m_SamplerIndex, 3);
    EXPECT_EQ(sp->m_TextureParams[1].m_Dim, 2);
    // A source of 8 refuses the whole entry. This is stricter than the stored record form, where
    // the last test expects bad channels to be dropped and the others kept.
    std::vector<uint8_t> bad = build(8);
    EXPECT_EQ(ReadSubProgramFromBlobEntry(bad.data(), bad.data() + bad.size()), nullptr);
    // Every truncation is refused, never read past.
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Each prefix gets a vector of its own and not just an earlier end pointer into `good`, so
        // that a read beyond n leaves the buffer and a memory checker can see it.
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_EQ(ReadSubProgramFromBlobEntry(cut.data(), cut.data() + cut.size()), nullptr) << n;
    }
}

TEST(ShaderBlob, BadPlatformArraysEmptyTheBlobWithOneError)
{
    std::vector<uint8_t> blob;
    BuildShaderBlob({ Entry(MakeSubProgram("SPOT")) }, blob);
    ShaderPlatformArrays good;
    ASSERT_TRUE(AddShaderBlobPlatform(good, 9, blob));
    struct Case
    {
        // A plain function pointer is enough because the lambdas capture nothing. In the first
        // case 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so a sum taken at that width would look in
        // range.
        const char* what;
        void (*corrupt)(ShaderPlatformArrays&);
    } cases[] = {
        { "offset+length wraps in 32 bits", [](ShaderPlatformArrays& a) { a.offsets[0] = 1, a.compressedLengths[0] = 0xFFFFFFFFu; } },
        { "decompressed size larger than the block gives", [](ShaderPlatformArrays& a) { a.decompressedLengths[0] += 100; } },
        { "huge decompressed size", [](ShaderPlatformArrays& a) { a.decompressedLengths[0] = 0xFFFFFFF0u; } },
        { "entry table past the end", [](ShaderPlatformArrays& a) {
             // The arrays are rebuilt through AddShaderBlobPlatform, so offsets and lengths agree
             // and decompression works; the damage shows only in the table inside the twelve
             // bytes.
             std::vector<uint8_t> b(12, 0);
             b[0] = 200;
             a = ShaderPlatformArrays();
             AddShaderBlobPlatform(a, 9, b);
         } },
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps one corruption from carrying over into the next.
        ShaderPlatformArrays arrays = good;
        c.corrupt(arrays);
        // Starts filled, so an empty result shows that failure clears old contents.
        ShaderProgramBlob out = { 1, 2, 3 };
        LogCapture capture;
        ChooseAndDecompressShaderBlob(arrays, 11, out, "Bad/Shader");
        const std::string log = capture.Get();
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_NE(log.find("Shader 'Bad/Shader' has unreadable GPU programs"), std::string::npos) << c.what << log;
    }
}

// Mutated blobs and entries never crash or read out of bounds (run under ASan
// with VR_SHADER_FUZZ_RUNS=10000).
TEST(ShaderBlob, MutatedBlobsAreRefusedSafely)
{
    // The variable sets the number of rounds, 300 if it is unset. Text that is not a number makes
    // atoi give 0, and then no round runs.
    const char* env = std::getenv("VR_SHADER_FUZZ_RUNS");
    const int cases = env ? std::atoi(env) : 300;
    std::vector<uint8_t> blob;
    BuildShaderBlob({ Entry(MakeSubProgram("SPOT"), { "SPOT", "POINT" }), Entry(MakeSubProgram("POINT")) }, blob);
    ShaderPlatformArrays base;
    ASSERT_TRUE(AddShaderBlobPlatform(base, 9, blob));
    // A fixed seed repeats the same sequence on each run, so a failing round can be found again.
    std::mt19937 rng(1234);
    LogCapture capture;
    for (int i = 0; i < cases; ++i)
    {
        std::vector<uint8_t> mutated = blob;
        // Overwrites 1 to 8 bytes; positions may repeat and a byte may get its old value. About a
        // quarter of the rounds are also cut to a random shorter length, possibly 0.
        const int flips = 1 + int(rng() % 8);
        for (int f = 0; f < flips; ++f)
            mutated[rng() % mutated.size()] = uint8_t(rng());
        if (rng() % 4 == 0)
            mutated.resize(rng() % mutated.size());
        // Damage done before compression reaches the entry reader, as the block still decompresses
        // properly. The damage below hits the compressed bytes and so tests decompression.
        ShaderPlatformArrays arrays;
        if (!mutated.empty())
            AddShaderBlobPlatform(arrays, 9, mutated);
        // The XOR value lies between 1 and 255, never 0, so the chosen byte is sure to change.
        if (rng() % 3 == 0 && !arrays.compressedBlob.empty())
            arrays.compressedBlob[rng() % arrays.compressedBlob.size()] ^= uint8_t(1 + rng() % 255);
        ShaderProgramBlob out;
        ChooseAndDecompressShaderBlob(arrays, 11, out, "Fuzz");
        // Two entries were built but four are asked for, which also covers indices past the end
        // and entry counts altered by the damage.
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint8_t *b, *e;
            if (!GetShaderBlobEntry(out, k, b, e))
                continue;
            ReadBlobEntryProgramType(b, e);
            // The reader hands over ownership and gives null for a refused entry, which delete
            // accepts.
            delete ReadSubProgramFromBlobEntry(b, e);
        }
    }
}
} // namespace

namespace
{
// Mutated stored records read without crashing, in both byte orders.
TEST(SerializedShader, MutatedRecordsReadSafely)
{
    const char* env = std::getenv("VR_SHADER_FUZZ_RUNS");
    const int cases = env ? std::atoi(env) : 300;
    std::mt19937 rng(99);
    LogCapture capture;
    for (uint32_t flags : { 0u, uint32_t(kSwapEndianess) })
    {
        // Platform arrays are added and m_WritePrograms is set so that the damage can also fall on
        // the stored programs, not just on the parsed form.
        ShaderRecord original = MakeShader();
        std::vector<uint8_t> blob;
        BuildShaderBlob({ Entry(MakeSubProgram("SPOT")) }, blob);
        ASSERT_TRUE(AddShaderBlobPlatform(original.m_Platforms, 9, blob));
        original.m_WritePrograms = true;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteValueToBytes(original, bytes, flags));
        // The rounds are shared between the two byte orders, 150 each by default. The generator is
        // not seeded again, so the second order sees different damage.
        for (int i = 0; i < cases / 2; ++i)
        {
            dynamic_array<uint8_t> mutated = bytes;
            const int flips = 1 + int(rng() % 6);
            for (int f = 0; f < flips; ++f)
                mutated[rng() % mutated.size()] = uint8_t(rng());
            if (rng() % 4 == 0)
                mutated.resize_uninitialized(rng() % mutated.size());
            ShaderRecord back;
            // The result is ignored because damaged bytes may still form a readable record; both
            // outcomes are fine as long as the call returns.
            ReadValueFromBytes(back, mutated, flags);
        }
    }
}
} // namespace

namespace
{
TEST(SerializedShader, StoredChannelSourcesOutsideTheVertexChannelsAreDropped)
{
    ParserBindChannels channels;
    // Filled directly to store sources that are out of range. Of 0, 9, -3 and 7, the first and
    // last are kept in their order, and the other two are counted in one message while the read
    // still succeeds.
    channels.m_Channels = { ShaderBindChannel{ 0, 12 }, ShaderBindChannel{ 9, 13 }, ShaderBindChannel{ -3, 14 }, ShaderBindChannel{ 7, 15 } };
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteValueToBytes(channels, bytes, 0));
    ParserBindChannels back;
    LogCapture capture;
    ASSERT_TRUE(ReadValueFromBytes(back, bytes, 0));
    ASSERT_EQ(back.m_Channels.size(), 2u);
    EXPECT_EQ(back.m_Channels[0].source, 0);
    EXPECT_EQ(back.m_Channels[1].source, 7);
    EXPECT_TRUE(capture.Contains("binds 2 vertex inputs to channels that do not exist")) << capture.Get();
}
} // namespace
