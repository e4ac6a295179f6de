// ProtoSerializer: the type model of the online message set. Keys 0 to 21
// name the eighteen messages and four enumerations; per key one writer and one
// reader encode and decode with the Protocol Buffers wire format (proto2
// semantics) on the library's coded streams (its array writers, its input
// stream), with the set's presence rules on top: fields in ascending number,
// each under its rule, then the unrecognised fields the message kept, unchanged.
//
// Encoding and decoding errors (an unexpected subtype, an enumeration value
// outside its enumeration, an invalid boolean, a length or varint running past
// the input, an invalid field header) raise InvalidOperationException; no
// partial message comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// The type model's writer (appending to a byte string) and reader (over the
// library's coded input stream); defined where they are used, so that no
// library type leaks out.
class NetMessageWriter;
class NetMessageReader;

struct ProtoSerializer : ScriptRuntime::Object
{
    void Construct() {}

    // The key of a type (System.Type): its own, or the nearest base type's in
    // the set (whose writer then refuses the subtype); -1 outside the set.
    int32_t GetKey(ScriptRuntime::Object* type);
    static int32_t KeyOfClass(const ScriptRuntime::Class* klass);

    // The message's encoding. A type outside the set is refused.
    ScriptRuntime::Array* Serialize(ScriptRuntime::Object* message);
    // The whole payload as one message of the type (null payload: no bytes).
    ScriptRuntime::Object* Deserialize(ScriptRuntime::Array* payload, ScriptRuntime::Object* type);

    // The writer or reader of one key; any other key writes nothing and reads
    // no object. Enumeration keys carry a boxed enumeration value as field 1
    // of an otherwise empty message.
    void WriteByKey(int32_t key, ScriptRuntime::Object* value, NetMessageWriter& writer);
    ScriptRuntime::Object* ReadByKey(int32_t key, ScriptRuntime::Object* existing, NetMessageReader& reader);

    // The same for C++ callers, on plain bytes; SerializeTo appends to `out`.
    void SerializeTo(std::string& out, ScriptRuntime::Object* message);
    ScriptRuntime::Object* DeserializeBytes(const uint8_t* data, size_t size, const ScriptRuntime::Class* type);
    std::string EncodeByKey(int32_t key, ScriptRuntime::Object* value);
    ScriptRuntime::Object* DecodeByKey(int32_t key, ScriptRuntime::Object* existing, const uint8_t* data, size_t size);
};

void DefineProtoSerializer(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
