// The flat command lists that move a script class's serialised fields: one
// list per class and transfer kind, built once from the class's metadata.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptAssetCache;

namespace ManagedSerialization
{
enum TransferKind : uint8_t
{
    kBinaryStreamReader = 1,
    kSwappedBinaryStreamReader = 2,
    kBinaryStreamWriter = 3,
    kTypeTreeReader = 5,
    kTypeTreeGenerator = 6,
    kReferenceRemapTransfer = 7,
    kJsonDocumentWriter = 8,
    kJsonDocumentReader = 9
};

// kind + 256 * referencesOnly.
typedef uint16_t TransferCommandKey;
inline constexpr TransferCommandKey kReferencesOnlyKey = kReferenceRemapTransfer + 256;

// The value types a field can hold directly; everything else is nested or skipped.
enum ValueType : uint8_t
{
    kValueNone,
    kValueBoolean,
    kValueByte,
    kValueSByte,
    kValueInt16,
    kValueUInt16,
    kValueChar,
    kValueInt32,
    kValueUInt32,
    kValueInt64,
    kValueUInt64,
    kValueSingle,
    kValueDouble,
    kValueString,
    kValueVector2,
    kValueVector3,
    kValueVector4,
    kValueQuaternion,
    kValueColor,
    kValueRect,
    kValueBounds,
    kValueMatrix4x4,
    kValueColor32,
    kValueLayerMask,
    kValueObjectReference,
    kValuePropertyName,
    // Script objects that own one engine record each (its address in their
    // first field); the record's own stored form moves through every kind.
    kValueAnimationCurve,
    kValueGradient,
    kValueRectOffset,
    kValueGUIStyle,
    kValueTypeCount
};

inline bool IsWrappedRecord(ValueType type)
{
    return type >= kValueAnimationCurve && type <= kValueGUIStyle;
}
// Values held in script memory as object references.
inline bool IsHeldByReference(ValueType type)
{
    return type == kValueString || type == kValueObjectReference || IsWrappedRecord(type);
}

enum CommandType : uint8_t
{
    kCommandValue,      // one value in place
    kCommandArray,      // an array or List of values
    kCommandNested,     // header: a nested object or struct, nestedCount commands follow
    kCommandNestedArray, // header: an array or List of nested objects
    kCommandCallback
};

struct TransferCommand
{
    CommandType type = kCommandValue;
    ValueType value = kValueNone; // element type for arrays
    uint8_t valueTypeFlag = 0;    // the declared type (or element) is a struct
    uint8_t isList = 0;
    uint8_t beforeSerialize = 0;
    uint8_t afterDeserialize = 0;
    ScriptingFieldPtr field = nullptr;
    const char* name = nullptr;
    ScriptingClassPtr typeClass = nullptr;  // the field's declared class (array or List class)
    ScriptingClassPtr valueClass = nullptr; // the value's class, or the element class
    ScriptingFieldPtr itemsField = nullptr; // a List's items array
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    int32_t nestedCount = 0;
    ScriptingMethodPtr callback = nullptr;
};

struct TransferCommandList
{
    std::vector<TransferCommand> commands;
    uint8_t depthErrorReported = 0;
};

// Fields at this depth that would nest further are refused with one warning.
inline constexpr int kMaxSerializationDepth = 8;

// Resolves the classes the builder relies on (the engine's attributes, value
// types and bases); called by the script manager's set-up and on demand.
void InitializeSerializationClasses();
void ResetSerializationClasses();

// Appends the commands of a class to the list (callback commands, base
// classes, own fields).
void BuildTransferCommands(ScriptingClassPtr klass, TransferCommandKey key, TransferCommandList& out);
// The class's cached list for the key, built on first use; null without a
// script cache or for an uncached key.
const std::vector<TransferCommand>* GetTransferCommands(ScriptAssetCache* cache, TransferCommandKey key);
void DestroyTransferCommandCache(ScriptAssetCache* cache);
// The list of a class without a script cache, built on first use and kept
// until the assemblies are loaded again.
const std::vector<TransferCommand>& GetClassTransferCommands(ScriptingClassPtr klass, TransferCommandKey key);

// The value type a field of the class holds; an enum over a 64-bit integer
// holds none, and is reported once for `field` when one is given.
ValueType FindValueType(ScriptingClassPtr klass, ScriptingFieldPtr field = nullptr);
// Byte size of a value of the type in script memory (references: a pointer).
size_t ValueTypeSize(ValueType type);
std::string GetQualifiedFieldName(ScriptingFieldPtr field);
// Calls the hook on an object, or on a struct at an address; exceptions are logged.
void InvokeCallback(ScriptingMethodPtr method, ScriptingObjectPtr target, void* unboxed);
// The script object a stored reference names when it is of the field's class,
// else null. `flags` are the transfer's: while a file is read, a script
// component stored after the reader is read first, so that its script object
// exists.
ScriptRuntime::Object* ReferenceToScriptObject(int32_t instanceID, ScriptingClassPtr valueClass, uint32_t flags);
} // namespace ManagedSerialization
