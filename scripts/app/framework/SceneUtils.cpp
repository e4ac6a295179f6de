/*
 * Offers scripts static helpers for finding scene objects, hashing files, formatting and parsing
 * text and running work on a thread, and offers C++ code a few free functions for building game
 * objects. The parsers share one path: the text is split at a separator, each part is parsed
 * strictly, and the results fill a script array; bad input raises the script exceptions
 * FormatException, OverflowException or IndexOutOfRangeException. The joiners and FormatTemplate
 * turn values into text through TextFormOf or plain decimal digits. RunInThread and WaitForThreads
 * share a locked count of running jobs. DefineSceneUtils registers the static methods, among them
 * RunBoth, which the threads enter by name.
 */
#include "scripts/app/framework/SceneUtils.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

#include "EngineCallWrappers.h"
#include "utils/RegularFile.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineScenes.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::GameObject;

// Has no fields because SceneUtils has static methods only; it just gives DefineClass a type to
// register.
struct StaticClass : ScriptRuntime::Object
{
};

bool NameIs(Object* engineObject, String* name)
{
    return ScriptRuntime::StringView(EngineCall::Object_get_name(engineObject)) == ScriptRuntime::StringView(name);
}

GameObject* ChildObject(Object* transform, int32_t i)
{
    Object* child = EngineCall::Transform_GetChild(transform, i);
    return static_cast<GameObject*>(EngineCall::Component_get_gameObject(child));
}

// Searches depth first: a child is tested before its own descendants, and those before the next
// sibling. The transform it starts from is not tested itself.
GameObject* Visit(Object* transform, String* name)
{
    const int32_t count = EngineCall::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
    {
        Object* child = EngineCall::Transform_GetChild(transform, i);
        GameObject* go = static_cast<GameObject*>(EngineCall::Component_get_gameObject(child));
        if (NameIs(go, name)) return go;
        if (GameObject* hit = Visit(child, name)) return hit;
    }
    return nullptr;
}

// Reads the file in blocks of 8192 bytes, so its size does not matter for memory. The hash is a
// set of template parameters, which lets MD5 and SHA-1 share the code; N is the digest's length in
// bytes.
template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*), void (*Digest)(Ctx*, size_t, uint8_t*), size_t N>
String* DigestOfFile(String* path, bool hexForm)
{
    // Only a regular file has a digest: a pipe or a device would never end.
    uint64_t length = 0;
    std::string refused;
    const FileHandle file = OpenRegularFile(ScriptRuntime::StringToUtf8(path), length, refused);
    // A file that cannot be opened gives a null string, not an exception.
    if (!file) return nullptr;
    Ctx ctx;
    Init(&ctx);
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) Update(&ctx, n, reinterpret_cast<const uint8_t*>(buffer));
    // fread returns 0 both at the end and on an error; without this test a file read halfway would
    // get the digest of its first part.
    if (std::ferror(file.get())) return nullptr;
    uint8_t digest[N];
    Digest(&ctx, N, digest);
    std::string text;
    char pair[4];
    for (size_t i = 0; i < N; ++i)
    {
        // The bytes 0a ff become "0aff" in the hex form and "0A-FF" in the other.
        if (!hexForm && i > 0) text += '-';
        std::snprintf(pair, sizeof pair, hexForm ? "%02x" : "%02X", digest[i]);
        text += pair;
    }
    return ScriptRuntime::NewString(text.c_str());
}

// These wrappers give the library's functions the exact signatures that DigestOfFile takes as
// template arguments.
void Md5Init(md5_ctx* c) { md5_init(c); }
void Md5Update(md5_ctx* c, size_t n, const uint8_t* d) { md5_update(c, n, d); }
void Md5Digest(md5_ctx* c, size_t n, uint8_t* d) { md5_digest(c, n, d); }
void Sha1Init(sha1_ctx* c) { sha1_init(c); }
void Sha1Update(sha1_ctx* c, size_t n, const uint8_t* d) { sha1_update(c, n, d); }
void Sha1Digest(sha1_ctx* c, size_t n, uint8_t* d) { sha1_digest(c, n, d); }

