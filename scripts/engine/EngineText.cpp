/*
 * Formats text for scripts and carries log messages to the engine. FormatComposite parses the
 * "{index:Fn}" patterns and asks a callback for each item, so object arrays and plain float arrays
 * share one parser; the ToString methods of the value types mostly go through FormatFloats. For
 * logging, a Logger turns a message into a string and passes it to its handler through the
 * ILogHandler slots, and DebugLogHandler formats it and makes the engine call.
 * DebugClassConstructor creates that pair, and get_logger runs the Debug class constructor before
 * it reads the shared s_Logger.
 */
#include "scripts/engine/EngineText.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineColor.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineScriptRefs.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::String;

// Text of one item: decimals < 0 when the item names no "Fn" format.
using ItemText = std::function<std::string(int index, int decimals)>;

[[noreturn]] void ThrowFormatError()
{
    // The runtime's class library has no FormatException; an ArgumentException carries the text.
    ScriptRuntime::ThrowSystemException("ArgumentException", "Input string was not in a correct format.");
}

// Walks the format once and supports only "{index}" and "{index:Fn}". With the values 1.5 and 2,
// "{0:F2}/{1}" gives "1.50/2". Alignment such as "{0,5}" and other format letters raise the format
// error.
std::string FormatComposite(std::u16string_view format, int count, const ItemText& item)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i)
    {
        const char16_t c = format[i];
        if (c == u'}')
        {
            // A doubled brace stands for one literal brace; a single closing brace with no item
            // open is an error.
            if (i + 1 < format.size() && format[i + 1] == u'}')
            {
                out += '}';
                ++i;
                continue;
            }
            ThrowFormatError();
        }
        if (c != u'{')
        {
            // Format strings of the API are ASCII; other characters pass through as UTF-8.
            out += ScriptRuntime::StringToUtf8(ScriptRuntime::NewStringUtf16(&c, 1));
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'{')
        {
            out += '{';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int index = 0;
        bool digits = false;
        // The bound keeps index from overflowing: reading stops at six significant digits, and a
        // further digit then fails the test for the closing brace.
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && index < 100000)
        {
            index = index * 10 + int(format[j] - u'0');
            digits = true;
            ++j;
        }
        int decimals = -1;
        if (j < format.size() && format[j] == u':')
        {
            ++j;
            if (j >= format.size() || (format[j] != u'F' && format[j] != u'f'))
                ThrowFormatError();
            ++j;
            // "F" without digits means no decimals, unlike an item without a format, which stays
            // at -1.
            decimals = 0;
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9' && decimals < 100)
                decimals = decimals * 10 + int(format[j++] - u'0');
        }
        // Rejects an item without an index, one not closed by a brace, and an index beyond the
        // arguments; the callback therefore sees only indexes from 0 to count - 1.
        if (!digits || j >= format.size() || format[j] != u'}' || index >= count)
            ThrowFormatError();
        out += item(index, decimals);
        // Leaves i on the closing brace, which the loop's own step then passes.
        i = j;
    }
    return out;
}

std::string FloatText(double value, int decimals)
{
    char buffer[64];
    // Without a format, up to nine significant digits are written, enough to tell any two floats
    // apart: 0.1f shows as "0.100000001". With one, more than 30 decimals are cut to 30.
    if (decimals >= 0)
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals > 30 ? 30 : decimals, value);
    else
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// Compares namespace and name, not the class object itself.
bool IsCorlibClass(ScriptRuntime::Class* klass, const char* name)
{
    return std::strcmp(ScriptRuntime::GetClassNamespace(klass), "System") == 0 && std::strcmp(ScriptRuntime::GetClassName(klass), name) == 0;
}
} // namespace

