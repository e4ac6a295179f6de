/*
 * Measures three shader operations: finding a cached program variant, applying a pass again with
 * nothing changed, and setting a float on a material whose data is not shared. The variant lookup
 * runs on a program built in memory and is set beside a std::unordered_map find with the same key.
 * The pass runs on an OpenGL ES device with a packed shader, while a global counter tracks
 * allocations. The material case compares the address of the shared data before and after each
 * write.
 */
#include <benchmark/benchmark.h>

#include <GLES3/gl32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/ShaderNames/FastPropertyName.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderRecord.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/CountingNew.h"
#include "tests/support/OffscreenGLES.h"

// Targets:
// - a variant-cache hit within 2x a hash-map find (BM_VariantCacheHit against BM_HashMapFind);
// - applying a pass whose state is cached allocates nothing outside temporary
//   memory (BM_ApplyCachedPass: the "allocations" counter, per iteration);
// - SetFloat on a material whose built state nobody else holds makes no copy
//   (BM_SetFloatUnshared: the "copies" counter).


namespace
{
ShaderKeywordSet Keywords(int a, int b)
{
    ShaderKeywordSet s;
    s.Enable(a);
    s.Enable(b);
    return s;
}

void BM_VariantCacheHit(benchmark::State& state)
{
    InitializeShaderData();
    ShaderFX::Program program(32, 1);
    // Variant v enables keywords v and (v + 7) % 32, which gives 32 different pairs: v = 3 gives 3
    // and 10, v = 30 gives 30 and 5. The request below is therefore an exact match for variant 3.
    for (int v = 0; v < 32; ++v)
        program.AddSubProgram(new ShaderFX::SubProgram("Bench", 1, {}, Keywords(v, (v + 7) % 32)));
    const ShaderKeywordSet request = Keywords(3, 10);
    int status = 0;
    // An untimed first lookup, so that the loop measures repeats of a request already answered.
    program.GetSubProgram(request, nullptr, status);
    for (auto _ : state)
        benchmark::DoNotOptimize(program.GetSubProgram(request, nullptr, status));
}
BENCHMARK(BM_VariantCacheHit);

// The reference: one find in a hash map of 32 entries with the same key, a
// keyword set hashed as the cache hashes it.
struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& s) const { return ShaderFX::HashKeywordSet(s); }
};
void BM_HashMapFind(benchmark::State& state)
{
    std::unordered_map<ShaderKeywordSet, void*, KeywordSetHash> map;
    // Uses the same 32 pairs as the variant benchmark. The mapped pointer is only a filler value,
    // since just the find is timed.
    for (int v = 0; v < 32; ++v)
        map[Keywords(v, (v + 7) % 32)] = &map;
    const ShaderKeywordSet key = Keywords(3, 10);
    for (auto _ : state)
    {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_HashMapFind);

void RegisterShaderClasses()
{
    (void)&gShaderObjectClasses;
}

// The unlit shader on the OpenGL ES device over the software rasteriser.
struct DeviceAndShader
{
    OffscreenGLES context;
    GfxDeviceGLES* device = nullptr;
    Shader* shader = nullptr;
    ShaderFX::RuntimeShader* runtime = nullptr;
    ShaderPropertySheet* sheet = nullptr;

    // Returns false at the first step that fails and leaves what was made so far in the members.
    // The caller must call Close in either case, as there is no destructor to do it.
    bool Open(std::string& error)
    {
        if (!context.Open(64, error))
            return false;
        device = new GfxDeviceGLES();
        if (!device->Init(kGLLevelES31AEP))
            return false;
        SetGfxDevice(device);
        InitializeShaderData();
        // Read through the shader object's stored form, which the engine
        // compiles once, rather than instantiating the record's transfers here.
        RunStaticInitializers();
        StartObjectModel(nullptr, &RegisterShaderClasses);
        shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        if (!ReadPackedShader("shaders/Unlit-Texture.shader", 1, *shader))
        {
            error = "the packed unlit shader is missing";
            return false;
        }
        ShaderRecord& record = shader->GetRecord();
        // The program blob is passed by address and belongs to the shader object, so the shader
        // has to stay alive while this runtime shader is in use.
        runtime = ShaderFX::RuntimeShader::Build(record.m_ParsedForm, ShaderFX::UsedShaderLookup(), 0, &record.m_ProgramBlob);
        if (!runtime)
            return false;
        sheet = new ShaderPropertySheet();
        // Starts from the shader's default property values, so the pass has them at hand without a
        // material.
        sheet->CopyFrom(*runtime->defaultProperties);
        return true;
    }
    // Takes things down in reverse order of use: the runtime shader goes before the shader whose
    // blob it was given, the device is unset before it is deleted so that the global does not
    // point at freed memory, and the context closes last. Members that Open did not reach are
    // still null and are skipped or harmless to delete.
    void Close()
    {
        if (sheet)
            sheet->Release();
        delete runtime;
        if (shader)
            Object::DestroySingle(shader);
        ShaderFX::ReleaseShaderPassState();
        SetGfxDevice(nullptr);
        delete device;
        context.Close();
    }
};
} // namespace

