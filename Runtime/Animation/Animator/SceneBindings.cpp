/*
 * Ties an animator's curves to live scene objects and carries values between those objects and the
 * animator's value arrays. A creation call walks the hierarchy below the root, matches curves and
 * avatar nodes to transforms by path hash, may drop trailing curves that already hold their
 * constant, and reads starting values. The write functions later push evaluated values back
 * through the same records. Both directions rely on one numbering: the n-th position, rotation or
 * scale curve of a set owns the n-th slot of its array. The records register callbacks on their
 * targets, so they have to end in the matching destroy function.
 */
#include "Runtime/Animation/Animator/SceneBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animation/Binding/BindingKeys.h"
#include "Runtime/Animation/Binding/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Controller/AnimationSetBindings.h"
#include "Runtime/Animation/Data/ValueArrayOperations.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Hashing/CRC32.h"
#include "Runtime/Math/Quaternion.h"

namespace animation
{
namespace
{
// Awake mode that tells an object its fields were written by an animation.
constexpr int kAnimatedWriteAwakeMode = 16;
// How far a scene value may stand from a constant curve's value and still count as equal.
constexpr float kTrimTolerance = 1e-5f;

// One entry of a hierarchy walk. A parent is added before its children, so `parent` is smaller
// than the entry's own index and a single forward pass can rely on parents being done.
struct VisitedTransform
{
    uint32_t path;
    Transform* transform;
    // -1 when the path matches none of the IDs given to the walk, or when none were given.
    int32_t node;
    int32_t parent; // index of the parent's entry, -1 for the root
};

// The root, then each child's subtree in child order, with the path hash of
// every transform ("a/b/c" below the root, 0 for the root) and the index of
// its ID among `ids`. An explicit stack: deep hierarchies cannot exhaust the
// thread's stack.
void WalkHierarchy(Transform& root, const uint32_t* ids, uint32_t idCount, std::vector<VisitedTransform>& out)
{
    struct Pending
    {
        Transform* transform;
        // Kept unfinished so that a child continues its parent's hash instead of hashing the whole
        // path again; CRC32::End is applied only to the copy stored as the path.
        uint32_t state; // the running CRC of the path, Begin for the root
        int32_t parent;
    };
    std::vector<Pending> stack{ { &root, CRC32::Begin(), -1 } };
    while (!stack.empty())
    {
        // A copy, because the entry is popped right away and the pushes below may move the stack's
        // storage.
        const Pending p = stack.back();
        stack.pop_back();
        const uint32_t path = CRC32::End(p.state);
        int32_t node = -1;
        // A linear search for each transform, in which the first equal ID wins. With null `ids`
        // the loop never runs and the node stays -1.
        for (uint32_t i = 0; ids != nullptr && i < idCount; ++i)
            if (ids[i] == path)
            {
                node = int32_t(i);
                break;
            }
        const int32_t self = int32_t(out.size());
        out.push_back({ path, p.transform, node, p.parent });
        // Pushed last to first so that the first child is popped next, which gives the output
        // child order: for children a and b, a's whole subtree comes out before b.
        for (int c = p.transform->GetChildrenCount() - 1; c >= 0; --c)
        {
            Transform& child = p.transform->GetChild(c);
            uint32_t state = p.state;
            // Children of the root get no leading slash. Below the root, child "a" hashes as "a"
            // and its child "b" as "a/b", so the root's own name never enters a path.
            if (p.transform != &root)
                state = CRC32::Update(state, "/", 1);
            const char* name = child.GetName();
            state = CRC32::Update(state, name, std::strlen(name));
            stack.push_back({ &child, state, self });
        }
    }
}

// Siblings with the same name share a path hash; the first in walk order is returned. The pointer
// leads into the vector and lasts only while the vector is left unchanged.
const VisitedTransform* FindVisited(const std::vector<VisitedTransform>& visited, uint32_t path)
{
    for (const VisitedTransform& v : visited)
        if (v.path == path)
            return &v;
    return nullptr;
}

// Gives -1 for a missing skeleton or ID array as well as for an unknown ID, so callers can pass
// null and test just the sign.
int32_t FindNodeByID(const Skeleton* skeleton, uint32_t id)
{
    if (skeleton == nullptr || skeleton->m_ID.IsNull())
        return -1;
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (skeleton->m_ID[i] == id)
            return int32_t(i);
    return -1;
}

// Per avatar skeleton node: whether a human bone maps onto it.
std::vector<bool> HumanMappedNodes(const AvatarConstant* avatar, uint32_t nodeCount)
{
    // Sized to `nodeCount` even without a human, so callers may index it with a checked node
    // number in either case.
    std::vector<bool> mapped(nodeCount, false);
    if (avatar == nullptr || !avatar->HasHuman() || avatar->m_Human->m_Skeleton.IsNull() || avatar->m_Human->m_Skeleton->m_Count == 0)
        return mapped;
    for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
    {
        // An entry may be negative when no skeleton node belongs to it; the range test keeps such
        // entries from being used as an index.
        const int32_t node = avatar->m_HumanSkeletonIndexArray[i];
        if (node >= 0 && uint32_t(node) < nodeCount)
            mapped[size_t(node)] = true;
    }
    return mapped;
}

// Zero stands for no avatar and for no skeleton alike. Callers fetch the skeleton only when the
// count is not zero, so the null checks stay in this one place.
uint32_t NodeCount(const AvatarConstant* avatar)
{
    return avatar != nullptr && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton->m_Count : 0;
}

// The kinds of value slot, each counted on its own. kNoOrdinal has to stay last because it is also
// the size of the counter arrays.
enum OrdinalKind
{
    kPositionOrdinal,
    kRotationOrdinal,
    kScaleOrdinal,
    kNoOrdinal
};

// Euler and quaternion curves share the rotation count, since both end up in the quaternion
// values. Curves position, rotation, Euler, position therefore get position 0, rotation 0,
// rotation 1, position 1.
OrdinalKind OrdinalOf(uint32_t attribute)
{
    switch (attribute)
    {
        case kPositionAttribute: return kPositionOrdinal;
        case kRotationAttribute:
        case kEulerAttribute: return kRotationOrdinal;
        case kScaleAttribute: return kScaleOrdinal;
        default: return kNoOrdinal;
    }
}

// The current local value of a transform for a curve kind, as the curve holds it.
uint32_t SceneValue(const Transform& t, uint32_t attribute, float* out)
{
    switch (attribute)
    {
        case kPositionAttribute:
        case kScaleAttribute:
        {
            const Vector3f v = attribute == kPositionAttribute ? t.GetLocalPosition() : t.GetLocalScale();
            out[0] = v.x, out[1] = v.y, out[2] = v.z;
            return 3;
        }
        case kRotationAttribute:
        {
            const Quaternionf q = t.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return 4;
        }
        case kEulerAttribute:
        {
            const Vector3f e = QuaternionToEuler(t.GetLocalRotation(), 4);
            // Radians to degrees, 180 / pi. PoseValue leaves its angles in radians, so the two
            // functions are not interchangeable for Euler curves.
            const float kToDegrees = 57.29577951308232f;
            out[0] = e.x * kToDegrees, out[1] = e.y * kToDegrees, out[2] = e.z * kToDegrees;
            return 3;
        }
        // Nothing is written for other attributes, so the caller's buffer has to be set
        // beforehand; TrimmedCount passes one filled with zeros.
        default: return 1;
    }
}

// The same from an avatar pose's X-form (Euler rotations in radians).
uint32_t PoseValue(const xform& x, uint32_t attribute, float* out)
{
    switch (attribute)
    {
        case kPositionAttribute: out[0] = x.t.x, out[1] = x.t.y, out[2] = x.t.z; return 3;
        case kScaleAttribute: out[0] = x.s.x, out[1] = x.s.y, out[2] = x.s.z; return 3;
        case kRotationAttribute: out[0] = x.q.x, out[1] = x.q.y, out[2] = x.q.z, out[3] = x.q.w; return 4;
        case kEulerAttribute:
        {
            const Vector3f e = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), 4);
            out[0] = e.x, out[1] = e.y, out[2] = e.z;
            return 3;
        }
        default: return 1;
    }
}

