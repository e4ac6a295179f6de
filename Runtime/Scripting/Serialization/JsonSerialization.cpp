/*
 * Writes a script object's serialized fields as JSON and reads such text back over an existing
 * object. Both directions walk a flat list of transfer commands: JsonWriter emits a member for a
 * field's command, and JsonReader looks that member up and keeps the field when it is absent. A
 * nested command is followed directly by its nestedCount child commands, which the walk must step
 * past after handling it. Curves, gradients, rect offsets and GUI styles go through
 * JsonRecordWriter and JsonRecordReader, driven by the record's own transfer function.
 */
#include "Runtime/Scripting/Serialization/JsonSerialization.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Serialization/ScriptInstanceTransfer.h"
#include "Runtime/Scripting/Serialization/WrappedRecords.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace ManagedSerialization
{
namespace
{
namespace SR = ScriptRuntime;

// Member names of the float structs, in memory order.
const char* const kVectorNames[] = {"x", "y", "z", "w"};
const char* const kColorNames[] = {"r", "g", "b", "a"};
const char* const kRectNames[] = {"x", "y", "width", "height"};
// The digits are row, then column: index 1 is e10 (row 1, column 0) and index 4 is e01 (row 0,
// column 1).
const char* const kMatrixNames[] = {"e00", "e10", "e20", "e30", "e01", "e11", "e21", "e31",
                                    "e02", "e12", "e22", "e32", "e03", "e13", "e23", "e33"}; // column-major memory

// Describes a value made of consecutive floats: names[i] labels the float at index i.
struct FloatStruct
{
    const char* const* names;
    int count;
};

// A type outside the list gets a count of 0, so the loops over the floats never touch the null
// names.
FloatStruct FloatStructOf(ValueType type)
{
    switch (type)
    {
        case kValueVector2: return {kVectorNames, 2};
        case kValueVector3: return {kVectorNames, 3};
        case kValueVector4:
        case kValueQuaternion: return {kVectorNames, 4};
        case kValueColor: return {kColorNames, 4};
        case kValueRect: return {kRectNames, 4};
        case kValueMatrix4x4: return {kMatrixNames, 16};
        default: return {nullptr, 0};
    }
}

// The shortest digits that read back as the same double, laid out with the
// point inside the digits below 1e21, leading zeros from 1e-6 up to 1, an
// exponent beyond, and ".0" on integral values. A float is widened first, so
// its text is the double's (0.1f gives 0.10000000149011612).
std::string FormatReal(double value)
{
    // These spellings are not standard JSON; FromJsonOverwrite parses with the flag that accepts
    // them.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0)
        return "0.0"; // negative zero too
    char text[40];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    // That is at most 17 digits, a point and an exponent such as e-308, 23 characters in all, so
    // the buffer cannot run out. The sign is added separately below.
    const std::to_chars_result r = std::to_chars(text, text + sizeof(text), std::fabs(value), std::chars_format::scientific);
    // d[.ddd]e±XX: the significant digits and the power of ten of the first one.
    const std::string_view form(text, size_t(r.ptr - text));
    const size_t e = form.find('e');
    std::string digits(form.substr(0, e));
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int exponent = 0;
    // from_chars takes a minus sign but not a plus, so the '+' of "e+03" is stepped over.
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+'), form.data() + form.size(), exponent);
    const int length = int(digits.size());
    // 1250 arrives as 1.25e+03: digits "125", exponent 3, point 4, so one zero is added and the
    // text is "1250.0". 12.5 has point 2 and splits into "12" and "5". 0.00125 has exponent -3 and
    // point -2, so two zeros go before the digits: "0.00125".
    const int point = exponent + 1; // digits before the point
    std::string s = value < 0 ? "-" : "";
    if (point > 0 && point <= 21)
    {
        if (length <= point)
            s += digits + std::string(size_t(point - length), '0') + ".0";
        else
            s += digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
    else if (point <= 0 && point > -6)
        s += "0." + std::string(size_t(-point), '0') + digits;
    else
    {
        // The exponent form has no plus sign and gets no ".0": 1e-7 gives "1e-7" and 2.5e21 gives
        // "2.5e21".
        s += digits.substr(0, 1);
        if (length > 1)
            s += "." + digits.substr(1);
        s += "e" + std::to_string(exponent);
    }
    return s;
}

// An engine record as a JSON object, driven by the record's own stored form:
// the same member names, "serializedVersion" first where the form has a
// version, references as an object with their "instanceID".
template<class Writer>
class JsonRecordWriter
{
public:
    explicit JsonRecordWriter(Writer& writer) : m_Writer(writer) {}
    // These constants and the empty functions below are what a record's transfer function expects
    // of its transfer object. Being compile-time constants, they let it drop its reading branches
    // with if constexpr.
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    uint32_t GetFlags() const { return 0; }
    void Align() {}
    // Comes first in the object only if the transfer function calls it before its members. Version
    // 1 is not written, and the value is a string, not a number.
    void SetVersion(int version)
    {
        if (version >= 2)
        {
            m_Writer.Key("serializedVersion");
            m_Writer.String(std::to_string(version).c_str());
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t = 0)
    {
        Transfer(data, name);
    }
    // The flags are ignored, so members marked as hidden are written like the others.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t = 0)
    {
        m_Writer.Key(name);
        Value(data);
    }

    template<class T>
    void Value(T& value)
    {
        // bool has to be tested before the integer branches: it counts as an unsigned integral
        // type and would otherwise come out as 0 or 1.
        if constexpr (std::is_same_v<T, bool>)
            m_Writer.Bool(value);
        else if constexpr (std::is_floating_point_v<T>)
        {
            // The text goes in raw because the library's own number output would lay the digits
            // out differently, and by default it refuses NaN and infinity.
            const std::string text = FormatReal(value);
            m_Writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
        }
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            m_Writer.Int64(value);
        else if constexpr (std::is_integral_v<T>)
            m_Writer.Uint64(value);
        else if constexpr (std::is_same_v<T, core::string>)
            m_Writer.String(value.c_str(), rapidjson::SizeType(value.size()));
        else if constexpr (std::is_same_v<T, ObjectReference>)
        {
            // References inside records have the single member "instanceID", while a script
            // field's reference is written by JsonWriter as "m_FileID" and "m_PathID".
            m_Writer.StartObject();
            m_Writer.Key("instanceID");
            m_Writer.Int(value.instanceID);
            m_Writer.EndObject();
        }
        else if constexpr (SerializeTraits<T>::kIsContainer)
        {
            m_Writer.StartArray();
            for (auto& element : value)
                Value(element);
            m_Writer.EndArray();
        }
        else
        {
            m_Writer.StartObject();
            // The record's transfer function calls Transfer on this writer for its members, so
            // nested records recurse through here.
            SerializeTraits<T>::Transfer(value, *this);
            m_Writer.EndObject();
        }
    }

private:
    Writer& m_Writer;
};

// A template because the library's Writer and PrettyWriter have no virtual functions: calling a
// PrettyWriter through its base type would lose the indentation.
template<class Writer>
class JsonWriter
{
public:
    explicit JsonWriter(Writer& writer) : m_Writer(writer) {}

    // The range holds an object's commands with the children of nested ones in line. For A, B
    // (nestedCount 2), B.x, B.y, C, the command B writes the two after it as its own object, then
    // c moves on by 2 and the loop's increment lands on C.
    void Object(const TransferCommand* begin, const TransferCommand* end, const TransferTarget& target)
    {
        m_Writer.StartObject();
        for (const TransferCommand* c = begin; c < end; ++c)
        {
            switch (c->type)
            {
                case kCommandValue:
                    Key(c->name);
                    Value(c->value, target.FieldAddress(c->offset));
                    break;
                case kCommandArray: Array(*c, target); break;
                case kCommandNested:
                    Key(c->name);
                    Object(c + 1, c + 1 + c->nestedCount, NestedTarget(*c, target));
                    c += c->nestedCount;
                    break;
                // The children are stepped past even when the array is empty; otherwise they would
                // be written as members of the enclosing object.
                case kCommandNestedArray: NestedArray(*c, target); c += c->nestedCount; break;
                case kCommandCallback:
                    // The callback runs at its place in the list, so the fields after it are
                    // written with whatever values it leaves.
                    if (ShouldRunCallback(kJsonDocumentWriter, *c, 0))
                        RunCallback(*c, target);
                    break;
            }
        }
        m_Writer.EndObject();
    }

private:
    void Key(const char* name) { m_Writer.Key(name); }
    void Real(double value)
    {
        const std::string text = FormatReal(value);
        m_Writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
    }
    void Floats(const char* const* names, const float* values, int count)
    {
        m_Writer.StartObject();
        for (int i = 0; i < count; ++i)
        {
            Key(names[i]);
            Real(values[i]);
        }
        m_Writer.EndObject();
    }

    // The address is that of the field or array element itself, and the type alone decides how
    // many bytes are read there. For strings, references and records those bytes are a pointer to
    // the script object.
    void Value(ValueType type, const char* a)
    {
        switch (type)
        {
            case kValueBoolean: m_Writer.Bool(*reinterpret_cast<const uint8_t*>(a) != 0); break;
            case kValueByte: m_Writer.Uint(*reinterpret_cast<const uint8_t*>(a)); break;
            case kValueSByte: m_Writer.Int(*reinterpret_cast<const int8_t*>(a)); break;
            case kValueInt16: m_Writer.Int(*reinterpret_cast<const int16_t*>(a)); break;
            // A char is written as its code, not as text: 'A' becomes 65.
            case kValueUInt16:
            case kValueChar: m_Writer.Uint(*reinterpret_cast<const uint16_t*>(a)); break;
            case kValueInt32: m_Writer.Int(*reinterpret_cast<const int32_t*>(a)); break;
            case kValueUInt32: m_Writer.Uint(*reinterpret_cast<const uint32_t*>(a)); break;
            case kValueInt64: m_Writer.Int64(*reinterpret_cast<const int64_t*>(a)); break;
            case kValueUInt64: m_Writer.Uint64(*reinterpret_cast<const uint64_t*>(a)); break;
            case kValueSingle: Real(*reinterpret_cast<const float*>(a)); break;
            case kValueDouble: Real(*reinterpret_cast<const double*>(a)); break;
            case kValueString:
            {
                const std::string s = SR::StringToUtf8(*reinterpret_cast<SR::String* const*>(a));
                m_Writer.String(s.data(), rapidjson::SizeType(s.size()));
                break;
            }
            // Six floats in a row: the centre at 0 to 2 and the extent at 3 to 5.
            case kValueBounds:
                m_Writer.StartObject();
                Key("m_Center");
                Floats(kVectorNames, reinterpret_cast<const float*>(a), 3);
                Key("m_Extent");
                Floats(kVectorNames, reinterpret_cast<const float*>(a) + 3, 3);
                m_Writer.EndObject();
                break;
            case kValueColor32:
                m_Writer.StartObject();
                for (int i = 0; i < 4; ++i)
                {
                    Key(kColorNames[i]);
                    m_Writer.Uint(reinterpret_cast<const uint8_t*>(a)[i]);
                }
                m_Writer.EndObject();
                break;
            case kValueLayerMask:
                m_Writer.StartObject();
                SerializedVersion();
                Key("m_Bits");
                m_Writer.Uint(*reinterpret_cast<const uint32_t*>(a));
                m_Writer.EndObject();
                break;
            case kValueAnimationCurve:
            case kValueGradient:
            case kValueRectOffset:
            case kValueGUIStyle:
                // A null field is written as a new record's values and stays null.
                VisitRecordType(type, [&](auto tag) {
                    // The transfer function takes its record by non-const reference, so it is
                    // given a copy and the script object itself is not handed to it.
                    typename decltype(tag)::Type record = CopyOfRecord<typename decltype(tag)::Type>(*reinterpret_cast<SR::Object* const*>(a));
                    JsonRecordWriter<Writer>(m_Writer).Value(record);
                });
                break;
            case kValuePropertyName:
                m_Writer.StartObject();
                Key("id");
                m_Writer.Int(*reinterpret_cast<const int32_t*>(a));
                m_Writer.EndObject();
                break;
            case kValueObjectReference:
            {
                // Outside a stored file the pair is the instance ID and a path ID of 0.
                SR::Object* object = *reinterpret_cast<SR::Object* const*>(a);
                m_Writer.StartObject();
                Key("m_FileID");
                // A reference whose engine object is gone also gives 0, so it is written just like
                // null.
                m_Writer.Int(object ? Scripting::GetInstanceIDFromScriptObject(object) : 0);
                Key("m_PathID");
                m_Writer.Int64(0);
                m_Writer.EndObject();
                break;
            }
            case kValueMatrix4x4:
            {
                // Row by row in the text; the engine keeps the elements column by column.
                const float* m = reinterpret_cast<const float*>(a);
                m_Writer.StartObject();
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                    {
                        // Row 0 takes indices 0, 4, 8 and 12, so the text runs e00, e01, e02, e03
                        // and then e10. Name and value share the index and cannot drift apart.
                        Key(kMatrixNames[column * 4 + row]);
                        Real(m[column * 4 + row]);
                    }
                m_Writer.EndObject();
                break;
            }
            case kValueRect:
                m_Writer.StartObject();
                SerializedVersion();
                for (int i = 0; i < 4; ++i)
                {
                    Key(kRectNames[i]);
                    Real(reinterpret_cast<const float*>(a)[i]);
                }
                m_Writer.EndObject();
                break;
            default:
            {
                // What remains are the plain float structs: vectors, quaternion and colour. Rect
                // and matrix have cases of their own above, for the version member and for the row
                // order.
                const FloatStruct f = FloatStructOf(type);
                Floats(f.names, reinterpret_cast<const float*>(a), f.count);
                break;
            }
        }
    }

    // The layout version of the value types stored at version 2, first in their object.
    void SerializedVersion()
    {
        Key("serializedVersion");
        m_Writer.String("2");
    }

    void Array(const TransferCommand& c, const TransferTarget& target)
    {
        int32_t length = 0;
        ScriptingArrayPtr array = GetFieldArray(c, target, length);
        Key(c.name);
        m_Writer.StartArray();
        // A length of 0 still leaves an empty [] under the name instead of dropping the member.
        for (int32_t i = 0; i < length; ++i)
            Value(c.value, static_cast<const char*>(SR::ArrayElementAddress(array, i)));
        m_Writer.EndArray();
    }

    void NestedArray(const TransferCommand& c, const TransferTarget& target)
    {
        int32_t length = 0;
        ScriptingArrayPtr array = GetFieldArray(c, target, length);
        Key(c.name);
        m_Writer.StartArray();
        // The children are found by address behind c, so c must be a reference into the command
        // list itself. A copied command would have no children after it.
        for (int32_t i = 0; i < length; ++i)
            Object(&c + 1, &c + 1 + c.nestedCount, ElementTarget(array, c.valueClass, i));
        m_Writer.EndArray();
    }

    Writer& m_Writer;
};

// ---- reading ----

bool ReadInteger(const rapidjson::Value& node, int64_t& out)
{
    // Accepts more than integers: 3.7 gives 3, "12abc" gives 12 and true gives 1. Null, arrays and
    // objects return false and leave out untouched. An unsigned value above the signed range
    // wraps, 18446744073709551615 becoming -1, and StoreInteger<uint64_t> turns it back into the
    // same value.
    if (node.IsInt64())
        out = node.GetInt64();
    else if (node.IsUint64())
        out = int64_t(node.GetUint64());
    else if (node.IsDouble())
    {
        const double d = node.GetDouble();
        // Converting a double beyond the int64_t range is undefined in C++; the bounds lie just
        // inside 2^63, about 9.22e18. Writing the test as a negated range also catches NaN, which
        // fails both comparisons.
        if (!(d > -9.2e18 && d < 9.2e18)) // NaN and out-of-range values have no integer
            return false;
        out = int64_t(d);
    }
    else if (node.IsBool())
        out = node.GetBool() ? 1 : 0;
    else if (node.IsString())
        out = std::strtoll(node.GetString(), nullptr, 10);
    else
        return false;
    return true;
}

bool ReadReal(const rapidjson::Value& node, double& out)
{
    // Strings go through strtod, so "1.5" and "NaN" in quotes work too. On false, out is not set,
    // and callers must test the result before using it.
    if (node.IsNumber())
        out = node.GetDouble();
    else if (node.IsString())
        out = std::strtod(node.GetString(), nullptr);
    else if (node.IsBool())
        out = node.GetBool() ? 1 : 0;
    else
        return false;
    return true;
}

void ReadFloats(const rapidjson::Value& node, const char* const* names, float* values, int count)
{
    if (!node.IsObject())
        return;
    double d;
    for (int i = 0; i < count; ++i)
    {
        // Floats are replaced one by one: {"y": 2} read over (1, 5, 3) gives (1, 2, 3).
        auto m = node.FindMember(names[i]);
        if (m != node.MemberEnd() && ReadReal(m->value, d))
            values[i] = float(d);
    }
}

// Narrowing keeps the low bits instead of clamping: 300 stored as a byte gives 44, and -1 gives
// 255. A node that has no integer reading leaves the bytes as they were.
template<class T>
void StoreInteger(const rapidjson::Value& node, char* a)
{
    int64_t v;
    if (ReadInteger(node, v))
    {
        const T t = T(v);
        std::memcpy(a, &t, sizeof(T));
    }
}

// The member of that name, else one under a former name registered for the
// type being read; a script object's own fields have no type name here.
rapidjson::Value::ConstMemberIterator FindMemberWithRenames(const rapidjson::Value& node, const char* name, const char* typeName)
{
    // The current name wins, even when a former one is present too.
    auto m = node.FindMember(name);
    if (m != node.MemberEnd() || typeName == nullptr)
        return m;
    // The set is ordered, so if the text holds several former names, the one that sorts first is
    // taken.
    if (const std::set<std::string>* former = GetFieldNameConversions(typeName, name))
        for (const std::string& old : *former)
        {
            auto hit = node.FindMember(rapidjson::StringRef(old.c_str(), rapidjson::SizeType(old.size())));
            if (hit != node.MemberEnd())
                return hit;
        }
    return node.MemberEnd();
}


// Reads the members of a JSON object into a record that starts from its
// defaults; absent members and members of another kind keep them.
class JsonRecordReader
{
public:
    // Kept as a pointer because ReadObject points it at nested objects and back. The node must
    // outlive the reader.
    explicit JsonRecordReader(const rapidjson::Value& node) : m_Node(&node) {}
    static constexpr bool IsReading() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    uint32_t GetFlags() const { return 0; }
    void Align() {}
    // The stored version is not passed on to transfer functions; the gradient branch of Value
    // looks it up for itself.
    void SetVersion(int) {}
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t = 0)
    {
        Transfer(data, name);
    }
    template<class T>
    void Transfer(T& data, const char* name, uint32_t = 0)
    {
        if (!m_Node->IsObject())
            return;
        auto m = m_Node->FindMember(name);
        if (m != m_Node->MemberEnd())
            Value(m->value, data);
    }

    template<class T>
    void Value(const rapidjson::Value& node, T& value)
    {
        // Takes true and false alone; a number keeps the default here, whereas JsonReader accepts
        // 1 for a script's boolean field.
        if constexpr (std::is_same_v<T, bool>)
        {
            if (node.IsBool())
                value = node.GetBool();
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            double d;
            if (ReadReal(node, d))
                value = T(d);
        }
        else if constexpr (std::is_integral_v<T>)
            StoreInteger<T>(node, reinterpret_cast<char*>(&value));
        else if constexpr (std::is_same_v<T, core::string>)
        {
            if (node.IsString())
                value.assign(node.GetString(), node.GetStringLength());
        }
        else if constexpr (std::is_same_v<T, ObjectReference>)
        {
            auto m = node.IsObject() ? node.FindMember("instanceID") : node.MemberEnd();
            int64_t id = 0;
            // The ID must survive a trip through 32 bits: 4294967297 would shrink to 1, so it is
            // refused and gives 0. A missing or unreadable ID gives 0 as well, not the record's
            // default.
            value.instanceID = m != node.MemberEnd() && ReadInteger(m->value, id) && id == int64_t(int32_t(id)) ? int32_t(id) : 0;
        }
        else if constexpr (SerializeTraits<T>::kIsContainer)
        {
            if (!node.IsArray())
                return;
            // Elements are matched to nodes by position, so the container must not end up longer
            // than the JSON array.
            SerializeTraits<T>::Resize(value, node.Size());
            rapidjson::SizeType i = 0;
            for (auto& element : value)
                Value(node[i++], element);
        }
        else if constexpr (std::is_same_v<T, ColorRGBAf>)
        {
            // Gradients stored before their second version keep byte colours.
            if (!m_ByteColors)
                return ReadObject(node, value);
            // A channel is scaled from 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2. Channels
            // missing from the text keep the record's defaults.
            static const char* const kChannels[4] = {"r", "g", "b", "a"};
            float* channels[4] = {&value.r, &value.g, &value.b, &value.a};
            for (int i = 0; i < 4 && node.IsObject(); ++i)
            {
                auto m = node.FindMember(kChannels[i]);
                int64_t byte = 0;
                if (m != node.MemberEnd() && ReadInteger(m->value, byte))
                    *channels[i] = float(uint8_t(byte)) / 255.0f;
            }
        }
        else if constexpr (std::is_same_v<T, Gradient>)
        {
            auto version = node.IsObject() ? node.FindMember("serializedVersion") : node.MemberEnd();
            // No version at all, or a string below "2", means byte colours. The flag is cleared
            // after the gradient, so colours read later are taken as floats again.
            m_ByteColors = version == node.MemberEnd() || (version->value.IsString() && std::atoi(version->value.GetString()) < 2);
            ReadObject(node, value);
            m_ByteColors = false;
        }
        else
            ReadObject(node, value);
    }

private:
    // The previous node is kept in a local and put back, so nesting of any depth unwinds
    // correctly. Without that, members after a nested record would be looked up inside it.
    template<class T>
    void ReadObject(const rapidjson::Value& node, T& value)
    {
        const rapidjson::Value* outer = m_Node;
        m_Node = &node;
        SerializeTraits<T>::Transfer(value, *this);
        m_Node = outer;
    }

    const rapidjson::Value* m_Node;
    bool m_ByteColors = false;
};

class JsonReader
{
public:
    // The type name serves the search for former field names. It is null for the outermost object
    // and the class's own name for nested ones.
    void Object(const rapidjson::Value& node, const TransferCommand* begin, const TransferCommand* end, const TransferTarget& target,
                const char* typeName)
    {
        for (const TransferCommand* c = begin; c < end; ++c)
        {
            if (c->type == kCommandCallback)
            {
                // Runs at its place in the list, after the fields before it were read and before
                // those that follow.
                if (ShouldRunCallback(kJsonDocumentReader, *c, 0))
                    RunCallback(*c, target);
                continue;
            }
            // Worked out before the member is looked up, because the children must be stepped past
            // even when the text lacks the member; otherwise they would be searched for in the
            // enclosing object.
            const int32_t skip = (c->type == kCommandNested || c->type == kCommandNestedArray) ? c->nestedCount : 0;
            auto m = FindMemberWithRenames(node, c->name, typeName);
            if (m != node.MemberEnd())
            {
                switch (c->type)
                {
                    case kCommandValue: Value(m->value, c->value, c->valueClass, target.FieldAddress(c->offset)); break;
                    case kCommandArray: Array(m->value, *c, target); break;
                    case kCommandNested:
                        // A nested member that is null or of another kind changes nothing in the
                        // field.
                        if (m->value.IsObject())
                            Object(m->value, c + 1, c + 1 + skip, NestedTarget(*c, target), SR::GetClassName(c->valueClass));
                        break;
                    case kCommandNestedArray: NestedArray(m->value, *c, target); break;
                    default: break;
                }
            }
            c += skip;
        }
    }

private:
    // The "serializedVersion" of a value's object, 1 without one; an array's
    // elements keep the first version found among them.
    int DataVersion(const rapidjson::Value& node)
    {
        // Within an array the first element settles the version for the rest: after a first
        // element with "2", a second one without a version counts as 2 as well. If the first has
        // none, 1 applies to them all.
        if (m_ArrayVersion != -1)
            return m_ArrayVersion;
        int version = -1;
        if (node.IsObject())
        {
            auto m = node.FindMember("serializedVersion");
            if (m != node.MemberEnd())
            {
                const rapidjson::Value& v = m->value;
                if (v.IsInt())
                    version = v.GetInt();
                else if (v.IsNumber())
                {
                    const double d = v.GetDouble();
                    // The range test keeps the conversion defined: 2.0 gives 2, while negative,
                    // huge and NaN values give 0.
                    version = d >= 0 && d < 2147483648.0 ? int(d) : 0;
                }
                else if (v.IsString())
                    version = int(std::strtol(v.GetString(), nullptr, 10));
                else
                    version = 0;
            }
        }
        if (version == -1)
            version = 1;
        if (m_InArray)
            m_ArrayVersion = version;
        return version;
    }

    bool m_InArray = false;
    // -1 means that no version has been settled yet. Array sets and clears both members around its
    // elements, so values outside arrays use their own version.
    int m_ArrayVersion = -1;

    // Overwrites one value at the given address; most kinds leave it alone when the node does not
    // fit, but an object reference is always replaced. The class matters for records, which it is
    // passed on to, and for references, which it restricts.
    void Value(const rapidjson::Value& node, ValueType type, ScriptingClassPtr valueClass, char* a)
    {
        double d;
        switch (type)
        {
            case kValueBoolean:
            {
                // Numbers count as well: 0 is false and 2 is true.
                int64_t v;
                if (ReadInteger(node, v))
                    *a = v != 0;
                break;
            }
            case kValueByte: StoreInteger<uint8_t>(node, a); break;
            case kValueSByte: StoreInteger<int8_t>(node, a); break;
            case kValueInt16: StoreInteger<int16_t>(node, a); break;
            case kValueUInt16:
            case kValueChar: StoreInteger<uint16_t>(node, a); break;
            case kValueInt32: StoreInteger<int32_t>(node, a); break;
            case kValueUInt32: StoreInteger<uint32_t>(node, a); break;
            case kValueInt64: StoreInteger<int64_t>(node, a); break;
            case kValueUInt64: StoreInteger<uint64_t>(node, a); break;
            case kValueSingle:
                if (ReadReal(node, d))
                    *reinterpret_cast<float*>(a) = float(d);
                break;
            case kValueDouble:
                if (ReadReal(node, d))
                    *reinterpret_cast<double*>(a) = d;
                break;
            case kValueString:
                // A number read into a string field takes the writer's real format, so 5 becomes
                // "5.0". Null and other kinds keep the old string.
                if (node.IsString())
                    *reinterpret_cast<SR::Object**>(a) = SR::NewStringWithLength(node.GetString(), node.GetStringLength());
                else if (node.IsNumber())
                    *reinterpret_cast<SR::Object**>(a) = SR::NewString(FormatReal(node.GetDouble()).c_str());
                break;
            case kValueBounds:
                if (node.IsObject())
                {
                    // The two halves are independent: text with only "m_Center" leaves the extent
                    // alone.
                    auto center = node.FindMember("m_Center"), extent = node.FindMember("m_Extent");
                    if (center != node.MemberEnd())
                        ReadFloats(center->value, kVectorNames, reinterpret_cast<float*>(a), 3);
                    if (extent != node.MemberEnd())
                        ReadFloats(extent->value, kVectorNames, reinterpret_cast<float*>(a) + 3, 3);
                }
                break;
            case kValueColor32:
                if (node.IsObject())
                    for (int i = 0; i < 4; ++i)
                    {
                        auto m = node.FindMember(kColorNames[i]);
                        if (m != node.MemberEnd())
                            StoreInteger<uint8_t>(m->value, a + i);
                    }
                break;
            case kValueLayerMask:
                // In data without a version, an "m_Bits" of 32 ends up as 0xFFFF0020. Text from
                // JsonWriter has version "2" and keeps 32.
                if (node.IsObject())
                {
                    auto m = node.FindMember("m_Bits");
                    if (m != node.MemberEnd())
                        StoreInteger<uint32_t>(m->value, a);
                }
                // A mask of version 1 data with bit 5 set reads with bits 16 to 31 set as well.
                if (DataVersion(node) == 1 && (*reinterpret_cast<uint32_t*>(a) & 0x20u) != 0)
                    *reinterpret_cast<uint32_t*>(a) |= 0xFFFF0000u;
                break;
            case kValueAnimationCurve:
            case kValueGradient:
            case kValueRectOffset:
            case kValueGUIStyle:
                // Members the text lacks take a new record's values, not the field's.
                if (node.IsObject())
                    VisitRecordType(type, [&](auto tag) {
                        typename decltype(tag)::Type record;
                        // The node is the record itself, so it goes to Value and not to Transfer,
                        // which would look for a member by name.
                        JsonRecordReader(node).Value(node, record);
                        StoreRecord(*reinterpret_cast<SR::Object**>(a), valueClass, record);
                        AfterRecordRead(type, *reinterpret_cast<SR::Object**>(a));
                    });
                break;
            case kValuePropertyName:
                if (node.IsObject())
                {
                    auto m = node.FindMember("id");
                    if (m != node.MemberEnd())
                        StoreInteger<int32_t>(m->value, a);
                }
                break;
            case kValueObjectReference:
            {
                // "m_FileID" holds the instance ID ("m_PathID" is 0 outside a
                // stored file); text written before that form has "instanceID".
                // A member that is there always overwrites the field.
                int64_t id = 0;
                if (node.IsObject())
                {
                    auto m = node.FindMember("m_FileID");
                    if (m == node.MemberEnd())
                        m = node.FindMember("instanceID");
                    if (m != node.MemberEnd() && !ReadInteger(m->value, id))
                        id = 0;
                }
                // An ID of 0, one outside 32 bits, an ID that finds no object and an object whose
                // class does not fit the field's class all store null. The class test keeps the
                // field's type true for script code that reads it.
                ScriptingObjectPtr object = nullptr;
                if (id != 0 && id == int64_t(int32_t(id)))
                    if (::Object* native = ::Object::IDToPointer(int32_t(id)))
                        object = Scripting::GetOrCreateScriptObject(native);
                *reinterpret_cast<SR::Object**>(a) = object.Get() && SR::IsSubclassOf(SR::GetObjectClass(object), valueClass) ? object.Get() : nullptr;
                break;
            }
            default:
            {
                // Rect and matrix are read here too, by member name, so the order in the text does
                // not matter and "serializedVersion" is passed over.
                const FloatStruct f = FloatStructOf(type);
                ReadFloats(node, f.names, reinterpret_cast<float*>(a), f.count);
                break;
            }
        }
    }

    // The field's array, resized (as a new array) to the node's element count.
    ScriptingArrayPtr Resize(const rapidjson::Value& node, const TransferCommand& c, const TransferTarget& target, int32_t& count)
    {
        // Any other kind of node returns null and leaves the caller's count at 0, so the loop does
        // not run and the field keeps its array. JSON null instead gives an empty array.
        if (!node.IsArray() && !node.IsNull())
            return nullptr;
        count = node.IsArray() ? int32_t(node.Size()) : 0;
        int32_t length = -1;
        ScriptingArrayPtr array = GetFieldArray(c, target, length);
        // An array of the right length is reused, so elements keep what the text does not mention.
        // Otherwise nothing is carried over: three old elements and two in the text give a new
        // array of two.
        if (!array || length != count)
        {
            array = SR::NewArray(c.valueClass, count);
            SetFieldArray(c, target, array);
        }
        return array;
    }

    void Array(const rapidjson::Value& node, const TransferCommand& c, const TransferTarget& target)
    {
        int32_t count = 0;
        ScriptingArrayPtr array = Resize(node, c, target, count);
        // Reference elements are read into a local that starts with the current element, then
        // stored through the runtime's own setter. Starting from the old value means a node that
        // Value ignores leaves the element unchanged.
        const bool reference = IsHeldByReference(c.value);
        m_InArray = true;
        m_ArrayVersion = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            if (reference)
            {
                SR::Object* element = SR::ArrayGetRef(array, i);
                Value(node[rapidjson::SizeType(i)], c.value, c.valueClass, reinterpret_cast<char*>(&element));
                SR::ArraySetRef(array, i, element);
            }
            else
                Value(node[rapidjson::SizeType(i)], c.value, c.valueClass, static_cast<char*>(SR::ArrayElementAddress(array, i)));
        }
        // Cleared so that a later field outside the array does not inherit this array's version.
        m_InArray = false;
        m_ArrayVersion = -1;
    }

    void NestedArray(const rapidjson::Value& node, const TransferCommand& c, const TransferTarget& target)
    {
        int32_t count = 0;
        ScriptingArrayPtr array = Resize(node, c, target, count);
        for (int32_t i = 0; i < count; ++i)
        {
            const rapidjson::Value& element = node[rapidjson::SizeType(i)];
            TransferTarget elementTarget = ElementTarget(array, c.valueClass, i);
            // An element that is null or not an object is skipped, but it still holds its
            // position, so those after it keep their index.
            if (element.IsObject())
                Object(element, &c + 1, &c + 1 + c.nestedCount, elementTarget, SR::GetClassName(c.valueClass));
        }
    }
};

// The bracket depth of a text, strings skipped: a text too deep for the
// recursive parser is refused before it is parsed.
int MaximumNesting(const char* text, size_t length)
{
    // For {"a":[1]} the depth rises to 2 and returns to 0. Brackets are counted, not matched by
    // kind; malformed text is left for the parser to report.
    int depth = 0, maximum = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char ch = text[i];
        if (inString)
        {
            // Skips the escaped character, so that \" does not end the string and brackets after
            // it are not counted.
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                inString = false;
        }
        else if (ch == '"')
            inString = true;
        else if (ch == '{' || ch == '[')
            maximum = std::max(maximum, ++depth);
        else if (ch == '}' || ch == ']')
            --depth;
    }
    return maximum;
}

// A half-open range into a vector owned elsewhere, which must stay alive and unchanged while the
// range is in use.
struct CommandRange
{
    const TransferCommand* begin;
    const TransferCommand* end;
};

// The list from the cache is preferred, and the class's own list is used when the cache gives
// none. The kind is passed on because writer and reader each ask for their own.
void GetCommands(ScriptingClassPtr klass, ScriptAssetCache* cache, TransferKind kind, CommandRange& range)
{
    const std::vector<TransferCommand>* commands = GetTransferCommands(cache, kind);
    if (!commands)
        commands = &GetClassTransferCommands(klass, kind);
    range.begin = commands->data();
    range.end = commands->data() + commands->size();
}

void LogJsonError(const std::string& message) { DebugLogMessage(message.c_str(), 0, "", 0, kLogModeError); }
} // namespace

