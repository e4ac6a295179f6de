/*
 * Copies an object, or the game-object subtree it belongs to, in stages that share one
 * TempRemapTable. Blank copies are produced first and their ID pairs recorded, then the table is
 * sorted, data is serialised across and references are remapped. After that the copy gets its name
 * suffix and pose, and all copies are awoken together. Each CloneObject overload is a thin call
 * into CloneWithPose, which runs these stages in order.
 */
#include "Runtime/GameCode/Cloning/CloneObject.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Utility/SerializeUtility.h"

namespace
{
enum
{
    kCloneWriteFlags = 0x4000,
    kCloneReadFlags = 0x10004080,
    kCloneRemapFlags = 0x4080,
    kAwakeCreated = 4,
};

class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t MapInstanceID(int32_t instanceID, uint32_t) override
    {
        // An ID without a clone is kept, so references that leave the island still point at the
        // original. With the single pair 10 -> -4, a reference to 10 becomes -4 and one to 7 stays
        // 7.
        int32_t clone = m_Table.Find(instanceID);
        return clone != 0 ? clone : instanceID;
    }

private:
    const TempRemapTable& m_Table;
};

Quaternionf Inverse(const Quaternionf& q)
{
    // The conjugate, which equals the inverse only for unit quaternions.
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}

Quaternionf WorldRotation(const Transform& t)
{
    Quaternionf r = t.GetLocalRotation();
    // Each parent multiplies from the left, giving root * ... * parent * local.
    for (const Transform* p = t.GetParent(); p; p = p->GetParent())
        r = p->GetLocalRotation() * r;
    return r;
}

// Combines local scales only and ignores rotations, so skew from a rotated, unevenly scaled parent
// is not represented.
Vector3f LossyWorldScale(const Transform& t)
{
    Vector3f s = t.GetLocalScale();
    for (const Transform* p = t.GetParent(); p; p = p->GetParent())
        s = Scale(p->GetLocalScale(), s);
    return s;
}

void SetWorldPosition(Transform& t, const Vector3f& position)
{
    t.SetLocalPosition(t.GetParent() ? t.GetParent()->GetWorldToLocalMatrix().MultiplyPoint3(position) : position);
}

void SetWorldRotation(Transform& t, const Quaternionf& rotation)
{
    // World rotation is parent * local, so local is the parent's inverse times the wanted
    // rotation. Normalising removes the drift built up along the parent chain.
    t.SetLocalRotation(t.GetParent() ? NormalizeSafe(Inverse(WorldRotation(*t.GetParent())) * rotation) : rotation);
}

CloneCopyPreparer s_CopyPreparer = nullptr;