// An object's text for formatting: numbers by the item's format, strings as
// they are, other objects through their own ToString when they have one.
std::string ObjectText(ScriptRuntime::Object* value, int decimals)
{
    // Null adds nothing to a formatted text. Logger::GetString handles null before it calls this,
    // since the log shows a word for it.
    if (value == nullptr)
        return "";
    ScriptRuntime::Class* klass = ScriptRuntime::GetObjectClass(value);
    if (IsCorlibClass(klass, "Single"))
        return FloatText(*static_cast<float*>(ScriptRuntime::Unbox(value)), decimals);
    if (IsCorlibClass(klass, "Double"))
        return FloatText(*static_cast<double*>(ScriptRuntime::Unbox(value)), decimals);
    // An integer follows an "Fn" format too: 5 with F2 gives "5.00", and without a format "5".
    if (IsCorlibClass(klass, "Int32"))
        return decimals >= 0 ? FloatText(*static_cast<int32_t*>(ScriptRuntime::Unbox(value)), decimals)
                             : std::to_string(*static_cast<int32_t*>(ScriptRuntime::Unbox(value)));
    if (IsCorlibClass(klass, "Boolean"))
        return *static_cast<bool*>(ScriptRuntime::Unbox(value)) ? "True" : "False";
    if (IsCorlibClass(klass, "String"))
        return ScriptRuntime::StringToUtf8(static_cast<String*>(value));
    if (const ScriptRuntime::Method* toString = ScriptRuntime::FindMethod(klass, "ToString", 0))
    {
        // A method of a value type works on the bare value, so the boxed object is unwrapped
        // first; a reference type is passed as it is.
        void* self = ScriptRuntime::IsClassValueType(klass) ? ScriptRuntime::Unbox(value) : value;
        ScriptRuntime::ExceptionObject* exception = nullptr;
        ScriptRuntime::Object* text = ScriptRuntime::Invoke(toString, self, nullptr, &exception);
        // An exception from the script's ToString is raised again here, so the caller gets no
        // partial text.
        if (exception != nullptr)
            ScriptRuntime::Throw(exception);
        if (text != nullptr && IsCorlibClass(ScriptRuntime::GetObjectClass(text), "String"))
            return ScriptRuntime::StringToUtf8(static_cast<String*>(text));
    }
    // Reached when there is no ToString or when it returned something other than a string.
    return ScriptRuntime::GetClassFullName(klass);
}

namespace
{
ScriptRuntime::Class* EngineClassNamed(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}
} // namespace

