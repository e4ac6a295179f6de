/*
 * Connects script log handlers to the engine, turns calls on a page's script into text, and
 * reports exceptions that no script caught. Log handlers sit in two shared delegates, which the
 * add and remove methods update and CallLogCallback reads. ExternalCall writes its arguments
 * through AppendLiteral, which recurses through AppendListLiteral for arrays and lists and carries
 * the stack of open sequences with it. The finished text goes to the engine through the same call
 * that ExternalEval uses. RegisterUECatcher must run before uncaught exceptions can reach
 * HandleUnhandledException.
 */
#include "scripts/engine/EngineApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
// Null means that nobody is subscribed. Several handlers share one field as a combined delegate.
ScriptRuntime::DelegateObject* Application::s_LogCallbackHandler = nullptr;
ScriptRuntime::DelegateObject* Application::s_LogCallbackHandlerThreaded = nullptr;

namespace
{
ScriptRuntime::Class* LogCallbackClass()
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Application/LogCallback");
}

// Works on UTF-8 bytes: quotes, backslashes and control characters are escaped, while other
// multi-byte characters are copied through byte by byte.
void AppendStringLiteral(std::string& out, const std::string& text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Without the unsigned cast, bytes from 0x80 up could be negative and would pass the test
        // below for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
            // U+2028 and U+2029 end a line inside a script's string.
            else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            {
                // In UTF-8 the two are E2 80 A8 and E2 80 A9, so the third byte tells them apart.
                // The bounds test above keeps a cut-off sequence at the end of the text from being
                // read past.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two continuation bytes; the loop's own step passes the first.
                i += 2;
            }
            else
                out += char(c);
        }
    }
    out += '"';
}

// The caller picks enough digits for the value to read back exactly: 9 for a float, 17 for a
// double. A float 0.1 therefore comes out as 0.100000001, while 0.5 stays 0.5.
void AppendNumberLiteral(std::string& out, double value, int digits)
{
    // printf would write these as nan and inf, which the page's script language does not know as
    // numbers.
    if (std::isnan(value))
        out += "NaN";
    else if (std::isinf(value))
        out += value > 0 ? "Infinity" : "-Infinity";
    else
    {
        // The longest result, such as -1.7976931348623157e+308, takes 24 characters and the
        // terminator.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        out += buffer;
    }
}

// The arrays and lists being written, outermost first.
using OpenSequences = std::vector<ScriptRuntime::Object*>;

// Declared early because AppendListLiteral and AppendLiteral call each other.
void AppendLiteral(std::string& out, ScriptRuntime::Object* value, OpenSequences& open);

// A value of a primitive kind at `address`; false for any other kind.
bool AppendPrimitiveLiteral(std::string& out, ScriptRuntime::TypeKind kind, const void* address)
{
    switch (kind)
    {
    case ScriptRuntime::kTypeBoolean: out += *static_cast<const bool*>(address) ? "true" : "false"; return true;
    case ScriptRuntime::kTypeChar:
    {
        // A character is written as a string of length one. Going through a runtime string gives
        // the UTF-8 form that AppendStringLiteral expects.
        const char16_t c = *static_cast<const char16_t*>(address);
        ScriptRuntime::String* text = ScriptRuntime::NewStringUtf16(&c, 1);
        AppendStringLiteral(out, ScriptRuntime::StringToUtf8(text));
        return true;
    }
    // std::to_string promotes the 8-bit types to int, so they come out as numbers and not as
    // characters.
    case ScriptRuntime::kTypeI1: out += std::to_string(*static_cast<const int8_t*>(address)); return true;
    case ScriptRuntime::kTypeU1: out += std::to_string(*static_cast<const uint8_t*>(address)); return true;
    case ScriptRuntime::kTypeI2: out += std::to_string(*static_cast<const int16_t*>(address)); return true;
    case ScriptRuntime::kTypeU2: out += std::to_string(*static_cast<const uint16_t*>(address)); return true;
    case ScriptRuntime::kTypeI4: out += std::to_string(*static_cast<const int32_t*>(address)); return true;
    case ScriptRuntime::kTypeU4: out += std::to_string(*static_cast<const uint32_t*>(address)); return true;
    case ScriptRuntime::kTypeI8: out += std::to_string(*static_cast<const int64_t*>(address)); return true;
    case ScriptRuntime::kTypeU8: out += std::to_string(*static_cast<const uint64_t*>(address)); return true;
    case ScriptRuntime::kTypeR4: AppendNumberLiteral(out, *static_cast<const float*>(address), 9); return true;
    case ScriptRuntime::kTypeR8: AppendNumberLiteral(out, *static_cast<const double*>(address), 17); return true;
    // Nothing has been appended at this point, so the caller can still write the value another
    // way.
    default: return false;
    }
}

