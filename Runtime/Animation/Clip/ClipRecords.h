#pragma once

// The records inside an animation clip: its curve list elements, its events
// and its binding constant, each with the transfers of every kind.

#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Core/String.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/VectorTransfer.h"
#include "Runtime/Serialize/PersistentReference.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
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

// One element of a clip's event list: a script method to call when playback
// crosses `time`, with its argument. The last three members are set only
// while the event is being delivered.
struct AnimationEvent
{
    float time = 0;
    core::string functionName;
    core::string data;
    int32_t objectReferenceParameter = 0;
    float floatParameter = 0;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    void* stateSender = nullptr;
    const void* stateInfo = nullptr;
    const void* clipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        animation::ObjectReference reference{ objectReferenceParameter };
        transfer.Transfer(reference, "objectReferenceParameter");
        objectReferenceParameter = reference.instanceID;
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

namespace animation
{
// A keyed curve of one transform path (rotation, Euler angles, position or scale).
template<class Curve>
struct PathCurve
{
    Curve curve;
    core::string path;
    uint32_t hash = 0; // the legacy component's cached binding hash, 0 until computed

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct QuaternionCurveElement : PathCurve<QuaternionCurve>
{
    static const char* GetTypeString() { return "QuaternionCurve"; }
};
struct Vector3CurveElement : PathCurve<Vector3Curve>
{
    static const char* GetTypeString() { return "Vector3Curve"; }
};

// What a float or object-reference curve is bound to, after its keys.
template<class TransferFunction>
void TransferCurveBinding(TransferFunction& transfer, core::string& attribute, core::string& path, ClassField& classID, ScriptReference& script)
{
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

// A float curve bound to a property of a component (or a script's field).
struct FloatCurveElement
{
    AnimationCurve curve;
    core::string attribute;
    core::string path;
    ClassField classID;
    ScriptReference script;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        TransferCurveBinding(transfer, attribute, path, classID, script);
    }
};

struct PPtrKeyframe
{
    float time = 0;
    ObjectReference value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

// Object references over time, bound like a float curve.
struct PPtrCurveElement
{
    std::vector<PPtrKeyframe> curve;
    core::string attribute;
    core::string path;
    ClassField classID;
    ScriptReference script;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        TransferCurveBinding(transfer, attribute, path, classID, script);
    }
};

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

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{ kMemAnimation };
    dynamic_array<ObjectReference> pptrCurveMapping{ kMemAnimation };

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};
} // namespace animation
