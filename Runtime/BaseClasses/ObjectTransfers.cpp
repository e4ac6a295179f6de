/*
 * Reads, writes and remaps the data of game objects, components and named objects through one
 * templated Transfer per class, which the macro near the end expands for the six transfer kinds.
 * The order of the Transfer calls is the stored layout, so reading and writing share it. Older
 * layouts are converted while reading, and values that are not stored, such as component type
 * indices, are rebuilt afterwards.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

namespace
{
    // The component list of class versions up to 4: (class ID, component) pairs.
    struct LegacyComponentPair
    {
        int32_t classID = 0;
        Voror::Component* component = nullptr;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, "first");
            TransferImmediateReference(component, "second", transfer);
        }
    };

    // The name passes through a temporary core::string, with a null name transferred as empty
    // text. Only a read assigns it back, so writes and remaps leave the object's name untouched.
    template<class TransferFunction>
    void TransferName(ConstantString& name, TransferFunction& transfer)
    {
        core::string text(name.c_str() ? name.c_str() : "", kMemString);
        transfer.Transfer(text, "m_Name");
        if constexpr (TransferFunction::IsReading())
            name.Assign(text.c_str(), kMemString);
    }
}

// Only the reference is transferred. The pair's typeIndex is left for GameObject::Transfer to fill
// in, since it follows from the component.
template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    TransferImmediateReference(component, "component", transfer);
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCurrentSerializedVersion);
    const uint32_t referenceFlags = kOwningReference | kHideInEditorMask;
    // The older layout is read whatever the options say: it has no owner links to skip.
    if (transfer.IsVersionAtMost(4))
    {
        dynamic_array<LegacyComponentPair> pairs(kMemTempAlloc);
        transfer.Transfer(pairs, "m_Component", referenceFlags);
        // Cleared first so that the converted pairs replace the list instead of adding to it.
        // Pairs whose component did not resolve are dropped, and the stored class ID is not used.
        m_Component.clear();
        for (LegacyComponentPair& p : pairs)
            if (p.component)
                m_Component.push_back(ComponentPair::FromComponent(p.component));
    }
    else if ((transfer.GetFlags() & kSkipOwnerLinks) == 0)
        transfer.Transfer(m_Component, "m_Component", referenceFlags);
    // Runs for both layouts, once the references have been resolved to pointers; a null component
    // gets index 0.
    if constexpr (TransferFunction::IsReading())
        for (ComponentPair& p : m_Component)
            p.typeIndex = p.component ? int32_t(p.component->GetRuntimeTypeIndex()) : 0;

    transfer.Transfer(m_Layer, "m_Layer");
    TransferName(m_Name, transfer);
    transfer.Transfer(m_Tag, "m_Tag");
    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");
    if constexpr (TransferFunction::IsReading())
    {
        // Persistent objects of versions up to 3 become active whatever value was stored; other
        // objects keep the stored value.
        if (transfer.IsVersionAtMost(3) && IsPersistent())
            active = true;
        m_IsActive = active ? 1 : 0;
        // A stored layer outside 0-31 is not kept.
        if (m_Layer >= 32)
            m_Layer = 0;
    }
}

template<class TransferFunction>
void Voror::Component::Transfer(TransferFunction& transfer)
{
    if ((transfer.GetFlags() & kSkipOwnerLinks) == 0)
        TransferImmediateReference(m_GameObject, "m_GameObject", transfer, kOwningReference | kHideInEditorMask);
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    TransferName(m_Name, transfer);
}

// The Transfer bodies are visible in this file only, so other files can link just to the
// instantiations listed below. A new transfer kind needs a line there as well.
VR_DEFINE_OBJECT_TRANSFERS(GameObject)
VR_DEFINE_OBJECT_TRANSFERS(Voror::Component)
VR_DEFINE_OBJECT_TRANSFERS(NamedObject)

// Derived components in other modules transfer the component's fields first.
template void Voror::Component::Transfer(BinaryStreamWriter&);
template void Voror::Component::Transfer(BinaryStreamReader&);
template void Voror::Component::Transfer(ReferenceRemapTransfer&);
template void Voror::Component::Transfer(TypeTreeGenerator&);
template void Voror::Component::Transfer(SwappedBinaryStreamReader&);
template void Voror::Component::Transfer(TypeTreeReader&);

// Named assets transfer the name first.
template void NamedObject::Transfer(BinaryStreamWriter&);
template void NamedObject::Transfer(BinaryStreamReader&);
template void NamedObject::Transfer(ReferenceRemapTransfer&);
template void NamedObject::Transfer(TypeTreeGenerator&);
template void NamedObject::Transfer(SwappedBinaryStreamReader&);
template void NamedObject::Transfer(TypeTreeReader&);
