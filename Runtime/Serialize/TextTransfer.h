#pragma once

// The text-reading transfer: fields of a stored value set from text. A value's
// type tree names its fields; its bytes, written by the stream writer with
// references as instance IDs, give their current values; field lines edit
// them by path and the bytes go back through a reader. A field nobody names
// keeps its value, and whatever any reader fills can be set, without a line
// of code per class.
//
// Paths: "m_Shadows.m_Strength" (a field inside a field), "m_Materials[1]"
// (an element; the array grows to hold it), "m_Materials.size" (an array's
// length). Values:
// - a number, "true"/"false" for booleans (also for one-byte integers and
//   integers flagged as booleans), integers also as 0x hexadecimal;
// - a string: the whole text ("" for the empty one);
// - a reference: whatever the resolver accepts, "none" for null;
// - a record of several values (a vector, a colour, a rectangle, a matrix, a
//   keyframe): its values in stored order, separated by spaces;
// - naming an array itself appends one element set from the text; the first
//   such line for an array replaces what it held.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Serialize/TypeTree.h"

// Turns the text of a reference into an instance ID (0 for none) for a field
// of the given stored type ("PPtr<Mesh>", "PPtr<$Button>"); false with a reason.
class TextReferenceResolver
{
public:
    virtual ~TextReferenceResolver() {}
    virtual bool ResolveReference(const std::string& text, const char* referenceType, int32_t& instanceID, std::string& error) = 0;
};

// A type tree with each node's children at hand (the stored tree lists them
// by level only) and what kind of value each node holds.
class TextFieldLayout
{
public:
    enum Kind : uint8_t
    {
        kRecord,    // fields of its own
        kBasic,     // a number or boolean of 1, 2, 4 or 8 bytes
        kString,    // an array of char, set as a whole
        kReference, // m_FileID and m_PathID
        kArray,     // "size" and the "data" element
    };

    explicit TextFieldLayout(const TypeTree& tree);
    const TypeTree& GetTree() const { return m_Tree; }
    Kind GetKind(uint32_t node) const { return m_Kinds[node]; }
    const std::vector<uint32_t>& GetChildren(uint32_t node) const { return m_Children[node]; }
    const char* GetName(uint32_t node) const;
    const char* GetType(uint32_t node) const;
    const TypeTreeField& GetField(uint32_t node) const { return m_Tree.Nodes()[node]; }
    // The element node of an array.
    uint32_t GetElement(uint32_t arrayNode) const { return m_Children[arrayNode][1]; }
    // The array a field stands for: the node itself, or the one array a
    // container ("vector", "map") holds; -1 for none.
    int32_t GetArrayOf(uint32_t node) const;

private:
    TypeTree m_Tree;
    std::vector<std::vector<uint32_t>> m_Children;
    std::vector<Kind> m_Kinds;
};

// One settable field of a layout, for listing: arrays count once, with their
// element's fields under "[0]".
struct TextFieldInfo
{
    std::string path;
    uint32_t node;
    TextFieldLayout::Kind kind;
    bool isBoolean;
};
void ListTextFields(const TextFieldLayout& layout, std::vector<TextFieldInfo>& out);

// Writes the fresh value of a stored record type as the stream writer writes
// it (references as instance IDs); false when it cannot.
using TextRecordDefault = bool (*)(dynamic_array<uint8_t>& out);
// An element a path grows, of a record type whose fresh value is not all
// zeros (a texture entry's tiling of 1), starts from what `write` gives.
void SetTextRecordDefault(const char* typeName, TextRecordDefault write);

// A value decoded along its layout.
class TextFieldValues
{
public:
    enum Result { kSet, kNoField, kBadValue };

    // False when the bytes do not fit the layout.
    bool Decode(std::shared_ptr<const TextFieldLayout> layout, const uint8_t* data, size_t size);
    void Encode(dynamic_array<uint8_t>& out) const;
    const TextFieldLayout& GetLayout() const { return *m_Layout; }

    // Sets the field the path names; kNoField when there is none, kBadValue
    // with the reason when the text does not fit it.
    Result Set(const std::string& path, const std::string& text, TextReferenceResolver& resolver, std::string& error);
    // The value at a path as text (records as their values), for comparing;
    // false when there is no such field.
    bool Get(const std::string& path, std::string& text) const;

    // A field's value, or the span of the decoded bytes it has not been read from yet.
    struct Value
    {
        static constexpr uint32_t kNotRaw = UINT32_MAX;
        uint32_t node = 0;
        uint32_t rawOffset = kNotRaw; // where its bytes start while it is a span
        uint32_t rawSize = 0;
        uint64_t bits = 0;           // a basic value
        std::string bytes;           // a string, or an array of one-byte elements packed
        std::vector<Value> children; // a record's fields, an array's elements
    };

private:
    // The value a path names; an element of packed bytes is its array with the index.
    struct Target
    {
        Value* value = nullptr;
        bool isSize = false;
        int64_t packedIndex = -1;
    };
    Target Find(const std::string& path, std::string& error);
    Result SetValue(Value& value, const std::string& text, TextReferenceResolver& resolver, std::string& error);
    // Reads a span's fields or elements (themselves spans) from the bytes.
    void Expand(Value& value) const;
    void Resize(Value& array, size_t count);
    Value MakeDefault(uint32_t node) const;

    std::shared_ptr<const TextFieldLayout> m_Layout;
    std::vector<uint8_t> m_Source;
    Value m_Root;
    // Arrays lines have appended to: kept across decodings of the same object.
    std::set<std::string> m_Appended;
};
