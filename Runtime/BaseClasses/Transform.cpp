/*
 * Keeps a tree of transforms and lays out the rectangles built on it. Parent and child links live
 * on the objects; local values sit in serialized fields until storage is needed, then in a
 * TransformHierarchy shared by the tree. Setters write there and announce a change only when the
 * write reports one. SetParent and SetSiblingIndex change the links first and then move the
 * matching run of entries, while code that edits links directly dissolves the storage so that it
 * is rebuilt later. RectTransform derives its position from anchors and the parent's rect, and
 * turns outside moves back into an anchored position.
 */
#include "Runtime/BaseClasses/Transform.h"

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <cstring>
#include <string_view>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// Removes the first match only and keeps the order of the rest; a child that is not listed changes
// nothing.
void EraseChild(dynamic_array<Transform*>& children, Transform* child)
{
    Transform** it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
}

void LogErrorFor(const char* text, const Object* context)
{
    DebugLogMessage(text, 0, "", 0, kLogModeError, context ? context->GetInstanceID() : 0);
}

// A null transform or one without a game object counts as not destroying, so SetParent can ask
// about a null parent.
bool IsDestroying(const Transform* t)
{
    const GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && go->IsDestroying();
}

bool IsActivating(const Transform* t)
{
    const GameObject* go = t ? t->GetGameObjectPtr() : nullptr;
    return go != nullptr && go->IsActivating();
}

void SendToGameObject(Transform* t, const MessageIdentifier& message)
{
    if (GameObject* go = t ? t->GetGameObjectPtr() : nullptr)
        go->SendMessage(message);
}

float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

std::string_view NameOf(const Transform& t)
{
    const GameObject* go = t.GetGameObjectPtr();
    return go ? std::string_view(go->GetName()) : std::string_view();
}

// Searches nested beyond this depth, across all searches in progress, give up.
constexpr int kMaxFindNesting = 2000;
int s_FindNesting = 0;

// Holds one level of the shared count while it lives; the destructor gives it back on early
// returns too.
struct FindNesting
{
    FindNesting() { ++s_FindNesting; }
    ~FindNesting() { --s_FindNesting; }
    bool TooDeep() const { return s_FindNesting > kMaxFindNesting; }
};

Transform* FindPath(Transform& t, std::string_view path, bool onlyActive);

// Tries the tagged active objects, then the untagged ones, and lets FindPath resolve what follows
// the object's name. For "/A/B" the slash is stripped and only objects without a parent are tried;
// A leaves "B", which is looked up among A's active children.
Transform* FindFromActiveObjects(std::string_view path)
{
    FindNesting nesting;
    if (nesting.TooDeep())
        return nullptr;
    bool rootOnly = false;
    if (!path.empty() && path.front() == '/')
    {
        path.remove_prefix(1);
        rootOnly = true;
    }
    if (path.empty())
        return nullptr;
    for (GameObjectList* list : {&GameObject::GetTaggedActiveList(), &GameObject::GetUntaggedActiveList()})
    {
        for (GameObjectListNode* node = list->First(); node != nullptr; node = list->Next(*node))
        {
            GameObject* go = node->owner;
            if (go == nullptr)
                continue;
            const std::string_view name(go->GetName());
            if (path.substr(0, name.size()) != name)
                continue;
            std::string_view rest = path.substr(name.size());
            if (!rest.empty() && rest.front() == '/')
                rest.remove_prefix(1);
            Transform* t = go->GetTransformPtr();
            if (t == nullptr || (rootOnly && t->GetParent() != nullptr))
                continue;
            if (rest.empty())
                return t;
            if (Transform* found = FindPath(*t, rest, true))
                return found;
        }
    }
    return nullptr;
}

// Resolves one segment per call: "../B/C" goes to the parent, then its child B, then B's child C.
// A branch that fails falls back to the next child of the same name. onlyActive filters this level
// alone, since the recursive calls pass false. An empty path means t itself.
Transform* FindPath(Transform& t, std::string_view path, bool onlyActive)
{
    FindNesting nesting;
    if (nesting.TooDeep())
        return nullptr;
    if (path.empty())
        return &t;
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment == "..")
    {
        Transform* parent = t.GetParent();
        return parent != nullptr && slash != std::string_view::npos ? FindPath(*parent, rest, false) : parent;
    }
    // A leading slash leaves this transform and starts over from the active roots. The two
    // functions can call each other this way, so they share one nesting counter.
    if (path.front() == '/')
        return FindFromActiveObjects(path);
    for (int i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform& child = t.GetChild(i);
        const GameObject* go = child.GetGameObjectPtr();
        if (onlyActive && (go == nullptr || !go->IsActive()))
            continue;
        if (NameOf(child) != segment)
            continue;
        if (slash == std::string_view::npos)
            return &child;
        if (Transform* found = FindPath(child, rest, false))
            return found;
    }
    return nullptr;
}
} // namespace

namespace
{
const SceneRootHooks* gSceneRootHooks = nullptr;
}

void SetSceneRootHooks(const SceneRootHooks* hooks)
{
    gSceneRootHooks = hooks;
}

void Transform::Awake(int awakeMode)
{
    Voror::Component::Awake(awakeMode);
    if (gSceneRootHooks != nullptr && m_Parent == nullptr && m_SceneRoot.scene == nullptr)
        gSceneRootHooks->awake(*this);
}

void Transform::CleanupBeforeDestroy()
{
    if (gSceneRootHooks != nullptr && m_SceneRoot.scene != nullptr)
        gSceneRootHooks->unlink(*this);
    UnlinkForDestroy();
    Voror::Component::CleanupBeforeDestroy();
}

