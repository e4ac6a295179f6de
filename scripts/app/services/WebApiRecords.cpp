/*
 * Turns parsed JSON into script objects by walking the target class's field table, and registers
 * the classes whose tables steer that walk. ReadRecordText parses and passes on to ReadRecord,
 * which enters ReadObject at depth 0; ReadObject and ReadValue then call each other for nested
 * records and arrays. A member that is absent or of the wrong kind leaves its field as
 * constructed, so a record that comes back may still be incomplete. The cloud slot functions work
 * on records already read: they arrange them in a list indexed by slot and test what an entry
 * holds.
 */
#include "scripts/app/services/WebApiRecords.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>

#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineText.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// Records nest this deep at most; deeper members are left unread.
constexpr int kMaxRecordDepth = 32;

// Declared ahead because it and ReadObject recurse into each other. Null means the value does not
// fit the type.
ScriptRuntime::Object* ReadValue(const JsonKit::Value& v, ScriptRuntime::Type* type, int depth);

// Leaves `out` untouched on false; ReadObject relies on that when it passes a field's own address.
bool NumberOf(const JsonKit::Value& v, double& out)
{
    if (v.kind != JsonKit::Kind::Number) return false;
    out = v.integral ? double(v.integer) : v.number;
    return true;
}

// Refuses a number outside T's range instead of wrapping it: 3000000000 for an int32_t returns
// false and `out`, often the record's field itself, keeps its value.
template <class T> bool IntegerOf(const JsonKit::Value& v, T& out)
{
    if (v.kind != JsonKit::Kind::Number) return false;
    if (v.integral)
    {
        if (v.integer < int64_t(std::numeric_limits<T>::min()) || v.integer > int64_t(std::numeric_limits<T>::max())) return false;
        out = T(v.integer);
        return true;
    }
    // NaN would slip through both range comparisons, hence the separate finite test.
    if (!std::isfinite(v.number) || v.number < double(std::numeric_limits<T>::min()) || v.number > double(std::numeric_limits<T>::max())) return false;
    // The cast drops the fraction: for an int32_t, 2.9 becomes 2 and -2.9 becomes -2.
    out = T(v.number);
    return true;
}

// Null when the value is not an object or lies too deep. Otherwise a record always comes back,
// even for an empty object; JSON members without a matching field are ignored.
ScriptRuntime::Object* ReadObject(const JsonKit::Value& v, ScriptRuntime::Class* klass, int depth)
{
    if (v.kind != JsonKit::Kind::Object || depth > kMaxRecordDepth) return nullptr;
    ScriptRuntime::Object* record = ScriptRuntime::NewObject(klass);
    // The constructor has to run before the members are read, as it would otherwise overwrite
    // them. What it sets serves as the default for members the JSON lacks.
    if (const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false))
        ScriptRuntime::Invoke(ctor, record, nullptr, nullptr);
    char* base = reinterpret_cast<char*>(record);
    // There is no field count to go by: the walk ends at the first index that yields no field.
    for (size_t i = 0;; ++i)
    {
        ScriptRuntime::Field* field = ScriptRuntime::GetClassField(klass, i);
        if (!field) break;
        // A static field has no place inside the record, so its offset must not be added to
        // `base`.
        if (ScriptRuntime::GetFieldFlags(field) & ScriptRuntime::kFieldStatic) continue;
        const JsonKit::Value* member = v.Find(ScriptRuntime::GetFieldName(field));
        if (!member) continue;
        // The offset counts from the start of the object. The writes below go straight to memory,
        // so the field's registered type must match the width of the native member.
        char* at = base + ScriptRuntime::GetFieldOffset(field);
        ScriptRuntime::Type* type = ScriptRuntime::GetFieldType(field);
        switch (ScriptRuntime::GetTypeKind(type))
        {
        case ScriptRuntime::kTypeBoolean:
            // Only JSON true and false count; 1 or "true" leaves the field alone.
            if (member->kind == JsonKit::Kind::Bool) *reinterpret_cast<bool*>(at) = member->boolean;
            break;
        case ScriptRuntime::kTypeI4: IntegerOf(*member, *reinterpret_cast<int32_t*>(at)); break;
        case ScriptRuntime::kTypeI8: IntegerOf(*member, *reinterpret_cast<int64_t*>(at)); break;
        case ScriptRuntime::kTypeR4:
        {
            // Goes through a local because NumberOf writes a double, twice the width of this
            // field.
            double d = 0;
            if (NumberOf(*member, d)) *reinterpret_cast<float*>(at) = float(d);
            break;
        }
        case ScriptRuntime::kTypeR8: NumberOf(*member, *reinterpret_cast<double*>(at)); break;
        default:
            // A null result is not stored, so a JSON null or a value of the wrong kind cannot
            // clear what the constructor set. Each step down adds one to the depth: the outermost
            // record is 0, a record at 32 is still read, one at 33 gives null.
            if (ScriptRuntime::Object* value = ReadValue(*member, type, depth + 1)) *reinterpret_cast<ScriptRuntime::Object**>(at) = value;
            break;
        }
    }
    return record;
}

