/*
 * Stores a tree of transforms in one memory block of parallel arrays, where an entry's index
 * addresses its local values, parent, subtree size and change bits. Next and previous links chain
 * the used entries depth-first from the root at entry 0, and a second chain holds the free
 * entries. World-space reads walk the parent indices up to the root, while writes set local values
 * and mark interested systems over the subtree. Structural edits copy, splice or free runs of
 * entries, then rebind the Transform objects. The two dispatchers at the end queue changed trees
 * for polling systems and call back systems that follow structural changes.
 */
#include "Runtime/BaseClasses/TransformHierarchy.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Tolerance for classifying scales: components of 1.00005 still count as 1, and components that
// differ by less than this count as equal.
constexpr float kTypeEpsilon = 0.0001f;

// Rounds v up to a multiple of a, which must be a power of two for the mask to work: 13 aligned to
// 8 gives 20 & ~7 = 16.
size_t AlignUp(size_t v, size_t a)
{
    return (v + a - 1) & ~(a - 1);
}

Vector3f Pos(const TransformHierarchy& h, int i)
{
    const float* p = h.m_LocalTransforms[i].position;
    return Vector3f(p[0], p[1], p[2]);
}

Vector3f Scl(const TransformHierarchy& h, int i)
{
    const float* s = h.m_LocalTransforms[i].scale;
    return Vector3f(s[0], s[1], s[2]);
}

// The conjugate equals the inverse only for unit quaternions, so its callers rely on stored
// rotations having gone through Normalized.
Quaternionf Conj(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

// Treats the vector as a quaternion with w = 0 and forms q * v * conj(q). This keeps the vector's
// length only when q has unit length.
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conj(q);
    return Vector3f(r.x, r.y, r.z);
}

// Zero counts as positive, so a flattened axis is not treated as mirrored.
float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

// A rotation seen through a parent's mirrored axes.
Quaternionf Adjust(const Quaternionf& q, const Vector3f& s)
{
    // Mirroring one axis reverses the rotation about the other two. With s = (-1, 1, 1) the
    // factors are 1, -1, -1, so y and z flip and x stays. With two mirrored axes, as in (-1, -1,
    // 1), x and y flip.
    return Quaternionf(q.x * Sign(s.y * s.z), q.y * Sign(s.x * s.z), q.z * Sign(s.x * s.y), q.w);
}

Quaternionf Normalized(const Quaternionf& q)
{
    const float s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated comparison also rejects NaN. A zero, tiny or non-finite quaternion becomes the
    // identity, so the stored rotation can be inverted by its conjugate.
    if (!(s > 1e-30f) || !std::isfinite(s))
        return Quaternionf(0, 0, 0, 1);
    const float r = 1.0f / std::sqrt(s);
    return Quaternionf(q.x * r, q.y * r, q.z * r, q.w * r);
}

// A scale too close to zero cannot be undone, so the axis is passed through with factor 1 instead
// of producing infinities. A scale of 4 gives 0.25, a scale of 0 gives 1.
float SafeInverse(float s)
{
    return std::fabs(s) < 1e-9f ? 1.0f : 1.0f / s;
}

Matrix3x3f RotationScale(const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(0, 0, 0), q, s);
    return Matrix3x3f(m);
}

// Inverts translate * rotate * scale as inverse scale * inverse rotation * inverse translation.
// Position (10, 0, 0) with scale 2 and no rotation gives a factor of 0.5 and a translation of -5,
// so x = 14 maps to 2.
Matrix4x4f InverseLocal(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix4x4f m;
    QuaternionToMatrix(Conj(rotation), m);
    for (int r = 0; r < 3; ++r)
    {
        // The inverse scale is applied after the inverse rotation, so it multiplies whole rows and
        // not columns.
        const float s = SafeInverse(scale[r]);
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) *= s;
    }
    // The translation must be computed after the rows are scaled, because the negated position
    // passes through the finished inverse rotation and scale.
    const Vector3f t = m.MultiplyVector3(-position);
    m.Get(0, 3) = t.x;
    m.Get(1, 3) = t.y;
    m.Get(2, 3) = t.z;
    return m;
}

// Converts a world position and rotation into the space of entry `parent`.
void WorldToParentSpace(const TransformHierarchy& h, int parent, Vector3f& p, Quaternionf& q)
{
    dynamic_array<int> chain(kMemTempAlloc);
    chain.push_back(parent);
    for (int a = h.m_ParentIndices[parent]; a >= 0; a = h.m_ParentIndices[a])
        chain.push_back(a);
    // The chain was collected from the parent up to the root, but the spaces must be undone from
    // the root down, hence the backward walk.
    for (size_t k = chain.size(); k-- > 0;)
    {
        const int a = chain[k];
        const Quaternionf inv = Conj(h.m_LocalTransforms[a].rotation);
        const Vector3f s = Scl(h, a);
        const Vector3f local = Rotate(inv, p - Pos(h, a));
        // Undoes one level: subtract its position, rotate back, divide by its scale. Below a
        // parent at x = 10 with scale 2, a world x of 14 becomes (14 - 10) / 2 = 2.
        p = Vector3f(local.x * SafeInverse(s.x), local.y * SafeInverse(s.y), local.z * SafeInverse(s.z));
        q = Adjust(inv * q, s);
    }
}

// An exact comparison without tolerance: the smallest difference counts as a change, and a NaN
// component never compares equal, so it counts as a change each time.
bool SameXYZ(const float* a, const Vector3f& b)
{
    return a[0] == b.x && a[1] == b.y && a[2] == b.z;
}