// The links, the hierarchy's entries and the change dispatch belong to the main
// thread: they are let go here, so that the destructor has nothing left to do
// on the delete thread.
void Transform::UnlinkForDestroy()
{
    // Also gives the hierarchy entries back. A second run, such as the destructor's after
    // CleanupBeforeDestroy, finds no storage, parent or children and changes nothing.
    RemoveFromParent();
    for (Transform* child : m_Children)
        child->m_Parent = nullptr;
    m_Children.clear();
}

Transform::Transform(MemLabel label, ObjectCreationMode mode)
    : Voror::Component(label, mode), m_Parent(nullptr), m_Children(label), m_LocalPosition(0, 0, 0), m_LocalScale(1, 1, 1)
{
}

Transform::~Transform()
{
    // A transform never outlives its links: children and parent forget it
    // (here only for one that was never registered).
    UnlinkForDestroy();
}

// Gives the entries of this subtree back: descendants that outlive this
// transform become roots whose storage is rebuilt from their own values.
void Transform::ReleaseEntriesForDestroy()
{
    TransformHierarchy* h = m_Hierarchy;
    if (h == nullptr)
        return;
    const int first = m_HierarchyIndex;
    // Listeners are told while the entries are still bound; after the loop there is no subtree
    // left to report.
    TransformHierarchyChangeDispatch::Get().DispatchSubtree(*h, first, kHierarchyDestroying);
    const uint32_t size = h->m_DeepChildCount[first];
    const int last = TransformHierarchy::LastInSubtree(*h, first);
    int e = first;
    // Follows the depth-first chain for size entries. The count includes the transform itself, so
    // a leaf has 1.
    for (uint32_t n = size; n > 0; --n, e = h->m_NextIndices[e])
    {
        Transform* t = h->m_Transforms[e];
        // The current values go into the serialized fields before the binding is cut, because the
        // getters read those fields once m_Hierarchy is null.
        t->SetSerializedValues(Vector3f(h->m_LocalTransforms[e].position[0], h->m_LocalTransforms[e].position[1], h->m_LocalTransforms[e].position[2]),
            h->m_LocalTransforms[e].rotation, Vector3f(h->m_LocalTransforms[e].scale[0], h->m_LocalTransforms[e].scale[1], h->m_LocalTransforms[e].scale[2]));
        t->BindHierarchy(nullptr, -1);
    }
    // Entry 0 is the root, so the subtree is the entire storage and no parent's counts or links
    // need mending.
    if (first == 0)
    {
        TransformHierarchy::Destroy(h);
        return;
    }
    const int parent = h->m_ParentIndices[first];
    TransformHierarchy::UnlinkRun(*h, first, last);
    TransformHierarchy::AddToDeepChildCounts(*h, parent, -int32_t(size));
    TransformHierarchy::FreeRun(*h, first, last);
    TransformHierarchyChangeDispatch::Get().DispatchParentChain(*h, parent, kHierarchyChildrenChanged);
}

void Transform::Reset()
{
    m_LocalPosition = Vector3f(0, 0, 0);
    m_LocalRotation = Quaternionf();
    m_LocalScale = Vector3f(1, 1, 1);
}

namespace
{
// Whether `parent` lists `child`. The repair after loading asks for the
// children of a parent in the order of its list as a rule: each search
// starts where the last one for the same parent ended, so that a wide tree
// costs no more than a flat one; it still searches the whole list.
bool ListsChild(const Transform& parent, const Transform* child)
{
    // Only a hint: the remembered parent is compared but never dereferenced, so a stale address
    // costs at most a poor starting point.
    thread_local const Transform* s_LastParent = nullptr;
    thread_local size_t s_Next = 0;
    const dynamic_array<Transform*>& children = parent.GetChildren();
    const size_t count = children.size();
    const size_t start = &parent == s_LastParent && s_Next < count ? s_Next : 0;
    for (size_t k = 0; k < count; ++k)
    {
        // Wraps round the end: with 5 children and a start of 3, the order is 3, 4, 0, 1, 2.
        const size_t i = start + k < count ? start + k : start + k - count;
        if (children[i] == child)
        {
            s_LastParent = &parent;
            s_Next = i + 1;
            return true;
        }
    }
    return false;
}
} // namespace