// Uses the no-lock creation mode, so the caller has to hold the registry lock, as CloneWithRemap
// does.
Object* ProduceLike(const Object& source)
{
    return Object::Produce(source.GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

// A new game object with copies of the source's components, registered in the
// table; its transform (when it has one) is returned through `copyTransform`.
GameObject* ProduceGameObjectCopy(GameObject& source, TempRemapTable& table, Transform*& copyTransform)
{
    GameObject* copy = static_cast<GameObject*>(ProduceLike(source));
    table.Add(source.GetInstanceID(), copy->GetInstanceID());
    // Game objects are left out of the serialise pass, so their own data has to be copied here.
    GameObject::CopyDataForClone(source, *copy);
    dynamic_array<ComponentPair>& components = copy->GetComponentContainerInternal();
    components.reserve(size_t(source.GetComponentCount()));
    copyTransform = nullptr;
    Transform* sourceTransform = source.GetTransformPtr();
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Voror::Component& component = source.GetComponentAtIndex(i);
        Voror::Component* c = static_cast<Voror::Component*>(ProduceLike(component));
        // The link is made in both directions by hand, the owner pointer here and the container
        // entry next. Components keep the source's order.
        c->SetGameObjectInternal(copy);
        components.push_back(ComponentPair::FromComponent(c));
        table.Add(component.GetInstanceID(), c->GetInstanceID());
        if (&component == sourceTransform)
            copyTransform = static_cast<Transform*>(c);
    }
    return copy;
}

// Depth-first copy of a transform subtree; children keep their order.
void ProduceHierarchyCopy(Transform& source, Transform* copyParent, TempRemapTable& table, dynamic_array<Transform*>& copiedTransforms)
{
    // Requires a source whose game object has this transform, so that the call below hands back a
    // copy to fill.
    Transform* copy = nullptr;
    ProduceGameObjectCopy(source.GetGameObject(), table, copy);
    copy->CopyLocalValuesFrom(source);
    copy->SetParentInternal(copyParent);
    if (copyParent)
        copyParent->GetChildrenInternal().push_back(copy);
    // Added before recursing, so index 0 is the subtree's root, which CloneWithRemap relies on.
    copiedTransforms.push_back(copy);
    copy->GetChildrenInternal().reserve(size_t(source.GetChildrenCount()));
    for (int i = 0; i < source.GetChildrenCount(); ++i)
        ProduceHierarchyCopy(source.GetChild(i), copy, table, copiedTransforms);
}

// These types get their data and links while the hierarchy is produced, so the serialise and remap
// pass skips them.
bool IsSetUpWithHierarchy(const Object& object)
{
    return object.GetTypeRecord() == TypeOf<GameObject>() || object.Is<Transform>();
}

// A component stands for its whole game object, so cloning it copies that object and its children.
// An object with no game object is copied alone. Returns the copy of the source itself, which need
// not be the root.
Object* CloneWithRemap(Object& source, Transform* parent, TempRemapTable& table)
{
    Voror::Component* sourceComponent = dynamic_object_cast<Voror::Component>(&source);
    GameObject* sourceGameObject = dynamic_object_cast<GameObject>(&source);
    if (sourceComponent)
        sourceGameObject = sourceComponent->GetGameObjectPtr();

    // Nothing of the island is reachable through the registry until every copy exists.
    Transform* copyRoot = nullptr;
    Object::LockRegistry();
    if (sourceGameObject)
    {
        if (Transform* rootTransform = sourceGameObject->GetTransformPtr())
        {
            dynamic_array<Transform*> copied(kMemTempAlloc);
            ProduceHierarchyCopy(*rootTransform, nullptr, table, copied);
            copyRoot = copied[0];
        }
        else
            ProduceGameObjectCopy(*sourceGameObject, table, copyRoot);
    }
    else if (Object* copy = ProduceLike(source))
        table.Add(source.GetInstanceID(), copy->GetInstanceID());
    Object::UnlockRegistry();
    // Pairs were appended in production order, and Find's binary search needs them sorted, so this
    // comes before the first lookup.
    table.Sort();
    // Only a lone object that could not be produced leaves the table empty.
    if (table.Pairs().empty())
        return nullptr;

    // Linked before any copy awakes, and before CloneWithPose works out local values relative to
    // the parent.
    if (copyRoot && parent)
    {
        copyRoot->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(copyRoot);
    }

    if (s_CopyPreparer)
        for (const auto& pair : table.Pairs())
            if (Object* from = Object::IDToPointer(pair.first), *to = Object::IDToPointer(pair.second); from && to)
                s_CopyPreparer(*from, *to);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    for (const auto& pair : table.Pairs())
    {
        Object* from = Object::IDToPointer(pair.first);
        Object* to = Object::IDToPointer(pair.second);
        if (!from || !to || IsSetUpWithHierarchy(*from))
            continue;
        SerializeObjectToBytes(*from, bytes, kCloneWriteFlags);
        DeserializeObjectFromBytes(*to, bytes, kCloneReadFlags);
        ReferenceRemapTransfer remap(kCloneRemapFlags, true);
        remap.SetGenerateIDFunctor(&functor);
        // After the read the copy still holds the source's reference IDs; this step swaps those
        // inside the island for the copies' IDs.
        to->TransferRemap(remap);
    }
    return Object::IDToPointer(table.Find(source.GetInstanceID()));
}

void AddCloneSuffix(Object& clone)
{
    // The suffix is added without a check for an earlier one, so cloning "A(Clone)" gives
    // "A(Clone)(Clone)".
    core::string name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}

Object* AwakeClones(const TempRemapTable& table, Object* result)
{
    Voror::AwakeQueue queue;
    queue.Reserve(table.Pairs().size());
    // The table is sorted, so copies are queued by source instance ID, not by hierarchy depth.
    for (const auto& pair : table.Pairs())
        if (Object* copy = Object::IDToPointer(pair.second))
        {
            copy->SetHideFlags(0);
            queue.Add(*copy);
        }
    // Read before the awake, because the result may no longer exist afterwards and can then only
    // be looked up by ID.
    const int32_t resultID = result->GetInstanceID();
    const bool isTransform = result->Is<Transform>();
    GameObject* resultGameObject = isTransform ? static_cast<Transform*>(result)->GetGameObjectPtr() : nullptr;
    queue.AwakeWithMode(kAwakeCreated, false);
    // An Awake may have replaced or destroyed the result.
    if (isTransform && resultGameObject && Object::IDToPointer(resultGameObject->GetInstanceID()))
        return resultGameObject->GetTransformPtr();
    return Object::IDToPointer(resultID);
}

// Null for an object that is neither a game object nor a component, and for a component without a
// game object, so callers test the result.
Transform* CopyRootTransform(Object* clone)
{
    if (GameObject* go = dynamic_object_cast<GameObject>(clone))
        return go->GetTransformPtr();
    if (Voror::Component* c = dynamic_object_cast<Voror::Component>(clone))
        return c->GetGameObjectPtr() ? c->GetGameObject().GetTransformPtr() : nullptr;
    return nullptr;
}

Transform* SourceRootTransform(Object& source)
{
    return CopyRootTransform(&source);
}

void NotifyParent(Transform* parent)
{
    if (parent && parent->GetGameObjectPtr())
        parent->SendMessage(kOnTransformChildrenChanged);
}

// Position and rotation come as a pair: rotation is dereferenced whenever position is set.
Object* CloneWithPose(Object& source, Transform* parent, const Vector3f* position, const Quaternionf* rotation, bool worldPositionStays)
{
    TempRemapTable table;
    Object* clone = CloneWithRemap(source, parent, table);
    if (!clone)
        return nullptr;
    AddCloneSuffix(*clone);
    // Without this step the copy keeps the source's local values and so moves with the new parent.
    // The world pose is read from the source, since the copy already hangs under the parent.
    if (worldPositionStays && parent)
    {
        Transform* from = SourceRootTransform(source);
        Transform* to = CopyRootTransform(clone);
        if (from && to)
        {
            const Vector3f worldPosition = from->GetLocalToWorldMatrix().GetPosition();
            const Quaternionf worldRotation = WorldRotation(*from);
            const Vector3f worldScale = LossyWorldScale(*from);
            const Vector3f parentScale = LossyWorldScale(*parent);
            SetWorldPosition(*to, worldPosition);
            SetWorldRotation(*to, worldRotation);
            // A near-zero parent scale cannot be divided out, so the world value is used as it is.
            // World 6 under parent 2 gives local 3; under parent 0 it stays 6.
            auto divide = [](float a, float b) { return std::fabs(b) < 1e-9f ? a : a / b; };
            to->SetLocalScale(Vector3f(divide(worldScale.x, parentScale.x), divide(worldScale.y, parentScale.y), divide(worldScale.z, parentScale.z)));
        }
    }
    // Null when an Awake destroyed the result, so it is tested again before use.
    clone = AwakeClones(table, clone);
    if (clone && position)
        if (Transform* to = CopyRootTransform(clone))
        {
            SetWorldPosition(*to, *position);
            SetWorldRotation(*to, *rotation);
        }
    NotifyParent(parent);
    return clone;
}
}

