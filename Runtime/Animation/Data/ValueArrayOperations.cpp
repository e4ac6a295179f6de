/*
 * Creates, frees, copies and blends value arrays, which keep animation values in one array per
 * kind, along with masks and weights that hold one flag or number per value of the first five
 * kinds. The entries of a constant settle how many slots each kind gets, so records made from the
 * same constant line up slot by slot. For a blend the written mask must start clear; each source
 * is then accumulated with its weight, and one finalising step completes the result. Loops over
 * values stop at the shortest record involved. Booleans and triggers take no part in masks,
 * weights or blending.
 */
#include "Runtime/Animation/Data/ValueArrayOperations.h"

#include <algorithm>
#include <initializer_list>
#include <new>

namespace animation
{
namespace
{
using roduziz::memory::InPlaceAllocator;

// The order is relied on: the first five kinds index the mask and weight tables below, and kBools
// must stay behind them because those tables have no sixth row. kKindCount is both the array size
// and the mark for a type without storage.
enum Kind { kPositions, kQuaternions, kScales, kFloats, kInts, kBools, kKindCount };

// The kind a value type is stored as; kKindCount for types that are not stored.
Kind KindOf(uint32_t type)
{
    switch (type)
    {
        case kPositionValue: return kPositions;
        case kQuaternionValue: return kQuaternions;
        case kScaleValue: return kScales;
        case kFloatValue: return kFloats;
        case kIntValue: return kInts;
        // Triggers share the boolean array, so both types draw their slots from one count.
        case kBoolValue:
        case kTriggerValue: return kBools;
        default: return kKindCount;
    }
}

struct KindCounts
{
    uint32_t n[kKindCount] = {};
};

// Gives the number of slots per kind that a constant asks for. Entries of types float, int, float,
// trigger give floats 2, ints 1, bools 1. A null constant or one without entries gives all zeros,
// and entries of a type that is not stored are skipped.
KindCounts CountKinds(const ValueArrayConstant* constant)
{
    KindCounts counts;
    if (!constant)
        return counts;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; entries && i < constant->m_Count; ++i)
    {
        Kind kind = KindOf(entries[i].m_Type);
        if (kind != kKindCount)
            ++counts.n[kind];
    }
    return counts;
}

float4 Add(const float4& a, const float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
float4 Sub(const float4& a, const float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
float4 Scale(const float4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
float4 AsFloat4(const float3& v) { return {v.x, v.y, v.z, v.w}; }
float3 AsFloat3(const float4& v) { return {v.x, v.y, v.z, v.w}; }
// The quaternion with its rotation scaled by w (vector part scaled, w kept), normalised.
float4 WeightRotation(const float4& q, float w) { return QuatNormalize({q.x * w, q.y * w, q.z * w, q.w}); }

// The five masked kinds of a value array as (count, values) views, in the
// order of the mask record; booleans last.
struct Views
{
    uint32_t count[kKindCount];
    float3* positions;
    float4* quaternions;
    float3* scales;
    float* floats;
    int32_t* ints;
    bool* bools;
};

// Get() on a const record still returns pointers to mutable elements, so a view of a source can be
// written through; keeping sources unchanged is up to the code that uses the view. The counts are
// listed in Kind order and are indexed by it.
Views ViewOf(const ValueArray* v)
{
    return {{v->m_PositionCount, v->m_QuaternionCount, v->m_ScaleCount, v->m_FloatCount, v->m_IntCount, v->m_BoolCount},
        v->m_PositionValues.Get(), v->m_QuaternionValues.Get(), v->m_ScaleValues.Get(), v->m_FloatValues.Get(), v->m_IntValues.Get(),
        v->m_BoolValues.Get()};
}

// Row k of this table and the three after it must belong to Kind k. Swapping rows in one of them
// would pair the count of one kind with the data of another.
constexpr OffsetPtr<bool> ValueArrayMask::*const kMaskMembers[5] = {&ValueArrayMask::m_PositionValues, &ValueArrayMask::m_QuaternionValues,
    &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_IntValues};
constexpr uint32_t ValueArrayMask::*const kMaskCounts[5] = {&ValueArrayMask::m_PositionCount, &ValueArrayMask::m_QuaternionCount,
    &ValueArrayMask::m_ScaleCount, &ValueArrayMask::m_FloatCount, &ValueArrayMask::m_IntCount};
constexpr OffsetPtr<float> ValueArrayWeight::*const kWeightMembers[5] = {&ValueArrayWeight::m_PositionValues,
    &ValueArrayWeight::m_QuaternionValues, &ValueArrayWeight::m_ScaleValues, &ValueArrayWeight::m_FloatValues,
    &ValueArrayWeight::m_IntValues};
constexpr uint32_t ValueArrayWeight::*const kWeightCounts[5] = {&ValueArrayWeight::m_PositionCount, &ValueArrayWeight::m_QuaternionCount,
    &ValueArrayWeight::m_ScaleCount, &ValueArrayWeight::m_FloatCount, &ValueArrayWeight::m_IntCount};

// The values of one kind (in mask order) of a mask or weight record.
template<class Record, class Element>
Element* KindValues(const Record* record, int kind, uint32_t& count, OffsetPtr<Element> Record::*const (&members)[5],
    uint32_t Record::*const (&counts)[5])
{
    count = record->*counts[kind];
    return (record->*members[kind]).Get();
}

// Flags of a mask by kind (booleans have none).
bool* MaskFlags(const ValueArrayMask* m, int kind, uint32_t& count)
{
    return KindValues(m, kind, count, kMaskMembers, kMaskCounts);
}

float* WeightValues(const ValueArrayWeight* w, int kind, uint32_t& count)
{
    return KindValues(w, kind, count, kWeightMembers, kWeightCounts);
}

// Runs f(i) for the first n values of a kind (n: what every record involved
// holds) whose flag in `gate` (when given) is set.
template<class F>
void ForEachValue(int kind, uint32_t n, const ValueArrayMask* gate, F&& f)
{
    const bool* flags = nullptr;
    // Without a gate all n values are visited. With one, n shrinks to the gate's own count, and a
    // gate holding no flags for this kind visits nothing. A gated call needs a kind below kBools,
    // since the mask tables end there.
    if (gate)
    {
        uint32_t gateCount;
        flags = MaskFlags(gate, kind, gateCount);
        n = std::min(n, flags ? gateCount : 0u);
    }
    for (uint32_t i = 0; i < n; ++i)
        if (!flags || flags[i])
            f(i);
}

// A mask or weight record with its data in one block divided in the order
// positions, quaternions, scales, floats, integers.
template<class Record, class Element>
Record* CreatePerValueRecord(const ValueArrayConstant* constant, Allocator& allocator, OffsetPtr<Element> Record::*const (&members)[5],
    uint32_t Record::*const (&counts)[5])
{
    const KindCounts kinds = CountKinds(constant);
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record));
    if (!memory)
        return nullptr;
    Record* record = new (memory) Record();
    size_t total = 0;
    for (int k = 0; k < 5; ++k)
        total += kinds.n[k];
    // With nothing to store, the record stands alone with zero counts and null pointers, which the
    // other functions here accept.
    if (total == 0)
        return record;
    Element* data = static_cast<Element*>(allocator.Allocate(total * sizeof(Element), alignof(Element)));
    if (!data)
    {
        // The record is released too, so a failed creation leaves nothing allocated.
        allocator.Deallocate(record);
        return nullptr;
    }
    std::fill(data, data + total, Element());
    // Hands out the block front to back. With no positions, 2 quaternions and 3 floats, the
    // quaternion pointer is the block start, the float pointer lies 2 elements on, and the
    // position pointer stays null.
    for (int k = 0; k < 5; ++k)
    {
        record->*counts[k] = kinds.n[k];
        if (kinds.n[k])
            (record->*members[k]).Set(data);
        data += kinds.n[k];
    }
    return record;
}

// The first non-null data pointer of a per-value record is its data block.
template<class Record, class Element>
void DestroyPerValueRecord(Record* record, Allocator& allocator, OffsetPtr<Element> Record::*const (&members)[5])
{
    if (!record)
        return;
    // Only the first non-empty kind points at the start of the block; later pointers lie inside it
    // and must not be passed to Deallocate. This holds as long as the member table is the one the
    // record was laid out with.
    for (auto member : members)
        if (Element* data = (record->*member).Get())
        {
            allocator.Deallocate(data);
            break;
        }
    allocator.Deallocate(record);
}

// Copies the value of one constant entry to another of the same kind, when
// both indices lie inside their arrays.
void CopyEntry(const ValueConstant& from, const ValueArray* source, const ValueConstant& to, ValueArray* destination)
{
    // Compares types, not kinds: a trigger is not copied into a boolean entry although both live
    // in the boolean array.
    if (from.m_Type != to.m_Type)
        return;
    const Kind kind = KindOf(from.m_Type);
    if (kind == kKindCount)
        return;
    const Views s = ViewOf(source);
    const Views d = ViewOf(destination);
    // m_Index is the slot inside the array of its kind, not the position in the entry list, so it
    // is checked against that kind's count.
    const uint32_t i = from.m_Index, j = to.m_Index;
    if (i >= s.count[kind] || j >= d.count[kind])
        return;
    switch (kind)
    {
        case kPositions: d.positions[j] = s.positions[i]; break;
        case kQuaternions: d.quaternions[j] = s.quaternions[i]; break;
        case kScales: d.scales[j] = s.scales[i]; break;
        case kFloats: d.floats[j] = s.floats[i]; break;
        case kInts: d.ints[j] = s.ints[i]; break;
        default: d.bools[j] = s.bools[i]; break;
    }
}
} // namespace

// Fills a constant with count entries of one type, entry i naming slot i. The constant is made
// empty first, so it is still a valid empty one when the allocation fails and the result is false.
// A count of 0 succeeds without allocating.
bool InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, Allocator& allocator)
{
    constant->m_Count = 0;
    constant->m_ValueArray.Set(nullptr);
    if (count == 0)
        return true;
    void* memory = allocator.Allocate(static_cast<size_t>(count) * sizeof(ValueConstant), alignof(ValueConstant));
    if (!memory)
        return false;
    ValueConstant* entries = static_cast<ValueConstant*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant{0, type, i};
    constant->m_Count = count;
    constant->m_ValueArray.Set(entries);
    return true;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (!memory)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (!InitValueArrayConstant(constant, type, count, allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    return constant;
}

// The count is an upper limit: asking for 10 entries of a source with 4 copies 4. A null source or
// one without entries gives an empty constant, so a null result means that an allocation failed.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, uint32_t count, Allocator& allocator)
{
    const ValueConstant* from = source ? source->m_ValueArray.Get() : nullptr;
    count = from ? std::min(count, source->m_Count) : 0;
    // The type 0 is a placeholder, overwritten with the rest of each entry by the copy below.
    ValueArrayConstant* copy = CreateValueArrayConstant(0, count, allocator);
    if (copy && count)
        std::copy(from, from + count, copy->m_ValueArray.Get());
    return copy;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, Allocator& allocator)
{
    if (!constant)
        return;
    if (ValueConstant* entries = constant->m_ValueArray.Get())
        allocator.Deallocate(entries);
    allocator.Deallocate(constant);
}

// A linear search that returns the position in the entry list, or -1. With duplicate ids the first
// wins. The position is not the slot: with a float entry followed by an int entry, the int is
// found at 1 while its slot among the integers can be 0.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    const ValueConstant* entries = constant ? constant->m_ValueArray.Get() : nullptr;
    for (uint32_t i = 0; entries && i < constant->m_Count; ++i)
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

ValueArray* CreateValueArray(const ValueArrayConstant* constant, Allocator& allocator)
{
    const KindCounts k = CountKinds(constant);
    // The 16-byte elements come first, then the 4-byte ones, then single bytes, so no padding is
    // needed between the arrays. One position, one quaternion, 2 floats and 3 booleans add 32 + 8
    // + 3 = 43 bytes to the record.
    const size_t size = sizeof(ValueArray) + 16 * (size_t(k.n[kPositions]) + k.n[kQuaternions] + k.n[kScales]) +
        4 * (size_t(k.n[kFloats]) + k.n[kInts]) + k.n[kBools];
    void* block = allocator.Allocate(size, 64);
    if (!block)
        return nullptr;
    // The arrays follow the record in one block, so the whole can be copied as bytes.
    InPlaceAllocator inPlace(block, size);
    ValueArray* values = new (inPlace.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    // Lays out one kind: sets its count, takes the next piece of the block, fills it with the
    // start value and points the member at it. A kind without values keeps a null pointer.
    auto lay = [&](uint32_t& count, auto& member, uint32_t n, auto value) {
        using Element = std::remove_reference_t<decltype(*member.Get())>;
        count = n;
        if (n == 0)
            return;
        Element* elements = static_cast<Element*>(inPlace.Allocate(n * sizeof(Element), alignof(Element)));
        std::fill(elements, elements + n, value);
        member.Set(elements);
    };
    // The start values leave a transform unchanged: no offset, identity rotation and scale 1. The
    // calls must keep this order for the size computed above to suffice.
    lay(values->m_PositionCount, values->m_PositionValues, k.n[kPositions], float3{0, 0, 0, 0});
    lay(values->m_QuaternionCount, values->m_QuaternionValues, k.n[kQuaternions], float4{0, 0, 0, 1});
    lay(values->m_ScaleCount, values->m_ScaleValues, k.n[kScales], float3{1, 1, 1, 0});
    lay(values->m_FloatCount, values->m_FloatValues, k.n[kFloats], 0.0f);
    lay(values->m_IntCount, values->m_IntValues, k.n[kInts], int32_t(0));
    lay(values->m_BoolCount, values->m_BoolValues, k.n[kBools], false);
    return values;
}

void DestroyValueArray(ValueArray* values, Allocator& allocator)
{
    // One call frees everything, because record and arrays share a block.
    if (values)
        allocator.Deallocate(values);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, Allocator& allocator)
{
    return CreatePerValueRecord(constant, allocator, kMaskMembers, kMaskCounts);
}

void DestroyValueArrayMask(ValueArrayMask* mask, Allocator& allocator)
{
    DestroyPerValueRecord(mask, allocator, kMaskMembers);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, Allocator& allocator)
{
    return CreatePerValueRecord(constant, allocator, kWeightMembers, kWeightCounts);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, Allocator& allocator)
{
    DestroyPerValueRecord(weights, allocator, kWeightMembers);
}

void SetValueArrayMask(ValueArrayMask* mask, bool flag)
{
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n;
        bool* flags = MaskFlags(mask, k, n);
        // A kind without flags has a null pointer, for which the range is made empty.
        std::fill(flags, flags + (flags ? n : 0), flag);
    }
}

void ClearValueArrayMask(ValueArrayMask* mask)
{
    SetValueArrayMask(mask, false);
}

// Copies flag by flag over the shorter length of each kind. Destination flags past the source's
// count, and kinds the source lacks, keep their old value.
void CopyValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source)
{
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n, m;
        bool* to = MaskFlags(destination, k, n);
        const bool* from = MaskFlags(source, k, m);
        if (to && from)
            std::copy(from, from + std::min(n, m), to);
    }
}

