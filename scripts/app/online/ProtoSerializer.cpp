/*
 * Turns message objects into Protocol Buffers bytes and back, driven by one table row per message
 * instead of code per type. Serialize finds the key of the object's class, and WriteByKey then
 * sizes the whole tree, makes room once and fills it in a second pass. Decoding wraps the input in
 * a coded stream with a limit over all of it, and ReadMessage loops over tags, handing known
 * fields to ReadField and keeping the others as raw bytes on the message. Those kept bytes are
 * written out again after the known fields. Enumeration keys take a short path of their own in
 * WriteByKey and ReadByKey.
 */
#include "scripts/app/online/ProtoSerializer.h"

#include <google/protobuf/io/coded_stream.h>

#include <climits>
#include <cstring>

#include "scripts/app/AppModule.h"
#include "scripts/app/online/OnlineMessageRows.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Holds a reference to the caller's string, which must outlive the writer. What the string already
// contains stays in front of the new bytes.
class NetMessageWriter
{
public:
    // Encodings are appended to `out`.
    explicit NetMessageWriter(std::string& out) : out(out) {}
    std::string& out;

    // Room for `size` more bytes at the end; where they go.
    uint8_t* Extend(size_t size)
    {
        // The returned pointer holds until the string is next resized, so a caller fills the room
        // before asking for more.
        const size_t at = out.size();
        out.resize(at + size);
        return reinterpret_cast<uint8_t*>(out.data()) + at;
    }
};

// Pairs the stream with its flat input, so that strings, bytes and unknown fields can be copied
// straight from base plus CurrentPosition. The two must describe the same buffer.
class NetMessageReader
{
public:
    // `base` is the first byte the stream reads: positions index into it.
    NetMessageReader(CodedInputStream& in, const uint8_t* base) : in(in), base(base) {}
    CodedInputStream& in;
    const uint8_t* base;
};

namespace
{
// NewBytes and AppendUnknown run InitializeMethodMetadata before they use these class pointers.
Class* s_ByteClass = nullptr;
Class* s_UnknownFieldsClass = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {"mscorlib.dll", "System", "Byte", &s_ByteClass},
    {kAppAssembly, kAppNamespace, "NetUnknownFields", &s_UnknownFieldsClass},
};
// The 2 is the number of entries in kClasses and has to change with it.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, nullptr, 0, 0};

// Does not return, which callers rely on: ReadLength, for one, uses its value right after the
// check without another branch.
[[noreturn]] void CodecError(const std::string& text)
{
    ScriptRuntime::ThrowSystemException("InvalidOperationException", text.c_str());
}

std::string FieldName(const NetMessageRow& row, uint32_t number)
{
    return std::string(row.name) + " field " + std::to_string(number);
}

// Plain address arithmetic in bytes from the start of the object, with no check. The offset and T
// must both fit the field, so a row whose kind disagrees with the real field type would read or
// overwrite its neighbours.
template <class T> T& At(Object* m, int32_t offset) { return *reinterpret_cast<T*>(reinterpret_cast<char*>(m) + offset); }

// FieldSize and WriteField both ask this, so they agree on which numbers are left out. Under
// kIfNotOne a 1 is omitted and a 0 is written; a presence not listed here writes the number
// whatever it is.
bool NumberWritten(NetPresence presence, int64_t value)
{
    switch (presence)
    {
    case NetPresence::kIfNotZero: return value != 0;
    case NetPresence::kIfNotOne: return value != 1;
    default: return true;
    }
}

Array* NewBytes(const uint8_t* data, size_t size)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    Array* a = ScriptRuntime::NewArray(s_ByteClass, intptr_t(size));
    // A size of 0 gives an empty array rather than null, and data is then not touched.
    if (size) std::memcpy(ScriptRuntime::ArrayData(a), data, size);
    return a;
}

// ---- writing --------------------------------------------------------------------------------
//
// Two passes over the same rows: the first checks every value and sizes the
// encoding (so that nothing is written when a value cannot be encoded), the
// second writes it in place with the coded stream's array writers.

// A message field's object must be exactly the type the field names.
void CheckExactType(Object* value, int32_t key)
{
    // Compares for identity, so a class derived from the expected one is refused as well. Its
    // extra fields have no row and would be lost without notice.
    Class* expected = NetClassForKey(key);
    Class* actual = ScriptRuntime::GetObjectClass(value);
    if (actual != expected)
        CodecError("Unexpected sub-type: " + ScriptRuntime::GetClassFullName(actual) + " where " + NetTypeName(key) +
                   " is expected");
}