bool SameQuat(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

void StoreXYZ(float* dst, const Vector3f& v)
{
    dst[0] = v.x;
    dst[1] = v.y;
    dst[2] = v.z;
    // The fourth float is padding in the stored layout and is kept at zero.
    dst[3] = 0.0f;
}

// Entries of a subtree in depth-first order.
template <class F> void ForSubtree(const TransformHierarchy& h, int i, F&& f)
{
    // Depth-first links make a subtree one unbroken run whose length is the deep child count, the
    // entry itself included. The count is read once at the start, but the next link is read after
    // f returns, so f must leave the links of the current entry intact.
    int e = i;
    for (uint32_t n = h.m_DeepChildCount[i]; n > 0; --n, e = h.m_NextIndices[e])
        f(e);
}

// Copies what belongs to the entry itself. Parent indices and links are left to the caller, since
// they depend on where the entry lands. The deep child count stays valid because callers copy
// whole subtrees or recompute it.
void CopyEntry(const TransformHierarchy& src, int s, TransformHierarchy& dst, int d, TransformHierarchy::CopyMode mode, uint32_t resetMask)
{
    dst.m_LocalTransforms[d] = src.m_LocalTransforms[s];
    dst.m_TransformTypes[d] = src.m_TransformTypes[s];
    dst.m_DeepChildCount[d] = src.m_DeepChildCount[s];
    dst.m_Transforms[d] = src.m_Transforms[s];
    dst.SetReceiver(d, src.HasReceiver(s));
    dst.m_PendingChangeFlags[d] = 0;
    if (mode == TransformHierarchy::kKeepState)
    {
        dst.m_ChangedSystems[d] = src.m_ChangedSystems[s];
        dst.m_InterestedSystems[d] = src.m_InterestedSystems[s];
        dst.m_HierarchySystemInterest[d] = src.m_HierarchySystemInterest[s];
        // The new tree's summary has to include the carried bits, or the dispatcher would skip
        // entries that still have changes to report.
        dst.m_CombinedChangedSystems |= src.m_ChangedSystems[s];
    }
    else
    {
        // A reset entry starts out interested in, and changed for, exactly the systems in the
        // mask, and structural interest is dropped.
        dst.m_ChangedSystems[d] = dst.m_InterestedSystems[d] = resetMask;
        dst.m_HierarchySystemInterest[d] = 0;
    }
}
} // namespace

// One bit per entry, packed 32 to a word: entry 37 is bit 5 of word 1.
void TransformHierarchy::SetReceiver(int i, bool on)
{
    uint32_t& word = m_HasTransformChangedReceiver[i >> 5];
    const uint32_t bit = 1u << (i & 31);
    word = on ? word | bit : word & ~bit;
}

// Allocates the header and its arrays as one block, so a single free releases everything. All
// entries start on the free list, linked in index order; callers that fill entries from 0 upward
// rely on that order.
TransformHierarchy* TransformHierarchy::Create(uint32_t capacity)
{
    if (capacity < 1)
        capacity = 1;
    const size_t n = capacity;
    size_t offsets[13];
    size_t size = AlignUp(sizeof(TransformHierarchy), 16);
    const size_t widths[13] = {sizeof(TransformTRS), 4, 4, 4, sizeof(Transform*), 1, 4, 4, 4, 4, 4, 4, 0};
    for (int k = 0; k < 12; ++k)
    {
        // The receiver array holds bits, so its size is in words, rounded up: 33 entries need 2
        // words.
        const size_t count = k == 3 ? (n + 31) / 32 : n;
        // The position, rotation and scale records start on a 16-byte boundary, the other arrays
        // on 8 bytes, which also suits the array of pointers.
        size = AlignUp(size, k == 0 ? 16 : 8);
        offsets[k] = size;
        size += widths[k] * count;
    }
    char* block = static_cast<char*>(AllocateMemory(size, 16, kMemDefault));
    std::memset(block, 0, size);
    TransformHierarchy* h = reinterpret_cast<TransformHierarchy*>(block);
    h->m_Capacity = capacity;
    h->m_FirstFreeIndex = 0;
    h->m_LocalTransforms = reinterpret_cast<TransformTRS*>(block + offsets[0]);
    h->m_ParentIndices = reinterpret_cast<int32_t*>(block + offsets[1]);
    h->m_DeepChildCount = reinterpret_cast<uint32_t*>(block + offsets[2]);
    h->m_HasTransformChangedReceiver = reinterpret_cast<uint32_t*>(block + offsets[3]);
    h->m_Transforms = reinterpret_cast<Transform**>(block + offsets[4]);
    h->m_PendingChangeFlags = reinterpret_cast<uint8_t*>(block + offsets[5]);
    h->m_TransformTypes = reinterpret_cast<uint32_t*>(block + offsets[6]);
    h->m_ChangedSystems = reinterpret_cast<uint32_t*>(block + offsets[7]);
    h->m_InterestedSystems = reinterpret_cast<uint32_t*>(block + offsets[8]);
    h->m_HierarchySystemInterest = reinterpret_cast<uint32_t*>(block + offsets[9]);
    h->m_NextIndices = reinterpret_cast<int32_t*>(block + offsets[10]);
    h->m_PrevIndices = reinterpret_cast<int32_t*>(block + offsets[11]);
    for (uint32_t i = 0; i < capacity; ++i)
    {
        // Chains 0, 1, 2 and so on up to the last entry; -1 ends a chain in both directions.
        h->m_NextIndices[i] = i + 1 < capacity ? int32_t(i + 1) : -1;
        h->m_PrevIndices[i] = int32_t(i) - 1;
        h->m_ParentIndices[i] = -1;
    }
    h->m_DispatchIndex = -1;
    h->m_CombinedChangedSystems = 0;
    // Each tree keeps its own copy of the interest masks, so that writes can pick the systems to
    // mark without asking the dispatcher.
    TransformChangeDispatch::Get().CopyInterestMasks(*h);
    return h;
}

void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // The queue holds raw pointers, so the tree must leave it before its memory is freed.
    TransformChangeDispatch::Get().RemoveFromQueue(*hierarchy);
    FreeMemory(hierarchy, kMemDefault);
}