// How many transform curves to keep: all before the first trimmable one, and
// up to the last trimmable one whose current value differs from its constant.
// `current` fills a curve's current value and answers false when it has none.
template<class Current>
uint32_t TrimmedCount(const AnimatorCurveSet& curves, bool allowTrimming, Current current)
{
    // Clamped so that a start past the end means no curve can be trimmed.
    const uint32_t first = std::min(curves.firstTrimmableTransform, curves.transformCount);
    if (!allowTrimming || curves.constantValues == nullptr)
        return curves.transformCount;
    uint32_t keep = first;
    // The constants are packed for trimmable curves only: the first float belongs to curve
    // `first`, not to curve 0.
    const float* constant = curves.constantValues;
    for (uint32_t i = first; i < curves.transformCount; ++i)
    {
        const uint32_t attribute = curves.transformBindings[i].attribute;
        const uint32_t components = GetBindingFloatCount(attribute);
        float value[4] = {};
        // A curve without a current value, or with more than four components, does not extend the
        // kept range by itself. It can still be kept because a later curve differs.
        if (components <= 4 && current(i, value))
            for (uint32_t c = 0; c < components; ++c)
                if (std::fabs(value[c] - constant[c]) > kTrimTolerance)
                {
                    // Only a tail can be dropped, as slots are found by counting from the start.
                    // With `first` 2 and five curves, a difference at curve 3 alone gives 4: curve
                    // 2 stays although it is equal, and just curve 4 goes.
                    keep = i + 1;
                    break;
                }
        // Advanced for each curve, compared or not; otherwise later curves would be checked
        // against another curve's constants.
        constant += components;
    }
    return keep;
}

// One block, aligned to 64, carved into the record and its arrays.
class BlockLayout
{
public:
    // Reserves room for `count` objects and returns their offset from the start of the block.
    // Offsets must be taken in the same order and with the same counts that At later uses.
    template<class T>
    size_t Add(size_t count)
    {
        // Rounds up to the type's alignment, which is a power of two: at size 13 with alignment 8,
        // (13 + 7) & ~7 gives 16. Offsets are aligned relative to the block, so the block itself
        // must be aligned at least as strictly.
        m_Size = (m_Size + alignof(T) - 1) & ~(alignof(T) - 1);
        const size_t at = m_Size;
        m_Size += sizeof(T) * count;
        return at;
    }
    size_t Size() const { return m_Size; }

private:
    size_t m_Size = 0;
};

