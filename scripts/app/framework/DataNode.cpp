/*
 * Turns JSON text into a tree of runtime objects and reads typed values back out of it. FromJson
 * parses the text, then NodeOf and ValueOf call each other to build nodes, lists and boxed values.
 * The vector, rectangle and colour readers look entries up by fixed keys through Entry or
 * ByteEntry, while GetArray converts a stored list or string element by element. Both directions
 * agree on the stored forms: Int64, Double, Boolean, String, a list of Object, a node, or null.
 * Enter has to run before code that uses the static class pointers, which is why FromJson and
 * GetArray begin with it.
 */
#include "scripts/app/framework/DataNode.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "scripts/app/AppModule.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// These pointers are null until Enter has run. NodeOf, AsNode and the type tests in GetArray
// depend on them; Entry and ByteEntry do not, so the ToVector2 family works without Enter.
Class* s_DataNode = nullptr;
Class* s_Vector2 = nullptr;
Class* s_Vector3 = nullptr;
Class* s_Rect = nullptr;
Class* s_Color = nullptr;
Class* s_Color32 = nullptr;
Class* s_Quaternion = nullptr;
// Each row ties an assembly, namespace and class name to the static pointer that receives the
// class. A new element type for GetArray needs a row here as well as a branch there.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "DataNode", &s_DataNode},
    {"VororEngine.dll", "VororEngine", "Vector2", &s_Vector2},
    {"VororEngine.dll", "VororEngine", "Vector3", &s_Vector3},
    {"VororEngine.dll", "VororEngine", "Rect", &s_Rect},
    {"VororEngine.dll", "VororEngine", "Color", &s_Color},
    {"VororEngine.dll", "VororEngine", "Color32", &s_Color32},
    {"VororEngine.dll", "VororEngine", "Quaternion", &s_Quaternion},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }

Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }

[[noreturn]] void InvalidCast() { ScriptRuntime::ThrowSystemException("InvalidCastException", "Specified cast is not valid."); }
[[noreturn]] void BadFormat() { ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format."); }
[[noreturn]] void Overflow() { ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small."); }

// ---- the JSON reader ---------------------------------------------------------------

Object* ValueOf(const JsonKit::Value& v);

// Builds the node and, through ValueOf, everything nested below it, so the recursion goes as deep
// as the JSON does. NewObject is followed by an explicit Constructor call, which creates the
// dictionary that the loop fills. If a name comes twice among the members, the later value stays.
DataNode* NodeOf(const JsonKit::Value& v)
{
    auto* node = static_cast<DataNode*>(ScriptRuntime::NewObject(s_DataNode));
    node->Constructor();
    for (const JsonKit::Member& member : v.members)
    {
        String* key = ScriptRuntime::NewStringWithLength(member.name.data(), member.name.size());
        Object* value = ValueOf(member.value);
        ScriptRuntime::DictionarySet(node->values, &key, &value);
    }
    return node;
}

Object* ValueOf(const JsonKit::Value& v)
{
    switch (v.kind)
    {
    case JsonKit::Kind::Bool: return ScriptRuntime::Box(Corlib("Boolean"), &v.boolean);
    case JsonKit::Kind::Number:
        // Whole numbers keep all 64 bits this way; as doubles they would lose digits above 2^53.
        if (v.integral) return ScriptRuntime::Box(Corlib("Int64"), &v.integer);
        return ScriptRuntime::Box(Corlib("Double"), &v.number);
    case JsonKit::Kind::String: return ScriptRuntime::NewStringWithLength(v.text.data(), v.text.size());
    case JsonKit::Kind::Array:
    {
        // The list's element type is Object whatever the items are, mixed kinds and nulls
        // included. GetArray relies on this when it reads each element as an object reference.
        ScriptRuntime::ListObject* list = ScriptRuntime::NewList(Corlib("Object"));
        for (const JsonKit::Value& item : v.items)
        {
            Object* element = ValueOf(item);
            ScriptRuntime::ListAdd(list, &element);
        }
        return list;
    }
    case JsonKit::Kind::Object: return NodeOf(v);
    default: return nullptr;
    }
}

// ---- the class library's conversions of one element ---------------------------------

// An element as the enumeration hands it: an object, or a character of a text.
struct Element
{
    // With isChar set, ch holds the value and object stays null. Converters test isChar first, or
    // a character would pass for a null element.
    Object* object = nullptr;
    bool isChar = false;
    char16_t ch = 0;
};

// Compares the exact class, not a base class, and is false for null.
bool Is(Object* o, const char* name) { return o && ScriptRuntime::GetObjectClass(o) == Corlib(name); }

// Never raises for an unsuitable kind: null gives empty text, and a nested list or node gives its
// class name.
std::string TextOf(const Element& e)
{
    if (e.isChar) return ScriptRuntime::StringToUtf8(ScriptRuntime::NewStringUtf16(&e.ch, 1));
    Object* o = e.object;
    if (!o) return {};
    if (Is(o, "String")) return ScriptRuntime::StringToUtf8(static_cast<String*>(o));
    if (Is(o, "Int64")) return std::to_string(*static_cast<int64_t*>(ScriptRuntime::Unbox(o)));
    if (Is(o, "Boolean")) return *static_cast<bool*>(ScriptRuntime::Unbox(o)) ? "True" : "False";
    if (Is(o, "Double"))
    {
        char buffer[32];
        const double d = *static_cast<double*>(ScriptRuntime::Unbox(o));
        // Writes the shortest digits that read back as the same double, so 0.5 gives "0.5". The
        // longest such text fits the 32 bytes.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    return ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(o));
}

// Accepts spaces around the number, but nothing else besides the digits and a sign. For " +42 "
// the trim leaves b at 1 and e at 4, first moves past the plus, and the result is 42. "1.5" stops
// at the point and raises FormatException, as empty text does.
int64_t ParseInteger(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    int64_t v = 0;
    const char* first = text.data() + b;
    // from_chars takes a leading minus but no plus, so the plus is stepped over here.
    if (b < e && text[b] == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + e, v);
    if (ec == std::errc::result_out_of_range) Overflow();
    if (ec != std::errc() || end != text.data() + e || first == text.data() + e) BadFormat();
    return v;
}

// Trims and checks as ParseInteger does, except that a number outside the range of double, such as
// "1e999", raises FormatException and not OverflowException.
double ParseNumber(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    double v = 0;
    const char* first = text.data() + b;
    if (b < e && text[b] == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + e, v);
    if (ec != std::errc() || end != text.data() + e || first == text.data() + e) BadFormat();
    return v;
}

// Gives a character its code, so 'A' becomes 65, and null becomes 0. Text has to be a whole
// number: "7" works, "7.5" raises FormatException.
int32_t ToInt32(const Element& e)
{
    if (e.isChar) return int32_t(e.ch);
    Object* o = e.object;
    if (!o) return 0;
    int64_t v = 0;
    if (Is(o, "Int64"))
        v = *static_cast<int64_t*>(ScriptRuntime::Unbox(o));
    else if (Is(o, "Double"))
    {
        const double d = *static_cast<double*>(ScriptRuntime::Unbox(o));
        // Written as a negated range so that NaN, which fails both comparisons, raises too. The
        // bounds also keep the cast to int64_t below within range.
        if (!(d > -2147483649.0 && d < 2147483648.0)) Overflow();
        // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        v = int64_t(std::nearbyint(d)); // halves to even
    }
    else if (Is(o, "Boolean"))
        v = *static_cast<bool*>(ScriptRuntime::Unbox(o)) ? 1 : 0;
    else if (Is(o, "String"))
        v = ParseInteger(ScriptRuntime::StringToUtf8(static_cast<String*>(o)));
    else
        InvalidCast();
    // Still needed after the check on doubles: 2147483647.6 passes that one, rounds to 2147483648
    // and is stopped here.
    if (v < INT32_MIN || v > INT32_MAX) Overflow();
    return int32_t(v);
}

double ToDouble(Object* o)
{
    if (!o) return 0;
    if (Is(o, "Int64")) return double(*static_cast<int64_t*>(ScriptRuntime::Unbox(o)));
    if (Is(o, "Double")) return *static_cast<double*>(ScriptRuntime::Unbox(o));
    if (Is(o, "Boolean")) return *static_cast<bool*>(ScriptRuntime::Unbox(o)) ? 1 : 0;
    if (Is(o, "String")) return ParseNumber(ScriptRuntime::StringToUtf8(static_cast<String*>(o)));
    InvalidCast();
}

// Unlike ToInt32, this refuses characters, so GetArray of Single on non-empty text raises
// InvalidCastException.
float ToSingle(const Element& e)
{
    if (e.isChar) InvalidCast();
    return float(ToDouble(e.object));
}

bool ToBoolean(const Element& e)
{
    if (e.isChar) InvalidCast();
    Object* o = e.object;
    if (!o) return false;
    if (Is(o, "Boolean")) return *static_cast<bool*>(ScriptRuntime::Unbox(o));
    if (Is(o, "Int64")) return *static_cast<int64_t*>(ScriptRuntime::Unbox(o)) != 0;
    if (Is(o, "Double")) return *static_cast<double*>(ScriptRuntime::Unbox(o)) != 0;
    if (Is(o, "String"))
    {
        // Case does not matter but spaces do: "TRUE" is true, while " true" and "1" raise
        // FormatException.
        std::string t = ScriptRuntime::StringToUtf8(static_cast<String*>(o));
        // tolower is undefined for negative values, which bytes of non-ASCII UTF-8 can be as plain
        // char, hence the cast to unsigned char.
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (t == "true") return true;
        if (t == "false") return false;
        BadFormat();
    }
    InvalidCast();
}

// The element as a node: none passes, anything else that is no node raises.
DataNode* AsNode(const Element& e)
{
    // A null that passes here raises a null reference later in ToVector2 and its like, but stays
    // as a null element when GetArray is asked for DataNode.
    if (e.isChar) InvalidCast();
    if (e.object && ScriptRuntime::GetObjectClass(e.object) != s_DataNode) InvalidCast();
    return static_cast<DataNode*>(e.object);
}

// ---- the node's readers ------------------------------------------------------------

float Entry(DataNode* node, const char* key)
{
    if (!node) ScriptRuntime::ThrowNullReference();
    String* k = ScriptRuntime::InternString(key);
    // DictionaryFind gives the address of the stored value, or null if the key is absent. That
    // tells a missing key from a stored null.
    auto** found = static_cast<Object**>(ScriptRuntime::DictionaryFind(node->values, &k));
    return found ? float(ToDouble(*found)) : 0.0f;
}

// Goes through ToInt32 and so rounds before the range check: 255.4 gives 255, while 255.5 rounds
// to 256 and raises OverflowException. A missing key gives 0.
uint8_t ByteEntry(DataNode* node, const char* key)
{
    if (!node) ScriptRuntime::ThrowNullReference();
    String* k = ScriptRuntime::InternString(key);
    auto** found = static_cast<Object**>(ScriptRuntime::DictionaryFind(node->values, &k));
    if (!found) return 0;
    const int32_t v = ToInt32(Element{*found});
    if (v < 0 || v > 255) Overflow();
    return uint8_t(v);
}
} // namespace

void DataNode::Constructor()
{
    values = ScriptRuntime::NewDictionary(Corlib("String"), Corlib("Object"));
}

DataNode* DataNode::FromJson(String* text)
{
    Enter();
    if (!text) ScriptRuntime::ThrowSystemException("ArgumentNullException", "Value cannot be null.");
    JsonKit::Value parsed;
    std::string error;
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(text), parsed, &error)) ScriptRuntime::ThrowSystemException("FormatException", error.c_str());
    // Valid JSON with another root, such as an array or a number, ends here, whereas malformed
    // text has already raised FormatException with the parser's message.
    if (parsed.kind != JsonKit::Kind::Object) InvalidCast();
    return NodeOf(parsed);
}

