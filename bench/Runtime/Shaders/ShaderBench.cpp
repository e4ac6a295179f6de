/*
 * Times two shader data paths, each beside a bare reference: flattening a property sheet against
 * one memcpy of the same size, and reading a serialized shader against decoding its compressed
 * program slot alone. Two globals do the setup before main runs: gTables initialises the shader
 * tables, then gStored builds, compresses and serializes a synthetic shader. FillSheet gives both
 * sheet benchmarks the same contents for a given count, and the timed loops work only on what was
 * prepared beforehand.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Compression/Lz4Compression.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRecord.h"

namespace
{
// Globals of one source file are constructed in declaration order, so this must stay above
// gStored, whose constructor looks up keyword names and builds shader records.
struct Tables
{
    Tables() { InitializeShaderData(); }
} gTables;

// A material-sized sheet (range 16: floats, vectors, a few matrices and
// textures) or a global-sized one (range 128).
void FillSheet(ShaderPropertySheet& sheet, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The suffixes keep the two properties of one pass apart: i = 3 gives _Prop3f and _Prop3v.
        const std::string n = "_Prop" + std::to_string(i);
        const float v[4] = { float(i), 1, 2, 3 };
        sheet.SetFloat(FastPropertyName::IdOfName((n + "f").c_str()), float(i));
        sheet.SetVector(FastPropertyName::IdOfName((n + "v").c_str()), v);
    }
    const float m[16] = {};
    // A quarter as many matrices and textures: a count of 16 gives 16 floats, 16 vectors, 4
    // matrices and 4 textures.
    for (int i = 0; i < count / 4; ++i)
    {
        sheet.SetMatrix(FastPropertyName::IdOfName(("_Mat" + std::to_string(i)).c_str()), m);
        sheet.SetTextureFromRecord(FastPropertyName::IdOfName(("_Tex" + std::to_string(i)).c_str()), nullptr);
    }
    // Comes after the last Set call so that the hashes cover the whole sheet.
    sheet.ComputeHashes();
}

void BM_SheetWriteFlat(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    FillSheet(sheet, int(state.range(0)));
    // Sized once outside the loop, so no allocation is timed. The sheet is not changed after this,
    // which keeps the size valid for WriteFlat.
    std::vector<uint8_t> out(sheet.GetFlatSize());
    for (auto _ : state)
    {
        sheet.WriteFlat(out.data());
        // Together these two make the written bytes count as observed; otherwise the optimiser
        // could drop the stores.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_SheetWriteFlat)->Arg(16)->Arg(128);

// The reference: one memcpy of the same number of bytes.
void BM_SheetFlatSizeMemcpy(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    FillSheet(sheet, int(state.range(0)));
    // Both buffers have the flat size, so the byte rate compares directly with BM_SheetWriteFlat.
    // Their construction writes them in full, which keeps first-touch page faults out of the loop.
    std::vector<uint8_t> in(sheet.GetFlatSize(), 1), out(sheet.GetFlatSize());
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_SheetFlatSizeMemcpy)->Arg(16)->Arg(128);

// A stored shader with one pass of 32 variants per stage and a program
// blob of realistic size.
struct StoredShader
{
    dynamic_array<uint8_t> bytes{ kMemTempAlloc };
    ShaderPlatformArrays platforms;

    StoredShader()
    {
        ShaderRecord record;
        record.m_Name = "Bench/Shader";
        SerializedSubShader sub;
        SerializedPass pass;
        // 6 has bits 1 and 2 set, the same two indices of m_Programs that the stage loop fills.
        pass.m_ProgramMask = 6;
        std::vector<std::vector<uint8_t>> entries;
        // A fixed seed makes the generated code, and so the compressed size, the same in every
        // run.
        uint32_t seed = 12345;
        for (int stage = 1; stage <= 2; ++stage)
            for (int v = 0; v < 32; ++v)
            {
                SerializedSubProgram sp;
                sp.AddVectorParam("_Color", 0, 0, 0, 4);
                sp.AddMatrixParam("voror_MatrixVP", 1, 0, 0, 4);
                sp.AddTextureParam("_MainTex", 0, 0, 2);
                // Each variant of a stage enables a different keyword index; v stays below 32, so
                // the remainder is v itself.
                sp.m_KeywordSet.Enable(v % 32);
                // Compiled code compresses a few times, not a hundred: vary
                // the constants as real programs do.
                std::string code = "#version 300 es\n";
                for (int l = 0; l < 60; ++l)
                {
                    // A linear congruential step; the unsigned product wraps modulo 2^32. The line
                    // below takes its parts from different bits: the registers from bits 0-3 and
                    // 8-11, the constant from bit 12 up, the component from bits 28-29.
                    seed = seed * 1664525u + 1013904223u;
                    code += "    u_xlat" + std::to_string(seed % 16) + " = u_xlat" + std::to_string((seed >> 8) % 16) + " * " +
                        std::to_string((seed >> 12) % 100000) + ".0 + _Color." + "xyzw"[(seed >> 28) % 4] + ";\n";
                }
                sp.m_ProgramCode.assign(code.begin(), code.end());
                // Taken before the entry is appended, so it is the position the entry is about to
                // get: the first variant of stage 2 gets 32.
                sp.m_BlobIndex = uint32_t(entries.size());
                entries.emplace_back();
                // Passes the name of keyword v, the index enabled in m_KeywordSet above; the two
                // must stay in step.
                WriteBlobEntry(sp, { core::string(ShaderKeywordRegistry::GetName(v)) }, entries.back());
                pass.m_Programs[stage].m_SubPrograms.push_back(sp);
            }
        sub.m_Passes.push_back(pass);
        record.m_ParsedForm.m_SubShaders.push_back(sub);
        std::vector<uint8_t> blob;
        BuildShaderBlob(entries, blob);
        AddShaderBlobPlatform(record.m_Platforms, kShaderCompPlatformGLES3Plus, blob);
        record.m_WritePrograms = true;
        // Kept apart from the serialized bytes so that BM_Lz4DecodeProgramSlot can reach the
        // compressed blob and its lengths without reading a record.
        platforms = record.m_Platforms;
        WriteValueToBytes(record, bytes, 0);
        SetShaderBlobRendererOverride(11);
    }
} gStored;

void BM_ReadStoredShader(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new record for each pass, so its construction and destruction are part of the measured
        // time.
        ShaderRecord record;
        ReadValueFromBytes(record, gStored.bytes, 0);
        benchmark::DoNotOptimize(record.m_ProgramBlob.data());
    }
}
BENCHMARK(BM_ReadStoredShader);

// The reference: decoding the program slot alone.
void BM_Lz4DecodeProgramSlot(benchmark::State& state)
{
    Lz4Decompressor lz4;
    std::vector<uint8_t> out(gStored.platforms.decompressedLengths[0]);
    for (auto _ : state)
    {
        // Both lengths go in by address, so they are set again on each pass and a value left by
        // one call cannot reach the next. Slot 0 is the one platform the constructor added.
        size_t sourceLength = gStored.platforms.compressedLengths[0];
        size_t produced = out.size();
        lz4.Decompress(gStored.platforms.compressedBlob.data(), &sourceLength, out.data(), &produced);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Lz4DecodeProgramSlot);
} // namespace
