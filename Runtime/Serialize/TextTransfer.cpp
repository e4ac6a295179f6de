/*
 * Converts between an object's serialized bytes and text values addressed by paths such as
 * "m_List[2].x", guided by a type tree. TextFieldLayout sorts the tree's nodes into kinds once;
 * Walk reads and EncodeValue writes the stream by those kinds, so the two must agree on counts and
 * padding. Decode has to come first: it stores the layout and a copy of the bytes, and leaves
 * nested values as spans of that copy, which Expand reads when a path or a text goes into them.
 * Set changes the value tree, and Encode turns it back into bytes, copying unread spans where
 * their alignment still fits.
 */
#include "Runtime/Serialize/TextTransfer.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

namespace
{
// The numbers a basic node holds, by its stored type name.
enum class Number { kBool, kFloat, kDouble, kSigned, kUnsigned };

// "float" and "double" count only with their usual sizes. A name that matches nothing here is
// taken as unsigned, so a signed type missing from the list would be read and shown without its
// sign.
Number NumberOf(const char* type, int32_t byteSize)
{
    if (std::strcmp(type, "bool") == 0)
        return Number::kBool;
    if (std::strcmp(type, "float") == 0 && byteSize == 4)
        return Number::kFloat;
    if (std::strcmp(type, "double") == 0 && byteSize == 8)
        return Number::kDouble;
    static const char* const kSigned[] = { "SInt8", "SInt16", "SInt32", "SInt64", "int", "short", "long long", "char" };
    for (const char* name : kSigned)
        if (std::strcmp(type, name) == 0)
            return Number::kSigned;
    return Number::kUnsigned;
}

// The meta flag makes an integer node boolean for the words "true" and "false", but NumberOf still
// goes by the type name: a flagged "int" also takes 2, while a "bool" takes just 0 or 1 besides
// the words.
bool IsBooleanNode(const TypeTreeField& field, const char* type)
{
    return std::strcmp(type, "bool") == 0 || (field.metaFlag & kTreatIntegerValueAsBoolean) != 0;
}

// Flags are often stored in a byte without the boolean meta flag: every
// one-byte integer takes "true" and "false" as 1 and 0.
bool TakesTrueAndFalse(const TypeTreeField& field, const char* type)
{
    return IsBooleanNode(field, type) || (field.byteSize == 1 && std::strcmp(type, "char") != 0);
}

// A run of blanks and tabs is one separator and quotes mean nothing here: " a  b" gives "a" and
// "b", and blank text gives an empty list.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (true)
    {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return words;
        const size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return words;
        at = end;
    }
}