// A tag is the number times 8 plus the wire type, as a varint of 7 bits per byte. Number 15 gives
// at most 127 and fits one byte, 16 starts at 128 and needs two; two bytes are enough up to number
// 2047.
constexpr size_t TagSize(uint32_t number) { return number < 16 ? 1 : 2; }

size_t MessageSize(const NetMessageRow& row, Object* message);

// The bytes the field takes under its presence rule, 0 when it is not written.
size_t FieldSize(const NetMessageRow& row, const NetFieldRow& f, Object* message)
{
    switch (f.kind)
    {
    case NetFieldKind::kInt32:
    {
        // A negative value is sign-extended to 64 bits and takes ten bytes, so -1 in field 1
        // counts 11 with its tag, while 300 there counts 3.
        const int32_t v = At<int32_t>(message, f.offset);
        return NumberWritten(f.presence, v) ? TagSize(f.number) + CodedOutputStream::VarintSize32SignExtended(v) : 0;
    }
    case NetFieldKind::kInt64:
    {
        const int64_t v = At<int64_t>(message, f.offset);
        return NumberWritten(f.presence, v) ? TagSize(f.number) + CodedOutputStream::VarintSize64(uint64_t(v)) : 0;
    }
    case NetFieldKind::kBool: return NumberWritten(f.presence, At<bool>(message, f.offset) ? 1 : 0) ? TagSize(f.number) + 1 : 0;
    case NetFieldKind::kEnum:
    {
        const int32_t v = At<int32_t>(message, f.offset);
        // Presence is tested before membership: a value that the rule omits passes even if the
        // enumeration does not contain it.
        if (!NumberWritten(f.presence, v)) return 0;
        if (!NetEnumHasValue(f.refKey, v))
            CodecError("No wire-value is mapped to the enum " + std::string(NetTypeName(f.refKey)) + " value " +
                       std::to_string(v) + " in " + FieldName(row, f.number));
        return TagSize(f.number) + CodedOutputStream::VarintSize32SignExtended(v);
    }
    case NetFieldKind::kString:
    {
        const String* s = At<String*>(message, f.offset);
        // A null string is left out under every presence rule, an empty one just under
        // kIfNotEmpty; otherwise it is written as a tag and a zero length.
        if (!s || (f.presence == NetPresence::kIfNotEmpty && s->length == 0)) return 0;
        // The length on the wire counts UTF-8 bytes, not characters: a lone é counts 2.
        const size_t n = s->length ? ScriptRuntime::StringToUtf8(s).size() : 0;
        return TagSize(f.number) + CodedOutputStream::VarintSize32(uint32_t(n)) + n;
    }
    case NetFieldKind::kBytes:
    {
        Array* a = At<Array*>(message, f.offset);
        // Null and empty differ here: null is not written, while an empty array takes its tag and
        // a length byte of 0. The presence rule is not consulted.
        if (!a) return 0;
        const size_t n = size_t(ScriptRuntime::GetArrayLength(a));
        return TagSize(f.number) + CodedOutputStream::VarintSize32(uint32_t(n)) + n;
    }
    case NetFieldKind::kMessage:
    {
        Object* nested = At<Object*>(message, f.offset);
        if (!nested) return 0;
        CheckExactType(nested, f.refKey);
        // An empty nested object still costs its tag and a zero length, which lets the reader tell
        // it from a null one.
        const size_t n = MessageSize(*NetMessageRowForKey(f.refKey), nested);
        return TagSize(f.number) + CodedOutputStream::VarintSize32(uint32_t(n)) + n;
    }
    }
    return 0;
}

// Recurses through FieldSize into nested messages, so one call on the outermost message also
// checks every value below it that will be written.
size_t MessageSize(const NetMessageRow& row, Object* message)
{
    size_t n = 0;
    for (const NetFieldRow& f : row.fields) n += FieldSize(row, f, message);
    if (const NetUnknownFields* unknown = static_cast<NetMessage*>(message)->unknownFields) n += size_t(unknown->length);
    // Tested at each level of nesting. Once it has passed, the casts to int and uint32_t in the
    // writing pass cannot overflow.
    if (n > size_t(INT32_MAX)) CodecError(std::string(row.name) + " too large to encode");
    return n;
}

