/*
 * Holds the tables that describe the online messages and makes message objects from them. One key,
 * 0 to 21, ties them together: it indexes the type names, the field rows and the runtime classes.
 * The list in OnlineMessages.inc is expanded twice, into rows that code can walk and, in
 * DefineOnlineMessages, into class definitions for the script runtime. The rows are built on first
 * use; the classes are looked up by name, so they have to be defined before a lookup.
 */
#include "scripts/app/online/OnlineMessages.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/OnlineMessageRows.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// Values and names run in parallel and are paired by index, so the two arrays of a pair must keep
// the same length and order: kSignedValues[2] is -2 and kSignedNames[2] is CodeMinus2.
const int32_t kSingleValues[] = {1};
const char* const kSingleNames[] = {"Code1"};
const int32_t kStatusValues[] = {1, 2, 3, 4, 5, 6};
const char* const kStatusNames[] = {"Code1", "Code2", "Code3", "Code4", "Code5", "Code6"};
const int32_t kMatchValues[] = {1, 2};
const char* const kMatchNames[] = {"Kind1", "Kind2"};
const int32_t kSignedValues[] = {1, -1, -2, -3, -4, -5, -6, -7, -8};
const char* const kSignedNames[] = {"Code1",      "CodeMinus1", "CodeMinus2", "CodeMinus3", "CodeMinus4",
                                    "CodeMinus5", "CodeMinus6", "CodeMinus7", "CodeMinus8"};

// The number in each row is the enumeration's position in kTypeNames, for example 14 for
// NetMatchKind.
const NetEnumInfo kEnums[] = {
    {"NetSingleCode", 1, kSingleValues, kSingleNames},
    {"NetStatusCode", 8, kStatusValues, kStatusNames},
    {"NetMatchKind", 14, kMatchValues, kMatchNames},
    {"NetSignedCode", 20, kSignedValues, kSignedNames},
};

// A message field of another enumeration type needs its own specialization here, or its row gets
// refKey -1 and names no enumeration.
template <class E> constexpr int32_t kEnumKey = -1;
template <> constexpr int32_t kEnumKey<NetStatusCode> = 8;
template <> constexpr int32_t kEnumKey<NetMatchKind> = 14;

// The key a field's C++ type refers to: a nested message's or an enumeration's.
template <class T> constexpr int32_t RefKey()
{
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<NetMessage, std::remove_pointer_t<T>>)
        return std::remove_pointer_t<T>::kKey;
    else if constexpr (std::is_enum_v<T>)
        return kEnumKey<T>;
    else
        return -1;
}

// Type names in key order: the table of ProtoSerializer.
const char* const kTypeNames[kNetTypeCount] = {
    "NetData",  "NetSingleCode", "NetData2",  "NetReq03",  "NetEmpty",  "NetReq10", "NetReply0",     "NetStatus",
    "NetStatusCode", "NetReply2", "NetReq13", "NetReply3", "NetReq14", "NetReply4", "NetMatchKind", "NetReq11",
    "NetReply1", "NetPeer",      "NetReply6", "NetReply5", "NetSignedCode", "NetReq17",
};

struct Rows
{
    std::array<NetMessageRow, kNetTypeCount> byKey{};
    std::array<bool, kNetTypeCount> isMessage{};