// Turns an offset from BlockLayout into a typed array and constructs its elements in place, so
// records start from their default member values. With a count of 0 it still returns an address,
// but nothing may be read there.
template<class T>
T* At(void* block, size_t offset, size_t count)
{
    T* p = reinterpret_cast<T*>(static_cast<uint8_t*>(block) + offset);
    for (size_t i = 0; i < count; ++i)
        new (p + i) T();
    return p;
}

// Runs when a watched object is about to be destroyed; `userData` is the record that was given to
// Watch. The record has to stay at the same address for as long as it is registered.
void OnValueTargetDestroyed(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    AnimatorValueBindings& b = *static_cast<AnimatorValueBindings*>(userData);
    // The search goes on after a match because one transform usually serves several curves, such
    // as position and rotation. The entry itself stays, so later curves keep their slots.
    for (uint32_t i = 0; i < b.transformCount; ++i)
        if (b.transforms[i].transform == sender)
            b.transforms[i].transform = nullptr;
    for (BoundCurve* curves : { b.floats, b.objects })
        for (uint32_t i = 0, n = curves == b.floats ? b.floatCount : b.objectCount; i < n; ++i)
            if (curves[i].targetObject == sender)
                curves[i] = BoundCurve();
}

// The counterpart for avatar bindings. Entries become null and counts stay the same, so node
// numbers remain valid and the writers skip the gap.
void OnAvatarTransformDestroyed(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    AvatarTransformBindings& b = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t i = 0; i < b.nodeCount; ++i)
        if (b.transforms[i] == sender)
            b.transforms[i] = nullptr;
    for (uint32_t i = 0; i < b.exposedCount; ++i)
        if (b.exposed[i].transform == sender)
            b.exposed[i].transform = nullptr;
}

// The check before adding keeps an object that several curves target from being registered more
// than once for the same record.
void Watch(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object != nullptr && !object->HasEventCallback(callback, userData))
        object->AddEventCallback(callback, userData);
}

void Unwatch(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object != nullptr)
        object->RemoveEventCallback(callback, userData);
}

// Adds or removes the destroy callback for the objects the bindings point to. Run it after
// binding, when the targets are known, and again with false before the record is freed, as the
// callback writes into the record.
void WatchValueTargets(AnimatorValueBindings& b, bool watch)
{
    auto apply = [&](Object* o) { watch ? Watch(o, &OnValueTargetDestroyed, &b) : Unwatch(o, &OnValueTargetDestroyed, &b); };
    for (uint32_t i = 0; i < b.transformCount; ++i)
        apply(b.transforms[i].transform);
    for (uint32_t i = 0; i < b.floatCount; ++i)
        apply(b.floats[i].targetObject);
    for (uint32_t i = 0; i < b.objectCount; ++i)
        apply(b.objects[i].targetObject);
}

Vector3f ToVector(const float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Fills the parts both kinds of value bindings share; `transformOf` gives
// the transform a curve's path leads to (null for none).
template<class TransformOf>
AnimatorValueBindings* MakeValueBindings(const AnimatorCurveSet& curves, Transform& root, const AvatarConstant* avatar, uint32_t keep,
                                         bool allowTrimming, TransformOf transformOf, roduziz::memory::Allocator& allocator)
{
    // The record and its four arrays share one allocation, so freeing the record frees them too.
    // The value array, its constant and the scale flags are separate allocations.
    const uint32_t nodeCount = NodeCount(avatar);
    BlockLayout layout;
    const size_t header = layout.Add<AnimatorValueBindings>(1);
    const size_t transforms = layout.Add<AnimatorTransformBinding>(keep);
    const size_t floats = layout.Add<BoundCurve>(curves.floatCount);
    const size_t objects = layout.Add<BoundCurve>(curves.objectCount);
    const size_t nodes = layout.Add<NodeValueIndex>(nodeCount);
    void* block = allocator.Allocate(layout.Size(), 64);
    if (block == nullptr)
        return nullptr;
    // The header was laid out first, at offset 0, so the record's address is the block's address.
    // Freeing the block through the record depends on that.
    AnimatorValueBindings& b = *At<AnimatorValueBindings>(block, header, 1);
    b.transformCount = keep;
    b.transforms = At<AnimatorTransformBinding>(block, transforms, keep);
    b.floatCount = curves.floatCount;
    b.floats = At<BoundCurve>(block, floats, curves.floatCount);
    b.objectCount = curves.objectCount;
    b.objects = At<BoundCurve>(block, objects, curves.objectCount);
    b.nodeCount = nodeCount;
    b.nodeValues = At<NodeValueIndex>(block, nodes, nodeCount);
    // True only when trimming dropped the whole trimmable tail. With the tail starting at curve 2
    // of 5, keeping 2 sets it, while keeping 4 does not, and neither does a set without trimmable
    // curves.
    b.trimmableCurvesConstant = allowTrimming && curves.constantValues != nullptr &&
        keep == std::min(curves.firstTrimmableTransform, curves.transformCount) && keep < curves.transformCount;

    b.transformChangeMask = 3;
    int32_t ordinal[kNoOrdinal] = {};
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t attribute = curves.transformBindings[i].attribute;
        Transform* t = transformOf(i);
        b.transforms[i] = { attribute, t };
        const OrdinalKind kind = OrdinalOf(attribute);
        // One scale curve with a transform is enough to add bit 8 to the mask, taking it from 3 to
        // 11; a scale curve without a transform does not count.
        if (t != nullptr && kind == kScaleOrdinal)
            b.transformChangeMask = 11;
        // Remembers the root's slots so that WriteRootTransform can reach them without a search.
        // If two kept curves of the same kind lead to the root, the later one is used.
        if (t == &root && kind != kNoOrdinal)
            (kind == kPositionOrdinal ? b.rootPositionIndex : kind == kRotationOrdinal ? b.rootRotationIndex : b.rootScaleIndex) = ordinal[kind];
        // Counted even when the curve has no transform, because its slot in the value array exists
        // all the same.
        if (kind != kNoOrdinal)
            ++ordinal[kind];
    }

    // Ordinals of every curve of the set, by the avatar node its path names.
    const Skeleton* skeleton = nodeCount ? avatar->m_AvatarSkeleton.Get() : nullptr;
    // Counting starts again because the next loop covers the trimmed curves as well. The kept
    // curves are a prefix of the set, so both loops give them the same ordinals.
    std::fill(ordinal, ordinal + kNoOrdinal, 0);
    for (uint32_t i = 0; i < curves.transformCount; ++i)
    {
        const OrdinalKind kind = OrdinalOf(curves.transformBindings[i].attribute);
        if (kind == kNoOrdinal)
            continue;
        // Without a skeleton this is -1 for each curve, so the empty node array is never touched.
        const int32_t node = FindNodeByID(skeleton, curves.transformBindings[i].path);
        if (node >= 0)
        {
            NodeValueIndex& n = b.nodeValues[node];
            (kind == kPositionOrdinal ? n.m_T : kind == kRotationOrdinal ? n.m_Q : n.m_S) = uint32_t(ordinal[kind]);
        }
        ++ordinal[kind];
    }

    // The whole count is passed, not just `keep`, so slots of trimmed curves exist too. If the set
    // has no values or the copy fails, `values` is null, and the functions that read defaults
    // return early.
    if (curves.values != nullptr)
    {
        b.valueConstant = CopyValueArrayConstant(curves.values, curves.values->m_Count, allocator);
        b.values = b.valueConstant ? CreateValueArray(b.valueConstant, allocator) : nullptr;
    }
    return &b;
}

