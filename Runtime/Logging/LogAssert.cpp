/*
 * Turns log calls into console text. DebugLogMessage and its wrappers build an entry,
 * DispatchLogEntry attaches a script stack trace, PrintLogEntryToConsole raises the log callback
 * and formats the text, and ConsolePrintV offers it to the hook and then writes it to stdout. The
 * mode bits decide both the log type and the console level on the way. The hook, the trace
 * provider and the settings are process-wide atomics, while the guard against nested logging is
 * kept per thread.
 */
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Core/String.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Threads/Thread.h"

namespace
{
std::atomic<ConsolePrintHook> gConsolePrintHook{nullptr};
std::atomic<ScriptStackTraceProvider> gStackTraceProvider{nullptr};
// Indexed by LogType; plain log lines, the fourth entry, are the ones that start without a trace.
std::atomic<int> gStackTraceLogType[kLogTypeCount] = {
    {kStackTraceScriptOnly}, {kStackTraceScriptOnly}, {kStackTraceScriptOnly}, {kStackTraceNone}, {kStackTraceScriptOnly}, {kStackTraceScriptOnly}};

#ifdef NDEBUG
std::atomic<bool> gConsoleDetailShown{false};
#else
std::atomic<bool> gConsoleDetailShown{true};
#endif

// Set while this thread prints an entry: a log call made by a handler is dropped.
thread_local bool tPrintingLogEntry = false;

void PrintAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(level, format, args);
    va_end(args);
}

// Identity of a message for LogMessageOnce: the same text counts as new under another mode or
// instance. The integers are compared first, so the strings matter only on a tie.
struct LogOnceKey
{
    core::string message;
    int mode;
    int instanceID;

    bool operator<(const LogOnceKey& o) const
    {
        if (instanceID != o.instanceID)
            return instanceID < o.instanceID;
        if (mode != o.mode)
            return mode < o.mode;
        return message < o.message;
    }
};

// Puts the set's nodes under the utility memory label. It holds no state, so instances compare
// equal and one may free what another allocated.
template<class T>
struct UtilityAllocator
{
    typedef T value_type;
    UtilityAllocator() = default;
    template<class U>
    UtilityAllocator(const UtilityAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateMemory(n * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), kMemUtility, 0, __FILE__, __LINE__)); }
    void deallocate(T* p, size_t) { FreeMemory(p, kMemUtility); }
    template<class U>
    bool operator==(const UtilityAllocator<U>&) const { return true; }
};

typedef std::set<LogOnceKey, std::less<LogOnceKey>, UtilityAllocator<LogOnceKey> > LogOnceSet;
StaticGlobal<LogOnceSet> gLogMessages("LogMessages", "", true, 0, kMemUtility, 16);

// The start-up option is read once the engine starts its initialisers.
void ApplyStackTraceStartUpOption(void*)
{
    // Without a value the defaults in gStackTraceLogType stay in force.
    core::string value = GetFirstCommandLineOptionValue(core::string("stackTraceLogType"));
    if (!value.empty())
        ApplyStackTraceLogTypeOption(value.c_str());
}
StaticInitializerRegistration gStackTraceOptionRegistration(&ApplyStackTraceStartUpOption, nullptr, 0);
}

