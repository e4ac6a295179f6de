/*
 * Converts between messages and the byte form of online packets. Going out, a message is
 * serialized to a body, framed with its category and type, and copied into a new runtime array.
 * Coming in, the type byte is split into category, type and a compressed flag, and
 * FromTypeByteAndPayload inflates the payload when that flag is set. Encode needs a serializer
 * source to be set beforehand.
 */
#include "scripts/app/online/NetPacket.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/app/online/wire/Framing.h"
#include "scripts/app/online/wire/GzipInflate.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
ScriptRuntime::Class* s_NetPacket = nullptr;
ScriptRuntime::Class* s_Byte = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "NetPacket", &s_NetPacket},
    {"mscorlib.dll", "System", "Byte", &s_Byte},
};
// The 2 is the number of entries in kClasses and has to grow with it, or an added class pointer
// would not be filled.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, nullptr, 0, 0};

// Atomic because the source may be set on one thread while another encodes. Until it is set,
// Encode throws a null reference.
std::atomic<NetSerializerSource> s_Source{nullptr};

// Copies the bytes, so the array does not depend on the caller's buffer. Size 0 gives an empty
// array, not null, and skips the copy because data may then be null.
ScriptRuntime::Array* NewBytes(const uint8_t* data, size_t size)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(s_Byte, intptr_t(size));
    if (size) std::memcpy(ScriptRuntime::ArrayData(a), data, size);
    return a;
}

void CheckKind(int32_t category, int32_t type)
{
    if (!OnlineWire::IsValidKind(category, type))
        ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException",
                                            ("no packet has category " + std::to_string(category) + " and type " +
                                             std::to_string(type))
                                                .c_str());
}
} // namespace

void SetNetSerializerSource(NetSerializerSource source) { s_Source.store(source); }

ScriptRuntime::Array* NetPacket::Encode(int32_t category, int32_t type, ScriptRuntime::Object* message)
{
    const NetSerializerSource source = s_Source.load();
    ProtoSerializer* serializer = source ? source() : nullptr;
    if (!serializer) ScriptRuntime::ThrowNullReference();
    return EncodeWith(serializer, category, type, message);
}

ScriptRuntime::Array* NetPacket::EncodeWith(ProtoSerializer* serializer, int32_t category, int32_t type,
                                            ScriptRuntime::Object* message)
{
    if (!serializer) ScriptRuntime::ThrowNullReference();
    // Checked before serializing, so a kind that cannot be framed throws without any work on the
    // message.
    CheckKind(category, type);
    // Both buffers keep their capacity between calls, one pair per thread, and are cleared before
    // use because they still hold the previous packet. Serializing a message must not call
    // EncodeWith again on the same thread, as that would overwrite the body being built.
    thread_local std::string body;
    thread_local std::vector<uint8_t> packet;
    body.clear();
    serializer->SerializeTo(body, message);
    packet.clear();
    OnlineWire::AppendPacket(packet, category, type, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return NewBytes(packet.data(), packet.size());
}

ScriptRuntime::Array* NetPacket::EncodeHeader(int32_t category, int32_t type)
{
    CheckKind(category, type);
    uint8_t bytes[2];
    // WriteBarePacket fills the buffer and returns the length while the arguments are evaluated,
    // so the bytes are in place before NewBytes copies them.
    return NewBytes(bytes, OnlineWire::WriteBarePacket(bytes, category, type));
}

// The hasPayload flag separates a packet without payload, which keeps null, from one with an empty
// payload, which gets a zero-length array. The bytes are stored as given, even when the type byte
// says compressed.
NetPacket* NetPacket::Make(uint8_t typeByte, const uint8_t* payload, size_t size, bool hasPayload)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* p = static_cast<NetPacket*>(ScriptRuntime::NewObject(s_NetPacket));
    const OnlineWire::PacketKind kind = OnlineWire::SplitTypeByte(typeByte);
    p->category = kind.category;
    p->type = kind.type;
    if (hasPayload) p->payload = NewBytes(payload, size);
    return p;
}

NetPacket* NetPacket::FromTypeByte(uint8_t typeByte) { return Make(typeByte, nullptr, 0, false); }

NetPacket* NetPacket::FromTypeByteAndPayload(uint8_t typeByte, ScriptRuntime::Array* payload)
{
    NetPacket* p = FromTypeByte(typeByte);
    // An uncompressed payload is kept by reference, so later changes to the caller's array show in
    // the packet. Null stays null even with the compressed flag and never reaches Decompress,
    // which would throw.
    p->payload = payload && OnlineWire::SplitTypeByte(typeByte).compressed ? Decompress(payload) : payload;
    return p;
}

ScriptRuntime::Array* NetPacket::Decompress(ScriptRuntime::Array* bytes)
{
    if (!bytes) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("bytes"));
    std::vector<uint8_t> content;
    const OnlineWire::InflateStatus status = OnlineWire::InflateGzip(
        static_cast<const uint8_t*>(ScriptRuntime::ArrayData(bytes)), size_t(ScriptRuntime::GetArrayLength(bytes)), content);
    // Any status but kOk throws with its description, so partly inflated content is never
    // returned.
    if (status != OnlineWire::InflateStatus::kOk)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", OnlineWire::DescribeInflateStatus(status));
    return NewBytes(content.data(), content.size());
}

// Byte arrays are declared by type name because the C++ type Array does not tell the element type.
// Parameter indexes start at 0, so the payload of FromTypeByteAndPayload is 1. EncodeWith and Make
// are not registered and serve C++ callers only.
void DefineNetPacket(ScriptRuntime::ModuleBuilder& m)
{
    using P = NetPacket;
    m.DefineClass<P>(kAppNamespace, "NetPacket")
        .Field("category", &P::category, ScriptRuntime::kFieldPrivate)
        .Field("type", &P::type, ScriptRuntime::kFieldPrivate)
        .Field("payload", &P::payload, "System.Byte[]", ScriptRuntime::kFieldPrivate)
        .Method<&P::Construct>(".ctor")
        .Method<&P::get_Category>("get_Category")
        .Method<&P::set_Category>("set_Category", {"value"})
        .Method<&P::get_Type>("get_Type")
        .Method<&P::set_Type>("set_Type", {"value"})
        .Method<&P::get_Payload>("get_Payload")
        .ReturnType("System.Byte[]")
        .Method<&P::set_Payload>("set_Payload", {"value"})
        .ParamType(0, "System.Byte[]")
        .Method<&P::Encode>("Encode", {"category", "type", "message"})
        .ReturnType("System.Byte[]")
        .Method<&P::EncodeHeader>("EncodeHeader", {"category", "type"})
        .ReturnType("System.Byte[]")
        .Method<&P::FromTypeByte>("FromTypeByte", {"typeByte"})
        .Method<&P::FromTypeByteAndPayload>("FromTypeByteAndPayload", {"typeByte", "payload"})
        .ParamType(1, "System.Byte[]")
        .Method<&P::Decompress>("Decompress", {"bytes"})
        .ParamType(0, "System.Byte[]")
        .ReturnType("System.Byte[]");
}
} // namespace Kavrim