// Handles the types held by reference; ReadObject deals with numbers and booleans itself, and
// other types end as null.
ScriptRuntime::Object* ReadValue(const JsonKit::Value& v, ScriptRuntime::Type* type, int depth)
{
    switch (ScriptRuntime::GetTypeKind(type))
    {
    case ScriptRuntime::kTypeString: return v.kind == JsonKit::Kind::String ? Text(v.text) : nullptr;
    case ScriptRuntime::kTypeClass: return ReadObject(v, ScriptRuntime::ClassFromType(type), depth);
    case ScriptRuntime::kTypeSZArray:
    {
        if (v.kind != JsonKit::Kind::Array || depth > kMaxRecordDepth) return nullptr;
        ScriptRuntime::Class* arrayClass = ScriptRuntime::ClassFromType(type);
        ScriptRuntime::Class* element = ScriptRuntime::GetElementClass(arrayClass);
        ScriptRuntime::Type* elementType = ScriptRuntime::GetClassType(element);
        const ScriptRuntime::TypeKind kind = ScriptRuntime::GetTypeKind(elementType);
        // The elements are stored as references below, which numbers are not. Arrays of arrays are
        // refused here as well.
        if (kind != ScriptRuntime::kTypeString && kind != ScriptRuntime::kTypeClass) return nullptr; // arrays of records and texts only
        ScriptRuntime::Array* array = ScriptRuntime::NewArray(element, intptr_t(v.items.size()));
        // An element that does not fit leaves its place unset and the length unchanged, so the
        // others keep their index: two records with a 5 between them give length 3. Users of the
        // array must expect null entries, as CloudSlotsOf does.
        for (size_t i = 0; i < v.items.size(); ++i)
            if (ScriptRuntime::Object* item = ReadValue(v.items[i], elementType, depth + 1)) ScriptRuntime::ArraySetRef(array, intptr_t(i), item);
        return array;
    }
    default: return nullptr;
    }
}
// Marks the classes for other users of the attribute; ReadObject never looks at it.
constexpr const char* kSerializable = "System.SerializableAttribute";

// Registers the one native layout, ApiEnvelope, under a further class name. `dataType` names the
// class ReadValue builds for "data"; with null the class has no such field, and "data" in an
// answer is passed over.
void DefineEnvelope(ScriptRuntime::ModuleBuilder& m, const char* name, const char* dataType)
{
    auto b = m.DefineClass<ApiEnvelope>(kAppNamespace, name);
    b.Attribute(kSerializable).Field("status", &ApiEnvelope::status).Field("code", &ApiEnvelope::code).Field("message", &ApiEnvelope::message);
    if (dataType) b.Field("data", &ApiEnvelope::data, dataType);
}
} // namespace

ScriptRuntime::Object* ReadRecord(const JsonKit::Value& value, ScriptRuntime::Class* klass) { return ReadObject(value, klass, 0); }

// Null both for text that does not parse and for a top-level value other than an object, so a bare
// array must be wrapped in an object first.
ScriptRuntime::Object* ReadRecordText(std::string_view text, ScriptRuntime::Class* klass)
{
    JsonKit::Value parsed;
    if (!JsonKit::Parse(text, parsed)) return nullptr;
    return ReadRecord(parsed, klass);
}