// Binding i fills entry i, which is also its index in the value array. Curves whose path is not
// found in the hierarchy, or all of them when there is no cache, keep their default entry.
void BindCurves(AnimatorValueBindings& b, const AnimatorCurveSet& curves, const std::vector<VisitedTransform>& visited)
{
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    if (cache == nullptr)
        return;
    for (uint32_t i = 0; i < curves.floatCount; ++i)
        if (const VisitedTransform* v = FindVisited(visited, curves.floatBindings[i].path))
            cache->BindFloatCurve(curves.floatBindings[i], *v->transform, b.floats[i]);
    for (uint32_t i = 0; i < curves.objectCount; ++i)
        if (const VisitedTransform* v = FindVisited(visited, curves.objectBindings[i].path))
            cache->BindObjectReferenceCurve(curves.objectBindings[i], *v->transform, b.objects[i]);
}

// Takes starting values from what the bound fields hold now. Unbound curves keep the value the
// array was created with, and the second bound covers a value array shorter than the binding list.
void ReadBoundDefaults(const AnimatorValueBindings& b)
{
    ValueArray* values = b.values;
    if (values == nullptr)
        return;
    for (uint32_t i = 0; i < b.floatCount && i < values->m_FloatCount; ++i)
        if (b.floats[i].bindType != kUnbound)
            values->m_FloatValues[i] = GetBoundFloatValue(b.floats[i]);
    for (uint32_t i = 0; i < b.objectCount && i < values->m_IntCount; ++i)
        if (b.objects[i].bindType != kUnbound)
            values->m_IntValues[i] = GetBoundObjectReference(b.objects[i]);
}

// Each kept transform binding with its value slot: ordinals count per kind,
// bound or not, so that every curve keeps its slot.
template<class Visit>
void ForEachTransformSlot(const AnimatorValueBindings& b, Visit visit)
{
    // Must count exactly as MakeValueBindings does, or values would go to the wrong transforms.
    // Bindings position of a, scale of a, position of b visit position 0, scale 0 and position 1.
    uint32_t ordinal[kNoOrdinal] = {};
    for (uint32_t i = 0; i < b.transformCount; ++i)
    {
        const OrdinalKind kind = OrdinalOf(b.transforms[i].kind);
        if (kind != kNoOrdinal)
            visit(kind, ordinal[kind]++, b.transforms[i].transform);
    }
}

// Reads by slot kind rather than by attribute, so an Euler curve's slot starts with the
// transform's quaternion like any rotation slot.
void ReadSceneDefaults(const AnimatorValueBindings& b)
{
    ValueArray* values = b.values;
    if (values == nullptr)
        return;
    ForEachTransformSlot(b, [&](OrdinalKind kind, uint32_t at, const Transform* t) {
        if (t == nullptr)
            return;
        if (kind == kPositionOrdinal && at < values->m_PositionCount)
        {
            const Vector3f p = t->GetLocalPosition();
            values->m_PositionValues[at] = float3{ p.x, p.y, p.z, 0 };
        }
        else if (kind == kRotationOrdinal && at < values->m_QuaternionCount)
        {
            const Quaternionf q = t->GetLocalRotation();
            values->m_QuaternionValues[at] = float4{ q.x, q.y, q.z, q.w };
        }
        else if (kind == kScaleOrdinal && at < values->m_ScaleCount)
        {
            const Vector3f s = t->GetLocalScale();
            values->m_ScaleValues[at] = float3{ s.x, s.y, s.z, 0 };
        }
    });
    ReadBoundDefaults(b);
}