String* VororString::Format(String* format, ScriptRuntime::Array* args)
{
    // Checked before the arguments are looked at, so a null format is the first error reported.
    if (format == nullptr)
        ScriptRuntime::Throw(ScriptRuntime::NewArgumentNullException("format"));
    const int count = ScriptRuntime::GetArrayLength(args);
    const std::string text = FormatComposite(ScriptRuntime::StringView(format), count, [&](int index, int decimals) {
        return ObjectText(ScriptRuntime::ArrayGetRef(args, index), decimals);
    });
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

String* FormatFloats(const char* format, const float* values, int count)
{
    // Widens character by character, which is right only for ASCII formats such as the ones below.
    const std::u16string wide(format, format + std::strlen(format));
    const std::string text = FormatComposite(wide, count, [&](int index, int decimals) { return FloatText(values[index], decimals); });
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

// ---- the value types' ToString ----

String* Vector2::ToString() const { return FormatFloats("({0:F1}, {1:F1})", &x, 2); }
String* Vector3::ToString() const { return FormatFloats("({0:F1}, {1:F1}, {2:F1})", &x, 3); }
String* Vector4::ToString() const { return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &x, 4); }
String* Quaternion::ToString() const { return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &x, 4); }
String* Color::ToString() const { return FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", &r, 4); }
String* Color32::ToString() const
{
    char text[40];
    // With byte channels the longest text, "RGBA(255, 255, 255, 255)", has 24 characters, so it
    // fits and n is its full length.
    const int n = std::snprintf(text, sizeof text, "RGBA(%u, %u, %u, %u)", unsigned(r), unsigned(g), unsigned(b), unsigned(a));
    return ScriptRuntime::NewStringWithLength(text, size_t(n));
}
String* Rect::ToString() const { return FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", &x, 4); }

String* Matrix4x4::ToString() const
{
    float rows[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = get_Item(r, c);
    return FormatFloats("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                        "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                        rows, 16);
}

String* Bounds::ToString() const
{
    // Two vectors are copied into one array because FormatFloats indexes a single run of floats.
    // The second is the extents, half the size on each axis.
    const float v[6] = {center.x, center.y, center.z, extents.x, extents.y, extents.z};
    return FormatFloats("Center: ({0:F1}, {1:F1}, {2:F1}), Extents: ({3:F1}, {4:F1}, {5:F1})", v, 6);
}

String* Ray::ToString() const
{
    const float v[6] = {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z};
    return FormatFloats("Origin: ({0:F1}, {1:F1}, {2:F1}), Dir: ({3:F1}, {4:F1}, {5:F1})", v, 6);
}

// ---- logging ----

Logger* DebugApi::s_Logger = nullptr;

Logger* DebugApi::get_logger()
{
    static ScriptClassRef debug("VororEngine.dll", "VororEngine", "Debug");
    // Runs before s_Logger is read, because the field is null until DebugClassConstructor has set
    // it. If it is still null afterwards, a NullReferenceException is raised.
    ScriptRuntime::RunClassConstructor(debug.Get());
    if (s_Logger == nullptr)
        ScriptRuntime::ThrowNullReference();
    return s_Logger;
}

namespace
{
// Must stay above the two method references, which are built from it; statics in one file are
// initialised from top to bottom. The numbers 4 and 2 are the parameter counts and must agree with
// the CallSlot calls below.
ScriptClassRef s_ILogHandler("VororEngine.dll", "VororEngine", "ILogHandler");
ScriptMethodRef s_HandlerLogFormat(s_ILogHandler, "LogFormat", 4);
ScriptMethodRef s_HandlerLogException(s_ILogHandler, "LogException", 2);
constexpr const char* kNullText = "Null";
constexpr const char* kSingleArgumentFormat = "{0}";
} // namespace

void LogHandlerCalls::LogFormat(ScriptRuntime::Object* handler, int32_t logType, ScriptRuntime::Object* context, String* format, ScriptRuntime::Array* args)
{
    // Called through the interface slot, so a handler other than DebugLogHandler can take the
    // messages.
    CallSlot<void>(s_HandlerLogFormat, handler, logType, context, format, args);
}

void LogHandlerCalls::LogException(ScriptRuntime::Object* handler, ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context)
{
    CallSlot<void>(s_HandlerLogException, handler, exception, context);
}

void Logger::Construct(ScriptRuntime::Object* handler)
{
    // A new logger starts enabled, with its filter at LogType_Log.
    logHandler = handler;
    logEnabled = true;
    filterLogType = LogType_Log;
}

String* Logger::GetString(ScriptRuntime::Object* message)
{
    if (message == nullptr)
        return ScriptRuntime::InternString(kNullText);
    // The -1 means no number format, so floats get their nine-digit form.
    const std::string text = ObjectText(message, -1);
    return ScriptRuntime::NewStringWithLength(text.data(), text.size());
}

void Logger::LogAllowed(int32_t logType, ScriptRuntime::Object* message, ScriptRuntime::Object* context)
{
    // Makes no filter test itself; the caller must have asked whether the type is allowed. The
    // message travels as an argument of "{0}", not as the format, so braces in it are not parsed:
    // "a{b" used as a format would raise an error.
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, GetString(message));
    LogHandlerCalls::LogFormat(logHandler, logType, context, ScriptRuntime::InternString(kSingleArgumentFormat), args);
}

void DebugApi::LogDetail(ScriptRuntime::Object* message)
{
    Logger* logger = get_logger();
    // Goes straight to the engine call, so the logger's handler does not see these messages. The
    // text is built only once the filter has let the type through.
    if (logger->IsLogTypeAllowed(LogType_Log)) EngineCall::DebugLogHandler_Internal_LogDetail(Logger::GetString(message));
}

void Logger::LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context)
{
    // Only the on/off switch counts here; the type filter is not consulted.
    if (logEnabled)
        LogHandlerCalls::LogException(logHandler, exception, context);
}

void DebugLogHandler::LogFormat(int32_t logType, ScriptRuntime::Object* context, String* format, ScriptRuntime::Array* args)
{
    // The formatting is finished before the engine call is made, so a bad format raises its error
    // and nothing is logged.
    EngineCall::DebugLogHandler_Internal_Log(logType, VororString::Format(format, args), context);
}

void DebugLogHandler::LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context)
{
    EngineCall::DebugLogHandler_Internal_LogException(exception, context);
}

void DebugClassConstructor()
{
    auto* handler = static_cast<DebugLogHandler*>(ScriptRuntime::NewObject(EngineClassNamed("DebugLogHandler")));
    auto* logger = static_cast<Logger*>(ScriptRuntime::NewObject(EngineClassNamed("Logger")));
    logger->Construct(handler);
    // Set last, so that the shared logger already has its handler when others can reach it.
    DebugApi::s_Logger = logger;
}
} // namespace VororEngine