// Gives the whole tree above and below the transform fresh storage, whichever member was passed
// in. Transforms already stored in the root's former hierarchy keep their values and change state;
// the others start from their serialized values.
TransformHierarchy* TransformHierarchy::CreateForRoot(Transform& transform)
{
    Transform& root = transform.GetRoot();
    // Depth-first, children in children-list order, without recursion. Most
    // trees are small (a lone root above all): both lists start on the stack.
    const size_t kInline = 32;
    Transform* orderStorage[kInline];
    Transform* stackStorage[kInline];
    dynamic_array<Transform*> order(orderStorage, kInline, kMemTempAlloc);
    dynamic_array<Transform*> stack(stackStorage, kInline, kMemTempAlloc);
    order.clear();
    stack.clear();
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        order.push_back(t);
        const dynamic_array<Transform*>& children = t->GetChildren();
        // Children are pushed last to first so that the first child is popped next, which yields
        // depth-first order in child-list order.
        for (size_t c = children.size(); c-- > 0;)
            stack.push_back(children[c]);
    }
    const uint32_t count = uint32_t(order.size());
    TransformHierarchy* old = root.GetHierarchy();
    TransformHierarchy* h = Create(count);
    h->m_FirstFreeIndex = count < h->m_Capacity ? int32_t(count) : -1;
    if (count < h->m_Capacity)
        h->m_PrevIndices[count] = -1;
    // The entries already follow each other in index order, so the used chain only has to be cut
    // off from what follows.
    h->m_NextIndices[count - 1] = -1;
    const uint32_t transformBit = TransformChangeDispatch::Get().GetTransformSystemMask();
    for (uint32_t e = 0; e < count; ++e)
    {
        Transform* t = order[e];
        TransformHierarchy* own = t->GetHierarchy();
        // The former index has to be read before binding, which overwrites it; it is needed below
        // to copy from the former storage.
        const int ownIndex = t->GetHierarchyIndex();
        t->BindHierarchy(h, int(e));
        h->m_Transforms[e] = t;
        h->m_PendingChangeFlags[e] = 0;
        if (old != nullptr && own == old)
        {
            CopyEntry(*old, ownIndex, *h, int(e), kKeepState, 0);
        }
        else
        {
            StoreXYZ(h->m_LocalTransforms[e].position, t->GetSerializedPosition());
            h->m_LocalTransforms[e].rotation = Normalized(t->GetSerializedRotation());
            StoreXYZ(h->m_LocalTransforms[e].scale, t->GetSerializedScale());
            h->m_TransformTypes[e] = LocalTransformType(t->GetSerializedScale());
            h->SetReceiver(int(e), t->GetSupportedMessages() != 0);
            // A new entry counts as already changed, but only for the transform system itself;
            // other systems opt in per entry through SetSystemInterested.
            h->m_ChangedSystems[e] = h->m_InterestedSystems[e] = transformBit;
            h->m_HierarchySystemInterest[e] = 0;
        }
    }
    // Parent indices and deep child counts (children come after parents).
    for (uint32_t e = 0; e < count; ++e)
    {
        Transform* parent = order[e]->GetParent();
        h->m_ParentIndices[e] = e == 0 || parent == nullptr ? -1 : parent->GetHierarchyIndex();
        h->m_DeepChildCount[e] = 1;
    }
    // Walking backwards, an entry's count is complete before it is added to its parent's. A root
    // with one child that has one child of its own ends with counts 3, 2, 1. Entry 0 has no parent
    // and is left out.
    for (uint32_t e = count; e-- > 1;)
        h->m_DeepChildCount[h->m_ParentIndices[e]] += h->m_DeepChildCount[e];
    // Must wait until the loop above has copied the values and state out of the former storage.
    Destroy(old);
    TransformHierarchyChangeDispatch::Get().DispatchSubtree(*h, 0, kHierarchyEntriesRenumbered);
    return h;
}

// The reverse of CreateForRoot: writes the stored values back to the serialized fields and unbinds
// each transform, then frees the storage. It starts at entry 0, so the whole tree is affected even
// when a leaf is passed.
void TransformHierarchy::Dissolve(Transform& transform)
{
    TransformHierarchy* h = transform.GetHierarchy();
    if (h == nullptr)
        return;
    ForSubtree(*h, 0, [&](int e) {
        Transform* t = h->m_Transforms[e];
        t->SetSerializedValues(Pos(*h, e), h->m_LocalTransforms[e].rotation, Scl(*h, e));
        t->BindHierarchy(nullptr, -1);
    });
    Destroy(h);
}

// The local writers share one pattern: compare, store, and on a change mark the subtree for
// interested systems and note a pending flag on this entry alone. Descendants get their flags when
// the change is announced.
bool TransformHierarchy::WriteLocalPosition(TransformHierarchy& h, int i, const Vector3f& position)
{
    float* p = h.m_LocalTransforms[i].position;
    const bool changed = !SameXYZ(p, position);
    StoreXYZ(p, position);
    if (changed)
    {
        MarkSubtree(h, i, h.m_PositionInterest);
        h.m_PendingChangeFlags[i] |= kPositionChanged;
    }
    return changed;
}

bool TransformHierarchy::WriteLocalRotation(TransformHierarchy& h, int i, const Quaternionf& rotation)
{
    // Normalizing comes before the comparison, so setting a scaled multiple of a stored rotation
    // is judged by the value that would be stored.
    const Quaternionf q = Normalized(rotation);
    const bool changed = !SameQuat(h.m_LocalTransforms[i].rotation, q);
    h.m_LocalTransforms[i].rotation = q;
    if (changed)
    {
        // Rotating an entry also moves its descendants in world space, so systems that follow
        // positions are marked as well.
        MarkSubtree(h, i, h.m_PositionInterest | h.m_RotationInterest);
        h.m_PendingChangeFlags[i] |= kRotationChanged;
    }
    return changed;
}