// Missing keys read as 0 in all six readers, so {"x": 1} gives the vector (1, 0), and an absent
// "w" or "a" is 0 as well. ToRect uses the keys left, top, width and height; ToColor takes its
// floats unscaled.
VororEngine::Vector2 DataNode::ToVector2(DataNode* n) { return {Entry(n, "x"), Entry(n, "y")}; }
VororEngine::Vector3 DataNode::ToVector3(DataNode* n) { return {Entry(n, "x"), Entry(n, "y"), Entry(n, "z")}; }
VororEngine::Quaternion DataNode::ToQuaternion(DataNode* n) { return {Entry(n, "x"), Entry(n, "y"), Entry(n, "z"), Entry(n, "w")}; }
VororEngine::Rect DataNode::ToRect(DataNode* n) { return {Entry(n, "left"), Entry(n, "top"), Entry(n, "width"), Entry(n, "height")}; }
VororEngine::Color DataNode::ToColor(DataNode* n) { return {Entry(n, "r"), Entry(n, "g"), Entry(n, "b"), Entry(n, "a")}; }
VororEngine::Color32 DataNode::ToColor32(DataNode* n) { return {ByteEntry(n, "r"), ByteEntry(n, "g"), ByteEntry(n, "b"), ByteEntry(n, "a")}; }