// A destination flag stays set only where the source flag is set too. Flags the source has no
// counterpart for are left as they are, not cleared.
void AndValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source)
{
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n, m;
        bool* to = MaskFlags(destination, k, n);
        const bool* from = MaskFlags(source, k, m);
        for (uint32_t i = 0; to && from && i < std::min(n, m); ++i)
            to[i] = to[i] && from[i];
    }
}

void InvertValueArrayMask(ValueArrayMask* mask)
{
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n;
        bool* flags = MaskFlags(mask, k, n);
        for (uint32_t i = 0; flags && i < n; ++i)
            flags[i] = !flags[i];
    }
}

void ClearValueArrayWeight(ValueArrayWeight* weights)
{
    for (int k = 0; k < 5; ++k)
    {
        uint32_t n;
        float* w = WeightValues(weights, k, n);
        std::fill(w, w + (w ? n : 0), 0.0f);
    }
}

// Copies all six kinds, booleans included. Where the destination is longer, its remaining values
// stay untouched.
void CopyValueArray(const ValueArray* source, ValueArray* destination)
{
    const Views s = ViewOf(source);
    const Views d = ViewOf(destination);
    std::copy(s.positions, s.positions + std::min(s.count[kPositions], d.count[kPositions]), d.positions);
    std::copy(s.quaternions, s.quaternions + std::min(s.count[kQuaternions], d.count[kQuaternions]), d.quaternions);
    std::copy(s.scales, s.scales + std::min(s.count[kScales], d.count[kScales]), d.scales);
    std::copy(s.floats, s.floats + std::min(s.count[kFloats], d.count[kFloats]), d.floats);
    std::copy(s.ints, s.ints + std::min(s.count[kInts], d.count[kInts]), d.ints);
    std::copy(s.bools, s.bools + std::min(s.count[kBools], d.count[kBools]), d.bools);
}

