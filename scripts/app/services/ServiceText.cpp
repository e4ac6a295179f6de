/*
 * Converts between native and script values for the app services: strict number parsing, text
 * splitting, preference access, delegates bound by name, and JSON trees. Text and Utf8 are the
 * bridge that the other helpers build on. The 32-bit parsers rest on the 64-bit one, which lets
 * them tell a number that is too large from a text that is no number. ScriptValueOf and
 * JsonValueOf are recursive counterparts, one call for each nested value.
 */
#include "scripts/app/services/ServiceText.h"

#include <limits>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineInput.h"

namespace Kavrim
{
namespace
{
// A fixed set of six characters, so the result does not depend on the C locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
} // namespace

// Writes to out only on success, so a caller's earlier value survives a failed parse.
bool ParseInt64Text(std::string_view text, int64_t& out)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches empty and blank texts as well as a lone sign. Only one sign is taken off, so "+-5"
    // fails at the digit check below.
    if (text.empty()) return false;
    // Gathered as a negative number, whose range holds the minimum too.
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. Division rounds toward zero,
        // which makes the bound exact: with value -922337203685477580 the digit 8 still fits and
        // gives the minimum, while for 9 the bound is -922337203685477579 and the text is refused.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
        value = value * 10 - digit;
    }
    // The positive range ends one short of the negative one, so 9223372036854775808 without a
    // minus sign has no negation that fits.
    if (!negative && value == std::numeric_limits<int64_t>::min()) return false;
    // For "42" the value runs 0, -4, -42 and is negated here; for "-42" it is already right.
    out = negative ? value : -value;
    return true;
}

bool ParseInt32Text(std::string_view text, int32_t& out)
{
    int64_t wide = 0;
    // The parse comes first in the chain, so wide is compared only once it holds a real result.
    if (!ParseInt64Text(text, wide) || wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
    out = int32_t(wide);
    return true;
}

int32_t ParseInt32OrRaise(std::string_view text)
{
    int32_t value = 0;
    if (ParseInt32Text(text, value)) return value;
    int64_t wide = 0;
    const std::string message = "Input string was not in a correct format: \"" + std::string(text) + "\"";
    // The wider parse picks the exception: "3000000000" fits 64 bits but not 32 and raises
    // OverflowException, while "12x" fails both parses and raises FormatException.
    if (ParseInt64Text(text, wide)) ScriptRuntime::ThrowSystemException("OverflowException", message.c_str());
    ScriptRuntime::ThrowSystemException("FormatException", message.c_str());
}

// Gives one part more than there are separators: "a,,b" becomes "a", "" and "b", "a," ends with an
// empty part, and an empty text yields a single empty part, so the result is never an empty
// vector.
std::vector<std::string> SplitText(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        // Without a further separator the rest of the text is the last part, and the next line
        // returns.
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Gives System.String, the element class that NewArray takes, not the class of the array itself.
ScriptRuntime::Class* StringArrayClass() { return ScriptRuntime::FindCorlibClass("System", "String"); }

ScriptRuntime::Array* SplitToArray(std::string_view text, char separator)
{
    const std::vector<std::string> parts = SplitText(text, separator);
    ScriptRuntime::Array* array = ScriptRuntime::NewArray(StringArrayClass(), intptr_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) ScriptRuntime::ArraySetRef(array, intptr_t(i), Text(parts[i]));
    return array;
}

// Passes the length along, so the view need not end in a zero; SplitText and the parsers work on
// such views.
ScriptRuntime::String* Text(std::string_view utf8) { return ScriptRuntime::NewStringWithLength(utf8.data(), utf8.size()); }
std::string Utf8(const ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); }

namespace Prefs
{
int32_t GetInt(const char* key, int32_t fallback) { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::InternString(key), fallback); }
void SetInt(const char* key, int32_t value) { VororEngine::PlayerPrefs::SetInt(ScriptRuntime::InternString(key), value); }
void CountUp(const char* key, int32_t fallback)
{
    const int32_t n = GetInt(key, fallback);
    // With nothing stored and a fallback of 0 this writes 1; at 2147483647 it writes the same
    // number back.
    SetInt(key, n < INT32_MAX ? n + 1 : n);
}
std::string GetString(const char* key, const char* fallback)
{
    return Utf8(EngineCall::PlayerPrefs_GetString(ScriptRuntime::InternString(key), ScriptRuntime::NewString(fallback)));
}
// Hands the script string through directly, which spares the conversion to UTF-8 and back that
// GetString would cost a caller who wants a script string.
ScriptRuntime::String* GetScriptString(const char* key, ScriptRuntime::String* fallback)
{
    return EngineCall::PlayerPrefs_GetString(ScriptRuntime::InternString(key), fallback);
}
void SetString(const char* key, std::string_view value) { VororEngine::PlayerPrefs::SetString(ScriptRuntime::InternString(key), Text(value)); }
bool Has(const char* key) { return EngineCall::PlayerPrefs_HasKey(ScriptRuntime::InternString(key)); }
void Delete(const char* key) { EngineCall::PlayerPrefs_DeleteKey(ScriptRuntime::InternString(key)); }
void Save() { EngineCall::PlayerPrefs_Save(); }
} // namespace Prefs
} // namespace Kavrim

#include "scripts/app/frontend/ByName.h"