// Works in three passes: gather the elements, convert each into a temporary list of t, then copy
// that list into an array of the final length.
ScriptRuntime::Array* DataNode::GetArray(String* key, Class* t)
{
    Enter();
    if (!key) ScriptRuntime::ThrowSystemException("ArgumentNullException", "Value cannot be null.\nParameter name: key");
    auto** found = static_cast<Object**>(ScriptRuntime::DictionaryFind(values, &key));
    Object* stored = found ? *found : nullptr;
    // The generic argument is tested first, which rules out nodes and boxed values. The name is
    // compared by its beginning, as the type arguments may follow it; a dictionary is generic too
    // but fails there.
    const bool isList = stored && ScriptRuntime::GetGenericArgument(ScriptRuntime::GetObjectClass(stored), 0) &&
                        ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(stored)).rfind("System.Collections.Generic.List`1", 0) == 0;
    const bool isText = Is(stored, "String");
    // A missing key, a null, a number, a boolean or a nested node gives an empty array and no
    // exception.
    if (!isList && !isText) return ScriptRuntime::NewArray(t, 0);

    std::vector<Element> elements;
    if (isText)
    {
        auto* s = static_cast<String*>(stored);
        const char16_t* chars = ScriptRuntime::Chars(s);
        // Text counts as a sequence of UTF-16 units: "abc" read as String gives "a", "b" and "c",
        // and read as Int32 gives 97, 98 and 99.
        for (int32_t i = 0; i < ScriptRuntime::GetStringLength(s); ++i) elements.push_back(Element{nullptr, true, chars[i]});
    }
    else
    {
        auto* list = static_cast<ScriptRuntime::ListObject*>(stored);
        for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i) elements.push_back(Element{*static_cast<Object**>(ScriptRuntime::ListElementAddress(list, i))});
    }

    // Every element is converted before the array is made, so that a failing
    // element returns nothing.
    ScriptRuntime::ListObject* made = ScriptRuntime::NewList(t);
    // A type that matches no branch adds nothing, so n is 0 below. The address passed to ListAdd
    // must point at a value of exactly type t, which is why each branch has its own typed local.
    for (const Element& e : elements)
    {
        if (t == Corlib("String"))
        {
            const std::string text = TextOf(e);
            Object* s = ScriptRuntime::NewStringWithLength(text.data(), text.size());
            ScriptRuntime::ListAdd(made, &s);
        }
        else if (t == Corlib("Int32"))
        {
            const int32_t v = ToInt32(e);
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == Corlib("Single"))
        {
            const float v = ToSingle(e);
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == Corlib("Boolean"))
        {
            const bool v = ToBoolean(e);
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Vector2)
        {
            const VororEngine::Vector2 v = ToVector2(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Vector3)
        {
            const VororEngine::Vector3 v = ToVector3(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Rect)
        {
            const VororEngine::Rect v = ToRect(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Color)
        {
            const VororEngine::Color v = ToColor(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Color32)
        {
            const VororEngine::Color32 v = ToColor32(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_Quaternion)
        {
            const VororEngine::Quaternion v = ToQuaternion(AsNode(e));
            ScriptRuntime::ListAdd(made, &v);
        }
        else if (t == s_DataNode)
        {
            DataNode* v = AsNode(e);
            ScriptRuntime::ListAdd(made, &v);
        }
    }
    const int32_t n = ScriptRuntime::ListCount(made);
    ScriptRuntime::Array* result = ScriptRuntime::NewArray(t, n);
    for (int32_t i = 0; i < n; ++i)
    {
        // The list stores value types inline, so their bytes are copied, one element size each.
        // References are stored through ArraySetRef instead.
        if (ScriptRuntime::IsClassValueType(t))
            std::memcpy(ScriptRuntime::ArrayElementAddress(result, i), ScriptRuntime::ListElementAddress(made, i), size_t(ScriptRuntime::GetClassElementSize(t)));
        else
            ScriptRuntime::ArraySetRef(result, i, *static_cast<Object**>(ScriptRuntime::ListElementAddress(made, i)));
    }
    return result;
}

// The type string gives the dictionary's key and value types, which the native pointer lacks.
// ".ctor" is bound to the same Constructor that NodeOf calls by hand.
void DefineDataNode(ScriptRuntime::ModuleBuilder& m)
{
    using D = DataNode;
    m.DefineClass<D>(kAppNamespace, "DataNode")
        .Field("values", &D::values, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&D::Constructor>(".ctor")
        .Method<&D::FromJson>("FromJson", {"text"})
        .Method<&D::ToVector2>("ToVector2", {"node"})
        .Method<&D::ToVector3>("ToVector3", {"node"})
        .Method<&D::ToQuaternion>("ToQuaternion", {"node"})
        .Method<&D::ToRect>("ToRect", {"node"})
        .Method<&D::ToColor>("ToColor", {"node"})
        .Method<&D::ToColor32>("ToColor32", {"node"});
}
} // namespace Kavrim