// Unlike the plain copy this leaves booleans alone, since a mask has no flags for them. A null
// mask copies every value of the other five kinds.
void CopyValueArrayMasked(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    const Views s = ViewOf(source);
    const Views d = ViewOf(destination);
    ForEachValue(kPositions, std::min(s.count[kPositions], d.count[kPositions]), mask, [&](uint32_t i) { d.positions[i] = s.positions[i]; });
    ForEachValue(kQuaternions, std::min({s.count[kQuaternions], d.count[kQuaternions]}), mask, [&](uint32_t i) { d.quaternions[i] = s.quaternions[i]; });
    ForEachValue(kScales, std::min({s.count[kScales], d.count[kScales]}), mask, [&](uint32_t i) { d.scales[i] = s.scales[i]; });
    ForEachValue(kFloats, std::min({s.count[kFloats], d.count[kFloats]}), mask, [&](uint32_t i) { d.floats[i] = s.floats[i]; });
    ForEachValue(kInts, std::min({s.count[kInts], d.count[kInts]}), mask, [&](uint32_t i) { d.ints[i] = s.ints[i]; });
}

// The map needs one element per destination entry, giving the source entry to read or a negative
// number for none. Map {2, -1, 2} copies source entry 2 to destination entries 0 and 2 and leaves
// entry 1 as it was. Positions past the source list are skipped.
void CopyValueArrayByMap(const ValueArrayConstant* sourceConstant, const ValueArray* source, const ValueArrayConstant* destinationConstant,
    ValueArray* destination, const int32_t* destinationToSource)
{
    const ValueConstant* from = sourceConstant->m_ValueArray.Get();
    const ValueConstant* to = destinationConstant->m_ValueArray.Get();
    for (uint32_t i = 0; to && i < destinationConstant->m_Count; ++i)
    {
        const int32_t j = destinationToSource[i];
        if (j >= 0 && from && static_cast<uint32_t>(j) < sourceConstant->m_Count)
            CopyEntry(from[j], source, to[i], destination);
    }
}

