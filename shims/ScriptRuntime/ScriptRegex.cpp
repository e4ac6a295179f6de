// System.Text.RegularExpressions.Regex over std::wregex (ECMAScript grammar,
// matched on UTF-32 text). The compiled expression lives outside the heap
// and is freed by the object's finaliser.
#include <regex>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace ScriptRuntime
{
namespace
{
std::wstring Wide(const String* s)
{
    const std::u16string_view v = StringView(s);
    std::wstring out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out += wchar_t(Internal::NextCodePoint(v, i));
    return out;
}

const std::wregex& Compiled(const RegexObject* r)
{
    if (r->compiled == nullptr)
        ThrowNullReference();
    return *static_cast<const std::wregex*>(r->compiled);
}
} // namespace

void RegexObject::Construct(String* text, int32_t regexOptions)
{
    if (text == nullptr)
        Throw(NewArgumentNullException("pattern"));
    auto flags = std::regex_constants::ECMAScript;
    if (regexOptions & kRegexIgnoreCase)
        flags |= std::regex_constants::icase;
    if (regexOptions & kRegexMultiline)
        flags |= std::regex_constants::multiline;
    try
    {
        compiled = new std::wregex(Wide(text), flags);
    }
    catch (const std::regex_error& e)
    {
        const std::string message = "parsing \"" + StringToUtf8(text) + "\" - " + e.what();
        ThrowSystemException("ArgumentException", message.c_str());
    }
    pattern = text;
    options = regexOptions;
}

bool RegexObject::IsMatch(String* input)
{
    if (input == nullptr)
        Throw(NewArgumentNullException("input"));
    const std::wstring text = Wide(input);
    try
    {
        return std::regex_search(text, Compiled(this));
    }
    catch (const std::regex_error& e)
    {
        ThrowSystemException("InvalidOperationException", e.what());
    }
}

bool RegexObject::IsMatch(String* input, String* text)
{
    RegexObject* r = NewRegex(nullptr, 0);
    r->Construct(text, 0);
    return r->IsMatch(input);
}

void RegexObject::Finalize()
{
    delete static_cast<std::wregex*>(compiled);
    compiled = nullptr;
}

RegexObject* NewRegex(const char* text, int32_t regexOptions)
{
    auto* r = static_cast<RegexObject*>(NewObject(FindCorlibClass("System.Text.RegularExpressions", "Regex")));
    if (text != nullptr)
        r->Construct(NewString(text), regexOptions);
    return r;
}

namespace Internal
{
namespace
{
enum RegexOptionsTag : int32_t
{
};
} // namespace

void DefineRegex(ModuleBuilder& m)
{
    using R = RegexObject;
    m.DefineEnum<RegexOptionsTag>("System.Text.RegularExpressions", "RegexOptions")
        .Value("None", 0)
        .Value("IgnoreCase", kRegexIgnoreCase)
        .Value("Multiline", kRegexMultiline);
    m.DefineClass<R>("System.Text.RegularExpressions", "Regex")
        .Field("pattern", &R::pattern, kFieldPrivate)
        .Field("roptions", &R::options, kFieldPrivate)
        .Field("_compiled", &R::compiled, kFieldPrivate)
        .Method<static_cast<void (R::*)(String*)>(&R::Construct)>(".ctor", {"pattern"})
        .Method<static_cast<void (R::*)(String*, int32_t)>(&R::Construct)>(".ctor", {"pattern", "options"})
        .ParamType(1, "System.Text.RegularExpressions.RegexOptions")
        .Method<static_cast<bool (R::*)(String*)>(&R::IsMatch)>("IsMatch", {"input"})
        .Method<static_cast<bool (*)(String*, String*)>(&R::IsMatch)>("IsMatch", {"input", "pattern"})
        .Method<&R::ToString>("ToString")
        .Method<&R::Finalize>("Finalize");
}
} // namespace Internal
} // namespace ScriptRuntime