    Rows()
    {
// The three macros work as a set: the first opens a block with an empty row, each field appends to
// that row, and the end macro stores it and closes the block. A field numbered 3 takes the offset
// of field3.
#define VR_NET_MESSAGE(Name, Key)                                                                                      \
    {                                                                                                                  \
        using M [[maybe_unused]] = Name;                                                                               \
        NetMessageRow row{#Name, Key, {}};
#define VR_NET_FIELD(Name, Number, Kind, Type, Presence)                                                               \
    row.fields.push_back({Number, NetFieldKind::Kind, NetPresence::Presence,                                           \
                          ScriptRuntime::Detail::OffsetOf(&M::field##Number), RefKey<Type>()});
#define VR_NET_END(Name)                                                                                               \
    Add(std::move(row));                                                                                               \
    }
#include "scripts/app/online/OnlineMessages.inc"
#undef VR_NET_MESSAGE
#undef VR_NET_FIELD
#undef VR_NET_END
    }

    // Stops the program when the list and the tables disagree, instead of letting messages be
    // walked with the wrong fields. Fields numbered 1, 2, 4 abort at i = 2, where 3 is expected.
    void Add(NetMessageRow row)
    {
        // The walkers index fields by number and the table by key.
        for (size_t i = 0; i < row.fields.size(); ++i)
            if (row.fields[i].number != i + 1) std::abort();
        // The range tests come first because the key then indexes kTypeNames. The name test
        // catches a key changed in only one of the two lists.
        if (row.key < 0 || row.key >= kNetTypeCount || std::strcmp(kTypeNames[row.key], row.name) != 0) std::abort();
        isMessage[size_t(row.key)] = true;
        byKey[size_t(row.key)] = std::move(row);
    }
};

const Rows& TheRows()
{
    // C++ runs this initialization once, even when two threads make the first call together.
    static const Rows rows;
    return rows;
}

// The classes of the table, resolved once per domain.
ScriptRuntime::Class* s_Classes[kNetTypeCount];
ScriptRuntime::String* s_Empty = nullptr;
// Each reference points at the s_Classes slot of its own key, so resolving them fills that table
// in key order.
const auto kClassRefs = [] {
    std::array<ScriptRuntime::ClassReference, kNetTypeCount> refs{};
    for (int32_t i = 0; i < kNetTypeCount; ++i) refs[size_t(i)] = {kAppAssembly, kAppNamespace, kTypeNames[i], &s_Classes[i]};
    return refs;
}();
const ScriptRuntime::StringLiteral kStrings[] = {{"", &s_Empty}};
ScriptRuntime::MethodMetadata s_Metadata{kClassRefs.data(), kClassRefs.size(), kStrings, 1, 0};

template <class T> T& At(NetMessage* m, int32_t offset) { return *reinterpret_cast<T*>(reinterpret_cast<char*>(m) + offset); }

} // namespace

std::span<const NetEnumInfo> NetEnums() { return kEnums; }

// An unknown enumeration key gives false, just like an unknown value. For key 20, -8 is found but
// 0 isn't.
bool NetEnumHasValue(int32_t enumKey, int32_t value)
{
    for (const NetEnumInfo& e : kEnums)
        if (e.key == enumKey)
        {
            for (int32_t v : e.values)
                if (v == value) return true;
            return false;
        }
    return false;
}

const NetMessageRow* NetMessageRowForKey(int32_t key)
{
    if (key < 0 || key >= kNetTypeCount) return nullptr;
    const Rows& rows = TheRows();
    // Key 8 is in range but belongs to an enumeration, so it gives null. A returned row lives in
    // the static table and stays valid.
    return rows.isMessage[size_t(key)] ? &rows.byKey[size_t(key)] : nullptr;
}

// Enumeration keys get their class here as well, unlike in NetMessageRowForKey.
ScriptRuntime::Class* NetClassForKey(int32_t key)
{
    if (key < 0 || key >= kNetTypeCount) return nullptr;
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return s_Classes[key];
}

ScriptRuntime::Class* const* NetClassTable()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    return s_Classes;
}

const char* NetTypeName(int32_t key) { return key >= 0 && key < kNetTypeCount ? kTypeNames[key] : nullptr; }

// Sets only the defaults that aren't zero: a shared empty string for kIfNotEmpty and 1 for
// kIfNotOne. Other fields are left as they are, so the object should come in zeroed. The writes go
// by presence alone, so a kIfNotEmpty row has to be a string and a kIfNotOne row a 32-bit field.
void InitializeNetMessage(NetMessage* message, int32_t key)
{
    const NetMessageRow* row = NetMessageRowForKey(key);
    if (!message || !row) return;
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    for (const NetFieldRow& f : row->fields)
    {
        if (f.presence == NetPresence::kIfNotEmpty) At<ScriptRuntime::String*>(message, f.offset) = s_Empty;
        else if (f.presence == NetPresence::kIfNotOne) At<int32_t>(message, f.offset) = 1;
    }
}

NetMessage* NewNetMessage(int32_t key)
{
    // The row lookup keeps enumeration keys out: NetClassForKey would return a class for key 8,
    // but that isn't a message.
    ScriptRuntime::Class* klass = NetMessageRowForKey(key) ? NetClassForKey(key) : nullptr;
    if (!klass) ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "not a message key of the online set");
    auto* m = static_cast<NetMessage*>(ScriptRuntime::NewObject(klass));
    InitializeNetMessage(m, key);
    return m;
}

void DefineOnlineMessages(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<NetUnknownFields>(kAppNamespace, "NetUnknownFields")
        .Field("bytes", &NetUnknownFields::bytes, "System.Byte[]", kFieldPrivate)
        .Field("length", &NetUnknownFields::length, kFieldPrivate);

    m.DefineEnum<NetSingleCode>(kAppNamespace, "NetSingleCode").Value(kSingleNames[0], kSingleValues[0]);
    {
        auto e = m.DefineEnum<NetStatusCode>(kAppNamespace, "NetStatusCode");
        for (size_t i = 0; i < std::size(kStatusValues); ++i) e.Value(kStatusNames[i], kStatusValues[i]);
    }
    {
        auto e = m.DefineEnum<NetMatchKind>(kAppNamespace, "NetMatchKind");
        for (size_t i = 0; i < std::size(kMatchValues); ++i) e.Value(kMatchNames[i], kMatchValues[i]);
    }
    {
        auto e = m.DefineEnum<NetSignedCode>(kAppNamespace, "NetSignedCode");
        for (size_t i = 0; i < std::size(kSignedValues); ++i) e.Value(kSignedNames[i], kSignedValues[i]);
    }

// The same list again, now as class definitions. unknownFields belongs to the base class, so the
// cast turns it into a member pointer of M, the class it is registered under.
#define VR_NET_MESSAGE(Name, Key)                                                                                      \
    {                                                                                                                  \
        using M = Name;                                                                                                \
        auto b = m.DefineClass<M>(kAppNamespace, #Name);                                                               \
        b.Method<&M::Construct>(".ctor");                                                                              \
        b.Field("unknownFields", static_cast<NetUnknownFields* M::*>(&NetMessage::unknownFields), kFieldPrivate);
// A byte array is held as a plain Array*, which doesn't tell its element type, so the field,
// getter and setter name it. The other kinds take their type from the C++ member.
#define VR_NET_FIELD(Name, Number, Kind, Type, Presence)                                                               \
    if constexpr (NetFieldKind::Kind == NetFieldKind::kBytes)                                                          \
    {                                                                                                                  \
        b.Field("field" #Number, &M::field##Number, "System.Byte[]", kFieldPrivate);                                   \
        b.Method<&M::get_Field##Number>("get_Field" #Number).ReturnType("System.Byte[]");                              \
        b.Method<&M::set_Field##Number>("set_Field" #Number, {"value"}).ParamType(0, "System.Byte[]");                 \
    }                                                                                                                  \
    else                                                                                                               \
    {                                                                                                                  \
        b.Field("field" #Number, &M::field##Number, kFieldPrivate);                                                    \
        b.Method<&M::get_Field##Number>("get_Field" #Number);                                                          \
        b.Method<&M::set_Field##Number>("set_Field" #Number, {"value"});                                               \
    }
#define VR_NET_END(Name) }
#include "scripts/app/online/OnlineMessages.inc"
#undef VR_NET_MESSAGE
#undef VR_NET_FIELD
#undef VR_NET_END
}
} // namespace Kavrim