// Repairs loaded data in order: values, the chain of parents, this transform's place in its
// parent's list, then its own children. The last two go by m_Parent, so cycles and excess depth
// are cut before them.
void Transform::CheckConsistency()
{
    Voror::Component::CheckConsistency();
    for (int k = 0; k < 3; ++k)
    {
        m_LocalPosition[k] = Finite(m_LocalPosition[k]);
        m_LocalScale[k] = Finite(m_LocalScale[k]);
    }
    Quaternionf& q = m_LocalRotation;
    // Non-finite parts become 0 before scaling to length 1, so (0, 0, 0, 2) gives (0, 0, 0, 1). A
    // length near zero cannot be divided by and gives the identity.
    q = Quaternionf(Finite(q.x), Finite(q.y), Finite(q.z), Finite(q.w));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = length < 0.00001f ? Quaternionf(0, 0, 0, 1) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    // The links are repaired on the objects themselves; storage follows on next access.
    TransformHierarchy::Dissolve(*this);
    // Damaged data may link parents in a cycle: the transform where the walk
    // up finds it (this one, when it is on the cycle) becomes a root, so that
    // every walk up the tree ends.
    // The chain up is walked no further than a tree may nest, so that
    // repairing a whole deep chain costs no more than a flat scene; an
    // ancestor kMaxDepth levels up that still has a parent is cut from it
    // (on a cycle longer than that too, which the cut breaks).
    const Transform* onCycle = nullptr;
    Transform* top = this;
    const Transform* slow = this;
    // top climbs one level per pass and slow one every second pass, so they meet only on a cycle.
    // If A and B are each other's parent and A is this, top runs B, A, B while slow runs A, B, B:
    // they meet on the third pass.
    for (int level = 0; level < kMaxDepth && top->m_Parent != nullptr && onCycle == nullptr; ++level)
    {
        top = top->m_Parent;
        if (level % 2 == 1)
            slow = slow->m_Parent;
        if (slow == top)
            onCycle = FindParentCycle();
    }
    if (onCycle == nullptr && top->m_Parent != nullptr)
    {
        LogErrorFor("CheckConsistency: Transform lies deeper than a scene nests; its ancestor was made a root", top);
        EraseChild(top->m_Parent->m_Children, top);
        top->m_Parent = nullptr;
    }
    if (onCycle != nullptr)
    {
        // One trip round the cycle tells whether this transform is on it. If it is, it gets cut;
        // if it merely hangs below, it keeps its parent and the cycle opens where the walkers met.
        bool thisOnCycle = onCycle == this;
        for (const Transform* t = onCycle->m_Parent; t != onCycle; t = t->m_Parent)
            thisOnCycle = thisOnCycle || t == this;
        Transform* cut = thisOnCycle ? this : const_cast<Transform*>(onCycle);
        LogErrorFor("CheckConsistency: Transform parents run in a cycle; the transform was made a root", cut);
        EraseChild(cut->m_Parent->m_Children, cut);
        cut->m_Parent = nullptr;
    }
    if (m_Parent && !ListsChild(*m_Parent, this))
        m_Parent->m_Children.push_back(this);
    // Collects the valid children in their old order. Of several links to one child the first
    // stays, and every rejected link makes kept shorter than m_Children.
    dynamic_array<Transform*> kept(kMemTempAlloc);
    // A set of the children kept so far: a wide tree costs no more than a flat one.
    std::unordered_set<const Transform*> seen;
    for (Transform* child : m_Children)
    {
        if (child == nullptr)
            LogErrorFor("CheckConsistency: Transform child can't be loaded", this);
        else if (child->m_Parent != this)
            LogErrorFor("CheckConsistency: Transform child has another parent", child);
        else if (!seen.insert(child).second)
            LogErrorFor("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child);
        else
            kept.push_back(child);
    }
    if (kept.size() != m_Children.size())
        m_Children.assign(kept.begin(), kept.end());
}

// Returns one bit if at least one component of the game object handles the transform-changed
// message, else 0. The index is taken modulo 32 to fit the mask, so index 37 would use bit 5;
// SupportedMessagesDidChange must read the same bit.
uint32_t Transform::GetSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || kOnTransformChanged.index < 0)
        return 0;
    MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (handler.HasMessageCallback(uint32_t(go->GetComponentTypeIndexAtIndex(i)), kOnTransformChanged))
            return 1u << (kOnTransformChanged.index % 32);
    return 0;
}

void Transform::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_Hierarchy == nullptr)
        return;
    const bool trackable = kOnTransformChanged.index >= 0;
    m_Hierarchy->SetReceiver(m_HierarchyIndex, trackable && (mask >> (kOnTransformChanged.index % 32)) & 1u);
}

TransformHierarchy* Transform::EnsureTransformHierarchy()
{
    if (m_Hierarchy == nullptr)
        TransformHierarchy::CreateForRoot(*this);
    return m_Hierarchy;
}

TransformAccess Transform::GetTransformAccess()
{
    TransformHierarchy* h = EnsureTransformHierarchy();
    return TransformAccess{h, m_HierarchyIndex};
}

// Lets const getters build the storage on first use. Callers invoke it in a statement of its own
// because it may assign m_HierarchyIndex, and the order in which one call's arguments are
// evaluated is not fixed.
TransformHierarchy& Transform::Storage() const
{
    return *const_cast<Transform*>(this)->EnsureTransformHierarchy();
}

void Transform::SetSerializedValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

// Hands out the list for direct edits. The storage follows the order of that list, so it is
// dissolved before the caller changes anything.
dynamic_array<Transform*>& Transform::GetChildrenInternal()
{
    TransformHierarchy::Dissolve(*this);
    return m_Children;
}

// Sets only the upward link: the child lists of both parents are the caller's to keep in step, and
// no message is sent. Both trees lose storage that no longer matches the links.
void Transform::SetParentInternal(Transform* parent)
{
    TransformHierarchy::Dissolve(*this);
    if (parent)
        TransformHierarchy::Dissolve(*parent);
    m_Parent = parent;
}

Transform* Transform::GetChildPtr(int i) const
{
    return i >= 0 && size_t(i) < m_Children.size() ? m_Children[i] : nullptr;
}

// Returns a transform on the cycle, not necessarily this one, or null when the chain ends at a
// root. A transform that is its own parent is found on the first pass.
const Transform* Transform::FindParentCycle() const
{
    // Two walkers up the chain, one twice as fast: they meet only on a cycle.
    const Transform* slow = this;
    const Transform* fast = this;
    while (fast != nullptr && fast->m_Parent != nullptr)
    {
        slow = slow->m_Parent;
        fast = fast->m_Parent->m_Parent;
        if (slow == fast)
            return slow;
    }
    return nullptr;
}

// A cycle has no root and the climb below would never end, so the transform itself is returned
// there.
Transform& Transform::GetRoot()
{
    if (FindParentCycle() != nullptr)
    {
        LogErrorFor("Transform::GetRoot: the parent links run in a cycle", this);
        return *this;
    }
    Transform* t = this;
    while (t->m_Parent)
        t = t->m_Parent;
    return *t;
}