// Every occurrence of `from` in `text` replaced by `to`, left to right.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::u16string Utf16(const std::string& utf8)
{
    String* s = ScriptRuntime::NewString(utf8.c_str());
    return std::u16string(ScriptRuntime::StringView(s));
}

// Empty parts are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty part. The
// number parsers refuse an empty part, so a trailing separator raises FormatException there.
std::vector<std::string> SplitParts(String* text, char16_t separator)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::vector<std::string> parts;
    std::u16string_view view = ScriptRuntime::StringView(text);
    size_t start = 0;
    // i runs one past the last character, so that the end of the text closes the last part as a
    // separator would.
    for (size_t i = 0; i <= view.size(); ++i)
        if (i == view.size() || view[i] == separator)
        {
            String* part = ScriptRuntime::NewStringUtf16(view.data() + start, i - start);
            parts.push_back(ScriptRuntime::StringToUtf8(part));
            start = i + 1;
        }
    return parts;
}

[[noreturn]] void FormatError() { ScriptRuntime::ThrowSystemException("FormatException", "Input string was not in a correct format."); }

// What the pattern's white-space class matches: the ASCII controls, the
// Unicode space separators and the line and paragraph separators.
bool IsSpaceCharacter(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u0085' || c == u'\u00a0' || c == u'\u1680' || (c >= u'\u2000' && c <= u'\u200a') ||
           c == u'\u2028' || c == u'\u2029' || c == u'\u202f' || c == u'\u205f' || c == u'\u3000';
}

// White space around a number is allowed, as the class library's parse allows it.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The class library's name for each C++ type. ParseArray finds the array's element class by it and
// ParseWhole puts it in the overflow message, so a type without an entry does not compile.
template <class T> struct NumberType;
template <> struct NumberType<uint8_t> { static constexpr const char* kName = "Byte"; };
template <> struct NumberType<int8_t> { static constexpr const char* kName = "SByte"; };
template <> struct NumberType<int16_t> { static constexpr const char* kName = "Int16"; };
template <> struct NumberType<uint16_t> { static constexpr const char* kName = "UInt16"; };
template <> struct NumberType<int32_t> { static constexpr const char* kName = "Int32"; };
template <> struct NumberType<uint32_t> { static constexpr const char* kName = "UInt32"; };
template <> struct NumberType<float> { static constexpr const char* kName = "Single"; };
template <> struct NumberType<double> { static constexpr const char* kName = "Double"; };

// A whole number of type T: an optional sign and decimal digits between blanks.
template <class T> T ParseWhole(const std::string& part)
{
    size_t at = 0;
    while (at < part.size() && IsBlank(part[at])) ++at;
    bool negative = false;
    if (at < part.size() && (part[at] == '-' || part[at] == '+')) negative = part[at++] == '-';
    // Remembers where the digits begin; if the loop does not move past this point, as for "" or
    // "-", there is no number.
    const size_t digits = at;
    unsigned long long magnitude = 0;
    bool tooLarge = false;
    for (; at < part.size() && part[at] >= '0' && part[at] <= '9'; ++at)
    {
        // Past this bound another digit might not fit in 64 bits. The loop still runs over the
        // remaining digits, so that "99999999999999999999x" is reported as badly formed and not as
        // too large.
        if (magnitude > (~0ull - 9) / 10) tooLarge = true;
        else magnitude = magnitude * 10 + unsigned(part[at] - '0');
    }
    if (at == digits) FormatError();
    while (at < part.size() && IsBlank(part[at])) ++at;
    if (at != part.size()) FormatError();
    // The limits are held in 64 bits, which is wide enough for each type in NumberType, the
    // unsigned ones included.
    const long long low = std::numeric_limits<T>::min(), high = std::numeric_limits<T>::max();
    // A negative number may be one larger in magnitude than a positive one: for SByte low is -128,
    // which allows 128, while high allows 127. For an unsigned type low is 0 and the sum wraps
    // round to 0, so "-0" passes and "-1" overflows.
    const bool fits = !tooLarge && (negative ? magnitude <= (unsigned long long)(-(low + 1)) + 1 : magnitude <= (unsigned long long)high);
    if (!fits && !(negative && magnitude == 0))
        ScriptRuntime::ThrowSystemException("OverflowException", (std::string("Value was either too large or too small for a ") + NumberType<T>::kName + ".").c_str());
    return negative ? T(-(long long)magnitude) : T(magnitude);
}

