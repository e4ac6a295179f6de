// SceneUtils: the small helpers the app's UI scripts share: finding game
// objects by name in the active scene and in an object's hierarchy, digests of
// files, filling a text template from a dictionary, quotes, lists of numbers
// and vectors, lower-case text, and work handed to a background thread.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine { struct Vector2; struct Vector3; }

namespace Kavrim
{
// Text put in place of a template key the dictionary lacks: prefix, key, suffix.
inline constexpr const char* kTemplateMissingPrefix = "[";
inline constexpr const char* kTemplateMissingSuffix = "?]";
// Substitutions of one FormatTemplate call; a value holding its own
// placeholder would otherwise be expanded without end.
inline constexpr int kTemplateMaxSubstitutions = 256;

struct SceneUtils
{
    // Names compare exactly (ordinal, case-sensitive).
    static VororEngine::GameObject* FindRootObject(ScriptRuntime::String* name);
    // Direct children only, in child order; null for a null object.
    static VororEngine::GameObject* FindChild(VororEngine::GameObject* go, ScriptRuntime::String* name);
    // Depth-first over all descendants in child order; the object itself never matches.
    static VororEngine::GameObject* VisitChildren(VororEngine::GameObject* go, ScriptRuntime::String* name);
    // The direct children whose own active flag is set; empty for a null object.
    static ScriptRuntime::Array* GetActiveChildren(VororEngine::GameObject* go);

    // Digests of a whole file; null when the file does not exist or cannot be read.
    // The plain forms: upper-case byte pairs joined by "-"; the Hex forms: lower-case pairs, no separator.
    static ScriptRuntime::String* Md5OfFile(ScriptRuntime::String* path);
    static ScriptRuntime::String* Md5HexOfFile(ScriptRuntime::String* path);
    static ScriptRuntime::String* Sha1OfFile(ScriptRuntime::String* path);
    static ScriptRuntime::String* Sha1HexOfFile(ScriptRuntime::String* path);

    // Replaces each open+key+close by the text form of the dictionary's value
    // (Dictionary<string, object>), or the missing-key text; rescans after each substitution.
    static ScriptRuntime::String* FormatTemplate(ScriptRuntime::String* text, ScriptRuntime::DictionaryObject* values,
                                                 char16_t open, char16_t close);
    // The text between a leading and a trailing double quote; otherwise the text itself.
    static ScriptRuntime::String* StripQuotes(ScriptRuntime::String* text);
    // Numbers joined by the separator, none at the ends.
    static ScriptRuntime::String* JoinInts(ScriptRuntime::Array* values, char16_t separator);
    static ScriptRuntime::String* JoinFloats(ScriptRuntime::Array* values, char16_t separator);
    // Every match of a run of white space becomes one space.
    static ScriptRuntime::String* ReplacePattern(ScriptRuntime::String* text);
    // The text forms of a List<object>'s elements (string[]); a null element raises NullReferenceException.
    static ScriptRuntime::Array* ToStringArray(ScriptRuntime::ListObject* values);

    // Split at every separator, empty parts kept; a part that is no number
    // raises FormatException, one outside the element type OverflowException.
    static ScriptRuntime::Array* ParseBytes(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseSBytes(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseShorts(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseUShorts(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseInts(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseUInts(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseFloats(ScriptRuntime::String* text, char16_t separator);
    static ScriptRuntime::Array* ParseDoubles(ScriptRuntime::String* text, char16_t separator);
    // Vectors from the first parts; extra parts are ignored, too few raise IndexOutOfRangeException.
    static VororEngine::Vector2 ParseVector2(ScriptRuntime::String* text, char16_t separator);
    static VororEngine::Vector3 ParseVector3(ScriptRuntime::String* text, char16_t separator);
    // Items split at the item separator, each parsed as a vector (Vector2[], Vector3[]).
    static ScriptRuntime::Array* ParseVector2Array(ScriptRuntime::String* text, char16_t itemSeparator, char16_t componentSeparator);
    static ScriptRuntime::Array* ParseVector3Array(ScriptRuntime::String* text, char16_t itemSeparator, char16_t componentSeparator);

    // Calls work, then completion when set, on a new background thread; both
    // are System.Action and nothing comes back to the main thread. An
    // exception there is unhandled: the domain's handlers see it.
    static void RunInThread(ScriptRuntime::DelegateObject* work, ScriptRuntime::DelegateObject* completion);
    // Waits until every thread RunInThread started has finished, at most that
    // long; false when some still run. For an orderly shutdown of the scripts.
    static bool WaitForThreads(double seconds);
    // Exchanges by exclusive-or: a variable exchanged with itself becomes 0.
    static void Swap(int32_t& a, int32_t& b);
};

// Whether an engine object reference is set and its object not destroyed.
inline bool Alive(const ScriptRuntime::Object* o)
{
    return o != nullptr && static_cast<const VororEngine::Object*>(o)->m_CachedPtr != nullptr;
}
// The text form of a script value: a text as itself, boxed numbers and
// booleans in their usual form, anything else its class's full name; null gives "".
std::string TextFormOf(ScriptRuntime::Object* value);
ScriptRuntime::Class* StringClass();
// The text with its ASCII capitals in small letters; every other byte stays.
std::string LowerAscii(std::string text);
// A new game object of that name in the active scene.
VororEngine::GameObject* NewGameObject(ScriptRuntime::String* name);
// Puts the object under the parent (null: at the scene's root).
void SetParentOf(VororEngine::GameObject* child, VororEngine::GameObject* parent, bool keepWorldPosition);
// Shows or hides the object; a missing one raises the null-reference error.
void SetObjectShown(VororEngine::GameObject* go, bool shown);
// The parent's child of that name, made under it when missing.
VororEngine::GameObject* EnsureChild(VororEngine::GameObject* parent, ScriptRuntime::String* name);
// A rect transform stretched over its parent's rectangle, which it then follows as that changes.
void StretchOverParent(VororEngine::Object* rectTransform);

void DefineSceneUtils(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
