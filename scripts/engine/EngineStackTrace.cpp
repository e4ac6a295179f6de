/*
 * Turns script call stacks and exceptions into text, and tidies such text for the log.
 * FormatFrames writes a stack trace object out frame by frame; it serves both the explicit trace
 * and the current stack, which is also appended to every exception text. PostprocessStacktrace
 * works on finished text instead, filtering and rewriting it line by line. Both shorten file paths
 * by the shared projectFolder, which SetProjectFolder stores with forward slashes, so paths must
 * be converted before they are compared with it.
 */
#include "scripts/engine/EngineStackTrace.h"

#include <string>
#include <vector>

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::String;

// Frame lines.
constexpr std::string_view kNamespaceSeparator = ".";
// Used twice in a frame line: between type and method, and between file and line number.
constexpr std::string_view kMemberSeparator = ":";
constexpr std::string_view kParametersOpen = "(";
constexpr std::string_view kParameterSeparator = ", ";
constexpr std::string_view kClose = ")";
constexpr std::string_view kFileReferenceOpen = " (at ";
constexpr std::string_view kLineEnd = "\n";
// File paths are shown with forward slashes.
constexpr std::string_view kPathSeparator = "\\";
constexpr std::string_view kPathSeparatorReplacement = "/";

// The log's own frames get no file reference: they would all point at the logging code.
struct ExcludedType
{
    std::string_view name;
    std::string_view nameSpace;
};
// Matched by exact name and namespace. Such a frame still gets its line; just the " (at
// file:line)" part is left out.
constexpr ExcludedType kExcludedTypes[] = {
    {"Debug", "VororEngine"},
    {"Logger", "VororEngine"},
    {"DebugLogHandler", "VororEngine"},
    {"Assert", "VororEngine.Assertions"},
};
// Here a single method is excluded, so the other methods of the same type keep their file
// reference.
constexpr std::string_view kExcludedMethod = "CallLogCallback";
constexpr std::string_view kExcludedMethodType = "Application";
constexpr std::string_view kExcludedMethodNamespace = "VororEngine";

// Exception texts.
constexpr std::string_view kMessageSeparator = ": ";
constexpr std::string_view kRethrowPrefix = "Rethrow as ";
constexpr const char* kNullExceptionMessage = "ExtractStringFromExceptionInternal called with null exception";
constexpr const char* kNotAnExceptionMessage = "ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception";

// Clean-up.
constexpr std::string_view kSkipPrefix = "VororEngine.Debug:";
// Looked at only when stripping, where it ends the output: this line and all after it are left
// out.
constexpr std::string_view kStopPrefix = "VororEngine.SetupCoroutine:";
constexpr std::string_view kMethodEnd = "(";
constexpr std::string_view kDropMarkers[] = {"(wrapper managed-to-native)", "(wrapper delegate-invoke)", "(wrapper runtime-invoke)"};
constexpr std::string_view kBracketOpen = "[";
constexpr std::string_view kBracketClose = "]";
constexpr std::string_view kCallPrefix = "at ";
constexpr std::string_view kOffsetMarker = "[0x";
// The two leading spaces matter. "Run () [0x00000] in <filename unknown>:0" has a space on each
// side of the offset, and both remain once the offset is cut out.
constexpr std::string_view kNoFile = "  in <filename unknown>:0"; // as the offset removal leaves it
constexpr std::string_view kInMarker = "  in ";
// The offset removal adds a literal 1 for the closing bracket, so that marker must stay one
// character long.
static_assert(kCallPrefix.size() == 3 && kInMarker.size() == 5 && kBracketClose.size() == 1, "the clean-up counts on these lengths");

// The final dot is part of the match: "System.String" counts as a class-library name,
// "Systems.Player" does not.
constexpr std::string_view kSystemPrefixes[] = {"System.", "Mono.", "Microsoft.", "ScriptRuntime.", "Interop.", "Internal."};

std::string Utf8(const String* s) { return ScriptRuntime::StringToUtf8(s); }