bool TransformHierarchy::WriteLocalScale(TransformHierarchy& h, int i, const Vector3f& scale)
{
    float* s = h.m_LocalTransforms[i].scale;
    const bool changed = !SameXYZ(s, scale);
    StoreXYZ(s, scale);
    if (changed)
    {
        // Reads the scale back from storage, so it must follow the store.
        UpdateLocalTransformType(h, i);
        MarkSubtree(h, i, h.m_PositionInterest | h.m_RotationInterest | h.m_ScaleInterest);
        h.m_PendingChangeFlags[i] |= kScaleChanged;
    }
    return changed;
}

// The world pose is converted to the parent's space and stored as local values. Unlike the local
// writers this sets no pending flags; the changes are reported in the return value.
uint32_t TransformHierarchy::WriteWorldPositionAndRotation(TransformHierarchy& h, int i, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f p = position;
    Quaternionf q = rotation;
    if (i != 0 && h.m_ParentIndices[i] >= 0)
        WorldToParentSpace(h, h.m_ParentIndices[i], p, q);
    q = Normalized(q);
    TransformTRS& trs = h.m_LocalTransforms[i];
    uint32_t changed = 0;
    if (!SameXYZ(trs.position, p))
        changed |= kPositionChanged;
    if (!SameQuat(trs.rotation, q))
        changed |= kRotationChanged;
    StoreXYZ(trs.position, p);
    trs.rotation = q;
    // Position interest is marked for either kind of change, rotation interest only when the
    // rotation differs.
    if (changed)
        MarkSubtree(h, i, h.m_PositionInterest | ((changed & kRotationChanged) ? h.m_RotationInterest : 0));
    return changed;
}

bool TransformHierarchy::WriteWorldPosition(TransformHierarchy& h, int i, const Vector3f& position)
{
    Vector3f p = position;
    Quaternionf q;
    if (i != 0 && h.m_ParentIndices[i] >= 0)
        WorldToParentSpace(h, h.m_ParentIndices[i], p, q);
    float* stored = h.m_LocalTransforms[i].position;
    if (SameXYZ(stored, p))
        return false;
    StoreXYZ(stored, p);
    MarkSubtree(h, i, h.m_PositionInterest);
    return true;
}

// Only the rotation result is used; the zero position merely satisfies the shared conversion.
bool TransformHierarchy::WriteWorldRotation(TransformHierarchy& h, int i, const Quaternionf& rotation)
{
    Vector3f p(0, 0, 0);
    Quaternionf q = rotation;
    if (i != 0 && h.m_ParentIndices[i] >= 0)
        WorldToParentSpace(h, h.m_ParentIndices[i], p, q);
    q = Normalized(q);
    if (SameQuat(h.m_LocalTransforms[i].rotation, q))
        return false;
    h.m_LocalTransforms[i].rotation = q;
    MarkSubtree(h, i, h.m_PositionInterest | h.m_RotationInterest);
    return true;
}

uint32_t TransformHierarchy::SetWorldPose(TransformHierarchy& h, int i, const Vector3f& position, const Quaternionf& rotation,
                                          const Matrix3x3f& rotationAndScale)
{
    // The pose goes first because the scale below is measured against the local rotation this call
    // has just stored.
    uint32_t changed = WriteWorldPositionAndRotation(h, i, position, rotation);
    Matrix3x3f local = rotationAndScale;
    const int parent = i != 0 ? h.m_ParentIndices[i] : -1;
    if (parent >= 0)
    {
        Matrix3x3f toParent = GetWorldRotationAndScale(h, parent);
        // A parent flattened to nothing has no space to keep a scale in.
        if (!toParent.Invert())
            return changed;
        // Inverse parent times target gives the local rotation and scale. Below a parent of scale
        // 2, a world scale of 4 becomes a local 2.
        toParent *= rotationAndScale;
        local = toParent;
    }
    Matrix3x3f unrotate = RotationScale(Conj(h.m_LocalTransforms[i].rotation), Vector3f(1, 1, 1));
    unrotate *= local;
    // With the local rotation removed, the diagonal holds the scale. Skew shows up off the
    // diagonal, where a per-axis scale cannot keep it, and is dropped.
    if (WriteLocalScale(h, i, Vector3f(unrotate.Get(0, 0), unrotate.Get(1, 1), unrotate.Get(2, 2))))
        changed |= kScaleChanged;
    return changed;
}

uint32_t TransformHierarchy::LocalTransformType(const Vector3f& s)
{
    // The product is negative for one or three mirrored axes, which turn the space inside out; two
    // mirrored axes amount to a rotation.
    const bool oddNegative = s.x * s.y * s.z < 0.0f;
    const bool nonUniform = std::fabs(s.x - s.y) > kTypeEpsilon || std::fabs(s.y - s.z) > kTypeEpsilon || std::fabs(s.z - s.x) > kTypeEpsilon;
    if (!oddNegative && !nonUniform)
    {
        const bool scaled = std::fabs(s.x - 1) > kTypeEpsilon && std::fabs(s.y - 1) > kTypeEpsilon && std::fabs(s.z - 1) > kTypeEpsilon;
        return scaled ? uint32_t(kUniformScaleType) : 0u;
    }
    // A mirrored scale is classed as non-uniform even when its components are equal: (-1, -1, -1)
    // gets both bits. (2, 2, 2) is uniform, and (1, 1, 1) has no bits at all.
    return oddNegative ? kNonUniformScaleType | kOddNegativeScaleType : kNonUniformScaleType;
}

void TransformHierarchy::UpdateLocalTransformType(TransformHierarchy& h, int i)
{
    h.m_TransformTypes[i] = LocalTransformType(Scl(h, i));
}