// A decimal fraction with an optional exponent between blanks; no hexadecimal form.
template <class T> T ParseFraction(const std::string& part)
{
    size_t begin = 0, end = part.size();
    while (begin < end && IsBlank(part[begin])) ++begin;
    while (end > begin && IsBlank(part[end - 1])) --end;
    const std::string number = part.substr(begin, end - begin);
    // strtof and strtod would also take hexadecimal numbers and words such as "inf" and "nan"; the
    // letters x and p rule out the first, and the need for a digit rules out the bare words.
    if (number.empty() || number.find_first_of("xXpP") != std::string::npos || number.find_first_of("0123456789") == std::string::npos) FormatError();
    char* stop = nullptr;
    // A number beyond the type's range is not refused: "1e50" as a float comes back as infinity.
    const T v = std::is_same_v<T, float> ? T(std::strtof(number.c_str(), &stop)) : T(std::strtod(number.c_str(), &stop));
    // The whole part has to be used up, so "1.5abc" and "1 2" are badly formed.
    if (!stop || *stop != '\0') FormatError();
    return v;
}

template <class T> T ParseNumber(const std::string& part)
{
    if constexpr (std::is_floating_point_v<T>) return ParseFraction<T>(part);
    else return ParseWhole<T>(part);
}

// Makes one element for each part, in order. T must have the size of the class NumberType names,
// because the values are written straight into the array's storage.
template <class T> Array* ParseArray(String* text, char16_t separator)
{
    const std::vector<std::string> parts = SplitParts(text, separator);
    Array* result = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", NumberType<T>::kName), intptr_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
        ScriptRuntime::ArrayAt<T>(result, intptr_t(i)) = ParseNumber<T>(parts[i]);
    return result;
}

// The first n parts as floats; fewer raise the index error of reading past an array's end.
void ParseComponents(String* text, char16_t separator, float* out, size_t n)
{
    const std::vector<std::string> parts = SplitParts(text, separator);
    // The count is checked before anything is parsed, so "x" read as two components raises the
    // index error and not a format error. Parts beyond n are ignored: "1,2,3" read as two
    // components gives 1 and 2.
    if (parts.size() < n) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "Index was outside the bounds of the array.");
    for (size_t i = 0; i < n; ++i)
        out[i] = ParseFraction<float>(parts[i]);
}

Class* EngineValueClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name); }

// Splits into items first and lets Parse split each item into components: "1,2;3,4" with ';' and
// ',' gives (1,2) and (3,4). An empty item, as after a trailing ';', has too few components and
// raises the index error. `name` must be the script class of V, since the elements are written as
// V.
template <class V, V (*Parse)(String*, char16_t)> Array* ParseVectors(String* text, char16_t itemSeparator, char16_t componentSeparator, const char* name)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::vector<String*> items;
    const std::u16string_view view = ScriptRuntime::StringView(text);
    for (size_t start = 0, i = 0; i <= view.size(); ++i)
        if (i == view.size() || view[i] == itemSeparator)
        {
            items.push_back(ScriptRuntime::NewStringUtf16(view.data() + start, i - start));
            start = i + 1;
        }
    Array* result = ScriptRuntime::NewArray(EngineValueClass(name), intptr_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        ScriptRuntime::ArrayAt<V>(result, intptr_t(i)) = Parse(items[i], componentSeparator);
    return result;
}

// What RunInThread's threads hold: strong handles on the two delegates, so
// that no collection frees them while the thread runs.
struct BackgroundJob
{
    // Both handles belong to the thread once it has started, and RunJob frees them; if no thread
    // starts, RunInThread does.
    uint32_t work;
    uint32_t completion; // 0 without one
    // The script method RunBoth; going through it makes the two delegate calls a single entry into
    // the runtime.
    const ScriptRuntime::Method* run;
    // The caller's domain, which the new thread has to join before it can touch script objects.
    ScriptRuntime::Domain* domain;
};

// The thread's one script call: an exception of the work ends it before the completion.
void RunBoth(ScriptRuntime::DelegateObject* work, ScriptRuntime::DelegateObject* completion)
{
    ScriptRuntime::CallDelegate<void>(work);
    if (completion) ScriptRuntime::CallDelegate<void>(completion);
}