// The same copy driven from the other side, with one map element per source entry. When two source
// entries name the same destination, the later one overwrites the earlier.
void CopyValueArrayBySourceMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
    const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* sourceToDestination)
{
    const ValueConstant* from = sourceConstant->m_ValueArray.Get();
    const ValueConstant* to = destinationConstant->m_ValueArray.Get();
    for (uint32_t i = 0; from && i < sourceConstant->m_Count; ++i)
    {
        const int32_t j = sourceToDestination[i];
        if (j >= 0 && to && static_cast<uint32_t>(j) < destinationConstant->m_Count)
            CopyEntry(from[i], source, to[j], destination);
    }
}

// Adds one source, scaled by w, into the accumulator. The written mask must be clear before the
// first source of a blend; the weights and old accumulator values need no clearing, because
// start() resets both when it first meets a value. Values the source mask leaves out gain no
// weight, and FinalizeValueArrayBlend can make up the shortfall.
void AccumulateValueArray(ValueArray* accumulator, ValueArrayWeight* weights, ValueArrayMask* written, const ValueArray* source,
    const ValueArrayMask* sourceMask, float w)
{
    const Views a = ViewOf(accumulator);
    const Views s = ViewOf(source);
    uint32_t wn[5], mn[5];
    float* weight[5];
    bool* mark[5];
    for (int k = 0; k < 5; ++k)
    {
        weight[k] = WeightValues(weights, k, wn[k]);
        mark[k] = MaskFlags(written, k, mn[k]);
    }
    // Each index below is used on the accumulator, source, weight and mark arrays without further
    // checks, so the limit is the shortest of the four.
    auto counts = [&](int k) { return std::min({a.count[k], s.count[k], wn[k], mn[k]}); };
    // The first contribution to a value starts it from nothing.
    auto start = [&](int k, uint32_t i, float initialWeight) {
        if (mark[k][i])
            return false;
        mark[k][i] = true;
        weight[k][i] = initialWeight;
        return true;
    };
    auto addVectors = [&](int k, float3* acc, const float3* src) {
        ForEachValue(k, counts(k), sourceMask, [&](uint32_t i) {
            if (start(k, i, 0))
                acc[i] = float3{0, 0, 0, 0};
            weight[k][i] += w;
            acc[i] = AsFloat3(Add(AsFloat4(acc[i]), Scale(AsFloat4(src[i]), w)));
        });
    };
    addVectors(kPositions, a.positions, s.positions);
    addVectors(kScales, a.scales, s.scales);
    ForEachValue(kFloats, counts(kFloats), sourceMask, [&](uint32_t i) {
        if (start(kFloats, i, 0))
            a.floats[i] = 0;
        weight[kFloats][i] += w;
        a.floats[i] += w * s.floats[i];
    });
    ForEachValue(kQuaternions, counts(kQuaternions), sourceMask, [&](uint32_t i) {
        if (start(kQuaternions, i, 0))
            a.quaternions[i] = float4{0, 0, 0, 0};
        weight[kQuaternions][i] += w;
        const float4 contribution = Scale(s.quaternions[i], w);
        // q and -q are the same rotation, so a source pointing away from the sum is subtracted.
        // With (0, 0, 0, 0.5) summed so far, adding (0, 0, 0, -1) at weight 0.5 would cancel to
        // zero; subtracting gives (0, 0, 0, 1). For the first source the dot product is 0 and it
        // is added.
        a.quaternions[i] = Dot4(a.quaternions[i], s.quaternions[i]) < 0 ? Sub(a.quaternions[i], contribution)
                                                                          : Add(a.quaternions[i], contribution);
    });
    ForEachValue(kInts, counts(kInts), sourceMask, [&](uint32_t i) {
        // Integers are not mixed: the source with the largest weight wins, and the weight slot
        // holds that largest weight, not a sum. Starting at -1 lets a first source of weight 0
        // still set the value. With weights 0.3, 0.5, 0.5 the second source is kept, since a tie
        // does not replace it.
        if (start(kInts, i, -1))
            a.ints[i] = 0;
        if (w > weight[kInts][i])
        {
            weight[kInts][i] = w;
            a.ints[i] = s.ints[i];
        }
    });
}