// Writes each binding and tells every changed target once, when the target
// changes between changed bindings and at the end.
template<class Write>
void WriteCurves(const BoundCurve* curves, uint32_t count, Write write)
{
    // The last changed target that has not been told yet. For changed bindings on A, A, B, A is
    // woken on reaching B, and B after the loop; bindings of one target should therefore stand
    // next to each other.
    Object* pending = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        // An unbound curve is not written, and a write that changed nothing leaves the target
        // alone, so objects holding steady values are not woken.
        if (curves[i].bindType == kUnbound || !write(i))
            continue;
        if (curves[i].targetObject != pending && pending != nullptr)
            pending->Awake(kAnimatedWriteAwakeMode);
        pending = curves[i].targetObject;
    }
    if (pending != nullptr)
        pending->Awake(kAnimatedWriteAwakeMode);
}
} // namespace

// Copies pointers and counts, not the arrays behind them, so the set can be used only while the
// bindings and their animation set are alive.
AnimatorCurveSet MakeAnimatorCurveSet(const AnimationSetBindings& bindings)
{
    AnimatorCurveSet set;
    set.floatBindings = bindings.genericBindings;
    set.floatCount = uint32_t(bindings.genericBindingCount);
    set.objectBindings = bindings.objectBindings;
    set.objectCount = uint32_t(bindings.objectBindingCount);
    set.transformBindings = bindings.transformBindings;
    set.transformCount = uint32_t(bindings.transformBindingCount);
    // Clamped before the cast: -1 would become 4294967295, which would make no curve trimmable,
    // whereas 0 makes all of them so.
    set.firstTrimmableTransform = uint32_t(std::max(bindings.animatedTransformCount, 0));
    set.constantValues = bindings.constantValues;
    set.values = bindings.animationSet ? bindings.animationSet->values : nullptr;
    return set;
}

// Builds avatar data from the scene itself when creating a generic avatar. There is no skeleton to
// match against yet, so the walk gets no IDs and just the paths and parent indices are used.
AvatarConstant* CreateHierarchyAvatarConstant(Transform& root, roduziz::memory::Allocator& allocator)
{
    std::vector<VisitedTransform> visited;
    WalkHierarchy(root, nullptr, 0, visited);
    std::vector<GenericAvatarNode> nodes;
    nodes.reserve(visited.size());
    for (const VisitedTransform& v : visited)
    {
        // The root's own pose stays the identity: the animator moves it through root motion.
        xform local = IdentityXform();
        if (v.parent >= 0)
        {
            const Vector3f p = v.transform->GetLocalPosition(), s = v.transform->GetLocalScale();
            const Quaternionf q = v.transform->GetLocalRotation();
            local = xform{ float4{ p.x, p.y, p.z, 0 }, float4{ q.x, q.y, q.z, q.w }, float4{ s.x, s.y, s.z, 1 } };
        }
        // One node per walked transform in the same order, which is why the walk's parent index
        // can serve directly as the node's parent index.
        nodes.push_back({ v.parent, v.path, local });
    }
    return CreateGenericAvatarConstant(nodes.data(), uint32_t(nodes.size()), allocator);
}

// Returns null only if the record itself cannot be allocated. With an empty skeleton, or if the
// transform array cannot be allocated, the result is a valid record with no nodes.
AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, roduziz::memory::Allocator& allocator)
{
    const uint32_t nodeCount = NodeCount(&avatar);
    const Skeleton* skeleton = nodeCount ? avatar.m_AvatarSkeleton.Get() : nullptr;
    AvatarTransformBindings* b = static_cast<AvatarTransformBindings*>(allocator.Allocate(sizeof(AvatarTransformBindings), 16));
    if (b == nullptr)
        return nullptr;
    new (b) AvatarTransformBindings();
    b->nodeCount = nodeCount;
    b->gameObjectInstanceID = root.GetGameObjectPtr() ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    if (nodeCount == 0)
        return b;
    b->transforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * nodeCount, alignof(Transform*)));
    if (b->transforms == nullptr)
    {
        // The count drops to 0 with the array missing, so the loops in the writers, the callback
        // and the destroy function do not run over a null pointer.
        b->nodeCount = 0;
        return b;
    }
    std::fill(b->transforms, b->transforms + nodeCount, nullptr);

    // Only the human's nodes, and the ancestors of its first, take transforms.
    std::vector<bool> marked(nodeCount, false);
    if (avatar.HasHuman() && avatar.m_HumanSkeletonIndexCount > 0)
    {
        // Climbs from the first human node to the root. If that node is 3, with parents 1 and then
        // 0, nodes 3, 1 and 0 are marked, and the parent index -1 ends the loop.
        for (int32_t n = avatar.m_HumanSkeletonIndexArray[0]; n >= 0 && uint32_t(n) < nodeCount; n = skeleton->m_Node[n].parentIndex)
            marked[size_t(n)] = true;
        const std::vector<bool> mapped = HumanMappedNodes(&avatar, nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i)
            marked[i] = marked[i] || mapped[i];
    }
    std::vector<VisitedTransform> visited;
    WalkHierarchy(root, skeleton->m_ID.Get(), nodeCount, visited);
    // The first transform in walk order takes a node; a later one with the same path is ignored.
    // `boundFlags` is set here, so it stays at its default when no marked node finds a transform.
    for (const VisitedTransform& v : visited)
        if (v.node >= 0 && marked[size_t(v.node)] && b->transforms[v.node] == nullptr)
        {
            b->transforms[v.node] = v.transform;
            b->boundFlags = 3;
        }

    b->pose = SkeletonPose::Create(skeleton, allocator);
    // Puts the scene's current local values into the new pose. Nodes without a transform keep what
    // the pose was created with, and a failed pose allocation is tolerated by skipping the loop.
    for (uint32_t i = 0; b->pose != nullptr && i < nodeCount; ++i)
        if (const Transform* t = b->transforms[i])
        {
            const Vector3f p = t->GetLocalPosition(), s = t->GetLocalScale();
            const Quaternionf q = t->GetLocalRotation();
            b->pose->m_X[i] = xform{ float4{ p.x, p.y, p.z, 0 }, float4{ q.x, q.y, q.z, q.w }, float4{ s.x, s.y, s.z, 1 } };
        }
    for (uint32_t i = 0; i < nodeCount; ++i)
        Watch(b->transforms[i], &OnAvatarTransformDestroyed, b);
    return b;
}

