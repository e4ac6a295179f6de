/*
 * Merges the bindings of several clips into one shared set, so that each distinct animated
 * property gets one slot and each clip gets tables saying where its own curve for that slot lies.
 * A first walk over the clips collects the distinct bindings and decides whether each varies or
 * keeps one constant value. These are then sorted and numbered within their kind, and a second
 * walk fills the tables by looking the same keys up again. The result lives in memory from the
 * caller's allocator and is released by the matching destroy function, which also cleans up after
 * a failed build.
 */
#include "Runtime/Animation/Controller/AnimationSetBindings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/ClipMuscleConstant.h"

namespace animation
{
namespace
{
constexpr int32_t kTransformClassID = 4;
constexpr int32_t kAnimatorClassID = 95;
constexpr uint32_t kGravityWeightBinding = 43;
// Bounds the value buffer of a unique binding; a rotation, with four floats, is the largest.
constexpr uint32_t kMostBindingFloats = 4;

// The numeric order matters: sorting puts higher states first, so varying bindings come before
// constant ones.
enum BindingState
{
    kUnseen = 0,
    kConstant = 2,
    kVarying = 3,
};

// Value kinds of the set's constant.
enum SetKind : uint32_t
{
    kSetIgnored = 0,
    kSetFloat = 1,
    kSetObject = 3,
    kSetPosition = 6,
    kSetRotation = 7,
    kSetScale = 8,
};

// One distinct property across all clips. The first walk sets the state and values, the
// classification sets kind and kindIndex. kindIndex counts within the kind and picks the slot in
// each clip's table; it stays -1 for ignored bindings.
struct UniqueBinding
{
    GenericBindingKey key;
    GenericBinding binding;
    int state = kUnseen;
    float values[kMostBindingFloats] = {};
    uint32_t kind = kSetIgnored;
    int32_t kindIndex = -1;
};

// Insertion and the later lookup both build their keys here, so a field added to the key takes
// effect in both.
GenericBindingKey KeyOf(const GenericBinding& b)
{
    GenericBindingKey key;
    key.path = b.path;
    key.attribute = b.attribute;
    key.script = b.script;
    key.classID = b.typeID;
    key.customType = b.customType;
    key.isObjectReference = b.isPPtrCurve;
    return key;
}

// The tests are ordered: a Transform binding is judged by its attribute alone, and an object curve
// on an Animator is an object before the customType test can ignore it.
uint32_t KindOf(const GenericBinding& b)
{
    if (b.typeID == kTransformClassID)
    {
        switch (b.attribute)
        {
            case kPositionAttribute: return kSetPosition;
            case kRotationAttribute:
            case kEulerAttribute: return kSetRotation;
            case kScaleAttribute: return kSetScale;
            default: return kSetIgnored;
        }
    }
    if (b.isPPtrCurve)
        return kSetObject;
    if (b.typeID == kAnimatorClassID && b.customType == 8)
        return kSetIgnored;
    return kSetFloat;
}

// Returns raw memory without running constructors. Null means either a count of zero or a failed
// allocation, so callers test the count as well.
template<class T>
T* AllocateArray(uint64_t count, roduziz::memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T));
    return static_cast<T*>(memory);
}

// An entry of -1 says that the clip has no curve for that slot.
int16_t* NewTable(uint32_t count, roduziz::memory::Allocator& allocator)
{
    int16_t* table = AllocateArray<int16_t>(count, allocator);
    if (table)
        std::fill(table, table + count, int16_t(-1));
    return table;
}

// The clip's sampled curves, or null for a clip that takes no part.
const Clip* SampledClip(const AnimationClip* clip, const ClipMuscleConstant** muscle)
{
    *muscle = clip ? clip->GetRuntimeMuscleClip() : nullptr;
    return *muscle ? (*muscle)->m_Clip.Get() : nullptr;
}
} // namespace

uint32_t GetBindingFloatCount(uint32_t attribute)
{
    switch (attribute)
    {
        case kRotationAttribute: return 4;
        case kPositionAttribute:
        case kScaleAttribute:
        case kEulerAttribute: return 3;
        default: return 1;
    }
}

uint32_t GetBindingFloatCount(const GenericBinding& binding)
{
    // The attribute constants have this meaning only for Transforms. On another class the same
    // number is just a property ID and stands for one float.
    return binding.typeID == kTransformClassID ? GetBindingFloatCount(binding.attribute) : 1;
}

AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t count, roduziz::memory::Allocator& allocator)
{
    void* setMemory = allocator.Allocate(sizeof(AnimationSet), alignof(AnimationSet));
    void* recordMemory = allocator.Allocate(sizeof(AnimationSetBindings), alignof(AnimationSetBindings));
    // No record exists yet that the destroy function could work from, so both blocks are given
    // back directly.
    if (!setMemory || !recordMemory)
        return allocator.Deallocate(setMemory), allocator.Deallocate(recordMemory), nullptr;
    AnimationSet* set = new (setMemory) AnimationSet();
    AnimationSetBindings* result = new (recordMemory) AnimationSetBindings();
    result->animationSet = set;
    set->clipCount = count;
    set->clips = AllocateArray<AnimationSetClip>(count, allocator);
    if (count && !set->clips)
        return DestroyAnimationSetBindings(result, allocator), nullptr;
    // Entries are constructed before any later step can fail, because the cleanup reads the table
    // pointers of all of them.
    for (uint32_t j = 0; j < count; ++j)
        new (set->clips + j) AnimationSetClip();

    // 1-2: enter the clips and find every distinct binding with its state.
    std::vector<UniqueBinding> unique;
    // Maps a key to its index in unique. Step 6 uses it again, so records in unique must keep
    // their positions.
    GenericBindingKeyTable table;
    static const int kRootMotionEntries[] = {0, 2, 4, 6, 7, 8, 10, 12};
    for (uint32_t j = 0; j < count; ++j)
    {
        const ClipMuscleConstant* muscle = nullptr;
        const Clip* sampled = SampledClip(clips[j], &muscle);
        // A skipped clip keeps its place in the array, so entry j still belongs to clips[j]; later
        // steps recognise it by its unset clip pointer.
        if (!sampled)
            continue;
        AnimationSetClip& entry = set->clips[j];
        // The set stores pointers to the clip and its mapping and does not free them, so the clips
        // must outlive it.
        entry.clip = clips[j];
        entry.pptrCurveMapping = &clips[j]->m_ClipBindingConstant.pptrCurveMapping;
        for (int index : kRootMotionEntries)
            set->hasRootMotion |= muscle->m_IndexArray[index] != -1;
        // Curves numbered below this are streamed or dense; those from here on index the constant
        // part after subtracting it.
        const uint64_t animated = uint64_t(sampled->m_StreamedClip.curveCount) + sampled->m_DenseClip.m_CurveCount;
        const float* constants = sampled->m_ConstantClip.data.Get();
        const uint64_t constantCount = constants ? sampled->m_ConstantClip.dataCount : 0;
        uint64_t s = 0;
        for (const GenericBinding& b : clips[j]->m_ClipBindingConstant.genericBindings)
        {
            const uint32_t floats = GetBindingFloatCount(b);
            const int32_t index = table.Insert(KeyOf(b), static_cast<int32_t>(unique.size()));
            if (index >= 0)
            {
                // An index equal to the current size means the key is new, so its record is
                // appended at exactly that position.
                if (static_cast<size_t>(index) == unique.size())
                {
                    unique.emplace_back();
                    unique.back().key = KeyOf(b);
                    unique.back().binding = b;
                }
                UniqueBinding& u = unique[index];
                // The first test also keeps s - animated from wrapping below zero. With 8 animated
                // curves and 3 constants, a position at curve 8 needs 0 + 3 values and may be
                // constant, while one at 9 would need 4 and counts as varying. Bindings outside
                // Transform always count as varying.
                if (s < animated || b.typeID != kTransformClassID || s - animated + floats > constantCount)
                    u.state = kVarying;
                else if (u.state == kUnseen)
                {
                    // The first clip supplies the reference value. Later clips are compared with
                    // it byte for byte, so 0.0 and -0.0 count as different, and once varying a
                    // binding does not return to constant.
                    std::memcpy(u.values, constants + (s - animated), floats * sizeof(float));
                    u.state = kConstant;
                }
                else if (u.state == kConstant && std::memcmp(u.values, constants + (s - animated), floats * sizeof(float)) != 0)
                    u.state = kVarying;
            }
            // Advances for bindings that got no index too, as their curves still take up places in
            // the clip.
            s += floats;
        }
    }

    // 3-5: sort (varying first, then by key), classify and build the lists.
    std::vector<uint32_t> order(unique.size());
    // Indices are sorted instead of the records, since the key table refers to positions in
    // unique.
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return unique[a].state != unique[b].state ? unique[a].state > unique[b].state : GenericBindingKeyLess(unique[a].key, unique[b].key);
    });
    std::vector<GenericBinding> generic, objects;
    std::vector<TransformBinding> transforms;
    std::vector<float> constantValues;
    for (uint32_t i : order)
    {
        UniqueBinding& u = unique[i];
        u.kind = KindOf(u.binding);
        switch (u.kind)
        {
            case kSetPosition: u.kindIndex = static_cast<int32_t>(set->positionCount++); break;
            case kSetRotation: u.kindIndex = static_cast<int32_t>(set->rotationCount++); break;
            case kSetScale: u.kindIndex = static_cast<int32_t>(set->scaleCount++); break;
            case kSetObject: u.kindIndex = static_cast<int32_t>(set->objectCount++); objects.push_back(u.binding); break;
            case kSetFloat: u.kindIndex = static_cast<int32_t>(set->floatCount++); generic.push_back(u.binding); break;
            // Leaves the switch and moves to the next binding, so an ignored one gets neither a
            // slot nor a list entry.
            default: continue;
        }
        if (u.kind == kSetPosition || u.kind == kSetRotation || u.kind == kSetScale)
        {
            // A rotation bound by Euler angles in one clip holds four floats like any rotation.
            const uint32_t attribute = u.kind == kSetRotation ? uint32_t(kRotationAttribute) : u.binding.attribute;
            transforms.push_back(TransformBinding{u.binding.path, attribute});
            // Varying bindings come first, so the last assignment leaves the length of the varying
            // prefix. With 3 varying and 2 constant transforms it ends at 3, and constantValues
            // holds the values of the last two in the same order.
            if (u.state == kVarying)
                result->animatedTransformCount = static_cast<int32_t>(transforms.size());
            else
                constantValues.insert(constantValues.end(), u.values, u.values + GetBindingFloatCount(u.binding));
        }
    }

    // 6: every entered clip's tables.
    for (uint32_t j = 0; j < count; ++j)
    {
        AnimationSetClip& entry = set->clips[j];
        if (!entry.clip)
            continue;
        // Each table has one entry per slot of its kind. Eulers and their orders share the
        // rotation numbering, so one kindIndex addresses all three.
        entry.positions = NewTable(set->positionCount, allocator);
        entry.rotations = NewTable(set->rotationCount, allocator);
        entry.eulers = NewTable(set->rotationCount, allocator);
        entry.eulerOrders = NewTable(set->rotationCount, allocator);
        entry.scales = NewTable(set->scaleCount, allocator);
        entry.floats = NewTable(set->floatCount, allocator);
        entry.objects = NewTable(set->objectCount, allocator);
        // A null table is an error only where its count is not zero.
        if ((set->positionCount && !entry.positions) || (set->rotationCount && (!entry.rotations || !entry.eulers || !entry.eulerOrders)) ||
            (set->scaleCount && !entry.scales) || (set->floatCount && !entry.floats) || (set->objectCount && !entry.objects))
            return DestroyAnimationSetBindings(result, allocator), nullptr;
        // Repeats the curve numbering of the first walk: s is the first curve of the current
        // binding.
        int32_t s = 0, valueCount = 0;
        for (const GenericBinding& b : entry.clip->m_ClipBindingConstant.genericBindings)
        {
            const int32_t floats = static_cast<int32_t>(GetBindingFloatCount(b));
            const int32_t index = table.Find(KeyOf(b));
            if (index >= 0)
            {
                const UniqueBinding& u = unique[index];
                const int16_t offset = static_cast<int16_t>(s);
                switch (u.kind)
                {
                    case kSetPosition: entry.positions[u.kindIndex] = offset; break;
                    case kSetScale: entry.scales[u.kindIndex] = offset; break;
                    case kSetFloat: entry.floats[u.kindIndex] = offset; break;
                    case kSetObject: entry.objects[u.kindIndex] = offset; break;
                    case kSetRotation:
                        if (b.attribute == kEulerAttribute)
                        {
                            entry.eulers[u.kindIndex] = offset;
                            // A customType of 10 gives order 0, and 14 gives 4.
                            entry.eulerOrders[u.kindIndex] = static_cast<int16_t>(int32_t(b.customType) - 10);
                        }
                        else
                            entry.rotations[u.kindIndex] = offset;
                        break;
                    default: break;
                }
                // s only grows, so the last varying binding sets the highest end. A varying
                // rotation at curve 5 makes it 9; constant bindings after it do not raise the
                // count.
                if (u.state == kVarying)
                    valueCount = s + floats;
            }
            s += floats;
        }
        const ClipMuscleConstant* muscle = entry.clip->GetRuntimeMuscleClip();
        // Muscle curves must be covered as well. An index of 11 raises the count to at least 12,
        // and an unused entry of -1 yields 0 and changes nothing.
        for (uint32_t k = 0; k < ClipMuscleConstant::kIndexCount; ++k)
            valueCount = std::max(valueCount, muscle->m_IndexArray[k] + 1);
        entry.valueCount = valueCount;
    }

    // 7: the value description and the animator's gravity weight.
    const uint32_t valueTotal = set->floatCount + set->objectCount + static_cast<uint32_t>(transforms.size());
    void* constantMemory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (!constantMemory)
        return DestroyAnimationSetBindings(result, allocator), nullptr;
    // Attached to the set before the entries are allocated, so that the destroy call below
    // releases it if that allocation fails.
    set->values = new (constantMemory) ValueArrayConstant();
    ValueConstant* entries = AllocateArray<ValueConstant>(valueTotal, allocator);
    if (valueTotal && !entries)
        return DestroyAnimationSetBindings(result, allocator), nullptr;
    set->values->m_Count = valueTotal;
    set->values->m_ValueArray.Set(entries);
    // v runs on through all three loops: with 2 floats, 1 object and 3 transforms, the object is
    // entry 2 and the transforms are entries 3 to 5.
    uint32_t v = 0;
    for (uint32_t i = 0; i < generic.size(); ++i, ++v)
    {
        // The last field is the index within the kind, not the position in this array.
        entries[v] = ValueConstant{generic[i].attribute, kSetFloat, i};
        if (generic[i].typeID == kAnimatorClassID && generic[i].attribute == kGravityWeightBinding)
            set->gravityWeightIndex = static_cast<int32_t>(v);
    }
    for (uint32_t i = 0; i < objects.size(); ++i, ++v)
        entries[v] = ValueConstant{objects[i].attribute, kSetObject, i};
    // Walking order again gives the transforms the same sequence as in the transform list. Their
    // ID is the path, so position, rotation and scale of one path differ only by kind.
    for (uint32_t i : order)
    {
        const UniqueBinding& u = unique[i];
        if (u.kind == kSetPosition || u.kind == kSetRotation || u.kind == kSetScale)
            entries[v++] = ValueConstant{u.binding.path, u.kind, static_cast<uint32_t>(u.kindIndex)};
    }

    // 8: the lists into the allocator.
    result->genericBindingCount = generic.size();
    result->objectBindingCount = objects.size();
    result->transformBindingCount = transforms.size();
    result->constantValueCount = constantValues.size();
    result->genericBindings = AllocateArray<GenericBinding>(generic.size(), allocator);
    result->objectBindings = AllocateArray<GenericBinding>(objects.size(), allocator);
    result->transformBindings = AllocateArray<TransformBinding>(transforms.size(), allocator);
    result->constantValues = AllocateArray<float>(constantValues.size(), allocator);
    // As with the tables, a null list is accepted when it is empty, and the copies below then
    // write nothing.
    if ((!generic.empty() && !result->genericBindings) || (!objects.empty() && !result->objectBindings) ||
        (!transforms.empty() && !result->transformBindings) || (!constantValues.empty() && !result->constantValues))
        return DestroyAnimationSetBindings(result, allocator), nullptr;
    std::copy(generic.begin(), generic.end(), result->genericBindings);
    std::copy(objects.begin(), objects.end(), result->objectBindings);
    std::copy(transforms.begin(), transforms.end(), result->transformBindings);
    std::copy(constantValues.begin(), constantValues.end(), result->constantValues);
    return result;
}

