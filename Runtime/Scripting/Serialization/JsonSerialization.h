// JSON text of a script object's serialised fields: written compact or
// pretty (four spaces), read back over an existing object.
#pragma once

#include <cstddef>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptAssetCache;

namespace ManagedSerialization
{
// Texts nested deeper than this are refused before they are parsed.
inline constexpr int kMaxJsonNesting = 128;

bool ToJson(ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache, bool pretty, std::string& out);
// On a parse error or a text that is not an object, the error is logged (or,
// given `error`, handed back there) and the object is left as it was.
bool FromJsonOverwrite(const char* text, size_t length, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache,
                       std::string* error = nullptr);
} // namespace ManagedSerialization
