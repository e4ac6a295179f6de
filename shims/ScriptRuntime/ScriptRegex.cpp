// System.Text.RegularExpressions.Regex over PCRE2 (16-bit code units, UTF
// mode: the script's text as it is, matched by code point). PCRE2 matches
// with frames on the heap, not the stack, so a long input cannot overflow the
// stack; a heap and a step limit stop expressions that would backtrack
// without end. The compiled expression lives outside the script heap and is
// freed by the object's finaliser.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <string>
#include <vector>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "shims/ScriptRuntime/ScriptInternal.h"
#include "shims/ScriptRuntime/ScriptText.h"

namespace ScriptRuntime
{
namespace
{
// Backtracking memory of one match, in KiB.
constexpr uint32_t kMatchHeapLimit = 64 * 1024;

std::vector<PCRE2_UCHAR> CodeUnits(const String* s)
{
    const std::u16string_view v = StringView(s);
    return std::vector<PCRE2_UCHAR>(v.begin(), v.end());
}

std::string ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, std::size(buffer));
    std::string out;
    for (int i = 0; i < length; ++i)
        out += buffer[i] < 0x80 ? char(buffer[i]) : '?';
    return out;
}

// Made once, read by every compile and match: only a line feed ends a line,
// as in the script library, and a match is held to kMatchHeapLimit.
struct Contexts
{
    pcre2_compile_context* compile;
    pcre2_match_context* match;
};

const Contexts& SharedContexts()
{
    static const Contexts contexts = []
    {
        Contexts c{pcre2_compile_context_create(nullptr), pcre2_match_context_create(nullptr)};
        if (c.compile) pcre2_set_newline(c.compile, PCRE2_NEWLINE_LF);
        if (c.match) pcre2_set_heap_limit(c.match, kMatchHeapLimit);
        return c;
    }();
    return contexts;
}

const pcre2_code* Compiled(const RegexObject* r)
{
    if (r->compiled == nullptr)
        ThrowNullReference();
    return static_cast<const pcre2_code*>(r->compiled);
}
} // namespace

void RegexObject::Construct(String* text, int32_t regexOptions)
{
    if (text == nullptr)
        Throw(NewArgumentNullException("pattern"));
    // Text that is not valid UTF-16 never matches, instead of failing the match.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP;
    if (regexOptions & kRegexIgnoreCase) flags |= PCRE2_CASELESS;
    if (regexOptions & kRegexMultiline) flags |= PCRE2_MULTILINE;
    const std::vector<PCRE2_UCHAR> units = CodeUnits(text);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(units.data(), units.size(), flags, &error, &offset, SharedContexts().compile);
    if (code == nullptr)
    {
        const std::string message = "parsing \"" + StringToUtf8(text) + "\" - " + ErrorText(error) +
                                    " at offset " + std::to_string(offset);
        ThrowSystemException("ArgumentException", message.c_str());
    }
    compiled = code;
    pattern = text;
    options = regexOptions;
}

bool RegexObject::IsMatch(String* input)
{
    if (input == nullptr)
        Throw(NewArgumentNullException("input"));
    const pcre2_code* code = Compiled(this);
    const std::vector<PCRE2_UCHAR> units = CodeUnits(input);
    const std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
        pcre2_match_data_create(1, nullptr), &pcre2_match_data_free);
    if (!data)
        ThrowSystemException("OutOfMemoryException",
                             "Insufficient memory to continue the execution of the program.");
    const int result =
        pcre2_match(code, units.data(), units.size(), 0, 0, data.get(), SharedContexts().match);
    if (result >= 0) return true;
    if (result == PCRE2_ERROR_NOMATCH) return false;
    ThrowSystemException("InvalidOperationException", ErrorText(result).c_str());
}

bool RegexObject::IsMatch(String* input, String* text)
{
    RegexObject* r = NewRegex(nullptr, 0);
    r->Construct(text, 0);
    return r->IsMatch(input);
}

void RegexObject::Finalize()
{
    pcre2_code_free(static_cast<pcre2_code*>(compiled));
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
