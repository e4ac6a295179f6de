/*
 * Pins down the stored bytes of procedural materials and textures and what writing and reading
 * change in the objects. Tests build an object, write it to bytes, check fields at fixed offsets,
 * and read the bytes into a second object through one or more readers. Objects come from New,
 * which remembers them so that TearDown can destroy them. The offsets count from the end of the
 * plain material part or of the texture's name, so a change in field order or padding shows up
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/Runtime/Shaders/Substance/ProceduralTestSupport.h"
#include "tests/support/DamagedBytes.h"

namespace
{
using namespace proceduraltest;

class ProceduralRecords : public ::testing::Test
{
protected:
    // Start does its work on the first call and returns at once on later ones, so running it for
    // each test is harmless.
    void SetUp() override { Start(); }
    void TearDown() override
    {
        for (Object* o : made)
            Object::DestroySingle(o);
    }
    template<class T>
    T* New()
    {
        T* o = Make<T>();
        made.push_back(o);
        return o;
    }
    // The bytes of a plain material of that name.
    size_t MaterialPartSize(const char* name)
    {
        // Gives the offset at which the procedural fields begin. The stored name's length affects
        // it, so callers must pass the name their material carries. This object is destroyed here
        // and must not go into made as well, or it would be destroyed twice.
        Material* m = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemMaterial, kCreateObjectDefault));
        m->SetName(name);
        const size_t size = Write(*m).size();
        Object::DestroySingle(m);
        return size;
    }
    // Owns the objects handed out by New until TearDown; tests must not destroy them.
    std::vector<Object*> made;
};

SubstanceInput Input(const char* name, uint32_t flags)
{
    SubstanceInput in;
    in.name = name;
    in.type = 1;
    in.internalType = 1;
    in.value.scalar[0] = 0.5f;
    in.value.scalar[1] = 2;
    in.value.texture.instanceID = 0;
    in.flags = flags;
    in.alteredTexturesUID = { 5, 3 };
    return in;
}

TEST_F(ProceduralRecords, AnEmptyMaterialTakesSixtyFourBytesAfterItsMaterialPart)
{
    ProceduralMaterial* m = New<ProceduralMaterial>();
    m->SetName("Rock");
    const dynamic_array<uint8_t> bytes = Write(*m);
    // With no textures the layout from here is width at 0, height at 4, the mipmap byte at 8, the
    // texture count at 12, flags at 16 and loading behaviour at 20.
    const size_t base = MaterialPartSize("Rock");
    ASSERT_EQ(bytes.size(), base + 64);
    EXPECT_EQ(I32(bytes, base), 9); // width
    EXPECT_EQ(I32(bytes, base + 4), 9); // height
    EXPECT_EQ(bytes[base + 8], 1); // mipmaps, then three zero bytes
    // Little-endian bytes 1, 0, 0, 0 read as 1, and shifting out the low byte leaves the three
    // padding bytes, which must be zero.
    EXPECT_EQ(I32(bytes, base + 8) >> 8, 0);
    EXPECT_EQ(I32(bytes, base + 20), 1); // loading behaviour after the flags
    EXPECT_EQ(I32(bytes, base + 40), 0) << "the prototype name is written empty";
    EXPECT_EQ(I32(bytes, base + 44), 42);
    // Writing is not free of side effects: an empty prototype name is stored empty, then takes the
    // object's name. A second write of this material would therefore store "Rock".
    EXPECT_STREQ(m->GetData().prototypeName.c_str(), "Rock") << "and filled in memory after the write";
}

TEST_F(ProceduralRecords, AMaterialRoundTripsAndReadsFixTheFlags)
{
    ProceduralMaterial* m = New<ProceduralMaterial>();
    m->SetName("Stone");
    // Differs from the object's name, so the value read back cannot be one filled in from "Stone".
    m->GetData().prototypeName = "StoneProto";
    m->GetTextures() = { 0, 0 };
    m->SetFlags(kProceduralAnimated | kProceduralCacheStale | kProceduralReadable);
    m->SetLoadingBehavior(kProceduralCache);
    m->SetAnimationUpdateRate(100);
    m->GetData().inputs = { Input("$randomseed", 0x14), Input("Wear", 0x2) };
    m->GetData().hash.u64[0] = 0x0102030405060708ull;
    const dynamic_array<uint8_t> bytes = Write(*m);
    EXPECT_EQ(m->GetFlags(), uint32_t(kProceduralAnimated | kProceduralReadable)) << "bit 17 is written and then cleared";
    EXPECT_EQ(m->GetData().inputs[0].flags, 0x14u) << "a writer keeps the input flags";
    const size_t base = MaterialPartSize("Stone");
    EXPECT_EQ(I32(bytes, base + 12), 2); // two texture references
    // Two references of 12 bytes follow the texture count, moving the flags from offset 16 to 40.
    // The stale bit is in the bytes although the object has already dropped it.
    EXPECT_EQ(uint32_t(I32(bytes, base + 16 + 24)), uint32_t(kProceduralAnimated | kProceduralCacheStale | kProceduralReadable));

    TypeTree tree;
    BuildObjectTypeTree(*m, tree, 0);
    for (ReadKind kind : { kPlain, kChecked })
    {
        ProceduralMaterial* back = New<ProceduralMaterial>();
        // For kChecked, ReadInto returns true whatever happens, so there the field comparisons
        // below are the real test. For kPlain it also reports running out of data.
        ASSERT_TRUE(ReadInto(*back, bytes, kind, &tree)) << kind;
        EXPECT_STREQ(back->GetName(), "Stone");
        EXPECT_EQ(back->GetFlags(), uint32_t(kProceduralAnimated | kProceduralReadable)) << kind;
        EXPECT_EQ(back->GetLoadingBehavior(), int(kProceduralCache));
        EXPECT_EQ(back->GetTextures().size(), 2u);
        EXPECT_EQ(back->GetAnimationUpdateRate(), 100);
        EXPECT_EQ(back->GetData().hash, m->GetData().hash);
        ASSERT_EQ(back->GetData().inputs.size(), 2u);
        // Reading clears bit 0x4 and sets bit 0x8: 0x14 becomes 0x10, then 0x18. The second input
        // has no 0x4 to lose, so 0x2 becomes 0xA.
        EXPECT_EQ(back->GetData().inputs[0].flags, 0x18u) << "every read clears the hint and asks for a push";
        EXPECT_EQ(back->GetData().inputs[1].flags, 0xAu);
        EXPECT_EQ(back->GetData().inputs[0].alteredTexturesUID, (std::set<uint32_t> { 3, 5 }));
        EXPECT_STREQ(back->GetData().prototypeName.c_str(), "StoneProto");
        EXPECT_EQ(Write(*back).size(), bytes.size());
    }
}

TEST_F(ProceduralRecords, TheOldLoadingBitBecomesTheLoadingBehaviour)
{
    struct Case
    {
        uint32_t storedFlags;
        int storedBehavior;
        uint32_t flags;
        int behavior;
    };
    // Newer files store the behaviour; the bit is still cleared.
    const Case cases[] = { { 0x1, 3, 0, 3 }, { 0x5, 0, 0x4, 0 }, { 0x0, 2, 0, 2 } };
    // Bit 0 is dropped on reading and the stored behaviour wins over it: flags 0x5 with behaviour
    // 0 load as 0x4 and 0, and flags 0x1 with behaviour 3 load as 0 and 3.
    for (const Case& c : cases)
    {
        ProceduralMaterial* m = New<ProceduralMaterial>();
        m->SetFlags(c.storedFlags);
        m->SetLoadingBehavior(c.storedBehavior);
        const dynamic_array<uint8_t> bytes = Write(*m);
        ProceduralMaterial* back = New<ProceduralMaterial>();
        ASSERT_TRUE(ReadInto(*back, bytes, kPlain, nullptr));
        EXPECT_EQ(back->GetFlags(), c.flags);
        EXPECT_EQ(back->GetLoadingBehavior(), c.behavior);
    }
}

TEST_F(ProceduralRecords, ATextureTakesOneHundredAndEightBytesAfterItsName)
{
    ProceduralTexture* t = New<ProceduralTexture>();
    t->GetOutput().textureUID[0] = 0x11111111;
    t->GetOutput().textureUID[1] = 0x22222222;
    t->GetOutput().format = 5; // out of range: written as held, then 0
    const dynamic_array<uint8_t> bytes = Write(*t);
    // The unnamed texture starts with a 4-byte zero length. Of the 108 bytes, 68 run up to and
    // including the baked data's length, and 40 are the baked parameters.
    ASSERT_EQ(bytes.size(), 4u + 108u);
    EXPECT_EQ(uint32_t(I32(bytes, 4 + 12)), 0x11111111u) << "the 64-bit id follows the reference unpadded";
    EXPECT_EQ(uint32_t(I32(bytes, 4 + 16)), 0x22222222u);
    EXPECT_EQ(bytes[4 + 36], 1); // grayscale
    EXPECT_EQ(bytes[4 + 38] | bytes[4 + 39], 0);
    EXPECT_EQ(I32(bytes, 4 + 44), 5);
    EXPECT_EQ(t->GetOutput().format, 0);
    EXPECT_EQ(I32(bytes, 4 + 68 + 12), 64) << "baked parameters start with format 64";

    std::vector<uint8_t> five = { 1, 2, 3, 4, 5 };
    TextureParameters p;
    p.width = 1;
    t->SetBakedData(five, p);
    const dynamic_array<uint8_t> baked = Write(*t);
    // Five data bytes and three of padding add 8. The data starts at 68, so its last byte is at
    // 72, zeros fill 73 to 75, and the parameters move from 68 to 76.
    ASSERT_EQ(baked.size(), 4u + 108u + 8u);
    EXPECT_EQ(I32(baked, 4 + 64), 5);
    EXPECT_EQ(baked[4 + 72], 5);
    EXPECT_EQ(baked[4 + 73] | baked[4 + 74] | baked[4 + 75], 0);
    EXPECT_EQ(I32(baked, 4 + 76), 1) << "the baked parameters follow the padding";
}

TEST_F(ProceduralRecords, StoredFormatsOutOfRangeLoadAsZero)
{
    for (int stored : { 7, -1, 3 })
    {
        ProceduralTexture* t = New<ProceduralTexture>();
        const dynamic_array<uint8_t> clean = Write(*t);
        dynamic_array<uint8_t> bytes = clean;
        // Overwrites the format in the stored bytes, 44 past the empty name, so the reader alone
        // is under test.
        std::memcpy(bytes.data() + 4 + 44, &stored, 4);
        TypeTree tree;
        BuildObjectTypeTree(*t, tree, 0);
        for (ReadKind kind : { kPlain, kChecked })
        {
            ProceduralTexture* back = New<ProceduralTexture>();
            ASSERT_TRUE(ReadInto(*back, bytes, kind, &tree));
            // 3 is within range and must survive, which shows that the reader does not simply zero
            // the field; 7 and -1 become 0.
            EXPECT_EQ(back->GetOutput().format, stored == 3 ? 3 : 0) << stored << " " << kind;
        }
    }
}

TEST_F(ProceduralRecords, DamagedRecordsAreReadWithoutHarm)
{
    ProceduralMaterial* m = New<ProceduralMaterial>();
    m->SetName("Fuzzed");
    m->GetTextures() = { 0 };
    m->GetData().inputs = { Input("A", 0x10), Input("$outputsize", 0) };
    // Enumeration values and labels put nested arrays and strings into the record, so damage can
    // also hit their counts and lengths.
    m->GetData().inputs[0].enumValues = { { 1, core::string("one") } };
    m->GetData().inputs[0].componentLabels = { core::string("X"), core::string("Y") };
    ProceduralTexture* t = New<ProceduralTexture>();
    TextureParameters p;
    // 2 x 2 pixels at 4 bytes each match the 16 bytes of baked data.
    p.width = p.height = 2;
    p.textureFormat = kTexFormatRGBA32;
    t->SetBakedData(std::vector<uint8_t>(16, 7), p);
    Object* objects[2] = { m, t };
    for (Object* o : objects)
    {
        const dynamic_array<uint8_t> bytes = Write(*o);
        TypeTree tree;
        BuildObjectTypeTree(*o, tree, 0);
        // The target has the class of the written object and is reused for each damaged copy, so
        // leftovers of one bad read are carried into the next.
        Object* target = o == m ? static_cast<Object*>(New<ProceduralMaterial>()) : New<ProceduralTexture>();
        int run = 0;
        testsupport::ForEachDamagedCopy(bytes, "VR_PROCEDURAL_RECORD_FUZZ_RUNS", 300, 52, [&](const dynamic_array<uint8_t>& damaged) {
            // Cycles through the plain, swapped and checked readers. The swapped one gets bytes in
            // native order, so a count of 1 arrives as 16777216. Success is not required; the
            // write afterwards shows that whatever was read can still be stored.
            ReadInto(*target, damaged, ReadKind(run++ % 3), &tree);
            (void)Write(*target);
        });
    }
}
} // namespace
