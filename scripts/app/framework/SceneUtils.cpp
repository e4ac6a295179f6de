#include "scripts/app/framework/SceneUtils.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineComponents.h"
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

template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*), void (*Digest)(Ctx*, size_t, uint8_t*), size_t N>
String* DigestOfFile(String* path, bool hexForm)
{
    std::ifstream file(ScriptRuntime::StringToUtf8(path), std::ios::binary);
    if (!file) return nullptr;
    Ctx ctx;
    Init(&ctx);
    char buffer[8192];
    while (file)
    {
        file.read(buffer, sizeof buffer);
        Update(&ctx, size_t(file.gcount()), reinterpret_cast<const uint8_t*>(buffer));
    }
    if (file.bad()) return nullptr;
    uint8_t digest[N];
    Digest(&ctx, N, digest);
    std::string text;
    char pair[4];
    for (size_t i = 0; i < N; ++i)
    {
        if (!hexForm && i > 0) text += '-';
        std::snprintf(pair, sizeof pair, hexForm ? "%02x" : "%02X", digest[i]);
        text += pair;
    }
    return ScriptRuntime::NewString(text.c_str());
}

void Md5Init(md5_ctx* c) { md5_init(c); }
void Md5Update(md5_ctx* c, size_t n, const uint8_t* d) { md5_update(c, n, d); }
void Md5Digest(md5_ctx* c, size_t n, uint8_t* d) { md5_digest(c, n, d); }
void Sha1Init(sha1_ctx* c) { sha1_init(c); }
void Sha1Update(sha1_ctx* c, size_t n, const uint8_t* d) { sha1_update(c, n, d); }
void Sha1Digest(sha1_ctx* c, size_t n, uint8_t* d) { sha1_digest(c, n, d); }

// Every occurrence of `from` in `text` replaced by `to`, left to right.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to)
{
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::u16string Utf16(const std::string& utf8)
{
    String* s = ScriptRuntime::NewString(utf8.c_str());
    return std::u16string(ScriptRuntime::StringView(s));
}

std::vector<std::string> SplitParts(String* text, char16_t separator)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::vector<std::string> parts;
    std::u16string_view view = ScriptRuntime::StringView(text);
    size_t start = 0;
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

bool ParseWholeNumber(const std::string& part, long long& out)
{
    const char* begin = part.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(begin, &end, 10);
    while (end && *end == ' ') ++end;
    return *begin != '\0' && end && *end == '\0' && errno == 0;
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
    go->ConstructorWithName(name);
    return go;
}

void SetParentOf(GameObject* child, GameObject* parent, bool keepWorldPosition)
{
    EngineCall::Transform_SetParent(EngineCall::GameObject_get_transform(child), parent ? EngineCall::GameObject_get_transform(parent) : nullptr,
                                    keepWorldPosition);
}

GameObject* EnsureChild(GameObject* parent, String* name)
{
    if (GameObject* found = SceneUtils::FindChild(parent, name)) return found;
    GameObject* made = NewGameObject(name);
    SetParentOf(made, parent, false);
    return made;
}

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
    if (name == "System.Single") return std::snprintf(text, sizeof text, "%.7g", double(*static_cast<float*>(p))), text;
    if (name == "System.Double") return std::snprintf(text, sizeof text, "%.15g", *static_cast<double*>(p)), text;
    return name;
}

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
    ScriptRuntime::Class* goClass = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "GameObject");
    if (!Alive(go)) return ScriptRuntime::NewArray(goClass, 0);
    Object* transform = EngineCall::GameObject_get_transform(go);
    std::vector<GameObject*> active;
    const int32_t count = EngineCall::Transform_get_childCount(transform);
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

String* SceneUtils::FormatTemplate(String* text, ScriptRuntime::DictionaryObject* values, char16_t open, char16_t close)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::u16string work(ScriptRuntime::StringView(text));
    std::u16string key;
    int substitutions = 0;
    auto substitute = [&] {
        ++substitutions;
        String* keyText = ScriptRuntime::NewStringUtf16(key.data(), key.size());
        void* slot = values ? ScriptRuntime::DictionaryFind(values, &keyText) : nullptr;
        std::u16string value = slot ? Utf16(TextFormOf(*static_cast<Object**>(slot)))
                                    : Utf16(kTemplateMissingPrefix) + key + Utf16(kTemplateMissingSuffix);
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
            at = 0;
        }
    }
    if (!key.empty() && substitutions < kTemplateMaxSubstitutions) substitute();
    return ScriptRuntime::NewStringUtf16(work.data(), work.size());
}

String* SceneUtils::StripQuotes(String* text)
{
    if (!text) ScriptRuntime::ThrowNullReference();
    std::u16string_view view = ScriptRuntime::StringView(text);
    if (view.size() > 1 && view.front() == u'"' && view.back() == u'"')
        return ScriptRuntime::NewStringUtf16(view.data() + 1, view.size() - 2);
    return text;
}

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

Array* SceneUtils::ParseInts(String* text, char16_t separator)
{
    std::vector<std::string> parts = SplitParts(text, separator);
    Array* result = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), intptr_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
    {
        long long v = 0;
        if (!ParseWholeNumber(parts[i], v)) FormatError();
        if (v < INT32_MIN || v > INT32_MAX) ScriptRuntime::ThrowSystemException("OverflowException", "Value was either too large or too small for an Int32.");
        ScriptRuntime::ArrayAt<int32_t>(result, intptr_t(i)) = int32_t(v);
    }
    return result;
}

Array* SceneUtils::ParseFloats(String* text, char16_t separator)
{
    std::vector<std::string> parts = SplitParts(text, separator);
    Array* result = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Single"), intptr_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const char* begin = parts[i].c_str();
        while (*begin == ' ') ++begin;
        char* end = nullptr;
        const float v = std::strtof(begin, &end);
        while (end && *end == ' ') ++end;
        if (*begin == '\0' || !end || *end != '\0') FormatError();
        ScriptRuntime::ArrayAt<float>(result, intptr_t(i)) = v;
    }
    return result;
}

void SceneUtils::Swap(int32_t& a, int32_t& b)
{
    a ^= b;
    b ^= a;
    a ^= b;
}

void DefineSceneUtils(ScriptRuntime::ModuleBuilder& m)
{
    using S = SceneUtils;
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
        .Method<&S::ParseInts>("ParseInts", {"text", "separator"})
        .Method<&S::ParseFloats>("ParseFloats", {"text", "separator"})
        .Method<&S::Swap>("Swap", {"a", "b"});
}
} // namespace Kavrim