// Completes a blend after its last source. Where the weights of a written value sum to less than
// 1, the defaults fill the rest: a float 5 at weight 0.6 has accumulated 3, and a default of 10
// adds 0.4 * 10, giving 7. Sums above 1 are not scaled back, and integers are left as accumulated.
void FinalizeValueArrayBlend(ValueArray* accumulator, const ValueArrayMask* written, const ValueArrayWeight* weights,
    const ValueArray* defaults)
{
    const Views a = ViewOf(accumulator);
    uint32_t wn[5];
    float* weight[5];
    for (int k = 0; k < 5; ++k)
        weight[k] = WeightValues(weights, k, wn[k]);
    // Without defaults the shortfall remains in positions, scales and floats; only the
    // normalisation at the end still runs.
    if (defaults)
    {
        const Views d = ViewOf(defaults);
        auto fillVectors = [&](int k, float3* acc, const float3* def) {
            ForEachValue(k, std::min({a.count[k], d.count[k], wn[k]}), written, [&](uint32_t i) {
                if (weight[k][i] < 1)
                    acc[i] = AsFloat3(Add(AsFloat4(acc[i]), Scale(AsFloat4(def[i]), 1 - weight[k][i])));
            });
        };
        fillVectors(kPositions, a.positions, d.positions);
        fillVectors(kScales, a.scales, d.scales);
        ForEachValue(kFloats, std::min({a.count[kFloats], d.count[kFloats], wn[kFloats]}), written, [&](uint32_t i) {
            if (weight[kFloats][i] < 1)
                a.floats[i] += (1 - weight[kFloats][i]) * d.floats[i];
        });
        ForEachValue(kQuaternions, std::min({a.count[kQuaternions], d.count[kQuaternions], wn[kQuaternions]}), written, [&](uint32_t i) {
            if (weight[kQuaternions][i] >= 1)
                return;
            const float4 missing = Scale(d.quaternions[i], 1 - weight[kQuaternions][i]);
            // The default takes the sign nearer to the sum, for the same reason as in the
            // accumulation.
            a.quaternions[i] = Dot4(a.quaternions[i], d.quaternions[i]) < 0 ? Sub(a.quaternions[i], missing) : Add(a.quaternions[i], missing);
        });
    }
    // Must come last, since the weighted sum and the default share are not of unit length. A sum
    // that cancelled to zero becomes the identity.
    ForEachValue(kQuaternions, a.count[kQuaternions], written, [&](uint32_t i) { a.quaternions[i] = QuatNormalize(a.quaternions[i]); });
}

