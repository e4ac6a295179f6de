/*
 * Supplies two small object classes and a tree builder for the cloning tests. Both classes pass
 * their fields through the engine's transfer objects, the route by which values and references
 * reach a copy. RegisterCloningTestClasses must have run before objects of either class are
 * produced, because production goes through the type registry.
 */
#pragma once

#include <string>
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

// A component with a value and a reference, that notes on Awake whether its
// reference already resolves.
class Link : public Voror::Component
{
    VR_DECLARE_OBJECT_CLASS(Link, Voror::Component)
public:
    Link(MemLabel l, ObjectCreationMode m) : Voror::Component(l, m) {}
    void TransferWrite(BinaryStreamWriter& t) override { Voror::Component::TransferWrite(t); Fields(t); }
    void TransferRead(BinaryStreamReader& t) override { Voror::Component::TransferRead(t); Fields(t); }
    void TransferRemap(ReferenceRemapTransfer& t) override { Voror::Component::TransferRemap(t); Fields(t); }
    // Shared by writing, reading and remapping, so the three can't drift apart in field order.
    // awakeMode and targetResolvedAtAwake are left out on purpose of the copy: they describe what
    // happened to this very object.
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        TransferInstanceIDReference(target, transfer);
    }
    void Awake(int mode) override
    {
        awakeMode = mode;
        // Must be sampled here, since a target created later would resolve by the time a test
        // looks.
        targetResolvedAtAwake = Target() != nullptr;
    }
    int32_t value = 0;
    // An instance ID, with 0 for no target. Target() looks it up on each call, so a destroyed
    // object gives null and not a dangling pointer.
    int32_t target = 0;
    Object* Target() const { return Object::IDToPointer(target); }
    void SetTarget(Object* o) { target = o ? o->GetInstanceID() : 0; }
    int awakeMode = -1;
    bool targetResolvedAtAwake = false;
};


// An asset with a payload.
class Blob : public NamedObject
{
    VR_DECLARE_OBJECT_CLASS(Blob, NamedObject)
public:
    Blob(MemLabel l, ObjectCreationMode m) : NamedObject(l, m) {}
    void TransferWrite(BinaryStreamWriter& t) override { NamedObject::TransferWrite(t); t.Transfer(payload, "payload"); }
    void TransferRead(BinaryStreamReader& t) override { NamedObject::TransferRead(t); t.Transfer(payload, "payload"); }
    int32_t payload = 0;
};


inline void RegisterCloningTestClasses()
{
    // The slot is the class's own static type record, which TypeOf and the registry are tied
    // together through.
    auto add = [](TypeRecord record, TypeRecord* slot) {
        TypeRegistration r = {};
        r.record = record;
        r.slot = slot;
        TypeRegistry::RegisterType(r);
    };
    add(TypeRecord{ TypeOf<Voror::Component>(), &ConstructObjectOfClass<Link>, "Link", "", 90200, int32_t(sizeof(Link)),
            TypeRecord::kUnregistered, 0, false, false, nullptr, 0 },
        &TypeContainer<Link>::rtti);
    add(TypeRecord{ TypeOf<NamedObject>(), &ConstructObjectOfClass<Blob>, "Blob", "", 90201, int32_t(sizeof(Blob)), TypeRecord::kUnregistered,
            0, false, false, nullptr, 0 },
        &TypeContainer<Blob>::rtti);
}

// A chain of `depth` levels with `fanout` children each, every game object
// carrying a Link to its parent's game object (the root's points at `outside`).
inline GameObject& BuildLinkedTree(const char* name, int depth, int fanout, Object* outside, GameObject* parent = nullptr)
{
    // Each call makes one node, then recurses for its children.
    GameObject& go = CreateGameObject(name, "Transform", nullptr);
    if (parent)
        go.GetTransform().SetParent(parent->GetTransformPtr());
    Link& link = *static_cast<Link*>(AddComponentUnchecked(go, TypeOf<Link>()));
    link.value = depth;
    // Only the root has no parent, so only its Link gets the outside object, which may be null.
    link.SetTarget(parent ? static_cast<Object*>(parent) : outside);
    // Depth 1 is a leaf. Depth 3 with fanout 2 gives 1 + 2 + 4 = 7 nodes, with the values 3, 2 and
    // 1 by level.
    if (depth > 1)
        for (int i = 0; i < fanout; ++i)
            BuildLinkedTree(name, depth - 1, fanout, outside, &go);
    return go;
}