// The first matching mask wins, so the order settles modes with several bits: 0x20001 has the
// exception and the error bit and becomes kLogTypeException. Fatal and scripting errors fall in
// the error mask, and a mode that matches nothing is a plain log.
LogType LogTypeFromMode(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Has its own masks and order, so level and log type can differ: 0x204 is a kLogTypeWarning above
// but level 3 here, because the log bit is tested first. Errors match no mask and get 0.
int ConsolePrintLevelFromMode(int mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}

void ConsolePrintV(int level, const char* format, va_list args)
{
    ConsolePrintHook hook = gConsolePrintHook.load(std::memory_order_acquire);
    if (hook)
    {
        // A va_list can be walked only once, so the hook gets a copy and args stays usable for
        // vfprintf below.
        va_list copy;
        va_copy(copy, args);
        bool printToo = hook(level, format, copy);
        va_end(copy);
        if (!printToo)
            return;
    }
    if (level == kConsoleLevelDetail && !ConsoleDetailShown())
        return;
    vfprintf(stdout, format, args);
    fflush(stdout);
}

#define VR_CONSOLE_PRINT_AT(name, level) \
    void name(const char* format, ...) \
    { \
        va_list args; \
        va_start(args, format); \
        ConsolePrintV(level, format, args); \
        va_end(args); \
    }
// ConsolePrintLevelFromMode does not return 5, so a hook can tell these lines from log entries.
VR_CONSOLE_PRINT_AT(ConsolePrintf, 5)
VR_CONSOLE_PRINT_AT(ConsolePrintfLevel0, 0)
VR_CONSOLE_PRINT_AT(ConsolePrintfLevel1, 1)
VR_CONSOLE_PRINT_AT(ConsolePrintfLevel2, 2)
VR_CONSOLE_PRINT_AT(ConsolePrintfLevel3, 3)
VR_CONSOLE_PRINT_AT(ConsolePrintfDetail, kConsoleLevelDetail)
#undef VR_CONSOLE_PRINT_AT

void SetConsoleDetailShown(bool shown)
{
    gConsoleDetailShown.store(shown, std::memory_order_relaxed);
}

bool ConsoleDetailShown()
{
    return gConsoleDetailShown.load(std::memory_order_relaxed);
}

void SetConsolePrintHook(ConsolePrintHook hook)
{
    // Pairs with the acquire load in ConsolePrintV: what the caller wrote before installing the
    // hook is visible to the thread that calls it. Null removes the hook.
    gConsolePrintHook.store(hook, std::memory_order_release);
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    gStackTraceProvider.store(provider, std::memory_order_release);
}

void SetStackTraceLogTypeAll(int stackTraceMode)
{
    for (auto& entry : gStackTraceLogType)
        entry.store(stackTraceMode, std::memory_order_relaxed);
}

void SetStackTraceLogType(int logType, int stackTraceMode)
{
    // An index outside the table is ignored here, and GetStackTraceLogType answers kStackTraceNone
    // for it.
    if (logType >= 0 && logType < kLogTypeCount)
        gStackTraceLogType[logType].store(stackTraceMode, std::memory_order_relaxed);
}

int GetStackTraceLogType(int logType)
{
    if (logType < 0 || logType >= kLogTypeCount)
        return kStackTraceNone;
    return gStackTraceLogType[logType].load(std::memory_order_relaxed);
}

// The match is exact, including case, and an unknown word changes nothing. A match overwrites the
// setting of each log type, so "ScriptOnly" also turns traces on for plain log lines.
void ApplyStackTraceLogTypeOption(const char* value)
{
    if (strcmp(value, "None") == 0)
        SetStackTraceLogTypeAll(kStackTraceNone);
    else if (strcmp(value, "ScriptOnly") == 0)
        SetStackTraceLogTypeAll(kStackTraceScriptOnly);
    else if (strcmp(value, "Full") == 0)
        SetStackTraceLogTypeAll(kStackTraceFull);
}

void PrintLogEntryToConsole(const DebugLogEntry& entry)
{
    // Each path past this test has to reach the reset at the end, or this thread would print no
    // further entries.
    if (tPrintingLogEntry)
        return;
    tPrintingLogEntry = true;

    const char* message = entry.message ? entry.message : "";
    const char* stripped = entry.strippedStackTrace ? entry.strippedStackTrace : "";
    LogType type = LogTypeFromMode(entry.mode);
    GlobalCallbacks::Get().logMessage.Invoke(
        CoreString::create_external(message, strlen(message), kMemString),
        CoreString::create_external(stripped, strlen(stripped), kMemString),
        type, Thread::CurrentThreadIsMainThread());

    int level = (entry.mode & kLogModeDetail) ? kConsoleLevelDetail : ConsolePrintLevelFromMode(entry.mode);
    // 0x300 holds the warning and scripting-error bits; these entries keep their location even
    // when traces are off for their type.
    const bool located = GetStackTraceLogType(type) != kStackTraceNone || (entry.mode & 0x300) != 0;
    if (!located || !ConsoleDetailShown())
    {
        // One line an entry: a message's own line ends are not doubled.
        int length = int(strlen(message));
        while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r'))
            --length;
        // The precision leaves out the trimmed line ends without a copy: "done\r\n" prints 4
        // characters and the format's own line end.
        PrintAtLevel(level, "%.*s\n", length, message);
    }
    else
    {
        core::string text(message);
        if (entry.stackTrace)
        {
            text.append("\n");
            text.append(entry.stackTrace);
        }
        bool multiLine = strchr(text.c_str(), '\n') != nullptr;
        core::string errorText;
        if (entry.errorNum != 0)
            errorText = FormatString("Error: %i ", entry.errorNum);
        PrintAtLevel(level, "%s %s(%sFilename: %s Line: %i)%s", text.c_str(), multiLine ? "\n" : "", errorText.c_str(),
            entry.file ? entry.file : "", entry.line, multiLine ? "\n\n" : "\n");
    }

    tPrintingLogEntry = false;
}

void DispatchLogEntry(const DebugLogEntry& entry)
{
    // These strings own the text that e points to, so they have to outlive the print call at the
    // end.
    core::string stackTrace(kMemString);
    core::string stripped(kMemString);
    core::string file(kMemString);
    DebugLogEntry e = entry;

    if ((entry.mode & kLogModeDontExtractStacktrace) == 0)
    {
        switch (GetStackTraceLogType(LogTypeFromMode(entry.mode)))
        {
        case kStackTraceFull:
            stackTrace = "Stacktrace is not supported on this platform.";
            stripped = stackTrace;
            break;
        case kStackTraceScriptOnly:
            if (ScriptStackTraceProvider provider = gStackTraceProvider.load(std::memory_order_acquire))
            {
                core::string message(entry.message ? entry.message : "");
                file = entry.file ? entry.file : "";
                // The provider works on a copy of the file name and on e.line, so the caller's
                // entry stays unchanged. e.file is taken only afterwards, because an edit can move
                // the string's buffer.
                provider(message, stripped, stackTrace, entry.errorNum, file, &e.line, entry.mode, entry.instanceID);
                e.file = file.c_str();
            }
            break;
        default:
            break;
        }
    }
    // Both traces are replaced even when none was extracted, so text the caller put in these
    // fields is not printed.
    e.strippedStackTrace = stripped.c_str();
    e.stackTrace = stackTrace.c_str();
    PrintLogEntryToConsole(e);
}

// The entry only borrows message and file, which have to stay valid until the call returns; null
// becomes an empty string.
void DebugLogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* object)
{
    DebugLogEntry entry;
    entry.message = message ? message : "";
    entry.strippedStackTrace = "";
    entry.stackTrace = "";
    entry.errorNum = errorNum;
    entry.file = file ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.object = object;
    DispatchLogEntry(entry);
}

