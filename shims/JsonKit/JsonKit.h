#pragma once

// The app's JSON layer: a parsed text is a tree of values (null, booleans,
// numbers, texts, lists and objects whose members keep their order), and a
// tree writes back to compact text; a Writer makes compact text member by
// member without a tree. Only JsonKit.cpp sees the library.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace JsonKit
{
enum class Kind
{
    Null,
    Bool,
    Number,
    String,
    Array,
    Object,
};

struct Member;

class Value
{
public:
    Value() = default;
    static Value Boolean(bool b);
    static Value Number(double d);
    static Value Integer(int64_t i);
    static Value Text(std::string s);
    static Value List();
    static Value Dictionary();

    Kind kind = Kind::Null;
    bool boolean = false;
    bool integral = false; // a number written without fraction or exponent that fits 64 bits
    int64_t integer = 0;
    double number = 0;
    std::string text;
    std::vector<Value> items;    // Array
    std::vector<Member> members; // Object, in text order

    bool IsNull() const { return kind == Kind::Null; }
    // The first member of that name; null when absent or when this is no object.
    const Value* Find(std::string_view name) const;
    // Appends a member (objects) or an item (lists).
    Value& Set(std::string name, Value value);
    Value& Push(Value value);
};

struct Member
{
    std::string name;
    Value value;
};

// Parses a whole text. On failure gives false with one line naming the fault
// and its byte offset; nesting deeper than kMaxDepth is refused.
inline constexpr int kMaxDepth = 256;
bool Parse(std::string_view text, Value& out, std::string* error = nullptr);

// Compact JSON text of the value.
std::string Write(const Value& value);
// The text form a reader shows for a value: a text as itself, anything else as its JSON.
std::string TextForm(const Value& value);

// Compact JSON text written straight, in the order of the calls; for texts
// made often (events), where a tree would only be built to be written. Every
// member of an object is a Key followed by its value.
class Writer
{
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void StartObject();
    void EndObject();
    void StartList();
    void EndList();
    void Key(std::string_view name);
    void Text(std::string_view text);
    void Boolean(bool b);
    void Integer(int64_t i);
    void Unsigned(uint64_t u);
    void Null();
    // A member in one call: its key, then its value.
    void TextMember(std::string_view name, std::string_view text) { Key(name); Text(text); }
    void BooleanMember(std::string_view name, bool b) { Key(name); Boolean(b); }
    void IntegerMember(std::string_view name, int64_t i) { Key(name); Integer(i); }
    void UnsignedMember(std::string_view name, uint64_t u) { Key(name); Unsigned(u); }

    // Everything written so far: one whole value once all that was started is ended.
    std::string_view GetText() const;

private:
    struct Output;
    std::unique_ptr<Output> m_Output;
};
} // namespace JsonKit