uint8_t* WriteMessage(const NetMessageRow& row, Object* message, uint8_t* p);

// Writes what FieldSize counted (the values are checked by then).
uint8_t* WriteField(const NetFieldRow& f, Object* message, uint8_t* p)
{
    // For example, number 2 with the length-delimited wire type 2 gives 2 * 8 + 2 = 18.
    const uint32_t tag = f.number << 3 | NetWireType(f.kind);
    switch (f.kind)
    {
    case NetFieldKind::kInt32:
    // Enumerations can share the int32 path because FieldSize has already refused values outside
    // them.
    case NetFieldKind::kEnum:
    {
        const int32_t v = At<int32_t>(message, f.offset);
        if (!NumberWritten(f.presence, v)) return p;
        p = CodedOutputStream::WriteTagToArray(tag, p);
        return CodedOutputStream::WriteVarint32SignExtendedToArray(v, p);
    }
    case NetFieldKind::kInt64:
    {
        const int64_t v = At<int64_t>(message, f.offset);
        if (!NumberWritten(f.presence, v)) return p;
        p = CodedOutputStream::WriteTagToArray(tag, p);
        return CodedOutputStream::WriteVarint64ToArray(uint64_t(v), p);
    }
    case NetFieldKind::kBool:
    {
        const uint32_t v = At<bool>(message, f.offset) ? 1 : 0;
        if (!NumberWritten(f.presence, v)) return p;
        p = CodedOutputStream::WriteTagToArray(tag, p);
        return CodedOutputStream::WriteVarint32ToArray(v, p);
    }
    case NetFieldKind::kString:
    {
        const String* s = At<String*>(message, f.offset);
        if (!s || (f.presence == NetPresence::kIfNotEmpty && s->length == 0)) return p;
        // Converted a second time, after FieldSize did so to count. The string must be the same in
        // both passes, or the bytes would no longer fill the room that was sized for them.
        const std::string text = ScriptRuntime::StringToUtf8(s);
        p = CodedOutputStream::WriteTagToArray(tag, p);
        p = CodedOutputStream::WriteVarint32ToArray(uint32_t(text.size()), p);
        return CodedOutputStream::WriteRawToArray(text.data(), int(text.size()), p);
    }
    case NetFieldKind::kBytes:
    {
        Array* a = At<Array*>(message, f.offset);
        if (!a) return p;
        const int n = ScriptRuntime::GetArrayLength(a);
        p = CodedOutputStream::WriteTagToArray(tag, p);
        p = CodedOutputStream::WriteVarint32ToArray(uint32_t(n), p);
        return CodedOutputStream::WriteRawToArray(ScriptRuntime::ArrayData(a), n, p);
    }
    case NetFieldKind::kMessage:
    {
        Object* nested = At<Object*>(message, f.offset);
        if (!nested) return p;
        const NetMessageRow& row = *NetMessageRowForKey(f.refKey);
        p = CodedOutputStream::WriteTagToArray(tag, p);
        // The length comes before the content, so the nested message is sized again here. A
        // message nested d levels deep is therefore sized d + 1 times in one encoding.
        p = CodedOutputStream::WriteVarint32ToArray(uint32_t(MessageSize(row, nested)), p);
        return WriteMessage(row, nested, p);
    }
    }
    return p;
}

// The array writers do not check for space: p must point at as many bytes as MessageSize returned
// for this message, and the message must not change in between. Returns the position after the
// last byte written.
uint8_t* WriteMessage(const NetMessageRow& row, Object* message, uint8_t* p)
{
    for (const NetFieldRow& f : row.fields) p = WriteField(f, message, p);
    // These bytes still carry their own tags and can be copied as they are. The count is length,
    // not the size of the array, which may have spare room at its end.
    if (const NetUnknownFields* unknown = static_cast<NetMessage*>(message)->unknownFields; unknown && unknown->length)
        p = CodedOutputStream::WriteRawToArray(ScriptRuntime::ArrayData(unknown->bytes), unknown->length, p);
    return p;
}

// ---- reading --------------------------------------------------------------------------------

