// The script half of a transfer: the serialised fields of one script
// instance, moved through the stream transfer kinds by the class's commands.
#pragma once

#include "Runtime/Scripting/Serialization/TransferCommands.h"

class BinaryStreamReader;
class SwappedBinaryStreamReader;
class BinaryStreamWriter;
class TypeTreeGenerator;
class TypeTreeReader;
class ReferenceRemapTransfer;
struct ScriptAssetCache;

namespace ManagedSerialization
{
// Stored child i of a Matrix4x4 (e00, e01, ... e33, row by row) is the float
// at this index of the column-major script value.
inline constexpr uint8_t kMatrixStoredIndex[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Transfer option bit of the read and remap that fill an object clone.
inline constexpr uint32_t kTransferCloning = 0x80;

void TransferScriptInstance(BinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);
void TransferScriptInstance(SwappedBinaryStreamReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);
void TransferScriptInstance(BinaryStreamWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);
// The type-tree kinds and the remap of references to engine objects.
void TransferScriptInstance(TypeTreeGenerator& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);
void TransferScriptInstance(TypeTreeReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);
void TransferScriptInstance(ReferenceRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache);

// Makes these the script half of every script component's transfers, and
// resolves the serialiser's classes at each assembly load.
void InstallScriptInstanceTransfers();

// Where the fields of the value being moved lie: an object, or a value
// stored unboxed at `offset` inside `data`.
struct TransferTarget
{
    bool isObject = true;
    char* data = nullptr;
    int32_t offset = -1;

    // Runtime offsets count the object header; an unboxed value has none.
    char* FieldAddress(int32_t fieldOffset) const
    {
        return isObject ? data + fieldOffset : data + offset + fieldOffset - int32_t(ScriptRuntime::kObjectHeaderSize);
    }
    ScriptingObjectPtr Object() const { return isObject ? ScriptingObjectPtr(reinterpret_cast<ScriptRuntime::Object*>(data)) : nullptr; }
};

// The class's cached command list for the key, else one built into
// `temporary` (no script cache, or a key that is never cached).
const std::vector<TransferCommand>& CommandsFor(ScriptingClassPtr klass, ScriptAssetCache* cache, TransferCommandKey key,
                                                TransferCommandList& temporary);

// A new object of the class with its constructor run; a throwing
// constructor is logged and the object used all the same.
ScriptingObjectPtr NewConstructedObject(ScriptingClassPtr klass);
// The object in a reference field, created (and stored) when null.
ScriptingObjectPtr GetOrCreateFieldObject(const TransferCommand& command, const TransferTarget& target);
// The array behind an array or List field, and how to store a new one back.
ScriptingArrayPtr GetFieldArray(const TransferCommand& command, const TransferTarget& target, int32_t& length);
void SetFieldArray(const TransferCommand& command, const TransferTarget& target, ScriptingArrayPtr array);
TransferTarget NestedTarget(const TransferCommand& header, const TransferTarget& container);
TransferTarget ElementTarget(ScriptingArrayPtr array, ScriptingClassPtr elementClass, int32_t index);
// Whether the kind runs the command's hook, by the transfer options.
bool ShouldRunCallback(TransferKind kind, const TransferCommand& command, uint32_t options);
void RunCallback(const TransferCommand& command, const TransferTarget& target);

// A script instance as a value for the transfer helpers.
struct ScriptInstanceData
{
    ScriptingObjectPtr object;
    ScriptingClassPtr klass;
    ScriptAssetCache* cache;

    static const char* GetTypeString() { return "ScriptInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptInstance(transfer, object, klass, cache);
    }
};
} // namespace ManagedSerialization
