/*
 * Turns JSON text into a tree of values and back, with RapidJSON doing the scanning and the
 * formatting. Parse feeds the reader's events to a Builder, which grows a tree held locally and
 * handed to the caller on success. Write walks a tree through Emit into a string buffer, and
 * TextForm does the same except for texts, which it gives bare. The Writer methods bypass the tree
 * and pass their calls straight to a RapidJSON writer, so the caller's calls must already come in
 * valid JSON order.
 */
#include "shims/JsonKit/JsonKit.h"

#include <cmath>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace JsonKit
{
Value Value::Boolean(bool b)
{
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}

Value Value::Number(double d)
{
    Value v;
    v.kind = Kind::Number;
    v.number = d;
    return v;
}

// Fills both number fields: `integer` stays exact while `number` rounds beyond 2^53, so
// 9007199254740993 reads as 9007199254740992 there.
Value Value::Integer(int64_t i)
{
    Value v;
    v.kind = Kind::Number;
    v.integral = true;
    v.integer = i;
    v.number = double(i);
    return v;
}

Value Value::Text(std::string s)
{
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

Value Value::List()
{
    Value v;
    v.kind = Kind::Array;
    return v;
}

Value Value::Dictionary()
{
    Value v;
    v.kind = Kind::Object;
    return v;
}

const Value* Value::Find(std::string_view name) const
{
    if (kind != Kind::Object)
        return nullptr;
    for (const Member& m : members)
        if (m.name == name)
            return &m.value;
    return nullptr;
}

// Does not replace a member of the same name: {"a":1,"a":2} keeps both, and Find then gives 1. The
// returned reference lasts only until the next append, which may move the members.
Value& Value::Set(std::string name, Value value)
{
    members.push_back({std::move(name), std::move(value)});
    return members.back().value;
}

Value& Value::Push(Value value)
{
    items.push_back(std::move(value));
    return items.back();
}

namespace
{
// Builds the tree from the reader's events on an explicit stack, so that deep
// input costs no native recursion.
class Builder
{
public:
    explicit Builder(Value& root) : m_Root(root) {}

    bool Null() { return Put(Value()); }
    bool Bool(bool b) { return Put(Value::Boolean(b)); }
    bool Int(int i) { return Put(Value::Integer(i)); }
    bool Uint(unsigned u) { return Put(Value::Integer(u)); }
    bool Int64(int64_t i) { return Put(Value::Integer(i)); }
    // Values beyond INT64_MAX lose `integral` and become the nearest double: 18446744073709551615
    // is kept as 18446744073709551616.
    bool Uint64(uint64_t u) { return u > uint64_t(INT64_MAX) ? Put(Value::Number(double(u))) : Put(Value::Integer(int64_t(u))); }
    bool Double(double d) { return Put(Value::Number(d)); }
    // The reader calls this only when asked to give numbers as strings, which Parse does not do;
    // false would stop the parse.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType n, bool) { return Put(Value::Text(std::string(s, n))); }
    // The key waits here until its value arrives and Place moves it into the new member. By the
    // time a nested object brings its own keys, the outer key has been taken.
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        m_Key.assign(s, n);
        return true;
    }
    bool StartObject() { return Open(Value::Dictionary()); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(Value::List()); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool tooDeep = false;

private:
    Value* Place(Value v)
    {
        if (m_Stack.empty())
        {
            m_Root = std::move(v);
            return &m_Root;
        }
        Value& top = *m_Stack.back();
        return top.kind == Kind::Object ? &top.Set(std::move(m_Key), std::move(v)) : &top.Push(std::move(v));
    }
    bool Put(Value v)
    {
        Place(std::move(v));
        return true;
    }
    bool Open(Value v)
    {
        // The 256th open container is accepted and the 257th refused. The flag lets Parse name the
        // cause, since the reader reports only that its handler stopped it.
        if (int(m_Stack.size()) >= kMaxDepth)
        {
            tooDeep = true;
            return false;
        }
        m_Stack.push_back(Place(std::move(v)));
        return true;
    }
    bool Close()
    {
        m_Stack.pop_back();
        return true;
    }

    Value& m_Root;
    std::vector<Value*> m_Stack; // containers are never moved while open: only their last child grows
    std::string m_Key;
};

// Recurses once per nesting level. A tree from Parse is bounded by kMaxDepth; one built by hand
// has no such bound.
template <class W> void Emit(const Value& v, W& w)
{
    switch (v.kind)
    {
    case Kind::Null: w.Null(); break;
    case Kind::Bool: w.Bool(v.boolean); break;
    case Kind::Number:
        if (v.integral)
            w.Int64(v.integer);
        else if (std::isfinite(v.number))
            w.Double(v.number);
        else
            w.Null(); // JSON has no text for these
        break;
    case Kind::String: w.String(v.text.data(), rapidjson::SizeType(v.text.size())); break;
    case Kind::Array:
        w.StartArray();
        for (const Value& item : v.items)
            Emit(item, w);
        w.EndArray();
        break;
    case Kind::Object:
        w.StartObject();
        for (const Member& m : v.members)
        {
            w.Key(m.name.data(), rapidjson::SizeType(m.name.size()));
            Emit(m.value, w);
        }
        w.EndObject();
        break;
    }
}
} // namespace

bool Parse(std::string_view text, Value& out, std::string* error)
{
    Value root;
    Builder builder(root);
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    // Stopping after the root value leaves the stream just behind it, so the loop below can judge
    // the rest: "{} x" fails at offset 3, while "{}" followed by spaces passes. The iterative flag
    // keeps the reader itself off native recursion.
    rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, builder);
    if (result)
    {
        // Only white space may follow the value.
        size_t at = result.Offset();
        for (size_t i = stream.Tell(); i < text.size(); ++i)
            if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            {
                at = i;
                result.Set(rapidjson::kParseErrorDocumentRootNotSingular, at);
                break;
            }
    }
    if (!result)
    {
        if (error)
            *error = std::string("JSON: ") + (builder.tooDeep ? "nesting too deep" : rapidjson::GetParseError_En(result.Code())) +
                     " at offset " + std::to_string(result.Offset());
        return false;
    }
    // Reached only on success, so a failed parse leaves `out` as it was.
    out = std::move(root);
    return true;
}

std::string Write(const Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    Emit(value, writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string TextForm(const Value& value) { return value.kind == Kind::String ? value.text : Write(value); }

struct Writer::Output
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer{buffer};
};

Writer::Writer() : m_Output(std::make_unique<Output>()) {}
Writer::~Writer() = default;
void Writer::StartObject() { m_Output->writer.StartObject(); }
void Writer::EndObject() { m_Output->writer.EndObject(); }
void Writer::StartList() { m_Output->writer.StartArray(); }
void Writer::EndList() { m_Output->writer.EndArray(); }
void Writer::Key(std::string_view name) { m_Output->writer.Key(name.data(), rapidjson::SizeType(name.size())); }
void Writer::Text(std::string_view text) { m_Output->writer.String(text.data(), rapidjson::SizeType(text.size())); }
void Writer::Boolean(bool b) { m_Output->writer.Bool(b); }
void Writer::Integer(int64_t i) { m_Output->writer.Int64(i); }
void Writer::Unsigned(uint64_t u) { m_Output->writer.Uint64(u); }
void Writer::Null() { m_Output->writer.Null(); }

std::string_view Writer::GetText() const
{
    // The view points into the live buffer, so the next write can invalidate it; copy the text to
    // keep it.
    return std::string_view(m_Output->buffer.GetString(), m_Output->buffer.GetSize());
}
} // namespace JsonKit