uint32_t TransformHierarchy::ComputeTransformType(const TransformHierarchy& h, int i)
{
    uint32_t t = h.m_TransformTypes[i];
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
    {
        const uint32_t b = h.m_TransformTypes[a];
        // Scale kinds accumulate up the chain, but mirroring combines by exclusive or: two
        // mirrored levels cancel out, three leave the result mirrored.
        t = ((t | b) & ~kOddNegativeScaleType) | ((t ^ b) & kOddNegativeScaleType);
    }
    // One non-uniform level spoils uniformity for the whole chain, so the two bits never appear
    // together in the result.
    if (t & kNonUniformScaleType)
        t &= ~kUniformScaleType;
    return t;
}

// Only systems that asked about an entry get its bit. The bits set are also gathered in the tree's
// summary, which lets the dispatcher pass over unchanged trees without walking them.
void TransformHierarchy::MarkSubtree(TransformHierarchy& h, int i, uint32_t mask)
{
    uint32_t combined = 0;
    ForSubtree(h, i, [&](int e) {
        const uint32_t bits = mask & h.m_InterestedSystems[e];
        h.m_ChangedSystems[e] |= bits;
        combined |= bits;
    });
    h.m_CombinedChangedSystems |= combined;
}

// Carries the local position outward through each ancestor's scale, rotation and translation.
// Local x = 1 below a parent at x = 10 with scale 2 gives 10 + 2 * 1 = 12.
Vector3f TransformHierarchy::GetWorldPosition(const TransformHierarchy& h, int i)
{
    Vector3f p = Pos(h, i);
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
        p = Pos(h, a) + Rotate(h.m_LocalTransforms[a].rotation, Scale(Scl(h, a), p));
    return p;
}

Quaternionf TransformHierarchy::GetWorldRotation(const TransformHierarchy& h, int i)
{
    Quaternionf q = h.m_LocalTransforms[i].rotation;
    // A mirrored ancestor changes the sense of the rotations below it, so the accumulated rotation
    // is adjusted before the ancestor's own is applied.
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
        q = h.m_LocalTransforms[a].rotation * Adjust(q, Scl(h, a));
    return q;
}

// Kept as a matrix because rotated levels below a non-uniform scale can produce skew, which a
// rotation plus three scale factors cannot express.
Matrix3x3f TransformHierarchy::GetWorldRotationAndScale(const TransformHierarchy& h, int i)
{
    Matrix3x3f m = RotationScale(h.m_LocalTransforms[i].rotation, Scl(h, i));
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
    {
        Matrix3x3f level = RotationScale(h.m_LocalTransforms[a].rotation, Scl(h, a));
        level *= m;
        m = level;
    }
    return m;
}

// Takes the world rotation out of the combined matrix and reads the diagonal. The result is exact
// without skew; otherwise the off-diagonal part is lost.
Vector3f TransformHierarchy::GetWorldScaleLossy(const TransformHierarchy& h, int i)
{
    Matrix4x4f r4;
    QuaternionToMatrix(Conj(GetWorldRotation(h, i)), r4);
    Matrix3x3f r(r4);
    r *= GetWorldRotationAndScale(h, i);
    return Vector3f(r.Get(0, 0), r.Get(1, 1), r.Get(2, 2));
}

Matrix4x4f TransformHierarchy::GetLocalToWorldMatrix(const TransformHierarchy& h, int i)
{
    Matrix4x4f m;
    m.SetTRS(Pos(h, i), h.m_LocalTransforms[i].rotation, Scl(h, i));
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
    {
        Matrix4x4f level;
        level.SetTRS(Pos(h, a), h.m_LocalTransforms[a].rotation, Scl(h, a));
        level *= m;
        m = level;
    }
    return m;
}

Matrix4x4f TransformHierarchy::GetWorldToLocalMatrix(const TransformHierarchy& h, int i)
{
    Matrix4x4f m = InverseLocal(Pos(h, i), h.m_LocalTransforms[i].rotation, Scl(h, i));
    // Ancestors are multiplied on the right, so a world point passes through the root's inverse
    // first and this entry's last.
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
        m *= InverseLocal(Pos(h, a), h.m_LocalTransforms[a].rotation, Scl(h, a));
    return m;
}

// Only the resulting axes have unit length; the translation still includes the effect of the
// ancestors' scales.
Matrix4x4f TransformHierarchy::GetLocalToWorldMatrixNoScale(const TransformHierarchy& h, int i)
{
    Matrix4x4f m;
    m.SetTRS(GetWorldPosition(h, i), GetWorldRotation(h, i), Vector3f(1, 1, 1));
    return m;
}

Matrix4x4f TransformHierarchy::GetWorldToLocalMatrixNoScale(const TransformHierarchy& h, int i)
{
    return InverseLocal(GetWorldPosition(h, i), GetWorldRotation(h, i), Vector3f(1, 1, 1));
}

// The same composition as GetWorldPosition, but it starts with this entry's own scale, rotation
// and position, because the point lies in its local space.
Vector3f TransformHierarchy::TransformPoint(const TransformHierarchy& h, int i, const Vector3f& point)
{
    Vector3f p = point;
    for (int a = i; a >= 0; a = h.m_ParentIndices[a])
        p = Pos(h, a) + Rotate(h.m_LocalTransforms[a].rotation, Scale(Scl(h, a), p));
    return p;
}

// Applies scale and rotation but no translation, so the length can change while the entry's
// location has no influence.
Vector3f TransformHierarchy::TransformVector(const TransformHierarchy& h, int i, const Vector3f& vector)
{
    Vector3f v = vector;
    for (int a = i; a >= 0; a = h.m_ParentIndices[a])
        v = Rotate(h.m_LocalTransforms[a].rotation, Scale(Scl(h, a), v));
    return v;
}

