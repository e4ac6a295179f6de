/*
 * Writes textures to bytes and reads them back along four paths: direct or guided by a type tree,
 * each in native or swapped byte order. ReadInto picks the path, TreeOf builds the tree that the
 * guided paths need, and WriteObjectToBytes makes the record. Some tests compare a round trip,
 * others overwrite chosen fields and expect an empty texture with one message. The fuzz tests
 * apply seeded random changes to valid records and check that accepted data agrees with its own
 * sizes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/VolumeTextures.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The fuzz tests cast a remainder of 4 to this type, so the values must stay 0 to 3 without gaps.
enum ReadKind
{
    kPlain,
    kSwapped,
    kChecked,
    kCheckedSwapped,
};

// tree may stay null for kPlain and kSwapped, which return before it is used; the checked kinds
// dereference it. The cache is declared before the readers so that it outlives them.
template<class T>
void ReadInto(T& into, const dynamic_array<uint8_t>& bytes, ReadKind kind, const TypeTree* tree = nullptr)
{
    MemoryCacheReader cache(bytes);
    if (kind == kPlain || kind == kSwapped)
    {
        if (kind == kPlain)
        {
            BinaryStreamReader reader(0, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, bytes.size());
            into.TransferRead(reader);
            reader.GetCachedReader().Close();
        }
        else
        {
            // 0x200 is the flag the tests also pass to WriteObjectToBytes for swapped records. The
            // swapped reader is a type of its own with its own transfer method, hence the two
            // branches.
            SwappedBinaryStreamReader reader(0x200, kMemTempAlloc);
            reader.GetCachedReader().Open(&cache, 0, bytes.size());
            into.TransferReadSwapped(reader);
            reader.GetCachedReader().Close();
        }
        return;
    }
    // Takes the cache and byte range in its constructor, so no Open or Close is needed here, and
    // one reader type serves both byte orders through the flag.
    TypeTreeReader reader(tree->Root(), &cache, 0, bytes.size(), kind == kCheckedSwapped ? 0x200 : 0, kMemTempAlloc);
    into.TransferCheckedRead(reader);
}

template<class T>
TypeTree TreeOf(T& texture)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0);
    texture.TransferTypeTree(generator);
    return tree;
}

// Unset gives 300 runs. atoi answers 0 for text that is no number, and max raises 0 or a negative
// number to 1, so the fuzz loops run at least once.
int FuzzRuns()
{
    const char* text = std::getenv("VR_TEXTURE_FUZZ_RUNS");
    return text ? std::max(1, std::atoi(text)) : 300;
}
} // namespace

class Texture2DStoredFormTest : public TextureTest
{
};

TEST_F(Texture2DStoredFormTest, TypeTreeDeclaresTheStoredFields)
{
    Texture2D* t = Make(4, 4, 4);
    TypeTree tree = TreeOf(*t);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "Texture2D");
    std::vector<std::string> fields;
    for (TypeTreeIterator it = root.FirstChild(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    // The vectors compare in order, so moving a field fails as well as renaming one. The byte
    // offsets used with damaged records further down rely on this order.
    EXPECT_EQ(fields, (std::vector<std::string>{ "m_Name:string", "m_Width:int", "m_Height:int", "m_CompleteImageSize:int",
                          "m_TextureFormat:int", "m_MipCount:int", "m_IsReadable:bool", "m_ImageCount:int", "m_TextureDimension:int",
                          "m_TextureSettings:GLTextureSettings", "m_LightmapFormat:int", "m_ColorSpace:int", "image data:TypelessData",
                          "m_StreamData:StreamingInfo" }));
}

TEST_F(Texture2DStoredFormTest, EveryReadKindRestoresTheTexture)
{
    for (int format : { 4, 7 })
        for (ReadKind kind : { kPlain, kSwapped, kChecked, kCheckedSwapped })
        {
            Texture2D* source = Make(16, 8, format, true);
            ASSERT_NE(source, nullptr);
            source->SetName("stored");
            source->GetSettingsForWriting().m_WrapMode = 1;
            SharedTextureData* data = source->GetImageData();
            for (size_t i = 0; i < size_t(data->GetPixelBytes()); ++i)
                data->GetData()[i] = uint8_t(i * 13);
            const bool swapped = kind == kSwapped || kind == kCheckedSwapped;
            dynamic_array<uint8_t> bytes;
            ASSERT_TRUE(WriteObjectToBytes(*source, bytes, swapped ? 0x200 : 0, nullptr));
            TypeTree tree = TreeOf(*source);
            Texture2D* copy = MakeEmpty();
            ReadInto(*copy, bytes, kind, &tree);
            ASSERT_NE(copy->GetImageData(), nullptr) << format << " " << kind;
            EXPECT_STREQ(copy->GetName(), "stored");
            EXPECT_EQ(copy->GetDataWidth(), 16);
            // 16x8 halves to 8x4, 4x2, 2x1 and 1x1, which makes five levels.
            EXPECT_EQ(copy->GetMipmapCount(), 5);
            EXPECT_EQ(copy->GetSettings().m_WrapMode, 1);
            EXPECT_EQ(copy->GetGPUWidth(), 16);
            const uint8_t* a = data->GetData();
            const uint8_t* b = copy->GetImageData()->GetData();
            // The other byte order swaps 16-bit pixels of packed formats; 4-byte RGBA bytes stay.
            const bool pairSwap = swapped && format == 7;
            // i ^ 1 pairs bytes 0 and 1, 2 and 3, and so on: source bytes 0, 13, 26, 39 come back
            // as 13, 0, 39, 26.
            for (size_t i = 0; i < size_t(data->GetPixelBytes()); ++i)
                ASSERT_EQ(b[i], pairSwap ? a[i ^ 1] : a[i]) << format << " " << kind << " byte " << i;
        }
}

TEST_F(Texture2DStoredFormTest, VersionOneMipFlagAndEmptyTextures)
{
    // An empty texture writes width 0, image count 0, mip count 1 and no bytes.
    Texture2D* empty = MakeEmpty();
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*empty, bytes, 0, nullptr));
    Texture2D* copy = MakeEmpty();
    ConsoleCapture capture;
    ReadInto(*copy, bytes, kPlain);
    // Nothing may be printed, because zero width with zero images is a valid record and not
    // damage.
    EXPECT_EQ(capture.Get(), "");
    EXPECT_EQ(copy->GetDataWidth(), 0);
    EXPECT_EQ(copy->GetMipmapCount(), 1);
    EXPECT_EQ(copy->GetImageCount(), 0);
}

TEST_F(Texture2DStoredFormTest, InconsistentFieldsLeaveTheTextureEmptyWithOneError)
{
    Texture2D* source = Make(8, 8, 4);
    dynamic_array<uint8_t> good;
    ASSERT_TRUE(WriteObjectToBytes(*source, good, 0, nullptr));
    // Field offsets after the name (none set: a 4-byte length of 0).
    const size_t nameBytes = 4;
    // Width, height, image size, format and mip count take 4 bytes each and the readable flag is
    // padded to 4, so the image count sits at 24. Dimension, 16 bytes of settings, lightmap format
    // and colour space follow, which puts the byte count at 56.
    struct Case
    {
        size_t offset;
        // An 8x8 texture has at most four levels (8, 4, 2, 1), so a mip count of 9 is too many. A
        // width of 9 needs 9 * 8 * 4 = 288 bytes for the first level instead of 256.
        int32_t value;
    } const cases[] = {
        { nameBytes + 0, 9 },       // width disagrees with the image size
        { nameBytes + 0, 40000 },   // width out of range
        { nameBytes + 8, 255 },     // image size
        { nameBytes + 12, 10 },     // a block format whose size disagrees
        { nameBytes + 12, 38 },     // invalid format
        { nameBytes + 16, 9 },      // mip count beyond the size
        { nameBytes + 24, 2 },      // image count against the byte count
        { nameBytes + 56, 100 },    // byte count of the image data
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bad = good;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        Texture2D* copy = MakeEmpty();
        ConsoleCapture capture;
        ReadInto(*copy, bad, kPlain);
        EXPECT_EQ(capture.Count("has damaged stored data"), 1u) << c.offset << " = " << c.value;
        EXPECT_EQ(copy->GetImageData(), nullptr);
        // The width is cleared too, so a refused record leaves no partly read description behind.
        EXPECT_EQ(copy->GetDataWidth(), 0);
    }
}

TEST_F(Texture2DStoredFormTest, StreamedPathsStayInsideTheDataFolder)
{
    // Covers parent steps at the start, middle and end, an absolute path and a drive letter with a
    // backslash. dir/.. names only the folder itself, yet it is expected to be refused as well.
    for (const char* path : { "../secret.resS", "/etc/passwd", "a/../../b", "C:\\x", "dir/..", "" })
    {
        Texture2D* source = MakeEmpty();
        source->InitTexture(8, 8, 4, 0, 1, -1, nullptr);
        dynamic_array<uint8_t> bytes;
        // Written without pixels, as a streamed texture is.
        source->ReleaseImageData();
        source->GetStreamData() = StreamingInfo{ 0, 256, core::string(path) };
        ASSERT_TRUE(WriteObjectToBytes(*source, bytes, 0, nullptr));
        Texture2D* copy = MakeEmpty();
        ConsoleCapture capture;
        ReadInto(*copy, bytes, kPlain);
        // *path is 0 for a path without characters, which must pass without the message.
        EXPECT_EQ(capture.Count("streamed data path leaves the data folder"), *path ? 1u : 0u) << path;
        EXPECT_EQ(copy->GetStreamData().path.empty(), true) << path;
    }
    Texture2D* source = MakeEmpty();
    source->GetStreamData() = StreamingInfo{ 16, 256, core::string("sub/texture.resS") };
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBytes(*source, bytes, 0, nullptr));
    Texture2D* copy = MakeEmpty();
    ReadInto(*copy, bytes, kPlain);
    EXPECT_STREQ(copy->GetStreamData().path.c_str(), "sub/texture.resS");
}

TEST_F(Texture2DStoredFormTest, MutatedStoredTexturesNeverCrash)
{
    std::vector<dynamic_array<uint8_t>> seeds;
    std::vector<TypeTree> trees;
    for (int format : { 3, 4, 34, 48, 7 })
    {
        Texture2D* t = Make(12, 8, format, format != 7);
        ASSERT_NE(t, nullptr);
        if (format == 7)
            t->GetStreamData() = StreamingInfo{ 0, 4096, core::string("data.resS") };
        seeds.emplace_back();
        ASSERT_TRUE(WriteObjectToBytes(*t, seeds.back(), 0, nullptr));
        trees.push_back(TreeOf(*t));
    }
    // The fixed seed makes a failing run repeatable: the same number of runs, or a larger one,
    // replays the same changes up to it.
    std::mt19937 random(20261217);
    const int runs = FuzzRuns();
    for (int run = 0; run < runs; ++run)
    {
        // Five seeds and the four kinds of run % 4 meet in every pairing within 20 runs; run 7
        // takes seed 2 with kCheckedSwapped. The seeds are written with flags 0, so the swapped
        // kinds read reversed numbers even before a change.
        const size_t which = size_t(run) % seeds.size();
        dynamic_array<uint8_t> bytes = seeds[which];
        const int mutations = 1 + int(random() % 6);
        for (int m = 0; m < mutations; ++m)
        {
            // size() is at least 1 here, because the truncating case keeps at + 1 bytes.
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0: bytes[at] = uint8_t(random()); break;
            case 1: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 2:
                if (at + 4 <= bytes.size())
                {
                    // About one third of the values span all 32 bits; the rest lie in 0 to 63,
                    // small enough to pass many range checks and reach later code.
                    const int32_t v = int32_t(random() % 3 == 0 ? random() : random() % 64);
                    std::memcpy(bytes.data() + at, &v, 4);
                }
                break;
            // at is below size(), so the record shrinks or keeps its length, and no uninitialised
            // byte appears.
            default: bytes.resize_uninitialized(at + 1); break;
            }
        }
        Texture2D* copy = MakeEmpty();
        ConsoleCapture quiet;
        ReadInto(*copy, bytes, ReadKind(run % 4), &trees[which]);
        // Whatever was accepted is self-consistent.
        if (SharedTextureData* data = copy->GetImageData())
        {
            EXPECT_GE(data->GetBufferSize(), size_t(0));
            if (data->HasPixels())
            {
                EXPECT_GE(data->GetBufferSize(), size_t(data->GetPixelBytes()));
            }
            // Room for the one pixel asked for. The result is not compared; the read just has to
            // get through the accepted data.
            ColorRGBA32 pixel;
            copy->GetPixels32(0, &pixel, 1);
        }
        Object::DestroySingle(copy);
        // MakeEmpty put the copy last in made; without this the list would keep a pointer to a
        // destroyed object.
        made.pop_back();
    }
}

TEST_F(Texture2DStoredFormTest, MutatedVolumeAndArrayTexturesNeverCrash)
{
    Texture3D* volume = static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
    Texture2DArray* array = static_cast<Texture2DArray*>(Object::Produce(TypeOf<Texture2DArray>(), 0, kMemBaseObject, kCreateObjectDefault));
    CubemapArray* cubes = static_cast<CubemapArray*>(Object::Produce(TypeOf<CubemapArray>(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(volume);
    made.push_back(array);
    made.push_back(cubes);
    ASSERT_TRUE(volume->InitTexture(8, 4, 4, 4, true));
    ASSERT_TRUE(array->InitTexture(8, 8, 3, 34, true));
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, 4, true));
    dynamic_array<uint8_t> volumeBytes, arrayBytes, cubeBytes;
    ASSERT_TRUE(WriteObjectToBytes(*volume, volumeBytes, 0, nullptr));
    ASSERT_TRUE(WriteObjectToBytes(*array, arrayBytes, 0, nullptr));
    ASSERT_TRUE(WriteObjectToBytes(*cubes, cubeBytes, 0, nullptr));
    const TypeTree volumeTree = TreeOf(*volume), arrayTree = TreeOf(*array), cubeTree = TreeOf(*cubes);
    std::mt19937 random(1217);
    const int runs = FuzzRuns();
    for (int run = 0; run < runs; ++run)
    {
        const bool isVolume = run % 3 == 0, isCubes = run % 3 == 2;
        dynamic_array<uint8_t> bytes = isVolume ? volumeBytes : isCubes ? cubeBytes : arrayBytes;
        for (int m = 1 + int(random() % 4); m > 0; --m)
        {
            const size_t at = random() % bytes.size();
            if (random() % 5 == 0)
                bytes.resize_uninitialized(at + 1);
            else if (at + 4 <= bytes.size() && random() % 2)
            {
                const int32_t v = int32_t(random() % 2 ? random() : random() % 64);
                std::memcpy(bytes.data() + at, &v, 4);
            }
            else
                bytes[at] = uint8_t(random());
        }
        ConsoleCapture quiet;
        // Dividing first keeps the kind for three runs in a row, so each texture type meets each
        // kind within 12 runs: run 7 is an array texture read as kChecked.
        const ReadKind kind = ReadKind((run / 3) % 4);
        if (isVolume)
        {
            Texture3D* copy = static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
            ReadInto(*copy, bytes, kind, &volumeTree);
            if (copy->GetPixelData())
            {
                EXPECT_EQ(copy->GetDataSize(), CalculateTexture3DDataSize(copy->GetMipmapCount(), copy->GetDataWidth(), copy->GetDataHeight(),
                                                   copy->GetDepth(), copy->GetFormat()));
            }
            Object::DestroySingle(copy);
        }
        else if (isCubes)
        {
            CubemapArray* copy = static_cast<CubemapArray*>(Object::Produce(TypeOf<CubemapArray>(), 0, kMemBaseObject, kCreateObjectDefault));
            ReadInto(*copy, bytes, kind, &cubeTree);
            // Whatever was kept holds every face the count names.
            if (copy->GetPixelData())
            {
                // The 64-bit product keeps a large count from wrapping at 32 bits. Two cubes need
                // 2 * 6 = 12 faces.
                EXPECT_GE(copy->GetDataSize(), copy->GetDataSizePerFace() * uint64_t(copy->GetCubemapCount()) * 6);
            }
            Object::DestroySingle(copy);
        }
        else
        {
            Texture2DArray* copy = static_cast<Texture2DArray*>(Object::Produce(TypeOf<Texture2DArray>(), 0, kMemBaseObject, kCreateObjectDefault));
            ReadInto(*copy, bytes, kind, &arrayTree);
            Object::DestroySingle(copy);
        }
    }
}

TEST_F(Texture2DStoredFormTest, CubemapsKeepTheirSourceTextures)
{
    for (ReadKind kind : { kPlain, kSwapped, kChecked, kCheckedSwapped })
    {
        Cubemap* source = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(source);
        ASSERT_TRUE(source->InitTexture(4, 4, 4, 0, 6, -1, nullptr));
        EXPECT_EQ(source->GetSourceTextures().size(), 6u);
        const bool swapped = kind == kSwapped || kind == kCheckedSwapped;
        // The record without references ends with the reference count.
        source->GetSourceTexturesForWriting().clear();
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBytes(*source, bytes, swapped ? 0x200 : 0, nullptr));
        // With an empty list the last four bytes are the count, so this offset marks it. The
        // second write leaves the fields before it unchanged, which keeps the offset valid.
        const size_t countAt = bytes.size() - 4;
        source->GetSourceTexturesForWriting() = { PPtr<Texture2D>(12), PPtr<Texture2D>(), PPtr<Texture2D>(-40) };
        ASSERT_TRUE(WriteObjectToBytes(*source, bytes, swapped ? 0x200 : 0, nullptr));
        TypeTree tree = TreeOf(*source);
        Cubemap* copy = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        made.push_back(copy);
        ReadInto(*copy, bytes, kind, &tree);
        EXPECT_EQ(copy->GetSourceTextures(), source->GetSourceTextures()) << kind;
        EXPECT_EQ(copy->GetImageCount(), 6) << kind;

        // A damaged reference count never makes a list much larger than the bytes hold.
        for (int32_t count : { 0x7FFFFFFF, -1, 1000, 4, 2 })
        {
            dynamic_array<uint8_t> damaged = bytes;
            // The count must be stored in the record's byte order: 4 becomes 0x04000000, which the
            // swapped readers turn back into 4.
            int32_t stored = swapped ? int32_t(__builtin_bswap32(uint32_t(count))) : count;
            std::memcpy(damaged.data() + countAt, &stored, 4);
            ConsoleCapture quiet;
            Cubemap* bad = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
            made.push_back(bad);
            ReadInto(*bad, damaged, kind, &tree);
            // Three references are stored, so a count of 4 is one too many and may still yield
            // four entries; the huge and negative counts must not grow the list beyond that.
            EXPECT_LE(bad->GetSourceTextures().size(), 4u) << kind << " " << count;
        }
    }
}