int Transform::GetDepth() const
{
    if (FindParentCycle() != nullptr)
        return 0;
    int depth = 0;
    for (const Transform* p = m_Parent; p != nullptr; p = p->m_Parent)
        ++depth;
    return depth;
}

int Transform::GetSiblingIndex() const
{
    if (m_Parent == nullptr)
        return 0;
    const dynamic_array<Transform*>& siblings = m_Parent->m_Children;
    return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

// A transform counts as its own child here; SetParent relies on this to refuse a transform as its
// own parent.
bool Transform::IsChildOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    for (const Transform* t = this; t != nullptr; t = t->m_Parent)
        if (t == other)
            return true;
    return false;
}

// Entries lie in depth-first order, so following the last child down to a leaf finds the end of
// this subtree's run. Moved runs are linked after that entry.
int Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return t->m_HierarchyIndex;
}

void Transform::BroadcastMessageToSubtree(const MessageIdentifier& message)
{
    SendToGameObject(this, message);
    // The size is read anew on each pass because a handler may change the children while the
    // message travels.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessageToSubtree(message);
}

// Reads the serialized field until storage exists, so asking for a local value never builds a
// hierarchy.
Vector3f Transform::GetLocalPosition() const
{
    if (m_Hierarchy == nullptr)
        return m_LocalPosition;
    const float* p = m_Hierarchy->m_LocalTransforms[m_HierarchyIndex].position;
    return Vector3f(p[0], p[1], p[2]);
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_Hierarchy == nullptr ? m_LocalRotation : m_Hierarchy->m_LocalTransforms[m_HierarchyIndex].rotation;
}

Vector3f Transform::GetLocalScale() const
{
    if (m_Hierarchy == nullptr)
        return m_LocalScale;
    const float* s = m_Hierarchy->m_LocalTransforms[m_HierarchyIndex].scale;
    return Vector3f(s[0], s[1], s[2]);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy& storage = Storage();
    if (TransformHierarchy::WriteLocalPosition(storage, m_HierarchyIndex, position))
        SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy& storage = Storage();
    if (TransformHierarchy::WriteLocalRotation(storage, m_HierarchyIndex, rotation))
        SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy& storage = Storage();
    if (TransformHierarchy::WriteLocalScale(storage, m_HierarchyIndex, scale))
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& h = Storage();
    // All three writes must run; joined with || in one expression, the first change would skip the
    // others. Listeners get a single announcement.
    const bool moved = TransformHierarchy::WriteLocalPosition(h, m_HierarchyIndex, position);
    const bool turned = TransformHierarchy::WriteLocalRotation(h, m_HierarchyIndex, rotation);
    const bool scaled = TransformHierarchy::WriteLocalScale(h, m_HierarchyIndex, scale);
    if (moved || turned || scaled)
        SendTransformChanged(scaled ? 0x0Bu : 0x03u);
}

Vector3f Transform::GetPosition() const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::GetWorldPosition(storage, m_HierarchyIndex);
}

Quaternionf Transform::GetRotation() const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::GetWorldRotation(storage, m_HierarchyIndex);
}

void Transform::SetPosition(const Vector3f& position)
{
    TransformHierarchy& storage = Storage();
    if (TransformHierarchy::WriteWorldPosition(storage, m_HierarchyIndex, position))
        SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    TransformHierarchy& storage = Storage();
    if (TransformHierarchy::WriteWorldRotation(storage, m_HierarchyIndex, rotation))
        SendTransformChanged(kRotationChanged);
}

Vector3f Transform::GetWorldScaleLossy() const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::GetWorldScaleLossy(storage, m_HierarchyIndex);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::GetLocalToWorldMatrix(storage, m_HierarchyIndex);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    TransformHierarchy& storage = Storage();
    Matrix4x4f m = TransformHierarchy::GetWorldToLocalMatrix(storage, m_HierarchyIndex);
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::TransformPoint(storage, m_HierarchyIndex, point);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::TransformVector(storage, m_HierarchyIndex, vector);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::TransformDirection(storage, m_HierarchyIndex, direction);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    TransformHierarchy& storage = Storage();
    return TransformHierarchy::InverseTransformPoint(storage, m_HierarchyIndex, point);
}

void Transform::SendTransformChanged(uint32_t flags)
{
    TransformHierarchy& h = Storage();
    TransformHierarchy::SendTransformChangedToSubtree(h, m_HierarchyIndex, flags);
    TransformChangeDispatch::Get().QueueHierarchy(h);
}

// Delivers flags left pending in the subtree, walking it depth first. An entry with pending flags
// sends them to its whole subtree, which the walk then skips: with 5 entries where the second
// heads a subtree of 3, remaining goes 5, 4, 1, 0.
void Transform::FlushPendingTransformChanged(uint32_t extraFlags)
{
    TransformHierarchy& h = Storage();
    TransformChangeDispatch::Get().QueueHierarchy(h);
    int e = m_HierarchyIndex;
    uint32_t remaining = h.m_DeepChildCount[e];
    while (remaining > 0)
    {
        const uint8_t pending = h.m_PendingChangeFlags[e];
        if (pending == 0)
        {
            --remaining;
            e = h.m_NextIndices[e];
            continue;
        }
        const uint32_t size = h.m_DeepChildCount[e];
        const int next = h.m_NextIndices[TransformHierarchy::LastInSubtree(h, e)];
        TransformHierarchy::SendTransformChangedToSubtree(h, e, (extraFlags & 0x3C0u) | pending);
        remaining -= size;
        e = next;
    }
}