// Guards s_JobsRunning; s_JobsDone is notified whenever the count goes down.
std::mutex s_JobsLock;
std::condition_variable s_JobsDone;
int s_JobsRunning = 0;

void RunJob(BackgroundJob job)
{
    // Attaching comes before anything else, because the handles' targets are script objects and
    // the thread is still unknown to the runtime.
    ScriptRuntime::ThreadInfo* attached = ScriptRuntime::AttachCurrentThread(job.domain);
    void* args[] = {ScriptRuntime::GetGCHandleTarget(job.work), job.completion ? ScriptRuntime::GetGCHandleTarget(job.completion) : nullptr};
    // No exception slot: an exception is unhandled and the domain's handlers report it.
    ScriptRuntime::Invoke(job.run, nullptr, args, nullptr);
    // The handles are freed only after the call, as they are what keeps the delegates alive during
    // it; a missing completion has handle 0 and is skipped.
    for (uint32_t handle : {job.work, job.completion})
        if (handle) ScriptRuntime::FreeGCHandle(handle);
    ScriptRuntime::DetachThread(attached);
    std::lock_guard<std::mutex> lock(s_JobsLock);
    // Counted down last, after the thread has left the runtime, so that a successful
    // WaitForThreads means no job is still attached.
    --s_JobsRunning;
    s_JobsDone.notify_all();
}
} // namespace

ScriptRuntime::Class* StringClass()
{
    static thread_local ScriptRuntime::Class* s_String;
    s_String = ScriptRuntime::FindCorlibClass("System", "String");
    return s_String;
}

GameObject* NewGameObject(String* name)
{
    Class* goClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "GameObject");
    auto* go = static_cast<GameObject*>(ScriptRuntime::NewObject(goClass));
    // NewObject is given only the class, so the name reaches the object through this call.
    go->ConstructorWithName(name);
    return go;
}

void SetObjectShown(GameObject* go, bool shown)
{
    if (!go) ScriptRuntime::ThrowNullReference();
    EngineCall::GameObject_SetActive(go, shown);
}

// A null parent is allowed and passes a null transform, which leaves the child without a parent.
// The child itself is not checked.
void SetParentOf(GameObject* child, GameObject* parent, bool keepWorldPosition)
{
    EngineCall::Transform_SetParent(EngineCall::GameObject_get_transform(child), parent ? EngineCall::GameObject_get_transform(parent) : nullptr,
                                    keepWorldPosition);
}

// The anchors sit on the parent's opposite corners and the size difference is zero, so the
// rectangle covers its parent and follows it when the parent is resized. Under an 800 by 600
// parent it is 800 by 600.
void StretchOverParent(VororEngine::Object* rect)
{
    VororEngine::Vector2 zero{0, 0}, one{1, 1}, half{0.5f, 0.5f};
    EngineCall::RectTransform_INTERNAL_set_anchorMin(rect, &zero);
    EngineCall::RectTransform_INTERNAL_set_anchorMax(rect, &one);
    EngineCall::RectTransform_INTERNAL_set_pivot(rect, &half);
    EngineCall::RectTransform_INTERNAL_set_anchoredPosition(rect, &zero);
    EngineCall::RectTransform_INTERNAL_set_sizeDelta(rect, &zero);
}

// Looks among the direct children only, so an object of that name deeper down does not stop a new
// one from being made.
GameObject* EnsureChild(GameObject* parent, String* name)
{
    if (GameObject* found = SceneUtils::FindChild(parent, name)) return found;
    GameObject* made = NewGameObject(name);
    // The world position is not kept: the new object takes its place relative to the parent.
    SetParentOf(made, parent, false);
    return made;
}