// A text shorter than the prefix gives false, and an empty prefix matches everything.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Every occurrence, left to right; an empty pattern changes nothing.
void ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern would be found at every position without moving on, so the loop would not
    // end. PostprocessStacktrace relies on this when the project folder is empty.
    if (pattern.empty())
        return;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from))
    {
        out.append(text, from, at - from);
        out.append(replacement);
        // The search goes on behind the match in the original text, so replaced text is not
        // searched again.
        from = at + pattern.size();
    }
    // Still zero means no match was found, and the text stays untouched.
    if (from == 0)
        return;
    out.append(text, from, std::string::npos);
    text.swap(out);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns a view into the caller's characters, valid only as long as they are. Text made up of
// white space comes back empty.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A type's short name as the class library prints it: "Int32", "Node[]", "Single&".
std::string ShortTypeName(const ScriptRuntime::Type* type)
{
    const ScriptRuntime::Class* k = ScriptRuntime::ClassFromType(type);
    std::string name;
    int arrays = 0;
    // Peels off one array level a turn, so an array of Int32 arrays counts two and prints as
    // "Int32[][]".
    while (k != nullptr && ScriptRuntime::GetElementClass(k) != nullptr)
    {
        ++arrays;
        k = ScriptRuntime::GetElementClass(k);
    }
    name = k != nullptr ? ScriptRuntime::GetClassName(k) : "";
    for (int i = 0; i < arrays; ++i)
        name += "[]";
    // The by-reference mark belongs to the whole type and so follows the brackets: "Single[]&".
    if (ScriptRuntime::IsTypeByRef(type))
        name += '&';
    return name;
}

bool IsExcludedFrame(const ScriptRuntime::Method* method)
{
    const ScriptRuntime::Class* k = ScriptRuntime::GetMethodClass(method);
    const std::string_view name = ScriptRuntime::GetClassName(k), nameSpace = ScriptRuntime::GetClassNamespace(k);
    for (const ExcludedType& e : kExcludedTypes)
        if (name == e.name && nameSpace == e.nameSpace)
            return true;
    return ScriptRuntime::GetMethodName(method) == kExcludedMethod && name == kExcludedMethodType && nameSpace == kExcludedMethodNamespace;
}

std::string FormatFrames(ScriptRuntime::StackTraceObject* trace)
{
    std::string out;
    out.reserve(255);
    const std::string folder = Utf8(StackTraceUtility::projectFolder);
    // A null trace gives an empty text. The loop builds lines such as "Game.Player:Hit(Int32,
    // Single&) (at Assets/Player.cs:12)".
    for (int32_t i = 0; trace != nullptr && i < trace->get_FrameCount(); ++i)
    {
        ScriptRuntime::StackFrameObject* frame = trace->GetFrame(i);
        const ScriptRuntime::Method* method = frame ? ScriptRuntime::MethodFromMethodInfo(frame->GetMethod()) : nullptr;
        const ScriptRuntime::Class* type = method ? ScriptRuntime::GetMethodClass(method) : nullptr;
        // A frame without a method or declaring type has nothing to print and leaves no line, not
        // even a blank one.
        if (type == nullptr)
            continue;
        const std::string_view nameSpace = ScriptRuntime::GetClassNamespace(type);
        if (!nameSpace.empty())
            out.append(nameSpace).append(kNamespaceSeparator);
        out.append(ScriptRuntime::GetClassName(type)).append(kMemberSeparator).append(ScriptRuntime::GetMethodName(method)).append(kParametersOpen);
        for (int p = 0; p < ScriptRuntime::GetMethodParamCount(method); ++p)
        {
            if (p > 0)
                out.append(kParameterSeparator);
            out.append(ShortTypeName(ScriptRuntime::GetMethodParamType(method, p)));
        }
        out.append(kClose);
        const std::string file = Utf8(frame->GetFileName());
        if (frame->GetFileName() != nullptr && !file.empty() && !IsExcludedFrame(method))
        {
            std::string shown = file;
            std::string replaced = file;
            ReplaceAll(replaced, kPathSeparator, kPathSeparatorReplacement);
            // The comparison uses the converted path but the cut is made in the original. This
            // works because one character replaces one character, so both have the same offsets:
            // with folder "C:/Game/", "C:\Game\Assets\A.cs" becomes "Assets\A.cs". An empty folder
            // matches and cuts nothing.
            if (StartsWith(replaced, folder))
                shown = file.substr(std::min(folder.size(), file.size()));
            out.append(kFileReferenceOpen).append(shown).append(kMemberSeparator).append(std::to_string(frame->GetFileLineNumber())).append(kClose);
        }
        out.append(kLineEnd);
    }
    return out;
}