namespace Kavrim
{
ScriptRuntime::DelegateObject* BoundCallback(const char* delegateType, ScriptRuntime::Object* target, const char* method, int paramCount)
{
    ScriptRuntime::Class* type = AppClassNamed(delegateType);
    // Stops here with the type's name in the exception, before a delegate is made from a null
    // class.
    if (!type) ScriptRuntime::ThrowSystemException("TypeLoadException", delegateType);
    return ScriptRuntime::NewDelegate(type, target, MemberNamed(target, method, paramCount));
}
} // namespace Kavrim

#include "scripts/app/framework/SceneUtils.h"
#include "shims/JsonKit/JsonKit.h"

namespace Kavrim
{
namespace
{
ScriptRuntime::Class* Corlib(const char* name) { return ScriptRuntime::FindCorlibClass("System", name); }
} // namespace

ScriptRuntime::Class* ObjectDictionaryClass()
{
    ScriptRuntime::Class* args[2] = {Corlib("String"), Corlib("Object")};
    // The definition's name ends in the number of its type parameters, which must equal the count
    // of arguments passed.
    return ScriptRuntime::GetGenericInstance(ScriptRuntime::FindCorlibClass("System.Collections.Generic", "Dictionary`2"), args, 2);
}

// Builds containers depth first: each child is converted before it is added to its list or map.
ScriptRuntime::Object* ScriptValueOf(const JsonKit::Value& v)
{
    switch (v.kind)
    {
    case JsonKit::Kind::Bool: return ScriptRuntime::Box(Corlib("Boolean"), &v.boolean);
    case JsonKit::Kind::Number:
        // Whole numbers stay Int64, since a double cannot hold every integer beyond 2^53 exactly.
        if (v.integral) return ScriptRuntime::Box(Corlib("Int64"), &v.integer);
        return ScriptRuntime::Box(Corlib("Double"), &v.number);
    case JsonKit::Kind::String: return Text(v.text);
    case JsonKit::Kind::Array:
    {
        ScriptRuntime::ListObject* list = ScriptRuntime::NewList(Corlib("Object"));
        for (const JsonKit::Value& item : v.items)
        {
            ScriptRuntime::Object* element = ScriptValueOf(item);
            ScriptRuntime::ListAdd(list, &element);
        }
        return list;
    }
    case JsonKit::Kind::Object:
    {
        ScriptRuntime::DictionaryObject* map = ScriptRuntime::NewDictionary(Corlib("String"), Corlib("Object"));
        for (const JsonKit::Member& member : v.members)
        {
            ScriptRuntime::String* key = Text(member.name);
            ScriptRuntime::Object* value = ScriptValueOf(member.value);
            ScriptRuntime::DictionarySet(map, &key, &value);
        }
        return map;
    }
    // JSON null ends up here, so it becomes a null reference inside a list or map and keeps its
    // place there.
    default: return nullptr;
    }
}

JsonKit::Value JsonValueOf(ScriptRuntime::Object* o)
{
    // Must come before the class lookup, which needs an object.
    if (!o) return JsonKit::Value();
    ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(o);
    if (k == Corlib("String")) return JsonKit::Value::Text(Utf8(static_cast<ScriptRuntime::String*>(o)));
    if (k == Corlib("Boolean")) return JsonKit::Value::Boolean(*static_cast<bool*>(ScriptRuntime::Unbox(o)));
    if (k == Corlib("Int64")) return JsonKit::Value::Integer(*static_cast<int64_t*>(ScriptRuntime::Unbox(o)));
    // Int32 widens to the same JSON integer as Int64, so a boxed Int32 of 5 comes back from
    // ScriptValueOf as an Int64; a Single likewise returns as a Double if it is not integral.
    if (k == Corlib("Int32")) return JsonKit::Value::Integer(*static_cast<int32_t*>(ScriptRuntime::Unbox(o)));
    if (k == Corlib("Double")) return JsonKit::Value::Number(*static_cast<double*>(ScriptRuntime::Unbox(o)));
    if (k == Corlib("Single")) return JsonKit::Value::Number(*static_cast<float*>(ScriptRuntime::Unbox(o)));
    // Each generic instance is a class of its own, so containers are matched by the start of their
    // name instead of by one class. Their contents are then read as object references, the shape
    // that ScriptValueOf builds.
    const std::string name = ScriptRuntime::GetClassName(k);
    if (name.rfind("List`1", 0) == 0)
    {
        auto* list = static_cast<ScriptRuntime::ListObject*>(o);
        JsonKit::Value out = JsonKit::Value::List();
        for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
            out.Push(JsonValueOf(*static_cast<ScriptRuntime::Object**>(ScriptRuntime::ListElementAddress(list, i))));
        return out;
    }
    if (name.rfind("Dictionary`2", 0) == 0)
    {
        auto* map = static_cast<ScriptRuntime::DictionaryObject*>(o);
        JsonKit::Value out = JsonKit::Value::Dictionary();
        // Starting from -1 asks for the first used slot, and a negative result ends the walk. The
        // slot indexes the key and value arrays alike, which keeps each pair together.
        for (int32_t slot = ScriptRuntime::HashedNextSlot(map, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(map, slot))
            out.Set(Utf8(static_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(map->keys, slot))),
                    JsonValueOf(ScriptRuntime::ArrayGetRef(map->values, slot)));
        return out;
    }
    return JsonKit::Value::Text(TextFormOf(o));
}
} // namespace Kavrim
