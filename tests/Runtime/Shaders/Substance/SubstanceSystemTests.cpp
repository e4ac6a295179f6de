/*
 * Runs the substance pipeline against a fake kit that logs its calls, so the tests can check what
 * was linked, pushed and generated. Some tests call PackSubstances or ShuffleOutputs directly on
 * hand-made records. The others awaken real materials: the worker calls into the kit, EngineStart
 * hands the pixels to DeliverOutput, and Update or WaitForAll integrates the results on the main
 * thread. The kit's log and counters are shared by both threads, and its hold flag lets a test
 * stop the worker in the middle of a generation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Shaders/Substance/SubstanceSystem.h"
#include "tests/Runtime/Shaders/Substance/ProceduralTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"

namespace
{
using namespace proceduraltest;

// A small stand-in for the kit: it links by concatenating, knows a fixed
// list of input identifiers and generates 8 x 8 RGBA32 outputs.
class FakeKit : public SubstanceKit
{
public:
    int LinkerContextCreate(void** context, uint32_t version, uint32_t engine) override
    {
        Note("context " + std::to_string(version) + " " + std::to_string(engine));
        *context = &contextObject;
        // Zero means success in the kit's calls, and anything else is an error.
        return 0;
    }
    int LinkerContextSetCallback(void*, int slot, IdentifierCallback c, void* user) override
    {
        callback = c;
        callbackUser = user;
        // Slot 4 is the one slot accepted; a callback registered under another number gets an
        // error back.
        return slot == 4 ? 0 : 1;
    }
    int LinkerHandleCreate(void** handle, void*) override
    {
        *handle = &linkerObject;
        return 0;
    }
    int LinkerPushAssembly(void*, const uint8_t*, size_t) override
    {
        Note("push");
        return 0;
    }
    int LinkerCreateOutputFormat(void*, uint32_t* id, uint32_t source, int kitFormat, int, const ChannelTemplate& t) override
    {
        // The identifier handed back is 5000 + source, so source 10 becomes 5010 and a test can
        // tell a formatted output from the graph's own. One lock covers both vectors, which keeps
        // templates and kitFormats matched by position.
        std::lock_guard<std::mutex> lock(mutex);
        *id = 5000 + source;
        templates.push_back(t);
        kitFormats.push_back(kitFormat);
        return 0;
    }
    int LinkerSetConstant(void*, uint32_t, const int32_t value[4]) override
    {
        // The first component alone is logged, which is enough to see how a float was turned into
        // an integer.
        Note("constant " + std::to_string(value[0]));
        return 0;
    }
    int LinkerSelectOutputs(void*, int mode, uint32_t output) override
    {
        Note("select " + std::to_string(mode) + " " + std::to_string(output));
        return 0;
    }
    int LinkerLink(void*, const uint8_t** b, size_t* size) override
    {
        Note("link");
        *b = block;
        *size = sizeof(block);
        return 0;
    }
    void LinkerHandleRelease(void*) override {}
    void LinkerContextRelease(void*) override {}
    int EngineHandleInit(void** engine, const uint8_t*, size_t size) override
    {
        // The logged length tells the blocks apart: 24 is the one from LinkerLink, 40 the stored
        // one of a test. The handle is a heap int that EngineRelease deletes.
        Note("init " + std::to_string(size));
        *engine = new int(0);
        return 0;
    }
    int EngineGetInputDesc(void*, uint32_t index, InputDesc& desc) override
    {
        // The error code is the one sign of where the list ends, so an identifier that is not in
        // it can be noticed by the caller.
        if (index >= inputIdentifiers.size())
            return 1;
        desc.identifier = inputIdentifiers[index];
        return 0;
    }
    int EnginePushInput(void*, uint32_t flags, uint32_t index, int, const void* value) override
    {
        // A push without a value is logged as a hint, with the index before the flags: "hint 0
        // 2048" is input 0 pushed with flags 2048 and a null value.
        Note(std::string(value ? "input " : "hint ") + std::to_string(index) + " " + std::to_string(flags));
        return 0;
    }
    int EnginePushOutputs(void*, uint32_t, const uint32_t* outputs, size_t count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The new list replaces the old one, so a start generates what the last push before it
        // asked for.
        pushed.assign(outputs, outputs + count);
        return 0;
    }
    int EngineStart(void*) override
    {
        std::vector<uint32_t> outputs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Swapping empties the pushed list, so a second start without a new push generates
            // nothing. The lock ends with this block, because the wait and the delivery below must
            // not keep the test from reading the log.
            outputs.swap(pushed);
            starts++;
        }
        // A start with no outputs passes straight through, even while hold is set. inStart is
        // never cleared again, so a test can rely on it once per fixture.
        if (!outputs.empty() && hold.load())
        {
            inStart.store(true);
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (uint32_t id : outputs)
        {
            SubstanceOutputData d;
            d.width = d.height = 8;
            d.mipCount = 1;
            // 8 x 8 pixels of 4 bytes make 256, each filled with the low byte of the identifier:
            // 5010 gives 146.
            d.pixels.assign(256, uint8_t(id));
            system->DeliverOutput(id, std::move(d));
            // Counting comes after the delivery, so a test that reads generated as 45 knows that
            // 45 outputs have been handed over.
            std::lock_guard<std::mutex> lock(mutex);
            generated++;
        }
        return 0;
    }
    void EngineFlush(void*) override {}
    int EngineSetResources(void*, const uint8_t*) override { return 0; }
    void EngineRelease(void* engine) override
    {
        // The cast must match the allocation, so a test that makes its own engine handle has to
        // use new int as well.
        delete static_cast<int*>(engine);
        std::lock_guard<std::mutex> lock(mutex);
        released++;
    }

    // Takes the mutex itself, and the mutex is not recursive, so it must not be called while the
    // lock is held.
    void Note(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(s);
    }
    size_t CountOf(const std::string& s)
    {
        // Entries have to match as a whole: "init" would not find "init 24".
        std::lock_guard<std::mutex> lock(mutex);
        return size_t(std::count(log.begin(), log.end(), s));
    }

    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<ChannelTemplate> templates;
    std::vector<int> kitFormats;
    std::vector<uint32_t> pushed;
    // These are the identifiers Record gives its two inputs. The position in the list is the
    // engine's index, so 78 has index 1.
    std::vector<uint32_t> inputIdentifiers = { 77, 78 };
    int starts = 0, generated = 0, released = 0;
    // Holds a generating start until the test lets it go.
    std::atomic<bool> hold { false }, inStart { false };
    // Set by the fixture, since the system is built from the kit and cannot exist before it.
    // DeliverOutput is called through it without a null check.
    SubstanceSystem* system = nullptr;
    int contextObject = 0, linkerObject = 0;
    IdentifierCallback callback = nullptr;
    void* callbackUser = nullptr;
    // Six letters followed by 18 zero bytes. LinkerLink reports the whole array, hence the 24 in
    // the tests, and hands out a pointer that stays the kit's own.
    uint8_t block[24] = { 'l', 'i', 'n', 'k', 'e', 'd' };
};

// Owns the kit, the system and what the tests create. The kit is declared before the system, so it
// is built first and destroyed last, and the system can call it for its whole life.
class SubstanceSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Start();
        kit.system = &system;
        package->assembly.assign(16, 0xAB);
    }
    void TearDown() override
    {
        SetSubstanceSystem(nullptr);
        // Going backwards destroys a material before the package object and the texture it refers
        // to. The wait at the end runs while the kit still exists, so work still queued can finish
        // in it.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::DestroySingle(*it);
        for (ProceduralMaterialData* r : records)
            delete r;
        system.WaitForAll();
    }
    // Builds material data whose inputs the kit knows and whose single output has source 10, so
    // linking gives it identifier 5010. The fixture deletes the record, so a test must not.
    ProceduralMaterialData* Record(const char* prototype, uint32_t flags = 0)
    {
        ProceduralMaterialData* r = new ProceduralMaterialData();
        records.push_back(r);
        r->prototypeName = prototype;
        r->flags = flags;
        r->packageData = package;
        SubstanceInput a, b;
        a.name = "Wear";
        a.internalIdentifier = 77;
        b.name = "$randomseed";
        b.internalIdentifier = 78;
        b.internalType = 4;
        // The fraction is there to show truncation: pushed as a linker constant, 12.7 is logged as
        // 12.
        b.value.scalar[0] = 12.7f;
        r->inputs = { a, b };
        ProceduralTextureOutput out;
        out.textureInstanceID = 1;
        out.textureUID[1] = 10;
        out.engineFormat = kTexFormatRGBA32;
        r->outputs = { out };
        return r;
    }

    // A material of one output texture over the package, not yet awoken.
    ProceduralMaterial* MakeMaterial(ProceduralTexture*& texture)
    {
        texture = Make<ProceduralTexture>();
        made.push_back(texture);
        Material* packageObject = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
        made.push_back(packageObject);
        // The package data hangs on a plain Material, and the procedural material finds it through
        // that object's instance ID.
        SetSubstancePackageData(packageObject->GetInstanceID(), package);
        texture->GetOutput().textureUID[1] = 10;
        texture->Awake(0);
        ProceduralMaterial* m = Make<ProceduralMaterial>();
        made.push_back(m);
        m->SetName("Bricks");
        m->SetPackage(packageObject->GetInstanceID());
        m->GetTextures() = { texture->GetInstanceID() };
        m->GetData().inputs = Record("Rock")->inputs;
        // Ties "Wear" to the output with identifier 10, which is this material's texture.
        m->GetData().inputs[0].alteredTexturesUID = { 10 };
        return m;
    }

    FakeKit kit;
    SubstanceSystem system { kit };
    std::shared_ptr<SubstancePackageData> package = std::make_shared<SubstancePackageData>();
    std::vector<ProceduralMaterialData*> records;
    std::vector<Object*> made;
};

TEST_F(SubstanceSystemTest, MaterialsOfOnePrototypeEachPushTheGraphAndShareTheBlock)
{
    std::vector<ProceduralMaterialData*> batch = { Record("Rock"), Record("Rock"), Record("Moss") };
    PackSubstances(system, batch);
    EXPECT_EQ(kit.CountOf("context 65537 27"), 1u);
    EXPECT_EQ(kit.CountOf("push"), 2u) << "the second Rock gets its own graph, Moss none";
    EXPECT_EQ(kit.CountOf("link"), 1u);
    EXPECT_EQ(kit.CountOf("init 24"), 1u);
    ASSERT_NE(batch[0]->linkedData, nullptr);
    EXPECT_EQ(batch[0]->linkedData, batch[1]->linkedData);
    EXPECT_EQ(batch[0]->linkedData, batch[2]->linkedData);
    EXPECT_EQ(batch[0]->linkedData.use_count(), 3) << "the creator's reference is gone";
    EXPECT_EQ(batch[0]->linkedData->users.load(), 3);
    EXPECT_NE(batch[0]->flags & kProceduralCountedUser, 0u);
    // The input has identifier 78, which is at position 1 of the kit's list.
    EXPECT_EQ(batch[0]->inputs[1].internalIndex, 1u);
    EXPECT_EQ(batch[0]->outputs[0].textureUID[0], 5010u) << "the formatted output's identifier";
    EXPECT_FALSE(package->assemblyPushed) << "the pushed state is forgotten after linking";
    // Three releases must lead to one EngineRelease, not one for each material.
    for (ProceduralMaterialData* r : batch)
        r->Release();
    EXPECT_EQ(kit.released, 1) << "the last holder lets the engine handle go";
}

TEST_F(SubstanceSystemTest, ALoneSharedMaterialReusesThePackagesBlockWithItsLength)
{
    package->storedBlocks["Rock"].assign(40, 1);
    std::vector<ProceduralMaterialData*> batch = { Record("Rock", kProceduralSharedBlock) };
    PackSubstances(system, batch);
    EXPECT_EQ(kit.CountOf("link"), 0u);
    EXPECT_EQ(kit.CountOf("init 40"), 1u);
    ASSERT_NE(batch[0]->linkedData, nullptr);
    EXPECT_TRUE(batch[0]->linkedData->packageOwned);
    // The pointers are equal, so the block is the package's buffer and not a copy. That vector
    // must not be resized or erased while the linked data is in use.
    EXPECT_EQ(batch[0]->linkedData->block, package->storedBlocks["Rock"].data());

    // Without a stored block the fresh link is stored for the next one.
    std::vector<ProceduralMaterialData*> second = { Record("Moss", kProceduralSharedBlock) };
    PackSubstances(system, second);
    EXPECT_EQ(kit.CountOf("link"), 1u);
    EXPECT_EQ(package->storedBlocks["Moss"].size(), 24u);
}

TEST_F(SubstanceSystemTest, InputsTheEngineDoesNotKnowBreakTheMaterialUnlessTheyAreConstants)
{
    kit.inputIdentifiers = { 77 }; // "$randomseed" is unknown to the engine
    // Both records carry the unknown input 78. Rock fails on it, while Moss has its inputs pushed
    // to the linker as constants and stays usable, so one broken material does not spoil its
    // batch.
    std::vector<ProceduralMaterialData*> batch = { Record("Rock"), Record("Moss", kProceduralLinkerConstants) };
    ConsoleCapture console;
    PackSubstances(system, batch);
    EXPECT_TRUE(batch[0]->IsBroken());
    EXPECT_EQ(batch[0]->inputs[1].internalIndex, 0xFFFFFFFFu);
    EXPECT_EQ(batch[0]->linkedData, nullptr);
    EXPECT_EQ(console.Count("Failed to pack substances (SubstanceInputDesc)"), 1u);
    EXPECT_FALSE(batch[1]->IsBroken());
    EXPECT_EQ(kit.CountOf("constant 12"), 1u) << "a linker constant is truncated";
}

TEST_F(SubstanceSystemTest, OutputTemplatesFollowTypeAndLayout)
{
    ProceduralMaterialData* r = Record("Rock");
    r->outputs[0].type = 4;
    r->outputs[0].engineFormat = kTexFormatARGB32;
    ProceduralTextureOutput alpha = r->outputs[0];
    alpha.type = 1;
    alpha.engineFormat = kTexFormatDXT5;
    alpha.alphaSource = 2;
    alpha.alphaSourceUID[0] = alpha.alphaSourceUID[1] = 33;
    alpha.alphaSourceIsGrayscale = false;
    alpha.alphaSourceIsInverted = true;
    alpha.textureUID[0] = alpha.textureUID[1] = 11;
    r->outputs.push_back(alpha);
    r->outputs[0].textureUID[0] = 10;
    // 33 is the alpha source of the second output, whose own identifier is 11. The call has to add
    // 11 to this set, or a change of the input would not be tied to that output.
    r->inputs[0].alteredTexturesUID = { 33 };
    int linker = 0;
    // The fake kit ignores the linker handle, so the address of a local int will do.
    ASSERT_EQ(ShuffleOutputs(kit, &linker, *r), 0);
    ASSERT_EQ(kit.templates.size(), 2u);
    const SubstanceKit::ChannelTemplate& argb = kit.templates[0];
    EXPECT_EQ(argb.slots[0].channel, 3) << "alpha first in ARGB";
    EXPECT_EQ(argb.slots[0].low, 0.0f);
    EXPECT_EQ(argb.slots[1].channel, 0);
    EXPECT_EQ(argb.slots[2].low, 1.0f);
    EXPECT_EQ(argb.levels, 1);
    const SubstanceKit::ChannelTemplate& inverted = kit.templates[1];
    // The alpha slot reads from output 33 and not from 11. It takes channel 3 because the source
    // is not grayscale, and low is 1 because it is inverted.
    EXPECT_EQ(inverted.slots[3].source, 33u);
    EXPECT_EQ(inverted.slots[3].channel, 3);
    EXPECT_EQ(inverted.slots[3].low, 1.0f);
    EXPECT_EQ(kit.kitFormats[1], 17);
    EXPECT_EQ(r->inputs[0].alteredTexturesUID, (std::set<uint32_t> { 11, 33 })) << "inputs altering the alpha source alter this output too";
}

TEST_F(SubstanceSystemTest, AMaterialIsLinkedComputedAndIntegratedAcrossTheThreads)
{
    // Awake takes no system as an argument, so the fixture's system has to be made the current one
    // first.
    SetSubstanceSystem(&system);
    system.EnableComputation();
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* m = MakeMaterial(texture);
    m->Awake(0);
    EXPECT_EQ(m->GetPendingGenerations(), 1);
    // Nothing was waiting to be linked when the wait began: the progress shows done.
    float shown = -1;
    // The shown value starts at -1, so reading 1 afterwards proves that the wait wrote it.
    SubstanceProgress progress;
    progress.value = &shown;
    progress.scale = 0.5f;
    system.WaitForAll(&progress);
    EXPECT_EQ(shown, 1.0f);
    EXPECT_EQ(m->GetPendingGenerations(), 0);
    EXPECT_TRUE(texture->HasGeneratedContent());
    EXPECT_EQ(texture->GetTextureParameters().width, 8);
    EXPECT_EQ(m->GetFlags() & kProceduralCountedUser, 0u) << "counted until the first result is in";
    ASSERT_NE(m->GetData().linkedData, nullptr);
    // This count is separate from the shared pointer's references: it is back to 0 although the
    // material still holds the linked data.
    EXPECT_EQ(m->GetData().linkedData->users.load(), 0);
    EXPECT_EQ(kit.generated, 1);

    // Two requests before the worker takes the batch compute once.
    const float wear[4] = { 0.5f, 0, 0, 0 };
    m->SetInputValue("Wear", wear, 0);
    m->RebuildTextures();
    m->RebuildTextures();
    EXPECT_EQ(m->GetPendingGenerations(), 1);
    system.WaitForAll();
    EXPECT_EQ(m->GetPendingGenerations(), 0);
    EXPECT_EQ(kit.generated, 2) << "the second request joined the first";
    EXPECT_EQ(kit.CountOf("hint 0 2048"), 1u) << "the changed input is also pushed as a hint";

    m->ReleaseSubstanceData();
    system.WaitForAll();
    EXPECT_EQ(kit.released, 1);
}

TEST_F(SubstanceSystemTest, ResultsOfADestroyedMaterialAreDropped)
{
    SetSubstanceSystem(&system);
    system.EnableComputation();
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* m = MakeMaterial(texture);
    // Must be set before Awake, or the worker could finish the result before the material is
    // destroyed.
    kit.hold.store(true);
    m->Awake(0);
    while (!kit.inStart.load())
    {
        // Update has to keep running here, so that the main thread does its share until the worker
        // is inside EngineStart.
        system.Update(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Taken off the list so that TearDown does not destroy the material a second time.
    made.erase(std::find(made.begin(), made.end(), m));
    Object::DestroySingle(m);
    // The worker has to be let go before the wait, which would otherwise never end.
    kit.hold.store(false);
    system.WaitForAll();
    EXPECT_FALSE(system.IsProcessing()) << "the pending outputs came back to 0";
    EXPECT_FALSE(texture->HasGeneratedContent());
    EXPECT_EQ(system.GetPendingResultCount(), 0u);
    EXPECT_EQ(kit.released, 1) << "the worker's copy was the last holder of the block";
}

TEST_F(SubstanceSystemTest, ImageInputsAreExtractedOnTheMainThread)
{
    ProceduralTexture* texture = nullptr;
    ProceduralMaterial* m = MakeMaterial(texture);
    m->SetFlags(kProceduralReadable);
    texture->SetOwnerMaterial(m->GetInstanceID());
    texture->GetOutput().format = 1;
    TextureParameters p;
    p.width = 1;
    p.height = 2;
    p.mipLevels = 1;
    p.textureFormat = kTexFormatRGBA32;
    // One pixel wide and two high: 1 to 4 is the first row and 5 to 8 the second, so the flipped
    // result begins with 5.
    texture->SetBakedData({ 1, 2, 3, 4, 5, 6, 7, 8 }, p);

    struct Case
    {
        int32_t texture;
        std::vector<uint8_t> pixels;
        const char* message;
    };
    const Case cases[] = {
        { texture->GetInstanceID(), { 5, 6, 7, 8, 1, 2, 3, 4 }, nullptr }, // flipped rows
        { 0, { 255, 0, 0, 255, 255, 0, 0, 255 }, nullptr },
        { m->GetInstanceID(), { 255, 0, 0, 255, 255, 0, 0, 255 }, nullptr }, // not a texture
    };
    for (const Case& c : cases)
    {
        ImageBuffer image(1, 2, kTexFormatRGBA32);
        std::atomic<bool> done { false };
        // The request blocks its thread until Update on the main thread has answered it. It
        // therefore needs a thread of its own, and joining before the loop below would wait
        // forever.
        std::thread worker([&] {
            system.RequestTextureInput(m->GetInstanceID(), c.texture, image);
            done.store(true);
        });
        while (!done.load())
        {
            system.Update(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + 8), c.pixels) << c.texture;
    }

    // A texture that keeps no pixels says so and leaves the input red.
    texture->SetBakedData({}, TextureParameters());
    ConsoleCapture console;
    ImageBuffer image(1, 2, kTexFormatRGBA32);
    std::atomic<bool> done { false };
    std::thread worker([&] {
        system.RequestTextureInput(m->GetInstanceID(), texture->GetInstanceID(), image);
        done.store(true);
    });
    while (!done.load())
        system.Update(false);
    worker.join();
    EXPECT_EQ(image.GetData()[0], 255);
    EXPECT_EQ(console.Count("ProceduralMaterial(Bricks): Texture input is compressed in undecompressable format"), 1u);
}

TEST_F(SubstanceSystemTest, AtMostFortyMaterialsAreIntegratedAFrame)
{
    SetSubstanceSystem(&system);
    system.EnableComputation();
    // Already linked: every request goes straight to computation, in one batch.
    std::shared_ptr<SubstanceLinkedData> linked = system.MakeLinkedData();
    // Released through the fake kit like a handle from EngineInit would be, so it has to be a heap
    // int.
    linked->engineHandle = new int(0);
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 45; ++i)
    {
        ProceduralTexture* texture = nullptr;
        materials.push_back(MakeMaterial(texture));
        materials.back()->GetData().linkedData = linked;
    }
    // Drops the test's own reference, which leaves the materials as the holders of the linked
    // data.
    linked.reset();
    // Without the hold, the Update calls in the loop below could already integrate some results,
    // and fewer than 45 would be waiting later.
    kit.hold.store(true);
    for (ProceduralMaterial* m : materials)
        m->Awake(0);
    while (!kit.inStart.load())
    {
        system.Update(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // No frame runs until the worker has generated and posted every result:
    // it posts them before it leaves the batch.
    kit.hold.store(false);
    ASSERT_TRUE(testsupport::Eventually([&] { return !system.IsWorkerBusy(); }));
    {
        std::lock_guard<std::mutex> lock(kit.mutex);
        ASSERT_EQ(kit.generated, 45);
    }
    // One frame takes 40 of the 45 results and leaves 5, and the next frame takes those.
    system.Update(false);
    EXPECT_EQ(system.GetPendingResultCount(), 5u);
    system.Update(false);
    EXPECT_EQ(system.GetPendingResultCount(), 0u);
    system.WaitForAll();
    for (ProceduralMaterial* m : materials)
        EXPECT_EQ(m->GetPendingGenerations(), 0);
}
} // namespace