// Also takes a partly built record, so creation can call it from its failure exits. It needs the
// allocator that was used for creation. Memory is released without running destructors.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, roduziz::memory::Allocator& allocator)
{
    if (!bindings)
        return;
    allocator.Deallocate(bindings->genericBindings);
    allocator.Deallocate(bindings->objectBindings);
    allocator.Deallocate(bindings->transformBindings);
    allocator.Deallocate(bindings->constantValues);
    if (AnimationSet* set = bindings->animationSet)
    {
        // clipCount is set before the array is allocated, so the array pointer is tested too. The
        // tables go before the array that holds their pointers.
        for (uint32_t j = 0; set->clips && j < set->clipCount; ++j)
        {
            AnimationSetClip& entry = set->clips[j];
            for (int16_t* table : {entry.positions, entry.rotations, entry.eulers, entry.eulerOrders, entry.scales, entry.floats, entry.objects})
                allocator.Deallocate(table);
        }
        allocator.Deallocate(set->clips);
        if (set->values)
        {
            // The entries are reached through the constant, so they have to be released before it.
            allocator.Deallocate(set->values->m_ValueArray.Get());
            allocator.Deallocate(set->values);
        }
        allocator.Deallocate(set);
    }
    allocator.Deallocate(bindings);
}
} // namespace animation