// Changes A to Z only and does not ask the locale; the bytes of multi-byte UTF-8 characters lie
// outside that range and stay as they are.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Null gives an empty text, and a type that is not listed gives its full class name, such as
// "System.Byte". A float has seven significant digits, so 0.1f reads "0.1" and not the longer
// value it is stored as.
std::string TextFormOf(Object* value)
{
    if (!value) return "";
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(value);
    const std::string name = ScriptRuntime::GetClassFullName(klass);
    void* p = ScriptRuntime::Unbox(value);
    char text[64];
    if (name == "System.String") return ScriptRuntime::StringToUtf8(static_cast<String*>(value));
    if (name == "System.Int32") return std::to_string(*static_cast<int32_t*>(p));
    if (name == "System.Int64") return std::to_string(*static_cast<int64_t*>(p));
    if (name == "System.Boolean") return *static_cast<bool*>(p) ? "True" : "False";
    // The comma makes snprintf fill the buffer before it is copied into the returned string.
    if (name == "System.Single") return std::snprintf(text, sizeof text, "%.7g", double(*static_cast<float*>(p))), text;
    if (name == "System.Double") return std::snprintf(text, sizeof text, "%.15g", *static_cast<double*>(p)), text;
    return name;
}

// Looks at the top-level objects of the active scene only and returns the first match, or null.
GameObject* SceneUtils::FindRootObject(String* name)
{
    VororEngine::Scene scene = VororEngine::SceneManagerApi::GetActiveScene();
    Array* roots = scene.GetRootGameObjects();
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(roots); ++i)
    {
        auto* go = static_cast<GameObject*>(ScriptRuntime::ArrayGetRef(roots, i));
        if (NameIs(go, name)) return go;
    }
    return nullptr;
}

// Tests direct children only and returns the first match; VisitChildren is the one that goes
// through the whole tree.
GameObject* SceneUtils::FindChild(GameObject* go, String* name)
{
    if (!Alive(go)) return nullptr;
    Object* transform = EngineCall::GameObject_get_transform(go);
    const int32_t count = EngineCall::Transform_get_childCount(transform);
    for (int32_t i = 0; i < count; ++i)
        if (GameObject* child = ChildObject(transform, i); NameIs(child, name)) return child;
    return nullptr;
}

GameObject* SceneUtils::VisitChildren(GameObject* go, String* name)
{
    if (!Alive(go)) return nullptr;
    return Visit(EngineCall::GameObject_get_transform(go), name);
}

Array* SceneUtils::GetActiveChildren(GameObject* go)
{
    // Looked up before the check, because even an object that is no longer alive gets an empty
    // array of this class and not null.
    ScriptRuntime::Class* goClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "GameObject");
    if (!Alive(go)) return ScriptRuntime::NewArray(goClass, 0);
    Object* transform = EngineCall::GameObject_get_transform(go);
    std::vector<GameObject*> active;
    const int32_t count = EngineCall::Transform_get_childCount(transform);
    // Tests each child's own active flag, so a child that is switched on counts even while its
    // parent is switched off. They are gathered first because the array's length is fixed when it
    // is made.
    for (int32_t i = 0; i < count; ++i)
        if (GameObject* child = ChildObject(transform, i); EngineCall::GameObject_get_activeSelf(child)) active.push_back(child);
    Array* result = ScriptRuntime::NewArray(goClass, intptr_t(active.size()));
    for (size_t i = 0; i < active.size(); ++i)
        ScriptRuntime::ArraySetRef(result, intptr_t(i), active[i]);
    return result;
}

String* SceneUtils::Md5OfFile(String* path) { return DigestOfFile<md5_ctx, Md5Init, Md5Update, Md5Digest, MD5_DIGEST_SIZE>(path, false); }
String* SceneUtils::Md5HexOfFile(String* path) { return DigestOfFile<md5_ctx, Md5Init, Md5Update, Md5Digest, MD5_DIGEST_SIZE>(path, true); }
String* SceneUtils::Sha1OfFile(String* path) { return DigestOfFile<sha1_ctx, Sha1Init, Sha1Update, Sha1Digest, SHA1_DIGEST_SIZE>(path, false); }
String* SceneUtils::Sha1HexOfFile(String* path) { return DigestOfFile<sha1_ctx, Sha1Init, Sha1Update, Sha1Digest, SHA1_DIGEST_SIZE>(path, true); }