// Expects null or an array of CloudSlotRecord, which the casts take on faith. List position equals
// slot number, whatever the order of the answer; null or an empty array gives an empty list.
ScriptRuntime::ListObject* CloudSlotsOf(ScriptRuntime::Object* answer)
{
    ScriptRuntime::Class* recordClass = AppClassNamed("CloudSlotRecord");
    ScriptRuntime::Object* placed[kCloudSlotCount] = {};
    int32_t count = 0, refused = 0;
    auto* entries = static_cast<ScriptRuntime::Array*>(answer);
    const int32_t listed = entries ? int32_t(ScriptRuntime::GetArrayLength(entries)) : 0;
    for (int32_t i = 0; i < listed; ++i)
    {
        auto* entry = static_cast<CloudSlotRecord*>(ScriptRuntime::ArrayGetRef(entries, i));
        // The order matters: the entry is checked before its slot is read, and the range before
        // `placed` is indexed. Of two records for one slot the first listed wins.
        if (!entry || entry->slot < 0 || entry->slot >= kCloudSlotCount || placed[entry->slot])
        {
            ++refused;
            continue;
        }
        placed[entry->slot] = entry;
        // The list reaches only to the highest slot in use: records for slots 2 and 0 give a count
        // of 3, a single one for slot 0 gives 1.
        count = std::max(count, entry->slot + 1);
    }
    // Null entries are in this count too. The range in the text is written out and does not follow
    // kCloudSlotCount.
    if (refused > 0)
        VororEngine::DebugApi::Log(ScriptRuntime::NewString("cloud slots: " + std::to_string(refused) + " of the " + std::to_string(listed) +
                                                            " listed records left out (a slot outside 0 to 2, or one listed twice)"));
    ScriptRuntime::ListObject* list = ScriptRuntime::NewList(recordClass);
    for (int32_t i = 0; i < count; ++i)
    {
        // Gaps get a fresh record so that later slots keep their position: with slots 0 and 2
        // listed, position 1 is such a filler. It is given no id here, which is what
        // HoldsCloudSlot goes by.
        ScriptRuntime::Object* entry = placed[i] ? placed[i] : ScriptRuntime::NewObject(recordClass);
        ScriptRuntime::ListAdd(list, &entry);
    }
    return list;
}

// Null is an ordinary result even for a valid slot, as the list may end earlier: with slots 0 and
// 1 filled, asking for 2 gives null. Otherwise the list's own record is returned, so changes to it
// show in the list.
CloudSlotRecord* CloudSlotAt(ScriptRuntime::ListObject* slots, int32_t slot)
{
    if (!slots || slot < 0 || slot >= ScriptRuntime::ListCount(slots)) return nullptr;
    return *static_cast<CloudSlotRecord**>(ScriptRuntime::ListElementAddress(slots, slot));
}

// This test and the two after it accept null, so a result of CloudSlotAt can be passed straight
// in.
bool HoldsCloudSlot(const CloudSlotRecord* entry) { return entry && entry->id && ScriptRuntime::GetStringLength(entry->id) > 0; }

bool HoldsCloudCopy(const CloudSlotRecord* entry) { return HoldsCloudSlot(entry) && entry->url && ScriptRuntime::GetStringLength(entry->url) > 0; }

// The three tests build on each other: a picture address without a copy's url, or without an id,
// counts as no picture.
bool HoldsCloudPicture(const CloudSlotRecord* entry) { return HoldsCloudCopy(entry) && entry->picture && ScriptRuntime::GetStringLength(entry->picture) > 0; }

