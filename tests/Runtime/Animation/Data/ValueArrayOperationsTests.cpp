/*
 * Exercises the arrays that hold a controller's values, sorted by kind, from their memory layout
 * to blending, layering and copying. A constant lists the type and index of each value, and value
 * arrays, masks and weights are created from it so that their shapes match. A blend accumulates
 * weighted sources into one array, noting what was written and with how much weight, and is
 * finished once after the last source. Layering instead goes over a base, with a mask telling
 * which values still come from that base. The allocator used here counts requests and releases,
 * which lets the tests check how many blocks an operation takes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Data/ValueArrayOperations.h"

using namespace animation;

namespace
{
// Records every request; serves it from a chain released at the end.
class RecordingAllocator : public roduziz::memory::Allocator
{
public:
    struct Request
    {
        size_t size, alignment;
    };
    void* Allocate(size_t size, size_t alignment) override
    {
        requests.push_back({size, alignment});
        return m_Chain.Allocate(size, alignment);
    }
    // Counts the release but keeps the memory in the chain, so the number shows how many blocks a
    // destroy function gives back. Null is not counted.
    void Deallocate(void* p) override
    {
        if (p)
            ++frees;
    }
    std::vector<Request> requests;
    int frees = 0;

private:
    roduziz::memory::ChainedAllocator m_Chain{kMemAnimation};
};

// A constant with the given types in order (IDs 100 + i), indices per kind.
ValueArrayConstant* MakeConstant(std::initializer_list<uint32_t> types, roduziz::memory::Allocator& allocator)
{
    // The type passed here is a placeholder, since the loop below overwrites every entry.
    ValueArrayConstant* constant = CreateValueArrayConstant(0, uint32_t(types.size()), allocator);
    // One counter per type, so a type given here must be below 16. Float, integer, float gets the
    // indices 0, 0 and 1.
    uint32_t perKind[16] = {};
    uint32_t i = 0;
    for (uint32_t type : types)
    {
        // Booleans and triggers share one array.
        uint32_t slot = type == kTriggerValue ? kBoolValue : type;
        constant->m_ValueArray[i] = {100 + i, type, perKind[slot]++};
        ++i;
    }
    return constant;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. A tolerance of 0 asks for equal values.
void ExpectQuat(const float4& q, const float4& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

struct Blend
{
    // Everything below is allocated from here and stays alive until the struct goes, which is why
    // there is no destructor.
    RecordingAllocator allocator;
    ValueArrayConstant* constant;
    ValueArray* accumulator;
    ValueArray* source;
    ValueArrayMask* written;
    ValueArrayMask* all;
    ValueArrayWeight* weights;

    explicit Blend(std::initializer_list<uint32_t> types)
    {
        constant = MakeConstant(types, allocator);
        accumulator = CreateValueArray(constant, allocator);
        source = CreateValueArray(constant, allocator);
        written = CreateValueArrayMask(constant, allocator);
        all = CreateValueArrayMask(constant, allocator);
        weights = CreateValueArrayWeight(constant, allocator);
        // A new mask is all false, so the one that lets every value through has to be set, while
        // the written mask must stay as it was created.
        SetValueArrayMask(all, true);
    }
    // The weight is added to what earlier calls left in the weights, so the calls of one blend
    // build on each other and a new blend needs a new struct.
    void Add(float w) { AccumulateValueArray(accumulator, weights, written, source, all, w); }
};

TEST(ValueArray, IsOneBlockAt64WithTheRecordAndEveryArrayInIt)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kPositionValue, kFloatValue, kQuaternionValue, kBoolValue, kPositionValue, kFloatValue,
        kTriggerValue, kFloatValue, 2, 5, 10}, allocator);
    // Drops the requests made for the constant, so that what follows counts the value array alone.
    allocator.requests.clear();
    ValueArray* values = CreateValueArray(constant, allocator);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(allocator.requests.size(), 1u);
    // The record takes 96 bytes, two positions 2 × 16 = 32, one quaternion 16, three floats 12 and
    // two booleans 2, which makes 158. The boolean count includes the trigger, and the types 2, 5
    // and 10 add nothing.
    EXPECT_EQ(allocator.requests[0].size, 158u);
    EXPECT_EQ(allocator.requests[0].alignment, 64u);

    const uint8_t* block = reinterpret_cast<const uint8_t*>(values);
    // The arrays follow by kind and not in the order of the constant: 96 + 32 = 128 for
    // quaternions, 144 for floats and 156 for booleans. The larger alignments come first, so no
    // gaps are needed.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(values->m_PositionValues.Get()), block + 96);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(values->m_QuaternionValues.Get()), block + 128);
    EXPECT_TRUE(values->m_ScaleValues.IsNull());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(values->m_FloatValues.Get()), block + 144);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(values->m_BoolValues.Get()), block + 156);
    EXPECT_EQ(values->m_PositionCount, 2u);
    EXPECT_EQ(values->m_FloatCount, 3u);
    EXPECT_EQ(values->m_BoolCount, 2u);
    EXPECT_EQ(values->m_IntCount, 0u);
    // A new quaternion is the identity rather than zeros, so an array that nobody has written
    // still holds valid rotations.
    ExpectQuat(values->m_QuaternionValues[0], {0, 0, 0, 1}, 0);
    EXPECT_EQ(values->m_PositionValues[1].w, 0.0f);
    EXPECT_FALSE(values->m_BoolValues[1]);
    DestroyValueArray(values, allocator);
    EXPECT_EQ(allocator.frees, 1);
}

TEST(ValueArray, UnstoredKindsGiveEmptyArraysAndRecordsWithoutData)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({2, 5, 10}, allocator);
    ValueArray* values = CreateValueArray(constant, allocator);
    EXPECT_EQ(values->m_PositionCount + values->m_QuaternionCount + values->m_ScaleCount + values->m_FloatCount + values->m_IntCount +
            values->m_BoolCount,
        0u);
    allocator.requests.clear();
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(constant, allocator);
    // Even with nothing to store, the mask and the weights take one block each for their records.
    EXPECT_EQ(allocator.requests.size(), 2u);
    EXPECT_TRUE(mask->m_PositionValues.IsNull() && mask->m_IntValues.IsNull());
    EXPECT_TRUE(weights->m_FloatValues.IsNull());
    // Both calls must cope with null arrays, which is the normal state of a kind that has no
    // values.
    SetValueArrayMask(mask, true);
    ClearValueArrayWeight(weights);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayWeight(weights, allocator);
    EXPECT_EQ(allocator.frees, 2);
}

TEST(ValueArray, WeightsKeepIntegersBehindFloatsInTheirBlock)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kIntValue, kFloatValue, kFloatValue, kScaleValue}, allocator);
    ValueArrayWeight* weights = CreateValueArrayWeight(constant, allocator);
    // The integers come first in the constant but last in the block. Their weights are floats as
    // well, so two steps past the float weights land on the integer weights.
    EXPECT_EQ(weights->m_FloatValues.Get() + 2, weights->m_IntValues.Get());
    EXPECT_EQ(weights->m_ScaleValues.Get() + 1, weights->m_FloatValues.Get());
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    EXPECT_EQ(mask->m_FloatValues.Get() + 2, mask->m_IntValues.Get());
}

TEST(ValueArrayConstant, FindValueIndexGivesTheFirstMatch)
{
    RecordingAllocator allocator;
    // A missing constant is answered like an unknown ID, with -1.
    EXPECT_EQ(FindValueIndex(nullptr, 0), -1);
    ValueArrayConstant* empty = CreateValueArrayConstant(kFloatValue, 0, allocator);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());
    EXPECT_EQ(FindValueIndex(empty, 0), -1);
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatValue, 4, allocator);
    EXPECT_EQ(constant->m_ValueArray[3].m_Index, 3u);
    EXPECT_EQ(constant->m_ValueArray[3].m_Type, uint32_t(kFloatValue));
    constant->m_ValueArray[1].m_ID = 77;
    constant->m_ValueArray[3].m_ID = 77;
    EXPECT_EQ(FindValueIndex(constant, 77), 1);
    // Entries 0 and 2 still have the ID 0 they were created with, so a search for 0 finds entry 0
    // instead of failing.
    EXPECT_EQ(FindValueIndex(constant, 0), 0);
    EXPECT_EQ(FindValueIndex(constant, 78), -1);

    // The count is an upper limit: 2 cuts the four entries short, while 9 is lowered to the 4 that
    // exist.
    ValueArrayConstant* copy = CopyValueArrayConstant(constant, 2, allocator);
    ASSERT_EQ(copy->m_Count, 2u);
    EXPECT_EQ(copy->m_ValueArray[1].m_ID, 77u);
    ValueArrayConstant* longer = CopyValueArrayConstant(constant, 9, allocator);
    EXPECT_EQ(longer->m_Count, 4u);
    allocator.frees = 0;
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
    // A constant is two blocks, the record and its array, unlike a value array, which is one.
    // Destroying null adds no release.
    EXPECT_EQ(allocator.frees, 2);
}

TEST(ValueArrayBlend, TheIntegerOfTheLargestWeightWinsAndTheEarlierOnATie)
{
    // Integers are picked and not averaged. Against a first weight of 0.4, a second of 0.4 ties
    // and leaves the 3, 0.6 replaces it with 7, and 0.39 is too small.
    const struct
    {
        float secondWeight;
        int32_t expected;
    } cases[] = {{0.4f, 3}, {0.6f, 7}, {0.39f, 3}};
    for (const auto& c : cases)
    {
        Blend blend({kIntValue});
        blend.source->m_IntValues[0] = 3;
        blend.Add(0.4f);
        // The same source is reused for the second input, which works because accumulating has
        // already taken over the first value.
        blend.source->m_IntValues[0] = 7;
        blend.Add(c.secondWeight);
        EXPECT_EQ(blend.accumulator->m_IntValues[0], c.expected) << c.secondWeight;
    }
}

TEST(ValueArrayBlend, OppositeQuaternionsAddInOneHemisphere)
{
    Blend blend({kQuaternionValue, kFloatValue, kPositionValue});
    const float s = std::sqrt(0.5f);
    blend.source->m_QuaternionValues[0] = {s, 0, 0, s};
    blend.source->m_FloatValues[0] = 2;
    blend.source->m_PositionValues[0] = {1, 2, 3, 0};
    blend.Add(0.5f);
    // This is the same rotation with its sign turned. Added as they stand, the two halves would
    // cancel to zero, so the second must be flipped into the first one's hemisphere.
    blend.source->m_QuaternionValues[0] = {-s, 0, 0, -s};
    blend.source->m_FloatValues[0] = 4;
    blend.Add(0.5f);
    FinalizeValueArrayBlend(blend.accumulator, blend.written, blend.weights, nullptr);
    ExpectQuat(blend.accumulator->m_QuaternionValues[0], {s, 0, 0, s});
    // 0.5 × 2 + 0.5 × 4 = 3. The position was not changed between the calls, so its z of 3 comes
    // back as it was.
    EXPECT_FLOAT_EQ(blend.accumulator->m_FloatValues[0], 3);
    EXPECT_FLOAT_EQ(blend.accumulator->m_PositionValues[0].z, 3);
    EXPECT_FLOAT_EQ(blend.weights->m_FloatValues[0], 1);
}

TEST(ValueArrayBlend, DefaultsFillTheWeightMissingToOneAndUnweightedRotationsBecomeIdentity)
{
    Blend blend({kFloatValue, kQuaternionValue, kQuaternionValue});
    ValueArray* defaults = CreateValueArray(blend.constant, blend.allocator);
    defaults->m_FloatValues[0] = 10;
    blend.source->m_FloatValues[0] = 2;
    blend.source->m_QuaternionValues[1] = {0, 0, 0, 0};
    blend.Add(0.25f);
    FinalizeValueArrayBlend(blend.accumulator, blend.written, blend.weights, defaults);
    // The source gives 0.25 × 2 = 0.5, and the missing weight of 0.75 takes 0.75 × 10 = 7.5 from
    // the defaults, 8 in total.
    EXPECT_FLOAT_EQ(blend.accumulator->m_FloatValues[0], 0.5f + 7.5f);
    ExpectQuat(blend.accumulator->m_QuaternionValues[0], {0, 0, 0, 1});

    // A quaternion that nothing weighted: zero after accumulating, identity after finishing.
    Blend unweighted({kQuaternionValue});
    // A weight of zero still counts as a call: it replaces the identity of the new accumulator
    // with the zero sum.
    unweighted.Add(0);
    ExpectQuat(unweighted.accumulator->m_QuaternionValues[0], {0, 0, 0, 0}, 0);
    // A zero quaternion has no length to normalise by, so finishing has to put the identity in its
    // place.
    FinalizeValueArrayBlend(unweighted.accumulator, unweighted.written, unweighted.weights, nullptr);
    ExpectQuat(unweighted.accumulator->m_QuaternionValues[0], {0, 0, 0, 1}, 0);
}

TEST(ValueArrayBlend, MaskedOffValuesAreLeftAlone)
{
    Blend blend({kFloatValue, kFloatValue});
    ClearValueArrayMask(blend.all);
    blend.all->m_FloatValues[1] = true;
    // A value set beforehand tells a slot left alone apart from one reset to zero.
    blend.accumulator->m_FloatValues[0] = 42;
    blend.source->m_FloatValues[0] = blend.source->m_FloatValues[1] = 1;
    blend.Add(1);
    EXPECT_EQ(blend.accumulator->m_FloatValues[0], 42.0f);
    // A value masked off is not marked as written either, so the mask shows which slots the blend
    // really filled.
    EXPECT_FALSE(blend.written->m_FloatValues[0]);
    EXPECT_EQ(blend.accumulator->m_FloatValues[1], 1.0f);
}

struct Layering
{
    Blend blend{kIntValue, kFloatValue, kQuaternionValue, kPositionValue};
    ValueArray* base;
    ValueArray* output;
    ValueArrayMask* takeFromBase;

    Layering()
    {
        // The accumulator serves as the base here and no blend is run on it. Its quaternion stays
        // the identity it was created with.
        base = blend.accumulator;
        output = CreateValueArray(blend.constant, blend.allocator);
        takeFromBase = CreateValueArrayMask(blend.constant, blend.allocator);
        // True means that the output has no value yet and a layer goes over the base. The flag
        // drops once a layer has written the value, and later layers go over the output instead,
        // so the mask must be filled before the first layer and not between layers.
        SetValueArrayMask(takeFromBase, true);
        base->m_IntValues[0] = 1;
        base->m_FloatValues[0] = 10;
        base->m_PositionValues[0] = {2, 0, 0, 0};
        blend.source->m_IntValues[0] = 2;
        blend.source->m_FloatValues[0] = 20;
        blend.source->m_QuaternionValues[0] = {0, 0, 0.6f, 0.8f};
        blend.source->m_PositionValues[0] = {4, 0, 0, 0};
    }
    void Run(bool additive, float w) { BlendValueArrayLayer(base, blend.source, blend.all, additive, output, takeFromBase, w); }
};

TEST(ValueArrayLayer, IntegersSwitchToTheLayerAboveHalfWeight)
{
    const struct
    {
        float w;
        bool additive;
        int32_t expected;
    } cases[] = {{0.5f, false, 1}, {0.51f, false, 2}, {0.5f, true, 1}, {0.51f, true, 2}};
    // An integer changes over as a whole, strictly above 0.5, and an additive layer does the same:
    // it gives 2 and not 1 + 2 = 3.
    for (const auto& c : cases)
    {
        Layering layering;
        layering.Run(c.additive, c.w);
        EXPECT_EQ(layering.output->m_IntValues[0], c.expected) << c.w << " " << c.additive;
        // The flag falls even where the base value was kept, because the output now holds that
        // value itself.
        EXPECT_FALSE(layering.takeFromBase->m_IntValues[0]);
    }
}

TEST(ValueArrayLayer, OverrideAndAdditiveLayers)
{
    {
        // At full weight an override copies the layer as it is, not normalised.
        Layering layering;
        // The length of this quaternion is 2, since 1.44 + 2.56 = 4, so normalising would show as
        // 0.6 and 0.8.
        layering.blend.source->m_QuaternionValues[0] = {0, 0, 1.2f, 1.6f};
        layering.Run(false, 1.5f);
        ExpectQuat(layering.output->m_QuaternionValues[0], {0, 0, 1.2f, 1.6f}, 0);
        // A weight of 1.5 acts as full weight. Carried on in a line it would give 10 + 1.5 × 10 =
        // 25.
        EXPECT_EQ(layering.output->m_FloatValues[0], 20.0f);
        EXPECT_EQ(layering.output->m_PositionValues[0].x, 4.0f);
    }
    {
        Layering layering;
        layering.Run(false, 0.25f);
        // 10 + 0.25 × (20 - 10) = 12.5, and for the position 2 + 0.25 × (4 - 2) = 2.5.
        EXPECT_FLOAT_EQ(layering.output->m_FloatValues[0], 12.5f);
        EXPECT_FLOAT_EQ(layering.output->m_PositionValues[0].x, 2.5f);
        const float4 q = layering.output->m_QuaternionValues[0];
        // Below full weight the mixed rotation is normalised, unlike the plain copy above.
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        // Once written, the output's own value is what the next layer goes over.
        layering.base->m_FloatValues[0] = 1000;
        layering.Run(true, 0.5f);
        // 12.5 from the first layer plus 0.5 × 20 gives 22.5. Had the base been read again, its
        // 1000 would show in the result.
        EXPECT_FLOAT_EQ(layering.output->m_FloatValues[0], 22.5f);
    }
    {
        Layering layering;
        layering.Run(true, 0.5f);
        // An additive layer adds its weighted value to the base, 10 + 0.5 × 20 = 20 and 2 + 0.5 ×
        // 4 = 4, where an override would move towards the layer.
        EXPECT_FLOAT_EQ(layering.output->m_FloatValues[0], 20);
        EXPECT_FLOAT_EQ(layering.output->m_PositionValues[0].x, 4);
        // Additive rotation: base (identity) times half the layer's rotation vector, w kept.
        const float4 half = QuatNormalize({0, 0, 0.3f, 0.8f});
        // The layer's z goes from 0.6 to 0.3 while w stays 0.8, which no longer has length 1, so
        // the expected value is normalised too.
        ExpectQuat(layering.output->m_QuaternionValues[0], half);
    }
}

TEST(ValueArrayDifference, SubtractingAReferenceAndAddingItBackRestoresTheValues)
{
    Blend blend({kFloatValue, kQuaternionValue, kScaleValue});
    ValueArray* reference = blend.source;
    ValueArray* values = blend.accumulator;
    reference->m_FloatValues[0] = 3;
    reference->m_QuaternionValues[0] = QuatNormalize({0.1f, 0.2f, 0.3f, 0.9f});
    reference->m_ScaleValues[0] = {2, 2, 2, 0};
    values->m_FloatValues[0] = 5;
    values->m_QuaternionValues[0] = QuatNormalize({0.4f, -0.2f, 0.1f, 0.8f});
    values->m_ScaleValues[0] = {3, 1, 2, 0};
    // Kept aside because the subtraction works in place and overwrites the values.
    const float4 original = values->m_QuaternionValues[0];
    SubtractValueArray(reference, values, blend.all);
    // 5 - 3 = 2, and for the scale's y 1 - 2 = -1. Scales are subtracted like plain numbers, not
    // divided.
    EXPECT_FLOAT_EQ(values->m_FloatValues[0], 2);
    EXPECT_FLOAT_EQ(values->m_ScaleValues[0].y, -1);

    ValueArray* rest = CreateValueArray(blend.constant, blend.allocator);
    CopyValueArray(reference, rest);
    // rest + 1 × (values − identity) gives the original rotation back.
    ValueArray* identity = CreateValueArray(blend.constant, blend.allocator);
    // A new array holds zeros and identity rotations, so the difference between the values and it
    // is the values themselves. At weight 1 they go onto the copied reference in full.
    AddValueArrayDifference(values, identity, rest, blend.all, 1);
    ExpectQuat(rest->m_QuaternionValues[0], original);
    EXPECT_FLOAT_EQ(rest->m_FloatValues[0], 3 + 2 - 0);
}

TEST(ValueArrayCopy, ByMapCopiesEqualKindsAndPassesOverIndicesOutsideTheirArrays)
{
    RecordingAllocator allocator;
    ValueArrayConstant* from = MakeConstant({kFloatValue, kIntValue, kFloatValue}, allocator);
    ValueArrayConstant* to = MakeConstant({kFloatValue, kFloatValue, kIntValue, kFloatValue}, allocator);
    ValueArray* source = CreateValueArray(from, allocator);
    ValueArray* destination = CreateValueArray(to, allocator);
    source->m_FloatValues[0] = 1;
    source->m_FloatValues[1] = 2;
    source->m_IntValues[0] = 9;
    to->m_ValueArray[3].m_Index = 55; // damaged: outside the float array
    // The map is indexed by destination entry and names the source entry. Entry 0 takes source 2,
    // the second float; entry 1 is a float sent to an integer and is passed over; entry 2 takes
    // the integer 9; entry 3 is passed over for its index of 55.
    const int32_t map[4] = {2, 1, 1, 0};
    CopyValueArrayByMap(from, source, to, destination, map);
    EXPECT_EQ(destination->m_FloatValues[0], 2.0f);
    EXPECT_EQ(destination->m_FloatValues[1], 0.0f); // an integer is not copied onto a float
    EXPECT_EQ(destination->m_IntValues[0], 9);
    EXPECT_EQ(destination->m_FloatValues[2], 0.0f);

    ValueArray* back = CreateValueArray(from, allocator);
    // This map runs the other way, indexed by source entry and naming the destination, with -1 for
    // values that go nowhere. The integer at entry 2 goes to entry 1, and the float at entry 0
    // goes to entry 2, which is float 1.
    const int32_t reverse[4] = {2, -1, 1, -1};
    CopyValueArrayBySourceMap(to, destination, from, back, reverse);
    EXPECT_EQ(back->m_IntValues[0], 9);
    EXPECT_EQ(back->m_FloatValues[1], 2.0f);
}

TEST(ValueArrayMask, MaskOperationsActOnEveryMaskedKind)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kFloatValue, kIntValue, kPositionValue}, allocator);
    ValueArrayMask* a = CreateValueArrayMask(constant, allocator);
    ValueArrayMask* b = CreateValueArrayMask(constant, allocator);
    SetValueArrayMask(a, true);
    b->m_IntValues[0] = true;
    // The result goes into the first mask. Starting from all true against a mask with just the
    // integer set, the integer alone is left.
    AndValueArrayMask(a, b);
    EXPECT_FALSE(a->m_FloatValues[0]);
    EXPECT_TRUE(a->m_IntValues[0]);
    InvertValueArrayMask(a);
    EXPECT_TRUE(a->m_FloatValues[0] && a->m_PositionValues[0]);
    EXPECT_FALSE(a->m_IntValues[0]);
    // The destination comes first here, while the value copies take the source first. Both checked
    // flags of b change, so swapped arguments would not go unnoticed.
    CopyValueArrayMask(b, a);
    EXPECT_TRUE(b->m_PositionValues[0]);
    EXPECT_FALSE(b->m_IntValues[0]);

    ValueArray* source = CreateValueArray(constant, allocator);
    ValueArray* destination = CreateValueArray(constant, allocator);
    source->m_FloatValues[0] = 5;
    source->m_IntValues[0] = 6;
    CopyValueArrayMasked(source, destination, b);
    EXPECT_EQ(destination->m_FloatValues[0], 5.0f);
    // The mask is false for the integer, so the source's 6 is held back and the destination keeps
    // the zero it was created with.
    EXPECT_EQ(destination->m_IntValues[0], 0);
}
} // namespace