// Moves this subtree under newParent, or makes it a root for null; asking for the current parent
// succeeds at once. Refusals come before any message or change. The links, scene hooks, entries
// and world pose are then settled in that order before the later notices go out, so their handlers
// meet the finished tree.
bool Transform::SetParent(Transform* newParent, int flags)
{
    if (newParent == m_Parent)
        return true;
    if (IsDestroying(this) || IsDestroying(newParent))
        return false;
    if (IsActivating(m_Parent) || IsActivating(newParent))
    {
        LogErrorFor("Cannot change GameObject hierarchy while activating or deactivating the parent.", this);
        return false;
    }
    // A parent inside our own subtree would make the hierarchy a cycle.
    if (newParent != nullptr && newParent->IsChildOf(this))
        return false;

    BroadcastMessageToSubtree(kOnBeforeTransformParentChanged);
    const bool keepWorld = (flags & kWorldPositionStays) != 0;
    Vector3f worldPosition(0, 0, 0);
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale = Matrix3x3f::identity;
    RectTransform* rect = keepWorld ? dynamic_object_cast<RectTransform>(this) : nullptr;
    RectTransform::WorldRect worldRect{};
    // The world pose is taken now, because under another parent the same local values mean another
    // place in the world.
    if (keepWorld)
    {
        TransformHierarchy& storage = Storage();
        worldPosition = TransformHierarchy::GetWorldPosition(storage, m_HierarchyIndex);
        worldRotation = TransformHierarchy::GetWorldRotation(storage, m_HierarchyIndex);
        worldRotationAndScale = TransformHierarchy::GetWorldRotationAndScale(storage, m_HierarchyIndex);
        if (rect != nullptr)
            worldRect = rect->CaptureWorldRect();
    }

    Transform* oldParent = m_Parent;
    // These describe the run in the old storage and are read before rebinding gives this transform
    // another index.
    TransformHierarchy* oldH = EnsureTransformHierarchy();
    const int first = m_HierarchyIndex;
    const uint32_t size = oldH->m_DeepChildCount[first];
    const int last = TransformHierarchy::LastInSubtree(*oldH, first);
    const int oldParentIndex = oldParent ? oldParent->m_HierarchyIndex : -1;

    // Must come before the search for the new parent's last descendant. If the new parent is also
    // an ancestor, this subtree could otherwise be its last run and would be linked after itself.
    if (oldParent)
        EraseChild(oldParent->m_Children, this);
    TransformHierarchy* newH = nullptr;
    int after = -1;
    if (newParent)
    {
        if (oldParent == nullptr || newParent->EnsureTransformHierarchy() != oldH)
            TransformHierarchy::EnsureCapacity(*newParent, size);
        newH = newParent->EnsureTransformHierarchy();
        after = newParent->GetLastDescendantIndex();
        newParent->m_Children.push_back(this);
    }
    m_Parent = newParent;
    // Before any message: an object activated by one awakes already in its scene.
    if (gSceneRootHooks != nullptr)
    {
        // A former root held by a scene is unlinked; a child set free is reported with the root it
        // came from. That case has an old parent for sure, since equal parents, null included,
        // returned at the top.
        if (oldParent == nullptr && m_SceneRoot.scene != nullptr)
            gSceneRootHooks->unlink(*this);
        else if (newParent == nullptr)
            gSceneRootHooks->becameRoot(*this, oldParent->GetRoot());
    }

    uint32_t kind = kHierarchyParentChanged | kHierarchyEntriesRenumbered;
    // Both parents share one storage, so the run is only unlinked and linked elsewhere, with the
    // counts adjusted on both sides. The entries keep their indices, hence no renumbered flag.
    if (oldParent && newParent && newH == oldH)
    {
        TransformHierarchy::UnlinkRun(*oldH, first, last);
        TransformHierarchy::AddToDeepChildCounts(*oldH, oldParentIndex, -int32_t(size));
        TransformHierarchy::LinkRunAfter(*oldH, after, first, last);
        TransformHierarchy::AddToDeepChildCounts(*oldH, newParent->m_HierarchyIndex, int32_t(size));
        TransformHierarchy::RebindTransforms(*oldH, first);
        kind = kHierarchyParentChanged;
    }
    else if (newParent)
    {
        int newFirst, newLast;
        // The copy is made before the old run is freed, and the transforms are rebound before a
        // former root's storage, which held nothing but this subtree, is destroyed.
        TransformHierarchy::CopySubtreeToFreeEntries(*oldH, first, *newH, TransformHierarchy::kKeepState, newFirst, newLast);
        if (oldParent)
        {
            TransformHierarchy::UnlinkRun(*oldH, first, last);
            TransformHierarchy::AddToDeepChildCounts(*oldH, oldParentIndex, -int32_t(size));
            TransformHierarchy::FreeRun(*oldH, first, last);
        }
        TransformHierarchy::LinkRunAfter(*newH, after, newFirst, newLast);
        TransformHierarchy::AddToDeepChildCounts(*newH, newParent->m_HierarchyIndex, int32_t(size));
        TransformHierarchy::RebindTransforms(*newH, newFirst);
        if (!oldParent)
            TransformHierarchy::Destroy(oldH);
    }
    else
    {
        // A new root gets storage of just its subtree's size and becomes entry 0. The old storage
        // stays, since the old parent is still in it.
        newH = TransformHierarchy::Create(size);
        TransformHierarchy::CopySubtreeToFresh(*oldH, first, *newH, TransformHierarchy::kKeepState);
        TransformHierarchy::UnlinkRun(*oldH, first, last);
        TransformHierarchy::AddToDeepChildCounts(*oldH, oldParentIndex, -int32_t(size));
        TransformHierarchy::FreeRun(*oldH, first, last);
        TransformHierarchy::RebindTransforms(*newH, 0);
    }
    TransformHierarchy& h = *m_Hierarchy;
    TransformHierarchy::MarkSubtree(h, m_HierarchyIndex, h.m_PositionInterest | h.m_RotationInterest | h.m_ScaleInterest);

    if (keepWorld)
    {
        TransformHierarchy::SetWorldPose(h, m_HierarchyIndex, worldPosition, worldRotation, worldRotationAndScale);
        // The parent-changed announcement below lays the rect out again and
        // tells its listeners.
        if (rect != nullptr)
            rect->RestoreWorldRect(worldRect, false);
    }

    TransformChangeDispatch::Get().QueueHierarchy(h);
    TransformHierarchyChangeDispatch& structure = TransformHierarchyChangeDispatch::Get();
    structure.DispatchSubtree(h, m_HierarchyIndex, kind);
    // The old parent's storage is reached through the old parent, as this transform may no longer
    // share it.
    if (oldParent)
        structure.DispatchParentChain(*oldParent->m_Hierarchy, oldParent->m_HierarchyIndex, kHierarchyChildrenChanged);
    if (newParent)
        structure.DispatchParentChain(h, newParent->m_HierarchyIndex, kHierarchyChildrenChanged);

    TransformHierarchy::SendTransformChangedToSubtree(h, m_HierarchyIndex, kParentChanged | 0x0B);
    if (GameObject* go = GetGameObjectPtr())
        go->TransformParentHasChanged();
    BroadcastMessageToSubtree(kOnTransformParentChanged);
    SendToGameObject(oldParent, kOnTransformChildrenChanged);
    SendToGameObject(newParent, kOnTransformChildrenChanged);
    return true;
}

