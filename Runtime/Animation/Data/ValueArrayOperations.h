#pragma once

// Run-time operations on value arrays and their constants: building them,
// finding a value by ID, copies (whole, masked, through index maps), per-value
// masks and weights, and the blends of the mixers and the layer mixer. Every
// record comes from the allocator passed in; failures give null.

#include <cstdint>

#include "Runtime/Animation/Data/ValueRecords.h"

namespace animation
{
// `ValueConstant::m_Type`: where a value lives in its `ValueArray`. Other kinds
// (2, 5, 10, ...) are not stored.
enum ValueType : uint32_t
{
    kFloatValue = 1,
    kIntValue = 3,
    kBoolValue = 4,
    kPositionValue = 6,
    kQuaternionValue = 7,
    kScaleValue = 8,
    kTriggerValue = 9,
};

// One flag per value of each kind; booleans have none.
struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
};

// One weight per value of each kind (integers before floats in the record,
// after them in its data block).
struct ValueArrayWeight
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

using roduziz::memory::Allocator;

// Entry i: ID 0, the given type, index i.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, Allocator& allocator);
bool InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, Allocator& allocator);
// The first `count` entries of the source (fewer when it has fewer).
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, uint32_t count, Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, Allocator& allocator);
// The first entry with that ID; -1 for a null or empty constant or no such ID.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// One block at alignment 64: the record, then positions, quaternions, scales,
// floats, integers and booleans, holding their defaults (quaternions identity,
// scales 1).
ValueArray* CreateValueArray(const ValueArrayConstant* constant, Allocator& allocator);
void DestroyValueArray(ValueArray* values, Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, Allocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, Allocator& allocator);

void SetValueArrayMask(ValueArrayMask* mask, bool flag);
void ClearValueArrayMask(ValueArrayMask* mask);
void CopyValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source);
void AndValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source);
void InvertValueArrayMask(ValueArrayMask* mask);
void ClearValueArrayWeight(ValueArrayWeight* weights);

// Every kind, as many values as both hold.
void CopyValueArray(const ValueArray* source, ValueArray* destination);
// Positions to integers (not booleans) whose mask flag is set.
void CopyValueArrayMasked(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
// map[i] names the source entry for destination entry i (-1 none); values of
// equal kind are copied. Entries whose indices lie outside their arrays are
// passed over.
void CopyValueArrayByMap(const ValueArrayConstant* sourceConstant, const ValueArray* source, const ValueArrayConstant* destinationConstant,
    ValueArray* destination, const int32_t* destinationToSource);
// map[i] names the destination entry for source entry i (-1 none).
void CopyValueArrayBySourceMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
    const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* sourceToDestination);

// Adds w times the source's values whose source-mask flag is set; the first
// value of a blend marks itself written. Quaternions add in the running
// value's hemisphere; the integer of the largest weight wins (the earlier on
// equal weights).
void AccumulateValueArray(ValueArray* accumulator, ValueArrayWeight* weights, ValueArrayMask* written, const ValueArray* source,
    const ValueArrayMask* sourceMask, float w);
// Fills the weight missing to 1 from the defaults (when given) and normalises
// every written quaternion.
void FinalizeValueArrayBlend(ValueArray* accumulator, const ValueArrayMask* written, const ValueArrayWeight* weights,
    const ValueArray* defaults);
// Lays a layer over the base (or the output's current value once the
// take-from-base flag is clear) into the output, additively or overriding.
void BlendValueArrayLayer(const ValueArray* base, const ValueArray* layer, const ValueArrayMask* layerMask, bool additive,
    ValueArray* output, ValueArrayMask* takeFromBase, float w);
// Makes the values relative to the reference.
void SubtractValueArray(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask);
// Adds w times the difference a - b to the values.
void AddValueArrayDifference(const ValueArray* a, const ValueArray* b, ValueArray* values, const ValueArrayMask* mask, float w);
} // namespace animation