void AppendUnknown(NetMessage* message, const uint8_t* data, size_t size)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    NetUnknownFields* u = message->unknownFields;
    if (!u)
    {
        u = static_cast<NetUnknownFields*>(ScriptRuntime::NewObject(s_UnknownFieldsClass));
        message->unknownFields = u;
    }
    // Added up as size_t, so the sum is tested before it is narrowed to int32_t.
    const size_t need = size_t(u->length) + size;
    if (need > size_t(INT32_MAX)) CodecError("unrecognised fields too large");
    if (size_t(ScriptRuntime::GetArrayLength(u->bytes)) < need)
    {
        // Capacity at least doubles, so that many small unknown fields do not each cause a copy.
        // With 10 bytes used of 16 and 10 more to add, need is 20 and room becomes 32; the
        // smallest array made here has 16 bytes.
        size_t room = std::max<size_t>(need, size_t(ScriptRuntime::GetArrayLength(u->bytes)) * 2);
        room = std::max<size_t>(room, 16);
        Array* grown = ScriptRuntime::NewArray(s_ByteClass, intptr_t(std::min<size_t>(room, INT32_MAX)));
        if (u->length) std::memcpy(ScriptRuntime::ArrayData(grown), ScriptRuntime::ArrayData(u->bytes), size_t(u->length));
        u->bytes = grown;
    }
    // The new bytes go after the ones already kept, so unknown fields stay in the order in which
    // they arrived.
    std::memcpy(static_cast<uint8_t*>(ScriptRuntime::ArrayData(u->bytes)) + u->length, data, size);
    u->length = int32_t(need);
}

// The length of a length-delimited value, checked against what is left.
int ReadLength(NetMessageReader& r, const char* what)
{
    uint32_t length;
    if (!r.in.ReadVarint32(&length)) CodecError(std::string("invalid length of ") + what);
    // BytesUntilLimit gives -1 when no limit is set, and such a stream is refused here too.
    // DecodeByKey sets one over the whole input for this reason.
    const int left = r.in.BytesUntilLimit();
    // The test against INT_MAX comes first, since a larger length would turn negative in the cast
    // and slip under the comparison with left.
    if (length > uint32_t(INT_MAX) || left < 0 || int(length) > left)
        CodecError(std::string("length of ") + what + " runs past the end of the input");
    return int(length);
}

// Yields the full 64 bits; narrowing or checking them is left to the caller.
uint64_t ReadVarint(NetMessageReader& r, const char* what)
{
    uint64_t v;
    if (!r.in.ReadVarint64(&v)) CodecError(std::string("invalid varint in ") + what);
    return v;
}

// Skips one value of a field the message does not know; false for wire types
// that never occur in the set (groups, reserved types).
bool SkipValue(NetMessageReader& r, uint32_t wireType, const std::string& where)
{
    // Wire types are 0 for varint, 1 for eight bytes, 2 for length-delimited and 5 for four bytes.
    // The values are read just to move the stream on, and the caller copies the raw bytes if it
    // wants them.
    switch (wireType)
    {
    case 0: ReadVarint(r, where.c_str()); return true;
    case 1:
    {
        uint64_t v;
        if (!r.in.ReadLittleEndian64(&v)) CodecError("fixed64 value runs past the end in " + where);
        return true;
    }
    // ReadLength has already established that this many bytes are left, so the result of Skip is
    // not looked at.
    case 2: r.in.Skip(ReadLength(r, where.c_str())); return true;
    case 5:
    {
        uint32_t v;
        if (!r.in.ReadLittleEndian32(&v)) CodecError("fixed32 value runs past the end in " + where);
        return true;
    }
    default: return false;
    }
}

Object* ReadMessage(const NetMessageRow& row, Object* existing, NetMessageReader& r);