// Entries are released before the early return because a root has them too. A parent that is
// itself being destroyed is not told.
void Transform::RemoveFromParent()
{
    ReleaseEntriesForDestroy();
    if (m_Parent == nullptr)
        return;
    EraseChild(m_Parent->m_Children, this);
    if (!IsDestroying(m_Parent))
        SendToGameObject(m_Parent, kOnTransformChildrenChanged);
    m_Parent = nullptr;
}

// An index below 0 or past the end means the last place. With children A, B, C, D, moving A to 2
// gives B, C, A, D, and moving D to 1 gives A, D, B, C. A root is left alone.
void Transform::SetSiblingIndex(int index, bool notify)
{
    Transform* parent = m_Parent;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const size_t count = siblings.size();
    if (index >= 0 && size_t(index) < count && siblings[size_t(index)] == this)
        return;
    const size_t target = index < 0 || size_t(index) >= count ? count - 1 : size_t(index);
    const size_t from = size_t(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
    if (from < target)
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1, siblings.begin() + target + 1);
    else
        std::rotate(siblings.begin() + target, siblings.begin() + from, siblings.begin() + from + 1);
    if (TransformHierarchy* h = m_Hierarchy)
    {
        const int first = m_HierarchyIndex;
        const int last = TransformHierarchy::LastInSubtree(*h, first);
        TransformHierarchy::UnlinkRun(*h, first, last);
        // Found after the list has its new order and the run is unlinked: a first child follows
        // the parent's own entry, any other the last descendant of the sibling now before it.
        const int after = target == 0 ? parent->m_HierarchyIndex : siblings[target - 1]->GetLastDescendantIndex();
        TransformHierarchy::LinkRunAfter(*h, after, first, last);
        if (notify)
            TransformHierarchyChangeDispatch::Get().DispatchParentChain(*h, parent->m_HierarchyIndex, kHierarchyChildrenChanged);
    }
    if (!notify)
        return;
    if (TransformHierarchy* h = m_Hierarchy)
        TransformHierarchy::SendTransformChangedToSubtree(*h, m_HierarchyIndex, kSiblingOrderChanged);
    SendToGameObject(parent, kOnTransformChildrenChanged);
}

Transform* Transform::Find(const char* path, bool onlyActive)
{
    return FindPath(*this, path ? std::string_view(path) : std::string_view(), onlyActive);
}

// A null or empty path gives null here, while Transform::Find returns the transform it was called
// on.
Transform* GameObject::Find(const char* path)
{
    return FindFromActiveObjects(path ? std::string_view(path) : std::string_view());
}

// Collects names upwards and joins them from the top down, leaving root out: for A/B/C with A as
// root, C gives "B/C". If root is null or no ancestor, the path starts at the topmost transform;
// if it is this transform, the result is empty.
std::string Transform::CalculateTransformPath(const Transform* root) const
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = this; t != nullptr && t != root; t = t->m_Parent)
        chain.push_back(t);
    std::string path;
    for (size_t i = chain.size(); i-- > 0;)
    {
        path.append(NameOf(*chain[i]));
        if (i > 0)
            path.push_back('/');
    }
    return path;
}

// Reads through the getters, so the source may have storage or not. The target's storage is
// dissolved first, which makes the serialized fields count again.
void Transform::CopyLocalValuesFrom(const Transform& from)
{
    const Vector3f position = from.GetLocalPosition();
    TransformHierarchy::Dissolve(*this);
    SetSerializedValues(position, from.GetLocalRotation(), from.GetLocalScale());
    if (RectTransform* rect = dynamic_object_cast<RectTransform>(this))
    {
        // A rect copied from a rect keeps its whole layout, not only its position.
        if (const RectTransform* source = dynamic_object_cast<RectTransform>(const_cast<Transform*>(&from)))
            rect->CopyLayoutWithoutUpdate(*source);
        else
            rect->SetAnchoredPositionWithoutUpdate(Vector2f(position.x, position.y));
    }
}