// Puts one layer over what lies below it. A set flag in takeFromBase means that the output holds
// no value of its own yet; blending a value clears the flag, so the next layer builds on the
// output. Values outside the layer mask keep their flag and their output.
void BlendValueArrayLayer(const ValueArray* base, const ValueArray* layer, const ValueArrayMask* layerMask, bool additive,
    ValueArray* output, ValueArrayMask* takeFromBase, float w)
{
    const Views b = ViewOf(base);
    const Views l = ViewOf(layer);
    const Views o = ViewOf(output);
    uint32_t tn[5];
    bool* fromBase[5];
    for (int k = 0; k < 5; ++k)
        fromBase[k] = MaskFlags(takeFromBase, k, tn[k]);
    auto counts = [&](int k) { return std::min({l.count[k], b.count[k], o.count[k], tn[k]}); };
    // The value below the layer: the base's until the output holds one of its own.
    auto below = [&](int k, uint32_t i, auto* baseValues, auto* outputValues) {
        // Has a side effect besides the read, so it must run exactly once for each blended value,
        // even where the layer then replaces the value entirely.
        auto value = fromBase[k][i] ? baseValues[i] : outputValues[i];
        fromBase[k][i] = false;
        return value;
    };
    auto blendVectors = [&](int k, const float3* baseValues, const float3* layerValues, float3* out) {
        ForEachValue(k, counts(k), layerMask, [&](uint32_t i) {
            const float4 under = AsFloat4(below(k, i, baseValues, out));
            const float4 over = AsFloat4(layerValues[i]);
            // An additive layer adds its weighted value on top, while an override layer moves from
            // the lower value towards its own. At w 1 or more the override copies the layer value,
            // free of rounding.
            if (additive)
                out[i] = AsFloat3(Add(Scale(over, w), under));
            else
                out[i] = w < 1 ? AsFloat3(Add(under, Scale(Sub(over, under), w))) : layerValues[i];
        });
    };
    blendVectors(kPositions, b.positions, l.positions, o.positions);
    blendVectors(kScales, b.scales, l.scales, o.scales);
    ForEachValue(kQuaternions, counts(kQuaternions), layerMask, [&](uint32_t i) {
        const float4 under = below(kQuaternions, i, b.quaternions, o.quaternions);
        const float4 over = l.quaternions[i];
        // The additive rotation multiplies on the right, so it is applied before the one below it.
        // This matches SubtractValueArray, which forms its differences for that side.
        if (additive)
            o.quaternions[i] = QuatMul(under, WeightRotation(over, w));
        else if (w < 1)
        {
            // Flipping the sign where needed makes the interpolation take the shorter way round.
            const float4 near = Dot4(over, under) < 0 ? Scale(over, -1) : over;
            o.quaternions[i] = QuatNormalize(Add(under, Scale(Sub(near, under), w)));
        }
        else
            o.quaternions[i] = over;
    });
    ForEachValue(kFloats, counts(kFloats), layerMask, [&](uint32_t i) {
        const float under = below(kFloats, i, b.floats, o.floats);
        const float over = l.floats[i];
        if (additive)
            o.floats[i] = over * w + under;
        else
            o.floats[i] = w < 1 ? over * w + (1 - w) * under : over;
    });
    ForEachValue(kInts, counts(kInts), layerMask, [&](uint32_t i) {
        const int32_t under = below(kInts, i, b.ints, o.ints);
        // Integers switch instead of mixing, and do so for additive layers too. At exactly 0.5 the
        // lower value stays.
        o.ints[i] = w > 0.5f ? l.ints[i] : under;
    });
}

