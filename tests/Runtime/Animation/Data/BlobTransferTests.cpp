/*
 * Stores animation records made of counts and offset pointers, loads them again and compares what
 * arrives with what was sent. A BlobOwner keeps a root record together with the allocator its
 * arrays live in; most tests fill such a root, turn it into bytes, and read those either directly
 * or by matching a type tree. Small local records imitate older or damaged data, and an allocator
 * with a budget provokes failures. The later tests flatten records with BlobSerializer, copy the
 * blob to another buffer and use it there in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace animation;
using blobtest::BlobOwner;

namespace
{
// A record with a pointer member and an array of pointers, as the controller
// constants hold them.
struct Holder
{
    uint32_t m_Tag = 5;
    OffsetPtr<ValueArrayConstant> m_Values;
    uint32_t m_MaskCount = 0;
    // Each element is itself an offset pointer, so a mask lies two hops from the record and an
    // element may be null. m_MaskCount is its length; the two have to change together.
    OffsetPtr<OffsetPtr<SkeletonMask>> m_Masks;

    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_Values, "m_Values");
        TransferBlobArray(transfer, m_MaskCount, m_Masks, "m_Masks");
    }
};

// Constructs the root inside the owner's allocator, where the arrays added later also live. The
// old m_Root is overwritten without being looked at, so call it on a fresh owner.
template<class Root>
Root& NewRoot(BlobOwner<Root>& owner)
{
    owner.m_Root = new (owner.allocator.Allocate(sizeof(Root), alignof(Root))) Root();
    return *owner.m_Root;
}

// Leaves the scales untouched so that an empty array takes part in the round trip.
// ExpectSameValues repeats most of these numbers as literals, so both functions have to change
// together. A failing ASSERT returns from this helper alone; the calling test carries on.
void FillValueArray(ValueArray& values, roduziz::memory::Allocator& allocator)
{
    ASSERT_TRUE(ResizeBlobArray(values.m_PositionCount, values.m_PositionValues, 2, &allocator));
    // The 7 in the fourth lane is a marker: a stored position has three lanes, so the reader has
    // to come back with 0 there.
    values.m_PositionValues[0] = {1, 2, 3, 7};
    values.m_PositionValues[1] = {-4, 5.5f, 6, 7};
    ASSERT_TRUE(ResizeBlobArray(values.m_QuaternionCount, values.m_QuaternionValues, 1, &allocator));
    values.m_QuaternionValues[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(ResizeBlobArray(values.m_FloatCount, values.m_FloatValues, 3, &allocator));
    values.m_FloatValues[0] = 0.25f;
    values.m_FloatValues[2] = -8;
    ASSERT_TRUE(ResizeBlobArray(values.m_IntCount, values.m_IntValues, 1, &allocator));
    // A negative number fills the high bytes too: -123456 is 0xFFFE1DC0, so a byte swap missed on
    // one side gives another value.
    values.m_IntValues[0] = -123456;
    ASSERT_TRUE(ResizeBlobArray(values.m_BoolCount, values.m_BoolValues, 3, &allocator));
    values.m_BoolValues[1] = true;
}

void ExpectSameValues(const ValueArray& read, const ValueArray& written)
{
    ASSERT_EQ(read.m_PositionCount, 2u);
    EXPECT_EQ(read.m_PositionValues[1].y, 5.5f);
    EXPECT_EQ(read.m_PositionValues[0].z, 3.0f);
    // Only three lanes are stored: the fourth reads as 0.
    EXPECT_EQ(read.m_PositionValues[0].w, 0.0f);
    EXPECT_EQ(read.m_PositionValues[1].w, 0.0f);
    ASSERT_EQ(read.m_QuaternionCount, 1u);
    EXPECT_EQ(read.m_QuaternionValues[0].w, 0.5f);
    EXPECT_EQ(read.m_ScaleCount, 0u);
    EXPECT_TRUE(read.m_ScaleValues.IsNull());
    ASSERT_EQ(read.m_FloatCount, 3u);
    EXPECT_EQ(read.m_FloatValues[2], written.m_FloatValues[2]);
    ASSERT_EQ(read.m_IntCount, 1u);
    EXPECT_EQ(read.m_IntValues[0], -123456);
    ASSERT_EQ(read.m_BoolCount, 3u);
    EXPECT_FALSE(read.m_BoolValues[0]);
    EXPECT_TRUE(read.m_BoolValues[1]);
}

// Plain and byte-swapped bytes are each read two ways: ReadValueFromBytes gets the bytes alone,
// while CheckedRead is also given the type tree. Both must produce the same values.
TEST(BlobTransfer, ValueArraysRoundTripThroughEveryReadingKind)
{
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        BlobOwner<ValueArray> written;
        // Set by hand, and it has to cover the whole blob in memory: 96 for the record, 32 for two
        // positions, 16 for the quaternion, 12 for the floats, 4 for the int and 3 for the bools
        // make 163 before padding. Too small a size would call for a second block and break the
        // block count below.
        written.m_Size = 400;
        FillValueArray(NewRoot(written), written.allocator);
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        blobtest::Store(written, tree, bytes, flags);

        BlobOwner<ValueArray> streamed;
        ASSERT_TRUE(ReadValueFromBytes(streamed, bytes, flags));
        EXPECT_EQ(streamed.m_Size, 400u);
        ExpectSameValues(*streamed.m_Root, *written.m_Root);
        // The stored size was reserved as one block before the root was made.
        EXPECT_EQ(streamed.allocator.GetBlockCount(), 1u);
        EXPECT_EQ(streamed.allocator.GetLastBlockCapacity(), 400u);

        BlobOwner<ValueArray> checked;
        ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, checked, flags));
        ExpectSameValues(*checked.m_Root, *written.m_Root);
    }
}

// In these paths `Array.data` steps to the element of an array and a plain `data` follows an
// offset pointer. An array of pointers needs both: m_Masks.Array.data is the pointer,
// m_Masks.Array.data.data the mask.
TEST(BlobTransfer, TypeTreesNameOffsetPointersArraysAndMathElements)
{
    BlobOwner<Holder> owner;
    TypeTree tree;
    GenerateTypeTreeOf(owner, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.FindByPath("m_Size").Type(), "unsigned int");
    EXPECT_STREQ(root.FindByPath("m_Root").Type(), "Holder");
    EXPECT_STREQ(root.FindByPath("m_Root.m_Values").Type(), "OffsetPtr");
    EXPECT_STREQ(root.FindByPath("m_Root.m_Values.data").Type(), "ValueArrayConstant");
    // The count and its pointer show up as one node of type vector. A record with a std::vector
    // describes itself the same way, which OldValueArrayConstant relies on.
    EXPECT_STREQ(root.FindByPath("m_Root.m_Values.data.m_ValueArray").Type(), "vector");
    EXPECT_STREQ(root.FindByPath("m_Root.m_Values.data.m_ValueArray.Array.data").Type(), "ValueConstant");
    EXPECT_EQ(root.FindByPath("m_Root.m_Values.data.m_ValueArray.Array.data.m_Type").GetNode().byteSize, 4);
    EXPECT_STREQ(root.FindByPath("m_Root.m_Masks.Array.data").Type(), "OffsetPtr");
    EXPECT_STREQ(root.FindByPath("m_Root.m_Masks.Array.data.data").Type(), "SkeletonMask");

    BlobOwner<ValueArray> values;
    GenerateTypeTreeOf(values, tree, 0);
    const TypeTreeIterator position = tree.Root().FindByPath("m_Root.m_PositionValues.Array.data");
    EXPECT_STREQ(position.Type(), "float3");
    EXPECT_EQ(position.GetNode().metaFlag & kMathVectorMetaFlag, kMathVectorMetaFlag);
    // Three stored lanes of four bytes. In memory a float3 takes 16, so the two element sizes must
    // not be mixed up.
    EXPECT_EQ(position.GetNode().byteSize, 12);
    EXPECT_EQ(tree.Root().FindByPath("m_Root.m_QuaternionValues.Array.data").GetNode().byteSize, 16);
    EXPECT_EQ(tree.Root().FindByPath("m_Root.m_BoolValues.Array.data").GetNode().byteSize, 1);
    EXPECT_NE(tree.Root().FindByPath("m_Root.m_BoolValues").GetNode().metaFlag & kMetaFlagAlign, 0u);
}

TEST(BlobTransfer, WritingANullOffsetPointerWritesADefaultTargetAndKeepsIt)
{
    // Writing changes the object it is given. The bytes hold no marker for a null pointer, so a
    // target has to exist before its fields can be written: four numbers of four bytes make up all
    // 16.
    BlobOwner<Holder> written;
    dynamic_array<uint8_t> bytes;
    // The root itself is created by the write, then its null member.
    ASSERT_TRUE(WriteValueToBytes(written, bytes, 0));
    ASSERT_NE(written.m_Root, nullptr);
    EXPECT_FALSE(written.m_Root->m_Values.IsNull());
    EXPECT_EQ(written.m_Root->m_Values->m_Count, 0u);
    // size, tag, the default target's empty array, the empty mask array.
    EXPECT_EQ(bytes.size(), 16u);

    BlobOwner<Holder> read;
    ASSERT_TRUE(ReadValueFromBytes(read, bytes, 0));
    EXPECT_EQ(read.m_Root->m_Tag, 5u);
    ASSERT_FALSE(read.m_Root->m_Values.IsNull());
    // An empty array reads as count 0 and a null offset.
    EXPECT_EQ(read.m_Root->m_Values->m_Count, 0u);
    EXPECT_TRUE(read.m_Root->m_Values->m_ValueArray.IsNull());
    EXPECT_EQ(read.m_Root->m_MaskCount, 0u);
    EXPECT_TRUE(read.m_Root->m_Masks.IsNull());
}

TEST(BlobTransfer, ArraysOfPointersMakeTheirRecordsOneByOne)
{
    BlobOwner<Holder> written;
    NewRoot(written);
    ASSERT_TRUE(ResizeBlobArray(written.m_Root->m_MaskCount, written.m_Root->m_Masks, 2, &written.allocator));
    // The second element is null: writing gives it a default record.
    SkeletonMask* first = CreateIfNull(written.m_Root->m_Masks[0], &written.allocator);
    ASSERT_TRUE(ResizeBlobArray(first->m_Count, first->m_Data, 1, &written.allocator));
    first->m_Data[0] = {0xABCDu, 0.75f};
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(written, tree, bytes);
    // Store has filled in the null element of the source itself, not just of its output.
    EXPECT_FALSE(written.m_Root->m_Masks[1].IsNull());

    BlobOwner<Holder> streamed, checked;
    ASSERT_TRUE(ReadValueFromBytes(streamed, bytes, 0));
    ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, checked));
    for (BlobOwner<Holder>* read : {&streamed, &checked})
    {
        ASSERT_EQ(read->m_Root->m_MaskCount, 2u);
        const SkeletonMask& mask = *read->m_Root->m_Masks[0];
        ASSERT_EQ(mask.m_Count, 1u);
        EXPECT_EQ(mask.m_Data[0].m_PathHash, 0xABCDu);
        EXPECT_EQ(mask.m_Data[0].m_Weight, 0.75f);
        EXPECT_EQ(read->m_Root->m_Masks[1]->m_Count, 0u);
    }
}

// Older data: value constants stored without their type.
struct OldValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Index = 0;
    // Answers with the current record's name, so the type tree made from this record looks like
    // one for ValueConstant that merely lacks m_Type.
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Index, "m_Index");
    }
};
struct OldValueArrayConstant
{
    std::vector<OldValueConstant> m_ValueArray;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_ValueArray, "m_ValueArray"); }
};
struct OldOwner
{
    uint32_t m_Size = 0;
    // Held by value although BlobOwner has a pointer: in both cases the root's fields directly
    // follow m_Size in the bytes.
    OldValueArrayConstant m_Root;
    static const char* GetTypeString() { return "BlobOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Root, "m_Root");
    }
};
// And an owner that stored no root at all.
struct RootlessOwner
{
    uint32_t m_Size = 64;
    static const char* GetTypeString() { return "BlobOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Size, "m_Size"); }
};

// Matching against the stored type tree shows which fields are absent, and those keep the value
// the new record was constructed with. The loop omits a field inside array elements, the second
// part the whole root.
TEST(BlobTransfer, CheckedReadsKeepDefaultsForFieldsTheStoredDataLacks)
{
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        OldOwner old;
        old.m_Root.m_ValueArray = {{0x11u, 4u}, {0x22u, 9u}};
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        blobtest::Store(old, tree, bytes, flags);
        BlobOwner<ValueArrayConstant> read;
        ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, read, flags));
        ASSERT_EQ(read.m_Root->m_Count, 2u);
        EXPECT_EQ(read.m_Root->m_ValueArray[1].m_ID, 0x22u);
        EXPECT_EQ(read.m_Root->m_ValueArray[1].m_Index, 9u);
        EXPECT_EQ(read.m_Root->m_ValueArray[0].m_Type, 10u);
        EXPECT_EQ(read.m_Root->m_ValueArray[1].m_Type, 10u);
    }

    RootlessOwner rootless;
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    blobtest::Store(rootless, tree, bytes);
    BlobOwner<ValueArray> read;
    ASSERT_TRUE(blobtest::CheckedRead(tree, bytes, read));
    // A root is created even though the data has none, so users of the owner find an empty record,
    // not null.
    ASSERT_NE(read.m_Root, nullptr);
    EXPECT_EQ(read.m_Root->m_PositionCount, 0u);
    EXPECT_EQ(read.m_Size, 64u);
}

// Refuses every request after the first `budget` ones.
class LimitedAllocator : public roduziz::memory::Allocator
{
public:
    explicit LimitedAllocator(int budget) : m_Budget(budget) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // The decrement comes after the comparison: a budget of 2 grants the calls that see 2 and
        // 1, then refuses the one that sees 0 and the later ones, which see negative numbers.
        if (m_Budget-- <= 0)
            return nullptr;
        largest = std::max(largest, size);
        return m_Chain.Allocate(size, alignment);
    }
    // The memory stays with m_Chain, so records read through this allocator must not be used after
    // it is gone.
    void Deallocate(void*) override {}
    size_t largest = 0;

private:
    int m_Budget;
    roduziz::memory::ChainedAllocator m_Chain{kMemAnimation};
};

// Returns true only when the data sufficed and nothing failed. `failed` reports the second
// condition alone, so a test can tell lack of memory, where it is true, from damaged data, where
// it stays false.
template<class T>
bool ReadWithAllocator(T& value, const dynamic_array<uint8_t>& bytes, roduziz::memory::Allocator& allocator, bool& failed)
{
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    SetBlobAllocator(reader, &allocator);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    value.Transfer(reader);
    failed = reader.HasFailed();
    bool ok = !reader.GetCachedReader().IsOutOfBounds() && !failed;
    reader.GetCachedReader().Close();
    return ok;
}

TEST(BlobTransfer, MemoryThatCannotBeHadFailsTheTransferWithOneError)
{
    BlobOwner<ValueArray> written;
    dynamic_array<uint8_t> bytes;
    FillValueArray(NewRoot(written), written.allocator);
    // Writes the bare ValueArray without its owner, so the bytes begin with the position count and
    // fit a ValueArray directly.
    ASSERT_TRUE(WriteValueToBytes(*written.m_Root, bytes, 0));

    // With 0 the position array is already refused. With 2 the positions and the quaternion are
    // granted and the float array fails; the arrays after it must not add a second message.
    for (int budget : {0, 2})
    {
        ConsoleCapture console;
        LimitedAllocator allocator(budget);
        ValueArray read;
        bool failed = false;
        EXPECT_FALSE(ReadWithAllocator(read, bytes, allocator, failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(console.Count("Not enough memory for the animation data being transferred"), 1u);
        // The array that could not be made is left empty, never half set.
        EXPECT_EQ(read.m_ScaleCount, 0u);
        EXPECT_TRUE(read.m_ScaleValues.IsNull());
        EXPECT_EQ(read.m_FloatCount, 0u);
        EXPECT_TRUE(read.m_FloatValues.IsNull());
    }

    // Without any allocator the same.
    ConsoleCapture console;
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    ValueArray read;
    read.Transfer(reader);
    EXPECT_TRUE(reader.HasFailed());
    reader.GetCachedReader().Close();
    EXPECT_EQ(console.Count("Not enough memory"), 1u);
}

TEST(BlobTransfer, StoredCountsBeyondTheBytesLeftAreRefusedBeforeAnyAllocation)
{
    // A float array claiming 2^31 - 1 elements, then three more bytes.
    dynamic_array<uint8_t> bytes;
    // The float count stands fourth. Once it is read, 11 of the 27 bytes remain, while the claimed
    // elements would take 0x7FFFFFFF * 4 = 0x1FFFFFFFC bytes. That exceeds 32 bits, so 32-bit
    // arithmetic would see a smaller number.
    const uint32_t counts[6] = {0, 0, 0, 0x7FFFFFFFu, 0, 0};
    bytes.resize_initialized(sizeof counts + 3, 0);
    std::memcpy(bytes.data(), counts, sizeof counts);
    ConsoleCapture console;
    LimitedAllocator allocator(100);
    ValueArray read;
    bool failed = false;
    EXPECT_FALSE(ReadWithAllocator(read, bytes, allocator, failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(read.m_FloatCount, 0u);
    // The allocator notes a size before passing the request on, so even an attempt that came to
    // nothing would show here.
    EXPECT_LT(allocator.largest, 64u);
    EXPECT_NE(console.Get().find("corrupted"), std::string::npos);

    // A stored blob size no stored data could describe is not reserved.
    RootlessOwner huge;
    huge.m_Size = 0xFFFFFFF0u;
    dynamic_array<uint8_t> sized;
    ASSERT_TRUE(WriteValueToBytes(huge, sized, 0));
    BlobOwner<ValueArray> owner;
    // The result is ignored because the data ends right after m_Size and holds no root. The stored
    // size is kept as a value but must not become a reservation.
    ReadValueFromBytes(owner, sized, 0);
    EXPECT_EQ(owner.m_Size, 0xFFFFFFF0u);
    EXPECT_LE(owner.allocator.GetLastBlockCapacity(), size_t(roduziz::memory::ChainedAllocator::kDefaultBlockSize));
}

// A record far larger in memory than the four bytes it stores.
struct Wide
{
    uint32_t m_Value = 0;
    uint32_t m_Unstored[21] = {};
    static const char* GetTypeString() { return "Wide"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Value, "m_Value"); }
};

struct WideList
{
    uint32_t m_Count = 0;
    OffsetPtr<OffsetPtr<Wide>> m_Items;
    static const char* GetTypeString() { return "WideList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(transfer, m_Count, m_Items, "m_Items"); }
};

// The 4,000 claimed elements do not outnumber the 4,000 bytes left, so comparing those two does
// not refuse them and the read has to stop by itself. In the last check 1,001 records of 88 bytes
// give 21 blocks of 4,096, the 8-byte pointers of the claimed elements 7, and 3 come on top: 31.
// Records for all 4,000 would need about 86.
TEST(BlobTransfer, ADamagedCountMakesNoRecordsPastTheEndOfTheData)
{
    // 4,000 records claimed, the 4,000 bytes after the count hold 1,000 of them.
    const uint32_t claimed = 4000, held = 1000;
    dynamic_array<uint8_t> bytes;
    bytes.resize_initialized(8 + held * 4, 0);
    std::memcpy(bytes.data() + 4, &claimed, 4);
    for (uint32_t i = 0; i < held; ++i)
        std::memcpy(bytes.data() + 8 + i * 4, &i, 4);
    ConsoleCapture console; // the read reports the damage
    BlobOwner<WideList> owner;
    ReadValueFromBytes(owner, bytes, 0);
    ASSERT_NE(owner.m_Root, nullptr);
    // One record more than the data holds is tolerated: the end may be noticed only while filling
    // it.
    ASSERT_LE(owner.m_Root->m_Count, held + 1);
    ASSERT_GE(owner.m_Root->m_Count, held);
    for (uint32_t i = 0; i < held; ++i)
        EXPECT_EQ(owner.m_Root->m_Items[i]->m_Value, i);
    // The records the data held and the pointer array, not one record per claimed element.
    EXPECT_LE(owner.allocator.GetBlockCount(), (held + 1) * sizeof(Wide) / 4096 + claimed * 8 / 4096 + 3);
}

TEST(BlobTransfer, BlobSizeCountsARecordsOwnFieldsAsTheyLieInMemory)
{
    ValueArray values;
    EXPECT_EQ(BlobSize::Of(values), sizeof(ValueArray));
    Holder holder;
    EXPECT_EQ(BlobSize::Of(holder), sizeof(Holder));
    float3 v{};
    EXPECT_EQ(BlobSize::Of(v), 16u);
    ValueConstant c;
    EXPECT_EQ(BlobSize::Of(c), 12u);
}

TEST(BlobTransfer, AValueArrayWrittenAsABlobIsACompleteCopyWhereverItIsPlaced)
{
    roduziz::memory::ChainedAllocator allocator(kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(kPositionValue, 3, allocator);
    // The types are changed before CreateValueArray, which sizes the arrays from the constant.
    // That gives one position, one quaternion and one trigger, and the trigger lands in the bool
    // array.
    constant->m_ValueArray[1].m_Type = kQuaternionValue;
    constant->m_ValueArray[2].m_Type = kTriggerValue;
    ValueArray* values = CreateValueArray(constant, allocator);
    values->m_PositionValues[0] = {1, 2, 3, 4};
    values->m_BoolValues[0] = true;

    for (uint32_t flags : {0u, uint32_t(BlobSerializer::kSwapBytes)})
    {
        dynamic_array<uint8_t> blob;
        BlobSerializer writer(blob, flags, BlobSerializer::kPlayerTarget);
        writer.Transfer(*values);
        // The record (96), then 16 for the position and the quaternion each, and the bool.
        ASSERT_EQ(blob.size(), 96u + 16 + 16 + 1);
        // Swapped output cannot be used in place here, so its first field has to do: the position
        // count 1, swapped, reads as 0x01000000.
        if (flags)
        {
            uint32_t count;
            std::memcpy(&count, blob.data(), 4);
            EXPECT_EQ(count, 0x01000000u);
            continue;
        }
        // The bytes are used directly as a ValueArray and therefore need its alignment. The new
        // address shows that the offsets survive a move.
        alignas(64) uint8_t placed[256];
        std::memcpy(placed, blob.data(), blob.size());
        const ValueArray* copy = reinterpret_cast<const ValueArray*>(placed);
        ASSERT_EQ(copy->m_PositionCount, 1u);
        EXPECT_EQ(copy->m_PositionValues[0].w, 4.0f);
        EXPECT_EQ(copy->m_QuaternionValues[0].w, 1.0f);
        EXPECT_EQ(copy->m_FloatCount, 0u);
        EXPECT_TRUE(copy->m_FloatValues.IsNull());
        ASSERT_EQ(copy->m_BoolCount, 1u);
        EXPECT_TRUE(copy->m_BoolValues[0]);
    }
}

// Two arrays of a record and the record's own fields after them.
struct Twins
{
    uint32_t m_FirstCount = 0;
    OffsetPtr<float> m_First;
    uint32_t m_SecondCount = 0;
    OffsetPtr<float> m_Second;
    // Transferred last, so its place in the blob is still zero while both arrays are laid out
    // behind the record.
    uint32_t m_Tail = 0;
    static const char* GetTypeString() { return "Twins"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_FirstCount, m_First, "m_First");
        TransferBlobArray(transfer, m_SecondCount, m_Second, "m_Second");
        transfer.Transfer(m_Tail, "m_Tail");
    }
};

// The result refers into `placed`, so a second call with the same buffer changes what an earlier
// result shows. Finish with one copy before making the next.
const Twins& WriteFolded(Twins& twins, dynamic_array<uint8_t>& blob, uint8_t (&placed)[256])
{
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, true);
    writer.Transfer(twins);
    std::memcpy(placed, blob.data(), blob.size());
    return *reinterpret_cast<const Twins*>(placed);
}

TEST(BlobSerializer, DuplicateFoldingPointsAtAnEarlierCopyAndDropsTheNewOne)
{
    roduziz::memory::ChainedAllocator allocator(kMemAnimation);
    Twins twins;
    ResizeBlobArray(twins.m_FirstCount, twins.m_First, 2, &allocator);
    ResizeBlobArray(twins.m_SecondCount, twins.m_Second, 2, &allocator);
    twins.m_First[0] = twins.m_Second[0] = 1.5f;
    twins.m_First[1] = twins.m_Second[1] = -2;
    twins.m_Tail = 9;
    dynamic_array<uint8_t> blob;
    alignas(16) uint8_t placed[256];
    const Twins& copy = WriteFolded(twins, blob, placed);
    EXPECT_EQ(blob.size(), sizeof(Twins) + 8);
    EXPECT_EQ(copy.m_First.Get(), copy.m_Second.Get());
    EXPECT_EQ(copy.m_Second[1], -2.0f);
    EXPECT_EQ(copy.m_Tail, 9u);

    // Zeros match the record's own fields that are still unwritten: never folded there.
    twins.m_First[0] = twins.m_First[1] = 0;
    twins.m_Second[0] = twins.m_Second[1] = 0;
    twins.m_Tail = 0;
    dynamic_array<uint8_t> zeros;
    const Twins& zeroCopy = WriteFolded(twins, zeros, placed);
    EXPECT_EQ(zeroCopy.m_First.Get(), reinterpret_cast<const float*>(placed + sizeof(Twins)));
    // The two arrays still fold together, since the first is finished data and not a field waiting
    // to be written.
    EXPECT_EQ(zeroCopy.m_Second.Get(), zeroCopy.m_First.Get());

    // Without folding both copies stay.
    dynamic_array<uint8_t> plain;
    BlobSerializer writer(plain, 0, BlobSerializer::kPlayerTarget);
    writer.Transfer(twins);
    EXPECT_EQ(plain.size(), sizeof(Twins) + 16);
}

// Records reached through arrays of pointers, some alike.
struct Chain
{
    uint32_t m_Count = 0;
    OffsetPtr<OffsetPtr<ValueArrayConstant>> m_Items;
    static const char* GetTypeString() { return "Chain"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(transfer, m_Count, m_Items, "m_Items"); }
};

TEST(BlobSerializer, FoldedBlobsKeepEveryValueReachable)
{
    roduziz::memory::ChainedAllocator allocator(kMemAnimation);
    Chain chain;
    ResizeBlobArray(chain.m_Count, chain.m_Items, 3, &allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        ValueArrayConstant* c = CreateIfNull(chain.m_Items[i], &allocator);
        InitValueArrayConstant(c, kFloatValue, 2, allocator);
        // IDs 3, 3 and 7 make the first two constants alike and the third different in its first
        // entry.
        c->m_ValueArray[0].m_ID = i == 2 ? 7 : 3;
    }
    dynamic_array<uint8_t> blob;
    BlobSerializer writer(blob, 0, BlobSerializer::kPlayerTarget, true);
    writer.Transfer(chain);
    alignas(16) uint8_t placed[512];
    ASSERT_LE(blob.size(), sizeof placed);
    std::memcpy(placed, blob.data(), blob.size());
    const Chain& copy = *reinterpret_cast<const Chain*>(placed);
    ASSERT_EQ(copy.m_Count, 3u);
    // The second constant's entries fold onto the first's. The constant itself
    // then points outside itself, so it is not folded: an equal copy elsewhere
    // would point elsewhere. The third differs.
    EXPECT_EQ(copy.m_Items[1]->m_ValueArray.Get(), copy.m_Items[0]->m_ValueArray.Get());
    EXPECT_NE(copy.m_Items[1].Get(), copy.m_Items[0].Get());
    EXPECT_NE(copy.m_Items[2]->m_ValueArray.Get(), copy.m_Items[0]->m_ValueArray.Get());
    for (uint32_t i = 0; i < 3; ++i)
    {
        const ValueArrayConstant& c = *copy.m_Items[i];
        ASSERT_EQ(c.m_Count, 2u);
        EXPECT_EQ(c.m_ValueArray[0].m_ID, i == 2 ? 7u : 3u);
        EXPECT_EQ(c.m_ValueArray[1].m_Index, 1u);
        EXPECT_EQ(c.m_ValueArray[1].m_Type, uint32_t(kFloatValue));
    }
}
} // namespace