// Gives the place and children of from to to. If to has no parent it gets the exact slot from had,
// which keeps the sibling order; otherwise it stays where it is. Children that to already lists
// are not added twice.
void Transform::MergeTransformInto(Transform& from, Transform& to, bool copyLocalValues)
{
    TransformHierarchy::Dissolve(from);
    TransformHierarchy::Dissolve(to);
    if (Transform* parent = from.m_Parent)
    {
        if (to.m_Parent == nullptr)
        {
            Transform** slot = std::find(parent->m_Children.begin(), parent->m_Children.end(), &from);
            *slot = &to;
            to.m_Parent = parent;
        }
        else
            EraseChild(parent->m_Children, &from);
        from.m_Parent = nullptr;
    }
    for (Transform* child : from.m_Children)
    {
        if (std::find(to.m_Children.begin(), to.m_Children.end(), child) != to.m_Children.end())
            continue;
        child->m_Parent = &to;
        to.m_Children.push_back(child);
    }
    // The children now name to as their parent; left in this list, they would become roots when
    // from is destroyed.
    from.m_Children.clear();
    if (copyLocalValues)
        to.CopyLocalValuesFrom(from);
}

// Unlike MergeTransformInto, to gives up its own parent even if from has none, and the local
// values are copied in every case.
void Transform::TakeOverHierarchy(Transform& from, Transform& to)
{
    TransformHierarchy::Dissolve(from);
    TransformHierarchy::Dissolve(to);
    if (to.m_Parent)
    {
        EraseChild(to.m_Parent->m_Children, &to);
        to.m_Parent = nullptr;
    }
    if (Transform* parent = from.m_Parent)
    {
        Transform** slot = std::find(parent->m_Children.begin(), parent->m_Children.end(), &from);
        *slot = &to;
        to.m_Parent = parent;
        from.m_Parent = nullptr;
    }
    for (Transform* child : from.m_Children)
    {
        child->m_Parent = &to;
        to.m_Children.push_back(child);
    }
    from.m_Children.clear();
    to.CopyLocalValuesFrom(from);
}

namespace
{
// Equal within `ulps` units in the last place; values of different sign only
// when they compare equal (so +0 equals -0).
bool CompareApproximately(float a, float b, int32_t ulps)
{
    if (a == b)
        return true;
    if ((a < 0) != (b < 0))
        return false;
    // Floats of one sign are ordered like their bit patterns, so the difference counts the steps
    // between them: 1.0f and the next larger float are 1 apart. The 64-bit type keeps the
    // subtraction from overflowing.
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    const int64_t distance = int64_t(ia) - int64_t(ib);
    return (distance < 0 ? -distance : distance) <= ulps;
}
} // namespace

namespace UI
{
// Ten steps are about 0.0000012 near 1. A change within that is dropped entirely: the field keeps
// its old value and no layout pass runs.
void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    constexpr int32_t kUlps = 10;
    if (CompareApproximately(field.x, value.x, kUlps) && CompareApproximately(field.y, value.y, kUlps))
        return;
    field = value;
    UpdateRectTransform(true);
}

namespace
{
// A layout value no layout can hold: not a number, infinite or beyond the largest.
bool Unholdable(float v)
{
    // Written as a negated <= because comparisons with NaN are false, so NaN counts as unholdable
    // too.
    return !(std::fabs(v) <= RectTransform::kLargestLayoutValue);
}
} // namespace

const char* RectTransform::FindUnholdableLayoutField() const
{
    const std::pair<const Vector2f*, const char*> fields[] = { { &m_AnchorMin, "m_AnchorMin" }, { &m_AnchorMax, "m_AnchorMax" },
        { &m_AnchoredPosition, "m_AnchoredPosition" }, { &m_SizeDelta, "m_SizeDelta" }, { &m_Pivot, "m_Pivot" } };
    for (const auto& [value, name] : fields)
        if (Unholdable(value->x) || Unholdable(value->y))
            return name;
    return nullptr;
}

// Only the bad component is zeroed, its partner stays. The dirty mark makes the next GetRect lay
// the rect out from the repaired values.
void RectTransform::CheckConsistency()
{
    Transform::CheckConsistency();
    if (FindUnholdableLayoutField() == nullptr)
        return;
    // As the transform's own values: what cannot be laid out becomes 0.
    LogErrorFor("CheckConsistency: RectTransform layout value beyond what a layout holds became 0", this);
    for (Vector2f* value : { &m_AnchorMin, &m_AnchorMax, &m_AnchoredPosition, &m_SizeDelta, &m_Pivot })
        for (float* v : { &value->x, &value->y })
            if (Unholdable(*v))
                *v = 0.0f;
    m_RectDirty = true;
}

RectTransform::Rect RectTransform::GetRect()
{
    if (m_RectDirty)
        UpdateRectTransform(false);
    return m_Rect;
}

