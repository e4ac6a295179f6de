/*
 * Damages well-formed serialized files at random and feeds them to SerializedFile, looking for
 * crashes and not for wrong values. SeedFiles builds the starting files, some with
 * SerializedFileWriter and some with OlderFormatFile. Mutate alters a copy of one, and if the
 * result still opens, its objects are read into two record types. The random generator has a fixed
 * seed, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include "Runtime/Serialize/PrimitiveConverters.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "tests/Runtime/Serialize/SerializeTestTypes.h"
#include "tests/Runtime/Serialize/SerializedFileBuilder.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
struct Counter
{
    int32_t count = 0;
    std::vector<int32_t> values;
    static const char* GetTypeString() { return "Counter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(values, "values");
    }
};

// Turns value into bytes and adds them under a type that is already registered. References are
// converted in this step, so the objects they point to must be in the mapper beforehand.
template<class T>
void AddValue(SerializedFileWriter& writer, int type, int64_t localID, T& value, PersistentReferenceMapper* mapper)
{
    dynamic_array<uint8_t> data;
    WriteValueToBytes(value, data, writer.GetObjectTransferFlags(), mapper);
    writer.AddObject(localID, type, data);
}

// Well-formed files in every byte order and with and without type trees.
std::vector<std::vector<uint8_t>> SeedFiles()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SerializedFileWriter::Options options;
            options.bigEndian = bigEndian;
            options.writeTypeTrees = typeTrees;
            SerializedFileWriter writer(options);
            InstanceIDFileMapping mapping(&writer);
            // Sample() refers to 1234 and 5678: the first becomes object 2 of this same file, the
            // second object 9 of an external one.
            mapping.AddLocalObject(1234, 2);
            mapping.AddExternalObject(5678, core::string("sharedassets0.assets"), 9);
            AllKinds all = AllKinds::Sample();
            Counter counter;
            counter.count = 3;
            counter.values = {7, 8, 9};
            TypeTree allTree, counterTree;
            GenerateTypeTreeOf(all, allTree, 0);
            GenerateTypeTreeOf(counter, counterTree, 0);
            int allType = writer.AddType(1, &allTree);
            int counterType = writer.AddType(114, &counterTree, static_cast<int16_t>(writer.AddScriptReference(0, 2)));
            AddValue(writer, allType, 2, all, &mapping);
            AddValue(writer, counterType, 5, counter, &mapping);
            AddValue(writer, allType, 7, all, &mapping);
            dynamic_array<uint8_t> bytes;
            writer.WriteToBytes(bytes);
            seeds.emplace_back(bytes.begin(), bytes.end());
        }
    // The older layouts: legacy trees, metadata at the end, 32-bit local IDs.
    Counter counter;
    TypeTree counterTree;
    GenerateTypeTreeOf(counter, counterTree, 0);
    // Even versions are big-endian, odd ones little-endian. With the four files above this makes
    // 12 seeds, so 300 runs use each of them 25 times.
    for (int version : {5, 8, 9, 10, 11, 14, 15, 16})
        seeds.push_back(OlderFormatFile(version, version % 2 == 0, counterTree, 1, {3, 4, 5}));
    return seeds;
}

int RunCount()
{
    // An unset, non-numeric, zero or negative value gives 300 runs; a value of 5000 gives 5000.
    const char* text = std::getenv("VR_SERIALIZED_FUZZ_RUNS");
    int runs = text ? std::atoi(text) : 0;
    return runs > 0 ? runs : 300;
}

void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random)
{
    static const uint32_t kInteresting[] = {0, 1, 2, 3, 4, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 5000, 5001, 24};
    int edits = 1 + static_cast<int>(random() % 4);
    // A truncation can leave no bytes, and the modulo below would then divide by zero, so the size
    // is tested before each edit.
    for (int e = 0; e < edits && !bytes.empty(); ++e)
    {
        size_t at = random() % bytes.size();
        switch (random() % 5)
        {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2:
            {
                uint32_t v = kInteresting[random() % (sizeof(kInteresting) / sizeof(kInteresting[0]))];
                // Near the end of the file fewer than four bytes are written. The byte order is
                // drawn for each byte, so the 0x7F of 0x7FFFFFFF can land first, last, in both
                // places or in neither.
                for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<uint8_t>(random() % 2 ? v >> (8 * i) : v >> (24 - 8 * i));
                break;
            }
            case 3:
                // at is below the size, so at least one byte is cut, and the whole file when at is
                // 0.
                bytes.resize(at);
                break;
            default:
                // Everything after this point moves by one byte, so the file size stored in the
                // header no longer matches.
                bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random()));
                break;
        }
    }
}

// Each mutated file is refused cleanly or read object by object into whatever
// layout, without a fault (run under the sanitizers with a larger count).
TEST(SerializedFileFuzz, MutatedFilesNeverFault)
{
    RegisterPrimitiveConverters();
    std::vector<std::vector<uint8_t>> seeds = SeedFiles();
    std::mt19937 random(20261216);
    int runs = RunCount();
    int ready = 0;
    ConsoleCapture quiet;
    for (int run = 0; run < runs; ++run)
    {
        // Works on a copy, so damage doesn't build up in the seeds from run to run.
        std::vector<uint8_t> bytes = seeds[static_cast<size_t>(run) % seeds.size()];
        Mutate(bytes, random);
        dynamic_array<uint8_t> data;
        data.assign(bytes.data(), bytes.data() + bytes.size());
        SerializedFile* file = new SerializedFile();
        // The reader uses data's own memory, so data must outlive the file's Release below.
        if (file->InitializeRead(new MemoryCacheReader(data), 0) == SerializedFile::kReady)
        {
            ++ready;
            InstanceIDFileMapping mapping;
            file->SetReferenceMapper(&mapping);
            dynamic_array<int64_t> ids;
            file->GetLocalIDs(ids);
            for (int64_t id : ids)
            {
                // Each object is read as AllKinds and as Counter whatever its stored type, so at
                // least one of the two layouts differs from the file's. The results are ignored,
                // since a refused read is as acceptable as a successful one.
                AllKinds all;
                ValueReadTarget<AllKinds> allTarget(all);
                file->ReadObject(id, allTarget, true, nullptr, nullptr);
                Counter counter;
                ValueReadTarget<Counter> counterTarget(counter);
                file->ReadObject(id, counterTarget, true, nullptr, nullptr);
            }
        }
        file->Release();
    }
    // Some mutations leave the file readable, so the object readers ran too.
    EXPECT_GT(ready, 0);
    // Undoes RegisterPrimitiveConverters for the tests that follow. EXPECT_GT doesn't leave the
    // function on failure as ASSERT_GT would, so this line is still reached.
    ClearConversionFunctions();
}
}