// Ancestors contribute only the signs of their scale, so the length is preserved. The entry's own
// scale is not used.
Vector3f TransformHierarchy::TransformDirection(const TransformHierarchy& h, int i, const Vector3f& direction)
{
    Vector3f d = Rotate(h.m_LocalTransforms[i].rotation, direction);
    for (int a = h.m_ParentIndices[i]; a >= 0; a = h.m_ParentIndices[a])
    {
        const Vector3f s = Scl(h, a);
        d = Rotate(h.m_LocalTransforms[a].rotation, Vector3f(d.x * Sign(s.x), d.y * Sign(s.y), d.z * Sign(s.z)));
    }
    return d;
}

Vector3f TransformHierarchy::InverseTransformPoint(const TransformHierarchy& h, int i, const Vector3f& point)
{
    return GetWorldToLocalMatrix(h, i).MultiplyPoint3(point);
}

// ------------------------------------------------------------ structure

void TransformHierarchy::CopySubtreeToFresh(const TransformHierarchy& src, int index, TransformHierarchy& dst, CopyMode mode, uint32_t resetMask)
{
    // Fills a newly created hierarchy from entry 0 up, relying on its links still running in index
    // order, so the copy is already chained depth-first. The destination needs at least as many
    // entries as the subtree has.
    int d = 0;
    ForSubtree(src, index, [&](int s) { CopyEntry(src, s, dst, d++, mode, resetMask); });
    // Separates the used run from the free list. Three entries copied into a capacity of 4 end the
    // run at entry 2 and leave entry 3 as the free list.
    dst.m_NextIndices[d - 1] = -1;
    dst.m_FirstFreeIndex = uint32_t(d) < dst.m_Capacity ? d : -1;
    if (dst.m_FirstFreeIndex >= 0)
        dst.m_PrevIndices[d] = -1;
}

// Takes entries from the front of the free list and keeps their links, so they form a depth-first
// run from `first` to `last`. There must be enough free entries beforehand. The run is left
// detached: the caller still has to link it, rebind its transforms and adjust the ancestors'
// counts.
void TransformHierarchy::CopySubtreeToFreeEntries(const TransformHierarchy& src, int index, TransformHierarchy& dst, CopyMode mode, int& first, int& last, uint32_t resetMask)
{
    first = dst.m_FirstFreeIndex;
    int d = first;
    last = -1;
    ForSubtree(src, index, [&](int s) {
        CopyEntry(src, s, dst, d, mode, resetMask);
        last = d;
        d = dst.m_NextIndices[d];
    });
    dst.m_FirstFreeIndex = d;
    if (d >= 0)
        dst.m_PrevIndices[d] = -1;
    dst.m_PrevIndices[first] = -1;
    dst.m_NextIndices[last] = -1;
}

// Derives the parent indices from the Transform objects, so their parent links must already
// describe the new structure. Every index is bound before a parent's index is read.
void TransformHierarchy::RebindTransforms(TransformHierarchy& h, int index)
{
    ForSubtree(h, index, [&](int e) { h.m_Transforms[e]->BindHierarchy(&h, e); });
    ForSubtree(h, index, [&](int e) {
        Transform* parent = h.m_Transforms[e]->GetParent();
        h.m_ParentIndices[e] = e == 0 || parent == nullptr ? -1 : parent->GetHierarchyIndex();
    });
}

// Splices a detached run into the chain. To append a last child, `after` has to be the last entry
// of the parent's subtree, or the order stops being depth-first. The counts are not touched.
void TransformHierarchy::LinkRunAfter(TransformHierarchy& h, int after, int first, int last)
{
    const int next = h.m_NextIndices[after];
    h.m_NextIndices[after] = first;
    h.m_PrevIndices[first] = after;
    h.m_NextIndices[last] = next;
    if (next >= 0)
        h.m_PrevIndices[next] = last;
}

// Closes the gap the run leaves and ends the run with -1 on both sides. The ancestors' counts
// still include it until AddToDeepChildCounts is called.
void TransformHierarchy::UnlinkRun(TransformHierarchy& h, int first, int last)
{
    const int prev = h.m_PrevIndices[first], next = h.m_NextIndices[last];
    if (prev >= 0)
        h.m_NextIndices[prev] = next;
    if (next >= 0)
        h.m_PrevIndices[next] = prev;
    h.m_PrevIndices[first] = -1;
    h.m_NextIndices[last] = -1;
}

// Returns a run to the front of the free list. It must have been unlinked first, since its outer
// links are overwritten here without repairing the neighbours.
void TransformHierarchy::FreeRun(TransformHierarchy& h, int first, int last)
{
    for (int e = first;; e = h.m_NextIndices[e])
    {
        h.m_Transforms[e] = nullptr;
        h.m_ChangedSystems[e] = h.m_InterestedSystems[e] = h.m_HierarchySystemInterest[e] = 0;
        h.m_PendingChangeFlags[e] = 0;
        h.m_ParentIndices[e] = -1;
        if (e == last)
            break;
    }
    h.m_NextIndices[last] = h.m_FirstFreeIndex;
    if (h.m_FirstFreeIndex >= 0)
        h.m_PrevIndices[h.m_FirstFreeIndex] = last;
    h.m_PrevIndices[first] = -1;
    h.m_FirstFreeIndex = first;
}

// Adjusts the given entry and its ancestors, so a caller that moves a subtree passes the parent
// and not the subtree itself. The sum is formed in 64 bits so that a negative delta works on an
// unsigned count: 5 with -2 gives 3.
void TransformHierarchy::AddToDeepChildCounts(TransformHierarchy& h, int index, int32_t delta)
{
    for (int a = index; a >= 0; a = h.m_ParentIndices[a])
        h.m_DeepChildCount[a] = uint32_t(int64_t(h.m_DeepChildCount[a]) + delta);
}