// Stores one value whose tag has been read and whose wire type matches the row. When a number,
// boolean, enumeration or string occurs again, the later value replaces the earlier one. Fields
// that do not occur keep what the object held.
void ReadField(const NetMessageRow& row, const NetFieldRow& f, Object* message, NetMessageReader& r)
{
    switch (f.kind)
    {
    // The cast keeps the low 32 bits, which undoes the writer's sign extension: -1 arrives as ten
    // bytes holding 64 set bits and becomes -1 again.
    case NetFieldKind::kInt32: At<int32_t>(message, f.offset) = int32_t(ReadVarint(r, row.name)); return;
    case NetFieldKind::kInt64: At<int64_t>(message, f.offset) = int64_t(ReadVarint(r, row.name)); return;
    case NetFieldKind::kBool:
    {
        const uint64_t v = ReadVarint(r, row.name);
        // Tested on all 64 bits before narrowing, so a 2 or a 256 is an error instead of becoming
        // true or false.
        if (v > 1) CodecError("invalid boolean value " + std::to_string(v) + " in " + FieldName(row, f.number));
        At<bool>(message, f.offset) = v != 0;
        return;
    }
    case NetFieldKind::kEnum:
    {
        const int32_t v = int32_t(ReadVarint(r, row.name));
        if (!NetEnumHasValue(f.refKey, v))
            CodecError("No " + std::string(NetTypeName(f.refKey)) + " enum is mapped to the wire-value " +
                       std::to_string(v) + " in " + FieldName(row, f.number));
        At<int32_t>(message, f.offset) = v;
        return;
    }
    case NetFieldKind::kString:
    {
        const int n = ReadLength(r, row.name);
        // Must lie between ReadLength and Skip: by then the position is at the first byte of the
        // text, and after Skip it is past the last.
        const char* at = reinterpret_cast<const char*>(r.base + r.in.CurrentPosition());
        r.in.Skip(n);
        // A length of 0 stores a new string of no characters, not null.
        At<String*>(message, f.offset) = ScriptRuntime::NewStringWithLength(at, size_t(n));
        return;
    }
    case NetFieldKind::kBytes:
    {
        // Repeated occurrences accumulate.
        const int n = ReadLength(r, row.name);
        const uint8_t* at = r.base + r.in.CurrentPosition();
        r.in.Skip(n);
        Array*& slot = At<Array*>(message, f.offset);
        if (!slot) slot = NewBytes(at, size_t(n));
        else
        {
            const int32_t old = ScriptRuntime::GetArrayLength(slot);
            // Checked before the new array is made; after it, the joined length fits the int32_t
            // that array lengths are read into.
            if (size_t(old) + size_t(n) > size_t(INT32_MAX)) CodecError("bytes too large in " + FieldName(row, f.number));
            Array* joined = ScriptRuntime::NewArray(s_ByteClass, intptr_t(old) + n);
            std::memcpy(ScriptRuntime::ArrayData(joined), ScriptRuntime::ArrayData(slot), size_t(old));
            std::memcpy(static_cast<uint8_t*>(ScriptRuntime::ArrayData(joined)) + old, at, size_t(n));
            slot = joined;
        }
        return;
    }
    case NetFieldKind::kMessage:
    {
        // Repeated occurrences merge into the same nested object.
        const int n = ReadLength(r, row.name);
        // The limit makes the nested ReadMessage see the end of input after n bytes, and PopLimit
        // gives the outer message its own end back. With n of 0 the nested call finds no tag and
        // still returns an object, so the slot does not stay null.
        const CodedInputStream::Limit limit = r.in.PushLimit(n);
        Object*& slot = At<Object*>(message, f.offset);
        slot = ReadMessage(*NetMessageRowForKey(f.refKey), slot, r);
        r.in.PopLimit(limit);
        return;
    }
    }
}

Object* ReadMessage(const NetMessageRow& row, Object* existing, NetMessageReader& r)
{
    // May be null here; the object is made at the first valid tag or, for an empty message, after
    // the loop.
    Object* message = existing;
    for (;;)
    {
        // Noted before the tag is read, so that an unknown field is kept together with its tag. A
        // one-byte tag and a two-byte varint are kept as 3 bytes.
        const int start = r.in.CurrentPosition();
        const uint32_t tag = r.in.ReadTagNoLastTag();
        if (tag == 0)
        {
            // A tag of 0 can mean the proper end, a zero byte or a broken varint. Just the first
            // leaves the stream at a legitimate end with nothing left under the limit.
            if (!r.in.ConsumedEntireMessage() || r.in.BytesUntilLimit() > 0)
                CodecError(std::string("invalid field header in ") + row.name);
            break;
        }
        const uint32_t number = tag >> 3, wireType = tag & 7;
        // Also protects the lookup below, where number - 1 would wrap around for 0.
        if (number == 0) CodecError(std::string("field number 0 in ") + row.name);
        if (!message) message = NewNetMessage(row.key);
        // Field numbers index the row directly, so a row must list its fields from 1 upwards
        // without gaps. A field out of place would be decoded as another one.
        const NetFieldRow* f = number <= row.fields.size() ? &row.fields[number - 1] : nullptr;
        // A known number with another wire type falls through to the unknown fields: if field 1 is
        // an int32 and arrives with tag 10 (1 * 8 + 2), its bytes are kept and the int32 stays as
        // it was.
        if (f && NetWireType(f->kind) == wireType)
        {
            ReadField(row, *f, message, r);
            continue;
        }
        // Unknown numbers, and known ones in another wire type, are kept as read.
        if (!SkipValue(r, wireType, FieldName(row, number)))
            CodecError("unsupported wire type " + std::to_string(wireType) + " in " + FieldName(row, number));
        AppendUnknown(static_cast<NetMessage*>(message), r.base + start, size_t(r.in.CurrentPosition() - start));
    }
    if (!message) message = NewNetMessage(row.key);
    return message;
}
} // namespace