// The current stack less the frame of the utility's own entry.
std::string CurrentStackText() { return FormatFrames(ScriptRuntime::NewStackTrace(1, true)); }

bool IsSystemFrameText(std::string_view name)
{
    for (std::string_view prefix : kSystemPrefixes)
        if (StartsWith(name, prefix))
            return true;
    return false;
}
} // namespace

// Shared by all calls and read afresh on each one, so a new folder applies from the next trace on.
String* StackTraceUtility::projectFolder = nullptr;

void StackTraceUtility::SetProjectFolder(String* folder)
{
    if (folder == nullptr)
        ScriptRuntime::ThrowNullReference();
    std::string text = Utf8(folder);
    // Stored in the form the paths have when compared. The folder is cut off exactly as given:
    // "C:/Game" without its last slash would leave "/Assets/A.cs".
    ReplaceAll(text, kPathSeparator, kPathSeparatorReplacement);
    projectFolder = ScriptRuntime::NewString(text);
}

String* StackTraceUtility::ExtractStackTrace() { return ScriptRuntime::NewString(CurrentStackText()); }

String* StackTraceUtility::ExtractFormattedStackTrace(ScriptRuntime::StackTraceObject* trace)
{
    return ScriptRuntime::NewString(FormatFrames(trace));
}

void StackTraceUtility::ExtractStringFromExceptionInternal(ScriptRuntime::Object* exception, String*& message, String*& stackTrace)
{
    if (exception == nullptr)
        ScriptRuntime::ThrowSystemException("ArgumentException", kNullExceptionMessage);
    if (!ScriptRuntime::IsInstance(exception, ScriptRuntime::FindCorlibClass("System", "Exception")))
        ScriptRuntime::ThrowSystemException("ArgumentException", kNotAnExceptionMessage);
    std::string line, trace;
    // Walks from the outermost exception inwards, putting each stack in front of what is there.
    // For B wrapping A, the first turn gives "Rethrow as B: text" and B's stack; the second puts
    // A's stack before them and leaves "A: text" in line, which becomes the message.
    for (auto* e = static_cast<ScriptRuntime::ExceptionObject*>(exception); e != nullptr; e = e->innerException)
    {
        const std::string own = Utf8(e->stackTrace);
        trace = trace.empty() ? own : own + std::string(kLineEnd) + trace;
        line = ScriptRuntime::GetClassName(ScriptRuntime::GetObjectClass(e));
        const std::string text = Utf8(e->message);
        // A missing or blank message leaves the type name alone, without the colon.
        if (e->message != nullptr && !Trimmed(text).empty())
            line.append(kMessageSeparator).append(text);
        // Added only if a deeper exception follows, so the innermost one gets no rethrow line.
        if (e->innerException != nullptr)
            trace = std::string(kRethrowPrefix) + line + std::string(kLineEnd) + trace;
    }
    std::string out;
    out.reserve(trace.size() * 2 + 512);
    // The stack of this very call follows the exception's own, showing where the exception was
    // reported.
    out.append(trace).append(kLineEnd).append(CurrentStackText());
    message = ScriptRuntime::NewString(line);
    stackTrace = ScriptRuntime::NewString(out);
}

bool StackTraceUtility::IsSystemFrame(ScriptRuntime::Object* name)
{
    // The cast comes first, since the text conversion below takes the object to be a string.
    auto* text = static_cast<String*>(ScriptRuntime::CastClass(name, ScriptRuntime::FindCorlibClass("System", "String")));
    return IsSystemFrameText(Utf8(text));
}