// The entry itself accounts for one of the count, so a leaf returns its own index.
int TransformHierarchy::LastInSubtree(const TransformHierarchy& h, int index)
{
    int e = index;
    for (uint32_t n = h.m_DeepChildCount[index]; n > 1; --n)
        e = h.m_NextIndices[e];
    return e;
}

void TransformHierarchy::EnsureCapacity(Transform& transform, uint32_t additional)
{
    TransformHierarchy* h = transform.EnsureTransformHierarchy();
    const uint64_t need = uint64_t(h->UsedCount()) + additional;
    // Growing to twice the need keeps repeated additions from reallocating each time: 5 used plus
    // 3 more over a capacity of 6 gives 16. The storage may be replaced here, so hierarchy
    // pointers and indices fetched earlier must be fetched again.
    if (need > h->m_Capacity)
        Grow(transform, uint32_t(need * 2));
}

void TransformHierarchy::Grow(Transform& transform, uint32_t capacity)
{
    TransformHierarchy* old = transform.EnsureTransformHierarchy();
    // Smaller capacities are accepted as long as the used entries fit, so this can also shrink the
    // storage.
    if (capacity == old->m_Capacity || capacity < old->UsedCount())
        return;
    TransformHierarchy* h = Create(capacity);
    // The copy packs the entries in depth-first order from 0, so indices can change even though
    // the tree's structure does not.
    CopySubtreeToFresh(*old, 0, *h, kKeepState);
    RebindTransforms(*h, 0);
    Destroy(old);
    // Destroying the former storage took it off the queue, so the new one is queued in its place
    // if it carries changes.
    TransformChangeDispatch::Get().QueueHierarchy(*h);
    TransformHierarchyChangeDispatch::Get().DispatchSubtree(*h, 0, kHierarchyEntriesRenumbered);
}

void TransformHierarchy::SendTransformChangedToSubtree(TransformHierarchy& h, int i, uint32_t flags)
{
    // Only the low six bits are stored per entry; higher bits of `flags` still reach the
    // receivers, because `flags` is merged into each message below.
    h.m_PendingChangeFlags[i] |= uint8_t(flags & 0x3F);
    int e = h.m_NextIndices[i];
    for (uint32_t n = h.m_DeepChildCount[i]; n > 1; --n, e = h.m_NextIndices[e])
    {
        const uint8_t o = h.m_PendingChangeFlags[e];
        // Parents come earlier in the chain, so the parent's flags are already final here and pass
        // down level by level.
        uint8_t v = uint8_t(o | h.m_PendingChangeFlags[h.m_ParentIndices[e]] | kPositionChanged | kChangedThroughAncestor);
        // An entry with a change of its own does not count as changed merely through an ancestor.
        if (o != 0)
            v &= uint8_t(~kChangedThroughAncestor);
        h.m_PendingChangeFlags[e] = v;
    }
    struct Listed
    {
        Transform* transform;
        uint32_t flags;
    };
    // Receivers are collected and the pending flags cleared before a message is sent. Handlers may
    // write transforms or restructure the tree, so the walk must be over by then, and flags they
    // set belong to a later announcement.
    dynamic_array<Listed> listed(kMemTempAlloc);
    ForSubtree(h, i, [&](int d) {
        if (h.HasReceiver(d))
            listed.push_back(Listed{h.m_Transforms[d], flags | h.m_PendingChangeFlags[d]});
        h.m_PendingChangeFlags[d] = 0;
    });
    for (const Listed& l : listed)
        if (GameObject* go = l.transform->GetGameObjectPtr())
            go->SendMessage(kOnTransformChanged, MessageData::FromInt(int32_t(l.flags)));
}

// ------------------------------------------------------------ dispatch

TransformChangeDispatch& TransformChangeDispatch::Get()
{
    static TransformChangeDispatch* dispatch = [] {
        // The transform system registers itself first and so takes bit 0. Registration goes
        // through the new object because calling Get here would re-enter the static's
        // initialization.
        TransformChangeDispatch* d = new TransformChangeDispatch();
        const int system = d->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
        d->m_TransformSystemMask = 1u << system;
        return d;
    }();
    return *dispatch;
}

int TransformChangeDispatch::RegisterSystem(uint32_t interestKinds)
{
    if (m_UsedSystems == 0xFFFFFFFFu)
    {
        LogError("Only up to 32 systems are supported in TransformChangeDispatch");
        return -1;
    }
    int system = 0;
    // Finds the lowest free bit; the check above guarantees that there is one.
    while (m_UsedSystems & (1u << system))
        ++system;
    m_UsedSystems |= 1u << system;
    // The four interest kinds are bits 0 to 3, each with a mask of the systems that follow it.
    // Trees that already exist keep their former copy of the masks until CopyInterestMasks runs on
    // them again.
    for (int k = 0; k < 4; ++k)
        if (interestKinds & (1u << k))
            m_InterestMasks[k] |= 1u << system;
    return system;
}

uint32_t TransformChangeDispatch::GetSystemsInterestedIn(uint32_t kinds) const
{
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        if (kinds & (1u << k))
            mask |= m_InterestMasks[k];
    return mask;
}