// Walks the text for open, key, close and replaces what it finds. With '{' and '}' and n set to
// "Bo", "Hi {n}!" collects the key "n", replaces at the '!' and becomes "Hi Bo!". A key that is
// not in the dictionary is left in the text between the missing prefix and suffix.
String* SceneUtils::FormatTemplate(String* text, ScriptRuntime::DictionaryObject* values, char16_t open, char16_t close)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::u16string work(ScriptRuntime::StringView(text));
    std::u16string key;
    int substitutions = 0;
    auto substitute = [&] {
        ++substitutions;
        String* keyText = ScriptRuntime::NewStringUtf16(key.data(), key.size());
        // The lookup takes the address of the key and returns the address of the value. A key that
        // is present with a null value therefore gives an empty text, unlike a missing key; with
        // no dictionary every key is missing.
        void* slot = values ? ScriptRuntime::DictionaryFind(values, &keyText) : nullptr;
        std::u16string value = slot ? Utf16(TextFormOf(*static_cast<Object**>(slot)))
                                    : Utf16(kTemplateMissingPrefix) + key + Utf16(kTemplateMissingSuffix);
        // Replaces each place where the same key stands, so a key used three times counts as one
        // substitution.
        ReplaceAll(work, open + key + close, value);
        key.clear();
    };
    enum
    {
        kOutside,
        kInside,
        kClosed
    } state = kOutside;
    size_t at = 0;
    // The limit ends the loop when a value brings in its own placeholder again and again.
    while (at < work.size() && substitutions < kTemplateMaxSubstitutions)
    {
        if (state == kOutside)
        {
            if (work[at] == open) state = kInside;
            ++at;
        }
        else if (state == kInside)
        {
            if (work[at] == close)
                state = kClosed;
            else
                key += work[at];
            ++at;
        }
        else
        {
            substitute();
            state = kOutside;
            // The replacement has shifted the text and may contain placeholders itself, so the
            // scan starts over from the beginning.
            at = 0;
        }
    }
    // A placeholder at the very end leaves the loop before the closed state is handled, and is
    // replaced here. A key that was opened but not closed comes here too.
    if (!key.empty() && substitutions < kTemplateMaxSubstitutions) substitute();
    return ScriptRuntime::NewStringUtf16(work.data(), work.size());
}

String* SceneUtils::StripQuotes(String* text)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::u16string_view view = ScriptRuntime::StringView(text);
    // Takes off one pair only. A lone quote is too short to be a pair and stays, while two quotes
    // give an empty text; without a pair the same string object is returned.
    if (view.size() > 1 && view.front() == u'"' && view.back() == u'"')
        return ScriptRuntime::NewStringUtf16(view.data() + 1, view.size() - 2);
    return text;
}

// The separator goes before each element but the first, so 1, 2, 3 gives "1,2,3" and an empty
// array gives an empty text.
String* SceneUtils::JoinInts(Array* values, char16_t separator)
{
    if (!values) ScriptRuntime::ThrowNullReference();
    std::u16string out;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(values); ++i)
    {
        if (i > 0) out += separator;
        out += Utf16(std::to_string(ScriptRuntime::ArrayAt<int32_t>(values, i)));
    }
    return ScriptRuntime::NewStringUtf16(out.data(), out.size());
}

String* SceneUtils::JoinFloats(Array* values, char16_t separator)
{
    if (!values) ScriptRuntime::ThrowNullReference();
    std::u16string out;
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(values); ++i)
    {
        if (i > 0) out += separator;
        // Boxed so that TextFormOf can tell the type; the text thus has at most seven significant
        // digits and may not parse back to the very same float.
        out += Utf16(TextFormOf(ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Single"), &ScriptRuntime::ArrayAt<float>(values, i))));
    }
    return ScriptRuntime::NewStringUtf16(out.data(), out.size());
}

// Turns each run of white space into one space, so "a", tab, newline, "b" becomes "a b". A run at
// the start or end also leaves one space: the text is not trimmed.
String* SceneUtils::ReplacePattern(String* text)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::u16string out;
    bool inRun = false;
    for (char16_t c : ScriptRuntime::StringView(text))
    {
        const bool blank = IsSpaceCharacter(c);
        if (blank && !inRun) out += u' ';
        if (!blank) out += c;
        inRun = blank;
    }
    return ScriptRuntime::NewStringUtf16(out.data(), out.size());
}