ScriptRuntime::TypeKind KindOfClass(ScriptRuntime::Class* klass)
{
    // An enumeration reads as its number.
    if (ScriptRuntime::IsClassEnum(klass))
        return ScriptRuntime::GetTypeKind(ScriptRuntime::GetEnumBaseType(klass));
    return ScriptRuntime::GetTypeKind(ScriptRuntime::GetClassType(klass));
}

// A sequence's elements as a list literal: `count` elements of `element`,
// each at `at(i)` (the value itself, or the slot holding a reference).
template<class At>
void AppendListLiteral(std::string& out, ScriptRuntime::Class* element, int32_t count, At at, OpenSequences& open)
{
    // Decides how each address is read: value types lie in the sequence itself, while for other
    // elements the slot holds a reference that has to be followed first.
    const bool values = element != nullptr && ScriptRuntime::IsClassValueType(element);
    out += '[';
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            out += ',';
        void* address = at(i);
        if (!values)
            AppendLiteral(out, *static_cast<ScriptRuntime::Object**>(address), open);
        else if (!AppendPrimitiveLiteral(out, KindOfClass(element), address))
            AppendLiteral(out, ScriptRuntime::Box(element, address), open);
    }
    out += ']';
}

bool IsGenericList(ScriptRuntime::Class* klass)
{
    if (!ScriptRuntime::IsClassGenericInstance(klass))
        return false;
    // Looked up once and kept. Comparing generic definitions matches a list of any element type,
    // but not a class derived from List`1, which is written as its text.
    static ScriptRuntime::Class* const list = ScriptRuntime::FindCorlibClass("System.Collections.Generic", "List`1");
    return ScriptRuntime::GetGenericDefinition(klass) == list;
}

// One argument as the page's script language writes it: null, true and
// false, numbers, strings with their escapes, arrays and lists as lists; any
// other object as the string of its text.
// A sequence inside itself, or nested deeper than any page would read, is
// written as its text: the call is logged instead of the stack running out.
constexpr size_t kDeepestSequence = 64;

void AppendLiteral(std::string& out, ScriptRuntime::Object* value, OpenSequences& open)
{
    if (value == nullptr)
    {
        out += "null";
        return;
    }
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(value);
    const ScriptRuntime::TypeKind kind = KindOfClass(klass);
    // Only one-dimensional, zero-based arrays have this kind; arrays of higher rank fall through
    // to the last branch and are written as text.
    const bool array = kind == ScriptRuntime::kTypeSZArray, list = !array && IsGenericList(klass);
    // Only sequences still being written are searched, so one list passed twice side by side is
    // written in full both times. ExternalCall's argument array counts as the first of the 64,
    // which leaves 63 nested levels written out and turns the next into text.
    if ((array || list) && (open.size() >= kDeepestSequence || std::find(open.begin(), open.end(), value) != open.end()))
        AppendStringLiteral(out, ObjectText(value, -1));
    else if (array)
    {
        auto* elements = static_cast<ScriptRuntime::Array*>(value);
        // The push and the pop must stay paired around the elements; a leftover entry would make a
        // later, separate use of the same array look like a cycle.
        open.push_back(value);
        AppendListLiteral(out, ScriptRuntime::GetElementClass(klass), ScriptRuntime::GetArrayLength(elements),
            [elements](int32_t i) { return ScriptRuntime::ArrayElementAddress(elements, i); }, open);
        open.pop_back();
    }
    else if (list)
    {
        auto* elements = static_cast<ScriptRuntime::ListObject*>(value);
        open.push_back(value);
        AppendListLiteral(out, ScriptRuntime::GetGenericArgument(klass, 0), ScriptRuntime::ListCount(elements),
            [elements](int32_t i) { return ScriptRuntime::ListElementAddress(elements, i); }, open);
        open.pop_back();
    }
    else if (!ScriptRuntime::IsClassValueType(klass) || !AppendPrimitiveLiteral(out, kind, ScriptRuntime::Unbox(value)))
        AppendStringLiteral(out, ObjectText(value, -1));
}

// Handlers must be LogCallback delegates.
ScriptRuntime::DelegateObject* Checked(ScriptRuntime::DelegateObject* handler)
{
    return static_cast<ScriptRuntime::DelegateObject*>(ScriptRuntime::CastClass(handler, LogCallbackClass()));
}
} // namespace

