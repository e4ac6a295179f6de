/*
 * Builds serialized files in memory, varies or damages them, and checks how SerializedFile opens
 * and reads them. HolderFile runs integer values through SerializedFileWriter, Opened hands the
 * resulting bytes to InitializeRead and keeps the result code, and the tests then fetch objects
 * back through a ValueReadTarget. Refusals are judged by that code and, in several tests, by the
 * text ConsoleCapture collected, so the capture must exist before the call whose output it should
 * hold. Tests of damaged files patch 32-bit header fields in place, and these are big-endian even
 * where the rest of the file is not.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Serialize/SerializeTestTypes.h"
#include "tests/Runtime/Serialize/SerializedFileBuilder.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"

namespace
{
// One int32_t makes an object's data exactly four bytes long, a size that the truncation and
// mismatch tests below count on.
struct Holder
{
    int32_t value = 0;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

// Opens a file from bytes and keeps everything the open file needs in one scope. The destructor
// body runs before members are destroyed, so the file is released while `bytes` still exists.
struct Opened
{
    SerializedFile* file = new SerializedFile();
    dynamic_array<uint8_t> bytes;
    // The constructors store what InitializeRead returned without asserting on it, because many
    // tests expect a refusal. A test that goes on to read objects has to check for kReady first.
    int result;
    Opened(const std::vector<uint8_t>& data, uint32_t flags = 0)
    {
        // Tests that patch single bytes work on a std::vector, so this overload moves the patched
        // data into the array type the reader takes.
        bytes.assign(data.data(), data.data() + data.size());
        result = file->InitializeRead(new MemoryCacheReader(bytes), flags);
    }
    Opened(const dynamic_array<uint8_t>& data, uint32_t flags = 0) : bytes(data)
    {
        result = file->InitializeRead(new MemoryCacheReader(bytes), flags);
    }
    ~Opened() { file->Release(); }
};

// A file of Holder objects (class ID 1 unless given) with the given values at local IDs 1, 2, ...
dynamic_array<uint8_t> HolderFile(SerializedFileWriter::Options options, std::vector<int32_t> values, int32_t classID = 1)
{
    SerializedFileWriter writer(options);
    Holder h;
    TypeTree tree;
    GenerateTypeTreeOf(h, tree, 0);
    // The tree is handed over even when options.writeTypeTrees is false; the option, not this
    // call, decides whether the file carries it.
    int type = writer.AddType(classID, &tree);
    for (size_t i = 0; i < values.size(); ++i)
    {
        h.value = values[i];
        dynamic_array<uint8_t> data;
        // The flags come from the writer so that the object bytes follow the same options, byte
        // order included, as the file around them.
        WriteValueToBytes(h, data, writer.GetObjectTransferFlags());
        // IDs are the position plus one: the values {5, 6} give 5 at ID 1 and 6 at ID 2.
        writer.AddObject(static_cast<int64_t>(i + 1), type, data);
    }
    dynamic_array<uint8_t> out;
    writer.WriteToBytes(out);
    return out;
}

// Shares its name with the nested options type, which therefore has to be written in its qualified
// form. A file made with the default platform opens in these tests, while one made for 13 is
// refused.
SerializedFileWriter::Options Options(const char* versionText, bool typeTrees, int32_t platform = 9, bool bigEndian = false)
{
    SerializedFileWriter::Options o;
    o.versionText = versionText;
    o.writeTypeTrees = typeTrees;
    o.targetPlatform = platform;
    o.bigEndian = bigEndian;
    return o;
}

TEST(SerializedFileReading, AcceptsOnlyOurVersionTextWithoutTypeTrees)
{
    struct Case
    {
        const char* text;
        bool typeTrees;
        bool loads;
    };
    // Without type trees the release must match, apart from a line break and number after it:
    // "\n2" is accepted and "\n3" is not. The last two rows use the same foreign release, so the
    // type trees alone make the difference between refusal and loading.
    const Case cases[] = {
        {"5.6.3p4", false, true},
        {"5.6.3p4\n2", false, true},
        {"5.6.3p4\n3", false, false},
        {"5.6.2f1", false, false},
        {"5.6.2f1", true, true}, // with type trees any release reads field by field
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new capture per case keeps the message of one refused case from counting for the next.
        ConsoleCapture console;
        Opened opened(HolderFile(Options(c.text, c.typeTrees), {5, 6}));
        EXPECT_EQ(c.loads ? SerializedFile::kReady : SerializedFile::kInvalid, opened.result);
        bool reported = console.Get().find("Invalid serialized file version. File: \"MemoryStream\". Expected version: 5.6.3p4. "
                                           "Actual version: " + std::string(c.text) + ".") != std::string::npos;
        // Checks both directions: a refused file must produce the message, and an accepted one
        // must not.
        EXPECT_EQ(!c.loads, reported);
        if (c.loads)
        {
            Holder h;
            ValueReadTarget<Holder> target(h);
            // ID 2 is the second of the values {5, 6}. The third argument is true here, and the
            // target must end up marked persistent.
            opened.file->ReadObject(2, target, true, nullptr, nullptr);
            EXPECT_EQ(6, h.value);
            EXPECT_TRUE(target.m_Persistent);
        }
    }
}

TEST(SerializedFileReading, RefusesAnotherBuildTarget)
{
    ConsoleCapture console;
    Opened opened(HolderFile(Options("5.6.3p4", false, 13), {1}));
    EXPECT_EQ(SerializedFile::kInvalid, opened.result);
    EXPECT_NE(std::string::npos,
        console.Get().find("The file can not be loaded because it was created for another build target that is not compatible "
                           "with this platform.\nPlease make sure to build AssetBundles using the build target platform that it "
                           "is used by.\nFile's Build target is: 13\n"));
}

TEST(SerializedFileReading, HeaderChecks)
{
    // One good file serves as the base for all cases. Each row overwrites a single 32-bit field in
    // a new copy, so a refusal can be traced to that field.
    dynamic_array<uint8_t> good = HolderFile(Options("5.6.3p4", true), {1, 2});
    std::vector<uint8_t> base(good.begin(), good.end());
    struct Case
    {
        const char* name;
        size_t offset;
        uint32_t value;
        int result;
    };
    const uint32_t fileSize = static_cast<uint32_t>(base.size());
    // Offsets 0, 4, 8 and 12 hold metadata size, file size, format version and data offset. The
    // byte order is the single byte at 16, so 0x02000000 written big-endian puts 2 there and zeros
    // in the three bytes after it. fileSize + 1 is the smallest value that lies past the end. A
    // version that is too new has its own result, kNewerVersion, which callers can tell from a
    // damaged file.
    const Case cases[] = {
        {"version 1", 8, 1, SerializedFile::kInvalid},
        {"version 18", 8, 18, SerializedFile::kNewerVersion},
        {"metadata size all ones", 0, 0xFFFFFFFFu, SerializedFile::kInvalid},
        {"metadata larger than the file", 0, fileSize, SerializedFile::kInvalid},
        {"file size beyond the data", 4, fileSize + 1, SerializedFile::kInvalid},
        {"file size zero", 4, 0, SerializedFile::kInvalid},
        {"data offset beyond the file", 12, fileSize + 1, SerializedFile::kInvalid},
        {"byte order 2", 16, 0x02000000u, SerializedFile::kInvalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = base;
        PutBigEndian(bytes, c.offset, c.value);
        Opened opened(bytes);
        EXPECT_EQ(c.result, opened.result);
    }
    // The header takes 20 bytes, so 19 bytes end just before it is complete.
    Opened truncated(std::vector<uint8_t>(base.begin(), base.begin() + 19));
    EXPECT_EQ(SerializedFile::kInvalid, truncated.result);
}

TEST(SerializedFileReading, ObjectsPastTheDataEndMakeTheFileInvalid)
{
    SerializedFileWriter writer;
    Holder h;
    TypeTree tree;
    GenerateTypeTreeOf(h, tree, 0);
    int type = writer.AddType(1, &tree);
    dynamic_array<uint8_t> data;
    WriteValueToBytes(h, data, 0);
    writer.AddObject(1, type, data);
    dynamic_array<uint8_t> bytes;
    writer.WriteToBytes(bytes);
    // Shortening the file by one byte leaves the object's last byte outside.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    // The header must state the shortened size. Otherwise the file size check would already refuse
    // the file, and the range of the object would not be what is tested.
    PutBigEndian(cut, 4, static_cast<uint32_t>(cut.size()));
    Opened opened(cut);
    EXPECT_EQ(SerializedFile::kInvalid, opened.result);
}

TEST(SerializedFileReading, RetypesOldClassIDsAndMarksBuiltinResources)
{
    // Class ID 1012 is stored but 319 is reported after opening. The object data is untouched by
    // this: the value 3 still reads back. The kBuiltinResourcesFile flag given at opening shows up
    // later, as the hide flags of the object that is read.
    Opened opened(HolderFile(Options("5.6.3p4", false), {3}, 1012), kBuiltinResourcesFile);
    ASSERT_EQ(SerializedFile::kReady, opened.result);
    EXPECT_EQ(319, opened.file->GetClassID(1));
    Holder h;
    ValueReadTarget<Holder> target(h);
    opened.file->ReadObject(1, target, false, nullptr, nullptr);
    EXPECT_EQ(3, h.value);
    EXPECT_EQ(63u, target.m_HideFlags);
    // The file holds one value, at ID 1, so ID 2 must be reported as absent.
    EXPECT_FALSE(opened.file->IsAvailable(2));
}

TEST(SerializedFileReading, StreamReadsOfTheWrongSizeAreReported)
{
    SerializedFileWriter writer(Options("5.6.3p4", false));
    Holder h;
    // No tree is needed because the options leave type trees out. The file is then read by the
    // stream reader, which relies on the compiled layout.
    int type = writer.AddType(1, nullptr);
    dynamic_array<uint8_t> data;
    WriteValueToBytes(h, data, 0);
    // Two extra bytes make the stored object 4 + 2 = 6 bytes long, while Holder's Transfer
    // consumes 4.
    data.push_back(0);
    data.push_back(0);
    writer.AddObject(1, type, data);
    dynamic_array<uint8_t> bytes;
    writer.WriteToBytes(bytes);
    Opened opened(bytes);
    // The surplus does not stop the file from opening. It is noticed when the object is read and
    // the bytes consumed are compared with the stored size.
    ASSERT_EQ(SerializedFile::kReady, opened.result);
    ConsoleCapture console;
    ValueReadTarget<Holder> target(h);
    opened.file->ReadObject(1, target, false, nullptr, nullptr);
    EXPECT_NE(std::string::npos, console.Get().find("Mismatched serialization in the builtin class 'Holder'. (Read 4 bytes but expected 6 bytes)"));
}

// Format version 9 metadata with a legacy type tree whose root claims 5001 children.
TEST(SerializedFileReading, LegacyTreeWithTooManyChildrenIsRefused)
{
    ByteBuilder meta;
    meta.Text("5.6.3p4");
    meta.Put<int32_t>(9);
    meta.Put<int32_t>(1);  // one type
    meta.Put<int32_t>(1);  // class ID
    // From here on comes one tree node: type name, field name and byte size, then the numbers
    // labelled below, with the child count last.
    meta.Text("Holder");
    meta.Text("Base");
    meta.Put<int32_t>(4);
    meta.Put<int32_t>(0);  // index
    meta.Put<int32_t>(0);  // is-array
    meta.Put<int32_t>(1);  // version
    meta.Put<uint32_t>(0); // meta flags
    meta.Put<int32_t>(5001);
    // Twenty zero bytes reserve the header. Its fields are filled in afterwards, when the sizes
    // are known, and the byte order at offset 16 stays 0.
    std::vector<uint8_t> file(20, 0);
    file.insert(file.end(), meta.bytes.begin(), meta.bytes.end());
    PutBigEndian(file, 0, static_cast<uint32_t>(meta.bytes.size()));
    PutBigEndian(file, 4, static_cast<uint32_t>(file.size()));
    PutBigEndian(file, 8, 9);
    // The data offset equals the file size, so the data part is empty but still within the file,
    // and the header's own range checks have nothing to object to.
    PutBigEndian(file, 12, static_cast<uint32_t>(file.size()));
    ConsoleCapture console;
    Opened opened(file);
    EXPECT_EQ(SerializedFile::kInvalid, opened.result);
    EXPECT_NE(std::string::npos, console.Get().find("Fatal error while reading file. Header is invalid!"));
}

TEST(SerializedFileReading, OlderFormatVersionsInBothByteOrders)
{
    Holder h;
    TypeTree tree;
    GenerateTypeTreeOf(h, tree, 0);
    for (int version : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big-endian" : " little-endian"));
            // The four bytes of 0x01020304 all differ, so a missed swap would give 0x04030201. The
            // value -7 covers the sign.
            Opened opened(OlderFormatFile(version, bigEndian, tree, 1, {0x01020304, -7}));
            ASSERT_EQ(SerializedFile::kReady, opened.result);
            EXPECT_EQ(bigEndian, opened.file->IsBigEndian());
            ASSERT_EQ(1u, opened.file->GetExternals().size());
            EXPECT_TRUE(opened.file->GetExternals()[0].pathName == "sharedassets0.assets");
            EXPECT_EQ(3u, opened.file->GetExternals()[0].guid[2]);
            EXPECT_EQ(1, opened.file->GetClassID(2));
            for (int64_t id : {1, 2})
            {
                Holder read;
                ValueReadTarget<Holder> target(read);
                // Starts as true so that the false expected below must have been written by
                // ReadObject. The stored tree describes the same layout as Holder, so the stream
                // reader is enough.
                bool usedTypeTreeReader = true;
                opened.file->ReadObject(id, target, true, nullptr, &usedTypeTreeReader);
                EXPECT_EQ(id == 1 ? 0x01020304 : -7, read.value);
                EXPECT_FALSE(usedTypeTreeReader);
            }
        }
}

TEST(SerializedFileReading, ScriptReferencesAndExternalsRoundTrip)
{
    SerializedFileWriter writer;
    TypeTree tree;
    Holder h;
    GenerateTypeTreeOf(h, tree, 0);
    FileIdentifier external;
    external.pathName = "library/voror default resources";
    // The external has to be added first, because the script reference below stores the index
    // returned here.
    int32_t fileIndex = writer.AddExternal(external);
    int script = writer.AddScriptReference(fileIndex, 12000);
    // File index 0 refers to the file itself, so this script is local object 55 and needs no
    // external entry.
    int other = writer.AddScriptReference(0, 55);
    // Both types have class ID 114 and the same tree. They differ in their script reference, which
    // is what lets one be retyped on loading and the other not.
    int behaviour = writer.AddType(114, &tree, static_cast<int16_t>(script));
    int plain = writer.AddType(114, &tree, static_cast<int16_t>(other));
    dynamic_array<uint8_t> data;
    WriteValueToBytes(h, data, 0);
    writer.AddObject(10, behaviour, data);
    // Local IDs are signed, and a negative one must survive the round trip.
    writer.AddObject(-3, plain, data);
    // A second object with ID 10 is refused even though it names another type. The first one
    // stays, as the class ID read for 10 shows further down.
    EXPECT_FALSE(writer.AddObject(10, plain, data));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBytes(bytes));
    Opened opened(bytes);
    ASSERT_EQ(SerializedFile::kReady, opened.result);
    // A behaviour whose script is the built-in extra resources' 12000 becomes class 218.
    EXPECT_EQ(218, opened.file->GetClassID(10));
    EXPECT_EQ(114, opened.file->GetClassID(-3));
    int32_t classID;
    ScriptReference ref;
    MemLabel label;
    ASSERT_TRUE(opened.file->GetObjectInfo(-3, classID, ref, label));
    EXPECT_EQ(0, ref.fileIndex);
    EXPECT_EQ(55, ref.localID);
    // The highest of 10 and -3, compared as signed numbers.
    EXPECT_EQ(10, opened.file->GetHighestLocalID());
}
}