// Turns values into differences from a reference, in place, the form an additive layer takes.
// Scales are subtracted like positions, so an unchanged scale becomes 0. Integers and booleans
// keep their values.
void SubtractValueArray(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask)
{
    const Views r = ViewOf(reference);
    const Views v = ViewOf(values);
    auto subtractVectors = [&](int k, const float3* ref, float3* val) {
        ForEachValue(k, std::min({v.count[k], r.count[k]}), mask, [&](uint32_t i) { val[i] = AsFloat3(Sub(AsFloat4(val[i]), AsFloat4(ref[i]))); });
    };
    subtractVectors(kPositions, r.positions, v.positions);
    subtractVectors(kScales, r.scales, v.scales);
    ForEachValue(kFloats, std::min({v.count[kFloats], r.count[kFloats]}), mask, [&](uint32_t i) { v.floats[i] -= r.floats[i]; });
    ForEachValue(kQuaternions, std::min({v.count[kQuaternions], r.count[kQuaternions]}), mask, [&](uint32_t i) {
        // The inverse of the reference goes on the left, so that for unit quaternions reference *
        // result gives back the original rotation. The conjugate is an inverse only at unit
        // length.
        v.quaternions[i] = QuatNormalize(QuatMul(QuatConjugate(r.quaternions[i]), v.quaternions[i]));
    });
}

