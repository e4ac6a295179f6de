#pragma once

// The serialized form of native objects: every class's fields sit under a root
// node "Base" typed with the class name. Include only where transfers are
// defined; Object.h itself stays free of the serialization headers.

#include <type_traits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

// Transfer option: copying one object's data onto another leaves the owner
// links (a game object's component list, a component's game object) alone.
enum { kSkipOwnerLinks = 0x4000 };

template<class TransferFunction, class Body>
void TransferObjectBase(Object& object, TransferFunction& transfer, Body&& body)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer("Base", object.GetTypeRecord()->className, &object, 0);
        body();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        transfer.BeginTransfer("Base", object.GetTypeRecord()->className, nullptr, true);
        body();
        transfer.EndTransfer();
    }
    else
        body();
}

// Out-of-class definitions of the six transfer kinds of a class with a
// `template<class T> void Transfer(T&)`.
#define VR_DEFINE_OBJECT_TRANSFERS(Class)                                                                                         \
    void Class::TransferWrite(BinaryStreamWriter& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }                     \
    void Class::TransferRead(BinaryStreamReader& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }                      \
    void Class::TransferRemap(ReferenceRemapTransfer& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }                 \
    void Class::TransferTypeTree(TypeTreeGenerator& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }                   \
    void Class::TransferReadSwapped(SwappedBinaryStreamReader& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }        \
    void Class::TransferCheckedRead(TypeTreeReader& t) { TransferObjectBase(*this, t, [&] { Transfer(t); }); }

// An immediate reference: kept as a pointer, stored as m_FileID/m_PathID and
// resolved as soon as it is read (on the loading thread through the
// persistent manager's threaded lookup).
template<class T>
struct ImmediateReference
{
    T*& pointer;

    static const char* GetTypeString() { return T::kReferenceTypeString; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int32_t id = pointer ? pointer->GetInstanceID() : 0;
        TransferInstanceIDReference(id, transfer);
        if constexpr (TransferFunction::IsReading())
            pointer = dynamic_object_cast<T>(Object::IDToPointerMaybeLoad(id, (transfer.GetFlags() & kThreadedLoad) != 0));
        else if constexpr (TransferFunction::IsRemapPPtrTransfer())
            pointer = dynamic_object_cast<T>(Object::IDToPointer(id));
    }
};

// Transfers a reference field under its "PPtr<Class>" type name.
template<class T, class TransferFunction>
void TransferImmediateReference(T*& pointer, const char* name, TransferFunction& transfer, uint32_t metaFlags = 0)
{
    ImmediateReference<T> reference{ pointer };
    transfer.Transfer(reference, name, metaFlags);
}

template<class T>
template<class TransferFunction>
void PPtr<T>::Transfer(TransferFunction& transfer)
{
    TransferInstanceIDReference(m_InstanceID, transfer);
}