void Application::add_logMessageReceived(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandler = ScriptRuntime::CombineDelegates(s_LogCallbackHandler, Checked(handler));
    EngineCall::Application_SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(ScriptRuntime::DelegateObject* handler)
{
    // The engine's flag is left set here, so CallLogCallback can still be called with no handler
    // and has to test for null.
    s_LogCallbackHandler = ScriptRuntime::RemoveDelegate(s_LogCallbackHandler, Checked(handler));
}

void Application::add_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandlerThreaded = ScriptRuntime::CombineDelegates(s_LogCallbackHandlerThreaded, Checked(handler));
    EngineCall::Application_SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedThreaded(ScriptRuntime::DelegateObject* handler)
{
    s_LogCallbackHandlerThreaded = ScriptRuntime::RemoveDelegate(s_LogCallbackHandlerThreaded, Checked(handler));
}

void Application::CallLogCallback(ScriptRuntime::String* logString, ScriptRuntime::String* stackTrace, int32_t type, bool invokedOnMainThread)
{
    // A main-thread line goes to both sets of handlers, these first; a line from another thread
    // skips them and reaches only the threaded ones.
    if (s_LogCallbackHandler != nullptr && invokedOnMainThread)
        ScriptRuntime::CallDelegate<void>(s_LogCallbackHandler, logString, stackTrace, type);
    if (s_LogCallbackHandlerThreaded != nullptr)
        ScriptRuntime::CallDelegate<void>(s_LogCallbackHandlerThreaded, logString, stackTrace, type);
}

void Application::ExternalEval(ScriptRuntime::String* script)
{
    std::string text = ScriptRuntime::StringToUtf8(script);
    // Ends the statement only where needed: "a()" becomes "a();", "a();" stays as it is, and empty
    // text stays empty. The emptiness test must come first, since back() needs a character.
    if (!text.empty() && text.back() != ';')
        text += ';';
    EngineCall::Application_Internal_ExternalCall(ScriptRuntime::NewStringWithLength(text.data(), text.size()));
}

void Application::ExternalCall(ScriptRuntime::String* functionName, ScriptRuntime::Array* args)
{
    // The name is copied without escaping. With the name "show" and the arguments 1, "a" and null,
    // the text becomes show(1,"a",null); and with an empty array it is show();
    std::string text = ScriptRuntime::StringToUtf8(functionName) + "(";
    // Starting with the argument array itself means that an array which contains itself is caught
    // at its first repeat.
    OpenSequences open{args};
    for (int32_t i = 0, n = ScriptRuntime::GetArrayLength(args); i < n; ++i)
    {
        if (i > 0)
            text += ',';
        AppendLiteral(text, ScriptRuntime::ArrayGetRef(args, i), open);
    }
    text += ");";
    EngineCall::Application_Internal_ExternalCall(ScriptRuntime::NewStringWithLength(text.data(), text.size()));
}

ScriptRuntime::DelegateObject* UnhandledExceptionHandler::s_Catcher = nullptr;

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // A second registration would report every uncaught exception twice.
    if (s_Catcher != nullptr)
        return;
    ScriptRuntime::Class* self = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "UnhandledExceptionHandler");
    // The target is null because the handler is static. It is found by name and parameter count,
    // so the string and the 2 must change together with the method's definition in the script API.
    s_Catcher = ScriptRuntime::NewDelegate(ScriptRuntime::FindCorlibClass("System", "UnhandledExceptionEventHandler"), nullptr,
                                           ScriptRuntime::FindMethod(self, "HandleUnhandledException", 2));
    ScriptRuntime::AddUnhandledExceptionHandler(ScriptRuntime::GetDomain(), s_Catcher);
}

void UnhandledExceptionHandler::HandleUnhandledException(ScriptRuntime::Object* sender, ScriptRuntime::UnhandledExceptionEventArgsObject* args)
{
    (void)sender;
    ScriptRuntime::Object* thrown = args != nullptr ? args->exceptionObject : nullptr;
    // Scripts' runtimes can throw objects that are not exceptions, and null arguments leave
    // nothing to inspect. The engine is then told with three nulls and nothing is logged; the cast
    // below relies on this test.
    if (!ScriptRuntime::IsInstance(thrown, ScriptRuntime::FindCorlibClass("System", "Exception")))
    {
        EngineCall::UnhandledExceptionHandler_NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = static_cast<ScriptRuntime::ExceptionObject*>(thrown);
    // The whole chain is logged before the engine takes over; the engine itself receives only the
    // outermost exception's type, message and stack trace.
    PrintException(exception);
    const std::string type = ScriptRuntime::GetClassFullName(ScriptRuntime::GetObjectClass(exception));
    EngineCall::UnhandledExceptionHandler_NativeUnhandledExceptionHandler(ScriptRuntime::NewString(type.c_str()), exception->message,
                                                                         exception->stackTrace);
}

void UnhandledExceptionHandler::PrintException(ScriptRuntime::ExceptionObject* exception)
{
    // Logs from the outside in: an exception A wrapping B gives A, then B. A null exception logs
    // nothing.
    for (ScriptRuntime::ExceptionObject* e = exception; e != nullptr; e = e->innerException)
        DebugApi::LogException(e);
}
} // namespace VororEngine