// Adds w times the change from b to a onto values. A float 1 with a 5, b 3 and w 0.5 becomes 1 + 2
// * 0.5 = 2. A null mask takes in every value of the four kinds handled; integers and booleans are
// not changed.
void AddValueArrayDifference(const ValueArray* a, const ValueArray* b, ValueArray* values, const ValueArrayMask* mask, float w)
{
    const Views x = ViewOf(a);
    const Views y = ViewOf(b);
    const Views v = ViewOf(values);
    auto addVectors = [&](int k, const float3* xs, const float3* ys, float3* val) {
        ForEachValue(k, std::min({v.count[k], x.count[k], y.count[k]}), mask, [&](uint32_t i) {
            val[i] = AsFloat3(Add(AsFloat4(val[i]), Scale(Sub(AsFloat4(xs[i]), AsFloat4(ys[i])), w)));
        });
    };
    addVectors(kPositions, x.positions, y.positions, v.positions);
    addVectors(kScales, x.scales, y.scales, v.scales);
    ForEachValue(kFloats, std::min({v.count[kFloats], x.count[kFloats], y.count[kFloats]}), mask,
        [&](uint32_t i) { v.floats[i] += (x.floats[i] - y.floats[i]) * w; });
    ForEachValue(kQuaternions, std::min({v.count[kQuaternions], x.count[kQuaternions], y.count[kQuaternions]}), mask, [&](uint32_t i) {
        // The rotation that leads from b to a, taken on the right of b; it is weighted and then
        // multiplied onto the right of the current value in the same way.
        const float4 difference = QuatMul(QuatConjugate(y.quaternions[i]), x.quaternions[i]);
        v.quaternions[i] = QuatNormalize(QuatMul(v.quaternions[i], WeightRotation(difference, w)));
    });
}
} // namespace animation
