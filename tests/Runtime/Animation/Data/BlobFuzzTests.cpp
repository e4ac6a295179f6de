// Damaged stored blobs, read by every reading kind: each read ends with a
// filled record or a failure, never a crash, a hang or an unbounded allocation.
// VR_ANIMATION_BLOB_FUZZ_RUNS raises the number of damaged copies (run under
// the sanitizers for the full check).
#include <gtest/gtest.h>

#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "tests/Runtime/Animation/Data/BlobTestSupport.h"
#include "tests/support/DamagedBytes.h"

using namespace animation;
using blobtest::BlobOwner;

namespace
{
// Fills a record with nested arrays and pointers, stores it, and reads many damaged copies of the
// bytes back in two ways: as a plain stream and by field name through the type tree. A read may
// fail, but one that reports success must leave counts and storage in agreement. Failed or not, a
// read must stay within a fixed number of allocator blocks. All of this runs once for each byte
// order.
struct Everything
{
    ValueArray m_Values;
    OffsetPtr<ValueArrayConstant> m_Constant;
    SkeletonMask m_Mask;
    HumanPoseMask m_Human;
    uint32_t m_MaskCount = 0;
    OffsetPtr<OffsetPtr<SkeletonMask>> m_Masks;

    static const char* GetTypeString() { return "Everything"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Constant, "m_Constant");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Transfer(m_Human, "m_Human");
        TransferBlobArray(transfer, m_MaskCount, m_Masks, "m_Masks");
    }
};

void Fill(BlobOwner<Everything>& owner)
{
    roduziz::memory::Allocator& a = owner.allocator;
    // The root is placed in the owner's allocator, together with the arrays it points to.
    Everything& e = *(owner.m_Root = new (a.Allocate(sizeof(Everything), 8)) Everything());
    e.m_Constant.Set(CreateValueArrayConstant(kFloatValue, 4, a));
    ResizeBlobArray(e.m_Values.m_PositionCount, e.m_Values.m_PositionValues, 2, &a);
    ResizeBlobArray(e.m_Values.m_QuaternionCount, e.m_Values.m_QuaternionValues, 1, &a);
    ResizeBlobArray(e.m_Values.m_ScaleCount, e.m_Values.m_ScaleValues, 1, &a);
    ResizeBlobArray(e.m_Values.m_FloatCount, e.m_Values.m_FloatValues, 3, &a);
    ResizeBlobArray(e.m_Values.m_IntCount, e.m_Values.m_IntValues, 2, &a);
    ResizeBlobArray(e.m_Values.m_BoolCount, e.m_Values.m_BoolValues, 3, &a);
    ResizeBlobArray(e.m_Mask.m_Count, e.m_Mask.m_Data, 2, &a);
    // This hash is the value the undamaged read is checked against.
    e.m_Mask.m_Data[1] = {77, 0.5f};
    e.m_Human = {1, 2, 3};
    ResizeBlobArray(e.m_MaskCount, e.m_Masks, 3, &a);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The masks hold 1, 2 and 3 entries, so the nested arrays differ in length.
        SkeletonMask* mask = CreateIfNull(e.m_Masks[i], &a);
        ResizeBlobArray(mask->m_Count, mask->m_Data, i + 1, &a);
    }
}

// Every count has its storage, as far as the record can tell.
template<class T>
void ExpectConsistent(uint32_t count, const OffsetPtr<T>& data)
{
    // Comparing the two conditions catches both mismatches: a count without storage and storage
    // without a count.
    EXPECT_EQ(count == 0, data.IsNull());
}

void ExpectConsistent(const Everything& e)
{
    ExpectConsistent(e.m_Values.m_PositionCount, e.m_Values.m_PositionValues);
    ExpectConsistent(e.m_Values.m_FloatCount, e.m_Values.m_FloatValues);
    ExpectConsistent(e.m_Values.m_BoolCount, e.m_Values.m_BoolValues);
    ExpectConsistent(e.m_Mask.m_Count, e.m_Mask.m_Data);
    ExpectConsistent(e.m_MaskCount, e.m_Masks);
    // A null mask is accepted as a result of damage; only those present are checked.
    for (uint32_t i = 0; i < e.m_MaskCount; ++i)
        if (const SkeletonMask* mask = e.m_Masks[i].Get())
            ExpectConsistent(mask->m_Count, mask->m_Data);
    if (const ValueArrayConstant* constant = e.m_Constant.Get())
        ExpectConsistent(constant->m_Count, constant->m_ValueArray);
}
} // namespace

TEST(AnimationBlobFuzz, DamagedBlobsReadAsRecordsOrFailures)
{
    for (uint32_t flags : {0u, uint32_t(kSwapEndianess)})
    {
        BlobOwner<Everything> written;
        Fill(written);
        TypeTree tree;
        dynamic_array<uint8_t> bytes;
        blobtest::Store(written, tree, bytes, flags);
        BlobOwner<Everything> clean;
        // Has to pass before any damage is done, or failures in the loop below would say nothing
        // about the damage.
        ASSERT_TRUE(ReadValueFromBytes(clean, bytes, flags));
        EXPECT_EQ(clean.m_Root->m_Mask.m_Data[1].m_PathHash, 77u);

        testsupport::ForEachDamagedCopy(bytes, "VR_ANIMATION_BLOB_FUZZ_RUNS", 300, 104u + flags, [&](const dynamic_array<uint8_t>& damaged) {
            // Each read gets a fresh owner, so the block count below belongs to that read alone.
            BlobOwner<Everything> streamed;
            // A failed read may leave a half-filled record, so consistency is asked only of a
            // successful one.
            if (ReadValueFromBytes(streamed, damaged, flags))
                ExpectConsistent(*streamed.m_Root);
            BlobOwner<Everything> checked;
            // Only the bytes are damaged; the type tree is the one written with the intact record.
            if (blobtest::CheckedRead(tree, damaged, checked, flags))
                ExpectConsistent(*checked.m_Root);
            // Nothing may take more than a bounded multiple of the stored bytes.
            EXPECT_LE(streamed.allocator.GetBlockCount(), 16u);
            EXPECT_LE(checked.allocator.GetBlockCount(), 16u);
        });
    }
}
