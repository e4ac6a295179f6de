#pragma once

#include <cstdarg>

// Mode bits of a log entry.
enum LogMode
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeWarning = 0x200,
    kLogModeScriptingError = 0x100,
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    // A line for whoever follows the engine's work, not for the person
    // running it: printed only while ConsoleDetailShown().
    kLogModeDetail = 0x800000,
};

// The console level of detail lines (ConsolePrintfDetail, kLogModeDetail).
constexpr int kConsoleLevelDetail = 6;

// The scripts' log-type enumeration.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeCount = 6
};

enum StackTraceLogType
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2
};

struct DebugLogEntry
{
    const char* message;
    const char* strippedStackTrace;
    const char* stackTrace;
    int errorNum;
    const char* file;
    int line;
    int mode;
    int instanceID;
    int identifier;
    void* object;
};

namespace core { template<class C, class S> class basic_string; template<class C> struct StringStorageDefault; }
typedef core::basic_string<char, core::StringStorageDefault<char> > CoreString;

// Fills the script's stack trace into `stackTrace` (and a processed form into
// `strippedStackTrace`); may change the file text and the line.
typedef void (*ScriptStackTraceProvider)(const CoreString& message, CoreString& strippedStackTrace,
    CoreString& stackTrace, int errorNum, CoreString& file, int* line, int mode, int instanceID);
// Returns true when the text should be printed as well.
typedef bool (*ConsolePrintHook)(int level, const char* format, va_list args);

void DebugLogMessage(const char* message, int errorNum, const char* file, int line, int mode,
    int instanceID = 0, int identifier = 0, void* object = nullptr);
void DispatchLogEntry(const DebugLogEntry& entry);
void PrintLogEntryToConsole(const DebugLogEntry& entry);

// Errors and warnings of the foundation: empty file name, the line is the only location.
void LogError(const char* message, int line = 0, int mode = kLogModeError);
void LogWarning(const char* message, int line = 0);
// printf-style forms of the above (error or warning through `mode`).
void LogFormat(int mode, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

LogType LogTypeFromMode(int mode);
int ConsolePrintLevelFromMode(int mode);

void ConsolePrintV(int level, const char* format, va_list args);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfLevel0(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfLevel1(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfLevel2(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrintfLevel3(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Detail lines print only while this is on, and log entries end with their
// script stack and source file and line only then: on in debug builds, off in
// release ones, where each entry is its message on one line. The hook sees
// every line either way.
void ConsolePrintfDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetConsoleDetailShown(bool shown);
bool ConsoleDetailShown();

void SetConsolePrintHook(ConsolePrintHook hook);
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);
void SetStackTraceLogTypeAll(int stackTraceMode);
void SetStackTraceLogType(int logType, int stackTraceMode);
int GetStackTraceLogType(int logType);
// Applies the start-up option "stackTraceLogType" ("None", "ScriptOnly", "Full").
void ApplyStackTraceLogTypeOption(const char* value);

void PrintLongTextInLines(const char* text, int maximumPieceLength = -1);

void LogMessageOnce(const CoreString& message, int mode, int instanceID);
void ClearLogMessageOnceSet();