// ---- the type model -----------------------------------------------------------------------------

int32_t ProtoSerializer::KeyOfClass(const Class* klass)
{
    Class* const* table = NetClassTable();
    // The class chain is the outer loop, so the nearest class in the table wins over a more
    // distant base, whatever their keys. A null class skips the loop and gives -1.
    for (const Class* k = klass; k; k = ScriptRuntime::GetParentClass(k))
        for (int32_t key = 0; key < kNetTypeCount; ++key)
            if (table[key] == k) return key;
    return -1;
}

int32_t ProtoSerializer::GetKey(Object* type)
{
    if (!type) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("type"));
    return KeyOfClass(ScriptRuntime::ClassFromSystemType(type));
}

void ProtoSerializer::WriteByKey(int32_t key, Object* value, NetMessageWriter& writer)
{
    // Comes before the null check, so a key outside the range writes nothing and does not throw,
    // even for a null value.
    if (key < 0 || key >= kNetTypeCount) return;
    if (!value) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("value"));
    CheckExactType(value, key);
    // A key without a message row is an enumeration, and the code after this block treats value as
    // a boxed int32.
    if (const NetMessageRow* row = NetMessageRowForKey(key))
    {
        // Every check that can refuse the message happens in this call. Extend comes after it, so
        // a refused message leaves the output as it was.
        const size_t size = MessageSize(*row, value);
        uint8_t* at = writer.Extend(size);
        WriteMessage(*row, value, at);
        return;
    }
    const int32_t v = *static_cast<const int32_t*>(ScriptRuntime::Unbox(value));
    if (!NetEnumHasValue(key, v))
        CodecError("No wire-value is mapped to the enum " + std::string(NetTypeName(key)) + " value " + std::to_string(v));
    // One byte for the tag of field 1 as a varint (1 * 8 + 0 = 8), then the value: 5 is written as
    // the bytes 8 and 5. No presence rule applies, so a 0 that belongs to the enumeration is
    // written too.
    uint8_t* at = writer.Extend(1 + CodedOutputStream::VarintSize32SignExtended(v));
    CodedOutputStream::WriteVarint32SignExtendedToArray(v, CodedOutputStream::WriteTagToArray(1 << 3, at));
}

Object* ProtoSerializer::ReadByKey(int32_t key, Object* existing, NetMessageReader& reader)
{
    if (key < 0 || key >= kNetTypeCount) return nullptr;
    if (const NetMessageRow* row = NetMessageRowForKey(key)) return ReadMessage(*row, existing, reader);
    // An enumeration: field 1 of an otherwise empty message; other fields are skipped.
    int32_t value = existing ? *static_cast<const int32_t*>(ScriptRuntime::Unbox(existing)) : 0;
    const std::string name = NetTypeName(key);
    for (;;)
    {
        const uint32_t tag = reader.in.ReadTagNoLastTag();
        if (tag == 0)
        {
            if (!reader.in.ConsumedEntireMessage() || reader.in.BytesUntilLimit() > 0)
                CodecError("invalid field header in " + name);
            break;
        }
        // Field 1 counts here just as a varint; in another wire type it is skipped like any other
        // field. If it occurs more than once, each value is checked and the last one stands.
        if (tag == (1 << 3 | 0))
        {
            value = int32_t(ReadVarint(reader, name.c_str()));
            if (!NetEnumHasValue(key, value))
                CodecError("No " + name + " enum is mapped to the wire-value " + std::to_string(value));
        }
        else if ((tag >> 3) == 0 || !SkipValue(reader, tag & 7, name))
            CodecError("invalid field in " + name);
    }
    // The result is boxed anew and existing is merely read. If field 1 did not occur, the value is
    // the one from existing, or 0 without it.
    return ScriptRuntime::Box(NetClassForKey(key), &value);
}