// Fails for a null object or class alone, and out is empty then. The text is built in a buffer of
// its own and copied out at the end.
bool ToJson(ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache, bool pretty, std::string& out)
{
    out.clear();
    if (!object.Get() || !klass)
        return false;
    CommandRange range;
    GetCommands(klass, cache, kJsonDocumentWriter, range);
    const TransferTarget target{true, reinterpret_cast<char*>(object.Get()), -1};
    rapidjson::StringBuffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 4);
        JsonWriter<decltype(writer)>(writer).Object(range.begin, range.end, target);
    }
    else
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        JsonWriter<decltype(writer)>(writer).Object(range.begin, range.end, target);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

// Every check comes before the first field is written, so a call that returns false has left the
// object as it was. Null arguments return false without a message; the other failures go to
// *error, or to the log when error is null.
bool FromJsonOverwrite(const char* text, size_t length, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache,
                       std::string* error)
{
    if (!object.Get() || !klass || !text)
        return false;
    auto fail = [error](const std::string& message) {
        if (error)
            *error = message;
        else
            LogJsonError(message);
    };
    // Must stay ahead of Parse, which recurses once per bracket level and could otherwise exhaust
    // the stack.
    if (MaximumNesting(text, length) > kMaxJsonNesting)
    {
        fail("JSON parse error: The document is nested too deeply.");
        return false;
    }
    rapidjson::Document document;
    document.Parse<rapidjson::kParseNanAndInfFlag>(text, length);
    if (document.HasParseError())
    {
        // The engine's text of this error predates the library's current wording.
        const char* reason = document.GetParseError() == rapidjson::kParseErrorDocumentRootNotSingular
                                 ? "The document root must not follow by other values."
                                 : rapidjson::GetParseError_En(document.GetParseError());
        fail(std::string("JSON parse error: ") + reason);
        return false;
    }
    // Text such as [1] or 5 parses without error but has no members to match with fields.
    if (!document.IsObject())
    {
        fail("JSON must represent an object type.");
        return false;
    }
    CommandRange range;
    GetCommands(klass, cache, kJsonDocumentReader, range);
    // The type name is null at this level, so former field names are honoured in nested objects
    // but not for the object's own fields.
    JsonReader().Object(document, range.begin, range.end, TransferTarget{true, reinterpret_cast<char*>(object.Get()), -1}, nullptr);
    return true;
}
} // namespace ManagedSerialization
