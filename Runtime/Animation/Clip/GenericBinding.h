#pragma once

// The hashed name of the property one animation curve animates, and the
// small reference records it is stored with. Apart from the clip records so
// that the modules binding properties need not see the curve types.

#include <cstdint>
#include <type_traits>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace animation
{
// An object reference held as an instance ID under the stored type name of its class.
template<class Tag>
struct InstanceReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return Tag::kTypeString; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
};
struct ObjectReferenceTag { static constexpr const char* kTypeString = "PPtr<Object>"; };
struct ScriptReferenceTag { static constexpr const char* kTypeString = "PPtr<ScriptAsset>"; };
typedef InstanceReference<ObjectReferenceTag> ObjectReference;
typedef InstanceReference<ScriptReferenceTag> ScriptReference;

// A class held as its type record, stored as its class ID ("Type*", 4 bytes;
// -1 for none). An ID no registered class has reads as a placeholder record,
// so that it is written back unchanged. The record pointer comes first: the
// reader's converters from other stored integer types write it in place.
struct ClassField
{
    const TypeRecord* type = nullptr;

    int32_t GetClassID() const { return type ? type->classID : -1; }
    static const TypeRecord* FromClassID(int32_t classID);
    static const char* GetTypeString() { return "Type*"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsGeneratingTypeTree())
        {
            int32_t id = -1;
            transfer.TransferBasicData(id);
        }
        else if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
        }
        else if constexpr (TransferFunction::IsReading())
        {
            int32_t id = -1;
            transfer.TransferBasicData(id);
            type = FromClassID(id);
        }
        else
        {
            int32_t id = GetClassID();
            transfer.TransferBasicData(id);
        }
    }
};

} // namespace animation

template<>
struct SerializeTraits<animation::ClassField>
{
    static const char* GetTypeString() { return "Type*"; }
    static constexpr bool kIsBasic = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(animation::ClassField& field, TransferFunction& transfer) { field.Transfer(transfer); }
};

namespace animation
{
// Which property one of the clip's curves animates: path and attribute IDs,
// the class, and for script fields the script.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        ObjectReference reference{ script };
        transfer.Transfer(reference, "script");
        script = reference.instanceID;
        bool oldClassID = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
            oldClassID = transfer.IsVersionAtMost(1);
        if (oldClassID)
        {
            ClassField classID;
            transfer.Transfer(classID, "classID");
            typeID = classID.GetClassID();
        }
        else
            transfer.Transfer(typeID, "typeID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }
};

} // namespace animation
