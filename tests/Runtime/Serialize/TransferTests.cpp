/*
 * Sends values through the transfer functions and checks what comes back, both as bare bytes and
 * as the single object of a serialized file. FileWithValue writes such a file and
 * ReadValueFromFile opens it, reads the object and reports which reader was used. If the stored
 * layout equals the current one the stream reader does the work; if it differs, the type-tree
 * reader matches fields by name and converts types where a converter is registered. Converters,
 * field renames and the class ID hook are global, so tests that register them clear them again
 * before they end.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TypelessData.h"
#include "tests/Runtime/Serialize/SerializeTestTypes.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Writes `value` as the one object (local ID 1) of a serialized file.
template<class T>
dynamic_array<uint8_t> FileWithValue(T& value, bool bigEndian, bool typeTrees, InstanceIDFileMapping* mapping = nullptr)
{
    SerializedFileWriter::Options options;
    options.bigEndian = bigEndian;
    options.writeTypeTrees = typeTrees;
    SerializedFileWriter writer(options);
    TypeTree tree;
    // The tree comes from the value's own Transfer, so the stored description follows the type T
    // the caller passes in. Whether it is written to the file depends on options.writeTypeTrees.
    GenerateTypeTreeOf(value, tree, 0);
    int type = writer.AddType(1, &tree);
    dynamic_array<uint8_t> data;
    // EXPECT is used rather than ASSERT because the ASSERT macros return without a value, which
    // does not compile in a function that returns one. The mapping turns instance IDs into
    // references within the file; values without references can leave it null.
    EXPECT_TRUE(WriteValueToBytes(value, data, writer.GetObjectTransferFlags(), mapping));
    EXPECT_TRUE(writer.AddObject(1, type, data));
    dynamic_array<uint8_t> file;
    EXPECT_TRUE(writer.WriteToBytes(file));
    return file;
}

// Reads the object of local ID 1 from file bytes into `value`.
template<class T>
bool ReadValueFromFile(const dynamic_array<uint8_t>& file, T& value, bool* usedTypeTreeReader, PersistentReferenceMapper* mapper = nullptr)
{
    SerializedFile* serialized = new SerializedFile();
    // The reader is built over this local copy, which lives until the function returns and so
    // outlasts the Release call below.
    dynamic_array<uint8_t> copy = file;
    bool ok = serialized->InitializeRead(new MemoryCacheReader(copy), 0) == SerializedFile::kReady;
    if (ok)
    {
        // The mapper must be set before ReadObject, since references are turned back into instance
        // IDs while the object is being read.
        serialized->SetReferenceMapper(mapper);
        ValueReadTarget<T> target(value);
        serialized->ReadObject(1, target, true, nullptr, usedTypeTreeReader);
    }
    // Reached whether or not the file was accepted, so a refused file is released too.
    serialized->Release();
    // Tells that the file opened. Whether the fields arrived has to be checked on `value`, which
    // keeps its initial contents if the file is refused.
    return ok;
}

// Maps the instance IDs that AllKinds::Sample refers to onto local objects.
struct SampleMapping : InstanceIDFileMapping
{
    // Bases are constructed before members, so the base receives just the address of `writer`
    // here. The calls that add objects stand in the body, where `writer` has been constructed.
    SampleMapping() : InstanceIDFileMapping(&writer)
    {
        // Callers pass one mapping to both the write and the read, so it works in both directions:
        // instance ID 1234 is stored as local ID 77, and 77 is read back as 1234.
        AddLocalObject(1234, 77);
        AddLocalObject(5678, 78);
    }
    SerializedFileWriter writer;
};

struct ByteOrderCase
{
    const char* name;
    uint32_t flags;
};
// "swapped" is relative to the machine running the test, not a fixed big-endian or little-endian
// order.
const ByteOrderCase kByteOrders[] = {{"plain", 0}, {"swapped", kSwapEndianess}};

TEST(TransferRoundTrip, EveryFieldKindThroughTheStreamWriterAndReader)
{
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        AllKinds written = AllKinds::Sample();
        dynamic_array<uint8_t> bytes;
        // No mapping is given, and the references in the sample must still compare equal after the
        // round trip.
        ASSERT_TRUE(WriteValueToBytes(written, bytes, order.flags));
        AllKinds read;
        ASSERT_TRUE(ReadValueFromBytes(read, bytes, order.flags));
        EXPECT_TRUE(read == written);
    }
    // The two byte orders really differ, and only in order.
    AllKinds sample = AllKinds::Sample();
    // The loop above would also pass if writer and reader both ignored the swap flag. Comparing
    // the two outputs rules that out: the lengths must match and the contents must not.
    dynamic_array<uint8_t> plain, swapped;
    WriteValueToBytes(sample, plain, 0);
    WriteValueToBytes(sample, swapped, kSwapEndianess);
    ASSERT_EQ(plain.size(), swapped.size());
    EXPECT_NE(0, std::memcmp(plain.data(), swapped.data(), plain.size()));
}

TEST(TransferRoundTrip, EveryFieldKindThroughASerializedFileInBothByteOrdersAndBothReaders)
{
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big-endian " << bigEndian << ", type trees " << typeTrees);
            SampleMapping mapping;
            AllKinds written = AllKinds::Sample();
            dynamic_array<uint8_t> file = FileWithValue(written, bigEndian, typeTrees, &mapping);
            AllKinds read;
            // Starts as true, so the false expected below has to come from the read.
            bool usedTypeTreeReader = true;
            ASSERT_TRUE(ReadValueFromFile(file, read, &usedTypeTreeReader, &mapping));
            EXPECT_TRUE(read == written);
            // The stored layout equals the current one: the stream readers serve.
            EXPECT_FALSE(usedTypeTreeReader);
        }
}

// The layout a newer build reads the same data with: a field gone, one added,
// one renamed, one widened, one moved to the front.
struct AllKindsLater
{
    double d = 0;                // moved to the front
    bool flag = false;
    int64_t s32 = 0;             // stored "int": converted
    core::string caption;        // stored as "text": renamed
    std::vector<core::string> words;
    std::vector<InnerRecord> records;
    std::map<core::string, int32_t> table;
    int32_t added = 99;          // not stored: keeps its value
    Reference reference;
    std::vector<Reference> references;
    int64_t s64 = 0;
    float f = 0;
    int8_t s8 = 0;               // stored "SInt8": same type

    // Keeps the stored type name, so the root still matches and the rename registered for
    // "AllKinds" applies to this struct.
    static const char* GetTypeString() { return "AllKinds"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The calls follow the new order, with `d` first. The type-tree reader looks fields up by
        // name, so they need not come in the order they were stored in.
        transfer.Transfer(d, "d");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(s32, "s32");
        transfer.Transfer(caption, "caption");
        transfer.Transfer(words, "words");
        transfer.Transfer(records, "records");
        transfer.Transfer(table, "table");
        transfer.Transfer(added, "added");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(references, "references");
        transfer.Transfer(s64, "s64");
        transfer.Transfer(f, "f");
        transfer.Transfer(s8, "s8");
    }
};

TEST(TypeTreeReading, ReadsAChangedLayoutFieldByFieldInBothByteOrders)
{
    // Needed for `s32`, which is stored as a 32-bit int and requested as 64-bit. Without a
    // converter it would stay 0.
    RegisterPrimitiveConverters();
    // Tells the reader that a requested "caption" in an "AllKinds" may be found under the stored
    // name "text".
    RegisterFieldNameConversion("AllKinds", "text", "caption");
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SampleMapping mapping;
        AllKinds written = AllKinds::Sample();
        dynamic_array<uint8_t> file = FileWithValue(written, bigEndian, true, &mapping);
        AllKindsLater read;
        // Starts as false this time, because the changed layout must force the type-tree reader.
        bool usedTypeTreeReader = false;
        ConsoleCapture console;
        ASSERT_TRUE(ReadValueFromFile(file, read, &usedTypeTreeReader, &mapping));
        EXPECT_TRUE(usedTypeTreeReader);
        EXPECT_EQ(written.d, read.d);
        EXPECT_TRUE(read.flag);
        EXPECT_EQ(written.s32, read.s32);
        EXPECT_EQ(written.text, read.caption);
        EXPECT_EQ(written.words, read.words);
        EXPECT_EQ(written.records, read.records);
        EXPECT_EQ(written.table, read.table);
        EXPECT_EQ(99, read.added);
        // The instance ID went to local ID 77 in the file and comes back through the same mapping.
        EXPECT_EQ(1234, read.reference.instanceID);
        EXPECT_EQ(written.references, read.references);
        EXPECT_EQ(written.s64, read.s64);
        EXPECT_EQ(written.f, read.f);
        EXPECT_EQ(written.s8, read.s8);
        // Reading fewer fields than stored is no mismatch for the type-tree reader.
        EXPECT_EQ(std::string::npos, console.Get().find("Mismatched serialization"));
    }
    // Both registries outlive the test. PrimitiveConverters tests expect missing converters to
    // leave a field alone, so nothing may remain registered here.
    ClearFieldNameConversions();
    ClearConversionFunctions();
}

struct Widened
{
    int64_t value = 5;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};
// Every instantiation has the type name "Holder" and one field "value", so a file written from one
// and read into another differs in nothing but the type of that field.
template<class Stored>
struct Narrow
{
    Stored value;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

template<class Stored, class Requested>
Requested Convert(Stored stored, bool bigEndian, Requested initial)
{
    // Type trees are always written here, since the reader has to know the stored type to pick a
    // converter.
    Narrow<Stored> written{stored};
    dynamic_array<uint8_t> file = FileWithValue(written, bigEndian, true);
    // `initial` is what the caller gets back if the field was not converted, so it should differ
    // from the expected result.
    Narrow<Requested> read{initial};
    ReadValueFromFile(file, read, nullptr);
    return read.value;
}

TEST(PrimitiveConverters, ConvertStoredIntegersAndFloats)
{
    RegisterPrimitiveConverters();
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // 200 is 0xC8; the same bits as a signed byte are 200 - 256 = -56.
        EXPECT_EQ(-56, (Convert<uint8_t, int8_t>(200, bigEndian, 0)));
        // The sign is extended before the value becomes unsigned, so all 64 bits are set.
        EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, (Convert<int8_t, uint64_t>(-1, bigEndian, 0)));
        // An unsigned source is widened with zeros: 65535, not -1. Its two bytes are equal,
        // though, so it cannot show a missed swap. The next line can: 0x0102 is 258, and swapped
        // it would be 513.
        EXPECT_EQ(65535, (Convert<uint16_t, int32_t>(0xFFFF, bigEndian, 0)));
        EXPECT_EQ(258, (Convert<uint16_t, int32_t>(0x0102, bigEndian, 0)));
        EXPECT_TRUE((Convert<int32_t, bool>(7, bigEndian, false)));
        // 2.5 and 1.5 are exact in both float and double, so comparing for equality is sound here.
        EXPECT_EQ(2.5, (Convert<float, double>(2.5f, bigEndian, 0.0)));
        EXPECT_EQ(1.5f, (Convert<double, float>(1.5, bigEndian, 0.0f)));
        EXPECT_EQ(-7.0f, (Convert<int32_t, float>(-7, bigEndian, 0.0f)));
        // No converter: the field keeps its value.
        EXPECT_EQ(11, (Convert<int64_t, int32_t>(5, bigEndian, 11)));
        EXPECT_EQ(11, (Convert<float, int32_t>(5.0f, bigEndian, 11)));
    }
    ClearConversionFunctions();
    // With the converters cleared, even a harmless widening leaves the initial 11 in place.
    EXPECT_EQ(11, (Convert<uint8_t, int32_t>(5, false, 11)));
}

// A UInt8 stored under the type name of a bool, holding 2.
struct StoredBool
{
    uint8_t value = 2;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(value, "value", "bool"); }
};

// Stand for type objects by their addresses; the contents are not read. The class ID is the index,
// so the IDs used here must lie between 0 and 199.
int gTypes[200];

// For any other transfer function Transfer does nothing, so a tree generated from this struct has
// no "value" field. It therefore cannot equal the stored layout, and the type-tree reader takes
// over.
struct TypeHolder
{
    // Starts as a valid address so that a null result must have been written by the converter.
    const void* type = &gTypes[0];
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Only the type-tree reader meets "Type*" fields: they are converted from class IDs.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            ConversionFunction converter = nullptr;
            // kOtherType means the field was found with a type other than "Type*". The converter
            // then reads the stored integer and writes the pointer.
            if (transfer.BeginTransfer("value", "Type*", &converter) == TypeTreeReader::kOtherType && converter)
                converter(&type, transfer);
            transfer.EndTransfer();
        }
    }
};

TEST(PrimitiveConverters, StoredBoolByteKeepsItsNumber)
{
    RegisterPrimitiveConverters();
    StoredBool written;
    dynamic_array<uint8_t> file = FileWithValue(written, false, true);
    Narrow<int32_t> read{0};
    ReadValueFromFile(file, read, nullptr);
    // Converting a stored bool to an integer copies the byte. It is not reduced to 0 or 1, so 2
    // stays 2.
    EXPECT_EQ(2, read.value);
    ClearConversionFunctions();
}

TEST(PrimitiveConverters, ClassIDsBecomeTypesThroughTheRegistryHook)
{
    RegisterPrimitiveConverters();
    // The hook returns an address for whatever ID it is given, so the null expected for -1 below
    // means that this ID becomes null without the hook's answer. The lambda captures nothing,
    // which lets it convert to a plain function pointer.
    SetClassIDToTypeFunction([](int32_t classID) -> const void* { return &gTypes[classID]; });
    Narrow<int16_t> minusOne{-1};
    Narrow<int32_t> scriptBehaviour{114};
    TypeHolder fromMinusOne, fromClassID;
    // One file has an int16_t in the plain order and the other an int32_t in big-endian, which
    // covers two source widths.
    ReadValueFromFile(FileWithValue(minusOne, false, true), fromMinusOne, nullptr);
    ReadValueFromFile(FileWithValue(scriptBehaviour, true, true), fromClassID, nullptr);
    EXPECT_EQ(nullptr, fromMinusOne.type);
    EXPECT_EQ(&gTypes[114], fromClassID.type);
    // Removes the hook so that later tests do not get addresses into gTypes.
    SetClassIDToTypeFunction(nullptr);
    ClearConversionFunctions();
}
}

namespace
{
// Has the field names of the current info struct but another type name, so the layouts differ
// although the data is compatible.
struct OldInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
    static const char* GetTypeString() { return "StreamedInfoOfOldBuilds"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};
// Used with OldInfo for writing and StreamingInfo for reading. The shared name "Holder" keeps the
// root equal, and `resource` shows that fields after the renamed struct are still read.
template<class Info>
struct InfoHolder
{
    Info info;
    StreamedResource resource;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(info, "info");
        transfer.Transfer(resource, "resource");
    }
};

TEST(StreamingInfo, StoredUnderAnotherTypeNameIsStillReadFieldByField)
{
    InfoHolder<OldInfo> written;
    written.info.offset = 16;
    written.info.size = 300;
    written.info.path = "archive:/CAB-1/CAB-1.resS";
    written.resource.m_Source = "clip.resource";
    // Needs more than 32 bits, so an offset cut to 32 bits on the way would come back as 0.
    written.resource.m_Offset = 1ull << 40;
    written.resource.m_Size = 77;
    for (bool bigEndian : {false, true})
    {
        InfoHolder<StreamingInfo> read;
        bool usedTypeTreeReader = false;
        ASSERT_TRUE(ReadValueFromFile(FileWithValue(written, bigEndian, true), read, &usedTypeTreeReader));
        // This test registers no converter: a struct stored under another type name is entered and
        // its fields matched by name.
        EXPECT_TRUE(usedTypeTreeReader);
        EXPECT_EQ(16u, read.info.offset);
        EXPECT_EQ(300u, read.info.size);
        EXPECT_TRUE(read.info.path == written.info.path);
        EXPECT_TRUE(read.resource == written.resource);
    }
    TypeTree tree;
    GenerateTypeTreeOf(written, tree, 0);
    // Masking and comparing with the mask itself requires all of its bits to be set, not just one
    // of them.
    EXPECT_EQ(kHideInEditorMask, tree.Root().FindByPath("resource.m_Source.Array").GetNode().metaFlag & kHideInEditorMask);
    EXPECT_EQ(8, tree.Root().FindByPath("resource.m_Size").GetNode().byteSize);
}
}

namespace
{
// Both variants share a type name and differ in whether the block is stored, which gives a file
// without pixels that can be read into a type with them.
template<bool kWithBlob>
struct Picture
{
    int32_t width = 0;
    dynamic_array<uint8_t> pixels;
    int32_t height = 0;
    static const char* GetTypeString() { return "Picture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        if constexpr (kWithBlob)
            TransferTypelessBytes(transfer, "image data", pixels);
        transfer.Transfer(height, "height");
    }
};

// Inherits the type name "Picture", so it reads as a later layout of the same type with one field
// appended.
struct PictureWithDepth : Picture<true>
{
    int32_t depth = 9;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Picture<true>::Transfer(transfer);
        transfer.Transfer(depth, "depth");
    }
};

TEST(TypelessData, RoundTripsThroughEveryReaderAndIsEmptyWhenNotStored)
{
    Picture<true> written;
    written.width = 3;
    written.height = 5;
    // 15 is deliberately no multiple of 4, so the block needs padding. The values run from 0 to 14
    // * 17 = 238 and fit in a byte.
    for (uint8_t i = 0; i < 15; ++i)
        written.pixels.push_back(static_cast<uint8_t>(i * 17));
    for (const ByteOrderCase& order : kByteOrders)
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteValueToBytes(written, bytes, order.flags));
        // Width takes 4 bytes, the block's length 4, its 15 bytes plus one of padding 16, and
        // height 4: 28 in total.
        EXPECT_EQ(4u + 4u + 16u + 4u, bytes.size());
        Picture<true> read;
        ASSERT_TRUE(ReadValueFromBytes(read, bytes, order.flags));
        // Height is stored after the block, so reading 5 shows that the padding byte was skipped.
        EXPECT_EQ(5, read.height);
        ASSERT_EQ(15u, read.pixels.size());
        EXPECT_EQ(0, std::memcmp(read.pixels.data(), written.pixels.data(), 15));
    }
    TypeTree tree;
    GenerateTypeTreeOf(written, tree, 0);
    TypeTreeIterator blob = tree.Root().FindByPath("image data");
    EXPECT_STREQ("TypelessData", blob.Type());
    EXPECT_TRUE(blob.GetNode().metaFlag & kMetaFlagAlign);

    // Stored data read through the type tree into a layout with a field added after it.
    for (bool bigEndian : {false, true})
    {
        bool usedTypeTreeReader = false;
        // The added `depth` makes the layouts differ and forces the type-tree reader, which
        // otherwise would not be used. Since `depth` is not stored, it keeps its 9.
        PictureWithDepth later;
        ASSERT_TRUE(ReadValueFromFile(FileWithValue(written, bigEndian, true), later, &usedTypeTreeReader));
        EXPECT_TRUE(usedTypeTreeReader);
        EXPECT_EQ(5, later.height);
        EXPECT_EQ(9, later.depth);
        ASSERT_EQ(15u, later.pixels.size());
        // The block holds raw bytes, so they must be identical in both byte orders even though the
        // numbers around them are swapped.
        EXPECT_EQ(0, std::memcmp(later.pixels.data(), written.pixels.data(), 15));
    }
    // Data stored without the block gives an empty one.
    Picture<false> plain;
    plain.height = 4;
    Picture<true> read;
    // Put in beforehand to show that the read empties the array. This differs from a plain field
    // such as `added` above, which keeps its value when nothing is stored for it.
    read.pixels.push_back(1);
    ASSERT_TRUE(ReadValueFromFile(FileWithValue(plain, false, true), read, nullptr));
    EXPECT_TRUE(read.pixels.empty());
    EXPECT_EQ(4, read.height);
}
}