void RectTransform::CalculateLayout(Vector2f& position, Rect& rect)
{
    // Outside a rect transform the parent's rectangle is empty.
    Rect parent{0, 0, 0, 0};
    if (RectTransform* p = dynamic_object_cast<RectTransform>(GetParent()))
        parent = p->GetRect();
    // Anchors are fractions of the parent's rect, and the size delta is added to the span between
    // them. A parent at x -50 with width 100, anchors 0 and 1 and a delta of -20 gives minX -50,
    // maxX 50 and width 80.
    const float minX = parent.x + m_AnchorMin.x * parent.width, maxX = parent.x + m_AnchorMax.x * parent.width;
    const float minY = parent.y + m_AnchorMin.y * parent.height, maxY = parent.y + m_AnchorMax.y * parent.height;
    const float width = maxX - minX + m_SizeDelta.x, height = maxY - minY + m_SizeDelta.y;
    // The rect is relative to the pivot: width 80 and pivot 0.5 put x at -40. The position is the
    // pivot's point between the anchors plus the anchored offset, here -50 + 100 * 0.5 = 0 plus
    // that offset.
    rect = Rect{-m_Pivot.x * width, -m_Pivot.y * height, width, height};
    position = Vector2f(minX + (maxX - minX) * m_Pivot.x + m_AnchoredPosition.x, minY + (maxY - minY) * m_Pivot.y + m_AnchoredPosition.y);
    // Each value is bounded, but anchors that stretch down a chain multiply
    // their parent's size at every step: what the layout gives is held to the
    // same bound, so no canvas meets a rectangle it cannot batch.
    bool held = false;
    for (float* v : { &rect.x, &rect.y, &rect.width, &rect.height, &position.x, &position.y })
        if (Unholdable(*v))
        {
            *v = std::isnan(*v) ? 0.0f : std::copysign(kLargestLayoutValue, *v);
            held = true;
        }
    static bool s_HeldTold = false;
    if (held && !s_HeldTold)
    {
        s_HeldTold = true;
        LogErrorFor("RectTransform: a layout beyond what a canvas holds (anchors stretching down a chain) was held at its bound; "
                    "later ones are held without a word",
            this);
    }
}

void RectTransform::UpdateRectTransform(bool notify)
{
    Vector2f layout;
    Rect rect;
    CalculateLayout(layout, rect);
    // Cleared here, and m_Rect stored below, before the children are visited: each child reads
    // this rect through GetRect, which would start this layout again if it were still dirty.
    m_RectDirty = false;

    const Vector3f old = GetLocalPosition();
    const TransformAccess access = GetTransformAccess();
    // Written straight to storage, because SetLocalPosition would send a plain position change
    // that OnTransformChanged takes for a move from outside. z is not part of the layout and
    // stays.
    const bool moved = TransformHierarchy::WriteLocalPosition(*access.hierarchy, access.index, Vector3f(layout.x, layout.y, old.z));

    const bool changed = rect.x != m_Rect.x || rect.y != m_Rect.y || rect.width != m_Rect.width || rect.height != m_Rect.height;
    m_Rect = rect;
    // A move made by the layout is announced as such, so it never feeds back
    // into the anchored position.
    if (moved && notify)
        SendTransformChanged(kSetByLayout | kPositionChanged);
    // The children's layout depends on this rect but not on its position, so a mere move stops
    // here.
    if (!changed)
        return;
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (RectTransform* child = dynamic_object_cast<RectTransform>(&GetChild(i)))
            child->UpdateRectTransform(notify);
    if (notify && GetGameObjectPtr() != nullptr)
        SendMessage(kOnRectTransformDimensionsChange);
}

// A new parent calls for a fresh layout from the same anchors. Otherwise only a plain move is
// taken over; layout moves and sibling reordering are ignored.
void RectTransform::OnTransformChanged(uint32_t flags)
{
    if (flags & kParentChanged)
    {
        UpdateRectTransform(true);
        return;
    }
    if ((flags & (kSetByLayout | kSiblingOrderChanged | kPositionChanged)) != kPositionChanged)
        return;
    Vector2f layout;
    Rect rect;
    CalculateLayout(layout, rect);
    const Vector3f local = GetLocalPosition();
    // The layout already includes the anchored position, so only the difference to the local
    // position is added: anchored 10, layout 60 and local x 75 give 25.
    const Vector2f anchored(m_AnchoredPosition.x + (local.x - layout.x), m_AnchoredPosition.y + (local.y - layout.y));
    if (flags & kPlacedByCanvas)
        m_AnchoredPosition = anchored;
    else
        SetAnchoredPosition(anchored);
}

RectTransform::WorldRect RectTransform::CaptureWorldRect()
{
    const Rect rect = GetRect();
    return WorldRect{GetPosition(), rect.width, rect.height};
}

// Width is the anchor span plus the size delta, so the missing part is added to the delta: 200
// captured against 150 laid out raises it by 50.
void RectTransform::RestoreWorldRect(const WorldRect& captured, bool notify)
{
    Vector2f layout;
    Rect rect;
    CalculateLayout(layout, rect);
    m_SizeDelta.x += captured.width - rect.width;
    m_SizeDelta.y += captured.height - rect.height;
    UpdateRectTransform(false);
    // Measured after the size is settled. The drift is a world vector, while the anchored position
    // counts in the parent's space; under a parent scaled by 2, a drift of 10 becomes 5.
    const Vector3f drift = captured.position - GetPosition();
    const Transform* space = GetParent() != nullptr ? GetParent() : this;
    const Vector3f local = space->GetWorldToLocalMatrix().MultiplyVector3(drift);
    m_AnchoredPosition.x += local.x;
    m_AnchoredPosition.y += local.y;
    UpdateRectTransform(notify);
}

void RectTransform::InitializeClass()
{
    // Older data names the anchored position "m_Position".
    RegisterFieldNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    // The cast holds because the callback is registered for this type; the change flags arrive as
    // the message's integer value.
    GetMessageHandler().RegisterMessageCallback(TypeOf<RectTransform>(), kOnTransformChanged,
        [](Object* receiver, int, MessageData* data) { static_cast<RectTransform*>(receiver)->OnTransformChanged(uint32_t(data->value.intValue)); },
        kOnTransformChanged.parameterClass);
}
} // namespace UI