// The list must hold object references, since each element is read as one. A null element raises
// an exception here, although TextFormOf alone would give it an empty text.
Array* SceneUtils::ToStringArray(ScriptRuntime::ListObject* values)
{
    if (!values) ScriptRuntime::ThrowNullReference();
    const int32_t count = ScriptRuntime::ListCount(values);
    Array* result = ScriptRuntime::NewArray(StringClass(), count);
    for (int32_t i = 0; i < count; ++i)
    {
        Object* element = *static_cast<Object**>(ScriptRuntime::ListElementAddress(values, i));
        if (!element) ScriptRuntime::ThrowNullReference();
        ScriptRuntime::ArraySetRef(result, i, ScriptRuntime::NewString(TextFormOf(element).c_str()));
    }
    return result;
}

Array* SceneUtils::ParseBytes(String* text, char16_t separator) { return ParseArray<uint8_t>(text, separator); }
Array* SceneUtils::ParseSBytes(String* text, char16_t separator) { return ParseArray<int8_t>(text, separator); }
Array* SceneUtils::ParseShorts(String* text, char16_t separator) { return ParseArray<int16_t>(text, separator); }
Array* SceneUtils::ParseUShorts(String* text, char16_t separator) { return ParseArray<uint16_t>(text, separator); }
Array* SceneUtils::ParseInts(String* text, char16_t separator) { return ParseArray<int32_t>(text, separator); }
Array* SceneUtils::ParseUInts(String* text, char16_t separator) { return ParseArray<uint32_t>(text, separator); }
Array* SceneUtils::ParseFloats(String* text, char16_t separator) { return ParseArray<float>(text, separator); }
Array* SceneUtils::ParseDoubles(String* text, char16_t separator) { return ParseArray<double>(text, separator); }

VororEngine::Vector2 SceneUtils::ParseVector2(String* text, char16_t separator)
{
    float c[2];
    ParseComponents(text, separator, c, 2);
    return {c[0], c[1]};
}

VororEngine::Vector3 SceneUtils::ParseVector3(String* text, char16_t separator)
{
    float c[3];
    ParseComponents(text, separator, c, 3);
    return {c[0], c[1], c[2]};
}

Array* SceneUtils::ParseVector2Array(String* text, char16_t itemSeparator, char16_t componentSeparator)
{
    return ParseVectors<VororEngine::Vector2, &SceneUtils::ParseVector2>(text, itemSeparator, componentSeparator, "Vector2");
}

Array* SceneUtils::ParseVector3Array(String* text, char16_t itemSeparator, char16_t componentSeparator)
{
    return ParseVectors<VororEngine::Vector3, &SceneUtils::ParseVector3>(text, itemSeparator, componentSeparator, "Vector3");
}

// Returns at once; the thread is detached, so WaitForThreads is the way to wait for it. The
// handles are made before the thread starts, because the caller may drop the delegates as soon as
// this returns.
void SceneUtils::RunInThread(ScriptRuntime::DelegateObject* work, ScriptRuntime::DelegateObject* completion)
{
    if (!work) ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("work"));
    Class* self = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage(kAppAssembly), kAppNamespace, "SceneUtils");
    // RunBoth is found by its name and its two parameters, so its registration in DefineSceneUtils
    // has to keep both.
    BackgroundJob job{ScriptRuntime::NewGCHandle(work, ScriptRuntime::kHandleStrong),
                      completion ? ScriptRuntime::NewGCHandle(completion, ScriptRuntime::kHandleStrong) : 0u,
                      ScriptRuntime::FindMethod(self, "RunBoth", 2), ScriptRuntime::GetDomain()};
    {
        std::lock_guard<std::mutex> lock(s_JobsLock);
        // Counted before the thread exists; if the thread did this itself, a WaitForThreads called
        // right away could see zero and return too early.
        ++s_JobsRunning;
    }
    try
    {
        std::thread(RunJob, job).detach();
    }
    catch (const std::system_error& e)
    {
        // No thread to be had: nothing runs, and the caller hears why.
        for (uint32_t handle : {job.work, job.completion})
            if (handle) ScriptRuntime::FreeGCHandle(handle);
        {
            std::lock_guard<std::mutex> lock(s_JobsLock);
            --s_JobsRunning;
        }
        // A waiter may be waiting for just this job, so it is woken here as it would be by RunJob.
        s_JobsDone.notify_all();
        ScriptRuntime::ThrowSystemException("OutOfMemoryException", e.what());
    }
}