// A whole word as an integer: decimal, or hexadecimal after "0x".
bool ParseInteger(const std::string& word, bool isSigned, int64_t& signedOut, uint64_t& unsignedOut)
{
    if (word.empty())
        return false;
    const bool negative = word[0] == '-';
    const size_t digits = negative || word[0] == '+' ? 1 : 0;
    // At least one character must follow the prefix. A bare "0x" is therefore read as decimal,
    // where parsing stops at the "x" and the word is turned down.
    const bool hex = word.size() > digits + 2 && word[digits] == '0' && (word[digits + 1] == 'x' || word[digits + 1] == 'X');
    const char* begin = word.c_str() + digits + (hex ? 2 : 0);
    // strtoull accepts a sign and leading blanks of its own, so without this test "--5" or "0x-5"
    // would pass as numbers.
    if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ')
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success; an ERANGE left by an
    // earlier call would look like a failure of this one.
    errno = 0;
    const unsigned long long magnitude = std::strtoull(begin, &end, hex ? 16 : 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    if (!isSigned)
    {
        if (negative)
            return false;
        unsignedOut = magnitude;
        return true;
    }
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
    // refused without one. Negating below in unsigned arithmetic gives the right bits for that
    // value without a signed overflow.
    if (negative ? magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + 1 : magnitude > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    signedOut = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

// The text of one basic value in its stored bits; false with the reason.
bool ParseBasic(const std::string& word, const TypeTreeField& field, const char* type, uint64_t& bits, std::string& error)
{
    const int32_t size = field.byteSize;
    const Number number = NumberOf(type, size);
    // The two words are tried before the number kinds, so that a one-byte integer such as "UInt8"
    // takes them too; ParseInteger would refuse them.
    if (TakesTrueAndFalse(field, type) && (word == "true" || word == "false"))
    {
        bits = word == "true" ? 1 : 0;
        return true;
    }
    if (number == Number::kBool)
    {
        if (word != "0" && word != "1")
        {
            error = "'" + word + "' is not true or false";
            return false;
        }
        bits = word == "1" ? 1 : 0;
        return true;
    }
    if (number == Number::kFloat || number == Number::kDouble)
    {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (word.empty() || *end != '\0')
        {
            error = "'" + word + "' is not a number";
            return false;
        }
        if (number == Number::kFloat)
        {
            // The result is the stored bit pattern and not the number: "1" for a float gives
            // 0x3F800000, with the upper 32 bits zero.
            const float f = float(value);
            uint32_t b;
            std::memcpy(&b, &f, 4);
            bits = b;
        }
        else
            std::memcpy(&bits, &value, 8);
        return true;
    }
    int64_t s = 0;
    uint64_t u = 0;
    const bool isSigned = number == Number::kSigned;
    const int bitCount = size * 8;
    bool fits = ParseInteger(word, isSigned, s, u);
    // One signed byte takes -128 to 127, one unsigned byte 0 to 255. For 64 bits ParseInteger has
    // already checked the range, and a shift by 64 would be undefined.
    if (fits && bitCount < 64)
        fits = isSigned ? s >= -(int64_t(1) << (bitCount - 1)) && s < (int64_t(1) << (bitCount - 1)) : u < (uint64_t(1) << bitCount);
    if (!fits)
    {
        error = "'" + word + "' is not " + (isSigned ? "a whole number" : "a whole number from 0") + " that fits " + std::to_string(bitCount) + " bits";
        return false;
    }
    bits = isSigned ? uint64_t(s) : u;
    // Clears the sign bits above the stored size: -1 in one byte becomes 0xFF. Walk leaves the
    // same bits after reading such a value, so parsed and decoded values look alike to
    // FormatBasic.
    if (bitCount < 64)
        bits &= (uint64_t(1) << bitCount) - 1;
    return true;
}

// Turns stored bits back into text that ParseBasic can read. Nine significant digits for a float
// and seventeen for a double are enough to get the same bits back.
std::string FormatBasic(uint64_t bits, const TypeTreeField& field, const char* type)
{
    char text[64];
    const Number number = NumberOf(type, field.byteSize);
    if (number == Number::kFloat)
    {
        float f;
        const uint32_t b = uint32_t(bits);
        std::memcpy(&f, &b, 4);
        std::snprintf(text, sizeof(text), "%.9g", double(f));
    }
    else if (number == Number::kDouble)
    {
        double d;
        std::memcpy(&d, &bits, 8);
        std::snprintf(text, sizeof(text), "%.17g", d);
    }
    else if (number == Number::kSigned && field.byteSize < 8)
    {
        // Moves the value's own sign bit to the top and back down to extend it: one byte 0xFE is
        // shifted by 56 both ways and prints as -2.
        const int shift = 64 - field.byteSize * 8;
        std::snprintf(text, sizeof(text), "%" PRId64, int64_t(bits << shift) >> shift);
    }
    else if (number == Number::kSigned)
        std::snprintf(text, sizeof(text), "%" PRId64, int64_t(bits));
    else
        std::snprintf(text, sizeof(text), "%" PRIu64, bits);
    return text;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

// Builds the child lists from the flat node list, then gives each node its kind. The tree is
// copied first, so the layout does not depend on how long the caller keeps the original.
TextFieldLayout::TextFieldLayout(const TypeTree& tree)
{
    m_Tree.CopyFrom(tree);
    const dynamic_array<TypeTreeField>& nodes = m_Tree.Nodes();
    m_Children.resize(nodes.size());
    m_Kinds.resize(nodes.size(), kRecord);
    // Parents by level: each node's parent is the last node one level up.
    std::vector<uint32_t> open;
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        const uint8_t level = nodes[i].level;
        // `open` holds the path from the root to the previous node; cutting it to `level` entries
        // leaves this node's ancestors. With levels 0, 1, 2, 1 the last node cuts it back to the
        // root and becomes the root's second child. This needs the nodes in depth-first order.
        open.resize(level);
        if (level > 0 && !open.empty())
            m_Children[open[level - 1]].push_back(i);
        open.push_back(i);
    }
    // Runs backwards because children come after their parents in the list: the string test looks
    // at the kinds of the inner array and of its element, which must be settled by then.
    for (uint32_t i = uint32_t(nodes.size()); i-- > 0;)
    {
        const TypeTreeField& field = nodes[i];
        const std::vector<uint32_t>& children = m_Children[i];
        const char* type = GetType(i);
        // The first test that matches wins, and a node that matches none stays a record. That
        // includes a node without children whose size is not 1, 2, 4 or 8.
        if ((field.typeFlags & 1) != 0 && children.size() == 2)
            m_Kinds[i] = kArray;
        else if (std::strcmp(type, "string") == 0 && children.size() == 1 && m_Kinds[children[0]] == kArray &&
            m_Kinds[GetElement(children[0])] == kBasic && nodes[GetElement(children[0])].byteSize == 1)
            m_Kinds[i] = kString;
        else if (StartsWith(type, "PPtr<") && children.size() == 2 && std::strcmp(GetName(children[0]), "m_FileID") == 0 &&
            std::strcmp(GetName(children[1]), "m_PathID") == 0)
            m_Kinds[i] = kReference;
        else if (children.empty() && (field.byteSize == 1 || field.byteSize == 2 || field.byteSize == 4 || field.byteSize == 8))
            m_Kinds[i] = kBasic;
    }
}

const char* TextFieldLayout::GetName(uint32_t node) const
{
    return m_Tree.GetString(m_Tree.Nodes()[node].nameStrOffset);
}

const char* TextFieldLayout::GetType(uint32_t node) const
{
    return m_Tree.GetString(m_Tree.Nodes()[node].typeStrOffset);
}

// Lists often appear as a record around one array node, and both forms are accepted: the result is
// the array node itself, or -1 when there is none. A string gives -1 although it holds an array,
// since it has a kind of its own.
int32_t TextFieldLayout::GetArrayOf(uint32_t node) const
{
    if (m_Kinds[node] == kArray)
        return int32_t(node);
    if (m_Kinds[node] == kRecord && m_Children[node].size() == 1 && m_Kinds[m_Children[node][0]] == kArray)
        return int32_t(m_Children[node][0]);
    return -1;
}

namespace
{
// Goes by the layout alone, so an array is described by its size and one sample element, whether
// or not an object has elements. An array m_Points of records with x and y gives "m_Points.size",
// "m_Points[0].x" and "m_Points[0].y".
void ListFields(const TextFieldLayout& layout, uint32_t node, const std::string& path, std::vector<TextFieldInfo>& out)
{
    const TextFieldLayout::Kind kind = layout.GetKind(node);
    const int32_t array = layout.GetArrayOf(node);
    if (array >= 0)
    {
        out.push_back(TextFieldInfo{ path + ".size", node, TextFieldLayout::kArray, false });
        ListFields(layout, layout.GetElement(uint32_t(array)), path + "[0]", out);
        return;
    }
    if (kind != TextFieldLayout::kRecord)
    {
        out.push_back(TextFieldInfo{ path, node, kind, kind == TextFieldLayout::kBasic && IsBooleanNode(layout.GetField(node), layout.GetType(node)) });
        return;
    }
    for (uint32_t child : layout.GetChildren(node))
        ListFields(layout, child, path.empty() ? layout.GetName(child) : path + "." + layout.GetName(child), out);
}

// The stream form: values in order, 32-bit counts before array elements, and
// the position rounded up to 4 after every node flagged so.
class Cursor
{
public:
    Cursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Read(void* out, size_t n)
    {
        // Compared with what is left instead of adding n to the position, so that a huge n cannot
        // wrap around. This relies on the position never passing the size; a failed call leaves
        // the position where it was.
        if (n > m_Size - m_Position)
            return false;
        std::memcpy(out, m_Data + m_Position, n);
        m_Position += n;
        return true;
    }
    bool Align()
    {
        // Position 5 becomes 8, and 8 stays 8. The padding has to be present in the data, so a
        // stream that ends at 5 fails here.
        const size_t aligned = (m_Position + 3) & ~size_t(3);
        if (aligned > m_Size)
            return false;
        m_Position = aligned;
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > m_Size - m_Position)
            return false;
        m_Position += n;
        return true;
    }
    // Clamped to the end to keep the subtraction in Read and Skip from wrapping.
    void Seek(size_t position) { m_Position = position <= m_Size ? position : m_Size; }
    size_t Remaining() const { return m_Size - m_Position; }
    size_t Position() const { return m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Typeless data (a texture's pixels) is padded only when it holds bytes.
bool AlignsAfter(const TextFieldLayout& layout, uint32_t node, size_t count)
{
    if ((layout.GetField(node).metaFlag & kMetaFlagAlign) == 0)
        return false;
    // An empty array with the align flag still pads after its count; an empty TypelessData does
    // not, just as the binary writer returns early for a payload of no bytes.
    return count != 0 || std::strcmp(layout.GetType(node), "TypelessData") != 0;
}

// Such elements are kept together in the value's `bytes` and get no Value each, so code that
// counts, resizes or indexes an array has to ask here which of `bytes` and `children` to use. A
// one-byte element with the align flag is followed by padding and cannot be packed.
bool PacksElements(const TextFieldLayout& layout, uint32_t array)
{
    const uint32_t element = layout.GetElement(array);
    return layout.GetKind(element) == TextFieldLayout::kBasic && layout.GetField(element).byteSize == 1 &&
        (layout.GetField(element).metaFlag & kMetaFlagAlign) == 0;
}

// Reads one node into `value`, or steps over it when there is none. With
// `lazy`, a record's fields and an array's elements are left as their spans of
// the bytes, read when a path goes into them.
bool Walk(const TextFieldLayout& layout, uint32_t node, Cursor& in, TextFieldValues::Value* value, bool lazy)
{
    using Value = TextFieldValues::Value;
    // A node of fixed size with no padding inside is stepped over at once.
    const TypeTreeField& field = layout.GetField(node);
    if (value == nullptr && field.byteSize >= 0 && (field.metaFlag & kMetaFlagChildAligns) == 0 && layout.GetKind(node) != TextFieldLayout::kArray)
        return in.Skip(size_t(field.byteSize)) && (!AlignsAfter(layout, node, 0) || in.Align());
    if (value != nullptr)
    {
        // The value stops being a span before its content is read, so a later Expand returns at
        // once and does not overwrite edits with the source bytes.
        value->node = node;
        value->rawOffset = Value::kNotRaw;
    }
    // One child: read, stepped over, or marked as a span (a reference's two
    // numbers are always read: the reference is set as a whole).
    const bool lazyChildren = lazy && layout.GetKind(node) != TextFieldLayout::kReference;
    auto child = [&](uint32_t childNode, Value* childValue) {
        if (childValue == nullptr || !lazyChildren)
            return Walk(layout, childNode, in, childValue, lazy);
        // The child is stepped over in full, which checks its counts and padding now, and the
        // distance covered becomes its span: from 8 to 20 gives offset 8 and size 12, trailing
        // padding included.
        const size_t start = in.Position();
        if (!Walk(layout, childNode, in, nullptr, false))
            return false;
        childValue->node = childNode;
        childValue->rawOffset = uint32_t(start);
        childValue->rawSize = uint32_t(in.Position() - start);
        return true;
    };
    size_t count = 0;
    switch (layout.GetKind(node))
    {
    case TextFieldLayout::kBasic:
    {
        // Cleared first because a value shorter than 8 bytes fills just part of it.
        uint64_t bits = 0;
        if (!in.Read(&bits, size_t(layout.GetField(node).byteSize)))
            return false;
        if (value != nullptr)
            value->bits = bits;
        break;
    }
    case TextFieldLayout::kString:
    case TextFieldLayout::kArray:
    {
        const uint32_t array = layout.GetKind(node) == TextFieldLayout::kString ? layout.GetChildren(node)[0] : node;
        int32_t size = 0;
        // A count above the number of bytes left is refused before anything is sized by it, so a
        // broken count of 2000000000 allocates nothing.
        if (!in.Read(&size, 4) || size < 0 || size_t(size) > in.Remaining())
            return false;
        count = size_t(size);
        if (layout.GetKind(node) == TextFieldLayout::kString || PacksElements(layout, array))
        {
            if (value == nullptr)
            {
                if (!in.Skip(count))
                    return false;
            }
            else
            {
                value->bytes.resize(count);
                if (count != 0 && !in.Read(&value->bytes[0], count))
                    return false;
            }
        }
        else
        {
            if (value != nullptr)
                value->children.resize(count);
            for (size_t i = 0; i < count; ++i)
                if (!child(layout.GetElement(array), value ? &value->children[i] : nullptr))
                    return false;
        }
        // A string's inner array may carry an align flag apart from the string node's. Where the
        // node is the array itself, the return at the end does the aligning, so it is not done
        // here as well.
        if (array != node && AlignsAfter(layout, array, count) && !in.Align())
            return false;
        break;
    }
    case TextFieldLayout::kRecord:
    case TextFieldLayout::kReference:
    {
        const std::vector<uint32_t>& children = layout.GetChildren(node);
        if (value != nullptr)
            value->children.resize(children.size());
        for (size_t i = 0; i < children.size(); ++i)
            if (!child(children[i], value ? &value->children[i] : nullptr))
                return false;
        break;
    }
    }
    return !AlignsAfter(layout, node, count) || in.Align();
}

void Pad(dynamic_array<uint8_t>& out)
{
    // Padding is counted from the start of `out`, which therefore has to hold the stream from its
    // first byte: size 13 gets three zeros.
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void Append(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    // memcpy may not be given a null pointer even for zero bytes, and an empty buffer can have
    // one.
    if (size != 0)
        std::memcpy(out.data() + at, data, size);
}

// Mirrors Walk step by step; a change to counts or padding in one has to be made in the other, or
// encoded bytes no longer decode.
void EncodeValue(const TextFieldLayout& layout, const std::vector<uint8_t>& source, const TextFieldValues::Value& value, dynamic_array<uint8_t>& out)
{
    const uint32_t node = value.node;
    if (value.rawOffset != TextFieldValues::Value::kNotRaw)
    {
        // A span keeps its bytes where it keeps its place in the 4-byte
        // alignment; elsewhere its padding moves, and it is written anew.
        if (out.size() % 4 == value.rawOffset % 4)
            return Append(out, source.data() + value.rawOffset, value.rawSize);
        // A span read at offset 8 but due at 13 comes here. It is read one level deep, so its
        // children become spans in turn, and those that line up again after some padding are still
        // copied whole.
        TextFieldValues::Value read;
        Cursor in(source.data(), source.size());
        in.Seek(value.rawOffset);
        Walk(layout, node, in, &read, true);
        return EncodeValue(layout, source, read, out);
    }
    size_t count = 0;
    switch (layout.GetKind(node))
    {
    case TextFieldLayout::kBasic:
        Append(out, &value.bits, size_t(layout.GetField(node).byteSize));
        break;
    case TextFieldLayout::kString:
    case TextFieldLayout::kArray:
    {
        const uint32_t array = layout.GetKind(node) == TextFieldLayout::kString ? layout.GetChildren(node)[0] : node;
        const bool packed = layout.GetKind(node) == TextFieldLayout::kString || PacksElements(layout, array);
        // AlignsAfter needs the true element count for either form of storage, because
        // TypelessData pads by it.
        count = packed ? value.bytes.size() : value.children.size();
        const int32_t size = int32_t(count);
        Append(out, &size, 4);
        if (packed)
            Append(out, value.bytes.data(), count);
        else
            for (const TextFieldValues::Value& element : value.children)
                EncodeValue(layout, source, element, out);
        if (array != node && AlignsAfter(layout, array, count))
            Pad(out);
        break;
    }
    case TextFieldLayout::kRecord:
    case TextFieldLayout::kReference:
        for (const TextFieldValues::Value& child : value.children)
            EncodeValue(layout, source, child, out);
        break;
    }
    if (AlignsAfter(layout, node, count))
        Pad(out);
}
} // namespace

void ListTextFields(const TextFieldLayout& layout, std::vector<TextFieldInfo>& out)
{
    ListFields(layout, 0, std::string(), out);
}

// The bytes are copied because spans point into them until Encode. Bytes left over fail just as
// missing ones do, since both show that the layout does not describe this data. The previous
// content is replaced even when the result is false.
bool TextFieldValues::Decode(std::shared_ptr<const TextFieldLayout> layout, const uint8_t* data, size_t size)
{
    m_Layout = std::move(layout);
    m_Source.assign(data, data + size);
    m_Root = Value();
    Cursor in(m_Source.data(), m_Source.size());
    return Walk(*m_Layout, 0, in, &m_Root, true) && in.Remaining() == 0;
}

// Reads one level: children of a record or array become spans of their own. A value that has been
// read already is left alone, so callers can expand before each access.
void TextFieldValues::Expand(Value& value) const
{
    if (value.rawOffset == Value::kNotRaw)
        return;
    Cursor in(m_Source.data(), m_Source.size());
    in.Seek(value.rawOffset);
    Walk(*m_Layout, value.node, in, &value, true);
}

void TextFieldValues::Encode(dynamic_array<uint8_t>& out) const
{
    // Starting from an empty buffer makes offsets in `out` comparable with those in the source.
    // m_Source itself is not changed, so the remaining spans stay valid and Encode can be called
    // again.
    out.clear();
    out.reserve(m_Source.size() + 64);
    EncodeValue(*m_Layout, m_Source, m_Root, out);
}

namespace
{
std::map<std::string, TextRecordDefault>& RecordDefaults()
{
    // Built on first use, so a default registered while other static objects are being set up
    // finds a ready map.
    static std::map<std::string, TextRecordDefault> defaults;
    return defaults;
}
} // namespace

void SetTextRecordDefault(const char* typeName, TextRecordDefault write)
{
    // A second default for the same type name replaces the first.
    RecordDefaults()[typeName] = write;
}

// A record's fresh value where its type gives one, else every field's zero:
// numbers 0, empty strings and arrays, null references.
TextFieldValues::Value TextFieldValues::MakeDefault(uint32_t node) const
{
    Value value;
    value.node = node;
    const TextFieldLayout::Kind kind = m_Layout->GetKind(node);
    if (kind == TextFieldLayout::kRecord)
    {
        const auto fresh = RecordDefaults().find(m_Layout->GetType(node));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (fresh != RecordDefaults().end() && fresh->second(bytes))
        {
            // Read in full and not lazily: `bytes` ends with this block, and Expand would look a
            // span up in m_Source. The result counts only if the bytes fill the layout exactly;
            // otherwise the half-read value is dropped and each field gets its own default below.
            Cursor in(bytes.data(), bytes.size());
            if (Walk(*m_Layout, node, in, &value, false) && in.Remaining() == 0)
                return value;
            value = Value();
            value.node = node;
        }
    }
    // The array child of a list's record is made here too, as an empty array, and ArrayValue
    // counts on finding it.
    if (kind == TextFieldLayout::kRecord || kind == TextFieldLayout::kReference)
        for (uint32_t child : m_Layout->GetChildren(node))
            value.children.push_back(MakeDefault(child));
    return value;
}

void TextFieldValues::Resize(Value& array, size_t count)
{
    Expand(array);
    const int32_t arrayNode = m_Layout->GetArrayOf(array.node);
    // `array` may be the record around the array or the array itself, and the elements belong to
    // the inner one. The count of children does not settle it, since an array with one element
    // also has one child; the node comparison does.
    Value& holder = array.children.size() == 1 && uint32_t(arrayNode) != array.node ? array.children[0] : array;
    Expand(holder);
    if (PacksElements(*m_Layout, uint32_t(arrayNode)))
        holder.bytes.resize(count);
    else
    {
        // Existing elements keep their values, and new ones start from their type's default.
        // Shrinking cuts from the end.
        const size_t old = holder.children.size();
        holder.children.resize(count);
        for (size_t i = old; i < count; ++i)
            holder.children[i] = MakeDefault(m_Layout->GetElement(uint32_t(arrayNode)));
    }
}

namespace
{
// The array value a field value stands for (itself or its one array).
TextFieldValues::Value* ArrayValue(const TextFieldLayout& layout, TextFieldValues::Value& value)
{
    const int32_t array = layout.GetArrayOf(value.node);
    if (array < 0)
        return nullptr;
    // A record around an array must be expanded before this call: as a span it has no children
    // yet.
    return uint32_t(array) == value.node ? &value : &value.children[0];
}

// An index of one or more "[n]" after a name: false for anything else.
bool SplitIndices(const std::string& segment, std::string& name, std::vector<size_t>& indices)
{
    const size_t open = segment.find('[');
    if (open == std::string::npos || segment.back() != ']')
        return false;
    // "m_A[2][3]" gives the name "m_A" and the indices 2 and 3; "[4]" gives an empty name. "[]"
    // and "[-1]" are refused, and the limit of seven digits keeps the number well within range.
    name = segment.substr(0, open);
    size_t at = open;
    while (at < segment.size())
    {
        const size_t close = segment.find(']', at);
        if (segment[at] != '[' || close == std::string::npos || close == at + 1)
            return false;
        const std::string digits = segment.substr(at + 1, close - at - 1);
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 7)
            return false;
        indices.push_back(size_t(std::strtoul(digits.c_str(), nullptr, 10)));
        at = close + 1;
    }
    return true;
}

TextFieldValues::Value* ChildByName(const TextFieldLayout& layout, TextFieldValues::Value& value, const std::string& name)
{
    // A reference's two numbers cannot be reached by name, because a reference is set as a whole.
    if (layout.GetKind(value.node) != TextFieldLayout::kRecord)
        return nullptr;
    for (TextFieldValues::Value& child : value.children)
        if (name == layout.GetName(child.node))
            return &child;
    return nullptr;
}

// The largest array a path may grow: a mistyped index must not take all memory.
constexpr size_t kMaxGrownElements = 1 << 16;
} // namespace

TextFieldValues::Target TextFieldValues::Find(const std::string& path, std::string& error)
{
    Target target;
    Value* value = &m_Root;
    size_t at = 0;
    while (value != nullptr && at <= path.size())
    {
        // A packed element is a single byte with nothing inside, so a path that goes on after it
        // leads nowhere.
        if (target.packedIndex >= 0)
            return Target();
        const size_t dot = path.find('.', at);
        const std::string segment = path.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        const bool last = dot == std::string::npos;
        // One past the end stops the loop after the last segment. A path that ends in a dot gets
        // one more round with an empty segment.
        at = last ? path.size() + 1 : dot + 1;
        Expand(*value);
        // The whole segment is tried as a field name first, so a record's own field called "size"
        // wins over the size of an array.
        if (Value* child = ChildByName(*m_Layout, *value, segment))
        {
            value = child;
            continue;
        }
        if (segment == "size" && last && ArrayValue(*m_Layout, *value) != nullptr)
        {
            target.value = value;
            target.isSize = true;
            return target;
        }
        std::string name;
        std::vector<size_t> indices;
        if (!SplitIndices(segment, name, indices))
            return Target();
        // An empty name applies the indices to the current value. An unknown name gives null,
        // which ends both loops and reaches the caller as a target without a value.
        value = name.empty() ? value : ChildByName(*m_Layout, *value, name);
        for (size_t i = 0; value != nullptr && i < indices.size(); ++i)
        {
            Expand(*value);
            Value* array = ArrayValue(*m_Layout, *value);
            if (array != nullptr)
                Expand(*array);
            if (array == nullptr || target.packedIndex >= 0)
                return Target();
            // The error text matters to Set: with one it reports a bad value, without one a
            // missing field.
            if (indices[i] >= kMaxGrownElements)
            {
                error = "index " + std::to_string(indices[i]) + " is too large";
                return Target();
            }
            const bool packed = PacksElements(*m_Layout, array->node);
            // Index 4 in an array of two grows it to five, with elements 2 to 4 at their defaults.
            if (indices[i] >= (packed ? array->bytes.size() : array->children.size()))
                Resize(*array, indices[i] + 1);
            if (packed)
            {
                // There is no Value for a packed element, so the target is the array together with
                // the index.
                value = array;
                target.packedIndex = int64_t(indices[i]);
            }
            else
                value = &array->children[indices[i]];
        }
    }
    target.value = value;
    return target;
}

TextFieldValues::Result TextFieldValues::Set(const std::string& path, const std::string& text, TextReferenceResolver& resolver, std::string& error)
{
    error.clear();
    const Target target = Find(path, error);
    if (target.value == nullptr)
        return error.empty() ? kNoField : kBadValue;
    if (target.packedIndex >= 0)
    {
        const uint32_t element = m_Layout->GetElement(target.value->node);
        uint64_t bits = 0;
        if (!ParseBasic(text, m_Layout->GetField(element), m_Layout->GetType(element), bits, error))
            return kBadValue;
        target.value->bytes[size_t(target.packedIndex)] = char(bits);
        return kSet;
    }
    if (!target.isSize)
    {
        // The first line naming an array builds it anew; later ones append.
        Expand(*target.value);
        Value* array = m_Layout->GetKind(target.value->node) == TextFieldLayout::kString ? nullptr : ArrayValue(*m_Layout, *target.value);
        // insert tells whether this path is new. "m_List" set to a and then to b therefore ends up
        // holding a and b, and the elements from before the first line are gone.
        if (array != nullptr && m_Appended.insert(path).second)
            Resize(*target.value, 0);
        return SetValue(*target.value, text, resolver, error);
    }
    int64_t count = 0;
    uint64_t unused = 0;
    // Parsed as signed so that a minus is read and then refused by the range check. Zero is
    // allowed and empties the array.
    if (!ParseInteger(text, true, count, unused) || count < 0 || size_t(count) >= kMaxGrownElements)
    {
        error = "an array's size is a whole number below " + std::to_string(kMaxGrownElements) + ", not '" + text + "'";
        return kBadValue;
    }
    Resize(*target.value, size_t(count));
    return kSet;
}

TextFieldValues::Result TextFieldValues::SetValue(Value& value, const std::string& text, TextReferenceResolver& resolver, std::string& error)
{
    const TextFieldLayout& layout = *m_Layout;
    const uint32_t node = value.node;
    Expand(value);
    switch (layout.GetKind(node))
    {
    case TextFieldLayout::kBasic:
    {
        // Field lines come trimmed: a lone word has no blank inside.
        if (text.find_first_of(" \t") != std::string::npos)
        {
            // Empty text has no blank and goes on to ParseBasic, which refuses it for each number
            // kind.
            error = "takes one value, not " + std::to_string(SplitWords(text).size());
            return kBadValue;
        }
        return ParseBasic(text, layout.GetField(node), layout.GetType(node), value.bits, error) ? kSet : kBadValue;
    }
    case TextFieldLayout::kString:
        // Two quotes alone stand for the empty string. Other text is taken as it is, blanks and
        // quotes included.
        value.bytes = text == "\"\"" ? std::string() : text;
        return kSet;
    case TextFieldLayout::kReference:
    {
        int32_t instanceID = 0;
        if (text != "none" && !resolver.ResolveReference(text, layout.GetType(node), instanceID, error))
            return kBadValue;
        // The instance ID goes into the first number, and the second is cleared. The cast to 32
        // bits keeps a negative ID from filling the upper half: -10 is stored as 0xFFFFFFF6. For
        // "none" both are 0.
        value.children[0].bits = uint32_t(instanceID);
        value.children[1].bits = 0;
        return kSet;
    }
    case TextFieldLayout::kArray:
    case TextFieldLayout::kRecord:
        break;
    }
    // Naming an array appends an element.
    if (Value* array = ArrayValue(layout, value))
    {
        Expand(*array);
        if (PacksElements(layout, array->node))
        {
            uint64_t bits = 0;
            const uint32_t element = layout.GetElement(array->node);
            if (!ParseBasic(text, layout.GetField(element), layout.GetType(element), bits, error))
                return kBadValue;
            array->bytes.push_back(char(bits));
            return kSet;
        }
        // With 65535 elements the array is full, which is also the largest size that Set accepts.
        if (array->children.size() + 1 >= kMaxGrownElements)
        {
            error = "the array is full";
            return kBadValue;
        }
        // The element is made with its defaults and then set like any other value, so "1 2"
        // appends a record of two numbers in one line.
        Resize(*array, array->children.size() + 1);
        return SetValue(array->children.back(), text, resolver, error);
    }
    // A record: its values in order, one word each (a lone value takes the whole text).
    // Field lines are set one after another: the lists keep their memory.
    static thread_local std::vector<Value*> slots, open;
    // The lists are shared by the calls on one thread, so they are emptied first. They hold
    // pointers into the value tree, and each value is expanded before its children's addresses are
    // taken, as expanding resizes the child list.
    slots.clear();
    open.assign(1, &value);
    bool nested = false;
    while (!open.empty())
    {
        Value* v = open.back();
        open.pop_back();
        Expand(*v);
        const TextFieldLayout::Kind kind = layout.GetKind(v->node);
        // Children are pushed last to first so that they come off in field order: a record of
        // pos{x, y} and w gives the slots x, y, w. A list inside has no fixed number of words, so
        // it rules out setting the record by words.
        if (kind == TextFieldLayout::kRecord && layout.GetArrayOf(v->node) < 0)
            for (size_t i = v->children.size(); i-- > 0;)
                open.push_back(&v->children[i]);
        else if (kind == TextFieldLayout::kRecord || kind == TextFieldLayout::kArray)
            nested = true;
        else
            slots.push_back(v);
    }
    if (nested || slots.empty())
    {
        error = "holds lists or no values of its own: set its fields one by one";
        return kBadValue;
    }
    if (slots.size() == 1)
        return SetValue(*slots[0], text, resolver, error);
    const std::vector<std::string> words = SplitWords(text);
    // Checked before a slot is touched, so a wrong number of words changes nothing.
    if (words.size() != slots.size())
    {
        error = "takes " + std::to_string(slots.size()) + " values, not " + std::to_string(words.size());
        return kBadValue;
    }
    // Each slot is a lone value: setting it never comes back here.
    for (size_t i = 0; i < words.size(); ++i)
        if (SetValue(*slots[i], words[i], resolver, error) != kSet)
            return kBadValue;
    return kSet;
}

bool TextFieldValues::Get(const std::string& path, std::string& text) const
{
    std::string error;
    // Finding may grow arrays; a copy keeps this object as it is.
    TextFieldValues copy(*this);
    // Because the search may grow the copy, an index past the end of an array gives the text of a
    // default element, up to the limit on growth.
    const Target target = copy.Find(path, error);
    if (target.value == nullptr)
        return false;
    const TextFieldLayout& layout = *m_Layout;
    if (target.packedIndex >= 0)
    {
        const uint32_t element = layout.GetElement(target.value->node);
        // char may be signed; without the cast an unsigned 255 would turn into a huge 64-bit
        // number.
        text = FormatBasic(uint8_t(target.value->bytes[size_t(target.packedIndex)]), layout.GetField(element), layout.GetType(element));
        return true;
    }
    if (target.isSize)
    {
        Value* array = ArrayValue(layout, *target.value);
        // Find has expanded the target, but the array inside a record may still be a span and
        // would count as empty.
        copy.Expand(*array);
        text = std::to_string(PacksElements(layout, array->node) ? array->bytes.size() : array->children.size());
        return true;
    }
    text.clear();
    std::vector<Value*> open{ target.value };
    while (!open.empty())
    {
        Value* v = open.back();
        open.pop_back();
        copy.Expand(*v);
        std::string part;
        switch (layout.GetKind(v->node))
        {
        case TextFieldLayout::kBasic:
            part = FormatBasic(v->bits, layout.GetField(v->node), layout.GetType(v->node));
            break;
        case TextFieldLayout::kString:
            part = v->bytes;
            break;
        case TextFieldLayout::kReference:
            part = FormatBasic(v->children[0].bits, layout.GetField(v->children[0].node), layout.GetType(v->children[0].node));
            // Shows the first of the two numbers after an "@", so an ID of -10 reads "@-10".
            part.insert(part.begin(), '@');
            break;
        case TextFieldLayout::kArray:
            // The count goes in brackets before the content: "[3] 1 2 3" for separate elements,
            // and for packed ones "[3]" with the raw bytes right behind it.
            part = std::to_string(PacksElements(layout, v->node) ? v->bytes.size() : v->children.size());
            part.insert(part.begin(), '[');
            part.push_back(']');
            if (PacksElements(layout, v->node))
                part += v->bytes;
            else
                for (size_t i = v->children.size(); i-- > 0;)
                    open.push_back(&v->children[i]);
            break;
        case TextFieldLayout::kRecord:
            for (size_t i = v->children.size(); i-- > 0;)
                open.push_back(&v->children[i]);
            // A record has no text of its own; `continue` also passes over the separator below, so
            // its fields follow as plain words.
            continue;
        }
        if (!text.empty())
            text.push_back(' ');
        text += part;
    }
    return true;
}