namespace
{
void BM_ApplyCachedPass(benchmark::State& state)
{
    DeviceAndShader d;
    std::string error;
    if (!d.Open(error))
    {
        state.SkipWithError(error.c_str());
        d.Close();
        return;
    }
    ShaderFX::Pass& pass = *d.runtime->subShaders[0]->passes[0];
    ShaderFX::ShaderPassState& passState = ShaderFX::GetShaderPassState();
    // Two untimed applies let one-time work happen first, so the loop sees only the repeated case.
    pass.Apply(0, d.sheet, passState, 0);
    pass.Apply(0, d.sheet, passState, 0);
    size_t allocations = 0;
    for (auto _ : state)
    {
        // Read directly around the call, so allocations made by the benchmark loop itself are not
        // counted.
        const size_t before = gAllocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(pass.Apply(0, d.sheet, passState, 0));
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    // kAvgIterations divides the total by the iteration count: 50 allocations over 100 iterations
    // would show as 0.5.
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    d.Close();
}
BENCHMARK(BM_ApplyCachedPass);

void BM_SetFloatUnshared(benchmark::State& state)
{
    RunStaticInitializers();
    InitializeShaderData();
    StartObjectModel(nullptr, &RegisterShaderClasses);
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
    SerializedShader& parsed = shader->GetRecord().m_ParsedForm;
    parsed.m_Name = "Bench/Material";
    SerializedProperty glossiness;
    glossiness.m_Name = "_Glossiness";
    glossiness.m_Type = kPropFloat;
    parsed.m_PropInfo.m_Props.push_back(glossiness);
    SerializedSubShader sub;
    SerializedPass pass;
    // 0x6 has bits 1 and 2 set, the same two stages that the loop below gives one sub-program
    // each.
    pass.m_ProgramMask = 0x6;
    for (int stage : { 1, 2 })
        pass.m_Programs[stage].m_SubPrograms.resize(1);
    // push_back copies its argument, so the pass must be complete before it goes into the
    // sub-shader, and the sub-shader before it goes into the record.
    sub.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(sub);
    shader->Awake(0);
    Material* material = Material::CreateMaterial(shader, 0);
    const int32_t name = FastPropertyName::IdOfName("_Glossiness");
    // The first write happens outside the loop, so a copy it might cause is not counted.
    material->SetFloat(name, 0.0f);
    long copies = 0;
    float value = 0;
    for (auto _ : state)
    {
        const SharedMaterialData* before = material->PeekSharedMaterialData();
        material->SetFloat(name, value += 1.0f);
        // A write that had to copy leaves the material with a different data object, so a changed
        // address counts as one copy. Only the addresses are compared; the old object is not read.
        copies += material->PeekSharedMaterialData() != before;
    }
    state.counters["copies"] = double(copies);
    Object::DestroySingle(material);
    Object::DestroySingle(shader);
}
BENCHMARK(BM_SetFloatUnshared);
} // namespace