// Waits for the jobs of all callers together. Returns true once none is running, at once if there
// is none, and false if the time runs out first. The lock is released while waiting, which lets
// RunJob lower the count.
bool SceneUtils::WaitForThreads(double seconds)
{
    std::unique_lock<std::mutex> lock(s_JobsLock);
    return s_JobsDone.wait_for(lock, std::chrono::duration<double>(seconds), [] { return s_JobsRunning == 0; });
}

// Swaps without a third variable: 5 and 3 become 6 and 3, then 6 and 5, then 3 and 5. a and b must
// be separate variables, as a value combined with itself this way is 0.
void SceneUtils::Swap(int32_t& a, int32_t& b)
{
    a ^= b;
    b ^= a;
    a ^= b;
}

void DefineSceneUtils(ScriptRuntime::ModuleBuilder& m)
{
    using S = SceneUtils;
    // ParamType spells out a parameter, counted from 0, where the C++ type alone does not tell the
    // element or delegate type. RunBoth is registered for RunInThread, which looks it up here.
    m.DefineClass<StaticClass>(kAppNamespace, "SceneUtils")
        .Method<&S::FindRootObject>("FindRootObject", {"name"})
        .Method<&S::FindChild>("FindChild", {"go", "name"})
        .Method<&S::VisitChildren>("VisitChildren", {"go", "name"})
        .Method<&S::GetActiveChildren>("GetActiveChildren", {"go"})
        .Method<&S::Md5OfFile>("Md5OfFile", {"path"})
        .Method<&S::Md5HexOfFile>("Md5HexOfFile", {"path"})
        .Method<&S::Sha1OfFile>("Sha1OfFile", {"path"})
        .Method<&S::Sha1HexOfFile>("Sha1HexOfFile", {"path"})
        .Method<&S::FormatTemplate>("FormatTemplate", {"text", "values", "open", "close"})
        .ParamType(1, "System.Collections.Generic.Dictionary`2[System.String,System.Object]")
        .Method<&S::StripQuotes>("StripQuotes", {"text"})
        .Method<&S::JoinInts>("JoinInts", {"values", "separator"})
        .ParamType(0, "System.Int32[]")
        .Method<&S::JoinFloats>("JoinFloats", {"values", "separator"})
        .ParamType(0, "System.Single[]")
        .Method<&S::ReplacePattern>("ReplacePattern", {"text"})
        .Method<&S::ToStringArray>("ToStringArray", {"values"})
        .ParamType(0, "System.Collections.Generic.List`1[System.Object]")
        .Method<&S::ParseBytes>("ParseBytes", {"text", "separator"})
        .Method<&S::ParseSBytes>("ParseSBytes", {"text", "separator"})
        .Method<&S::ParseShorts>("ParseShorts", {"text", "separator"})
        .Method<&S::ParseUShorts>("ParseUShorts", {"text", "separator"})
        .Method<&S::ParseInts>("ParseInts", {"text", "separator"})
        .Method<&S::ParseUInts>("ParseUInts", {"text", "separator"})
        .Method<&S::ParseFloats>("ParseFloats", {"text", "separator"})
        .Method<&S::ParseDoubles>("ParseDoubles", {"text", "separator"})
        .Method<&S::ParseVector2>("ParseVector2", {"text", "separator"})
        .Method<&S::ParseVector3>("ParseVector3", {"text", "separator"})
        .Method<&S::ParseVector2Array>("ParseVector2Array", {"text", "itemSeparator", "componentSeparator"})
        .Method<&S::ParseVector3Array>("ParseVector3Array", {"text", "itemSeparator", "componentSeparator"})
        .Method<&S::RunInThread>("RunInThread", {"work", "completion"})
        .ParamType(0, "System.Action")
        .ParamType(1, "System.Action")
        .Method<&RunBoth>("RunBoth", {"work", "completion"})
        .ParamType(0, "System.Action")
        .ParamType(1, "System.Action")
        .Method<&S::Swap>("Swap", {"a", "b"});
}
} // namespace Kavrim
