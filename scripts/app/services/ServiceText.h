// Small text helpers the app services share: numbers read as the class
// library reads them (surrounding white space, an optional sign, digits
// only, no overflow), texts split into script arrays, and the player
// preferences under literal keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
// False for anything that is not a whole number in range.
bool ParseInt64Text(std::string_view text, int64_t& out);
bool ParseInt32Text(std::string_view text, int32_t& out);
// The number, or FormatException / OverflowException naming the text.
int32_t ParseInt32OrRaise(std::string_view text);

std::vector<std::string> SplitText(std::string_view text, char separator);
// string[] of the parts, empty parts kept.
ScriptRuntime::Array* SplitToArray(std::string_view text, char separator);
ScriptRuntime::String* Text(std::string_view utf8);
std::string Utf8(const ScriptRuntime::String* s);
ScriptRuntime::Class* StringArrayClass();

namespace Prefs
{
int32_t GetInt(const char* key, int32_t fallback);
void SetInt(const char* key, int32_t value);
// One more on the stored count (`fallback` when none), held at its largest:
// a count a damaged or long-lived file keeps at the top must not wrap.
void CountUp(const char* key, int32_t fallback);
std::string GetString(const char* key, const char* fallback);
ScriptRuntime::String* GetScriptString(const char* key, ScriptRuntime::String* fallback);
void SetString(const char* key, std::string_view value);
bool Has(const char* key);
void Delete(const char* key);
void Save();
} // namespace Prefs
} // namespace Kavrim

namespace Kavrim
{
// A delegate of the named type (as the app module names types, generic
// instances included) bound to the target's method of that many parameters.
ScriptRuntime::DelegateObject* BoundCallback(const char* delegateType, ScriptRuntime::Object* target, const char* method, int paramCount);
} // namespace Kavrim

namespace JsonKit { class Value; }
namespace Kavrim
{
// JSON values as script values: texts, boxed Int64, Double and Boolean,
// List<object> and Dictionary<string, object>; and back (other objects by
// their text form, null as null).
ScriptRuntime::Object* ScriptValueOf(const JsonKit::Value& v);
JsonKit::Value JsonValueOf(ScriptRuntime::Object* o);
ScriptRuntime::Class* ObjectDictionaryClass();
} // namespace Kavrim