String* StackTraceUtility::PostprocessStacktrace(String* text, bool strip)
{
    if (text == nullptr)
        return ScriptRuntime::InternString("");
    // The views in lines point into this string, so it must stay alive and unchanged until the
    // loop below is done.
    const std::string whole = Utf8(text);
    std::vector<std::string_view> lines;
    for (size_t from = 0;;)
    {
        const size_t end = whole.find('\n', from);
        // Trimming also removes the carriage return of "\r\n" line ends and the indent of the
        // frames.
        lines.push_back(Trimmed(std::string_view(whole).substr(from, end == std::string::npos ? std::string::npos : end - from)));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    const std::string folder = Utf8(projectFolder);
    std::string out;
    out.reserve(whole.size());
    std::string line;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string_view view = lines[i];
        // Blank lines and the log's own entry frames go whether or not strip is set.
        if (view.empty() || StartsWith(view, kSkipPrefix))
            continue;
        if (strip)
        {
            if (StartsWith(view, kStopPrefix))
                break;
            // In a run of class-library frames, each one followed by another is dropped. The last
            // is kept but cut before its "(", which also removes its parameters and file:
            // "System.Array.Sort (Int32[] a)" becomes "System.Array.Sort ". The final element of
            // lines has no successor and skips this step.
            if (i + 1 < lines.size() && IsSystemFrameText(view))
            {
                if (IsSystemFrameText(lines[i + 1]))
                    continue;
                const size_t end = view.find(kMethodEnd);
                if (end != std::string_view::npos)
                    view = view.substr(0, end);
            }
        }
        bool dropped = false;
        for (std::string_view marker : kDropMarkers)
            dropped = dropped || Contains(view, marker);
        // A line wholly in square brackets is dropped only when stripping, a wrapper frame in both
        // modes.
        if (dropped || (strip && StartsWith(view, kBracketOpen) && EndsWith(view, kBracketClose)))
            continue;

        line.assign(view);
        if (StartsWith(line, kCallPrefix))
            line.erase(0, kCallPrefix.size());
        // The steps from here build on each other. With folder "C:/Game/", "Run () [0x00010] in
        // C:\Game\A.cs:12" loses its offset, gets forward slashes, loses the folder and ends as
        // "Run () (at A.cs:12)".
        const size_t offset = line.find(kOffsetMarker);
        if (offset != std::string::npos)
        {
            const size_t close = line.find(kBracketClose, offset);
            if (close != std::string::npos)
                line.erase(offset, close - offset + 1);
        }
        // Must come before the search for "  in " below, which would otherwise turn the unknown
        // file into a reference.
        ReplaceAll(line, kNoFile, "");
        ReplaceAll(line, kPathSeparator, kPathSeparatorReplacement);
        // The folder is stored with forward slashes, so it can match only after the conversion
        // above.
        ReplaceAll(line, folder, "");
        ReplaceAll(line, "\\", "/");
        // The last occurrence is taken, as the file stands at the end of the line.
        const size_t in = line.rfind(kInMarker);
        if (in != std::string::npos)
        {
            line.replace(in, kInMarker.size(), kFileReferenceOpen);
            line.append(kClose);
        }
        out.append(line).append(kLineEnd);
    }
    return ScriptRuntime::NewString(out);
}

void DefineStackTraceUtility(ScriptRuntime::ModuleBuilder& m)
{
    using S = StackTraceUtility;
    // The names given here are the ones scripts see and may differ from the C++ ones: text and
    // strip appear as oldString and stripEngineInternalInformation.
    m.DefineClass<ScriptRuntime::Object>("VororEngine", "StackTraceUtility")
        .Flags(ScriptRuntime::kTypeSealed)
        .StaticField("projectFolder", &S::projectFolder, ScriptRuntime::kFieldPrivate)
        .Method<&S::SetProjectFolder>("SetProjectFolder", {"folder"})
        .Method<&S::ExtractStackTrace>("ExtractStackTrace")
        .Method<&S::ExtractFormattedStackTrace>("ExtractFormattedStackTrace", {"stackTrace"})
        .Method<&S::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal", {"exception", "message", "stackTrace"})
        .Method<&S::PostprocessStacktrace>("PostprocessStacktrace", {"oldString", "stripEngineInternalInformation"})
        .Method<&S::IsSystemFrame>("IsSystemFrame", {"name"});
}
} // namespace VororEngine