// For animators whose skeleton is not present as transforms: records which direct children of the
// root carry the name of an avatar node. Deeper transforms are left out even if their path
// matches.
AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar, roduziz::memory::Allocator& allocator)
{
    AvatarTransformBindings* b = static_cast<AvatarTransformBindings*>(allocator.Allocate(sizeof(AvatarTransformBindings), 16));
    if (b == nullptr)
        return nullptr;
    new (b) AvatarTransformBindings();
    b->gameObjectInstanceID = root.GetGameObjectPtr() ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    std::vector<VisitedTransform> visited;
    WalkHierarchy(root, avatar.m_SkeletonNameIDArray.Get(), avatar.m_SkeletonNameIDCount, visited);
    // Skinned meshes would move a child to their root bone's node; no
    // skinned mesh renderer exists yet, so each keeps its own.
    std::vector<ExposedTransform> kept;
    for (const VisitedTransform& v : visited)
        if (v.transform->GetParent() == &root && v.node >= 0)
            kept.push_back({ v.transform, v.node, v.node });
    if (!kept.empty())
    {
        b->exposed = static_cast<ExposedTransform*>(allocator.Allocate(sizeof(ExposedTransform) * kept.size(), alignof(ExposedTransform)));
        if (b->exposed != nullptr)
        {
            std::copy(kept.begin(), kept.end(), b->exposed);
            // Set only once the array exists, so a failed allocation leaves a record without
            // exposed transforms rather than a count over a null array.
            b->exposedCount = uint32_t(kept.size());
        }
    }
    for (uint32_t i = 0; i < b->exposedCount; ++i)
        Watch(b->exposed[i].transform, &OnAvatarTransformDestroyed, b);
    return b;
}

// Needs the allocator the record was created with. The callbacks go first, since an object
// destroyed later would otherwise write into freed memory.
void DestroyAvatarTransformBindings(AvatarTransformBindings* b, roduziz::memory::Allocator& allocator)
{
    if (b == nullptr)
        return;
    for (uint32_t i = 0; i < b->nodeCount; ++i)
        Unwatch(b->transforms[i], &OnAvatarTransformDestroyed, b);
    for (uint32_t i = 0; i < b->exposedCount; ++i)
        Unwatch(b->exposed[i].transform, &OnAvatarTransformDestroyed, b);
    if (b->pose != nullptr)
        SkeletonPose::Destroy(b->pose, allocator);
    allocator.Deallocate(b->transforms);
    allocator.Deallocate(b->exposed);
    // The record was built with placement new in raw memory, so its destructor is called by hand
    // before that memory is given back.
    b->~AvatarTransformBindings();
    allocator.Deallocate(b);
}

// Used when the hierarchy has real transforms. The order matters: transforms are found first
// because trimming compares their values, binding comes before watching because it supplies the
// targets, and defaults are read last through the finished bindings.
AnimatorValueBindings* CreateAnimatorValueBindings(const AnimatorCurveSet& curves, Transform& root, const AvatarConstant* avatar,
                                                   bool allowConstantTrimming, roduziz::memory::Allocator& allocator)
{
    const uint32_t nodeCount = NodeCount(avatar);
    const Skeleton* skeleton = nodeCount ? avatar->m_AvatarSkeleton.Get() : nullptr;
    std::vector<VisitedTransform> visited;
    WalkHierarchy(root, skeleton ? skeleton->m_ID.Get() : nullptr, nodeCount, visited);

    // Human bones take their values through the skeleton pose instead.
    const std::vector<bool> mapped = HumanMappedNodes(avatar, nodeCount);
    std::vector<Transform*> found(curves.transformCount, nullptr);
    // A curve on a human-mapped node stays in the set with a null transform: its slot is still
    // counted, but nothing is written through it. The test for a negative node also guards the
    // index into `mapped`.
    for (uint32_t i = 0; i < curves.transformCount; ++i)
        if (const VisitedTransform* v = FindVisited(visited, curves.transformBindings[i].path))
            if (v->node < 0 || !mapped[size_t(v->node)])
                found[i] = v->transform;

    // The comma drops the returned component count: finding a transform is what makes the value
    // count as present.
    const uint32_t keep = TrimmedCount(curves, allowConstantTrimming, [&](uint32_t i, float* value) {
        return found[i] != nullptr && (SceneValue(*found[i], curves.transformBindings[i].attribute, value), true);
    });
    AnimatorValueBindings* b =
        MakeValueBindings(curves, root, avatar, keep, allowConstantTrimming, [&](uint32_t i) { return found[i]; }, allocator);
    if (b == nullptr)
        return nullptr;
    BindCurves(*b, curves, visited);
    WatchValueTargets(*b, true);
    ReadSceneDefaults(*b);
    return b;
}