std::string ProtoSerializer::EncodeByKey(int32_t key, Object* value)
{
    // For a key outside the range this stays empty, which is also the encoding of a message with
    // nothing to write.
    std::string out;
    NetMessageWriter writer(out);
    WriteByKey(key, value, writer);
    return out;
}

// When existing is given, fields are decoded straight into it, so an error part way leaves it with
// those read so far.
Object* ProtoSerializer::DecodeByKey(int32_t key, Object* existing, const uint8_t* data, size_t size)
{
    // The coded stream counts in int, so a larger size could not be passed on.
    if (size > size_t(INT_MAX)) CodecError("input too large");
    static const uint8_t kNothing = 0;
    // Gives the stream and the reader's position arithmetic a real address when data is null,
    // which is meant for a size of 0.
    const uint8_t* base = data ? data : &kNothing;
    CodedInputStream coded(base, int(size));
    // Without this limit BytesUntilLimit would answer -1, and ReadLength would refuse every
    // string, bytes and nested message.
    const CodedInputStream::Limit limit = coded.PushLimit(int(size));
    NetMessageReader reader(coded, base);
    Object* result = ReadByKey(key, existing, reader);
    coded.PopLimit(limit);
    return result;
}

void ProtoSerializer::SerializeTo(std::string& out, Object* message)
{
    if (!message) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("message"));
    // A class derived from a message gets its base's key here and is then refused by
    // CheckExactType in WriteByKey, so the two cases end in different error texts.
    const int32_t key = KeyOfClass(ScriptRuntime::GetObjectClass(message));
    if (key < 0)
        CodecError("Type is not part of the online message set: " +
                   ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(message)));
    NetMessageWriter writer(out);
    WriteByKey(key, message, writer);
}

Array* ProtoSerializer::Serialize(Object* message)
{
    // Kept per thread so that its capacity serves later calls. Clearing it first also drops
    // whatever an earlier call left, and the result is copied into a new array, so no caller holds
    // on to the buffer.
    thread_local std::string buffer;
    buffer.clear();
    SerializeTo(buffer, message);
    return NewBytes(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size());
}

Object* ProtoSerializer::DeserializeBytes(const uint8_t* data, size_t size, const Class* type)
{
    // A derived type is not refused here as it is in writing: it is decoded under the key of its
    // nearest base in the set. A null type gives -1 and ends in the error below.
    const int32_t key = KeyOfClass(type);
    if (key < 0)
        CodecError("Type is not part of the online message set: " + (type ? ScriptRuntime::GetClassFullName(type) : "null"));
    // Starts without an existing object, so after an error the partly filled one is simply
    // dropped.
    return DecodeByKey(key, nullptr, data, size);
}

Object* ProtoSerializer::Deserialize(Array* payload, Object* type)
{
    if (!type) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("type"));
    return DeserializeBytes(payload ? static_cast<const uint8_t*>(ScriptRuntime::ArrayData(payload)) : nullptr,
                            size_t(ScriptRuntime::GetArrayLength(payload)), ScriptRuntime::ClassFromSystemType(type));
}

// Registers the constructor, GetKey, Serialize and Deserialize for scripts. The methods that take
// keys, writers, readers or plain bytes are not registered and serve C++ callers. ParamType counts
// parameters from 0, in the order of the names given to Method.
void DefineProtoSerializer(ScriptRuntime::ModuleBuilder& m)
{
    using S = ProtoSerializer;
    m.DefineClass<S>(kAppNamespace, "ProtoSerializer")
        .Method<&S::Construct>(".ctor")
        .Method<&S::GetKey>("GetKey", {"type"})
        .ParamType(0, "System.Type")
        .Method<&S::Serialize>("Serialize", {"message"})
        .ReturnType("System.Byte[]")
        .Method<&S::Deserialize>("Deserialize", {"payload", "type"})
        .ParamType(0, "System.Byte[]")
        .ParamType(1, "System.Type");
}
} // namespace Kavrim