void TransformChangeDispatch::CopyInterestMasks(TransformHierarchy& h) const
{
    h.m_PositionInterest = m_InterestMasks[0];
    h.m_RotationInterest = m_InterestMasks[1];
    h.m_ScaleInterest = m_InterestMasks[2];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& h, int index, int system, bool interested) const
{
    if (system < 0 || system > 31)
        return;
    // Refreshes the tree's masks, which may date from before this system registered; without it,
    // writes would not mark the system.
    CopyInterestMasks(h);
    const uint32_t bit = 1u << system;
    if (interested)
        h.m_InterestedSystems[index] |= bit;
    else
    {
        h.m_InterestedSystems[index] &= ~bit;
        // Withdrawing also discards an unreported change. The tree's summary may keep the bit,
        // which costs one walk that finds nothing.
        h.m_ChangedSystems[index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformHierarchy& h, int index, int system) const
{
    return system >= 0 && system <= 31 && (h.m_InterestedSystems[index] >> system) & 1u;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& h)
{
    // Changes that concern only the transform system do not put a tree on the queue, and a tree
    // that already has a queue position is not added twice.
    if (h.m_DispatchIndex >= 0 || (h.m_CombinedChangedSystems & ~m_TransformSystemMask) == 0)
        return;
    h.m_DispatchIndex = int32_t(m_Queue.size());
    m_Queue.push_back(&h);
}

void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& h)
{
    const int32_t at = h.m_DispatchIndex;
    if (at < 0 || size_t(at) >= m_Queue.size() || m_Queue[size_t(at)] != &h)
        return;
    // Fills the gap with the last queued tree, so removal takes constant time but does not keep
    // the order. If the tree is itself the last one, the assignments are harmless and the final -1
    // takes effect.
    TransformHierarchy* lastQueued = m_Queue.back();
    m_Queue[size_t(at)] = lastQueued;
    lastQueued->m_DispatchIndex = at;
    m_Queue.pop_back();
    h.m_DispatchIndex = -1;
}

// Hands over the entries changed for one system, in batches of up to 32 that may span several
// trees, and clears their bits: 70 entries arrive as 32, 32 and 6. The queue is compacted at the
// same time, so the batch callback must not queue or remove hierarchies.
void TransformChangeDispatch::GetAndClearChangedAsBatchedJobs(int system, BatchCallback batch, void* userData, CompletionCallback completion)
{
    if (system < 0 || system > 31)
        return;
    const uint32_t bit = 1u << system;
    // One range on the calling thread: hierarchies that keep other systems'
    // bits move to the front in order, the rest leave the queue.
    size_t kept = 0;
    TransformAccess pairs[32];
    int fill = 0;
    for (size_t q = 0; q < m_Queue.size(); ++q)
    {
        TransformHierarchy& h = *m_Queue[q];
        // The transform system's bit is masked out, since it must not keep a tree on the queue.
        uint32_t pending = h.m_CombinedChangedSystems & ~m_TransformSystemMask;
        if (pending & bit)
        {
            int e = 0;
            for (uint32_t n = h.m_DeepChildCount[0]; n > 0; --n, e = h.m_NextIndices[e])
            {
                if ((h.m_ChangedSystems[e] & bit) == 0)
                    continue;
                h.m_ChangedSystems[e] &= ~bit;
                pairs[fill++] = TransformAccess{&h, e};
                if (fill == 32)
                {
                    batch(userData, 0, pairs, fill);
                    fill = 0;
                }
            }
            pending &= ~bit;
            h.m_CombinedChangedSystems = pending;
        }
        if (pending != 0)
        {
            // `kept` never exceeds the read position, so moving entries forward cannot overwrite
            // one that is still to be visited.
            h.m_DispatchIndex = int32_t(kept);
            m_Queue[kept++] = &h;
        }
        else
            h.m_DispatchIndex = -1;
    }
    if (fill > 0)
        batch(userData, 0, pairs, fill);
    m_Queue.resize_uninitialized(kept);
    // Completion is reported even when nothing had changed, but not for a system number out of
    // range.
    if (completion)
        completion(userData);
}

TransformHierarchyChangeDispatch& TransformHierarchyChangeDispatch::Get()
{
    static TransformHierarchyChangeDispatch* dispatch = new TransformHierarchyChangeDispatch();
    return *dispatch;
}

int TransformHierarchyChangeDispatch::RegisterSystem(uint32_t interestKinds, Callback callback)
{
    for (int s = 0; s < 31; ++s)
    {
        // A slot with no kinds counts as free, so a system has to register with at least one kind
        // to hold its slot.
        if (m_Systems[s].kinds != 0)
            continue;
        m_Systems[s].kinds = interestKinds;
        m_Systems[s].callback = callback;
        m_UsedSystems |= 1u << s;
        return s;
    }
    LogError("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& h, int index, int system, bool interested)
{
    if (system < 0 || system > 30)
        return;
    if (interested)
        h.m_HierarchySystemInterest[index] |= 1u << system;
    else
        h.m_HierarchySystemInterest[index] &= ~(1u << system);
}

namespace
{
// Calls each system interested in `kind` once with the entries `visit`
// yields that it asked to hear about.
template <class Systems, class Visit> void DispatchToSystems(const Systems& systems, TransformHierarchy& h, uint32_t kind, Visit&& visit)
{
    // The list is rebuilt for each system, and the walk ends before its callback runs. The
    // hierarchy is used again for the next system, so it must survive the callbacks.
    dynamic_array<TransformAccess> list(kMemTempAlloc);
    for (int s = 0; s < 31; ++s)
    {
        if ((systems[s].kinds & kind) == 0)
            continue;
        list.clear();
        visit([&](int e) {
            if ((h.m_HierarchySystemInterest[e] >> s) & 1u)
                list.push_back(TransformAccess{&h, e});
        });
        if (!list.empty())
            systems[s].callback(list.data(), int(list.size()));
    }
}
} // namespace

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& h, int index, uint32_t kind) const
{
    if (m_UsedSystems == 0 || index < 0)
        return;
    DispatchToSystems(m_Systems, h, kind, [&](auto&& add) { ForSubtree(h, index, add); });
}

void TransformHierarchyChangeDispatch::DispatchParentChain(TransformHierarchy& h, int index, uint32_t kind) const
{
    // A negative index stands for no entry, so callers can pass the parent index of a root and
    // nothing happens.
    if (m_UsedSystems == 0 || index < 0)
        return;
    DispatchToSystems(m_Systems, h, kind, [&](auto&& add) {
        // Includes the starting entry and ends after the root, whose parent index is -1.
        for (int e = index; e >= 0; e = h.m_ParentIndices[e])
            add(e);
    });
}
