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

#include "Runtime/Animation/Clip/GenericBinding.h"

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