// Used when the skeleton has no transforms. Current values for trimming and for the defaults come
// from the avatar's default pose instead of the scene; float and object curves still bind to
// objects found in the walk.
AnimatorValueBindings* CreateOptimizedValueBindings(const AnimatorCurveSet& curves, Transform& root, const AvatarConstant& avatar,
                                                    const AvatarTransformBindings& exposed, bool allowConstantTrimming,
                                                    roduziz::memory::Allocator& allocator)
{
    const uint32_t nodeCount = NodeCount(&avatar);
    const Skeleton* skeleton = nodeCount ? avatar.m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    std::vector<VisitedTransform> visited;
    WalkHierarchy(root, avatar.m_SkeletonNameIDArray.Get(), avatar.m_SkeletonNameIDCount, visited);

    const uint32_t keep = TrimmedCount(curves, allowConstantTrimming, [&](uint32_t i, float* value) {
        const int32_t node = FindNodeByID(skeleton, curves.transformBindings[i].path);
        if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count)
            return false;
        PoseValue(pose->m_X[node], curves.transformBindings[i].attribute, value);
        return true;
    });
    // No curve gets a transform, so WriteTransformBindings has nothing to write for this record
    // and no root slot is set. Skeleton values are reached through the node slots instead.
    AnimatorValueBindings* b = MakeValueBindings(curves, root, &avatar, keep, allowConstantTrimming, [](uint32_t) { return nullptr; }, allocator);
    if (b == nullptr)
        return nullptr;

    // A node with a scale curve flags itself and its descendants, but not
    // nodes a human bone maps.
    const std::vector<bool> mapped = HumanMappedNodes(&avatar, nodeCount);
    std::vector<bool> scaled(nodeCount, false);
    for (uint32_t i = 0; i < keep; ++i)
        if (curves.transformBindings[i].attribute == kScaleAttribute)
        {
            const int32_t node = FindNodeByID(skeleton, curves.transformBindings[i].path);
            if (node >= 0)
                scaled[size_t(node)] = true;
        }
    // A single pass carries the flag down when parents come before their children: a scale curve
    // on node 1 marks its child 2, then 2's child 3. A mapped node does not take the flag from its
    // parent, so it does not pass that flag further down.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const int32_t parent = skeleton->m_Node[i].parentIndex;
        if (!mapped[i] && parent >= 0 && scaled[size_t(parent)])
            scaled[i] = true;
    }
    if (exposed.exposedCount > 0)
    {
        // One byte per exposed transform, in the order of the `exposed` record, so the flags only
        // make sense together with that record.
        b->scaleNodeFlags = static_cast<uint8_t*>(allocator.Allocate(exposed.exposedCount, 1));
        if (b->scaleNodeFlags != nullptr)
        {
            b->exposedCount = exposed.exposedCount;
            for (uint32_t i = 0; i < exposed.exposedCount; ++i)
            {
                const int32_t node = exposed.exposed[i].nodeIndex;
                b->scaleNodeFlags[i] = node >= 0 && uint32_t(node) < nodeCount && scaled[size_t(node)] ? 1 : 0;
            }
        }
    }

    BindCurves(*b, curves, visited);
    WatchValueTargets(*b, true);
    // Node slots were assigned for the whole curve set, so curves dropped by trimming are covered
    // too. The smaller of the two counts keeps the read within the pose.
    if (b->values != nullptr && pose != nullptr)
        SkeletonPoseToValues(std::min(nodeCount, pose->m_Count), *pose, b->nodeValues, *b->values);
    ReadBoundDefaults(*b);
    return b;
}

// Callbacks are removed first, while the target pointers can still be read. The last call frees
// the record together with the arrays carved from its block.
void DestroyAnimatorValueBindings(AnimatorValueBindings* b, roduziz::memory::Allocator& allocator)
{
    if (b == nullptr)
        return;
    WatchValueTargets(*b, false);
    DestroyValueArray(b->values, allocator);
    DestroyValueArrayConstant(b->valueConstant, allocator);
    allocator.Deallocate(b->scaleNodeFlags);
    allocator.Deallocate(b);
}