// The field names given here are the JSON member names ReadObject looks up, so changing one leaves
// that field unread without an error.
void DefineWebApiRecords(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<SignInData>(kAppNamespace, "SignInData")
        .Attribute(kSerializable)
        .Field("token", &SignInData::token)
        .Field("refresh", &SignInData::refresh)
        .Field("expires", &SignInData::expires);
    m.DefineClass<OwnerRecord>(kAppNamespace, "OwnerRecord").Attribute(kSerializable).Field("id", &OwnerRecord::id).Field("owner", &OwnerRecord::owner);
    m.DefineClass<UploadKeyResult>(kAppNamespace, "UploadKeyResult").Attribute(kSerializable).Field("key", &UploadKeyResult::key);
    m.DefineClass<ProfileRecord>(kAppNamespace, "ProfileRecord")
        .Attribute(kSerializable)
        .Field("key", &ProfileRecord::key)
        .Field("name", &ProfileRecord::name)
        .Field("owner", &ProfileRecord::owner)
        .Field("url", &ProfileRecord::url);
    using S = SaveRecord;
    m.DefineClass<S>(kAppNamespace, "SaveRecord")
        .Attribute(kSerializable)
        .Field("id", &S::id)
        .Field("digest", &S::digest)
        .Field("slot", &S::slot)
        .Field("time", &S::time)
        .Field("label", &S::label)
        .Field("platform", &S::platform)
        .Field("language", &S::language)
        .Field("marked", &S::marked)
        .Field("status", &S::status);
    using C = CloudSlotRecord;
    m.DefineClass<C>(kAppNamespace, "CloudSlotRecord")
        .Attribute(kSerializable)
        .Field("id", &C::id)
        .Field("slot", &C::slot)
        .Field("time", &C::time)
        .Field("label", &C::label)
        .Field("digest", &C::digest)
        .Field("url", &C::url)
        .Field("marker", &C::marker)
        .Field("picture", &C::picture);
    // Carries no serializable attribute, unlike the other classes registered here.
    m.DefineClass<ScoreBoardResult>(kAppNamespace, "ScoreBoardResult")
        .Field("rows", &ScoreBoardResult::rows)
        .Field("mine", &ScoreBoardResult::mine)
        .Field("total", &ScoreBoardResult::total);
    m.DefineClass<DataRecord>(kAppNamespace, "DataRecord").Attribute(kSerializable).Field("id", &DataRecord::id).Field("value", &DataRecord::value);
    m.DefineClass<LobbyResult>(kAppNamespace, "LobbyResult")
        .Attribute(kSerializable)
        .Field("room", &LobbyResult::room)
        .Field("code", &LobbyResult::code)
        .Field("host", &LobbyResult::host)
        .Field("port", &LobbyResult::port);
    m.DefineClass<PageResult>(kAppNamespace, "PageResult").Attribute(kSerializable).Field("current", &PageResult::current).Field("link", &PageResult::link);
    m.DefineClass<ContentItem>(kAppNamespace, "ContentItem").Attribute(kSerializable).Field("name", &ContentItem::name);
    m.DefineClass<ContentApp>(kAppNamespace, "ContentApp").Attribute(kSerializable).Field("mode", &ContentApp::mode).Field("name", &ContentApp::name);
    // The type names decide what ReadValue builds: an array of ContentItem for "items", a single
    // ContentApp for "app".
    m.DefineClass<ContentListRecord>(kAppNamespace, "ContentListRecord")
        .Attribute(kSerializable)
        .Field("items", &ContentListRecord::items, "ContentItem[]")
        .Field("app", &ContentListRecord::app, "ContentApp");

    DefineEnvelope(m, "StatusEnvelope", nullptr);
    DefineEnvelope(m, "DataEnvelope", "DataRecord");
    DefineEnvelope(m, "SignInEnvelope", "SignInData");
    DefineEnvelope(m, "OwnerEnvelope", "OwnerRecord");
    DefineEnvelope(m, "UploadKeyEnvelope", "UploadKeyResult");
    DefineEnvelope(m, "ProfileEnvelope", "ProfileRecord");
    DefineEnvelope(m, "LobbyEnvelope", "LobbyResult");
    DefineEnvelope(m, "PageEnvelope", "PageResult");
    m.DefineClass<ApiNumberEnvelope>(kAppNamespace, "NumberEnvelope")
        .Attribute(kSerializable)
        .Field("status", &ApiNumberEnvelope::status)
        .Field("code", &ApiNumberEnvelope::code)
        .Field("message", &ApiNumberEnvelope::message)
        .Field("data", &ApiNumberEnvelope::data);
    // Both wrappers share one native struct, whose `records` member is filled from "records" in
    // this class and from "data" in the next. The object read must use the name that belongs to
    // its class, or the array stays unset.
    m.DefineClass<RecordArrayWrapper>(kAppNamespace, "OwnerRecordArray").Attribute(kSerializable).Field("records", &RecordArrayWrapper::records, "OwnerRecord[]");
    m.DefineClass<RecordArrayWrapper>(kAppNamespace, "CloudSlotArray").Attribute(kSerializable).Field("data", &RecordArrayWrapper::records, "CloudSlotRecord[]");
}
} // namespace Kavrim