void LogError(const char* message, int line, int mode)
{
    DebugLogMessage(message, 0, "", line, mode);
}

void LogWarning(const char* message, int line)
{
    DebugLogMessage(message, 0, "", line, kLogModeWarning);
}

void LogFormat(int mode, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string message = VFormatString(format, args);
    va_end(args);
    DebugLogMessage(message.c_str(), 0, "", line, mode);
}

// Breaks the text at its line ends and again at the maximum: by default a line of 2500 characters
// prints as 1023, 1023 and 454. A run of line ends counts as one, so blank lines vanish. The text
// must not be null.
void PrintLongTextInLines(const char* text, int maximumPieceLength)
{
    // -1 asks for the default; 0 would never advance.
    const size_t maximum = maximumPieceLength <= 0 ? 1023 : static_cast<size_t>(maximumPieceLength);
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    char piece[1024];
    while (*p)
    {
        size_t lineLength = strcspn(p, "\r\n");
        // This is at least 1, as p stands on a character that is no line end, so each pass
        // advances.
        size_t pieceLength = lineLength < maximum ? lineLength : maximum;
        // Pieces longer than our buffer are printed through a precision instead of a copy.
        if (pieceLength < sizeof(piece))
        {
            memcpy(piece, p, pieceLength);
            piece[pieceLength] = 0;
            ConsolePrintf("%s\n", piece);
        }
        else
        {
            core::string longPiece(p, pieceLength, kMemString);
            ConsolePrintf("%s\n", longPiece.c_str());
        }
        p += pieceLength;
        if (pieceLength == lineLength)
            while (*p == '\r' || *p == '\n')
                ++p;
    }
}

void LogMessageOnce(const CoreString& message, int mode, int instanceID)
{
    // When there is no set, the message is logged each time rather than lost.
    LogOnceSet* set = gLogMessages.Get();
    if (set)
    {
        LogOnceKey key{message, mode, instanceID};
        if (!set->insert(key).second)
            return;
    }
    DebugLogMessage(message.c_str(), 0, "", 0, mode, instanceID);
}

void ClearLogMessageOnceSet()
{
    if (LogOnceSet* set = gLogMessages.Get())
        set->clear();
}