void WriteFloatBindings(const AnimatorValueBindings& b, const ValueArray& values)
{
    const uint32_t count = std::min(b.floatCount, values.m_FloatCount);
    const float* source = values.m_FloatValues.Get();
    WriteCurves(b.floats, count, [&](uint32_t i) {
        // Plain float fields are most of what animators write: stored here
        // without the call through the kinds.
        if (b.floats[i].bindType == kBindFloat)
        {
            // The old value is compared before it is overwritten; the result tells WriteCurves
            // whether the target needs waking.
            float& stored = *static_cast<float*>(b.floats[i].address);
            const bool changed = stored != source[i];
            stored = source[i];
            return changed;
        }
        return SetBoundFloatValue(b.floats[i], source[i]);
    });
}

// Object references travel in the integer values, index for index with the object curves, and the
// smaller count bounds the loop.
void WriteObjectReferenceBindings(const AnimatorValueBindings& b, const ValueArray& values)
{
    const uint32_t count = std::min(b.objectCount, values.m_IntCount);
    WriteCurves(b.objects, count, [&](uint32_t i) { return SetBoundObjectReference(b.objects[i], values.m_IntValues[i]); });
}

// `skipped` lets a caller leave out one transform, such as a root written by WriteRootTransform.
// It is passed over after its slot was counted, so the others still read their own values. Unlike
// WriteRootTransform, this does not call NotifyTransformChanges.
void WriteTransformBindings(const AnimatorValueBindings& b, const ValueArray& values, const Transform* skipped)
{
    ForEachTransformSlot(b, [&](OrdinalKind kind, uint32_t at, Transform* t) {
        if (t == nullptr || t == skipped)
            return;
        // The index has meaning only within this hierarchy, so both are fetched together for each
        // write instead of being kept in the binding.
        TransformHierarchy& h = *t->EnsureTransformHierarchy();
        const int index = t->GetHierarchyIndex();
        if (kind == kPositionOrdinal && at < values.m_PositionCount)
            TransformHierarchy::WriteLocalPosition(h, index, ToVector(values.m_PositionValues[at]));
        else if (kind == kRotationOrdinal && at < values.m_QuaternionCount)
            TransformHierarchy::WriteLocalRotation(h, index, ToQuaternion(values.m_QuaternionValues[at]));
        else if (kind == kScaleOrdinal && at < values.m_ScaleCount)
            TransformHierarchy::WriteLocalScale(h, index, ToVector(values.m_ScaleValues[at]));
    });
}

// Writes the root from its remembered slots; a negative index means the root has no such curve.
// The skip flag covers position and rotation only, so an animated scale is still written.
void WriteRootTransform(const AnimatorValueBindings& b, const ValueArray& values, Transform& root, bool skipPositionAndRotation, bool physicsMarker)
{
    TransformHierarchy& h = *root.EnsureTransformHierarchy();
    const int index = root.GetHierarchyIndex();
    if (!skipPositionAndRotation && b.rootPositionIndex >= 0 && uint32_t(b.rootPositionIndex) < values.m_PositionCount)
        TransformHierarchy::WriteLocalPosition(h, index, ToVector(values.m_PositionValues[b.rootPositionIndex]));
    if (!skipPositionAndRotation && b.rootRotationIndex >= 0 && uint32_t(b.rootRotationIndex) < values.m_QuaternionCount)
        TransformHierarchy::WriteLocalRotation(h, index, ToQuaternion(values.m_QuaternionValues[b.rootRotationIndex]));
    if (b.rootScaleIndex >= 0 && uint32_t(b.rootScaleIndex) < values.m_ScaleCount)
        TransformHierarchy::WriteLocalScale(h, index, ToVector(values.m_ScaleValues[b.rootScaleIndex]));
    // Runs even when nothing was written above. It comes last so that the writes made before it
    // are already in the hierarchy.
    NotifyTransformChanges(root, physicsMarker);
}

// Uses the same skip rule as WriteRootTransform, so pass both the same flag: with it set, only a
// scale curve counts.
bool HasRootTransformCurves(const AnimatorValueBindings& b, bool skipPositionAndRotation)
{
    if (skipPositionAndRotation)
        return b.rootScaleIndex != -1;
    return b.rootPositionIndex != -1 || b.rootRotationIndex != -1 || b.rootScaleIndex != -1;
}

// Writes position and rotation but not the pose's scale. Nodes below `firstNode` are left alone,
// and a `firstNode` at or past the smaller count writes nothing. It does not call
// NotifyTransformChanges either.
void WriteSkeletonPoseToTransforms(const AvatarTransformBindings& b, const SkeletonPose& pose, uint32_t firstNode)
{
    const uint32_t count = std::min(b.nodeCount, pose.m_Count);
    for (uint32_t i = firstNode; i < count; ++i)
        if (Transform* t = b.transforms[i])
        {
            TransformHierarchy& h = *t->EnsureTransformHierarchy();
            TransformHierarchy::WriteLocalPosition(h, t->GetHierarchyIndex(), Vector3f(pose.m_X[i].t.x, pose.m_X[i].t.y, pose.m_X[i].t.z));
            TransformHierarchy::WriteLocalRotation(h, t->GetHierarchyIndex(), ToQuaternion(pose.m_X[i].q));
        }
}

// The marker adds the changed-by-animation bit to the flush; without it the flush runs with no
// bits set.
void NotifyTransformChanges(Transform& root, bool physicsMarker)
{
    root.FlushPendingTransformChanged(physicsMarker ? uint32_t(kChangedByAnimation) : 0u);
}
} // namespace animation
