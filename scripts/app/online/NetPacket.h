// NetPacket: one online packet record (category 0-3, type 0-31, an optional
// payload) and its framing in both directions, over the wire library
// (scripts/app/online/wire). The messages inside are ProtoSerializer's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct ProtoSerializer;

struct NetPacket : ScriptRuntime::Object
{
    int32_t category;
    int32_t type;
    ScriptRuntime::Array* payload; // System.Byte[], null for none

    void Construct() {}
    int32_t get_Category() { return category; }
    void set_Category(int32_t value) { category = value; }
    int32_t get_Type() { return type; }
    void set_Type(int32_t value) { type = value; }
    ScriptRuntime::Array* get_Payload() { return payload; }
    void set_Payload(ScriptRuntime::Array* value) { payload = value; }

    // The packet carrying the message, encoded with the online client's
    // serializer (see SetNetSerializerSource): length, type byte, message.
    static ScriptRuntime::Array* Encode(int32_t category, int32_t type, ScriptRuntime::Object* message);
    static ScriptRuntime::Array* EncodeWith(ProtoSerializer* serializer, int32_t category, int32_t type,
                                            ScriptRuntime::Object* message);
    // A packet without payload: 00 for (0,0), else 01 and the type byte.
    static ScriptRuntime::Array* EncodeHeader(int32_t category, int32_t type);
    // A record from a received type byte (category bits 5-6, type bits 0-4);
    // with a payload, inflated first when bit 7 says it is compressed.
    static NetPacket* FromTypeByte(uint8_t typeByte);
    static NetPacket* FromTypeByteAndPayload(uint8_t typeByte, ScriptRuntime::Array* payload);
    // The complete gzip content of the bytes, at most 1 MiB; damaged data or
    // more content raise InvalidOperationException.
    static ScriptRuntime::Array* Decompress(ScriptRuntime::Array* bytes);

    // A record of a received packet whose payload is already inflated.
    static NetPacket* Make(uint8_t typeByte, const uint8_t* payload, size_t size, bool hasPayload);
};

// Where NetPacket.Encode finds the online client's serializer. The online
// client installs its accessor; without one, or while it gives null (no
// client woke yet), Encode raises the null-reference error.
using NetSerializerSource = ProtoSerializer* (*)();
void SetNetSerializerSource(NetSerializerSource source);

void DefineNetPacket(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
