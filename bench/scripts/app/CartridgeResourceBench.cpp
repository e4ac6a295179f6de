// Loading the cartridge resource as the front end does at game start
// (Resources.Load of its name, then TextAsset.bytes), from the stored file
// each time (the text asset and its file are unloaded between loads) and
// again while it stays loaded, against reading the blob file into memory.
// Two sizes: the demo cartridge and a full 4 MiB one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Files/File.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "tests/Runtime/Export/LiveBindingSetup.h"
#include "tests/support/Files.h"

namespace
{
struct Stored
{
    testsupport::TempFolder folder{"cartridge-resource-bench"};
    std::string blobPath;
    int32_t assetID = 0;
};

// The blob as its own file and as a text asset in "resources.assets", named
// in the resources table.
Stored& Store(const std::vector<uint8_t>& blob)
{
    static Stored* stored = nullptr;
    static bool started = false;
    if (!started)
    {
        StartLiveBindings();
        if (GetPersistentManagerPtr() == nullptr) CreatePersistentManager();
        if (GetResourceManagerPtr() == nullptr)
            SetManagerInTable(kResourceManagerIndex, Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        started = true;
    }
    delete stored;
    stored = new Stored;
    stored->blobPath = stored->folder.path("cartridge.blob");
    testsupport::writeFile(stored->blobPath, blob);

    auto* asset = static_cast<TextAsset*>(Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName("cartridge_EN");
    asset->SetData(reinterpret_cast<const char*>(blob.data()), blob.size());
    SerializedFileWriter writer;
    TypeTree tree;
    GenerateObjectTypeTree(*asset, tree, 0);
    dynamic_array<uint8_t> data;
    WriteObjectToBytes(*asset, data, writer.GetObjectTransferFlags(), nullptr);
    writer.AddObject(1, writer.AddType(asset->GetTypeRecord()->classID, &tree), data);
    const std::string file = stored->folder.path("resources.assets");
    writer.WriteToFile(core::string(file.c_str()));
    Object::DestroySingle(asset);

    stored->assetID = GetPersistentManager().GetInstanceIDForPath(core::string(file.c_str()), 1);
    ResourceManager& table = *GetResourceManagerPtr();
    table.m_Container.clear();
    table.m_Container.emplace("cartridge_en", ResourceReference(stored->assetID));
    return *stored;
}

std::vector<uint8_t> Blob(int64_t size)
{
    if (size == 0) return testsupport::readFile(VR_DEMO_BLOB);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Range 0: the demo cartridge; otherwise that many bytes.
void BM_ReadBlobFile(benchmark::State& state)
{
    const std::vector<uint8_t> blob = Blob(state.range(0));
    Stored& stored = Store(blob);
    for (auto _ : state)
    {
        std::FILE* f = std::fopen(stored.blobPath.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        const size_t read = std::fread(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}

void BM_LoadCartridgeResource(benchmark::State& state)
{
    const std::vector<uint8_t> blob = Blob(state.range(0));
    Stored& stored = Store(blob);
    ScriptRuntime::String* name = ScriptRuntime::InternString("cartridge_EN");
    ScriptRuntime::Object* textAsset = ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "TextAsset"));
    const core::string file(stored.folder.path("resources.assets").c_str());
    int loads = 0;
    for (auto _ : state)
    {
        auto* asset = static_cast<VororEngine::TextAsset*>(VororEngine::Resources::Load(name, textAsset));
        if (!asset)
        {
            state.SkipWithError(("no cartridge resource at load " + std::to_string(loads)).c_str());
            break;
        }
        ScriptRuntime::Array* bytes = asset->get_bytes();
        if (ScriptRuntime::GetArrayLength(bytes) != int32_t(blob.size())) state.SkipWithError("not the blob");
        benchmark::DoNotOptimize(bytes);
        // Unloaded again with its file, under a new instance ID: the next
        // load opens the stored file and reads the text asset anew.
        PersistentManager& pm = GetPersistentManager();
        Object::DestroySingle(Object::IDToPointer(stored.assetID));
        pm.UnloadSerializedFile(file, true);
        pm.ForgetFileInstanceIDs(file);
        stored.assetID = pm.GetInstanceIDForPath(file, 1);
        GetResourceManagerPtr()->m_Container.begin()->second = ResourceReference(stored.assetID);
        if (++loads % 64 == 0) ScriptRuntime::CollectGarbage();
    }
    ScriptRuntime::CollectGarbage();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
// A later load: the text asset stays loaded, its bytes are copied out again.
void BM_LoadLoadedCartridgeResource(benchmark::State& state)
{
    const std::vector<uint8_t> blob = Blob(state.range(0));
    Store(blob);
    ScriptRuntime::String* name = ScriptRuntime::InternString("cartridge_EN");
    ScriptRuntime::Object* textAsset = ScriptRuntime::SystemTypeFromClass(Scripting::FindClass("VororEngine.dll", "VororEngine", "TextAsset"));
    int loads = 0;
    for (auto _ : state)
    {
        auto* asset = static_cast<VororEngine::TextAsset*>(VororEngine::Resources::Load(name, textAsset));
        if (!asset)
        {
            state.SkipWithError("no cartridge resource");
            break;
        }
        benchmark::DoNotOptimize(asset->get_bytes());
        if (++loads % 64 == 0) ScriptRuntime::CollectGarbage();
    }
    ScriptRuntime::CollectGarbage();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
} // namespace

BENCHMARK(BM_ReadBlobFile)->Arg(0)->Arg(4 << 20);
BENCHMARK(BM_LoadCartridgeResource)->Arg(0)->Arg(4 << 20);
BENCHMARK(BM_LoadLoadedCartridgeResource)->Arg(0)->Arg(4 << 20);
