// The online message set: eighteen messages and four enumerations as script
// classes, laid out from OnlineMessages.inc. Each message has one property
// per field, named after its number (get_Field1, set_Field1, ...), a
// constructor that sets the defaults, and a slot for the unrecognised fields
// it read, made on first use. ProtoSerializer encodes and decodes them.
#pragma once

#include <cstdint>
#include <span>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// Messages and enumerations share one numbering, the keys of ProtoSerializer's
// table: 0 to 21.
inline constexpr int32_t kNetTypeCount = 22;

// The enumerations (wire value = numeric value). An enumeration-typed field
// holding a value outside its enumeration cannot be encoded.
enum class NetSingleCode : int32_t
{
};
enum class NetStatusCode : int32_t
{
};
enum class NetMatchKind : int32_t
{
};
enum class NetSignedCode : int32_t
{
};

struct NetEnumInfo
{
    const char* name;
    int32_t key;
    std::span<const int32_t> values;
    std::span<const char* const> valueNames;
};
// The four enumerations in key order.
std::span<const NetEnumInfo> NetEnums();
// Whether the value belongs to the enumeration of that key.
bool NetEnumHasValue(int32_t enumKey, int32_t value);

// The unrecognised fields a message read: each field's header and raw value,
// exactly as read, one after another; written back after the known fields.
struct NetUnknownFields : ScriptRuntime::Object
{
    ScriptRuntime::Array* bytes; // System.Byte[], with room to grow
    int32_t length;              // bytes in use
};

// What every message holds besides its fields.
struct NetMessage : ScriptRuntime::Object
{
    NetUnknownFields* unknownFields; // null until the first unrecognised field
};

// Sets a message's defaults, as its constructor does.
void InitializeNetMessage(NetMessage* message, int32_t key);

#define VR_NET_MESSAGE(Name, Key) struct Name;
#define VR_NET_FIELD(Name, Number, Kind, Type, Presence)
#define VR_NET_END(Name)
#include "scripts/app/online/OnlineMessages.inc"
#undef VR_NET_MESSAGE
#undef VR_NET_FIELD
#undef VR_NET_END

#define VR_NET_MESSAGE(Name, Key)                                                                                      \
    struct Name : NetMessage                                                                                           \
    {                                                                                                                  \
        static constexpr int32_t kKey = Key;                                                                           \
        void Construct() { InitializeNetMessage(this, kKey); }
#define VR_NET_FIELD(Name, Number, Kind, Type, Presence)                                                               \
    Type field##Number;                                                                                                \
    Type get_Field##Number() { return field##Number; }                                                                 \
    void set_Field##Number(Type value) { field##Number = value; }
#define VR_NET_END(Name)                                                                                               \
    }                                                                                                                  \
    ;
#include "scripts/app/online/OnlineMessages.inc"
#undef VR_NET_MESSAGE
#undef VR_NET_FIELD
#undef VR_NET_END

// The class of a key in the current domain (null outside 0 to 21).
ScriptRuntime::Class* NetClassForKey(int32_t key);
// All 22 of them, indexed by key, resolved for the current domain.
ScriptRuntime::Class* const* NetClassTable();
// The name of a key's type ("NetData"), or null.
const char* NetTypeName(int32_t key);

// A new message of that key with its defaults, as its constructor makes it.
NetMessage* NewNetMessage(int32_t key);
template <class M> M* NewNetMessage() { return static_cast<M*>(NewNetMessage(M::kKey)); }

void DefineOnlineMessages(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