void SetCloneCopyPreparer(CloneCopyPreparer preparer)
{
    // One preparer is held at a time; a new one replaces the last.
    s_CopyPreparer = preparer;
}

void TempRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int32_t TempRemapTable::Find(int32_t source) const
{
    // Valid only after Sort. With pairs (3, -2) and (8, -4), Find(8) returns -4, while Find(5)
    // stops at 8, sees a different key and returns 0.
    const auto* it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source, [](const auto& p, int32_t id) { return p.first < id; });
    return it != m_Pairs.end() && it->first == source ? it->second : 0;
}

// The copy has no parent but keeps the source's local values. A source at local x = 1 under an
// unrotated, unscaled parent at x = 5 stands at 6, its copy at 1.
Object* CloneObject(Object& source)
{
    return CloneWithPose(source, nullptr, nullptr, nullptr, false);
}

// worldPositionStays has no effect when parent is null.
Object* CloneObject(Object& source, Transform* parent, bool worldPositionStays)
{
    return CloneWithPose(source, parent, nullptr, nullptr, worldPositionStays);
}

Object* CloneObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    return CloneWithPose(source, nullptr, &position, &rotation, false);
}

// The pose is in world space even though the copy has a parent.
Object* CloneObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation)
{
    return CloneWithPose(source, parent, &position, &rotation, false);
}
